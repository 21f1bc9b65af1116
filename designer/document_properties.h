// What the document and block pages of the design view write, without a
// window: the unit (after a question), the paper size chosen or typed and
// the new dimensions applied, a group level added with its header and
// footer blocks, and a block's name. Each change records one undo state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "designer/edit_cycle.h"
#include "designer/field_properties.h"
#include "report/model/document.h"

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

  // A user block takes the name; a name with one of ".;:@\/+" is refused.
  void RenameBlock(TReportBlock& block, const std::string& name);

 private:
  TDeviceReport& Report() const { return report_(); }
  void TypePaper(bool width, long double units);
  // The criteria and blocks of two neighbouring levels change places.
  void ExchangeLevels(int level);
  // Runs `change` under the token and records it under `caption`.
  void Change(const std::string& caption, const std::function<void()>& change);
  // The model loaded again, its fixed blocks taken as the settings say.
  void ReloadModel(const std::function<void()>& between);

  std::function<TDeviceReport&()> report_;
  TEditCycle& cycle_;
};

}  // namespace qy::design
