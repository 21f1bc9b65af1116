// The dictionary editor on real widgets, offscreen, over the "Shop" text
// database whose dictionary inherits from "Base": renames refused, the end of
// a search, hidden columns brought back, a join edited from its second
// table, a view replaced by its edited copy, the entry properties dialog,
// saving and reloading, a shared dictionary, the ancestor command, a large
// dictionary's tree, and the screenshots under Xvfb.
#include "datatools/gui/dictionary_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWhatsThis>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "datatools/gui/dataset_dialogs.h"
#include "datatools/gui/join_edit_form.h"
#include "datatools/gui/param_edit_form.h"
#include "datatools/tests/dictionary_editor_fixture.h"
#include "env/environment.h"
#include "env/gui/param_entry_form.h"
#include "lib/dates.h"
#include "lib/gui/spin_edit.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/text.h"
#include "platform/ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// Tests drive the form through its public widgets and its replaceable callbacks (HideChooser,
// JoinEditor, SqlEditor, AncestorChooser). Answers to questions are queued in ui_ (values,
// buttons, files) before the action that asks, and the boxes shown are recorded in ui_->asked.
class DictionaryForm : public testing::ShopDictionaryFixture {
 protected:
  void SetUp() override {
    ShopDictionaryFixture::SetUp();
    CurrentRun().qyMuteMode = false;  // questions go through the UI service
  }
  // The form was built on the fixture's repository, so it is destroyed first, while the objects it
  // refers to still exist.
  void TearDown() override {
    form_.reset();
    ShopDictionaryFixture::TearDown();
  }
  // The connection must be set before Start, which loads the database it names; an empty one leads
  // to the global dictionary. Start is called directly instead of waiting for the form's timer.
  // The check is an EXPECT because ASSERT can't be used in a function that returns a value.
  TDlgDictionaryForm& Open(const std::string& connection = "TextFile:Shop") {
    repository_->Open();
    form_ = std::make_unique<TDlgDictionaryForm>(*repository_);
    form_->FavoriteConnection = connection;
    form_->Start();
    EXPECT_TRUE(form_->Started());
    return *form_;
  }
  // Read from the form at each call, so it gives the new database after a reload. A reference kept
  // from before a reload must not be used again, and nothing is loaded when the form is open on
  // the global dictionary.
  TMetaDatabase& Shop() const { return *form_->LoadedDatabase(); }
  TMetaTable& Table(const char* name) const { return Shop().TableByName(name); }
  // How many boxes showed the text of `number`.
  int Shown(int number) const {
    // The start of the text, before any line break.
    std::string text = LangStr(static_cast<std::uint16_t>(number));
    // A text "One two|three" is looked for as "One two". Without a separator find_first_of gives
    // npos, which is above 30, so the first 30 bytes are taken.
    text = text.substr(0, std::min<std::size_t>(30, text.find_first_of("|/")));
    // The count runs from the start of the test, not from the last action. Tests therefore compare
    // with an earlier count or expect the total so far.
    int n = 0;
    for (const auto& asked : ui_->asked) n += asked.text.find(text) != std::string::npos;
    return n;
  }
  // Goes through the form's own selection, which first applies the name typed for the object being
  // left. A refused name keeps the selection where it was, so the object asked for isn't
  // necessarily the current one afterwards.
  void Click(TMetaObject* object) { form_->Select(object); }
  // Looks at all levels of the tree for the whole text. When several items have the same text the
  // first one found is returned, and null when there is none.
  static QTreeWidgetItem* ItemNamed(QTreeWidget* tree, const char* text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
  }

  // Open replaces the form here, and tests reset it before they open the repository again.
  std::unique_ptr<TDlgDictionaryForm> form_;
};

// A typed name is applied when another object is selected. If it is refused, a message appears and
// both the form and the tree stay on the object to be named.
TEST_F(DictionaryForm, RenamesRefusedKeepTheSelection) {
  TDlgDictionaryForm& form = Open();
  TMetaView* big = Shop().FindView("BigOrders");
  Click(big);
  ASSERT_EQ(form.CurrentObject(), big);
  EXPECT_EQ(form.nbPropBody->currentWidget()->objectName(), "TMetaView");
  EXPECT_TRUE(form.eName->isEnabled());
  struct Case {
    const char* typed;
    int message;
  };
  // The first refusal leaves BigOrders selected, so the second name can be typed straight away
  // without selecting the view again.
  for (const Case& c :
       {Case{"", Msg::ObjectNameMissing}, Case{"SmallOrders", Msg::NameAlreadyExists}}) {
    SCOPED_TRACE(c.typed);
    form.eName->setText(c.typed);
    // setText doesn't emit textEdited, which Qt keeps for the user's typing. The signal is sent by
    // hand so that the form takes the text as typed.
    emit form.eName->textEdited(c.typed);
    const int before = Shown(c.message);
    Click(&Shop().TableByName("Orders"));
    EXPECT_EQ(Shown(c.message), before + 1);
    EXPECT_EQ(form.CurrentObject(), big);
    EXPECT_EQ(form.tvDic->currentItem()->text(0), "BigOrders");
  }
  // This name is neither empty nor taken, so the same change of selection now renames the view and
  // its item in the tree.
  form.eName->setText("Grosses");
  Click(&Shop().TableByName("Orders"));
  EXPECT_EQ(big->Name, "Grosses");
  EXPECT_NE(ItemNamed(form.tvDic, "Grosses"), nullptr);
}

// A search selects its first result, and the next command stays enabled while it has more to
// offer. Running that command past the last result shows the end message and disables it.
TEST_F(DictionaryForm, F3AfterTheLastResultEndsTheSearch) {
  TDlgDictionaryForm& form = Open();
  // The text for the search box is queued before the click. It is in lower case and still finds
  // SmallOrders, so case makes no difference to the search.
  ui_->values.push_back("smallorders");
  form.btSearch->click();
  EXPECT_EQ(form.CurrentObject(), Shop().FindView("SmallOrders"));
  EXPECT_FALSE(form.btSearchNext->isEnabled());  // one result, shown
  form.btSearch->click();                        // nothing typed: nothing happens
  ui_->values.push_back("Orders");
  form.btSearch->click();
  ASSERT_TRUE(form.btSearchNext->isEnabled());
  // The guard allows nine key presses at most, so a command that never became disabled would fail
  // the test and not hang it.
  int guard = 0;
  while (form.btSearchNext->isEnabled() && ++guard < 10) QTest::keyClick(form.tvDic, Qt::Key_F3);
  // Stepping up to the last result shows no message; the end message belongs to the step beyond
  // it.
  EXPECT_EQ(Shown(Msg::DictionarySearchEnd), 0);
  form.CommandSearchNext();  // F3 is ignored while the command is disabled
  EXPECT_EQ(Shown(Msg::DictionarySearchEnd), 1);
  EXPECT_FALSE(form.btSearchNext->isEnabled());
  EXPECT_FALSE(form.popSearchNext->isEnabled());
  // A lone bracket would be an invalid regular expression. It is searched for as plain text and
  // gives the usual message for a value not found.
  ui_->values.push_back("(");
  form.btSearch->click();
  EXPECT_EQ(Shown(Msg::DictionaryValueNotFound), 1);
}

// Hiding, unmasking, join editing and new references on one table page, in this order: the later
// steps use the state that the earlier ones leave.
TEST_F(DictionaryForm, TablePageHidesAndUnmasksColumnsAndEditsJoins) {
  TDlgDictionaryForm& form = Open();
  TMetaTable& customers = Shop().TableByName("Customers");
  Click(&customers);
  EXPECT_FALSE(form.btDelete->isEnabled());  // read from the database
  EXPECT_EQ(form.nbPropBody->currentWidget()->objectName(), "TMetaTable");
  // Stands in for the hide dialog. It gets a caption number and the pairs of name and object that
  // may be hidden, and returns the objects to hide.
  form.HideChooser = [&](int, const auto& items) {
    std::vector<TMetaObject*> chosen;
    for (const auto& [name, object] : items)
      if (name == "City") chosen.push_back(object);
    return chosen;
  };
  form.btTableHideField->click();
  // A hidden column can no longer be found by name in its table. It moves to the list of hidden
  // fields, from which unmasking brings it back.
  EXPECT_EQ(customers.FindField("City"), nullptr);
  ASSERT_EQ(form.lbTableHiddenFields->count(), 1);
  // The unmask command works on the selected entries and is enabled by them, so selecting comes
  // before the click.
  form.lbTableHiddenFields->item(0)->setSelected(true);
  EXPECT_TRUE(form.btTableUnmaskField->isEnabled());
  form.btTableUnmaskField->click();
  ASSERT_NE(customers.FindField("City"), nullptr);
  EXPECT_EQ(form.lbTableHiddenFields->count(), 0);
  EXPECT_NE(ItemNamed(form.tvDic, "City"), nullptr);
  // Expanding a table shows its columns again.
  customers.Fields->ClearVisualObject(true);
  EXPECT_EQ(ItemNamed(form.tvDic, "City"), nullptr);
  QTreeWidgetItem* table = ItemNamed(form.tvDic, "Customers");
  // Expanding an item that is already expanded emits no signal. It is collapsed first so that the
  // second call surely reaches the form, which then puts the columns back.
  table->setExpanded(false);
  table->setExpanded(true);
  EXPECT_NE(ItemNamed(form.tvDic, "City"), nullptr);

  // The join "Orders -> Customers" edited from the customers' page.
  TMetaJoin* join = Shop().GetJoins(0);
  ASSERT_EQ(form.lbTableJoins->count(), 1);
  form.lbTableJoins->setCurrentRow(0);
  TMetaTable* left = nullptr;
  const auto ownEditor = form.JoinEditor;
  // The editor works on a copy turned to suit the page: its Table1 is the page's table, although
  // the stored join begins with Orders.
  form.JoinEditor = [&](TMetaJoin& copy) {
    left = copy.Table1;
    copy.SetKind(jkLeftOuter);
    return true;
  };
  form.btTableJoinEdit->click();
  EXPECT_EQ(left, &customers);
  {
    // The program's own editor is the join editor; cancelled, nothing changes.
    form.JoinEditor = ownEditor;
    form.lbTableJoins->setCurrentRow(0);
    bool shown = false;
    // The click on the edit button runs a modal dialog and doesn't return until it closes. The
    // zero timer fires inside that dialog's event loop, notes that the join editor is open and
    // cancels it.
    QTimer::singleShot(0, [&] {
      auto* editor = dynamic_cast<TDlgJoinEditForm*>(QApplication::activeModalWidget());
      shown = editor != nullptr;
      if (editor) editor->reject();
    });
    form.btTableJoinEdit->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(join->Kind, jkRightOuter);
  }
  // The stored join keeps its own order of tables, so the kind is turned round on the way back.
  // Left outer from Customers keeps all customers, and with Orders first that same join is right
  // outer.
  EXPECT_EQ(join->Table1, &Shop().TableByName("Orders"));
  EXPECT_EQ(join->Kind, jkRightOuter);

  // A new reference: an extra table that can be deleted.
  form.btTableCreateNewReference->click();
  // The reference takes the table's name with "#1" added and becomes the current object, so the
  // Delete key below acts on it.
  ASSERT_NE(Shop().FindTable("Customers#1"), nullptr);
  EXPECT_EQ(form.CurrentObject(), Shop().FindTable("Customers#1"));
  EXPECT_TRUE(form.btDelete->isEnabled());
  // The answer must be queued before the key press, because the question is asked while the key is
  // being handled.
  ui_->buttons.push_back(IDYES);
  QTest::keyClick(form.tvDic, Qt::Key_Delete);
  EXPECT_EQ(Shop().FindTable("Customers#1"), nullptr);
  EXPECT_EQ(Shown(Msg::DeleteObjectQuestion), 1);
}

// An editor that returns a view has it put in the old one's place, under the same name. From the
// click on, the test uses the copy and leaves the old pointer alone.
TEST_F(DictionaryForm, AnEditedViewTakesTheOldOnesPlace) {
  TDlgDictionaryForm& form = Open();
  TMetaView* big = Shop().FindView("BigOrders");
  Click(big);
  TMetaView* copy = nullptr;
  form.SqlEditor = [&](TMetaView& view) {
    copy = view.CreateClone();
    copy->SetSql({"SELECT ORDER_ID FROM Orders"});
    return copy;
  };
  form.btViewEdit->click();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Shop().FindView("BigOrders"), copy);
  EXPECT_EQ(form.CurrentObject(), copy);
  EXPECT_EQ(form.meViewSql->toPlainText(), "SELECT ORDER_ID FROM Orders");
  QTreeWidgetItem* item = ItemNamed(form.tvDic, "BigOrders");
  ASSERT_NE(item, nullptr);
  // The new view's item is also the current one, so tree and property page agree after the
  // exchange.
  EXPECT_EQ(item, form.tvDic->currentItem());
  // Nothing changes when the editor returns none.
  form.SqlEditor = [](TMetaView&) { return nullptr; };
  form.btViewEdit->click();
  EXPECT_EQ(Shop().FindView("BigOrders"), copy);
}

// The dialog works on its own list, Props(), which Prepare completes with the connection lines.
// Those lines must not reach the parameter when the dialog is accepted.
TEST_F(DictionaryForm, EntryDialogWritesNoConnectionLines) {
  TDlgDictionaryForm& form = Open();
  TMetaParameter* town = Shop().FindParameter("Town");
  town->EntryProps = {"Kind=SqlComboBox", "Dataset=BigOrders"};
  TDlgParamEditForm dialog(*town);
  dialog.Prepare();
  EXPECT_TRUE(dialog.rbKinds[peSqlCombo]->isChecked());
  EXPECT_NE(IndexOfName(dialog.Props(), "Connector"), -1);  // the sample's list reads them
  EXPECT_EQ(dialog.cbSqlComboView->currentText(), "BigOrders");
  dialog.accept();
  // Width is added by the dialog and its value depends on the control, so the expected line
  // borrows it from the result. If Width were absent, the lists would still differ in length and
  // the check would fail.
  EXPECT_EQ(town->EntryProps, (TStringList{"Kind=SqlComboBox", "Dataset=BigOrders",
                                           "Width=" + ValueOf(town->EntryProps, "Width")}));
  for (const char* name : {"Connector", "Database", "Table", "Sql"})
    EXPECT_EQ(IndexOfName(town->EntryProps, name), -1) << name;
  (void)form;
}

// Props() changes with each edit in the dialog, while the parameter's own EntryProps wait for
// accept. The second half shows how the data type limits the kinds.
TEST_F(DictionaryForm, EntryKindsAndTheValueGrid) {
  Open();
  TMetaParameter* town = Shop().FindParameter("Town");
  town->EntryProps = {"Kind=ComboBox", "Count=3", "Value1=a", "Value2=b", "Value3=c"};
  {
    TDlgParamEditForm dialog(*town);
    dialog.Prepare();
    EXPECT_FALSE(dialog.rbKinds[peCheck]->isEnabled());
    EXPECT_TRUE(dialog.rbKinds[peSqlCombo]->isEnabled());
    EXPECT_EQ(dialog.nbProps->currentWidget()->objectName(), "RadioCombo");
    ASSERT_EQ(dialog.grRadCombo->rowCount(), 4);  // the values and an empty row
    // Rows count from 0, so row 1 is "b". Deleting it closes the gap: Value3=c becomes Value2=c
    // and Count goes from 3 to 2.
    dialog.grRadCombo->setCurrentCell(1, 0);
    dialog.btRadComboDelete->click();
    EXPECT_EQ(ValueOf(dialog.Props(), "Count"), "2");
    EXPECT_EQ(ValueOf(dialog.Props(), "Value2"), "c");
    dialog.reject();
  }
  EXPECT_EQ(ValueOf(town->EntryProps, "Count"), "3");  // Cancel keeps the parameter
  town->SetDataType(dtBoolean);
  TDlgParamEditForm dialog(*town);
  dialog.Prepare();
  // Of the eight kinds a Boolean allows just the check box, and Prepare has selected it.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(dialog.rbKinds[k]->isEnabled(), k == peCheck) << k;
  EXPECT_TRUE(dialog.rbKinds[peCheck]->isChecked());
}

// Compares whole files byte for byte, so a change in the order, the indentation or the line ends
// of the written dictionary fails here too.
TEST_F(DictionaryForm, SavedDictionaryReadsBackAsWritten) {
  TDlgDictionaryForm& form = Open();
  TMetaView* small = Shop().FindView("SmallOrders");
  Click(small);
  form.eDescription->setText("Petites commandes");
  emit form.eDescription->textEdited("Petites commandes");
  form.meComment->setPlainText("Moins de 5");
  // setPlainText clears the document's modified flag. It is set again by hand and textChanged sent
  // once more, so that the form sees the comment as the user's own edit.
  form.meComment->document()->setModified(true);
  emit form.meComment->textChanged();
  form.btSave->click();
  const std::string saved = ReadFile(DicFile("Shop"));
  EXPECT_FALSE(repository_->Modified());
  // The file as the user left it: the new description and comment, the
  // rest as it was read (the inherited customers are not written).
  const std::string expected =
      "Corvalen Dictionary\r\nVersion=4.11\r\nAncestor=Base\r\nDatabase\r\n"
      "\tConnector=TextFile\r\n"
      "\tView=BigOrders\r\n\t\tSql=\"SELECT * FROM Orders\"\r\n"
      "\tView=SmallOrders\r\n\t\tDescription=fr, \"Petites commandes\"\r\n"
      "\t\tComment=\"Moins de 5\"\r\n\t\tSql=\"SELECT * FROM Orders WHERE Amount < 5\"\r\n"
      "\tJoin=OrderCustomer\r\n\t\tTables=Orders, Customers\r\n\t\tKind=Inner\r\n"
      "\t\tItem=CUST_ID, =, CUST_ID\r\n"
      "\tParameter=Town\r\n\t\tDataType=String\r\n";
  EXPECT_EQ(saved, expected);
  // Closed and read again, then saved without a change: the same bytes.
  form.close();
  // The form refers to the objects now loaded, so it goes before the repository is opened again.
  form_.reset();
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "TextFile", nullptr);
  EXPECT_EQ(shop.FindView("SmallOrders")->Comment, TStringList{"Moins de 5"});
  // Marked by hand, since nothing was edited after loading. Without a real write the comparison
  // could be reading the earlier file and would prove nothing.
  shop.Dictionary->Modified = true;
  repository_->Save(false, false);
  EXPECT_EQ(ReadFile(DicFile("Shop")), saved);
}

// Two messages are involved: one on opening, which says that the dictionary is read-only, and a
// reminder at the first change, which isn't repeated for later ones.
TEST_F(DictionaryForm, ASharedDictionaryIsNeverWritten) {
  const fs::path shared = suite_ / "Shared";
  fs::create_directories(shared);
  // Moved and not copied, so that the shared file is the only "Shop" dictionary. The last check
  // relies on this to show that no local one was written.
  fs::rename(DicFile("Shop"), shared / "Shop.dic");
  env_->SharedDictionaryPath = shared.string() + "/";
  const std::string bytes = ReadFile(shared / "Shop.dic");
  TDlgDictionaryForm& form = Open();
  EXPECT_FALSE(form.Writable());
  EXPECT_FALSE(form.btSave->isEnabled());
  EXPECT_EQ(Shown(Msg::SharedDictionaryReadOnly), 1);
  TMetaView* big = Shop().FindView("BigOrders");
  Click(big);
  // Two clicks are two changes that leave the box as it was; the reminder must still come once.
  form.chViewVisibleInWizard->click();
  form.chViewVisibleInWizard->click();
  EXPECT_EQ(Shown(Msg::SharedDictionaryReminder), 1);
  Click(&Shop().TableByName("Orders"));
  EXPECT_EQ(Shown(Msg::SharedDictionaryReminder), 1);
  // Changes were made, yet closing asks no question about saving, because the dictionary can't be
  // written.
  form.close();
  EXPECT_EQ(Shown(Msg::SaveDictionaryQuestion), 0);
  EXPECT_EQ(ReadFile(shared / "Shop.dic"), bytes);
  EXPECT_FALSE(fs::exists(DicFile("Shop")));
}

TEST_F(DictionaryForm, TheAncestorCommand) {
  // Written before the form opens, to be the new ancestor chosen further down.
  WriteDic("Other", "Database\r\n\tConnector=TextFile\r\n");
  TDlgDictionaryForm& form = Open();
  EXPECT_TRUE(form.btInheritance->isEnabled());
  // The present ancestor is "Base". Lower case counts as the same name, so the command stops
  // before the warning.
  form.AncestorChooser = [](const std::string&) { return std::string("base"); };
  form.btInheritance->click();
  EXPECT_EQ(ui_->asked.size(), 0u);  // the same ancestor: nothing asked, nothing reloaded
  ui_->buttons.push_back(IDOK);
  form.AncestorChooser = [](const std::string&) { return std::string("Other"); };
  form.btInheritance->click();
  EXPECT_EQ(Shown(Msg::AncestorSaveWarning), 1);
  // The file names the new ancestor as soon as the command returns. The reload comes later: the
  // form reports that it isn't started until Start runs again.
  EXPECT_NE(ReadFile(DicFile("Shop")).find("Ancestor=Other\r\n"), std::string::npos);
  EXPECT_FALSE(form.Started());
  form.Start();  // the timer's tick
  ASSERT_NE(form.LoadedDatabase(), nullptr);
  EXPECT_EQ(repository_->FindDictionary("Shop")->AncestorName, "Other");
  // The views are written in Shop's own file and so survive the change of ancestor.
  EXPECT_NE(ItemNamed(form.tvDic, "BigOrders"), nullptr);
  // The customers' description came from "Base": it is gone.
  EXPECT_EQ(form.LoadedDatabase()->TableByName("Customers").GetDescription().find("Clients"),
            std::string::npos);
}

// In the data browsing program the dictionary has no ancestor or merge
// commands and its database shows no parameters.
TEST_F(DictionaryForm, TheBrowsingProgramsDictionary) {
  // The texts of the current item's direct children. Right after Open that item is the database,
  // so these are its branches; without a current item the list is empty.
  const auto branches = [this] {
    std::vector<std::string> texts;
    QTreeWidgetItem* top = form_->tvDic->currentItem();
    for (int i = 0; top && i < top->childCount(); ++i)
      texts.push_back(top->child(i)->text(0).toStdString());
    return texts;
  };
  Open();
  const std::vector<std::string> full = branches();
  EXPECT_TRUE(form_->btInheritance->isVisibleTo(form_.get()));
  // The first form is destroyed and the module type set before a new one is built, so that the
  // second form is made entirely under the new type.
  form_.reset();
  repository_->Env.SetModuleType(14);
  TDlgDictionaryForm& form = Open();
  EXPECT_FALSE(form.btInheritance->isVisibleTo(&form));
  EXPECT_FALSE(form.btMerge->isVisibleTo(&form));
  EXPECT_FALSE(form.popInheritance->isVisible());
  EXPECT_FALSE(form.popMerge->isVisible());
  std::vector<std::string> browsed = branches(), missing, sortedFull = full;
  // set_difference needs both ranges sorted. What it gives is the branches of the full program
  // that the browsing one lacks, here the parameters alone.
  std::sort(sortedFull.begin(), sortedFull.end());
  std::sort(browsed.begin(), browsed.end());
  std::set_difference(sortedFull.begin(), sortedFull.end(), browsed.begin(), browsed.end(),
                      std::back_inserter(missing));
  EXPECT_EQ(missing, (std::vector<std::string>{Shop().Parameters->GetDescription()}));
  repository_->Env.SetModuleType(0);
}

// A field's pop-up view is chosen among the views of its type; its button
// shows the view's rows, with OK only.
TEST_F(DictionaryForm, APopUpViewsRowsFromTheFieldPage) {
  // Replaces the Shop dictionary before it is loaded. CustomerOrders takes a :Link of type Integer
  // and so suits CUST_ID; BigOrders has no link and must not be offered.
  WriteDic("Shop",
           "Ancestor=Base\r\nDatabase\r\n\tConnector=TextFile\r\n"
           "\tView=BigOrders\r\n\t\tSql=\"SELECT * FROM Orders\"\r\n"
           "\tView=CustomerOrders\r\n\t\tSql=\"SELECT * FROM Orders WHERE CUST_ID = :Link\"\r\n"
           "\t\tLinkType=Integer\r\n");
  TDlgDictionaryForm& form = Open();
  TMetaField& field = Shop().TableByName("Customers").FieldByName("CUST_ID");
  Click(&field);
  ASSERT_TRUE(form.pnFieldPopUpView->isVisibleTo(&form));
  // Only the view linked on an integer is offered.
  EXPECT_EQ(form.cbFieldPopUpView->findText("BigOrders"), -1);
  const int big = form.cbFieldPopUpView->findText("CustomerOrders");
  ASSERT_GE(big, 0);
  EXPECT_FALSE(form.btFieldPopUpViewCheck->isVisibleTo(&form));
  // setCurrentIndex doesn't emit activated, which Qt sends for the user's choice. The signal is
  // sent by hand so that the form stores the view in the field.
  form.cbFieldPopUpView->setCurrentIndex(big);
  emit form.cbFieldPopUpView->activated(big);
  EXPECT_EQ(field.PopUpView, Shop().FindView("CustomerOrders"));
  ASSERT_TRUE(form.btFieldPopUpViewCheck->isVisibleTo(&form));
  // These start with values the checks refuse (-1, empty, true), so the test fails if the lambda
  // below never sees the rows dialog.
  int rows = -1;
  std::string first;
  bool cancel = true;
  // Runs inside the modal dialog's event loop. It copies what it needs and then clicks OK, without
  // which the click on the check button would never return.
  QTimer::singleShot(0, [&] {
    auto* shown = dynamic_cast<TDlgDisplayDatasetForm*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    rows = shown->Grid->rowCount();
    if (rows > 0 && shown->Grid->item(0, 0)) first = shown->Grid->item(0, 0)->text().toStdString();
    cancel = shown->btCancel->isVisible();
    shown->btOk->click();
  });
  ui_->values.push_back("1");  // the link's value, asked
  form.btFieldPopUpViewCheck->click();
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(first, "10");
  EXPECT_FALSE(cancel);
  ASSERT_EQ(ui_->asked.size(), 1u);  // only the link's value
  EXPECT_EQ(ui_->asked[0].text, "Link");
}

// The form without a database: the tree has the repository's root alone, and the language inserted
// here supplies the rows that the description grid needs.
TEST_F(DictionaryForm, GlobalDictionaryShowsTheRepositoryRoot) {
  TDlgDictionaryForm& form = Open("");
  ASSERT_EQ(form.tvDic->topLevelItemCount(), 1);
  EXPECT_EQ(form.tvDic->topLevelItem(0)->text(0), "Dictionnaire global");
  EXPECT_FALSE(form.btInheritance->isEnabled());
  EXPECT_FALSE(form.pnProps->isVisibleTo(&form));
  // A new report language: empty name, its code chosen from the list.
  Click(repository_->Root->ReportLanguages);
  EXPECT_TRUE(form.btInsert->isEnabled());
  QTest::keyClick(form.tvDic, Qt::Key_Insert);
  ASSERT_NE(form.CurrentObject(), nullptr);
  // The new language has no name yet. The combo box takes the place of the name edit, so the name
  // is picked from a list of codes.
  EXPECT_EQ(form.CurrentObject()->Name, "");
  EXPECT_EQ(form.nbName->currentWidget(), form.cbLanguageName);
  const int de = form.cbLanguageName->findText("de");
  ASSERT_GE(de, 0);
  form.cbLanguageName->setCurrentIndex(de);
  emit form.cbLanguageName->activated(de);
  EXPECT_EQ(form.CurrentObject()->Name, "de");
  EXPECT_EQ(form.popChangeLang->actions().size(), 3);
  EXPECT_TRUE(form.btDescDown->isEnabled());

  // The description area: the header ends 25 units under the one-line
  // description, 24 under the grid of four 20-unit rows (plus 4 pixels and 4
  // units); the comment memo at most 150 units high.
  form.resize(860, 600);
  // Heights are read from the laid-out widgets, so the form must be on screen first.
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // In Qt bottom() is top + height - 1, so 1 is added to get the edge below: top 10 and height 22
  // give a bottom of 31 and an edge of 32.
  const auto descriptionBottom = [&] { return form.nbDescription->geometry().bottom() + 1; };
  EXPECT_EQ(form.nbDescription->height(), form.eName->sizeHint().height());
  EXPECT_EQ(form.pnPropHeader->height(), descriptionBottom() + 25);
  form.btDescDown->click();
  EXPECT_EQ(form.nbDescription->currentIndex(), 1);
  // 4 * 20 + 4 + 4 makes 88, the height of the open grid.
  EXPECT_EQ(form.nbDescription->height(), 4 * 20 + 4 + 4);
  EXPECT_EQ(form.pnPropHeader->height(), descriptionBottom() + 24);
  EXPECT_EQ(form.grDescription->rowCount(), 3);
  EXPECT_EQ(form.grDescription->rowHeight(0), 20);
  // Going back to one line must also give the header its first distance again, 25 and not 24.
  form.btDescUp->click();
  EXPECT_EQ(form.pnPropHeader->height(), descriptionBottom() + 25);
  EXPECT_GT(form.meComment->height(), 0);
  EXPECT_LE(form.meComment->height(), 150);
}

// The title bar's help (or Shift+F1) starts the what-is-this mode: a click on
// the editor's tool bar opens the editor's help page, one on the ancestor
// dialog the dialog's.
TEST_F(DictionaryForm, ContextHelpOpensTheWindowsPage) {
  const fs::path help = folder_ / "help";
  fs::create_directories(help);
  for (const char* page : {"13800.htm", "14000.htm"}) std::ofstream(help / page) << "<p>Aide</p>";
  std::vector<std::string> opened;
  env_->Help.HelpFile = help.string();
  // Takes the place of the browser and keeps the page's file name; true tells the help that the
  // page was opened. It is set, like HelpFile, before InitHelp.
  env_->Help.Opener = [&](const std::string& page) {
    opened.push_back(fs::path(page).filename().string());
    return true;
  };
  env_->Help.InitHelp();
  TDlgDictionaryForm& form = Open();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  QWhatsThis::enterWhatsThisMode();
  EXPECT_TRUE(env_->WhatIsThisMode);
  QTest::mouseClick(form.pnToolBar, Qt::LeftButton, {}, {form.pnToolBar->width() - 80, 2});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }));
  EXPECT_EQ(opened.back(), "13800.htm");

  TDlgDictionaryInheritanceForm ancestor(*repository_, "Shop", "Base", &form);
  ancestor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ancestor));
  ancestor.activateWindow();
  QTest::keyClick(&ancestor, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(env_->WhatIsThisMode);
  QTest::mouseClick(&ancestor, Qt::LeftButton, {}, {2, 2});
  // The first page is still in the list, so the wait is for a second entry. Waiting for a list
  // that isn't empty would end at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened.back(), "14000.htm");
}

// Merging changes the dictionary in memory, and Shop's file must keep its bytes whatever the
// merged file holds. The form also has to stay usable from one file to the next.
TEST_F(DictionaryForm, BadFilesToMergeLeaveTheFileUntouched) {
  const std::string shop = ReadFile(DicFile("Shop"));
  const std::string header = "Corvalen Dictionary\r\nVersion=4.1\r\n";
  std::string large = header + "Database\r\n\tConnector=TextFile\r\n";
  // Each line adds 213 bytes, so it takes about 246,000 of them to reach 50 MB.
  while (large.size() < 50u * 1024 * 1024)
    large += "\tComment=\"" + std::string(200, 'x') + "\"\r\n";
  // The Windows-1252 text is split after \xE9 because the "d" that follows is a hexadecimal digit
  // and would be read as part of the escape. "Ancestor=Merged" names the file itself, since every
  // case is written to Merged.dic.
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"truncated", header + "Database\r\n\tView=Cut\r\n\t\tSql=\"SELECT * FR"},
      {"not a dictionary", "Hello\r\n"},
      {"Windows-1252", header + "Database\r\n\tView=BigOrders\r\n\t\tDescription=fr, \"Cr\xE9"
                                "dit\"\r\n"},
      {"its own ancestor", "Corvalen Dictionary\r\nVersion=4.1\r\nAncestor=Merged\r\n"},
      {"50 MB", large},
  };
  TDlgDictionaryForm& form = Open();
  for (const auto& file : files) {
    SCOPED_TRACE(file.what);
    const std::string path = (suite_ / "Dic" / "Merged.dic").string();
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the merge reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << file.text;
    ui_->files.push_back(path);
    ui_->buttons.push_back(IDOK);  // 13837: objects of the same name are replaced
    form.btMerge->click();
    EXPECT_EQ(ReadFile(DicFile("Shop")), shop);
    EXPECT_TRUE(form.tvDic->topLevelItemCount() == 1);
  }
  // The warning comes once for each of the five files, before the file's content matters. The text
  // without a dictionary header is the one refused for its type.
  EXPECT_EQ(Shown(Msg::MergeDictionaryWarning), 5);
  EXPECT_EQ(Shown(Msg::UnexpectedFileType), 1);
  // The Windows-1252 description reads as UTF-8 text.
  EXPECT_EQ(Shop().FindView("BigOrders")->Description.GetTranslation("fr"), "Crédit");
}

// Each name goes through the form, the file and a reload, and must still find its view at the end.
TEST_F(DictionaryForm, OddNamesAreSavedAndReadBack) {
  TDlgDictionaryForm& form = Open();
  // The file writes a view as "View=" and its name, so "a=b" brings a second equals sign and the
  // quotes meet the file's own delimiter. A refused value of 0 means that the name is accepted.
  const struct {
    std::string typed;
    int refused;
  } names[] = {{"_x", 0},
               {"a=b", 0},
               {"l'\"objet\"", 0},
               {"deux\nlignes", Msg::ForbiddenCharacter},  // the file holds one name a line
               {std::string(300, 'n'), 0}};
  std::vector<std::string> kept;
  int n = 0;
  for (const auto& name : names) {
    SCOPED_TRACE(name.typed);
    auto* view =
        static_cast<TMetaView*>(TMetaView::New("View" + std::to_string(++n), Shop().Views));
    // The view was created directly in the dictionary, so its item is put in the tree before it is
    // selected.
    view->ShowVisualObject(true);
    Click(view);
    form.eName->setText(QString::fromStdString(name.typed));
    emit form.eName->textEdited(form.eName->text());
    Click(&Shop().TableByName("Orders"));
    if (name.refused) {
      EXPECT_EQ(Shown(name.refused), 1);
      EXPECT_EQ(form.CurrentObject(), view);  // the selection stays until it is named
      form.eName->setText("Named");
      Click(&Shop().TableByName("Orders"));
    }
    // The name is taken from the view and not from the case, because the form may have shortened
    // or replaced what was typed.
    kept.push_back(view->Name);
  }
  // The last case typed 300 characters, of which 255 are kept.
  EXPECT_EQ(kept.back().size(), 255u);
  form.btSave->click();
  form.close();
  form_.reset();
  repository_->Open();
  TMetaDatabase& shop = *repository_->LoadDatabase("Shop", "TextFile", nullptr);
  for (const std::string& name : kept) EXPECT_NE(shop.FindView(name), nullptr) << name;
}

TEST_F(DictionaryForm, FieldModelsAndTheAncestorsDefinition) {
  TDlgDictionaryForm& form = Open();
  TMetaTable& orders = Table("Orders");
  TMetaField* amount = orders.FindField("Amount");
  Click(amount);
  EXPECT_EQ(form.nbModel->currentIndex(), 1);  // page "Field"
  EXPECT_FALSE(form.cbFieldType->isEnabled());
  EXPECT_TRUE(form.chFieldTotalizable->isVisibleTo(form.pnFieldProps));
  EXPECT_FALSE(form.chFieldAnalyzable->isVisibleTo(form.pnFieldProps));
  // A model of that name exists: the new one takes a free name.
  TMetaField::New("Amount", repository_->GetModels().Fields);
  ui_->buttons.push_back(IDYES);
  form.btFieldCreateModel->click();
  EXPECT_EQ(Shown(Msg::CreateFieldModelQuestion), 1);
  EXPECT_EQ(Shown(Msg::FieldModelCreated), 1);
  ASSERT_NE(amount->Model, nullptr);
  // "Amount" is taken by the model created above, so a number is added to the name.
  EXPECT_EQ(amount->Model->Name, "Amount1");
  EXPECT_EQ(form.btFieldCreateModel->text().toStdString(), LangStr(Msg::UpdateFieldModelCaption));
  EXPECT_TRUE(form.btModel->isEnabled());
  ui_->buttons.push_back(IDYES);
  form.btFieldCreateModel->click();
  EXPECT_EQ(Shown(Msg::UpdateFieldModelQuestion), 1);
  EXPECT_EQ(Shown(Msg::FieldModelUpdated), 1);
  // A second click updates the model that the column already has, and no "Amount2" is made.
  EXPECT_EQ(amount->Model->Name, "Amount1");

  // The customers, overridden here, go back to their ancestor's definition.
  TMetaTable& customers = Table("Customers");
  Click(&customers);
  // Changing an inherited table makes it Shop's own version, and the status panel says so. Undo
  // drops that version, and the table belongs to "Base" again.
  form.chTableLarge->click();
  EXPECT_EQ(form.sbPanels[1]->text().toStdString(), "Surchargé");
  ui_->buttons.push_back(IDOK);
  form.btUndo->click();
  EXPECT_EQ(Shown(Msg::RestoreAncestorWarning), 1);
  EXPECT_EQ(customers.Dictionary, repository_->FindDictionary("Base"));
  EXPECT_EQ(form.sbPanels[1]->text().toStdString(), "");
}

// The option hides tables without a description, so it would work against an explicit request to
// see one. Unmasking therefore clears it, both in the database and in its check box.
TEST_F(DictionaryForm, UnmaskingATableSwitchesOffHidingTheUndescribed) {
  TDlgDictionaryForm& form = Open();
  Click(&Shop());
  form.HideChooser = [](int caption, const auto& items) {
    EXPECT_EQ(caption, Msg::HideTablesCaption);
    std::vector<TMetaObject*> chosen;
    for (const auto& [name, object] : items)
      if (name == "Orders") chosen.push_back(object);
    return chosen;
  };
  form.btDatabaseHideTable->click();
  EXPECT_EQ(Shop().FindTable("Orders"), nullptr);
  EXPECT_EQ(Shop().JoinCount(), 0);  // the join went with its table
  ASSERT_EQ(form.lbDatabaseHiddenTables->count(), 1);
  form.chHideNonDescriptedTables->click();
  EXPECT_TRUE(Shop().HideNonDescriptedTables);
  form.lbDatabaseHiddenTables->item(0)->setSelected(true);
  form.btDatabaseUnmaskTable->click();
  ASSERT_NE(Shop().FindTable("Orders"), nullptr);
  EXPECT_FALSE(Shop().HideNonDescriptedTables);
  EXPECT_FALSE(form.chHideNonDescriptedTables->isChecked());
  EXPECT_NE(ItemNamed(form.tvDic, "Orders"), nullptr);
}

// Text that is no proper mask or format is kept in Props() exactly as typed, and a sample control
// still exists after each mask.
TEST_F(DictionaryForm, OddMasksAndFormatsKeepTheEntryDialogOpen) {
  Open();
  TMetaParameter* town = Shop().FindParameter("Town");
  for (const char* mask : {"((((;;;", "\\", "!99/99/9999;1;_", ""}) {
    SCOPED_TRACE(mask);
    TDlgParamEditForm dialog(*town);
    dialog.Prepare();
    dialog.SelectKind(peMaskEdit);
    dialog.eMask->setText(mask);
    emit dialog.eMask->textEdited(mask);
    EXPECT_EQ(ValueOf(dialog.Props(), "Mask"), mask);
    ASSERT_NE(dialog.Sample(), nullptr);
  }
  // For a number the spin edit is the kind selected at first, so its format can be typed without
  // choosing a kind.
  town->SetDataType(dtFloat);
  TDlgParamEditForm dialog(*town);
  dialog.Prepare();
  EXPECT_TRUE(dialog.rbKinds[peSpinEdit]->isChecked());
  for (const char* format : {"#,##0.00", "0.0.0;;;", "[Quarter]"}) {
    dialog.eSpinFormat->setText(format);
    emit dialog.eSpinFormat->textEdited(format);
    EXPECT_EQ(ValueOf(dialog.Props(), "Format"), format);
  }
}

// "0" stands for the current day and not for a fixed date, so a default stored this way follows
// the calendar.
TEST_F(DictionaryForm, ACalendarDefaultOfTodayIsStoredAsZero) {
  Open();
  TMetaParameter* town = Shop().FindParameter("Town");
  town->SetDataType(dtDateTime);
  town->EntryProps.clear();
  TDlgParamEditForm dialog(*town);
  dialog.Prepare();
  ASSERT_TRUE(dialog.rbKinds[pePeriodEdit]->isChecked());
  auto* sample = static_cast<TQyPeriodEdit*>(dialog.Sample()->Control());
  // A date is a number whose fraction is the time of day. floor leaves the day, so the moments at
  // which the two values are read don't matter.
  EXPECT_EQ(std::floor(sample->PeriodRules().SelectedDate()), std::floor(Now()));
  // The text is sent again unchanged. That is enough for the dialog to record the default, which
  // it writes as "0" because the date is today's.
  emit sample->textChanged(sample->text());
  EXPECT_EQ(ValueOf(dialog.Props(), "Default"), "0");
  dialog.accept();
  // Opened again, "0" shows today's date.
  TDlgParamEditForm again(*town);
  again.Prepare();
  auto* shown = static_cast<TQyPeriodEdit*>(again.Sample()->Control());
  EXPECT_EQ(std::floor(shown->PeriodRules().SelectedDate()), std::floor(Now()));
}

// A dictionary of 2,000 tables of 30 columns: the whole tree is built and
// shown (run by "./suite.sh bench" with its time).
TEST_F(DictionaryForm, ALargeDictionarysTree) {
  if (!std::getenv("LUMI_DICTIONARY_BENCH")) GTEST_SKIP() << "LUMI_DICTIONARY_BENCH=1 runs it";
  std::vector<std::pair<std::string, std::string>> tables;
  std::string header = "C0:Integer";
  for (int c = 1; c < 30; ++c) header += ";C" + std::to_string(c);
  for (int t = 0; t < 2000; ++t) tables.emplace_back("T" + std::to_string(t), header + "\r\n");
  WriteTables(tables);
  TDlgDictionaryForm& form = Open();
  // Every table's columns described, as after a first look at each.
  for (int t = 0; t < Shop().TableCount(); ++t) Shop().GetTables(t)->Synchronize();
  QElapsedTimer timer;
  timer.start();
  // Open has already built the tree once, before the columns were described. This second Start
  // builds it with all the columns, and it is the one timed.
  form.Start();
  form.show();
  QTest::qWait(1);
  std::printf("tree of %d tables built and shown in %lld ms\n", Shop().TableCount(),
              static_cast<long long>(timer.elapsed()));
  int items = 0;
  for (QTreeWidgetItemIterator it(form.tvDic); *it; ++it) ++items;
  // A table and its 30 columns make 31 items, so 62,000 for the tables; the database and its
  // branches come on top.
  EXPECT_GT(items, 2000 * 31);
}

// ----- Screenshots (under Xvfb, kept in screenshots/ and looked at)

class DictionaryScreenshot : public DictionaryForm {
 protected:
  // A skip here leaves out the test's body, but TearDown still runs, with form_ null and without
  // the base's SetUp having been called. TearDown must go on accepting that state.
  void SetUp() override {
    if (!std::getenv("LUMI_SCREENSHOT_RUN"))
      GTEST_SKIP() << "runs under Xvfb (dictionary_screenshots)";
    DictionaryForm::SetUp();
    out_ = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
    fs::create_directories(out_);
  }
  // The short wait lets pending layout and painting finish. grab renders the widget itself and not
  // the screen, so another window lying over it doesn't spoil the picture.
  void Save(QWidget& widget, const std::string& name) {
    QTest::qWait(100);
    EXPECT_TRUE(widget.grab().save(QString::fromStdString((out_ / (name + ".png")).string())));
  }
  fs::path out_;
};

TEST_F(DictionaryScreenshot, EveryBodyPage) {
  TDlgDictionaryForm& form = Open();
  form.show();
  TMetaTable& customers = Shop().TableByName("Customers");
  const std::pair<TMetaObject*, const char*> pages[] = {
      {&Shop(), "dictionary_database"},
      {&customers, "dictionary_table"},
      {customers.FindField("Name"), "dictionary_field"},
      {Shop().FindView("BigOrders"), "dictionary_view"},
      {Shop().FindParameter("Town"), "dictionary_parameter"},
  };
  for (const auto& [object, name] : pages) {
    Click(object);
    Save(form, name);
  }
  // Built and filled by hand, because the form's own command would run it as a modal dialog and
  // block the test.
  TDlgDictionaryHideForm hide(&form);
  hide.setWindowTitle(QString::fromStdString(LangStr(Msg::HideColumnsCaption)));
  for (int i = 0; i < customers.FieldCount(); ++i)
    hide.AddObject(customers.GetFields(i)->Name, customers.GetFields(i));
  hide.show();
  Save(hide, "dictionary_hide");
  TDlgDictionaryInheritanceForm ancestor(*repository_, "Shop", "Base", &form);
  ancestor.show();
  Save(ancestor, "dictionary_ancestor");
}

// The description in its grid form, one row per report language.
TEST_F(DictionaryScreenshot, TheDescriptionGrid) {
  TDlgDictionaryForm& form = Open("");
  form.show();
  Click(repository_->Root->ReportLanguages);
  QTest::keyClick(form.tvDic, Qt::Key_Insert);
  const int de = form.cbLanguageName->findText("de");
  ASSERT_GE(de, 0);
  form.cbLanguageName->setCurrentIndex(de);
  emit form.cbLanguageName->activated(de);
  form.btDescDown->click();
  ASSERT_EQ(form.nbDescription->currentIndex(), 1);
  Save(form, "dictionary_description_grid");
}

TEST_F(DictionaryScreenshot, EachEntryKind) {
  Open();
  TMetaParameter* town = Shop().FindParameter("Town");
  // The props are the lines of EntryProps joined with "|"; an empty text leaves the kind alone.
  const struct {
    TDataType type;
    TParamEntryKind kind;
    const char* props;
  } kinds[] = {{dtString, peEdit, ""},
               {dtString, peMaskEdit, ""},
               {dtFloat, peSpinEdit, ""},
               {dtDateTime, pePeriodEdit, ""},
               {dtBoolean, peCheck, ""},
               {dtString, peRadio, "Count=2|Value1=a|Value2=b"},
               {dtString, peCombo, "Count=2|Value1=a|Value2=b"},
               {dtString, peSqlCombo, "Dataset=BigOrders"}};
  for (const auto& k : kinds) {
    // The type comes before the dialog is built, since it decides which kinds are possible.
    town->SetDataType(k.type);
    town->EntryProps = {"Kind=" + std::string(qyParamEntryKinds[k.kind])};
    // Cuts off one line at each turn: "Count=2|Value1=a|Value2=b" gives three entries. The last
    // has no bar, so all that remains is taken and the loop ends.
    for (std::string rest = k.props; !rest.empty();) {
      const auto bar = rest.find('|');
      town->EntryProps.push_back(rest.substr(0, bar));
      rest = bar == std::string::npos ? std::string() : rest.substr(bar + 1);
    }
    TDlgParamEditForm dialog(*town);
    dialog.show();
    // The kind's name is part of the file name, so the eight pictures don't overwrite one another.
    Save(dialog, "param_entry_" + std::string(qyParamEntryKinds[k.kind]));
  }
}

}  // namespace
}  // namespace qy
