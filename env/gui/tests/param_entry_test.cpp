// The parameter entry form: the controls each parameter gets, the values
// they give back, lists filled through the text-file connector from a CSV
// database, the type form, and cancelling.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "env/data_engine_link.h"
#include "env/gui/param_entry_form.h"
#include "env/gui/param_entry_rules.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/simple_controls.h"
#include "lib/gui/spin_edit.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Fixture that writes a semicolon-separated clients table of three rows and registers its folder
// as the database "Shop" before each test, so that parameters can fill their lists from real
// files.
class ParamEntryTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    env_->Connectors.Add("TextFile");
    env_->Connectors.Add("Memory");
    const fs::path folder = folder_ / "Shop";
    fs::create_directories(folder);
    std::ofstream(folder / "Shop.cvn", std::ios::binary)
        << "[*Database]\nFileExtension=.csv\nFieldSeparator=;\nHasHeader=1\n"
           "[clients]\nCode=String\nName=String\nTown=String\n";
    // Binary mode keeps each "\r\n" as written; a text stream on Windows would turn it into
    // "\r\r\n".
    std::ofstream(folder / "clients.csv", std::ios::binary)
        << "Code;Name;Town\r\nA1;Martin;Lyon\r\nB2;l'Ours;Paris\r\nC3;Zoé;Lyon\r\n";
    TRealDataset registrar;
    registrar.SetConnectorName("TextFile");
    registrar.RegisterDatabase("Shop", folder.string(), "", "", false);
  }
  // The connection lines go in first and the caller's follow, so `props` holds only what differs
  // between lists: the query or table, and perhaps a default.
  TDataParam& SqlList(TDataParams& params, const std::string& name, const TStringList& props) {
    TDataParam& p = params.ParamByName(name);
    p.SetDataType(dtString);
    p.Props = {"Kind=SqlComboBox", "Connector=TextFile", "Database=Shop"};
    p.Props.insert(p.Props.end(), props.begin(), props.end());
    return p;
  }
  static std::vector<std::string> Descriptions(TQyCombo& list) {
    std::vector<std::string> d;
    for (int i = 0; i < list.Rules().RowCount(); ++i) d.push_back(list.Rules().Row(i).Description);
    return d;
  }
};

TEST_F(ParamEntryTest, AnSqlListFillsFromTheCsvDatabaseAndGivesTheChosenValue) {
  TDataParams params;
  // The condition keeps A1 and C3 and drops B2, so the default C3 stands at index 1 and the later
  // choice of index 0 gives back a different value.
  TDataParam& client = SqlList(
      params, "Client", {"SQL=SELECT Code, Name FROM clients WHERE Town = \"Lyon\"", "Default=C3"});
  TParamEntryForm form(params, TParamEntryForm::pmValues);
  ASSERT_EQ(form.Entries().size(), 1u);
  TQyCombo* list = form.Entries()[0]->List();
  ASSERT_NE(list, nullptr);
  // Filled at once (a default is given), the default selected.
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"A1", "C3"}));
  EXPECT_EQ(Descriptions(*list), (std::vector<std::string>{"Martin", "Zoé"}));
  EXPECT_EQ(list->text(), "C3");
  list->SetItemIndex(0);
  form.ApplyChoices();
  EXPECT_EQ(client.GetAsString(), "A1");
}

// An engine without datasets, designed on the "Shop" database.
class TDesignedEngine : public TDataEngineLink {
 public:
  // Built with this engine as its link, which is how a parameter's list can reach the design names
  // below.
  TDataParams params{this};
  TDataParams& EngineParams() override { return params; }
  TDataParams* CommonParams() override { return nullptr; }
  TRealDataset* FinalDataset() override { return nullptr; }
  void GetCurrentConnectionProps(std::string&, std::string&, TLines&) override {}
  void GetDatabaseConnectionParams(const std::string&, TLines&) override {}
  std::string DesignConnectorName() override { return "TextFile"; }
  std::string DesignDatabaseName() override { return "Shop"; }
};

TEST_F(ParamEntryTest, AnEnginesListWithoutAConnectionFillsFromTheDesignDatabase) {
  TDesignedEngine engine;
  TDataParam& client = engine.params.ParamByName("Client");
  client.SetDataType(dtString);
  // There is no Connector or Database line here, so the three codes have to come through
  // DesignConnectorName and DesignDatabaseName.
  client.Props = {"Kind=SqlComboBox", "SQL=SELECT Code FROM clients", "Default=B2"};
  TParamEntryForm form(engine.params, TParamEntryForm::pmValues);
  ASSERT_EQ(form.Entries().size(), 1u);
  EXPECT_EQ(form.Entries()[0]->List()->Items(), (std::vector<std::string>{"A1", "B2", "C3"}));
}

TEST_F(ParamEntryTest, ATableListQuotesItsColumnsAndOneColumnHasNoDescriptions) {
  TDataParams params;
  TDataParam& town = SqlList(params, "Town", {"Table=clients", "ValueField=Town"});
  EXPECT_EQ(TableListSql(town, ""), (std::vector<std::string>{"SELECT Town", "FROM clients"}));
  town.Props.push_back("DescriptionField=Client \"name\"");
  EXPECT_EQ(TableListSql(town, "`x"),
            (std::vector<std::string>{"SELECT Town", ", `Client \"name\"`", "FROM clients"}));
  // An inner quote is doubled only when it is the delimiter itself: Client "name" becomes "Client
  // ""name""" here, but kept its quotes single between the backticks above.
  EXPECT_EQ(TableListSql(town, "\"")[1], ", \"Client \"\"name\"\"\"");
  // The clients table has no such column, so the line must go before the form fills its list.
  town.Props.pop_back();

  // Null without a default: filled on the first drop-down only.
  TParamEntryForm form(params, TParamEntryForm::pmValues);
  TQyCombo* list = form.Entries()[0]->List();
  EXPECT_EQ(list->Items(), std::vector<std::string>{""});
  // Opening the list replaces its single empty item with the rows in file order; the second Lyon
  // is kept, as duplicates are not merged.
  list->DoOnDropDownClick();
  list->CloseList();
  EXPECT_EQ(list->Items(), (std::vector<std::string>{"Lyon", "Paris", "Lyon"}));
  // The connector reads the whole table: its second column describes.
  EXPECT_EQ(Descriptions(*list), (std::vector<std::string>{"Martin", "l'Ours", "Zoé"}));
  EXPECT_EQ(list->text(), "Lyon");  // nothing matched: the first item

  // A one-column query without "DescriptionField": empty descriptions.
  TDataParams others;
  SqlList(others, "Town", {"SQL=SELECT Town FROM clients", "Default=Paris"});
  TParamEntryForm second(others, TParamEntryForm::pmValues);
  TQyCombo* towns = second.Entries()[0]->List();
  EXPECT_EQ(Descriptions(*towns), (std::vector<std::string>{"", "", ""}));
  // Paris is the second of Lyon, Paris, Lyon, so the default selects index 1; an unmatched one
  // would have given 0.
  EXPECT_EQ(towns->GetItemIndex(), 1);
}

TEST_F(ParamEntryTest, EachKindGetsItsControlAndGivesItsValueBack) {
  TDataParams params;
  // ParamByName adds a parameter the list does not have yet, so the order of these calls fixes the
  // entry indexes used below: Count 0, Day 1, Rate 2, Paid 3, Size 4.
  TDataParam& count = params.ParamByName("Count");
  count.SetDataType(dtInteger);
  count.Props = {"Default=7"};
  TDataParam& day = params.ParamByName("Day");
  day.SetDataType(dtString);
  day.Props = {"Kind=CalendarEditBox", "Default=15/03/2024"};
  TDataParam& rate = params.ParamByName("Rate");
  rate.SetDataType(dtFloat);
  TDataParam& paid = params.ParamByName("Paid");
  paid.SetDataType(dtBoolean);
  paid.Props = {"Default=1"};
  TDataParam& size = params.ParamByName("Size");
  size.SetDataType(dtString);
  // Values and descriptions are paired by number, starting at 1, and the default names a value,
  // not a description.
  size.Props = {"Kind=ComboBox",      "Count=2",  "Value1=S", "Description1=Small", "Value2=L",
                "Description2=Large", "Default=L"};
  TDataParam& temp = params.ParamByName("Hidden");
  temp.Status = dpTemp;

  TParamEntryForm form(params, TParamEntryForm::pmValues);
  ASSERT_EQ(form.Entries().size(), 5u);  // the temporary one is not asked
  const auto control = [&](int i) {
    return form.Entries()[static_cast<std::size_t>(i)]->Control();
  };
  EXPECT_NE(dynamic_cast<TQySpinEdit*>(control(0)), nullptr);
  EXPECT_NE(dynamic_cast<TQyPeriodEdit*>(control(1)), nullptr);  // a daily calendar
  EXPECT_NE(dynamic_cast<QLineEdit*>(control(2)), nullptr);
  EXPECT_EQ(dynamic_cast<TQySpinEdit*>(control(2)), nullptr);  // no kind on a float: an edit box
  EXPECT_NE(dynamic_cast<QCheckBox*>(control(3)), nullptr);
  EXPECT_EQ(form.Entries()[4]->List()->text(), "L");
  // Rate has no default, so its value must come from this text. The comma is read as the decimal
  // sign, and 2.5 is exact in binary, so the test for equality holds.
  static_cast<QLineEdit*>(control(2))->setText("2,5");
  // Default=1 would give true, so clearing the box proves that the control's state is what gets
  // written back.
  static_cast<QCheckBox*>(control(3))->setChecked(false);
  form.ApplyChoices();
  EXPECT_EQ(count.GetAsInteger(), 7);
  EXPECT_EQ(day.GetAsString(), "15/03/2024");
  EXPECT_EQ(rate.GetAsFloat(), 2.5L);
  EXPECT_FALSE(paid.GetAsBoolean());
  EXPECT_EQ(size.GetAsString(), "L");
}

TEST_F(ParamEntryTest, AMaskedEditShowsItsMaskAndGivesTheValueItSaves) {
  TDataParams params;
  TDataParam& code = params.ParamByName("Code");
  code.SetDataType(dtString);
  // The default is in lower case and has no hyphen, so the checks show that the mask's upper case
  // reaches the saved value.
  code.Props = {"Kind=MaskEditBox", "Mask=>LL-0000;0;_", "Default=ab1234"};
  TParamEntryForm form(params, TParamEntryForm::pmValues);
  ASSERT_EQ(form.Entries().size(), 1u);
  auto* masked = dynamic_cast<TQyMaskEdit*>(form.Entries()[0]->Control());
  ASSERT_NE(masked, nullptr);
  EXPECT_EQ(masked->displayText(), "AB-1234");
  form.ApplyChoices();
  EXPECT_EQ(code.GetAsString(), "AB1234");  // the mask keeps its literal out of the value
}

TEST_F(ParamEntryTest, TheTypeFormSetsTheTypesChosen) {
  TDataParams params;
  TDataParam& a = params.ParamByName("A");
  TDataParam& b = params.ParamByName("B");
  // C already has a type, so only A and B get a list, in the order they were added.
  params.ParamByName("C").SetDataType(dtString);
  TParamEntryForm form(params, TParamEntryForm::pmTypes);
  ASSERT_EQ(form.TypeLists().size(), 2u);
  EXPECT_EQ(form.TypeLists()[0]->count(), 5);
  // Only B's list is touched: index 3 gives dtDateTime, while A's keeps its starting choice, which
  // gives dtString.
  form.TypeLists()[1]->setCurrentIndex(3);
  form.ApplyChoices();
  EXPECT_EQ(a.DataType(), dtString);
  EXPECT_EQ(b.DataType(), dtDateTime);
}

TEST_F(ParamEntryTest, EnterAsksForMissingValuesAndACancelInterruptsTheRun) {
  TDataParams params;
  TQtParamEntry entry;
  params.Entry = &entry;
  TDataParam& name = params.ParamByName("Name");
  name.SetDataType(dtString);
  name.Props = {"Default=Zoé"};
  const auto answer = [](bool ok) {
    // Enter blocks while the modal dialog is open, so the answer must be queued before the call.
    // The zero timer fires once the dialog's event loop runs, when the dialog is the active modal
    // widget.
    QTimer::singleShot(0, [ok] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      ok ? dialog->accept() : dialog->reject();
    });
  };
  answer(true);
  params.Enter(true);
  EXPECT_EQ(name.GetAsString(), "Zoé");
  // Nothing missing: nothing asked.
  params.Enter(true);
  // Name holds a value by now, so without this flag MustAskValues would return false and no dialog
  // would be there to reject.
  params.AskAllParams = true;
  answer(false);
  try {
    params.Enter(true);
    // Reached only if the cancel raised nothing; without it a silent return from Enter would pass
    // the test.
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 21);
  }
}

}  // namespace
}  // namespace qy
