/*
 * Drives one table through the main cursor's connector entries and sees that a changed record is
 * posted before the cursor leaves it. The moves, index changes, key searches and closing first go
 * through PostIfModified, which writes the fields and then posts. A descending order is made by
 * swapping the base dataset's ends and directions, as the connector gets only the field names and
 * a flag. SetIndex or CreateTable prepares KeyRecord, the caller fills it, and KeyExists or
 * GotoKey sends its values to the cursor.
 */
#include "env/real_table.h"

#include <cstring>

#include "connectors/framework/line_lists.h"
#include "env/cursor_entry.h"
#include "env/db_fields.h"
#include "lib/formats.h"
#include "lib/run_context.h"

namespace qy {

// Every table call goes through the main cursor.
#define QY_TABLE_CALL(name, ...) \
  MainCursor().Call(             \
      QY_CURSOR_ENTRY(MainCursor(), name)(MainCursor().Reader() __VA_OPT__(, ) __VA_ARGS__))

TRealTable::~TRealTable() {
  // An exception that left a destructor would end the program, so a failed post stops here.
  try {
    TRealTable::Close();
  } catch (...) {
    // A record that cannot be posted is lost with the table object.
  }
}

void TRealTable::PostIfModified() {
  if (!RecordModified) return;
  for (int i = 0; i < GetFieldCount(); ++i) GetFields(i).WriteValue();
  PostRecord();
  // Cleared only after the post has returned: if a write or the post throws, the record still
  // counts as modified and the next move or close tries again.
  RecordModified = false;
}

void TRealTable::DisplayOpenCursor() { HourGlass(); }

// Walked backwards, the last row of the index comes first, so the base's end is this table's
// beginning.
bool TRealTable::GetBOF() { return Descending ? TRealDataset::GetEOF() : TRealDataset::GetBOF(); }

bool TRealTable::GetEOF() { return Descending ? TRealDataset::GetBOF() : TRealDataset::GetEOF(); }

void TRealTable::Close() {
  PostIfModified();
  TRealDataset::Close();
}

void TRealTable::First() {
  PostIfModified();
  if (Descending) TRealDataset::Last();
  else TRealDataset::First();
}

void TRealTable::Last() {
  PostIfModified();
  if (Descending) TRealDataset::First();
  else TRealDataset::Last();
}

void TRealTable::Next() {
  PostIfModified();
  if (Descending) TRealDataset::Prior();
  else TRealDataset::Next();
}

void TRealTable::Prior() {
  PostIfModified();
  if (Descending) TRealDataset::Next();
  else TRealDataset::Prior();
}

bool TRealTable::IsMemoryTempTable() {
  const TDataConnector* c = MainCursor().Connector();
  return c && AsciiUpperCase(c->Name) == "MEMORY";
}

void TRealTable::AppendRecord() {
  PostIfModified();
  QY_TABLE_CALL(AppendRecord);
  ToggleValues();
  for (int i = 0; i < GetFieldCount(); ++i) {
    TDbField& f = GetFields(i);
    if (f.DataType != dtMemo && f.DataType != dtImage) f.SetIsNull(true);
  }
}

void TRealTable::CancelFilter() { QY_TABLE_CALL(CancelFilter); }
void TRealTable::ClearIndexes() { QY_TABLE_CALL(ClearIndexes); }
void TRealTable::DeleteRecord() { QY_TABLE_CALL(DeleteRecord); }
void TRealTable::DeleteTable() { QY_TABLE_CALL(DeleteTable); }
void TRealTable::Empty() { QY_TABLE_CALL(Empty); }
void TRealTable::PostRecord() { QY_TABLE_CALL(PostRecord); }

std::string TRealTable::CreateTable(const std::string& name, const TQyFieldDefs& defs,
                                    std::uint8_t keyCount) {
  // The buffer carries the requested name in and the connector's name out. The cut leaves one byte
  // for the final zero.
  char created[QY_NAME_BUFFER_SIZE] = {};
  const std::string requested = CutUtf8(name, sizeof created - 1);
  std::memcpy(created, requested.c_str(), requested.size() + 1);
  QY_TABLE_CALL(CreateTable, created, defs.GetText().c_str(), keyCount);
  // Ends the text even when the connector has filled the whole buffer.
  created[sizeof created - 1] = '\0';
  // The old key belongs to another table. With a keyCount of 0 both pointers stay null and
  // KeyExists raises an error.
  KeyRecord.reset();
  KeyDefs.reset();
  if (keyCount > 0) {
    KeyDefs = std::make_unique<TQyFieldDefs>();
    // The second bound matters when keyCount exceeds the definitions: 3 keys asked of 2 fields
    // give a key of 2.
    for (int i = 0; i < keyCount && i < defs.Count(); ++i)
      KeyDefs->AddFieldDef(defs.GetFieldName(i), defs.GetFieldType(i), 0);
    KeyRecord = std::make_unique<TDataRecord>(*KeyDefs, true);
  }
  return created;
}

void TRealTable::Filter(const TStringList& names, const TStringList& conditions) {
  // The joined texts are temporaries that live until this statement ends, so the pointers are
  // valid during the call only.
  QY_TABLE_CALL(Filter, JoinLines(names).c_str(), JoinLines(conditions).c_str());
}

std::int32_t TRealTable::GetRecordID() {
  std::int32_t id = 0;
  QY_TABLE_CALL(GetRecordID, &id);
  return id;
}

void TRealTable::GotoRecordID(std::int32_t id) {
  PostIfModified();
  QY_TABLE_CALL(GotoRecordID, id);
  if (!MainCursor().Eof() && !MainCursor().Bof()) ReadSmallFields();
}

// Needs KeyDefs and KeyRecord, which KeyExists checks first. Without NativeData every type goes as
// text in the internal format; with it, each type has its own entry, which takes a pointer to the
// value.
void TRealTable::WriteKey(int i) {
  TDataCursor& c = MainCursor();
  const TDataRecord& keys = *KeyRecord;
  const TDataType type = KeyDefs->GetFieldType(i);
  const auto no = static_cast<std::uint16_t>(i);
  if (!c.Connector()->NativeData) {
    QY_TABLE_CALL(SetField, no, keys.GetValueAsString(i, InternalFormat()).c_str());
    return;
  }
  switch (type) {
    case dtString: {
      const std::string text = CutUtf8(keys.GetValueAsLongString(i), 255);
      // A length byte, then the text without a final zero: "ABC" gives 3, 'A', 'B', 'C'. The cut
      // to 255 bytes makes the length fit in its byte.
      unsigned char shortText[256];
      shortText[0] = static_cast<unsigned char>(text.size());
      std::memcpy(shortText + 1, text.data(), text.size());
      QY_TABLE_CALL(WriteNativeStringField, no, shortText, 255);
      break;
    }
    case dtInteger: {
      const std::int32_t v = keys.GetValueAsInteger(i);
      QY_TABLE_CALL(WriteNativeIntegerField, no, &v);
      break;
    }
    case dtFloat: {
      const long double v = keys.GetValueAsFloat(i);
      QY_TABLE_CALL(WriteNativeFloatField, no, &v);
      break;
    }
    case dtDateTime: {
      const double v = keys.GetValueAsDateTime(i);
      QY_TABLE_CALL(WriteNativeDateTimeField, no, &v);
      break;
    }
    case dtBoolean: {
      const std::uint8_t v = keys.GetValueAsBoolean(i) ? 1 : 0;
      QY_TABLE_CALL(WriteNativeBooleanField, no, &v);
      break;
    }
    default: break;  // memo and picture keys are not searched
  }
}

bool TRealTable::KeyExists() {
  PostIfModified();
  if (!KeyDefs || !KeyRecord) RaiseError(Msg::InternalError, "TRealTable.KeyExists");
  QY_TABLE_CALL(EditKeys);
  for (int i = 0; i < KeyDefs->Count(); ++i) WriteKey(i);
  std::uint8_t found = 0;
  QY_TABLE_CALL(KeyExists, &found);
  return found != 0;
}

bool TRealTable::GotoKey() {
  const bool found = KeyExists();
  // When no row matches, the fields are not read again.
  if (found) ReadSmallFields();
  return found;
}

void TRealTable::SelectTable(const std::string& name) { QY_TABLE_CALL(SelectTable, name.c_str()); }

void TRealTable::SetIndex(const TStringList& names, std::uint8_t flag, bool descending) {
  PostIfModified();
  Descending = descending;
  KeyRecord.reset();
  KeyDefs = std::make_unique<TQyFieldDefs>();
  // "#" alone is no field of the table, so it skips FieldByName and gets a text key.
  if (names.size() == 1 && names.front() == "#") {
    KeyDefs->AddFieldDef("#", dtString, 0);
  } else {
    for (const auto& name : names) KeyDefs->AddFieldDef(name, FieldByName(name).DataType, 0);
  }
  KeyRecord = std::make_unique<TDataRecord>(*KeyDefs, true);
  QY_TABLE_CALL(SetIndex, ConcatList(names, ";").c_str(), flag);
}

void TRealTable::SetSingleIndex(const std::string& name, std::uint8_t flag, bool descending) {
  SetIndex(TStringList{name}, flag, descending);
}

#undef QY_TABLE_CALL

}  // namespace qy
