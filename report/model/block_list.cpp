/*
 * Keeps a report's blocks in two vectors: registered_ gives their order and serves lookups, owned_
 * holds the ones to free. A block enters registered_ by itself when constructed and is then handed
 * to Adopt(), so both steps are needed for an owned block. detail_ caches the first block named
 * "Detail" and has to follow every change to registered_ or to a name.
 */
#include "report/model/block_list.h"

#include <algorithm>

#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {

TReportBlockList::TReportBlockList(TModelDevice& device, TBlockFactory factory)
    : device_(device), factory_(std::move(factory)) {}

// Clearing here keeps the last-first order and lets dying blocks unregister while the list is
// still whole.
TReportBlockList::~TReportBlockList() { Clear(); }

TReportBlock* TReportBlockList::FindBlock(std::string_view name) const {
  if (name.size() == kDetailName.size() &&
      (name == kDetailName || nocase::Equal(name, kDetailName)))
    return detail_;
  return SearchBlock(name);
}

// With duplicate names the earliest registered block wins.
TReportBlock* TReportBlockList::SearchBlock(std::string_view name) const {
  for (TReportBlock* b : registered_)
    if (b->Name().size() == name.size() && (b->Name() == name || nocase::Equal(b->Name(), name)))
      return b;
  return nullptr;
}

// The name must be set before registering, or the "Detail" cache misses the block. An earlier
// "Detail" keeps its place, as in SearchBlock().
void TReportBlockList::Register(TReportBlock& block) {
  registered_.push_back(&block);
  if (!detail_ && nocase::Equal(block.Name(), kDetailName)) detail_ = &block;
}

int TReportBlockList::IndexOf(const TReportBlock& block) const {
  const auto it = std::find(registered_.begin(), registered_.end(), &block);
  return it == registered_.end() ? -1 : int(it - registered_.begin());
}

// Does not touch registered_. The returned reference survives growth of the vector, which moves
// just the pointers.
TReportBlock& TReportBlockList::Adopt(std::unique_ptr<TReportBlock> block) {
  owned_.push_back(std::move(block));
  return *owned_.back();
}

void TReportBlockList::Unregister(TReportBlock& block) {
  registered_.erase(std::remove(registered_.begin(), registered_.end(), &block), registered_.end());
  // Searched after the erase, so the departing block cannot be found again; a second "Detail"
  // would take over.
  if (detail_ == &block) detail_ = SearchBlock(kDetailName);
}

void TReportBlockList::Clear() {
  // Last first, in the order the blocks were made.
  while (!registered_.empty()) {
    TReportBlock* last = registered_.back();
    const auto it = std::find_if(owned_.begin(), owned_.end(),
                                 [last](const auto& p) { return p.get() == last; });
    if (it == owned_.end()) {
      registered_.pop_back();  // not ours to free
      if (last == detail_) detail_ = SearchBlock(kDetailName);
      continue;
    }
    // The block leaves registered_ through Unregister() as it dies; the loop depends on that to
    // advance.
    owned_.erase(it);
  }
  owned_.clear();
}

// A block the list does not own is left alone.
void TReportBlockList::Free(TReportBlock& block) {
  const auto it = std::find_if(owned_.begin(), owned_.end(),
                               [&block](const auto& p) { return p.get() == &block; });
  if (it != owned_.end()) owned_.erase(it);
}

TQyPersistent* TReportBlockList::InitChild(TScript& script) {
  if (!nocase::Equal(script.ParamName, "Block")) return nullptr;
  return script.RecordingErrors(
      [&]() -> TQyPersistent* {
        const std::string name = script.SegmentAsString(0);
        std::string kind;
        // Any other second word leaves kind empty, and the factory decides from the name.
        if (script.Segments.size() > 1) {
          const std::string& word = script.Segments[1];
          if (nocase::Equal(word, "Graphic") || nocase::Equal(word, "User")) kind = word;
        }
        // The lookup ignores case, so "TOTAL" after "Total" is a duplicate. An import empties and
        // refills the existing block, which keeps its position; other modes raise an error.
        if (TReportBlock* existing = FindBlock(name)) {
          if (device_.GetIoMode() != dvImport) RaiseError(Msg::DuplicateBlockName, name);
          existing->Clear();
          return existing;
        }
        return &Adopt(factory_(name, kind));
      },
      // The statements of a block that could not be made go to the object on top.
      [&] { return script.ObjectStack.back(); });
}

void TReportBlockList::SaveToScript(TScript& script) const {
  script.SetLevel(0);
  script.WriteParam("REPORT");
  for (TReportBlock* block : registered_)
    if (!block->BelongsToModel()) block->SaveToScript(script);  // the model's stay the model's
  script.SetLevel(0);
}

}  // namespace qy
