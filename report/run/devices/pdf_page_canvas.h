// The page canvas of the PDF device: what blocks and fields draw on the
// device's canvas goes to the PDF writer's canvas, with the font, pen and
// brush of the moment. Coordinates are points on both sides.
#pragma once

#include "output/page/canvas.h"
#include "output/pdf/pdf_canvas.h"

namespace qy {

// Hands the font, pen and brush of `from` to the writer's canvas.
void SyncPdfCanvas(TPdfCanvas& to, const page::TCanvas& from);
// Hands the font of `from` over: all that measuring a text needs.
void SyncPdfFont(TPdfCanvas& to, const page::TCanvas& from);
// True when the writer's font is the same as `font`: nothing to hand over.
inline bool SamePdfFont(const TPdfCanvasFont& pdf, const page::TFont& font) {
  const unsigned styles = font.Style;
  return pdf.Size == font.Size && pdf.Color == TPdfColor(font.Color) &&
         pdf.Bold == bool(styles & page::fsBold) && pdf.Italic == bool(styles & page::fsItalic) &&
         pdf.Underline == bool(styles & page::fsUnderline) &&
         pdf.StrikeOut == bool(styles & page::fsStrikeOut) && pdf.Name == font.Name;
}

class TPdfPageCanvas : public page::TCanvas {
 public:
  explicit TPdfPageCanvas(TPdfCanvas& pdf) : pdf_(pdf) {}

  TPdfCanvas& Pdf() const {
    SyncPdfCanvas(pdf_, *this);
    return pdf_;
  }
  // The writer's canvas with this canvas's font, for texts and their
  // measures: pen and brush are handed over by the drawings that use them.
  TPdfCanvas& PdfFontOnly() {
    // Checked here, inline: every text and measure of every field comes by.
    // Neither font changed since the last hand-over (same stamp, same count
    // of the writer's changes): the writer has this font still.
    if (synced_.stamp != FontStamp() || synced_.changes != pdf_.FontChanges() || !synced_.known) {
      SyncPdfFont(pdf_, *this);
      synced_ = {FontStamp(), pdf_.FontChanges(), true};
    }
    return pdf_;
  }

  int PixelsPerInch() const override { return 72; }
  void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
  void Rectangle(const page::TRect& r) override;
  void RoundRect(const page::TRect& r, std::int32_t cornerWidth,
                 std::int32_t cornerHeight) override;
  void Ellipse(const page::TRect& r) override;
  void Polygon(const std::vector<page::TPoint>& points) override;
  void TextOut(std::int32_t x, std::int32_t y, std::string_view text,
               const std::optional<page::TRect>& clip = std::nullopt) override;
  void StretchDraw(const page::TRect& r, std::shared_ptr<const Picture> picture) override;
  // The writer draws whole pages: clipping is not kept.
  void SetClipRect(const std::optional<page::TRect>&) override {}

 private:
  TPdfCanvas& pdf_;
  struct {
    std::uint64_t stamp = 0, changes = 0;
    bool known = false;
  } synced_;
};

}  // namespace qy
