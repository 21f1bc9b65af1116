// The version note of our ELF files: a note named "Lumidesk", type 1,
// whose descriptor is four little-endian 16-bit numbers (major, minor,
// release, build). A program or library states its version with
//   LUMI_VERSION_NOTE(4, 1, 2, 0);
// at namespace scope of one of its files; GetFileBusinessVersion reads it.
#pragma once

#include <cstdint>

namespace qy {

struct TVersionNote {
  std::uint32_t nameSize = 9, descSize = 8, type = 1;
  char name[12] = "Lumidesk";
  std::uint16_t numbers[4];
};

}  // namespace qy

#define LUMI_VERSION_NOTE(major, minor, release, build)          \
  [[gnu::used, gnu::section(".note.lumidesk.version"),           \
    gnu::aligned(4)]] const ::qy::TVersionNote lumiVersionNote { \
    9, 8, 1, "Lumidesk", { major, minor, release, build }        \
  }
