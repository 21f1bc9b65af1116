/*
 * Writes a printed report into one archive file: a header, a record for each page, then tables of
 * page offsets, group entries and indexed words. The first InitPrintOut reads the options and
 * creates the file with its header; after that, ExportElement feeds the group and word tables,
 * PrintLine collects link areas, and SavePage appends the finished page. FinishOutput appends the
 * tables and writes their offsets back into the header, so it must come after the last page.
 * position_ counts the bytes appended and is the source of the stored offsets, so appended output
 * has to go through WriteBytes. A stand-alone program is made last, by copying the closed archive
 * behind a viewer body.
 */
#include "report/run/devices/archive_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "env/data_params.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"
#include "output/page/emf_writer.h"
#include "output/painter/metafile_painter.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field_kinds.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// Its 20 characters fill bytes 0 to 19 of the header; byte 20 stays zero and the version follows
// at 21.
constexpr char kMagic[] = "Corvalen Leafcabinet";
constexpr std::uint8_t kVersion = 4;
constexpr std::size_t kFixedHeader = 55;
// The header's length is stored in 16 bits, so no header may be longer than this.
constexpr std::size_t kMaxHeader = 65535;
constexpr std::size_t kMaxKeyText = 1000;  // bytes of a level's description or format
constexpr std::size_t kMaxLinkText = 255;  // characters of an area's texts
constexpr int kMaxGroupLevels = 10;
constexpr std::size_t kBodyMinimum = 400000;
constexpr std::size_t kCopyBlock = 10000;
// Joins title, subtitle and parameter values in the header.
constexpr std::string_view kTitleSeparator = "|\xA7";
// The apostrophe splits too: "don't" gives "don" and "t", and "t" is then too short to index.
// Digits and underscores are not listed, so "a_1" stays one word.
constexpr std::string_view kSeparators = " -.,;:/\\?!()[]{}=+*@\"'\r\n";

// The marker before the archive of a self-displaying program, built from its
// halves: a program holding it whole (the viewer links this library) would
// find its own copy instead of the archive.
std::string ArchiveMarker() { return std::string("$$Data") + "Start$$"; }

// UTF-8 bytes after the first of a character have the form 10xxxxxx; counting the other bytes
// counts characters.
bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes of a UTF-8 text, cut before a character.
std::string CutBytes(std::string text, std::size_t bytes) {
  // Steps back until the first byte left out starts a character. Cutting "aé" (3 bytes) to 2 finds
  // the second byte of "é" at index 2, moves to 1 and leaves "a".
  if (text.size() <= bytes) return text;
  while (bytes > 0 && Continues(text[bytes])) --bytes;
  text.resize(bytes);
  return text;
}

// The first `count` characters of a UTF-8 text.
std::string CutChars(std::string text, std::size_t count) {
  std::size_t at = 0;
  // Stops at the first byte of character number count + 1, so the last kept character keeps its
  // continuation bytes.
  for (std::size_t chars = 0; at < text.size(); ++at)
    if (!Continues(text[at]) && chars++ == count) break;
  text.resize(at);
  return text;
}

std::size_t CharCount(std::string_view text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return !Continues(c); }));
}

template <class T>
void Put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));  // little-endian machines only
  out.append(bytes, sizeof(T));
}

void PutText(std::string& out, std::string_view text) {
  // Texts end with a zero byte in the archive. One inside the text would end it early and shift
  // whatever is read after it, so the text is cut there.
  out.append(text.substr(0, text.find('\0')));
  out.push_back('\0');
}

// The 10 bytes of an x87 extended real.
void PutExtended(std::string& out, long double value) {
  static_assert(sizeof(long double) >= 10, "long double is the 80-bit extended type");
  char bytes[sizeof(long double)] = {};
  // Only the 10 value bytes are copied: the rest of a long double is padding with no defined
  // content, which would also upset the byte comparison of keys in AddGroupEntry.
  std::memcpy(bytes, &value, 10);
  out.append(bytes, 10);
}

// A key value encoded by its level's type; a missing value as an empty
// text or zeros of its width.
void PutKey(std::string& out, const TReportField* field, std::uint8_t type) {
  // A missing value still takes its place, so the keys after it can be found: 4 zero bytes for an
  // integer, 10 for a float, 8 for a date, 1 for a Boolean, and just the ending zero for a text.
  const bool null = !field || field->GetIsNull();
  switch (type) {
    case dtInteger: Put<std::int32_t>(out, null ? 0 : std::int32_t(field->GetAsFloat())); break;
    case dtFloat: PutExtended(out, null ? 0 : field->GetAsFloat()); break;
    case dtDateTime: Put<double>(out, null ? 0 : double(field->GetAsFloat())); break;
    case dtBoolean: out.push_back(null || field->GetAsFloat() == 0 ? 0 : 1); break;
    default: PutText(out, null ? std::string() : field->GetAsString()); break;
  }
}

// The type byte stored in the header and used again by PutKey; both must come from here, or the
// keys could not be decoded. A missing field or a type beyond dtImage counts as a string.
std::uint8_t KeyType(const TReportField* field) {
  const TDataType type = field ? field->GetDataType() : dtString;
  return type <= dtImage ? std::uint8_t(type) : std::uint8_t(dtString);
}

}  // namespace

// ----- Keyword index

void TKeywordIndex::IndexWords(std::string_view text, std::int32_t page) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
    const std::string_view run = text.substr(start, end - start);
    // Single characters are not indexed, nor are the empty runs between neighbouring separators.
    // Length is counted in characters, so a lone "é" of two bytes is skipped as well.
    if (CharCount(run) >= 2) AddWord(run, page);
    start = end + 1;
  }
}

// Folds a word to its index key (no accents, ASCII lower case, at most 255 characters) and notes
// the page. Keys not starting with a to z, such as "2024", are left out. Pages must arrive in
// ascending order, because only the last one is compared to avoid duplicates.
void TKeywordIndex::AddWord(std::string_view word, std::int32_t page) {
  if (!Active) return;
  std::string key = RemoveAccents(word);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  key = CutChars(std::move(key), 255);
  if (key.empty() || key[0] < 'a' || key[0] > 'z') return;
  const auto found = words_.find(key);
  if (found == words_.end()) {
    // A full index takes no new words, but words already in it go on collecting pages.
    if (!stopWords_.count(key) && words_.size() < kMaxWords) words_[key] = {page};
    return;
  }
  std::vector<std::int32_t>& pages = found->second;
  if (!StopListActive || Accepts(pages.size(), page)) {
    if (pages.back() != page) pages.push_back(page);
    return;
  }
  // The word is on too many pages to be useful for a search. As a stop word it cannot come back,
  // and too many stop words switch the whole index off.
  words_.erase(found);
  stopWords_.insert(key);
  Active = stopWords_.size() < kMaxStopWords;
}

bool TKeywordIndex::Accepts(std::size_t pageCount, std::int32_t page) const {
  // A word may be on 5 pages, or on one per hundred pages printed when that is more: the limit is
  // 5 up to page 599, 6 from page 600 and 10 at page 1000.
  return pageCount <= std::size_t(std::max(5, page / 100));
}

void TKeywordIndex::Check(std::int32_t page) {
  // Applies the limit to words gathered before the stop list was active. Erasing returns the next
  // position, so the loop advances only for words that stay.
  for (auto word = words_.begin(); word != words_.end();) {
    if (Accepts(word->second.size(), page)) {
      ++word;
      continue;
    }
    stopWords_.insert(word->first);
    word = words_.erase(word);
  }
  Active = stopWords_.size() < kMaxStopWords;
}

void TKeywordIndex::PageStarted(std::int32_t page) {
  // Runs the full check once, at the first page from kStopListFromPage on; from then on AddWord
  // tests each known word as it occurs.
  if (!Active || StopListActive || page < kStopListFromPage) return;
  StopListActive = true;
  Check(page);
}

void TKeywordIndex::Close(std::int32_t pages) {
  // A report that ended before the stop list became active gets its check here, against its final
  // page count: with 80 pages, a word on 6 of them is dropped.
  if (Active && !StopListActive) Check(pages);
}

// ----- Archive device

TArchiveDevice::TArchiveDevice(TQuillory& report) : TPageFileDevice(report) {}

TArchiveDevice::~TArchiveDevice() {
  // The file is closed before the folder that may hold it is deleted.
  file_.Reset();
  if (!workFolder_.empty()) DelTree(workFolder_, false);
}

std::string TArchiveDevice::ViewerBodyPath() const {
  return Process().Env ? Environment().BinPath() + "slidereel.dat" : "slidereel.dat";
}

void TArchiveDevice::OpenDevice() {
  // An empty name is what makes the next InitPrintOut create a file, so a device opened again
  // starts a new archive at position 0 with an empty index.
  FileName.clear();
  file_.Reset();
  position_ = 0;
  Index = {};
  TPageFileDevice::OpenDevice();
}

void TArchiveDevice::CloseDevice(bool print) {
  try {
    TPageFileDevice::CloseDevice(print);
  } catch (...) {
    file_.Reset();
    // The exchange empties workFolder_ before the deletion, so the destructor does not delete the
    // same folder again.
    if (!workFolder_.empty()) DelTree(std::exchange(workFolder_, {}), false);
    throw;
  }
  file_.Reset();
  if (!workFolder_.empty()) DelTree(std::exchange(workFolder_, {}), false);
}

void TArchiveDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  TPageFileDevice::InitPrintOut(returnContext, skipMode);
  if (!FileName.empty()) return;  // one file a device, made by the first call
  // Compression and index are on unless the option is "0"; a stand-alone program is made only for
  // "1".
  Compress = Option("Compress") != "0";
  Index.Active = Option("Index") != "0";
  Standalone = Option("Standalone") == "1";
  FileName = OutputFileName(Standalone ? ".exe" : ".rsl");
  if (QyStrToBool(Option("Zip"), false, false)) {
    // StartZip comes first, since the new FileName is built from ZipFolder. Only the file's own
    // name is kept, moved into that folder.
    StartZip(std::filesystem::path(FileName).replace_extension(".zip").string());
    FileName = ZipFolder + std::filesystem::path(FileName).filename().string();
  }
  CreateArchive();
}

// Files written into the zip folder need no temporary: the folder goes whole.
std::string TArchiveDevice::OpenTarget(const std::string& path) {
  if (!ZipFolder.empty()) return path;
  try {
    return OpenOutputFile(path);
  } catch (const ECorvalenError&) {
    // Names that are no file's are refused as every output device does.
    if (path.empty() || std::filesystem::is_directory(path)) throw;
    RaiseError(Msg::CantCreateFile, path);
  }
}

void TArchiveDevice::CreateArchive() {
  if (Standalone) {
    // The archive of a stand-alone program is only an intermediate file, kept in a private folder
    // until MakeStandaloneFile copies it to FileName.
    workFolder_ = MakeTempDir();
    ArchivePath = workFolder_ + std::filesystem::path(FileName).stem().string() + ".rsl";
    file_.Reset(::open(ArchivePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  } else {
    ArchivePath = FileName;
    const std::string target = OpenTarget(FileName);
    file_.Reset(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  }
  if (!file_.IsOpen()) RaiseError(Msg::CantCreateFile, ArchivePath);
  // The header goes out before any page because its length varies; its three table offsets stay
  // zero until FinishOutput knows them.
  WriteBytes(HeaderBytes());
  pageOffsets_.clear();
  groupIndex_.clear();
  previousKeys_.clear();
}

// Builds the header: the fixed 55 bytes, the title text, then the group levels. It also sets
// groupLevels_, which the group entries rely on, and needs Compress to be decided already.
std::string TArchiveDevice::HeaderBytes() {
  std::string header(kFixedHeader, '\0');
  std::memcpy(header.data(), kMagic, sizeof kMagic - 1);
  header[21] = char(kVersion);
  header[52] = Compress ? 1 : 0;
  TDocument* document = ReportDocument();
  const std::int32_t paper = document ? document->PaperSize() : 0;
  header[53] = char(paper == kUserPaperSize ? 0 : paper & 0xFF);
  header[54] = char(document && document->Orientation() == poLandscape ? 1 : 0);

  // Built before the title although written after it, because its size decides how much room the
  // title has.
  std::string levels;
  groupLevels_ = std::min(kMaxGroupLevels, GroupLevelCount());
  levels.push_back(char(groupLevels_));
  for (int level = 1; level <= groupLevels_; ++level) {
    // Levels count from 1 and index the key list directly; entry 0 is not used here.
    const TReportField* key = LoadedReport->GroupKeyFields()[std::size_t(level)];
    levels.push_back(char(KeyType(key)));
    PutText(levels, key ? CutBytes(key->GetDescription(), kMaxKeyText) : std::string());
    PutText(levels, key ? CutBytes(key->Format(), kMaxKeyText) : std::string());
  }

  // The title and what follows it are cut to what the 16-bit length leaves.
  std::string title = document ? document->GetTitle() : Document().Title();
  const std::string subTitle = document ? document->SubTitle.GetValue() : std::string();
  if (!subTitle.empty()) title.append(kTitleSeparator).append(subTitle);
  std::string params;
  TDataParams& common = Report().CommonParams();
  for (int i = 0; i < common.Count(); ++i)
    params += (params.empty() ? "" : "\r\n") + common.GetParam(i)->DescriptionAndValue();
  if (!params.empty()) title.append(kTitleSeparator).append(params);
  title = title.substr(0, title.find('\0'));
  // The 1 is the title's ending zero. With no group levels, levels is 1 byte and the title may
  // take 65535 - 55 - 1 - 1 = 65478 bytes. CutBytes treats \xA7 as a continuation byte, so a cut
  // never splits a separator.
  PutText(header, CutBytes(title, kMaxHeader - kFixedHeader - 1 - levels.size()));
  header += levels;
  const std::uint16_t length = std::uint16_t(header.size());
  std::memcpy(header.data() + 22, &length, 2);
  return header;
}

void TArchiveDevice::WriteBytes(std::string_view bytes) {
  if (!WriteAll(file_.Get(), bytes.data(), bytes.size())) RaiseError(Msg::DiskFull, ArchivePath);
  position_ += std::int64_t(bytes.size());
}

void TArchiveDevice::NewPage() {
  // Areas belong to one page; they are collected while it prints and stored by SavePage.
  areas_.clear();
  TPageFileDevice::NewPage();
  if (PageOpen()) Index.PageStarted(PagesStarted);
}

// An interactive internet link is not drawn into the page but stored as an area: six 32-bit
// coordinates, a 16-bit font size and a style byte (27 bytes), then font name, text and link, each
// ending in a zero. Everything else takes the normal way.
void TArchiveDevice::PrintLine(TReportElement& element, std::int32_t x, std::int32_t y,
                               const std::string& text) {
  TReportField* field = element.AsField();
  if (!PrintEnabled || !Report().WantHyperlinks || text.empty() || !field ||
      !field->IsInteractive() || field->HyperlinkKind != lkInternet)
    return TPageFileDevice::PrintLine(element, x, y, text);
  if (!PageOpen()) return;
  const page::TRect r = field->InnerRect();
  for (std::int32_t v : {r.Left, r.Top, r.Right, r.Bottom, x, y}) Put<std::int32_t>(areas_, v);
  Put<std::uint16_t>(areas_, std::uint16_t(std::clamp(field->Font.Size, 0, 65535)));
  areas_.push_back(char(field->Font.Style & 0x0F));
  PutText(areas_, field->Font.Name);
  PutText(areas_, CutChars(text, kMaxLinkText));
  PutText(areas_, CutChars(field->Hyperlink, kMaxLinkText));
}

void TArchiveDevice::ExportElement(TReportElement& element) {
  // Only what is printed on a page the archive keeps is indexed.
  if (!PageOpen()) return;
  // A group header adds an entry with the keys of all stored levels, whatever its own level, and
  // works even when the word index is off.
  if (dynamic_cast<TGroupHeaderBlock*>(&element)) {
    int level = 0;
    BlockKindOfName(element.Name(), &level);
    if (groupLevels_ > 0 && level >= 1 && level <= kMaxGroupLevels) AddGroupEntry();
    return;
  }
  if (!Index.Active) return;
  TReportField* field = element.AsField();
  if (!field) return;
  // Memo fields are tested first, to index their whole text; of the other fields only strings are
  // indexed, as formatted.
  if (auto* memo = dynamic_cast<TReportMemoField*>(field))
    Index.IndexWords(memo->Text(), PagesStarted);
  else if (field->GetDataType() == dtString)
    Index.IndexWords(field->GetAsFormatted(), PagesStarted);
}

void TArchiveDevice::AddGroupEntry() {
  std::string keys;
  for (int level = 1; level <= groupLevels_; ++level) {
    const TReportField* key = LoadedReport->GroupKeyFields()[std::size_t(level)];
    PutKey(keys, key, KeyType(key));
  }
  // Headers of levels 1 and 2 printed together, or a header repeated on the next page, have equal
  // keys and give one entry, with the page where they first appeared. Only the previous entry is
  // compared, so keys that return later get a new one.
  if (keys == previousKeys_ && !groupIndex_.empty()) return;
  previousKeys_ = keys;
  groupIndex_ += keys;
  Put<std::int32_t>(groupIndex_, PagesStarted);
}

void TArchiveDevice::SavePage(std::int32_t) {
  TMetafilePainter& painter = Metafiles();
  // The metafile has to be complete before it is written out below.
  painter.Close(true);
  // Noted before the record is written, so it is the record's start. The record's length is not
  // stored.
  pageOffsets_.push_back(std::int32_t(position_));
  std::string record(1, char(painter.Orientation == poLandscape ? 1 : 0));
  const std::vector<std::uint8_t> emf = page::WriteEmf(*painter.Metafile());
  record.append(emf.begin(), emf.end());
  record += areas_;
  areas_.clear();
  if (!Compress) return WriteBytes(record);
  // compressBound gives the largest size the packed data can have; compress2 then sets size to
  // what was used, and only that part is written. The orientation byte and the areas are packed
  // with the picture.
  std::string packed(compressBound(uLong(record.size())), '\0');
  uLongf size = uLongf(packed.size());
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(record.data()), uLong(record.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    RaiseError(Msg::DiskFull, ArchivePath);
  WriteBytes(std::string_view(packed.data(), size));
}

void TArchiveDevice::FinishOutput() {
  std::string tables;
  // The tables follow the last page directly. If the pages end at 5000 and there are 3, the page
  // table is at 5000 and the group table at 5012; 40 bytes of group entries put the word table at
  // 5052.
  const std::int32_t pageTable = std::int32_t(position_);
  for (std::int32_t offset : pageOffsets_) Put<std::int32_t>(tables, offset);
  const std::int32_t groupTable = pageTable + std::int32_t(tables.size());
  tables += groupIndex_;
  // Must run before the words are written, as it may still remove some.
  Index.Close(PagesStarted);
  const std::int32_t wordTable = pageTable + std::int32_t(tables.size());
  for (const auto& [word, pages] : Index.Words()) {
    PutText(tables, word);
    Put<std::uint16_t>(tables, std::uint16_t(pages.size()));
    for (std::int32_t page : pages) Put<std::int32_t>(tables, page);
  }
  WriteBytes(tables);
  std::string offsets;
  for (std::int32_t offset : {pageTable, groupTable, wordTable}) Put<std::int32_t>(offsets, offset);
  // Bytes 24 to 35 of the header receive the offsets. The close is checked because a write error
  // may show up only there, and Release gives up the descriptor so that it is not closed twice.
  // MakeStandaloneFile then reads the finished file.
  if (!WriteAllAt(file_.Get(), offsets.data(), offsets.size(), 24) || ::close(file_.Release()) != 0)
    RaiseError(Msg::DiskFull, ArchivePath);
  if (Standalone) MakeStandaloneFile();
}

// The viewer's body, padded to where its reader starts looking, the marker
// and the archive.
void TArchiveDevice::MakeStandaloneFile() {
  const std::string bodyPath = ViewerBodyPath();
  std::ifstream bodyFile(bodyPath, std::ios::binary);
  if (!bodyFile) RaiseError(Msg::FileNotFound, bodyPath);
  std::string body{std::istreambuf_iterator<char>(bodyFile), std::istreambuf_iterator<char>()};
  // A marker the reader would find in the body would hide the archive.
  if (body.size() >= kBodyMinimum && body.find(ArchiveMarker(), kBodyMinimum) != std::string::npos)
    RaiseError(Msg::FileCorrupted, bodyPath);
  // A shorter body is filled with zeros, so the marker is never before byte 400000; after a longer
  // one it follows directly.
  if (body.size() < kBodyMinimum) body.resize(kBodyMinimum, '\0');
  // "Making the stand-alone file...", closed however the copy ends.
  struct Progress {
    TProgressMessage* window;
    ~Progress() {
      if (window && ProgressMessageIsOpen(window)) window->Close();
    }
  } progress{Report().WantProgressMessages ? MsgProgressOpen(Msg::MakingStandaloneFile) : nullptr};
  body += ArchiveMarker();
  const std::string target = OpenTarget(FileName);
  UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  UniqueFd in(::open(ArchivePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.IsOpen()) RaiseError(Msg::CantOpenFile, ArchivePath);
  if (!out.IsOpen()) RaiseError(Msg::CantOpenFile, FileName);
  if (!WriteAll(out.Get(), body.data(), body.size())) RaiseError(Msg::DiskFull, FileName);
  char block[kCopyBlock];
  for (;;) {
    const ssize_t n = ReadUpTo(in.Get(), block, sizeof block);
    if (n < 0) RaiseError(Msg::CantOpenFile, ArchivePath);
    if (n == 0) break;
    if (!WriteAll(out.Get(), block, std::size_t(n))) RaiseError(Msg::DiskFull, FileName);
  }
  // A program: whoever may read it may run it.
  struct stat st {};
  if (::fstat(out.Get(), &st) == 0)
    ::fchmod(out.Get(), (st.st_mode | ((st.st_mode & 0444) >> 2)) & 07777);
  // RunStart counts days, while futimens wants seconds since 1970, which is day 25569: 25570.5
  // gives 1.5 * 86400 = 129600. Only the modification time is set; UTIME_OMIT leaves the access
  // time alone.
  const double seconds = (RunStart - 25569.0) * 86400.0;
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time_t(seconds), 0}};
  ::futimens(out.Get(), times);
  DelTree(std::exchange(workFolder_, {}), false);
}

}  // namespace qy
