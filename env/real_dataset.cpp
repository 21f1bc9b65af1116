/*
 * Runs one SQL text on a list of cursors and presents their rows as a single sequence. The usual
 * path is DoLogin, which sets up the cursors, SetSqlText, which numbers the parameters, and Open,
 * which sends their values, runs the query, builds the fields and goes to the first row. Each move
 * ends in ReadSmallFields, which flips ValueSlot so that the row just left stays readable as the
 * prior one. Raw field pointers are held in several caches, and fieldListStamp_ tells when they
 * are out of date. Rows can also be kept in memory during one pass and replayed by NextKeptRow in
 * a second.
 */
#include "env/real_dataset.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "connectors/framework/line_lists.h"
#include "env/data_engine_link.h"
#include "env/data_router.h"
#include "env/db_fields.h"
#include "env/sql_insertion.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "lib/run_context.h"
#include "lib/worklog.h"

namespace qy {

namespace {

// The pieces of `text` cut at each `separator` outside constants between
// `quote`s.
TStringList SplitOutsideConstants(const std::string& text, char separator, char quote) {
  // Starting with one empty piece means the result is never empty, so callers may take front().
  // Quotes stay in the pieces, and a doubled quote inside a constant toggles twice and so changes
  // nothing.
  TStringList pieces(1);
  bool inside = false;
  for (char c : text) {
    if (c == quote) inside = !inside;
    if (c == separator && !inside) pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

bool IsSmallField(const TDbField& f) { return f.DataType != dtMemo && f.DataType != dtImage; }

constexpr std::size_t kFoundFieldsLimit = 4096;

}  // namespace

TRealDataset::TRealDataset(TDataEngineLink* engine) : dataEngine_(engine) {
  cursors_.push_back(std::make_unique<TDataCursor>(this));
}

TRealDataset::~TRealDataset() {
  try {
    TRealDataset::Close();
  } catch (...) {
    // Closing must not stop the dataset's destruction.
  }
  if (MetaDataset) MetaDataset->RealDatasetDestroyed(*this);
}

void TRealDataset::SetDataEngine(TDataEngineLink* engine) {
  // Must come before the engine is replaced: GetParams still answers the parameters used so far,
  // which the new engine takes over.
  if (engine) engine->EngineParams().AppropriateParams(GetParams());
  dataEngine_ = engine;
}

std::uint64_t TRealDataset::NewFieldListStamp() {
  // The first number given out is 1, so the stamp 0 of an empty TKeptRows matches no field list.
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

TDbField* TRealDataset::FindField(const std::string& name) const {
  if (const auto found = foundFields_.find(name); found != foundFields_.end()) return found->second;
  for (const auto& f : fields_) {
    if (!SameTextAscii(f->Name, name)) continue;
    // Names asked in ever new spellings of case must not grow the list without end.
    if (foundFields_.size() >= kFoundFieldsLimit) foundFields_.clear();
    // Stored under the spelling asked for, so "Name" and "NAME" take one entry each. Names that
    // are not found are not stored and are searched for again each time.
    foundFields_.emplace(name, f.get());
    return f.get();
  }
  return nullptr;
}

TDbField& TRealDataset::FieldByName(const std::string& name) const {
  TDbField* f = FindField(name);
  if (!f) RaiseError(Msg::FieldNotFound, name);
  return *f;
}

TDbField& TRealDataset::AddField(TDataType type, const std::string& name) {
  const auto no = static_cast<std::uint16_t>(fields_.size());
  std::unique_ptr<TDbField> f;
  switch (type) {
    case dtString: f = std::make_unique<TStringDbField>(name, *this, no); break;
    case dtInteger: f = std::make_unique<TIntegerDbField>(name, *this, no); break;
    case dtFloat: f = std::make_unique<TFloatDbField>(name, *this, no); break;
    case dtDateTime: f = std::make_unique<TDateTimeDbField>(name, *this, no); break;
    case dtBoolean: f = std::make_unique<TBooleanDbField>(name, *this, no); break;
    case dtMemo: f = std::make_unique<TMemoDbField>(name, *this, no); break;
    case dtImage: f = std::make_unique<TImageDbField>(name, *this, no); break;
    default: RaiseError(Msg::UnsupportedFieldType, name);
  }
  fields_.push_back(std::move(f));
  foundFields_.clear();
  fieldListStamp_ = NewFieldListStamp();
  // The planned row read lists the fields by pointer and number, so it has to be made again to
  // include the new one.
  rowRead_.Planned = false;
  return *fields_.back();
}

TDataParams& TRealDataset::GetParams() {
  return dataEngine_ ? dataEngine_->EngineParams() : OwnParams;
}

TDataParams* TRealDataset::GetCommonParams() const {
  return dataEngine_ ? dataEngine_->CommonParams() : nullptr;
}

void TRealDataset::UpdateParamsFromCommonParams() { GetParams().UpdateFromCommonParams(); }

// ----------------------------------------------------------------- SQL

void TRealDataset::SetSQL(const TStringList& lines) { SetSqlText(JoinLines(lines)); }

void TRealDataset::SetSqlText(const std::string& sql) {
  CheckConnector();
  TDataParams& params = GetParams();
  // Clears the old positions so that the end of this method can tell which parameters the new text
  // still names. If it names A and B, they get 0 and 1, while an earlier dpSql parameter C stays
  // at -1 and is deleted.
  for (int i = 0; i < params.Count(); ++i) params.GetParam(i)->SqlIndex = -1;
  Close();
  std::string text = sql;
  if (TDataParams* common = GetCommonParams()) {
    if (const TDataParam* f = common->FindParam("_SqlFilter"); f && !f->GetAsString().empty())
      InsertFilterIntoSql(f->GetAsString(), text);
    if (const TDataParam* o = common->FindParam("_SqlSort"); o && !o->GetAsString().empty())
      InsertOrderIntoSql(o->GetAsString(), text);
  }
  Sql = SplitLines(text);
  const bool log = !CurrentRun().qyMuteMode;
  if (log) LogInfo("Dataset.SetSql\r\n" + text);
  TLines names;
  MainCursor().SetSqlText(text, &names);
  // The text is the same for all cursors, so the names returned by the main one serve for the
  // others too.
  for (std::size_t i = 1; i < cursors_.size(); ++i) cursors_[i]->SetSqlText(text);
  if (log && LogActive() && !names.empty()) LogInfo("Parameters:\r\n" + JoinLines(names));
  for (std::size_t i = 0; i < names.size(); ++i) {
    TDataParam& p = params.ParamByName(names[i]);
    p.Status = dpSql;
    p.SqlIndex = static_cast<std::int32_t>(i);
  }
  // Runs backwards because a deletion shifts the parameters behind it, which have been visited
  // already.
  for (int i = params.Count() - 1; i >= 0; --i) {
    const TDataParam* p = params.GetParam(i);
    if (p->Status == dpSql && p->SqlIndex < 0) params.Delete(i);
  }
}

// With ' as the quote, "A=1;P='x;y'" gives the condition A=1 and sets P to x;y, since the second
// semicolon lies inside a constant. Names that match no parameter are passed over, but an item
// without an equals sign raises an error, and so does the empty item left by a trailing semicolon.
void TRealDataset::InsertFilterIntoSql(const std::string& filter, std::string& sql) {
  const char quote = MainCursor().ConstDelimiter;
  TStringList items = SplitOutsideConstants(filter, ';', quote);
  const std::string condition = items.front();
  // name=value items after the condition set parameters; a value written as
  // a constant is the constant's text.
  for (std::size_t i = 1; i < items.size(); ++i) {
    const std::size_t eq = items[i].find('=');
    if (eq == std::string::npos) RaiseError(Msg::InvalidParameter, items[i]);
    if (TDataParam* p = FindParam(items[i].substr(0, eq)))
      p->SetValue(SqlConstantValue(items[i].substr(eq + 1), quote));
  }
  InsertConditionIntoSql(condition, sql);
}

// ----------------------------------------------------------------- fields

void TRealDataset::CreateFields() {
  ClearFields();
  TQyFieldDefs defs;
  MainCursor().GetFieldDefs(defs);
  for (int i = 0; i < defs.Count(); ++i) {
    // The top bit of a stored type is a flag of the connector's.
    const auto type = static_cast<TDataType>(defs.Def(i).DataType & 0x7F);
    if (type <= dtUnknown) AddField(type, defs.GetFieldName(i));
  }
}

// The kept rows, LastReadField, the found names and the row plan all point into fields_, so they
// are emptied before the fields are destroyed. The new stamp tells outside readers to drop their
// own pointers.
void TRealDataset::ClearFields() {
  DropKeptRows();
  LastReadField = nullptr;
  foundFields_.clear();
  rowRead_ = {};
  fields_.clear();
  fieldListStamp_ = NewFieldListStamp();
}

void TRealDataset::ClearMergeCursors() {
  while (cursors_.size() > 1) cursors_.pop_back();
  // The current row may have come from a cursor just freed, and CurrentCursor would then index
  // past the end.
  CurrentIndex = 0;
}

// Flips the slot once, however often it is called. Switch back before moving to another row:
// ReadSmallFields flips the slot as well, so the two would no longer agree on which one is
// current.
void TRealDataset::SwitchToPriorValues() {
  if (ShowingPrior) return;
  ToggleValues();
  ShowingPrior = true;
}

void TRealDataset::SwitchToCurrentValues() {
  if (!ShowingPrior) return;
  ToggleValues();
  ShowingPrior = false;
}

// Lays out one native row: for each field its number, its type and the largest size its value can
// take. A text needs 256 bytes, a length byte and up to 255 characters, so a text, an integer and
// a boolean reserve 256 + 4 + 1 = 261 bytes. Memo and picture fields get no place here.
void TRealDataset::PlanRowRead() {
  static std::atomic<std::uint64_t> plans{0};
  rowRead_ = {};
  rowRead_.Planned = true;
  rowRead_.Plan = ++plans;
  auto add = [&](TDbField& f) {
    std::size_t size = 0;
    switch (f.DataType) {
      case dtString: size = 256; break;
      case dtInteger: size = sizeof(std::int32_t); break;
      case dtFloat: size = QY_NATIVE_FLOAT_SIZE; break;
      case dtDateTime: size = sizeof(double); break;
      case dtBoolean: size = 1; break;
      default: return;
    }
    rowRead_.Fields.push_back(&f);
    rowRead_.Numbers.push_back(f.FieldNo);
    rowRead_.Types.push_back(static_cast<std::uint8_t>(f.DataType));
    rowRead_.Values.resize(rowRead_.Values.size() + size);
  };
  if (!readOnly_.empty()) {
    for (int i : readOnly_)
      if (i >= 0 && std::size_t(i) < fields_.size()) add(*fields_[std::size_t(i)]);
  } else {
    for (const auto& f : fields_) add(*f);
  }
  // More fields than one call names are read field by field.
  if (rowRead_.Fields.size() > UINT16_MAX) rowRead_.Fields.clear();
}

void TRealDataset::ReadSmallFields() {
  // The buffer text that LastReadField refers to belongs to the row just left.
  LastReadField = nullptr;
  // Must happen exactly once per row: the new values go into the other slot, and the old ones
  // remain as the prior row.
  ToggleValues();
  if (!rowRead_.Planned) PlanRowRead();
  TRowRead& r = rowRead_;
  TDataCursor& c = CurrentCursor();
  if (!r.Fields.empty() &&
      c.ReadNativeRow(r.Numbers.data(), r.Types.data(), static_cast<std::uint16_t>(r.Fields.size()),
                      r.Values.data(), r.Values.size())) {
    const unsigned char* p = r.Values.data();
    // TakeNativeRow moves p past the bytes it uses. Values are packed, so the row kept below runs
    // from the start of the buffer to p and is usually shorter than the room planned.
    TakeNativeRow(c, r.Fields.data(), r.Types.data(), r.Fields.size(), p);
    if (kept_.Keeping) KeepRow(r.Values.data(), p);
    return;
  }
  if (kept_.Keeping) {
    // Dropping also turns Keeping off, so later rows are not kept and StopKeepingRows answers -1.
    DropKeptRows();
    kept_.Failed = true;
  }
  if (!readOnly_.empty()) {
    for (int i : readOnly_)
      if (i >= 0 && std::size_t(i) < fields_.size() && IsSmallField(*fields_[std::size_t(i)]))
        fields_[std::size_t(i)]->ReadValue();
    return;
  }
  for (const auto& f : fields_)
    if (IsSmallField(*f)) f->ReadValue();
}

// ----------------------------------------------------------------- kept rows

void TRealDataset::KeepRows(std::size_t limitBytes) {
  DropKeptRows();
  kept_.Keeping = true;
  kept_.Limit = limitBytes;
}

// Call it once per keeping: a second call finds Keeping already off, frees the rows and returns
// -1. A pass that read no rows returns 0.
std::int64_t TRealDataset::StopKeepingRows() {
  const bool whole = kept_.Keeping && !kept_.Failed;
  kept_.Keeping = false;
  if (!whole) {
    DropKeptRows();
    return -1;
  }
  kept_.AtBlock = kept_.AtByte = 0;
  return kept_.Rows;
}

void TRealDataset::DropKeptRows() { kept_ = {}; }

void TRealDataset::KeepRow(const unsigned char* begin, const unsigned char* end) {
  const TRowRead& r = rowRead_;
  const auto size = std::size_t(end - begin);
  auto fail = [&] {
    DropKeptRows();
    kept_.Failed = true;
  };
  // The first row fixes the fields, types and plan that all later rows must share, because the
  // rows themselves are stored without any description.
  if (kept_.Rows == 0) {
    kept_.Fields = r.Fields;
    kept_.Types = r.Types;
    kept_.FieldListStamp = fieldListStamp_;
    kept_.Plan = r.Plan;
    kept_.Texts =
        std::find(r.Types.begin(), r.Types.end(), std::uint8_t(dtString)) != r.Types.end();
    // A block holds the largest row the plan reads.
    kept_.BlockSize = std::max<std::size_t>(std::size_t(1) << 20, r.Values.size());
  } else if (kept_.Plan != r.Plan || kept_.FieldListStamp != fieldListStamp_) {
    return fail();
  }
  if (kept_.Texts) {
    // A text that fills the short text is read whole from the cursor's row:
    // such a row is not kept.
    const unsigned char* p = begin;
    for (std::uint8_t type : r.Types) {
      switch (type) {
        case dtString:
          // The first byte of a text is its length. A length of 250 is kept and takes 251 bytes,
          // while 251 or more ends the keeping.
          if (*p >= 255 - 4) return fail();
          p += 1 + *p;
          break;
        case dtInteger: p += sizeof(std::int32_t); break;
        case dtFloat: p += QY_NATIVE_FLOAT_SIZE; break;
        case dtDateTime: p += sizeof(double); break;
        case dtBoolean: p += 1; break;
        default: return fail();
      }
    }
    // The walk has to end exactly where TakeNativeRow stopped; otherwise the bytes do not have the
    // layout the replay expects.
    if (p != end) return fail();
  }
  // The limit counts the bytes of the rows, not the blocks reserved for them, so the memory in use
  // can be higher.
  if (kept_.Bytes + size > kept_.Limit) return fail();
  // A row that does not fit whole starts a new block. With blocks of 1048576 bytes and 1048500
  // used, a row of 100 bytes goes to the next one, and Used tells the replay where to leave the
  // old block.
  if (kept_.Blocks.empty() || kept_.Used.back() + size > kept_.BlockSize) {
    kept_.Blocks.push_back(std::make_unique_for_overwrite<unsigned char[]>(kept_.BlockSize));
    kept_.Used.push_back(0);
  }
  if (size) std::memcpy(kept_.Blocks.back().get() + kept_.Used.back(), begin, size);
  kept_.Used.back() += size;
  kept_.Bytes += size;
  ++kept_.Rows;
}

bool TRealDataset::NextKeptRow() {
  TKeptRows& k = kept_;
  // The stamp is compared before k.Fields is touched, as those pointers are dead once the field
  // list has changed.
  if (k.Keeping || k.FieldListStamp != fieldListStamp_) return false;
  while (k.AtBlock < k.Blocks.size() && k.AtByte >= k.Used[k.AtBlock]) {
    ++k.AtBlock;
    k.AtByte = 0;
  }
  if (k.AtBlock >= k.Blocks.size()) return false;
  // A row with no bytes (no field to read) is never kept: Used counts bytes.
  LastReadField = nullptr;
  // Flips the slots as a real move does, so prior values work in a replay too. CurrentIndex and
  // dataRowIndex_ are not changed by this method.
  ToggleValues();
  const unsigned char* const start = k.Blocks[k.AtBlock].get() + k.AtByte;
  const unsigned char* p = start;
  TDataCursor& c = CurrentCursor();
  TakeNativeRow(c, k.Fields.data(), k.Types.data(), k.Fields.size(), p);
  k.AtByte += std::size_t(p - start);
  return true;
}

void TRealDataset::SetNullFields() {
  for (const auto& f : fields_) f->SetIsNull(true);
}

// ----------------------------------------------------------------- connection

void TRealDataset::SetConnectorName(const std::string& name) {
  MainCursor().SetConnectorName(name);
}

void TRealDataset::SetDatabaseName(const std::string& name) { MainCursor().SetDatabaseName(name); }

void TRealDataset::SetRecordModified() {
  RaiseError(Msg::InternalError, "TRealDataset.SetRecordModified");
}

void TRealDataset::CheckConnector() {
  for (const auto& c : cursors_) c->CheckConnector();
}

void TRealDataset::AssignParams() {
  TDataParams& params = GetParams();
  params.Enter(true);
  // An open result whose parameter values have not changed is left open, which lets Open simply
  // return to its first row.
  if (GetActive() && !params.ValuesChanged) return;
  bool closed = false;
  for (int i = 0; i < params.Count(); ++i) {
    const TDataParam& p = *params.GetParam(i);
    if (p.SqlIndex < 0) continue;
    // Closes at the first parameter the SQL text uses, and just once. If it uses none, the result
    // stays open.
    if (!closed) {
      Close();
      closed = true;
    }
    // Values cross to the connector in the internal format of every type.
    for (const auto& c : cursors_)
      c->AssignParam(static_cast<std::uint16_t>(p.SqlIndex), p.DataType(), p.ValueText());
  }
  params.ValuesChanged = false;
}

void TRealDataset::DoLogin(const std::string& connectorName, const std::string& databaseName,
                           const TDataRouter* router) {
  std::string connector = connectorName, database = databaseName;
  // The engine's connection is used when both names are empty. The router is asked in the other
  // cases, so it does not redirect names that came from the engine.
  if (connector.empty() && database.empty() && dataEngine_)
    dataEngine_->GetCurrentConnectionProps(connector, database, MainCursor().ConnectionProps);
  else if (router) router->RedirectDatabase(connector, database);
  if (connector.empty() || database.empty()) RaiseError(Msg::InternalError, "TRealDataset.Login");
  // Logging in again to the same database keeps the main cursor's connection.
  if (connector != GetConnectorName() || database != GetDatabaseName()) {
    SetConnectorName(connector);
    CheckConnector();
    try {
      SetDatabaseName(database);
    } catch (const std::exception&) {
      if (MainCursor().DatabaseName.empty()) RaiseError(Msg::DatabaseLoginFailed, database);
    }
  }
  // The merge cursors are rebuilt at each login, even when the main connection is kept.
  ClearMergeCursors();
  if (router)
    for (const auto& line : router->MergedDatabases) AddMergeCursor(line, *router);
}

void TRealDataset::AddMergeCursor(const std::string& line, const TDataRouter& router) {
  auto cursor = std::make_unique<TDataCursor>(this);
  // The first colon splits the line: "X:Sales" means database Sales on connector X, and "Sales"
  // uses the main cursor's connector. A database name that itself contains a colon therefore needs
  // the connector in front.
  const std::size_t colon = line.find(':');
  std::string connector = colon == std::string::npos ? GetConnectorName() : line.substr(0, colon);
  std::string database = colon == std::string::npos ? line : line.substr(colon + 1);
  router.RedirectDatabase(connector, database);
  if (dataEngine_) dataEngine_->GetDatabaseConnectionParams(database, cursor->ConnectionProps);
  cursor->SetConnectorName(connector);
  try {
    cursor->SetDatabaseName(database);
  } catch (const std::exception&) {
    if (cursor->DatabaseName.empty()) RaiseError(Msg::DatabaseLoginFailed, database);
  }
  // Rows of both databases go through one SQL text: constants must be
  // written alike in both.
  const TDataCursor& main = MainCursor();
  if (cursor->DateDelimiter != main.DateDelimiter || cursor->DateFormat != main.DateFormat ||
      cursor->DateSeparator != main.DateSeparator ||
      cursor->DecimalSeparator != main.DecimalSeparator ||
      cursor->ConstDelimiter != main.ConstDelimiter)
    RaiseError(Msg::CantMergeDatabase, line);
  // Added after all checks, so an error above frees the new cursor and leaves the list as it was.
  cursors_.push_back(std::move(cursor));
}

// ----------------------------------------------------------------- state

bool TRealDataset::GetActive() { return MainCursor().Active(); }

bool TRealDataset::GetBOF() {
  // At the beginning when the current cursor and those before it all are. The min keeps the index
  // inside the list.
  for (int i = std::min(CurrentIndex, CursorCount() - 1); i >= 0; --i)
    if (!GetCursors(i).Bof()) return false;
  return true;
}

bool TRealDataset::GetEOF() {
  // Asked at every row: without merged databases, the main cursor's end.
  if (cursors_.size() == 1 && CurrentIndex == 0) return cursors_.front()->Eof();
  // The end of one database is not the end of the result while a later cursor still has rows.
  for (int i = CurrentIndex; i < CursorCount(); ++i)
    if (!GetCursors(i).Eof()) return false;
  return true;
}

void TRealDataset::DisplayOpenCursor() { UI().SaveCursorAndShow(crSQLWait); }

// Frees the fields but keeps the cursors and the SQL text, so the dataset can be opened again
// without a new login.
void TRealDataset::Close() {
  for (const auto& c : cursors_) c->Close();
  ClearFields();
  dataRowIndex_ = -1;
  CurrentIndex = 0;
}

void TRealDataset::GetFieldDefs(TQyFieldDefs& defs) { MainCursor().GetFieldDefs(defs); }

std::int32_t TRealDataset::GetRecordCount(std::int32_t limit) {
  std::int32_t total = 0;
  // Each cursor gets the full limit; it is not shared out among them.
  for (const auto& c : cursors_) total += c->GetRecordCount(limit);
  return total;
}

void TRealDataset::FreeOneShotParams() {
  TDataParams* common = GetCommonParams();
  if (!common) return;
  for (const char* name : {"_SqlFilter", "_SqlSort"})
    if (TDataParam* p = common->FindParam(name)) delete p;
}

void TRealDataset::Open() {
  CheckConnector();
  AssignParams();
  // Still active here means AssignParams had no reason to close. A result without fields goes on
  // and runs the query again.
  if (GetActive()) {
    First();
    if (GetFieldCount() > 0) return;
  }
  DisplayOpenCursor();
  try {
    RunOpen();
  } catch (...) {
    RestoreCursor();
    throw;
  }
  RestoreCursor();
}

void TRealDataset::RunOpen() {
  if (MainCursor().DatabaseName.empty()) RaiseError(Msg::DatabaseNotDefined);
  if (!CurrentRun().qyMuteMode) LogInfo("Dataset: executing SQL query", true);
  try {
    for (const auto& c : cursors_) c->Open();
  } catch (...) {
    FreeOneShotParams();
    throw;
  }
  FreeOneShotParams();
  ClearFields();
  // The definitions come from the main cursor alone, so rows of the merged databases are read into
  // its fields.
  CreateFields();
  // The first row may come from a merged database when the main one is empty.
  First();
}

// ----------------------------------------------------------------- moves

void TRealDataset::First() {
  NoPriorRow = true;
  for (int i = 0; i < CursorCount(); ++i) {
    TDataCursor& c = GetCursors(i);
    c.First();
    // Databases without rows are skipped. With 0 rows in the main one and 3 in the next,
    // CurrentIndex becomes 1 and the row index starts at 0.
    if (c.Eof()) continue;
    CurrentIndex = i;
    dataRowIndex_ = 0;
    ReadSmallFields();
    return;
  }
  CurrentIndex = 0;
  dataRowIndex_ = -1;
  SetNullFields();
}

void TRealDataset::Last() {
  NoPriorRow = true;
  for (int i = CursorCount() - 1; i >= 0; --i) {
    TDataCursor& c = GetCursors(i);
    c.Last();
    if (c.Bof()) continue;
    CurrentIndex = i;
    // The row's position is not known from this end, so Next and Prior leave the index at -1 until
    // First starts the count again.
    dataRowIndex_ = -1;
    ReadSmallFields();
    return;
  }
}

void TRealDataset::Next() {
  if (!GetActive()) return;
  NoPriorRow = false;
  // The main cursor was just found active: it is not asked again.
  if (CurrentIndex == 0) CurrentCursor().NextOfActive();
  else CurrentCursor().Next();
  while (CurrentCursor().Eof()) {
    // Past the last row nothing is read: the fields and the row index stay at the last row, and
    // GetEOF tells the caller.
    if (CurrentIndex >= CursorCount() - 1) return;
    ++CurrentIndex;
    CurrentCursor().First();
  }
  ReadSmallFields();
  // Counts across cursors: with 2 rows in the main database and 1 in a merged one, the index runs
  // 0, 1, 2 while CurrentIndex runs 0, 0, 1.
  if (dataRowIndex_ >= 0) ++dataRowIndex_;
}

void TRealDataset::Prior() {
  NoPriorRow = false;
  CurrentCursor().Prior();
  // A loop, because the databases before this one may be empty too. Before the first row of the
  // main cursor it returns with the fields unchanged.
  while (CurrentCursor().Bof()) {
    if (CurrentIndex == 0) return;
    --CurrentIndex;
    CurrentCursor().Last();
  }
  ReadSmallFields();
  if (dataRowIndex_ >= 0) --dataRowIndex_;
}

}  // namespace qy
