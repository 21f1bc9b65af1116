/*
 * Holds the decisions behind the viewer window: the zoom a text or click asks for, the shape of
 * the group tree, where a keyword stands on a page, and how a link is opened. The keyword search
 * folds both word and page text through KeywordFolded and maps byte offsets back to characters to
 * measure the box. Link opening asks the desktop once for its handlers, keeps the answers and
 * starts the opener only for a scheme that has one.
 */
#include "programs/slidereel/slide_rules.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings/characters.h"
#include "lib/strings/text_routines.h"
#include "platform/spawn.h"
#include "platform/utf8.h"

namespace qy::slidereel {
namespace {

// The order is shared with handlers_, where the answer for a scheme sits at the same index.
constexpr std::array<const char*, 4> kSchemes = {"http", "https", "ftp", "mailto"};

long double HeldZoom(long double zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

// The first line a program writes, trimmed; empty when it fails.
std::string FirstLineOf(const std::vector<std::string>& argv) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  // The write end has to be closed right after the start: while this process holds it, the read
  // below would never report the end of the output.
  const pid_t pid = SpawnProgramWithFd(argv, ends[1], STDOUT_FILENO);
  ::close(ends[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; pid > 0 && (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, std::size_t(n));
  }
  ::close(ends[0]);
  int status = 0;
  while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Output counts only from a program that ended by itself with status 0.
  if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  out = out.substr(0, out.find('\n'));
  const auto last = out.find_last_not_of(" \t\r");
  return last == std::string::npos ? std::string() : out.substr(0, last + 1);
}

// The characters the archive's keyword index splits the page's texts at.
constexpr std::string_view kWordSeparators = " -.,;:/\\?!()[]{}=+*@\"'\r\n";

// A text as the keyword index makes its words: accents removed, ASCII
// letters in lower case; `starts` holds each character's byte offset in the
// result, then the result's size.
std::string KeywordFolded(std::string_view text, std::vector<std::size_t>& starts) {
  // "Été" takes five bytes but folds to "ete" with starts 0, 1, 2, 3, so an offset in the result
  // leads back to a character.
  std::string folded;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t from = i;
    const char32_t c = utf8::Next(text, i);
    starts.push_back(folded.size());
    std::string one;
    utf8::Append(one, c);
    for (char f : RemoveAccents(one)) folded += f >= 'A' && f <= 'Z' ? char(f - 'A' + 'a') : f;
    // Forces progress should the decoder not move on, or the loop would never end.
    if (i == from) ++i;
  }
  starts.push_back(folded.size());
  return folded;
}

// Whether a word may begin (or end) at a byte offset: the text's start (end)
// or a separator before (at) it.
bool WordStarts(const std::string& folded, std::size_t at) {
  return at == 0 || kWordSeparators.find(folded[at - 1]) != std::string_view::npos;
}
bool WordEnds(const std::string& folded, std::size_t at) {
  return at >= folded.size() || kWordSeparators.find(folded[at]) != std::string_view::npos;
}

}  // namespace

std::optional<page::TRect> KeywordPlace(const page::PageDisplayList& page,
                                        const std::string& keyword) {
  // An archive written elsewhere may keep its words in another case.
  std::vector<std::size_t> wordStarts;
  const std::string word = KeywordFolded(keyword, wordStarts);
  if (word.empty()) return std::nullopt;
  for (const page::PageRecord& record : page.Records) {
    const auto* text = std::get_if<page::TextRecord>(&record);
    if (!text) continue;
    std::vector<std::size_t> starts;
    const std::string folded = KeywordFolded(text->Text, starts);
    // A hit inside a longer word is passed over and the search resumes one byte on: in "part, art"
    // the word "art" is refused at 1 and taken at 6.
    for (std::size_t at = folded.find(word); at != std::string::npos;
         at = folded.find(word, at + 1)) {
      const std::size_t end = at + word.size();
      if (!WordStarts(folded, at) || !WordEnds(folded, end)) continue;
      // The characters the word covers, and their advances.
      const auto first =
          std::size_t(std::lower_bound(starts.begin(), starts.end(), at) - starts.begin());
      const auto last =
          std::size_t(std::lower_bound(starts.begin(), starts.end(), end) - starts.begin());
      std::int32_t left = text->Origin.X, width = 0;
      // Advances before the word move its left edge, those inside it add up to its width. For "bc"
      // in "a bc" with advances 6, 3, 7, 5, left moves by 9 and width is 12.
      for (std::size_t c = 0; c < last && c < text->Advances.size(); ++c)
        (c < first ? left : width) += text->Advances[c];
      const auto height = std::int32_t(std::ceil(text->Font.EmHeight * 1.25));
      return page::TRect{left, text->Origin.Y, left + width, text->Origin.Y + height};
    }
  }
  return std::nullopt;
}

const std::array<TZoomItem, 15> kZoomItems = {{{"10 %", 10},
                                               {"20 %", 20},
                                               {"30 %", 30},
                                               {"50 %", 50},
                                               {"70 %", 70},
                                               {"80 %", 80},
                                               {"90 %", 90},
                                               {"100 %", 100},
                                               {"120 %", 120},
                                               {"150 %", 150},
                                               {"200 %", 200},
                                               {"300 %", 300},
                                               {"Normal", 0},
                                               {"Page width", 1},
                                               {"Whole page", 2}}};

long double TypedZoom(const std::string& text) {
  // Digits beyond what 300 % needs change nothing but could overflow.
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9' && digits.size() < 9) digits += c;
  // No digits, as in "Page width", or only zeros give 100 %. "150 %" gives 1.5, "5" is raised to
  // 0.1 and "900" lowered to 3.0.
  const long number = digits.empty() ? 0 : std::stol(digits);
  if (number == 0) return 1.0L;
  return HeldZoom(number / 100.0L);
}

long double ClickedZoom(long double zoom, bool leftButton) {
  // Rounding brings a fitted zoom back to whole tenths: 0.87 enlarged gives 0.97, then 1.0. At 0.1
  // a right click changes nothing.
  return HeldZoom(QyRound(zoom + (leftButton ? 0.1L : -0.1L), 1));
}

std::string ZoomCaption(long double zoom) {
  return std::to_string(std::lrint(double(zoom * 100))) + " %";
}

std::vector<TGroupNode> GroupNodes(const std::vector<TLeafGroup>& groups, int levels) {
  std::vector<TGroupNode> nodes;
  // lastAt[level] is the parent for a node of that level, so its first entry stays -1. Records
  // (A,1), (A,2), (B,1) give A under the root, 1 and 2 under A, then B under the root with its own
  // 1.
  std::vector<int> lastAt(std::size_t(std::max(levels, 0)) + 1, -1);  // per level, -1 = root
  for (std::size_t g = 0; g < groups.size(); ++g) {
    int first = 0;
    if (g > 0) {
      const TDataRecord& keys = *groups[g].Keys;
      while (first < levels && keys.IsFieldEqualTo(first, *groups[g - 1].Keys, first)) ++first;
      if (first == levels) first = 0;
    }
    for (int level = first; level < levels; ++level) {
      nodes.push_back(
          {lastAt[std::size_t(level)], level, groups[g].Texts[std::size_t(level)], int(g)});
      lastAt[std::size_t(level) + 1] = int(nodes.size()) - 1;
    }
  }
  return nodes;
}

TSlideLinkOpener::TSlideLinkOpener() {
  HandlerOf = [](const std::string& scheme) {
    return FirstLineOf({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme});
  };
  Start = [](const std::vector<std::string>& argv) { return StartDetached(argv); };
}

std::string TSlideLinkOpener::Scheme(const std::string& link) {
  const auto colon = link.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  return LocaleLowerCase(link.substr(0, colon));
}

void TSlideLinkOpener::Open(const std::string& link) {
  // All schemes are asked for at the first link, whatever its own scheme, and the answers stay for
  // the object's life.
  if (!handlers_) {
    handlers_.emplace();
    for (std::size_t i = 0; i < kSchemes.size(); ++i) (*handlers_)[i] = HandlerOf(kSchemes[i]);
  }
  const std::string scheme = Scheme(link);
  const auto known = std::find(kSchemes.begin(), kSchemes.end(), scheme);
  // RaiseError has to throw here, as the next line uses known as an index.
  if (known == kSchemes.end()) RaiseError(Msg::UnsupportedLinkProtocol, link);
  if ((*handlers_)[std::size_t(known - kSchemes.begin())].empty())
    RaiseError(Msg::InternetToolNotFound, scheme);
  // The link is one argument: nothing in it reaches a shell.
  if (!Start({"xdg-open", link})) RaiseError(Msg::InternetToolNotFound, scheme);
}

}  // namespace qy::slidereel
