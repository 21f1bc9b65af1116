/*
 * Decides where each flowing block goes, whether it needs a new page first, and how its settings
 * are read, inherited and saved. Print prepares the block and asks NeedsFeed; it then either
 * queues the page commands and leaves the block for a retry, or prints it and moves the printer's
 * current position. SetPrintBounds and LabelX place the next block from that shared position.
 * Several setters clear or switch related settings, so the order in which script values are
 * applied matters.
 */
#include "report/model/float_block.h"

#include <algorithm>
#include <array>
#include <optional>

#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/document.h"

namespace qy {

namespace {

// Nests a compactable block cannot take: its height is not known before it prints.
bool BottomOrMiddleNest(TNestMode mode) {
  switch (mode) {
    case nsRightBottom:
    case nsLeftBottom:
    case nsLeftMiddle:
    case nsRightMiddle:
    case nsMiddleBottom:
    case nsCenter:
    case nsVertMiddle:
    case nsBottom:
    case nsClient: return true;
    default: return false;
  }
}

// A label format: its paper size name, then the label's width and height,
// the sheet's left and top margins, the horizontal and vertical spacing
// between labels (document length units).
struct TLabelFormat {
  std::string paper;
  std::array<long double, 6> sizes{};
};

// Gives nothing unless there are exactly seven items and the last six are numbers. FitToLabel
// raises an error for that, while FindCurrentLabelID passes over the line.
std::optional<TLabelFormat> ParseLabelFormat(const std::string& value) {
  std::vector<std::string> items;
  // Empty items are kept, so "a,,b" gives three items and a trailing comma adds an empty one to
  // the count.
  for (std::size_t start = 0;;) {
    const std::size_t comma = value.find(',', start);
    items.push_back(
        Trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (items.size() != 7) return std::nullopt;
  TLabelFormat format{items[0], {}};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto size = TryQyStrToFloat(items[i + 1]);
    if (!size) return std::nullopt;
    format.sizes[i] = *size;
  }
  return format;
}

// The user's label formats, "name=value" lines.
std::vector<std::string> LabelFormats() {
  std::vector<std::string> formats;
  GetConfigValues(crUser, "Labels", formats, true, false);
  return formats;
}

}  // namespace

// The order must stay that of TPageFeedMode: ReadPageFeed casts the index of the word to the mode
// and SavePropsToScript looks the word up by mode. The words are script text, so a changed
// spelling would no longer match existing scripts.
const std::vector<std::string>& PageFeedWords() {
  static const std::vector<std::string> words{"Auto", "Allways", "AfterFirst", "OnFreeSpace"};
  return words;
}

TFloatBlock::TFloatBlock(const std::string& name, TBlockHost& host, TBlockKind kind)
    : TReportBlock(name, host, kind) {
  // While the base constructor runs, a virtual call cannot reach this class, so the bits of the
  // float-block properties are set here.
  TFloatBlock::ResetModelDrivenProperties();
}

namespace {

// The members a float block takes from a float-block model.
struct TFloatModelMember {
  TModelDrivenProperty property;
  std::int32_t TFloatBlock::*spacing;  // none for the two switches
};
// SetPSpacing finds a side's entry at side - 1, so the order must stay left, top, right, bottom.
constexpr TFloatModelMember kSpacingMembers[] = {{mdLeftSpacing, &TFloatBlock::LeftSpacing},
                                                 {mdTopSpacing, &TFloatBlock::TopSpacing},
                                                 {mdRightSpacing, &TFloatBlock::RightSpacing},
                                                 {mdBottomSpacing, &TFloatBlock::BottomSpacing}};

// Gives null both for no model and for a model that is not a float block; callers then treat the
// block as having nothing to follow.
const TFloatBlock* FloatModel(const TReportObject* model) {
  return dynamic_cast<const TFloatBlock*>(model);
}

}  // namespace

void TFloatBlock::ResetModelDrivenProperties() {
  TReportBlock::ResetModelDrivenProperties();
  for (const TFloatModelMember& m : kSpacingMembers) modelDriven_ |= ModelBit(m.property);
  modelDriven_ |= ModelBit(mdCompactable) | ModelBit(mdFitFieldsToBottom);
}

void TFloatBlock::SetModel(TReportObject* model) {
  // A spacing or switch written straight into the block since the former
  // model gave it its value is the block's own now: it leaves the model.
  if (const TFloatBlock* former = FloatModel(Model()); former && former != this) {
    // With 10 in the former model and 12 in the block, the spacing is excluded and stays 12 under
    // the new model.
    for (const TFloatModelMember& m : kSpacingMembers)
      if (this->*m.spacing != former->*m.spacing) ExcludeModelDrivenProperty(m.property);
    if (Compactable != former->Compactable) ExcludeModelDrivenProperty(mdCompactable);
    if (FitFieldsToBlock != former->FitFieldsToBlock)
      ExcludeModelDrivenProperty(mdFitFieldsToBottom);
  }
  // The comparison above needs Model() to be the former model, so the base class takes the new one
  // only after it.
  TReportBlock::SetModel(model);
  const TFloatBlock* m = FloatModel(model);
  if (!m || m == this) return;
  for (const TFloatModelMember& member : kSpacingMembers)
    if (IsModelDriven(member.property)) this->*member.spacing = m->*member.spacing;
  // A compactable model does not override a nest that forbids it: the block keeps its own flag and
  // no error is raised. A model that is not compactable is followed under every nest.
  if (IsModelDriven(mdCompactable) &&
      !(m->Compactable && PosMode == bpNested && BottomOrMiddleNest(Nest())))
    Compactable = m->Compactable;
  if (IsModelDriven(mdFitFieldsToBottom)) FitFieldsToBlock = m->FitFieldsToBlock;
}

void TFloatBlock::SetPSpacing(int side, std::int32_t pixels) {
  if (side < 1 || side > 4) return;
  const TFloatModelMember& member = kSpacingMembers[side - 1];
  this->*member.spacing = pixels;
  // Only a differing value changes the bit. Setting the model's own value again does not bring an
  // excluded property back to the model.
  if (const TFloatBlock* m = FloatModel(Model()); m && m->*member.spacing != pixels)
    ExcludeModelDrivenProperty(member.property);
}

void TFloatBlock::SetFitFieldsToBlock(bool on) {
  FitFieldsToBlock = on;
  if (const TFloatBlock* m = FloatModel(Model()); m && m->FitFieldsToBlock != on)
    ExcludeModelDrivenProperty(mdFitFieldsToBottom);
}

// The answer governs whether lack of room forces a feed, whether an upstream block is shifted up,
// and whether printing moves the position regardless of MovesCurrent.
bool TFloatBlock::Floating() const {
  switch (PosMode) {
    case bpStandard:
    case bpLabel:
    case bpSlave: return true;
    case bpNested: {
      const TNestMode n = Nest();
      return n == nsLeft || n == nsHorzMiddle || n == nsRight || n == nsTop || n == nsVertMiddle ||
             n == nsBottom;
    }
    default: return false;
  }
}

std::int32_t TFloatBlock::PSpacing(int side) const {
  switch (side) {
    case 1: return LeftSpacing;
    case 2: return TopSpacing;
    case 3: return RightSpacing;
    case 4: return BottomSpacing;
    default: return 0;
  }
}

void TFloatBlock::SetPosMode(TBlockPosMode mode) {
  PosMode = mode;
  // PosMode is already bpLabel here, and pfAuto is the one mode that SetPageFeedMode accepts
  // without turning a label back to bpStandard. The call also clears the free space, the reset and
  // the paper bin.
  if (mode == bpLabel) SetPageFeedMode(pfAuto);
  if (mode == bpSlave) SetWantMaxWidth(false);
}

void TFloatBlock::SetPageFeedMode(TPageFeedMode mode) {
  pageFeed_ = mode;
  // A label and an explicit feed exclude each other, and the one set last wins.
  if (mode != pfAuto && PosMode == bpLabel) PosMode = bpStandard;
  // Each mode keeps only the values that belong to it, so callers set the mode first and its free
  // space, reset or bin afterwards.
  if (mode != pfOnFreeSpace) FreeSpaceAfter = 0;
  if (mode == pfAuto || mode == pfOnFreeSpace) {
    PageFeedReset = false;
    PaperBin = 0;
  }
}

void TFloatBlock::SetPFreeSpaceAfter(std::int32_t pixels) {
  FreeSpaceAfter = pixels;
  // A nonzero space turns pfAuto into pfOnFreeSpace but leaves the other modes alone; zero does
  // not turn the feed back to pfAuto.
  if (pixels != 0 && pageFeed_ == pfAuto) pageFeed_ = pfOnFreeSpace;
}

void TFloatBlock::SetSkipMode(TSkipMode mode) {
  // Without a skip, the free space still decides the mode: 40 pixels give pfOnFreeSpace, 0 gives
  // pfAuto.
  if (mode == skNone) {
    const std::int32_t space = FreeSpaceAfter;
    SetPageFeedMode(space ? pfOnFreeSpace : pfAuto);
    FreeSpaceAfter = space;
    return;
  }
  SetPageFeedMode(pfAlways);
  PageFeedReset = mode == skReset;
}

void TFloatBlock::SetUpstream(bool on) {
  upstream_ = on;
  // An upstream block is placed by its bottom edge, so a top spacing would push it back down
  // towards the previous block. Switching upstream off does not restore the old spacing.
  if (on) SetPSpacing(2, 0);
}

void TFloatBlock::CheckCompactableNest(TNestMode mode) const {
  if (PosMode == bpNested && BottomOrMiddleNest(mode))
    RaiseError(Msg::CompactableNestConflict, Name());
}

void TFloatBlock::SetCompactable(bool flag) {
  // The check comes before the assignment, so a refused change leaves the flag as it was.
  if (flag) CheckCompactableNest(Nest());
  Compactable = flag;
  if (const TFloatBlock* m = FloatModel(Model()); m && m->Compactable != flag)
    ExcludeModelDrivenProperty(mdCompactable);
}

void TFloatBlock::SetNest(TNestMode mode) {
  // Unlike CheckCompactableNest, this does not look at PosMode: a compactable block is refused
  // such a nest even while it is placed in another way.
  if (Compactable && BottomOrMiddleNest(mode)) RaiseError(Msg::CompactableNestConflict, Name());
  TReportBlock::SetNest(mode);
}

// ----- Printing -------------------------------------------------------------------

bool TFloatBlock::NeedsFeed() {
  TBlockPrinter& p = Printer();
  const std::int32_t bottom = p.CurrentY + TopSpacing + PrintHeight;
  // With CurrentY 900, top spacing 10 and height 120, the bottom is 1030 and a limit of 1000
  // forces a feed; a bottom of exactly 1000 still fits. The test comes before the one for a used
  // page, so it also holds on a page without float blocks.
  if (Floating() && !upstream_ && bottom > p.MaxCurrentPy()) {
    p.PageStatus = psFirstFloatPrinted;  // the next "@NewPage" really starts a page
    return true;
  }
  // A page that has received nothing yet is not left for another one.
  const bool pageUsed = p.PageStatus == psFirstFloatPrinted;
  switch (pageFeed_) {
    case pfAlways: return pageUsed && !GetIsRepeated();
    // The first print stays on the current page, as PrintCount is still 0.
    case pfAfterFirst: return pageUsed && !GetIsRepeated() && PrintCount != 0;
    case pfOnFreeSpace:
      // The block may fit and still feed: a bottom at 900 with bottom spacing 10 and free space
      // 100 needs 1010, over a limit of 1000.
      return Floating() && !upstream_ && bottom + BottomSpacing + FreeSpaceAfter > p.MaxCurrentPy();
    default: return false;
  }
}

void TFloatBlock::QueueFeed() {
  TBlockPrinter& p = Printer();
  // Print turns this status into psRetry when it next runs.
  SetPrintStatus(psPageSkipped);
  if (Document().RepeatGroupHeaders) p.RepeatGroupHeaders();
  // The calls run from the last step to the first: the return to the context, then the new page,
  // then the end of the old page. Keep this order when adding a command.
  const std::string back = p.ReturnToContextCommand();
  if (!back.empty()) p.PrintBefore(back);
  // The bin is named only when it differs from the document's: PaperBin 3 with document bin 1
  // gives "@NewPage:3".
  p.PrintBefore(PaperBin == Document().Bin ? "@NewPage" : "@NewPage:" + std::to_string(PaperBin));
  p.PrintBefore("@EndOfPage");
  // In these two modes the numbering restarts even when the feed came from lack of room. In the
  // others a Reset read from a script has no effect here.
  if ((pageFeed_ == pfAlways || pageFeed_ == pfAfterFirst) && PageFeedReset)
    p.RestartPageNumbering = true;
}

void TFloatBlock::Print() {
  TBlockPrinter& p = Printer();
  if (p.GetPrintStatus() == psPageSkipped) SetPrintStatus(psRetry);
  // Taken before PreparePrint, so that a block put off to the next page begins its retry from the
  // position it had at first.
  const std::int32_t savedPX = PX, savedPY = PY();
  const bool prints = PreparePrint();
  // The designer draws the block alone: it never goes to another page.
  if (prints && p.GetPrintStatus() <= psEventDone && Kind != bkPageSkip &&
      !p.DrawingForDesigner() && NeedsFeed()) {
    PX = savedPX;
    SetPY(savedPY);
    QueueFeed();
    return;
  }
  // A block that does not print neither marks the page as used nor moves the position.
  if (!prints) return;
  TReportBlock::Print();
  p.PageStatus = psFirstFloatPrinted;
  if (Floating() || MovesCurrent) {
    p.CurrentX = PX + GetPWidth() + RightSpacing;
    // LastBlockHeight is what a following label takes off to get back to this row: top 200, height
    // 50 and bottom spacing 10 store 60 and move CurrentY to 260.
    p.LastBlockHeight = PrintHeight + BottomSpacing;
    p.CurrentY = PY() + p.LastBlockHeight;
    p.LastFloatBlock = this;
  }
}

std::int32_t TFloatBlock::LabelX(bool& joinsRow) const {
  TBlockPrinter& p = Printer();
  const TDocument& d = Document();
  const std::int32_t x = p.CurrentX + LeftSpacing;
  // The right spacing is not counted, so the last label of a row may reach the margin. From
  // CurrentX 300, left spacing 10 and width 200 end at 510, which joins the row if the limit is
  // 555; from 400 the end is 610 and a new row starts.
  joinsRow = x + GetPWidth() <= d.GetPWidth() - d.PRightMargin + p.LabelTolerance &&
             !p.DrawingForDesigner();
  return joinsRow ? x : d.PLeftMargin + LeftSpacing;
}

// Must stay in step with the label branch of SetPrintBounds and the position move in Print. It
// uses the designed height, since a label passed over has no printed one.
void TFloatBlock::AdvanceOverLabel() {
  TBlockPrinter& p = Printer();
  bool joinsRow = false;
  const std::int32_t x = LabelX(joinsRow);
  if (joinsRow) p.CurrentY -= p.LastBlockHeight + TopSpacing;
  const std::int32_t top = p.CurrentY + TopSpacing;
  p.CurrentX = x + GetPWidth() + RightSpacing;
  p.LastBlockHeight = GetPHeight() + BottomSpacing;
  p.CurrentY = top + p.LastBlockHeight;
}

void TFloatBlock::SetPrintBounds(bool placeX, bool placeY, bool placeFields) {
  TBlockPrinter& p = Printer();
  const bool design = p.DrawingForDesigner();
  if (placeX) PX = Document().PLeftMargin + LeftSpacing;
  if (placeY) SetPY(design ? p.CurrentY : p.CurrentY + TopSpacing);
  if (PosMode == bpLabel && placeX) {
    bool joinsRow = false;
    PX = LabelX(joinsRow);
    // Brings the label's top level with its row: CurrentY 260 less 60 and a top spacing of 5 is
    // 195, and adding the spacing below gives 200. This changes the printer's own position, so a
    // joining label must be placed once per print.
    if (joinsRow) p.CurrentY -= p.LastBlockHeight + TopSpacing;
    if (placeY) SetPY(p.CurrentY + TopSpacing);
  }
  if (PosMode == bpSlave) {
    // The slave copies the Detail block's place and width at each placing. If there is no float
    // Detail block, or it is this block, the standard place set above stands.
    if (auto* detail = dynamic_cast<TFloatBlock*>(Host().MainDetailBlock());
        detail && detail != this) {
      LeftSpacing = detail->LeftSpacing;
      PX = detail->PX;
      SetPWidth(detail->GetPWidth());
    }
  }
  if (PosMode == bpXY) {
    // An empty formula leaves the coordinate as it was set above.
    if (placeX && !XFormula.empty() && !design) SetX(p.EvaluateNumber(*this, XFormula));
    if (placeY && !YFormula.empty()) SetY(p.EvaluateNumber(*this, YFormula));
    UpdateForMaxWidth();
  }
  TReportBlock::SetPrintBounds(placeX, placeY, placeFields);
  // CurrentY 500 less last height 60, bottom spacing 10 and print height 40 gives 390. The block
  // then ends at 430, 10 above the previous one's top at 440, and Print sets CurrentY to 440, so
  // further upstream blocks stack upwards.
  if (upstream_ && Floating() && placeY && !design)
    SetPY(PY() - (p.LastBlockHeight + BottomSpacing + PrintHeight));
}

// ----- Script ---------------------------------------------------------------------

void TFloatBlock::BeginLoad(TScript& script) {
  // Because loading starts from false, SavePropsToScript needs to write the property only when it
  // is true.
  MovesCurrent = false;
  TReportBlock::BeginLoad(script);
}

void TFloatBlock::ReadSpacing(const TScript& script) {
  const int n = int(script.Segments.size());
  if (n < 1 || n > 8) RaiseError(Msg::UnknownParameter, "Spacing");
  TModelDevice& device = *Device();
  // A single value sets the left spacing alone. The given lengths are kept beside the pixels, and
  // SavePropsToScript uses the same objects to write them back.
  SetPSpacing(1, givenSpacing_[0].GiveX(device, script.SegmentAsFloat(0)));
  if (n == 1) return;
  SetPSpacing(2, givenSpacing_[1].GiveY(device, script.SegmentAsFloat(1)));
  SetPSpacing(3, givenSpacing_[2].GiveX(device, script.SegmentAsFloat(2)));
  SetPSpacing(4, givenSpacing_[3].GiveY(device, script.SegmentAsFloat(3)));
  // Stored without the change of feed mode that SetPFreeSpaceAfter makes. A HORIZFLOAT word after
  // it clears it again through SetPosMode.
  if (n >= 5) FreeSpaceAfter = givenFreeSpace_.GiveY(device, script.SegmentAsFloat(4));
  for (int i = 5; i < n; ++i) {
    const std::string& word = script.Segments[i];
    if (nocase::Equal(word, "HORIZFLOAT")) SetPosMode(bpLabel);
    else if (nocase::Equal(word, "COMPACTABLE")) SetCompactable(true);
    else if (nocase::Equal(word, "SLAVE")) SetPosMode(bpSlave);
  }
}

void TFloatBlock::ReadPageFeed(const TScript& script) {
  const TPageFeedMode mode = TPageFeedMode(script.SegmentItemIndex(0, PageFeedWords()));
  // Has to come before the rest is read, as it clears the reset and the bin for some modes and the
  // free space for others.
  SetPageFeedMode(mode);
  int next = 1;
  if (next < int(script.Segments.size()) && nocase::Equal(script.Segments[next], "Reset")) {
    PageFeedReset = true;
    ++next;
  }
  if (next >= int(script.Segments.size())) return;
  // The last value depends on the mode: a bin number after "AfterFirst", a length after
  // "OnFreeSpace". After "Auto" it is ignored.
  if (mode == pfAlways || mode == pfAfterFirst) PaperBin = script.SegmentAsInteger(next);
  else if (mode == pfOnFreeSpace)
    FreeSpaceAfter = givenFreeSpace_.GiveY(*Device(), script.SegmentAsFloat(next));
}

bool TFloatBlock::ReadStatement(TScript& script) {
  if (script.ParamIs({"X"})) {
    PosMode = bpXY;
    XFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"Y"})) {
    PosMode = bpXY;
    YFormula = script.SegmentAsString(0);
  } else if (script.ParamIs({"Spacing"})) {
    ReadSpacing(script);
  } else if (script.ParamIs({"SkipMode"})) {
    // skNone has no word, hence the 1: "Simple" at index 0 becomes skSimple and "Reset" at 1
    // becomes skReset.
    SetSkipMode(TSkipMode(1 + script.SegmentItemIndex(0, {"Simple", "Reset"})));
    if (script.Segments.size() > 1) PaperBin = script.SegmentAsInteger(1);
  } else if (script.ParamIs({"PageFeed"})) {
    ReadPageFeed(script);
  } else if (script.ParamIs({"MovesCurrent"})) {
    MovesCurrent = script.SegmentAsBoolean(0);
  } else if (script.ParamIs({"Label"})) {
    SetPosMode(bpLabel);
  } else if (script.ParamIs({"Slave"})) {
    SetPosMode(bpSlave);
  } else if (script.ParamIs({"Compactable"})) {
    SetCompactable(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"FitFieldsToBlock", "FieldsEven"})) {
    SetFitFieldsToBlock(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"Upstream", "FloatingUpwards"})) {
    SetUpstream(script.SegmentAsBoolean(0));
  } else if (script.ParamIs({"FreeSpaceAfter"})) {
    SetPFreeSpaceAfter(givenFreeSpace_.GiveY(*Device(), script.SegmentAsFloat(0)));
  } else {
    return TReportBlock::ReadStatement(script);
  }
  return true;
}

void TFloatBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                    bool saveWidth, bool saveHeight) const {
  TReportBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  TModelDevice& device = *Device();
  switch (PosMode) {
    case bpLabel: script.WriteBoolean("Label", true); break;
    case bpSlave:
      if (device.GetIoMode() != dvSaveToTOC) script.WriteBoolean("Slave", true);
      break;
    case bpXY:
      if (!XFormula.empty()) script.WriteDQString("X", XFormula);
      if (!YFormula.empty()) script.WriteDQString("Y", YFormula);
      break;
    case bpNested: script.WriteString("Nest", NestWords()[Nest()]); break;
    default: break;
  }
  // A floating block moves the position anyway, so the property says nothing there.
  if (!Floating() && MovesCurrent) script.WriteBoolean("MovesCurrent", true);
  if (pageFeed_ != pfAuto) {
    // Written in the order ReadPageFeed takes the values: mode, Reset, then free space or bin.
    script.WriteString("", PageFeedWords()[pageFeed_]);
    if (PageFeedReset) script.WriteString("", "Reset");
    if (pageFeed_ == pfOnFreeSpace)
      script.WriteInLengthUnits("", givenFreeSpace_.Y(device, FreeSpaceAfter));
    else if (PaperBin != 0) script.WriteInteger("", PaperBin);
    script.WriteParam("PageFeed");
  }
  if (upstream_) script.WriteBoolean(Below4() ? "FloatingUpwards" : "Upstream", true);
  // Written where they differ from a float-block model, else where they are set.
  const TFloatBlock* m = FloatModel(Model());
  // One differing side is enough to write all four, because ReadSpacing tells them apart by
  // position alone.
  const bool spaced = std::any_of(
      std::begin(kSpacingMembers), std::end(kSpacingMembers), [&](const TFloatModelMember& s) {
        return m ? this->*s.spacing != m->*s.spacing : this->*s.spacing != 0;
      });
  if (spaced) {
    script.WriteInLengthUnits("", givenSpacing_[0].X(device, LeftSpacing));
    script.WriteInLengthUnits("", givenSpacing_[1].Y(device, TopSpacing));
    script.WriteInLengthUnits("", givenSpacing_[2].X(device, RightSpacing));
    script.WriteInLengthUnits("Spacing", givenSpacing_[3].Y(device, BottomSpacing));
  }
  // With a model, false is written too when the model has true; otherwise the block would take the
  // model's flag on loading.
  if (m ? Compactable != m->Compactable : Compactable)
    script.WriteBoolean("Compactable", Compactable);
  if (m ? FitFieldsToBlock != m->FitFieldsToBlock : FitFieldsToBlock)
    script.WriteBoolean(Below4() ? "FieldsEven" : "FitFieldsToBlock", FitFieldsToBlock);
}

// ----- Label sheets -------------------------------------------------------------------

void TFloatBlock::FitToLabel(const std::string& name) {
  const auto format = ParseLabelFormat(ValueOf(LabelFormats(), name));
  // Both checks come before the first change, so a refused format leaves the block and the
  // document untouched.
  if (!format) RaiseError(Msg::BadLabelProperties, name);
  TDocument& d = Document();
  if (!nocase::Equal(format->paper, d.GetPaperSizeName()))
    RaiseError(Msg::LabelPaperMismatch, name);
  const TModelDevice& device = *Device();
  const auto& [width, height, left, top, across, down] = format->sizes;
  SetWidth(width);
  SetHeight(height);
  // The margins belong to the whole document, so fitting one block to a label also moves the other
  // blocks placed from them.
  d.PLeftMargin = device.XToPx(left);
  d.PTopMargin = device.YToPy(top);
  RightSpacing = device.XToPx(across);
  BottomSpacing = device.YToPy(down);
  // Makes the block a label, which also sets its page feed back to pfAuto.
  SetHorzFloat(true);
}

std::string TFloatBlock::FindCurrentLabelID() const {
  const TDocument& d = Document();
  const TModelDevice& device = *Device();
  for (const std::string& line : LabelFormats()) {
    const std::size_t equal = line.find('=');
    // Malformed lines are passed over, so one bad entry does not hide the formats after it.
    if (equal == std::string::npos) continue;
    const auto format = ParseLabelFormat(line.substr(equal + 1));
    if (!format) continue;
    const auto& [width, height, left, top, across, down] = format->sizes;
    // The sizes are compared in pixels, converted as FitToLabel does it, so rounding does not keep
    // a fitted block from matching its format. The left and top spacings are not part of a format
    // and are not compared.
    if (device.XToPx(width) == GetPWidth() && device.YToPy(height) == GetPHeight() &&
        device.XToPx(left) == d.PLeftMargin && device.YToPy(top) == d.PTopMargin &&
        device.XToPx(across) == RightSpacing && device.YToPy(down) == BottomSpacing)
      return line.substr(0, equal);
  }
  return {};
}

}  // namespace qy
