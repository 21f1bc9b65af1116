// Query parameters: typed values and their conversions, global parameter
// links, and the script text of a parameter list.
#include "env/data_params.h"

#include "env/data_engine_link.h"
#include "env/global_params.h"
#include "env/real_dataset.h"
#include "env/tests/data_test_support.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/script.h"

namespace qy {
namespace {

class DataParamsTest : public testing::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    env_->LangManager.AddLanguage("fr");
    env_->LangManager.AddLanguage("en");
    env_->LangManager.SetCurrentLanguage("fr");
    env_->SetDefaultReportLanguage("fr");
  }
  // The list written to a memory script, and that script's lines.
  static std::vector<std::string> Saved(const TDataParams& params) {
    TMemScript script(smCreate);
    params.SaveToScript(script);
    return script.Lines;
  }
  // A new list read from `lines`.
  static void Load(const std::vector<std::string>& lines, TDataParams& into) {
    TMemScript script(smRead);
    script.Lines = lines;
    script.SetBof();
    into.LoadFromScript(script);
  }
};

TEST_F(DataParamsTest, SettersStoreTheInternalFormAndMarkTheList) {
  TDataParams params;
  TDataParam& p = params.ParamByName("P");
  EXPECT_EQ(p.DataType(), dtUnknown);
  EXPECT_EQ(p.Status, dpUser);
  EXPECT_TRUE(p.GetIsNull());
  EXPECT_EQ(p.GetAsString(), "");
  EXPECT_EQ(p.GetAsInteger(), 0);
  EXPECT_FALSE(params.ValuesChanged);

  p.SetAsFloat(1234.5L);
  EXPECT_TRUE(params.ValuesChanged);
  EXPECT_EQ(p.DataType(), dtFloat);
  EXPECT_EQ(p.ValueText(), "1234.5");
  EXPECT_EQ(p.GetAsString(), "1234,5");  // the user's settings
  EXPECT_EQ(p.GetAsFloat(), 1234.5L);
  EXPECT_EQ(p.GetValue(), TValue::Float(1234.5L));

  const TDateTime d = EncodeDate(2004, 3, 12) + EncodeTime(10, 30, 0, 0);
  p.SetAsDateTime(d);
  EXPECT_EQ(p.ValueText(), "12/03/2004 10:30:00");
  EXPECT_EQ(p.GetAsDateTime(), d);
  EXPECT_EQ(p.GetAsFloat(), d);
  p.SetAsBoolean(true);
  EXPECT_EQ(p.ValueText(), "1");
  EXPECT_TRUE(p.GetAsBoolean());
  p.SetAsString("abc");
  EXPECT_EQ(p.GetValue(), TValue::Text("abc"));
  // A text that does not convert raises the conversion's error.
  EXPECT_EQ(ErrorOf([&] { p.GetAsInteger(); }), 8);
  EXPECT_EQ(ErrorOf([&] { p.GetAsFloat(); }), 27);
}

// Lists and datasets show values in the environment's user formats; French
// when no environment is in force.
TEST_F(DataParamsTest, ListsAndDatasetsTakeTheEnvironmentsUserFormats) {
  env_->UserFormat.DecimalSeparator = ".";
  env_->UserFormat.DefaultFormats[dtBoolean] = "Yes;No";
  for (const bool withEnvironment : {true, false}) {
    SCOPED_TRACE(withEnvironment ? "environment" : "none");
    ProcessSetup().Env = withEnvironment ? env_.get() : nullptr;
    TDataParams params;
    TDataParam& p = params.ParamByName("P");
    p.SetAsFloat(1234.5L);
    EXPECT_EQ(p.GetAsString(), withEnvironment ? "1234.5" : "1234,5");
    p.SetAsBoolean(true);
    EXPECT_EQ(p.GetAsString(), withEnvironment ? "Yes" : "TRUE");
    TRealDataset dataset;
    EXPECT_EQ(dataset.Formats.DecimalSeparator, withEnvironment ? "." : ",");
    EXPECT_EQ(dataset.OwnParams.Formats.DefaultFormats[dtBoolean],
              withEnvironment ? "Yes;No" : TFormatSettings::French().DefaultFormats[dtBoolean]);
  }
  ProcessSetup().Env = env_.get();
}

TEST_F(DataParamsTest, SetValueConvertsToTheTypeOrGuessesIt) {
  TDataParams params;
  struct Case {
    TDataType type;
    const char* typed;
    TDataType typeAfter;
    const char* stored;
    int error;
  } cases[] = {
      {dtUnknown, "12", dtInteger, "12", 0},
      {dtUnknown, "12/03/2004", dtDateTime, "12/03/2004 00:00:00", 0},
      {dtUnknown, "2,5", dtFloat, "2.5", 0},
      {dtUnknown, "Dupont", dtString, "Dupont", 0},
      {dtUnknown, "", dtUnknown, "", 0},
      {dtInteger, "", dtInteger, "0", 0},
      {dtInteger, "1 234", dtInteger, "1234", 0},
      {dtInteger, "x", dtInteger, "", 8},
      {dtFloat, "2,5", dtFloat, "2.5", 0},
      {dtFloat, "2.5", dtFloat, "2.5", 0},  // a program's internal text
      {dtFloat, "deux", dtFloat, "", 27},
      {dtBoolean, "TRUE", dtBoolean, "1", 0},
      {dtString, "12", dtString, "12", 0},
  };
  for (const Case& c : cases) {
    TDataParam p("P", c.type, &params, dpUser);
    const int error = ErrorOf([&] { p.SetValue(c.typed); });
    EXPECT_EQ(error, c.error ? c.error : -1) << c.typed;
    EXPECT_EQ(p.DataType(), c.typeAfter) << c.typed;
    if (!c.error) {
      EXPECT_EQ(p.ValueText(), c.stored) << c.typed;
    }
  }
}

TEST_F(DataParamsTest, GlobalParameterOfTheSameTypeLendsItsValue) {
  auto* g = new TGlobalParam("Year", dtInteger, "");
  g->SetAsInteger(2024);
  g->Description = "Année";
  new TGlobalParam("Town", dtString, "");
  TDataParams params;
  TDataParam& year = params.ParamByName("year");
  EXPECT_EQ(year.GlobalParam(), g);
  EXPECT_EQ(year.DataType(), dtInteger);  // taken from the global one
  EXPECT_FALSE(year.GetIsNull());
  EXPECT_EQ(year.GetAsInteger(), 2024);
  EXPECT_EQ(year.GetDescription(), "Année");
  EXPECT_EQ(year.GetValue(), TValue::Integer(2024));
  // A typed value drops the link.
  year.SetValue("1999");
  EXPECT_EQ(year.GlobalParam(), nullptr);
  EXPECT_EQ(year.GetAsInteger(), 1999);
  // Another type: no link, and the parameter stays to be asked for.
  TDataParam town("Town", dtInteger, &params, dpUser);
  EXPECT_EQ(town.GlobalParam(), nullptr);
  EXPECT_TRUE(town.GetIsNull());
}

// An engine's list reaches the report's parameters through the engine,
// also while its final dataset is a grouped table that belongs to no engine:
// Enter takes the report's values, and a value typed again becomes the
// report's, so that the next opening keeps it.
TEST_F(DataParamsTest, AnEnginesListSharesItsValuesWithTheReport) {
  class TGroupedEngine : public TDataEngineLink {
   public:
    TDataParams Params{static_cast<TDataEngineLink*>(this)};
    TDataParams Common;
    TRealDataset Grouped;  // of no engine, as a memory table
    TDataParams& EngineParams() override { return Params; }
    TDataParams* CommonParams() override { return &Common; }
    TRealDataset* FinalDataset() override { return &Grouped; }
    void GetCurrentConnectionProps(std::string&, std::string&, TLines&) override {}
    void GetDatabaseConnectionParams(const std::string&, TLines&) override {}
  } engine;
  TDataParam& shown = engine.Common.ParamByName("Du");
  shown.SetDataType(dtDateTime);
  shown.SetValue("01/01/2024");
  TDataParam& du = engine.Params.ParamByName("Du");
  du.SetDataType(dtDateTime);
  du.SqlIndex = 0;  // the statement's first parameter
  ASSERT_EQ(engine.Params.GetCommonParams(), &engine.Common);
  engine.Params.Enter(true);
  EXPECT_EQ(du.GetAsString(), "01/01/2024");
  EXPECT_TRUE(ui_->asked.empty());

  CurrentRun().qyMuteMode = false;
  ui_->values = {"01/03/2024"};
  engine.Params.AskAllParams = true;
  engine.Params.Enter(true);
  engine.Params.AskAllParams = false;
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(shown.GetAsString(), "01/03/2024");
  engine.Params.Enter(true);
  EXPECT_EQ(du.GetAsString(), "01/03/2024");

  // A value typed for a parameter the report's list does not hold yet is
  // kept there too: the next run of the report (its export after the
  // preview) reads the same rows without asking again.
  TDataParam& au = engine.Params.ParamByName("Au");
  au.SetDataType(dtDateTime);
  au.SqlIndex = 1;
  ui_->values = {"30/06/2024"};
  engine.Params.Enter(true);
  ASSERT_EQ(ui_->asked.size(), 2u);
  const TDataParam* kept = engine.Common.FindParam("Au");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->GetAsString(), "30/06/2024");
  EXPECT_EQ(kept->DataType(), dtDateTime);
}

TEST_F(DataParamsTest, DescriptionsAndProperties) {
  TDataParams params;
  TDataParam& p = params.ParamByName("Actif");
  EXPECT_EQ(p.GetDescription(), "Actif");
  p.Description.SetTranslation("en", "Active");
  EXPECT_EQ(p.GetDescription(), "");  // described in English only
  EXPECT_EQ(p.Identifier(true), "Actif");
  p.SetDescription("Client actif");
  p.SetAsBoolean(true);
  EXPECT_EQ(p.DescriptionAndValue(),
            "Client actif : TRUE");  // no language library: the user's words
  EXPECT_EQ(p.GetEntryKind(), peCheck);
  p.Props = {"Kind=radiobuttons", "Count=2", "Width=", "Step=x"};
  EXPECT_EQ(p.GetEntryKind(), peRadio);
  EXPECT_EQ(p.IntProp("Count", 0), 2);
  EXPECT_EQ(p.IntProp("Width", 150), 150);
  EXPECT_EQ(p.IntProp("Step", 1), 0);  // converted without raising
  EXPECT_EQ(p.StrProp("Mask", "none"), "none");
  p.Props = {"Kind=Unknown"};
  p.SetDataType(dtDateTime);
  EXPECT_EQ(p.GetEntryKind(), pePeriodEdit);
}

TEST_F(DataParamsTest, ListFindsCreatesDeletesAndAdopts) {
  TDataParams a, b;
  a.ParamByName("One");
  b.ParamByName("one");
  b.ParamByName("Two");
  EXPECT_EQ(a.FindParam("ONE"), a.GetParam(0));
  EXPECT_EQ(a.GetParam(1), nullptr);
  a.AppropriateParams(b);
  ASSERT_EQ(a.Count(), 2);
  EXPECT_EQ(a.GetParam(1)->Name(), "Two");
  EXPECT_EQ(a.GetParam(1)->Params(), &a);
  EXPECT_EQ(b.Count(), 1);  // "one" stayed: the name was taken
  a.Delete(0);
  EXPECT_EQ(a.Count(), 1);
  delete a.GetParam(0);  // a parameter leaves its list when freed
  EXPECT_EQ(a.Count(), 0);
}

TEST_F(DataParamsTest, EveryTypeAndEntryValueRoundTripsThroughTheScript) {
  TDataParams params;
  const TDataType types[] = {dtString,  dtInteger, dtFloat, dtDateTime,
                             dtBoolean, dtMemo,    dtImage, dtUnknown};
  for (TDataType t : types) {
    TDataParam& p = params.ParamByName("P" + std::to_string(t));
    p.SetDataType(t);
    p.Description.SetTranslation("fr", "Paramètre, \"" + std::to_string(t) + "\"");
    p.Description.SetTranslation("en", "Parameter");
  }
  new TDataParam("Scratch", dtInteger, &params, dpTemp);  // never saved
  // Entry values of every form, quotes at either end included.
  const std::vector<std::string> values = {"EditBox",    "a b",    "a,b",     "a\"b",
                                           "\"quoted\"", "\"open", "close\"", "\"",
                                           "\"\"",       " lead",  "x=y",     ""};
  TDataParam& first = *params.GetParam(0);
  for (std::size_t i = 0; i < values.size(); ++i)
    first.Props.push_back("Value" + std::to_string(i) + "=" + values[i]);
  first.Props.push_back("SQL=SELECT a FROM t");
  first.Props.push_back("SQL=WHERE b = \"x\"");

  const auto lines = Saved(params);
  EXPECT_EQ(lines.front(), "\tParameter=P0, String");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\tParameter=P7"), lines.end());  // no type yet
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "\tParameter=Scratch, Integer"), lines.end());
  TDataParams loaded;
  Load(lines, loaded);
  ASSERT_EQ(loaded.Count(), 8);
  for (int i = 0; i < 8; ++i) {
    const TDataParam& a = *params.GetParam(i);
    const TDataParam& b = *loaded.GetParam(i);
    EXPECT_EQ(b.Name(), a.Name());
    EXPECT_EQ(b.DataType(), a.DataType()) << a.Name();
    EXPECT_TRUE(b.Description.IsEqualTo(a.Description)) << a.Name();
    EXPECT_EQ(b.Props, a.Props) << a.Name();
  }
  EXPECT_EQ(Saved(loaded), lines);
}

}  // namespace
}  // namespace qy
