// The engine over the real pieces of the environment: a dictionary read by
// the repository from a text-file database, the real dataset that runs the
// engine's statement through the connector, and the formula language for
// its calculated fields. The rows are those sqlite3 gives on the same files.
#include <cstdio>
#include <sstream>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/host/engine_data_formula.h"
#include "dataengine/engine/host/engine_env_host.h"
#include "env/db_fields.h"
#include "env/dictionary/QyRepository.h"
#include "env/dictionary/tests/dictionary_test_support.h"
#include "env/environment.h"
#include "env/real_dataset.h"
#include "lib/msg_names.h"
#include "lib/script.h"

namespace qy::testing {
namespace {

const char* kEnvCustomers =
    "Id:Integer;Name;Country\r\n1;DUPONT;FR\r\n2;D'ARC;FR\r\n3;MULLER;DE\r\n4;PEETERS;BE\r\n"
    "5;MARTIN;FR\r\n6;SMITH;GB\r\n";
const char* kEnvOrders =
    "Id:Integer;CustomerId:Integer;Amount:Float;Qty:Integer\r\n1;1;10.5;2\r\n2;1;20;5\r\n"
    "3;2;7.25;1\r\n4;3;100;9\r\n5;4;42;3\r\n6;5;13.75;4\r\n7;5;8;7\r\n8;2;60;2\r\n";

// Orders per country of France and Belgium, with the value of each order
// line computed by a formula.
const std::vector<std::string> kEnvDataSection = {
    "DATA",
    "\tSourceType=Tables",
    "\tConnector=TextFile",
    "\tDatabase=Shop",
    "\tDataset=Customers",
    "\tJoin",
    "\t\tTables=Customers, Orders",
    "\t\tKind=Inner",
    "\t\tItem=Id, =, CustomerId",
    "\tField=Country, String, Data, Customers, Country",
    "\t\tStatus=Selected, Visible",
    "\t\tFilter=IN, Value, FR, BE",
    "\tField=Amount, Float, Data, Orders, Amount",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\tField=Qty, Integer, Data, Orders, Qty",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\tField=LineValue, Float, Calc, Formula",
    "\t\tStatus=Selected, Visible",
    "\t\tFormula=\"(Amount * Qty)\"",
    "\tKey=Country",
};

class EngineEnvTest : public DictionaryTest {
 protected:
  void SetUp() override {
    DictionaryTest::SetUp();
    MakeShop({{"Customers", kEnvCustomers}, {"Orders", kEnvOrders}});
    repository_->Open();
    // The dictionary describes the join of the two tables.
    TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "TextFile", nullptr);
    auto* join = new TMetaJoin("CustomerOrders", shop.Joins);
    join->SetTable1(&shop.TableByName("Customers"));
    join->SetTable2(&shop.TableByName("Orders"));
    join->AddItem(&shop.TableByName("Customers").FieldByName("Id"), joEqual,
                  &shop.TableByName("Orders").FieldByName("CustomerId"));
    host_ = std::make_unique<TEnvEngineHost>(*env_, *repository_);
  }
  void TearDown() override {
    engine_.reset();  // the dataset's cursors go back before the libraries unload
    host_.reset();
    DictionaryTest::TearDown();
  }

  TDataEngine& Load(const std::vector<std::string>& lines) {
    engine_ = std::make_unique<TDataEngine>(*host_);
    host_->SetEngine(engine_.get());
    TMemScript script(smRead);
    script.Version = "4.1";
    TScriptErrorList errors;
    script.ErrorList = &errors;
    script.Lines = lines;
    script.SetStart(1);
    engine_->LoadFromScript(script);
    for (const TScriptError& error : errors)
      ADD_FAILURE() << error.lineNumber << ": " << error.message;
    return *engine_;
  }

  // A cell compared as a number to four decimals when it reads as one.
  static std::string EnvCell(const std::string& v) {
    char* end = nullptr;
    const double x = std::strtod(v.c_str(), &end);
    if (v.empty() || *end) return v;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", x);
    return buf;
  }
  // The rows of the engine's real dataset after it ran `sql`.
  std::vector<std::string> Ours(TRealDataset& dataset, const std::string& sql) {
    dataset.SetSqlText(sql);
    dataset.Open();
    std::vector<std::string> rows;
    for (dataset.First(); !dataset.GetEOF(); dataset.Next()) {
      std::string row;
      for (int i = 0; i < dataset.GetFieldCount(); ++i) {
        TDbField& f = dataset.GetFields(i);
        const bool number = f.DataType == dtInteger || f.DataType == dtFloat;
        row += (i ? "|" : "") +
               (number ? EnvCell(std::to_string(double(f.GetAsFloat()))) : f.GetAsString());
      }
      rows.push_back(row);
    }
    dataset.Close();
    return rows;
  }
  std::vector<std::string> Sqlite(const std::string& sql) {
    const std::string script = (folder_ / "script.sql").string();
    std::ofstream(script)
        << "CREATE TABLE Customers(Id INTEGER, Name TEXT, Country TEXT);\n"
           "CREATE TABLE Orders(Id INTEGER, CustomerId INTEGER, Amount REAL, Qty INTEGER);\n"
           ".separator ;\n.import --skip 1 "
        << (data_ / "Customers.csv").string() << " Customers\n"
        << ".import --skip 1 " << (data_ / "Orders.csv").string() << " Orders\n"
        << ".mode list\n"
        << sql << ";\n";
    FILE* p = ::popen(("sqlite3 :memory: < " + script + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    std::vector<std::string> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string row, cell;
      std::istringstream cells(line);
      for (int i = 0; std::getline(cells, cell, '|'); ++i) row += (i ? "|" : "") + EnvCell(cell);
      rows.push_back(row);
    }
    return rows;
  }

  std::unique_ptr<TEnvEngineHost> host_;
  std::unique_ptr<TDataEngine> engine_;
};

TEST_F(EngineEnvTest, DataSectionOverTheDictionaryRunsThroughTheRealDataset) {
  TDataEngine& e = Load(kEnvDataSection);
  ASSERT_NE(e.Database, nullptr);
  EXPECT_EQ(e.Database->ConnectorName(), "TextFile");
  // The dictionary's join, seen through the engine's interface.
  ASSERT_EQ(e.Database->JoinCount(), 1);
  const TEngineMetaJoin& join = *e.Database->Join(0);
  EXPECT_EQ(join.Table2(), e.Database->FindTable("orders"));
  ASSERT_EQ(join.Items().size(), 1u);
  EXPECT_EQ(join.Items()[0].Column2->Dataset(), join.Table2());
  EXPECT_EQ(join.Items()[0].Column2->Name(), "CustomerId");

  std::string sql;
  e.MakeSqlQuery(sql);
  SCOPED_TRACE(sql);
  // The capabilities are the text-file connector's own.
  auto& primary = static_cast<TRealEnginePrimaryDataset&>(e.PrimaryDataset());
  EXPECT_EQ(primary.Dataset().GetConnectorName(), "TextFile");
  EXPECT_EQ(primary.Capabilities(), primary.Dataset().MainCursor().DriverCapabilities);
  EXPECT_FALSE(primary.Capabilities().empty());
  EXPECT_EQ(host_->Link.FinalDataset(), &primary.Dataset());

  const std::vector<std::string> ours = Ours(primary.Dataset(), sql);
  EXPECT_EQ(ours,
            Sqlite("SELECT c.Country, SUM(o.Amount), SUM(o.Qty) FROM Customers c JOIN Orders o "
                   "ON c.Id = o.CustomerId WHERE c.Country IN ('FR', 'BE') GROUP BY c.Country "
                   "ORDER BY c.Country"));
  EXPECT_EQ(ours.size(), 2u);
}

// The database's declared parameters and hidden columns reach the engine.
TEST_F(EngineEnvTest, DictionaryParametersAndHiddenColumnsReachTheEngine) {
  // Descriptions are kept per language: a program has chosen one at start.
  env_->LangManager.AddLanguage("fr");
  env_->LangManager.SetCurrentLanguage("fr");
  repository_->SetReportLanguage("fr");
  TMetaDatabase& shop = *repository_->FindDatabase("Shop");
  auto* country = new TMetaParameter("Pays", shop.Parameters);
  country->SetDataType(dtString);
  country->SetDescription("Pays des clients");
  country->EntryProps = {"Kind=ComboBox"};
  shop.TableByName("Customers").Fields->AddHidden("Secret");
  TDataEngine& e = Load(kEnvDataSection);
  auto& primary = static_cast<TRealEnginePrimaryDataset&>(e.PrimaryDataset());

  EXPECT_FALSE(e.Database->AssignParameter("Pays", dtInteger, primary));  // another type
  EXPECT_FALSE(primary.HasParam("Pays"));
  EXPECT_FALSE(e.Database->AssignParameter("Ville", dtString, primary));  // not declared
  ASSERT_TRUE(e.Database->AssignParameter("pays", dtString, primary));
  ASSERT_TRUE(primary.HasParam("Pays"));
  const TDataParam& param = primary.Dataset().ParamByName("Pays");
  EXPECT_EQ(param.DataType(), dtString);
  EXPECT_EQ(param.GetDescription(), "Pays des clients");
  EXPECT_EQ(param.Props, TStringList{"Kind=ComboBox"});

  EXPECT_TRUE(e.Database->IsHiddenColumn("customers", "SECRET"));
  EXPECT_FALSE(e.Database->IsHiddenColumn("Customers", "Name"));
  EXPECT_FALSE(e.Database->IsHiddenColumn("Nowhere", "Secret"));
}

TEST_F(EngineEnvTest, CalculatedFieldFormulaIsAnalysedByTheFormulaLanguage) {
  TDataEngine& e = Load(kEnvDataSection);
  TGField* value = e.GFieldByName("LineValue");
  TGField* amount = e.GFieldByName("Amount");
  TGField* qty = e.GFieldByName("Qty");
  auto* formula = dynamic_cast<TEngineDataFormula*>(value->Formula.get());
  ASSERT_NE(formula, nullptr);
  // The script form of a formula (not a constant) is its text in brackets.
  EXPECT_EQ(formula->Text(), "Amount * Qty");
  EXPECT_EQ(formula->GetScript(), "(Amount * Qty)");
  EXPECT_TRUE(formula->RefersTo(*amount));
  EXPECT_TRUE(formula->RefersTo(*qty));
  EXPECT_FALSE(formula->RefersTo(*e.GFieldByName("Country")));
  EXPECT_EQ(formula->Formula().DataObjects, (std::vector<TGField*>{amount, qty}));
  // Before the result table has a record, fields read as zero.
  EXPECT_EQ(formula->Formula().AsFloat(), 0);

  // Renamed fields are renamed in the text, the rest as typed.
  amount->NewName = "Montant";
  formula->UpdateText();
  EXPECT_EQ(formula->Text(), "Montant * Qty");
  amount->NewName = amount->Name;
  formula->SetText("Amount * Qty");

  struct Case {
    const char* text;
    std::int32_t error;
  } cases[] = {
      {"LineValue + 1", 1062},  // its own field
      {"linevalue * 2", 1062},  // also in another case
      {"Country * 2", 1054},    // a text where a number goes
      {"Amount * Unknown", 0},  // raises some error: the name is nobody's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    formula->SetText(c.text);
    try {
      formula->Formula().Analyse();
      formula->Formula().AsFloat();
      ADD_FAILURE() << "no error";
    } catch (const ECorvalenError& error) {
      if (c.error) {
        EXPECT_EQ(error.Number(), c.error);
      }
    }
  }
}

// The customers' Id is the key and joins the orders: the customers' first
// string column that is no key, Name, is offered to explain it, as the
// dictionary's feed mode decides; the orders have no string column to offer
// for CustomerId.
TEST_F(EngineEnvTest, ExplanatoryFieldsProposedByTheFeedMode) {
  const std::vector<std::string> section = {
      "DATA",
      "\tSourceType=Tables",
      "\tConnector=TextFile",
      "\tDatabase=Shop",
      "\tDataset=Customers",
      "\tJoin",
      "\t\tTables=Customers, Orders",
      "\t\tKind=Inner",
      "\t\tItem=Id, =, CustomerId",
      "\tField=Id, Integer, Data, Customers, Id",
      "\t\tStatus=Selected, Visible",
      "\tField=Name, String, Data, Customers, Name",
      "\t\tStatus=Selected, Visible",
      "\tField=Amount, Float, Data, Orders, Amount",
      "\t\tStatus=Selected, Visible, Totalized",
      "\t\tSummary=Sum",
      "\tKey=Id",
  };
  TMetaDatabase& shop = *repository_->FindDatabase("Shop");
  TMetaField& id = shop.TableByName("Customers").FieldByName("Id");
  TMetaField& name = shop.TableByName("Customers").FieldByName("Name");
  struct Case {
    TRepositoryFeedMode mode;
    std::pair<bool, bool> answer;  // yes, the box ticked
    bool asked, explained;
    TRepositoryFeedMode modeAfter;
  };
  for (const Case& c :
       {Case{rfProposed, {true, false}, true, true, rfProposed},
        Case{rfProposed, {false, true}, true, false, rfNone}, Case{rfAuto, {}, false, true, rfAuto},
        Case{rfNone, {}, false, false, rfNone}}) {
    SCOPED_TRACE(int(c.mode));
    id.ExplanatoryField = nullptr;
    env_->RepositoryFeedMode = c.mode;
    ui_->asked.clear();
    ui_->dontAskAnswers = {c.answer};
    Load(section).ProposePossibleExplanatoryFields();
    EXPECT_EQ(id.ExplanatoryField, c.explained ? &name : nullptr);
    EXPECT_EQ(env_->RepositoryFeedMode, c.modeAfter);
    ASSERT_EQ(ui_->asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(ui_->asked[0].kind, "DontAskAgain");
      EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::ExplanatoryChosen) + " \"Name\""),
                std::string::npos);
      EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::ExplanatoryColumnOf) + " \"Id\"."),
                std::string::npos);
    }
  }
  // Explained already: nothing to offer.
  id.SetExplanatoryField(&name);
  env_->RepositoryFeedMode = rfProposed;
  ui_->asked.clear();
  Load(section).ProposePossibleExplanatoryFields();
  EXPECT_TRUE(ui_->asked.empty());
  EXPECT_EQ(id.ExplanatoryField, &name);
}

}  // namespace
}  // namespace qy::testing
