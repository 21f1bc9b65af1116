#include "report/model/field_text.h"

#include <cstdlib>
#include <string_view>

#include "platform/utf8.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

// Passes over the parameter list before a text that keeps bringing names
// back is left as it stands.
constexpr int kMaxParamPasses = 64;

// One pass: every occurrence of each braced name, left to right, without
// rescanning what a value put in. True when something was replaced.
bool SubstituteParamsOnce(std::string& text,
                          const std::vector<std::pair<std::string, std::string>>& params) {
  bool replaced = false;
  for (const auto& [name, value] : params) {
    const std::string braced = "{" + name + "}";
    for (std::size_t at = text.find(braced); at != std::string::npos;
         at = text.find(braced, at + value.size())) {
      text.replace(at, braced.size(), value);
      replaced = true;
    }
  }
  return replaced;
}

bool IsBreakCharacter(char32_t c) {
  switch (c) {
    case ' ':
    case '!':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?': return true;
    default: return false;
  }
}

// Byte offsets where each code point of the text starts, and its end.
std::vector<std::size_t> CodePointStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    utf8::Next(text, i);
  }
  starts.push_back(text.size());
  return starts;
}

// Lines written over the strings a vector already holds, so that a field
// printed row after row keeps its buffers; Finish drops what is left over.
class TLineWriter {
 public:
  explicit TLineWriter(std::vector<std::string>& lines) : lines_(lines) {}
  void Add(std::string_view line) {
    if (count_ < lines_.size()) lines_[count_].assign(line);
    else lines_.emplace_back(line);
    ++count_;
  }
  void Finish() { lines_.resize(count_); }
  bool Empty() const { return count_ == 0; }

 private:
  std::vector<std::string>& lines_;
  std::size_t count_ = 0;
};

// Cuts one line (no line ends in it) into pieces that fit the width. A line
// that fits, as most values do, is measured once and not copied.
void WrapLine(const std::string& line, std::int32_t width,
              const std::function<std::int32_t(const std::string&)>& measure, TLineWriter& out) {
  if (line.empty() || measure(line) <= width) return out.Add(line);
  std::string rest = line;
  do {
    const std::vector<std::size_t> starts = CodePointStarts(rest);
    const std::size_t count = starts.size() - 1;
    // The longest prefix that fits, at least one character.
    std::size_t fit = 1;
    while (fit < count && measure(rest.substr(0, starts[fit + 1])) <= width) ++fit;
    std::size_t cut = fit;
    for (std::size_t n = fit; n > 0; --n) {
      std::size_t at = starts[n - 1];
      if (IsBreakCharacter(utf8::Next(rest, at))) {
        cut = n;  // the break character stays at the end of the line
        break;
      }
    }
    out.Add(std::string_view(rest).substr(0, starts[cut]));
    rest.erase(0, starts[cut]);
    if (rest.empty()) return;
  } while (measure(rest) > width);
  out.Add(rest);
}

}  // namespace

std::string SubstituteParams(std::string text,
                             const std::vector<std::pair<std::string, std::string>>& params) {
  for (int pass = 0; pass < kMaxParamPasses && SubstituteParamsOnce(text, params); ++pass) {
  }
  return text;
}

std::vector<std::string> WrapText(const std::string& text, std::int32_t width, bool oneLine,
                                  const std::function<std::int32_t(const std::string&)>& measure) {
  std::vector<std::string> lines;
  WrapTextInto(text, width, oneLine, measure, lines);
  return lines;
}

void WrapTextInto(const std::string& text, std::int32_t width, bool oneLine,
                  const std::function<std::int32_t(const std::string&)>& measure,
                  std::vector<std::string>& lines) {
  TLineWriter out(lines);
  if (oneLine) {
    out.Add(text);
  } else if (text.find('\n') == std::string::npos && text.find('\r') == std::string::npos) {
    // Most values are one line (two scans, where a search for either one
    // scans the pair for every character).
    WrapLine(text, width, measure, out);
  } else {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c != '\r' && c != '\n') {
        line += c;
        continue;
      }
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;  // CR LF ends one line
      WrapLine(line, width, measure, out);
      line.clear();
    }
    if (!line.empty() || out.Empty()) WrapLine(line, width, measure, out);
  }
  out.Finish();
}

page::TPoint RotatedTextStart(const page::TRect& r, std::int32_t angle, std::int32_t h,
                              std::int32_t w, TFieldAlignment alignment, TVertAlignment vert) {
  const double radians = angle * M_PI / 180;
  const std::int32_t hs = std::abs(FieldRound(h * std::sin(radians)));
  const std::int32_t hc = std::abs(FieldRound(h * std::cos(radians)));
  const std::int32_t ws = std::abs(FieldRound(w * std::sin(radians)));
  const std::int32_t wc = std::abs(FieldRound(w * std::cos(radians)));
  const bool up = angle > 0;
  page::TPoint p;
  switch (alignment) {
    case faLeft: p.X = up ? r.Left : r.Left + hs; break;
    case faRight: p.X = up ? r.Right - wc - hs : r.Right - wc; break;
    case faCenter: p.X = FieldRound((r.Left + r.Right - wc + (up ? -hs : hs)) / 2.0); break;
  }
  switch (vert) {
    case vaTop: p.Y = up ? r.Top + ws : r.Top; break;
    case vaBottom: p.Y = up ? r.Bottom - hc : r.Bottom - ws - hc; break;
    case vaCenter: p.Y = FieldRound((r.Top + r.Bottom + (up ? ws : -ws) - hc) / 2.0); break;
  }
  return p;
}

}  // namespace qy
