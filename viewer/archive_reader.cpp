/*
 * Reads page archives: a header, page records, a page table, then optional group and keyword
 * indexes, in that order. Open reads the header first, because its offsets locate the rest, and
 * the page table before both indexes, because they check their page numbers against its count.
 * Offsets in the file count from dataStart_, which is above 0 when the archive sits inside a
 * program. ReadPage then fetches one page at a time into pageMetafile_ and areas_. A plain EMF or
 * WMF file is treated as one page.
 */
#include "viewer/archive_reader.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/text_routines.h"
#include "output/page/emf_reader.h"
#include "output/page/wmf_reader.h"
#include "platform/utf8.h"

namespace qy {
namespace {

constexpr char kArchiveMagic[] = "Corvalen Leafcabinet";
constexpr std::size_t kFirstRead = 500;
// Enough for the fixed fields of version 0 and the length field of versions 2 to 4, which
// ReadHeader takes without a further size check.
constexpr std::size_t kMinimumHeader = 50;
constexpr std::size_t kTextWindow = 256;  // bytes read for a text of the tables
constexpr std::size_t kMaxTitle = 255;
constexpr std::int64_t kMarkerBlock = 10000;
constexpr std::size_t kInflateStep = 10000;
constexpr std::size_t kAreaFixedBytes = 27;
constexpr std::uint8_t kMaxLevelType = 6;  // TDataType: string .. image

// Bytes read in order from a buffer; each read says whether it fitted.
class ByteCursor {
 public:
  // Keeps a pointer, not a copy: the buffer must outlive the cursor and stay in place. A read that
  // does not fit leaves the position unchanged, which ReadHeader relies on when a title has no
  // end.
  ByteCursor(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t Position() const { return at_; }
  std::size_t Left() const { return size_ - at_; }
  bool AtEnd() const { return at_ >= size_; }
  template <class T>
  bool Get(T& value) {
    if (Left() < sizeof(T)) return false;
    std::memcpy(&value, data_ + at_, sizeof(T));  // little-endian machines only
    at_ += sizeof(T);
    return true;
  }
  bool Bytes(std::size_t count, const std::uint8_t*& out) {
    if (Left() < count) return false;
    // Points into the buffer, so it is valid only as long as the buffer is.
    out = data_ + at_;
    at_ += count;
    return true;
  }
  // A NUL-terminated text whose NUL lies within `window` bytes (or the end of
  // the buffer); the cursor goes just after the NUL.
  bool Text(std::string& out, std::size_t window = kTextWindow) {
    // The NUL counts towards the window, so with the default of 256 a text has at most 255 bytes.
    const std::size_t limit = std::min(Left(), window);
    const auto* begin = data_ + at_;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, limit));
    if (!nul) return false;
    out.assign(reinterpret_cast<const char*>(begin), std::size_t(nul - begin));
    at_ += std::size_t(nul - begin) + 1;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Texts of archives made elsewhere are Windows-1252; ours are UTF-8.
std::string ArchiveText(std::string_view bytes) { return utf8::FromExternal(bytes); }

std::string LowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The cast matters: tolower is undefined for the negative values a plain char may hold.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The first line with the name wins, and case counts. A missing option and one with nothing after
// the "=" both give an empty text.
std::string OptionValue(const std::vector<std::string>& options, std::string_view name) {
  for (const std::string& line : options) {
    const auto eq = line.find('=');
    // Comparing the position of "=" with the name's length rules out longer names: for "Copies=3"
    // it is 6, the length of "Copies", and "3" is returned.
    if (eq == name.size() && line.compare(0, eq, name) == 0) return line.substr(eq + 1);
  }
  return {};
}

std::int32_t OptionNumber(const std::vector<std::string>& options, std::string_view name,
                          std::int32_t fallback) {
  const std::string text = OptionValue(options, name);
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be a number: "12x" gives the fallback, not 12.
  if (text.empty() || *end != '\0') return fallback;
  return std::int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// Inflates one zlib stream in steps, refusing more than `cap` bytes.
bool InflateRecord(const std::vector<std::uint8_t>& packed, std::size_t cap,
                   std::vector<std::uint8_t>& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  int status = Z_OK;
  while (status == Z_OK) {
    // The sum is the same as out.size() > cap, so the output outgrows the cap by at most one step
    // before the loop stops. With cap 25000 it may reach 30000, and is then refused below.
    if (out.size() + kInflateStep > cap + kInflateStep) break;
    const std::size_t old = out.size();
    out.resize(old + kInflateStep);
    z.next_out = out.data() + old;
    z.avail_out = uInt(kInflateStep);
    status = inflate(&z, Z_NO_FLUSH);
    // Cut back to the bytes inflate really wrote, so the next step continues directly after them.
    out.resize(old + (kInflateStep - z.avail_out));
    if (status == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
  }
  inflateEnd(&z);
  // Only a stream that reached its own end counts; one cut short fails even if it gave some
  // output.
  return status == Z_STREAM_END && out.size() <= cap;
}

}  // namespace

TArchiveTitle SplitArchiveTitle(std::string_view field) {
  // The separator is matched in the raw bytes, where the section sign is the single byte A7, so
  // the cut must come before ArchiveText. With it written as #, "A#B#C" gives title A, subtitle B
  // and parameters C; a third separator stays in the parameters.
  constexpr std::string_view kSeparator = "|\xA7";
  TArchiveTitle title;
  const auto first = field.find(kSeparator);
  std::string_view head = field.substr(0, first);
  if (first != std::string_view::npos) {
    const std::string_view rest = field.substr(first + kSeparator.size());
    const auto second = rest.find(kSeparator);
    title.SubTitle = ArchiveText(rest.substr(0, second));
    if (second != std::string_view::npos)
      title.Params = ArchiveText(rest.substr(second + kSeparator.size()));
  }
  title.Title = utf8::Left(ArchiveText(head), kMaxTitle);
  return title;
}

// Decodes the 80-bit extended format by hand, independent of how the machine lays out long double.
// The mantissa is a 64-bit integer whose top bit stands for 1, hence the 63 taken off the
// exponent. For 1.0 the exponent is 16383 and the mantissa 2^63, giving 2^63 * 2^-63.
long double DecodeExtended(const std::uint8_t bytes[10]) {
  std::uint64_t mantissa = 0;
  std::uint16_t exponent = 0;
  std::memcpy(&mantissa, bytes, 8);
  std::memcpy(&exponent, bytes + 8, 2);
  const bool negative = exponent & 0x8000;
  exponent &= 0x7FFF;
  long double value;
  // The shift drops the integer bit; a fraction of zero then means infinity and any other one NaN.
  if (exponent == 0x7FFF) value = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
  else value = std::ldexp(static_cast<long double>(mantissa), int(exponent) - 16383 - 63);
  if (exponent == 0 && mantissa != 0)  // denormal: exponent 1 - bias
    value = std::ldexp(static_cast<long double>(mantissa), 1 - 16383 - 63);
  return negative ? -value : value;
}

// Returns the offset just after the marker, or -1 when it is not found or a read fails.
std::int64_t FindArchiveStart(int fd) {
  // Built from its halves so that no program holds the whole marker.
  const std::string marker = std::string("$$Data") + "Start$$";
  const auto length = std::int64_t(marker.size());
  std::vector<char> block(static_cast<std::size_t>(kMarkerBlock));
  std::int64_t at = TArchiveReader::kMarkerSearchStart;
  for (;;) {
    const ssize_t got = ReadUpToAt(fd, block.data(), block.size(), off_t(at));
    if (got < 0) return -1;
    for (std::int64_t i = 0; i + length <= got; ++i)
      if (std::memcmp(block.data() + i, marker.data(), marker.size()) == 0) return at + i + length;
    // A block this short was the end of the file. A full one goes on with an overlap: the marker
    // has 13 bytes, so after 10000 bytes the next block starts 9987 further on.
    if (got <= kMarkerBlock - 2) return -1;
    at += got - length;  // a marker cut by the border lies whole in the next block
  }
}

std::vector<std::int32_t> TArchivePrintRange::Pages(std::int32_t pageCount) const {
  std::vector<std::int32_t> pages;
  // EndPage 0 means up to the last page. From page 2 of 6 with Parity 1, the odd pages, the result
  // is 3 and 5; a start beyond the end gives an empty list.
  const std::int32_t last = EndPage <= 0 ? pageCount : std::min(EndPage, pageCount);
  for (std::int32_t page = std::max(1, StartPage); page <= last; ++page) {
    if (Parity == 1 && page % 2 == 0) continue;
    if (Parity == 2 && page % 2 == 1) continue;
    pages.push_back(page);
  }
  return pages;
}

TArchivePrintRange ReadPrintRange(const std::vector<std::string>& options) {
  TArchivePrintRange range;
  range.StartPage = std::max(1, OptionNumber(options, "StartPage", 1));
  range.EndPage = std::max(0, OptionNumber(options, "EndPage", 0));
  const std::string parity = OptionValue(options, "PageParity");
  // Any other text, also a missing one, prints both odd and even pages.
  range.Parity = parity == "Odd" ? 1 : parity == "Even" ? 2 : 0;
  range.Copies = std::max(1, OptionNumber(options, "Copies", 1));
  range.Printer = OptionValue(options, "Printer");
  return range;
}

// Needs the keywords sorted by their bytes, as ReadKeywords leaves them: the matches then lie side
// by side from the lower bound on. With "car", "cart" and "dog", the prefix "car" gives 0 and 1.
// An empty prefix matches every keyword.
std::vector<int> ArchiveKeywordMatches(
    const std::vector<std::pair<std::string, std::vector<std::int32_t>>>& keywords,
    const std::string& prefix) {
  // Only the prefix loses its accents here; the keywords are compared as they are stored.
  const std::string plain = utf8::Left(RemoveAccents(prefix), kMaxTitle);
  auto at =
      std::lower_bound(keywords.begin(), keywords.end(), plain,
                       [](const auto& entry, const std::string& p) { return entry.first < p; });
  std::vector<int> matches;
  for (; at != keywords.end() && at->first.compare(0, plain.size(), plain) == 0; ++at)
    matches.push_back(int(at - keywords.begin()));
  return matches;
}

// ----- TArchiveReader

TArchiveReader::TArchiveReader() = default;
TArchiveReader::~TArchiveReader() = default;

void TArchiveReader::NotAnArchive() const { RaiseError(Msg::NotAnArchive, fileName_); }

void TArchiveReader::Open(const std::string& fileName) {
  // Close leaves fileName_ alone, which matters because Print and Preview pass that very member
  // in.
  Close();
  fileName_ = fileName;
  if (fileName_.empty()) {
    std::error_code ec;
    fileName_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
  struct stat st {};
  if (::stat(fileName_.c_str(), &st) != 0) RaiseError(Msg::FileNotFound, fileName_);
  const std::string ext = LowerExtension(fileName_);
  // A metafile needs no tables, and ReadPage opens the file itself, so no descriptor is kept.
  if (ext == ".emf" || ext == ".wmf") {
    singleMetafile_ = true;
    return;
  }
  fd_ = UniqueFd(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
  // Opening a directory for reading succeeds on Linux, so it has to be ruled out separately.
  if (!fd_.IsOpen() || S_ISDIR(st.st_mode)) {
    fd_ = UniqueFd();
    RaiseError(Msg::CantOpenFile, fileName_);
  }
  ::flock(fd_.Get(), LOCK_SH | LOCK_NB);  // others may read, writers are kept out
  try {
    if (fileName.empty() || ext == ".exe") {
      dataStart_ = FindArchiveStart(fd_.Get());
      if (dataStart_ < 0) NotAnArchive();
    }
    // The size of the archive alone, from dataStart_ on; offsets in the file are checked against
    // this.
    fileSize_ = std::int64_t(st.st_size) - dataStart_;
    ReadHeader();
    ReadPageTable();
    ReadGroupIndex();
    ReadKeywords();
  } catch (...) {
    // A damaged file must not leave half-filled tables behind; the error still reaches the caller.
    Close();
    throw;
  }
}

// Returns the reader to its empty state and can be called at any time. VisitedLinks, Options and
// the file name survive, so visited marks carry over to the next file and the same one can be
// opened again.
void TArchiveReader::Close() {
  fd_ = UniqueFd();
  singleMetafile_ = false;
  groupsInFileOrder_.clear();
  groupIndex_.reset();
  levelDefs_.Clear();
  pageMetafile_ = {};
  areas_.clear();
  levelTypes_.clear();
  levelNames_.clear();
  levelFormats_.clear();
  pageOffsets_.clear();
  keywords_.clear();
  pageRead_ = 0;
  dataStart_ = 0;
  // Nothing of this file's header may be taken for the next one's.
  fileSize_ = headerEnd_ = 0;
  version_ = orientation_ = pageOrientation_ = 0;
  compressed_ = false;
  paperSize_ = 0;
  title_.clear();
  subTitle_.clear();
  paramText_.clear();
  pageTableOffset_ = groupIndexOffset_ = keywordIndexOffset_ = 0;
}

std::vector<std::uint8_t> TArchiveReader::ReadBytes(std::int64_t at, std::int64_t size) const {
  // Written as a subtraction so that large values cannot overflow, as at + size could. Any range
  // outside the archive ends in NotAnArchive.
  if (at < 0 || size < 0 || at > fileSize_ || size > fileSize_ - at) NotAnArchive();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // Positions are relative to the archive, so dataStart_ is added only here, at the read itself.
  if (size > 0 && !ReadAllAt(fd_.Get(), bytes.data(), bytes.size(), off_t(dataStart_ + at)))
    NotAnArchive();
  return bytes;
}

void TArchiveReader::ReadHeader() {
  std::vector<std::uint8_t> head(std::max(Ways.HeaderRead, kMinimumHeader));
  // A small archive may end before the requested length; it is accepted from kMinimumHeader bytes
  // on.
  const ssize_t got = ReadUpToAt(fd_.Get(), head.data(), head.size(), off_t(dataStart_));
  if (got < ssize_t(kMinimumHeader)) NotAnArchive();
  head.resize(std::size_t(got));
  // The comparison includes the closing NUL, 21 bytes in all, so the version is the next byte, at
  // 21.
  if (std::memcmp(head.data(), kArchiveMagic, sizeof kArchiveMagic) != 0) NotAnArchive();
  version_ = head[21];
  if (version_ > 4) RaiseError(Msg::ArchiveTooNew, fileName_);

  // Reads from whatever head holds at the time of the call, so after head is replaced below it
  // sees the full header.
  auto int32At = [&](std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, head.data() + at, 4);
    return std::int64_t(v);
  };
  std::size_t titleAt = 0;
  std::int32_t levelCount = 0;
  ByteCursor cursor(head.data(), head.size());
  switch (version_) {
    case 0:
      pageTableOffset_ = int32At(22);
      groupIndexOffset_ = 0;
      paperSize_ = head[26];
      orientation_ = head[27];
      titleAt = 28;
      break;
    case 1: {
      // The fixed fields of this version end at byte 94 and the title starts at 95, beyond what
      // kMinimumHeader covers.
      if (head.size() < 96) NotAnArchive();
      pageTableOffset_ = int32At(22);
      groupIndexOffset_ = int32At(26);
      std::string name(reinterpret_cast<const char*>(head.data() + 30), 31);
      // Cuts at the NUL, or at 30 characters when there is none, since npos is larger than that.
      name.resize(std::min(name.find('\0'), std::size_t(30)));
      std::string format(reinterpret_cast<const char*>(head.data() + 62), 31);
      format.resize(std::min(format.find('\0'), std::size_t(30)));
      // Version 1 has at most one group level; an empty name means it has none.
      if (!name.empty()) {
        levelTypes_.push_back(head[61]);
        levelNames_.push_back(ArchiveText(name));
        levelFormats_.push_back(ArchiveText(format));
      }
      paperSize_ = head[93];
      orientation_ = head[94];
      titleAt = 95;
      break;
    }
    default: {  // 2, 3, 4: the header again at its declared length
      std::uint16_t length = 0;
      // Versions 3 and 4 moved the length to the front, so their other fields lie elsewhere than
      // in version 2.
      std::memcpy(&length, head.data() + (version_ == 2 ? 30 : 22), 2);
      head = std::vector<std::uint8_t>(length);
      // The fixed fields end where the title begins: a shorter header is damaged.
      const std::size_t fixedFields = version_ == 2 ? 34 : 55;
      if (length < kMinimumHeader || length < fixedFields ||
          !ReadAllAt(fd_.Get(), head.data(), head.size(), off_t(dataStart_)))
        NotAnArchive();
      pageTableOffset_ = int32At(version_ == 2 ? 22 : 24);
      groupIndexOffset_ = int32At(version_ == 2 ? 26 : 28);
      if (version_ >= 3) {
        keywordIndexOffset_ = int32At(32);
        compressed_ = head[52] != 0;
      }
      paperSize_ = head[version_ == 2 ? 32 : 53];
      orientation_ = head[version_ == 2 ? 33 : 54];
      titleAt = version_ == 2 ? 34 : 55;
      levelCount = -1;  // read after the title
      break;
    }
  }
  // head may have been replaced by a buffer at another address, which the first cursor would not
  // know of.
  cursor = ByteCursor(head.data(), head.size());
  const std::uint8_t* skipped;
  if (!cursor.Bytes(titleAt, skipped)) NotAnArchive();  // a header shorter than its fields
  std::string field;
  if (!cursor.Text(field, head.size())) {
    // A version 0 or 1 title is taken from the first bytes read: one longer
    // than they are stops where they end.
    const bool shortRead = Ways.HeaderRead < kFirstRead && version_ < 2;
    if (!shortRead || cursor.Left() == 0) NotAnArchive();
    field.assign(reinterpret_cast<const char*>(head.data() + cursor.Position()), cursor.Left());
    cursor.Bytes(cursor.Left(), skipped);
  }
  if (levelCount < 0) {
    std::uint8_t count = 0;
    if (!cursor.Get(count)) NotAnArchive();
    // Each level is a type byte followed by two texts, its name and its format.
    for (int level = 0; level < count; ++level) {
      std::uint8_t type = 0;
      std::string name, format;
      if (!cursor.Get(type) || !cursor.Text(name, head.size()) || !cursor.Text(format, head.size()))
        NotAnArchive();
      levelTypes_.push_back(type);
      levelNames_.push_back(ArchiveText(name));
      levelFormats_.push_back(ArchiveText(format));
    }
  }
  // Checked before ReadGroupIndex casts these bytes to TDataType.
  for (std::uint8_t type : levelTypes_)
    if (type > kMaxLevelType) NotAnArchive();
  // From version 2 on the header has a declared length; before that it ends where the title does.
  // The first page record may not start earlier.
  headerEnd_ = version_ >= 2 ? std::int64_t(head.size()) : std::int64_t(cursor.Position());
  // Zero means no group index. Taking the end of the file instead lets ReadPageTable work out the
  // page count in the same way.
  if (groupIndexOffset_ == 0) groupIndexOffset_ = fileSize_;
  // The tables lie after the header, in their order, inside the file.
  const std::int64_t indexEnd = keywordIndexOffset_ > 0 ? keywordIndexOffset_ : fileSize_;
  // With a header of 60 bytes, page table at 500, group index at 520, keywords at 700 and 900
  // bytes in all, each test passes and the table holds 5 pages.
  if (pageTableOffset_ < headerEnd_ || groupIndexOffset_ < pageTableOffset_ ||
      indexEnd < groupIndexOffset_ || indexEnd > fileSize_ || keywordIndexOffset_ < 0)
    NotAnArchive();
  TArchiveTitle title;
  // Below that version a separator is left standing in the title, and the subtitle and parameters
  // stay empty.
  if (version_ >= Ways.TitleCutFromVersion) title = SplitArchiveTitle(field);
  else title.Title = utf8::Left(ArchiveText(field), kMaxTitle);
  title_ = title.Title;
  subTitle_ = title.SubTitle;
  paramText_ = title.Params;
}

void TArchiveReader::ReadPageTable() {
  // Each page has a 4-byte offset, so the distance between the tables gives the page count; a
  // remainder below 4 bytes is ignored.
  const std::int64_t count = (groupIndexOffset_ - pageTableOffset_) / 4;
  if (count < 1) return;
  const std::vector<std::uint8_t> table = ReadBytes(pageTableOffset_, count * 4);
  pageOffsets_.resize(std::size_t(count));
  std::memcpy(pageOffsets_.data(), table.data(), table.size());
  // Records follow the header in page order and end before the table.
  std::int64_t previous = headerEnd_;
  for (std::int32_t offset : pageOffsets_) {
    // Equal offsets pass, but none may go back. PageRecord relies on this for sizes that are never
    // negative.
    if (offset < previous || offset > pageTableOffset_) NotAnArchive();
    previous = offset;
  }
}

void TArchiveReader::ReadGroupIndex() {
  // Without levels groupIndex_ stays null, and FindPageAtKey answers 0.
  if (levelTypes_.empty()) return;
  for (std::size_t level = 0; level < levelTypes_.size(); ++level) {
    const auto type = TDataType(levelTypes_[level]);
    // Memos and images are kept as the texts they are stored as.
    const TDataType kept = (type == dtMemo || type == dtImage) ? dtString : type;
    levelDefs_.AddFieldDef("L" + std::to_string(level + 1), kept, DefaultFieldSize(kept));
  }
  groupIndex_ = std::make_unique<TDataIndex>(levelDefs_);
  // Every level becomes a key, in the order of the header.
  for (int level = 0; level < levelDefs_.Count(); ++level)
    groupIndex_->AddKeyDef(levelDefs_.GetFieldName(level), 1);
  const std::int64_t end = keywordIndexOffset_ > 0 ? keywordIndexOffset_ : fileSize_;
  const std::vector<std::uint8_t> bytes = ReadBytes(groupIndexOffset_, end - groupIndexOffset_);
  ByteCursor cursor(bytes.data(), bytes.size());
  const TFormatSettings fs;
  TDataRecord record(levelDefs_, true);
  while (!cursor.AtEnd()) {
    record.AllocFields();
    bool complete = true;
    for (int level = 0; level < levelDefs_.Count() && complete; ++level) {
      switch (levelDefs_.GetFieldType(level)) {
        case dtInteger: {
          std::int32_t v;
          complete = cursor.Get(v);
          if (complete) record.SetValueAsInteger(level, v);
          break;
        }
        case dtFloat: {
          const std::uint8_t* raw;
          complete = cursor.Bytes(10, raw);
          // Floats are stored in 10 bytes, not as a double, so they need DecodeExtended.
          if (complete) record.SetValueAsFloat(level, DecodeExtended(raw), fs);
          break;
        }
        case dtDateTime: {
          double v;
          complete = cursor.Get(v);
          if (complete) record.SetValueAsDateTime(level, v);
          break;
        }
        case dtBoolean: {
          std::uint8_t v;
          complete = cursor.Get(v);
          if (complete) record.SetValueAsBoolean(level, v != 0);
          break;
        }
        default: {
          // A key text longer than the reader takes ends the index there.
          const std::size_t longest =
              levelTypes_[std::size_t(level)] == dtString ? Ways.MaxStringKey : Ways.MaxMemoKey;
          std::string text;
          complete = cursor.Text(text, cursor.Left());
          if (complete) text = ArchiveText(text);
          if (complete && longest > 0) complete = utf8::Length(text) <= longest;
          if (complete) record.SetValueAsLongString(level, text);
          break;
        }
      }
    }
    std::int32_t page = 0;
    // What was indexed up to here stays usable. A page number out of range, by contrast, refuses
    // the whole archive.
    if (!complete || !cursor.Get(page)) break;  // a record cut short ends the index
    if (page < 1 || page > NumberOfPages()) NotAnArchive();
    // RecNo carries the page number through the index; FindPageAtKey reads it back from there.
    record.RecNo = page;
    groupsInFileOrder_.push_back(groupIndex_->KeysAtPos(groupIndex_->AddRecord(record)));
  }
}

void TArchiveReader::ReadKeywords() {
  if (keywordIndexOffset_ <= 0) return;
  const std::vector<std::uint8_t> bytes =
      ReadBytes(keywordIndexOffset_, fileSize_ - keywordIndexOffset_);
  ByteCursor cursor(bytes.data(), bytes.size());
  while (!cursor.AtEnd()) {
    std::string word;
    std::uint16_t count = 0;
    // The room for all page numbers is checked before the list is allocated, so the reads below
    // cannot run out of bytes.
    if (!cursor.Text(word) || !cursor.Get(count) || cursor.Left() < std::size_t(count) * 4)
      NotAnArchive();
    std::vector<std::int32_t> pages(count);
    for (std::int32_t& page : pages) {
      cursor.Get(page);
      if (page < 1 || page > NumberOfPages()) NotAnArchive();
    }
    keywords_.emplace_back(ArchiveText(word), std::move(pages));
  }
  // ArchiveKeywordMatches searches by halves and needs this order. Equal words keep their order
  // from the file.
  std::stable_sort(keywords_.begin(), keywords_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::int32_t TArchiveReader::NumberOfPages() const {
  return singleMetafile_ ? 1 : std::int32_t(pageOffsets_.size());
}

std::string TArchiveReader::GetTitle() const {
  if (!title_.empty()) return title_;
  // An untitled "/a/report.x" is called "report".
  return std::filesystem::path(fileName_).stem().string();
}

std::vector<std::uint8_t> TArchiveReader::PageRecord(std::int32_t n) const {
  // Pages count from 1, and the caller must have checked n. With offsets 100 and 400 and the table
  // at 900, page 1 has 300 bytes and page 2, the last, 500.
  const std::int64_t start = pageOffsets_[std::size_t(n - 1)];
  const std::int64_t end =
      std::size_t(n) < pageOffsets_.size() ? pageOffsets_[std::size_t(n)] : pageTableOffset_;
  std::vector<std::uint8_t> record = ReadBytes(start, end - start);
  if (!compressed_) return record;
  std::vector<std::uint8_t> inflated;
  // The cap keeps a small damaged record from unpacking to an enormous page.
  if (!InflateRecord(record, kMaxPageBytes, inflated)) RaiseError(Msg::FileCorrupted, fileName_);
  return inflated;
}

void TArchiveReader::ReadPage(std::int32_t n) {
  // The old page goes first, so a failed read leaves an empty page and pageRead_ 0, not the
  // previous contents.
  pageMetafile_ = {};
  areas_.clear();
  pageRead_ = 0;
  if (!IsOpen()) RaiseError(Msg::FileCorrupted, fileName_);
  try {
    if (singleMetafile_) {
      std::vector<std::uint8_t> bytes;
      UniqueFd fd(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
      struct stat st {};
      if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || std::size_t(st.st_size) > kMaxPageBytes)
        RaiseError(Msg::FileCorrupted, fileName_);
      bytes.resize(std::size_t(st.st_size));
      if (!ReadAllAt(fd.Get(), bytes.data(), bytes.size(), 0)) RaiseError(Msg::FileCorrupted);
      auto page = LowerExtension(fileName_) == ".wmf" ? page::ReadWmf(bytes) : page::ReadEmf(bytes);
      if (!page) RaiseError(Msg::FileCorrupted);
      pageMetafile_ = std::move(*page);
      pageOrientation_ = orientation_;
    } else {
      if (n < 1 || n > NumberOfPages()) RaiseError(Msg::FileCorrupted);
      ParsePage(PageRecord(n));
    }
  } catch (...) {
    pageMetafile_ = {};
    areas_.clear();
    // Every failure above, whatever its kind, reaches the caller as this one message with the
    // file's name, so the inner calls can leave the name out.
    RaiseError(Msg::FileCorrupted, fileName_);
  }
  pageRead_ = n;
}

void TArchiveReader::ParsePage(const std::vector<std::uint8_t>& record) {
  ByteCursor cursor(record.data(), record.size());
  pageOrientation_ = orientation_;
  // Version 4 records begin with the page's own orientation; for older ones the header's applies
  // to every page.
  if (version_ >= 4 && !cursor.Get(pageOrientation_)) RaiseError(Msg::FileCorrupted);
  // The metafile's length is its header's nBytes.
  const std::size_t emfAt = cursor.Position();
  std::uint32_t emfBytes = 0;
  // The length field lies at byte 48 of the EMF header and takes 4 bytes, so 52 must be there.
  if (cursor.Left() < 52) RaiseError(Msg::FileCorrupted);
  std::memcpy(&emfBytes, record.data() + emfAt + 48, 4);
  const std::uint8_t* emf;
  // An EMF header alone takes 88 bytes, so a smaller length cannot be right.
  if (emfBytes < 88 || !cursor.Bytes(emfBytes, emf)) RaiseError(Msg::FileCorrupted);
  auto page = page::ReadEmf(emf, emfBytes);
  if (!page) RaiseError(Msg::FileCorrupted);
  pageMetafile_ = std::move(*page);
  // Whatever follows the metafile is a run of areas up to the end of the record. One cut short
  // fails the whole page.
  while (!cursor.AtEnd()) {
    TArchiveActiveArea area;
    std::int16_t size = 0;
    std::string font, text, link;
    if (!cursor.Get(area.Left) || !cursor.Get(area.Top) || !cursor.Get(area.Right) ||
        !cursor.Get(area.Bottom) || !cursor.Get(area.X) || !cursor.Get(area.Y) ||
        !cursor.Get(size) || !cursor.Get(area.FontStyle) || !cursor.Text(font) ||
        !cursor.Text(text) || !cursor.Text(link))
      RaiseError(Msg::FileCorrupted);
    area.FontSize = size;
    area.FontName = ArchiveText(font);
    area.Text = ArchiveText(text);
    area.Link = ArchiveText(link);
    areas_.push_back(std::move(area));
  }
  // The new areas get their status from VisitedLinks, so a link followed on another page shows as
  // visited here too.
  UpdateVisited();
}

void TArchiveReader::UpdateVisited() {
  for (TArchiveActiveArea& area : areas_) {
    const bool visited =
        std::find(VisitedLinks.begin(), VisitedLinks.end(), area.Link) != VisitedLinks.end();
    area.Status = visited ? faVisited : faNormal;
  }
}

std::int32_t TArchiveReader::FindPageAtKey(const TDataRecord& keys) {
  if (!groupIndex_ || groupIndex_->Count() == 0) return 0;
  groupIndex_->FindBest(keys);
  // The position FindBest left in the index decides; without a current entry the answer is 0,
  // which is no page number.
  const TDataRecord* found = groupIndex_->CurrentKeys();
  return found ? found->RecNo : 0;
}

void TArchiveReader::Preview() {
  // Opens the file on first use, and does nothing more when no OnPreview handler is set.
  if (!IsOpen()) Open(fileName_);
  if (OnPreview) OnPreview(*this);
}

}  // namespace qy
