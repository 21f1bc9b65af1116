/*
 * Gives the bands of a list their own behaviour on top of the float block: detail rows, column
 * headers, page skips and groups. Much of it lays out crosstabs: CheckCrosstab checks and measures
 * the detail row and sets the number of sheets, CheckFieldPos works out where each field starts,
 * and PreparePrint puts the fields there before a row prints. The block printer is the shared
 * state, holding the crosstab mode, the column count and the last block printed. Each reader tries
 * its own keywords before the base class, and each writer lets the base class write first and
 * leaves out default values.
 */
#include "report/model/list_blocks.h"

#include <algorithm>
#include <stdexcept>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

bool ListKeyIs(const TScript& script, const char* word) {
  return nocase::Equal(script.ParamName, word);
}

}  // namespace

// ----- Detail ---------------------------------------------------------------------

void TDetailBlock::SetAutoLoop(bool on) { autoLoop_ = on && !Host().HasData(); }

void TDetailBlock::SetStartLabel(std::int32_t n) {
  // Zero is accepted for every block and switches the start label off. Another value needs a label
  // block with nothing upstream; otherwise the call is ignored and the old value stays.
  if (n == 0 || (n > 0 && PosMode == bpLabel && !Upstream())) startLabel_ = n;
}

void TDetailBlock::MoveToStartLabel() {
  if (PosMode != bpLabel || Upstream()) return;
  // Counts from 1 because label n lies n - 1 steps ahead: StartLabel 4 advances three times, while
  // 0 and 1 stay on the first label.
  for (std::int32_t i = 1; i < startLabel_; ++i) AdvanceOverLabel();
}

bool TDetailBlock::SelectStartLabel() {
  // A muted run cannot ask, so it goes on with the start label it has. False is kept for a user
  // who cancels.
  if (CurrentRun().qyMuteMode || dynamic_cast<MuteUIService*>(&UI())) return true;
  const TDocument& d = Document();
  const std::int32_t down = GetPHeight() + TopSpacing + BottomSpacing;
  const std::int32_t across = GetPWidth() + LeftSpacing + RightSpacing;
  // The last row needs no spacing below it, so one BottomSpacing is added to the room. With 900
  // pixels between the margins, labels of 210 and a bottom spacing of 20, 920 / 230 gives 4 rows,
  // where 900 / 230 would give 3. Columns work the same way.
  const std::int32_t rows =
      down > 0 ? (d.GetPHeight() - d.PTopMargin - d.PBottomMargin + BottomSpacing) / down : 0;
  const std::int32_t columns =
      across > 0 ? (d.GetPWidth() - d.PLeftMargin - d.PRightMargin + RightSpacing) / across : 0;
  std::string positions;
  // Offers at least one position even when no label fits, and multiplies in 64 bits so that the
  // product cannot overflow. Two rows of three columns give "1|2|3|4|5|6".
  for (std::int64_t i = 1; i <= std::int64_t(std::max(1, rows)) * std::max(1, columns); ++i)
    positions += (positions.empty() ? "" : "|") + std::to_string(i);
  const std::string title = MessageText(Msg::StartLabelTitle);
  const auto chosen = UI().EnterValue(
      {title, title, positions, 300, MessageText(Msg::OkButton), MessageText(Msg::CancelButton)});
  if (!chosen) return false;
  // An answer that is no positive number keeps the current start label, and printing still goes
  // ahead.
  if (const auto n = TryQyStrToInt(*chosen); n && *n > 0) SetStartLabel(*n);
  return true;
}

void TDetailBlock::Print() {
  TBlockPrinter& p = Printer();
  // Past the last row the band reports success without printing. The designer draws it all the
  // same, as it shows the layout and not the data.
  if (p.DataAtEnd() && !p.DrawingForDesigner()) {
    SetPrintStatus(psOk);
    return;
  }
  // A label sheet already used up to StartLabel: the first label goes there.
  if (PrintCount == 0 && p.GetPrintStatus() == psChained && !p.DrawingForDesigner())
    MoveToStartLabel();
  TFloatBlock::Print();
  // The designer draws the block inside a window's paint, where no event
  // may come in.
  if (!p.DrawingForDesigner()) p.ProcessMessages();
}

void TDetailBlock::ExecEvent() {
  TFloatBlock::ExecEvent();
  // Comes after the event, so the running fields are calculated from what the event has left.
  Printer().CalculateRunningFields();
}

void TDetailBlock::InitPrintOut(bool first) {
  TFloatBlock::InitPrintOut(first);
  PX = Document().PLeftMargin + LeftSpacing;
  CheckFieldPos();
}

// ----- Crosstab -----------------------------------------------------------------------

bool TDetailBlock::Crosstab() const {
  TBlockPrinter* p = Host().Printer();
  return p && p->CrosstabMode() != 0;
}

long double TDetailBlock::NominalWidth() const {
  if (!Crosstab()) return GetWidth();
  // In a crosstab CheckCrosstab has widened the block to all its columns, so the nominal width is
  // added up from the fields, with each collective field counted once.
  std::int32_t width = 0;
  for (int i = 0; i < FieldCount(); ++i) width += Fields(i).GetPWidth();
  return Device()->PXToX(width);
}

void TDetailBlock::CheckCrosstabField(const TReportField& field, bool first) const {
  // The first element may stand anywhere. The fields after it must be anchored on their left, so
  // that the row forms one chain from left to right.
  bool fits = first || (field.PosMode == pmAnchored && field.AnchorSide == asLeft);
  // A collective field is repeated for each column and its width is multiplied by their number, so
  // nothing may make one copy differ in size: no extending, compacting, rotation or visibility
  // that varies.
  if (fits && field.GetIsCollective()) {
    const TDataType type = field.GetDataType();
    // A visibility formula that opens with a parenthesis is taken as one that varies; any other
    // text counts as constant.
    const bool constantVisibility =
        field.VisibleFormula.empty() || field.VisibleFormula.front() != '(';
    fits = (type == dtInteger || type == dtFloat) && field.GetVisible() && constantVisibility &&
           field.DisplayMode() == dmStandard && field.FontAngle() == 0 && !field.Compactable &&
           !field.Extendable() && !field.WantDistinctValues();
  }
  if (!fits) RaiseError(Msg::CrosstabLayoutUnfit, field.Name());
}

void TDetailBlock::CheckCrosstab() {
  const std::int64_t columns = Printer().CrosstabValueCount();
  std::int64_t width = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    const auto* field = dynamic_cast<const TReportField*>(&Fields(i));
    if (!field) continue;
    CheckCrosstabField(*field, i == 0);
    // A 200 pixel label and an 80 pixel collective field over 12 columns need 200 + 960 = 1160
    // pixels.
    width += std::int64_t(field->GetPWidth()) * (field->GetIsCollective() ? columns : 1);
  }
  // The sum is kept in 64 bits and tested here, before SetPWidth narrows it to 32.
  if (width > INT32_MAX) throw std::overflow_error("crosstab width out of range");
  SetPWidth(std::int32_t(width));
  TDocument& document = Document();
  const bool main = !document.Host().InSubReport();
  // The run decides the sheets across: a report may not ask for its own.
  if (main && !document.Crosstab() && document.PaperSliceCount() > 1)
    RaiseError(Msg::CrosstabInitialSlices);
  // Must follow the test above: once the document is marked, more than one slice can be the run's
  // own setting and is no longer refused. Only the main report sets the sheets; a subreport leaves
  // them alone.
  document.MarkAsCrosstab();
  if (main) document.SetCrosstabSheets(CrosstabSheetsAcross(document, width));
  PX = document.PLeftMargin + LeftSpacing;
}

// The sheets the columns need side by side: the block and the page margins
// over the printable width of one sheet, rounded up.
std::int32_t TDetailBlock::CrosstabSheetsAcross(const TDocument& document, std::int64_t width) {
  std::int32_t left, top, right, bottom;
  document.Host().PNonPrintableMargins(left, top, right, bottom);
  // The paper's sizes are those of the upright sheet, so for landscape the height and its margins
  // give the room across.
  const std::int64_t printable = document.Orientation() == poPortrait
                                     ? std::int64_t(document.PPaperWidth()) - left - right
                                     : std::int64_t(document.PPaperHeight()) - top - bottom;
  // Avoids a division by zero when the margins take up the whole sheet.
  if (printable <= 0) return 1;
  const std::int64_t needed = width + document.PLeftMargin + document.PRightMargin;
  // Adding printable - 1 rounds the division up: 2400 pixels of columns with margins of 50 and 50
  // need 2500, and (2500 + 999) / 1000 gives 3 sheets.
  return std::int32_t(std::clamp<std::int64_t>((needed + printable - 1) / printable, 1, INT32_MAX));
}

void TDetailBlock::CheckFieldPos() {
  TFloatBlock::CheckFieldPos();
  TBlockPrinter* p = Host().Printer();
  const int mode = p ? p->CrosstabMode() : 0;
  if (mode < 1 || mode > 3) return;
  // The field's own place serves the first column, so only the columns after it take extra room.
  const std::int64_t more = std::max<std::int64_t>(0, p->CrosstabValueCount() - 1);
  std::int64_t extra = 0, group = 0;
  p->CollectiveFieldCount = 0;
  for (int i = 0; i < FieldCount(); ++i) {
    auto* field = dynamic_cast<TReportField*>(&Fields(i));
    if (!field) continue;
    const bool collective = field->GetIsCollective();
    if (collective) ++p->CollectiveFieldCount;
    // Take three columns, a 100 pixel label at 0, collective fields A (50) at 100 and B (30) at
    // 150, and a total at 180. The group is 80 wide, so the total's base becomes 180 + 2 * 80 =
    // 340. PX itself is left for PreparePrint to move.
    if (mode == 2) {
      // Interleaved: a field after collective ones moves past their groups.
      field->CollectiveBaseX = field->PX;
      if (collective) group += field->GetPWidth();
      else field->CollectiveBaseX = std::int32_t(field->CollectiveBaseX + more * group);
    } else {
      // Here all the columns of one field stand together. In the same example A adds 100, so B
      // moves from 150 to 250, and B adds 60, so the total moves from 180 to 340.
      field->PX = std::int32_t(field->PX + extra);
      field->CollectiveBaseX = field->PX;
      if (collective) extra += field->GetPWidth() * more;
    }
  }
  // Stays 0 in modes 1 and 3, where no group is added up.
  p->CollectiveGroupWidth = std::int32_t(group);
}

bool TDetailBlock::PreparePrint() {
  const bool prints = TFloatBlock::PreparePrint();
  if (!Crosstab()) return prints;
  for (int i = 0; i < FieldCount(); ++i) {
    auto* field = dynamic_cast<TReportField*>(&Fields(i));
    // This is where the shift worked out for interleaved columns takes effect. The print rectangle
    // was made by the base class from the old PX, so it is updated after each move.
    if (!field || field->PX == field->CollectiveBaseX) continue;
    field->PX = field->CollectiveBaseX;
    field->UpdatePrintTextRect();
  }
  return prints;
}

bool TDetailBlock::ReadStatement(TScript& script) {
  // AutoLoop and StartLabel go straight into the members, because their setters test the host and
  // the block's position, which may not be settled while the script is being read.
  if (ListKeyIs(script, "Stop")) StopFormula = script.SegmentAsString(0);
  else if (ListKeyIs(script, "AutoLoop")) autoLoop_ = script.SegmentAsInteger(0) != 0;
  else if (ListKeyIs(script, "StartLabel")) startLabel_ = script.SegmentAsInteger(0);
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TDetailBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                     bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (autoLoop_) script.WriteInteger("AutoLoop", 1);
  // Makes the same test as SetStartLabel, so a value read for a block that cannot use it is not
  // written back.
  if (startLabel_ > 0 && PosMode == bpLabel && !Upstream())
    script.WriteInteger("StartLabel", startLabel_);
  if (!StopFormula.empty()) script.WriteDQString("Stop", StopFormula);
}

// ----- Column header ----------------------------------------------------------------

bool TColHeaderBlock::ReadStatement(TScript& script) {
  if (ListKeyIs(script, "GroupLevel")) SetGroupLevel(std::uint8_t(script.SegmentAsInteger(0)));
  else if (ListKeyIs(script, "ShowOnlyIfBaseBlockVisible"))
    ShowOnlyIfBaseBlockVisible = script.SegmentAsBoolean(0);
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TColHeaderBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                        bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  // 255 stands for no level and is not written; 0 is written like any other level.
  if (GroupLevel != 255) script.WriteInteger("GroupLevel", GroupLevel);
  if (!ShowOnlyIfBaseBlockVisible) script.WriteBoolean("ShowOnlyIfBaseBlockVisible", false);
}

// ----- Page skip ----------------------------------------------------------------------

void TPageSkipBlock::SetShowOnlyAfterDetail(bool on) {
  // The first rule is the stricter one and implies the second: switching it on brings the second
  // along, and switching the second off takes the first away.
  afterDetail_ = on;
  if (on) afterDetailOrUser_ = true;
}

void TPageSkipBlock::SetShowOnlyAfterDetailOrUser(bool on) {
  afterDetailOrUser_ = on;
  if (!on) afterDetail_ = false;
}

void TPageSkipBlock::Print() {
  // With no block printed before it, neither rule applies and the skip prints.
  if (const TReportBlock* last = Printer().LastBlock) {
    const bool detail = last->Kind == bkDetail;
    // A chart is a user block with a kind of its own, so both kinds must be named.
    const bool user = last->Kind == bkUser || last->Kind == bkGraphic;
    if ((afterDetail_ && !detail) || (afterDetailOrUser_ && !detail && !user)) Cancel();
  }
  TFloatBlock::Print();
}

bool TPageSkipBlock::ReadStatement(TScript& script) {
  if (ListKeyIs(script, "ShowOnlyAfterDetail")) SetShowOnlyAfterDetail(script.SegmentAsBoolean(0));
  else if (ListKeyIs(script, "ShowOnlyAfterDetailOrUser"))
    SetShowOnlyAfterDetailOrUser(script.SegmentAsBoolean(0));
  else return TFloatBlock::ReadStatement(script);
  return true;
}

void TPageSkipBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                       bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  // Given the rule kept by the setters, at most one of these two statements is written, so their
  // order does not matter when they are read back.
  if (afterDetail_) script.WriteBoolean("ShowOnlyAfterDetail", true);
  if (!afterDetailOrUser_) script.WriteBoolean("ShowOnlyAfterDetailOrUser", false);
}

// ----- Groups ---------------------------------------------------------------------------

TGroupBlock::TGroupBlock(const std::string& name, TBlockHost& host, TBlockKind kind,
                         std::uint8_t level)
    : TFloatBlock(name, host, kind) {
  GroupLevel = level;
}

void TGroupBlock::ExecActionFormula() {
  TBlockPrinter& p = Printer();
  // Once the status has reached psEventDone the action is skipped, so a further Print call in that
  // state does not run it twice.
  if (p.GetPrintStatus() < psEventDone && !ActionFormula.empty())
    p.ExecFormula(*this, ActionFormula);
}

// The deepest group level of the report's group headers.
static int DeepestGroupLevel(const TReportBlockList& blocks) {
  int deepest = 0;
  for (int i = 0; i < blocks.BlockCount(); ++i)
    if (blocks.Blocks(i).Kind == bkGroupHeader)
      deepest = std::max(deepest, int(blocks.Blocks(i).GroupLevel));
  return deepest;
}

std::string TGroupBlock::GetDescription() const {
  if (Process().qyChapterBandWords && (GroupLevel == 1 || GroupLevel == 2)) {
    // Level 1 is a chapter unless it is the only level: then a paragraph.
    const bool chapter = GroupLevel == 1 && DeepestGroupLevel(Host().BlockList()) > 1;
    // Footers go by the depth of the headers too, so the two ends of a group get matching words:
    // with levels 1 and 2 present, level 1 is the chapter and level 2 the paragraph.
    const bool header = Kind == bkGroupHeader;
    if (chapter) return LangStr(header ? Msg::ChapterStartBand : Msg::ChapterEndBand);
    return LangStr(header ? Msg::ParagraphStartBand : Msg::ParagraphEndBand);
  }
  // Level 3 and deeper come here even when chapter words are in use, and get their number after
  // the general name.
  if (GroupLevel == 0) return TFloatBlock::GetDescription();
  return TFloatBlock::GetDescription() + " " + std::to_string(GroupLevel);
}

void TGroupBlock::Print() {
  // Runs before the band prints, so that its fields can show what the action has set.
  ExecActionFormula();
  TFloatBlock::Print();
}

bool TGroupBlock::ReadStatement(TScript& script) {
  // "Define" is read as another word for "Action" and is saved back as "Action".
  if (!ListKeyIs(script, "Action") && !ListKeyIs(script, "Define"))
    return TFloatBlock::ReadStatement(script);
  ActionFormula = script.SegmentAsString(0);
  return true;
}

void TGroupBlock::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                    bool saveWidth, bool saveHeight) const {
  TFloatBlock::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (!ActionFormula.empty()) script.WriteDQString("Action", ActionFormula);
}

void TGroupHeaderBlock::Print() {
  // A group starting (not its header repeated on a new page) starts the
  // charts that gather their points per group of this level afresh.
  if (!Repeated && GroupLevel > 0) {
    const TReportBlockList& blocks = Host().BlockList();
    for (int i = 0; i < blocks.BlockCount(); ++i)
      if (auto* chart = dynamic_cast<TGraphicBlock*>(&blocks.Blocks(i));
          chart && chart->StartLevel == GroupLevel)
        chart->ClearData();
  }
  // The charts are cleared first, so what is entered from here on belongs to the new group.
  TGroupBlock::Print();
  // The mark holds for one print only. Left on, it would keep the next group's header from
  // clearing its charts.
  Repeated = false;
}

}  // namespace qy
