/*
 * Serves the engine rows that the calling program supplies on demand, by sending it an action for
 * every open, close and move and a retrieve call for each field read. Open builds the fields from
 * the pipe's definitions and moves to the first row. Each accepted move reads the fields at once,
 * except memo and image ones, which wait for their own ReadField call.
 */
#include "dataengine/engine/pipes/pull_pipe_dataset.h"

#include <exception>

#include "dataengine/engine/data_pipe.h"
#include "env/db_fields.h"
#include "lib/messages.h"

namespace qy {

namespace {

bool IsPullSmallField(const TDbField& field) {
  return field.DataType != dtMemo && field.DataType != dtImage;
}

// The value the program finds before it answers: its type's default.
TValue PullDefault(TDataType type) {
  return type == dtImage ? TValue::Integer(0) : TValue::Zero(type);
}

}  // namespace

TPullPipeDataset::~TPullPipeDataset() = default;

bool TPullPipeDataset::Act(int action) {
  bool success = true;
  events_.PipeAction(TPipeAction(action), success);
  return success;
}

void TPullPipeDataset::CheckConnector() {
  RaiseError(Msg::InternalError, "TPullPipeDataset.CheckConnector");
}

void TPullPipeDataset::GetFieldDefs(TQyFieldDefs& defs) { defs.Assign(pipe_.FieldDefs); }

void TPullPipeDataset::Open() {
  // An active dataset is not opened twice, but its fields are rebuilt and it goes back to the
  // first row.
  if (!active_) active_ = Act(ppOpenData);
  if (!active_) RaiseError(Msg::CantOpenExternalData);
  ClearFields();
  TQyFieldDefs defs;
  GetFieldDefs(defs);
  for (int i = 0; i < defs.Count(); ++i) AddField(defs.GetFieldType(i), defs.GetFieldName(i));
  First();
}

void TPullPipeDataset::Close() {
  // If the program refuses to close, the dataset stays active and a later Close asks again.
  if (active_) active_ = !Act(ppCloseData);
}

void TPullPipeDataset::First() {
  end_ = !Act(ppMoveFirst);
  if (end_) {
    dataRowIndex_ = -1;
    for (int i = 0; i < GetFieldCount(); ++i) GetFields(i).SetIsNull(true);
  } else {
    dataRowIndex_ = 0;
    ReadSmallFields();
  }
  NoPriorRow = true;
}

void TPullPipeDataset::Next() {
  end_ = !Act(ppMoveNext);
  if (!end_) {
    ReadSmallFields();
    if (DataRowIndex() >= 0) ++dataRowIndex_;
  }
  NoPriorRow = false;
}

void TPullPipeDataset::ReadSmallFields() {
  ToggleValues();
  for (int i = 0; i < GetFieldCount(); ++i)
    if (IsPullSmallField(GetFields(i))) ReadField(std::uint16_t(i));
}

void TPullPipeDataset::ReadField(std::uint16_t fieldNo) {
  TDbField& field = GetFields(fieldNo);
  TValue value = PullDefault(field.DataType);
  try {
    events_.PipeRetrieve(fieldNo, value);
  } catch (const std::exception& e) {
    RaiseError(Msg::PipeFieldNotRetrieved, field.Name + ": " + e.what());
  } catch (...) {
    RaiseError(Msg::PipeFieldNotRetrieved, field.Name);
  }
  // The answer is converted to the field's type before it is stored, so a text "12" can fill an
  // integer field.
  StorePipeValue(field, PipeFieldValue(field.DataType, value));
}

}  // namespace qy
