// A block's print sequence: what the run inserts into the print flow before
// or after the block, kept in the block's print-before or print-after
// formula as a constant text. The items are joined by ";"; each is
//   ["+"] [page-break mark] target ["*" count]
// where the page-break mark is "/" (break), "//" (break and page numbering
// reset) or "///" (break and first-page header forced), "+" opens a new
// section (sub-reports only), and the target is a block name, "%" and a
// block name (a table-of-contents entry), a sub-report file (it holds a
// ".") or ".TOC" (the table of contents). A count of 1 writes no mark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qy::design {

enum TSequenceItemKind : std::uint8_t { siBlock, siSubReport, siTocEntry, siToc };

// One item as the dialog's panel shows it.
struct TSequenceItem {
  TSequenceItemKind Kind = siBlock;
  std::string Target;  // block name or sub-report file; empty for siToc
  int Count = 1;
  bool NewPage = false, ResetPaging = false, ForceFirstHeader = false, NewSection = false;
  bool operator==(const TSequenceItem&) const = default;
};

// The item a text stands for. A count that is no number (or below 1)
// reads as 1.
TSequenceItem DecodeSequenceItem(std::string_view text);

// The dependencies between the page options, as the panel keeps them:
// without a page break no option holds; a numbering reset forces the
// first-page header; only a sub-report opens a section.
void ApplyPageOptionRules(TSequenceItem& item);

// The text of an item (the rules applied first). `portable` turns a
// sub-report file name into its stored form (completed and made relative
// to the report's folder); none keeps the name as typed.
std::string EncodeSequenceItem(TSequenceItem item,
                               const std::function<std::string(const std::string&)>& portable = {});

// 0 when the item may be stored, else the number of the message asking for
// its missing target (a block name, a sub-report name).
int SequenceItemFault(const TSequenceItem& item);

// The items of a sequence text, in order (an empty text has none).
std::vector<std::string> SplitSequence(std::string_view sequence);
std::string JoinSequence(const std::vector<std::string>& items);

// The items the dialog starts from: those of the text, or one empty block
// item when the text has none.
std::vector<TSequenceItem> DecodeSequence(std::string_view sequence);

}  // namespace qy::design
