// A placed report object (block or field): name, position, border,
// background picture, colour gradient, nesting mode and the max-width switch,
// and the layout and print operations that blocks and fields implement.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/picture/picture.h"
#include "report/model/report_border.h"
#include "report/model/report_object.h"

namespace qy {

class TReportField;

enum TColorGradientMode : std::uint8_t { grNone, grDescending, grAscending, grAlternate };
enum TImageDisplayMode : std::uint8_t { dsSmartStretch, dsFullStretch, dsDirect, dsMosaic };
// How an element is anchored inside its container ("LeftTop" to "Client").
enum TNestMode : std::uint8_t {
  nsLeftTop,
  nsRightTop,
  nsRightBottom,
  nsLeftBottom,
  nsLeftMiddle,
  nsMiddleTop,
  nsRightMiddle,
  nsMiddleBottom,
  nsLeft,
  nsHorzMiddle,
  nsRight,
  nsCenter,
  nsTop,
  nsVertMiddle,
  nsBottom,
  nsClient
};

class TReportElement : public TReportObject {
 public:
  // Takes the owner's device and copies its font and pen (not its brush).
  TReportElement(const std::string& name, const TReportObject& owner);
  ~TReportElement() override;

  TReportBorder& Border() { return *border_; }
  const TReportBorder& Border() const { return *border_; }

  bool Compactable = false;
  std::string ExportedPictureFile;  // where HTML output wrote the picture
  std::uint8_t GroupLevel = 255;
  bool HtmlBorder = true;
  TImageDisplayMode ImageDisplayMode = dsSmartStretch;
  bool ImageTransparent = false;
  page::TRect ImageRect;
  std::int32_t PrintWidth = 0, PrintHeight = 0;  // laid out during a run
  std::int32_t PX = 0;

  const std::string& Name() const { return name_; }
  std::int32_t PY() const { return py_; }
  std::int32_t PrintY() const { return printY_; }
  void SetPrintY(std::int32_t y) { printY_ = y; }
  TColorGradientMode ColorGradientMode() const { return gradient_; }
  TNestMode Nest() const { return nest_; }
  bool WantMaxWidth() const { return wantMaxWidth_; }
  const std::shared_ptr<const Picture>& Image() const { return picture_; }

  void ResetModelDrivenProperties() override;
  void SetModel(TReportObject* model) override;

  virtual std::string GetDescription() const = 0;
  virtual bool GetVisible() const = 0;
  virtual bool GetIsLinguistic() const { return false; }
  // Blocks answer true: the designer draws them on a white ground.
  virtual bool IsBlock() const { return false; }
  // This element as a field, or none: the run asks at every field of every
  // row, where a cross cast through the class tree costs more than the field.
  virtual TReportField* AsField() { return nullptr; }
  const TReportField* AsField() const { return const_cast<TReportElement*>(this)->AsField(); }
  virtual page::TRect InnerRect() const;
  virtual void Print() = 0;
  virtual void PrintBackgroundColorGradient(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                            std::int32_t y2) = 0;
  virtual void PrintBackgroundImage();
  virtual void SetCompactable(bool flag) = 0;
  virtual void SetDescription(const std::string& text) = 0;
  virtual void SetColorGradientMode(TColorGradientMode mode);
  // Refused (185 "GroupLevel") unless a subclass has a group level.
  virtual void SetGroupLevel(std::uint8_t level);
  virtual void SetName(const std::string& name) = 0;
  virtual void SetVisible(bool flag) = 0;
  virtual void SetWantMaxWidth(bool flag);
  virtual void SetX(long double units);
  virtual void SetY(long double units);
  virtual void UpdateForMaxWidth() = 0;
  virtual void AdjustHeight() = 0;
  virtual void AdjustWidth() = 0;
  virtual bool BelongsToModel() const = 0;
  virtual bool CanMoveHorizontally() const { return true; }
  virtual bool CanMoveVertically() const { return true; }
  virtual bool CanResizeHorizontally() const { return true; }
  virtual bool CanResizeVertically() const { return true; }
  virtual std::int32_t CanvasPX() const = 0;
  virtual std::int32_t CanvasPY() const = 0;
  virtual void Delete() = 0;
  // A horizontally centred mode on a max-width element: taken as its left
  // form while a report or model loads, refused (1194) otherwise.
  virtual void SetNest(TNestMode mode);
  virtual std::int32_t SheetPX() const = 0;
  virtual std::int32_t SheetPY() const = 0;
  virtual void SetModified(bool flag) = 0;

  void AdjustBounds();
  void AssignImage(std::shared_ptr<const Picture> picture);
  void SetImageHandle(std::shared_ptr<const Picture> picture) { AssignImage(std::move(picture)); }
  void FreeImage() { picture_.reset(); }
  page::TRect CanvasRect(std::int32_t dx, std::int32_t dy, TDesignOptions options) const;
  void ComputeImageRect(bool noCentring);
  TColor GetBorderColor() const { return Pen.Color; }
  page::TCanvas* GetCanvas() const { return Device()->GetCanvas(); }
  long double GetX() const { return x_.X(*Device(), PX); }
  long double GetY() const { return y_.Y(*Device(), py_); }
  bool HasSameBorderThan(const TReportElement& other) const;
  std::int32_t PRight() const;
  std::int32_t PBottom() const;
  void SetBorderWidth(int width) { border_->SetWidths(0, width); }
  // The border value by value: widths 0 common, 1 left, 2 top, 3 right, 4
  // bottom; the colour and line style are the pen's.
  std::int32_t GetBorderWidth() const { return border_->GetWidths(0); }
  std::int32_t GetBorderLeftWidth() const { return border_->GetWidths(1); }
  void SetBorderLeftWidth(std::int32_t w) { border_->SetWidths(1, w); }
  std::int32_t GetBorderTopWidth() const { return border_->GetWidths(2); }
  void SetBorderTopWidth(std::int32_t w) { border_->SetWidths(2, w); }
  std::int32_t GetBorderRightWidth() const { return border_->GetWidths(3); }
  void SetBorderRightWidth(std::int32_t w) { border_->SetWidths(3, w); }
  std::int32_t GetBorderBottomWidth() const { return border_->GetWidths(4); }
  void SetBorderBottomWidth(std::int32_t w) { border_->SetWidths(4, w); }
  long double GetBorderRadius() const;
  void SetBorderRadius(long double units);
  page::TPenStyle GetBorderStyle() const { return Pen.Style; }
  void SetBorderStyle(page::TPenStyle style) { Pen.Style = style; }
  void SetBorderColor(TColor color) { Pen.Color = color; }
  // Sets the position and the printing position.
  void SetPY(std::int32_t pixels) { py_ = printY_ = pixels; }

  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
  void SetNameValue(const std::string& name) { name_ = name; }

 private:
  friend class TReportBorder;  // its property-page sample draws without the gradient

  std::unique_ptr<TReportBorder> border_;
  std::string name_;
  std::int32_t py_ = 0, printY_ = 0;
  TGivenLength x_, y_;
  TColorGradientMode gradient_ = grNone;
  TNestMode nest_ = nsLeftTop;
  bool wantMaxWidth_ = false;
  std::shared_ptr<const Picture> picture_;
};

inline bool TReportBorder::DrawsNothing() const {
  return NoLineNorCorner() && element_.Brush.Style == page::TBrushStyle::bsClear &&
         element_.ColorGradientMode() == grNone;
}

}  // namespace qy
