// TRealTable: direct table access through a connector of level 1 and more:
// selecting a table, ordering, filtering and searching by key, appending,
// changing and deleting records, and creating, emptying and dropping
// tables. A changed record is posted before any move, index change, key
// search and close.
//
// TCustomMemoryTable is the base of the data engine's in-memory result
// table, which gives its current record and its pictures itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "env/real_dataset.h"
#include "lib/records.h"

namespace qy {

class TRealTable : public TRealDataset {
 public:
  using TRealDataset::TRealDataset;
  ~TRealTable() override;

  bool Descending = false;  // the current order is walked backwards
  std::unique_ptr<TQyFieldDefs> KeyDefs;
  // The key values to search for; the caller fills it before KeyExists or GotoKey.
  std::unique_ptr<TDataRecord> KeyRecord;
  bool RecordModified = false;

  // Writes every field and posts the record when it was changed.
  void PostIfModified();

  void AssignParams() override {}
  void DisplayOpenCursor() override;
  bool GetBOF() override;
  bool GetEOF() override;
  void SetRecordModified() override { RecordModified = true; }
  void Close() override;
  void First() override;
  bool IsMemoryTempTable() override;
  void Last() override;
  void Next() override;
  void Prior() override;

  // Starts a new record: every small field null.
  virtual void AppendRecord();
  virtual void CancelFilter();
  virtual void ClearIndexes();
  // Creates the table with the first `keyCount` fields as its key; returns
  // the name the connector gave it.
  virtual std::string CreateTable(const std::string& name, const TQyFieldDefs& defs,
                                  std::uint8_t keyCount);
  virtual void DeleteRecord();
  virtual void DeleteTable();
  virtual void Empty();
  // Keeps the rows whose field names[i] meets conditions[i].
  virtual void Filter(const TStringList& names, const TStringList& conditions);
  virtual std::int32_t GetRecordID();
  // KeyExists, then reads the row found.
  virtual bool GotoKey();
  virtual void GotoRecordID(std::int32_t id);
  // Positions on the first row with the key values of KeyRecord.
  virtual bool KeyExists();
  virtual void PostRecord();
  virtual void SelectTable(const std::string& name);
  // Orders by those fields ("#": the row number); 1048 for a field the table lacks.
  virtual void SetIndex(const TStringList& names, std::uint8_t flag, bool descending);
  virtual void SetSingleIndex(const std::string& name, std::uint8_t flag, bool descending);

 private:
  void WriteKey(int i);
};

class TCustomMemoryTable : public TRealTable {
 public:
  using TRealTable::TRealTable;
  // The record of the current row; nullptr without one.
  virtual const TDataRecord* CurrentRecord() = 0;
  // The primary dataset's field `fieldNo` reads its value on the current
  // record's own row (pictures are not held in the table).
  virtual void ReadImage(std::uint16_t fieldNo) = 0;
  // The picture handle of the table's own picture field `fieldNo` on the
  // current record, read back through ReadImage; 0 for none.
  virtual std::uint32_t ReadPicture(std::uint16_t fieldNo) = 0;
};

}  // namespace qy
