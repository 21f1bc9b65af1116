// The engine's side of a data pipe: its states, the push table and the
// conversion of the program's values to the pipe's field types.
#include "dataengine/engine/data_pipe.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/pipes/pull_pipe_dataset.h"
#include "env/db_fields.h"
#include "env/real_table.h"
#include "lib/messages.h"

namespace qy {

namespace {

// A text given for a number, date or boolean reads in the internal format;
// one that does not read is refused rather than stored as 0.
TValue ConvertPipeText(TDataType type, const std::string& text) {
  const std::optional<TValue> read = TValue::Parse(text, type, TFormatSettings::Internal());
  if (!read) RaiseError(Msg::BadValue, text);
  return *read;
}

}  // namespace

TValue PipeFieldValue(TDataType type, const TValue& value) {
  if (value.IsNull()) return TValue::Null(type == dtImage ? dtInteger : type);
  const bool text = TValue::IsTextType(value.Type());
  switch (type) {
    case dtString: return TValue::Text(value.AsText());
    case dtMemo: return TValue::Text(value.AsText(), dtMemo);
    case dtInteger:
    case dtImage:
      return text ? ConvertPipeText(dtInteger, value.AsText()) : TValue::Integer(value.AsInteger());
    case dtFloat:
      return text ? ConvertPipeText(dtFloat, value.AsText()) : TValue::Float(value.AsFloat());
    case dtDateTime:
      return text ? ConvertPipeText(dtDateTime, value.AsText())
                  : TValue::DateTime(value.AsDateTime());
    case dtBoolean:
      return text ? ConvertPipeText(dtBoolean, value.AsText()) : TValue::Boolean(value.AsBoolean());
    default: RaiseError(Msg::InternalError, "TDataEngine.PipeFieldValue");
  }
}

void StorePipeValue(TDbField& field, const TValue& value) {
  if (value.IsNull()) {
    field.SetIsNull(true);
    return;
  }
  switch (field.DataType) {
    case dtString: field.SetAsString(value.AsText()); break;
    case dtMemo: field.SetAsLongString(value.AsText()); break;
    case dtInteger: field.SetAsInteger(value.AsInteger()); break;
    case dtFloat: field.SetAsFloat(value.AsFloat()); break;
    case dtDateTime: field.SetAsDateTime(value.AsDateTime()); break;
    case dtBoolean: field.SetAsBoolean(value.AsBoolean()); break;
    case dtImage:
      if (auto* picture = dynamic_cast<TImageDbField*>(&field)) {
        picture->Handle = std::uint32_t(value.AsInteger());
        picture->SetIsNull(false);
      }
      break;
    default: RaiseError(Msg::InternalError, "TDataEngine.StorePipeValue");
  }
}

// --- The pipe ---------------------------------------------------------------

TDataPipe::TDataPipe(TDataEngine& engine) : engine_(&engine) {}

TDataPipe::~TDataPipe() {
  try {
    Drop();
  } catch (...) {
    // A pipe that cannot be closed goes with its engine all the same.
  }
}

TRealDataset* TDataPipe::Dataset() const {
  if (pushTable_) return pushTable_.get();
  return pullDataset_.get();
}

void TDataPipe::Init(bool pull) {
  if (Status != piNone) engine_->CloseData(false, false);
  Drop();
  FeedMode = pull ? piPull : piPush;
  Status = piDefining;
}

void TDataPipe::Define(const std::string& name, TDataType type) {
  if (Status == piNone) RaiseError(Msg::PipeInitNotCalled, "PipeDefine");
  if (Status >= piOpened) RaiseError(Msg::PipeAlreadyOpened, "PipeDefine");
  FieldDefs.AddFieldDef(name, type, 0);
}

void TDataPipe::Open() {
  if (Status == piNone) RaiseError(Msg::PipeInitNotCalled, "PipeOpen");
  FreeDataset();
  if (FeedMode == piPull) {
    TPipeEvents* events = engine_->Host.PipeEvents();
    if (!events || !events->Assigned()) RaiseError(Msg::PipeEventsNotAssigned);
    if (FieldDefs.Count() == 0) RaiseError(Msg::PipeFieldsNotDefined);
    pullDataset_ = std::make_unique<TPullPipeDataset>(*this, *events);
  } else {
    if (FieldDefs.Count() == 0) RaiseError(Msg::PipeFieldsNotDefined);
    OpenPushTable();
  }
  Status = piOpened;
  engine_->SetDataSourceType(dsExternal);
}

// A table of the memory connector in the repository's temporary database,
// named by the connector.
void TDataPipe::OpenPushTable() {
  auto table = std::make_unique<TRealTable>();
  table->SetConnectorName("Memory");
  table->SetDatabaseName(engine_->Host.TempDatabaseName());
  TableName = table->CreateTable("", FieldDefs, 0);
  pushTable_ = std::move(table);
  pushTable_->Open();
}

void TDataPipe::Append() {
  if (FeedMode != piPush || (Status != piOpened && Status != piPushingData) || !pushTable_)
    RaiseError(Msg::PipeNotWaitingForData);
  pushTable_->AppendRecord();
  // A row whose fields are never assigned is kept, with null values: a
  // memo or picture field too, which the table's new row leaves as it was
  // (it would post the previous row's text or picture again).
  for (int i = 0; i < pushTable_->GetFieldCount(); ++i) {
    TDbField& field = pushTable_->GetFields(i);
    if (auto* picture = dynamic_cast<TImageDbField*>(&field)) {
      picture->Handle = 0;
      picture->SetIsNull(true);
    } else if (auto* memo = dynamic_cast<TMemoDbField*>(&field)) {
      memo->Text.clear();
      memo->SetIsNull(true);
    }
  }
  pushTable_->SetRecordModified();
  Status = piPushingData;
}

void TDataPipe::Assign(int fieldIndex, const TValue& value) {
  if (Status != piPushingData) RaiseError(Msg::PipeAssignBeforeAppend);
  if (fieldIndex < 0 || fieldIndex >= pushTable_->GetFieldCount())
    RaiseError(Msg::FieldNumberNotFound, std::to_string(fieldIndex));
  TDbField& field = pushTable_->GetFields(fieldIndex);
  StorePipeValue(field, PipeFieldValue(field.DataType, value));
  pushTable_->SetRecordModified();
}

void TDataPipe::CheckPushedData() {
  if (Status != piPushingData) return;
  pushTable_->PostIfModified();
  Status = piCompleted;
}

void TDataPipe::Reset() {
  if (FeedMode != piPush || Status != piCompleted || !pushTable_) return;
  pushTable_->Empty();
  Status = piPushingData;
}

void TDataPipe::Drop() {
  FieldDefs.Clear();
  Status = piNone;
  FreeDataset();
}

// The push table leaves the memory connector with its rows. The engine
// stops reading the dataset first.
void TDataPipe::FreeDataset() {
  if (TRealDataset* dataset = Dataset(); dataset && engine_->PreExistingDataset() == dataset)
    engine_->DropPreExistingDataset();
  if (pullDataset_) {
    std::unique_ptr<TPullPipeDataset> dataset = std::move(pullDataset_);
    dataset->Close();
  }
  TableName.clear();
  if (pushTable_) {
    std::unique_ptr<TRealTable> table = std::move(pushTable_);
    table->Close();
    table->DeleteTable();
  }
}

// --- The engine's operations -----------------------------------------------

void TDataEngine::PipeInit(bool pull) { pipe_->Init(pull); }
void TDataEngine::PipeDefine(const std::string& name, TDataType type) { pipe_->Define(name, type); }
void TDataEngine::PipeOpen() { pipe_->Open(); }
void TDataEngine::PipeAppend() { pipe_->Append(); }
void TDataEngine::PipeAssign(int fieldIndex, const TValue& value) {
  pipe_->Assign(fieldIndex, value);
}
void TDataEngine::PipeCheckPushedData() { pipe_->CheckPushedData(); }

void TDataEngine::TakePipe(TDataEngine& other) {
  if (&other == this) return;
  if (TRealDataset* rows = other.pipe_->Dataset(); rows && other.preExisting_ == rows)
    other.DropPreExistingDataset();
  std::swap(pipe_, other.pipe_);
  pipe_->engine_ = this;
  other.pipe_->engine_ = &other;
  if (pipe_->Status >= piOpened) SetDataSourceType(dsExternal);
}

}  // namespace qy
