// The document resources page's changes on the demo's SalesByRegion report:
// the tree's shape, first free names, a colour deleted or changed with its
// uses, the usual language kept, names refused, and typed values recording
// one undo state.
#include "designer/doc_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "designer/dictionary_pick.h"
#include "designer/tests/design_fixture.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/repository.h"
#include "lib/conversions.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"
#include "report/run/data/report_data.h"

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
  TReportData& Data() { return *dynamic_cast<TReportData*>(report_->Data); }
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

// Each kind the page adds can be renamed (another resource's name refused
// with 34, a change of case allowed) and deleted, each gesture one undo
// state; a name typed letter by letter is one state.
TEST_F(DocResources, TermsFormatsViewsAndParametersAreRenamedAndDeleted) {
  struct Case {
    TResKind kind;
    std::string first, second;
    std::function<bool(const std::string&)> exists;
  };
  const Case cases[] = {
      {rkTerm, "Term1", "Term2",
       [this](const std::string& n) { return Document().FindGlossaryTerm(n) != nullptr; }},
      {rkFormat, "Format1", "Format2",
       [this](const std::string& n) {
         for (const TFormatEntry& f : Document().LocalFormats())
           if (f.name == n) return true;
         return false;
       }},
      {rkView, "View1", "View2",
       [this](const std::string& n) { return Data().FindLocalView(n) != nullptr; }},
      // The report has "Du" and "Au" already.
      {rkUserParam, "Param1", "Param2",
       [this](const std::string& n) { return Data().Params().FindParam(n) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    int states = States();
    ASSERT_EQ(res_->Add(c.kind), c.first);
    ASSERT_EQ(res_->Add(c.kind), c.second);
    EXPECT_EQ(States(), states + 2);
    EXPECT_TRUE(c.exists(c.first));

    ui_->asked.clear();
    EXPECT_FALSE(res_->Rename(c.kind, c.first, nocase::Upper(c.second)));
    EXPECT_NE(Shown().find(LangStr(Msg::NameAlreadyExists)), std::string::npos);
    EXPECT_TRUE(cycle_.TokenFree());
    states = States();
    std::string shown = c.first;
    for (const std::string typed : {"N", "Ne", "New"}) {
      ASSERT_TRUE(res_->Rename(c.kind, shown, typed));
      shown = typed;
    }
    EXPECT_TRUE(cycle_.FireDeferred());
    EXPECT_EQ(States(), states + 1);
    EXPECT_TRUE(c.exists("New"));
    EXPECT_FALSE(c.exists(c.first));
    EXPECT_TRUE(res_->Rename(c.kind, "New", "NEW"));  // case only
    EXPECT_TRUE(cycle_.FireDeferred());

    states = States();
    ui_->buttons = {IDYES};
    EXPECT_TRUE(res_->Delete(c.kind, "NEW"));
    EXPECT_FALSE(c.exists("NEW"));
    EXPECT_TRUE(c.exists(c.second));
    EXPECT_EQ(States(), states + 1);
    EXPECT_EQ(LastState(), LangStr(Msg::ResDeleteHint));
  }
  // Parameters of both groups share their names.
  Data().Params().ParamByName("Year");
  EXPECT_FALSE(res_->Rename(rkUserParam, "Param2", "du"));
}

// The details: a term's value, a format's text and type, a view's and a
// parameter's description and a parameter's type; typed values are one
// state when the typing stops, chosen ones one state each; a format keeps
// its place in the list.
TEST_F(DocResources, DetailEditorsWriteTheirResource) {
  const std::string term = res_->Add(rkTerm);
  const std::string format = res_->Add(rkFormat);
  Document().DefineFormat("Later", dtInteger, "0");
  const std::string view = res_->Add(rkView);
  const int states = States();

  for (const std::string v : {"B", "Bo", "Bonjour"}) res_->TypeTermValue(term, v);
  EXPECT_EQ(States(), states);
  EXPECT_EQ(res_->Details(rkTerm, term).Value, "Bonjour");
  // Another control typed next: the term's state is recorded first.
  for (const std::string v : {"0", "0.0", "0.00"}) res_->TypeFormat(format, v);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResTermValue));
  res_->SetFormatType(format, dtInteger);
  EXPECT_EQ(States(), states + 3);
  EXPECT_EQ(LastState(), LangStr(Msg::ResDataType));
  TResDetails d = res_->Details(rkFormat, format);
  EXPECT_EQ(d.Value, "0.00");
  EXPECT_EQ(d.Type, dtInteger);
  EXPECT_EQ(Document().LocalFormats().front().name, format);

  res_->TypeDescription(rkView, view, "Clients");
  res_->SetParamType("Du", dtInteger);
  EXPECT_EQ(res_->Details(rkView, view).Value, "Clients");
  res_->TypeDescription(rkUserParam, "Du", "Début");
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 6);
  EXPECT_EQ(LastState(), LangStr(Msg::ResDescription));
  d = res_->Details(rkUserParam, "Du");
  EXPECT_EQ(d.Type, dtInteger);
  EXPECT_EQ(d.Value, "Début");

  // A language added without a name takes a code; another language's is 34.
  report_->Languages().AddLanguage("EN");
  EXPECT_EQ(res_->Add(rkLanguage), "");
  EXPECT_FALSE(res_->NameLanguage("", "en"));
  EXPECT_TRUE(res_->NameLanguage("", "de"));
  EXPECT_GE(report_->Languages().IndexOf("de"), 0);
  EXPECT_EQ(res_->Details(rkLanguage, "de").LanguageName, StandardLanguageDescription("de", false));
}

// In translation mode a term's, view's or parameter's hint is its value in
// the report's usual language, and only those texts may be typed.
TEST_F(DocResources, TranslationModeHintsTheUsualValue) {
  report_->Settings().DefaultLanguage = "FR";
  TGlossaryTerm& term = Document().GlossaryTermByName("Salut");
  term.Value.SetTranslation("FR", "Bonjour");
  term.Value.SetTranslation("EN", "Hello");
  bool translating = false;
  res_->Translating = [&] { return translating; };
  EXPECT_EQ(res_->Details(rkTerm, "Salut").Hint, "");
  translating = true;
  EXPECT_EQ(res_->Details(rkTerm, "Salut").Hint, "Bonjour");
  const TResControls c = ResourceControls(rkTerm, true);
  EXPECT_TRUE(c.Group);
  EXPECT_FALSE(c.Name);
  EXPECT_FALSE(c.Pick);
  EXPECT_FALSE(ResourceControls(rkView, true).SqlShown);
  EXPECT_TRUE(ResourceControls(rkUserParam, false).Name);
  EXPECT_FALSE(ResourceControls(rkSqlParam, false).Name);
  EXPECT_FALSE(ResourceControls(rkModelTerm, false).Group);
}

// Copies from the dictionary: a term takes the chosen term's values in
// every language, a format the chosen sample, a parameter the dictionary
// parameter's type, description and entry; nothing to pick is 15999.
TEST_F(DocResources, DictionaryPicksCopyTheChosenObject) {
  auto* dicTerm = new TMetaTerm("Bonjour", &repository_->GetGlossary());
  dicTerm->Description.SetTranslation("FR", "Bonjour");
  dicTerm->Description.SetTranslation("EN", "Hello");
  res_->Repository = [this] { return repository_.get(); };
  std::vector<int> kinds;
  TMetaObject* answer = dicTerm;
  std::string text;
  res_->Pick = [&](int kind, const TMetaObject* parent, TDataType type) -> std::optional<TPicked> {
    kinds.push_back(kind);
    EXPECT_FALSE(DictionaryPickRows(kind, parent, type, repository_.get()).empty());
    return TPicked{answer, text};
  };
  const std::string term = res_->Add(rkTerm);
  int states = States();
  EXPECT_TRUE(res_->PickFromDictionary(rkTerm, term));
  EXPECT_EQ(Document().FindGlossaryTerm(term)->Value.GetTranslation("EN"), "Hello");
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), UndoDescription(LangStr(Msg::ResTermFromDictionary)));

  const std::string format = res_->Add(rkFormat);
  answer = nullptr;
  text = "#,##0.00";
  EXPECT_TRUE(res_->PickFromDictionary(rkFormat, format));
  EXPECT_EQ(res_->Details(rkFormat, format).Value, "#,##0.00");

  // The view's database has no views; the report names no design database.
  const std::string view = res_->Add(rkView);
  states = States();
  ui_->asked.clear();
  EXPECT_FALSE(res_->PickFromDictionary(rkView, view));
  EXPECT_FALSE(res_->PickFromDictionary(rkUserParam, "Du"));
  EXPECT_NE(Shown().find(LangStr(Msg::NothingToPick)), std::string::npos) << Shown();
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.TokenFree());
  EXPECT_EQ(kinds, (std::vector<int>{pkGlossaryTerms, pkFormats}));

  // Cancelled: nothing changes.
  res_->Pick = [](int, const TMetaObject*, TDataType) { return std::optional<TPicked>(); };
  EXPECT_FALSE(res_->PickFromDictionary(rkFormat, format));
  EXPECT_EQ(States(), states);
}

// The colour dialog's choice is applied at once: one state, uses follow.
TEST_F(DocResources, ChosenColourIsOneState) {
  Document().DefineColor("Ink", 1, 1, 1);
  Document().UpdateSharedResources();
  TReportElement* field = Fields(1).at(0);
  field->Font.Color = RGB(1, 1, 1);
  const int states = States();
  res_->ChooseColor("Ink", 10, 20, 300);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(Document().ColorByName("Ink"), RGB(10, 20, 255));
  EXPECT_EQ(field->Font.Color, RGB(10, 20, 255));
}

// A library the report names outside the library folders: asked once with
// its full path (No loads nothing, the report still names it), refused
// without a question in a mute run.
TEST_F(DocResources, LibraryOutsideTheFoldersIsAskedOrRefused) {
  const std::string file = (demo_ / "libstray.so").string();
  std::ofstream(file) << "not a library";
  ui_->buttons = {IDNO};
  report_->RegisterLibrary("libstray");
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(ui_->asked[0].text.find(std::filesystem::canonical(file).string()), std::string::npos)
      << ui_->asked[0].text;
  EXPECT_NE(ui_->asked[0].text.find(LangStr(Msg::LibraryOutsideFoldersQuestion).substr(0, 20)),
            std::string::npos);
  EXPECT_EQ(report_->LibraryByName("libstray.so"), nullptr);

  // Agreed to: loaded, and found again under the full path the report names.
  ui_->buttons = {IDYES};
  ui_->asked.clear();
  report_->RegisterLibrary(TEST_ADDIN);
  EXPECT_EQ(ui_->asked.size(), 1u);
  EXPECT_NE(report_->LibraryByName(TEST_ADDIN), nullptr);

  CurrentRun().qyMuteMode = true;
  ui_->asked.clear();
  std::int32_t refused = 0;
  try {
    report_->RegisterLibrary(file);
  } catch (const ECorvalenError& e) {
    refused = e.Number();
  }
  CurrentRun().qyMuteMode = false;
  EXPECT_EQ(refused, Msg::LibraryOutsideFoldersRefused);
  EXPECT_TRUE(ui_->asked.empty());

  // Opened from a file: asked once; declined, the report still names it.
  std::filesystem::path qnd = demo_ / "SalesByRegion.qnd";
  std::ifstream in(qnd, std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), {});
  in.close();
  script.insert(script.find("RESOURCES\r\n") + 11, "\tLibrary=libstray\r\n");
  std::ofstream(qnd, std::ios::binary) << script;
  ui_->buttons = {IDNO};
  ui_->asked.clear();
  TDesignReport other(nullptr);
  TDeviceReport& reopened = LoadDesign(other);
  EXPECT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(reopened.Document().OwnLibraries(), (std::vector<std::string>{"libstray"}));
}

// A local view's own connector and database: the connector lists its
// databases, the database chosen is one state, and the report's script
// keeps both; an unknown connector is refused with 1270.
TEST_F(DocResources, ViewConnectorAndDatabaseAreKept) {
  const std::string view = res_->Add(rkView);
  const auto databases = res_->SetViewConnector(view, "TextFile");
  EXPECT_NE(std::find(databases.begin(), databases.end(), "Demo"), databases.end());
  const int states = States();
  res_->SetViewDatabase(view, "Demo");
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResDatabase));
  const TResDetails d = res_->Details(rkView, view);
  EXPECT_EQ(d.Connector, "TextFile");
  EXPECT_EQ(d.Database, "Demo");
  std::string script;
  for (const std::string& line : component_->CurrentScript()->Lines) script += line + "\n";
  EXPECT_NE(script.find("Connector=TextFile\n"), std::string::npos) << script;
  const auto database = script.find("Database=Demo\n");
  EXPECT_GT(database, script.find("Connector=TextFile\n"));

  std::int32_t refused = 0;
  try {
    res_->SetViewConnector(view, "NoSuchFeed");
  } catch (const ECorvalenError& e) {
    refused = e.Number();
  }
  EXPECT_EQ(refused, Msg::ConnectorNotSupported);
}

}  // namespace
}  // namespace qy::design
