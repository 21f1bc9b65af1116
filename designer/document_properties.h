// What the document and block pages of the design view write, without a
// window: the unit (after a question), the paper size chosen or typed and
// the new dimensions applied, a group level added with its header and
// footer blocks, and a block's name. Each change records one undo state.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/edit_cycle.h"
#include "designer/field_properties.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_element.h"

namespace qy {
class TDeviceReport;
}

namespace qy::design {

// The caption of a radio group ("caption;;item;item..."), or the hint of a
// button (";hint"): the part the undo list shows.
std::string CaptionPart(const std::string& text);

struct TSampleSize {
  std::int32_t Width, Height;
  bool operator==(const TSampleSize&) const = default;
};
// The layout page's sample: 145 pixels along the page's longer side, the
// other side in proportion.
TSampleSize LayoutSampleSize(long double pageWidth, long double pageHeight);

// What the printer page shows for the report's printer among the installed
// ones: the fixed printer and its place in the list; a printer that is not
// installed is reported (Missing), the page then shows the default printer
// under "Imprimante courante" while the report keeps its printer's name.
struct TPrinterPage {
  bool Fixed = false;
  int ListIndex = -1;
  bool Missing = false;
  bool operator==(const TPrinterPage&) const = default;
};
TPrinterPage PrinterPageOf(const std::string& reportPrinter,
                           const std::vector<std::string>& installed, int defaultIndex);

// ----- Block position: what the bounds page holds when a control changed.
struct TBlockPosChoice {
  TBlockPosMode Mode = bpStandard;
  std::optional<bool> Upstream;            // the flow chosen
  std::optional<bool> MoveStream;          // mode 3, floating blocks
  std::optional<bool> StartLabelSelected;  // mode 1, the detail block
  std::optional<TNestMode> Nest;           // mode 4
};
// Whether the choice may be applied to a block (floating or fixed; the
// detail block also chooses its first label).
bool BlockPositionComplete(const TBlockPosChoice& choice, bool floating, bool detail);

// ----- Background style list: "Uni", the gradients (2 for a block, 3 for
// a field), "Transparent", the hatches.
struct TBrushEntry {
  page::TBrushStyle Style;
  TColorGradientMode Gradient;
  bool operator==(const TBrushEntry&) const = default;
};
TBrushEntry BrushOfEntry(int index, int gradients);
int EntryOfBrush(page::TBrushStyle style, TColorGradientMode gradient, int gradients);

// ----- Occurrence of a block: the page the general page shows for it, and
// the text of the standard page (a group level follows it when above 0).
enum TOccurrencePage : std::uint8_t { opStandard, opColHeader, opDetailWithNoData, opPageSkip };
struct TBlockOccurrence {
  TOccurrencePage Page = opStandard;
  int Text = 0;
  int Level = 0;
  bool operator==(const TBlockOccurrence&) const = default;
};
// `chart`: a chart block; `hasData`: whether the report reads data.
TBlockOccurrence BlockOccurrence(const std::string& name, bool chart, bool hasData);

class TDocumentProperties {
 public:
  // The flags of the general and layout pages.
  enum TFlag : std::uint8_t {
    dfRepeatGroupHeaders,
    dfPagesInPreview,
    dfShareModel,
    dfShareFixedBlocks,
    dfCheckMargins
  };

  TDocumentProperties(std::function<TDeviceReport&()> report, TEditCycle& cycle)
      : report_(std::move(report)), cycle_(cycle) {}
  TPropertyHooks Hooks;
  // After blocks were added: the band panels again.
  std::function<void()> RebuildBands;

  // ----- General page
  // The title or subtitle in the current report language, at each change.
  void SetTitle(bool subtitle, const std::string& text);
  void SetReportLanguage(const std::string& code);
  // Empty: no model. The model is loaded again with its fixed blocks.
  void SetModelName(const std::string& name);
  void SetRetouchRight(TRetouchRight right);
  // The default inner margins of fields (side 0 left, 1 top), typed.
  void TypeFieldMargin(int side, long double units);
  void SetFlag(TFlag flag, bool on);
  // On: the model is loaded again with its fixed blocks; off: asks whether
  // the inherited blocks stay.
  void SetInheritModelFixedBlocks(bool on);
  // The model's fixed blocks the report does not take.
  void SetNonInheritedBlocks(const std::vector<std::string>& names);

  // Asks first; false when the user keeps the unit (nothing recorded).
  bool ChangeUnit(TLengthUnit unit);
  // A standard size, or the custom size (kCustomPaper) keeping the current
  // width and height; the new dimensions are applied at once.
  void ChoosePaperSize(std::int32_t code);
  // The custom width or height typed (document units): recorded once the
  // typing stops; PaperChange applies it when the field is left.
  void TypePaperWidth(long double units);
  void TypePaperHeight(long double units);
  void PaperChange();
  void ChooseOrientation(TPaperOrientation orientation);
  void ChooseSliceCount(std::int32_t count);
  // Whether the report may cut its page in slices: a builder of types 1
  // to 4, or a data engine that forbids it, leaves one slice.
  bool SlicesAllowed() const;
  // Side 0 left, 1 top, 2 right, 3 bottom; document units.
  void SetMargin(int side, long double units);
  // A new last level with its "GroupHeader" and "GroupFooter" blocks.
  void AddGroupLevel();
  // The level (from 1) leaves: the levels below move up, the last level's
  // blocks go.
  void DeleteGroupLevel(int level);
  // The level changes place with the one above (step -1) or below (+1),
  // its criterion and its blocks with it.
  void MoveGroupLevel(int level, int step);
  // "Limiter le nombre de lignes par groupe" off sets no limit.
  void LimitGroupLines(bool on);
  void SetMaxGroupLines(int lines);

  // The report's printer: empty for the current printer; committed under
  // "Imprimante courante" or "Imprimante imposée".
  void SetPrinterName(const std::string& name);
  void SetBriskStatus(TBriskPrinterStatus status);
  void SetColorMode(TColorMode mode);
  // Bin 0 also puts the first page back on the same bin.
  void SetPaperBin(int index);
  void SetFirstPageBin(int index);
  void SetDuplex(int index);

  // ----- Block bounds and box pages
  // Complete: the position is set and recorded; else the operation is
  // left pending.
  void ApplyBlockPosition(TReportBlock& block, const TBlockPosChoice& choice);
  // A typed width or height (document units), recorded once typing stops;
  // the other dimension stays as the block has it (its box shows it
  // rounded to the unit's format).
  void TypeBlockSize(TReportBlock& block, bool height, long double units);
  enum TBlockFlag : std::uint8_t { bfWantMaxWidth, bfCompactable, bfFitFields };
  void SetBlockFlag(TReportBlock& block, TBlockFlag flag, bool on);
  // A typed spacing, side 0 left, 1 top, 2 right, 3 bottom (document
  // units), recorded once typing stops; the other sides stay as they are.
  void TypeBlockSpacing(TReportBlock& block, int side, long double units);
  void SetBlockVisible(TReportBlock& block, bool visible);
  // The block's visual model: a block of the model by name, none when
  // empty; recorded under `caption`. "Modèle permanent" chosen before a
  // name records its state and changes nothing.
  void SetBlockModelName(TReportBlock& block, const std::string& name, const std::string& caption);
  void ChooseStaticBlockModel(const std::string& caption);
  // The vertical continuity lines from the last block shown.
  void SetGrantsContinuity(TReportBlock& block, bool on);
  // A typed colour gradient margin (document units, 0 to 10000): the top
  // one recorded under "Marge supérieure :", the bottom one under "Marge
  // inférieure :", once typing stops.
  void TypeGradientMargin(TReportBlock& block, bool bottom, long double units);
  // The background image typed or browsed: a name whose file exists
  // becomes the block's image, recorded once typing stops; another name
  // changes nothing.
  void TypeBlockImage(TReportBlock& block, const std::string& name);
  void SetImageDisplayMode(TReportBlock& block, TImageDisplayMode mode);
  // A chart block's type (recorded under the button's hint), the group
  // level starting a new chart or a new point, its X field (none: empty)
  // and the options kept in its parameter list.
  void SetChartType(TReportBlock& block, TGraphicType type, const std::string& caption);
  void SetChartLevel(TReportBlock& block, bool increment, int level);
  void SetChartXField(TReportBlock& block, const std::string& field);
  void SetChartSettings(TReportBlock& block, const TChartSettings& settings);

  // ----- Border and background group, on every element given
  using TElements = std::vector<TReportElement*>;
  void SetPenStyle(const TElements& elements, page::TPenStyle style);
  void SetPenColor(const TElements& elements, TColor color);
  // On: every width the largest of the first element's, and the radius the
  // first element's (as it is, not as its box rounds it); off: each side its
  // own width, no radius.
  void SetBordersEqual(const TElements& elements, bool on, const std::array<int, 4>& sides);
  // Side 0 all four, 1 left, 2 top, 3 right, 4 bottom (tenths of a
  // millimetre); recorded once typing stops under `hint`.
  void TypeBorderWidth(const TElements& elements, int side, int width, const std::string& hint);
  void TypeBorderRadius(const TElements& elements, long double radius, const std::string& hint);
  void ApplyBorderTemplate(const TElements& elements, int index);
  void SetBrushEntry(const TElements& elements, int index, int gradients);
  void SetBrushColor(const TElements& elements, TColor color);

  // A user block takes the name; a name with one of ".;:@\/+" is refused.
  void RenameBlock(TReportBlock& block, const std::string& name);

  // ----- Block general page
  // Each change sets the description; recorded once typing stops.
  void TypeBlockDescription(TReportBlock& block, const std::string& text);
  // The formulas the pages edit: a group block's action, the blocks
  // printed before or after, the condition ending the detail block's
  // automatic loop, and the condition the block is visible on.
  enum TBlockFormula : std::uint8_t {
    bkfAction,
    bkfPrintBefore,
    bkfPrintAfter,
    bkfStop,
    bkfVisible
  };
  // Empties the formula ("Néant"); recorded under `caption`.
  void ClearBlockFormula(TReportBlock& block, TBlockFormula which, const std::string& caption);
  // One block printed before or after.
  void ChoosePrintBlock(TReportBlock& block, bool after, const std::string& name);
  // The formula editor (or the sequence dialog) on the formula; recorded
  // under `caption` when accepted.
  void EditBlockFormula(TReportBlock& block, TBlockFormula which, const std::string& caption,
                        const std::function<bool(std::string& formula, int type)>& edit);
  // Page feed of a floating block: the mode, the numbering reset and the
  // free space asked for after the block (document units, typed).
  void SetPageFeed(TReportBlock& block, TPageFeedMode mode);
  void SetPageFeedReset(TReportBlock& block, bool on);
  void TypeFreeSpaceAfter(TReportBlock& block, long double units);
  // The bin the page the feed starts on is taken from (0 the current one).
  void SetPageFeedBin(TReportBlock& block, int bin);
  // The occurrence of the column header (its group level, 255 before the
  // first detail block, and whether it shows only with its base block), of
  // the detail block without data (looping until its stop condition) and of
  // the page skip block (only after a detail or user block); recorded under
  // the control's caption.
  void SetColHeaderLevel(TReportBlock& block, int level, const std::string& caption);
  void SetColHeaderOnlyIfBaseVisible(TReportBlock& block, bool on, const std::string& caption);
  void SetDetailAutoLoop(TReportBlock& block, bool on, const std::string& caption);
  void SetPageSkipAfterDetailOrUser(TReportBlock& block, bool on, const std::string& caption);

 private:
  TDeviceReport& Report() const { return report_(); }
  void TypePaper(bool width, long double units);
  // The criteria and blocks of two neighbouring levels change places.
  void ExchangeLevels(int level);
  // Runs `change` under the token and records it under `caption`.
  void Change(const std::string& caption, const std::function<void()>& change);
  // The model loaded again, its fixed blocks taken as the settings say.
  void ReloadModel(const std::function<void()>& between);
  // Runs `change` under the token, then leaves the commit to the timer.
  void Typed(int delayMs, const std::string& caption, const std::function<void()>& change);
  // The formula's text, or none for a block without it.
  static std::string* BlockFormula(TReportBlock& block, TBlockFormula which);
  void EachElement(const TElements& elements, const std::string& caption,
                   const std::function<void(TReportElement&)>& change);

  std::function<TDeviceReport&()> report_;
  TEditCycle& cycle_;
};

}  // namespace qy::design
