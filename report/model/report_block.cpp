/*
 * Turns script statements into a report's bands and their fields, lets them be renamed, reordered,
 * retyped or deleted, and writes them back as statements. A block registers itself in its host's
 * block list when built and leaves it when destroyed; renaming and field replacement walk that
 * shared list to keep the other blocks in step. While reading, ReadStatement takes the block's own
 * properties and InitChild makes an owned field from a "Field" statement through the host.
 * SaveToScript is the way back. The device's I/O mode changes how declarations, name clashes and
 * model names are handled, and the report version picks older or current keywords.
 */
#include "report/model/report_block.h"

#include <algorithm>
#include <cctype>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_field.h"

namespace qy {

// ReadStatement casts a word's index straight to TNestMode, so the order here must stay that of
// the enumeration.
const std::vector<std::string>& NestWords() {
  static const std::vector<std::string> words{
      "LeftTop",     "RightTop",     "RightBottom", "LeftBottom", "LeftMiddle", "MiddleTop",
      "RightMiddle", "MiddleBottom", "Left",        "HorzMiddle", "Right",      "Center",
      "Top",         "VertMiddle",   "Bottom",      "Client"};
  return words;
}

// Used both ways: the index read is cast to TImageDisplayMode, and the mode indexes this list on
// saving. Reordering it would change the meaning of existing scripts.
const std::vector<std::string>& ImageDisplayModeWords() {
  static const std::vector<std::string> words{"SmartStretch", "FullStretch", "Direct", "Mosaic"};
  return words;
}

// Compares without regard to case. "GroupHeader2" gives bkGroupHeader with level 2, while
// "GroupHeader0" gives bkReportHeader with level 0. "GroupHeader" without digits, or followed by
// anything but digits, is a user block. groupLevel is written just for names with a valid level,
// so the caller must preset it.
TBlockKind BlockKindOfName(const std::string& name, int* groupLevel) {
  static const char* const kNames[] = {"BACKGROUND",          "COLHEADER",       "DETAIL",
                                       "FIRSTPAGEBACKGROUND", "FIRSTPAGEFOOTER", "FIRSTPAGEHEADER",
                                       "PAGEFOOTER",          "PAGEHEADER",      "PAGESKIP"};
  const std::string upper = AsciiUpperCase(name);
  // The index is cast to the kind, so kNames has to follow the first nine enumerators of
  // TBlockKind.
  for (int i = 0; i < 9; ++i)
    if (upper == kNames[i]) return TBlockKind(i);
  for (const auto& [prefix, kind, top] :
       {std::tuple{"GROUPFOOTER", bkGroupFooter, bkReportFooter},
        std::tuple{"GROUPHEADER", bkGroupHeader, bkReportHeader}}) {
    const std::string p = prefix;
    if (upper.size() <= p.size() || upper.compare(0, p.size(), p) != 0) continue;
    const std::string digits = upper.substr(p.size());
    // At most three digits are accepted, which also keeps std::stoi within range;
    // "GroupFooter1000" ends up as a user block.
    if (digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) continue;
    const int level = std::stoi(digits);
    if (groupLevel) *groupLevel = level;
    return level == 0 ? top : kind;
  }
  return bkUser;
}

// Both name checks come before Register, so a refused name leaves nothing in the block list. The
// block starts at the document's margins and fills the width between them: a page of 1000 pixels
// with side margins of 50 gives PX 50 and a width of 900.
TReportBlock::TReportBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TReportElement(name, host.Document()), Kind(kind), host_(host) {
  if (host.BlockList().FindBlock(name)) RaiseError(Msg::DuplicateBlockName, name);
  CheckNoChars(name, ".;:@\\/+");
  const TDocument& doc = host.Document();
  PX = doc.PLeftMargin;
  SetPY(doc.PTopMargin);
  SetPWidth(doc.GetPWidth() - doc.PRightMargin - PX);
  host.BlockList().Register(*this);
}

// The fields are freed while the block is still registered. The queue entry is then removed by
// name, which the base class still holds at this point.
TReportBlock::~TReportBlock() {
  Clear();
  host_.BlockList().Unregister(*this);
  host_.RemoveFromQueue(Name());
}

TDocument& TReportBlock::Document() const { return host_.Document(); }

TReportElement* TReportBlock::FindField(const std::string& name) const {
  for (const auto& f : fields_)
    if (nocase::Equal(f->Name(), name)) return f.get();
  return nullptr;
}

TReportElement& TReportBlock::FieldByName(const std::string& name) const {
  TReportElement* field = FindField(name);
  if (!field) RaiseError(Msg::UnknownReportField, name);
  return *field;
}

// The index must be valid. The field's Delete is not called here, unlike in DeleteField.
void TReportBlock::RemoveField(int index) { fields_.erase(fields_.begin() + index); }

// `to` is the final index, because the field is taken out before it is put back: moving 1 to 3 in
// A B C D E gives A C D B E. An index out of range, or equal ones, changes nothing.
void TReportBlock::MoveField(int from, int to) {
  if (from < 0 || from >= FieldCount() || to < 0 || to >= FieldCount() || from == to) return;
  auto field = std::move(fields_[from]);
  fields_.erase(fields_.begin() + from);
  fields_.insert(fields_.begin() + to, std::move(field));
}

// The look is carried over by writing the old field's statements to memory and replaying them on
// the new field. Until the swap the old field stays in place, so a failure in creating the new one
// leaves the block as it was. The reference passed in dangles once the method returns; callers go
// on with the answer.
TReportField& TReportBlock::ChangeFieldType(TReportField& field, TDataType type) {
  const auto it = std::find_if(fields_.begin(), fields_.end(),
                               [&field](const auto& f) { return f.get() == &field; });
  if (it == fields_.end()) RaiseError(Msg::InternalError, "TReportBlock.ChangeFieldType");
  // The design properties travel as the field's own statements, so that a
  // kind reading fewer of them simply leaves the others out.
  TMemScript saved(smCreate);
  field.SavePropsToScript(saved, this, false, false);
  TFieldDeclaration d;
  // The old field still holds its name, so the new one is created under a free one: "Total"
  // becomes "Total1" if that is not taken. The real name is given after the swap.
  d.name = DefaultFieldName(field.Name());
  d.dataType = type;
  d.source = Kind == bkGraphic ? srMirror : srConst;
  std::unique_ptr<TReportElement> created = host_.CreateField(*this, d);
  auto& replacement = dynamic_cast<TReportField&>(*created);
  TMemScript read(smRead);
  for (const std::string& line : saved.Lines) {
    read.Line = line;
    read.DecodeParam();
    try {
      replacement.AnalyseScriptParam(read);
    } catch (const std::exception&) {
      // A statement the new kind refuses is left out.
    }
  }
  // The fields anchored to this one stay anchored to it.
  replacement.AnchoredFields = field.AnchoredFields;
  const std::string name = field.Name();
  // Keeps the old field alive to the end of the method, since the notifications below still pass
  // its address to blocks and fields.
  std::unique_ptr<TReportElement> old = std::move(*it);
  *it = std::move(created);
  replacement.SetName(name);
  TReportBlockList& blocks = host_.BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) {
    TReportBlock& block = blocks.Blocks(b);
    block.NotifyFieldChange(&field, &replacement);
    // The replacement is skipped: it is the new field itself and has no reference to exchange.
    for (int i = 0; i < block.FieldCount(); ++i)
      if (auto* f = dynamic_cast<TReportField*>(&block.Fields(i)); f && f != &replacement)
        f->NotifyFieldChange(&field, &replacement);
  }
  return replacement;
}

void TReportBlock::AddField(std::unique_ptr<TReportElement> field) {
  fields_.push_back(std::move(field));
}

// A field that is not in this block is ignored. If Delete raises, the erase is not reached and the
// field stays.
void TReportBlock::DeleteField(TReportElement& field) {
  const auto it = std::find_if(fields_.begin(), fields_.end(),
                               [&field](const auto& f) { return f.get() == &field; });
  if (it == fields_.end()) return;
  field.Delete();  // the block's other fields let go of it first
  fields_.erase(it);
}

void TReportBlock::Clear() {
  while (!fields_.empty()) fields_.pop_back();  // last first
}

// A base ending in digits is always renumbered from 1: "Total7" gives "Total1" if free, even when
// "Total7" is free too. A base without digits is kept if nobody has it. An empty base starts from
// "Field", and one of digits alone, such as "123", gives "Field1" or the next free number.
std::string TReportBlock::DefaultFieldName(const std::string& base) const {
  std::string stem = base.empty() ? "Field" : base;
  const std::size_t end = stem.find_last_not_of("0123456789");
  const bool hadDigits = end + 1 != stem.size();
  stem.erase(end == std::string::npos ? 0 : end + 1);
  if (stem.empty()) stem = "Field";
  if (!hadDigits && !FindField(stem)) return stem;
  for (int n = 1;; ++n)
    if (!FindField(stem + std::to_string(n))) return stem + std::to_string(n);
}

int TReportBlock::Index() const { return host_.BlockList().IndexOf(*this); }

std::string TReportBlock::GetDescription() const { return LangStr(Msg::FirstBlockKindName + Kind); }

void TReportBlock::SetDescription(const std::string&) {
  if (!host_.DesignMode()) RaiseError(Msg::ReadOnlyProperty, Name());
}

// An empty formula means visible. A text starting with "(" is evaluated by the host; anything else
// is read as a constant, and one that is no boolean hides the block.
bool TReportBlock::GetVisible() const {
  const std::string& f = VisibleFormula;
  if (f.empty()) return true;
  if (f.front() != '(') return TryQyStrToBool(f).value_or(false);
  return host_.EvaluateBoolean(*this, f);
}

void TReportBlock::SetName(const std::string& name) {
  // A change of case alone skips the duplicate check, which would otherwise find this very block.
  if (nocase::Equal(name, Name())) {
    SetNameValue(name);
    return;
  }
  TReportBlockList& list = host_.BlockList();
  if (list.FindBlock(name)) RaiseError(Msg::DuplicateBlockName, name);
  CheckNoChars(name, ".;:@\\/+");
  // Must run before SetNameValue, since the formulas are compared with the old name. The
  // comparison is exact and covers the whole text, so an expression in parentheses that mentions
  // the block is left alone.
  for (int i = 0; i < list.BlockCount(); ++i) {
    TReportBlock& other = list.Blocks(i);
    if (other.PrintBeforeFormula == Name()) other.PrintBeforeFormula = name;
    if (other.PrintAfterFormula == Name()) other.PrintAfterFormula = name;
  }
  SetNameValue(name);
  list.Renamed();
}

// Giving a nest mode also switches the block to nested positioning, so reading a "Nest" statement
// does both.
void TReportBlock::SetNest(TNestMode mode) {
  TReportElement::SetNest(mode);
  PosMode = bpNested;
}

void TReportBlock::SetModified(bool flag) { Device()->SetModified(flag); }

bool TReportBlock::CanResizeHorizontally() const {
  if (PosMode != bpNested || !WantMaxWidth()) return true;
  const TNestMode n = Nest();
  return !(n == nsLeftTop || n == nsLeftBottom || n == nsLeftMiddle || n == nsLeft);
}

bool TReportBlock::CanResizeVertically() const {
  return !(PosMode == bpNested && Nest() == nsClient);
}

std::int32_t TReportBlock::CanvasPX() const {
  std::int32_t left, top, right, bottom;
  Document().Host().PNonPrintableMargins(left, top, right, bottom);
  return PX - left;
}

std::int32_t TReportBlock::CanvasPY() const {
  if (Device()->GetDesignOptions() & DesignBit(dsPosition)) return 0;
  std::int32_t left, top, right, bottom;
  Document().Host().PNonPrintableMargins(left, top, right, bottom);
  return PY() - top;
}

// Has to give the same values as CanvasPX and CanvasPY, including the vertical 0 under the
// dsPosition design option; change the three together.
page::TPoint TReportBlock::CanvasPos() const {
  const bool position = Device()->GetDesignOptions() & DesignBit(dsPosition);
  std::int32_t left, top, right, bottom;
  Document().Host().PNonPrintableMargins(left, top, right, bottom);
  return {PX - left, position ? 0 : PY() - top};
}

// ----- Script -----------------------------------------------------------------

bool TReportBlock::ReadStatement(TScript& script) {
  if (script.ParamIs({"InsertBefore", "PrintBefore"})) {
    PrintBeforeFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"InsertAfter", "PrintAfter", "NextBlock"})) {
    PrintAfterFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"Visible"})) {
    VisibleFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"ColorGradientMargins", "ColorGradationMargins"})) {
    ColorGradientTopMargin = script.SegmentAsFloat(0);
    ColorGradientBottomMargin = script.SegmentAsFloat(1);
  } else if (script.ParamIs({"Nest"})) {
    SetNest(TNestMode(script.SegmentItemIndex(0, NestWords())));
  } else if (script.ParamIs({"Continuity", "GrantsContinuity"})) {
    GrantsContinuity = script.SegmentAsBoolean(0);
  } else if (script.ParamIs({"LevelHeight"})) {
    LevelHeight = givenLevelHeight_.GiveY(*Device(), script.SegmentAsFloat(0));
  } else if (script.ParamIs({"Image"})) {
    ImageName = script.SegmentAsString(0);
  } else if (script.ParamIs({"ImageDisplayMode"})) {
    ImageDisplayMode = TImageDisplayMode(script.SegmentItemIndex(0, ImageDisplayModeWords()));
  } else if (script.ParamIs({"ImagePosMode"})) {
    // the older words: Stretched, Centered, Mosaic
    static const TImageDisplayMode kModes[] = {dsSmartStretch, dsDirect, dsMosaic};
    ImageDisplayMode = kModes[script.SegmentItemIndex(0, {"Stretched", "Centered", "Mosaic"})];
  } else {
    return TReportElement::ReadStatement(script);
  }
  return true;
}

TFieldDeclaration TReportBlock::ReadFieldDeclaration(const TScript& script) const {
  TFieldDeclaration d;
  d.name = script.SegmentAsString(0);
  d.dataType = TDataType(script.SegmentItemIndex(1, DataTypeWords()));
  d.source = TSourceKind(script.SegmentItemIndex(2, SourceKindWords()));
  int next = 3;
  // A calculated field has one more segment, its mode, which shifts the texts: they are segments 4
  // and 5 there, and 3 and 4 for the other sources.
  if (d.source == srCalc) d.calcMode = TCalcMode(script.SegmentItemIndex(next++, CalcModeWords()));
  d.sourceText = script.SegmentAsPossibleString(next);
  d.secondText = script.SegmentAsPossibleString(next + 1);
  d.fromScript = true;
  const TDeviceIoMode mode = Device()->GetIoMode();
  if (mode == dvPaste) {
    const std::size_t dot = d.name.find('.');
    // A pasted name may carry its block's name; what precedes the first dot is dropped, so
    // "Detail.Total" keeps "Total" before the prefix is added.
    if (dot != std::string::npos) d.name.erase(0, dot + 1);
    d.name = "@%$#_" + d.name;
  } else if (mode == dvImport && (d.source == srData || d.source == srMirror)) {
    // An import does not keep links to data or to mirrored fields; the field becomes a constant
    // while its texts stay as read.
    d.source = srConst;
  }
  return d;
}

TQyPersistent* TReportBlock::InitChild(TScript& script) {
  if (!script.ParamIs({"Field"})) return nullptr;
  return script.RecordingErrors(
      [&]() -> TQyPersistent* {
        TFieldDeclaration d = ReadFieldDeclaration(script);
        if (FindField(d.name)) {
          // A clash is an error in a report being read; a pasted field takes a free name.
          const TDeviceIoMode mode = Device()->GetIoMode();
          if (mode == dvLoad || mode == dvLoadScript || mode == dvImport)
            RaiseError(Msg::DuplicateFieldName, d.name);
          d.name = DefaultFieldName(d.name);
        }
        AddField(host_.CreateField(*this, d));
        // The pointer stays valid as more fields are added, because the vector owns the fields
        // through unique_ptr and moves just the pointers.
        return fields_.back().get();
      },
      // The statements of a field that could not be made go to the object on top.
      [&] { return script.ObjectStack.back(); });
}

void TReportBlock::Validate(TScript& script) {
  TQyPersistent::Validate(script);
  // A height still 0 here was not given by a statement, or was given as 0, and takes the default.
  if (GetPHeight() == 0) SetPHeight(DefaultPHeight());
}

void TReportBlock::SavePropsToScript(TScript& script, const TReportObject*, bool, bool) const {
  if (!ModelName().empty() && Device()->GetIoMode() != dvSaveAsModel)
    script.WriteString("Model", ModelName());
  TReportElement::SavePropsToScript(script, &Document(), !WantMaxWidth(), true);
  const bool v3 = Below4();
  if (!PrintBeforeFormula.empty())
    script.WriteDQString(v3 ? "PrintBefore" : "InsertBefore", PrintBeforeFormula);
  if (!PrintAfterFormula.empty())
    script.WriteDQString(v3 ? "PrintAfter" : "InsertAfter", PrintAfterFormula);
  if (VisibleFormula != "1") script.WriteDQString("Visible", VisibleFormula);
  if (GrantsContinuity) script.WriteBoolean(v3 ? "GrantsContinuity" : "Continuity", true);
  if (LevelHeight)
    script.WriteInLengthUnits("LevelHeight", givenLevelHeight_.Y(*Device(), LevelHeight));
  if (ColorGradientTopMargin != 0 || ColorGradientBottomMargin != 0) {
    // An empty keyword adds a segment to the statement that the next named write completes, so top
    // comes before bottom, the order ReadStatement expects.
    script.WriteInLengthUnits("", ColorGradientTopMargin);
    script.WriteInLengthUnits(v3 ? "ColorGradationMargins" : "ColorGradientMargins",
                              ColorGradientBottomMargin);
  }
  if (Image()) {
    script.WriteString("Image", ImageName);
    if (v3) {
      // Indexed by the current mode. Both stretch modes share the older word "Stretched", so
      // FullStretch saved this way reads back as SmartStretch.
      static const char* const kOld[] = {"Stretched", "Stretched", "Centered", "Mosaic"};
      script.WriteString("ImagePosMode", kOld[ImageDisplayMode]);
    } else {
      script.WriteString("ImageDisplayMode", ImageDisplayModeWords()[ImageDisplayMode]);
    }
  }
}

bool TReportBlock::BelongsToModel() const { return host_.InheritedFromModel(*this); }

void TReportBlock::SetModelName(const std::string& name) {
  // Taken before the base class overwrites it; the fields below are compared with the former name.
  const std::string former = ModelName();
  TReportElement::SetModelName(name);
  SetModel(name.empty() ? nullptr : host_.ModelBlock(name));
  for (const auto& element : fields_) {
    TReportField* field = element->AsField();
    if (!field) continue;
    // A field following the former model moves with the block, which includes fields without a
    // model when the block had none. The others are given their own name again, which repeats
    // their lookup.
    if (name.empty() || nocase::Equal(field->ModelName(), former)) field->SetModelName(name);
    else field->SetModelName(field->ModelName());
  }
}

void TReportBlock::ApplyModel() {
  SetModel(ModelName().empty() ? nullptr : host_.ModelBlock(ModelName()));
  for (const auto& element : fields_)
    if (TReportField* field = element->AsField()) field->SetModelName(field->ModelName());
}

// The name and kind words are segments closed by the "Block" keyword at level 1; properties and
// fields go to level 2. The level is set again before each field because saving one may change it,
// and is left at 1 for the next block.
void TReportBlock::SaveToScript(TScript& script) const {
  script.SetLevel(1);
  script.WriteString("", Name());
  for (const std::string& word : BlockStatementKind()) script.WriteString("", word);
  script.WriteParam("Block");
  script.SetLevel(2);
  SavePropsToScript(script, nullptr, false, false);
  for (const auto& field : fields_) {
    script.SetLevel(2);
    field->SaveToScript(script);
  }
  script.SetLevel(1);
}

}  // namespace qy
