/*
 * Turns object addresses into checked ids and back through a table of slots guarded by one mutex.
 * Adding takes a freed slot before growing the table, and a reverse map lets a known object find
 * its id again. Retiring empties the slot and steps its generation, which makes the look-up reject
 * the old id. RetireSlot takes no lock itself: its callers must hold the mutex.
 */
#include "api/flat/handles.h"

#include <stdexcept>

namespace qy::flat {

std::int32_t THandleRegistry::Add(THandleKind kind, void* object, std::int32_t owner,
                                  std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (auto it = byObject_.find(object); it != byObject_.end()) {
    TSlot& slot = slots_[(std::uint32_t(it->second) & kSlotMask) - 1];
    // A known address with another kind or serial counts as a new object, so its old id is retired
    // before a new one is made.
    if (slot.entry.kind == kind && slot.entry.serial == serial) return it->second;
    RetireSlot((std::uint32_t(it->second) & kSlotMask) - 1);
  }
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = std::uint32_t(slots_.size());
    // The slot number is index + 1 and must fit in 20 bits: the last index accepted is 1048574.
    if (index >= kSlotMask) throw std::length_error("handle registry full");
    slots_.emplace_back();
  }
  TSlot& slot = slots_[index];
  slot.entry = {kind, object, owner, serial};
  // The first slot gives id 1; once retired and reused, its generation 1 gives 1048577.
  const std::int32_t id = std::int32_t((std::uint32_t(slot.generation) << kSlotBits) | (index + 1));
  byObject_[object] = id;
  return id;
}

bool THandleRegistry::Find(std::int32_t id, THandleEntry& entry) const {
  if (id <= 0) return false;
  const std::uint32_t index = (std::uint32_t(id) & kSlotMask);
  const std::uint16_t generation = std::uint16_t(std::uint32_t(id) >> kSlotBits);
  std::lock_guard lock(mutex_);
  if (index == 0 || index > slots_.size()) return false;
  const TSlot& slot = slots_[index - 1];
  // A freed slot already carries its next generation, so the kind must be tested too.
  if (slot.generation != generation || slot.entry.kind == THandleKind::None) return false;
  entry = slot.entry;
  return true;
}

void THandleRegistry::RetireSlot(std::uint32_t index) {
  TSlot& slot = slots_[index];
  // Stops a slot from entering the free list twice, which would give it to two objects.
  if (slot.entry.kind == THandleKind::None) return;
  byObject_.erase(slot.entry.object);
  slot.entry = {};
  slot.generation = std::uint16_t((slot.generation + 1) & kGenerationMask);
  free_.push_back(index);
}

void THandleRegistry::Retire(std::int32_t id) {
  THandleEntry entry;
  if (!Find(id, entry)) return;
  std::lock_guard lock(mutex_);
  RetireSlot((std::uint32_t(id) & kSlotMask) - 1);
}

void THandleRegistry::RetireOwned(std::int32_t owner, THandleKind kind) {
  std::lock_guard lock(mutex_);
  for (std::uint32_t i = 0; i < slots_.size(); ++i) {
    const THandleEntry& e = slots_[i].entry;
    if (e.kind != THandleKind::None && e.kind != THandleKind::Component && e.owner == owner &&
        (kind == THandleKind::None || e.kind == kind))
      RetireSlot(i);
  }
}

void THandleRegistry::RetireStaleObjects(std::int32_t owner, std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  for (std::uint32_t i = 0; i < slots_.size(); ++i) {
    const THandleEntry& e = slots_[i].entry;
    // Only report objects depend on the serial; ids of other kinds stay valid.
    if (e.kind == THandleKind::ReportObject && e.owner == owner && e.serial != serial)
      RetireSlot(i);
  }
}

}  // namespace qy::flat
