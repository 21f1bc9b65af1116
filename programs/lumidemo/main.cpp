// Runs the suite on the demo folder: starts the program's environment from the
// suite folder (configuration, language library, connector libraries, working
// log), registers the demo's text-file database, opens a grouped query with a
// parameter as a dataset and prints its rows, with two columns computed row by
// row by formulas over the dataset's fields; then runs the demo's report
// files through the report component to PDF, CSV and HTML files in demo/out/,
// or prints them on a CUPS printer.
//
//   lumidemo [DEMO_FOLDER [FROM TO]] [NAME=VALUE]... [--printer=NAME
//            [--copies=N] [--pages=FROM-TO] [--parity=odd|even]] [--driver=NAME.bpr]
//
// --driver prints each report in text mode on the fast printer through
// that driver of the suite's "BriskPrinter" folder (File.bpr writes a
// file): demo/out/<report>.txt.
// --printer prints each report on that printer (a name, a prefix of one, or
// a position in the list of printers) instead of writing the files, with
// the copies, the page range and the pages of one parity asked for.
// FROM and TO (dd/mm/yyyy) give the period of the reports' parameters "Du"
// and "Au" (default: 2024's first half); each NAME=VALUE gives a report
// parameter its value, as a user would type it (it may also set "Du" or "Au").
// A period that does not read, or ends before it starts, stops with its
// numbered message and the usage line (exit 2). Errors print as "[number] text".
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "env/data_params.h"
#include "env/db_fields.h"
#include "env/dictionary/QyRepository.h"
#include "env/formula/custom_formula.h"
#include "env/formula/dataset_data_objects.h"
#include "env/formula/environment_functions.h"
#include "env/real_dataset.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/config.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/app_info.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/utf8.h"
#include "programs/lumidemo/build_reports.h"
#ifdef LUMI_DEMO_WIZARD
#include "programs/lumidemo/wizard_demo.h"
#endif
#include "report/run/quillory.h"

namespace fs = std::filesystem;

namespace {

// The suite folder's configuration names the suite folder; the start-up
// fills in the rest (languages, connectors) on the first run.
void EnsureConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  // None for an installation whose configuration is in the machine's store:
  // the file would hide it.
  if (fs::exists(ini) || !qy::InstallationMachineValue("Path").empty()) return;
  std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\n";
}

std::string Cell(const std::string& text, int width, bool right) {
  const int pad = std::max(0, width - int(qy::utf8::Length(text)));
  return right ? std::string(std::size_t(pad), ' ') + text
               : text + std::string(std::size_t(pad), ' ');
}

// Sales by region and category over the demo database, through TextFileFeed,
// with the amount including tax and a level computed by formulas.
int RunDemoQuery(const std::string& dataFolder) {
  using namespace qy;
  TRealDataset dataset;
  dataset.SetConnectorName("TextFile");
  dataset.RegisterDatabase("Demo", dataFolder, "", "", false);
  dataset.DoLogin("TextFile", "Demo", nullptr);
  const std::string sql =
      "SELECT customers.Region, products.Categorie, COUNT(orders.Id) AS Commandes, "
      "SUM(orders.Quantite) AS Articles, SUM(orders.Montant) AS Montant "
      "FROM orders, customers, products "
      "WHERE orders.Client = customers.Id AND orders.Produit = products.Id AND orders.Quantite >= "
      ":Minimum "
      "GROUP BY customers.Region, products.Categorie HAVING SUM(orders.Montant) > 2000 "
      "ORDER BY customers.Region, products.Categorie";
  dataset.SetSqlText(sql);
  dataset.ParamByName("Minimum").SetAsInteger(2);
  std::cout << "\n" << sql << "\n  :Minimum = 2\n";
  dataset.Open();

  TDatasetDataObjects objects(dataset);
  struct Computed {
    const char* title;
    const char* text;
    TCustomFormula formula;
  } computed[] = {{"TTC", "Round(Montant * 1.2, 2)", {}},
                  {"Niveau", "If(Montant / Commandes > 60, \"haut\", \"courant\")", {}}};
  for (Computed& c : computed) {
    c.formula.Fields = &objects;
    c.formula.SetText(c.text);
    std::cout << "  " << c.title << " = " << c.text << "\n";
  }
  std::cout << "\n";

  const int widths[] = {28, 12, 10, 9, 11, 11, 8};
  int column = 0;
  for (int i = 0; i < dataset.GetFieldCount(); ++i, ++column)
    std::cout << Cell(dataset.GetFields(i).Name, widths[column], column >= 2) << " ";
  for (const Computed& c : computed) {
    std::cout << Cell(c.title, widths[column], column == 5) << " ";
    ++column;
  }
  std::cout << "\n";

  int rows = 0;
  for (dataset.First(); !dataset.GetEOF(); dataset.Next(), ++rows) {
    column = 0;
    for (int i = 0; i < dataset.GetFieldCount(); ++i, ++column) {
      TDbField& field = dataset.GetFields(i);
      const std::string text =
          field.DataType == dtFloat ? field.AsFormatted("0.00") : field.GetAsString();
      std::cout << Cell(text, widths[column], column >= 2) << " ";
    }
    std::cout << Cell(FormatNum("0.00", computed[0].formula.AsFloat(), dataset.Formats),
                      widths[column++], true)
              << " ";
    std::cout << Cell(computed[1].formula.AsString(), widths[column++], false) << " ";
    std::cout << "\n";
  }
  std::cout << rows << " rows\n";
  dataset.Close();
  return rows;
}

// The period the reports' parameters "Du" and "Au" give, from dd/mm/yyyy texts:
// 26 for a text that is no date, 9300 for an end before the start.
struct Period {
  qy::TDateTime from, to;
};

Period ReadPeriod(const std::string& from, const std::string& to) {
  using namespace qy;
  const Period period{QyStrToDateTime(from, true), QyStrToDateTime(to, true)};
  if (period.to < period.from) RaiseError(Msg::RangeError, from + " - " + to);
  return period;
}

// An error's text as a terminal shows it: control characters and bytes that
// are no UTF-8 (a binary file's name or content) as \xNN, C1 controls as \u00NN.
std::string Printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + length > text.size() ||
        (c >= 0x80 && !qy::utf8::IsValid(std::string_view(text).substr(i, length))))
      length = 0;
    static const char kHex[] = "0123456789abcdef";
    if (length == 0 || (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
      ++i;
      continue;
    }
    // The C1 control characters (U+0080 to U+009F) show nothing either.
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      const auto code = static_cast<unsigned char>(text[i + 1]);
      out += std::string("\\u00") + kHex[code >> 4] + kHex[code & 15];
      i += 2;
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
  return out;
}

constexpr const char* kUsage =
    "usage: lumidemo [DEMO_FOLDER [FROM TO]] [NAME=VALUE]... [--printer=NAME [--copies=N]\n"
    "                [--pages=FROM-TO] [--parity=odd|even]] [--warehouse=FOLDER]\n"
    "                (dates as dd/mm/yyyy)\n"
    "       lumidemo DEMO_FOLDER --driver=NAME.bpr   (text mode, demo/out/*.txt)\n"
    "       lumidemo DEMO_FOLDER merge [PRINTER]\n"
    "       lumidemo DEMO_FOLDER build list|forms|labels|envelopes|invoices|assembly|all\n"
    "       lumidemo wizard FILE.qnd";

// The command line: the positional words (DEMO_FOLDER, FROM, TO) and the
// parameter values given as NAME=VALUE, NAME made of letters, digits and "_".
struct DemoArguments {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> params;
  // "--name=value" options: printer, copies, pages, parity, driver.
  std::vector<std::pair<std::string, std::string>> options;
  std::string Option(const std::string& name) const {
    for (const auto& [n, v] : options)
      if (n == name) return v;
    return {};
  }
};

DemoArguments ReadDemoArguments(int argc, char** argv) {
  DemoArguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto equal = arg.find('=');
    if (arg.starts_with("--") && equal != std::string::npos) {
      args.options.emplace_back(arg.substr(2, equal - 2), arg.substr(equal + 1));
      continue;
    }
    const bool named = equal != std::string::npos && equal > 0 &&
                       std::all_of(arg.begin(), arg.begin() + std::ptrdiff_t(equal),
                                   [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (named) {
      args.params.emplace_back(arg.substr(0, equal), arg.substr(equal + 1));
    } else {
      args.words.push_back(arg);
    }
  }
  return args;
}

// The print settings of the command line given to a report.
void SetPrintOptions(qy::TQuillory& report, const DemoArguments& args) {
  using namespace qy;
  report.SetChannel(chPrinter);
  report.WantPrintDialog = false;
  report.SetPrinterName(args.Option("printer"));
  if (const std::string copies = args.Option("copies"); !copies.empty())
    report.SetCopies(std::stoi(copies));
  if (const std::string pages = args.Option("pages"); !pages.empty()) {
    const auto dash = pages.find('-');
    report.SetStartPage(std::stoi(pages.substr(0, dash)));
    if (dash != std::string::npos) report.SetEndPage(std::stoi(pages.substr(dash + 1)));
  }
  const std::string parity = args.Option("parity");
  report.PageParity = parity == "odd" ? paOdd : parity == "even" ? paEven : paAll;
}

// A folder of the text-file connector is described by the definition file
// named after it: a new warehouse folder takes the demo database's
// conventions (separators, date and number formats, header line).
void DescribeWarehouseFolder(const std::string& folder, const std::string& demoFolder) {
  fs::create_directories(folder);
  const fs::path definition =
      fs::path(folder) / (fs::absolute(folder).lexically_normal().filename().string() + ".cvn");
  if (fs::exists(definition)) return;
  std::ifstream demo(fs::path(demoFolder) / "data" / "Demo.cvn", std::ios::binary);
  std::ofstream out(definition, std::ios::binary);
  std::string line;
  for (bool first = true; std::getline(demo, line); first = false) {
    if (!first && line.starts_with("[")) break;
    out << line << "\n";
  }
}

// Runs each report file of the demo folder to PDF, CSV, RTF, XLSX, DOCX,
// HTML (one file, and one file a page) and XML in demo/out/, printing each
// written file and the pages the run laid out; with a printer, prints each
// report there instead. With --warehouse, each report's data also becomes a
// table of that folder.
void RunDemoReports(const std::string& demoFolder, qy::TEnvironment& env, const Period& period,
                    const DemoArguments& args) {
  const auto& params = args.params;
  using namespace qy;
  TRepository repository(env);
  repository.Open();
  const std::string out = paths::Join(demoFolder, "out");
  std::vector<std::string> reports;
  for (const auto& entry : fs::directory_iterator(demoFolder))
    if (entry.path().extension() == ".qnd") reports.push_back(entry.path().filename().string());
  std::sort(reports.begin(), reports.end());
  std::cout << "\nPeriod: " << QyDateToStr(period.from) << " - " << QyDateToStr(period.to) << "\n";
  for (const auto& [param, value] : params) std::cout << param << " = " << value << "\n";
  for (const std::string& name : reports) {
    const struct {
      TOutputChannel channel;
      const char* extension;
      std::vector<std::string> options;
    } outputs[] = {{chPDF, ".pdf", {"EmbedFonts=1", "NonEmbeddedFonts=Symbol"}},
                   {chText, ".csv", {"Separator=Semicolon", "Header=Names"}},
                   {chRTF, ".rtf", {}},
                   {chMS_Excel, ".xlsx", {"Header=Names"}},
                   {chMS_Word, ".docx", {"Header=Names"}},
                   // One HTML file, and one a page with a navigator at the
                   // top and the bottom (<name>_Page1.htm and on).
                   {chHTML, ".htm", {}},
                   {chHTML, ".htm", {"MultiPage=1", "Navigator=3"}},
                   // A paged archive, the sales' archive as a program that
                   // shows itself (SalesByRegion.exe), and a JPEG image a page
                   // (<name> Page 1.jpg and on).
                   {chArchive, ".rsl", {}},
                   {chArchive, ".exe", {"Standalone=1"}},
                   {chImage, ".jpg", {}},
                   // The printed rows as the table of an XML data file.
                   {chXML, ".xml", {}},
                   {chPrinter, "", {}},
                   {chBriskPrinter, ".txt", {}}};
    const bool printing = !args.Option("printer").empty();
    const std::string driver = args.Option("driver");
    auto prepare = [&](TQuillory& report) {
      report.Repository = &repository;
      report.ReportDir = demoFolder;
      report.SetReportName(name);
      // A report whose query asks for the period takes it from these.
      report.CommonParams().ParamByName("Du").SetAsDateTime(period.from);
      report.CommonParams().ParamByName("Au").SetAsDateTime(period.to);
      for (const auto& [param, value] : params)
        report.CommonParams().ParamByName(param).SetValue(value);
    };
    // --warehouse=FOLDER: the report's data as a table of that folder, a
    // database of the text-file connector, named after the report.
    if (const std::string folder = args.Option("warehouse");
        !folder.empty() && !printing && driver.empty()) {
      const std::string table = fs::path(name).stem().string();
      DescribeWarehouseFolder(folder, demoFolder);
      TQuillory report(nullptr);
      prepare(report);
      report.SetChannel(chDataWarehouse);
      report.ChannelParams = {"Database=" + fs::absolute(folder).string(), "FileName=" + table};
      report.RunReport();
      std::cout << table << ": data warehouse table in " << folder << "\n";
    }
    for (const auto& output : outputs) {
      // One report is enough to show a self-displaying program; a build
      // without windows has no viewer to put in front of the archive.
      if (ValueOf(output.options, "Standalone") == "1" &&
          (name != "SalesByRegion.qnd" || !FileExists(env.BinPath() + "slidereel.dat")))
        continue;
      if (!driver.empty()
              ? output.channel != chBriskPrinter
              : printing != (output.channel == chPrinter) || output.channel == chBriskPrinter)
        continue;
      TQuillory report(nullptr);
      prepare(report);
      report.SetChannel(output.channel);
      report.ChannelParams = output.options;
      if (printing) {
        SetPrintOptions(report, args);
      } else if (!driver.empty()) {
        // The fast printer's file driver needs no printer of the system.
        report.PrinterInstalled = [] { return true; };
        report.WantPrintDialog = false;
        report.ChannelParams.push_back("Printer=" + driver);
      }
      if (!printing)
        report.ChannelParams.push_back(
            "FileName=" +
            paths::Join(out, fs::path(name).replace_extension(output.extension).string()));
      std::int32_t pages = 0;
      report.OnEnd = [&] { pages = report.CurrentDevice()->PagesStarted; };
      report.RunReport();
      if (!driver.empty()) {
        std::cout << ValueOf(report.ChannelParams, "FileName") << ": " << pages << " pages\n";
        continue;
      }
      if (printing)
        std::cout << name << ": printed on " << report.PrinterName() << ", " << pages << " pages\n";
      if (report.ExportedFiles.size() > 1) {
        // A file a page: the first one names them.
        std::cout << report.ExportedFiles.front() << ": " << pages << " pages, a file each\n";
        continue;
      }
      for (const std::string& file : report.ExportedFiles) {
        std::cout << file;
        if (output.channel != chText && output.channel != chXML)
          std::cout << ": " << pages << " pages";
        std::cout << "\n";
      }
    }
  }
}

// Merges the invoices into the Word letter of the demo folder: one document
// per invoice, each printed as a job of its own on `printer` (empty: the
// default destination).
void MergeDemoInvoices(const std::string& demoFolder, qy::TEnvironment& env,
                       const std::string& printer) {
  using namespace qy;
  TRepository repository(env);
  repository.Open();
  TQuillory report(nullptr);
  report.Repository = &repository;
  report.ReportDir = demoFolder;
  report.SetReportName("Invoices.qnd");
  report.SetChannel(chMS_MailMerge);
  report.ChannelParams = {"FileName=" + paths::Join(demoFolder, "InvoiceLetter.docx"),
                          "Block=GroupFooter1", "Printer=" + printer};
  report.RunReport();
  std::cout << "Invoices merged, one job per invoice sent to "
            << (printer.empty() ? std::string("the default printer") : printer) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy;
  const DemoArguments args = ReadDemoArguments(argc, argv);
  const std::vector<std::string>& words = args.words;
  if (words.size() > 3) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  if (words.size() == 2 && words[0] == "wizard") {
    // The demo folder is the one whose data the report's folder sits beside
    // (demo/out/Orders.qnd), else ./demo.
    const fs::path report = fs::absolute(words[1]);
    const fs::path beside = report.parent_path().parent_path();
    const std::string demo =
        fs::exists(beside / "data" / "Demo.cvn") ? beside.string() : fs::absolute("demo").string();
#ifdef LUMI_DEMO_WIZARD
    SetApplicationTitle("Quillory");
    EnsureConfiguration(paths::FolderOf(paths::FolderOf(ProgramFileName())));
    return RunDemoWizard(demo, report.string(), argc, argv);
#else
    (void)demo;
    std::cerr << "This build has no windows: the wizard is not in it.\n";
    return 2;
#endif
  }
  const std::string demoFolder = fs::absolute(!words.empty() ? words[0] : "demo").string();
  // "merge [PRINTER]" prints the invoice letters instead of the reports;
  // "build STYLE" generates a report of that style instead.
  const bool merge = words.size() > 1 && words[1] == "merge";
  const bool build = words.size() > 1 && words[1] == "build";
  if (build && (words.size() != 3 || !IsBuildStyle(words[2]))) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  // A start without its end is read all the same, to say what is wrong with it.
  const std::string from = words.size() > 1 && !merge && !build ? words[1] : "01/01/2024",
                    to = merge || build     ? "30/06/2024"
                         : words.size() > 2 ? words[2]
                         : words.size() > 1 ? ""
                                            : "30/06/2024";
  const std::string suiteFolder = paths::FolderOf(paths::FolderOf(ProgramFileName()));

  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode =
      true;  // a batch run: no box is ever shown, questions take their defaults
  try {
    EnsureConfiguration(suiteFolder);
    TProgramEnvironment env;
    Period period;
    try {
      period = ReadPeriod(from, to);
    } catch (const ECorvalenError& e) {
      std::cerr << "[" << e.Number() << "] " << Printable(e.what()) << "\n" << kUsage << "\n";
      return 2;
    }
    fs::create_directories(paths::Join(demoFolder, "out"));
    // What runs killed before left in demo/out goes before this one writes.
    RemoveStaleTemporariesIn(paths::Join(demoFolder, "out"));
    LoadEnvironmentFunctions(*env);
    std::cout << "Suite folder: " << env->GetPath() << "\n"
              << "Language: " << env->GetUserLanguage() << " ("
              << StandardLanguageDescription(LangStr(Msg::LanguageCode), true) << ")\n"
              << "Connectors:";
    for (int i = 0; i < env->Connectors.Count(); ++i)
      std::cout << " " << env->Connectors.Item(i).Name;
    std::cout << "\n";
    if (merge) {
      // The letter's data comes from the demo database, registered here
      // too so that a merge needs no earlier run.
      TRealDataset demoData;
      demoData.SetConnectorName("TextFile");
      demoData.RegisterDatabase("Demo", paths::Join(demoFolder, "data"), "", "", false);
      MergeDemoInvoices(demoFolder, *env, words.size() > 2 ? words[2] : std::string());
      return 0;
    }
    if (build) {
      BuildDemoReports(demoFolder, *env, words[2], {period.from, period.to});
      return 0;
    }
    RunDemoQuery(paths::Join(demoFolder, "data"));
    RunDemoReports(demoFolder, *env, period, args);
    if (LogActive()) std::cout << "Working log: " << Process().qyWorkingLogFileName << "\n";
  } catch (const ECorvalenError& e) {
    std::cout << "Demo failed: [" << e.Number() << "] " << Printable(e.what()) << "\n";
    LogError(e.what());
    return 1;
  }
  return 0;
}
