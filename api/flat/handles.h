// The handles the flat library hands out: 32-bit checked ids, never
// addresses. An id is a slot number (low 20 bits, from 1) and the slot's
// generation (next 11 bits), so ids stay positive, 0 is never one, and a
// retired id is never valid again until its slot has been reused 2,047
// times. An object handed out twice gets the same id while it lives.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace qy::flat {

enum class THandleKind : std::uint8_t { None, Component, ReportObject, DbField, Param, Image };

struct THandleEntry {
  THandleKind kind = THandleKind::None;
  void* object = nullptr;
  std::int32_t owner = 0;    // the component whose object it is (0 for a component)
  std::uint64_t serial = 0;  // the owner's report serial when handed out (report objects)
};

class THandleRegistry {
 public:
  // The id of `object`: the one it already has, else a new one.
  std::int32_t Add(THandleKind kind, void* object, std::int32_t owner = 0,
                   std::uint64_t serial = 0);
  // The entry of a live id; false for 0, a retired id or any other value.
  bool Find(std::int32_t id, THandleEntry& entry) const;
  void Retire(std::int32_t id);
  // Retires the ids of `owner`'s objects of `kind` (None: of every kind).
  void RetireOwned(std::int32_t owner, THandleKind kind = THandleKind::None);
  // Retires the report objects of `owner` handed out under another serial.
  void RetireStaleObjects(std::int32_t owner, std::uint64_t serial);

 private:
  struct TSlot {
    THandleEntry entry;
    std::uint16_t generation = 0;
  };
  static constexpr int kSlotBits = 20;
  static constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
  static constexpr std::uint16_t kGenerationMask = 0x7FF;
  void RetireSlot(std::uint32_t index);

  mutable std::mutex mutex_;
  std::vector<TSlot> slots_;
  std::vector<std::uint32_t> free_;
  std::map<void*, std::int32_t> byObject_;
};

}  // namespace qy::flat
