// The data pipe of an engine: rows given by the calling program instead of
// a connector. The program defines the pipe's fields, opens it, and then
// either pushes its rows into a memory table of the "Memory" connector
// before the report runs (push mode), or answers the first, next and field
// requests of a pull dataset through the report component's events (pull
// mode). The pipe's dataset becomes the engine's pre-existing dataset and the
// engine's data source type dsExternal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/datatypes.h"
#include "lib/records.h"
#include "lib/value.h"

namespace qy {

class TDataEngine;
class TRealDataset;
class TRealTable;
class TPullPipeDataset;

enum TPipeFeedMode : std::uint8_t { piPush, piPull };
enum TPipeStatus : std::uint8_t { piNone, piDefining, piOpened, piPushingData, piCompleted };
enum TPipeAction : std::uint8_t { ppOpenData, ppMoveFirst, ppMoveNext, ppCloseData };

// The calling program's answers to a pull pipe: the report component's
// OnPipeAction and OnPipeRetrieve events.
class TPipeEvents {
 public:
  virtual ~TPipeEvents() = default;
  // Both events are assigned.
  virtual bool Assigned() const = 0;
  // `success` is true on entry; false refuses the action (at ppMoveFirst and
  // ppMoveNext: no more rows).
  virtual void PipeAction(TPipeAction action, bool& success) = 0;
  // `value` holds the default of the field's type on entry.
  virtual void PipeRetrieve(int fieldIndex, TValue& value) = 0;
};

// The value of a pipe field's type that the program's value stands for:
// text, integer, float, date-time, boolean or long text; a picture as the
// integer of its handle. A null value stays null.
TValue PipeFieldValue(TDataType type, const TValue& value);

// Stores `value` (already of the field's type) into a dataset field.
class TDbField;
void StorePipeValue(TDbField& field, const TValue& value);

class TDataPipe {
 public:
  explicit TDataPipe(TDataEngine& engine);
  ~TDataPipe();
  TDataPipe(const TDataPipe&) = delete;
  TDataPipe& operator=(const TDataPipe&) = delete;

  TPipeFeedMode FeedMode = piPush;
  TPipeStatus Status = piNone;
  TQyFieldDefs FieldDefs;
  // The name the memory connector gave the push table; empty otherwise.
  std::string TableName;

  // The push table or the pull dataset; none before PipeOpen.
  TRealDataset* Dataset() const;

  void Init(bool pull);
  void Define(const std::string& name, TDataType type);
  void Open();
  void Append();
  void Assign(int fieldIndex, const TValue& value);
  void CheckPushedData();
  // A completed push pipe takes the rows of the next run.
  void Reset();
  // The pipe and its rows are thrown away; piNone.
  void Drop();

 private:
  friend class TDataEngine;  // hands the pipe to another engine (TakePipe)
  void OpenPushTable();
  void FreeDataset();

  TDataEngine* engine_;
  std::unique_ptr<TRealTable> pushTable_;
  std::unique_ptr<TPullPipeDataset> pullDataset_;
};

}  // namespace qy
