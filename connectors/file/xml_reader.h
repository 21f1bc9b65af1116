// The XML data-packet connector: a database is a folder, each data packet
// ".xml" of it a table (data_packet.h). The field definitions come from the
// packets themselves: there is no definition file. Tables are read, appended
// to (the new rows are written when the table closes, the file replaced
// whole at once), created and deleted.
//
// A memo value is the memo's text, held by the record that read it (and by
// the rows of a query's result), so nothing outlives the result it belongs
// to; it never names a file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "connectors/file/data_packet.h"
#include "connectors/file/fast_table.h"

namespace qy {

class TXmlTable : public TGenericTable {
 public:
  explicit TXmlTable(TGenericReader& reader) : TGenericTable(reader) {}
  ~TXmlTable() override;

  void Rewind() override;
  void ReadNext() override { GotoPosition(Position + 1); }
  // Row n (from 1): the packet's rows, then those appended since the open.
  void GotoPosition(std::int64_t n) override;
  std::int64_t RecordCount() override;
  // A new row with no value; changing a row already stored is refused (1208).
  void Append() override;
  void Post() override;
  // 1291 when the file is no data packet; a new table opens empty.
  void Open() override;
  // Writes the packet when rows were appended or the table is new.
  void Close() override;
  bool CheckStructure() override { return false; }
  void LoadFieldDefs() override;
  void SaveFieldDefs() override {}
  std::int64_t GetFileAge() const override;
  void DeleteTable() override;

  // A table CreateTable made: its packet gets these definitions.
  void StartNewPacket();
  std::string FilePath() const { return Reader.GetDatabaseFolder() + TableFileName(); }

 private:
  void ReadCurrent();
  void Save();

  std::vector<TPacketField> fields_;
  TPacketFile packet_;
  bool open_ = false;
  bool newFile_ = false;
  bool modified_ = false;
  std::vector<std::string> appended_;
};

class TXmlReader : public TFastReader {
 public:
  void AutoConfigure() override {}
  void CopyDatabase(const std::string& name, const std::string& destination) override;
  void CreateTable(std::string& name, const std::string& fieldDefs, int keyCount) override;
  void RegisterDatabase(const std::string& name, const std::string& location,
                        const std::string& user, const std::string& password) override;
  void SelectInfoTable(const std::string& tableName) override;
  std::string GetDefaultExtension() override { return ".xml"; }
  // The folder's data packets, by name without ".xml".
  std::vector<std::string> ListTableFiles() override;
  void ReadTableList() override { TableNames = ListTableFiles(); }
  void OpenDefinitionFile() override;
  std::unique_ptr<TGenericTable> NewTableObject() override {
    return std::make_unique<TXmlTable>(*this);
  }
  // A memo field gives its text, an image field nothing.
  std::string GetField(int field) override;
  // A memo field takes the whole text.
  void SetField(int field, const std::string& value) override;
};

}  // namespace qy
