// The print sequence codec: item texts to panel states and back.
#include "designer/print_sequence.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "lib/msg_names.h"

namespace qy::design {

namespace {

// Compares without regard to case, and the whole text must match: ".toc" passes, ".TOC2" does not.
// The constant has to stay in capitals, since only the text is converted.
bool IsTocTarget(std::string_view text) {
  static constexpr std::string_view kToc = ".TOC";
  return text.size() == kToc.size() &&
         std::equal(text.begin(), text.end(), kToc.begin(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// The repeat count after the last "*", cut off with its mark.
int CutRepeatCount(std::string_view& text) {
  std::size_t star = text.rfind('*');
  if (star == std::string_view::npos) return 1;
  std::string_view digits = text.substr(star + 1);
  // The tail is cut even when it proves to be no number: "A*x" leaves "A" with a count of 1, and
  // "A*B*2" leaves "A*B" with 2.
  text = text.substr(0, star);
  int count = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  // The digits must be used up to the end, so "3x" reads as 1, as does a number too large for an
  // int.
  bool number = !digits.empty() && ec == std::errc() && end == digits.data() + digits.size();
  return number && count >= 1 ? count : 1;
}

}  // namespace

TSequenceItem DecodeSequenceItem(std::string_view text) {
  TSequenceItem item;
  // The marks come off from the outside in: count, "+", slashes, then the target. "+/a.b*2" thus
  // becomes the sub-report "a.b", twice, on a new page and in a new section.
  item.Count = CutRepeatCount(text);
  if (!text.empty() && text.front() == '+') {
    item.NewSection = true;
    text.remove_prefix(1);
  }
  // A text made of slashes alone finds no other character; the minimum then takes its full length.
  std::size_t slashes = std::min(text.find_first_not_of('/'), text.size());
  text.remove_prefix(slashes);
  item.NewPage = slashes > 0;
  // Exactly two slashes reset the numbering, while two or more force the header, so "///" forces
  // it without a reset.
  item.ResetPaging = slashes == 2;
  item.ForceFirstHeader = slashes > 1;
  // Tested ahead of the "." rule, which would take ".TOC" for a sub-report. Likewise "%" goes
  // first, so "%a.b" stays an entry.
  if (IsTocTarget(text)) {
    item.Kind = siToc;
  } else if (!text.empty() && text.front() == '%') {
    item.Kind = siTocEntry;
    item.Target = text.substr(1);
  } else {
    item.Kind = text.find('.') != std::string_view::npos ? siSubReport : siBlock;
    item.Target = text;
  }
  ApplyPageOptionRules(item);
  return item;
}

void ApplyPageOptionRules(TSequenceItem& item) {
  // Must come first: once the reset is cleared for want of a page break, the next line cannot
  // force the header again.
  if (!item.NewPage) item.ResetPaging = item.ForceFirstHeader = item.NewSection = false;
  if (item.ResetPaging) item.ForceFirstHeader = true;
  if (item.Kind != siSubReport) item.NewSection = false;
  if (item.Kind == siToc) item.Target.clear();
  item.Count = std::max(item.Count, 1);
}

std::string EncodeSequenceItem(TSequenceItem item,
                               const std::function<std::string(const std::string&)>& portable) {
  ApplyPageOptionRules(item);
  std::string text;
  if (item.NewPage) {
    // The reset is asked first because the rules set the forced header along with it; the other
    // way round "//" would never be written.
    text = item.ResetPaging ? "//" : item.ForceFirstHeader ? "///" : "/";
    if (item.NewSection) text.insert(0, "+");
  }
  switch (item.Kind) {
    case siBlock: text += item.Target; break;
    case siSubReport:
      text += portable && !item.Target.empty() ? portable(item.Target) : item.Target;
      break;
    case siTocEntry: text += "%" + item.Target; break;
    case siToc: text += ".TOC"; break;
  }
  if (item.Count > 1) text += "*" + std::to_string(item.Count);
  return text;
}

int SequenceItemFault(const TSequenceItem& item) {
  if (item.Kind == siToc || !item.Target.empty()) return 0;
  // A table-of-contents entry also names a block, so it shares the block's message.
  return item.Kind == siSubReport ? Msg::SequenceSubReportMissing : Msg::SequenceBlockMissing;
}

std::vector<std::string> SplitSequence(std::string_view sequence) {
  std::vector<std::string> items;
  if (sequence.empty()) return items;
  for (std::size_t start = 0;;) {
    std::size_t end = sequence.find(';', start);
    // Empty items are kept: "A;;B" gives three and "A;" gives two. On the last item the length is
    // oversized and substr cuts it to the rest.
    items.emplace_back(sequence.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

std::string JoinSequence(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) text += (i ? ";" : "") + items[i];
  return text;
}

std::vector<TSequenceItem> DecodeSequence(std::string_view sequence) {
  std::vector<TSequenceItem> items;
  for (const std::string& text : SplitSequence(sequence)) items.push_back(DecodeSequenceItem(text));
  if (items.empty()) items.emplace_back();
  return items;
}

}  // namespace qy::design
