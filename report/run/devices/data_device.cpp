/*
 * Writes the rows of a report into a table through a data connector, either as an XML file or into
 * a data warehouse. WriteFileHeader derives the columns, settles a clash with an existing table
 * and opens the table, so connector and database must be known by then. Values reach the current
 * record from printed detail fields through ExportElement or from result rows through
 * WriteDbField, and both mark it as modified for the later post. Closing the device closes the
 * table first; the XML device then copies its file out of a work folder, while the warehouse
 * device can enter its new table in the dictionary right after creating it.
 */
#include "report/run/devices/data_device.h"

#include <filesystem>

#include "env/data_connector.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/libraries.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/result_rows.h"

namespace qy {
namespace {

// The types that have a column in a table.
bool HasColumnType(TDataType type) {
  return type == dtString || type == dtInteger || type == dtFloat || type == dtDateTime ||
         type == dtBoolean;
}

bool Listed(const TLines& names, const std::string& name) {
  // Names that differ only in case count as the same table.
  for (const std::string& n : names)
    if (nocase::Equal(n, name)) return true;
  return false;
}

// A printed field's value into the table's column of its type.
void SetColumn(TDbField& column, const TReportField& field) {
  if (field.GetIsNull()) return column.SetIsNull(true);
  // Leaving the switch by break leads to the assignment as text at the end. That is the way for
  // strings and for a field whose class does not fit its data type, such as a dtInteger field that
  // is no TReportNumField.
  switch (field.GetDataType()) {
    case dtInteger:
      if (auto* n = dynamic_cast<const TReportNumField*>(&field))
        return column.SetAsInteger(n->GetAsInteger());
      break;
    case dtFloat: return column.SetAsFloat(field.GetAsFloat());
    case dtDateTime:
      if (auto* d = dynamic_cast<const TReportDateTimeField*>(&field))
        return column.SetAsDateTime(d->GetAsDateTime());
      break;
    case dtBoolean:
      if (auto* b = dynamic_cast<const TReportBooleanField*>(&field))
        return column.SetAsBoolean(b->GetAsBoolean());
      break;
    default: break;
  }
  column.SetAsString(field.GetAsString());
}

void RemoveOption(std::vector<std::string>& options, const std::string& name) {
  // Removes repeated entries too. The index is looked up again after each erase because the later
  // entries have moved.
  for (int i = IndexOfName(options, name); i >= 0; i = IndexOfName(options, name))
    options.erase(options.begin() + i);
}

}  // namespace

TDataDevice::TDataDevice(TQuillory& report) : TTextDevice(report) {}

TDataDevice::~TDataDevice() = default;

// Columns are defined and looked up through this same conversion; if the two differed, FindField
// would miss the column. "Net.Price 1" becomes "Net_Price_1".
std::string TDataDevice::StandardFieldName(const std::string& name) {
  std::string standard = name;
  for (char& c : standard)
    if (c == ' ' || std::string_view("*+,-./:;").find(c) != std::string_view::npos) c = '_';
  return standard;
}

void TDataDevice::CheckConnector() {
  if (!ConnectorSupported(ConnectorName)) RaiseError(Msg::ConnectorNotSupported, ConnectorName);
  TDataConnector* connector = Environment().Connectors.Find(ConnectorName);
  if (!connector) RaiseError(Msg::InternalError, "TDataDevice.OpenDevice");
  // An inactive connector is activated before its MaxLevel is judged; a level below 2 ends the
  // export.
  if (!connector->Active) connector->Activate();
  if (connector->MaxLevel >= 2) return;
  // Unrecoverable: the export stops even where the box lets the run go on.
  RaiseFatal(Msg::NoDataWarehouseSupport, ConnectorName);
  RaiseError(Msg::NoDataWarehouseSupport, ConnectorName);
}

void TDataDevice::OpenTextDevice() {
  // The base call comes first so that the settings below have the last word.
  TTextDevice::OpenDevice();
  // The table names its columns: no header line.
  HeaderMode = 0;
  WritingValues = true;
}

std::string TDataDevice::TableName() const {
  // NameSuffix is empty until ResolveConflict renames: "out/sales" gives "sales", and with the
  // suffix "_2" it gives "sales_2".
  return std::filesystem::path(FileName).filename().string() + NameSuffix;
}

void TDataDevice::DefineFields() {
  FieldDefs.Clear();
  std::vector<std::string> names, sources;
  auto add = [&](const std::string& name, TDataType type) {
    // Fields of other types get no column. The writing methods then find none for them and pass
    // them over.
    if (!HasColumnType(type)) return;
    const std::string standard = StandardFieldName(name);
    // Two fields whose column names coincide ("a b", "a_b") would fill one
    // column: refused before any table is made.
    for (std::size_t i = 0; i < names.size(); ++i)
      if (nocase::Equal(names[i], standard))
        RaiseError(Msg::NameAlreadyExists, sources[i] + ", " + name);
    names.push_back(standard);
    // The names before conversion are kept so that the message can show both fields as the report
    // calls them.
    sources.push_back(name);
    FieldDefs.AddFieldDef(standard, type, 0);
  };
  if (SourceIsDataset) {
    if (TResultRows* rows = Report().ResultRows)
      for (const auto& field : rows->Fields()) add(field.Name, field.Type);
  } else if (auto* block = dynamic_cast<TReportBlock*>(DetailBlock)) {
    for (int i = 0; i < block->FieldCount(); ++i)
      if (auto* field = dynamic_cast<const TReportField*>(&block->Fields(i)))
        add(field->Name(), field->GetDataType());
  }
}

// True means that records are appended to the existing table, false that OpenTable creates one.
// FieldDefs must be filled before the call, because appending compares them with the existing
// table.
bool TDataDevice::ResolveConflict() {
  NameSuffix.clear();
  if (ConflictOption == coOverwrite) return false;
  TRealDataset lister;
  lister.SetConnectorName(ConnectorName);
  lister.SetDatabaseName(DatabaseName);
  TLines tables;
  lister.GetTableNames(tables);
  const std::string name = TableName();
  if (!Listed(tables, name)) return false;
  switch (ConflictOption) {
    case coPrompt:
      if (!MsgConfirmation(Msg::ReplaceExistingTable, name)) RaiseError(Msg::ProcessAborted);
      return false;
    case coRename:
      // TableName() contains the suffix, so each round tests a new name and the one found stays in
      // force for all later calls. With "sales" and "sales_1" present the table becomes "sales_2".
      for (int n = 1;; ++n) {
        NameSuffix = "_" + std::to_string(n);
        if (!Listed(tables, TableName())) return false;
      }
    case coAppend: {
      TQyFieldDefs existing;
      lister.GetTableFieldDefs(name, existing);
      // Appending requires equal definitions; otherwise the export stops before a record is
      // written.
      if (!existing.IsEqualTo(FieldDefs)) RaiseError(Msg::CannotAppendToTable, name);
      return true;
    }
    default: return false;
  }
}

void TDataDevice::OpenTable(bool append) {
  Table = std::make_unique<TRealTable>();
  Table->SetConnectorName(ConnectorName);
  Table->SetDatabaseName(DatabaseName);
  if (append) Table->SelectTable(TableName());
  else Table->CreateTable(TableName(), FieldDefs, 0);
  Table->Open();
}

void TDataDevice::WriteFileHeader() {
  // The order is fixed: ResolveConflict needs the definitions, and OpenTable needs both them and
  // the suffix chosen there.
  DefineFields();
  OpenTable(ResolveConflict());
  // Printed fields need an open record to write into. This is the first one; ExportElement opens
  // the next at each detail block.
  if (!SourceIsDataset) AppendRecord();
}

void TDataDevice::AppendRecord() {
  if (Table) Table->AppendRecord();
}

void TDataDevice::FlushBuffer() {
  if (Table) Table->PostIfModified();
}

void TDataDevice::CloseFile() {
  if (!Table) return;
  // A record appended last that received no value is not written.
  const std::unique_ptr<TRealTable> table = std::move(Table);
  table->Close();
}

void TDataDevice::CloseDevice(bool print) {
  // An error while closing the table is held back until the text device is closed too, and then
  // thrown again. If the base call throws as well, its exception is the one that gets out.
  std::exception_ptr error;
  try {
    // Runs while FileName is still set, since TXmlDevice::CloseFile takes both its source and its
    // target from it.
    CloseFile();
  } catch (...) {
    Failed = true;
    error = std::current_exception();
  }
  // The rows go into a table, not into a file of FileName: nothing is
  // deleted when the export fails, and what the connector wrote stays.
  const std::string name = FileName;
  FileName.clear();
  try {
    TTextDevice::CloseDevice(print && !error);
  } catch (...) {
    FileName = name;
    throw;
  }
  FileName = name;
  if (error) std::rethrow_exception(error);
  // Only an export without failure is listed, under the name restored above.
  if (!Failed) Report().ExportedFiles.push_back(FileName);
}

void TDataDevice::ExportElement(TReportElement& element) {
  if (auto* block = dynamic_cast<TReportBlock*>(&element)) {
    // The detail block separates records: the values collected so far are posted and an empty
    // record is opened. Other blocks have no effect.
    if (block->Kind != bkDetail) return;
    FlushBuffer();
    AppendRecord();
    // Reports every fiftieth row: RowIndex 49 shows 50, RowIndex 99 shows 100.
    if (RowIndex % 50 == 49)
      ShowProgress("\r\n" + LangStr(Msg::RecordNumber) + " " + std::to_string(RowIndex + 1),
                   LangStr(Msg::Exporting));
    return;
  }
  auto* field = dynamic_cast<TReportField*>(&element);
  // Constants, invisible fields and fields outside the detail block are left out, although
  // DefineFields may have made a column for them; that column then gets no value from here.
  if (!field || !Table || field->Block().Kind != bkDetail || !field->GetVisible() ||
      field->SourceKind() == srConst || !HasColumnType(field->GetDataType()))
    return;
  TDbField* column = Table->FindField(StandardFieldName(field->Name()));
  if (!column) return;
  SetColumn(*column, *field);
  // Set for a null value as well, so a record holding only nulls still counts as modified.
  Table->SetRecordModified();
}

void TDataDevice::WriteDbField(std::size_t index, TDataType) {
  TResultRows* rows = Report().ResultRows;
  if (!rows || !Table) return;
  // The column is found by name, not by index: DefineFields leaves out fields without a column
  // type, so the positions can differ.
  TDbField* column = Table->FindField(StandardFieldName(rows->Fields().at(index).Name));
  if (!column) return;
  rows->CopyValueTo(index, *column);
  Table->SetRecordModified();
}

void TDataWarehouseDevice::DescribeFields(TMetaDatabase& database, TMetaTable& table) {
  // The columns of result fields that come from dictionary fields take
  // their descriptions (without the model link), and their pop-up views.
  TResultRows* rows = Report().ResultRows;
  if (!SourceIsDataset || !rows || rows->Fields().empty() || !rows->DictionaryField(0)) return;
  const auto& fields = rows->Fields();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TMetaField* source = rows->DictionaryField(i);
    const std::string name = StandardFieldName(fields[i].Name);
    // Fields without a dictionary source, or without a column in the new table, get no
    // description.
    if (!source || FieldDefs.FieldNoByName(name) < 0) continue;
    auto* field = new TMetaField(name, table.Fields);
    field->Assign(*source);
    // These two lines must follow Assign, whose copied values they replace: the type is that of
    // the exported result field, not of its dictionary source.
    field->Model = nullptr;
    field->SetDataType(fields[i].Type);
    if (source->PopUpView && !database.FindView(source->PopUpView->Name)) {
      auto* view = new TMetaView(source->PopUpView->Name, database.Views);
      view->Assign(*source->PopUpView);
      field->SetPopUpView(view);
    }
  }
}

// ----- XML ------------------------------------------------------------------

TXmlDevice::~TXmlDevice() {
  // The folder is kept until here because CloseFile still copies the finished file out of it.
  if (!workFolder_.empty()) DelTree(workFolder_, false);
}

void TXmlDevice::OpenDevice() {
  OpenTextDevice();
  ConnectorName = "XML";
  workFolder_ = MakeTempDir();
  DatabaseName = workFolder_;
  // The file's table is always made again.
  AppendMode = false;
  // With this option ResolveConflict returns before it lists any tables.
  ConflictOption = coOverwrite;
  CheckConnector();
}

void TXmlDevice::CloseFile() {
  // Asked beforehand, as the base call empties Table. Without a table, or after a failure, nothing
  // is copied to the output.
  const bool written = Table != nullptr;
  TDataDevice::CloseFile();
  if (!written || Failed) return;
  // The table bears the last part of FileName, so the file is looked for under that name. The two
  // strings are joined directly, which requires workFolder_ to end with a separator.
  const std::string made = workFolder_ + std::filesystem::path(FileName).filename().string();
  std::filesystem::copy_file(made, OpenOutputFile(FileName),
                             std::filesystem::copy_options::overwrite_existing);
}

// ----- Data warehouse ---------------------------------------------------------

void TDataWarehouseDevice::OpenDevice() {
  auto& params = Report().ChannelParams;
  // The warehouse output is never zipped and exports the result dataset
  // unless told otherwise.
  RemoveOption(params, "Zip");
  // An entry "Source=" without a value is removed before the default is added, so that only one
  // entry remains.
  if (ValueOf(params, "Source").empty()) {
    RemoveOption(params, "Source");
    params.push_back("Source=Dataset");
  }
  OpenTextDevice();
  ConnectorName = ValueOf(params, "Connector");
  DatabaseName = ValueOf(params, "Database");
  ConflictOption = coOverwrite;
  const std::string option = Trim(ValueOf(params, "ConflictOption"));
  // The order must match TConflictOption, because the index is cast to it. An empty or unknown
  // option leaves coOverwrite.
  const char* const names[] = {"Overwrite", "Prompt", "Rename", "Append"};
  for (int i = 0; i < 4; ++i)
    if (nocase::Equal(option, names[i])) ConflictOption = TConflictOption(i);
  // A database given alone is written through the TextFile connector. With neither given, the
  // environment's data warehouse is used, and the export stops if that leaves a name empty.
  if (ConnectorName.empty()) {
    if (!DatabaseName.empty()) ConnectorName = "TextFile";
    else Environment().GetDataWarehouse(ConnectorName, 255, DatabaseName, 255);
    if (ConnectorName.empty() || DatabaseName.empty()) RaiseError(Msg::NoDataWarehouse);
  }
  // The table name carries neither folder nor extension: "out/sales.txt" becomes "sales".
  FileName = std::filesystem::path(FileName).stem().string();
  CheckConnector();
}

void TDataWarehouseDevice::WriteFileHeader() {
  // The table is made first, because only then does TableName() include a suffix from renaming.
  TDataDevice::WriteFileHeader();
  if (QyStrToBool(ValueOf(Report().ChannelParams, "UpdateDic"), false, false)) UpdateDictionary();
}

void TDataWarehouseDevice::UpdateDictionary() {
  TRepository* repository = Report().Repository;
  if (!repository) RaiseError(Msg::InternalError, "TDataWarehouseDevice.UpdateDictionary");
  // Held until the method returns, so loading, changing and saving the dictionary happen under one
  // lock.
  std::lock_guard lock(repository->Lock());
  TMetaDatabase* database = repository->LoadDatabase(DatabaseName, ConnectorName, nullptr);
  const std::string name = TableName();
  // An entry of the same name is deleted before the new one is made, so the table is not listed
  // twice.
  if (TMetaTable* old = database->FindTable(name)) old->Delete();
  auto* table = new TMetaTable(name, database->Tables);
  const std::string title = ValueOf(Report().ChannelParams, "Title");
  // A title from the parameters takes the table's suffix, "Sales" becoming "Sales_1"; the
  // document's title, used when there is none, is taken as it is.
  std::string description = title.empty() ? std::string() : title + NameSuffix;
  if (description.empty())
    if (TDocument* document = ReportDocument()) description = document->GetTitle();
  table->Description.SetValueForAllLanguages(description);
  DescribeFields(*database, *table);
  if (database->Dictionary) repository->SaveDictionary(*database->Dictionary);
}

}  // namespace qy
