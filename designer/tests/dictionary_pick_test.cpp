// The dictionary pick's rows: the format samples of each data type followed
// by the dictionary's field models of that type, parameters of one type,
// and the children of any other group.
#include "designer/dictionary_pick.h"

#include <gtest/gtest.h>

#include "designer/tests/design_fixture.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/repository.h"

namespace qy::design {

void PrintTo(const TPickRow& row, std::ostream* os) {
  *os << "{" << row.Name << ", " << row.Text << ", " << row.Object << "}";
}

namespace {

class DictionaryPick : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    TMetaModels& models = repository_->GetModels();
    const struct {
      const char* name;
      TDataType type;
      const char* format;
    } fields[] = {{"OuiNon", dtBoolean, "Oui;Non"},
                  {"Genere", dtBoolean, "[Glossary]Oui"},  // not a pattern
                  {"SansFormat", dtBoolean, ""},
                  {"Euros", dtFloat, "#,##0.00 €"}};
    for (const auto& f : fields) {
      auto* model = new TMetaField(f.name, models.Fields);
      model->DataType = f.type;
      model->Format = f.format;
    }
    for (const auto& [name, type] : {std::pair{"Du", dtDateTime}, std::pair{"Code", dtString}}) {
      auto* parameter = new TMetaParameter(name, models.Parameters);
      parameter->DataType = type;
      parameter->SetDescription(std::string("Paramètre ") + name);
    }
  }
};

TEST_F(DictionaryPick, FormatsParametersAndOtherGroups) {
  const TMetaObject* parameters = repository_->GetModels().Parameters;
  const TMetaObject* du = parameters->FindChild("Du");
  const TMetaObject* code = parameters->FindChild("Code");
  ASSERT_NE(du, nullptr);
  struct Case {
    int kind;
    TDataType type;
    std::vector<TPickRow> rows;
  };
  const Case cases[] = {
      {pkFormats, dtBoolean, {{"", "True;False"}, {"OuiNon", "Oui;Non"}}},
      {pkFormats, dtMemo, {}},
      {pkParameters, dtDateTime, {{"Du", "Paramètre Du", const_cast<TMetaObject*>(du)}}},
      {pkReportParameters, dtBoolean, {}},
      {pkGlossaryTerms,
       dtString,
       {{"Du", "Paramètre Du", const_cast<TMetaObject*>(du)},
        {"Code", "Paramètre Code", const_cast<TMetaObject*>(code)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(int(c.type)));
    EXPECT_EQ(DictionaryPickRows(c.kind, parameters, c.type, repository_.get()), c.rows);
  }
  // A number has the nine samples first, then the dictionary's number
  // formats, the one added last among them.
  const std::vector<TPickRow> numbers =
      DictionaryPickRows(pkFormats, nullptr, dtFloat, repository_.get());
  ASSERT_GT(numbers.size(), 9u);
  EXPECT_EQ(numbers[0], (TPickRow{"", "0"}));
  EXPECT_EQ(numbers[8], (TPickRow{"", "{Green;Red}0%"}));
  EXPECT_FALSE(numbers[9].Name.empty());
  EXPECT_EQ(numbers.back(), (TPickRow{"Euros", "#,##0.00 €"}));
}

}  // namespace
}  // namespace qy::design
