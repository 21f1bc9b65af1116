/*
 * Drives data connectors through their loaded libraries, mostly the test connector "Test": the
 * agreement on a level, statements and rows, errors, dead handles and stored settings. The usual
 * order is to list the connector in the environment, name it on a cursor, name the database, set a
 * statement and open. Naming the database is the step that needs the library, so a missing one is
 * noticed there. Cursors on one connector share its library and its call count, and unloading it
 * ends the readers of them all.
 */
#include <cmath>

#include "env/data_cursor.h"
#include "env/tests/data_test_support.h"
#include "lib/records.h"

namespace qy {
namespace {

class ConnectorTest : public testing::DataTest {
 protected:
  // A cursor on the test connector's database "Shop".
  std::unique_ptr<TDataCursor> ShopCursor() {
    // The connector has to be listed before the database is named; an unlisted one raises 1018
    // there. A test that takes two cursors adds the same name twice and still gets one shared
    // library.
    Process().Env->Connectors.Add("Test");
    auto cursor = std::make_unique<TDataCursor>();
    cursor->SetConnectorName("test");  // the file is found ignoring case
    cursor->SetDatabaseName("Shop");
    return cursor;
  }
  // Returns the error that `f` raises, so that number and detail can both be compared. When
  // nothing is raised the test is marked as failed and an error with number 0 comes back, which
  // lets the caller go on. Exceptions of other types pass through.
  static ECorvalenError Failure(const std::function<void()>& f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return ECorvalenError(0, "");
  }
};

TEST_F(ConnectorTest, NamesAndLibraryFiles) {
  struct Case {
    const char* name;
    const char* file;
  } cases[] = {{"odbc", "ODBCFeed.so"}, {"Xml", "XMLFeed.so"}, {"TextFile", "TextFileFeed.so"}};
  // "odbc" and "xml" get a fixed spelling in capitals whatever the case given; another name is
  // used as it stands before "Feed.so".
  for (const Case& c : cases) EXPECT_EQ(TDataConnector(c.name).LibraryFileName(), c.file);
  EXPECT_EQ(Failure([] { ConnectorByName("Nowhere"); }).Number(), 1270);
}

TEST_F(ConnectorTest, HandshakeSetsTheLevelAndBindsByGroup) {
  Store(crMachine, "DataConnectors\\Test", "MaxLevel", "3");
  TDataConnector& c = Process().Env->Connectors.Add("Test");
  // The host offers level 3 and the library answers 2; the lower level is the one in force after
  // Activate.
  c.MaxLevel = 3;
  c.Activate();
  EXPECT_TRUE(c.Active);
  EXPECT_EQ(c.MaxLevel, 2);
  EXPECT_TRUE(c.NativeData);
  EXPECT_FALSE(c.RichDefs);
  EXPECT_EQ(ValueOf(c.Capabilities, "Description"), "Test connector");
  EXPECT_NE(c.Entry.SelectTable, nullptr);
  EXPECT_NE(c.Entry.SetField, nullptr);
  EXPECT_NE(c.Entry.WriteNativeStringField, nullptr);
  // Entry points of a group the connector does not offer stay null, so they have to be tested
  // before a call.
  EXPECT_EQ(c.Entry.Filter, nullptr);
  EXPECT_EQ(c.Entry.GetTableDescriptions, nullptr);
  // The new level is cached in the configuration.
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Test", "MaxLevel"), "2");
  c.Deactivate();
  EXPECT_FALSE(c.LibraryLoaded());
}

TEST_F(ConnectorTest, RefusedAndMissingConnectors) {
  Store(crMachine, "DataConnectors\\Minus", "Description", "Minus");
  TDataConnector& minus = Process().Env->Connectors.Add("Minus");
  EXPECT_EQ(Failure([&] { minus.Activate(); }).Number(), 1270);
  EXPECT_FALSE(minus.Active);
  // A refusal is kept as level -1, in the connector and in the configuration.
  EXPECT_EQ(minus.MaxLevel, -1);
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Minus", "MaxLevel"), "-1");

  Process().Env->Connectors.Add("Absent");
  TDataCursor cursor;
  // Setting a connector name raises nothing, even for a wrong one. The error comes with the
  // database: 4 when the library file is missing, 1018 when the name is not listed.
  cursor.SetConnectorName("Absent");
  EXPECT_EQ(Failure([&] { cursor.SetDatabaseName("Shop"); }).Number(), 4);
  cursor.SetConnectorName("Unknown");
  EXPECT_EQ(Failure([&] { cursor.SetDatabaseName("Shop"); }).Number(), 1018);
}

TEST_F(ConnectorTest, StatementWithParameterReturnsDefinitionsAndRows) {
  auto cursor = ShopCursor();
  EXPECT_EQ(cursor->Level, 2);  // "Level" 3 held to the connector's 2
  EXPECT_TRUE(cursor->CanExtractTables);
  EXPECT_EQ(cursor->ConstDelimiter, '"');
  EXPECT_EQ(cursor->DateDelimiter, '"');
  EXPECT_EQ(cursor->DecimalSeparator, '.');
  EXPECT_EQ(cursor->DatabasePreferences, (TLines{"FileExtension=.txt", "Location=/data/Shop"}));

  TLines params;
  // Collects the parameter names, without their colon, into `params`; AssignParam then goes by
  // position in that list, from 0.
  cursor->SetSqlText("SELECT * FROM Sales WHERE Qty > :MinQty", &params);
  EXPECT_EQ(params, TLines{"MinQty"});
  // Sales has three rows. Qty > 5 drops Alpha with 3 and leaves the rows with 7 and 10.
  cursor->AssignParam(0, dtInteger, "5");
  cursor->Open();
  TQyFieldDefs defs;
  cursor->GetFieldDefs(defs);
  ASSERT_EQ(defs.Count(), 5);
  // Five lines for each field: name, type number, size, and two values that are 0 here.
  EXPECT_EQ(defs.GetText(),
            "Name\r\n0\r\n40\r\n0\r\n0\r\nQty\r\n1\r\n4\r\n0\r\n0\r\nPrice\r\n2\r\n10\r\n0\r\n0\r\n"
            "Day\r\n3\r\n8\r\n0\r\n0\r\nPaid\r\n4\r\n1\r\n0\r\n0\r\n");

  std::vector<std::string> text;
  cursor->First();
  while (!cursor->Eof()) {
    for (std::uint16_t f = 0; f < 5; ++f) text.push_back(cursor->GetField(f));
    cursor->Next();
  }
  // Field texts are in the internal form: a decimal point, the day without its time, 0 or 1 for a
  // boolean, and an empty text where the row has no name or day.
  EXPECT_EQ(text, (std::vector<std::string>{"Beta", "7", "0.1", "16/01/2024", "0",  //
                                            "", "10", "1234.5678", "", "1"}));
  cursor->First();
  EXPECT_EQ(cursor->ReadNativeString(0), "Beta");
  // The second argument limits the length: "Beta" cut at 2 is "Be".
  EXPECT_EQ(cursor->ReadNativeString(0, 2), "Be");
  EXPECT_EQ(cursor->ReadNativeInteger(1), 7);
  EXPECT_EQ(cursor->ReadNativeFloat(2), 0.1L);  // all 64 bits of the extended
  // 45307 counts the days up to 16/01/2024 and .5 is noon, the time that the field's text leaves
  // out.
  EXPECT_EQ(cursor->ReadNativeDateTime(3), 45307.5);
  EXPECT_FALSE(cursor->ReadNativeBoolean(4));
  // The answer can be -1 instead of a number of rows, so it must not be used as a size unchecked.
  EXPECT_EQ(cursor->GetRecordCount(1), -1);
  EXPECT_EQ(cursor->GetRecordCount(0), 2);
  cursor->Close();
  EXPECT_FALSE(cursor->Active());
  cursor->Next();  // nothing on a closed cursor
}

TEST_F(ConnectorTest, OpenAndEndStatesAreKeptUntilTheLibraryIsCalledForMoreThanReading) {
  auto cursor = ShopCursor();
  auto other = ShopCursor();  // a second reader of the same library
  TDataConnector& c = *cursor->Connector();
  cursor->SetSqlText("SELECT * FROM Sales");
  cursor->Open();
  EXPECT_TRUE(cursor->Active());
  EXPECT_FALSE(cursor->Eof());
  // Taken after Active and Eof have been asked once, so both answers are already held and the
  // lines below must add no call.
  const std::uint64_t calls = c.CallCount();
  // Reads are no change: the answers are kept.
  EXPECT_EQ(cursor->ReadNativeString(0), "Alpha");
  EXPECT_EQ(cursor->GetField(1), "3");
  EXPECT_TRUE(cursor->Active());
  EXPECT_FALSE(cursor->Eof());
  EXPECT_EQ(c.CallCount(), calls);
  // Any other call to the library, through this reader or another, makes it ask again.
  other->SetSqlText("SELECT * FROM Sales");
  // One statement on the other cursor is one counted call. The count belongs to the library, which
  // is how this cursor learns that its held answers are out of date.
  EXPECT_EQ(c.CallCount(), calls + 1);
  EXPECT_TRUE(cursor->Active());
  // Of three rows, two steps still land on a row; the third goes past the end.
  for (int row = 1; row < 3; ++row) {
    cursor->Next();
    EXPECT_FALSE(cursor->Eof());
  }
  cursor->Next();
  EXPECT_TRUE(cursor->Eof());
  cursor->First();
  EXPECT_FALSE(cursor->Eof());
  cursor->Close();
  EXPECT_FALSE(cursor->Active());
  cursor->Open();
  EXPECT_TRUE(cursor->Active());
  // A new reader after the library was loaded again asks its own.
  c.Deactivate();
  c.Activate();
  // The cursor was open, but its reader went with the unloaded library; the held answer must not
  // survive that.
  EXPECT_FALSE(cursor->Active());
}

TEST_F(ConnectorTest, ConnectorErrorsArriveWithTheirNumberAndText) {
  // The host's text of 74 is the heading the connector's message starts with.
  CurrentRun().Language.Short = [](std::uint16_t n) {
    return n == 74 ? std::string("Error 74") : std::string();
  };
  auto cursor = ShopCursor();
  struct Case {
    const char* sql;
    int number;
    std::string detail;
  } cases[] = {
      // A server error arrives without the heading of message 74.
      {"SELECT * FROM Missing", 74, "\r\nTable Missing does not exist"},
      {"UPDATE Sales", 1215, "\r\nsyntax"},
      // A failure thrown inside the connector stays inside it.
      {"THROW", 2, "\r\nthrown inside the reader"},
      {"THROW INT", 2, "\r\nUnknown failure"},
  };
  // One cursor takes all the failing statements in turn, so an error must leave it able to accept
  // the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const ECorvalenError e = Failure([&] { cursor->SetSqlText(c.sql); });
    EXPECT_EQ(e.Number(), c.number);
    EXPECT_EQ(e.Detail(), c.detail);
  }
  EXPECT_EQ(Failure([&] { cursor->AssignParam(0, dtInteger, "1"); }).Number(), 1215);
  // An unknown database leaves the cursor without one.
  EXPECT_EQ(Failure([&] { cursor->SetDatabaseName("Nope"); }).Detail(), "\r\nNope");
  EXPECT_EQ(cursor->DatabaseName, "");
}

TEST_F(ConnectorTest, StaleHandlesAnswerCodeTwo) {
  auto cursor = ShopCursor();
  TDataConnector& c = *cursor->Connector();
  // Kept from before the cursor is unregistered, to call the library with a handle it no longer
  // knows.
  const ReaderHandle old = cursor->Reader();
  c.UnRegisterCursor(*cursor);
  std::uint8_t b = 0;
  // A dead handle is answered with code 2, and GetErrorInfo then gives the text that belongs to
  // it.
  EXPECT_EQ(c.Entry.GetActive(old, &b), 2);
  char text[QY_TEXT_BUFFER_SIZE];
  c.Entry.GetErrorInfo(text);
  EXPECT_STREQ(text, "FindDataReader");
  // A cursor whose library was unloaded gets a new reader instead of calling
  // through its dead handle.
  cursor->SetDatabaseName("Shop");
  c.Deactivate();
  c.Activate();
  EXPECT_FALSE(cursor->Active());
  cursor->SetDatabaseName("Shop");
  cursor->SetSqlText("SELECT * FROM Sales");
  cursor->Open();
  EXPECT_TRUE(cursor->Active());
}

TEST_F(ConnectorTest, ConnectionParamsOfTheMainParameters) {
  // Parts are split at "|", each a database name, "_", a property and its value. The database is
  // matched ignoring case, so "shop_User" serves Shop. The parameters must be there before the
  // cursor names its database.
  Process().Env->MainParams.push_back("ConnectionParams=shop_User=ann|Shop_Password=pw");
  auto cursor = ShopCursor();
  EXPECT_EQ(ValueOf(cursor->ConnectionProps, "User"), "ann");
  EXPECT_EQ(ValueOf(cursor->ConnectionProps, "Password"), "pw");
  // A database whose name is only a prefix takes nothing.
  Process().Env->MainParams = {"ConnectionParams=ShopX_User=bob"};
  auto other = ShopCursor();
  EXPECT_EQ(ValueOf(other->ConnectionProps, "User"), "");
  // The same name again does nothing, not even a close.
  other->SetSqlText("SELECT * FROM Sales");
  other->Open();
  other->SetDatabaseName("Shop");
  EXPECT_TRUE(other->Active());
  // Unlike the repeated name, an empty one closes the open cursor.
  other->SetDatabaseName("");
  EXPECT_FALSE(other->Active());
}

TEST_F(ConnectorTest, AutoConfigureReloadsTheLibraryAndStoresTheDialect) {
  auto cursor = ShopCursor();
  cursor->AutoConfigure();
  EXPECT_EQ(cursor->DatabaseName, "Shop");
  // A cursor on Shop starts with a double quote as its delimiter, so the single quote stored here
  // is what AutoConfigure found.
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Test\\Capabilities", "ConstDelimiter"), "'");
  EXPECT_EQ(ValueOf(cursor->ConnectionProps, "ReadWrite"), "0");
}

TEST_F(ConnectorTest, TheLibraryReadsTheHostsLocalStoreFirst) {
  const std::string local = P("local.ini");
  Store(crMachine, "DataConnectors\\Test\\Capabilities", "DecimalSeparator", ",");
  Store(crMachine, "DataConnectors\\Test\\Capabilities", "ThousandSeparator", "'");
  // In place before the cursor loads the library. Only DecimalSeparator is in both stores: ";"
  // shows that the local value wins, and the quote shows that a value missing there still comes
  // from the main store.
  ProcessSetup().LocalConfig = std::make_unique<TConfig>(local);
  Process().LocalConfig->WriteValue({crMachine, "DataConnectors\\Test\\Capabilities"},
                                    "DecimalSeparator", ";");
  auto cursor = ShopCursor();
  EXPECT_EQ(ValueOf(cursor->DriverCapabilities, "DecimalSeparator"), ";");
  EXPECT_EQ(ValueOf(cursor->DriverCapabilities, "ThousandSeparator"), "'");
}

TEST_F(ConnectorTest, TheLibraryOpensTheHostsRegistryStore) {
  UseRegistryStore();
  const TConfig* hostStore = Process().MainConfig.get();
  Store(crMachine, "DataConnectors\\Test", "MaxLevel", "3");
  auto cursor = ShopCursor();
  cursor->AutoConfigure();
  // The library's stores are its own: the host's are untouched.
  EXPECT_EQ(Process().MainConfig.get(), hostStore);
  // The host stored 3 and reads back 2: the library wrote to the same registry store through its
  // own objects.
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Test", "MaxLevel"), "2");
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Test\\Capabilities", "ConstDelimiter"), "'");
  EXPECT_FALSE(std::filesystem::exists(config_));
}

TEST_F(ConnectorTest, RegisteredLoginsStayOutOfTheSharedStore) {
  auto cursor = ShopCursor();
  cursor->RegisterDatabase("Shop", "/data/shop", "ann", "pw!", true);
  // The user name is followed by a comma and nothing more: the password is left out of the stored
  // login.
  EXPECT_EQ(Stored(crMachine, "DataConnectors\\Test\\Databases\\Shop", "Login"), "ann,");
  EXPECT_EQ(ReadFile(config_).find("pw!"), std::string::npos);
  // A registration whose database then fails is taken back.
  EXPECT_THROW(cursor->RegisterDatabase("Nope", "", "bob", "x", true), ECorvalenError);
  EXPECT_FALSE(Process().MainConfig->KeyExists(crMachine, "DataConnectors\\Test\\Databases\\Nope"));
}

}  // namespace
}  // namespace qy
