// A report file over a text database runs to PDF and to CSV: the PDF's text
// shows every row and each group's total (the totals equal sqlite3's sums
// of the same CSV file), the CSV file reads back with Python's csv module as
// the rows of the data, under a header line of the detail fields' names.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/fonts/font_service.h"
#include "platform/text.h"
#include "report/run/quillory.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

const char* const kSales =
    "Region;Name;Amount:Float\r\nNorth;Lille shop;12.5\r\nSouth;Nice port;7.25\r\nNorth;Rouen "
    "dock;30\r\n"
    "East;Metz hall;4.75\r\nSouth;Arles yard;100.5\r\nNorth;Amiens mill;2.25\r\n";

const char* const kSalesByRegion =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales by region\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n\tPen=Black, Solid\r\n\tBrush=White, "
    "Clear\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=1, Asc\r\n"
    "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, "
    "Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n\t\t\tGroupLevel=1\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tX=5\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=12\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n"
    "\tBlock=GroupFooter1\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Total, Float, Calc, PrecalcSum, Amount, "
    "1\r\n\t\t\tX=12\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// The same list with the shop's address: a value with quotes and the
// separator, and one over two lines made by a formula.
const char* const kAddresses =
    "Region;Name;Street\r\nNorth;\"Le \"\"Grand\"\" quai; nord\";1, rue Haute\r\nSouth;Nice "
    "port;2, quai Bas\r\n";

const char* const kAddressList =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Shops\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, "
    "0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset="
    "Addresses\r\n"
    "\tField=Region, String, Data, Addresses, Region\r\n\t\tStatus=Selected, "
    "Visible\r\n\t\tSort=0, Asc\r\n"
    "\tField=Name, String, Data, Addresses, Name\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Street, String, Data, Addresses, Street\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=1\r\n"
    "\t\tField=Shop, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Address, String, Calc, Formula\r\n\t\t\tFormula=\"(Street + CRLF + Region)\"\r\n"
    "\t\t\tX=6\r\n\t\t\tWidth=6\r\n\t\t\tHeight=1\r\n";

// The shops as SQL constants of their database (a query text a formula
// builds): quotes inside are doubled.
const char* const kSqlConstants =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Shops\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, "
    "0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Orders\r\n"
    "\tField=Name, String, Data, Orders, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Day, DateTime, Data, Orders, Day\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Shop, String, Calc, Formula\r\n\t\t\tFormula=\"(SqlQuotes(Name + Char(34)))\"\r\n"
    "\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Since, String, Calc, Formula\r\n\t\t\tFormula=\"(SqlDate(Day))\"\r\n"
    "\t\t\tX=6\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n";

// The four greatest sales and what their truncation kept: a truncated
// result's figures.
const char* const kTopSales =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Top\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, "
    "0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
    "\tTruncate=Count, 4, 0\r\n"
    "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Desc\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Kept, Float, Calc, Formula\r\n"
    "\t\t\tFormula=\"(TruncateInfo(0) * 100 + TruncateInfo(1) * 10 + "
    "DatasetLimitationInfo(2))\"\r\n"
    "\t\t\tX=6\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n";

// Queries of formulas: the report's start publishes the first great order
// as common parameters; each row looks its shop's order up.
const char* const kLookups =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Lookups\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, "
    "0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=1, Asc\r\n"
    "REPORT\r\n"
    "\tBlock=GroupHeader0\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tAction=\"(SqlExec(\"Top\", \"\", \"\", \"SELECT Name, Amount FROM Orders WHERE Amount > "
    "20\"))\"\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=1\r\n\t\t\tHeight=0.5\r\n"
    "\t\t\tGroupLevel=1\r\n\t\t\tVisible=\"0\"\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tX=1\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Ordered, Float, Calc, Formula\r\n"
    "\t\t\tFormula=\"(SqlLookUp(\"SELECT Amount FROM Orders WHERE Name = \" + "
    "SqlQuotes(Name)))\"\r\n"
    "\t\t\tX=6\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Top, String, Calc, Formula\r\n"
    "\t\t\tFormula=\"(StrParam(\"Top_Name\") + \" \" + NumToStr(NumParam(\"Top_Amount\")))\"\r\n"
    "\t\t\tX=9\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n";

// The sales with their tax: a detail formula reads another field of its
// block, a footer formula reads the footer's total.
const char* const kSalesWithTax =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales with tax\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=1, Asc\r\n"
    "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, "
    "Region\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n\t\t\tGroupLevel=1\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tX=3\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=TVA, Float, Calc, Formula\r\n\t\t\tFormula=\"(Round(Amount * 0.2, 2))\"\r\n"
    "\t\t\tX=12\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=TTC, Float, Calc, Formula\r\n\t\t\tFormula=\"(Amount + TVA)\"\r\n"
    "\t\t\tX=16\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\tBlock=GroupFooter1\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=TotalHT, Float, Calc, PrecalcSum, Amount, "
    "1\r\n\t\t\tX=8\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=TotalTTC, Float, Calc, Formula\r\n\t\t\tFormula=\"(TotalHT * 1.2)\"\r\n"
    "\t\t\tX=16\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n";

// Sales by region and year, laid out as a crosstab: one column per year,
// the region's total at the end of its line, and under the lines each
// year's total and the grand total. Six years of 4 cm do not fit across an
// A4 page; lines 10 cm high put the last region on a second page.
const char* const kYearSales =
    "Region;Year;Amount:Float\r\nNorth;2019;12.5\r\nSouth;2019;7.25\r\nEast;2019;3\r\nNorth;2020;"
    "30\r\n"
    "South;2020;1.5\r\nEast;2020;4.75\r\nNorth;2021;2.25\r\nNorth;2021;8\r\nSouth;2021;100.5\r\n"
    "East;2021;6\r\nNorth;2022;11\r\nSouth;2022;9.75\r\nEast;2022;20\r\nEast;2022;0.5\r\nNorth;"
    "2023;5\r\n"
    "South;2023;40\r\nEast;2023;2.5\r\nNorth;2024;70.25\r\nSouth;2024;3.5\r\nEast;2024;15\r\n";

const char* const kYearCrosstab =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales by year\"\r\n\tPaperSize=A4\r\n"
    "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n\tBottomMargin=1\r\n"
    "\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset="
    "YearSales\r\n"
    "\tField=Region, String, Data, YearSales, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Year, String, Data, YearSales, Year\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, YearSales, Amount\r\n\t\tStatus=Selected, Visible, Totalized\r\n"
    "\t\tSummary=Sum\r\n"
    "\tKey=Region\r\n\tKey=Year\r\n\t\tCrossTab=Standard\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tHeight=10\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Sales, Float, Data, "
    "Amount:\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n\t\t\tLink=Left, Region\r\n"
    "\t\tField=Total, Float, Data, Amount\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n\t\t\tLink=Left, "
    "Sales\r\n"
    "\tBlock=GroupFooter0\r\n\t\tHeight=0.5\r\n"
    "\t\tField=YearTotal, Float, Calc, Sum, Sales, 0\r\n\t\t\tHeight=0.5\r\n\t\t\tMasters=Sales, "
    "Sales\r\n"
    "\t\tField=GrandTotal, Float, Calc, Sum, Total, 0\r\n\t\t\tHeight=0.5\r\n\t\t\tMasters=Total, "
    "Total\r\n";

// The sales with the region printed once per region (DistinctValues).
const char* const kDistinctRegions =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Regions\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, "
    "0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Sales, Region\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\tField=Name, String, Data, Sales, Name\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=1, Asc\r\n"
    "\tField=Amount, Float, Data, Sales, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\t\tDistinctValues=1\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tX=5\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=12\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// Orders of a period: the query reads the report's parameters "Du" and
// "Au", the fields' formulas name them and list them, and so does a
// calculated field of the data.
const char* const kOrders =
    "Name;Amount:Float;Day:DateTime\r\nLille shop;12.5;03/01/2024\r\nNice port;7.25;15/02/2024\r\n"
    "Rouen dock;30;20/03/2024\r\nMetz hall;4.75;02/04/2024\r\n";

const char* const kPeriodOrders =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
    "\tParameter=Du, DateTime\r\n\t\tDescription=FR, \"Date de début\"\r\n"
    "\tParameter=Au, DateTime\r\n\t\tDescription=FR, \"Au\"\r\n"
    "\tParameter=Titre, String\r\n\t\tDescription=FR, \"Titre du rapport\"\r\n"
    "DOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=FR\r\n\tTitle=FR, "
    "\"Commandes\"\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins=0, 0\r\n"
    "\tFont=Arial, 10, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset=Orders\r\n"
    "\tField=Name, String, Data, Orders, Name\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Day, DateTime, Data, Orders, Day\r\n\t\tStatus=Selected, Visible\r\n\t\tSort=0, "
    "Asc\r\n"
    "\t\tFilter=BETWEEN, Param, Du, Au\r\n"
    "\tField=Since, Float, Calc, Formula\r\n\t\tStatus=Selected, Visible\r\n\t\tFormula=\"(Day - "
    ":Du)\"\r\n"
    "REPORT\r\n"
    "\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=1\r\n"
    "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Period, String, Calc, Formula\r\n"
    "\t\t\tFormula=\"(StrParam(\"Du\") + \" - \" + StrParam(\"au\"))\"\r\n"
    "\t\t\tX=4\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Left, Float, Calc, Formula\r\n\t\t\tFormula=\"(:Au - Day)\"\r\n"
    "\t\t\tX=9\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Values, String, Calc, Formula\r\n\t\t\tFormula=\"(ParamValues)\"\r\n"
    "\t\t\tX=11\r\n\t\t\tWidth=6\r\n\t\t\tHeight=1\r\n"
    "\t\tField=Since, Float, Data, Since\r\n\t\t\tX=17\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n";

// Orders from a minimum amount: the report's parameter "Minimum", with the
// entry lines `entry`, filters the rows; only the names are printed.
std::string MinimumOrders(const std::string& entry) {
  return "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
         "\tParameter=Minimum, Float\r\n\t\tDescription=FR, \"Montant minimum\"\r\n" +
         entry +
         "DOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tPaperSize=A4\r\n\tDefaultFieldMargins="
         "0, 0\r\n"
         "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Shop\r\n\tDataset="
         "Orders\r\n"
         "\tField=Name, String, Data, Orders, Name\r\n\t\tStatus=Selected, Visible\r\n"
         "\tField=Amount, Float, Data, Orders, Amount\r\n\t\tStatus=Selected, "
         "Visible\r\n\t\tSort=0, Asc\r\n"
         "\t\tFilter=>=, Param, Minimum\r\n"
         "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
         "\t\tField=Name, String, Data, Name\r\n\t\t\tWidth=6\r\n\t\t\tHeight=0.5\r\n";
}

class ReportToFiles : public DictionaryTest {
 protected:
  void SetUp() override {
    // The process's font service reads the system's font configuration
    // before the fixture points the user folders (XDG_CONFIG_HOME) at its
    // scratch folder: fontconfig leaks while parsing under that setting.
    fonts::FontService::Instance();
    DictionaryTest::SetUp();
    // The connectors find the language library in the suite folder.
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "lang", suite_ / "lang");
    MakeShop({{"Sales", kSales},
              {"Addresses", kAddresses},
              {"YearSales", kYearSales},
              {"Orders", kOrders}});
    repository_->Open();
    // A program has chosen its language at start.
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.SetCurrentLanguage("fr");
    repository_->SetReportLanguage("fr");
    std::ofstream(folder_ / "sales.qnd", std::ios::binary) << kSalesByRegion;
    std::ofstream(folder_ / "addresses.qnd", std::ios::binary) << kAddressList;
    std::ofstream(folder_ / "tax.qnd", std::ios::binary) << kSalesWithTax;
    std::ofstream(folder_ / "years.qnd", std::ios::binary) << kYearCrosstab;
    std::ofstream(folder_ / "distinct.qnd", std::ios::binary) << kDistinctRegions;
    std::ofstream(folder_ / "period.qnd", std::ios::binary) << kPeriodOrders;
    std::ofstream(folder_ / "constants.qnd", std::ios::binary) << kSqlConstants;
    std::ofstream(folder_ / "top.qnd", std::ios::binary) << kTopSales;
    std::ofstream(folder_ / "lookups.qnd", std::ios::binary) << kLookups;
    report_ = std::make_unique<TQuillory>(nullptr);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("sales.qnd");
  }
  void TearDown() override {
    report_.reset();  // the engine's datasets go back before the libraries unload
    DictionaryTest::TearDown();
  }
  std::string Run(TOutputChannel channel, std::vector<std::string> options) {
    report_->SetChannel(channel);
    report_->ChannelParams = std::move(options);
    report_->RunReport();
    EXPECT_EQ(report_->ExportedFiles.size(), 1u);
    return report_->ExportedFiles.empty() ? std::string() : report_->ExportedFiles.front();
  }
  // The lines sqlite3 prints for a query over one of the shop's files,
  // imported as the table "sales" with the given columns.
  std::vector<std::string> SqliteLines(const std::string& columns, const std::string& file,
                                       const std::string& query) {
    const std::string script = ".mode csv\n.separator ;\nCREATE TABLE sales(" + columns +
                               ");\n.import --skip 1 " + (data_ / file).string() +
                               " sales\n.mode list\n" + query + "\n";
    std::ofstream(folder_ / "check.sql") << script;
    const ToolResult result =
        RunTool({"sqlite3", ":memory:", ".read " + (folder_ / "check.sql").string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<std::string> lines;
    for (std::string line : SplitLines(result.output))
      if (!Trim(line).empty()) lines.push_back(Trim(line));
    return lines;
  }
  // sqlite3's sum of the amounts per region over the same file, "Region=sum".
  std::vector<std::string> SqliteTotals() {
    return SqliteLines("Region TEXT, Name TEXT, Amount REAL", "Sales.csv",
                       "SELECT Region || '=' || printf('%g', SUM(Amount)) FROM sales GROUP BY "
                       "Region ORDER BY Region;");
  }
  // The lines sqlite3 prints for a query over the year sales file.
  std::vector<std::string> SqliteYearLines(const std::string& query) {
    return SqliteLines("Region TEXT, Year TEXT, Amount REAL", "YearSales.csv", query);
  }

  // The PDF's text, one line per printed line, words single-spaced, in the
  // decimal point.
  std::vector<std::string> PdfLines(const std::string& pdf) {
    const ToolResult text = RunTool({"pdftotext", "-layout", pdf, "-"});
    EXPECT_EQ(text.exitCode, 0) << text.output;
    std::vector<std::string> lines;
    for (std::string line : SplitLines(text.output)) {
      std::string words;
      std::istringstream in(line);
      for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
      for (char& c : words)
        if (c == ',') c = '.';  // the user's decimal separator
      if (!words.empty()) lines.push_back(words);
    }
    return lines;
  }

  std::unique_ptr<TQuillory> report_;
};

TEST_F(ReportToFiles, ThePdfShowsEveryRowAndEachRegionsTotal) {
  const std::string pdf = Run(chPDF, {});
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  // Each region's rows, then its total, in the sorted order.
  const std::vector<std::string> lines = PdfLines(pdf);
  std::vector<std::string> expected;
  for (const std::string& total : SqliteTotals()) {
    const std::string region = total.substr(0, total.find('='));
    for (const char* row :
         {"East Metz hall 4.75", "North Amiens mill 2.25", "North Lille shop 12.5",
          "North Rouen dock 30", "South Arles yard 100.5", "South Nice port 7.25"})
      if (std::string(row).rfind(region + " ", 0) == 0) expected.push_back(row);
    expected.push_back(total.substr(total.find('=') + 1));
  }
  ASSERT_EQ(expected.size(), 9u);
  EXPECT_EQ(lines, expected);  // PdfLines reads the user's decimal comma as a point
}

TEST_F(ReportToFiles, FormulasReadTheOtherFieldsOfTheirBlockOnEveryRow) {
  report_->SetReportName("tax.qnd");
  const std::string pdf = Run(chPDF, {});
  ASSERT_TRUE(fs::exists(pdf));
  const std::vector<std::string> expected = {"East Metz hall 4.75 0.95 5.7",
                                             "4.75 5.7",
                                             "North Amiens mill 2.25 0.45 2.7",
                                             "North Lille shop 12.5 2.5 15",
                                             "North Rouen dock 30 6 36",
                                             "44.75 53.7",
                                             "South Arles yard 100.5 20.1 120.6",
                                             "South Nice port 7.25 1.45 8.7",
                                             "107.75 129.3"};
  EXPECT_EQ(PdfLines(pdf), expected);
}

// A crosstab wider than the page: the page takes as many sheets across as
// the columns need, so every year's column and every total prints; each
// equals sqlite3's sums over the same file.
TEST_F(ReportToFiles, AWideCrosstabPrintsEveryColumnAndItsTotals) {
  report_->SetReportName("years.qnd");
  const std::string pdf = Run(chPDF, {});
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(RunTool({"qpdf", "--check", pdf}).exitCode, 0);
  // A region's line: its sum of each year, then its total; the footer: each
  // year's total, then the grand total.
  const std::string yearSums =
      "(SELECT group_concat(s, ' ') FROM (SELECT printf('%g', SUM(Amount)) AS s FROM sales y "
      "WHERE y.Region = r.Region GROUP BY Year ORDER BY Year))";
  std::vector<std::string> expected =
      SqliteYearLines("SELECT Region || ' ' || " + yearSums +
                      " || ' ' || printf('%g', SUM(Amount)) FROM sales r "
                      "GROUP BY Region ORDER BY Region;");
  const std::vector<std::string> totals = SqliteYearLines(
      "SELECT (SELECT group_concat(s, ' ') FROM (SELECT printf('%g', SUM(Amount)) AS s FROM sales "
      "GROUP BY Year ORDER BY Year)) || ' ' || printf('%g', SUM(Amount)) FROM sales;");
  expected.insert(expected.end(), totals.begin(), totals.end());
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(PdfLines(pdf), expected);
  // Each page is an A4 page of two sheets side by side.
  const ToolResult info = RunTool({"pdfinfo", "-f", "1", "-l", "9", pdf});
  const auto entry = [&](const std::string& name) {
    for (const std::string& line : SplitLines(info.output))
      if (line.rfind(name + ":", 0) == 0) return Trim(line.substr(name.size() + 1));
    return std::string();
  };
  ASSERT_EQ(entry("Pages"), "2");
  for (const char* page : {"Page    1 size", "Page    2 size"})
    EXPECT_EQ(entry(page).rfind("1190 x 842 pts", 0), 0u) << info.output;
}

TEST_F(ReportToFiles, TheCsvFileReadsBackAsTheRowsOfTheData) {
  const struct {
    const char* report;
    std::vector<std::string> options;
    const char* rows;  // as JSON
  } cases[] = {
      {"sales.qnd",
       {"Separator=Semicolon"},
       R"([["East","Metz hall","4,75"],["North","Amiens mill","2,25"],["North","Lille shop","12,5"],)"
       R"(["North","Rouen dock","30"],["South","Arles yard","100,5"],["South","Nice port","7,25"]])"},
      // The header line holds the detail fields' names, in their order.
      {"sales.qnd",
       {"Separator=Comma", "Header=Names"},
       R"([["Region","Name","Amount"],["East","Metz hall","4,75"],["North","Amiens mill","2,25"],)"
       R"(["North","Lille shop","12,5"],["North","Rouen dock","30"],["South","Arles yard","100,5"],)"
       R"(["South","Nice port","7,25"]])"},
      // Quotes, separators and line breaks inside values.
      {"addresses.qnd",
       {"Separator=Semicolon", "Header=Names"},
       R"([["Shop","Address"],["Le \"Grand\" quai; nord","1, rue Haute\r\nNorth"],)"
       R"(["Nice port","2, quai Bas\r\nSouth"]])"},
      // A region printed once per region keeps its column, empty below.
      {"distinct.qnd",
       {"Separator=Semicolon"},
       R"([["East","Metz hall","4,75"],["North","Amiens mill","2,25"],["","Lille shop","12,5"],)"
       R"(["","Rouen dock","30"],["South","Arles yard","100,5"],["","Nice port","7,25"]])"},
      {"distinct.qnd",
       {"Separator=Comma", "Header=Names"},
       R"([["Region","Name","Amount"],["East","Metz hall","4,75"],["North","Amiens mill","2,25"],)"
       R"(["","Lille shop","12,5"],["","Rouen dock","30"],["South","Arles yard","100,5"],["","Nice port","7,25"]])"},
      {"constants.qnd",
       {"Separator=Semicolon"},
       R"([["\"Lille shop\"\"\"","\"03/01/2024\""],["\"Metz hall\"\"\"","\"02/04/2024\""],)"
       R"(["\"Nice port\"\"\"","\"15/02/2024\""],["\"Rouen dock\"\"\"","\"20/03/2024\""]])"},
      // 6 rows, 2 removed, 4 left.
      {"top.qnd",
       {"Separator=Semicolon"},
       R"([["Arles yard","624"],["Rouen dock","624"],["Lille shop","624"],["Nice port","624"]])"},
      // A shop without order looks up nothing.
      {"lookups.qnd",
       {"Separator=Semicolon"},
       R"([["Metz hall","4,75","Rouen dock 30"],["Amiens mill","0","Rouen dock 30"],)"
       R"(["Lille shop","12,5","Rouen dock 30"],["Rouen dock","30","Rouen dock 30"],)"
       R"(["Arles yard","0","Rouen dock 30"],["Nice port","7,25","Rouen dock 30"]])"},
  };
  for (const auto& c : cases) {
    report_->SetReportName(c.report);
    const std::string csv = Run(chText, c.options);
    ASSERT_TRUE(fs::exists(csv));
    std::ofstream(folder_ / "expected.json") << c.rows;
    const ToolResult check = RunTool({"python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", csv,
                                      c.options[0] == "Separator=Comma" ? "," : ";",
                                      (folder_ / "expected.json").string()});
    EXPECT_EQ(check.exitCode, 0) << c.report << " " << c.options.back() << "\n" << check.output;
  }
}

TEST_F(ReportToFiles, FormulasReadTheReportsParameters) {
  // The values come in as the program gives them: common parameters.
  report_->CommonParams().ParamByName("Du").SetAsDateTime(EncodeDate(2024, 2, 1));
  report_->CommonParams().ParamByName("Au").SetAsDateTime(EncodeDate(2024, 3, 31));
  report_->CommonParams().ParamByName("Titre").SetAsString("Ventes du Nord");
  report_->SetReportName("period.qnd");
  const std::string csv = Run(chText, {"Separator=Semicolon", "Header=Names"});
  ASSERT_TRUE(fs::exists(csv));
  std::ofstream(folder_ / "expected.json")
      << R"([["Name","Period","Left","Values","Since"],)"
         R"(["Nice port","01/02/2024 - 31/03/2024","45","Date de début : 01/02/2024\r\nAu : 31/03/2024\r\nTitre du rapport : Ventes du Nord","14"],)"
         R"(["Rouen dock","01/02/2024 - 31/03/2024","11","Date de début : 01/02/2024\r\nAu : 31/03/2024\r\nTitre du rapport : Ventes du Nord","48"]])";
  const ToolResult check = RunTool({"python3", LUMI_TEST_SOURCE_DIR "/csv_equals.py", csv, ";",
                                    (folder_ / "expected.json").string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
}

// The HTML page of a report holds the text of its PDF, row by row in the
// same order: plain lists, formulas, a value over two lines, a value shown
// once per region, a crosstab's columns and totals (html5lib reads it).
TEST_F(ReportToFiles, TheHtmlPageShowsWhatThePdfShows) {
  for (const char* name : {"sales.qnd", "tax.qnd", "addresses.qnd", "distinct.qnd", "years.qnd"}) {
    SCOPED_TRACE(name);
    report_->SetReportName(name);
    const std::string pdf = Run(chPDF, {});
    const std::string html = Run(chHTML, {});
    ASSERT_TRUE(fs::exists(html));
    const ToolResult text = RunTool({"pdftotext", "-layout", pdf, "-"});
    std::string words;
    for (const std::string& line : SplitLines(text.output)) {
      std::istringstream in(line);
      for (std::string word; in >> word;) words += (words.empty() ? "" : " ") + word;
    }
    const ToolResult dom =
        RunTool({"/usr/bin/python3", LUMI_TEST_SOURCE_DIR "/html_dom.py", "--strict", html});
    ASSERT_EQ(dom.exitCode, 0) << dom.output;
    std::string body;
    for (const std::string& line : SplitLines(dom.output)) {
      if (line.rfind("TEXT ", 0) == 0) body = line.substr(5);
      if (line.rfind("ERROR ", 0) == 0) {
        EXPECT_NE(line.find("unknown-doctype"), std::string::npos) << line;
      }
      EXPECT_NE(line.rfind("MISSING", 0), 0u) << line;
    }
    EXPECT_EQ(body, words);
  }
}

// A parameter the program gave no value takes its entry default; without one
// it is asked through the UI service, and a mute run stops there with 21
// naming it and writes nothing.
TEST_F(ReportToFiles, AParameterWithoutValueTakesItsDefaultOrIsAsked) {
  const struct {
    const char* name;
    const char* entry;
    std::optional<std::string> typed;  // the answer to the prompt; none: mute
    const char* minimum;               // what the rows are filtered by; none: no run
  } cases[] = {
      {"default", "\t\tEntry=Default, 10\r\n", std::nullopt, "10"},
      {"typed", "", "20", "20"},
      {"mute", "", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".qnd";
    std::ofstream(folder_ / name, std::ios::binary) << MinimumOrders(c.entry);
    const std::string csv = (folder_ / (std::string(c.name) + ".csv")).string();
    CurrentRun().qyMuteMode = !c.typed;
    if (c.typed) ui_->values = {*c.typed};
    ui_->asked.clear();
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = folder_.string();
    report.SetReportName(name);
    report.SetChannel(chText);
    report.ChannelParams = {"Separator=Semicolon", "FileName=" + csv};
    if (!c.minimum) {
      std::string detail;
      EXPECT_EQ(ErrorOf([&] { report.RunReport(); }, &detail), Msg::ProcessAborted);
      EXPECT_NE(detail.find("Minimum"), std::string::npos) << detail;
      EXPECT_FALSE(fs::exists(csv));
      continue;
    }
    report.RunReport();
    std::vector<std::string> prompts;
    for (const auto& asked : ui_->asked) prompts.push_back(asked.kind + ": " + asked.text);
    EXPECT_EQ(prompts, c.typed ? std::vector<std::string>{"EnterValue: Montant minimum"}
                               : std::vector<std::string>{});
    const std::vector<std::string> expected = SqliteLines(
        "Name TEXT, Amount REAL, Day TEXT", "Orders.csv",
        "SELECT Name FROM sales WHERE Amount >= " + std::string(c.minimum) + " ORDER BY Amount;");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(SplitLines(ReadFile(csv)), expected);
  }
}

// A report on a database its connector does not know stops on that
// database, named with the connector, before any table is looked for.
TEST_F(ReportToFiles, AnUnregisteredDatabaseIsNamedWithItsConnector) {
  std::string text = kSalesByRegion;
  text.replace(text.find("Database=Shop"), 13, "Database=Nowhere");
  std::ofstream(folder_ / "nowhere.qnd", std::ios::binary) << text;
  report_->SetReportName("nowhere.qnd");
  report_->SetChannel(chText);
  report_->ChannelParams = {"FileName=" + (folder_ / "nowhere.csv").string()};
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }, &detail), Msg::UnknownDatabase);
  EXPECT_EQ(detail, "Nowhere (TextFile)");
  EXPECT_FALSE(fs::exists(folder_ / "nowhere.csv"));
}

// Margins that leave the page no room (15 + 15 cm across or down an A4
// sheet) are refused before the run writes anything, whatever the output.
TEST_F(ReportToFiles, MarginsWiderOrTallerThanThePageAreRefused) {
  const struct {
    const char* margins;
    TOutputChannel channel;
    const char* extension;
  } cases[] = {{"\tLeftMargin=15\r\n\tRightMargin=15", chPDF, ".pdf"},
               {"\tLeftMargin=15\r\n\tRightMargin=15", chHTML, ".htm"},
               {"\tLeftMargin=15\r\n\tRightMargin=15", chRTF, ".rtf"},
               {"\tLeftMargin=15\r\n\tRightMargin=15", chMS_Excel, ".xlsx"},
               {"\tLeftMargin=15\r\n\tRightMargin=15", chText, ".csv"},
               {"\tTopMargin=15\r\n\tBottomMargin=15", chPDF, ".pdf"},
               {"\tTopMargin=15\r\n\tBottomMargin=15", chMS_Word, ".docx"}};
  for (const auto& c : cases) {
    std::string text = kSalesByRegion;
    const std::string margins =
        "\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n"
        "\tBottomMargin=1";
    text.replace(text.find(margins), margins.size(), c.margins);
    std::ofstream(folder_ / "wide.qnd", std::ios::binary) << text;
    report_->SetReportName("wide.qnd");
    report_->SetChannel(c.channel);
    const fs::path out = folder_ / (std::string("wide") + c.extension);
    report_->ChannelParams = {"FileName=" + out.string()};
    EXPECT_EQ(ErrorOf([&] { report_->RunReport(); }), Msg::MarginsLeaveNoRoom)
        << c.margins << " " << c.extension;
    EXPECT_FALSE(fs::exists(out)) << out;
  }
}

// The mail and web library, the print system's and the archive library are
// loaded when first used: a run to PDF that neither mails, posts, prints nor
// packs an archive maps none of them.
TEST_F(ReportToFiles, APdfRunLoadsNeitherTheNetworkNorThePrintNorTheZipLibrary) {
  ASSERT_TRUE(fs::exists(Run(chPDF, {})));
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  ASSERT_NE(mapped.find("/libc.so"), std::string::npos);
  for (const char* library : {"/libcurl.so", "/libcups.so", "/libzip.so"})
    EXPECT_EQ(mapped.find(library), std::string::npos) << library;
}

}  // namespace
}  // namespace qy::testing
