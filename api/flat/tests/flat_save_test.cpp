// Properties written through the flat library's exports reach the report
// itself: the report saved afterwards holds them in its script. The exports
// run in this process, linked in; no export of the library saves a report,
// so the test saves it through the component.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace
}  // namespace qy::flat
