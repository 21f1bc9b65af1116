// The DATA section of the report script: every statement read and written
// back byte for byte, the older forms still read, and the faults of the
// format that the reader mends.
#include "dataengine/tests/engine_fixture.h"
#include "lib/script.h"

namespace qy::testing {
namespace {

// Loads DATA sections from lists of lines into an engine, writes them back and compares the text,
// then checks the objects the lines made. The tests pass through Load, which puts a new engine in
// engine_, and Save, which writes whatever engine_ holds at that moment, so a Save belongs to the
// latest Load. The inherited host_ is shared by both engines of the fixture and supplies the
// database, the named reports and the version to write. joined_ is a second, ready-made engine
// that a Join statement can find through the host. Errors go to a list when Load is given one;
// without it the first error is thrown.
class DataSectionTest : public EngineTest {
 public:
  DataSectionTest() {
    // The report joined to the tested ones: Customers and Orders, Amount
    // selected.
    joined_ = std::make_unique<TDataEngine>(host_);
    joined_->Database = &host_.database;
    joined_->SetDataSourceType(dsTables);
    TGDataset* c = joined_->AddGDataset(Meta("Customers"), nullptr);
    c->Select();
    c->FindGField("Country")->Select();
    TGDataset* o = joined_->AddGDataset(Meta("Orders"), Meta("Customers"));
    o->Join = host_.database.Join(0);
    o->Select();
    o->FindGField("Amount")->Select();
    // The key is the name that the Join statement of kEveryStatement quotes. The host gets a bare
    // pointer; joined_ keeps the ownership.
    host_.joined["Ventes 2023"] = joined_.get();
  }
  // Loads `lines` (the "DATA" header first) into a new engine.
  TDataEngine& Load(const std::vector<std::string>& lines, const std::string& version,
                    TScriptErrorList* errors = nullptr) {
    // The engine of the previous Load is destroyed here, so a reference or GField pointer kept
    // from it must not be used after this line.
    engine_ = std::make_unique<TDataEngine>(host_);
    TMemScript script(smRead);
    script.Version = version;
    // A null list is passed on as it is: it selects the mode in which the first error is thrown
    // instead of recorded.
    script.ErrorList = errors;
    script.Lines = lines;
    script.SetStart(1);
    engine_->LoadFromScript(script);
    return *engine_;
  }
  std::vector<std::string> Save(const std::string& version) {
    // Load gives the version to the script, but for writing it goes through the host. It has to be
    // set before SaveToScript, or a 3.5 section would not get its deeper engine lines back.
    host_.version = version;
    TMemScript script(smCreate);
    engine_->SaveToScript(script);
    return script.Lines;
  }
  // One string with line ends lets GoogleTest show a mismatch as a line by line difference, which
  // is easier to read than two unequal vectors.
  static std::string Text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  std::unique_ptr<TDataEngine> joined_;
};

// Every statement of the section, as the writer puts it.
const std::vector<std::string> kEveryStatement = {
    "DATA",
    "\tSourceType=Tables",
    "\tConnector=TextFile",
    "\tDatabase=Shop",
    "\tSql=\"SELECT Country, Amount\"",
    "\tSql=\"FROM Customers\"",
    "\tJoin=Parallel, \"Ventes 2023\"",
    "\tDataset=Customers",
    "\tJoin",
    "\t\tTables=Customers, Orders",
    "\t\tKind=Inner",
    "\t\tItem=Id, =, CustomerId",
    "\tField=_Month, Integer, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_Chapter, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_Paragraph, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_ChapterTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_ParagraphTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=_RowTitle, String, System",
    "\t\tStatus=Selected, Visible",
    "\tField=Name, String, Data, Customers, Name",
    "\t\tStatus=Selected",
    "\t\tPrimarySort=0, Asc",
    "\tField=Amount, Float, Data, Orders, Amount",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\t\tMultiply=1.5",
    "\t\tSmooth=1",
    "\t\tRound=-3",
    "\t\tSort=0, Desc",
    "\t\tMapping=Amount",
    "\tField=Amount1, Float, Calc, Parallel",
    "\t\tDescription=Montant de référence",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\t\tMaster=Amount",
    "\tField=Marge, Float, Calc, Formula",
    "\t\tDescription=Marge",
    "\t\tStatus=Selected, Visible",
    "\t\tFormula=\"Amount*0.2\"",
    "\tField=Cumul, Float, Calc, CumulativeSum",
    "\t\tDescription=Cumul",
    "\t\tStatus=Selected, Visible",
    "\t\tMaster=Amount",
    "\tField=Part, Float, Calc, Percent",
    "\t\tDescription=Part",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tMaster=Amount",
    "\tField=Croissance, Float, Calc, GrowthRate",
    "\t\tDescription=Croissance",
    "\t\tStatus=Selected, Visible",
    "\t\tMaster=Amount",
    "\tField=Rank, Integer, Calc, Rank",
    "\t\tDescription=_Rank",
    "\t\tStatus=Selected, Visible",
    "\tField=_Count, Integer, Calc, Count",
    "\t\tDescription=_Count",
    "\t\tStatus=Selected, Visible, Totalized",
    "\t\tSummary=Sum",
    "\tField=Code, String, Data, Customers, Country",
    "\t\tStatus=Selected, Visible",
    "\t\tFilter=IN, Value, FR, BE, O'Neil",
    "\tField=City, String, Data, Customers, City",
    "\t\tStatus=Selected, Visible",
    "\tField=Qty, Integer, Data, Orders, Qty",
    "\t\tFilter=BETWEEN, Param, Param1, Maxi",
    "\tField=OrderDate, DateTime, Data, Orders, OrderDate",
    "\t\tStatus=Selected, Visible",
    "\tKey=OrderDate, _Month",
    "\t\tPeriodicity=Month",
    "\tKey=City, _Chapter, _Paragraph, _ChapterTitle, _ParagraphTitle, _RowTitle",
    "\t\tFramework=Plan comptable",
    "\tKey=Name",
    "\t\tLength=3",
    "\t\tCrossTab=Interlaced",
};

// The expected text is the input itself, so a new statement is covered by adding its lines to
// kEveryStatement in the place and form the writer gives them. The checks after the comparison are
// still needed: a reader and writer that agreed on a wrong meaning would pass the text test alone.
TEST_F(DataSectionTest, EveryStatementReadsAndWritesBackUnchanged) {
  TScriptErrorList errors;
  TDataEngine& e = Load(kEveryStatement, "4.1", &errors);
  // The list keeps the load going after an error, so that one run shows every refused line with
  // its number.
  for (const TScriptError& error : errors)
    ADD_FAILURE() << error.lineNumber << ": " << error.message;
  EXPECT_EQ(Text(Save("4.1")), Text(kEveryStatement));

  // What the lines made.
  EXPECT_EQ(e.DataSourceType, dsTables);
  // The word Parallel in the Join line gives the mode, and the quoted name after it the engine,
  // found in host_.joined.
  EXPECT_EQ(e.ReportJoinMode, rjParallel);
  EXPECT_EQ(e.JoinedDataEngine, joined_.get());
  // The section has a Dataset line for Customers only. Orders, the second dataset, comes from the
  // Join block, through Tables=Customers, Orders.
  EXPECT_EQ(e.GDatasetCount(), 2);
  EXPECT_EQ(e.KeyCount, 3);
  // The key line names _Month only as a GField; the Periodicity line under it ties that GField to
  // the month model of the host.
  EXPECT_EQ(e.Key(0).SystemGFields[0]->MetaField, host_.PeriodModel(prMonth));
  // The index counts the names after the primary GField: behind City, _Chapter is 0, _Paragraph 1,
  // _ChapterTitle 2, _ParagraphTitle 3 and _RowTitle 4.
  EXPECT_EQ(e.Key(1).SystemGFields[4]->MetaField, host_.SystemMetafield("_RowTitle"));
  // The script word is Interlaced while the constant is crInterleaved; the two spellings must stay
  // paired in reading and writing.
  EXPECT_EQ(e.Key(2).CrosstabMode, crInterleaved);
  TGField* amount = e.GFieldByName("Amount");
  // A Mapping line links both sides. Loading this section therefore also changes a GField of
  // joined_, an engine that is not itself being loaded.
  EXPECT_EQ(amount->MappedGField, joined_->FindGField("Amount"));
  EXPECT_EQ(amount->MappedGField->MappedGField, amount);
  EXPECT_EQ(amount->RoundDigits, -3);
  // The Status line of Name says Selected without Visible, and the reader must not add the missing
  // word.
  EXPECT_FALSE(e.GFieldByName("Name")->Visible);
  EXPECT_EQ(e.GFieldByName("Marge")->Formula->Text(), "Amount*0.2");
  // Qty has a Filter line but no Status line, so it stays unselected. It is written back all the
  // same, or its filter would be lost on saving. Its two values are the parameter names Param1 and
  // Maxi.
  const TGField* qty = e.GetGDatasets(1)->FindGField("Qty");
  EXPECT_FALSE(qty->Selected);
  EXPECT_EQ(qty->FilterValues.size(), 2u);
}

// The sections that exclude one another, each read and written back.
TEST_F(DataSectionTest, EachSourceKindReadsAndWritesBackUnchanged) {
  KitDataset report("Ventes", true);
  report.Add("Region", dtString).Add("Total", dtFloat);
  // The host holds the address of a local object, so report has to stay in scope while the cases
  // load. The key is the text quoted in the Source line.
  host_.sources["Ventes.qnd"] = &report;
  host_.sqlView = host_.database.FindDataset("Sales");
  // The version serves both the load and the save, and the lines are both the input and the
  // expected output.
  struct Case {
    const char* version;
    std::vector<std::string> lines;
  } cases[] = {
      {"4.1",
       {"DATA", "\tSourceType=Tables", "\tConnector=TextFile", "\tDatabase=Shop",
        "\tTruncate=Percent, 20, 0", "\tDataset=Orders", "\tField=Qty, Integer, Data, Orders, Qty",
        "\t\tStatus=Selected, Visible", "\tField=Amount, Float, Data, Orders, Amount",
        "\t\tStatus=Selected, Visible, Totalized", "\t\tSummary=Avg", "\t\tSort=0, Asc",
        "\tKey=Qty"}},
      {"4.1",
       {"DATA", "\tSourceType=View", "\tConnector=TextFile", "\tDatabase=Shop", "\tDataset=Sales",
        "\tField=Region, String, Data, Region", "\t\tStatus=Selected, Visible",
        "\t\tFilter=STARTING WITH, Value, \"Nord, Est\""}},
      {"4.1",
       {"DATA", "\tSourceType=Sql", "\tConnector=TextFile", "\tDatabase=Shop",
        "\tSql=\"SELECT Region, Total\"", "\tSql=\"FROM Sales\"",
        "\tField=Total, Float, Data, Total", "\t\tStatus=Selected, Visible"}},
      {"4.1",
       {"DATA", "\tSourceType=Report", "\tSource=\"Ventes.qnd\"",
        "\tField=Region, String, Data, Region", "\t\tStatus=Selected, Visible",
        "\t\tFilter=IS NULL, Value"}},
      {"4.1",
       {"DATA", "\tSourceType=Assembly", "\tAssembly=\"un.qnd\"", "\tAssembly=\"deux.qnd\""}},
      // Versions before 4 write their engine lines one level deeper.
      {"3.5",
       {"DATA", "\tDirectExtract", "\t\tConnector=TextFile", "\t\tDatabase=Shop",
        "\t\tSql=\"SELECT Region FROM Sales\"", "\tField=Region, String, Data, Region",
        "\t\tStatus=Selected, Visible"}},
  };
  for (const Case& c : cases) {
    // The second line names the kind of source in each case, so it tells the cases apart in a
    // failure message.
    SCOPED_TRACE(c.lines[1]);
    TScriptErrorList errors;
    Load(c.lines, c.version, &errors);
    for (const TScriptError& error : errors)
      ADD_FAILURE() << error.lineNumber << ": " << error.message;
    // Save writes the engine that the Load just above created; another Load in between would make
    // it write the wrong section.
    EXPECT_EQ(Text(Save(c.version)), Text(c.lines));
  }
  // Full direct mode reads only where direct mode is allowed; it then
  // ignores the description.
  engine_ = std::make_unique<TDataEngine>(host_);
  // The engine is built by hand because Load makes its own and leaves no moment to set this flag,
  // which the reader needs before it meets the FullDirect line.
  engine_->DirectAllowed = true;
  TMemScript script(smRead);
  script.Version = "4.1";
  // FullDirect comes before the lines it cancels. The Field line would otherwise make a GField, so
  // the count of 0 below shows that it was passed over.
  script.Lines = {"DATA", "\tFullDirect=1", "\tSourceType=Sql", "\tSql=\"SELECT 1\"",
                  "\tField=A, String, Data, A"};
  script.SetStart(1);
  engine_->LoadFromScript(script);
  EXPECT_TRUE(engine_->FullDirect);
  EXPECT_EQ(engine_->FinalGFieldCount(), 0);
}

// Older scripts: a dataset and its master on one line, the source type
// read from the lines, status words of their time.
TEST_F(DataSectionTest, OlderFormsLoad) {
  // No SourceType line is given. Two datasets, the second naming Customers as its master on its
  // own line, must be enough for the reader to settle on tables.
  TDataEngine& e =
      Load({"DATA", "\tConnector=TextFile", "\tDatabase=Shop", "\tDataset=Customers",
            "\tDataset=Orders, Customers", "\tField=Amount, Float, Data, Orders, Amount",
            "\t\tStatus=Selected, Summarized", "\tField=Country, String, Data, Customers, Country",
            "\t\tStatus=Selected", "\tKey=Country"},
           "4.0");
  EXPECT_EQ(e.DataSourceType, dsTables);
  ASSERT_EQ(e.GDatasetCount(), 2);
  EXPECT_EQ(e.GetGDatasets(1)->Master, e.GetGDatasets(0));
  TGField* amount = e.GFieldByName("Amount");
  // The older word Summarized sets the flag directly; no Summary line follows it.
  EXPECT_TRUE(amount->Summarized);
  EXPECT_TRUE(amount->Visible);  // older versions never wrote "Visible"
  EXPECT_TRUE(e.GFieldByName("Country")->Visible);
  EXPECT_EQ(e.KeyCount, 1);
  std::string sql;
  // The statement checks the loaded parts together: SUM appears although no Summary line chose a
  // mode, the GROUP BY comes from the Key line, and the columns keep the order of the Field lines,
  // Amount first.
  e.MakeSqlBody(sql);
  // The dictionary join is taken from the dataset's side.
  EXPECT_EQ(sql,
            "SELECT SUM(O.Amount) AS Amount, C.Country AS Country\r\nFROM Customers C\r\n"
            "JOIN Orders O ON O.CustomerId = C.Id\r\nGROUP BY C.Country");

  // A report of version 4.0 names its source or its assemblies without a
  // source type; a view alone makes a view report; an SQL line an SQL one.
  KitDataset report("Ventes", true);
  report.Add("Region", dtString);
  host_.sources["Ventes.qnd"] = &report;
  EXPECT_EQ(Load({"DATA", "\tSource=\"Ventes.qnd\""}, "4.0").DataSourceType, dsReport);
  EXPECT_EQ(Load({"DATA", "\tAssembly=\"a.qnd\""}, "4.0").AssemblyReports.size(), 1u);
  EXPECT_EQ(Load({"DATA", "\tDatabase=Shop", "\tDataset=Sales"}, "3.5").DataSourceType, dsView);
  // Fast and PlainQuery must be accepted even though they do not affect the result checked here.
  // With no error list, a refusal of either would throw and fail the test.
  EXPECT_EQ(Load({"DATA", "\tFast", "\tPlainQuery=0", "\tSql=\"SELECT 1\""}, "3.5").DataSourceType,
            dsSql);
}

// The faults the reader mends, and the load errors it records.
TEST_F(DataSectionTest, ReaderMendsAndReports) {
  // Every case starts with these four lines, so the first line of a tail is the fifth of the
  // section. Adding a line here shifts all the expected error numbers.
  const std::vector<std::string> head = {"DATA", "\tSourceType=Tables", "\tDatabase=Shop",
                                         "\tDataset=Customers"};
  // The return type is spelled out because a lambda would otherwise return the engine by value.
  // The reference holds until the next load.
  const auto load = [&](std::vector<std::string> tail, TScriptErrorList& errors) -> TDataEngine& {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), tail.begin(), tail.end());
    return Load(lines, "4.1", &errors);
  };
  struct Case {
    const char* what;
    std::vector<std::string> tail;
    // A reported number is the line's place in the section, counting DATA as 1, plus 2. After the
    // four head lines, the third tail line, such as Mapping=Name, is place 7 and is reported as 9.
    std::vector<int> errorLines;  // numbers of the lines with a load error
    std::function<void(TDataEngine&)> check;
  } cases[] = {
      {"sort places past the end leave no empty entries",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\t\tSort=5, Asc", "\t\tPrimarySort=3, Desc"},
       {},
       [](TDataEngine& e) {
         // Place 5 is asked for with nothing before it. The list must close up to one entry
         // instead of keeping five empty ones, and likewise for primary place 3.
         EXPECT_EQ(e.SortCount(), 1);
         EXPECT_EQ(e.PrimarySortGFields.size(), 1u);
         std::string sort;
         e.MakeSort(true, sort);
         // Name stands in both sort lists but is written once, without a direction word.
         EXPECT_EQ(sort, "Name");
       }},
      {"a status without Visible makes the GField invisible, and it stays so",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected"},
       {},
       [](TDataEngine& e) { EXPECT_FALSE(e.GFieldByName("Name")->Visible); }},
      {"a mapping without a joined report is refused",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\t\tMapping=Name"},
       {9},
       [](TDataEngine& e) { EXPECT_EQ(e.GFieldByName("Name")->MappedGField, nullptr); }},
      {"an unknown cross-tab word reads as none and is reported",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\tField=City, String, Data, Customers, City", "\t\tStatus=Selected, Visible", "\tKey=Name",
        "\tKey=City", "\t\tCrossTab=Diagonal"},
       {13},
       [](TDataEngine& e) { EXPECT_EQ(e.Key(1).CrosstabMode, crNone); }},
      {"rounding to thousands reads; 200 digits do not",
       {"\tField=Id, Integer, Data, Customers, Id", "\t\tStatus=Selected, Visible", "\t\tRound=-3",
        "\t\tRound=200"},
       {10},
       [](TDataEngine& e) { EXPECT_EQ(e.GFieldByName("Id")->RoundDigits, -3); }},
      {"a name given twice, a missing column, a wrong type; the lines of the refused GFields are "
       "skipped",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\tField=Name, String, Data, Customers, City", "\t\tStatus=Selected, Visible",
        "\tField=X, String, Data, Customers, Nothing", "\t\tSort=0, Asc",
        "\tField=Id, String, Data, Customers, Id", "\t\tStatus=Selected, Visible"},
       {9, 11, 13},
       [](TDataEngine& e) {
         // Only the first Name is kept. The three errors are at the Field lines alone: the Status
         // and Sort lines under a refused GField raise none of their own.
         EXPECT_EQ(e.FinalGFieldCount(), 1);
         // The Sort line stood under the refused X. Had it been applied to the GField read before,
         // Name would now be sorted.
         EXPECT_EQ(e.SortCount(), 0);
       }},
      {"a periodicity needs exactly one system GField",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\tField=_M, Integer, System", "\t\tStatus=Selected, Visible",
        "\tField=_Y, Integer, System", "\t\tStatus=Selected, Visible", "\tKey=Name, _M, _Y",
        "\t\tPeriodicity=Month"},
       {14},
       [](TDataEngine&) {}},
      {"a key on a GField of another key, or carrying data GFields, is refused",
       {"\tField=Name, String, Data, Customers, Name", "\t\tStatus=Selected, Visible",
        "\tField=City, String, Data, Customers, City", "\t\tStatus=Selected, Visible",
        "\tKey=Name, City", "\tKey=Name", "\tKey=City", "\tKey=Name"},
       {11, 14},
       [](TDataEngine& e) {
         // Key=Name, City is refused because City is a data GField, and that refusal leaves Name
         // free. Key=Name and Key=City then succeed, and the last Key=Name fails because Name
         // already has its key.
         EXPECT_EQ(e.KeyCount, 2);
         EXPECT_EQ(e.FinalGFieldCount(), 2);
       }},
      {"an unknown source type",
       {"\tSourceType=Nowhere"},
       {7},
       [](TDataEngine& e) { EXPECT_EQ(e.DataSourceType, dsTables); }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TScriptErrorList errors;
    TDataEngine& e = load(c.tail, errors);
    std::vector<int> lines;
    for (const TScriptError& error : errors) lines.push_back(error.lineNumber);
    // The whole list is compared, so an additional error or a different order fails as well as a
    // missing one.
    EXPECT_EQ(lines, c.errorLines);
    c.check(e);
  }
  // Without an error list the first error stops the load.
  EXPECT_EQ(ErrorOf([&] {
              Load({"DATA", "\tDatabase=Shop", "\tDataset=Nowhere"}, "4.1");
            }),
            Msg::UnknownTableOrView);
  // The only joined report the host knows is Ventes 2023, so this name cannot be found.
  EXPECT_EQ(ErrorOf([&] {
              Load({"DATA", "\tJoin=Merge, \"absent.qnd\""}, "4.1");
            }),
            Msg::FileNotFound);
  // Each line is valid alone; the error is the contradiction between a tables source and a report
  // name.
  EXPECT_EQ(ErrorOf([&] {
              Load({"DATA", "\tSourceType=Tables", "\tSource=\"x.qnd\""}, "4.1");
            }),
            Msg::InconsistentScript);
}

// A section read into an engine that already has its datasets changes
// nothing and ends at the next report section.
TEST_F(DataSectionTest, ASecondSectionIsSkipped) {
  TDataEngine& e = Load(kEveryStatement, "4.1");
  const int finals = e.FinalGFieldCount();
  // The script is made here because Load would start from an empty engine, and the case needs one
  // that already has its datasets.
  TMemScript script(smRead);
  script.Version = "4.1";
  script.Lines = {"DATA", "\tSourceType=Sql", "\tField=Zzz, String, Calc, Formula", "REPORT"};
  script.SetStart(1);
  e.BeginLoad(script);
  script.Load(&e, false);
  // The reader has passed over the section's lines and stopped on the next header, which stays
  // current for whoever reads that section.
  EXPECT_EQ(script.ParamName, "REPORT");
  EXPECT_EQ(e.DataSourceType, dsTables);
  // An equal count shows that the skipped Field line did not add Zzz.
  EXPECT_EQ(e.FinalGFieldCount(), finals);
}

}  // namespace
}  // namespace qy::testing
