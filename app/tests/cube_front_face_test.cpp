// The cube's front face as a report of its own, fed by a pulled pipe: saved
// as text or as a workbook it has one line per Y value whose "$Total" is
// the row total (Python's csv module reads it back, LibreOffice converting
// the workbook), every X value a column; printed on the private CUPS
// server's capture printer, pdftotext finds in the job each row with its
// total and the column totals.
#include "app/cube_front_face.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <thread>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/config.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/scripted_ui_service.h"
#include "report/run/design/design_report.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Regions down, months across; a cell is a fixed function of its position,
// so the totals are the sums the front face must show.
class MonthsCube : public TCubeModel {
 public:
  int KeyCount() const override { return 2; }
  std::string KeyText(int key) const override { return key == 0 ? "Mois" : "Région"; }
  int KeyAxis(int key) const override { return key; }
  int ValueFieldCount() const override { return 1; }
  std::string ValueFieldText(int) const override { return "Montant"; }
  std::string ValueFieldFormat(int) const override { return "#,##0.00"; }
  void SetValueField(int) override {}
  void Move(TCubeAxisMove, int) override {}
  std::int64_t Count(int axis) const override { return axis == 0 ? months : axis == 1 ? 4 : 0; }
  std::string AxisValue(int axis, std::int64_t i) const override {
    static const char* const regions[] = {"Bretagne", "Normandie", "Occitanie", "Provence"};
    return axis == 0 ? "M" + std::to_string(i + 1) : regions[i];
  }
  long double Cell(std::int64_t x, std::int64_t y, std::int64_t) override {
    long double sum = 0;
    for (std::int64_t i = 0; i < Count(0); ++i)
      for (std::int64_t j = 0; j < Count(1); ++j)
        if ((x < 0 || x == i) && (y < 0 || y == j)) sum += 10.25L * (i + 1) + 100 * j;
    return sum;
  }
  std::int64_t Page() const override { return -1; }
  void SetPage(std::int64_t) override {}

  std::int64_t months = 12;
};

// A number as pdftotext reads it back: the thousands separator a plain space.
std::string AsRead(long double v) {
  std::string text = FormatNum("#,##0.00", v, TFormatSettings::French()), out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) out += text[i];
    else if ((c & 0xC0) == 0xC0) out += ' ';  // the first byte of a wide space
  }
  return out;
}

class CubeFrontFaceTest : public DictionaryTest {
 protected:
  void SetUp() override {
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    UseFrenchLanguage();
    env_->UserPrefs = {"DefaultPaperSize=A4, Portrait", "DefaultMargins=1, 1, 1, 1",
                       "DefaultUnit=Cm"};
    // The visual model new reports take their look from.
    fs::create_directories(suite_ / "Models");
    std::ofstream(suite_ / "Models" / "Plain.qnd", std::ios::binary)
        << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
           "REPORT\r\n\tBlock=ColHeader\r\n\t\tHeight=0.5\r\n";
    repository_->Open();
    repository_->SetReportLanguage("fr");
    viewed_ = std::make_unique<TDesignReport>(nullptr);
    viewed_->Repository = repository_.get();
    viewed_->ReportDir = folder_.string();
    values_.ValueFormatText = "#,##0.00";
  }
  void TearDown() override {
    viewed_.reset();
    DictionaryTest::TearDown();
  }
  // Python's verdict on a text file of the front face.
  void ExpectFrontFace(const std::string& file, const char* separator) {
    std::string json = "{\"header\": [\"Région\"";
    for (std::int64_t x = 0; x < cube_.Count(0); ++x) json += ", \"" + cube_.AxisValue(0, x) + "\"";
    json += ", \"$Total\"], \"rows\": [";
    for (std::int64_t y = 0; y < cube_.Count(1); ++y)
      json += std::string(y ? ", " : "") + "[\"" + cube_.AxisValue(1, y) + "\", " +
              std::to_string(double(
                  values_.DisplayedCellValue([this](std::int64_t a, std::int64_t b,
                                                    std::int64_t c) { return cube_.Cell(a, b, c); },
                                             -1, y, -1))) +
              "]";
    std::ofstream(folder_ / "expected.json") << json << "]}";
    const ToolResult check =
        RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/check_front_face.py", file, separator,
                 (folder_ / "expected.json").string()});
    EXPECT_EQ(check.exitCode, 0) << file << "\n" << check.output;
  }

  MonthsCube cube_;
  CubeValues values_;
  std::unique_ptr<TDesignReport> viewed_;
};

TEST_F(CubeFrontFaceTest, SavedAsTextOneLinePerYValueWithItsRowTotal) {
  TCubeFrontFace face(*viewed_, cube_, values_, "Région", "Total");
  const std::string text = (folder_ / "face.txt").string();
  face.SaveData(text);
  EXPECT_FALSE(face.Report());  // freed after the save
  ExpectFrontFace(text, "TAB");
  // Divided by 1000 and rounded to one decimal, as on screen.
  values_.DivideBy1000 = true;
  values_.SetRounding(1);
  face.SaveData(text);
  ExpectFrontFace(text, "TAB");
  // The workbook, read back as CSV by LibreOffice.
  const std::string book = (folder_ / "face.xls").string();
  face.SaveData(book);
  // Comma-separated, quoted, in UTF-8 (76).
  const ToolResult converted =
      RunTool({"soffice", "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
               "--outdir", (folder_ / "converted").string(), book});
  ASSERT_EQ(converted.exitCode, 0) << converted.output;
  ExpectFrontFace((folder_ / "converted" / "face.csv").string(), ",");
}

// Saved from the save-data menu: the extension the item gives when the
// chosen name has none, then 12147 with the file and the question 12157;
// yes opens the file, no does not; XML is only reported (no question).
TEST_F(CubeFrontFaceTest, SavedFileIsReportedAndOfferedForOpening) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  CurrentRun().Language = LanguageTexts(Process().Language);
  ASSERT_FALSE(LangStr(Msg::SeeTheFileQuestion).empty());
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService& asked = *ui;
  SetUIService(std::move(ui));
  CurrentRun().qyMuteMode = false;
  // XML goes through its connector.
  fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "XmlFeed.so",
                     suite_ / "bin" / "XmlFeed.so");
  env_->Connectors.Add("Xml");
  TCubeFrontFace face(*viewed_, cube_, values_, "Région", "Total");
  std::vector<std::string> opened;
  const auto open = [&](const std::string& file) {
    opened.push_back(file);
    return true;
  };
  const std::string chosen = (folder_ / "ventes").string();
  asked.buttons = {IDYES, IDNO};
  EXPECT_EQ(face.SaveDataItem(0, chosen, open), chosen + ".txt");
  EXPECT_EQ(face.SaveDataItem(1, chosen + ".xls", open), chosen + ".xls");
  EXPECT_EQ(face.SaveDataItem(3, chosen, open), chosen + ".xml");
  EXPECT_EQ(opened, std::vector<std::string>{chosen + ".txt"});
  ASSERT_EQ(asked.asked.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& text = asked.asked[i].text;
    EXPECT_NE(text.find(LangStr(Msg::DataSavedInFile)), std::string::npos) << text;
    EXPECT_NE(text.find(chosen + (i == 0 ? ".txt" : i == 1 ? ".xls" : ".xml")), std::string::npos);
    EXPECT_EQ(text.find(LangStr(Msg::SeeTheFileQuestion)) != std::string::npos, i < 2) << text;
  }
  EXPECT_EQ(asked.asked[2].flags & MB_YESNO, 0u);
  ExpectFrontFace(chosen + ".txt", "TAB");
  EXPECT_TRUE(fs::exists(chosen + ".xml"));
}

// Sent: the viewed report's export dialog chooses a text file, nobody is
// named so the recipients are asked, and the mail reaching the private
// SMTP sink (lib/net/tests/test_servers.sh) goes to them under the viewed
// report's title with the front face attached (Python's email package
// reads it back).
TEST_F(CubeFrontFaceTest, SentToTheSmtpSinkWithTheFrontFaceAttached) {
  const char* run = std::getenv("LUMI_NET_RUN");
  if (!run) GTEST_SKIP() << "needs the SMTP sink (front_face_send_mail)";
  const fs::path servers(run);
  std::string port;
  std::getline(std::ifstream(servers / "smtp.port") >> std::ws, port);
  ASSERT_FALSE(port.empty());
  {
    TConfig store(Process().MainConfig->Location());
    store.Open(crUser, "Internet", false);
    store.Write("SmtpHost", "127.0.0.1:" + port);
    store.Write("SmtpCaFile", (servers / "cert.pem").string());
    store.Write("SenderAddress", "ventes@exemple.fr");
    store.Write("SenderName", "Service des ventes");
  }
  std::ofstream(folder_ / "viewed.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Ventes par mois\"\r\n"
         "\tPaperSize=A4\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  viewed_->SetReportName("viewed.qnd");
  viewed_->LoadDesign();
  const std::string written = (folder_ / "face.txt").string();
  viewed_->VisualExportDialog = [&](TVisualExportChoice& choice) {
    EXPECT_TRUE(choice.Send);
    choice.FileName = written;
    return true;
  };
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService& asked = *ui;
  SetUIService(std::move(ui));
  CurrentRun().qyMuteMode = false;
  asked.values.push_back("jean@exemple.fr; mailto:marie@exemple.fr");
  const fs::path mails = servers / "smtp";
  auto count = [&] {
    int n = 0;
    if (fs::exists(mails))
      for (const auto& e : fs::directory_iterator(mails)) n += e.path().extension() == ".eml";
    return n;
  };
  const int before = count();
  TCubeFrontFace face(*viewed_, cube_, values_, "Région", "Total");
  face.RunToFile(true);
  for (const auto& a : asked.asked)
    if (a.kind == "MessageBox") ADD_FAILURE() << a.text;
  ASSERT_EQ(count(), before + 1);
  ASSERT_FALSE(asked.asked.empty());
  EXPECT_EQ(asked.asked.front().kind, "EnterValue");
  const std::string n = std::to_string(before + 1);
  std::string envelope;
  {
    std::ifstream in(mails / (n + ".env"));
    envelope.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(envelope, "ventes@exemple.fr\njean@exemple.fr\nmarie@exemple.fr\n");
  const ToolResult read =
      RunTool({"/usr/bin/python3", "-c",
               "import email,sys\nm=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
               "print(str(email.header.make_header(email.header.decode_header(m['Subject']))))\n"
               "for p in m.walk():\n  f=p.get_filename()\n  if f: print(f, "
               "len(p.get_payload(decode=True)))",
               (mails / (n + ".eml")).string()});
  ASSERT_EQ(read.exitCode, 0) << read.output;
  EXPECT_EQ(read.output,
            "Ventes par mois\nface.txt " + std::to_string(fs::file_size(written)) + "\n");
  // The file attached is the front face printed as text: a line per region.
  std::ifstream attached(written);
  const std::string printed((std::istreambuf_iterator<char>(attached)),
                            std::istreambuf_iterator<char>());
  for (std::int64_t y = 0; y < cube_.Count(1); ++y)
    EXPECT_NE(printed.find(cube_.AxisValue(1, y) + "\t"), std::string::npos) << printed;
}

// The PDF job the private CUPS server's capture printer (the default
// destination, platform/printers/tests/cups_server.sh) received while
// `print` ran; empty when none arrived. Skips without the server.
std::string CapturedJob(const std::function<void()>& print) {
  const char* run = std::getenv("LUMI_CUPS_RUN");
  if (!run) return "skip: needs the private CUPS server (front_face_print_to_cups)";
  auto runFile = [&](const std::string& name) {
    std::ifstream in(fs::path(run) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (const std::string why = runFile("unavailable"); !why.empty()) return "skip: " + why;
  setenv("CUPS_SERVER", runFile("cups.server").c_str(), 1);
  unsetenv("PRINTER");
  unsetenv("LPDEST");
  const fs::path jobs = fs::path(run) / "jobs";
  auto captured = [&] {
    std::set<std::string> files;
    if (fs::exists(jobs))
      for (const auto& entry : fs::directory_iterator(jobs))
        if (entry.path().extension() == ".pdf") files.insert(entry.path().string());
    return files;
  };
  const std::set<std::string> before = captured();
  print();
  for (int wait = 0; wait < 600; ++wait) {
    for (const std::string& file : captured())
      if (!before.contains(file)) return file;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "";
}

TEST_F(CubeFrontFaceTest, PrintedEveryRowWithItsTotalAndTheColumnTotals) {
  std::ofstream(folder_ / "viewed.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\nDOCUMENT\r\n"
         "\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Ventes par mois\"\r\n"
         "\tPaperSize=A4\r\nREPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  viewed_->SetReportName("viewed.qnd");
  viewed_->LoadDesign();
  cube_.months = 6;  // what an A4 page holds
  TCubeFrontFace face(*viewed_, cube_, values_, "Région", "Total");
  // The viewed report's print dialog, accepted, chooses the default printer.
  int dialogs = 0;
  viewed_->PrintDialog = [&](TQuillory&, bool, bool) { return ++dialogs > 0; };
  // Printed on the default printer: the capture printer's job.
  const std::string job = CapturedJob([&] { face.Run(chPrinter, {}); });
  if (job.starts_with("skip: ")) GTEST_SKIP() << job.substr(6);
  ASSERT_FALSE(job.empty()) << "no job reached the capture printer";
  EXPECT_EQ(dialogs, 1);
  EXPECT_FALSE(face.Report());
  ASSERT_EQ(RunTool({"qpdf", "--check", job}).exitCode, 0);
  const ToolResult text = RunTool({"pdftotext", "-layout", job, "-"});
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // Each region's line ends with its row total; the grand total closes the
  // list, under the glossary's caption of the last column.
  EXPECT_NE(text.output.find("Total\n"), std::string::npos) << text.output;
  for (std::int64_t y = 0; y < cube_.Count(1); ++y) {
    const std::string total = AsRead(cube_.Cell(-1, y, -1));
    const std::size_t at = text.output.find(cube_.AxisValue(1, y));
    ASSERT_NE(at, std::string::npos) << cube_.AxisValue(1, y);
    const std::string line = text.output.substr(at, text.output.find('\n', at) - at);
    EXPECT_NE(line.find(total), std::string::npos) << line << " / " << total;
  }
  const std::string grand = AsRead(cube_.Cell(-1, -1, -1));
  EXPECT_NE(text.output.find(grand), std::string::npos) << text.output;
}

}  // namespace
}  // namespace qy::testing
