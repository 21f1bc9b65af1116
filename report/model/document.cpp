/*
 * Keeps a report's page setup in two sets, the values in force and the pending ones, and turns
 * paper codes, names and sizes into device pixels. Until the document is validated, the size,
 * orientation and slice setters also write the pending set. Afterwards the pending set can change
 * alone, and ApplyNewDimensions brings it into force through the same setters. Once validated with
 * the device open, those setters raise an error outside that call.
 */
#include "report/model/document.h"

#include <algorithm>
#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings.h"
#include "platform/nocase.h"

namespace qy {

const std::vector<std::string>& DataTypeWords() {
  static const std::vector<std::string> words{"String",  "Integer", "Float", "DateTime",
                                              "Boolean", "Memo",    "Image", "None"};
  return words;
}

// A "Value" statement hands its first two segments to the translation in that order; another
// parameter returns false and leaves Value untouched.
bool TGlossaryTerm::AnalyseScriptParam(TScript& script) {
  if (!nocase::Equal(script.ParamName, "Value")) return false;
  Value.SetTranslation(script.SegmentAsString(0), script.SegmentAsString(1));
  return true;
}

TDocument::TDocument(TModelDevice* device, TDocumentHost& host)
    : TReportObject(device), Title(&host.Languages()), SubTitle(&host.Languages()), host_(host) {
  UpdateSharedResources();
}

TDocument::~TDocument() = default;

bool TDocument::Below(const char* version) const { return Device()->ReportVersion() < version; }

// ----- Units and page setup -------------------------------------------------

void TDocument::SetLengthUnit(TLengthUnit unit) {
  // Stored pixel sizes are not touched; only later conversions between centimetres and units
  // change, 2.54 cm becoming 1 inch.
  unit_ = unit;
  inchesPerUnit_ = unit == utInch ? 1 : 1 / 2.54L;
}

// applying_ lifts the refusal so that ApplyNewDimensions can use the ordinary setters while the
// device is open.
void TDocument::CheckTooLate(const char* property) const {
  if (host_.DeviceOpen() && Validated && !applying_) RaiseError(Msg::TooLateToChange, property);
}

// Changes the width alone: the paper code stays, so a standard paper keeps its name whatever the
// pixels say.
void TDocument::SetPPaperWidth(std::int32_t pixels) {
  CheckTooLate("Document.PPaperWidth");
  pPaperWidth_ = pixels;
  if (Mirrors()) newPPaperWidth_ = pixels;
}

void TDocument::SetPPaperHeight(std::int32_t pixels) {
  CheckTooLate("Document.PPaperHeight");
  pPaperHeight_ = pixels;
  if (Mirrors()) newPPaperHeight_ = pixels;
}

void TDocument::SetPaperSizeName(const std::string& name) {
  CheckTooLate("PaperSizeName");
  const TFoundPaper found = FindPaperSize(name);
  // The found size is in centimetres, while AssignPaperSize expects document units, hence the
  // conversion.
  AssignPaperSize(found.code, CmToUnit(found.widthCm), CmToUnit(found.heightCm));
}

void TDocument::AssignPaperSize(std::int32_t code, long double width, long double height) {
  CheckTooLate("PaperSize");
  if (code < 0) RaiseError(Msg::BadValue, "Papersize");
  // Codes count from 1, so the table's size is itself a valid code; the custom code is let through
  // because it has no table entry.
  if (code != 0 && code != kCustomPaper && code > std::int32_t(StandardPapers().size()))
    throw std::out_of_range("paper code");
  paper_ = code;
  // Code 0 is recorded, but the pixel sizes and the pending setup keep their values.
  if (code == 0) return;
  // One missing dimension is enough to replace both, so a lone width or height is not kept.
  if (width <= 0 || height <= 0) {
    if (code == kCustomPaper) {
      width = height = CmToUnit(20);
    } else {
      const TPaperDef& def = StandardPapers()[code - 1];
      // The table holds tenths of a millimetre: 2100 / 100 gives 21 cm, then document units.
      width = CmToUnit(def.width / 100.0L), height = CmToUnit(def.height / 100.0L);
    }
  }
  pPaperWidth_ = Device()->XToPx(width);
  pPaperHeight_ = Device()->YToPy(height);
  // Passing the computed pixels keeps a given custom size; zeros would make the pending paper 20 x
  // 20 cm.
  if (Mirrors()) AssignNewPaperSize(code, pPaperWidth_, pPaperHeight_);
}

std::string TDocument::GetPaperSizeName() const {
  if (paper_ >= 1 && paper_ <= std::int32_t(StandardPapers().size()))
    return StandardPapers()[paper_ - 1].name;
  // Without a standard code the name is the size itself, in the "width;height" form that
  // FindPaperSize reads: 21 cm gives 2100. Rounding absorbs the small errors of the pixel
  // conversion.
  const auto hundredths = [](long double units) {
    return std::int32_t(std::nearbyint(units * 100));
  };
  return std::to_string(hundredths(UnitToCm(GetPaperWidth()))) + ";" +
         std::to_string(hundredths(UnitToCm(GetPaperHeight())));
}

void TDocument::SetOrientation(TPaperOrientation orientation) {
  CheckTooLate("Orientation");
  orientation_ = orientation;
  if (Mirrors()) newOrientation_ = orientation;
}

void TDocument::SetPaperSliceCount(std::int32_t count) {
  CheckTooLate("PaperSliceCount");
  if (count <= 0) RaiseError(Msg::BadPropertyValue, "PaperSliceCount = " + std::to_string(count));
  slices_ = count;
  if (Mirrors()) newSlices_ = count;
}

void TDocument::SetColorMode(TColorMode mode) {
  // In design mode the colour mode may change at any time. It has no pending counterpart, so
  // nothing is mirrored.
  if (!host_.DesignMode()) CheckTooLate("Document.ColorMode");
  colorMode_ = mode;
}

std::int32_t TDocument::SlicedWidth(std::int32_t width, std::int32_t height, TPaperOrientation o,
                                    std::int32_t slices) const {
  // Each slice after the first adds only its printable part. In portrait, a width of 2100 with
  // margins of 50 and 50 and 3 slices gives 2100 + 2000 * 2 = 6100. Otherwise the paper's height
  // runs across, with the top and bottom margins taken off.
  std::int32_t left, top, right, bottom;
  host_.PNonPrintableMargins(left, top, right, bottom);
  if (o == poPortrait) return width + (width - left - right) * std::max(0, slices - 1);
  return height + (height - top - bottom) * std::max(0, slices - 1);
}

std::int32_t TDocument::GetPWidth() const {
  // While a new setup is pending, callers already get the coming page's size, before
  // ApplyNewDimensions has run.
  if (NewDimensionsPending) return GetNewPWidth();
  return SlicedWidth(pPaperWidth_, pPaperHeight_, orientation_, slices_);
}

std::int32_t TDocument::GetPHeight() const {
  if (NewDimensionsPending) return GetNewPHeight();
  // The paper is stored in portrait, so any other orientation swaps the sides; slices widen the
  // page but do not make it higher.
  return orientation_ == poPortrait ? pPaperHeight_ : pPaperWidth_;
}

std::int32_t TDocument::GetNewPWidth() const {
  return SlicedWidth(newPPaperWidth_, newPPaperHeight_, newOrientation_, newSlices_);
}

std::int32_t TDocument::GetNewPHeight() const {
  return newOrientation_ == poPortrait ? newPPaperHeight_ : newPPaperWidth_;
}

void TDocument::SetPWidth(std::int32_t) { RaiseError(Msg::BadFunctionCall, "TDocument.SetPWidth"); }
void TDocument::SetPHeight(std::int32_t) {
  RaiseError(Msg::BadFunctionCall, "TDocument.SetPHeight");
}

void TDocument::SetNewPaperSize(std::int32_t code) {
  if (code < 1) RaiseError(Msg::BadValue, "Papersize");
  AssignNewPaperSize(code, 0, 0);
}

void TDocument::SetNewPaperSizeName(const std::string& name) {
  const TFoundPaper found = FindPaperSize(name);
  AssignNewPaperSize(found.code, Device()->XToPx(CmToUnit(found.widthCm)),
                     Device()->YToPy(CmToUnit(found.heightCm)));
}

void TDocument::AssignNewPaperSize(std::int32_t code, std::int32_t pWidth, std::int32_t pHeight) {
  if (code < 1) RaiseError(Msg::BadValue, "Papersize");
  newPaper_ = code;
  // Callers without a size pass zeros and get the paper's own, or 20 x 20 cm for a custom paper.
  if (pWidth <= 0 || pHeight <= 0) {
    const long double w = code == kCustomPaper ? 20 : StandardPapers().at(code - 1).width / 100.0L;
    const long double h = code == kCustomPaper ? 20 : StandardPapers().at(code - 1).height / 100.0L;
    pWidth = Device()->XToPx(CmToUnit(w)), pHeight = Device()->YToPy(CmToUnit(h));
  }
  newPPaperWidth_ = pWidth, newPPaperHeight_ = pHeight;
}

void TDocument::ApplyNewDimensions() {
  if (!NewDimensionsPending) return;
  // Besides lifting the refusal, this stops mirroring: on a document not yet validated,
  // SetPaperSize would otherwise overwrite the pending custom size before it is read below.
  applying_ = true;
  try {
    Bin = NewBin;
    // For a custom paper this first gives 20 x 20 cm, so the real pixel sizes must be set after
    // it.
    SetPaperSize(newPaper_);
    if (newPaper_ == kCustomPaper)
      SetPPaperWidth(newPPaperWidth_), SetPPaperHeight(newPPaperHeight_);
    SetOrientation(newOrientation_);
    SetPaperSliceCount(newSlices_);
  } catch (...) {
    // Both flags are cleared on failure too, so the page size is read from the values in force
    // again; setters that already ran are not undone.
    applying_ = NewDimensionsPending = false;
    throw;
  }
  applying_ = NewDimensionsPending = false;
}

void TDocument::SetBriskPrinterStatus(TBriskPrinterStatus status) {
  // tpEnabled is accepted without the printer; only the two statuses that count on it are refused.
  if ((status == tpPreferred || status == tpExclusive) && !host_.BriskPrinterInstalled())
    RaiseError(Msg::NoBriskPrinter);
  brisk_ = status;
}

void TDocument::AssignPageSetup(const TDocument& other) {
  paper_ = other.paper_, pPaperWidth_ = other.pPaperWidth_, pPaperHeight_ = other.pPaperHeight_;
  orientation_ = other.orientation_;
  Bin = other.Bin, FirstPageBin = other.FirstPageBin, Duplex = other.Duplex;
  PLeftMargin = other.PLeftMargin, PTopMargin = other.PTopMargin;
  PRightMargin = other.PRightMargin, PBottomMargin = other.PBottomMargin;
  // Only the four page margins are copied; the last two entries, the default field margins, remain
  // this document's own.
  std::copy(other.givenMargins_, other.givenMargins_ + 4, givenMargins_);
  unit_ = other.unit_, inchesPerUnit_ = other.inchesPerUnit_, colorMode_ = other.colorMode_;
  newPaper_ = other.newPaper_, newPPaperWidth_ = other.newPPaperWidth_;
  newPPaperHeight_ = other.newPPaperHeight_, newOrientation_ = other.newOrientation_;
  newSlices_ = other.newSlices_, NewBin = other.NewBin;
  NewDimensionsPending = other.NewDimensionsPending;
}

std::string TDocument::GetTitle() const {
  if (!Title.IsNull()) return Title.GetValue();
  std::string name = host_.ReportFileName();
  // The folder goes first, so that a dot in its name cannot cut the title. Only the last extension
  // is dropped: "my.dir/sales.v2.txt" gives "sales.v2".
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace qy
