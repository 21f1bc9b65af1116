// The favourites model over a fixture of local and shared folders on disk:
// which nodes the tree lists and in which order, "Folder.ini" read and
// written (checked with Python's configparser), renaming and deleting.
#include "app/favorites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/spawn.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Builds small trees of favourites on disk and checks what the model makes of them. The fixture's
// SetUp writes the local and shared folders, fills the process-wide FavoriteContext and only then
// makes the two roots. Tests reach nodes with Find or flatten the whole tree into indented lines
// with Tree, and after a change they look at the disk as well as at the nodes. ArrangeMode and
// FavoritesLevel are also global, so a test that changes them affects those that run after it
// unless they are set again.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Just enough of a report for the model to find its title. The tree shows the title rather than
// the file name, so Monthly.qnd is listed as "Mensuel".
std::string Report(const std::string& title) {
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tDefaultLanguage=FR\r\n\tTitle=FR, \"" +
         title + "\"\r\n";
}

// The extra text is appended as it stands, so it must open its own section. Otherwise its keys
// would fall under [Description].
std::string FolderIni(const std::string& title, const std::string& more = {}) {
  return "[Description]\r\nfr=" + title + "\r\n" + more;
}

// Gives 0 when the action raises nothing, so an expected number also proves that the error was
// raised. Other exception types pass through and fail the test.
template <class F>
int RaisedNumber(F&& action) {
  try {
    action();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// The tree as the main window lists it: visible nodes (all of them in
// arrange mode), siblings in their order, one line per node indented by
// depth, virtual ones marked "~".
void List(TFavorite* favorite, std::vector<std::string>& lines, int depth) {
  // Returning here drops the whole branch: a report inside a hidden folder is not listed even if
  // it is visible itself.
  if (!favorite->Visible && !ArrangeMode) return;
  lines.push_back(std::string(std::size_t(depth) * 2, ' ') +
                  (favorite->Virtual && favorite->Kind != fkNewReport ? "~" : "") +
                  favorite->DisplayName());
  auto* folder = dynamic_cast<TFolderFavorite*>(favorite);
  if (!folder) return;
  std::vector<TFavorite*> children;
  for (int i = 0; i < folder->ChildCount(); ++i) children.push_back(folder->Child(i));
  // Sorts a copy of the child list and leaves the folder's own order alone. CompareFavorites is
  // given the depth of the children, one more than that of the folder.
  std::stable_sort(children.begin(), children.end(), [&](TFavorite* a, TFavorite* b) {
    return CompareFavorites(a, b, depth + 1) < 0;
  });
  for (TFavorite* child : children) List(child, lines, depth + 1);
}

// Each test gets its own copy of the fixture and its own roots. Find returns plain pointers into
// the tree under live_, so nodes must be looked up again after live_ is rebuilt or a node is
// deleted.
class FavoritesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BindLanguageLibrary(LUMI_SUITE_DIR, "fr"); }
  void SetUp() override {
    // The folder is named after the running test and emptied first, since TearDown leaves the
    // files on disk and an earlier run may have changed them.
    root_ = fs::path(LUMI_TEST_BINARY_DIR) / "favorites" /
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    const fs::path local = root_ / "local", shared = root_ / "shared";
    // Local live folders: Sales with both connection forms, borrowing Demo.
    Write(local / "Live/Sales/Folder.ini",
          FolderIni("Ventes",
                    "[Connection]\r\nConnector=Sqlite\r\nDatabase=shop\r\n"
                    "[Connections]\r\nx=Other:one\r\ny=Other:two\r\n"
                    "[Virtual reports]\r\nanything=Demo\r\n"));
    Write(local / "Live/Sales/Monthly.qnd", Report("Mensuel"));
    // The leading underscore keeps this report out of the normal list; it shows only in arrange
    // mode.
    Write(local / "Live/Sales/_draft.qnd", Report("Brouillon"));
    Write(local / "Live/Sales/Zeta.qnd", Report("Annuel"));
    // The single byte E9 is "é" in Windows-1252 and would not be valid UTF-8, so this title also
    // tests the older encoding. Visible=0 hides the folder outside arrange mode.
    Write(local / "Live/Sales/Hidden/Folder.ini",
          FolderIni("Cach\xe9", "[Options]\r\nVisible=0\r\n"));
    Write(local / "Live/Sales/Hidden/Inside.qnd", Report("Dedans"));
    // There is no Folder.ini here, so the folder is not listed even in arrange mode.
    Write(local / "Live/Sales/NoIni/Lost.qnd", Report("Perdu"));
    // Windows-1252, CR LF, a duplicate key (the first wins) and garbage lines.
    Write(local / "Live/Demo/Folder.ini",
          "garbage line\r\n[Description]\r\nfr=D\xe9mo\r\nfr=Second\r\n=\r\n[Connections]\r\n"
          "c=TextFile:Demo\r\n");
    Write(local / "Live/Demo/Intro.qnd", Report("Introduction"));
    Write(local / "Live/Demo/Tips/Folder.ini", FolderIni("Astuces"));
    // A link back to its own folder: listed once, not entered.
    fs::create_directory_symlink("..", local / "Live/Demo/Tips/Loop");
    Write(local / "Archives/2019/Folder.ini", FolderIni("Ann\u00e9e 2019"));
    // The archive comes from a script run into "made". Only the copy under Archives is part of the
    // tree.
    EXPECT_EQ(RunProgram({"/usr/bin/python3", ARCHIVE_SCRIPT, (root_ / "made").string()}), 0);
    fs::copy_file(root_ / "made/v4.rsl", local / "Archives/2019/Journal.rsl");
    // Shared: a Sales folder hidden by the local one, and one of its own.
    Write(shared / "Live/Sales/Folder.ini",
          FolderIni("Ventes partag\u00e9es", "[Connections]\r\na=X:y\r\n"));
    Write(shared / "Live/Common/Folder.ini",
          FolderIni("Commun", "[Options]\r\nNewReport=1\r\n[Connections]\r\na=X:common\r\n"));
    Write(shared / "Live/Common/Shared.qnd", Report("Partag\u00e9"));

    TFavoriteContext& context = FavoriteContext();
    // Clears callbacks left by an earlier test. Warn captures the fixture and the deletion test's
    // callbacks capture local variables, all of which are gone by now.
    context = {};
    context.LocalFolder = local.string() + "/";
    context.SharedFolder = shared.string() + "/";
    context.Warn = [this](const std::string& text) { warnings_.push_back(text); };
    ArrangeMode = false;
    // The roots come last because they depend on the folders named in the context and on the files
    // written above.
    live_ = MakeLiveRoot();
    archives_ = MakeArchivesRoot();
  }
  // The listing test ends with arrange mode on, and the flag is global.
  void TearDown() override { ArrangeMode = false; }

  std::vector<std::string> Tree() {
    std::vector<std::string> lines;
    List(live_.get(), lines, 0);
    List(archives_.get(), lines, 0);
    return lines;
  }

  // Looks among the folder's children by file name, extension included, not by the title shown.
  // The result is null when there is no such child.
  TFavorite* Find(TFolderFavorite* folder, const std::string& name) {
    return folder->FindChild(name);
  }

  fs::path root_;
  std::vector<std::string> warnings_;
  std::unique_ptr<TLiveFolderFavorite> live_;
  std::unique_ptr<TArchiveFolderFavorite> archives_;
};

TEST_F(FavoritesTest, ListsTheExpectedNodesInOrder) {
  // Within a folder the subfolders come first, then the New report node, then the reports by
  // title: Zeta.qnd is titled "Annuel" and so precedes "Mensuel". What Sales borrows from Demo is
  // sorted in among its own nodes, with "~" on the borrowed ones directly under it.
  const std::vector<std::string> expected = {
      "Rapports actifs",
      "  Commun",  // shared: no New report node
      "    Partag\u00e9",
      "  D\u00e9mo",
      "    Astuces",
      "      D\u00e9mo",  // the link back to Demo, not entered
      "        Nouveau rapport",
      "      Nouveau rapport",
      "    Nouveau rapport",
      "    Introduction",
      "  Ventes",  // the local one hides the shared one
      "    ~Astuces",
      "      D\u00e9mo",
      "        Nouveau rapport",
      "      Nouveau rapport",
      "    Nouveau rapport",
      "    Annuel",
      "    ~Introduction",
      "    Mensuel",
      "Archives",
      "  Ann\u00e9e 2019",
      "    Journal",
  };
  std::vector<std::string> tree = Tree();
  EXPECT_EQ(tree, expected);
  EXPECT_TRUE(warnings_.empty());

  // Arrange mode: everything, by file name.
  ArrangeMode = true;
  tree = Tree();
  // Names replace titles in this mode, and the four spaces put each of these nodes two levels
  // down, except the report inside Hidden.
  for (const char* name : {"    _draft.qnd", "    Hidden", "      Inside.qnd", "    New"})
    EXPECT_NE(std::find(tree.begin(), tree.end(), name), tree.end()) << name;
  EXPECT_EQ(std::find(tree.begin(), tree.end(), "    NoIni"), tree.end());
}

// Titles sort as the language orders them: "Été" beside "eau", not after
// "Zoé"; letter case aside.
TEST_F(FavoritesTest, TitlesSortAsTheLanguageOrdersThem) {
  const fs::path folder = root_ / "local/Live/Lettres";
  const std::vector<std::string> titles = {"z\u00e8bre", "\u00c9t\u00e9", "eau",
                                           "Zo\u00e9",   "\u00c9lan",     "abricot"};
  Write(folder / "Folder.ini", FolderIni("Lettres"));
  // The files are numbered in the order of the list above, so sorting by file name would put
  // "zèbre" first and fail the test.
  for (std::size_t i = 0; i < titles.size(); ++i)
    Write(folder / ("R" + std::to_string(i) + ".qnd"), Report(titles[i]));
  // SetUp made its root before this folder existed, so the root is made again.
  live_ = MakeLiveRoot();
  std::vector<std::string> tree = Tree();
  const auto at = std::find(tree.begin(), tree.end(), "  Lettres");
  ASSERT_NE(at, tree.end());
  // Takes seven lines after the folder's own: the New report node and the six titles.
  const std::vector<std::string> listed(at + 1, at + 2 + std::ptrdiff_t(titles.size()));
  EXPECT_EQ(listed, (std::vector<std::string>{"    Nouveau rapport", "    abricot", "    eau",
                                              "    \u00c9lan", "    \u00c9t\u00e9",
                                              "    z\u00e8bre", "    Zo\u00e9"}));
}

TEST_F(FavoritesTest, ConnectionsReadAndSavedNumberedFromOne) {
  auto* sales = dynamic_cast<TConnectionFolderFavorite*>(Find(live_.get(), "Sales"));
  ASSERT_NE(sales, nullptr);
  // "Connection" wins on reading.
  EXPECT_EQ(sales->GetConnections(), std::vector<std::string>{"Sqlite:shop"});
  EXPECT_EQ(sales->ConnectionConnector(), "Sqlite");
  EXPECT_EQ(sales->ConnectionDatabase(), "shop");
  // The key in the file is "anything": only the value names the folder to borrow from, not the
  // key.
  EXPECT_EQ(sales->VirtualFolders, std::vector<std::string>{"Demo"});
  auto* demo = dynamic_cast<TConnectionFolderFavorite*>(Find(live_.get(), "Demo"));
  ASSERT_NE(demo, nullptr);
  EXPECT_EQ(demo->GetConnections(), std::vector<std::string>{"TextFile:Demo"});
  EXPECT_TRUE(IsDemoFavorite(Find(demo, "Intro.qnd"), false));
  // A borrowed report belongs to the folder that borrows it.
  TFavorite* borrowed = Find(sales, "Intro.qnd");
  ASSERT_NE(borrowed, nullptr);
  // So a borrowed report uses the connection of Sales, not the one of Demo where its file lies.
  EXPECT_EQ(borrowed->Connection(), sales);
  EXPECT_NE(borrowed->GetHint().find(borrowed->Path), std::string::npos);
  // Despite the method's name, the result is true for a folder that comes from the shared tree and
  // false for a local one.
  EXPECT_TRUE(Find(live_.get(), "Common")->IsInLiveTree());
  EXPECT_FALSE(Find(live_.get(), "Sales")->IsInLiveTree());

  sales->SetConnections({"A:one", "B:two", "C:three"});
  sales->VirtualFolders = {"Demo", "Common"};
  sales->SaveProperties();
  const std::string ini = sales->Path + "Folder.ini";
  // Comparing whole dictionaries also proves that the old keys "x", "y" and "anything" are gone,
  // not just that the numbered ones were added. Key names keep their letter case because
  // configparser would otherwise turn them into lower case. A failed assert ends Python with a
  // non-zero code, which the check below catches.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(strict=False)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1],encoding='utf-8')\n"
      "assert dict(c['Connections'])=={'Connection1':'A:one','Connection2':'B:two',"
      "'Connection3':'C:three'},dict(c['Connections'])\n"
      "assert dict(c['Virtual reports'])=={'Folder1':'Demo','Folder2':'Common'}\n"
      "assert c['Connection']['Connector']=='Sqlite'\n"
      "assert c['Description']['fr']=='Ventes'\n";
  EXPECT_EQ(RunProgram({"/usr/bin/python3", "-c", script, ini}), 0);
}

TEST_F(FavoritesTest, RenameRefusesPathsAndMovesTheIcon) {
  auto* sales = dynamic_cast<TFolderFavorite*>(Find(live_.get(), "Sales"));
  TFavorite* monthly = Find(sales, "Monthly.qnd");
  ASSERT_NE(monthly, nullptr);
  // The icon shares the report's name apart from the extension, which is how it is found when the
  // report is renamed.
  Write(fs::path(sales->Path) / "Monthly.ico", "icon");
  // "Zeta" clashes with Zeta.qnd although it is given without an extension, because the report's
  // own extension is added before the names are compared.
  const struct {
    const char* name;
    int number;
  } refused[] = {{"a/b", Msg::ForbiddenCharacter}, {"a\\b", Msg::ForbiddenCharacter},
                 {"a;b", Msg::ForbiddenCharacter}, {"..", Msg::ForbiddenCharacter},
                 {".", Msg::ForbiddenCharacter},   {"", Msg::ForbiddenCharacter},
                 {"Zeta", Msg::NameAlreadyExists}};
  for (const auto& r : refused)
    EXPECT_EQ(RaisedNumber([&] { monthly->Rename(r.name); }), r.number) << r.name;
  // Kept out of the table because its names are C strings, which would end at the NUL and turn
  // this one into "a".
  EXPECT_EQ(RaisedNumber([&] { monthly->Rename(std::string("a\0b", 3)); }),
            Msg::ForbiddenCharacter);
  // A refused rename must leave the node as it was.
  EXPECT_EQ(monthly->Name, "Monthly.qnd");

  monthly->Rename("Weekly");  // the extension stays
  EXPECT_EQ(monthly->Name, "Weekly.qnd");
  EXPECT_TRUE(fs::exists(fs::path(sales->Path) / "Weekly.qnd"));
  EXPECT_TRUE(fs::exists(fs::path(sales->Path) / "Weekly.ico"));
  EXPECT_FALSE(fs::exists(fs::path(sales->Path) / "Monthly.ico"));

  // A folder: "." refused too; the sub-tree follows the new path.
  TFavorite* hidden = Find(sales, "Hidden");
  EXPECT_EQ(RaisedNumber([&] { hidden->Rename("a.b"); }), Msg::ForbiddenCharacter);
  hidden->Rename("Secret");
  // The renamed node is the same object, so the old pointer still serves.
  auto* secret = dynamic_cast<TFolderFavorite*>(hidden);
  // RelativePath has no trailing slash, whereas Path ends with one, as the concatenations here
  // show.
  EXPECT_EQ(secret->RelativePath, "Live/Sales/Secret");
  EXPECT_EQ(Find(secret, "Inside.qnd")->Path, sales->Path + "Secret/Inside.qnd");
  EXPECT_TRUE(fs::exists(sales->Path + "Secret/Inside.qnd"));
}

TEST_F(FavoritesTest, DeleteRemovesFilesAndAsksForEachDatabase) {
  auto* sales = dynamic_cast<TConnectionFolderFavorite*>(Find(live_.get(), "Sales"));
  // Keeps the path as text, because the node cannot be asked for it once it is deleted.
  const std::string zeta = sales->Path + "Zeta.qnd";
  Write(sales->Path + "Zeta.ico", "icon");
  Find(sales, "Zeta.qnd")->Delete();
  EXPECT_FALSE(fs::exists(zeta));
  EXPECT_FALSE(fs::exists(sales->Path + "Zeta.ico"));
  EXPECT_EQ(Find(sales, "Zeta.qnd"), nullptr);

  std::vector<std::string> questions, unregistered;
  FavoriteContext().Ask = [&](const std::string& q) {
    questions.push_back(q);
    return true;
  };
  // Records the call, then fails on purpose. The first failure must stop neither the second
  // database nor the removal of the folder.
  FavoriteContext().UnregisterDatabase = [&](const std::string& c, const std::string& d) {
    unregistered.push_back(c + ":" + d);
    throw std::runtime_error("dropped");
  };
  sales->SetConnections({"A:one", "B:two"});
  const std::string path = sales->Path;
  sales->Delete();
  EXPECT_EQ(questions.size(), 2u);
  // The question names the database alone, without its connector.
  EXPECT_NE(questions[0].find("\"one\" ?"), std::string::npos) << questions[0];
  EXPECT_EQ(unregistered, (std::vector<std::string>{"A:one", "B:two"}));
  EXPECT_FALSE(fs::exists(path));
  // The shared Sales folder is still on disk, but deleting the local one does not bring it into
  // the tree already built.
  EXPECT_EQ(Find(live_.get(), "Sales"), nullptr);
}

// Ten parameters, then "   ..."; the file name outside arrange mode.
TEST_F(FavoritesTest, HintListsTenParametersThenMore) {
  std::string report = "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n";
  // Eleven parameters, one more than the hint lists, so that P11 is replaced by the dots.
  for (int i = 1; i <= 11; ++i) report += "\tParameter=P" + std::to_string(i) + ", String\r\n";
  report += "DOCUMENT\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Param\u00e8tres\"\r\n";
  auto* sales = dynamic_cast<TFolderFavorite*>(Find(live_.get(), "Sales"));
  Write(fs::path(sales->Path) / "Params.qnd", report);
  // Makes the node for this one file, without building the tree again.
  TFavorite* favorite = sales->CreateChild(sales->Path + "Params.qnd", 0);
  const std::string hint = favorite->GetHint();
  std::string expected = LangStr(Msg::FavoriteParamsLabel);
  for (int i = 1; i <= 10; ++i) expected += "\n   P" + std::to_string(i);
  expected += "\n   ...\n\n" + LangStr(Msg::FavoriteFileLabel) + " Params.qnd";
  EXPECT_EQ(hint, expected);
}

TEST(Favorites, InvalidateOnlyLowersTheLevel) {
  InvalidateFavorites(3);
  FavoritesLevel = 3;
  // Invalidating level 2 leaves 1, the level just above it. The later call for level 3 would leave
  // 2, but the value is already lower and must not rise.
  InvalidateFavorites(2);
  EXPECT_EQ(FavoritesLevel, 1);
  InvalidateFavorites(3);
  EXPECT_EQ(FavoritesLevel, 1);
}

}  // namespace
}  // namespace qy::testing
