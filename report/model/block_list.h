// The blocks of one report, in the order of their "Block" statements; the
// list owns them and reads and writes the "REPORT" section.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/persistent.h"
#include "report/model/report_block.h"

namespace qy {

class TReportBlockList : public TQyPersistent {
 public:
  // Makes a block of a name and kind ("Graphic" or "User" as the statement
  // says, else none: the kind follows from the name); the device's.
  using TBlockFactory = std::function<std::unique_ptr<TReportBlock>(const std::string& name,
                                                                    const std::string& kind)>;

  TReportBlockList(TModelDevice& device, TBlockFactory factory);
  ~TReportBlockList() override;

  // The blocks of this report changed since it was read or saved: asked
  // about before the report is left (a sub-report's too).
  bool Changed = false;

  int BlockCount() const { return int(registered_.size()); }
  TReportBlock& Blocks(int index) const { return *registered_.at(index); }
  TReportBlock* FindBlock(std::string_view name) const;
  int IndexOf(const TReportBlock& block) const;
  // Takes ownership of a block that registered itself.
  TReportBlock& Adopt(std::unique_ptr<TReportBlock> block);
  // Frees the blocks, last first.
  void Clear();
  // Frees one block of the list.
  void Free(TReportBlock& block);

  TQyPersistent* InitChild(TScript& script) override;
  void SaveToScript(TScript& script) const override;

 private:
  friend class TReportBlock;  // blocks register themselves at construction
  void Register(TReportBlock& block) { registered_.push_back(&block); }
  void Unregister(TReportBlock& block);

  TModelDevice& device_;
  TBlockFactory factory_;
  std::vector<TReportBlock*> registered_;  // every live block, in creation order
  std::vector<std::unique_ptr<TReportBlock>> owned_;
};

}  // namespace qy
