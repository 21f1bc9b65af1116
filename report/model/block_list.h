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
  // The block of that name, in any case. "Detail", asked for twice a
  // printed row, is kept at hand: the list's own changes (a block made,
  // freed or renamed) set it again, so that reading it stays a read.
  TReportBlock* FindBlock(std::string_view name) const;
  // A block of the list took a new name (TReportBlock::SetName).
  void Renamed() { detail_ = SearchBlock(kDetailName); }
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
  void Register(TReportBlock& block);
  void Unregister(TReportBlock& block);
  static constexpr std::string_view kDetailName = "Detail";
  // The first block of that name, in any case, looked for block by block.
  TReportBlock* SearchBlock(std::string_view name) const;

  TModelDevice& device_;
  TBlockFactory factory_;
  std::vector<TReportBlock*> registered_;  // every live block, in creation order
  std::vector<std::unique_ptr<TReportBlock>> owned_;
  TReportBlock* detail_ = nullptr;  // SearchBlock(kDetailName)
};

}  // namespace qy
