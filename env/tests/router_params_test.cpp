/*
 * Checks how database switches redirect a connector and database name, and how global parameters
 * survive being stored and loaded. A router records switches first and applies them later, when
 * RedirectDatabase rewrites the two strings it is handed; an engine's own switch comes before the
 * environment's. Parameters live in the environment reached through Process().Env, are written by
 * SaveGlobalParams and rebuilt from the store by LoadGlobalParams. One round trip serves both
 * kinds of store, so a test has to choose the store before running it. The last test writes broken
 * entries straight into the store to see what loading keeps.
 */
#include "env/data_router.h"
#include "env/global_params.h"
#include "env/tests/data_test_support.h"
#include "lib/dates.h"

namespace qy {
namespace {

class RouterTest : public testing::DataTest {
 protected:
  // Every type of global parameter goes to the store and back without losing
  // a digit.
  void RoundTripEveryType() {
    // A third has no finite binary or decimal form, so the exact comparison after loading fails if
    // the stored text drops digits that matter.
    const long double third = 1.0L / 3.0L;
    const double moment = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
    (new TGlobalParam("Text", dtString, "me"))->SetAsString("Grüße; a=b");
    (new TGlobalParam("Count", dtInteger, ""))->SetAsInteger(-2147483647);
    // Creating a parameter enters it in the environment, where FindGlobalParam finds it by name,
    // so the others here are made without keeping a pointer.
    auto* f = new TGlobalParam("Rate", dtFloat, "");
    f->SetAsFloat(third);
    // A description of "@" and a number stands for a message: GetDescription returns the text of
    // message 1270.
    f->Description = "@1270";
    (new TGlobalParam("Half", dtFloat, ""))->SetAsFloat(2.5L);
    (new TGlobalParam("Three", dtFloat, ""))->SetAsFloat(3.0L);
    (new TGlobalParam("When", dtDateTime, ""))->SetAsDateTime(moment);
    (new TGlobalParam("Flag", dtBoolean, ""))->SetAsBoolean(true);
    // Names are compared without regard to case, so "count" collides with "Count" and the
    // constructor throws.
    EXPECT_THROW(TGlobalParam("count", dtString, ""), ECorvalenError);
    // A setter of another type is refused, not converted, even for a 1 that could pass as true.
    EXPECT_THROW(Process().Env->FindGlobalParam("Flag")->SetAsInteger(1), ECorvalenError);
    Process().Env->SaveGlobalParams();
    EXPECT_EQ(Stored(crUser, "GlobalParams\\Half", "Value"), "2.5");
    EXPECT_EQ(Stored(crUser, "GlobalParams\\Three", "Value"), "3");

    Process().Env->LoadGlobalParams();
    // Seven were created and seven are there after loading, so loading replaces the parameters in
    // memory and does not add to them.
    ASSERT_EQ(Process().Env->GlobalParamCount(), 7);
    EXPECT_EQ(Process().Env->GetGlobalParams(0)->Name(), "Count");  // sorted
    EXPECT_EQ(Process().Env->GetGlobalParams(7), nullptr);
    EXPECT_EQ(Process().Env->FindGlobalParam("text")->GetAsString(), "Grüße; a=b");
    EXPECT_EQ(Process().Env->FindGlobalParam("Text")->Owner, "me");
    EXPECT_EQ(Process().Env->FindGlobalParam("Count")->GetAsInteger(), -2147483647);
    EXPECT_EQ(Process().Env->FindGlobalParam("Rate")->GetAsFloat(), third);
    EXPECT_EQ(Process().Env->FindGlobalParam("Rate")->GetDescription(), MessageText(1270));
    EXPECT_EQ(Process().Env->FindGlobalParam("When")->GetAsDateTime(), moment);
    EXPECT_TRUE(Process().Env->FindGlobalParam("Flag")->GetAsBoolean());
  }
};

TEST_F(RouterTest, SwitchesRedirectConnectorAndDatabase) {
  TDataRouter& environment = Process().Env->DataRouter;
  // The cast gives the null pointer a type, which selects the constructor for a data engine.
  TDataRouter engine(static_cast<const TDataEngine*>(nullptr));  // a data engine's router
  struct Case {
    const char* target;
    const char* connector;
    const char* database;
  } cases[] = {
      {"Odbc:", "Odbc", "Design"},
      {":Run", "TextFile", "Run"},
      {"Run", "TextFile", "Run"},
      {"Odbc:Run", "Odbc", "Run"},
  };
  for (const Case& c : cases) {
    engine.SwitchDatabase("Design", c.target);
    // Both strings are changed in place, so each case starts again from the same pair. A target
    // with nothing after the colon leaves the database alone, and one without a connector leaves
    // the connector alone.
    std::string connector = "TextFile", database = "Design";
    engine.RedirectDatabase(connector, database);
    EXPECT_EQ(connector, c.connector) << c.target;
    EXPECT_EQ(database, c.database) << c.target;
  }
  // ":" removes the switch; the environment's switch then applies.
  engine.SwitchDatabase("Design", ":");
  // Four targets were set for Design, yet one removal empties the list: a new switch replaces the
  // old one for the same database.
  EXPECT_TRUE(engine.Switches.empty());
  environment.SwitchDatabase("Design", "Production");
  std::string connector = "TextFile", database = "Design";
  engine.RedirectDatabase(connector, database, 255, 4);
  EXPECT_EQ(database, "Prod");  // cut to the caller's maximum
  // The design database named later takes the "$" switch.
  engine.SwitchDatabase("$", "Run");
  // Until the name is known the switch waits under "$"; naming the design database turns it into
  // "Design=Run".
  engine.SetDesignDatabaseName("Design");
  EXPECT_EQ(engine.Switches, TLines{"Design=Run"});
  engine.MergeDatabases("A;Odbc:B");
  EXPECT_EQ(engine.MergedDatabases, (TLines{"A", "Odbc:B"}));
}

TEST_F(RouterTest, GlobalParametersRoundTripThroughAnIniFile) {
  RoundTripEveryType();
  EXPECT_NE(ReadFile(config_).find("[GlobalParams\\Half]"), std::string::npos);
}

TEST_F(RouterTest, GlobalParametersRoundTripThroughTheRegistry) {
  UseRegistryStore();
  RoundTripEveryType();
  // The opening bracket is left out of the search, so the section may have a prefix before
  // GlobalParams.
  EXPECT_NE(
      ReadFile(folder_ / "xdg" / "lumidesk" / "user-registry.ini").find("GlobalParams\\Half]"),
      std::string::npos);
}

TEST_F(RouterTest, UnreadableParametersStayWithWhatWasRead) {
  Store(crUser, "GlobalParams\\Memo", "Type", "Memo");
  Store(crUser, "GlobalParams\\Memo", "Value", "x");
  Store(crUser, "GlobalParams\\Bad", "Type", "Integer");
  Store(crUser, "GlobalParams\\Bad", "Description", "Bad one");
  Store(crUser, "GlobalParams\\Bad", "Value", "12x");
  Process().Env->LoadGlobalParams();
  // Neither entry is dropped: Memo has an unknown type and loses its value, while Bad keeps its
  // type and description and is null because "12x" is no integer.
  ASSERT_EQ(Process().Env->GlobalParamCount(), 2);
  EXPECT_EQ(Process().Env->FindGlobalParam("Memo")->DataType, dtUnknown);
  EXPECT_EQ(Process().Env->FindGlobalParam("Memo")->GetAsString(), "");
  EXPECT_EQ(Process().Env->FindGlobalParam("Bad")->DataType, dtInteger);
  EXPECT_EQ(Process().Env->FindGlobalParam("Bad")->Description, "Bad one");
  EXPECT_TRUE(Process().Env->FindGlobalParam("Bad")->IsNull());
  for (auto [type, text, number] : {std::tuple{dtInteger, "x", 8},
                                    {dtFloat, "1,5", 27},
                                    {dtDateTime, "32/01/2024", 26},
                                    {dtBoolean, "yes", 46}}) {
    // The parameter is destroyed at the end of each pass, which has to free its name, since the
    // constructor refuses one in use.
    TGlobalParam p("P", type, "");
    try {
      p.SetAsString(text);
      ADD_FAILURE() << text;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number) << text;
    }
  }
}

}  // namespace
}  // namespace qy
