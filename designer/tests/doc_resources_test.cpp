// The document resources page's changes on the demo's SalesByRegion report:
// the tree's shape, first free names, a colour deleted or changed with its
// uses, the usual language kept, names refused, and typed values recording
// one undo state.
#include "designer/doc_resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "designer/tests/design_fixture.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"

namespace qy::design {
namespace {

class DocResources : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    component_ = std::make_unique<TDesignReport>(nullptr);
    report_ = &LoadDesign(*component_);
    cycle_.SaveUndo = [this](const std::string& d) { component_->SaveUndo(d); };
    res_ = std::make_unique<TDocResources>([this]() -> TDeviceReport& { return *report_; }, cycle_);
  }
  void TearDown() override {
    res_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  int States() const { return component_->UndoCount(); }
  std::string LastState() const { return component_->UndoDescription(0); }
  TDocument& Document() { return report_->Document(); }
  // The message box texts shown so far, joined.
  std::string Shown() const {
    std::string all;
    for (const auto& a : ui_->asked) all += a.text + "\n";
    return all;
  }
  // The first fields of the report, n of them, in the colour.
  std::vector<TReportElement*> Fields(int n) {
    std::vector<TReportElement*> fields;
    const TReportBlockList& list = report_->BlockList();
    for (int i = 0; i < list.BlockCount() && int(fields.size()) < n; ++i)
      for (int f = 0; f < list.Blocks(i).FieldCount() && int(fields.size()) < n; ++f)
        fields.push_back(&list.Blocks(i).Fields(f));
    return fields;
  }

  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TDesignReport> component_;
  TDeviceReport* report_ = nullptr;
  TEditCycle cycle_;
  std::unique_ptr<TDocResources> res_;
};

TEST_F(DocResources, TreeShapeAndTexts) {
  TResourceLists lists;
  lists.Names[rkColor] = {"Color1"};
  lists.Names[rkUserParam] = {"Year"};
  const auto withoutModel = BuildResourceTree(lists);
  ASSERT_EQ(withoutModel.size(), 2u);
  EXPECT_EQ(withoutModel[0].Text, LangStr(Msg::ResNativeRoot));
  const TResNode& local = withoutModel[1];
  ASSERT_EQ(local.Children.size(), 7u);
  const TResNode& colors = local.Children[3];
  EXPECT_EQ(colors.Kind, rkColor);
  EXPECT_EQ(colors.Image, 12);
  ASSERT_EQ(colors.Children.size(), 1u);
  EXPECT_FALSE(colors.Children[0].IsGroup());
  EXPECT_EQ(colors.Children[0].Kind, rkColor);
  const TResNode& params = local.Children[5];
  EXPECT_EQ(params.Kind, rkRoot);
  EXPECT_EQ(params.Children[1].Children[0].Text, "Year");
  lists.HasModel = true;
  EXPECT_EQ(BuildResourceTree(lists)[1].Text, LangStr(Msg::ResInheritedRoot));

  struct Case {
    TResKind kind;
    std::int32_t status;
    bool addable;
  };
  for (const Case& c :
       {Case{rkNativeColor, Msg::ResNativeStatus, false},
        Case{rkNativeLibrary, Msg::ResNativeStatus, false},
        Case{rkModelTerm, Msg::ResInheritedStatus, false},
        Case{rkModelLibrary, Msg::ResInheritedStatus, false},
        Case{rkSqlParam, Msg::ResLocalStatus, false}, Case{rkColor, Msg::ResLocalStatus, true},
        Case{rkLibrary, Msg::ResLocalStatus, true}}) {
    EXPECT_EQ(ResourceStatusText(c.kind), c.status) << int(c.kind);
    EXPECT_EQ(ResourceAddable(c.kind, false), c.addable) << int(c.kind);
    EXPECT_FALSE(ResourceAddable(c.kind, true)) << int(c.kind);
  }
  EXPECT_TRUE(ResourceEditable(rkSqlParam));
  EXPECT_FALSE(ResourceEditable(rkModelFormat));
}

// The report's parameters are listed by where they come from.
TEST_F(DocResources, ListsTheReportsParameters) {
  const TResourceLists lists = ResourceListsOf(*report_);
  EXPECT_EQ(lists.Names[rkUserParam], (std::vector<std::string>{"Du", "Au"}));
  EXPECT_TRUE(lists.Names[rkSqlParam].empty());
  EXPECT_FALSE(lists.HasModel);
}

TEST_F(DocResources, FirstFreeNames) {
  EXPECT_EQ(FirstFreeName("Color", {"Color1", "color2"}), "Color3");
  EXPECT_EQ(FirstFreeName("Term", {"Term2"}), "Term1");
  EXPECT_EQ(FirstFreeName("Format", {}), "Format1");
}

TEST_F(DocResources, AddedColorIsBlackUnderTheFirstFreeName) {
  Document().DefineColor("Color1", 1, 2, 3);
  Document().DefineColor("Color2", 4, 5, 6);
  const int states = States();
  EXPECT_EQ(res_->Add(rkColor), "Color3");
  EXPECT_EQ(Document().ColorByName("Color3"), RGB(0, 0, 0));
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResAddHint));
  EXPECT_EQ(res_->Add(rkLibrary), "?");
  EXPECT_EQ(Document().OwnLibraries().back(), "?");
  EXPECT_EQ(res_->Add(rkModelColor), "");  // inherited: read only
}

TEST_F(DocResources, DeletedColorTurnsItsUsesBlackInOneState) {
  const TColor orange = RGB(250, 120, 10);
  Document().DefineColor("Orange", 250, 120, 10);
  Document().UpdateSharedResources();
  const auto fields = Fields(3);
  ASSERT_EQ(fields.size(), 3u);
  for (TReportElement* f : fields) f->Font.Color = orange;
  const int states = States();

  ui_->buttons = {IDNO};
  EXPECT_FALSE(res_->Delete(rkColor, "Orange"));
  EXPECT_EQ(fields[0]->Font.Color, orange);
  EXPECT_TRUE(cycle_.TokenFree());

  ui_->buttons = {IDYES};
  EXPECT_TRUE(res_->Delete(rkColor, "Orange"));
  for (TReportElement* f : fields) EXPECT_EQ(f->Font.Color, RGB(0, 0, 0));
  EXPECT_FALSE(Document().FindColor("Orange"));
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResDeleteHint));
}

TEST_F(DocResources, UsualLanguageStays) {
  report_->Settings().DefaultLanguage = "FR";
  Document().RegisterReportLanguage("FR");
  Document().RegisterReportLanguage("EN");
  const int states = States();
  ui_->buttons = {IDYES};
  EXPECT_FALSE(res_->Delete(rkLanguage, "fr"));
  EXPECT_NE(Shown().find(LangStr(Msg::DefaultLanguageUndeletable)), std::string::npos) << Shown();
  EXPECT_TRUE(cycle_.TokenFree());
  EXPECT_EQ(States(), states);
  ui_->buttons = {IDYES};
  EXPECT_TRUE(res_->Delete(rkLanguage, "EN"));
  EXPECT_EQ(report_->Languages().IndexOf("EN"), -1);
}

TEST_F(DocResources, RenamingRefusesAnotherResourcesName) {
  Document().DefineFormat("Format1", dtFloat, "0.00");
  Document().DefineFormat("Format2", dtFloat, "0");
  EXPECT_FALSE(res_->Rename(rkFormat, "Format1", "FORMAT2"));
  EXPECT_NE(Shown().find(LangStr(Msg::NameAlreadyExists)), std::string::npos);
  EXPECT_TRUE(cycle_.TokenFree());
  // The same letters in another case are no clash.
  EXPECT_TRUE(res_->Rename(rkFormat, "Format1", "format1"));
  EXPECT_EQ(Document().LocalFormats().front().name, "format1");

  // A name typed letter by letter is one state.
  const int states = States();
  std::string shown = "format1";
  for (const std::string typed : {"f", "fo", "foo"}) {
    EXPECT_TRUE(res_->Rename(rkFormat, shown, typed));
    shown = typed;
  }
  EXPECT_EQ(Document().LocalFormats().front().name, "foo");
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResName));

  Document().DefineColor("Sky", 10, 20, 30);
  EXPECT_TRUE(res_->Rename(rkColor, "Sky", "Sea"));
  EXPECT_EQ(Document().ColorByName("Sea"), RGB(10, 20, 30));
  EXPECT_FALSE(Document().FindColor("Sky"));
}

TEST_F(DocResources, TypedColorIsOneStateAndMovesItsUses) {
  Document().DefineColor("Ink", 1, 1, 1);
  Document().UpdateSharedResources();
  TReportElement* field = Fields(1).at(0);
  field->Pen.Color = RGB(1, 1, 1);
  const int states = States();
  // Typing 2, 25, 255 then 300 in the red box: clamped, one state.
  for (int red : {2, 25, 255, 300}) res_->TypeColor("Ink", red, 1, 1);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(Document().ColorByName("Ink"), RGB(255, 1, 1));
  EXPECT_EQ(field->Pen.Color, RGB(255, 1, 1));
}

TEST_F(DocResources, LibraryPathTypedLetterByLetterIsOneState) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "docres_test_lib";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "libfuncs.so").string();
  std::ofstream(file) << "not loaded";
  Document().RecordLibrary({}, "?");
  const int states = States();
  for (std::size_t n = 1; n <= file.size(); ++n) res_->TypeLibraryFile("?", file.substr(0, n));
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResLibraryFile));
  EXPECT_EQ(Document().OwnLibraries().back(), file);

  // The default extension is found; another library with the same file is refused.
  Document().RecordLibrary({}, "?");
  res_->TypeLibraryFile("?", (dir / "libfuncs").string());
  EXPECT_THROW(cycle_.FireDeferred(), std::exception);
  EXPECT_TRUE(cycle_.TokenFree());
  EXPECT_EQ(Document().OwnLibraries().back(), "?");
  std::filesystem::remove_all(dir);
}

TEST_F(DocResources, BrowsingOffersSharedLibrariesFromTheCurrentFile) {
  ui_->files = {std::string("/opt/libs/libextra.so"), std::nullopt};
  EXPECT_EQ(TDocResources::BrowseLibrary("/opt/libs/libold.so"), "/opt/libs/libextra.so");
  EXPECT_EQ(TDocResources::BrowseLibrary("?"), std::nullopt);
  ASSERT_EQ(ui_->fileBoxes.size(), 2u);
  EXPECT_EQ(ui_->fileBoxes[0].fileName, "/opt/libs/libold.so");
  EXPECT_EQ(ui_->fileBoxes[1].fileName, "");
  EXPECT_NE(ui_->fileBoxes[0].filter.find("*.so"), std::string::npos);
  EXPECT_EQ(ui_->fileBoxes[0].filter.find(".dll"), std::string::npos);
}

}  // namespace
}  // namespace qy::design
