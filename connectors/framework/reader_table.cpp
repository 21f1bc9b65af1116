/*
 * Maps handles to readers through chunks of atomic pointers that are allocated as slots are first
 * needed and stay in place until the table goes. A handle holds the generation above the slot
 * number: generation 3 in slot 5 gives 3 * 1048576 + 5 = 3145733. Find trusts a slot only if the
 * reader in it carries the very same handle.
 */
#include "connectors/framework/reader_table.h"

#include "connectors/framework/data_reader.h"
#include "lib/messages.h"

namespace qy {

TReaderTable::TReaderTable() {
  for (auto& c : chunks_) c.store(nullptr, std::memory_order_relaxed);
}

TReaderTable::~TReaderTable() = default;

std::atomic<TDataReader*>* TReaderTable::SlotAt(std::size_t slot) const noexcept {
  // Slot 515 is entry 3 of chunk 2, as 515 = 2 * 256 + 3. A chunk not made yet gives nullptr.
  TChunk* chunk = chunks_[slot >> kChunkBits].load(std::memory_order_acquire);
  return chunk ? &(*chunk)[slot & (kChunkSize - 1)] : nullptr;
}

void TReaderTable::Add(TDataReader* reader, std::uintptr_t& handle) {
  std::uint32_t slot = 0;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
  } else {
    if (usedSlots_ >= kChunks * kChunkSize) RaiseError(Msg::InternalError, "TReaderTable.Add");
    slot = usedSlots_;
    if ((slot & (kChunkSize - 1)) == 0) {
      // Room is reserved first, so that push_back cannot throw after the chunk has been published.
      owned_.reserve(owned_.size() + 1);
      auto chunk = std::make_unique<TChunk>();
      for (auto& s : *chunk) s.store(nullptr, std::memory_order_relaxed);
      chunks_[slot >> kChunkBits].store(chunk.get(), std::memory_order_release);
      owned_.push_back(std::move(chunk));
    }
  }
  // The generation comes first so that no handle is ever 0 or given twice.
  handle = (++generation_ << kSlotBits) | slot;
  // The release store pairs with the acquire load in Find: a thread that sees the reader also sees
  // its handle.
  SlotAt(slot)->store(reader, std::memory_order_release);
  // The slot is marked as taken only here, so an allocation that throws above leaves the list and
  // the counter unchanged.
  if (!freeSlots_.empty()) freeSlots_.pop_back();
  else ++usedSlots_;
}

void TReaderTable::Remove(std::uintptr_t handle) noexcept {
  const std::size_t slot = handle & ((std::uintptr_t(1) << kSlotBits) - 1);
  std::atomic<TDataReader*>* s = slot < usedSlots_ ? SlotAt(slot) : nullptr;
  TDataReader* r = s ? s->load(std::memory_order_relaxed) : nullptr;
  // Compares the whole handle, so removing twice, or with an old handle, does nothing. The reader
  // must still exist, since its handle is read.
  if (!r || r->Handle() != handle) return;
  s->store(nullptr, std::memory_order_release);
  try {
    freeSlots_.push_back(std::uint32_t(slot));
  } catch (...) {
    // Without room in the free list the slot is only not reused.
  }
}

TDataReader* TReaderTable::Find(std::uintptr_t handle) const noexcept {
  const std::size_t slot = handle & ((std::uintptr_t(1) << kSlotBits) - 1);
  if (slot >= kChunks * kChunkSize) return nullptr;
  const std::atomic<TDataReader*>* s = SlotAt(slot);
  TDataReader* r = s ? s->load(std::memory_order_acquire) : nullptr;
  return r && r->Handle() == handle ? r : nullptr;
}

}  // namespace qy
