// The save-view dialog offscreen over the demo's sales: names holding "=",
// quotes or line breaks, or too long, are refused with their message and
// leave the dictionary file as it was; a name in another case than an
// existing view's asks before replacing it (the report's title kept as its
// description), and the view read back from
// the saved dictionary has the report's query and no link column.
#include "datatools/gui/save_view_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "datatools/save_view_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "env/dictionary/repository.h"
#include "lib/gui/dialogs.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {
namespace {

std::string SvFiles(const std::filesystem::path& folder) {
  std::string all;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".dic") {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      all += entry.path().string() + "\n" + text.str();
    }
  return all;
}

class SaveView : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    CurrentRun().qyMuteMode = false;
    LoadSales();
    demo_ = repository_->FindDatabase("Demo");
    auto* existing = new TMetaView("Ventes", demo_->Views);
    existing->SetSql({"SELECT Id FROM orders"});
    repository_->Save(false, false);
  }
  TMetaDatabase* demo_ = nullptr;
};

TEST_F(SaveView, RefusedNamesLeaveTheDictionary) {
  const std::string before = SvFiles(suite_);
  const struct {
    std::string name;
    int message;
  } cases[] = {{"a=b", Msg::ForbiddenCharacter},
               {"a\"b", Msg::ForbiddenCharacter},
               {"a\nb", Msg::ForbiddenCharacter},
               {std::string(300, 'v'), Msg::ViewNameTooLong}};
  for (const auto& c : cases) {
    TDlgSaveViewForm form(*report_);
    form.Prepare();
    form.eViewName->setText(Q(c.name));
    form.btOk->click();
    ASSERT_FALSE(ui_->asked.empty());
    EXPECT_NE(ui_->asked.back().text.find(LangStr(std::uint16_t(c.message))), std::string::npos)
        << c.name.substr(0, 10);
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(demo_->ViewCount(), 1);
  }
  repository_->Save(false, false);
  EXPECT_EQ(SvFiles(suite_), before);
}

TEST_F(SaveView, TheListHoldsNoTemporaryView) {
  auto* temporary = new TMetaView("", demo_->Views);
  ASSERT_TRUE(temporary->Temporary);
  ASSERT_FALSE(temporary->Name.empty());
  TDlgSaveViewForm form(*report_);
  form.Prepare();
  ASSERT_EQ(form.lbViews->count(), 1);
  EXPECT_EQ(form.lbViews->item(0)->text(), "Ventes");
}

TEST_F(SaveView, AViewNamedInAnotherCaseIsReplaced) {
  TDlgSaveViewForm form(*report_);
  form.Prepare();
  const QString title = form.eDescription->text();  // the report's title
  ASSERT_FALSE(title.isEmpty());
  form.eViewName->setText("VENTES");
  EXPECT_TRUE(form.btShowData->isEnabled());
  EXPECT_EQ(form.eDescription->text(), title);
  ui_->buttons = {IDYES};
  form.btOk->click();
  ASSERT_EQ(form.result(), QDialog::Accepted) << ui_->asked.back().text;
  EXPECT_NE(ui_->asked.front().text.find(LangStr(Msg::ReplaceViewConfirm)), std::string::npos);
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::ViewSavedInDictionary)), std::string::npos);
  ASSERT_EQ(demo_->ViewCount(), 1);
  const std::vector<std::string> sql = EngineQueryLines(Engine());
  repository_->Save(false, false);

  TRepository reread(*env_);
  reread.Open();
  TMetaDatabase* demo = reread.LoadDatabase("Demo", "TextFile", nullptr);
  ASSERT_NE(demo, nullptr);
  TMetaView* view = demo->FindView("VENTES");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::vector<std::string>(view->Sql.begin(), view->Sql.end()), sql);
  EXPECT_EQ(view->LinkType, dtUnknown);
  EXPECT_EQ(view->GetDescription(), title.toStdString());
}

}  // namespace
}  // namespace qy
