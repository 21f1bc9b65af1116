/*
 * Turns the report's style, sort count and option bits into plain values a page can show, and
 * turns clicks and typed text back into values the report can keep. No state is held here between
 * calls: the layout, the assembly style and the "already decided" flag belong to the caller and
 * come in as arguments. LayoutAfterClick and ToggleAssemblyOption change option bits, while
 * BreakPanel and AssemblyBoxes derive the controls from such bits and hand back a set cleared of
 * options that lost their condition. Label references and envelopes travel as comma-separated
 * text, which their decoders accept whole or not at all.
 */
#include "datatools/document_page_rules.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/document.h"

namespace qy {

namespace {

constexpr TOptionSet kParagraph = OptionBit(loParagraph);
constexpr TOptionSet kChapter = OptionBit(loChapter);
constexpr TOptionSet kNewPage = OptionBit(loNewPage);

// Empty items are kept, so a field's index stays its position: "a, b," gives "a", "b" and "". The
// result holds at least one item even for an empty text, which lets the decoders read items[0]
// once they have checked the count.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(
        Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

std::string JoinCommas(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

}  // namespace

// ----- Breaks -------------------------------------------------------------------------

TOptionSet DefaultLayout(int sortCount, bool truncated) {
  // A truncated list counts as unsorted, so it gets no break however many sort entries it has.
  const int a = truncated ? 0 : sortCount;
  if (a < 2) return 0;
  if (a == 2) return kParagraph;
  return kParagraph | kChapter | kNewPage;
}

// The flag is the caller's and is set even when the default is no break at all. Later calls then
// leave the layout alone, including one the user has emptied on purpose.
void ApplyDefaultBreaks(TReportBuilder& builder, const TDataEngine& engine, bool& breaksDecided) {
  if (breaksDecided) return;
  builder.Layout = DefaultLayout(engine.SortCount(), engine.TruncateMode != trNone);
  breaksDecided = true;
}

// The paragraph bit has two meanings: alone it breaks on the first criterion, beside the chapter
// bit it breaks on the second. That is why the first criterion's buttons rewrite both bits, while
// the second criterion's touch just the paragraph bit.
TOptionSet LayoutAfterClick(TOptionSet layout, TBreakButton button, bool checked) {
  switch (button) {
    // Clearing the paragraph bit keeps a first-criterion paragraph from turning into a
    // second-criterion one when chapters are chosen.
    case bbSort0Chapter: return TOptionSet((layout | kChapter) & ~kParagraph);
    case bbSort0Paragraph: return TOptionSet((layout & ~(kChapter | kNewPage)) | kParagraph);
    case bbSort0NoBreak: return 0;
    case bbNewPageOnChapters:
      return checked ? TOptionSet(layout | kNewPage) : TOptionSet(layout & ~kNewPage);
    case bbSort1Paragraph: return TOptionSet(layout | kParagraph);
    case bbSort1NoBreak: return TOptionSet(layout & ~kParagraph);
  }
  return layout;
}

TBreakPanel BreakPanel(TOptionSet layout, int sortCount, bool framework, TDocumentStyle style) {
  TBreakPanel p;
  // This must come before the tests below, because they compare the whole layout. Paragraph plus
  // new page without a chapter becomes paragraph alone, and new page alone becomes 0, so the
  // matching button is still found.
  if (!(layout & kChapter)) layout &= TOptionSet(~kNewPage);
  p.layout = layout;
  const bool invoice = style == dsInvoices;
  p.sort0Chapter = (layout & kChapter) != 0;
  p.sort0Paragraph = layout == kParagraph;
  p.sort0NoBreak = layout == 0;
  p.sort0Enabled = !framework && !invoice;
  p.sort0OthersVisible = !invoice;
  p.newPageEnabled = p.sort0Chapter && !invoice;
  p.newPageChecked = (layout & kNewPage) != 0;
  // A framework needs one more sort entry before the second panel appears. With two entries a
  // plain list shows it, while a framework hides it and has sort1DescriptionEmpty set instead.
  p.break1Visible = framework ? sortCount > 2 : sortCount > 1;
  p.sort1DescriptionEmpty = framework && sortCount == 2;
  p.sort1Enabled = p.sort0Chapter && !framework && !invoice;
  p.sort1Paragraph = (layout & kParagraph) && (layout & kChapter);
  p.sort1ParagraphVisible = !invoice;
  p.sort0Caption = p.break1Visible ? Msg::FirstSortCriterion : Msg::SortCriterion;
  return p;
}

// ----- Panels by style ----------------------------------------------------------------

TOptionsPlaces OptionsPlaces(TDocumentStyle style) {
  const bool invoices = style == dsInvoices;
  TOptionsPlaces p;
  p.modelTop = invoices ? 16 : 19;
  p.titleTop = invoices ? 58 : 64;
  p.titleHeight = invoices ? 21 : 33;
  p.subTitleTop = invoices ? 100 : 121;
  p.subTitleHeight = invoices ? 21 : 33;
  p.bottomHeight = invoices ? 135 : 91;
  // The remaining places follow from the tops above, so moving a label moves its edit and resizes
  // the box. For an invoice the subtitle edit is at 100 + 15 = 115 and the box is 115 + 21 + 8 =
  // 144 high; for other styles it is 136 + 33 + 8 = 177.
  p.comboTop = p.modelTop + 15;
  p.galleryTop = p.modelTop + 13;
  p.titleEditTop = p.titleTop + 15;
  p.subTitleEditTop = p.subTitleTop + 15;
  p.boxHeight = p.subTitleEditTop + p.subTitleHeight + 8;
  p.rightHeight = p.boxHeight;
  return p;
}

TBreakPlaces BreakPlaces(TDocumentStyle style) {
  if (style == dsInvoices) return {42, 17, 76, 40};
  return {76, 33, 106, 53};
}

TStylePanels StylePanels(TDocumentStyle style, int sortCount, bool framework, bool crosstab) {
  TStylePanels p;
  p.styleEnabled = !crosstab && !framework;
  p.paperVisible = style != dsNoDocument;
  p.keepLabelSelection = style == dsLabels || style == dsNoDocument;
  switch (style) {
    case dsList: {
      // One sort entry is enough for the break panel in a plain list, but a framework needs two. A
      // cross-tab leaves the right side blank in either case.
      const bool breaks = sortCount > 1 || (sortCount == 1 && !framework);
      p.right = breaks && !crosstab ? rpBreaks : rpBlank;
      p.bottom = bpList;
      break;
    }
    case dsLabels:
      p.right = rpLabels;
      p.bottom = bpLabels;
      break;
    case dsEnvelopes:
      p.right = rpEnvelopes;
      p.bottom = bpEnvelopes;
      break;
    case dsInvoices:
      p.right = rpBreaks;
      p.bottom = bpInvoices;
      break;
    default: break;
  }
  return p;
}

// ----- Style change -------------------------------------------------------------------

void CheckStyleChange(TDocumentStyle style, int sortCount, bool crosstab) {
  // The sort count is tested first, so an invoice asked for on a cross-tab with one sort entry
  // reports the missing sorts rather than the cross-tab.
  if (style == dsInvoices && sortCount < 2) RaiseError(Msg::InvoiceNeedsTwoSorts);
  if (style != dsList && crosstab) RaiseError(Msg::StyleRefusesCrosstab);
}

TDocumentStyle StyleAfterRefusal(TDocumentStyle builderStyle, TDocumentStyle refused) {
  // When the builder already holds the refused style, going back to it would select the same
  // refused style again, so the list takes its place. Otherwise the builder's style stands: labels
  // stay labels after invoices are refused.
  return builderStyle == refused ? dsList : builderStyle;
}

std::string InvoiceModelName(const std::string& current, const std::string& defaultModel,
                             const std::vector<std::string>& folders) {
  // A model other than the default is a choice already made and is returned untouched, before any
  // folder is looked at.
  if (!nocase::Equal(current, defaultModel)) return current;
  for (const std::string& folder : folders) {
    std::error_code ec;
    // An empty folder is skipped because the path would otherwise be relative and test the current
    // directory. With the error code, a folder that cannot be examined counts as not holding the
    // model instead of throwing.
    if (!folder.empty() &&
        std::filesystem::exists(std::filesystem::path(folder) / "Invoices.qnd", ec))
      return "Invoices";
  }
  return current;
}

// ----- Languages ----------------------------------------------------------------------

std::string ChooseReportLanguage(const std::vector<std::string>& checked,
                                 const std::string& defaultLanguage) {
  if (checked.empty()) RaiseError(Msg::SelectOneLanguage);
  // The match ignores case, and the code is returned as spelled in the checked list, not as in the
  // default language.
  for (const std::string& code : checked)
    if (nocase::Equal(code, defaultLanguage)) return code;
  return checked.front();
}

void SetTypedText(TLangString& text, const std::string& value) {
  try {
    text.SetValue(value);
  } catch (const ECorvalenError&) {
    // Order matters: the value goes to the existing languages first, then the default report
    // language is set explicitly, so it has the text even if it was not among them.
    text.SetValueForAllLanguages(value);
    text.SetTranslation(Environment().DefaultReportLanguage(), value);
  }
}

// ----- Paper --------------------------------------------------------------------------

std::vector<TPaperChoice> PaperChoices() {
  std::vector<TPaperChoice> list;
  const auto& papers = StandardPapers();
  // Paper codes start at 1 and the list at 0, hence the index code - 1. The size test stops the
  // loop early if fewer than 41 papers are known.
  for (int code = 1; code <= 41 && code <= int(papers.size()); ++code)
    list.push_back({papers[std::size_t(code - 1)].name, code});
  list.push_back({LangStr(Msg::CustomPaperText), kCustomPaper});
  // The custom entry is added before sorting, so it takes its place by text instead of staying
  // last. Papers with equal names keep their code order.
  std::stable_sort(list.begin(), list.end(),
                   [collator = TTextCollator()](const TPaperChoice& a, const TPaperChoice& b) {
                     return collator(a.name, b.name);
                   });
  return list;
}

bool SliceCountEnabled(TDocumentStyle style, bool crosstab) { return style == dsList && !crosstab; }

// ----- Label references ---------------------------------------------------------------

std::optional<TLabelRef> DecodeLabelRef(const std::string& text) {
  const std::vector<std::string> items = SplitCommas(text);
  // The count must match exactly, so a number written with a decimal comma would add a field and
  // make the whole text unreadable.
  if (items.size() != 7 || items[0].empty()) return std::nullopt;
  TLabelRef ref{items[0], {}};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto value = TryQyStrToFloat(items[i + 1]);
    if (!value) return std::nullopt;
    ref.sizes[i] = *value;
  }
  return ref;
}

std::string EncodeLabelRef(const TLabelRef& ref) {
  std::vector<std::string> items{ref.paper};
  for (long double v : ref.sizes) items.push_back(QyFloatToStr(v));
  return JoinCommas(items);
}

std::vector<std::string> LabelRefNames(const std::vector<std::string>& lines,
                                       const std::string& paper, const std::string& specific) {
  std::vector<std::string> names;
  for (const std::string& line : lines) {
    const std::size_t equal = line.find('=');
    if (equal == std::string::npos) continue;
    const std::string value = line.substr(equal + 1);
    const std::string first = Trim(value.substr(0, value.find(',')));
    // A deleted reference is stored as an empty value ("name=") and must be passed over here; its
    // empty first field would otherwise match an empty paper name.
    if (!value.empty() && nocase::Equal(first, paper)) names.push_back(line.substr(0, equal));
  }
  std::stable_sort(names.begin(), names.end(), TTextCollator());
  // Added after the sort so that it stays last whatever its text.
  names.push_back(specific);
  return names;
}

std::vector<std::string> ReadLabelRefs() {
  std::vector<std::string> lines;
  GetConfigValues(crUser, "Labels", lines, true, false);
  return lines;
}

void WriteLabelRef(const std::string& name, const std::string& text) {
  // The key is made on the first reference of a new configuration.
  TConfigCloser closer;
  OpenConfig(crUser, "Labels", false);
  WriteStringConfig(name, text);
}

// ----- Envelopes ----------------------------------------------------------------------

TEnvelope DecodeEnvelope(const std::string& text,
                         const std::function<long double(long double)>& cm) {
  // Built before any check because each failure returns it whole: a text with one bad number never
  // mixes stored and default fields. `cm` converts just these defaults, the stored numbers being
  // taken as they are, and it is called even when the text is good, so it must be callable.
  TEnvelope fallback{"DL", 1, cm(9.5L), cm(3), cm(11), cm(5.5L)};
  const std::vector<std::string> items = SplitCommas(text);
  if (text.empty() || items.size() != 6 || items[0].empty()) return fallback;
  const auto orientation = TryQyStrToInt(items[1]);
  if (!orientation || (*orientation != 0 && *orientation != 1)) return fallback;
  std::array<long double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto value = TryQyStrToFloat(items[i + 2]);
    if (!value) return fallback;
    v[i] = *value;
  }
  return {items[0], *orientation, v[0], v[1], v[2], v[3]};
}

std::string EncodeEnvelope(const TEnvelope& e) {
  std::string text = JoinCommas({e.paper, std::to_string(e.orientation), QyFloatToStr(e.width),
                                 QyFloatToStr(e.height), QyFloatToStr(e.x), QyFloatToStr(e.y)});
  // The limit counts bytes, not characters, and cuts the end of the text, where the position is.
  if (text.size() > 255) text.resize(255);
  return text;
}

// `direction` gives the sign: from 11 with step 0.1, -1 leads to 10.8. No limit is applied to the
// result.
long double MoveEnvelope(long double position, long double step, int direction) {
  return position + 2 * step * direction;
}

std::optional<long double> TypedPaperSide(long double typed) {
  // Too small and too large are treated differently: 0.5 gives nothing, so the caller has no new
  // size to apply, while 12000 gives 10000.
  if (typed < kMinPaperSide) return std::nullopt;
  return std::min(typed, kMaxPaperSide);
}

// ----- Label grid ---------------------------------------------------------------------

std::optional<TLabelGrid> LabelGrid(const TLabelSheet& s, double scale) {
  const long double down = s.height + s.topSpacing + s.bottomSpacing;
  const long double across = s.width + s.leftSpacing + s.rightSpacing;
  // Guards the divisions below. Only a label pitch of zero or less gives no grid at all.
  if (down <= 0 || across <= 0) return std::nullopt;
  TLabelGrid grid;
  // The last row needs no spacing under it, so one bottom spacing is added back before dividing.
  // On paper 29.7 high with margins of 1, labels of 5 and a bottom spacing of 0.5, (29.7 - 2 +
  // 0.5) / 5.5 is about 5.1, so 5 rows fit. Columns work the same way with the right spacing.
  grid.rows = int(std::trunc((s.paperHeight - s.top - s.bottom + s.bottomSpacing) / down));
  grid.columns = int(std::trunc((s.paperWidth - s.left - s.right + s.rightSpacing) / across));
  // Paper too small for one label still returns a grid, with a count of zero or less and no cells,
  // so callers must test the counts or the cells as well as the optional.
  if (grid.rows <= 0 || grid.columns <= 0) return grid;
  // The size is rounded once, before the loops, so every cell has the same pixel size; rounding
  // each edge separately could make neighbours differ by a pixel.
  const int w = int(std::lround(s.width * scale));
  const int h = int(std::lround(s.height * scale));
  int y = int(std::lround(s.top * scale));
  for (int r = 0; r < grid.rows; ++r) {
    int x = int(std::lround(s.left * scale));
    for (int c = 0; c < grid.columns; ++c) {
      grid.cells.push_back({x, y, x + w, y + h});
      x += w + int(std::lround(s.rightSpacing * scale));
    }
    y += h + int(std::lround(s.bottomSpacing * scale));
  }
  return grid;
}

// ----- Invoices -----------------------------------------------------------------------

TThumbRect InvoiceZoneRect(TInvoiceZone zone) {
  switch (zone) {
    case izBody: return {10, 110, 155, 175};
    case izAddress: return {80, 40, 135, 70};
    case izBusiness: return {10, 80, 155, 105};
    default: return {-1, -1, -1, -1};
  }
}

void CheckInvoiceLists(const std::vector<std::string>& body,
                       const std::vector<std::string>& address,
                       const std::vector<std::string>& business) {
  if (body.empty()) RaiseError(Msg::InvoiceBodyEmpty);
  if (address.empty()) RaiseError(Msg::InvoiceAddressEmpty);
  if (business.empty()) RaiseError(Msg::InvoiceBusinessEmpty);
}

// ----- Assembly options ---------------------------------------------------------------

TAssemblyBoxes AssemblyBoxes(TOptionSet style, int reports) {
  // The boxes depend on each other in a chain, so they are worked out in this order and each step
  // clears its bit before the next reads it. With two reports and a style holding cover and table
  // of contents but no new page, the cover is cleared, which disables and clears the table of
  // contents, and the style returned has neither.
  TAssemblyBoxes b;
  const bool any = reports > 0;
  b.newPageEnabled = any;
  b.newPage = (style & OptionBit(asNewPage)) != 0;
  b.headerEnabled = b.newPage && any;
  if (!b.headerEnabled) style &= TOptionSet(~OptionBit(asReportHeader));
  b.header = (style & OptionBit(asReportHeader)) != 0;
  b.coverEnabled = b.newPage && any;
  if (!b.newPage) style &= TOptionSet(~OptionBit(asCover));
  b.cover = (style & OptionBit(asCover)) != 0;
  b.tocEnabled = b.cover && any;
  if (!b.tocEnabled) style &= TOptionSet(~OptionBit(asTOC));
  b.toc = (style & OptionBit(asTOC)) != 0;
  b.style = style;
  return b;
}

// Changes this one bit and leaves the options that depend on it. Passing the result through
// AssemblyBoxes drops those, for example the cover after the new page is switched off.
TOptionSet ToggleAssemblyOption(TOptionSet style, TAssemblyOption option, bool on) {
  return on ? TOptionSet(style | OptionBit(option)) : TOptionSet(style & ~OptionBit(option));
}

}  // namespace qy
