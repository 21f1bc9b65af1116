// HyperFile memo files (".mmo"): a memo is a chain of blocks, each with a
// 12-byte header (next block, bytes stored, useful bytes, total size in the
// first block). "MMO" files count addresses in 512-byte blocks, "MM2" files
// in bytes. A chain that loops, a block past the end of the file or a
// header that announces more than the block holds is bad data (message 3).
#pragma once

#include <cstdint>
#include <string>

#include "connectors/file/hf_file.h"

namespace qy {

// A memo link "<memo file>;<address>" split; 2 ("THyperfileReader.OpenBlobFile")
// when it is malformed.
struct THfMemoLink {
  std::string File;
  std::uint32_t Address = 0;
};
THfMemoLink ParseHfMemoLink(const std::string& link);

class THfMemoFile {
 public:
  // Opens the memo file (an open descriptor from the table files' open) and
  // reads its signature: 3 when short, 2 when unknown.
  THfMemoFile(int fd, const std::string& path, const std::string& link);
  // The memo's text (UTF-8); 1219 when it announces more than 65,515 bytes.
  std::string ReadText(std::uint32_t address);
  // An image memo: the picture after the image header, at most the size
  // announced by the first block.
  std::string ReadImage(std::uint32_t address);

 private:
  struct TBlock {
    std::uint32_t Next = 0;
    std::uint32_t Total = 0;
    std::string Data;  // the useful bytes
  };
  TBlock ReadBlock(std::uint32_t address);

  THfFile file_;
  std::string link_;
  int format_ = 0;
  std::int64_t blocksRead_ = 0;
};

}  // namespace qy
