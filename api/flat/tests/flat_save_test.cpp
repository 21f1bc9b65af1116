// Properties written through the flat library's exports reach the report
// itself: the report saved afterwards holds them in its script. The exports
// run in this process, linked in; no export of the library saves a report,
// so the test saves it through the component.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/flat/dll_quillory.h"
#include "api/flat/flat_library.h"
#include "api/flat/quillcore.h"
#include "platform/app_info.h"
#include "report/run/files/report_file.h"

namespace qy::flat {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The title the library hands to the mail program and its windows names the
// suite, not the file of the library or of the program that loaded it.
TEST(FlatSave, TheLibrarysApplicationTitleIsTheSuite) {
  SetProgramFileName(std::string(LUMI_SUITE_DIR) + "/bin/flat_save_test");
  const std::int32_t c = QyCreate();
  ASSERT_GT(c, 0);
  EXPECT_EQ(ApplicationTitle(), "Lumidesk");
  QyFree(c);
}

TEST(FlatSave, WrittenPropertiesAreSavedWithTheReport) {
  SetProgramFileName(std::string(LUMI_SUITE_DIR) + "/bin/flat_save_test");
  const std::string folder = std::string(LUMI_TEST_BINARY_DIR) + "/save";
  std::filesystem::create_directories(folder);
  const std::int32_t c = QyCreate();
  ASSERT_GT(c, 0);
  ASSERT_EQ(QySetStr(c, 23, LUMI_TEST_SOURCE_DIR "/Blocks.qnd"), 0);
  const std::int32_t header = QyBlockByName(c, "PageHeader"), detail = QyBlockByName(c, "Detail");
  const std::int32_t title = QyFieldByName(header, "Titre"), line = QyFieldByName(detail, "Ligne");
  ASSERT_GT(title, 0);
  ASSERT_GT(line, 0);

  struct Write {
    std::int32_t handle, number;
    const char* text;  // a text property, else the number below
    std::int32_t value;
    const char* saved;  // what the script then shows
  };
  const Write writes[] = {
      {c, 25, "Ventes du jour", 0, "Title=FR, \"Ventes du jour\""},
      {title, 13, "Courier New", 0, "Font=Courier New"},
      {line, 14, "0.00", 0, "Format=\"0.00\""},
      {line, 41, "http://exemple.fr", 0, "http://exemple.fr"},
      {line, 54, "Ligne du jour", 0, "Ligne du jour"},
      {detail, 52, "Montant > 0", 0, "InsertBefore=\"Montant > 0\""},
      {line, 127, nullptr, 15, "Font=Arial, 15"},
      {line, 101, nullptr, 1, "Alignment=Right"},
      {detail, 133, nullptr, 1500, "Height=1.5"},
      {line, 213, nullptr, 2000, "X=2"},
      // Through each kind of handle: the page through the component, a
      // fixed block, a float block, fields.
      {c, 19, "A5", 0, "PaperSize=A5"},
      {c, 243, nullptr, 1, "RepeatGroupHeaders=1"},
      {header, 216, nullptr, 1, "Continuity=1"},
      {detail, 241, nullptr, 2, "PageFeed=AfterFirst"},
      {title, 125, nullptr, 0x0000FF, "Font=Courier New, 14, Red, Bold"},
      {title, 236, nullptr, 45, "FontAngle=45"},
      {title, 237, nullptr, 1, "VertAlignment=Bottom"},
      {line, 204, nullptr, 0, "Visible=\"0\""},
  };
  for (const Write& w : writes) {
    const std::int32_t result =
        w.text ? QySetStr(w.handle, w.number, w.text) : QySetNum(w.handle, w.number, w.value);
    char error[256];
    QyGetErrorMsg(error);
    EXPECT_EQ(result, 0) << w.number << ": " << error;
  }
  const std::string saved = folder + "/Saved.qnd";
  ASSERT_TRUE(SaveReportFile(Component(c).LoadedReport(), saved));
  const std::string script = ReadFile(saved);
  for (const Write& w : writes)
    EXPECT_NE(script.find(w.saved), std::string::npos) << w.saved << "\n" << script;
  EXPECT_EQ(QyFree(c), 0);
}

// The hyperlink event hands the program five 256-byte buffers: texts longer
// than 255 bytes arrive cut at a character boundary, and the 255 characters
// a callback writes back (with their NUL) replace the link's texts whole.
struct LinkSeen {
  std::int32_t field = 0, kind = 0;
  std::vector<std::string> texts;
};
LinkSeen linkSeen;

void OnLink(std::int32_t, std::int32_t field, std::int32_t* kind, char* hyperlink, char* connector,
            char* database, char* filter, char* subTitle) {
  linkSeen.field = field;
  linkSeen.kind = *kind;
  *kind = 3;
  char* buffers[] = {hyperlink, connector, database, filter, subTitle};
  for (int i = 0; i < 5; ++i) {
    linkSeen.texts.push_back(buffers[i]);
    std::memset(buffers[i], 'a' + i, 255);
    buffers[i][255] = 0;
  }
}

TEST(FlatEvents, HyperlinkTextsTravelInFullBuffers) {
  SetProgramFileName(std::string(LUMI_SUITE_DIR) + "/bin/flat_save_test");
  const std::int32_t c = QyCreate();
  ASSERT_GT(c, 0);
  ASSERT_EQ(QySetStr(c, 23, LUMI_TEST_SOURCE_DIR "/Blocks.qnd"), 0);
  const std::int32_t line = QyFieldByName(QyBlockByName(c, "Detail"), "Ligne");
  ASSERT_GT(line, 0);
  ASSERT_EQ(QyTrapEvent(c, "OnHyperlink", reinterpret_cast<QyCallback>(&OnLink)), 0);

  // 254 bytes then a two-byte letter: the letter does not fit and goes.
  const std::string longText = std::string(254, 'h') + "\xc3\xa9";
  THyperlinkTarget target{1, longText, "TextFile", std::string(300, 'd'), "", "Sous-titre"};
  Component(c).OnHyperlink(dynamic_cast<TReportElement&>(ReportObjectOf(line)), target);
  EXPECT_EQ(linkSeen.field, line);
  EXPECT_EQ(linkSeen.kind, 1);
  const std::vector<std::string> sent = {std::string(254, 'h'), "TextFile", std::string(255, 'd'),
                                         "", "Sous-titre"};
  EXPECT_EQ(linkSeen.texts, sent);
  EXPECT_EQ(target.Kind, 3);
  const std::string* back[] = {&target.Hyperlink, &target.ConnectorName, &target.DatabaseName,
                               &target.Filter, &target.SubTitle};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*back[i], std::string(255, char('a' + i))) << i;
  EXPECT_EQ(QyFree(c), 0);
}

}  // namespace
}  // namespace qy::flat
