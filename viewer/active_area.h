// The clickable areas of a previewed page: hyperlinks (TFieldArea), blocks
// the user inspects (TInspectionArea), elements the user retouches
// (TRetouchArea) and the printable part of the page whose grips move the
// margins (TDocumentArea). Rectangles are in page pixels; the window turns
// them into view pixels and paints their frames, grips and link texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "output/page/canvas.h"
#include "report/model/report_field.h"  // THyperlinkKind

namespace qy {

class TReportObject;
class TReportElement;
class TReportField;
class TDocument;
class TPreviewDevice;
class TRetouchPanel;
class TDesignElementHook;
class LinkFollower;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };
using TShiftState = std::uint8_t;
enum : TShiftState { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssDouble = 8 };

enum TFieldAreaStatus : std::uint8_t { faNormal, faRunning, faVisited };

// What an area's click reaches: the device that drew the page and the
// window's helpers (any may be missing).
struct TAreaServices {
  TPreviewDevice* Device = nullptr;
  TRetouchPanel* Retouch = nullptr;
  TDesignElementHook* Designer = nullptr;
  LinkFollower* Links = nullptr;
  // Shows the window's current retouch area's grips and frames again after
  // a selection changed (the window's UpdateSelection).
  std::function<void(class TRetouchArea*)> UpdateSelection;
};

class TActiveArea {
 public:
  virtual ~TActiveArea() = default;
  std::string Name;                      // a link's address; an edit area's report or model file
  TReportObject* Element = nullptr;      // not owned
  TReportElement* TocElement = nullptr;  // drawn by the contents pass: the entry drawn
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // page pixels

  // (x, y): the mouse in page pixels.
  virtual void Run(TAreaServices& services, TMouseButton button, TShiftState shift, std::int32_t x,
                   std::int32_t y) = 0;
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= Left && x <= Right && y >= Top && y <= Bottom;
  }
  page::TRect Rect() const { return {Left, Top, Right, Bottom}; }
  void SetRect(const page::TRect& r) {
    Left = r.Left, Top = r.Top, Right = r.Right, Bottom = r.Bottom;
  }
};

// An area framed on the page (inspection and retouch).
class TEditArea : public TActiveArea {};

class TInspectionArea : public TEditArea {
 public:
  // Opens the design view on the block.
  void Run(TAreaServices& services, TMouseButton, TShiftState, std::int32_t, std::int32_t) override;
  // The block label: "[file] " (when named) + block name (+ " : " caption).
  std::string LabelCaption() const;
};

// Grips 0..7 clockwise from the top-left corner; -2 while the whole
// element moves, -1 otherwise.
inline constexpr std::int32_t kMoveGrip = -2, kNoGrip = -1;
struct TGripEdges {
  bool Left = false, Right = false, Top = false, Bottom = false;
};
TGripEdges GripEdges(std::int32_t grip);
// The grips' centres over a rectangle (view pixels), top-left first.
std::array<page::TPoint, 8> GripCentres(const page::TRect& r);
// Grip size by element: document 7 blue, block 7 red, field 5 black.
struct TGripLook {
  std::int32_t Size = 5;
  TColor Color = 0;
};
// Which grips show: corners when both, left/right middles with width,
// top/bottom middles with height.
bool GripShown(std::int32_t grip, bool width, bool height);
// Cursor of grip i: 0 size-all (corners), 1 north-south, 2 west-east.
std::int32_t GripCursorKind(std::int32_t grip);

class TRetouchArea : public TEditArea {
 public:
  bool Selected = false;
  std::int32_t Grip = kNoGrip;
  std::int32_t DragStartX = 0, DragStartY = 0;  // screen pixels
  std::int32_t DragOffsetX = 0, DragOffsetY = 0;
  std::int32_t MoveKind = 0;  // 1..5 while moving

  void Run(TAreaServices& services, TMouseButton button, TShiftState shift, std::int32_t x,
           std::int32_t y) override;
  virtual TGripLook GripLook() const;
  // The frame of a drag or move now: the rectangle (view pixels) with the
  // grip's edges, or the whole rectangle of a move, shifted by the offsets.
  page::TRect DragFrame(const page::TRect& viewRect) const;
  void BeginGripDrag(std::int32_t grip, std::int32_t screenX, std::int32_t screenY);
  void DragTo(std::int32_t screenX, std::int32_t screenY);
  // The end of a grip drag: the panel's new width and height (at least 5),
  // then its ApplyChanges.
  virtual void EndDrag(TAreaServices& services);
  // A move starts once the mouse is more than 2 pixels away; false while
  // it is not (or the panel allows no move).
  bool BeginMove(TAreaServices& services, std::int32_t downX, std::int32_t downY, std::int32_t x,
                 std::int32_t y);
  // The button went up: the panel moves the selection; a press that moved
  // nothing is a click.
  void FinishMove(TAreaServices& services);
};

// The printable part of the page; its grips move the margins.
class TDocumentArea : public TRetouchArea {
 public:
  TGripLook GripLook() const override;
  // The margins (pixels) a drag by the offsets gives, none below 0.
  struct TMargins {
    std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  TMargins DraggedMargins(const TMargins& current) const;
  void EndDrag(TAreaServices& services) override;
};

class TFieldArea : public TActiveArea {
 public:
  THyperlinkKind Kind = lkInternet;
  std::string Filter;
  std::int32_t X = 0, Y = 0;  // the line's position
  TFieldAreaStatus Status = faNormal;
  std::string SubTitle;
  std::string Text;  // the line shown; empty for image and barcode fields
  TReportField* Field() const;
  // The key of the visited-link list: hyperlink + "|" + filter.
  std::string VisitedKey() const { return Name + "|" + Filter; }
  // Follows the link (LinkFollower).
  void Run(TAreaServices& services, TMouseButton button, TShiftState shift, std::int32_t x,
           std::int32_t y) override;
};

}  // namespace qy
