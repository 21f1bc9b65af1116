// The wizard's document and assembly pages without a window: the list's
// breaks and the default breaks, the panels each style shows, the checks of
// a style change, the report languages, the paper list, the label
// references kept in the user key "Labels", the default envelope, the label
// grid of the thumbnail, the invoice lists and the assembly options. The Qt
// pages (datatools/gui) apply them to the report.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datatools/wizard_rules.h"
#include "lib/lang_string.h"
#include "report/model/custom_builder.h"
#include "report/run/design/report_builder.h"

namespace qy {

class TDataEngine;

// ----- Breaks -----
// The layout a list gets before the user chose: none below two sort
// entries (or with a truncation), paragraph heads for two, chapters with a
// page each and paragraphs for more.
TOptionSet DefaultLayout(int sortCount, bool truncated);
// Sets the builder's layout once while `breaksDecided` is clear.
void ApplyDefaultBreaks(TReportBuilder& builder, const TDataEngine& engine, bool& breaksDecided);

enum TBreakButton : std::uint8_t {
  bbSort0Chapter,
  bbSort0Paragraph,
  bbSort0NoBreak,
  bbNewPageOnChapters,
  bbSort1Paragraph,
  bbSort1NoBreak
};
// The layout after a click on a break control (`checked`: the new page box).
TOptionSet LayoutAfterClick(TOptionSet layout, TBreakButton button, bool checked);

// The break panel for a layout (the layout given back without "NewPage"
// when it has no chapter).
struct TBreakPanel {
  TOptionSet layout = 0;
  bool sort0Chapter = false, sort0Paragraph = false, sort0NoBreak = false;
  bool sort0Enabled = false;
  bool sort0OthersVisible = true;  // paragraph and no-break buttons
  bool newPageEnabled = false, newPageChecked = false;
  bool break1Visible = false;
  bool sort1Enabled = false;
  bool sort1Paragraph = false;
  bool sort1ParagraphVisible = true;
  bool sort1DescriptionEmpty = false;
  int sort0Caption = 0;  // text number of the first criterion's label
};
TBreakPanel BreakPanel(TOptionSet layout, int sortCount, bool framework, TDocumentStyle style);

// ----- Places by style (pixels) -----
// The options box's controls, tops inside the box: the model's label, its
// drop-down and, beside it, the gallery button; the title's and subtitle's
// labels and one-line or two-line edits. The box ends 8 pixels under the
// subtitle, the right notebook shares its height, and the bottom notebook
// below them grows for an invoice's three lists.
struct TOptionsPlaces {
  int modelTop = 0, comboTop = 0, galleryTop = 0;
  int titleTop = 0, titleEditTop = 0, titleHeight = 0;
  int subTitleTop = 0, subTitleEditTop = 0, subTitleHeight = 0;
  int boxHeight = 0, rightHeight = 0, bottomHeight = 0;
  bool operator==(const TOptionsPlaces&) const = default;
};
TOptionsPlaces OptionsPlaces(TDocumentStyle style);
// The break panels: an invoice hides the paragraph and no-break buttons, so
// what follows them moves up.
struct TBreakPlaces {
  int newPageTop = 0, sort1NoBreakTop = 0, break0Height = 0, break1Height = 0;
  bool operator==(const TBreakPlaces&) const = default;
};
TBreakPlaces BreakPlaces(TDocumentStyle style);

// ----- Panels by style -----
enum TRightPanel : std::uint8_t { rpBlank, rpBreaks, rpLabels, rpEnvelopes };
enum TBottomPanel : std::uint8_t { bpBlank, bpList, bpLabels, bpEnvelopes, bpInvoices };
struct TStylePanels {
  TRightPanel right = rpBlank;
  TBottomPanel bottom = bpBlank;
  bool styleEnabled = true;
  bool paperVisible = true;
  bool keepLabelSelection = false;
};
TStylePanels StylePanels(TDocumentStyle style, int sortCount, bool framework, bool crosstab);

// ----- Style change -----
// Raises 13531 (invoices with fewer than two sort entries) or 13533 (a
// style other than a list on a cross-tab).
void CheckStyleChange(TDocumentStyle style, int sortCount, bool crosstab);
// The style the radio group shows again after `refused` was refused.
TDocumentStyle StyleAfterRefusal(TDocumentStyle builderStyle, TDocumentStyle refused);
// The model an invoice takes: "Invoices" when the report uses the default
// model and "Invoices.qnd" exists in one of `folders`; else `current`.
std::string InvoiceModelName(const std::string& current, const std::string& defaultModel,
                             const std::vector<std::string>& folders);

// ----- Languages -----
// The report language after validation: the default one when checked, else
// the first checked; 13526 when none is.
std::string ChooseReportLanguage(const std::vector<std::string>& checked,
                                 const std::string& defaultLanguage);

// A title or subtitle typed: in the current language, or, while the report
// has none yet, in every language it has and the default report language.
void SetTypedText(TLangString& text, const std::string& value);

// ----- Paper -----
struct TPaperChoice {
  std::string name;
  int code = 0;
  bool operator==(const TPaperChoice&) const = default;
};
// Papers 1 to 41 and "[Spécifique]" (256), sorted by text.
std::vector<TPaperChoice> PaperChoices();
// The slice count is kept only for a list without cross-tab.
bool SliceCountEnabled(TDocumentStyle style, bool crosstab);

// ----- Label references -----
struct TLabelRef {
  std::string paper;
  // width, height, left margin, top margin, right spacing, bottom spacing
  std::array<long double, 6> sizes{};
};
// Seven comma-separated fields, the six numbers in the internal format;
// none for anything else.
std::optional<TLabelRef> DecodeLabelRef(const std::string& text);
std::string EncodeLabelRef(const TLabelRef& ref);
// The names of `lines` ("name=value") whose paper is `paper` (no case),
// sorted, then `specific` last.
std::vector<std::string> LabelRefNames(const std::vector<std::string>& lines,
                                       const std::string& paper, const std::string& specific);
// The user's references, "name=value".
std::vector<std::string> ReadLabelRefs();
// Writes `text` under `name` in the user key "Labels", made when missing;
// an empty text stands for a deleted reference.
void WriteLabelRef(const std::string& name, const std::string& text);

// ----- Envelopes -----
struct TEnvelope {
  std::string paper = "DL";
  int orientation = 1;
  long double width = 0, height = 0, x = 0, y = 0;
};
// The default envelope from its six fields; anything missing or unreadable
// gives "DL", landscape, 9.5 x 3 at (11, 5.5), each cm in the document's
// unit through `cm`.
TEnvelope DecodeEnvelope(const std::string& text,
                         const std::function<long double(long double)>& cm);
std::string EncodeEnvelope(const TEnvelope& envelope);
// 0.2 a click with step 0.1: the new position.
long double MoveEnvelope(long double position, long double step, int direction);
// A custom paper side typed in its edit (1 to 10000): none while the text
// is below the minimum (still being typed; the edit applies the limit when
// left), capped at the maximum, so the document never holds a size the edit
// does not show.
inline constexpr long double kMinPaperSide = 1, kMaxPaperSide = 10000;
std::optional<long double> TypedPaperSide(long double typed);

// ----- Label grid -----
struct TLabelSheet {
  long double paperWidth = 0, paperHeight = 0;
  long double left = 0, top = 0, right = 0, bottom = 0;  // margins
  long double width = 0, height = 0;                     // a label
  long double leftSpacing = 0, topSpacing = 0, rightSpacing = 0, bottomSpacing = 0;
};
struct TLabelGrid {
  int rows = 0, columns = 0;
  std::vector<TThumbRect> cells;  // row by row
};
// The labels on the thumbnail at `scale` pixels a unit; none when the sheet
// takes no label.
std::optional<TLabelGrid> LabelGrid(const TLabelSheet& sheet, double scale);

// ----- Invoices -----
enum TInvoiceZone : std::uint8_t { izNone, izBody, izAddress, izBusiness };
TThumbRect InvoiceZoneRect(TInvoiceZone zone);
// 13554, 13555, 13556 for the first empty list.
void CheckInvoiceLists(const std::vector<std::string>& body,
                       const std::vector<std::string>& address,
                       const std::vector<std::string>& business);

// ----- Assembly options -----
struct TAssemblyBoxes {
  TOptionSet style = 0;  // without the options of disabled boxes
  bool newPageEnabled = false, newPage = false;
  bool headerEnabled = false, header = false;
  bool coverEnabled = false, cover = false;
  bool tocEnabled = false, toc = false;
};
TAssemblyBoxes AssemblyBoxes(TOptionSet style, int reports);
TOptionSet ToggleAssemblyOption(TOptionSet style, TAssemblyOption option, bool on);

}  // namespace qy
