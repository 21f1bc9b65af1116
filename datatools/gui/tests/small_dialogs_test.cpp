// The protection, new array and new model dialogs on real widgets
// (offscreen), their boxes answered by a scripted UI; their pictures under Xvfb.
#include "datatools/gui/small_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "datatools/gui/save_to_warehouse_form.h"
#include "lib/language.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/libraries.h"
#include "lib/tests/test_support.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

// Works four dialogs as a user would, with a scripted service in place of real message boxes:
// questions and messages collect in ui_->asked, and answers are taken from ui_->buttons. Each test
// fills a dialog, drives its widgets, clicks btOk and reads the outcome from the dialog's public
// fields. Where input is refused, the tests check the message and, for the model and warehouse
// dialogs, that the window stays open. Expected messages are fetched with MessageText, so the
// language library must be bound first. ui_ only borrows the service and is not to be used after
// TearDown removes it.
class SmallDialogs : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    auto ui = std::make_unique<ScriptedUIService>();
    // The pointer is taken before the move, which leaves ui empty and hands ownership to
    // SetUIService.
    ui_ = ui.get();
    SetUIService(std::move(ui));
  }
  void TearDown() override {
    SetUIService(nullptr);
    ResetProcessState();
    FoundationTest::TearDown();
  }
  // Types into an edit as the user would, then leaves it.
  static void Type(QLineEdit* edit, const char* text) {
    edit->setFocus();
    // keyClicks adds to the text already there, so a test that retypes a field clears it first.
    QTest::keyClicks(edit, text);
    // Emitted by hand because the focus stays in the edit, and Qt would send this signal only on
    // Return or on losing the focus.
    emit edit->editingFinished();
  }
  static void Shot(QWidget& form, const char* name) {
    const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
    // Without LUMI_SCREENSHOT_RUN this does nothing, not even show the form; when set, its value
    // is the folder that gets the screenshots directory.
    if (!run) return;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto dir = std::filesystem::path(run) / "screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(form.grab().save(QString::fromStdString((dir / name).string())));
  }
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(SmallDialogs, ProtectionNeedsAConfirmedDesignPasswordAndStoresItsCode) {
  TDlgProtectForm form;
  form.show();
  Type(form.eRunPassword0, "run");
  Type(form.eRunPassword, "run");
  EXPECT_FALSE(form.btOk->isEnabled());  // a run password alone
  EXPECT_EQ(form.eRunPassword0->text(), "RUN");
  Type(form.eDesignPassword0, "Secret");
  // Both spellings become SECRET, so the two entries agree despite their case.
  Type(form.eDesignPassword, "secreT");
  EXPECT_TRUE(form.btOk->isEnabled());
  // Without this, typing "rum" would give RUNRUM.
  form.eRunPassword->clear();
  Type(form.eRunPassword, "rum");
  EXPECT_FALSE(form.btOk->isEnabled());
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::ProtectPasswordsDiffer)),
            std::string::npos);
  // After a mismatch the focus is back in the confirming edit, ready for retyping.
  EXPECT_EQ(form.focusWidget(), form.eRunPassword);
  form.eRunPassword->clear();
  Type(form.eRunPassword, "run");
  Shot(form, "protect.png");
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  // The codes are computed from the upper-case passwords, with a guard made from their length: 6
  // for SECRET, 3 for RUN.
  EXPECT_EQ(form.Codes.Design, ERPW("SECRET", ERPWGuard(6)));
  EXPECT_EQ(form.Codes.Run, static_cast<std::uint32_t>(ERPW("RUN", ERPWGuard(3))));
  EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::ReportProtected)), std::string::npos);
}

TEST_F(SmallDialogs, ArrayOffersFieldsBelowMemoAndResetsOnEachShowing) {
  TDlgCreateArrayForm form;
  form.Fields = {{"Nom", dtString}, {"Notes", dtMemo}, {"Qte", dtInteger}, {"Photo", dtImage}};
  // The same form is prepared twice, so the second pass also proves that the selection left by the
  // first is cleared and OK is off again. Direction 1 starts with labels ticked, 0 without.
  for (const int direction : {1, 0}) {
    form.Direction = direction;
    form.Prepare();
    ASSERT_EQ(form.lbFields->count(), 2);
    EXPECT_FALSE(form.btOk->isEnabled());
    EXPECT_EQ(form.chWantLabels->isChecked(), direction == 1);
    EXPECT_EQ(form.chWantLabels->text().toStdString(),
              MessageText(direction ? Msg::ArrayLabelsBeside : Msg::ArrayLabelsAbove));
    form.lbFields->item(1)->setSelected(true);
    EXPECT_TRUE(form.btOk->isEnabled());
  }
  // The bare signal selects nothing by itself, so it is the dialog's handler that adds Nom to the
  // Qte already selected. The result follows the list's order, not the order of picking.
  emit form.lbFields->itemDoubleClicked(form.lbFields->item(0));
  Shot(form, "new_array.png");
  form.btOk->click();
  EXPECT_EQ(form.ChosenFields, (std::vector<std::string>{"Nom", "Qte"}));
  EXPECT_FALSE(form.WantLabels);
}

TEST_F(SmallDialogs, ANewModelIsACopyInTheLocalFolderAndAnExistingNameIsRefused) {
  const auto shared = folder_ / "shared";
  const auto local = folder_ / "local";
  std::filesystem::create_directories(shared);
  std::filesystem::create_directories(local);
  // Each file has its own text, so the content of the copy tells which model it came from.
  std::ofstream(shared / "Classic.qnd") << "classic";
  std::ofstream(shared / "Modern.qnd") << "modern";
  std::ofstream(local / "Mine.qnd") << "mine";
  TModelSource source{{"Classic", "Mine", "Modern"},
                      "Modern",
                      local.string(),
                      [&](const std::string& n) {
                        // Maps a name to its file: Mine lies in the local folder, the other two in
                        // the shared one.
                        return ((n == "Mine" ? local : shared) / (n + ".qnd")).string();
                      },
                      {}};
  TDlgCreateModelForm form(source);
  form.show();
  EXPECT_EQ(form.cbBaseModel->currentText(), "Modern");
  EXPECT_FALSE(form.btOk->isEnabled());
  EXPECT_FALSE(form.btShowGallery->isEnabled());
  const struct {
    const char* typed;
    // "mine" is refused because of Mine.qnd, so the comparison ignores case even where the file
    // system doesn't.
    int message;
  } refused[] = {{"mine", Msg::FileAlreadyExists}, {"../../x.txt", Msg::ForbiddenCharacter}};
  for (const auto& r : refused) {
    form.eNewModelName->setText(r.typed);
    form.btOk->click();
    EXPECT_TRUE(form.isVisible()) << r.typed;
    ASSERT_FALSE(ui_->asked.empty());
    EXPECT_NE(ui_->asked.back().text.find(MessageText(r.message)), std::string::npos) << r.typed;
  }
  // From the local folder, "../.." leads to the parent of folder_; that place and folder_ itself
  // are both checked for a stray file.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "x.qnd"));
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "x.qnd"));
  // The typed folder and extension are dropped: this becomes Ventes.qnd in the local folder.
  form.eNewModelName->setText("/ailleurs/Ventes.doc");
  Shot(form, "new_model.png");
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.NewModelFile, (local / "Ventes.qnd").string());
  std::ifstream copy(local / "Ventes.qnd");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copy)), {}), "modern");
}

TEST_F(SmallDialogs, SavingToTheWarehouseNamesANewTableOrConfirmsReplacingOne) {
  TDlgSaveToDataWarehouseForm form({"Stock", "Ventes"});
  // The fields are set before Prepare, which carries them into the widgets.
  form.TableName = "Rapport";
  form.Description = "Ventes du mois";
  form.Prepare();
  form.show();
  EXPECT_EQ(form.eDescription->text(), "Ventes du mois");
  EXPECT_TRUE(form.btOk->isEnabled());
  EXPECT_FALSE(form.btShowData->isEnabled());
  // A description typed by the user stays; an untouched one follows the name.
  form.eTableName->setText("ventes");
  // The typed name finds the existing table whatever its case.
  EXPECT_EQ(form.lbTables->currentItem()->text(), "Ventes");
  EXPECT_TRUE(form.btShowData->isEnabled());
  EXPECT_EQ(form.eDescription->text(), "Ventes du mois");
  form.eDescription->clear();
  // clear() doesn't send textEdited, which Qt keeps for the user's own edits, so it is emitted
  // here to make the emptying count as typed. From then on the description follows the table name.
  emit form.eDescription->textEdited("");
  form.eTableName->setText("Stock");
  EXPECT_EQ(form.eDescription->text(), "Stock");
  form.eTableName->setText("");
  EXPECT_FALSE(form.btOk->isEnabled());
  // A name that would leave the warehouse's folder is refused.
  form.eTableName->setText("../t");
  form.btOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::ForbiddenCharacter)), std::string::npos);
  // An existing table: replacing it is asked; No keeps the dialog open.
  form.eTableName->setText("Stock");
  // The answers are used in order: No for the first click on OK, Yes for the second.
  ui_->buttons = {IDNO, IDYES};
  form.btOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_NE(ui_->asked.back().text.find(MessageText(Msg::ReplaceExistingTable)), std::string::npos);
  Shot(form, "save_to_warehouse.png");
  form.btOk->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.TableName, "Stock");
  // The description is the table's name because it was following it when Stock was entered.
  EXPECT_EQ(form.Description, "Stock");
}

}  // namespace
}  // namespace qy
