// Placing a field inside its block: free, anchored to another field, slave
// of two master fields, nested at one of sixteen places, or isolated; the
// links these modes keep, what the designer may move, and the field's
// rectangle computed from its links.
#include <algorithm>

#include "lib/messages.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/field_text.h"
#include "report/model/report_field.h"

namespace qy {

namespace {

// Tells the axis of a link: a vertical side moves the field in y and aligns it in x, the other two
// sides do the reverse.
bool IsVerticalSide(TAnchorSide side) { return side == asTop || side == asBottom; }

}  // namespace

// ----- Mode and links ---------------------------------------------------------

void TReportField::SetPosMode(TFieldPosMode mode) {
  // Setting the present mode again does nothing, so the links stay as they are. Otherwise the old
  // links are taken down in the order base, masters, dependants.
  if (mode == PosMode) return;
  // The link to a base is kept at both ends. The base's slot is cleared only while it still names
  // this field, so that a slot taken by another field survives.
  if (PosMode == pmAnchored && AnchorBase && AnchorBase->AnchoredFields[AnchorSide] == this)
    AnchorBase->AnchoredFields[AnchorSide] = nullptr;
  const TFieldPosMode old = PosMode;
  PosMode = mode;
  if (old == pmAnchored && mode != pmAnchored) AnchorBase = nullptr;
  // Only the free and isolated modes drop the masters here. SetNest and SetAnchor therefore pass
  // through pmFree before they write their own mode.
  if (mode == pmFree || mode == pmIsolated) {
    AnchorBase = nullptr;
    TReportField* m1 = Master1;
    TReportField* m2 = Master2;
    Master1 = Master2 = nullptr;
    // PosMode and both masters are already changed at this point, so the recount no longer finds
    // this field among the slaves. A single master in both roles is recounted once.
    if (m1) m1->UpdateHasSlaves();
    if (m2 && m2 != m1) m2->UpdateHasSlaves();
  }
  // An isolated field may have no dependants, so from here on everything that hangs on it is set
  // free.
  if (mode != pmIsolated) return;
  // Each call clears its own slot in this array while the loop runs; that is harmless, because the
  // loop has already read the entry.
  for (TReportField* anchored : AnchoredFields)
    if (anchored && anchored->AnchorBase == this) anchored->SetPosMode(pmFree);
  AnchoredFields = {};
  if (!HasSlaves) return;
  // The slaves are collected before the first one is freed, since freeing a slave clears its
  // masters and recounts HasSlaves on this field.
  std::vector<TReportField*> slaves;
  GetSlaves(slaves);
  for (TReportField* slave : slaves) slave->SetPosMode(pmFree);
  HasSlaves = false;
}

// Links the field to a base. `side` is the field's own side that faces the base: asLeft puts the
// field to the right of it. The length arrives in the report's unit and is kept in pixels. There
// is no check for circles here; InsertAnchor makes it first.
void TReportField::SetAnchor(TReportField* base, TAnchorSide side, TAnchorAlignment alignment,
                             long double length) {
  if (!base) RaiseError(Msg::MissingAnchorBase, Name());
  if (base->PosMode == pmIsolated) RaiseError(Msg::IsolatedFieldLink, Name());
  // A field that is already anchored gives up its old slot before AnchorSide and AnchorBase are
  // overwritten, because these two are needed to find that slot.
  if (PosMode == pmAnchored && AnchorBase && AnchorBase->AnchoredFields[AnchorSide] == this)
    AnchorBase->AnchoredFields[AnchorSide] = nullptr;
  // A base holds one field per side, so the field that had this side becomes free.
  if (TReportField* other = base->AnchoredFields[side]; other && other != this)
    other->SetPosMode(pmFree);
  // Going through pmFree drops the masters of a slave. Writing pmAnchored straight over pmSlave
  // would leave them set and the masters' HasSlaves stale.
  if (PosMode == pmSlave || PosMode == pmIsolated) SetPosMode(pmFree);
  PosMode = pmAnchored;
  AnchorSide = side;
  AnchorBase = base;
  AnchorAlignment = alignment;
  // Vertical and horizontal lengths have separate conversions, as a device's resolution may differ
  // between the axes.
  AnchorLength = IsVerticalSide(side) ? Device()->YToPy(length) : Device()->XToPx(length);
  base->AnchoredFields[side] = this;
  // A field is placed after its base: it moves to the base's place in the list.
  if (&base->block_ == &block_ && GetIndex() < base->GetIndex())
    block_.MoveField(GetIndex(), base->GetIndex());
}

// Anchors with SetAnchor's default alignment and length after making sure that the new link closes
// no circle. A null base is reported as a circular anchor with an empty name.
void TReportField::InsertAnchor(TReportField* base, TAnchorSide side) {
  if (!CanAnchorTo(base)) RaiseError(Msg::CircularAnchor, base ? base->Name() : std::string());
  if (TReportField* other = base->AnchoredFields[side]; other && other != this)
    other->SetPosMode(pmFree);
  SetAnchor(base, side);
}

// Follows the bases from `field` upward and refuses if the walk meets this field. If A is anchored
// to B, then B.CanAnchorTo(A) goes from A to B, meets itself and answers false.
bool TReportField::CanAnchorTo(const TReportField* field) const {
  if (!field || field == this) return false;
  // A chain of bases is at most as long as the block has fields.
  for (int steps = 0; field && steps <= block_.FieldCount(); ++steps) {
    if (field == this) return false;
    field = field->PosMode == pmAnchored ? field->AnchorBase : nullptr;
  }
  // The walk ends on null when the chain reaches a field that is not anchored. A field left over
  // means that the step limit ran out in a circle elsewhere, which is refused as well.
  return !field;
}

// The neighbour on a side is either the own base or a field anchored to this one. Slots are
// indexed by the dependant's side, so the neighbour to the left, whose right side faces this
// field, is found in AnchoredFields[asRight].
TReportField* TReportField::AnchorNeighbor(TAnchorSide side, bool skipInvisible) const {
  TReportField* n = PosMode == pmAnchored && side == AnchorSide
                        ? AnchorBase
                        : AnchoredFields[OppositeAnchorSide(side)];
  // Invisible neighbours are passed over in the same direction, one step at a time; the step limit
  // ends the walk should the links form a ring.
  for (int steps = 0; skipInvisible && n && !n->GetVisible() && steps <= block_.FieldCount();
       ++steps)
    n = n->AnchorNeighbor(side, false);
  return n;
}

// Makes the field a slave that spans from the left master to the right one. Without a second
// master the first one serves as both, and the slave gets exactly its column.
void TReportField::SetMasters(TReportField* m1, TReportField* m2) {
  if (!m1) RaiseError(Msg::BadFunctionCall, "TReportField.SetMasters");
  if (!m2) m2 = m1;
  if (m1->PosMode == pmIsolated || m2->PosMode == pmIsolated)
    RaiseError(Msg::IsolatedFieldLink, Name());
  // Master1 is meant to be the left one. The two are exchanged only when the first begins at or
  // beyond the right edge of the second, so overlapping masters keep the order given.
  if (m1->PX >= m2->PRight()) std::swap(m1, m2);
  // The old masters are remembered first, because SetPosMode(pmFree) and the assignment below
  // overwrite them.
  TReportField* old1 = Master1;
  TReportField* old2 = Master2;
  if (PosMode == pmAnchored) SetPosMode(pmFree);
  Master1 = m1, Master2 = m2;
  PosMode = pmSlave;
  m1->HasSlaves = m2->HasSlaves = true;
  // The recount comes after the new links are in place, otherwise this field would still be
  // counted for the masters it has left.
  for (TReportField* old : {old1, old2})
    if (old && old != m1 && old != m2) old->UpdateHasSlaves();
  // A slave's width comes from its masters, so it cannot also fill the block. SetWantMaxWidth
  // refuses the same pair from the other direction.
  if (WantMaxWidth()) TReportElement::SetWantMaxWidth(false);
}

// Searches every block of the host, since a slave may stand in another block than its master.
// Results are appended to the list without clearing it, and a slave with this field in both roles
// is listed once.
void TReportField::GetSlaves(std::vector<TReportField*>& list) const {
  const TReportBlockList& blocks = Host().BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) {
    const TReportBlock& block = blocks.Blocks(b);
    for (int i = 0; i < block.FieldCount(); ++i)
      if (auto* f = dynamic_cast<TReportField*>(&block.Fields(i));
          f && f->PosMode == pmSlave && (f->Master1 == this || f->Master2 == this))
        list.push_back(f);
  }
}

// The same test as in GetSlaves for one block only, stopping at the first slave found.
bool TReportField::HasSlavesInBlock(const TReportBlock& block) const {
  for (int i = 0; i < block.FieldCount(); ++i)
    if (auto* f = dynamic_cast<TReportField*>(&block.Fields(i));
        f && f->PosMode == pmSlave && (f->Master1 == this || f->Master2 == this))
      return true;
  return false;
}

// HasSlaves is a stored answer to a search through all blocks, so it must be refreshed whenever a
// slave lets go of this field.
void TReportField::UpdateHasSlaves() {
  std::vector<TReportField*> slaves;
  GetSlaves(slaves);
  HasSlaves = !slaves.empty();
}

// Lists the slaves that reach from this field toward `side` to a different master. For asLeft this
// field is the right master, for asRight the left one. Slaves that have this field as both masters
// are left out.
void TReportField::GetSharedSlaves(TAnchorSide side, std::vector<TReportField*>& list) const {
  if (side != asLeft && side != asRight)
    RaiseError(Msg::InternalError, "TReportField.GetSharedSlaves");
  std::vector<TReportField*> slaves;
  GetSlaves(slaves);
  for (TReportField* s : slaves)
    if (side == asLeft ? s->Master2 == this && s->Master1 != this
                       : s->Master1 == this && s->Master2 != this)
      list.push_back(s);
}

void TReportField::SetNest(TNestMode mode) {
  TReportElement::SetNest(mode);
  // SetPosMode(pmNested) alone would keep the masters. Going free first removes base and masters,
  // and then the mode is written directly.
  if (PosMode != pmNested) {
    SetPosMode(pmFree);
    PosMode = pmNested;
  }
}

// Maximum width needs one edge of the field to be fixed. Slaves and horizontally centred nests
// have none of their own, and an isolated field is refused too.
void TReportField::SetWantMaxWidth(bool flag) {
  if (flag && (PosMode == pmSlave || PosMode == pmIsolated))
    RaiseError(Msg::MaxWidthWithSlaveOrIsolated, Name());
  if (flag && PosMode == pmNested &&
      (Nest() == nsMiddleTop || Nest() == nsMiddleBottom || Nest() == nsHorzMiddle ||
       Nest() == nsCenter))
    RaiseError(Msg::MaxWidthWithCenteredNest, Name());
  TReportElement::SetWantMaxWidth(flag);
}

// ----- What the designer may move -----------------------------------------------

bool TReportField::CanMoveHorizontally() const {
  switch (PosMode) {
    case pmAnchored:
    case pmSlave: return false;
    // PlaceNested sets only y for these three nests, so x stays as the user left it.
    // CanMoveVertically names the three that set only x.
    case pmNested: return Nest() == nsTop || Nest() == nsVertMiddle || Nest() == nsBottom;
    default: return true;
  }
}

bool TReportField::CanMoveVertically() const {
  switch (PosMode) {
    case pmAnchored: return false;
    // With a FirstLevel, PlaceSlave computes y from the level, and a move by hand would be
    // overwritten. The same holds for the height in CanResizeVertically.
    case pmSlave: return FirstLevel < 0;
    case pmNested: return Nest() == nsLeft || Nest() == nsHorzMiddle || Nest() == nsRight;
    default: return true;
  }
}

bool TReportField::CanResizeHorizontally() const {
  switch (PosMode) {
    // With maximum width, UpdateForMaxWidth sets the width again at each placement, so resizing
    // would have no lasting effect.
    case pmAnchored: return !WantMaxWidth();
    case pmSlave: return false;
    case pmNested: {
      if (Nest() == nsClient) return false;
      const bool leftNest = Nest() == nsLeftTop || Nest() == nsLeftBottom ||
                            Nest() == nsLeftMiddle || Nest() == nsLeft;
      return !(WantMaxWidth() && leftNest);
    }
    default: return true;
  }
}

bool TReportField::CanResizeVertically() const {
  switch (PosMode) {
    case pmSlave: return FirstLevel < 0;
    case pmNested: return Nest() != nsClient;
    default: return true;
  }
}

// The position in the block's list, found by address; -1 when the block does not list this field.
int TReportField::GetIndex() const {
  for (int i = 0; i < block_.FieldCount(); ++i)
    if (&block_.Fields(i) == this) return i;
  return -1;
}

void TReportField::BringToFront() {
  const int last = block_.FieldCount() - 1;
  if (PosMode != pmAnchored && GetIndex() != last) block_.MoveField(GetIndex(), last);
}

void TReportField::SendToBack() {
  if (GetIndex() > 0) block_.MoveField(GetIndex(), 0);
}

// Swaps the field with its base in the chain: base, field, next becomes field, base, next. The
// field takes over the base's position, anchor or nest. It answers false, with nothing changed,
// when slaves in the way forbid the swap.
bool TReportField::ExchangeWithAnchorBaseField() {
  TReportField* b = AnchorBase;
  if (PosMode != pmAnchored || !b ||
      !(b->PosMode == pmFree || b->PosMode == pmAnchored || b->PosMode == pmNested))
    RaiseError(Msg::InternalError, "TReportField.ExchangeWithAnchorBaseField");
  const TAnchorSide s = AnchorSide, opposite = OppositeAnchorSide(s);
  const bool horizontal = !IsVerticalSide(s);
  std::vector<TReportField*> baseShared, ownShared;
  // Only a horizontal swap changes columns. With s asLeft the base stands left of the field. A
  // slave ending at the base from further left, or starting at the field toward the right, would
  // cover a different set of columns afterwards, so the swap is refused.
  if (horizontal) {
    b->GetSharedSlaves(s, baseShared);
    GetSharedSlaves(opposite, ownShared);
    if (!baseShared.empty() || !ownShared.empty()) return false;
    b->GetSharedSlaves(opposite, baseShared);
    GetSharedSlaves(s, ownShared);
  }
  // The next field is noted now, because b->InsertAnchor(this, s) below finds it in this slot and
  // sets it free.
  TReportField* n = AnchoredFields[s];
  const TFieldPosMode baseMode = b->PosMode;
  TReportField* baseBase = b->AnchorBase;
  const TAnchorSide baseSide = b->AnchorSide;
  const std::int32_t baseX = b->PX, baseY = b->PY();
  // The field must leave its base first, or CanAnchorTo would see a circle when the base is
  // anchored to the field.
  SetPosMode(pmFree);
  if (baseMode == pmFree) PX = baseX, SetPY(baseY);
  // The base still holds this side of its own base, so InsertAnchor sets it free on the way. The
  // three new links get the default length and alignment, not the old ones.
  if (baseMode == pmAnchored) InsertAnchor(baseBase, baseSide);
  if (baseMode == pmNested) SetNest(b->Nest());
  b->InsertAnchor(this, s);
  if (n) n->InsertAnchor(b, s);
  // Slaves that used the two fields as column limits follow them.
  for (TReportField* slave : baseShared) (s == asLeft ? slave->Master1 : slave->Master2) = this;
  for (TReportField* slave : ownShared) (s == asLeft ? slave->Master2 : slave->Master1) = b;
  return true;
}

// ----- Geometry -----------------------------------------------------------------

std::int32_t TReportField::AbsPX() const { return block_.PX + PX; }

std::int32_t TReportField::AbsPY() const {
  // In position design the value is relative to the block. Otherwise the block's place is added,
  // and a field continued from the previous page starts at the block's top.
  if (Designing(dsPosition)) return PY();
  return block_.PY() + (ContinuationLine > 0 ? 0 : PY());
}

std::int32_t TReportField::CanvasPY() const {
  const bool position = Designing(dsPosition);
  return block_.CanvasPY() + (position ? PY() : ContinuationLine > 0 ? 0 : PrintY());
}

page::TPoint TReportField::CanvasPos() const {
  const bool position = Designing(dsPosition);
  const page::TPoint block = block_.CanvasPos();
  return {block.X + PX, block.Y + (position ? PY() : ContinuationLine > 0 ? 0 : PrintY())};
}

page::TRect TReportField::InnerRect() const {
  page::TRect r = TReportElement::InnerRect();
  r.Left += LeftMargin;
  r.Top += TopMargin;
  // Margins wider than the field give an empty rectangle, not an inverted one: with left 0, right
  // 10 and a margin of 8, both edges become 8.
  r.Right = std::max(r.Left, r.Right - LeftMargin);
  r.Bottom = std::max(r.Top, r.Bottom - TopMargin);
  return r;
}

bool TReportField::OutsideOfBlock() const {
  return PX < 0 || PY() < 0 || PRight() > block_.GetPWidth() || PBottom() > block_.GetPHeight();
}

// Looks for a visible field that starts below this one's printed bottom and shares some of its
// width. Print sizes are compared, so compacted fields count as they print; one that begins
// exactly at the bottom does not count.
bool TReportField::HasDownstairsNeighbors() const {
  const std::int32_t bottom = PrintY() + PrintHeight;
  for (int i = 0; i < block_.FieldCount(); ++i) {
    auto* f = dynamic_cast<TReportField*>(&block_.Fields(i));
    if (!f || f == this || f->PosMode == pmIsolated || f->IsPassive() || !f->GetVisible()) continue;
    if (f->PrintY() > bottom && f->PX < PX + PrintWidth && PX < f->PX + f->PrintWidth) return true;
  }
  return false;
}

// Tests this field, shifted by `offset`, against the other one where it stands. Edges that only
// touch are not an overlap.
bool TReportField::IntersectsAtOffset(const TReportField& other, page::TPoint offset) const {
  if (&other == this || other.IsPassive()) return false;
  const std::int32_t left = PX + offset.X, top = PY() + offset.Y;
  return left < other.PX + other.GetPWidth() && other.PX < left + GetPWidth() &&
         top < other.PY() + other.GetPHeight() && other.PY() < top + GetPHeight();
}

TReportField* TReportField::IntersectedFieldAtOffset(page::TPoint offset, TAnchorSide& side) const {
  for (int i = 0; i < block_.FieldCount(); ++i) {
    auto* f = dynamic_cast<TReportField*>(&block_.Fields(i));
    if (!f || !IntersectsAtOffset(*f, offset)) continue;
    const std::int32_t left = PX + offset.X, top = PY() + offset.Y;
    // How deep the two fields overlap, measured from each side of this field. The order must match
    // the values of TAnchorSide, because the index is cast to it below.
    const std::int32_t overlaps[4] = {f->PX + f->GetPWidth() - left,
                                      f->PY() + f->GetPHeight() - top, left + GetPWidth() - f->PX,
                                      top + GetPHeight() - f->PY()};
    // The shallowest overlap tells the side. If this field's left edge is 10 inside the other's
    // right edge and the other depths are larger, the side is asLeft. Ties go to the earlier side,
    // and the first overlapping field in the list wins.
    side = asLeft;
    for (int k = 1; k < 4; ++k)
      if (overlaps[k] < overlaps[side]) side = TAnchorSide(k);
    return f;
  }
  return nullptr;
}

bool TReportField::IsMouseInField(std::int32_t x, std::int32_t y, TDesignOptions options) {
  // CanvasPY depends on the design options, so the caller's options are set just for reading the
  // position and put back before the comparison.
  const TDesignOptions old = Device()->GetDesignOptions();
  Device()->SetDesignOptions(options);
  const std::int32_t left = CanvasPX(), top = CanvasPY();
  Device()->SetDesignOptions(old);
  return left <= x && x <= left + PrintWidth && top <= y && y <= top + PrintHeight;
}

std::int32_t TReportField::DefaultPHeight() {
  page::TCanvas* canvas = GetCanvas();
  if (!canvas) return 0;
  Device()->AssignCanvasProps(*this);
  return canvas->TextHeight("A") + 2 * TopMargin;
}

// ----- Placement from the links -----------------------------------------------------

bool TReportField::SetBounds(bool takeSize) {
  // With takeSize the print size starts again from the design size. SetPrintBounds passes false
  // after compacting, so that the links are computed with the reduced size.
  if (takeSize) PrintWidth = GetPWidth(), PrintHeight = GetPHeight();
  switch (PosMode) {
    case pmAnchored:
      if (!AnchorBase) {
        // The field is freed before the error is raised, so the next placement does not meet the
        // same broken link.
        PosMode = pmFree;
        RaiseError(Msg::MissingAnchorBase, Name());
      }
      // A base further down the list has not been placed yet in this pass, so the field cannot be
      // placed from it; the caller learns this from the result.
      if (&AnchorBase->block_ == &block_ && GetIndex() < AnchorBase->GetIndex()) return false;
      UpdateAnchoredFieldPosition(true, true);
      return true;
    case pmSlave: PlaceSlave(); break;
    case pmNested: PlaceNested(); break;
    default: break;
  }
  UpdateForMaxWidth();
  return true;
}

void TReportField::PlaceSlave() {
  if (!Master1 || !Master2) return;
  // Levels count rows from 0. With a row of 20, FirstLevel 1 and LastLevel 2 give y 20 and height
  // 40. With only LastLevel 1 and a height of 15 the field sits on that level's bottom: y is 2 *
  // 20 - 15 = 25.
  if (FirstLevel >= 0 || LastLevel >= 0) {
    std::int32_t row = block_.LevelHeight;
    if (row == 0) row = DefaultPHeight();
    if (FirstLevel < 0) {
      SetPY(std::max(0, (LastLevel + 1) * row - GetPHeight()));
    } else {
      SetPY(FirstLevel * row);
      if (LastLevel >= FirstLevel)
        SetPHeight((LastLevel - FirstLevel + 1) * row), PrintHeight = GetPHeight();
    }
  }
  // In a crosstab PrintCollective moves PX from column to column, so the masters' fixed base
  // position is used.
  const bool crosstab = FieldDevice() && FieldDevice()->CrosstabReport();
  const auto left = [&](const TReportField* m) { return crosstab ? m->CollectiveBaseX : m->PX; };
  std::int32_t width = left(Master2) + Master2->PrintWidth - left(Master1);
  // Masters at 100 (width 20) and 10 (width 30) give 10 + 30 - 100 = -60, so they are exchanged
  // and the width becomes 100 + 20 - 10 = 110.
  if (width < 0) {
    std::swap(Master1, Master2);  // the masters have changed sides
    width = left(Master2) + Master2->PrintWidth - left(Master1);
  }
  PX = left(Master1);
  SetPWidth(std::max(0, width));
  PrintWidth = GetPWidth();
  if (crosstab) UpdatePrintTextRect();
}

void TReportField::PlaceNested() {
  const std::int32_t W = block_.GetPWidth(), H = block_.GetPHeight();
  const std::int32_t w = PrintWidth, h = PrintHeight;
  // The print size is used, so a compacted field is placed by what it prints. In a block 200 wide
  // a field of 50 gets right 150 and midX 75.
  const std::int32_t right = W - w, bottom = H - h, midX = (W - w) / 2, midY = (H - h) / 2;
  // Nests that fix one coordinate leave the other at its present value.
  std::int32_t x = PX, y = PY();
  switch (Nest()) {
    case nsLeftTop: x = 0, y = 0; break;
    case nsRightTop: x = right, y = 0; break;
    case nsRightBottom: x = right, y = bottom; break;
    case nsLeftBottom: x = 0, y = bottom; break;
    case nsLeftMiddle: x = 0, y = midY; break;
    case nsMiddleTop: x = midX, y = 0; break;
    case nsRightMiddle: x = right, y = midY; break;
    case nsMiddleBottom: x = midX, y = bottom; break;
    case nsLeft: x = 0; break;
    case nsHorzMiddle: x = midX; break;
    case nsRight: x = right; break;
    case nsCenter: x = midX, y = midY; break;
    case nsTop: y = 0; break;
    case nsVertMiddle: y = midY; break;
    case nsBottom: y = bottom; break;
    case nsClient:
      x = 0, y = 0;
      SetPWidth(W), SetPHeight(H);
      PrintWidth = W, PrintHeight = H;
      break;
  }
  // A field larger than its block would get a negative place when right-aligned or centred; it
  // starts at 0 instead.
  PX = std::max(0, x);
  SetPY(std::max(0, y));
}

// Computes the place from the base's printed rectangle: `position` sets the distance along the
// anchor, `alignment` the place across it. SetPrintBounds asks for the second alone once the final
// size is known.
void TReportField::UpdateAnchoredFieldPosition(bool position, bool alignment) {
  const TReportField& b = *AnchorBase;
  const std::int32_t L = AnchorLength;
  if (position) {
    switch (AnchorSide) {
      // A base at 10, printed 50 wide, with a length of 5 puts the field at 65. A base compacted
      // to width 0 lets the field move up to 15.
      case asLeft: PX = b.PX + b.PrintWidth + L; break;
      case asTop: SetPY(b.PrintY() + b.PrintHeight + L); break;
      case asRight: PX = b.PX - PrintWidth - L; break;
      case asBottom: SetPY(b.PrintY() - PrintHeight - L); break;
    }
  }
  if (alignment) {
    if (IsVerticalSide(AnchorSide)) {
      switch (AnchorAlignment) {
        case alLeftOrTop: PX = b.PX; break;
        case alMiddle:
          // Dividing by 2.0 leaves the half pixel to FieldRound. A base at 10 with width 50 and a
          // field of 20 give 10 + 15 = 25.
          PX = std::max(0, b.PX + FieldRound((b.PrintWidth - PrintWidth) / 2.0));
          break;
        case alRightOrBottom: PX = std::max(0, b.PX + b.PrintWidth - PrintWidth); break;
      }
    } else {
      std::int32_t y = b.PrintY();
      if (AnchorAlignment == alMiddle)
        y = std::max(0, b.PrintY() + FieldRound((b.PrintHeight - PrintHeight) / 2.0));
      if (AnchorAlignment == alRightOrBottom)
        y = std::max(0, b.PrintY() + b.PrintHeight - PrintHeight);
      if (Device()->IsCharDevice()) {
        // Text lines stay level beside a base with a top border line.
        const bool baseLine = b.Border().GetPWidths(2) > 0, ownLine = Border().GetPWidths(2) > 0;
        if (baseLine && !ownLine) ++y;
        if (ownLine && !baseLine) --y;
      }
      SetPY(y);
    }
  }
  UpdateForMaxWidth();
}

void TReportField::UpdateForMaxWidth() {
  if (!WantMaxWidth()) return;
  // These fields have their right edge or centre fixed, so x is no starting point and the width is
  // counted from 0. All others keep x: in a block of 200, a field at 30 becomes 170 wide.
  const bool fromLeft =
      (PosMode == pmAnchored &&
       (AnchorSide == asRight || (IsVerticalSide(AnchorSide) && AnchorAlignment != alLeftOrTop))) ||
      (PosMode == pmNested && (Nest() == nsRightTop || Nest() == nsRightBottom ||
                               Nest() == nsRightMiddle || Nest() == nsRight));
  if (fromLeft) PX = 0;
  SetPWidth(block_.GetPWidth() - PX);
}

bool TReportField::CheckPos() {
  const bool placed = SetBounds(true);
  // Measuring text needs a canvas, so without one only the links are applied. Values are not read
  // here; apart from constants in value design, the field's name stands for the text.
  if (placed && GetCanvas() && !Designing(dsPosition)) SetPrintBounds(false);
  return placed;
}

// ----- Automatic sizes ----------------------------------------------------------------

void TReportField::AdjustWidth() {
  page::TCanvas* canvas = GetCanvas();
  if (!canvas || SourceKind() == srProg || SourceKind() == srMirror || SourceKind() == srNone)
    return;
  Device()->AssignCanvasProps(*this);
  // A constant is fitted exactly and may become narrower. A text measuring 100 with a side margin
  // of 2 gives 110 + 4 = 114.
  if (SourceKind() == srConst) {
    SetPWidth(FieldRound(canvas->TextWidth(GetAsFormatted()) * 1.1) + 2 * LeftMargin);
    return;
  }
  const TDataType type = GetDataType();
  // Other values vary by row, so the field is only widened, with room for two more digits and a
  // larger reserve for numbers.
  WidenToText(GetAsFormatted() + "00", type == dtFloat || type == dtInteger ? 1.1 : 1.05);
}

void TReportField::WidenToText(const std::string& text, double factor) {
  page::TCanvas* canvas = GetCanvas();
  if (!canvas) return;
  Device()->AssignCanvasProps(*this);
  canvas->SetFontStyle(canvas->Font().Style | page::fsBold);  // room for the value in bold
  const std::int32_t needed = FieldRound(canvas->TextWidth(text) * factor) + 2 * LeftMargin;
  if (GetPWidth() < needed) SetPWidth(needed);
}

void TReportField::AdjustHeight() {
  // Starting from zero lets the height shrink as well as grow.
  SetPHeight(0);
  CheckMinimumHeight();
}

}  // namespace qy
