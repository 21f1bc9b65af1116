// The local connectors: a Qt SQL query over in-memory SQLite and an item
// model feed a report that runs to CSV equal to their rows (Python's csv);
// a lent connection leaves exactly its three lines; misuse raises its
// numbered error.
#include "api/packages/gui/local_connectors.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QUuid>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "env/dictionary/tests/dictionary_test_support.h"
#include "lib/messages.h"

namespace qy::testing {
namespace {

namespace fs = std::filesystem;

// Runs reports over data the program holds and compares the exported files with the rows put in.
// SetUp() opens an in-memory SQLite connection, writes this report definition to a file and points
// a report component at it. A test then gives a data source a query or model, attaches it by name
// or by direct activation, runs the report and hands the CSV or PDF to external tools. A source
// stays active until its pipe closes, so its dataset can be changed, or another source take over,
// only after that. The report's field names must match the column names of the query or model.
const char* const kSalesReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Sales\"\r\n\tPaperSize=A4\r\n"
    "DATA\r\n\tDataset=Sales\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Units, Integer, Data, Units\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Amount, Float, Data, Amount\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Units, Integer, Data, Units\r\n\t\t\tX=5\r\n\t\t\tWidth=3\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Amount, Float, Data, Amount\r\n\t\t\tX=8\r\n\t\t\tWidth=4\r\n\t\t\tHeight=0.5\r\n";

// Rows of the SQLite table, as Python's csv reads the report's CSV (French
// decimal comma).
const char* const kSalesJson =
    R"([["North","3","12,5"],["Le \"Grand\"; quai","1","-7,25"],["South","2000000000","100"]])";

// Replaces `output` with what the command prints, error stream included. The result is the wait
// status from pclose(), not the plain exit code, so callers compare it with 0 only; -1 means the
// pipe could not be opened.
int RunCommand(const std::string& command, std::string& output) {
  output.clear();
  std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  // A line longer than 511 characters arrives in several pieces, which the appending joins again.
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  return ::pclose(pipe);
}

class LocalConnectorsTest : public DictionaryTest {
 protected:
  // The base class comes first because the folder and repository used here belong to it. The
  // tables are built anew for each test.
  void SetUp() override {
    DictionaryTest::SetUp();
    MakeShop({{"Sales", "Region\r\nNorth\r\n"}});
    repository_->Open();
    std::ofstream(folder_ / "sales.qnd", std::ios::binary) << kSalesReport;
    {
      // The block ends the lifetime of `db` and `q`; Qt wants no handle on a connection left when
      // removeDatabase() is called. The connection itself stays open under its name, and the
      // in-memory tables live as long as it does.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "Shop");
      db.setDatabaseName(":memory:");
      ASSERT_TRUE(db.open());
      QSqlQuery q(db);
      ASSERT_TRUE(q.exec("CREATE TABLE Sales (Region TEXT, Units INTEGER, Amount REAL, Raw BLOB)"));
      // Units of "Big" is 5000000000, beyond 32 bits, so SalesQuery() filters that row out by
      // default. The region with quotes and a semicolon forces the CSV to quote and escape it.
      ASSERT_TRUE(
          q.exec("INSERT INTO Sales VALUES ('North', 3, 12.5, x'00'), "
                 "('Le \"Grand\"; quai', 1, -7.25, x'01'), ('South', 2000000000, 100, "
                 "x'02'), ('Big', 5000000000, 1, x'03')"));
    }
    // Owned by form_, which makes the components on form_ the ones searched for a ConnectorName.
    report_ = new TQuillory(&form_);
    report_->Repository = repository_.get();
    report_->ReportDir = folder_.string();
    report_->SetReportName("sales.qnd");
    report_->SetChannel(chText);
    // A comma would clash with the French decimal comma in values such as 12,5.
    report_->ChannelParams = {"Separator=Semicolon"};
  }
  void TearDown() override {
    // Drops the connection and with it the in-memory tables. Queries local to a test are already
    // destroyed by now.
    QSqlDatabase::removeDatabase("Shop");
    DictionaryTest::TearDown();
  }
  // Returns the query prepared but not executed; the data source executes it when the report opens
  // its data.
  QSqlQuery SalesQuery(const char* where = "Units < 3000000000") {
    QSqlQuery query(QSqlDatabase::database("Shop"));
    query.prepare(QString("SELECT Region, Units, Amount FROM Sales WHERE ") + where);
    return query;
  }
  void ExpectCsv(const std::string& json) {
    // A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_EQ(report_->ExportedFiles.size(), 1u);
    // The expected rows go through a file because the comparison happens in the Python script,
    // whose non-zero status fails the check.
    std::ofstream(folder_ / "expected.json") << json;
    std::string output;
    EXPECT_EQ(RunCommand("/usr/bin/python3 " LUMI_TEST_SOURCE_DIR "/../../tests/csv_read.py " +
                             report_->ExportedFiles.front() + " 59 " +
                             (folder_ / "expected.json").string(),
                         output),
              0)
        << output;
  }

  TComponent form_{nullptr};  // frees the report and the components
  TQuillory* report_ = nullptr;
};

TEST_F(LocalConnectorsTest, AQueryFeedsTheReportFoundByNameOnTheOwner) {
  QSqlQuery query = SalesQuery();
  // Shares its owner with the report, so the report finds it by object name when it runs.
  auto* source = new TQyDataSource(nullptr, &form_);
  source->setObjectName("Sales");
  source->SetDataset(&query);
  report_->ConnectorName = "Sales";
  report_->RunReport();
  ExpectCsv(kSalesJson);
  // The component keeps its pipe: a second run reads the rows again, and
  // the rows cannot change until the pipe closes.
  report_->RunReport();
  ExpectCsv(kSalesJson);
  // The second run has ended, yet the source still counts as active: the end of a run does not
  // close the pipe.
  EXPECT_EQ(ErrorOf([&] { source->SetDataset(&query); }), Msg::CannotChangeDatasetWhileRunning);
  report_->PipeInit(piPush);  // closes the pulled pipe
  EXPECT_FALSE(source->Active());
  EXPECT_TRUE(query.isActive()) << "kept open without WantCloseDataset";
  // Would raise the same error as before if closing the pipe had not released the source.
  source->SetDataset(&query);
}

TEST_F(LocalConnectorsTest, AnItemModelFeedsTheReportFoundOnTheWindow) {
  QStandardItemModel model(0, 3);
  model.setHorizontalHeaderLabels({"Region", "Units", "Amount"});
  const struct {
    const char* region;
    int units;
    double amount;
  } rows[] = {{"North", 3, 12.5}, {"Le \"Grand\"; quai", 1, -7.25}, {"South", 2000000000, 100}};
  for (const auto& r : rows) {
    // Setting the number as data keeps its int or double type; building the item from a string
    // would make the column text.
    auto* units = new QStandardItem;
    units->setData(r.units, Qt::DisplayRole);
    auto* amount = new QStandardItem;
    amount->setData(r.amount, Qt::DisplayRole);
    model.appendRow({new QStandardItem(r.region), units, amount});
  }
  QWidget window;
  auto* host = new QWidget(&window);
  // The source sits under a sibling of `host`, so it is found only if the search covers the whole
  // window and not just the children of `host`.
  auto* source = new TQyDataSource(new QWidget(&window));
  source->setObjectName("Rows");
  source->SetDataset(&model);
  EXPECT_EQ(TLocalConnector::FindOnWindow(host, "Rows"), source);
  EXPECT_EQ(TLocalConnector::FindOnWindow(host, "Other"), nullptr);
  // Activates the source directly; ConnectorName is left unset in this test, and the run reads
  // from the pipe set up here.
  TLocalConnector::ActivateOnWindow(host, *report_, "Rows");
  EXPECT_FALSE(source->isVisible());
  report_->RunReport();
  ExpectCsv(kSalesJson);
  // The two failures differ in cause: here the window has no component of that name, below there
  // is no window to search.
  EXPECT_EQ(ErrorOf([&] { TLocalConnector::ActivateOnWindow(host, *report_, "Other"); }),
            Msg::BadPropertyValue);
  EXPECT_EQ(ErrorOf([&] { TLocalConnector::ActivateOnWindow(nullptr, *report_, "Rows"); }),
            Msg::ConnectorNotSupported);
}

TEST_F(LocalConnectorsTest, ValuesAreReadByTheirTypeAndWideIntegersAreRefused) {
  // An error of -1 means that none is raised. The 32-bit limits themselves, 2147483647 and
  // -2147483648, pass, while -2147483649 is refused with the number as detail. A QUuid has no
  // matching report type, so its error names the method instead.
  const struct {
    QVariant data;
    int error;
    std::string detail;
  } cases[] = {
      {QVariant(qlonglong(2147483647)), -1, ""},
      {QVariant(qlonglong(-2147483648LL)), -1, ""},
      {QVariant(qlonglong(5000000000LL)), Msg::BadIntegerValue, "5000000000"},
      {QVariant(qlonglong(-2147483649LL)), Msg::BadIntegerValue, "-2147483649"},
      {QVariant(qulonglong(4294967296ULL)), Msg::BadIntegerValue, "4294967296"},
      {QVariant(QUuid()), Msg::InternalError, "TQyDataSource.AssignValue"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that text from a refused value cannot leak into the next case.
    std::string detail;
    const TDataType type = TQyDataSource::DbtypeToQytype(c.data.metaType());
    EXPECT_EQ(ErrorOf([&] { TQyDataSource::AssignValue(c.data, type); }, &detail), c.error)
        << c.data.toString().toStdString();
    EXPECT_EQ(detail, c.detail);
  }
  EXPECT_EQ(TQyDataSource::AssignValue(QVariant(qlonglong(-5)), dtInteger).AsInteger(), -5);
  // The query's columns: text, integer, float, and a blob, read as a picture.
  QSqlQuery query(QSqlDatabase::database("Shop"));
  // The column types are taken from the executed query's record, without stepping to a row.
  ASSERT_TRUE(query.exec("SELECT Region, Units, Amount, Raw FROM Sales"));
  const TDataType expected[] = {dtString, dtInteger, dtFloat, dtImage};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(TQyDataSource::DbtypeToQytype(query.record().field(i).metaType()), expected[i]) << i;
}

// A report over a picture column: the region and its picture.
const char* const kPhotoReport =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=EN\r\n\tTitle=EN, \"Photos\"\r\n\tPaperSize=A4\r\n"
    "DATA\r\n\tDataset=Photos\r\n"
    "\tField=Region, String, Data, Region\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Photo, Image, Data, Photo\r\n\t\tStatus=Selected, Visible\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=3\r\n"
    "\t\tField=Region, String, Data, Region\r\n\t\t\tWidth=5\r\n\t\t\tHeight=0.5\r\n"
    "\t\tField=Photo, Image, Data, Photo\r\n\t\t\tX=6\r\n\t\t\tWidth=3\r\n\t\t\tHeight=2\r\n";

// The buffer writes straight into `bytes`, which holds the complete PNG file once save() returns;
// it must be open for writing first.
QByteArray Png(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A blob column of a query and a picture column of an item model reach the
// report as picture fields: the PDF holds one picture a row that has one
// (pdfimages), of the row's size; a row without picture prints none.
TEST_F(LocalConnectorsTest, PictureColumnsPrintAsTheReportsPictures) {
  std::ofstream(folder_ / "photos.qnd", std::ios::binary) << kPhotoReport;
  report_->SetReportName("photos.qnd");
  report_->SetChannel(chPDF);
  QSqlQuery create(QSqlDatabase::database("Shop"));
  ASSERT_TRUE(create.exec("CREATE TABLE Photos (Region TEXT, Photo BLOB)"));
  ASSERT_TRUE(create.prepare("INSERT INTO Photos VALUES (?, ?)"));
  // The pictures differ in size, 7 by 5 and 3 by 4, so the listing of the PDF shows which is which
  // and in what order.
  const struct {
    const char* region;
    QByteArray photo;
  } rows[] = {
      {"North", Png(7, 5, Qt::red)}, {"Empty", QByteArray()}, {"South", Png(3, 4, Qt::blue)}};
  QStandardItemModel model(0, 2);
  model.setHorizontalHeaderLabels({"Region", "Photo"});
  for (const auto& r : rows) {
    create.addBindValue(r.region);
    // A null variant that still carries the byte array type is bound, which stores SQL NULL
    // instead of an empty blob.
    create.addBindValue(r.photo.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : r.photo);
    ASSERT_TRUE(create.exec());
    auto* photo = new QStandardItem;
    // Without a photo the item keeps no display data, the model's counterpart of NULL.
    if (!r.photo.isEmpty()) photo->setData(QImage::fromData(r.photo), Qt::DisplayRole);
    model.appendRow({new QStandardItem(r.region), photo});
  }
  QSqlQuery query(QSqlDatabase::database("Shop"));
  query.prepare("SELECT Region, Photo FROM Photos");
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "query" : "model");
    const std::string pdf = (folder_ / ("photos" + std::to_string(kind) + ".pdf")).string();
    report_->ChannelParams = {"FileName=" + pdf};
    // Built and destroyed in each pass, so form_ owns one component named "Photos" at a time.
    TQyDataSource source(nullptr, &form_);
    source.setObjectName("Photos");
    if (kind == 0) source.SetDataset(&query);
    else source.SetDataset(&model);
    report_->ConnectorName = "Photos";
    report_->RunReport();
    std::string output;
    ASSERT_EQ(RunCommand("qpdf --check " + pdf, output), 0) << output;
    ASSERT_EQ(RunCommand("pdfimages -list " + pdf, output), 0) << output;
    // Page, number, type, width, height: the two pictures in row order.
    std::vector<std::pair<int, int>> sizes;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      int page = 0, number = 0, width = 0, height = 0;
      std::string type;
      // The heading lines fail at the first number and are skipped. Requiring the type "image"
      // also leaves out entries such as soft masks.
      if (fields >> page >> number >> type >> width >> height && type == "image")
        sizes.emplace_back(width, height);
    }
    // Three rows but two sizes: the row "Empty" must add no picture.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{7, 5}, {3, 4}})) << output;
    ASSERT_EQ(RunCommand("pdftotext " + pdf + " -", output), 0);
    // The row without a picture must still print its region.
    EXPECT_NE(output.find("Empty"), std::string::npos) << output;
    report_->PipeInit(piPush);  // lets the next source take the pipe
  }
  // A blob that holds no picture fails with the column's name.
  std::string detail;
  // A single byte matches no picture signature, and the error carries the column name passed in.
  EXPECT_EQ(ErrorOf([&] { TQyDataSource::ColumnPicture(QByteArray("\x01", 1), "Raw"); }, &detail),
            Msg::UnknownImageFormat);
  EXPECT_EQ(detail, "Raw");
}

// Follows one source through its states: no report, no dataset, active, then released by the close
// action.
TEST_F(LocalConnectorsTest, ADataSourceRefusesMisuse) {
  // Has no owner, so no report could find it by name; the test activates it directly.
  TQyDataSource source(nullptr, nullptr);
  source.setObjectName("Rows");
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { source.Activate(nullptr); }, &detail), Msg::InternalError);
  EXPECT_EQ(detail, "TQyDataSource.Activate");
  // With a report but no dataset the error names the component, here "Rows", instead of the
  // method.
  EXPECT_EQ(ErrorOf([&] { source.Activate(report_); }, &detail), Msg::NoDatasetProperty);
  EXPECT_EQ(detail, "Rows");
  QSqlQuery query = SalesQuery();
  source.WantCloseDataset = true;
  source.SetDataset(&query);
  source.Activate(report_);
  source.Activate(report_);  // harmless during the same run
  EXPECT_EQ(ErrorOf([&] { source.SetDataset(&query); }), Msg::CannotChangeDatasetWhileRunning);
  // Starts as false so that the handler itself has to report success.
  bool success = false;
  source.DoOnPipeAction(ppCloseData, success);
  EXPECT_TRUE(success);
  EXPECT_FALSE(query.isActive()) << "closed with WantCloseDataset";
  // Accepted again, because the close action ended the active state.
  source.SetDataset(&query);
}

TEST_F(LocalConnectorsTest, AConnectionIsLentByNameWithExactlyItsThreeLines) {
  TQyConnect connect(nullptr, nullptr);
  connect.setObjectName("Lender");
  // The cases show the order of the checks: an empty database name fails first, and an unknown
  // session is reported even though "Shop" exists. The detail is the component's name in the first
  // case and the offending name in the others.
  const struct {
    QString database, session;
    int error;
    std::string detail;
  } refused[] = {
      {"", "", Msg::NoDatabaseNameProperty, "Lender"},
      {"Shop", "Nowhere", Msg::BadName, "Nowhere"},
      {"Nothing", "", Msg::UnknownDatabase, "Nothing"},
  };
  for (const auto& c : refused) {
    connect.SetDatabaseName(c.database);
    connect.SetSessionName(c.session);
    std::string detail;
    EXPECT_EQ(ErrorOf([&] { connect.Activate(report_); }, &detail), c.error) << c.detail;
    EXPECT_EQ(detail, c.detail);
  }
  // Lines from earlier connections, one for the same name and one for another; both must be gone
  // after Activate(), not merely joined by the new ones.
  report_->ConnectionLines = {"Shop_User=anne", "Other_Handle=1"};
  connect.SetDatabaseName("Shop");
  connect.SetSessionName("");
  connect.Activate(report_);
  ASSERT_EQ(report_->ConnectionLines.size(), 3u);
  // The handle's value differs between runs, so it is read from the first line and then expected
  // again in the third.
  const std::string handle =
      report_->ConnectionLines[0].substr(report_->ConnectionLines[0].find('=') + 1);
  EXPECT_NE(handle, "0");
  EXPECT_EQ(report_->ConnectionLines,
            (std::vector<std::string>{"Shop_Handle=" + handle, "__QyConnect_Alias=:memory:",
                                      "__QyConnect_Handle=" + handle}));
  // "Shop" contains no "/", so it belongs to the default session, whose name is empty.
  EXPECT_EQ(TQyConnect::SessionNames(), QStringList{""});
  EXPECT_EQ(TQyConnect::DatabaseNames(""), QStringList{"Shop"});
}

}  // namespace
}  // namespace qy::testing
