// The handles of a connector library's live readers. A handle names a slot
// of the table and the generation of the reader given that slot, so a freed
// handle is never taken for the reader that reuses its slot. Every export
// call looks its reader up, once per row and field while rows are read:
// finding a reader reads two arrays and takes no lock. Readers are added and
// removed under the library's reader-list lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace qy {

class TDataReader;

class TReaderTable {
 public:
  TReaderTable();
  ~TReaderTable();
  TReaderTable(const TReaderTable&) = delete;
  TReaderTable& operator=(const TReaderTable&) = delete;

  // Gives `reader` a slot; its handle is written to `handle` before the
  // reader can be found by it. Raises 2 when every slot is taken.
  void Add(TDataReader* reader, std::uintptr_t& handle);
  void Remove(std::uintptr_t handle) noexcept;
  // The live reader of `handle`, nullptr for an unknown or freed handle.
  TDataReader* Find(std::uintptr_t handle) const noexcept;

 private:
  static constexpr unsigned kSlotBits = 20;  // a million readers alive at once
  static constexpr unsigned kChunkBits = 8;
  static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;
  static constexpr std::size_t kChunks = std::size_t(1) << (kSlotBits - kChunkBits);
  using TChunk = std::array<std::atomic<TDataReader*>, kChunkSize>;

  std::atomic<TDataReader*>* SlotAt(std::size_t slot) const noexcept;

  std::array<std::atomic<TChunk*>, kChunks> chunks_;
  std::vector<std::unique_ptr<TChunk>> owned_;
  std::vector<std::uint32_t> freeSlots_;
  std::uint32_t usedSlots_ = 0;
  std::uintptr_t generation_ = 0;
};

}  // namespace qy
