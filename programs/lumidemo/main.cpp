// Runs the suite on the demo folder: starts the program's environment from the
// suite folder (configuration, language library, connector libraries, working
// log), registers the demo's text-file database, opens a grouped query with a
// parameter as a dataset and prints its rows, with two columns computed row by
// row by formulas over the dataset's fields; then runs the demo's report
// files through the report component to PDF and CSV files in demo/out/.
//
//   lumidemo [DEMO_FOLDER [FROM TO]] [NAME=VALUE]...
//
// FROM and TO (dd/mm/yyyy) give the period of the reports' parameters "Du"
// and "Au" (default: 2024's first half); each NAME=VALUE gives a report
// parameter its value, as a user would type it (it may also set "Du" or "Au").
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "env/data_params.h"
#include "env/formula/custom_formula.h"
#include "env/formula/dataset_data_objects.h"
#include "env/formula/environment_functions.h"
#include "env/db_fields.h"
#include "env/dictionary/QyRepository.h"
#include "env/real_dataset.h"
#include "env/startup.h"
#include "lib/QyLib.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/app_info.h"
#include "platform/paths.h"
#include "platform/utf8.h"
#include "report/run/quillory.h"

namespace fs = std::filesystem;

namespace {

// The suite folder's configuration names the suite folder; the start-up
// fills in the rest (languages, connectors) on the first run.
void EnsureConfiguration(const std::string& suiteFolder) {
  const fs::path ini = fs::path(suiteFolder) / "bin" / "Lumidesk.ini";
  if (fs::exists(ini)) return;
  std::ofstream(ini) << "[General]\nPath=" << suiteFolder << "/\nWorkingLog=1\n";
}

std::string Cell(const std::string& text, int width, bool right) {
  const int pad = std::max(0, width - int(qy::utf8::Length(text)));
  return right ? std::string(std::size_t(pad), ' ') + text : text + std::string(std::size_t(pad), ' ');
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
      "WHERE orders.Client = customers.Id AND orders.Produit = products.Id AND orders.Quantite >= :Minimum "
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
      const std::string text = field.DataType == dtFloat ? field.AsFormatted("0.00") : field.GetAsString();
      std::cout << Cell(text, widths[column], column >= 2) << " ";
    }
    std::cout << Cell(FormatNum("0.00", computed[0].formula.AsFloat(), dataset.Formats), widths[column++], true)
              << " ";
    std::cout << Cell(computed[1].formula.AsString(), widths[column++], false) << " ";
    std::cout << "\n";
  }
  std::cout << rows << " rows\n";
  dataset.Close();
  return rows;
}

// The period the reports' parameters "Du" and "Au" give, from dd/mm/yyyy texts.
struct Period {
  qy::TDateTime from, to;
};

Period ReadPeriod(const std::string& from, const std::string& to) {
  return {qy::QyStrToDateTime(from, true), qy::QyStrToDateTime(to, true)};
}

// The command line: the positional words (DEMO_FOLDER, FROM, TO) and the
// parameter values given as NAME=VALUE, NAME made of letters, digits and "_".
struct DemoArguments {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> params;
};

DemoArguments ReadDemoArguments(int argc, char** argv) {
  DemoArguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto equal = arg.find('=');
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

// Runs each report file of the demo folder to PDF, CSV, RTF, XLSX and DOCX in demo/out/,
// printing each written file and the pages the run laid out.
void RunDemoReports(const std::string& demoFolder, qy::TEnvironment& env, const Period& period,
                    const std::vector<std::pair<std::string, std::string>>& params) {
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
                   {chMS_Word, ".docx", {"Header=Names"}}};
    for (const auto& output : outputs) {
      TQuillory report(nullptr);
      report.Repository = &repository;
      report.ReportDir = demoFolder;
      report.SetReportName(name);
      // A report whose query asks for the period takes it from these.
      report.CommonParams().ParamByName("Du").SetAsDateTime(period.from);
      report.CommonParams().ParamByName("Au").SetAsDateTime(period.to);
      for (const auto& [param, value] : params) report.CommonParams().ParamByName(param).SetValue(value);
      report.SetChannel(output.channel);
      report.ChannelParams = output.options;
      report.ChannelParams.push_back("FileName=" +
                                     paths::Join(out, fs::path(name).replace_extension(output.extension).string()));
      std::int32_t pages = 0;
      report.OnEnd = [&] { pages = report.CurrentDevice()->PagesStarted; };
      report.RunReport();
      for (const std::string& file : report.ExportedFiles) {
        std::cout << file;
        if (output.channel == chPDF) std::cout << ": " << pages << " pages";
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
  const std::string demoFolder = fs::absolute(!words.empty() ? words[0] : "demo").string();
  const std::string from = words.size() > 2 ? words[1] : "01/01/2024", to = words.size() > 2 ? words[2] : "30/06/2024";
  const std::string suiteFolder = paths::FolderOf(paths::FolderOf(ProgramFileName()));
  fs::create_directories(paths::Join(demoFolder, "out"));

  SetApplicationTitle("Quillory");
  CurrentRun().qyMuteMode = true;  // a batch run: no box is ever shown, questions take their defaults
  try {
    EnsureConfiguration(suiteFolder);
    TProgramEnvironment env;
    LoadEnvironmentFunctions(*env);
    std::cout << "Suite folder: " << env->GetPath() << "\n"
              << "Language: " << env->GetUserLanguage() << " ("
              << StandardLanguageDescription(LangStr(Msg::LanguageCode), true) << ")\n"
              << "Connectors:";
    for (int i = 0; i < env->Connectors.Count(); ++i) std::cout << " " << env->Connectors.Item(i).Name;
    std::cout << "\n";
    for (int number : {Msg::FileNotFound, Msg::CantOpenFile, Msg::ProcessAborted})
      std::cout << "[" << number << "] " << MakeMsg(number, "demo", ".", false) << "\n";
    if (words.size() > 1 && words[1] == "merge") {
      MergeDemoInvoices(demoFolder, *env, words.size() > 2 ? words[2] : std::string());
      return 0;
    }
    RunDemoQuery(paths::Join(demoFolder, "data"));
    RunDemoReports(demoFolder, *env, ReadPeriod(from, to), args.params);
    std::cout << "Working log: " << Process().qyWorkingLogFileName << "\n";
  } catch (const ECorvalenError& e) {
    std::cout << "Demo failed: " << e.what() << "\n";
    LogError(e.what());
    return 1;
  }
  return 0;
}
