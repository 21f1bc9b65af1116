/*
 * Drives the connector library through its exported calls, against the in-memory test feed, and
 * checks three kinds of result: the returned code, the error text, and what reaches the settings
 * store, trace and login files. The fixture does a handshake that names the stores, then allocates
 * one reader whose handle most tests pass on. Stores, reader list, error text and the feed's
 * tables are shared by the whole process, so set-up and tear-down reset them around each test. The
 * login store tests also fork child processes, to check the files when programs save together or
 * are killed.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "connectors/framework/connector_exports.h"
#include "connectors/framework/connector_info.h"
#include "connectors/framework/data_reader.h"
#include "connectors/framework/login_store.h"
#include "connectors/framework/tests/test_feed.h"
#include "lib/config.h"
#include "lib/datatypes.h"
#include "lib/tests/test_support.h"
#include "platform/ini_file.h"
#include "platform/registry.h"

namespace qy {
namespace {

// Ties one reader and one ini store to each test. A test that needs other stores calls Handshake
// again; reader_ stays valid across that.
class FrameworkTest : public testing::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    // Set before any login call, because LoginStoreFolder looks at this variable; without it the
    // tests would write into the user's own configuration folder.
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").c_str(), 1);
    config_ = (folder_ / "Lumidesk.ini").string();
    // The feed keeps its tables and filter in function statics that outlive a test.
    // FailedAutoConfigureDropsItsProbeTables leaves a filter that refers to its own locals, so the
    // filter must be replaced before a statement runs.
    testfeed::Tables().clear();
    testfeed::StatementFilter() = testfeed::DefaultStatementFilter;
    Handshake("MainConfig=" + config_ + "\r\nTrace=1\r\nExeName=" + (folder_ / "prog").string());
    ASSERT_EQ(AllocDataReader(&reader_), 0);
  }
  void TearDown() override {
    FreeDataReaders();
    // The error text and trace flag belong to the library, not to a reader, so freeing the readers
    // alone would carry them into the next test.
    Library().LastErrorText.clear();
    Library().TraceOn = false;
    FoundationTest::TearDown();
  }
  // One buffer carries the host's lines in and the connector's answer out. The lines and their
  // terminating zero must fit in QY_CAPABILITY_BUFFER_SIZE, as strcpy does not check.
  std::string Handshake(const std::string& hostLines) {
    char buffer[QY_CAPABILITY_BUFFER_SIZE] = {};
    std::strcpy(buffer, hostLines.c_str());
    GetConnectorCapabilities(buffer);
    return buffer;
  }
  // Reading the text does not clear it: FailuresBecomeCodesAndTexts reads the same text twice in a
  // row.
  std::string ErrorInfo() {
    char buffer[QY_TEXT_BUFFER_SIZE];
    EXPECT_EQ(GetErrorInfo(buffer), 0);
    return buffer;
  }
  // SetSql writes the parameter list over the statement in the same buffer, one name per line. A
  // statement with :MinQty comes back as "MinQty" and a line end. The status is returned
  // unchecked, so that tests can expect failures.
  QyStatus SetSqlText(const std::string& sql, std::string* params = nullptr) {
    // Static, so the next call overwrites it; callers get a copy through params.
    static char buffer[QY_TEXT_BUFFER_SIZE];
    std::strcpy(buffer, sql.c_str());
    const QyStatus s = SetSql(reader_, buffer);
    if (params) *params = buffer;
    return s;
  }
  // "Shop" is the one non-empty name the feed accepts. A failed ASSERT returns from this helper
  // alone, and the calling test goes on.
  void OpenShop() {
    char buffer[QY_TEXT_BUFFER_SIZE] = "Shop";
    ASSERT_EQ(SetDatabaseName(reader_, buffer), 0);
  }
  // Gives the last reader in the list, which is the one behind reader_ as long as the test has
  // allocated no other. The list must not be empty.
  TDataReader& Reader() { return *Library().ReaderList.back(); }

  std::string config_;
  ReaderHandle reader_ = nullptr;
};

TEST_F(FrameworkTest, HandshakeAnswersTheConnectorsLinesAndOpensTheStores) {
  const std::string answer = Handshake("MainConfig=" + config_);
  // These are the lines of the feed's registration in their order, each ended by CR LF. The level
  // is 2 unless the feed is built with another TEST_FEED_MAX_LEVEL.
  EXPECT_EQ(answer,
            "Description=Test connector\r\nProductVersion=1.0\r\nInterfaceVersion=1\r\n"
            "MaxLevel=2\r\nNativeData=1\r\n");
  ASSERT_TRUE(Process().MainConfig);
  EXPECT_EQ(Process().MainConfig->Location(), config_);
  // A plain path selects an ini file; RegistryMainStore shows that a value starting with a
  // backslash selects the registry.
  EXPECT_EQ(Process().MainConfig->Mode(), cfIniFile);
  EXPECT_FALSE(Process().LocalConfig);
  // An empty buffer still gets the answers.
  EXPECT_EQ(Handshake(""), answer);
}

TEST_F(FrameworkTest, LocalStoreOverridesTheMainStoreAndWritesGoToTheMain) {
  const std::string local = (folder_ / "local.ini").string();
  // The separator stands in both stores with different values, so reading ";" proves which one
  // wins. Level stands in the local store alone.
  IniFile(config_).WriteString("DataConnectors\\Test\\Capabilities", "DecimalSeparator", ",");
  IniFile(local).WriteString("DataConnectors\\Test\\Capabilities", "DecimalSeparator", ";");
  IniFile(local).WriteString("DataConnectors\\Test\\Capabilities", "Level", "1");
  Handshake("MainConfig=" + config_ + "\r\nLocalConfig=" + local);
  ASSERT_TRUE(Process().LocalConfig);
  TDataReader& r = Reader();
  r.UseStoredCapabilities = true;
  r.LoadDriverCapabilities();
  EXPECT_EQ(r.DecimalSeparator, ";");
  EXPECT_EQ(ValueOf(r.DriverCapabilities, "Level"), "1");
  ASSERT_EQ(RegisterDatabase(reader_, "Shop", "/data/shop", "ann", "pw"), 0);
  // The stored value is the user, a comma and a second part. That part stays empty because the
  // password goes to the login store instead.
  EXPECT_EQ(IniFile(config_).ReadString("DataConnectors\\Test\\Databases\\Shop", "Login"), "ann,");
  EXPECT_FALSE(IniFile(local).SectionExists("DataConnectors\\Test\\Databases\\Shop"));
}

TEST_F(FrameworkTest, RegistryMainStore) {
  // The library finds the hives as the host does: the machine hive in the
  // suite's settings folder beside the program's bin, the user hive below
  // XDG_CONFIG_HOME.
  std::filesystem::create_directories(folder_ / "bin");
  // ExeName below is bin/prog, so this folder is the sibling of bin in which the machine hive is
  // expected.
  std::filesystem::create_directories(folder_ / "settings");
  Handshake("MainConfig=\\Software\\Corvalen\\Lumidesk\\\r\nExeName=" +
            (folder_ / "bin" / "prog").string());
  ASSERT_TRUE(Process().MainConfig);
  EXPECT_EQ(Process().MainConfig->Mode(), cfRegistry);
  ASSERT_EQ(Install(), 0);
  ASSERT_EQ(RegisterDatabase(reader_, "Shop", "/data/shop", "ann", "pw"), 0);
  const IniFile hive((folder_ / "settings" / "machine-registry.ini").string());
  // Install has copied the connector's answers below the key named by MainConfig; the trailing
  // backslash there does not double in the path.
  EXPECT_EQ(hive.ReadString("Software\\Corvalen\\Lumidesk\\DataConnectors\\Test", "MaxLevel"), "2");
  EXPECT_EQ(hive.ReadString("Software\\Corvalen\\Lumidesk\\DataConnectors\\Test\\Databases\\Shop",
                            "Login"),
            "ann,");
  // Removing a login of a database never registered creates no key.
  ASSERT_EQ(RegisterDatabase(reader_, "Other", "", "", ""), 0);
  EXPECT_FALSE(
      hive.SectionExists("Software\\Corvalen\\Lumidesk\\DataConnectors\\Test\\Databases\\Other"));
}

TEST_F(FrameworkTest, StaleOrForeignHandlesAnswerCodeTwo) {
  ReaderHandle other = nullptr;
  ASSERT_EQ(AllocDataReader(&other), 0);
  ASSERT_EQ(FreeDataReader(other), 0);
  // The next reader takes the freed reader's place: the old handle still
  // names no reader.
  ReaderHandle next = nullptr;
  ASSERT_EQ(AllocDataReader(&next), 0);
  EXPECT_NE(next, other);
  // 9 is a value GetActive does not write, so finding it again after the loop proves that refused
  // calls leave the output alone.
  std::uint8_t active = 9;
  // Three kinds of bad handle: one already freed, null, and the address of something that is not a
  // reader. The last one means a handle has to be looked up before it is followed.
  for (ReaderHandle h :
       {other, static_cast<ReaderHandle>(nullptr), reinterpret_cast<ReaderHandle>(&active)}) {
    EXPECT_EQ(GetActive(h, &active), 2);
    EXPECT_EQ(ErrorInfo(), "FindDataReader");
    EXPECT_EQ(FreeDataReader(h), 2);
  }
  EXPECT_EQ(active, 9);
  // Refusing the bad handles has not disturbed the live readers. Both answer 0 because neither has
  // been opened.
  for (ReaderHandle h : {reader_, next}) {
    EXPECT_EQ(GetActive(h, &active), 0);
    EXPECT_EQ(active, 0);
  }
  EXPECT_EQ(FreeDataReader(next), 0);
}

TEST_F(FrameworkTest, FailuresBecomeCodesAndTexts) {
  OpenShop();
  struct Case {
    const char* sql;
    QyStatus code;
    std::string text;
  };
  // A standard exception gives code 2 with its own text, and a thrown int gives code 2 with a
  // fixed text. Errors raised with a code keep that code. For 74 the expected text is built by
  // ECorvalenError, since the message differs from the bare detail.
  const Case cases[] = {
      {"THROW", 2, "thrown inside the reader"},
      {"THROW INT", 2, "Unknown failure"},
      {"SELECT * FROM Missing", 74, ECorvalenError(74, "Table Missing does not exist").Message()},
      {"UPDATE Sales", 1215, "syntax"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(SetSqlText(c.sql), c.code);
    EXPECT_EQ(ErrorInfo(), c.text);
    // A success in between keeps the text.
    std::uint8_t b;
    EXPECT_EQ(GetActive(reader_, &b), 0);
    EXPECT_EQ(ErrorInfo(), c.text);
  }
  // An operation the reader does not implement is code 2.
  EXPECT_EQ(SelectTable(reader_, "Sales"), 2);
  EXPECT_NE(ErrorInfo().find("SelectTable"), std::string::npos);
  // Moving on a closed reader is 1211 with the operation.
  EXPECT_EQ(Next(reader_), 1211);
  EXPECT_EQ(ErrorInfo(), "Next");
}

TEST_F(FrameworkTest, StatementWithParameterAndFieldChecks) {
  OpenShop();
  std::string params;
  ASSERT_EQ(SetSqlText("SELECT * FROM Sales WHERE Qty > :MinQty", &params), 0);
  EXPECT_EQ(params, "MinQty\r\n");
  // The statement has one parameter, so 0 is the sole valid index. The error text is the refused
  // index.
  EXPECT_EQ(SetParam(reader_, 1, 1, "5"), 1215);
  EXPECT_EQ(ErrorInfo(), "1");
  // With 5 as the limit, the feed keeps the rows with quantities 7 and 10. That is why the first
  // name read below is "Beta" and the count is 2.
  ASSERT_EQ(SetParam(reader_, 0, 1, "5"), 0);
  ASSERT_EQ(Open(reader_), 0);
  char buffer[QY_TEXT_BUFFER_SIZE];
  // Fields count from 0, so 5 is the first number past the feed's five fields.
  EXPECT_EQ(GetField(reader_, 5, buffer), 1210);
  EXPECT_EQ(ErrorInfo(), "5");
  ASSERT_EQ(GetField(reader_, 0, buffer), 0);
  EXPECT_STREQ(buffer, "Beta");
  std::int32_t count = 0;
  // Two rows match. With a maximum of 1 there are more than allowed and the count is -1; a maximum
  // of 2 just fits; 0 sets no limit.
  struct {
    std::int32_t maximum, expected;
  } counts[] = {{1, -1}, {2, 2}, {0, 2}};
  for (auto c : counts) {
    ASSERT_EQ(GetRecordCount(reader_, c.maximum, &count), 0);
    EXPECT_EQ(count, c.expected) << c.maximum;
  }
}

// The row read in one call gives, field after field, what the native read
// of each field gives; a move with its state answers as GetActive and GetEof.
TEST_F(FrameworkTest, RowReadAndMoveWithStateAnswerAsTheCallsOfEachField) {
  OpenShop();
  ASSERT_EQ(SetSqlText("SELECT * FROM Sales"), 0);
  std::uint8_t state = 9;
  // A closed reader refuses the move as Next does.
  EXPECT_EQ(NextWithState(reader_, &state), 1211);
  EXPECT_EQ(ErrorInfo(), "Next");
  ASSERT_EQ(Open(reader_), 0);
  // Fields in another order than the table's, one asked twice.
  const std::uint16_t fields[] = {4, 0, 3, 1, 2, 0};
  // Runs parallel to fields: each entry must be the type of the field at the same place, for it
  // decides how many bytes the value takes in the row.
  const std::uint8_t types[] = {dtBoolean, dtString, dtDateTime, dtInteger, dtFloat, dtString};
  int rows = 0;
  // Walks the row buffer with p in the order of fields. Values follow each other without gaps, so
  // each step must advance by exactly the size just compared, or all later comparisons read the
  // wrong bytes.
  for (std::uint8_t eof = 0; !eof; ++rows) {
    unsigned char row[1024];
    ASSERT_EQ(ReadNativeRow(reader_, fields, types, 6, row, sizeof row), 0);
    const unsigned char* p = row;
    std::uint8_t paid = 0;
    ASSERT_EQ(ReadNativeBooleanField(reader_, 4, &paid), 0);
    EXPECT_EQ(*p++, paid);
    // A length byte followed by up to 255 characters.
    unsigned char name[256];
    ASSERT_EQ(ReadNativeStringField(reader_, 0, name, 255), 0);
    // Compares the length byte together with the text: 6 bytes for "Alpha", and a single zero byte
    // for the third row's empty name.
    EXPECT_EQ(std::memcmp(p, name, name[0] + 1u), 0);
    p += name[0] + 1;
    double day = 0;
    ASSERT_EQ(ReadNativeDateTimeField(reader_, 3, &day), 0);
    // Copied or compared bytewise, since a value in the packed row may lie at an address not
    // aligned for its type.
    EXPECT_EQ(std::memcmp(p, &day, sizeof day), 0);
    p += sizeof day;
    std::int32_t qty = 0;
    ASSERT_EQ(ReadNativeIntegerField(reader_, 1, &qty), 0);
    EXPECT_EQ(std::memcmp(p, &qty, sizeof qty), 0);
    p += sizeof qty;
    long double price = 0, read = 0;
    ASSERT_EQ(ReadNativeFloatField(reader_, 2, &price), 0);
    // Compared as a number, not as bytes, because a long double can contain padding bytes with any
    // content.
    std::memcpy(&read, p, sizeof read);
    EXPECT_EQ(read, price);
    p += QY_NATIVE_FLOAT_SIZE;
    // The name asked again comes again.
    EXPECT_EQ(std::memcmp(p, name, name[0] + 1u), 0);
    // Without room for every value the read fails and says so.
    EXPECT_EQ(ReadNativeRow(reader_, fields, types, 6, row, 10), 2);
    EXPECT_NE(ErrorInfo().find("ReadNativeRow"), std::string::npos);
    ASSERT_EQ(NextWithState(reader_, &state), 0);
    std::uint8_t active = 0;
    ASSERT_EQ(GetActive(reader_, &active), 0);
    ASSERT_EQ(GetEof(reader_, &eof), 0);
    // Bit 0 is active and bit 1 is end of data. After the first two moves the state is 1; after
    // the third it is 3, because the feed stays active at the end.
    EXPECT_EQ(state, (active ? 1 : 0) | (eof ? 2 : 0));
  }
  // Three rows also shows that the failed short reads inside the loop did not move the reader.
  EXPECT_EQ(rows, 3);
  // Past the end there is no row to read.
  unsigned char row[1024];
  EXPECT_EQ(ReadNativeRow(reader_, fields, types, 6, row, sizeof row), 1211);
  // A field of no small type is refused.
  const std::uint8_t memo[] = {dtMemo};
  // Back on a valid row, so that the refusal below comes from the type and not from the end of the
  // data, which would give 1211.
  ASSERT_EQ(First(reader_), 0);
  EXPECT_EQ(ReadNativeRow(reader_, fields, memo, 1, row, sizeof row), 2);
}

TEST_F(FrameworkTest, ShortTableNames) {
  TDataReader& r = Reader();
  // The extension matches whatever its case. In the second case the owner flag is on, yet
  // "Sales.FIC" stays whole: its dot belongs to the extension, so "Sales" is not taken for an
  // owner.
  struct Case {
    const char* extension;
    bool dropExtension, dropOwner;
    const char* name;
    const char* expected;
  } cases[] = {
      {".fic", true, true, "Sales.FIC", "Sales"},
      {".fic", false, true, "Sales.FIC", "Sales.FIC"},
      {"", true, true, "dbo.Sales", "Sales"},
      {"", true, false, "dbo.Sales", "dbo.Sales"},
  };
  for (const Case& c : cases) {
    r.DefaultExtension = c.extension;
    r.DropDefaultExtensions = c.dropExtension;
    r.DropTableOwner = c.dropOwner;
    EXPECT_EQ(r.ShortTableName(c.name), c.expected);
  }
  r.DefaultExtension = ".txt";
  EXPECT_EQ(r.AddDefaultExtension("Sales"), "Sales.txt");
  // A name that already has an extension keeps it, even when it is not the default one.
  EXPECT_EQ(r.AddDefaultExtension("Sales.csv"), "Sales.csv");
}

TEST_F(FrameworkTest, DriverCapabilitiesStoreOnlyWhatDiffers) {
  TDataReader& r = Reader();
  r.UseStoredCapabilities = true;
  r.LoadDriverCapabilities();
  // With nothing stored yet, loading gives exactly the defaults.
  EXPECT_EQ(r.DriverCapabilities, DefaultCapabilities());
  SetValue(r.DriverCapabilities, "DecimalSeparator", ",");
  SetValue(r.DriverCapabilities, "Level", "1");
  r.SaveDriverCapabilities();
  // The section holds the two changed values and none of the defaults, so a default changed later
  // still reaches stores written earlier.
  EXPECT_EQ(IniFile(config_).ReadSectionValues("DataConnectors\\Test\\Capabilities"),
            (TNameValues{{"DecimalSeparator", ","}, {"Level", "1"}}));
  // Loading lays the stored values over the defaults and also refreshes members such as
  // DecimalSeparator.
  r.LoadDriverCapabilities();
  EXPECT_EQ(ValueOf(r.DriverCapabilities, "Level"), "1");
  EXPECT_EQ(r.DecimalSeparator, ",");
}

TEST_F(FrameworkTest, StoredLoginKeepsThePasswordOutOfTheSharedStore) {
  ASSERT_EQ(RegisterDatabase(reader_, "Shop", "/data/shop", "ann", "s3cret"), 0);
  // Kept open across the later calls: the test relies on ReadString seeing what the library writes
  // after this point.
  const IniFile store(config_);
  EXPECT_EQ(store.ReadString("DataConnectors\\Test\\Databases\\Shop", "Login"), "ann,");
  EXPECT_EQ(ReadFile(config_).find("s3cret"), std::string::npos);
  EXPECT_EQ(ReadFile(Process().qyTraceFileName).find("s3cret"), std::string::npos);
  // Six stars for the six characters of the password.
  EXPECT_NE(ReadFile(Process().qyTraceFileName).find("Password: ******"), std::string::npos);
  // One star per character, not per byte: the trace tells no more than the length.
  ASSERT_EQ(RegisterDatabase(reader_, "Till", "/data/till", "ann", "p\xC3\xA4sswd"), 0);
  // This password has six characters but seven bytes in UTF-8, so a run of seven stars would mean
  // that bytes were counted.
  EXPECT_EQ(ReadFile(Process().qyTraceFileName).find("Password: *******"), std::string::npos);
  const std::string file = LoginStoreFolder() + "/logins";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Read and write for the owner, nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(file).find("s3cret"), std::string::npos);

  std::string user, password;
  // The database was registered as "Shop", so this also checks that logins are found whatever the
  // case of the name.
  ReadStoredLogin("Test", "shop", "ann,", user, password);
  EXPECT_EQ(user, "ann");
  EXPECT_EQ(password, "s3cret");
  // An older value with a scrambled second part is still read.
  ReadStoredLogin("Test", "Shop", "bob,XYZ", user, password,
                  [](const std::string& s) { return "plain-" + s; });
  EXPECT_EQ(password, "plain-XYZ");

  // An empty user removes the login, and succeeds when there is none.
  ASSERT_EQ(RegisterDatabase(reader_, "Shop", "", "", ""), 0);
  EXPECT_EQ(store.ReadString("DataConnectors\\Test\\Databases\\Shop", "Login"), "");
  // A login that is not there reads as an empty password and does not throw.
  EXPECT_EQ(StoredLoginPassword("Test", "Shop"), "");
  EXPECT_EQ(RegisterDatabase(reader_, "Other", "", "", ""), 0);

  // A login file others can read is refused.
  StoreLoginPassword("Test", "Shop", "x");
  // Adds read access for group and others. The store must then throw, as an empty password would
  // look like a login that was never saved.
  chmod(file.c_str(), 0644);
  EXPECT_THROW(StoredLoginPassword("Test", "Shop"), ECorvalenError);
}

TEST_F(FrameworkTest, ProgramsStartingTogetherShareOneLoginKey) {
  // No key yet: eight programs store a password at the same moment. Each must
  // use the one key that ends up on disk, or its password would not read back.
  std::filesystem::remove(LoginStoreFolder() + "/logins.key");
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child must leave through _exit on both paths. Returning or throwing would carry on the
      // test run in a second process, and exit would flush output buffers inherited from the
      // parent.
      try {
        StoreLoginPassword("Test", "Db" + std::to_string(i), "pw" + std::to_string(i));
        _exit(0);
      } catch (...) {
        _exit(1);
      }
    }
    children.push_back(pid);
  }
  // Collects each child before reading, so that all saves are finished. A child whose save threw
  // shows up as exit status 1.
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Reading all eight back also proves that no child's save dropped the entry of another.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(StoredLoginPassword("Test", "Db" + std::to_string(i)), "pw" + std::to_string(i));
}

TEST_F(FrameworkTest, SavesKilledAtAnyPointKeepEveryLoginAndLeaveNoTemporaries) {
  constexpr int kLogins = 20;
  const auto name = [](int i) { return "Db" + std::to_string(i); };
  const auto password = [](int i) { return "pw" + std::to_string(i); };
  // All logins exist before the first kill, so each must be readable after every round.
  for (int i = 0; i < kLogins; ++i) StoreLoginPassword("Test", name(i), password(i));
  // The fixed seed repeats the same delays of 0 to 1999 microseconds in each run, though where in
  // a save the kill lands still depends on scheduling.
  std::mt19937 random(14);
  for (int round = 0; round < 200; ++round) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child saves the same values over and over. Whichever save the kill interrupts, the
      // right content is the same, and the parent can check it without knowing how far the child
      // got.
      try {
        for (;;)
          for (int i = 0; i < kLogins; ++i) StoreLoginPassword("Test", name(i), password(i));
      } catch (...) {
        _exit(1);
      }
    }
    ::usleep(useconds_t(random() % 2000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Ending by a signal proves the child was still saving. Had a save thrown, it would have
    // exited with 1.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    for (int i = 0; i < kLogins; ++i)
      ASSERT_EQ(StoredLoginPassword("Test", name(i)), password(i)) << "round " << round;
  }
  // The next save clears what the killed ones left.
  StoreLoginPassword("Test", name(0), password(0));
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(LoginStoreFolder()))
    files.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before the comparison.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"logins", "logins.key"}));
}

TEST_F(FrameworkTest, RelativeConfigHomeIsIgnoredForTheLoginStore) {
  // HOME belongs to the whole process and SetUp does not set it, so it is put back at the end.
  // XDG_CONFIG_HOME needs no such care, because SetUp sets it for each test.
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  std::filesystem::create_directories(folder_ / "home");
  setenv("HOME", (folder_ / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", "relative/xdg", 1);
  EXPECT_EQ(LoginStoreFolder(), (folder_ / "home" / ".config" / "lumidesk").string());
  StoreLoginPassword("Test", "Db", "pw");
  // A relative path would resolve against the working directory; nothing may have been created
  // there.
  EXPECT_FALSE(std::filesystem::exists("relative"));
  EXPECT_EQ(StoredLoginPassword("Test", "Db"), "pw");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FrameworkTest, AutoConfigureProbesTheDialect) {
  OpenShop();
  ASSERT_EQ(AutoConfigure(reader_), 0) << ErrorInfo();
  // The expected values follow from DefaultStatementFilter. It refuses a literal in double quotes,
  // STARTING WITH and "#", and of the dates in 2002 it accepts just 2002-12-31.
  const TLines& caps = Reader().DriverCapabilities;
  EXPECT_EQ(ValueOf(caps, "ConstDelimiter"), "'");
  EXPECT_EQ(ValueOf(caps, "SupportsStartingWith"), "0");
  EXPECT_EQ(ValueOf(caps, "SupportsLike"), "1");
  EXPECT_EQ(ValueOf(caps, "DateSeparator"), "-");
  // The format gives the order of the parts; the separator in use is the capability checked above.
  EXPECT_EQ(ValueOf(caps, "DateFormat"), "yyyy/mm/dd");
  EXPECT_EQ(ValueOf(caps, "JetDateDelimiter"), "0");
  // Probing creates tables through ExecSql, and each must be dropped again.
  EXPECT_TRUE(testfeed::Tables().empty());
}

TEST_F(FrameworkTest, FailedAutoConfigureDropsItsProbeTables) {
  OpenShop();
  // Each case refuses the statements containing one text. Missing DISTINCT or IN is recorded as a
  // lack of the source and still answers 0, while the other three make the configuration fail with
  // a code.
  struct Case {
    const char* refused;
    QyStatus code;
  } cases[] = {{"(abc DATE", 177},
               {"DISTINCT", 0},
               {"123.45", 176},
               {"IN (", 0},
               {"CO_RVA_LEN_1 (abc INTEGER", 1333}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    // Captures c by reference, so this filter is valid for the current pass alone.
    testfeed::StatementFilter() = [&](const std::string& s) {
      // For code 177 the filter refuses DATETIME anywhere in a statement as well, so that no date
      // type is left to fall back on.
      if (s.find(c.refused) != std::string::npos ||
          (c.code == 177 && s.find("DATETIME") != std::string::npos))
        return false;
      return testfeed::DefaultStatementFilter(s);
    };
    EXPECT_EQ(AutoConfigure(reader_), c.code);
    EXPECT_TRUE(testfeed::Tables().empty());
  }
}

TEST_F(FrameworkTest, InstallRewritesTheConnectorKey) {
  IniFile store(config_);
  // A value that is not among the connector's answers, which Install must remove.
  store.WriteString("DataConnectors\\Test", "ByHand", "x");
  store.WriteString("DataConnectors\\Test\\Capabilities", "Level", "1");
  ASSERT_EQ(Install(), 0);
  // The second run must replace the values and not add them again: the key ends with the five
  // answers of the registration.
  ASSERT_EQ(Install(), 0);
  const TNameValues values = store.ReadSectionValues("DataConnectors\\Test");
  ASSERT_EQ(values.size(), 5u);
  // The answers are written in their registered order, so MaxLevel is the fourth.
  EXPECT_EQ(values[3], (std::pair<std::string, std::string>{"MaxLevel", "2"}));
  // The connector's sub-keys stay.
  EXPECT_EQ(store.ReadString("DataConnectors\\Test\\Capabilities", "Level"), "1");
  // Without a store, Install answers a code.
  FreeConfiguration();
  EXPECT_EQ(Install(), 2);
}

TEST_F(FrameworkTest, FreeDataReadersFreesFromTheLast) {
  ReaderHandle second = nullptr;
  ASSERT_EQ(AllocDataReader(&second), 0);
  EXPECT_EQ(Library().ReaderList.size(), 2u);
  FreeDataReaders();
  EXPECT_TRUE(Library().ReaderList.empty());
  const std::string trace = ReadFile(Process().qyTraceFileName);
  // Equal first and last positions mean that the name stands at most once in the trace, although
  // two readers were freed.
  EXPECT_EQ(trace.find("FreeDataReaders"), trace.rfind("FreeDataReaders"));
  std::uint8_t b;
  EXPECT_EQ(GetActive(second, &b), 2);
}

}  // namespace
}  // namespace qy
