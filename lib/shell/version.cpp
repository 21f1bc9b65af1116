// The business version of one of our ELF files, from its version note.
#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "lib/shell/shell_routines.h"
#include "lib/shell/version_note.h"

namespace qy {

namespace {

// Rounds up to a multiple of 4, the padding a note has after its name and its descriptor: 9 gives
// 12, 8 stays 8.
constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

template <typename T>
bool ReadAt(std::ifstream& in, std::uint64_t offset, T& value) {
  in.seekg(std::streamoff(offset));
  return bool(in.read(reinterpret_cast<char*>(&value), sizeof value));
}

// The descriptor of our note in a block of notes; false when none.
bool FindNote(const std::vector<char>& notes, std::uint16_t (&numbers)[4]) {
  std::size_t at = 0;
  while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
    Elf64_Nhdr header;
    std::memcpy(&header, notes.data() + at, sizeof header);
    const std::size_t name = at + sizeof header;
    const std::size_t desc = name + Align4(header.n_namesz);
    const std::size_t next = desc + Align4(header.n_descsz);
    // The sizes come from the file itself, so a note that runs past the block ends the search
    // before its name or descriptor is touched.
    if (next > notes.size() || next <= at) return false;
    // The 9 counts the terminating NUL of the name, which memcmp compares too; the 8 is four
    // 16-bit numbers.
    if (header.n_type == 1 && header.n_namesz == 9 && header.n_descsz == 8 &&
        std::memcmp(notes.data() + name, "Lumidesk", 9) == 0) {
      std::memcpy(numbers, notes.data() + desc, 8);
      return true;
    }
    at = next;
  }
  return false;
}

}  // namespace

// Walks the section headers and hands note sections to FindNote until one matches; numbers is
// written only when the result is true.
bool ReadFileVersionNote(const std::string& fileName, std::uint16_t (&numbers)[4]) {
  std::ifstream in(fileName, std::ios::binary);
  Elf64_Ehdr elf;
  // The numbers are later copied without swapping bytes, hence the little-endian condition.
  if (!ReadAt(in, 0, elf) || std::memcmp(elf.e_ident, ELFMAG, SELFMAG) != 0 ||
      elf.e_ident[EI_CLASS] != ELFCLASS64 || elf.e_ident[EI_DATA] != ELFDATA2LSB ||
      elf.e_shentsize != sizeof(Elf64_Shdr))
    return false;
  for (int i = 0; i < elf.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!ReadAt(in, elf.e_shoff + std::uint64_t(i) * sizeof section, section)) return false;
    // Sections above 1 MiB are passed over, which bounds the buffer allocated below.
    if (section.sh_type != SHT_NOTE || section.sh_size > (1u << 20)) continue;
    std::vector<char> notes(section.sh_size);
    in.seekg(std::streamoff(section.sh_offset));
    if (!in.read(notes.data(), std::streamsize(notes.size()))) return false;
    if (FindNote(notes, numbers)) return true;
  }
  return false;
}

// Gives an empty text when the file cannot be read or carries no such note.
std::string GetFileBusinessVersion(const std::string& fileName) {
  std::uint16_t numbers[4];
  if (!ReadFileVersionNote(fileName, numbers)) return {};
  return BusinessVersionText(numbers[0], numbers[1], numbers[2], numbers[3]);
}

}  // namespace qy
