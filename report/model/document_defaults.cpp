// The document's settings that do not come from a report script: the
// defaults of a new report, the change of resolution, the default field
// margins that fields follow, and the report's own date names.
#include <algorithm>
#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "report/model/document.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

// Sets up a new report from the host's user preferences, rescales pixel lengths when the
// resolution changes, and supplies the date names used in formatting. AssignDefaults takes lengths
// through the device's conversions, so the document stores pixels, which SetResolution must later
// rescale. Both change the default field margins through the two setters, which first move the
// fields still on the old default. LoadDateFormatConsts gathers the names from the glossary into
// dateNames_, and DateFormats lays them over the user's formats. The order of the terms here is
// the order in which DateFormats cuts that list.
const char* const kDateNameTerms[] = {"LongMonthNames", "ShortMonthNames", "LongDayNames",
                                      "ShortDayNames"};

// The product is taken in double, so it cannot overflow 32 bits, and lround goes to the nearest
// pixel: 33 px taken from 96 to 120 ppi is 41.25 and gives 41. The old resolution must not be 0.
std::int32_t ScaledPx(std::int32_t px, std::int32_t newPpi, std::int32_t oldPpi) {
  return std::int32_t(std::lround(double(px) * newPpi / oldPpi));
}

}  // namespace

// ----- Default field margins ------------------------------------------------------

// A field's margin is the default one when it equals the default as fields
// take it (an unset default, -1, gives them 0), as the field's writer sees it.
void TDocument::UpdateFieldMargins(std::int32_t left, std::int32_t top) {
  // With an unset default and a new left margin of 5, a field at 0 moves to 5 and a field at 3
  // stays.
  const std::int32_t oldLeft = std::max(0, pFieldLeft_), oldTop = std::max(0, pFieldTop_);
  for (TReportField* field : host_.ReportFields()) {
    // A negative argument leaves its side alone, which is how each setter below changes one side
    // only.
    if (left >= 0 && field->LeftMargin == oldLeft) field->LeftMargin = left;
    if (top >= 0 && field->TopMargin == oldTop) field->TopMargin = top;
  }
}

void TDocument::SetPDefaultFieldLeftMargin(std::int32_t pixels) {
  // Fields are matched against the default still stored, so this must run before the new value
  // overwrites it.
  UpdateFieldMargins(pixels, -1);
  pFieldLeft_ = pixels;
}

void TDocument::SetPDefaultFieldTopMargin(std::int32_t pixels) {
  UpdateFieldMargins(-1, pixels);
  pFieldTop_ = pixels;
}

// ----- Resolution -----------------------------------------------------------------

void TDocument::SetResolution(std::int32_t horizontal, std::int32_t vertical) {
  const std::int32_t oldH = Device()->GetPixelsPerInchX(), oldV = Device()->GetPixelsPerInchY();
  if (horizontal == oldH && vertical == oldV) return;
  // The old resolution is the divisor in ScaledPx. The check stands before applying_ is set, so
  // this error cannot leave the flag on.
  if (horizontal <= 0 || vertical <= 0 || oldH <= 0 || oldV <= 0)
    RaiseError(Msg::BadValue, "Resolution");
  const auto h = [&](std::int32_t px) { return ScaledPx(px, horizontal, oldH); };
  const auto v = [&](std::int32_t px) { return ScaledPx(px, vertical, oldV); };
  applying_ = true;
  newPPaperWidth_ = h(newPPaperWidth_), newPPaperHeight_ = v(newPPaperHeight_);
  // A default margin never set (-1) stays unset.
  if (pFieldLeft_ >= 0) SetPDefaultFieldLeftMargin(h(pFieldLeft_));
  // Going through the setter rescales the fields that follow the default as well: from 96 to 192
  // ppi a default of 10 and the fields at 10 become 20, while a field at 12 keeps 12 here.
  if (pFieldTop_ >= 0) SetPDefaultFieldTopMargin(v(pFieldTop_));
  PLeftMargin = h(PLeftMargin), PBottomMargin = v(PBottomMargin);
  PRightMargin = h(PRightMargin), PTopMargin = v(PTopMargin);
  pPaperHeight_ = v(pPaperHeight_), pPaperWidth_ = h(pPaperWidth_);
  applying_ = false;
  // The device changes last, once every length above has been converted from the old resolution.
  host_.SetDeviceResolution(horizontal, vertical);
}

// ----- Date names -------------------------------------------------------------------

void TDocument::LoadDateFormatConsts() {
  dateNames_.clear();
  for (const char* name : kDateNameTerms) {
    // The lookup reads glossary_, so UpdateSharedResources calls this method only after rebuilding
    // that list.
    const TGlossaryTerm* term = FindGlossaryTerm(name);
    const std::string value = term ? term->Value.GetValue() : std::string();
    if (value.empty()) continue;
    for (std::size_t start = 0;;) {
      const std::size_t end = value.find(';', start);
      // Empty pieces are kept and counted: "a;;b" gives three names, and a closing semicolon adds
      // an empty one.
      dateNames_.push_back(
          value.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  // 38 is 12 long and 12 short months plus 7 long and 7 short days. With any other total the list
  // is dropped whole, and DateFormats returns the user's names.
  if (dateNames_.size() != 38) dateNames_.clear();
}

TFormatSettings TDocument::DateFormats() const {
  TFormatSettings fs = host_.UserFormats();
  if (dateNames_.size() != 38) return fs;
  // The iterator runs on through the one list: 0 to 11 long months, 12 to 23 short months, 24 to
  // 30 long days, 31 to 37 short days. The size check above keeps these copies in range.
  auto name = dateNames_.begin();
  for (auto* list : {&fs.LongMonthNames, &fs.ShortMonthNames})
    std::copy_n(name, 12, list->begin()), name += 12;
  std::copy_n(name, 7, fs.LongDayNames.begin()), name += 7;
  std::copy_n(name, 7, fs.ShortDayNames.begin());
  return fs;
}

std::string TDocument::FormatEnhancedDate(const std::string& format, TDateTime date) const {
  // The qualified name is needed because this method hides the free function of the same name.
  return qy::FormatEnhancedDate(format, date, DateFormats());
}

// ----- A new report ---------------------------------------------------------------

void TDocument::AssignDefaults() {
  TDocumentSettings& settings = host_.Settings();
  settings.DefaultLanguage = host_.DefaultReportLanguage();
  if (!settings.DefaultLanguage.empty()) RegisterReportLanguage(settings.DefaultLanguage);
  // The host is asked for its default model only before a report has been started or opened;
  // asking can raise an error when no model is installed.
  settings.ModelName = host_.ReportStateNone() ? host_.DefaultModelName() : std::string();
  settings.ModelFixedBlocks = true;
  settings.ShareFixedBlocks = !host_.IsModel();
  RepeatGroupHeaders = true;
  settings.NumberOfPagesInPreview = false;
  Retouches = rtAll;

  const auto pref = [this](const std::string& name) { return host_.UserPreference(name); };
  const auto unit = pref("DefaultUnit");
  SetLengthUnit(unit && !unit->empty() && nocase::Equal(unit->front(), "Inch") ? utInch : utCm);

  // Colours are numbered from 1 without a gap. The first missing number ends the search, while an
  // entry with fewer than four values is only skipped.
  for (int n = 1;; ++n) {
    const auto color = pref("DefaultCustomColor" + std::to_string(n));
    if (!color) break;
    if (color->size() < 4) continue;
    DefineColorInList(localColors_, (*color)[0],
                      RGB(std::uint8_t(QyStrToInt((*color)[1], true)),
                          std::uint8_t(QyStrToInt((*color)[2], true)),
                          std::uint8_t(QyStrToInt((*color)[3], true))));
  }
  // The loop filled only the report's own colours; this brings them into the effective list.
  UpdateSharedResources();

  if (const auto font = pref("DefaultFont"); font && font->size() >= 2) {
    // The preference is wrapped as a script statement so that the script's font reader can take
    // it. Exactly two values set just the name and the size.
    TMemScript words(smRead);
    words.ParamName = "DefaultFont";
    words.Segments = *font;
    if (font->size() >= 3) {
      AssignFontFromScript(Font, words);
    } else {
      Font.Name = words.SegmentAsString(0);
      Font.Size = words.SegmentAsInteger(1);
    }
  }
  AssignDefaultPaperSize();
  AssignDefaultMargins();
  CheckMargins = true;
  if (const auto margins = pref("DefaultFieldMargins"); margins && margins->size() == 2) {
    SetPDefaultFieldLeftMargin(Device()->XToPx(QyStrToFloat((*margins)[0], true)));
    SetPDefaultFieldTopMargin(Device()->YToPy(QyStrToFloat((*margins)[1], true)));
  }
  // The five values are the printer status, printer name, duplex, bin and colour mode; a list of
  // another length is ignored whole.
  if (const auto printer = pref("DefaultPrinter"); printer && printer->size() == 5) {
    // Values outside their lists leave the defaults.
    const std::int32_t status = QyStrToInt((*printer)[0], true);
    if (status >= tpDisabled && status <= tpExclusive)
      SetBriskPrinterStatus(TBriskPrinterStatus(status));
    settings.PrinterName = (*printer)[1];
    Duplex = QyStrToInt((*printer)[2], true);
    Bin = NewBin = QyStrToInt((*printer)[3], true);
    // The colour mode is stored one lower than its TColorMode value, as in the script's
    // PrinterOptions.
    const std::int32_t mode = QyStrToInt((*printer)[4], true) + 1;
    if (mode >= cmCurrentSetting && mode <= cmColor) SetColorMode(TColorMode(mode));
  }
}

void TDocument::AssignDefaultPaperSize() {
  const auto paper = host_.UserPreference("DefaultPaperSize");
  // A missing preference is an error here, while a list that is too short is passed over. The
  // error also ends AssignDefaults before margins and printer are set.
  if (!paper) RaiseError(Msg::InternalError, "TDocument.AssignDefaultPaperSize");
  if (paper->size() < 2) return;
  SetNewPaperSizeName((*paper)[0]);
  // Only custom paper takes its width and height from the third and fourth values.
  if (newPaper_ == kCustomPaper && paper->size() >= 4) {
    newPPaperWidth_ = Device()->XToPx(QyStrToFloat((*paper)[2], true));
    newPPaperHeight_ = Device()->YToPy(QyStrToFloat((*paper)[3], true));
  }
  newOrientation_ = nocase::Equal((*paper)[1], "Landscape") ? poLandscape : poPortrait;
  newSlices_ = 1;
  // With the device open only the new-page values change, and the current page keeps its format.
  // With it closed they are copied to the current page at once.
  if (host_.DeviceOpen()) return;
  applying_ = true;
  paper_ = newPaper_, pPaperHeight_ = newPPaperHeight_, pPaperWidth_ = newPPaperWidth_;
  slices_ = newSlices_, orientation_ = newOrientation_;
  applying_ = false;
}

void TDocument::AssignDefaultMargins() {
  const auto margins = host_.UserPreference("DefaultMargins");
  // The order is left, top, right, bottom. Unlike the paper size, a missing or incomplete list
  // quietly keeps the margins as they are.
  if (!margins || margins->size() != 4) return;
  PLeftMargin = Device()->XToPx(QyStrToFloat((*margins)[0], true));
  PTopMargin = Device()->YToPy(QyStrToFloat((*margins)[1], true));
  PRightMargin = Device()->XToPx(QyStrToFloat((*margins)[2], true));
  PBottomMargin = Device()->YToPy(QyStrToFloat((*margins)[3], true));
}

}  // namespace qy
