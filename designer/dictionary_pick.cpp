/*
 * Builds the rows a pick dialog can offer from the shared dictionary, without opening a dialog.
 * Formats join fixed samples for the data type with the matching field models of an active
 * repository, while other kinds list the children of the group passed in. An empty result means
 * there is nothing to choose.
 */
#include "designer/dictionary_pick.h"

#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/repository.h"

namespace qy::design {

std::vector<std::string> FormatSamples(TDataType type) {
  switch (type) {
    case dtString: return {"A", "Aa", "Aa A"};
    case dtInteger: return {"0", "#,##0", "+0;-0;\"\""};
    case dtFloat:
      return {"0",
              "#,##0",
              "+0;-0;\"\"",
              "#,##0.00",
              "+#,##0.00;-#,##0.00;\"\"",
              "#,##0.00;(#,##0.00);0.00",
              "{Green;Red;Blue}#,##0.00",
              "0.00%",
              "{Green;Red}0%"};
    case dtDateTime:
      return {"d/m/yyyy",
              "dd/mm/yyyy",
              "d mmm yyyy",
              "dddd d mmmm yyyy",
              "dd/mm/yyyy hh:nn:ss",
              "d mmmm yyyy",
              "[Glossary]_LinguisticDateFormat",
              "[Week]Wxx/yyyy",
              "[Quarter]Qx/yyyy"};
    case dtBoolean: return {"True;False"};
    default: return {};
  }
}

std::vector<TPickRow> DictionaryPickRows(int kind, const TMetaObject* parent, TDataType type,
                                         const TRepository* repository) {
  std::vector<TPickRow> rows;
  // Format rows carry no object, so whoever takes one has to use its Text. They are returned
  // before the parent is tested, so a null parent is fine here.
  if (kind == pkFormats) {
    for (const std::string& sample : FormatSamples(type)) rows.push_back({"", sample, nullptr});
    // The field models of the type whose format is a plain one (a "[...]"
    // format names a generator, not a pattern).
    if (repository && repository->Active())
      for (const TMetaObject* child : repository->GetModels().Fields->Children)
        if (const auto* model = dynamic_cast<const TMetaField*>(child);
            model && model->DataType == type && !model->Format.empty() &&
            model->Format.front() != '[')
          rows.push_back({model->Name, model->Format, nullptr});
    return rows;
  }
  if (!parent) return rows;
  // For both parameter kinds a child is skipped when it is no TMetaParameter or has another data
  // type; for the remaining kinds the type argument plays no part.
  const bool parameters = kind == pkParameters || kind == pkReportParameters;
  for (TMetaObject* child : parent->Children) {
    if (parameters) {
      const auto* parameter = dynamic_cast<const TMetaParameter*>(child);
      if (!parameter || parameter->DataType != type) continue;
    }
    rows.push_back({child->Name, child->GetDescription(), child});
  }
  return rows;
}

}  // namespace qy::design
