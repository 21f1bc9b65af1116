// The devices that write the exported rows into a table of a data connector
// instead of a text file: TDataDevice builds the table's columns from the
// exported fields, creates the table (or reuses an existing one by its
// conflict option) through a TRealTable and appends one record a row.
// TXmlDevice makes the table an XML data file; TDataWarehouseDevice writes
// into the data warehouse and may describe the new table in the dictionary.
// Both keep the text device's row protocol, source choice and block filter.
#pragma once

#include <memory>
#include <string>

#include "env/real_table.h"
#include "lib/records.h"
#include "report/run/devices/text_device.h"
#include "report/run/quillory.h"

namespace qy {

class TMetaDatabase;
class TMetaTable;

class TDataDevice : public TTextDevice {
 public:
  explicit TDataDevice(TQuillory& report);
  ~TDataDevice() override;

  TConflictOption ConflictOption = coOverwrite;
  std::string ConnectorName;
  std::string DatabaseName;  // for file connectors, a folder
  TQyFieldDefs FieldDefs;
  // "_" + number when the table was renamed to a free name, else empty.
  std::string NameSuffix;
  std::unique_ptr<TRealTable> Table;

  // 1270 when the connector's drivers are missing, 2 when the environment
  // has no such connector, 198 when it cannot create tables (level below 2).
  void CheckConnector();
  // The column name of an exported field: blanks and * + , - . / : ; as "_".
  static std::string StandardFieldName(const std::string& name);

  void ExportElement(TReportElement& element) override;
  void WriteFileHeader() override;
  void CloseDevice(bool print) override;
  void AppendRecord() override;
  void OpenFile() override {}  // the table is made by WriteFileHeader
  void CloseFile() override;
  void FlushBuffer() override;
  void WriteDbField(std::size_t index, TDataType type) override;
  void WriteValue(const std::string&, TDataType) override {}

 protected:
  // The text device's opening, without a header line (a table has its
  // column names).
  void OpenTextDevice();
  // The table the rows go to: the file part of FileName and the suffix.
  std::string TableName() const;

 private:
  void DefineFields();
  // The conflict option applied to an existing table; true to append.
  bool ResolveConflict();
  void OpenTable(bool append);
};

class TXmlDevice : public TDataDevice {
 public:
  using TDataDevice::TDataDevice;
  ~TXmlDevice() override;
  void OpenDevice() override;
  void CloseFile() override;

 private:
  // The connector writes the file in a folder of the run's own; a good
  // close hands it to the export's temporary that takes FileName's place,
  // so that an interrupted export leaves the previous file whole.
  std::string workFolder_;
};

class TDataWarehouseDevice : public TDataDevice {
 public:
  using TDataDevice::TDataDevice;
  void OpenDevice() override;
  void WriteFileHeader() override;

 private:
  // Describes the new table in the dictionary ("UpdateDic").
  void UpdateDictionary();
  void DescribeFields(TMetaDatabase& database, TMetaTable& table);
};

}  // namespace qy
