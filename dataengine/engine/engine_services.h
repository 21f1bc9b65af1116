// What the data engine needs of the dictionary, the formulas, the datasets
// and the report component that owns it, as narrow interfaces. The engine
// holds only references to these objects (the dictionary's and the host's);
// the host gives them through TEngineHost.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataengine/sql_parser.h"
#include "dataengine/sql_types.h"
#include "lib/datatypes.h"
#include "lib/value.h"

namespace qy {

class ECorvalenError;
class TDataRecord;
class TDataEngine;
class TGField;
class TRealDataset;
class TEngineMetaDataset;
class TMetaField;
class TPipeEvents;

// A dictionary column as the engine reads it.
class TEngineMetaField {
 public:
  virtual ~TEngineMetaField() = default;
  virtual std::string Name() const = 0;
  virtual TDataType DataType() const = 0;
  // In the report's current language.
  virtual std::string Description() const = 0;
  virtual std::string Format() const = 0;
  virtual bool Analyzable() const = 0;
  virtual bool Totalizable() const = 0;
  // The dataset the column belongs to; none for system and model columns.
  virtual const TEngineMetaDataset* Dataset() const = 0;
  // The column that explains this one (a label for a code), or none.
  virtual const TEngineMetaField* ExplanatoryField() const { return nullptr; }
  // The dictionary's description of the column, when it comes from one.
  virtual const TMetaField* DictionaryField() const { return nullptr; }
};

// A dictionary table or view.
class TEngineMetaDataset {
 public:
  virtual ~TEngineMetaDataset() = default;
  virtual std::string Name() const = 0;
  // The name in the database.
  virtual std::string RealName() const = 0;
  virtual std::string Description() const = 0;
  virtual bool IsView() const = 0;
  // Brings a table's columns up to date with the database.
  virtual void Synchronize() {}
  virtual int ColumnCount() const = 0;
  virtual const TEngineMetaField* Column(int index) const = 0;
  // A view's query, as the dictionary holds it; empty for a table.
  virtual std::vector<std::string> SqlLines() const { return {}; }
  // The dataset that already holds the rows described, open: a source
  // report's final dataset, which stays that report's. None when the rows
  // come from a query.
  virtual TRealDataset* HeldDataset() const { return nullptr; }
  // Reads the held rows again, every parameter of their report asked.
  virtual void ReloadHeldDataset() {}
};

// One column pair of a dictionary join.
struct TEngineJoinItem {
  const TEngineMetaField* Column1 = nullptr;  // of the join's first table
  TJoinOperator Operator = joEqual;
  const TEngineMetaField* Column2 = nullptr;  // of the join's second table
};

// A dictionary join between two datasets.
class TEngineMetaJoin {
 public:
  virtual ~TEngineMetaJoin() = default;
  virtual std::string Name() const = 0;
  virtual const TEngineMetaDataset* Table1() const = 0;
  virtual const TEngineMetaDataset* Table2() const = 0;
  virtual TJoinKind Kind() const = 0;
  // The complete items (both columns known), in order.
  virtual std::vector<TEngineJoinItem> Items() const = 0;
  // The other table of the join, none when `table` is neither.
  const TEngineMetaDataset* JoinedTable(const TEngineMetaDataset* table) const {
    if (table == Table1()) return Table2();
    if (table == Table2()) return Table1();
    return nullptr;
  }
};

class TEnginePrimaryDataset;

// The design database of the dictionary.
class TEngineDatabase {
 public:
  virtual ~TEngineDatabase() = default;
  virtual std::string Name() const = 0;
  virtual std::string ConnectorName() const = 0;
  // A table or view of that name (without regard to case), none when absent.
  virtual TEngineMetaDataset* FindDataset(const std::string& name) = 0;
  // A table (not a view) of that name, none when absent.
  virtual TEngineMetaDataset* FindTable(const std::string& name) = 0;
  // The column is declared hidden in the table `table`.
  virtual bool IsHiddenColumn(const std::string& table, const std::string& column) const = 0;
  virtual int JoinCount() const = 0;
  virtual const TEngineMetaJoin* Join(int index) const = 0;
  // When the database declares the parameter `name` with that type, applies
  // it to the dataset's parameter of that name and returns true.
  virtual bool AssignParameter(const std::string& name, TDataType type,
                               TEnginePrimaryDataset& dataset) = 0;
};

// The formula of a calculated GField. It keeps its text and the GFields the
// text refers to; evaluation belongs to the computation passes.
class TEngineFormula {
 public:
  virtual ~TEngineFormula() = default;
  // The formula as stored in scripts.
  virtual std::string GetScript() const = 0;
  virtual void SetScript(const std::string& script) = 0;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual bool RefersTo(const TGField& field) const = 0;
  // Rewrites the text after renames: each GField it refers to by `Name` is
  // now called by its `NewName`.
  virtual void UpdateText() = 0;
  // The formula's value as `type` (text, integer, float, date-time or
  // boolean), its operands read from `record`, the memory table's current
  // record, at their GFields' MemFieldIndex. A formula that cannot be
  // evaluated raises message 2.
  virtual TValue Evaluate(TDataType type, const TDataRecord& record);
};

// The dataset that runs the engine's SQL.
class TEnginePrimaryDataset {
 public:
  virtual ~TEnginePrimaryDataset() = default;
  // Logs in with the engine's design connector and database (through the
  // data router), so that the capability list can be read.
  virtual void Login() = 0;
  // Logs in with that connector and database instead (the memory
  // connector's temporary tables); empty names are the design ones.
  virtual void LoginTo(const std::string& /*connector*/, const std::string& /*database*/) {
    Login();
  }
  // The environment's dataset that runs the statement, holds the rows and
  // feeds the memory table; none for a dataset that only describes.
  virtual TRealDataset* Real() { return nullptr; }
  // The capability list of the main cursor: "name=value" lines.
  virtual TCapabilityList Capabilities() = 0;
  virtual bool HasParam(const std::string& name) const = 0;
  // The parameter of that name, made when absent; it takes that type and
  // description.
  virtual void DeclareParam(const std::string& name, TDataType type,
                            const std::string& description) = 0;
};

// The report component, the repository and the environment as the engine
// uses them.
class TFrameworkPopupViews;

class TEngineHost {
 public:
  virtual ~TEngineHost() = default;

  // --- The report component ---
  // The report's version text ("4.1"...).
  virtual std::string ReportVersion() const = 0;
  // The report is being saved as a model (no data section then).
  virtual bool SavingAsModel() const { return false; }
  virtual bool InSubReport() const { return false; }
  virtual bool HasReportBuilder() const { return false; }
  virtual void SetModifiedAtLoadTime() {}
  // Checks a portable file name, letting the user look for a missing file;
  // true when the name changed.
  virtual bool CheckOrBrowsePortableFileName(std::string& /*name*/,
                                             const std::string& /*extension*/) {
    return false;
  }
  // The engine of the report joined to this one, loaded by name; none when
  // it cannot be loaded. The loaded report's engine starts with this
  // engine's LoadingChain and the file, so that a report reached again
  // through its own joins or sources is refused instead of loaded forever
  // (the same for LoadSourceReport).
  virtual TDataEngine* LoadJoinedReport(const std::string& /*name*/) { return nullptr; }
  // The joined report loaded by LoadJoinedReport is not used any more.
  virtual void CloseJoinedReport(TDataEngine& /*joined*/) {}
  // The source report's final dataset as a dictionary dataset, loaded by
  // name; none when it cannot be loaded.
  virtual TEngineMetaDataset* LoadSourceReport(const std::string& /*name*/) { return nullptr; }
  // The database chooser: true (and the new name) when the user chose one.
  virtual bool ChooseDesignDatabase(const std::string& /*connector*/, std::string& /*database*/) {
    return false;
  }
  // The report's temporary dictionary view over its design SQL lines; none
  // when it cannot be made.
  virtual TEngineMetaDataset* DesignSqlView(const std::vector<std::string>& /*sqlLines*/) {
    return nullptr;
  }
  // A new primary dataset for the engine.
  virtual std::unique_ptr<TEnginePrimaryDataset> NewPrimaryDataset() = 0;
  // A primary dataset that the engine of `lender` lent to this host's engine
  // becomes this engine's: its engine reference and the parameters it was
  // run with move here, and the lender keeps an empty parameter list.
  virtual void AdoptPrimaryDataset(TEnginePrimaryDataset& /*dataset*/, TEngineHost& /*lender*/) {}

  // A dataset of the engine running the query of `view`, logged in to the
  // view's database and open; none when the host runs no view.
  virtual std::unique_ptr<TRealDataset> OpenViewDataset(const TEngineMetaDataset& view);
  // --- Opening data ---
  // The report's own SQL lines, run unchanged in full direct mode.
  virtual std::vector<std::string> CurrentSql() const { return {}; }
  // The connector, database and connection lines a dataset that names none
  // logs in with, as the report component gives them; false without a
  // component (the design database then, through the engine's router).
  virtual bool CurrentConnection(std::string& /*connector*/, std::string& /*database*/,
                                 std::vector<std::string>& /*lines*/) {
    return false;
  }
  // The connection lines of one database; false without a component.
  virtual bool DatabaseConnectionLines(const std::string& /*database*/,
                                       std::vector<std::string>& /*lines*/) {
    return false;
  }
  // The design database's name is known (read or chosen): a switch of the
  // design database made before its name was known takes it.
  virtual void DesignDatabaseKnown(const std::string& /*name*/) {}
  // The report's title: the description of the engine's datasets.
  virtual std::string Title() const { return {}; }
  // Forgets the report's scripts (an old report opened by its builder).
  virtual void ClearScripts() {}
  // Offered an error of the opening: true when the run goes on without data
  // (the report keeps a list of run-time errors), false to raise it again.
  virtual bool RegisterRuntimeScriptError(const ECorvalenError& /*error*/) { return false; }
  // The file a joined or source report name stands for, as the loader will
  // open it; two names of the same file give the same text.
  virtual std::string ResolveReportName(const std::string& name) const { return name; }
  // The program's answers to a pull pipe; none when it gives none.
  virtual TPipeEvents* PipeEvents() { return nullptr; }
  // A new, empty formula for a calculated GField.
  virtual std::unique_ptr<TEngineFormula> NewFormula(TGField& field) = 0;
  // Offers `explanatory` (described in the report as `chosenDescription`)
  // as the dictionary's explanatory column of `field`; the dictionary's
  // feed mode decides, asking the user when it says so.
  virtual void ProposeExplanatoryField(const TEngineMetaField& /*field*/,
                                       const TEngineMetaField& /*explanatory*/,
                                       const std::string& /*chosenDescription*/) {}

  // --- The repository ---
  // The dictionary database, loaded when needed; raises when it cannot.
  virtual TEngineDatabase* LoadDatabase(const std::string& name, const std::string& connector) = 0;
  virtual std::string TempDatabaseName() const = 0;
  // The repository's model columns: system columns by name ("_Count",
  // "_Share", "_Chapter"...) and period models; a missing one raises 53.
  virtual const TEngineMetaField* SystemMetafield(const std::string& name) = 0;
  virtual const TEngineMetaField* PeriodModel(TPeriodicity periodicity) = 0;
  // The glossary term's text ("_Reference", "_Total").
  virtual std::string GlossaryText(const std::string& name) { return name; }

  // --- Frameworks ---
  // The report's side of the "_FrameworkPopup" view, which the report's
  // document holds among its views; none without a report.
  virtual TFrameworkPopupViews* FrameworkPopupViews() { return nullptr; }
  // The folder of the report file, where its framework files live.
  virtual std::string ReportFolder() const { return {}; }
  // The report's languages and its current one.
  virtual std::vector<std::string> ReportLanguages() const { return {}; }
  virtual std::string ReportLanguage() const { return {}; }
  // A save dialog: the file chosen, nothing when cancelled (or no window).
  virtual std::optional<std::string> ChooseSaveFile(const std::string& /*title*/,
                                                    const std::string& /*folder*/,
                                                    const std::string& /*fileName*/,
                                                    const std::string& /*filter*/,
                                                    const std::string& /*extension*/) {
    return std::nullopt;
  }
};

}  // namespace qy
