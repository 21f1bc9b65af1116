// The page and resource description of one report: length unit, paper,
// orientation, margins and printer options; the report's colours, formats,
// glossary terms, languages, titles and libraries; and a few run settings.
// Each output device owns one. It reads and writes the "RESOURCES" and
// "DOCUMENT" sections of the report script.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/datatypes.h"
#include "lib/dates.h"
#include "lib/formats.h"
#include "lib/lang_string.h"
#include "output/painter/painter.h"
#include "report/model/displayer.h"
#include "report/model/document_host.h"
#include "report/model/report_object.h"

namespace qy {

enum TLengthUnit : std::uint8_t { utCm, utInch };
using TPaperOrientation = TPrinterOrientation;  // the printer's orientation and colour mode
enum TBriskPrinterStatus : std::uint8_t { tpDisabled, tpEnabled, tpPreferred, tpExclusive };
enum TRetouchRight : std::uint8_t { rtNone, rtVisual, rtContent, rtAll, rtUnknown };

inline constexpr std::int32_t kCustomPaper = kUserPaperSize;

// A standard paper: its name and size in tenths of a millimetre, portrait.
struct TPaperDef {
  const char* name;
  std::int32_t width, height;
};
// The standard papers, index 0 holding code 1.
const std::vector<TPaperDef>& StandardPapers();

// A paper found by name: its code and size in centimetres.
struct TFoundPaper {
  std::int32_t code;
  long double widthCm, heightCm;
};
// "USER" (20 x 20 cm), "width;height" in hundredths of a centimetre, or a
// standard name (the first of that name); else 1003.
TFoundPaper FindPaperSize(const std::string& name);

// A named format: its text and the type of the values it formats.
struct TFormatEntry {
  std::string name, text;
  TDataType type = dtString;
};

class TGlossaryTerm : public TQyPersistent {
 public:
  TGlossaryTerm(std::string name, TLangManager* languages)
      : Name(std::move(name)), Value(languages) {}
  std::string Name;
  TLangString Value;
  bool AnalyseScriptParam(TScript& script) override;
};

class TDocument : public TReportObject {
 public:
  TDocument(TModelDevice* device, TDocumentHost& host);
  ~TDocument() override;

  TDocumentHost& Host() const { return host_; }

  // ----- Units
  TLengthUnit LengthUnit() const { return unit_; }
  long double InchesPerUnit() const { return inchesPerUnit_; }
  void SetLengthUnit(TLengthUnit unit);
  long double CmToUnit(long double cm) const { return unit_ == utInch ? cm / 2.54L : cm; }
  long double UnitToCm(long double v) const { return unit_ == utInch ? v * 2.54L : v; }
  std::string UnitFormat() const { return unit_ == utCm ? "0.0" : "0.00"; }

  // ----- Page setup
  std::int32_t PaperSize() const { return paper_; }
  std::int32_t PPaperWidth() const { return pPaperWidth_; }
  std::int32_t PPaperHeight() const { return pPaperHeight_; }
  TPaperOrientation Orientation() const { return orientation_; }
  std::int32_t PaperSliceCount() const { return slices_; }
  std::int32_t Bin = 0, FirstPageBin = 0, Duplex = 0;
  TColorMode ColorMode() const { return colorMode_; }
  bool GetWantColor() const { return colorMode_ != cmMonochrome; }

  long double GetPaperWidth() const { return Device()->PXToX(pPaperWidth_); }
  long double GetPaperHeight() const { return Device()->PYToY(pPaperHeight_); }
  void SetPaperWidth(long double units) { SetPPaperWidth(Device()->XToPx(units)); }
  void SetPaperHeight(long double units) { SetPPaperHeight(Device()->YToPy(units)); }
  void SetPPaperWidth(std::int32_t pixels);
  void SetPPaperHeight(std::int32_t pixels);
  std::string GetPaperSizeName() const;
  void SetPaperSize(std::int32_t code) { AssignPaperSize(code, 0, 0); }
  void SetPaperSizeName(const std::string& name);
  // Width and height in document units; 0 takes the paper's own size.
  void AssignPaperSize(std::int32_t code, long double width, long double height);
  void SetOrientation(TPaperOrientation orientation);
  void SetPaperSliceCount(std::int32_t count);
  void SetColorMode(TColorMode mode);
  // The page's number of columns, at least 1; the wizard's sheet thumbnail
  // draws the lines between them. Written as "Columns" only above 1, so a
  // single-column report's file is as before.
  std::int32_t ColumnCount() const { return columns_; }
  void SetColumnCount(std::int32_t count) { columns_ = std::max(1, count); }

  // The page in pixels, slices included (the pending page while new
  // dimensions are pending).
  std::int32_t GetPWidth() const override;
  std::int32_t GetPHeight() const override;
  // The page size is set through the paper: both raise 6.
  void SetPWidth(std::int32_t pixels) override;
  void SetPHeight(std::int32_t pixels) override;

  // The pending page setup, applied by ApplyNewDimensions.
  std::int32_t NewPaperSize() const { return newPaper_; }
  TPaperOrientation NewOrientation() const { return newOrientation_; }
  std::int32_t NewSliceCount() const { return newSlices_; }
  std::int32_t NewBin = 0;
  bool NewDimensionsPending = false;
  void SetNewPaperSize(std::int32_t code);
  void SetNewPaperSizeName(const std::string& name);
  void AssignNewPaperSize(std::int32_t code, std::int32_t pWidth, std::int32_t pHeight);
  void SetNewOrientation(TPaperOrientation o) { newOrientation_ = o; }
  void SetNewSliceCount(std::int32_t n) { newSlices_ = n; }
  std::int32_t GetNewPWidth() const;
  std::int32_t GetNewPHeight() const;
  void ApplyNewDimensions();

  // ----- Crosstab reports
  // A crosstab run lays its columns across as many sheets as they need:
  // the run marks the document and sets the number of sheets in force
  // itself while the device is open (the layout decides, not the user, so
  // it is not refused as too late), leaving the pending setup alone. A
  // marked document is written with no slice count of its own.
  bool Crosstab() const { return crosstab_; }
  void MarkAsCrosstab() { crosstab_ = true; }
  void SetCrosstabSheets(std::int32_t sheets) { slices_ = std::max(1, sheets); }

  // Margins in pixels; the unit forms convert through the device.
  std::int32_t PLeftMargin = 0, PTopMargin = 0, PRightMargin = 0, PBottomMargin = 0;
  std::int32_t PDefaultFieldLeftMargin() const { return pFieldLeft_; }
  std::int32_t PDefaultFieldTopMargin() const { return pFieldTop_; }
  // Fields whose margin is the default one follow the new default.
  void SetPDefaultFieldLeftMargin(std::int32_t pixels);
  void SetPDefaultFieldTopMargin(std::int32_t pixels);
  // Every field whose inner margin equals the current default takes the
  // given one (a negative value leaves that side alone).
  void UpdateFieldMargins(std::int32_t left, std::int32_t top);

  // ----- Run settings
  bool RepeatGroupHeaders = false;
  std::uint16_t MaxGroupLength = 0;
  bool CheckMargins = true;
  // The user's preferred paper ("DefaultPaperSize", which must exist: else
  // 2) and margins ("DefaultMargins"), as a new document takes them.
  void AssignDefaultPaperSize();
  void AssignDefaultMargins();
  TRetouchRight Retouches = rtUnknown;
  std::uint32_t RunPassword = 0;
  TBriskPrinterStatus BriskPrinterStatus() const { return brisk_; }
  // A status that needs the fast printer while none is installed: 1146.
  void SetBriskPrinterStatus(TBriskPrinterStatus status);

  // ----- The file the report was read from
  std::int32_t ScrambleFactor = 0;
  bool ProtectedAtLoad = false;
  std::string VersionComment;
  bool IsProtected() const { return ScrambleFactor != 0; }

  // ----- Colours: the basic ones, the model's, then the report's own
  const TNamedColors& Colors() const { return colors_; }
  const TNamedColors& LocalColors() const { return localColors_; }
  // An unknown name raises 33.
  TColor ColorByName(const std::string& name) const;
  std::optional<TColor> FindColor(const std::string& name) const;
  // The first name of that colour; "Black" when none.
  std::string ColorName(TColor color) const;
  int ColorIndex(const std::string& name) const;
  static void DefineColorInList(TNamedColors& list, const std::string& name, TColor color);
  void DefineColor(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Drops a colour of the report's own; the shared list follows at the next
  // UpdateSharedResources.
  void RemoveLocalColor(const std::string& name);

  // ----- Formats
  const std::vector<TFormatEntry>& Formats() const { return formats_; }
  const std::vector<TFormatEntry>& LocalFormats() const { return localFormats_; }
  void DefineFormat(const std::string& name, TDataType type, const std::string& text);
  void RenameFormat(const std::string& oldName, const std::string& newName);
  // Drops a format of the report's own; the shared list follows at the next
  // UpdateSharedResources.
  void RemoveLocalFormat(const std::string& name);
  // Follows ":name" and "[GLOSSARY]term" references; ten steps raise 1279.
  std::string RealFormat(const std::string& format) const;

  // ----- Glossary
  TGlossaryTerm* FindGlossaryTerm(const std::string& name) const;
  // Creates the term in the report when it has none of that name.
  TGlossaryTerm& GlossaryTermByName(const std::string& name);
  std::string GlossaryTermValue(const std::string& name);
  const std::vector<std::unique_ptr<TGlossaryTerm>>& OwnGlossaryTerms() const { return ownTerms_; }
  // Drops a term of the report's own and rebuilds what the report sees.
  void RemoveGlossaryTerm(const std::string& name);

  // ----- Languages, titles and libraries
  void RegisterReportLanguage(const std::string& code) { host_.Languages().AddLanguage(code); }
  TLangString Title, SubTitle;
  // The title in the current language, else the report's file name.
  std::string GetTitle() const;
  const std::vector<std::string>& OwnLibraries() const { return ownLibraries_; }
  // Records a library of the report's own (oldName empty: a new one) or
  // gives a recorded one another name; nothing is loaded.
  void RecordLibrary(const std::string& oldName, const std::string& newName);
  // Takes a library off the report's own list (a loaded one stays loaded).
  void ForgetLibrary(const std::string& name);

  // ----- Dates in the report's own names
  // The month and day names of the glossary terms "LongMonthNames",
  // "ShortMonthNames", "LongDayNames" and "ShortDayNames", split at ";":
  // 38 names, or none when the terms do not give 38.
  void LoadDateFormatConsts();
  const std::vector<std::string>& DateNames() const { return dateNames_; }
  // The user's format settings with the report's date names when it has
  // them: what the report's dates are formatted with, report by report.
  TFormatSettings DateFormats() const;
  // A date in a date or period ("[...") format, with the report's names.
  std::string FormatEnhancedDate(const std::string& format, TDateTime date) const;

  // ----- New reports and resolution changes
  // The settings of a new report, from the user's preferences.
  void AssignDefaults();
  // Scales every pixel value of the page setup to the new resolution, then
  // gives it to the device; nothing when the device already has it.
  void SetResolution(std::int32_t horizontal, std::int32_t vertical);

  // ----- Function libraries and their displayers
  // The libraries the report sees (the environment's, its model's, its
  // own) and their displayers, sorted by name.
  const std::vector<TFunctionLibrary*>& Libraries() const { return libraries_; }
  const std::vector<std::unique_ptr<TDisplayer>>& Displayers() const { return displayers_; }
  TDisplayer* FindDisplayer(const std::string& name) const;
  // A library not yet included, with its displayers; a displayer whose
  // description is refused is reported and left out.
  void IncludeLibrary(TFunctionLibrary& library);
  // The names of the displayers for values of that data type.
  std::vector<std::string> DisplayDisplayers(TDataType type) const;

  // Rebuilds the colours, formats and glossary the report sees from its
  // model's and its own.
  void UpdateSharedResources();
  void SetModelName(const std::string& name) override;
  // Copies the page setup (not the slice count) of another document.
  void AssignPageSetup(const TDocument& other);

  void BeginLoad(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  void Validate(TScript& script) override;
  void SaveToScript(TScript& script) const override;
  void CheckMinimumWidth() override {}

 protected:
  bool ReadStatement(TScript& script) override;

 private:
  bool ReadPageStatement(TScript& script);
  bool ReadResourceStatement(TScript& script);
  bool ReadSettingStatement(TScript& script);
  void ReadPrinterOptions(TScript& script);
  void ReadLibraries(const std::string& value);
  void SaveResources(TScript& script) const;
  void SavePage(TScript& script) const;
  void SavePrinterOptions(TScript& script) const;
  bool Below(const char* version) const;
  // Page-setup changes are refused (1315) once an open device's document
  // is validated; before validation they are mirrored into the pending setup.
  void CheckTooLate(const char* property) const;
  bool Mirrors() const { return !Validated && !applying_; }
  std::int32_t SlicedWidth(std::int32_t width, std::int32_t height, TPaperOrientation o,
                           std::int32_t slices) const;

  TDocumentHost& host_;
  TLengthUnit unit_ = utCm;
  long double inchesPerUnit_ = 1 / 2.54L;
  std::int32_t paper_ = 0, pPaperWidth_ = 0, pPaperHeight_ = 0, slices_ = 1, columns_ = 1;
  TPaperOrientation orientation_ = poPortrait;
  TColorMode colorMode_ = cmCurrentSetting;
  std::int32_t newPaper_ = 0, newPPaperWidth_ = 0, newPPaperHeight_ = 0, newSlices_ = 1;
  TPaperOrientation newOrientation_ = poPortrait;
  std::int32_t pFieldLeft_ = -1, pFieldTop_ = -1;
  // The margins as read: left, top, right, bottom, then the default field
  // margins left and top.
  TGivenLength givenMargins_[6];
  TBriskPrinterStatus brisk_ = tpEnabled;
  bool applying_ = false;
  bool crosstab_ = false;
  TNamedColors colors_, localColors_;
  std::vector<TFormatEntry> formats_, localFormats_;
  std::vector<std::unique_ptr<TGlossaryTerm>> ownTerms_;
  std::vector<TGlossaryTerm*> glossary_;
  std::vector<std::string> ownLibraries_;
  std::vector<std::unique_ptr<TGlossaryTerm>> inheritedTerms_;  // the model's, on our languages
  std::vector<std::string> dateNames_;                          // 38 or none
  std::vector<TFunctionLibrary*> libraries_;                    // not owned
  std::vector<std::unique_ptr<TDisplayer>> displayers_;
  void IncludeLibraries();
};

// The script words of the data types, "String" to "None".
const std::vector<std::string>& DataTypeWords();

}  // namespace qy
