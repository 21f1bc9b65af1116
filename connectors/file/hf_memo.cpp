#include "connectors/file/hf_memo.h"

#include "lib/conversions.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "platform/utf8.h"

namespace qy {

namespace {
constexpr std::uint32_t kHfMaxTextMemo = 65515;
const char* const kHfOpenBlob = "THyperfileReader.OpenBlobFile";
}  // namespace

THfMemoLink ParseHfMemoLink(const std::string& link) {
  const auto semicolon = link.rfind(';');
  if (semicolon == std::string::npos) RaiseError(Msg::InternalError, kHfOpenBlob);
  const std::string number = link.substr(semicolon + 1);
  if (number.empty() || number.size() > 10 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    RaiseError(Msg::InternalError, kHfOpenBlob);
  const unsigned long long address = std::stoull(number);
  if (address > 0xFFFFFFFFull) RaiseError(Msg::InternalError, kHfOpenBlob);
  return {link.substr(0, semicolon), std::uint32_t(address)};
}

THfMemoFile::THfMemoFile(int fd, const std::string& path, const std::string& link) : link_(link) {
  file_.Adopt(fd, path);
  const std::string signature = file_.ReadAt(0, 3);
  if (signature.size() < 3) RaiseError(Msg::FileCorrupted, path);
  if (signature == "MMO") format_ = 1;
  else if (signature == "MM2") format_ = 2;
  else RaiseError(Msg::InternalError, kHfOpenBlob);
}

THfMemoFile::TBlock THfMemoFile::ReadBlock(std::uint32_t address) {
  // Every block holds at least its header: a longer chain loops.
  if (++blocksRead_ > file_.Size() / 12 + 1) RaiseError(Msg::FileCorrupted, link_);
  const std::int64_t position = format_ == 1 ? std::int64_t(address) * 512 : std::int64_t(address);
  const std::string header = file_.ReadExactly(position, 12, Msg::FileCorrupted, link_);
  const THfBytes h{header, Msg::FileCorrupted, link_};
  const std::uint16_t stored = h.U16(4), useful = h.U16(6);
  if (useful > stored) RaiseError(Msg::FileCorrupted, link_);
  TBlock block;
  block.Next = h.U32(0);
  block.Total = h.U32(8);
  block.Data = file_.ReadExactly(position + 12, stored, Msg::FileCorrupted, link_);
  block.Data.resize(useful);
  return block;
}

std::string THfMemoFile::ReadText(std::uint32_t address) {
  std::string text;
  for (bool first = true; address != 0; first = false) {
    TBlock block = ReadBlock(address);
    if (first && block.Total > kHfMaxTextMemo) RaiseError(Msg::MemoFieldTooLong, link_);
    const auto zero = block.Data.find('\0');
    text.append(block.Data, 0, zero);
    if (text.size() > kHfMaxTextMemo) RaiseError(Msg::MemoFieldTooLong, link_);
    address = block.Next;
  }
  return utf8::FromWindows1252(text);
}

std::string THfMemoFile::ReadImage(std::uint32_t address) {
  std::string picture;
  std::size_t size = 0;
  for (bool first = true; address != 0; first = false) {
    TBlock block = ReadBlock(address);
    std::size_t from = 0;
    if (first) {
      // The image header: 73 bytes, then a zero-terminated text.
      const auto zero = block.Data.size() > 73 ? block.Data.find('\0', 73) : std::string::npos;
      if (zero == std::string::npos || block.Total < zero + 1)
        RaiseError(Msg::FileCorrupted, link_);
      from = zero + 1;
      size = block.Total - from;
      picture.reserve(std::min<std::size_t>(size, std::size_t(file_.Size())));
    }
    // Blocks that carry more than the announced size: the rest is not the picture's.
    picture.append(block.Data, from, std::min(block.Data.size() - from, size - picture.size()));
    if (picture.size() >= size) break;
    address = block.Next;
  }
  return picture;
}

}  // namespace qy
