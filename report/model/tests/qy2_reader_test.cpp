/*
 * Converts version-2 report scripts through TQy2Document and compares either the script it writes
 * or the message number it raises with the expected one. The fixture installs a UI service whose
 * scripted value becomes the connector name, and Qy2Data stands in for the database, recording
 * what the document opens and defines. Convert feeds the old lines in and returns the new ones;
 * ConvertError runs the same path but keeps only the error number.
 */
#include "report/model/qy2_reader.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

// The version-2 query: columns with their types, parameters as defined.
class Qy2Data : public TQy2DataSource {
 public:
  // Version-2 data fields name a column without its type, so the type in the converted statement
  // comes from here: Field=Customer, Data, CUSTOMER becomes a String field. A column absent from
  // this map raises UnknownReportField.
  std::map<std::string, std::string> columns{{"CUSTOMER", "String"}, {"AMOUNT", "Float"}};
  std::vector<std::string> opened, parameters;
  void Open(const std::string& connector, const std::string& database,
            const std::vector<std::string>& sql) override {
    // A second Open replaces the first record. The connector and database always take the first
    // two places, so IsOpen turns true even for a query without lines.
    opened = {connector, database};
    opened.insert(opened.end(), sql.begin(), sql.end());
  }
  bool IsOpen() const override { return !opened.empty(); }
  std::string ColumnType(const std::string& column) override {
    const auto it = columns.find(column);
    if (it == columns.end()) RaiseError(Msg::UnknownReportField, column);
    return it->second;
  }
  void DefineParameter(const std::string& name, const std::string& type, bool keepEmpty) override {
    parameters.push_back(name + ":" + type + (keepEmpty ? ":empty" : ""));
  }
};

class Qy2Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    CurrentRun().qyMuteMode = false;
    auto service = std::make_unique<ScriptedUIService>();
    // SetUIService takes over the service, so the plain pointer is taken before the move. It
    // serves to refill the values and must not be used once TearDown has removed the service.
    ui_ = service.get();
    ui_->values = {std::string("Odbc")};
    SetUIService(std::move(service));
  }
  void TearDown() override { SetUIService(nullptr); }

  // The document writes into output while input is being loaded, so output is built first and
  // outlives it. The lines are copied on return, before the document is destroyed.
  std::vector<std::string> Convert(const std::vector<std::string>& lines) {
    TMemScript output(smCreate);
    TQy2Document document(output, data_, false, "old.qy2");
    TMemScript input(smRead);
    input.Lines = lines;
    input.SetBof();
    input.Load(&document, true);
    return output.Lines;
  }
  // Only ECorvalenError is turned into a number; another exception escapes and fails the test. The
  // result -1 means the conversion went through.
  int ConvertError(const std::vector<std::string>& lines) {
    try {
      Convert(lines);
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return -1;
  }

  ScriptedUIService* ui_ = nullptr;
  Qy2Data data_;
};

TEST_F(Qy2Reader, AVersion2ReportConvertsToTheExpectedScript) {
  const std::vector<std::string> expected{
      "DOCUMENT",
      "\tUnit=Cm",
      "\tLanguages=fr, en",
      "\tDefaultLanguage=fr",
      "\tTitle=fr, Ventes",
      "\tTitle=en, Sales",
      "\tPaperSize=A4",  // moved before the data description
      "\tParameter=Year, Integer",
      "\t\tDescription=fr, Année",
      "DATA",
      "\tDirectExtract",
      "\t\tConnector=Odbc",
      "\t\tDatabase=Shop",
      "\t\tSql=\"select * from sales\"",
      "REPORT",
      "\tBlock=Detail",
      "\t\tHeight=0.5",
      "\t\tCompactable=1",
      "\t\tField=Customer, String, Data, CUSTOMER",
      "\t\t\tWidth=4",
      "\t\tField=Label1, String, Const",
      "\t\t\tValue=fr, \"Total, TTC\"",
      "\t\t\tValue=en, Total",
      "\t\tField=Total, Float, Calc, Formula",
      "\t\t\tFormula=\"(AMOUNT * 2)\"",
      "\t\tField=Rows, Float, Calc, Count,  , 1",
      "\tBlock=Chart1, Graphic",
      "\t\tTitle=fr, Ventes",
      "\t\tXField=CUSTOMER",
      "\t\tLegend=Top",
      "\t\tType=Area",
      "\t\tLook=3D",
      "\t\tDepth=20",
      "\t\tBackWallColor=Silver",
      "\t\tLegendShadow=1",
      "\t\tAxis=1",
      "\t\tWalls=1",
      "\t\tGrid=1",
      "\t\tField=CUSTOMER, String, Mirror, Detail, CUSTOMER",
      "\t\t\tDescription=fr, Client",
      "\t\t\tWidth=2",
      "\t\tField=AMOUNT, Float, Mirror, Detail, AMOUNT",
      "\t\t\tDescription=fr, Montant",
      "\t\t\tWidth=2",
      "\t\t\tLink=Left, CUSTOMER",
  };
  // Texts without a language go under the default one, and each Translation line adds another:
  // Title=Ventes and Translation=English, Sales give Title=fr, Ventes and Title=en, Sales. The
  // chart's LegendText is split at the tilde and dealt out to the series in order, so Client
  // describes CUSTOMER and Montant describes AMOUNT.
  const std::vector<std::string> qy2{
      "Unit=Cm",  // the file's header lines are read by the file script
      "Languages=Français, English",
      "DefaultLanguage=Français",
      "Title=Ventes",
      "Translation=English, Sales",
      "DesignAlias=Shop",
      "DesignQuery=\"select * from sales\"",
      "PaperSize=A4",
      "Parameter=Year, Integer, Année",
      "Block=Detail",
      "\tHeight=0.5",
      "\tSpacing=0, 0, 0, 0, 0, Compactable",
      "\tField=Customer, Data, CUSTOMER",
      "\t\tWidth=4",
      "\tField=Label1, String, \"Total, TTC\"",
      "\t\tTranslation=English, Total",
      "\tField=Total, NUM",
      "\t\tFormula=\"(AMOUNT * 2)\"",
      "\tField=Rows, Count, , 1",
      "Block=Chart1, Graphic",
      "\tGraphTitle=Ventes",
      "\tGraphType=14",
      "\tSeries=XLabels, Detail, CUSTOMER",
      "\tSeries=Y, Detail, AMOUNT",
      "\tLegendText=Client~Montant",
      "\tLegendPos=2",
      "\tThickLines=1",
  };
  std::vector<std::string> got = Convert(qy2);
  EXPECT_EQ(got, expected);
  // The connector is the scripted UI answer, the database is the DesignAlias, and the rest is the
  // DesignQuery text without its quotes.
  EXPECT_EQ(data_.opened, (std::vector<std::string>{"Odbc", "Shop", "select * from sales"}));
  EXPECT_EQ(data_.parameters, std::vector<std::string>{"Year:Integer"});
}

TEST_F(Qy2Reader, RefusalsWithTheirNumbers) {
  // In most rows the last line is the one refused, and it labels a failure. The MISSING row first
  // gives an alias and a query, so that there is a data source to ask for the column type.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"Length=120"}, Msg::FileTampered},
      {{"Block=Detail", "\tCrossField=A, B"}, Msg::Qy2ConversionFailed},
      {{"Block=Detail", "\tSpacing=0, 0, 0, 0, 0, Wide"}, Msg::InvalidKeyword},
      {{"Block=Chart, Graphic", "\tSeries=Z, Detail, A"}, Msg::InvalidKeyword},
      {{"DesignAlias=Shop", "DesignQuery=\"select 1\"", "Block=Detail",
        "\tField=D1, Data, MISSING"},
       Msg::UnknownReportField},
      // Statements whose segments are missing.
      {{"Parameter="}, Msg::InvalidSyntax},
      {{"Parameter"}, Msg::InvalidSyntax},
      {{"Translation=English"}, Msg::InvalidSyntax},
      {{"Block=Detail", "\tField=F", "\tTranslation=English"}, Msg::InvalidSyntax},
      {{"Block=Chart, Graphic", "\tGraphType"}, Msg::InvalidSyntax},
      {{"Block=Chart, Graphic", "\tLegendPos="}, Msg::InvalidSyntax},
  };
  for (const auto& [lines, error] : cases) {
    ui_->values = {std::string("Odbc")};
    EXPECT_EQ(ConvertError(lines), error) << lines.back();
  }
  // A Length line alone is refused as tampering, as the first row shows, but the same line after a
  // Password line is accepted.
  ui_->values = {std::string("Odbc")};
  EXPECT_EQ(ConvertError({"Password=abc", "Length=120"}), -1);
}

}  // namespace
}  // namespace qy
