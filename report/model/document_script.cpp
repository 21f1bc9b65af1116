// The document's statements in the "RESOURCES" and "DOCUMENT" sections of
// the report script: reading in either spelling, writing in the spelling of
// the report's version.
#include <algorithm>
#include <cmath>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/document.h"

namespace qy {

namespace {

// Reads the document's statements into the document and the host's settings, and writes them back.
// BeginLoad resets the state, ReadStatement offers each statement to three readers in turn and
// then to the base class, and Validate completes the load by registering languages, rebuilding the
// effective resources and checking the paper. On writing, values given an empty name are gathered
// until a named write closes the statement, in the order the readers expect their segments.
// Defaults are often left out, so the values set by BeginLoad must agree with what SavePage omits.
// The helper here turns "dir/Base.v2.rpt" into "Base.v2".
std::string FileNamePrefix(std::string name) {
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name.erase(0, slash + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

void TDocument::BeginLoad(TScript&) {
  localColors_.clear();
  localFormats_.clear();
  // The glossary points to the own terms, so it is emptied before they are destroyed.
  glossary_.clear();
  ownTerms_.clear();
  // A sub-report must not reset the setting of the report that holds it.
  if (!host_.IsModel() && !host_.InSubReport()) host_.Settings().ShareFixedBlocks = false;
  // SavePage writes this one only when true and CheckMargins only when false, so a script without
  // them means these values. A new report starts with other defaults.
  RepeatGroupHeaders = false;
  CheckMargins = true;
  columns_ = 1;
  crosstab_ = false;
  // Marks the right as not stated; Validate then chooses it by whether the report is protected.
  Retouches = rtUnknown;
  host_.NonInheritedFixedBlocks().clear();
  // Leaves the effective lists with only basic and inherited entries before the first statement is
  // read.
  UpdateSharedResources();
}

TQyPersistent* TDocument::InitChild(TScript& script) {
  return script.RecordingErrors(
      [&]() -> TQyPersistent* {
        if (script.ParamIs({"Parameter"})) {
          const int type =
              script.Segments.size() > 1 ? script.SegmentItemIndex(1, DataTypeWords()) : -1;
          return host_.ParameterChild(script.SegmentAsString(0), type);
        }
        // The term is created when it does not exist yet, so the nested "Value" statement has an
        // object to fill.
        if (script.ParamIs({"Glossary"})) return &GlossaryTermByName(script.SegmentAsString(0));
        if (script.ParamIs({"View"})) return host_.ViewChild(script.SegmentAsString(0));
        return nullptr;
      },
      // The statements of a child that could not be made go to the object on top.
      [&] { return script.ObjectStack.back(); });
}

bool TDocument::ReadStatement(TScript& script) {
  // The first reader that knows the statement ends the search, so a name must be handled by one
  // reader only.
  if (ReadPageStatement(script) || ReadResourceStatement(script) || ReadSettingStatement(script))
    return true;
  return TReportObject::ReadStatement(script);
}

bool TDocument::ReadPageStatement(TScript& script) {
  // A sub-report printed inside the main document takes its page from there: its paper,
  // orientation and margins are recognised but not applied.
  const bool mainDocSub = host_.InMainDocumentSubReport();
  const auto margin = [&](std::int32_t& px, TGivenLength& given, bool vertical) {
    if (mainDocSub) return;
    const long double v = script.SegmentAsPositiveFloat(0);
    // Each length has its own slot in givenMargins_: 0 left, 1 top, 2 right, 3 bottom, 4 and 5 the
    // field margins. SavePage must use the same slots.
    px = vertical ? given.GiveY(*Device(), v) : given.GiveX(*Device(), v);
  };
  if (script.ParamIs({"Unit"})) {
    const int unit = script.SegmentItemIndex(0, {"Cm", "Inch"});
    if (!mainDocSub) SetLengthUnit(TLengthUnit(unit));
  } else if (script.ParamIs({"PaperSize"})) {
    if (!mainDocSub) {
      SetPaperSizeName(script.SegmentAsString(0));
      // A count of 0, which SavePage writes for a crosstab, becomes 1.
      if (script.Segments.size() > 1) SetPaperSliceCount(std::max(1, script.SegmentAsInteger(1)));
    }
    UpdateSharedResources();
  } else if (script.ParamIs({"Orientation"})) {
    const int o = script.SegmentItemIndex(0, {"Portrait", "Landscape"});
    if (!mainDocSub) SetOrientation(TPaperOrientation(o));
  } else if (script.ParamIs({"LeftMargin"})) {
    margin(PLeftMargin, givenMargins_[0], false);
  } else if (script.ParamIs({"RightMargin"})) {
    margin(PRightMargin, givenMargins_[2], false);
  } else if (script.ParamIs({"TopMargin", "UpperMargin"})) {
    margin(PTopMargin, givenMargins_[1], true);
  } else if (script.ParamIs({"BottomMargin", "LowerMargin"})) {
    margin(PBottomMargin, givenMargins_[3], true);
  } else if (script.ParamIs({"DefaultFieldMargins", "FieldMargin"})) {
    if (script.Segments.size() != 2)
      RaiseError(Msg::InvalidSyntax, script.ParamName + "=" + script.ParamValue);
    // Unlike the page margins, the field margins are taken in a sub-report inside the main
    // document too. The setters also move the fields still on the old default.
    SetPDefaultFieldLeftMargin(givenMargins_[4].GiveX(*Device(), script.SegmentAsPositiveFloat(0)));
    SetPDefaultFieldTopMargin(givenMargins_[5].GiveY(*Device(), script.SegmentAsPositiveFloat(1)));
  } else if (script.ParamIs({"Width", "Height"})) {
    if (mainDocSub) return true;
    // A size of its own is allowed only for custom paper, so PaperSize must come before Width and
    // Height.
    if (paper_ != kCustomPaper) RaiseError(Msg::UserPaperRequired, script.ParamName);
    const long double v = script.SegmentAsPositiveFloat(0);
    if (script.ParamIs({"Width"})) SetPaperWidth(v);
    else SetPaperHeight(v);
  } else if (script.ParamIs({"PrinterOptions"})) {
    ReadPrinterOptions(script);
  } else if (script.ParamIs({"BriskPrinter"})) {
    try {
      // The status is brought into 0 to 3 before the cast. A failure to set it gives a warning and
      // the load goes on.
      SetBriskPrinterStatus(TBriskPrinterStatus(std::clamp(script.SegmentAsInteger(0), 0, 3)));
    } catch (const ECorvalenError&) {
      MsgWarning(Msg::BriskPrinterFallback);
    }
  } else {
    return false;
  }
  return true;
}

void TDocument::ReadPrinterOptions(TScript& script) {
  FirstPageBin = script.SegmentAsInteger(0);
  Bin = script.SegmentAsInteger(1);
  // Such a sub-report chooses only its bins; colour and duplex stay those of the main document.
  if (host_.InMainDocumentSubReport()) return;
  // The script keeps the mode one lower than TColorMode: -1 is read as 0 and 1 as 2, and a larger
  // number is held at 2.
  SetColorMode(TColorMode(std::clamp(script.SegmentAsInteger(2) + 1, 0, 2)));
  Duplex = script.SegmentAsInteger(3);
  if (script.Version < "4.11") {
    // In scripts before 4.11 these values do not express a choice: SavePrinterOptions writes
    // duplex 0 as 1 there, so 1 is read back as 0, and colour as the current setting.
    if (colorMode_ == cmColor) colorMode_ = cmCurrentSetting;
    if (Duplex == 1) Duplex = 0;
  }
}

bool TDocument::ReadResourceStatement(TScript& script) {
  if (script.ParamIs({"Title", "SubTitle", "SubTitleHeader"})) {
    TLangString& text = script.ParamIs({"Title"}) ? Title : SubTitle;
    // The first segment is the language code and the second the text, so each translation has a
    // statement of its own.
    text.SetTranslation(script.SegmentAsString(0), script.SegmentAsMultilineString(1));
  } else if (script.ParamIs({"Languages"})) {
    for (const auto& code : script.Segments) RegisterReportLanguage(code);
  } else if (script.ParamIs({"Color"})) {
    const auto part = [&](int i) {
      // Parts outside the byte range are held at its ends: 300 gives 255 and -5 gives 0.
      return std::uint8_t(std::clamp(script.SegmentAsInteger(i), 0, 255));
    };
    // Only the own list changes here; Validate rebuilds the effective one.
    DefineColorInList(localColors_, script.SegmentAsString(0), RGB(part(1), part(2), part(3)));
  } else if (script.ParamIs({"Format"})) {
    const std::string name = script.SegmentAsString(0);
    const int type = script.SegmentItemIndex(1, DataTypeWords());
    // A format read again replaces the earlier one and goes to the end, whereas DefineFormat keeps
    // its place.
    std::erase_if(localFormats_,
                  [&](const TFormatEntry& f) { return nocase::Equal(f.name, name); });
    localFormats_.push_back({name, script.SegmentAsString(2), TDataType(type)});
  } else if (script.ParamIs({"Library"})) {
    ReadLibraries(script.ParamValue);
  } else if (script.ParamIs({"Model"})) {
    TDocumentSettings& s = host_.Settings();
    // A sub-report that shares the main report's model must not replace the model name.
    if (!(host_.InSubReport() && s.ShareModel))
      s.ModelName = FileNamePrefix(script.SegmentAsString(0));
    // The model is loaded when the component has none or a sub-report asks for its own. Otherwise
    // the component's model stays, whatever name the statement gives.
    if (host_.ComponentModelName().empty() || host_.InSubReport()) host_.LoadModel(s.ModelName);
    else host_.CheckModel(host_.ComponentModelName());
  } else if (script.ParamIs({"Document"})) {
    UnValidate();
  } else if (script.ParamIs({"Resources"})) {
    // the head of the resources section: nothing to set
  } else {
    return false;
  }
  return true;
}

bool TDocument::ReadSettingStatement(TScript& script) {
  TDocumentSettings& s = host_.Settings();
  // In a sub-report the default language, the printer and the sharing settings are ignored, since
  // Settings belongs to the component. The preview setting is still taken.
  const bool sub = host_.InSubReport();
  if (script.ParamIs({"DefaultLanguage"})) {
    if (!sub) s.DefaultLanguage = script.SegmentAsString(0);
  } else if (script.ParamIs({"Printer"})) {
    if (!sub) s.PrinterName = script.SegmentAsString(0);
  } else if (script.ParamIs({"ModelFixedBlocks"})) {
    const bool v = script.SegmentAsBoolean(0);
    // A sub-report sharing fixed blocks keeps the main report's choice.
    if (!(sub && s.ShareFixedBlocks)) s.ModelFixedBlocks = v;
  } else if (script.ParamIs({"ShareFixedBlocks", "SharesFixedBlocks"})) {
    const bool v = script.SegmentAsBoolean(0);
    if (!host_.IsModel() && !sub) s.ShareFixedBlocks = v;
  } else if (script.ParamIs({"ShareModel", "SharesModel"})) {
    const bool v = script.SegmentAsBoolean(0);
    if (!host_.IsModel() && !sub) s.ShareModel = v;
  } else if (script.ParamIs({"NumberOfPagesInPreview"})) {
    s.NumberOfPagesInPreview = script.SegmentAsBoolean(0);
  } else if (script.ParamIs({"RepeatGroupHeaders"})) {
    RepeatGroupHeaders = script.SegmentAsBoolean(0);
  } else if (script.ParamIs({"MaxGroupLength"})) {
    const std::int32_t v = script.SegmentAsInteger(0);
    // The field has 16 bits, so 65536 would otherwise be stored as 0.
    if (v < 0 || v > 65535) throw std::out_of_range("MaxGroupLength");
    MaxGroupLength = std::uint16_t(v);
  } else if (script.ParamIs({"Retouches"})) {
    // Brought into the range of TRetouchRight before the cast; rtUnknown is its upper end and is
    // settled in Validate.
    Retouches = TRetouchRight(std::clamp(script.SegmentAsInteger(0), 0, int(rtUnknown)));
  } else if (script.ParamIs({"Columns"})) {
    SetColumnCount(script.SegmentAsInteger(0));
  } else if (script.ParamIs({"CheckMargins"})) {
    CheckMargins = script.SegmentAsBoolean(0);
  } else if (script.ParamIs({"RunPassword"})) {
    // The password is unsigned but travels through the script as a signed number: -1 is read as
    // 4294967295, and SavePage writes it as -1 again.
    RunPassword = std::uint32_t(script.SegmentAsInteger(0));
  } else if (script.ParamIs({"NonInherited"})) {
    host_.NonInheritedFixedBlocks() = script.Segments;
  } else {
    return false;
  }
  return true;
}

void TDocument::Validate(TScript& script) {
  // Without a paper size the document is not ready, and nothing below runs, not even the base
  // class's validation.
  if (paper_ == 0) return;
  TQyPersistent::Validate(script);
  TLangManager& languages = host_.Languages();
  const std::string& defaultLanguage = host_.Settings().DefaultLanguage;
  // The default language must be among the report's languages even when the Languages statement
  // omits it.
  if (!defaultLanguage.empty() && languages.IndexOf(defaultLanguage) < 0)
    RegisterReportLanguage(defaultLanguage);
  // Ensures that a report declaring no language gets the user's.
  if (languages.Codes.empty()) RegisterReportLanguage(host_.UserLanguage());
  // The statements changed only the own lists, so the effective ones are built now, before the
  // viewer can be opened below.
  UpdateSharedResources();
  // Custom paper needs both Width and Height; a side of at most one pixel counts as not given.
  if (paper_ == kCustomPaper && (pPaperWidth_ <= 1 || pPaperHeight_ <= 1))
    RaiseError(Msg::UserPaperSizeRequired);
  // Stands after the paper check, so a report without a usable custom size raises its error before
  // the viewer is made. Sub-reports do not open one.
  if (Device()->GetIoMode() == dvLoad && !host_.InSubReport()) host_.OpenForMainReport();
  // Fixed blocks come from a model, so the setting is dropped when the component has none.
  if (host_.ComponentModelName().empty()) host_.Settings().ModelFixedBlocks = false;
  if (Retouches == rtUnknown) Retouches = IsProtected() ? rtNone : rtAll;
}

// ----- Writing ----------------------------------------------------------------

void TDocument::SaveResources(TScript& script) const {
  const TLangManager& languages = host_.Languages();
  if (!languages.Codes.empty()) script.WriteStrings("Languages", languages.Codes);
  // An entry named "?" stays in the list but is not written.
  for (const std::string& library : ownLibraries_)
    if (library != "?") script.WriteString("Library", library);
  for (const auto& term : ownTerms_) {
    script.WriteString("Glossary", term->Name);
    // The value goes one level deeper because the term object made by InitChild reads it; the
    // level must be put back for the next statement.
    script.SetLevel(2);
    script.WriteLangString("Value", term->Value);
    script.SetLevel(1);
  }
  for (const TFormatEntry& f : localFormats_) {
    // The two writes without a name and the named one below form one Format statement of name,
    // type and text.
    script.WriteString("", f.name);
    // Types above 7 are written with the word at index 7, which keeps the index within the list.
    script.WriteString("", DataTypeWords()[std::min<unsigned>(f.type, 7)]);
    script.WriteDQString("Format", f.text);
  }
  for (const auto& [name, color] : localColors_) {
    script.WriteString("", name);
    // TColor holds red in its lowest byte, so 0xC08040 is written as 64, 128, 192, the order in
    // which the Color statement is read.
    script.WriteInteger("", color & 0xFF);
    script.WriteInteger("", (color >> 8) & 0xFF);
    script.WriteInteger("Color", (color >> 16) & 0xFF);
  }
  // Parameters are left out when saving as a model, but views are written in both cases.
  if (Device()->GetIoMode() != dvSaveAsModel) host_.SaveParameters(script);
  host_.SaveViews(script);
}

void TDocument::SavePrinterOptions(TScript& script) const {
  if (!Below("4.11")) {
    // The statement is written only when some value differs from its default. Its four segments
    // must keep the order used by ReadPrinterOptions.
    if (FirstPageBin || Bin || colorMode_ != cmCurrentSetting || Duplex) {
      script.WriteInteger("", FirstPageBin);
      script.WriteInteger("", Bin);
      script.WriteInteger("", std::int32_t(colorMode_) - 1);
      script.WriteInteger("PrinterOptions", Duplex);
    }
  } else if (FirstPageBin || Bin || colorMode_ == cmMonochrome || Duplex) {
    script.WriteInteger("", FirstPageBin);
    script.WriteInteger("", Bin);
    // The older form has only 1 and 0 for colour. As 1 is read back as the current setting, the
    // test above writes the statement for monochrome but not for colour alone.
    script.WriteInteger("", GetWantColor() ? 1 : 0);
    // Duplex 0 is written as 1 in the older form, and the reader turns it back into 0.
    script.WriteInteger("PrinterOptions", std::max(1, Duplex));
  }
}

void TDocument::SavePage(TScript& script) const {
  const TDocumentSettings& s = host_.Settings();
  const bool asModel = Device()->GetIoMode() == dvSaveAsModel;
  // Reports below version 4 get the older statement names, and the readers accept both spellings.
  const bool v3 = Below("4");
  script.WriteInteger("Retouches", Retouches);
  if (RunPassword) script.WriteInteger("RunPassword", std::int32_t(RunPassword));
  script.WriteString("DefaultLanguage", s.DefaultLanguage);
  // A model is saved without titles, links to a model of its own, sharing settings or group header
  // repetition.
  if (!asModel) {
    for (const TLangString* text : {&Title, &SubTitle})
      for (const std::string& code : host_.Languages().Codes) {
        const std::string value = text->GetTranslation(code);
        // Languages without a translation get no statement.
        if (value.empty()) continue;
        script.WriteString("", code);
        script.WriteDQString(text == &Title ? "Title" : "SubTitle", EncodeMultiLineString(value));
      }
    // Settings that depend on a model are written only when the report names one.
    if (s.ModelFixedBlocks && !s.ModelName.empty()) {
      script.WriteBoolean("ModelFixedBlocks", true);
      script.WriteListToSingleParam("NonInherited", host_.NonInheritedFixedBlocks());
    }
    if (s.ShareModel && !s.ModelName.empty())
      script.WriteBoolean(v3 ? "SharesModel" : "ShareModel", true);
    if (!s.ModelName.empty()) script.WriteString("Model", s.ModelName);
    if (s.ShareFixedBlocks)
      script.WriteBoolean(v3 ? "SharesFixedBlocks" : "ShareFixedBlocks", true);
    if (RepeatGroupHeaders) script.WriteBoolean("RepeatGroupHeaders", true);
  }
  if (!s.PrinterName.empty()) script.WriteString("Printer", s.PrinterName);
  if (MaxGroupLength) script.WriteInteger("MaxGroupLength", MaxGroupLength);
  if (s.NumberOfPagesInPreview) script.WriteBoolean("NumberOfPagesInPreview", true);
  if (!CheckMargins) script.WriteBoolean("CheckMargins", false);
  if (orientation_ == poLandscape) script.WriteString("Orientation", "Landscape");
  // The paper name and the optional slice count wait for the WriteParam below, which closes them
  // as one PaperSize statement.
  script.WriteString("", GetPaperSizeName());
  // A crosstab writes 0 whatever slice count is stored.
  if (host_.CrosstabMode() || crosstab_) script.WriteInteger("", 0);
  else if (slices_ > 1) script.WriteInteger("", slices_);
  script.WriteParam("PaperSize");
  if (columns_ > 1) script.WriteInteger("Columns", columns_);
  SavePrinterOptions(script);
  if (brisk_ != tpEnabled) script.WriteInteger("BriskPrinter", brisk_);
  const TModelDevice& device = *Device();
  script.WriteInLengthUnits("LeftMargin", givenMargins_[0].X(device, PLeftMargin));
  script.WriteInLengthUnits("RightMargin", givenMargins_[2].X(device, PRightMargin));
  script.WriteInLengthUnits(v3 ? "UpperMargin" : "TopMargin",
                            givenMargins_[1].Y(device, PTopMargin));
  script.WriteInLengthUnits(v3 ? "LowerMargin" : "BottomMargin",
                            givenMargins_[3].Y(device, PBottomMargin));
  // An unset default of -1 is written as 0, since a negative length could not be read back as a
  // positive one.
  script.WriteInLengthUnits("", givenMargins_[4].X(device, std::max(0, pFieldLeft_)));
  script.WriteInLengthUnits(v3 ? "FieldMargin" : "DefaultFieldMargins",
                            givenMargins_[5].Y(device, std::max(0, pFieldTop_)));
  TReportObject::SavePropsToScript(script, nullptr, false, false);
}

void TDocument::SaveToScript(TScript& script) const {
  const bool v3 = Below("4");
  // The unit is written ahead of SavePage, so it is already known when the lengths are read back.
  const auto unit = [&] { script.WriteString("Unit", unit_ == utInch ? "Inch" : "Cm"); };
  script.SetLevel(0);
  // Below version 4 there is a single DOCUMENT section holding the unit, the resources and the
  // page. Later versions put the resources in a section of their own, and the unit then opens
  // DOCUMENT.
  script.WriteParam(v3 ? "DOCUMENT" : "RESOURCES");
  script.SetLevel(1);
  if (v3) unit();
  SaveResources(script);
  if (!v3) {
    script.SetLevel(0);
    script.WriteParam("DOCUMENT");
    script.SetLevel(1);
    unit();
  }
  SavePage(script);
  // Leaves the script at the top level for whatever is written next.
  script.SetLevel(0);
}

}  // namespace qy
