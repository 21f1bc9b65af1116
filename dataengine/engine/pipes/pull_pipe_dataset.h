// TPullPipeDataset: the dataset of a pull pipe. It has no connector: every
// move and every field value is asked of the calling program through the
// report component's pipe events, and the data end at the program's first
// refusal to move.
#pragma once

#include <cstdint>

#include "env/real_dataset.h"

namespace qy {

class TDataPipe;
class TPipeEvents;

class TPullPipeDataset final : public TCustomPullDataset {
 public:
  TPullPipeDataset(const TDataPipe& pipe, TPipeEvents& events) : pipe_(pipe), events_(events) {}
  ~TPullPipeDataset() override;

  bool GetActive() override { return active_; }
  bool GetEOF() override { return end_; }
  void ReadSmallFields() override;
  void SetConnectorName(const std::string&) override {}
  void SetDatabaseName(const std::string&) override {}
  void SetRecordModified() override {}
  void CheckConnector() override;
  void Close() override;
  void DoLogin(const std::string&, const std::string&, const TDataRouter*) override {}
  void First() override;
  void GetFieldDefs(TQyFieldDefs& defs) override;
  void Next() override;
  void Open() override;
  // Asks the program for field `fieldNo` of the current row. A program that
  // fails to give it raises PipeFieldNotRetrieved: a default value in its
  // place would be wrong data shown as right.
  void ReadField(std::uint16_t fieldNo) override;

 private:
  bool Act(int action);

  const TDataPipe& pipe_;
  TPipeEvents& events_;
  bool active_ = false;
  bool end_ = true;
};

}  // namespace qy
