// A field's statements: the "Field" statement that declares it and its
// property statements, read in either spelling and written in the spelling
// of the report's version.
#include <algorithm>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"

namespace qy {

namespace {

// A word's position in the list is the value of its enumerator: the reader casts the index found
// by SegmentItemIndex to TAnchorSide, and WritePosition indexes the list with AnchorSide. "Right"
// at position 2 thus stands for the value 2 both ways. The order has to follow the enumeration, as
// it does in the alignment and hyperlink lists below.
const std::vector<std::string>& AnchorSideWords() {
  static const std::vector<std::string> words{"Left", "Top", "Right", "Bottom"};
  return words;
}
const std::vector<std::string>& AnchorAlignmentWords() {
  static const std::vector<std::string> words{"LeftOrTop", "Middle", "RightOrBottom"};
  return words;
}
const std::vector<std::string>& FieldAlignmentWords() {
  static const std::vector<std::string> words{"Left", "Right", "Center"};
  return words;
}
const std::vector<std::string>& VertAlignmentWords() {
  static const std::vector<std::string> words{"Top", "Bottom", "Center"};
  return words;
}
const std::vector<std::string>& HyperlinkKindWords() {
  static const std::vector<std::string> words{"Internet", "Report", "View", "Program", "File"};
  return words;
}
// Positions are bit numbers here: Compactable is bit 0 and Distinct bit 2, so a "Style" statement
// with both words gives 1 + 4 = 5. WriteSwitches walks the same six bits, so a word added here
// needs its loop bound raised as well.
const std::vector<std::string>& FieldStyleWords() {
  static const std::vector<std::string> words{"Compactable", "Extendable", "Distinct",
                                              "Invisible",   "BarCode",    "HiddenAtDesignTime"};
  return words;
}

[[noreturn]] void RaiseBadParameter(const TScript& script) {
  RaiseError(Msg::UnknownParameter, script.ParamName);
}

// The start of the text is cut to the length of the prefix and compared without regard to case, so
// "FTP:x" matches "ftp:". A text shorter than a prefix yields a shorter piece and does not match,
// which makes an empty text false.
bool StartsWithInternetProtocol(const std::string& text) {
  for (const char* p : {"http:", "https:", "ftp:", "mailto:", "its:"})
    if (nocase::Equal(text.substr(0, std::string(p).size()), p)) return true;
  return false;
}

}  // namespace

// ----- Reading ----------------------------------------------------------------

bool TReportField::ReadStatement(TScript& script) {
  TakeAwaitedModel(&script);
  // A reader that does not know the keyword returns false, which hands the statement to the next
  // one; the first true ends the chain. The base class comes last, so a keyword handled here takes
  // precedence over the base's handling of it.
  return ReadPositionStatement(script) || ReadLookStatement(script) || ReadLinkStatement(script) ||
         TReportElement::ReadStatement(script);
}

bool TReportField::ReadPositionStatement(TScript& script) {
  const TDeviceIoMode io = Device()->GetIoMode();
  // The base class parses the number; only the mode is set here. Either coordinate cancels an
  // earlier anchor, nesting or isolation, which is why WritePosition puts coordinates ahead of the
  // statement that sets another mode.
  if (script.ParamIs({"X"}) || script.ParamIs({"Y"})) {
    PosMode = pmFree;
    return TReportElement::ReadStatement(script);
  }
  if (script.ParamIs({"Link", "Anchor"})) {
    PosMode = pmAnchored;
    const std::size_t n = script.Segments.size();
    // Two segments give the side and the base field, four add the alignment and the length. These
    // last two come only as a pair, so three segments are refused.
    if (n != 2 && n != 4) RaiseBadParameter(script);
    const auto side = TAnchorSide(script.SegmentItemIndex(0, AnchorSideWords()));
    std::string baseName = script.SegmentAsString(1);
    // While pasting, the base is looked up under a prefixed name, so a field of the block that
    // bears the plain name is not taken for it.
    if (io == dvPaste) baseName = "@%$#_" + baseName;
    TReportField* base = FieldOf(block_.FindField(baseName));
    // An unknown base is no error: the field becomes free, and true reports the statement as
    // handled. Since a copy carries X and Y ahead of the anchor, a field pasted without its base
    // still has coordinates to stand on.
    if (!base) {
      PosMode = pmFree;
      return true;
    }
    SetAnchor(base, side);
    if (n == 4) {
      AnchorAlignment = TAnchorAlignment(script.SegmentItemIndex(2, AnchorAlignmentWords()));
      const long double length = script.SegmentAsFloat(3);
      // The length runs vertically for a top or bottom anchor and horizontally for the other
      // sides, and each axis has its own conversion. WritePosition chooses the axis by the same
      // test; the two must agree for a length to survive saving and reading.
      AnchorLength = side == asTop || side == asBottom ? givenAnchor_.GiveY(*Device(), length)
                                                       : givenAnchor_.GiveX(*Device(), length);
    }
  } else if (script.ParamIs({"Masters"})) {
    const std::size_t n = script.Segments.size();
    if (n != 2 && n != 4) RaiseBadParameter(script);
    TReportBlock* detail = Host().MainDetailBlock();
    TReportField* m1 = detail ? FieldOf(detail->FindField(script.SegmentAsString(0))) : nullptr;
    TReportField* m2 = detail ? FieldOf(detail->FindField(script.SegmentAsString(1))) : nullptr;
    // Both masters must be found in the main detail block; without such a block both are null.
    // Otherwise the field gets a width of 2 cm, and outside import and paste the first missing
    // name is reported: segment 1 when only the second master is unknown, else segment 0. Import
    // and paste carry on and still read the levels.
    if (m1 && m2) {
      SetMasters(m1, m2);
    } else {
      SetWidth(block_.Document().CmToUnit(2));
      if (io != dvImport && io != dvPaste)
        RaiseError(Msg::UnknownReportField, script.SegmentAsString(m1 ? 1 : 0));
    }
    if (n == 4) FirstLevel = script.SegmentAsInteger(2), LastLevel = script.SegmentAsInteger(3);
  } else if (script.ParamIs({"Nest"})) {
    SetNest(TNestMode(script.SegmentItemIndex(0, NestWords())));
  } else if (script.ParamIs({"Isolated"})) {
    PosMode = pmIsolated;
  } else if (script.ParamIs({"Margins"})) {
    if (script.Segments.size() != 2) RaiseBadParameter(script);
    LeftMargin = givenMargins_[0].GiveX(*Device(), script.SegmentAsFloat(0));
    TopMargin = givenMargins_[1].GiveY(*Device(), script.SegmentAsFloat(1));
  } else if (script.ParamIs({"GroupLevel"})) {
    const std::int32_t level = script.SegmentAsInteger(0);
    // The clamp keeps the value inside a byte and off 255, which SavePropsToScript does not write:
    // 300 becomes 254 and -1 becomes 0. Import and paste parse the number but leave the field's
    // level alone.
    if (io != dvImport && io != dvPaste) SetGroupLevel(std::uint8_t(std::clamp(level, 0, 254)));
  } else {
    return false;
  }
  return true;
}

bool TReportField::ReadLookStatement(TScript& script) {
  if (script.ParamIs({"Alignment"})) {
    SetAlignment(TFieldAlignment(script.SegmentItemIndex(0, FieldAlignmentWords())));
  } else if (script.ParamIs({"VertAlignment"})) {
    SetVertAlignment(TVertAlignment(script.SegmentItemIndex(0, VertAlignmentWords())));
  } else if (script.ParamIs({"Format"})) {
    SetFormat(script.SegmentAsString(0));
  } else if (script.ParamIs({"Style"})) {
    // The statement replaces the whole style, so a field already hidden by a "Visible" formula of
    // "0" must have its invisible bit put back first. WriteSwitches leaves that bit out of
    // "Style", and SavePropsToScript writes "Visible" earlier for this reason to hold on reading.
    TFieldStyles s = VisibleFormula == "0" ? TFieldStyles(1u << fsInvisible) : 0;
    for (int i = 0; i < int(script.Segments.size()); ++i)
      s |= TFieldStyles(1u << script.SegmentItemIndex(i, FieldStyleWords()));
    SetStyle(s);
  } else if (script.ParamIs({"FontAngle", "TextAngle"})) {
    SetFontAngle(script.SegmentAsInteger(0));
  } else if (script.ParamIs({"Compactable"})) {
    SetCompactable(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"Extendable"})) {
    SetExtendable(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"DistinctValues"})) {
    SetWantDistinctValues(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"Displayer"})) {
    SetDisplayerName(script.SegmentAsString(0));
  } else if (script.ParamIs({"HiddenAtDesignTime"})) {
    SetHiddenAtDesignTime(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"Visible"})) {
    const std::string v = script.SegmentAsString(0);
    // A single character is a plain switch, where "1" shows the field and any other character
    // hides it. Longer text is kept as a formula to be evaluated, and so is an empty one.
    if (v.size() == 1) SetVisible(v == "1");
    else VisibleFormula = v;
  } else if (script.ParamIs({"Description"})) {
    Description.SetTranslation(script.SegmentAsString(0), script.SegmentAsString(1));
  } else if (script.ParamIs({"ModelFormula"})) {
    ModelFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"Formula"})) {
    // Only formula and auto-increment fields take a formula, so the calculation mode must be known
    // before this statement arrives. Elsewhere it is an error, except when pasting into a graphic
    // block, where the text is dropped silently.
    if (calc_ == cmFormula || calc_ == cmAutoInc) Formula = script.SegmentAsString(0);
    else if (!(Device()->GetIoMode() == dvPaste && block_.Kind == bkGraphic))
      RaiseError(Msg::UnexpectedFormula, Name());
  } else if (script.ParamIs({"Value"})) {
    SetTranslation(script.SegmentAsString(0), script.SegmentAsMultilineString(1));
    // A translated text turns a field declared as program-supplied into a constant, so that the
    // text just read becomes its source. Other source kinds stay as declared.
    if (source_ == srProg) SetSourceKind(srConst);
  } else {
    return false;
  }
  return true;
}

bool TReportField::ReadLinkStatement(TScript& script) {
  if (script.ParamIs({"Interactive"})) {
    // This has to be read before the filter and subtitle statements, which are dropped while the
    // field is not interactive. WriteHyperlinks keeps that order.
    SetInteractive(true);
    InteractiveFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"HyperlinkKind"})) {
    HyperlinkKind = THyperlinkKind(script.SegmentItemIndex(0, HyperlinkKindWords()));
  } else if (script.ParamIs({"Hyperlink", "InteractiveLinkReport", "JumpReport"})) {
    SetHyperlink(script.SegmentAsString(0));
  } else if (script.ParamIs({"HyperlinkFilter", "InteractiveLinkFilter", "JumpFilter"})) {
    // Kept only on an interactive field, whose link formulas exist.
    if (interactive_) HyperlinkFilter = script.SegmentAsString(0);
  } else if (script.ParamIs({"HyperlinkSubTitle", "InteractiveLinkSubTitle", "JumpSubTitle"})) {
    if (interactive_) HyperlinkSubTitle = script.SegmentAsString(0);
  } else {
    return false;
  }
  return true;
}

void TReportField::Validate(TScript& script) {
  TakeAwaitedModel(nullptr);
  // A field that was given no height gets one line of its own font plus the margins; a field
  // without a source may stay at zero.
  if (GetPHeight() == 0 && source_ != srNone) SetPHeight(DefaultPHeight());
  // Scripts before version 4 are written without a "HyperlinkKind" statement, so the kind is
  // derived from the link itself: "mailto:x" is an Internet link, while a text without a known
  // protocol names a report.
  if (script.Version < "4" && !Hyperlink.empty())
    HyperlinkKind = StartsWithInternetProtocol(Hyperlink) ? lkInternet : lkReport;
  if (script.Version < "4.1" && displayMode_ != dmStandard) LeftMargin = TopMargin = 0;
  TQyPersistent::Validate(script);
}

// ----- Writing ----------------------------------------------------------------

void TReportField::WriteFieldStatement(TScript& script) const {
  const TDeviceIoMode io = Device()->GetIoMode();
  TSourceKind kind = source_;
  // The source is declared as it can be read back: a calculated field without a calculation mode
  // becomes program-supplied. So does a data, mirror or computed field saved as a model, which
  // drops its database name or calculation.
  if (kind == srCalc && calc_ == cmNone) kind = srProg;
  if (io == dvSaveAsModel &&
      (kind == srData || kind == srMirror || IsLiveCalcField() || IsPrecalcField()))
    kind = srProg;
  const TDataType type = GetDataType();
  script.WriteString("", io == dvCopy ? block_.Name() + "." + Name() : Name());
  // The cap keeps the index within the word list: a declared type above 7 is written with the word
  // for 7.
  script.WriteString("", DataTypeWords()[std::min<unsigned>(DeclaredDataType(), 7)]);
  script.WriteString("", SourceKindWords()[io == dvSaveToTOC ? srConst : kind]);
  // In a saved table of contents any field counts as a constant, whatever its source, because the
  // copy holds results. Numbers and dates go into the declaration here; a text follows in the
  // "Value" statement of TReportStringField.
  switch (io == dvSaveToTOC ? srConst : kind) {
    case srData: script.WriteString("", DbFieldName); break;
    case srConst:
      if (type != dtString && type != dtMemo && type != dtImage) {
        script.WriteDQString("", GetAsString());
      } else if (io != dvSaveToTOC && !HasConstantTranslations()) {
        // A text given once for every language (a picture's file name) has
        // no "Value" statement: it stays in the declaration it was read from.
        const std::string text = GetAsString();
        if (!text.empty()) script.WriteDQString("", text);
      }
      break;
    case srCalc:
      script.WriteString("", CalcModeWords()[calc_]);
      if ((IsLiveCalcField() || IsPrecalcField()) && calc_ != cmAutoInc) {
        // Segments are told apart by position, so a missing base field is written as an empty name
        // to keep the reset level in its place.
        script.WriteString("", BaseField ? BaseField->Name() : std::string());
        script.WriteInteger("", ResetLevel);
      }
      break;
    case srMirror: {
      // The split is at the first dot: "A.B.C" gives "A" and "B.C". Without a dot the whole name
      // is the first segment and the second is empty, so the declaration keeps its number of
      // segments.
      const std::size_t dot = DbFieldName.find('.');
      script.WriteString("", DbFieldName.substr(0, dot));
      script.WriteString("",
                         dot == std::string::npos ? std::string() : DbFieldName.substr(dot + 1));
      break;
    }
    default: break;
  }
  script.WriteParam("Field");
}

void TReportField::SaveToScript(TScript& script) const {
  script.SetLevel(2);
  WriteFieldStatement(script);
  // Properties belong one level below the declaration; level 2 is set again afterwards so that the
  // next field starts at the right depth.
  script.SetLevel(3);
  SavePropsToScript(script, &block_, false, false);
  script.SetLevel(2);
}

void TReportField::WritePosition(TScript& script) const {
  const TDeviceIoMode io = Device()->GetIoMode();
  const bool copy = io == dvCopy;
  const auto x = [&] { script.WriteInLengthUnits("X", GetX()); };
  const auto y = [&] { script.WriteInLengthUnits("Y", GetY()); };
  const auto width = [&] {
    // A field that wants the maximum width gets no "Width" statement, since a fixed number would
    // stand in for a width that is worked out.
    if (!WantMaxWidth()) script.WriteInLengthUnits("Width", NominalWidth());
  };
  switch (PosMode) {
    case pmAnchored:
      // An anchored field takes its place from its base, so coordinates are written only for a
      // copy, as a fallback when the base is not found on pasting. They must precede the anchor:
      // read after it, they would set the field free again.
      if (copy && PX) x();
      if (copy && PY()) y();
      width();
      script.WriteString("", AnchorSideWords()[AnchorSide]);
      script.WriteString("", AnchorBase ? AnchorBase->Name() : std::string());
      // Both extra segments are written as soon as either differs from its default, because the
      // reader accepts two or four segments but not three.
      if (AnchorAlignment != alLeftOrTop || AnchorLength != 0) {
        script.WriteString("", AnchorAlignmentWords()[AnchorAlignment]);
        const bool vertical = AnchorSide == asTop || AnchorSide == asBottom;
        script.WriteInLengthUnits("", vertical ? givenAnchor_.Y(*Device(), AnchorLength)
                                               : givenAnchor_.X(*Device(), AnchorLength));
      }
      script.WriteParam(Below("4") ? "Link" : "Anchor");
      break;
    case pmSlave:
      // A first level of 0 or more means the field is placed by levels, and its Y is then left out
      // except in a copy. A table of contents keeps the plain position and width and names no
      // masters.
      if (PY() && (FirstLevel < 0 || copy)) y();
      if (io == dvSaveToTOC) {
        x(), width();
        break;
      }
      if (copy) x(), width();
      script.WriteString("", Master1 ? Master1->Name() : std::string());
      script.WriteString("", Master2 ? Master2->Name() : std::string());
      if (FirstLevel >= 0 || LastLevel >= 0) {
        script.WriteInteger("", FirstLevel);
        script.WriteInteger("", LastLevel);
      }
      script.WriteParam("Masters");
      break;
    case pmNested: {
      const TNestMode n = Nest();
      // Nesting fixes the field along one axis only, so the coordinate of the other axis is what
      // has to be saved.
      if (n == nsTop || n == nsVertMiddle || n == nsBottom) x();
      if (n == nsLeft || n == nsHorzMiddle || n == nsRight) y();
      width();
      script.WriteString("Nest", NestWords()[n]);
      break;
    }
    default:
      if (PX) x();
      if (PY()) y();
      width();
      if (PosMode == pmIsolated) script.WriteInteger("Isolated", 1);
  }
}

void TReportField::WriteSwitches(TScript& script, const TReportField* m) const {
  if (Below("4")) {
    // Visibility has its own "Visible" statement, so its bit is masked on both sides; otherwise a
    // hidden field would seem to differ in style from its model.
    TFieldStyles s = GetStyle() & ~TFieldStyles(1u << fsInvisible);
    const TFieldStyles ms = m ? m->GetStyle() & ~TFieldStyles(1u << fsInvisible) : 0;
    if (m ? s != ms : s != 0) {
      for (int i = 0; i < 6; ++i)
        if (s & (1u << i)) script.WriteString("", FieldStyleWords()[i]);
      script.WriteParam("Style");
    }
    return;
  }
  const auto flag = [&](const char* name, bool value, bool modelValue) {
    // With a model, a switch is written when it differs, even if it is false: a field that is not
    // extendable under an extendable model needs the explicit false. Without a model only true is
    // written.
    if (m ? value != modelValue : value) script.WriteBoolean(name, value);
  };
  flag("Compactable", Compactable, m && m->Compactable);
  flag("Extendable", extendable_, m && m->extendable_);
  if (displayMode_ == dmStandard) flag("DistinctValues", distinct_, m && m->distinct_);
  flag("HiddenAtDesignTime", hidden_, m && m->hidden_);
  if (m ? m->displayerName_ != displayerName_ : displayMode_ != dmStandard)
    script.WriteString("Displayer", displayerName_);
}

void TReportField::WriteHyperlinks(TScript& script) const {
  if (!interactive_) return;
  script.WriteDQString("Interactive", InteractiveFormula);
  if (!Below("4")) {
    script.WriteString("HyperlinkKind", HyperlinkKindWords()[HyperlinkKind]);
    script.WriteDQString("Hyperlink", Hyperlink);
    if (!HyperlinkFilter.empty()) script.WriteDQString("HyperlinkFilter", HyperlinkFilter);
    if (!HyperlinkSubTitle.empty()) script.WriteDQString("HyperlinkSubTitle", HyperlinkSubTitle);
  } else {
    // The older spelling has no statement for the link kind; Validate works it out again from the
    // link text.
    script.WriteDQString("InteractiveLinkReport", Hyperlink);
    if (!HyperlinkFilter.empty()) script.WriteDQString("InteractiveLinkFilter", HyperlinkFilter);
    if (!HyperlinkSubTitle.empty())
      script.WriteDQString("InteractiveLinkSubTitle", HyperlinkSubTitle);
  }
}

void TReportField::SavePropsToScript(TScript& script, const TReportObject*, bool, bool) const {
  const TDeviceIoMode io = Device()->GetIoMode();
  for (const auto& [code, text] : Description.Values()) {
    script.WriteString("", code);
    script.WriteStrings("Description", {text});
  }
  // A model formula takes the place of a fixed model name, so only one of them is written. A name
  // equal to the block's is omitted, and a name that is written comes ahead of the fonts and
  // colors, which are read as deviations from the model.
  if (!ModelFormula.empty()) {
    script.WriteDQString("ModelFormula", ModelFormula);
  } else if (io != dvSaveAsModel && !nocase::Equal(ModelName(), block_.ModelName())) {
    script.WriteString("Model", ModelName());
  }
  if ((calc_ == cmFormula || calc_ == cmAutoInc) && io != dvSaveToTOC)
    script.WriteDQString("Formula", Formula);
  WritePosition(script);
  // The height is left out for a field placed by levels. The width is passed as false because
  // WritePosition has already dealt with it.
  const bool byLevels = PosMode == pmSlave && FirstLevel >= 0;
  TReportElement::SavePropsToScript(script, &block_, false, !byLevels);
  if (block_.Kind == bkGraphic) {
    // A chart's marks show its value fields' format: it is all they keep.
    if (!format_.empty()) script.WriteDQString("Format", format_);
    return;
  }
  // The pointer is null both without a model and when the model is not a field; the comparisons
  // below then fall back to fixed defaults.
  const auto* m = dynamic_cast<const TReportField*>(Model());
  if (m ? m->fontAngle_ != fontAngle_ : fontAngle_ != 0)
    script.WriteInteger(Below("4") ? "TextAngle" : "FontAngle", fontAngle_);
  if (VisibleFormula != "1") script.WriteDQString("Visible", VisibleFormula);
  if (GroupLevel != 0 && GroupLevel != 255 && io != dvSaveAsModel && io != dvSaveToTOC)
    script.WriteInteger("GroupLevel", GroupLevel);
  const TDocument& doc = block_.Document();
  // Margins are compared with the document's defaults, not with the model's. A negative default
  // counts as 0, so a field with margin 0 is not written under a default of -1.
  if (!Below("4") && (GetDataType() == dtImage || displayMode_ != dmStandard ||
                      LeftMargin != std::max(0, doc.PDefaultFieldLeftMargin()) ||
                      TopMargin != std::max(0, doc.PDefaultFieldTopMargin()))) {
    script.WriteInLengthUnits("", givenMargins_[0].X(*Device(), LeftMargin));
    script.WriteInLengthUnits("Margins", givenMargins_[1].Y(*Device(), TopMargin));
  }
  WriteSwitches(script, m);
  // A format or alignment equal to the model's counts as inherited only when the data types agree;
  // with different types it is written even if equal.
  const bool sameType = m && m->GetDataType() == GetDataType();
  if (m ? (!sameType || m->format_ != format_) : !format_.empty())
    script.WriteDQString("Format", format_);
  if (displayMode_ == dmStandard) {
    if (m ? (!sameType || m->alignment_ != alignment_) : alignment_ != DefaultAlignment())
      script.WriteString("Alignment", FieldAlignmentWords()[alignment_]);
    if (m ? m->vertAlignment_ != vertAlignment_ : vertAlignment_ != vaTop)
      script.WriteString("VertAlignment", VertAlignmentWords()[vertAlignment_]);
  }
  WriteHyperlinks(script);
}

// ----- Text fields --------------------------------------------------------------

void TReportStringField::SetTranslation(const std::string& language, const std::string& text) {
  values_.SetTranslation(language, text);
}

void TReportStringField::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                           bool saveWidth, bool saveHeight) const {
  TReportField::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (Device()->GetIoMode() == dvSaveToTOC) {
    // The saved copy holds the text as printed, in the current language.
    TLangString printed(values_.Manager());
    // Without a language manager the text is filed under an empty language code.
    printed.SetTranslation(values_.Manager() ? values_.Manager()->CurrentLanguage : std::string(),
                           GetAsString());
    script.WriteMultilineLangString("Value", printed);
  } else if (SourceKind() == srConst) {
    script.WriteMultilineLangString("Value", values_);
  }
}

}  // namespace qy
