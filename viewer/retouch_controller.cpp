/*
 * Carries out the changes a user makes to a report from its preview: selecting, moving, sizing,
 * hiding, inserting and deleting elements and setting their properties. The list selected_ is the
 * source; RebuildTargets derives from it the current element and targets_, the elements a property
 * command writes to, model counterparts included. A typical command takes the latch, gives up if
 * it is already held, changes the targets and ends in ApplyChanges, or in ScheduleRefresh, whose
 * timer gets there later. ApplyChanges marks the elements, settles the question about the model
 * and has the host refresh, at once or at the next click on the page.
 */
#include "viewer/retouch_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/net/internet.h"
#include "lib/run_context.h"
#include "platform/picture/bmp_file.h"
#include "report/model/float_block.h"
#include "report/model/report_block.h"
#include "report/model/report_field_kinds.h"

namespace qy {
namespace {

// The picture a new image field shows until the user chooses one.
constexpr const char* kDefaultImage = "DefaultImage.bmp";

bool IsHorizontal(TAnchorSide side) { return side == asLeft || side == asRight; }

// The slave's optional master numbers (the levels it spans) are both given.
bool HasBothLevels(const TReportField& f) { return f.FirstLevel >= 0 && f.LastLevel >= 0; }
// Not the opposite of HasBothLevels: a field with just one of the two numbers given fails both
// tests.
bool HasNoLevel(const TReportField& f) { return f.FirstLevel < 0 && f.LastLevel < 0; }

// Kind of a free-standing move towards `side` from the field's own mode.
TMoveKind OwnMoveKind(const TReportField& f, TAnchorSide side) {
  const bool horizontal = IsHorizontal(side);
  switch (f.PosMode) {
    case pmFree:
    case pmIsolated: return mkFree;
    case pmAnchored:
      // An anchored field can trade places just towards the side that holds its anchor.
      if (f.AnchorSide != side) return mkNone;
      return horizontal ? mkSwapHorizontal : mkSwapVertical;
    case pmNested: {
      const TNestMode n = f.Nest();
      // Nesting fixes one axis and leaves the other free: a field nested at the top, vertical
      // middle or bottom can slide sideways, one nested at the left, horizontal middle or right
      // can slide up and down.
      if (horizontal && (n == nsTop || n == nsVertMiddle || n == nsBottom)) return mkFreeHorizontal;
      if (!horizontal && (n == nsLeft || n == nsHorzMiddle || n == nsRight)) return mkFreeVertical;
      return mkNone;
    }
    default: return mkNone;
  }
}

// The element's field or block, when it is one.
TReportBlock* AsBlock(TReportElement* e) { return dynamic_cast<TReportBlock*>(e); }

// Hides or shows a field; a field whose display forbids compaction keeps it.
void SetFieldShown(TReportField& f, bool shown) {
  f.SetVisible(shown);
  // The visibility is set before this can throw, so a refused compaction still leaves the field
  // hidden or shown as asked.
  try {
    f.SetCompactable(!shown);
  } catch (const ECorvalenError&) {
  }
}

// A constant's text, in every language of the report (a text field keeps
// one value per language).
void SetConstText(TReportField& f, const std::string& text) {
  f.SetAsString(text);
  if (f.GetDataType() != dtString) return;
  const TLangManager& languages = f.Block().Document().Host().Languages();
  for (const std::string& code : languages.Codes) f.SetTranslation(code, text);
  // Set apart from the loop because the current language need not be among the codes.
  if (!languages.CurrentLanguage.empty()) f.SetTranslation(languages.CurrentLanguage, text);
}

// The built-in welcome picture (212 by 297 pixels, 24 bits): a white sheet
// with a blue heading band, a yellow sun and grey lines of text.
Picture WelcomePicture() {
  Picture p(212, 297, Picture::PixelFormat::pf24bit);
  for (int y = 0; y < 297; ++y)
    for (int x = 0; x < 212; ++x) {
      std::uint32_t c = RGB(255, 255, 255);
      if (y < 60) c = RGB(40, 110, 200);
      const int dx = x - 40, dy = y - 30;
      // A filled disc of radius 15 around (40, 30); comparing squares saves the root.
      if (dx * dx + dy * dy < 15 * 15) c = RGB(250, 210, 40);
      // Stripes 4 rows high, one each 16 rows from row 80 on. The term y / 16 % 3 shortens the
      // right end by 0, 30 or 60 pixels: at row 80 it is 5 % 3 = 2, so that stripe stops before x
      // = 132.
      if (y >= 80 && (y - 80) % 16 < 4 && x >= 20 && x < 192 - (y / 16 % 3) * 30)
        c = RGB(190, 190, 190);
      p.SetPixel(x, y, c);
    }
  return p;
}

// A link typed with its quotes, as a formula's constant, or bare.
std::string Unquoted(const std::string& text) {
  // A lone quote is both the first and the last character, so the length test is what keeps it
  // from passing as a quoted text.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

// Builds one sorted list per data type, with the type's number as the index. Named formats join
// the list of their own type with a colon in front, so one called Price is listed as ":Price".
// Without a modelFormats function the lists hold named formats alone.
TFormatLists LoadFormatLists(const std::function<std::vector<std::string>(TDataType)>& modelFormats,
                             const std::vector<TFormatEntry>& namedFormats) {
  TFormatLists lists;
  for (std::size_t type = 0; type < lists.size(); ++type) {
    std::vector<std::string>& list = lists[type];
    if (modelFormats) list = modelFormats(TDataType(type));
    for (const TFormatEntry& entry : namedFormats)
      if (entry.type == TDataType(type)) list.push_back(":" + entry.name);
    std::sort(list.begin(), list.end());
  }
  return lists;
}

// The dialog appears for rfProposed alone; the other two modes answer by themselves. The mode is
// passed by reference because the box in the dialog can change it, so the caller has to keep the
// variable for later calls to see that choice.
bool AskStoreInDictionary(TRepositoryFeedMode& mode, const std::string& description) {
  switch (mode) {
    case rfNone: return false;
    case rfAuto: return true;
    case rfProposed: break;
  }
  MsgMultiReset();
  MsgMultiAdd(LangStr(Msg::DictionaryColumnChanged) + " \"" + description + "\".");
  MsgMultiAdd("");
  MsgMultiAdd(LangStr(Msg::DictionaryStoreQuestion));
  MsgMultiAdd(LangStr(Msg::DictionaryStoreFuture));
  bool dontAsk = false;
  const bool yes = MsgMultiConfirmationAndDontAskAgain(dontAsk);
  if (dontAsk) mode = rfNone;
  return yes;
}

// The stored name and the name in the dialog differ in form: expand makes a real path of the
// stored one, and portable turns the chosen path back into the form to store. The result is empty
// when the dialog returns no file, and portable is then not called.
std::optional<std::string> BrowseForFile(
    const std::string& current, const std::string& defaultFolder, std::int32_t title,
    std::int32_t filter, const std::function<std::string(const std::string&)>& expand,
    const std::function<std::string(const std::string&)>& portable) {
  OpenFileBox box;
  box.caption = LangStr(title);
  box.filter = LangStr(filter);
  const std::filesystem::path file = current.empty() ? std::string() : expand(current);
  // A name that has a folder goes to the dialog as it is, a bare name is looked for in the default
  // folder, and without a default folder the bare name is all the dialog gets.
  if (file.has_parent_path()) {
    box.fileName = file.string();
  } else if (!defaultFolder.empty()) {
    box.fileName = (std::filesystem::path(defaultFolder) / file).string();
    // With no file name the dialog receives the folder itself, and the slash at the end marks it
    // as a folder. The string cannot be empty here, since defaultFolder is not, so back() is
    // valid.
    if (file.empty() && box.fileName.back() != '/') box.fileName += '/';
  } else {
    box.fileName = file.string();
  }
  std::optional<std::string> chosen = UI().SelectFile(box);
  if (chosen) *chosen = portable(*chosen);
  return chosen;
}

// The pointer leads into the caller's lists and lasts no longer than they do; nullptr means that
// the type has no formats to offer. For both numeric types the column decides: an integer column
// held in a dtFloat field is still offered the integer formats.
const std::vector<std::string>* FormatListFor(const TFormatLists& lists, TDataType type,
                                              bool integerColumn) {
  switch (type) {
    case dtString: return &lists[dtString];
    case dtInteger:
    case dtFloat: return &lists[integerColumn ? dtInteger : dtFloat];
    case dtDateTime: return &lists[dtDateTime];
    default: return nullptr;
  }
}

// The levels build on one another, since Sections and CanDeleteField compare them with >=. A right
// other than the four named ones leaves the decision to the report's protection: level 0 when
// protected, otherwise 3.
std::int32_t RetouchLevelOf(TRetouchRight right, bool isProtected) {
  switch (right) {
    case rtNone: return 0;
    case rtVisual: return 1;
    case rtContent: return 2;
    case rtAll: return 3;
    default: return isProtected ? 0 : 3;
  }
}

// ----- Selection

void TRetouchController::RebuildTargets() {
  // Has to follow each change of selected_, as these lists hold plain pointers derived from it. An
  // element enters targets_ once even if it is also the counterpart or secondary of another one;
  // otherwise a relative command such as StepFontSize would step it twice. The first element
  // selected becomes the current one.
  selection_.clear();
  targets_.clear();
  for (const Selected& s : selected_) {
    selection_.push_back(s.element);
    for (TReportElement* e : {s.element, s.counterpart, s.secondary})
      if (e && std::find(targets_.begin(), targets_.end(), e) == targets_.end())
        targets_.push_back(e);
  }
  current_ = selection_.empty() ? nullptr : selection_.front();
}

void TRetouchController::ClearSelection() {
  selected_.clear();
  RebuildTargets();
}

// Selecting an element a second time takes it out of the selection, and an object that is not an
// element is ignored. The model counterpart is looked up here, at the moment of selecting, and
// stays in the entry, where RebuildTargets and ModelCheck read it.
void TRetouchController::ToggleSelection(TReportObject& object, TReportElement* secondary) {
  auto* element = dynamic_cast<TReportElement*>(&object);
  if (!element) return;
  const auto it = std::find_if(selected_.begin(), selected_.end(),
                               [&](const Selected& s) { return s.element == element; });
  if (it != selected_.end()) selected_.erase(it);
  else selected_.push_back({element, host_.ModelCounterpart(*element), secondary});
  RebuildTargets();
}

bool TRetouchController::IsSelected(const TReportObject& object) const {
  return std::any_of(selected_.begin(), selected_.end(),
                     [&](const Selected& s) { return s.element == &object; });
}

void TRetouchController::DisplaySelection() {
  // Filling the form's controls must not run their change handlers: the
  // latch is held while the form fills, whoever holds it already.
  Latch latch(*this);
  // Showing a selection also ends an insertion that was waiting for its click.
  insertionKind_ = ikNone;
  if (Sections() & rsBounds) {
    UpdateMoveButtons();
    host_.ShowSizeableArea(WidthEditable(), HeightEditable());
  } else {
    // The moves of the previous selection would otherwise remain, and CanMoveSelection reads them.
    moveKinds_ = {};
  }
  host_.SelectionDisplayed();
}

// Builds the set of panel sections from the retouch level: from 1 on brush, border and font, from
// 2 on value, display and link, from 3 on the bounds, each subject to what the current element can
// take. With nothing selected the document section is the sole answer, whatever the level.
std::uint16_t TRetouchController::Sections() const {
  const std::int32_t level = host_.RetouchLevel();
  if (!current_) return rsDocument;
  std::uint16_t s = 0;
  TReportField* field = CurrentField();
  const bool single = selection_.size() == 1;
  if (level >= 3) s |= rsBounds;
  if (level >= 2) {
    if (!field) {
      s |= rsValue;
    } else if (single) {
      const TSourceKind kind = field->SourceKind();
      // A field's value can be edited where there is something to choose: another column for an
      // isolated data field, the text of a constant, or the document's title behind a title field.
      if ((kind == srData && field->PosMode == pmIsolated) || kind == srConst ||
          (kind == srCalc && field->CalcMode() == cmTitle))
        s |= rsValue;
    }
    if (field && field->GetDataType() != dtImage) s |= rsDisplay;
    if (field && single) s |= rsHyperlink;
  }
  if (level >= 1) {
    // For a block field is null, the cast then gives null too, and just brush and border are
    // added.
    const auto* memo = dynamic_cast<const TReportMemoField*>(field);
    if (field && field->GetDataType() != dtImage && !(memo && memo->GetHasRichText())) s |= rsFont;
    s |= rsBrush | rsBorder;
  }
  return s;
}

bool TRetouchController::WidthEditable() const {
  if (!current_ || current_->WantMaxWidth()) return false;
  // A slave whose two masters are the same field stays editable, because SetSelectionWidth hands
  // the width on to that master. Between two different masters there is no single field that could
  // take it.
  if (TReportField* f = CurrentField())
    return selection_.size() == 1 && !(f->PosMode == pmSlave && f->Master1 != f->Master2);
  if (const auto* block = dynamic_cast<const TFloatBlock*>(current_))
    return block->PosMode != bpSlave;
  return true;
}

// Unlike the width, the height can be edited with several fields selected; the current element
// alone decides.
bool TRetouchController::HeightEditable() const {
  if (!current_) return false;
  // A block's height is edited here as on its page of the designer.
  if (TReportField* f = CurrentField()) return !(f->PosMode == pmSlave && HasBothLevels(*f));
  return true;
}

// ----- Moves

void TRetouchController::UpdateMoveButtons() {
  moveKinds_ = {};
  movingField_ = nullptr;
  TReportField* field = selection_.size() == 1 ? CurrentField() : nullptr;
  if (!field) return;
  movingField_ = field;
  // A slave with the same master on both sides moves by moving that master. With two different
  // masters, or none, there is nothing to move, and the loop below is skipped.
  if (field->PosMode == pmSlave)
    movingField_ = field->Master1 && field->Master1 == field->Master2 ? field->Master1 : nullptr;
  if (movingField_ && !movingField_->GetIsCollective())
    for (TAnchorSide side : {asLeft, asTop, asRight, asBottom}) {
      // A field that hangs on this one by the opposite side lies in the direction of the move, so
      // the two can swap. For a move to the right that is a field anchored by its left side.
      if (movingField_->AnchoredFields[OppositeAnchorSide(side)])
        moveKinds_[side] = IsHorizontal(side) ? mkSwapHorizontal : mkSwapVertical;
      else moveKinds_[side] = OwnMoveKind(*movingField_, side);
    }
  // A slave without levels can go up and down by itself. This comes last because it replaces what
  // the master allowed for these two sides; StartMove then keeps the slave as the moving field
  // instead of its master.
  if (field->PosMode == pmSlave && HasNoLevel(*field))
    moveKinds_[asTop] = moveKinds_[asBottom] = mkFreeVertical;
}

bool TRetouchController::CanMoveSelection() const {
  return std::any_of(moveKinds_.begin(), moveKinds_.end(), [](TMoveKind k) { return k != mkNone; });
}

// First half of a move: the signs of dx and dy choose among the kinds UpdateMoveButtons has
// prepared, and the choice stays in moveKind_ until EndMove. The calls have to come in pairs,
// since a start while a kind is still set raises an error.
std::int32_t TRetouchController::StartMove(std::int32_t dx, std::int32_t dy) {
  TReportField* field = CurrentField();
  if (moveKind_ != mkNone || !field) RaiseError(Msg::InternalError, "TRetouchForm.StartMove #1");
  const TMoveKind h = dx < 0 ? moveKinds_[asLeft] : dx > 0 ? moveKinds_[asRight] : mkNone;
  const TMoveKind v = dy < 0 ? moveKinds_[asTop] : dy > 0 ? moveKinds_[asBottom] : mkNone;
  // The same kind on both axes is kept as it is, so a wholly free field can move diagonally. Of
  // two different kinds the one with the longer way wins, and a tie goes to the horizontal one:
  // (5, -8) moves vertically, (5, 5) horizontally.
  if (h == v || v == mkNone) moveKind_ = h;
  else if (h == mkNone) moveKind_ = v;
  else moveKind_ = std::abs(dy) > std::abs(dx) ? v : h;
  movingField_ = field;
  if (field->PosMode == pmSlave && moveKind_ != mkFreeVertical) {
    if (!field->Master1 || field->Master1 != field->Master2) {
      // Cleared before raising, or the next StartMove would be refused as well.
      moveKind_ = mkNone;
      RaiseError(Msg::InternalError, "TRetouchForm.StartMove #2");
    }
    movingField_ = field->Master1;
  }
  return moveKind_;
}

bool TRetouchController::EndMove(std::int32_t dx, std::int32_t dy) {
  // Taken and cleared in one step, so that a move that fails or throws still leaves the way open
  // for the next StartMove.
  const TMoveKind kind = std::exchange(moveKind_, mkNone);
  if (!movingField_ || kind == mkNone) return false;
  if (kind == mkSwapHorizontal || kind == mkSwapVertical)
    return MoveByExchange(kind == mkSwapHorizontal, dx, dy);
  // A kind that is free on one axis drops the offset of the other.
  return MoveByOffset(kind == mkFreeVertical ? 0 : dx, kind == mkFreeHorizontal ? 0 : dy);
}

bool TRetouchController::MoveByExchange(bool horizontal, std::int32_t dx, std::int32_t dy) {
  TReportField* f = movingField_;
  if (horizontal ? dx == 0 : dy == 0) return false;
  // The target is fixed before the loop because the exchanges and the layout change the field's
  // own position. The field then swaps with one neighbour after another while the target lies
  // beyond them: from PX 0 with dx 60 it passes a neighbour at 50, since 50 < 60, but not one at
  // 70.
  const std::int32_t tx = f->PX + dx, ty = f->PY() + dy;
  const TAnchorSide side = horizontal ? (dx < 0 ? asLeft : asRight) : (dy < 0 ? asTop : asBottom);
  auto beyond = [&](const TReportField& n) {
    switch (side) {
      case asLeft: return tx < n.PX;
      case asTop: return ty < n.PY();
      case asRight: return n.PX < tx;
      default: return n.PY() < ty;
    }
  };
  bool last = true;
  int exchanges = 0;
  while (last) {
    TReportField* n = f->AnchorNeighbor(side, false);
    if (!n || !beyond(*n)) break;
    // The exchange is made by the anchored one of the pair: this field when its base lies on the
    // side of the move, otherwise the field anchored to it.
    if (f->PosMode == pmAnchored && f->AnchorSide == side) last = f->ExchangeWithAnchorBaseField();
    else if (TReportField* anchored = f->AnchoredFields[OppositeAnchorSide(side)])
      last = anchored->ExchangeWithAnchorBaseField();
    else break;
    if (!last) break;
    ++exchanges;
    // The next turn compares with the neighbours' positions, so the layout has to catch up with
    // the exchange first.
    RecalcBlockLayout(false, true);
  }
  if (!last || exchanges == 0) return false;
  ApplyChanges();
  return true;
}

bool TRetouchController::MoveByOffset(std::int32_t dx, std::int32_t dy) {
  if (dx == 0 && dy == 0) return false;
  TReportField* f = movingField_;
  TReportBlock& block = f->Block();
  // Keeps the field inside its block's width. In a block 500 wide, a field 80 wide at 400 moved by
  // 50 gives min(450, 420) = 420. The second max covers a field wider than its block, where the
  // upper bound is negative.
  f->PX = std::min(std::max(0, f->PX + dx), block.GetPWidth() - f->GetPWidth());
  f->PX = std::max(0, f->PX);
  f->SetPY(std::max(0, f->PY() + dy));
  // Downwards the move has no limit here, so the block checks its height against the field's new
  // place.
  block.CheckMinimumHeight();
  // The counterpart receives the resulting bounds and not the offset, so it ends where the field
  // does even when the move was cut short.
  if (TReportElement* model = host_.ModelCounterpart(*f)) {
    model->PX = f->PX;
    model->SetPY(f->PY());
    model->SetPWidth(f->GetPWidth());
    model->SetPHeight(f->GetPHeight());
  }
  ApplyChanges();
  return true;
}

// Plays a drag from an arrow button. StartMove with a step of one pixel settles the kind; a free
// move is just that pixel, while an exchange needs a distance that reaches past the neighbour.
bool TRetouchController::MoveByArrow(TAnchorSide side) {
  Latch latch(*this);
  if (!latch) return false;
  const std::int32_t unitX = side == asLeft ? -1 : side == asRight ? 1 : 0;
  const std::int32_t unitY = side == asTop ? -1 : side == asBottom ? 1 : 0;
  const std::int32_t kind = StartMove(unitX, unitY);
  // The comparison stands for the free kinds and so depends on their order in the enumeration.
  if (kind >= mkFreeHorizontal) return EndMove(unitX, unitY);
  TReportField* f = movingField_;
  TReportField* selected = CurrentField();
  std::int32_t dx = 0, dy = 0;
  if (side == asLeft || side == asTop) {
    TReportField* n = f ? f->AnchorNeighbor(side, true) : nullptr;
    if (!n) {
      moveKind_ = mkNone;
      RaiseError(Msg::InternalError,
                 side == asLeft ? "TRetouchForm.btMoveLeftClick" : "TRetouchForm.btMoveUpClick");
    }
    // To the left or up the target has to lie before the neighbour's start, so the neighbour's
    // size counts: a neighbour at 100, 40 wide, and the field at 140 give 140 - 41 = 99. To the
    // right or down the field's own size plus 1 reaches past the start of a neighbour that begins
    // where the field ends.
    dx = side == asLeft ? -(n->GetPWidth() + 1) : 0;
    dy = side == asTop ? -(n->GetPHeight() + 1) : 0;
  } else {
    dx = side == asRight ? selected->GetPWidth() + 1 : 0;
    dy = side == asBottom ? selected->GetPHeight() + 1 : 0;
  }
  return EndMove(dx, dy);
}

// The number means 0 for left, 1 for middle and anything else for right. A field is placed by its
// position within the free room of its block; a block is placed by its nesting, which needs
// InitPrintOut to take effect in the layout.
void TRetouchController::MoveToBorder(int where) {
  Latch latch(*this);
  if (!latch || !current_) return;
  if (TReportField* f = CurrentField()) {
    const std::int32_t room = f->Block().GetPWidth() - f->GetPWidth();
    // An odd room is rounded up in the middle: 101 gives 50.5 and so 51.
    f->PX = where == 0 ? 0 : where == 1 ? std::int32_t(std::lround(room / 2.0)) : room;
  } else {
    current_->SetNest(where == 0 ? nsLeft : where == 1 ? nsHorzMiddle : nsRight);
    host_.InitPrintOut();
  }
  ApplyChanges();
}

// ----- Sizes

void TRetouchController::SetSelectionWidth(std::int32_t width) {
  width = std::max(kMinSize, width);
  bool slaveMet = false;
  for (TReportElement* target : targets_) {
    TReportElement* e = target;
    // The width of a slave follows its master, so the master is resized in its place. Two slaves
    // of one master do no harm: the second time the difference is 0.
    if (TReportField* f = e->AsField(); f && f->PosMode == pmSlave && f->Master1) {
      e = f->Master1;
      slaveMet = true;
    }
    // Has to come before SetPWidth, because the shift is the difference to the old width.
    host_.MoveRetouchAreas(*e, width - e->GetPWidth(), 0);
    e->SetPWidth(width);
  }
  if (slaveMet) {
    // Laid out as if nothing were selected: the main body.
    const auto keep = selected_;
    // RecalcBlockLayout chooses its block by current_, so emptying the list is not enough; the
    // rebuild is what sets current_ to null.
    selected_.clear();
    RebuildTargets();
    RecalcBlockLayout(true, true);
    selected_ = keep;
    RebuildTargets();
    return;
  }
  TReportField* field = CurrentField();
  RecalcBlockLayout(field && field->Block().Kind == bkDetail, true);
}

void TRetouchController::SetSelectionHeight(std::int32_t height) {
  height = std::max(kMinSize, height);
  for (TReportElement* e : targets_) {
    host_.MoveRetouchAreas(*e, 0, height - e->GetPHeight());
    e->SetPHeight(height);
  }
  if (CurrentField()) RecalcBlockLayout(false, true);
}

namespace {
// A box's number; none when the text is not one.
bool ParseUnits(const std::string& text, long double& value) {
  // On an empty text strtold would stop at the terminator at once, and the test below would accept
  // it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtold(text.c_str(), &end);
  // The number has to use up the whole text: "12.5" is accepted, "12.5cm" stops at the c and is
  // refused.
  return end && *end == '\0';
}
}  // namespace

void TRetouchController::TypeWidth(const std::string& text) {
  Latch latch(*this);
  long double units = 0;
  if (!latch || !current_ || !ParseUnits(text, units)) return;
  SetSelectionWidth(current_->Device()->XToPx(units));
  // Typed values go through the timer, which ScheduleRefresh starts anew each time, so quick
  // typing ends in one refresh and not in one per key.
  ScheduleRefresh();
}

void TRetouchController::TypeBlockSpacing(bool top, const std::string& text) {
  Latch latch(*this);
  long double units = 0;
  auto* block = dynamic_cast<TFloatBlock*>(current_);
  if (!latch || !block || !ParseUnits(text, units) || units < 0) return;
  (top ? block->TopSpacing : block->BottomSpacing) = block->Device()->YToPy(units);
  ApplyChanges();
}

void TRetouchController::TypeAnchorLength(const std::string& text) {
  Latch latch(*this);
  long double units = 0;
  if (!latch || !CurrentField() || !ParseUnits(text, units) || units < 0) return;
  // One length, converted on the current element's device, serves the anchored fields among the
  // targets; the others are passed over.
  const std::int32_t length = current_->Device()->XToPx(units);
  for (TReportElement* e : targets_)
    if (TReportField* f = e->AsField(); f && f->PosMode == pmAnchored) f->AnchorLength = length;
  RecalcBlockLayout();
  ApplyChanges();
}

void TRetouchController::TypeHeight(const std::string& text) {
  Latch latch(*this);
  long double units = 0;
  if (!latch || !current_ || !ParseUnits(text, units)) return;
  SetSelectionHeight(current_->Device()->YToPy(units));
  ScheduleRefresh();
}

// ----- Layout

bool TRetouchController::ListOrInvoiceBuilder() const {
  return host_.HasBuilder() &&
         (host_.BuilderStyle() == dsList || host_.BuilderStyle() == dsInvoices);
}

// Lays out the block of the current field, or the main detail block when nothing is selected. With
// a block selected, or in a slave block, it does nothing. The flag adjust also fits the widths in
// the block, and checkBody hides the body fields that run past the printable width.
void TRetouchController::RecalcBlockLayout(bool adjust, bool checkBody) {
  TReportBlock* block = nullptr;
  if (!current_) block = host_.MainDetailBlock();
  else if (TReportField* f = CurrentField()) block = &f->Block();
  if (!block || block->PosMode == bpSlave) return;
  // The dummy canvas serves during the layout and has to be switched off on both ways out, also
  // when the layout throws.
  host_.SetDummyCanvas(true);
  try {
    for (int i = 0; i < block->FieldCount(); ++i)
      if (TReportField* f = block->Fields(i).AsField()) f->SetPrintBounds(true);
    // The second pass works on the result of the first: a field hidden because it overflowed is
    // already hidden when AdjustWidth and InitPrintOut run again.
    for (int pass = 0; pass < 2; ++pass) {
      if (adjust && (!host_.HasBuilder() || ListOrInvoiceBuilder())) block->AdjustWidth();
      if (block->Kind == bkDetail && ListOrInvoiceBuilder() && checkBody)
        HideOverflowingBodyFields();
      host_.InitPrintOut();
    }
  } catch (...) {
    host_.SetDummyCanvas(false);
    throw;
  }
  host_.SetDummyCanvas(false);
}

void TRetouchController::HideOverflowingBodyFields() {
  TReportBlock* body = host_.MainDetailBlock();
  if (host_.CrosstabMode() || !body) return;
  const TDocument& doc = host_.MainDocument();
  // With a page 800 wide and margins of 40 the room is 720: a visible data field at 650, 80 wide,
  // ends at 730 and is hidden, while one that ends exactly at 720 stays.
  const std::int32_t printable = doc.GetPWidth() - doc.PLeftMargin - doc.PRightMargin;
  for (int i = 0; i < body->FieldCount(); ++i) {
    TReportField* f = body->Fields(i).AsField();
    if (!f || f->PX + f->GetPWidth() <= printable || f->SourceKind() != srData || !f->GetVisible())
      continue;
    SetFieldShown(*f, false);
    if (host_.BuilderStyle() == dsList) host_.SetColumnVisible(*f, false);
  }
}

// ----- Applying

void TRetouchController::ApplyChanges() {
  // This is a warning and no refusal: the change is applied with the empty constant in it.
  for (TReportElement* e : targets_)
    if (TReportField* f = e->AsField(); f && f->GetIsNull() && f->GetDataType() == dtString &&
                                        f->SourceKind() == srConst && f->PosMode == pmIsolated)
      MsgWarning(Msg::RetouchEmptyField, f->Name());
  for (TReportElement* e : targets_) e->SetModified(true);
  host_.SetReportModified();
  changed_ = true;
  // The question comes before the rerun, so that the user's choice to keep model changes local is
  // known when the host refreshes.
  if (current_) ModelCheck();
  Rerun();
}

// The counterpart of ApplyChanges for the document itself: there are no targets to mark and no
// model to ask about. The warning about several data contexts is given once, as its flag is set
// before the message appears.
void TRetouchController::ApplyDocumentChange() {
  host_.SetReportModified();
  changed_ = true;
  if (host_.DataContextCount() > 1 && !subReportWarningShown_) {
    subReportWarningShown_ = true;
    MsgWarning(Msg::RetouchSubReportDocument);
  }
  Rerun();
}

void TRetouchController::Rerun() {
  // Without immediate refresh the run is just noted, however many changes follow, and PageClicked
  // makes up for them with a single refresh.
  if (!immediate_) {
    refreshPending_ = true;
    return;
  }
  refreshPending_ = false;
  host_.RefreshRetouches();
}

void TRetouchController::SetImmediateRefresh(bool on) {
  immediate_ = on;
  if (on) Rerun();
}

void TRetouchController::PageClicked() {
  if (!refreshPending_) return;
  refreshPending_ = false;
  host_.RefreshRetouches();
}

// Tells the user, or asks, when the current element has a counterpart in the model. A shared model
// keeps the changes local without a choice; with a builder the user decides between local and
// shared; otherwise there is just the information that they are shared. An element without a
// counterpart leaves before the flags are touched, so the question stays open for a later one.
void TRetouchController::ModelCheck() {
  const auto it = std::find_if(selected_.begin(), selected_.end(),
                               [&](const Selected& s) { return s.element == current_; });
  if (it == selected_.end() || !it->counterpart) return;
  if (!modelQuestionAsked_) {
    if (host_.ModelIsShared()) {
      host_.KeepModelChangesLocal();
      MsgInformation(Msg::RetouchSharedModel);
    } else {
      MsgMultiReset();
      MsgMultiAdd(LangStr(Msg::RetouchModelChanged) + " \"" + host_.ModelName() + "\".");
      if (host_.HasBuilder()) {
        MsgMultiAdd(LangStr(Msg::RetouchModelForAll));
        if (MsgMultiConfirmation()) {
          MsgInformation(Msg::RetouchModelChangesShared);
        } else {
          host_.KeepModelChangesLocal();
          MsgInformation(Msg::RetouchModelChangesLocal);
        }
      } else {
        MsgMultiAdd(LangStr(Msg::RetouchModelChangesShared));
        MsgMultiInfo();
      }
    }
  }
  // A title typed into the model's title field does not count as asked.
  modelQuestionAsked_ = !SkipModelQuestion;
  // The skip lasts for a single check. After SetValueText on a title field the first check finds
  // the question marked as asked, stays silent and sets the mark back to false; the next change to
  // an element with a counterpart then does ask.
  SkipModelQuestion = false;
}

// The latest call counts: it replaces the exit handler of an earlier one, also with an empty
// handler, and starts the waiting time again.
void TRetouchController::ScheduleRefresh(std::function<void()> exitHandler) {
  host_.StopRefreshTimer();
  pendingExit_ = std::move(exitHandler);
  scheduled_ = true;
  host_.StartRefreshTimer();
}

void TRetouchController::RefreshTimer() {
  Latch latch(*this);
  // While a command holds the latch nothing is cleared, so the refresh stays scheduled.
  if (!latch || !scheduled_) return;
  host_.StopRefreshTimer();
  scheduled_ = false;
  // The handler runs before the changes are applied, and if it throws, as CheckHyperlink does for
  // a bad link, they are not applied at all. It is taken out of pendingExit_ first, so it cannot
  // run twice.
  if (auto exit = std::exchange(pendingExit_, nullptr)) exit();
  if (current_) ApplyChanges();
  else ApplyDocumentChange();
  TitleEdited = false;
}

// ----- Margins

bool TRetouchController::SetMargin(TAnchorSide side, long double units) {
  TDocument& doc = host_.MainDocument();
  const TModelDevice& device = *doc.Device();
  const bool horizontal = IsHorizontal(side);
  const std::int32_t value = horizontal ? device.XToPx(units) : device.YToPy(units);
  const std::int32_t twoCm =
      horizontal ? device.XToPx(doc.CmToUnit(2)) : device.YToPy(doc.CmToUnit(2));
  const std::int32_t page = horizontal ? doc.GetPWidth() : doc.GetPHeight();
  const std::int32_t opposite = side == asLeft    ? doc.PRightMargin
                                : side == asRight ? doc.PLeftMargin
                                : side == asTop   ? doc.PBottomMargin
                                                  : doc.PTopMargin;
  // More than 2 cm have to remain between the two margins, otherwise nothing changes and the
  // caller gets false. Say the page is 800 wide, 2 cm are 80 and the opposite margin is 100: 619
  // is accepted, but 620 is refused because 720 <= 720.
  if (value < 0 || page - twoCm <= opposite + value) return false;
  (side == asLeft    ? doc.PLeftMargin
   : side == asRight ? doc.PRightMargin
   : side == asTop   ? doc.PTopMargin
                     : doc.PBottomMargin) = value;
  // The side margins set the room that HideOverflowingBodyFields measures against, so they call
  // for a new layout; the top and bottom margins do not enter into it.
  if (horizontal) RecalcBlockLayout(false, true);
  return true;
}

// ----- Hidden fields

void TRetouchController::TakeReportFields(const std::vector<TReportElement*>& fields) {
  for (TReportElement* e : fields)
    if (TReportField* f = e->AsField()) RegisterHiddenField(*f);
}

void TRetouchController::RegisterHiddenField(TReportField& f) {
  // The list takes fields the user could bring back: invisible now, compactable or slave, not
  // hidden by the design itself, and not listed yet.
  if (!(f.Compactable || f.PosMode == pmSlave) || f.GetVisible() || f.HiddenAtDesignTime() ||
      std::find(hidden_.begin(), hidden_.end(), &f) != hidden_.end())
    return;
  hidden_.push_back(&f);
  if (ListOrInvoiceBuilder() && f.SourceKind() == srData && f.Block().Kind == bkDetail)
    host_.SetColumnVisible(f, false);
}

// Leaves hidden_ alone, unlike ShowField, which takes the field off that list.
void TRetouchController::HideField(TReportField& f) {
  SetFieldShown(f, false);
  if (host_.HasBuilder() && f.SourceKind() == srData && f.Block().Kind == bkDetail)
    host_.SetColumnVisible(f, false);
}

void TRetouchController::ShowField(TReportField& f) {
  SetFieldShown(f, true);
  if (host_.HasBuilder() && f.SourceKind() == srData && f.Block().Kind == bkDetail)
    host_.SetColumnVisible(f, true);
  std::erase(hidden_, &f);
}

void TRetouchController::HideSelectedFields() {
  const auto keep = selected_;
  // Blocks in the selection stay as they are: only fields hide.
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
    TReportField* f = it->element->AsField();
    if (!f) continue;
    // RecalcBlockLayout finds its block through current_, so it is pointed at each field in turn;
    // RebuildTargets restores it after the loop.
    current_ = f;
    HideField(*f);
    if (TReportField* model = it->counterpart ? it->counterpart->AsField() : nullptr)
      HideField(*model);
    RecalcBlockLayout(true, true);
  }
  RebuildTargets();
  if (host_.HasBuilder()) host_.ResizeBody();
  ApplyChanges();
  DisplaySelection();
}

// Shows the selected fields again and returns those that did not stay visible. Refusals are looked
// for just with a builder, whose ResizeBody can leave a field hidden; without one the result is
// empty.
std::vector<TReportField*> TRetouchController::UnmaskSelectedFields() {
  const auto keep = selected_;
  for (auto it = keep.rbegin(); it != keep.rend(); ++it) {
    TReportField* f = it->element->AsField();
    if (!f) continue;
    current_ = f;
    ShowField(*f);
    if (TReportField* model = it->counterpart ? it->counterpart->AsField() : nullptr)
      ShowField(*model);
    // The body check stays off here, since it could hide the field just shown before ResizeBody
    // has run.
    RecalcBlockLayout(true, false);
  }
  RebuildTargets();
  std::vector<TReportField*> refused;
  if (host_.HasBuilder()) {
    host_.ResizeBody();
    // What is invisible now has been refused: it leaves the selection and goes back on the hidden
    // list, from which ShowField had removed it. The loop runs over the copy because selected_
    // shrinks on the way.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it)
      if (TReportField* f = it->element->AsField(); f && !f->GetVisible()) {
        refused.push_back(f);
        std::erase_if(selected_, [&](const Selected& s) { return s.element == f; });
        if (std::find(hidden_.begin(), hidden_.end(), f) == hidden_.end()) hidden_.push_back(f);
      }
    RebuildTargets();
    if (!refused.empty()) {
      MsgMultiReset();
      MsgMultiAdd(LangStr(Msg::RetouchUnmaskNoRoom));
      MsgMultiAdd("");
      for (TReportField* f : refused) MsgMultiAdd("     " + f->GetDescription());
      MsgMultiAdd("");
      MsgMultiAdd(LangStr(Msg::RetouchUnmaskHint));
      MsgMultiInfo();
    }
  }
  ApplyChanges();
  DisplaySelection();
  return refused;
}

void TRetouchController::ChooseHiddenFields(const std::vector<TReportField*>& chosen, bool unmask,
                                            bool ok) {
  Latch latch(*this);
  // Comes before the answer is looked at, so cancelling leaves nothing selected.
  ClearSelection();
  if (ok) {
    for (TReportField* f : chosen) ToggleSelection(*f, nullptr);
    if (unmask) UnmaskSelectedFields();
  }
  // Cancelled or not, the panel shows what is selected now.
  DisplaySelection();
}

std::string TRetouchController::HiddenFieldCaption(const TReportField& f) const {
  std::string caption = f.GetDescription() + "  (" + LangStr(Msg::RetouchBlockWord) + " " +
                        f.Block().GetDescription() + ")";
  if (f.BelongsToModel())
    caption += " [" + LangStr(Msg::RetouchOfModel) + " " + host_.ModelName() + "]";
  return caption;
}

// ----- Inserting and deleting

void TRetouchController::BeginFieldInsertion(std::int32_t kind) {
  Latch latch(*this);
  if (!latch) return;
  ClearSelection();
  host_.SelectionDisplayed();
  // Waits here for the click that InsertField handles; a call of DisplaySelection in between drops
  // it.
  insertionKind_ = kind;
}

// Describes the new field in a declaration, has the block's host make it and hands it over to the
// block, which owns it from then on. The caller gets a reference and still has to set the position
// mode and place. Kinds without a case of their own become a frame.
TReportField& TRetouchController::CreateField(TReportBlock& block, std::int32_t kind) {
  TFieldDeclaration d;
  const TDocument& doc = block.Document();
  auto field = [&](const char* base, TDataType type, TSourceKind source, TCalcMode mode) {
    d.name = block.DefaultFieldName(base);
    d.dataType = type;
    d.source = source;
    d.calcMode = mode;
  };
  switch (kind) {
    case ikData: {
      const auto [name, type] = host_.FirstDataField();
      field(name.c_str(), type, srData, cmNone);
      d.sourceText = name;
      break;
    }
    case ikLabel:
      field("Label", dtString, srConst, cmNone);
      d.sourceText = LangStr(Msg::RetouchTypeHere);
      break;
    case ikImage:
      field("Image", dtImage, srConst, cmNone);
      d.sourceText = DefaultImageFile();
      break;
    case ikMemo: field("Memo", dtMemo, srConst, cmNone); break;
    case ikDate: field("Date", dtDateTime, srCalc, cmDate); break;
    case ikDateTime: field("DateTime", dtDateTime, srCalc, cmNow); break;
    case ikPage: field("Page", dtFloat, srCalc, cmPageNumber); break;
    case ikNumberOfPages: field("NumberOfPages", dtFloat, srCalc, cmNumberOfPages); break;
    case ikTitle: field("Title", dtString, srCalc, cmTitle); break;
    case ikSubTitle:
      field("SubTitle", dtString, srCalc, cmFormula);
      d.sourceText = "Subtitle";
      break;
    default: field("Frame", dtUnknown, srNone, cmNone); break;
  }
  std::unique_ptr<TReportElement> made = block.Host().CreateField(block, d);
  // Taken before the move, because made no longer holds the element afterwards.
  TReportElement& element = *made;
  block.AddField(std::move(made));
  TReportField& f = *element.AsField();
  // The declaration carries the text once; this puts it into each language of the report.
  if (kind == ikLabel) SetConstText(f, LangStr(Msg::RetouchTypeHere));
  const auto* device = doc.Device();
  if (kind == ikImage || kind == ikMemo || kind == ikFrame) {
    // The side is given in centimetres, turned into the document's unit and then into pixels for
    // each axis separately, as the two conversions are separate functions.
    const long double side = doc.CmToUnit(kind == ikFrame ? 4 : 5);
    f.SetPWidth(device->XToPx(side));
    f.SetPHeight(device->YToPy(side));
  }
  if (kind == ikImage) {
    f.SetAsString(d.sourceText);
    // First in the block's order, so the picture is printed before the other fields and does not
    // cover them.
    block.MoveField(f.GetIndex(), 0);
  }
  if (kind == ikFrame) {
    f.BringToFront();
    // Side 0 stands for the four sides together, as in SetBorderWidths.
    f.Border().SetWidths(0, 2);
  }
  return f;
}

std::string TRetouchController::DefaultImageFile() const {
  namespace fs = std::filesystem;
  const std::string local = host_.LocalModelPath(), shared = host_.SharedModelPath();
  // The picture is written just when neither folder has a file of that name, so one that is
  // already there is not overwritten. The result is the bare name without a folder, whichever
  // folder holds it.
  const bool held = (!local.empty() && fs::exists(fs::path(local) / kDefaultImage)) ||
                    (!shared.empty() && fs::exists(fs::path(shared) / kDefaultImage));
  if (!held && !local.empty()) {
    std::error_code ignored;
    fs::create_directories(local, ignored);
    SaveBmpFile(WelcomePicture(), (fs::path(local) / kDefaultImage).string());
  }
  return kDefaultImage;
}

void TRetouchController::InsertField(TReportObject& clicked, std::int32_t x, std::int32_t y) {
  // Taken and cleared at once, so one BeginFieldInsertion leads to one field at most, even when
  // this click is refused below.
  const std::int32_t kind = std::exchange(insertionKind_, ikNone);
  auto* element = dynamic_cast<TReportElement*>(&clicked);
  if (!element || kind == ikNone) return;
  TReportBlock* block = AsBlock(element);
  // A click on a field means the block that holds it.
  if (!block && element->AsField()) block = &element->AsField()->Block();
  if (!block) return;
  if (block->Kind == bkDetail && host_.HasData() && ListOrInvoiceBuilder()) {
    DisplaySelection();
    RaiseError(Msg::RetouchAddFieldToListBody);
  }
  if (block->Kind == bkGraphic) RaiseError(Msg::RetouchCannotInsertHere);
  host_.SetDummyCanvas(true);
  TReportField* f = nullptr;
  try {
    f = &CreateField(*block, kind);
    f->SetPosMode(pmIsolated);
    f->PX = x;
    f->SetPY(y);
    if (f->GetDataType() < dtMemo) {
      f->CheckMinimumHeight();
      page::TCanvas* canvas = f->GetCanvas();
      if (canvas) {
        f->Device()->AssignCanvasProps(*f);
        // The width is measured on the value at hand. Other rows may hold longer values, so a data
        // field gets half as much again, other sources a tenth: a text 100 wide with a left margin
        // of 3 gives 150 + 6 = 156 or 110 + 6 = 116.
        const double factor = f->SourceKind() == srData ? 1.5 : 1.1;
        f->SetPWidth(std::int32_t(std::lround(canvas->TextWidth(f->GetAsFormatted()) * factor)) +
                     2 * f->LeftMargin);
      }
    }
  } catch (...) {
    host_.SetDummyCanvas(false);
    throw;
  }
  // The model's block gets a twin with the same name and the text at hand. This waits until the
  // field has been measured, so that the twin takes over its final size, and it comes before
  // ToggleSelection, which looks for the counterpart.
  if (TReportElement* modelBlock = host_.ModelCounterpart(*block))
    if (auto* mb = AsBlock(modelBlock)) {
      TFieldDeclaration d{f->Name(), f->GetDataType(), srConst, cmNone, f->GetAsString(), ""};
      std::unique_ptr<TReportElement> twin = mb->Host().CreateField(*mb, d);
      TReportField& t = *twin->AsField();
      mb->AddField(std::move(twin));
      t.SetPosMode(pmIsolated);
      t.PX = f->PX;
      t.SetPY(f->PY());
      t.SetPWidth(f->GetPWidth());
      t.SetPHeight(f->GetPHeight());
    }
  inserted_ = f;
  ClearSelection();
  ToggleSelection(*f, nullptr);
  // The run comes back with the new field selected, not the clicked one.
  host_.HideRetouchAreas();
  ApplyChanges();
  host_.SetDummyCanvas(false);
  DisplaySelection();
  host_.SelectSizeableArea(*f);
}

bool TRetouchController::CanDeleteField() const {
  TReportField* f = CurrentField();
  return selection_.size() == 1 && f && f->PosMode == pmIsolated && host_.RetouchLevel() >= 3;
}

void TRetouchController::DeleteField() {
  Latch latch(*this);
  if (!latch || !CanDeleteField()) return;
  // Has to run while the field is still selected, because ModelCheck looks the current element up
  // in selected_. The ApplyChanges below finds no current element and does not ask again.
  ModelCheck();
  host_.HideRetouchAreas();
  TReportField* f = CurrentField();
  // The selection and the hidden list hold plain pointers and have to let go of the field before
  // its block deletes it. The local f is needed because CurrentField has nothing to return from
  // here on.
  ClearSelection();
  std::erase(hidden_, f);
  f->Block().DeleteField(*f);
  ApplyChanges();
  DisplaySelection();
}

void TRetouchController::SelectParentBlock() {
  TReportField* f = selection_.size() == 1 ? CurrentField() : nullptr;
  if (!f) return;
  ClearSelection();
  host_.SelectSizeableArea(f->Block());
}

void TRetouchController::SelectAllFieldsOfBlock() {
  // Found before the selection is cleared, as it depends on the current element. Fields the host
  // does not allow to be retouched are left out.
  TReportBlock* block = CurrentField() ? &CurrentField()->Block() : AsBlock(current_);
  if (!block) return;
  ClearSelection();
  for (int i = 0; i < block->FieldCount(); ++i)
    if (TReportField* f = block->Fields(i).AsField(); f && host_.CanRetouch(*f))
      ToggleSelection(*f, nullptr);
  host_.RefreshRetouches();
  DisplaySelection();
}

// ----- Property commands

void TRetouchController::StepFontSize(bool up) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  host_.SetDummyCanvas(true);
  for (TReportElement* e : targets_) {
    // Going down stops at 4, so 5 becomes max(4, 3) = 4.
    e->SetFontSize(up ? e->GetFontSize() + 2 : std::max(4, e->GetFontSize() - 2));
    e->ExcludeModelDrivenProperty(mdFontFace);
    e->CheckMinimumHeight();
  }
  host_.SetDummyCanvas(false);
  ApplyChanges();
}

void TRetouchController::SetFontSizeText(const std::string& text) {
  const std::optional<std::int32_t> size = TryQyStrToInt(text);
  if (!size || *size <= 0) return;  // not a number: nothing changes, nothing said
  Latch latch(*this);
  if (!latch) return;
  // A bigger font makes its field higher, never clipped by the old height.
  host_.SetDummyCanvas(true);
  for (TReportElement* e : targets_) {
    e->SetFontSize(*size);
    e->ExcludeModelDrivenProperty(mdFontFace);
    e->CheckMinimumHeight();
  }
  host_.SetDummyCanvas(false);
  ScheduleRefresh();
}

void TRetouchController::SetFontStyle(std::uint8_t style, bool on) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    // The style is a set of bits: switching on adds the given ones, switching off removes just
    // those. From 5, switching off 4 leaves 1.
    e->Font.Style = on ? std::uint8_t(e->Font.Style | style) : std::uint8_t(e->Font.Style & ~style);
    e->ExcludeModelDrivenProperty(mdFontStyle);
  }
  ApplyChanges();
}

void TRetouchController::SetValueText(const std::string& text) {
  Latch latch(*this);
  if (!latch || !current_) return;
  for (TReportElement* e : targets_) {
    // The kind of the current element decides for the whole selection: with a block current, the
    // text is a picture's name and goes to the blocks among the targets, while fields are passed
    // over.
    if (TReportBlock* block = AsBlock(current_)) {
      if (TReportBlock* target = AsBlock(e)) target->ImageName = text;
      (void)block;
      continue;
    }
    TReportField* f = e->AsField();
    if (!f) continue;
    if (f->SourceKind() == srConst) {
      SetConstText(*f, text);
    } else if (f->SourceKind() == srCalc && f->CalcMode() == cmTitle) {
      // A title field shows the document's title, so the title is changed and not the field, and
      // other fields that show it change too.
      TitleEdited = true;
      f->Block().Document().Title.SetValue(text);
      // Both flags together make the next ModelCheck pass in silence without counting as an
      // answer.
      if (host_.ModelCounterpart(*current_) && !modelQuestionAsked_) {
        modelQuestionAsked_ = true;
        SkipModelQuestion = true;
      }
    }
  }
  ScheduleRefresh();
}

void TRetouchController::SetValueBoolean(bool value) {
  Latch latch(*this);
  if (!latch || !current_) return;
  for (TReportElement* e : targets_)
    if (auto* f = dynamic_cast<TReportBooleanField*>(e); f && f->SourceKind() == srConst)
      f->Value = value;
  ApplyChanges();
}

void TRetouchController::ChooseDataColumn(const std::string& column, TDataType type) {
  Latch latch(*this);
  TReportField* old = CurrentField();
  if (!latch || !old) return;
  if (old->PosMode != pmIsolated) RaiseError(Msg::InternalError, "TRetouchForm.cbDbFieldChange");
  // With the same type the field just reads another column. Another type needs a new field object,
  // which takes over the old one's position and place in the block.
  if (old->GetDataType() == type) {
    old->DbFieldName = column;
  } else {
    TReportBlock& block = old->Block();
    host_.SetDummyCanvas(true);
    // Drops the pointers to the old field early. The field itself has to live on until
    // DeleteField, since its position and index are still read below.
    ClearSelection();
    TFieldDeclaration d{block.DefaultFieldName(column), type, srData, cmNone, column, ""};
    std::unique_ptr<TReportElement> made = block.Host().CreateField(block, d);
    TReportField& f = *made->AsField();
    block.AddField(std::move(made));
    f.SetPosMode(pmIsolated);
    f.PX = old->PX;
    f.SetPY(old->PY());
    if (type == dtMemo || type == dtImage) {
      const TDocument& doc = block.Document();
      f.SetPWidth(f.Device()->XToPx(doc.CmToUnit(5)));
      f.SetPHeight(f.Device()->YToPy(doc.CmToUnit(5)));
    } else if (page::TCanvas* canvas = f.GetCanvas()) {
      f.CheckMinimumHeight();
      f.Device()->AssignCanvasProps(f);
      f.SetPWidth(std::int32_t(std::lround(canvas->TextWidth(f.GetAsFormatted()) * 1.5)) +
                  2 * f.LeftMargin);
    }
    // The new field takes the old one's place in the print order.
    const int place = old->GetIndex();
    block.MoveField(f.GetIndex(), place);
    std::erase(hidden_, old);
    block.DeleteField(*old);
    ToggleSelection(f, nullptr);
    host_.SetDummyCanvas(false);
    host_.HideRetouchAreas();
  }
  DisplaySelection();
  ApplyChanges();
}

void TRetouchController::SetTitle(const std::string& text) {
  Latch latch(*this);
  if (!latch) return;
  host_.MainDocument().Title.SetValue(text);
  TitleEdited = true;
  ScheduleRefresh();
}

void TRetouchController::SetFontName(const std::string& name) {
  Latch latch(*this);
  if (!latch || targets_.empty() || name.empty()) return;
  for (TReportElement* e : targets_) {
    e->SetFontName(name);
    e->ExcludeModelDrivenProperty(mdFontFace);
  }
  ApplyChanges();
}

void TRetouchController::SetFontColor(TColor color) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    e->SetFontColor(color);
    e->ExcludeModelDrivenProperty(mdFontFace);
  }
  ApplyChanges();
}

void TRetouchController::SetFormat(const std::string& format) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  // Blocks among the targets have no format and are passed over.
  for (TReportElement* e : targets_)
    if (TReportField* f = e->AsField()) {
      f->SetFormat(format);
      f->ExcludeModelDrivenProperty(mdFormat);
    }
  ScheduleRefresh();
}

void TRetouchController::SetAlignment(TFieldAlignment alignment) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_)
    if (TReportField* f = e->AsField()) f->SetAlignment(alignment);
  ApplyChanges();
}

void TRetouchController::SetVertAlignment(TVertAlignment alignment) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_)
    if (TReportField* f = e->AsField()) f->SetVertAlignment(alignment);
  ApplyChanges();
}

// ----- Background and border

std::int32_t TRetouchController::BrushItem() const {
  // Numbers the entries of one list that holds two things: up to n the gradient modes of a solid
  // brush, above n the brush styles. Say n is 4: style 2 is entry 6, and SetBrushItem turns 6 back
  // into 6 - 4 = 2.
  if (!current_) return 0;
  const std::int32_t n = GradientItemCount();
  if (current_->Brush.Style != page::TBrushStyle::bsSolid)
    return std::int32_t(current_->Brush.Style) + n;
  return std::min<std::int32_t>(current_->ColorGradientMode(), n);
}

void TRetouchController::SetBrushItem(std::int32_t item) {
  Latch latch(*this);
  // The number is cast to an enumeration below without a further test, so the range has to be
  // checked here.
  if (!latch || targets_.empty() || item < 0 || item >= BrushItemCount()) return;
  const std::int32_t n = GradientItemCount();
  for (TReportElement* e : targets_) {
    if (item > n) {
      e->SetBrushStyle(page::TBrushStyle(item - n));
      // Style and gradient exclude each other, so choosing one resets the other; BrushItem could
      // not tell the choice otherwise.
      e->SetColorGradientMode(grNone);
    } else {
      e->SetBrushStyle(page::TBrushStyle::bsSolid);
      e->SetColorGradientMode(TColorGradientMode(item));
    }
    e->ExcludeModelDrivenProperty(mdBrush);
  }
  ApplyChanges();
}

void TRetouchController::SetBrushColor(TColor color) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    e->SetBrushColor(color);
    // A clear brush paints nothing, so the chosen colour would not show.
    if (e->Brush.Style == page::TBrushStyle::bsClear) e->SetBrushStyle(page::TBrushStyle::bsSolid);
    e->ExcludeModelDrivenProperty(mdBrush);
  }
  ApplyChanges();
}

void TRetouchController::SetBorderStyle(page::TPenStyle style) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    e->SetBorderStyle(style);
    e->ExcludeModelDrivenProperty(mdPen);
  }
  ApplyChanges();
}

void TRetouchController::SetBorderColor(TColor color) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    e->SetBorderColor(color);
    // As with the brush, a clear pen draws no line, and the colour would not be seen.
    if (e->GetBorderStyle() == page::TPenStyle::psClear)
      e->SetBorderStyle(page::TPenStyle::psSolid);
    e->ExcludeModelDrivenProperty(mdPen);
  }
  ApplyChanges();
}

void TRetouchController::SetBorderWidths(bool equal, const std::array<int, 4>& widths,
                                         long double radius) {
  Latch latch(*this);
  if (!latch || targets_.empty()) return;
  for (TReportElement* e : targets_) {
    TReportBorder& border = e->Border();
    // With equal widths one number goes to side 0, meaning the whole border, and the radius is set
    // as well. Otherwise the array's entries 0 to 3 go to sides 1 to 4 and the radius is left as
    // it is. Negative numbers count as 0.
    if (equal) {
      border.SetWidths(0, std::max(0, widths[1]));
      border.SetRadius(std::max(0.0L, radius));
    } else {
      for (int side = 0; side < 4; ++side) border.SetWidths(side + 1, std::max(0, widths[side]));
    }
    e->ExcludeModelDrivenProperty(mdBorder);
  }
  ScheduleRefresh();
}

// Corners are tested first, because a corner point also lies in two of the side strips. In a
// sample of 100 by 60 with a margin of 10, (5, 5) is a corner, (5, 30) left, (50, 55) bottom and
// (50, 30) the whole; the right strip begins at x = 90.
TRetouchController::TBorderZone TRetouchController::SampleZone(std::int32_t x, std::int32_t y,
                                                               std::int32_t width,
                                                               std::int32_t height,
                                                               std::int32_t margin) {
  const bool left = x < margin, right = x >= width - margin;
  const bool top = y < margin, bottom = y >= height - margin;
  if ((left || right) && (top || bottom)) return bzCorner;
  if (left) return bzLeft;
  if (right) return bzRight;
  if (top) return bzTop;
  if (bottom) return bzBottom;
  return bzWhole;
}

void TRetouchController::ClickBorderSample(TBorderZone zone) {
  Latch latch(*this);
  if (!latch || !current_) return;
  // The width a side takes: the current element's largest, at least 1.
  const TReportBorder& own = current_->Border();
  int largest = 1;
  for (int side = 1; side <= 4; ++side) largest = std::max<int>(largest, own.GetWidths(side));
  for (TReportElement* e : targets_) {
    TReportBorder& border = e->Border();
    if (zone == bzWhole) {
      // A click in the middle switches the whole border: off when there is one, otherwise to width
      // 1 all round.
      const int w = border.Exists() ? 0 : 1;
      border.SetValues(w, w, w, w, 0);
    } else if (zone == bzCorner) {
      // A click on a corner switches the rounding. Switching it on gives the four sides one width,
      // the largest found above, with a radius of half a centimetre, or 0 on a character device.
      if (border.GetRadius() != 0) border.SetRadius(0);
      else
        border.SetValues(largest, largest, largest, largest,
                         e->Device()->IsCharDevice() ? 0 : host_.MainDocument().CmToUnit(0.5));
    } else {
      // Relies on the side zones following bzLeft in the order of the border's side numbers.
      const int side = zone - bzLeft + 1;  // 1 left .. 4 bottom
      std::array<int, 5> w{};
      for (int i = 1; i <= 4; ++i) w[std::size_t(i)] = border.GetWidths(i);
      // Switches one side and keeps the other three: with widths 2, 0, 0, 3 a click on the top
      // gives 2, 3, 0, 3. The 0 at the end of SetValues also takes a rounding away.
      w[std::size_t(side)] = w[std::size_t(side)] ? 0 : largest;
      border.SetValues(w[1], w[2], w[3], w[4], 0);
    }
    e->ExcludeModelDrivenProperty(mdBorder);
  }
  ApplyChanges();
}

// ----- Links

void TRetouchController::SetLinkKind(bool interactive, THyperlinkKind kind) {
  // Prepares the field for a new link and neither applies nor schedules anything. The old target
  // is cleared because it belongs to the previous kind, and a link switched off goes back to
  // lkInternet.
  TReportField* f = CurrentField();
  if (!f) return;
  f->SetInteractive(interactive);
  f->HyperlinkKind = interactive ? kind : lkInternet;
  f->Hyperlink.clear();
}

void TRetouchController::SetHyperlink(const std::string& text) {
  Latch latch(*this);
  TReportField* f = CurrentField();
  if (!latch || !f) return;
  f->SetHyperlink(text);
  // The check waits for the timer, so an address is not refused while it is still being typed.
  ScheduleRefresh([this] { CheckHyperlink(); });
}

void TRetouchController::ChoosePopUpView(const std::string& view) {
  Latch latch(*this);
  TReportField* f = CurrentField();
  if (!latch || !f) return;
  // An empty view means no link: the field stops being interactive and its link text stays.
  if (view.empty()) {
    f->SetInteractive(false);
  } else {
    f->SetHyperlink(view);
  }
  ApplyChanges();
}

void TRetouchController::CheckHyperlink() {
  TReportField* f = CurrentField();
  if (!f || f->Hyperlink.empty()) return;
  const std::string link = Unquoted(f->Hyperlink);
  try {
    if (f->HyperlinkKind == lkInternet && f->IsInteractive()) {
      if (UrlProtocol(link) == ipNone) RaiseError(Msg::RetouchBadWebAddress, link);
    } else if (f->HyperlinkKind == lkReport || f->HyperlinkKind == lkFile) {
      // Just the part before ">" names the file: "a.txt>b" is looked up as "a.txt". Without that
      // sign find returns npos, and substr keeps the whole text.
      std::string file = link.substr(0, link.find('>'));
      file = host_.ExpandPortableFileName(file);
      if (!std::filesystem::exists(file)) RaiseError(Msg::FileNotFound, file);
    }
  } catch (const ECorvalenError&) {
    // A link that leads nowhere is not kept.
    f->SetInteractive(false);
    // Passed on so that the caller learns of it; in RefreshTimer it also stops the refresh that
    // would have followed.
    throw;
  }
}

}  // namespace qy
