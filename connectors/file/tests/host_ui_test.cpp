// The text-file library loaded by the host reaches the host's UI service
// through the callback table of the handshake: the database location browse
// asks the host's folder chooser and uses the folder chosen; without a
// usable table the library stays mute.
#include <filesystem>

#include "connectors/file/tests/host_test_support.h"
#include "env/host_ui_table.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/scripted_ui_service.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class HostUITest : public testing::HostPathTest {
 protected:
  void SetUp() override {
    HostPathTest::SetUp();
    CurrentRun().qyMuteMode = false;  // a GUI host
    auto service = std::make_unique<ScriptedUIService>();
    ui_ = service.get();
    SetUIService(std::move(service));
    fs::create_directory(folder_ / "shop");
    fs::create_directory(folder_ / "chosen");
    WriteFile("chosen/items.csv", "1;Pen\r\n2;Ink\r\n");
    WriteFile(
        "chosen/Picked.cvn",
        "[*Database]\nFileExtension=.csv\nFieldSeparator=;\n[items]\nNum=Integer\nName=String\n");
  }
  void TearDown() override {
    HostPathTest::TearDown();
    SetUIService(nullptr);
  }
  // A cursor on the text database "Shop", registered in the "shop" folder.
  TDataCursor& Shop() {
    WriteFile("shop/Shop.cvn", "[*Database]\nFileExtension=.csv\nFieldSeparator=;\n");
    TDataCursor& c = NewCursor("TextFile");
    c.RegisterDatabase("Shop", (folder_ / "shop").string(), "", "", false);
    return c;
  }
  // The library as the host loaded it (the same copy: dlopen counts).
  DynLib SameLibrary() {
    DynLib lib;
    EXPECT_TRUE(lib.LoadFrom(paths::Join(Process().qyLumideskPath, "bin"), "TextFileFeed.so"))
        << lib.LastError();
    return lib;
  }
  ScriptedUIService* ui_ = nullptr;
};

TEST_F(HostUITest, LocationBrowseReachesTheHostsFolderChoice) {
  TDataCursor& c = Shop();
  const std::string chosen = (folder_ / "chosen").string();
  ui_->folders = {chosen, std::nullopt};

  std::string location = (folder_ / "shop").string();
  ASSERT_TRUE(c.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(location, chosen);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].kind, "SelectFolder");
  EXPECT_EQ(ui_->asked[0].text, (folder_ / "shop").string());
  // The database registered where the browse pointed reads the folder chosen.
  TDataCursor& picked = NewCursor("TextFile");
  picked.RegisterDatabase("Picked", location, "", "", false);
  picked.SetSqlText("select * from items");
  picked.Open();
  EXPECT_EQ(Rows(picked, 2), (std::vector<std::string>{"1|Pen", "2|Ink"}));

  // Cancelled in the host: no choice made.
  location = chosen;
  EXPECT_FALSE(c.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(ui_->asked.size(), 2u);
}

TEST_F(HostUITest, WithoutAUsableTableTheLibraryStaysMute) {
  TDataCursor& c = Shop();
  DynLib lib = SameLibrary();
  auto* setHostUI = lib.Function<FSetHostUI*>("SetHostUI");
  ASSERT_NE(setHostUI, nullptr);

  QyHostUI shortTable = HostUITable();
  shortTable.Size = QY_HOST_UI_FIRST_SIZE - sizeof(void*);
  QyHostUI missingEntry = HostUITable();
  missingEntry.SelectFolder = nullptr;
  struct Case {
    const char* what;
    const QyHostUI* table;
    QyStatus status;
  } cases[] = {
      {"no table", nullptr, 0},
      {"table shorter than the first one", &shortTable, 2},
      {"an entry missing", &missingEntry, 2},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(setHostUI(k.table), k.status) << k.what;
    ui_->folders = {(folder_ / "chosen").string()};
    std::string location = (folder_ / "shop").string();
    EXPECT_FALSE(c.BrowseDatabaseLocation(location, 255)) << k.what;
    EXPECT_TRUE(location.empty()) << k.what;
    EXPECT_TRUE(ui_->asked.empty()) << k.what;
  }
}

// Workbooks and analysis files are chosen in the host's file chooser; the
// XML packets' folder in its folder chooser.
TEST_F(HostUITest, FileDatabasesAreChosenInTheHostsFileChoice) {
  // The libraries take the choosers' texts from the user's language library.
  env_->LangManager.AddLanguage("fr", "Fran\u00e7ais");
  env_->SetUserLanguage("fr");
  WriteFile("chosen/Shop.xlsx", "not read by the browse");
  WriteFile("chosen/Shop.wdd", "not read by the browse");
  struct Case {
    std::string connector, file, caption, filter;
  } cases[] = {
      {"Excel", "Shop.xlsx", "Emplacement de la base de données", "Tous fichiers|*.*"},
      {"HyperFile", "Shop.wdd", "Sélection d'un fichier d'analyse HyperFile",
       "Analyses HyperFile|*.wdd;*.wdl;*.exe|Tous fichiers|*.*"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.connector);
    ui_->asked.clear();
    ui_->fileBoxes.clear();
    TDataCursor& c = NewCursor(k.connector);
    const std::string chosen = (folder_ / "chosen" / k.file).string();
    ui_->files = {chosen, std::nullopt, (folder_ / "chosen" / "absent.file").string()};

    std::string location;
    ASSERT_TRUE(c.BrowseDatabaseLocation(location, 255));
    EXPECT_EQ(location, chosen);
    ASSERT_EQ(ui_->fileBoxes.size(), 1u);
    EXPECT_EQ(ui_->fileBoxes[0].caption, k.caption);
    EXPECT_EQ(ui_->fileBoxes[0].filter, k.filter);
    // The next browse proposes the file chosen before; cancelled: no choice.
    EXPECT_FALSE(c.BrowseDatabaseLocation(location, 255));
    EXPECT_TRUE(location.empty());
    EXPECT_EQ(ui_->fileBoxes[1].fileName, chosen);
    // A file that is not there is refused as the location it would become.
    EXPECT_EQ(Failure([&] { c.BrowseDatabaseLocation(location, 255); }), 4);
  }

  TDataCursor& packets = NewCursor("XML");
  ui_->folders = {(folder_ / "chosen").string()};
  std::string location;
  ASSERT_TRUE(packets.BrowseDatabaseLocation(location, 255));
  EXPECT_EQ(location, (folder_ / "chosen").string());
  EXPECT_EQ(ui_->asked.back().kind, "SelectFolder");
}

}  // namespace
}  // namespace qy
