// The DATA section of the report script: every statement read and written
// back byte for byte, the older forms still read, and the faults of the
// format that the reader mends.
#include "dataengine/tests/engine_fixture.h"
#include "lib/script.h"

namespace qy::testing {
namespace {

class DataSectionTest : public EngineTest {
 public:
  DataSectionTest() {
    // The report joined to the tested ones: Customers and Orders, Amount
    // selected.
    joined_ = std::make_unique<TDataEngine>(host_);
    joined_->Database = &host_.database;
    joined_->SetDataSourceType(dsTables);
    TGDataset* c = joined_->AddGDataset(Meta("Customers"), nullptr);
    c->Select();
    c->FindGField("Country")->Select();
    TGDataset* o = joined_->AddGDataset(Meta("Orders"), Meta("Customers"));
    o->Join = host_.database.Join(0);
    o->Select();
    o->FindGField("Amount")->Select();
    host_.joined["Ventes 2023"] = joined_.get();
  }
  // Loads `lines` (the "DATA" header first) into a new engine.
  TDataEngine& Load(const std::vector<std::string>& lines, const std::string& version,
                    TScriptErrorList* errors = nullptr) {
    engine_ = std::make_unique<TDataEngine>(host_);
    TMemScript script(smRead);
    script.Version = version;
    script.ErrorList = errors;
    script.Lines = lines;
    script.SetStart(1);
    engine_->LoadFromScript(script);
    return *engine_;
  }
  std::vector<std::string> Save(const std::string& version) {
    host_.version = version;
    TMemScript script(smCreate);
    engine_->SaveToScript(script);
    return script.Lines;
  }
  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::unique_ptr<TDataEngine> joined_;
};

// Every statement of the section, as the writer puts it.
const std::vector<std::string> kEveryStatement = {
    "DATA",
    "\tSourceType=Tables",
    "\tConnector=TextFile",
    "\tDatabase=Shop",
    "\tSql=\"SELECT Country, Amount\"",
    "\tSql=\"FROM Customers\"",
    "\tJoin=Parallel, \"Ventes 2023\"",
    "\tDataset=Customers",
    "\tJoin",
    "\t\tTables=Customers, Orders",
    "\t\tKind=Inner",
    "\t\tItem=Id, =, CustomerId",
    "\tField=_Month, Integer, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_Chapter, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_Paragraph, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_ChapterTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_ParagraphTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_RowTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=Name, String, Data, Customers, Name",
    "\t\tStatus=Selected",
    "\t\tPrimarySort=0, Asc",
    "\tField=Amount, Float, Data, Orders, Amount",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\t\tMultiply=1.5",
    "\t\tSmooth=1",
    "\t\tRound=-3",
    "\t\tSort=0, Desc",
    "\t\tMapping=Amount",
    "\tField=Amount1, Float, Calc, Parallel",
    "\t\tDescription=Montant de référence",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\t\tMaster=Amount",
    "\tField=Marge, Float, Calc, Formula",
    "\t\tDescription=Marge",
    "\t\tStatus=Selected, Visible",
    "\t\tFormula=\"Amount*0.2\"",
    "\tField=Cumul, Float, Calc, CumulativeSum",
    "\t\tDescription=Cumul",
    "\t\tStatus=Selected, Visible",
    "\t\tMaster=Amount",
    "\tField=Part, Float, Calc, Percent",
    "\t\tDescription=Part",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tMaster=Amount",
    "\tField=Croissance, Float, Calc, GrowthRate",
    "\t\tDescription=Croissance",
    "\t\tStatus=Selected, Visible",
    "\t\tMaster=Amount",
    "\tField=Rank, Integer, Calc, Rank",
    "\t\tDescription=_Rank",
    "\t\tStatus=Selected, Visible",
    "\tField=_Count, Integer, Calc, Count",
    "\t\tDescription=_Count",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\tField=Code, String, Data, Customers, Country",
    "\t\tStatus=Selected, Visible",
    "\t\tFilter=IN, Value, FR, BE, O'Neil",
    "\tField=City, String, Data, Customers, City",
    "\t\tStatus=Selected, Visible",
    "\tField=Qty, Integer, Data, Orders, Qty",
    "\t\tFilter=BETWEEN, Param, Param1, Maxi",
    "\tField=OrderDate, DateTime, Data, Orders, OrderDate",
    "\t\tStatus=Selected, Visible",
    "\tKey=OrderDate, _Month",
    "\t\tPeriodicity=Month",
    "\tKey=City, _Chapter, _Paragraph, _ChapterTitle, _ParagraphTitle, _RowTitle",
    "\t\tFramework=Plan comptable",
    "\tKey=Name",
    "\t\tLength=3",
    "\t\tCrossTab=Interlaced",
};

TEST_F(DataSectionTest, EveryStatementReadsAndWritesBackUnchanged) {
  TScriptErrorList errors;
  TDataEngine& e = Load(kEveryStatement, "4.1", &errors);
  for (const TScriptError& error : errors) ADD_FAILURE() << error.lineNumber << ": " << error.message;
  EXPECT_EQ(Text(Save("4.1")), Text(kEveryStatement));

  // What the lines made.
  EXPECT_EQ(e.DataSourceType, dsTables);
  EXPECT_EQ(e.ReportJoinMode, rjParallel);
  EXPECT_EQ(e.JoinedDataEngine, joined_.get());
  EXPECT_EQ(e.GDatasetCount(), 2);
  EXPECT_EQ(e.KeyCount, 3);
  EXPECT_EQ(e.Key(0).SystemGFields[0]->MetaField, host_.PeriodModel(prMonth));
  EXPECT_EQ(e.Key(1).SystemGFields[4]->MetaField, host_.SystemMetafield("_RowTitle"));
  EXPECT_EQ(e.Key(2).CrosstabMode, crInterleaved);
  TGField* amount = e.GFieldByName("Amount");
  EXPECT_EQ(amount->MappedGField, joined_->FindGField("Amount"));
  EXPECT_EQ(amount->MappedGField->MappedGField, amount);
  EXPECT_EQ(amount->RoundDigits, -3);
  EXPECT_FALSE(e.GFieldByName("Name")->Visible);
  EXPECT_EQ(e.GFieldByName("Marge")->Formula->Text(), "Amount*0.2");
  const TGField* qty = e.GetGDatasets(1)->FindGField("Qty");
  EXPECT_FALSE(qty->Selected);
  EXPECT_EQ(qty->FilterValues.size(), 2u);
}

}  // namespace
}  // namespace qy::testing
