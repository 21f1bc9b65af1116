// The objects every repository holds without any file: the report languages
// English and French, the glossary terms the report engine prints, the
// period field models and the system fields of computed columns.
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/repository.h"
#include "lib/periods.h"

namespace qy {

namespace {

// One row of a text table: an object's name and its two translations. The pointers refer to string
// literals, so a row owns nothing and the tables can be static.
struct NativeText {
  const char* name;
  const char* en;
  const char* fr;
};

struct NativeField {
  const char* name;
  TDataType type;
  const char* format;
  TAlignment alignment;
  bool totalizable;
  const char* en;
  const char* fr;
};

// The codes are the names of the two native languages created below. A third language would need
// another column in both row types and another line here.
void Describe(TRealObject& object, const char* en, const char* fr) {
  object.Description.SetTranslation("en", en);
  object.Description.SetTranslation("fr", fr);
}

// The new field is handed its parent in the constructor, so no pointer is kept here. Whether it is
// analyzable is not part of the row: the caller decides it for a whole table or from the type.
void AddField(TVirtualObject& models, const NativeField& f, bool analyzable) {
  auto* field = new TMetaField(f.name, &models);
  field->SetDataType(f.type);
  field->SetFormat(f.format);
  field->SetAlignment(f.alignment);
  field->SetTotalizable(f.totalizable);
  field->SetAnalyzable(analyzable);
  Describe(*field, f.en, f.fr);
}

}  // namespace

// Returns one string in which "|" separates the formats, while ";" belongs inside a format. For
// dtInteger, DisplayModelFormats thus gets three entries: 0, #,##0 and +0;-0;"". The default case
// yields an empty string, from which it adds nothing.
const char* TRepository::NativeFormats(TDataType type) {
  switch (type) {
    case dtString: return "A|Aa|Aa A";
    case dtInteger: return "0|#,##0|+0;-0;\"\"";
    case dtFloat:
      // The two literals join into one string, so the bar that ends the first must stay, or two
      // formats would run together.
      return "0|#,##0|+0;-0;\"\"|#,##0.00|+#,##0.00;-#,##0.00;\"\"|#,##0.00;(#,##0.00);0.00|"
             "{Green;Red;Blue}#,##0.00|0.00%|{Green;Red}0%";
    case dtDateTime:
      return "d/m/yyyy|dd/mm/yyyy|d mmm yyyy|dddd d mmmm yyyy|dd/mm/yyyy hh:nn:ss|d mmmm yyyy|"
             "[Glossary]_LinguisticDateFormat|[Week]Wxx/yyyy|[Quarter]Qx/yyyy";
    case dtBoolean: return "True;False";
    default: return "";
  }
}

// Needs Root to exist already, which Open ensures by creating it just before the call. RepBuilding
// is set for the whole method and taken away at its end, also when an exception leaves it.
void TRepository::InitializeNativeObjects() {
  TRepositoryFlagScope building(this, RepBuilding);
  static const NativeText languages[] = {{"en", "English", "Anglais"},
                                         {"fr", "French", "Français"}};
  for (const NativeText& l : languages) {
    auto* language = new TMetaLanguage(l.name, Root->ReportLanguages);
    Describe(*language, l.en, l.fr);
  }
  // The month and day entries are lists whose positions count: twelve months from January, seven
  // days from Monday. Both translations must keep the same number and order of parts.
  static const NativeText terms[] = {
      {"_LongMonthNames",
       "January;February;March;April;May;June;July;August;September;October;November;December",
       "Janvier;Février;Mars;Avril;Mai;Juin;Juillet;Août;Septembre;Octobre;Novembre;Décembre"},
      {"_ShortMonthNames", "JAN;FEB;MAR;APR;MAY;JUN;JUL;AUG;SEP;OCT;NOV;DEC",
       "JAN;FEV;MAR;AVR;MAI;JUN;JUI;AOU;SEP;OCT;NOV;DEC"},
      {"_LongDayNames", "Monday;Tuesday;Wednesday;Thursday;Friday;Saturday;Sunday",
       "Lundi;Mardi;Mercredi;Jeudi;Vendredi;Samedi;Dimanche"},
      {"_ShortDayNames", "MON;TUE;WED;THU;FRI;SAT;SUN", "LUN;MAR;MER;JEU;VEN;SAM;DIM"},
      {"_Total", "Total", "Total"},
      {"_Reference", "Reference", "Référence"},
      {"_Remainder", "Remainder", "Reste"},
      {"_Continued", "cont'd", "suite"},
      {"_Subtotal", "Subtotal", "Sous-total"},
      {"_GrandTotal", "Grand total", "Total général"},
      {"_Current", "Current", "Courant"},
      {"_LinguisticDateFormat", "dddd, mmmm d, yyyy", "dddd d mmmm yyyy"},
      {"_Page", "Page", "Page"},
      {"_Trend", "Trend", "Tendance"},
  };
  for (const NativeText& t : terms) Describe(*new TMetaTerm(t.name, Root->Glossary), t.en, t.fr);
  TVirtualObject& models = *Root->Models->Fields;
  // PeriodModel finds these rows by "_" followed by the periodicity's name, so renaming one makes
  // that lookup raise an error. Their formats start with "[", which keeps them out of
  // DisplayModelFormats.
  static const NativeField periods[] = {
      {"_Day", dtInteger, "[Day]dd/mm/yyyy", taLeftJustify, false, "Day", "Jour"},
      {"_Week", dtInteger, "[Week]x/yyyy", taLeftJustify, false, "Week", "Semaine"},
      {"_10Days", dtInteger, "[10Days]mm/yyyy - z", taLeftJustify, false, "10-Days", "Décade"},
      {"_Month", dtInteger, "[Month]mm/yyyy", taLeftJustify, false, "Month", "Mois"},
      {"_2Months", dtInteger, "[2Months]xByyyy", taLeftJustify, false, "2-Months", "Bimestre"},
      {"_Quarter", dtInteger, "[Quarter]x° Trim. yyyy", taLeftJustify, false, "Quarter",
       "Trimestre"},
      {"_4Months", dtInteger, "[4Months]x Q yyyy", taLeftJustify, false, "4-Months",
       "Quadrimestre"},
      {"_Semester", dtInteger, "[Semester]x° Sem. yyyy", taLeftJustify, false, "Semester",
       "Semestre"},
      {"_Year", dtInteger, "[Year]yyyy", taLeftJustify, false, "Year", "Année"},
  };
  for (const NativeField& f : periods) AddField(models, f, true);
  // SystemMetafield looks these up by exactly these names. The leading underscore also keeps them
  // out of the list DisplayModels returns. Amounts, shares and counts are totalizable, whereas
  // rates of change and ranks are not.
  static const NativeField system[] = {
      {"_Chapter", dtInteger, "0", taLeftJustify, false, "Chapter", "Chapitre"},
      {"_Paragraph", dtInteger, "0", taLeftJustify, false, "Paragraph", "Paragraphe"},
      {"_ChapterTitle", dtString, "", taLeftJustify, false, "Chapter title", "Titre chapitre"},
      {"_ParagraphTitle", dtString, "", taLeftJustify, false, "Paragraph title",
       "Titre paragraphe"},
      {"_RowTitle", dtString, "", taLeftJustify, false, "Row title", "Intitulé ligne"},
      {"_Difference", dtFloat, "{Green;Red}+#,##0.00;-#,##0.00;\"\"", taRightJustify, true,
       "Difference", "Ecart"},
      {"_Diff%", dtFloat, "{Green;Red}+0.0%;-0.0%;\"\"", taRightJustify, false, "Difference %",
       "Ecart %"},
      {"_Share", dtFloat, "0.0%", taRightJustify, true, "%", "%"},
      {"_Growth", dtFloat, "+0.0%;-0.0%;\"\"", taRightJustify, false, "Growth", "Croissance"},
      {"_Rank", dtInteger, "0", taCenter, false, "Rank", "Rang"},
      {"_Count", dtInteger, "#,##0", taRightJustify, true, "Count", "Nombre"},
  };
  // Text and whole numbers become analyzable, dtFloat fields do not: "_Rank" gets true, "_Growth"
  // gets false.
  for (const NativeField& f : system)
    AddField(models, f, f.type == dtString || f.type == dtInteger);
}

}  // namespace qy
