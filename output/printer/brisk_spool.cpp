// The fast printer's reprint of a spool file it wrote earlier, page range
// and all, and its driver's named special sequences.
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

#include "lib/messages.h"
#include "output/printer/brisk_printer.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

namespace {

// Written in capitals because ReadSpoolHeader compares it with the upper-cased start of the file.
constexpr std::string_view kSpoolTag = "\x1b<BRISKPRINTER=";
constexpr std::string_view kPageMarker = "\x1b<NewPage>";
constexpr std::size_t kSpoolChunk = 2049;
// Bounds the search for the closing '>', so a large file of another kind is given up after 256
// characters.
constexpr std::size_t kMaxSpoolHeader = 256;

// The whole trimmed text has to be one number: "12" passes, while "", "12x" and a value beyond 32
// bits fail.
bool ReadSpoolNumber(std::string_view text, std::int32_t& out) {
  text = TrimView(text);
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

// How many bytes at the end of `chunk` begin a page marker (a whole marker
// excluded).
std::size_t MarkerPrefixAtEnd(std::string_view chunk) {
  // Longest candidate first, nine bytes at most. A chunk that ends in "\x1b<New" gives 5.
  for (std::size_t n = std::min(chunk.size(), kPageMarker.size() - 1); n > 0; --n)
    if (chunk.substr(chunk.size() - n) == kPageMarker.substr(0, n)) return n;
  return 0;
}

}  // namespace

TBriskPrinter::TSpoolHeader TBriskPrinter::ReadSpoolHeader(std::istream& in,
                                                           const std::string& fileName) {
  std::string header;
  char ch = 0;
  bool closed = false;
  // Reading stops just after the '>', which leaves the stream at the first byte of the pages for
  // SendSpoolPages.
  while (header.size() < kMaxSpoolHeader && in.get(ch)) {
    if (ch == '>') {
      closed = true;
      break;
    }
    header += ch;
  }
  TSpoolHeader h;
  const bool tagged = header.size() >= kSpoolTag.size() &&
                      nocase::Upper(header.substr(0, kSpoolTag.size())) == kSpoolTag;
  std::vector<std::string> values;
  if (closed && tagged) {
    const std::string rest = header.substr(kSpoolTag.size());
    // Empty fields are kept, so the count of values stays exact. At the last field `comma` is npos
    // and substr takes the rest.
    for (std::size_t start = 0;;) {
      const std::size_t comma = rest.find(',', start);
      values.push_back(rest.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // The size is tested first: the other terms index `values` and may run only when all five fields
  // are there.
  if (values.size() != 5 || !ReadSpoolNumber(values[1], h.PaperSize) ||
      !ReadSpoolNumber(values[2], h.Width) || !ReadSpoolNumber(values[3], h.Height) ||
      !ReadSpoolNumber(values[4], h.Orientation))
    RaiseError(Msg::FileCorrupted, fileName);
  h.Driver = Trim(values[0]);
  return h;
}

void TBriskPrinter::PrintSpool(const std::string& fileName, std::int32_t firstPage,
                               std::int32_t lastPage) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) RaiseError(Msg::FileNotFound, fileName);
  std::ifstream in(fileName, std::ios::binary);
  if (!in) RaiseError(Msg::CantOpenFile, fileName);
  const TSpoolHeader header = ReadSpoolHeader(in, fileName);
  // The driver named in the spool counts only when the parameters name no printer.
  if (ValueOf(Params, "Printer").empty()) {
    Params.push_back("Printer=" + header.Driver);
    ReadParams();
  }
  Direct = true;
  SetDimensions(header.PaperSize, header.Width, header.Height, 1,
                header.Orientation == 1 ? poLandscape : poPortrait);
  Open("Indirect Printout");
  // The spool's pages hold their own sequences: nothing of the printer's
  // own framing goes out but what the page range asks for.
  OutBuffer.clear();
  PageEmpty = true;
  // Held back during the pages so that FinishSpool alone decides whether the job's end is sent.
  const std::string endOfJob = std::exchange(EndSequences[sqJob], {});
  try {
    // A first page below 1 counts as 1. A last page of 0 or less means up to the end.
    SendSpoolPages(in, std::max(1, firstPage), lastPage);
  } catch (...) {
    // A failed run also gets its end sequence back and its port closed before the error goes on.
    FinishSpool(endOfJob, false);
    throw;
  }
  FinishSpool(endOfJob, true);
}

void TBriskPrinter::SendSpoolPages(std::istream& in, std::int32_t firstPage,
                                   std::int32_t lastPage) {
  std::int32_t page = 1;
  std::string chunk(kSpoolChunk, '\0');
  // The job's opening sequence waits for the first bytes inside the range, so a range that starts
  // after the spool's last page sends nothing from here.
  auto sendPage = [&](std::string_view bytes) {
    if (page < firstPage || bytes.empty()) return;
    if (PageEmpty) {
      WriteToPort(BeginSequences[sqJob]);
      PageEmpty = false;
    }
    WriteToPort(std::string(bytes));
  };
  while (in) {
    in.read(chunk.data(), std::streamsize(kSpoolChunk));
    std::string_view part(chunk.data(), std::size_t(in.gcount()));
    if (part.empty()) break;
    // A marker cut by the chunk's end is read again whole with the next one.
    if (in) {
      const std::size_t cut = MarkerPrefixAtEnd(part);
      // With 5 bytes cut from a chunk of 2049, 2044 are handled now and the next read starts at
      // the marker's escape. Cutting a whole chunk would make no progress.
      if (cut != 0 && cut < part.size()) {
        part.remove_suffix(cut);
        in.seekg(-std::streamoff(cut), std::ios::cur);
      }
    }
    // For pages 2 to 3, the first marker only moves `page` to 2. The one that ends page 3 sends
    // that page and the new page sequence, then `page` is 4 and the method returns.
    for (std::size_t at; (at = part.find(kPageMarker)) != std::string_view::npos;) {
      sendPage(part.substr(0, at));
      part.remove_prefix(at + kPageMarker.size());
      const bool printed = page >= firstPage;
      ++page;
      if (printed) WriteToPort(BeginSequences[sqNewPage]);
      if (lastPage > 0 && page > lastPage) return;
    }
    // What follows the last marker belongs to a page that may go on in the next chunk, so `page`
    // stays as it is.
    sendPage(part);
  }
}

void TBriskPrinter::FinishSpool(const std::string& endOfJob, bool commit) {
  EndSequences[sqJob] = endOfJob;
  // PageEmpty is false only once sendPage has sent the opening sequence, so the closing one goes
  // out just when it has a partner.
  if (Active() && !PageEmpty) {
    WriteToPort(endOfJob);
    PageEmpty = true;
  }
  // Close sends the end of the job itself: once is enough.
  EndSequences[sqJob].clear();
  Close(commit);
  // Put back for the next ordinary job of this printer.
  EndSequences[sqJob] = endOfJob;
}

// The first key that matches in any case wins; an unknown name sends nothing.
void TBriskPrinter::WriteSpecialSequence(const std::string& name) {
  for (const auto& [key, bytes] : Specials)
    if (nocase::Equal(key, name)) return WriteToPort(bytes);
}

}  // namespace qy
