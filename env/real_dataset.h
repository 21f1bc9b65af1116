// TRealDataset: a query result read through connector cursors. It logs in to
// a database, holds an SQL text with its parameters, opens one cursor per
// database (the main one, then one per merged database whose rows follow the
// main database's), turns the connector's field definitions into typed
// fields (env/db_fields.h) and moves through the rows, keeping for every
// field the value of the current row and of the row before.
//
// TCustomPullDataset is the base of the data engine's pull dataset, which
// fills its memo and picture values itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "env/data_cursor.h"
#include "env/data_params.h"
#include "lib/datatypes.h"
#include "lib/formats.h"
#include "lib/strings.h"

namespace qy {

class TDataEngineLink;
class TDataRouter;
class TDbField;
class TQyFieldDefs;
class TRealDataset;

// The dictionary's description of a dataset (its meta dataset): told when
// the dataset it describes goes away.
class TRealDatasetHolder {
 public:
  virtual ~TRealDatasetHolder() = default;
  virtual void RealDatasetDestroyed(const TRealDataset& dataset) = 0;
};

class TRealDataset {
 public:
  explicit TRealDataset(TDataEngineLink* engine = nullptr);
  virtual ~TRealDataset();
  TRealDataset(const TRealDataset&) = delete;
  TRealDataset& operator=(const TRealDataset&) = delete;

  std::int32_t CurrentIndex = 0;      // the cursor the current row comes from
  std::uint8_t ValueSlot = 0;         // which value slot of every field is current
  TDbField* LastReadField = nullptr;  // whose text is in the current cursor's buffer
  TRealDatasetHolder* MetaDataset = nullptr;
  TDataParams OwnParams{this};
  TStringList Sql;  // the SQL text last set, filter and order included
  bool ShowingPrior = false;
  // Set by First and Last, cleared by Next and Prior: every field is Changed.
  bool NoPriorRow = false;
  // The user's settings, in which fields show their values and read times:
  // the environment's when there is one, else French.
  TFormatSettings Formats = EnvironmentFormats();

  TDataEngineLink* DataEngine() const { return dataEngine_; }
  void SetDataEngine(TDataEngineLink* engine);

  TDataCursor& MainCursor() const { return *cursors_.front(); }
  TDataCursor& CurrentCursor() const {
    return *cursors_.at(static_cast<std::size_t>(CurrentIndex));
  }
  int CursorCount() const { return static_cast<int>(cursors_.size()); }
  TDataCursor& GetCursors(int index) const { return *cursors_.at(static_cast<std::size_t>(index)); }

  int GetFieldCount() const { return static_cast<int>(fields_.size()); }
  TDbField& GetFields(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  // The first field of that name, ignoring case; nullptr when none. A name
  // found once is answered from a list kept until the fields change.
  TDbField* FindField(const std::string& name) const;
  // Changes whenever the field list does (a field added, the fields
  // cleared), to a number no dataset has had: a reader that keeps a field it
  // found may use it while this is unchanged.
  std::uint64_t FieldListStamp() const { return fieldListStamp_; }
  // 1048 when absent.
  TDbField& FieldByName(const std::string& name) const;
  // Creates the field of `type` named `name` as the next field (its field
  // number is its position); 1089 for dtUnknown.
  TDbField& AddField(TDataType type, const std::string& name);

  // The data engine's parameters when there is one, else OwnParams.
  TDataParams& GetParams();
  // The report component's parameters (common parameters), or nullptr.
  TDataParams* GetCommonParams() const;
  TDataParam* FindParam(const std::string& name) { return GetParams().FindParam(name); }
  TDataParam& ParamByName(const std::string& name) { return GetParams().ParamByName(name); }
  std::string GetDescription() { return GetParams().GetDescription(); }
  void SetDescription(const std::string& text) { GetParams().SetDescription(text); }
  // Parameters not linked to a global parameter take the type and value of
  // the common parameter of the same name.
  void UpdateParamsFromCommonParams();

  TDataConnector* GetConnector() const { return MainCursor().Connector(); }
  const std::string& GetConnectorName() const { return MainCursor().ConnectorName; }
  const std::string& GetDatabaseName() const { return MainCursor().DatabaseName; }
  void GetDatabaseNames(TLines& names) { MainCursor().GetDatabaseNames(names); }
  void GetTableNames(TLines& names, TLines* descriptions = nullptr) {
    MainCursor().GetTableNames(names, descriptions);
  }
  void GetTableFieldDefs(const std::string& table, TQyFieldDefs& defs) {
    MainCursor().GetTableFieldDefs(table, defs);
  }
  void GetTableRichFieldDefs(std::int32_t table, TLines& lines) {
    MainCursor().GetTableRichFieldDefs(table, lines);
  }
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password, bool keepLogin) {
    MainCursor().RegisterDatabase(name, location, user, password, keepLogin);
  }
  void UnregisterDatabase(const std::string& name) { MainCursor().UnregisterDatabase(name); }

  void SetSQL(const TStringList& lines);
  // Sets the SQL text (with the one-shot filter and order of the common
  // parameters), sends it to every cursor and binds the parameters it names.
  void SetSqlText(const std::string& sql);
  // The one-shot filter: "condition[;name=value...]" (see sql_clauses.h).
  void InsertFilterIntoSql(const std::string& filter, std::string& sql);
  void CreateFields();
  void ClearFields();
  // Frees every cursor but the main one, from the last.
  void ClearMergeCursors();
  void SwitchToPriorValues();
  void SwitchToCurrentValues();
  void ToggleValues() { ValueSlot = static_cast<std::uint8_t>(1 - ValueSlot); }

  virtual void AssignParams();
  virtual void DisplayOpenCursor();
  virtual bool GetActive();
  virtual bool GetBOF();
  virtual bool GetEOF();
  // Reads every field but the memo and picture ones for the new row; while
  // a pass limits the reading (LimitReadFields), only its fields.
  virtual void ReadSmallFields();
  // Until the next ReadAllFields, rows read only the fields numbered in
  // `fields`: a pass over the rows that looks at those alone. The other
  // fields keep values of earlier rows, so the dataset is moved to its
  // first row again once the reading is whole.
  void LimitReadFields(std::vector<int> fields) {
    readOnly_ = std::move(fields);
    rowRead_.Planned = false;
  }
  void ReadAllFields() {
    readOnly_.clear();
    rowRead_.Planned = false;
  }
  // Kept rows: from KeepRows on, every row ReadSmallFields reads in one call
  // (the fields a LimitReadFields pass names) is also kept as its native
  // values, in the order read, up to `limitBytes` in all. A row that cannot
  // be kept (read field by field, a text too long for the row read, another
  // list of fields, the limit reached) ends the keeping and frees the kept
  // rows. A second pass over the same rows then sets the fields from them
  // (NextKeptRow) instead of moving the cursor again.
  void KeepRows(std::size_t limitBytes);
  // Ends the keeping: the number of rows kept, -1 when they were not all kept.
  std::int64_t StopKeepingRows();
  // The fields of the kept rows take the values of the next kept row, from
  // the first one, as ReadSmallFields would set them; false after the last.
  bool NextKeptRow();
  // The number of kept rows ready for NextKeptRow; -1 when none are (not
  // kept, dropped, or the fields made again since).
  std::int64_t KeptRows() const {
    return !kept_.Keeping && kept_.Rows > 0 && kept_.FieldListStamp == fieldListStamp_ ? kept_.Rows
                                                                                       : -1;
  }
  void DropKeptRows();
  virtual void SetConnectorName(const std::string& name);
  virtual void SetDatabaseName(const std::string& name);
  // A query result cannot be changed: 2.
  virtual void SetRecordModified();
  virtual void CheckConnector();
  virtual void Close();
  // Logs in to the database (routed through `router` when given) and opens
  // a cursor on each merged database of the router.
  virtual void DoLogin(const std::string& connectorName, const std::string& databaseName,
                       const TDataRouter* router);
  virtual void First();
  // The current row counted from 0 after First; -1 after Last or without row.
  virtual std::int32_t DataRowIndex() const { return dataRowIndex_; }
  virtual void GetFieldDefs(TQyFieldDefs& defs);
  virtual std::int32_t GetRecordCount(std::int32_t limit);
  virtual bool IsMemoryTempTable() { return false; }
  virtual void Last();
  virtual void Next();
  virtual void Open();
  virtual void Prior();

 protected:
  std::int32_t dataRowIndex_ = -1;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;

 private:
  void RunOpen();
  void FreeOneShotParams();
  void AddMergeCursor(const std::string& line, const TDataRouter& router);
  void SetNullFields();

  TDataEngineLink* dataEngine_;
  std::vector<std::unique_ptr<TDbField>> fields_;
  // Names found by FindField, as they were asked, and their fields: a report
  // asks for its values by name at every row. Emptied whenever fields_ changes.
  mutable std::unordered_map<std::string, TDbField*> foundFields_;
  std::uint64_t fieldListStamp_ = NewFieldListStamp();
  static std::uint64_t NewFieldListStamp();
  std::vector<int> readOnly_;
  // What ReadSmallFields reads in one call from a connector that reads a
  // row's native values at once: the fields, their numbers and types, and
  // room for the values. Planned again whenever fields_ or readOnly_ change.
  struct TRowRead {
    bool Planned = false;
    std::uint64_t Plan = 0;  // a number of its own at every planning
    std::vector<TDbField*> Fields;
    std::vector<std::uint16_t> Numbers;
    std::vector<std::uint8_t> Types;
    std::vector<unsigned char> Values;
  };
  void PlanRowRead();
  TRowRead rowRead_;
  // The rows KeepRows keeps: their native values one after another in
  // blocks (a row never spans two), the fields they set, where the replay is.
  struct TKeptRows {
    bool Keeping = false, Failed = false, Texts = false;
    std::uint64_t Plan = 0;
    std::size_t Limit = 0, Bytes = 0;
    std::int64_t Rows = 0;
    std::vector<TDbField*> Fields;
    std::vector<std::uint8_t> Types;
    std::uint64_t FieldListStamp = 0;
    std::vector<std::unique_ptr<unsigned char[]>> Blocks;
    std::vector<std::size_t> Used;  // bytes of each block
    std::size_t BlockSize = 0;
    std::size_t AtBlock = 0, AtByte = 0;
  };
  void KeepRow(const unsigned char* begin, const unsigned char* end);
  TKeptRows kept_;
};

// The base of the data engine's pull dataset: the memo and picture fields
// ask it for their values.
class TCustomPullDataset : public TRealDataset {
 public:
  using TRealDataset::TRealDataset;
  // Fills the current value of field `fieldNo`.
  virtual void ReadField(std::uint16_t fieldNo) = 0;
};

}  // namespace qy
