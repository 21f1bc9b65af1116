// The HyperFile reader driven in-process over the databases hyperfile_gen.py
// writes: memo and image fields (both memo formats, chains of blocks, the
// image header, memo files that announce or link wrongly) and the
// database's registry settings.
#include "connectors/file/hyperfile_reader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "connectors/file/tests/file_test_support.h"
#include "connectors/framework/connector_info.h"
#include "platform/fd.h"
#include "platform/spawn.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

class HyperFileReaderTest : public testing::FileConnectorTest {
 protected:
  THyperfileReader& Shop(const std::string& sub) {
    const fs::path folder = folder_ / ("v5_" + sub);
    EXPECT_EQ(RunProgram({LUMI_DEBIAN_PYTHON, HYPERFILE_GENERATOR, folder.string(), "v5", sub}), 0);
    auto& r = dynamic_cast<THyperfileReader&>(NewReader());
    r.RegisterDatabase("Shop" + sub, (folder / "Boutique.wdd").string(), "", "");
    r.SetDatabaseName("Shop" + sub);
    return r;
  }
  // The NOTE and PHOTO links of every live client (their stored values).
  static std::vector<std::pair<std::string, std::string>> Links(THyperfileReader& r) {
    r.SelectTable("CLIENT");
    r.Open();
    std::vector<std::pair<std::string, std::string>> links;
    for (r.First(); !r.GetEof(); r.Next())
      links.emplace_back(r.ReadNativeStringField(6, -1), r.ReadNativeStringField(10, -1));
    return links;
  }
  static int Failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
};

TEST_F(HyperFileReaderTest, MemosAndImagesReadInBothFormats) {
  std::string repeated;
  for (int i = 0; i < 30; ++i) repeated += "Note ";
  for (const std::string sub : {"1", "2"}) {
    SCOPED_TRACE(sub == "1" ? "MMO" : "MM2");
    THyperfileReader& r = Shop(sub);
    const auto links = Links(r);
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(r.ReadMemoField(links[0].first), "Bon client");
    EXPECT_EQ(r.ReadMemoField(links[2].first), repeated);  // three blocks
    EXPECT_EQ(links[1].first.substr(links[1].first.size() - 2), ";0");
    EXPECT_EQ(r.ReadMemoField(links[1].first), "");
    // The picture stops at the size the memo announces, although its last
    // block carries more bytes.
    const fs::path folder = folder_ / ("v5_" + sub);
    EXPECT_EQ(r.ReadImageField(links[0].second),
              ReadWholeFile((folder / "photo.bmp").string()).value());
    EXPECT_EQ(r.ReadImageField(links[1].second), "");
  }
}

TEST_F(HyperFileReaderTest, BadLinksAndMemoFilesGiveNumberedErrors) {
  THyperfileReader& r = Shop("2");
  const auto links = Links(r);
  const std::string memo = links[0].first.substr(0, links[0].first.rfind(';'));
  const std::string bytes = ReadWholeFile(memo).value();
  auto address = [](const std::string& link) {
    return std::stoul(link.substr(link.rfind(';') + 1));
  };
  const std::size_t first = address(links[0].first), photo = address(links[0].second);
  auto patched = [&](std::size_t at, std::string_view with) {
    std::string b = bytes;
    b.replace(at, with.size(), with);
    return b;
  };
  auto u32 = [](std::uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  };
  struct Case {
    const char* name;
    std::string file;  // the memo file's bytes
    std::string link;
    bool image;
    int expected;
  };
  const std::vector<Case> cases = {
      {"link without address", bytes, memo, false, 2},
      {"address not a number", bytes, memo + ";12x", false, 2},
      {"link to another file", bytes, folder_.string() + "/v5_2/Boutique.wdd;1", false, 2},
      {"unknown signature", "XYZ" + bytes.substr(3), links[0].first, false, 2},
      {"memo file cut in its signature", "MM", links[0].first, false, 3},
      {"block past the end", bytes, memo + ";999999", false, 3},
      {"block that links to itself", patched(first, u32(std::uint32_t(first))), links[0].first,
       false, 3},
      {"useful bytes above the stored ones", patched(first + 6, "\xff\x7f"), links[0].first, false,
       3},
      {"text announced over 65,515 bytes", patched(first + 8, u32(70000)), links[0].first, false,
       1219},
      {"image header without its text", patched(photo + 12 + 73, std::string(27, 'x')),
       links[0].second, true, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteFile("v5_2/CLIENT.mmo", k.file);
    EXPECT_EQ(Failure([&] { k.image ? r.ReadImageField(k.link) : r.ReadMemoField(k.link); }),
              k.expected);
  }
  // Address 0 opens no file.
  fs::remove(memo);
  EXPECT_EQ(r.ReadMemoField(links[1].first), "");
}

TEST_F(HyperFileReaderTest, SettingsPlaceTheDataFilesAndChooseTheLockRules) {
  THyperfileReader& r = Shop("2");
  const fs::path folder = folder_ / "v5_2";
  const std::string key = THyperfileReader::DatabaseKey("Shop2");
  // Data files in another folder ("DataPath"), one table apart ("CustomLocations").
  fs::create_directories(folder_ / "donnees");
  fs::create_directories(folder_ / "ailleurs");
  for (const char* f : {"CLIENT.FIC", "CLIENT.NDX", "CLIENT.mmo"})
    fs::rename(folder / f, folder_ / "donnees" / f);
  for (const char* f : {"VENTE.FIC", "VENTE.NDX"}) fs::rename(folder / f, folder_ / "ailleurs" / f);
  WriteConfigValue(key, "DataPath", (folder_ / "donnees").string());
  WriteConfigValue(key + "\\CustomLocations", "vente", (folder_ / "ailleurs").string());
  r.SetDatabaseName("Shop2");
  EXPECT_EQ(r.CustomLocations(), TLines{"vente=" + (folder_ / "ailleurs").string()});
  r.SetSql(
      "SELECT VENTE.NUM, CLIENT.NOTE FROM VENTE INNER JOIN CLIENT ON VENTE.CLIENT = CLIENT.ID "
      "WHERE NUM = 2");
  r.Open();
  EXPECT_EQ(Rows(r), std::vector<std::string>{"2|Bon client"});

  // "Secure" wins over "DirtyRead"; neither: secure.
  struct Case {
    const char* secure;
    const char* dirtyRead;
    bool expected;
  };
  for (const Case& k :
       {Case{"", "", true}, Case{"", "1", false}, Case{"0", "0", false}, Case{"1", "1", true}}) {
    SCOPED_TRACE(std::string(k.secure) + "/" + k.dirtyRead);
    WriteConfigValue(key, "Secure", k.secure);
    WriteConfigValue(key, "DirtyRead", k.dirtyRead);
    r.SetDatabaseName("Shop2");
    EXPECT_EQ(r.Secure, k.expected);
  }

  // The preferences written back keep the table stored apart.
  r.SaveDatabasePreferences("Shop2");
  EXPECT_EQ(ConfigValues(key + "\\CustomLocations").size(), 1u);
  // An empty location registers nothing.
  r.RegisterDatabase("Vide", "", "", "");
  TLines names;
  r.GetDatabaseNames(names);
  EXPECT_EQ(names, TLines{"Shop2"});

  // A copy takes the analysis and each table's data, index and memo files.
  r.CopyDatabase("Shop2", (folder_ / "copie").string());
  for (const char* f :
       {"Boutique.wdd", "CLIENT.FIC", "CLIENT.NDX", "CLIENT.mmo", "VENTE.FIC", "VENTE.NDX"})
    EXPECT_TRUE(fs::exists(folder_ / "copie" / f)) << f;
}

// A composite key of more components than its description holds is left
// out; the table still answers, by reading its data file through.
TEST_F(HyperFileReaderTest, CompositeKeysOfTooManyComponentsAreLeftOut) {
  THyperfileReader& r = Shop("2");
  r.SelectTable("VENTE");
  ASSERT_EQ(r.Table()->Indexes.size(), 3u);
  const fs::path wdd = folder_ / "v5_2" / "Boutique.wdd";
  std::string a = ReadWholeFile(wdd.string()).value();
  auto u32 = [&](std::size_t at) {
    return std::size_t(std::uint8_t(a[at])) | std::size_t(std::uint8_t(a[at + 1])) << 8 |
           std::size_t(std::uint8_t(a[at + 2])) << 16 | std::size_t(std::uint8_t(a[at + 3])) << 24;
  };
  // VENTE is the third table record (904 bytes each); its fifth field entry
  // (33 bytes each) holds the composite key's description.
  const std::size_t entries = u32(u32(10) + 2 * 904 + 877);
  const std::size_t composite = u32(entries + 4 * 33 + 14);
  a[composite + 2] = 22;
  WriteFile("v5_2/Boutique.wdd", a);
  r.SetDatabaseName("");
  r.SetDatabaseName("Shop2");
  r.SelectInfoTable("VENTE");
  EXPECT_EQ(r.DefinitionTable->Indexes.size(), 2u);
  r.SetSql("SELECT NUM FROM VENTE WHERE CLIENT = 1 AND QTE = 1");
  r.Open();
  EXPECT_EQ(Rows(r), (std::vector<std::string>{"6"}));
}

TEST_F(HyperFileReaderTest, DisplayMasksAndTypes) {
  struct Case {
    const char* mask;
    const char* expected;
  } cases[] = {{"99/99/9999", "##/##/####"},
               {"AAA-x", "AAA-x"},
               {"9\xA0"
                "999,99",
                "#,##0.##"},
               {"", ""}};
  for (const Case& k : cases) EXPECT_EQ(ConvertHfFormat(k.mask), k.expected) << k.mask;
  EXPECT_EQ(HfTypeToDataType(15), dtFloat);
  EXPECT_EQ(HfTypeToDataType(18), 7);
}

}  // namespace
}  // namespace qy
