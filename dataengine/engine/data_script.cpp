// The DATA section of the report script: the engine's lines, its datasets
// and joins, its GFields and its keys, written in the order the reader needs
// them and read back through the load protocol of the script.
#include <algorithm>
#include <initializer_list>

#include "dataengine/engine/data_engine.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

namespace {

// A mapped field of the joined report: a final field, or a field its keys
// took out of the final list (a date grouped by period).
TGField* JoinedGFieldByName(const TDataEngine& joined, const std::string& name) {
  // The final list is searched first, without raising, so a final field wins over a dataset field
  // of the same name. Among the datasets, the first match in dataset order is returned.
  if (TGField* g = joined.FindGField(name)) return g;
  for (const auto& d : joined.GDatasets)
    for (const auto& g : d->GFields)
      if (nocase::Equal(g->Name, name)) return g.get();
  return joined.GFieldByName(name);  // raises
}

// In these tables the position of a word is the value of its enumerator: ItemIndex turns a word
// into a number that is cast, and Word goes back. "Sql" at position 2 is read as
// TDataSourceType(2). Moving a word would change the meaning of saved reports; an empty word holds
// the place of a value that has no keyword.
constexpr std::string_view kSourceTypeWords[] = {"Tables", "View",     "Sql", "Report",
                                                 "",       "Assembly", ""};
constexpr std::string_view kJoinModeWords[] = {"", "Merge", "Intersect", "Exclude", "Parallel"};
constexpr std::string_view kTruncateWords[] = {"", "Count", "Percent"};
// The formula code depends on this order too: IsFormulaDataType takes every type up to dtBoolean,
// which leaves out Memo, Image and None.
constexpr std::string_view kDataTypeWords[] = {"String",  "Integer", "Float", "DateTime",
                                               "Boolean", "Memo",    "Image", "None"};
constexpr std::string_view kOriginWords[] = {"Data", "Calc", "System"};
constexpr std::string_view kCalcModeWords[] = {"Formula",  "CumulativeSum", "Percent", "GrowthRate",
                                               "Parallel", "Rank",          "Count"};
constexpr std::string_view kSummaryWords[] = {"Sum", "Avg", "Min", "Max"};
// An operator of several words is one segment, compared as a whole. The empty word at the end,
// position 18, is what an empty segment matches.
constexpr std::string_view kOperatorWords[] = {"=",
                                               "<>",
                                               ">=",
                                               ">",
                                               "<=",
                                               "<",
                                               "IS NULL",
                                               "IS NOT NULL",
                                               "BETWEEN",
                                               "NOT BETWEEN",
                                               "IN",
                                               "NOT IN",
                                               "STARTING WITH",
                                               "NOT STARTING WITH",
                                               "CONTAINING",
                                               "NOT CONTAINING",
                                               "LIKE",
                                               "NOT LIKE",
                                               ""};
// These positions belong to no enumeration: ReadStatus uses them directly as its case numbers, so
// the two must change together.
constexpr std::string_view kStatusWords[] = {"Selected", "Visible", "Totalized", "Summarized"};

// Versions from this one on write "Visible" for every visible GField, so a
// status line without it means an invisible one.
constexpr std::string_view kVisibleWrittenFrom = "4.1";

// The index is not checked. Callers pass an enumerator that has an entry in the table, and a new
// enumerator needs its word added at the same position.
template <std::size_t N>
std::string Word(const std::string_view (&words)[N], int index) {
  return std::string(words[index]);
}

// Position of segment `index` among `words`, ignoring case: 111 when the
// segment is missing, 18 when it is none of the words.
template <std::size_t N>
int ItemIndex(const TScript& script, int index, const std::string_view (&words)[N]) {
  // A missing segment is reported with the whole line, an unknown word with the segment alone.
  if (index >= int(script.Segments.size()))
    RaiseError(Msg::InvalidSyntax, script.ParamName + "=" + script.ParamValue);
  const std::string& segment = script.Segments[std::size_t(index)];
  // The first match wins, so an empty segment looked up in kSourceTypeWords gives 4 and never 6.
  for (std::size_t i = 0; i < N; ++i)
    if (nocase::Equal(words[i], segment)) return int(i);
  RaiseError(Msg::InvalidKeyword, segment);
}

bool Is(const std::string& name, std::string_view keyword) { return nocase::Equal(name, keyword); }

bool IsAnyOf(const std::string& name, std::initializer_list<std::string_view> keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [&](std::string_view k) { return nocase::Equal(name, k); });
}

// "1"/"TRUE" true, "0"/"FALSE" false, anything else (or nothing) true.
bool DirectFlag(const TScript& script) {
  const std::string v = script.SegmentAsPossibleString(0);
  // A bare line counts as true because reports before version 4 carry "DirectExtract" without a
  // value, which is how WriteEngineLines writes it.
  return !(v == "0" || nocase::Equal(v, "FALSE"));
}

}  // namespace

// --- Engine ----------------------------------------------------------------

void TDataEngine::BeginLoad(TScript& script) {
  // This comes before FullDirect is computed, since an engine that merges databases must not start
  // in direct mode.
  if (MergesDatabases) DirectAllowed = false;
  // Versions are compared as text. With direct mode allowed, a "3.5" script starts in full direct
  // mode, while a "4.0" script starts without it and needs a "FullDirect" line.
  FullDirect = DirectAllowed && script.Version < "4";
  Loading = true;
  sortPlaces_.clear();
  primarySortPlaces_.clear();
  // Datasets already selected before the load mean that the script's data section is passed over:
  // its lines are taken without effect, no child is made, and neither Validate nor EndLoad touches
  // the database or the datasets.
  SkipDataSection = SelectedGDatasetCount() > 0;
  // Both lists are filled by appending, one entry per line, so they are emptied here to keep a
  // second load from doubling them. Inside a subreport they keep their content.
  if (!SkipDataSection && !Host.InSubReport()) {
    AssemblyReports.clear();
    SqlLines.clear();
  }
}

bool TDataEngine::AnalyseScriptParam(TScript& script) {
  // True means that the line is taken, here without any effect. "Builder" and "Report" are still
  // refused, as they are at the end of TakeEngineLine.
  if (SkipDataSection) return !Is(script.ParamName, "BUILDER") && !Is(script.ParamName, "REPORT");
  // A line that raises has its error recorded and still counts as taken, so reading goes on with
  // the next line.
  return script.RecordingErrors([&] { return TakeEngineLine(script); }, [] { return true; });
}

// Returns false for a line that is not the engine's. From version 4.1 on the order of lines
// matters: "Source" and "Assembly" raise unless an earlier "SourceType" line has set the matching
// type.
bool TDataEngine::TakeEngineLine(TScript& script) {
  const std::string& name = script.ParamName;
  const bool external = DataSourceType == dsExternal;
  if (IsAnyOf(name, {"FullDirect", "DirectExtract", "Fast", "PlainQuery"})) {
    // The line is taken even when direct mode is not allowed; its value is then dropped.
    if (DirectAllowed) FullDirect = DirectFlag(script);
  } else if (Is(name, "SourceType")) {
    const int index = ItemIndex(script, 0, kSourceTypeWords);
    // The program cannot be made to feed a report by its script.
    if (index == dsExternal || index == dsNone) RaiseError(Msg::InvalidKeyword, script.ParamValue);
    // An engine fed by the program accepts only View, Sql or Report here; Tables and Assembly
    // raise.
    if (external && index != dsView && index != dsSql && index != dsReport)
      RaiseError(Msg::ExternalSourceNotReplaceable);
    SetDataSourceType(TDataSourceType(index));
  } else if (Is(name, "Connector")) {
    // Names lose the blanks and control characters around them, as the line
    // does at its end: what is saved reads back the same.
    DesignConnectorName = Trim(script.SegmentAsString(0), kBlanksAndControls);
  } else if (Is(name, "Database")) {
    DesignDatabaseName = Trim(script.SegmentAsString(0), kBlanksAndControls);
  } else if (Is(name, "Sql")) {
    // Rows given by the program need no query, so the line is taken and its text dropped.
    if (external) return true;
    // Scripts before 4.1 do not depend on a "SourceType" line: the presence of SQL text is what
    // makes the source a query.
    if (script.Version < "4.1") SetDataSourceType(dsSql);
    SqlLines.push_back(script.SegmentAsString(0));
  } else if (Is(name, "VisualSql")) {
  } else if (Is(name, "Join")) {
    // "Join" has two meanings. Before the first dataset it names a joined report; after it, or in
    // full direct mode, false is returned and the line is left to MakeChild, where the same
    // keyword opens a local join between tables.
    if (!GDatasets.empty() || FullDirect) return false;
    ReportJoinMode = TReportJoinMode(ItemIndex(script, 0, kJoinModeWords));
    JoinedReportName = script.SegmentAsString(1);
    // The check has to come before the load, because loading a report that is itself still being
    // loaded could go round in a circle.
    CheckNotLoading(JoinedReportName);
    JoinedDataEngine = Host.LoadJoinedReport(JoinedReportName);
    if (!JoinedDataEngine) RaiseError(Msg::FileNotFound, JoinedReportName);
  } else if (Is(name, "Truncate")) {
    TruncateMode = TTruncateMode(ItemIndex(script, 0, kTruncateWords));
    TruncateCount = script.SegmentAsInteger(1);
    TruncateFooter = script.SegmentAsBoolean(2);
  } else if (Is(name, "Source")) {
    if (external) return true;
    // A 4.0 script states its source type only through this line. A later script must already have
    // said "SourceType" Report, otherwise the two lines contradict each other.
    if (script.Version == "4.0") SetDataSourceType(dsReport);
    else if (DataSourceType != dsReport) RaiseError(Msg::InconsistentScript, name);
    // The rows of a source report are held in the temporary database of the memory connector, so
    // any connector and database named earlier are replaced.
    DesignConnectorName = "Memory";
    DesignDatabaseName = Host.TempDatabaseName();
    SourceReportName = script.SegmentAsString(0);
    CheckNotLoading(SourceReportName);
    TEngineMetaDataset* source = Host.LoadSourceReport(SourceReportName);
    if (!source) RaiseError(Msg::FileNotFound, SourceReportName);
    // The dataset is added at once, so ValidateDatasets finds the list filled and does not build a
    // dataset itself.
    AddGDataset(source, nullptr);
  } else if (Is(name, "Assembly")) {
    if (script.Version == "4.0") SetDataSourceType(dsAssembly);
    else if (DataSourceType != dsAssembly) RaiseError(Msg::InconsistentScript, name);
    std::string report = script.SegmentAsPossibleString(0);
    // An empty name is accepted and adds nothing to the list.
    if (!report.empty()) {
      // The name is stored after this call, so that if the host puts another name in its place,
      // that one is kept. A true answer marks the report as modified.
      if (Host.CheckOrBrowsePortableFileName(report, ".qnd")) Host.SetModifiedAtLoadTime();
      AssemblyReports.push_back(report);
    }
  } else if (Is(name, "Summary")) {
    // This reaches only the summarized GFields that are in the final list at this moment. Fields
    // read later keep their own mode.
    const auto mode = TSummaryMode(ItemIndex(script, 0, kSummaryWords));
    for (TGField* g : FinalGFields)
      if (g->Summarized) g->SummaryMode = mode;
  } else {
    // In full direct mode an unknown line is taken silently; otherwise it is refused.
    return FullDirect && !Is(name, "Builder") && !Is(name, "Report");
  }
  return true;
}

void TDataEngine::Validate(TScript& script) {
  if (!SkipDataSection) ValidateDesignDatabase(script);
  TQyPersistent::Validate(script);
}

// Loads the design database, asking for another one after each failure. The loop ends when a
// database loads, when no name is set, or when no other choice is made.
void TDataEngine::ValidateDesignDatabase(TScript& script) {
  for (;;) {
    if (script.Version < "4" && Host.HasReportBuilder()) SetDataSourceType(dsSql);
    if (!DesignDatabaseName.empty()) Host.DesignDatabaseKnown(DesignDatabaseName);
    // Without a name there is nothing to ask for: an external source gets the temporary memory
    // database and any other source a null Database, which later code has to test before use.
    if (DesignDatabaseName.empty()) {
      Database = DataSourceType == dsExternal ? Host.LoadDatabase(Host.TempDatabaseName(), "Memory")
                                              : nullptr;
      return;
    }
    try {
      Database = Host.LoadDatabase(DesignDatabaseName, DesignConnectorName);
      return;
    } catch (const ECorvalenError&) {
      // When no other database is chosen, the error of the failed load itself is passed on.
      if (!EnterDesignDatabase()) throw;
    }
  }
}

bool TDataEngine::EnterDesignDatabase() {
  // The choice is made on a copy, so a cancelled dialog leaves the design name as it was.
  std::string chosen = DesignDatabaseName;
  if (!Host.ChooseDesignDatabase(DesignConnectorName, chosen)) return false;
  DesignDatabaseName = chosen;
  Host.SetModifiedAtLoadTime();
  return true;
}

TQyPersistent* TDataEngine::InitChild(TScript& script) {
  if (SkipDataSection) return nullptr;
  // After an error the shared skipped_ object stands in for the child. It takes the detail lines
  // that belong to the failed object, so one bad "Field" line does not produce a further error for
  // each line under it.
  return script.RecordingErrors([&] { return MakeChild(script); }, [&] { return &skipped_; });
}

TQyPersistent* TDataEngine::MakeChild(TScript& script) {
  const std::string& name = script.ParamName;
  if (Is(name, "Dataset")) {
    // A second segment names the master table, a form that only version 4.0 scripts use to
    // describe a join. In other versions such a line opens no child.
    if (script.Segments.size() >= 2) {
      return script.Version == "4.0"
                 ? CreateJoinFromScriptVersion40(script.Segments[0], script.Segments[1])
                 : nullptr;
    }
    // Rows given by the program are described from their own fields,
    // whatever name the report gave them.
    if (DataSourceType == dsExternal)
      return AddGDataset(CreateTempMetaTableFromExternalDataSource(), nullptr);
    const std::string datasetName = script.SegmentAsString(0);
    TEngineMetaDataset* meta = Database ? Database->FindDataset(datasetName) : nullptr;
    if (!meta) RaiseError(Msg::UnknownTableOrView, datasetName);
    TGDataset* dataset = AddGDataset(meta, nullptr);
    // Older scripts have their source type worked out from the datasets, counted after the new one
    // is added. One view alone gives dsView; when a second dataset follows, the count is 2 and the
    // type becomes dsTables.
    if (script.Version < "4.1")
      SetDataSourceType(GDatasets.size() == 1 && meta->IsView() ? dsView : dsTables);
    return dataset;
  }
  if (Is(name, "Join")) {
    // LocalJoins owns the join, and the returned pointer stays valid while the list grows because
    // the entries are held by pointer. The join is tied to a dataset later, in ValidateDatasets.
    LocalJoins.push_back(std::make_unique<TLocalJoin>(script.SegmentAsPossibleString(0)));
    return LocalJoins.back().get();
  }
  if (Is(name, "Field")) return FieldChild(script);
  if (Is(name, "Key")) return KeyChild(script);
  return nullptr;
}

TGField* TDataEngine::FieldChild(TScript& script) {
  // The first "Field" line closes the list of datasets and joins, since columns can be looked up
  // only once the joined tables have been added. "Dataset" and "Join" lines therefore have to come
  // before it.
  if (!DatasetsValidated) ValidateDatasets();
  const std::string name = script.SegmentAsString(0);
  const auto type = TDataType(ItemIndex(script, 1, kDataTypeWords));
  const auto origin = TFieldOrigin(ItemIndex(script, 2, kOriginWords));
  TGField* g = nullptr;
  if (origin == orCalc) {
    // Base fields are passed as null here and set afterwards by the "Master" line of the new
    // field.
    switch (TDataCalcMode(ItemIndex(script, 3, kCalcModeWords))) {
      case caFormula: g = AddFormulaGField(nullptr, kAppend, type); break;
      case caCumulativeSum: g = AddCumulativeSumGField(nullptr, kAppend); break;
      case caShare: g = AddShareGField(nullptr, kAppend); break;
      case caGrowth: g = AddGrowthGField(nullptr, kAppend); break;
      case caParallel: g = AddParallelGField(name, type); break;
      case caRank: g = AddRankGField(kAppend); break;
      case caCount: g = AddCountGField(kAppend); break;
    }
  } else if (origin == orSystem) {
    g = AddSystemGField(nullptr, kAppend);
  } else {
    // Sources that act as one dataset name only the column. With a view, "City,String,Data,CITY"
    // has the column in segment 3; with tables, "City,String,Data,Customers,CITY" has the dataset
    // in 3 and the column in 4.
    const bool byDataset = DataSourceType != dsView && DataSourceType != dsSql &&
                           DataSourceType != dsReport && DataSourceType != dsExternal;
    const std::string dataset = byDataset ? script.SegmentAsString(3) : std::string();
    const std::string column = script.SegmentAsString(byDataset ? 4 : 3);
    g = FindGFieldFromDbmsName(dataset, column);
    if (!g) RaiseError(Msg::ColumnNotFound, byDataset ? dataset + "." + column : column);
  }
  // The field itself is left out of the comparison, as it may already be in the final list under
  // this name. Names differing only in case count as equal, because later lines find fields by
  // name.
  for (const TGField* other : FinalGFields)
    if (other != g && nocase::Equal(other->Name, name)) RaiseError(Msg::NameAlreadyExists, name);
  g->Name = g->NewName = name;
  // A field backed by a MetaField must still have the type saved in the script: a column that was
  // Integer and is now String stops here.
  if (g->MetaField && g->DataType() != type) RaiseError(Msg::BadType, name);
  return g;
}

TKeyInfo* TDataEngine::KeyChild(TScript& script) {
  // The check protects the slot used below, Key(KeyCount), which exists only while the count is
  // under the capacity.
  if (KeyCount >= kKeyCapacity) RaiseError(Msg::TooManyBreakKeys);
  // A key is built on a data GField of no other key and carries system
  // GFields of its own: anything else would let the key free a GField it
  // still uses.
  const auto inconsistent = [&] {
    RaiseError(Msg::InconsistentScript, script.ParamName + "=" + script.ParamValue);
  };
  const auto used = [&](const TGField* g) {
    for (int k = 0; k < KeyCount; ++k) {
      const TKeyInfo& key = Key(k);
      if (key.PrimaryGField == g || std::find(key.SystemGFields.begin(), key.SystemGFields.end(),
                                              g) != key.SystemGFields.end())
        return true;
    }
    return false;
  };
  TGField* primary = GFieldByName(script.SegmentAsString(0));
  if (primary->Origin != orData || used(primary)) inconsistent();
  std::vector<TGField*> system;
  // A GField repeated on this same line is not yet in a counted key, so it is looked for in the
  // local list as well as through used().
  for (std::size_t i = 1; i < script.Segments.size(); ++i) {
    TGField* g = GFieldByName(script.Segments[i]);
    if (g->Origin != orSystem || used(g) ||
        std::find(system.begin(), system.end(), g) != system.end())
      inconsistent();
    system.push_back(g);
  }
  // The slot just past the last key is filled only after every segment has passed its checks, so a
  // refused line leaves the keys unchanged. UpdateKeyCount comes last because it needs the slot
  // filled.
  TKeyInfo& key = Key(KeyCount);
  key.PrimaryGField = primary;
  key.SystemGFields = std::move(system);
  UpdateKeyCount();
  return &key;
}

void TDataEngine::EndLoad(TScript& /*script*/, bool& /*discard*/) {
  Loading = false;
  if (DataSourceType == dsNone) DataAccessMode = daNone;
  // A script without a "Field" line has not validated its datasets yet, so it is done here at the
  // latest.
  if (!SkipDataSection && !DatasetsValidated) ValidateDatasets();
  sortPlaces_.clear();
  primarySortPlaces_.clear();
}

// A "Sort" line may name a place past the end of the list: the GField goes
// after every GField placed before it, so the list never holds an empty
// entry that would later be read as a GField.
void TDataEngine::PlaceSortGField(TGField* field, int place, bool primary) {
  auto& list = primary ? PrimarySortGFields : SortGFields;
  auto& places = primary ? primarySortPlaces_ : sortPlaces_;
  // The field is first removed from both the list and the recorded places, so a repeated line
  // moves it instead of entering it twice.
  list.erase(std::remove(list.begin(), list.end(), field), list.end());
  places.erase(
      std::remove_if(places.begin(), places.end(), [&](const auto& p) { return p.first == field; }),
      places.end());
  std::size_t at = 0;
  for (const TGField* g : list) {
    const auto it =
        std::find_if(places.begin(), places.end(), [&](const auto& p) { return p.first == g; });
    // Equal places keep their order of arrival, and a GField without a recorded place is passed
    // over. Reading A at 2, B at 0 and C at 5 gives B, A, C; a later D at 2 goes between A and C.
    if (it != places.end() && it->second > place) break;
    ++at;
  }
  list.insert(list.begin() + std::ptrdiff_t(at), field);
  places.emplace_back(field, place);
}

// Completes the datasets after the "Dataset" and "Join" lines: builds the single dataset of a
// query or external source if none was named, then adds the joined tables.
void TDataEngine::ValidateDatasets() {
  if (GDatasets.empty()) {
    if (Host.ReportVersion().substr(0, 3) == "4.0" && DataSourceType != dsExternal)
      SetDataSourceType(dsSql);
    // Tested after the version rule above, which may just have changed the type to dsSql.
    if (DataSourceType == dsSql)
      if (TEngineMetaDataset* view = UpdateTempMetaViewFromDesignSql(true))
        AddGDataset(view, nullptr);
    if (DataSourceType == dsExternal)
      AddGDataset(CreateTempMetaTableFromExternalDataSource(), nullptr);
  }
  // The first dataset has no join to select it, so it is selected here; the tables added below are
  // selected one by one.
  if (!GDatasets.empty()) GDatasets.front()->Select();
  if (DataSourceType == dsTables && Database) {
    for (const auto& join : LocalJoins) {
      join->AssignLinkedObjects(*Database);
      auto* table1 = Database->FindTable(join->Table1()->Name());
      auto* table2 = Database->FindTable(join->Table2()->Name());
      // The table already in the engine becomes the master and the other is added under it. With
      // Orders present, a join of Orders and Customers adds Customers under Orders. The joins are
      // taken in script order, so each should touch a table added before it.
      TGDataset* dataset = FindGDatasetByMetaDataset(table1, true) ? AddGDataset(table2, table1)
                                                                   : AddGDataset(table1, table2);
      // The dataset only borrows the join, which LocalJoins must keep alive.
      dataset->Join = join.get();
      dataset->Select();
    }
  }
  DatasetsValidated = true;
}

// Finds the database's own join between the two tables and copies it into LocalJoins. Null, when
// there is no database or no such join, means that the line opens no child; an unknown table
// raises.
TLocalJoin* TDataEngine::CreateJoinFromScriptVersion40(const std::string& dataset,
                                                       const std::string& master) {
  if (!Database) return nullptr;
  const TEngineMetaDataset* table = Database->FindTable(dataset);
  if (!table) RaiseError(Msg::UnknownTable, dataset);
  const TEngineMetaDataset* masterTable = Database->FindTable(master);
  if (!masterTable) RaiseError(Msg::UnknownTable, master);
  for (int i = 0; i < Database->JoinCount(); ++i) {
    const TEngineMetaJoin& found = *Database->Join(i);
    if (found.JoinedTable(table) != masterTable) continue;
    auto join = std::make_unique<TLocalJoin>();
    // The database may hold the join in either direction. The copy is turned where needed so that
    // the named dataset is its first table.
    if (found.Table1() == table) join->Assign(found);
    else join->AssignReverse(found);
    LocalJoins.push_back(std::move(join));
    return LocalJoins.back().get();
  }
  return nullptr;
}

bool TDataEngine::TSkippedObject::AnalyseScriptParam(TScript& script) {
  // The list covers the detail lines of the possible children. "Dataset", "Field" and "Key" are
  // absent, so the next such line is not swallowed with the failed object.
  return IsAnyOf(script.ParamName,
                 {"Description", "Status", "Summary", "Formula", "Master", "Filter", "Multiply",
                  "Smooth", "Round", "Sort", "PrimarySort", "Mapping", "Periodicity", "Length",
                  "CrossTab", "Framework", "Tables", "Kind", "Item"});
}

bool TDataEngine::AcceptsFullDirectMode() const { return FullDirect; }

void TDataEngine::SaveToScript(TScript& script) const {
  if (DataSourceType == dsNone || Host.SavingAsModel()) return;
  script.SetLevel(0);
  script.WriteParam("DATA");
  WriteEngineLines(script);
  // The order of writing follows the needs of the reader: datasets before the fields whose columns
  // they hold, and keys last because KeyChild looks up its fields by name.
  for (const auto& d : GDatasets)
    if (d->Selected) d->SaveToScript(script);
  for (const TGField* g : FinalGFields) g->SaveToScript(script);
  // Fields outside the selection are still written when the primary selection or a filter uses
  // them, otherwise both would be lost on saving.
  for (const auto& d : GDatasets)
    for (const auto& g : d->GFields)
      if (!g->Selected && (g->PrimarySelected || g->FilterOperator != sqNone))
        g->SaveToScript(script);
  for (int k = 0; k < KeyCount; ++k) Key(k).SaveToScript(script);
}

void TDataEngine::WriteEngineLines(TScript& script) const {
  const std::string version = Host.ReportVersion();
  int level = 1;
  script.SetLevel(1);
  // Before version 4 the bare "DirectExtract" line heads the section, and the remaining engine
  // lines are nested one level below it.
  if (version < "4") {
    script.WriteParam("DirectExtract");
    level = 2;
  } else {
    if (AcceptsFullDirectMode()) script.WriteString("FullDirect", "1");
    // An external source is not written, because the reader refuses it as a "SourceType".
    if (DataSourceType != dsExternal)
      script.WriteString("SourceType", Word(kSourceTypeWords, DataSourceType));
  }
  script.SetLevel(level);
  if (DataSourceType == dsReport) script.WriteDQString("Source", SourceReportName);
  if (DataSourceType == dsAssembly)
    for (const std::string& report : AssemblyReports) script.WriteDQString("Assembly", report);
  if (DataSourceType == dsTables || DataSourceType == dsView || DataSourceType == dsSql) {
    script.WriteString("Connector", DesignConnectorName);
    script.WriteString("Database", DesignDatabaseName);
    for (const std::string& line : SqlLines) script.WriteDQString("Sql", line);
  }
  if (ReportJoinMode != rjNone) {
    // A value written without a name becomes a leading segment of the line that the next named
    // write completes: mode Merge and report Sales make one "Join" line with the segments Merge
    // and Sales, in the order TakeEngineLine reads them.
    script.WriteString({}, Word(kJoinModeWords, ReportJoinMode));
    script.WriteDQString("Join", JoinedReportName);
  }
  if (TruncateMode != trNone) {
    script.WriteString({}, Word(kTruncateWords, TruncateMode));
    script.WriteInteger({}, TruncateCount);
    script.WriteBoolean("Truncate", GetTruncateFooterRequested());
  }
}

// --- GField -----------------------------------------------------------------

bool TGField::AnalyseScriptParam(TScript& script) {
  // Each keyword here needs its own branch in TakeScriptLine, whose last branch treats whatever
  // remains as "Summary".
  if (!IsAnyOf(script.ParamName,
               {"Description", "Status", "Filter", "Formula", "Multiply", "Smooth", "Round", "Sort",
                "PrimarySort", "Master", "Mapping", "Summary"}))
    return false;
  // The line counts as taken even if its content raises, since the error has been recorded.
  script.RecordingErrors([&] { TakeScriptLine(script); });
  return true;
}

void TGField::TakeScriptLine(TScript& script) {
  const std::string& name = script.ParamName;
  if (Is(name, "Description")) {
    if (TempMetaField()) TempMetaField()->SetDescription(script.SegmentAsString(0));
  } else if (Is(name, "Status")) {
    ReadStatus(script);
  } else if (Is(name, "Filter")) {
    FilterOperator = TSQLOperator(ItemIndex(script, 0, kOperatorWords));
    // "Value" marks a fixed filter and "Param" one that is not. The segments from the third on are
    // the filter values.
    SetFilterFixed(script.SegmentItemIndex(1, {"Param", "Value"}) == 1);
    for (std::size_t i = 2; i < script.Segments.size(); ++i)
      FilterValues.push_back({script.Segments[i], 0});
  } else if (Is(name, "Formula")) {
    if (Formula) Formula->SetScript(script.SegmentAsString(0));
  } else if (Is(name, "Multiply")) {
    MultiplyFactor = script.SegmentAsFloat(0);
    Transformations |= TransformationBit(tfMultiply);
  } else if (Is(name, "Smooth")) {
    Transformations |= TransformationBit(tfSmooth);
  } else if (Is(name, "Round")) {
    const std::int32_t digits = script.SegmentAsInteger(0);
    // The range is checked before the narrowing to eight bits, where 200 would turn into -56.
    if (digits < -128 || digits > 127)
      RaiseError(Msg::BadIntegerValue, name + "=" + script.ParamValue);
    RoundDigits = std::int8_t(digits);
    Transformations |= TransformationBit(tfRound);
  } else if (Is(name, "Sort")) {
    PlaceInSortList(script, false);
  } else if (Is(name, "PrimarySort")) {
    PlaceInSortList(script, true);
  } else if (Is(name, "Master")) {
    // The base field is found by name, so its own "Field" line must have been read before this
    // one.
    SetBaseGField(DataEngine.GFieldByName(script.SegmentAsString(0)));
  } else if (Is(name, "Mapping")) {
    if (!DataEngine.JoinedDataEngine)
      RaiseError(Msg::InconsistentScript, name + "=" + script.ParamValue);
    // Mapping needs the report loaded by the engine's "Join" line, hence the test above for
    // scripts that lack it.
    SetMappedGField(JoinedGFieldByName(*DataEngine.JoinedDataEngine, script.SegmentAsString(0)));
  } else {  // Summary
    SummaryMode = TSummaryMode(ItemIndex(script, 0, kSummaryWords));
    SetSummarized(true);
  }
}

void TGField::ReadStatus(TScript& script) {
  bool visible = false;
  for (std::size_t i = 0; i < script.Segments.size(); ++i) {
    switch (ItemIndex(script, int(i), kStatusWords)) {
      case 0: Select(); break;
      case 1: visible = true; break;
      case 2: Totalized = true; break;
      default: SetSummarized(true); break;
    }
  }
  // Visibility is settled after the whole line is read, as the word may stand anywhere in it. An
  // older script without the word leaves the current value alone.
  if (visible) Visible = true;
  else if (script.Version >= kVisibleWrittenFrom) Visible = false;
}

void TGField::PlaceInSortList(TScript& script, bool primary) {
  // The sort list holds at most 255 GFields.
  const std::int32_t position = script.SegmentAsInteger(0);
  // Places count from 0, so 254 is the last of 255.
  if (position < 0 || position > 254)
    RaiseError(Msg::BadIntegerValue, script.ParamName + "=" + script.ParamValue);
  const bool descending = script.SegmentItemIndex(1, {"Asc", "Desc"}) == 1;
  DataEngine.PlaceSortGField(this, position, primary);
  (primary ? PrimarySortDescending : SortDescending) = descending;
}

void TGField::SaveToScript(TScript& script) const {
  script.SetLevel(1);
  script.WriteString({}, Name);
  script.WriteString({}, Word(kDataTypeWords, DataType()));
  if (Origin == orData) {
    script.WriteString({}, Word(kOriginWords, Origin));
    // Only with tables does the column need its dataset named, which gives the extra segment that
    // FieldChild expects.
    if (DataEngine.DataSourceType == dsTables)
      script.WriteString({}, GDataset->MetaDataset->Name());
    script.WriteString("Field", ColumnName);
  } else if (Origin == orCalc) {
    script.WriteString({}, Word(kOriginWords, Origin));
    script.WriteString("Field", Word(kCalcModeWords, CalcMode));
  } else {
    script.WriteString("Field", Word(kOriginWords, Origin));
  }
  script.SetLevel(2);
  if (Origin == orCalc) script.WriteString("Description", Description());
  if (PrimarySelected || Selected) {
    script.WriteString({}, "Selected");
    if (Visible) script.WriteString({}, "Visible");
    if (Totalized) script.WriteString({}, "Totalized");
    script.WriteParam("Status");
  }
  if (Summarized) script.WriteString("Summary", Word(kSummaryWords, SummaryMode));
  if (Origin == orCalc && CalcMode == caFormula && Formula)
    script.WriteDQString("Formula", Formula->GetScript());
  // The four calculations that work on another field write its name as "Master"; rank, count and
  // formula fields have no such line.
  const bool based = Origin == orCalc && (CalcMode == caCumulativeSum || CalcMode == caShare ||
                                          CalcMode == caGrowth || CalcMode == caParallel);
  if (based && BaseGField) script.WriteString("Master", BaseGField->Name);
  if (Origin == orData && FilterOperator != sqNone) {
    script.WriteString({}, Word(kOperatorWords, FilterOperator));
    script.WriteString({}, FilterFixed ? "Value" : "Param");
    // A quoted segment runs to the end of the line: the last value can hold
    // the segment separator that way.
    for (std::size_t i = 0; i < FilterValues.size(); ++i) {
      const std::string& text = FilterValues[i].Text;
      if (i + 1 == FilterValues.size() && text.find(',') != std::string::npos)
        script.WriteDQString({}, text);
      else script.WriteString({}, text);
    }
    script.WriteParam("Filter");
  }
  if (Has(tfMultiply)) script.WriteFloat("Multiply", MultiplyFactor);
  if (Has(tfSmooth)) script.WriteString("Smooth", "1");
  if (Has(tfRound)) script.WriteInteger("Round", RoundDigits);
  // A negative index means that the field is not in the list. The index is saved rather than the
  // order of lines, so fields written as 2, 0, 1 are put back in sort order by PlaceSortGField.
  if (const int i = SortIndex(); i >= 0) {
    script.WriteInteger({}, i);
    script.WriteString("Sort", SortDescending ? "Desc" : "Asc");
  }
  if (const int i = PrimarySortIndex(); i >= 0) {
    script.WriteInteger({}, i);
    script.WriteString("PrimarySort", PrimarySortDescending ? "Desc" : "Asc");
  }
  if (MappedGField) script.WriteString("Mapping", MappedGField->Name);
}

}  // namespace qy
