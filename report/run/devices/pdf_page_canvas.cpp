#include "report/run/devices/pdf_page_canvas.h"

#include <string>
#include <utility>
#include <vector>

namespace qy {

void SyncPdfFont(TPdfCanvas& to, const page::TCanvas& from) {
  // Handed over at every drawing and measure, and seldom different: the
  // writer's canvas looks its font up again only after a change.
  if (SamePdfFont(to.Font(), from.Font())) return;
  TPdfCanvasFont font = to.Font();
  font.Name = from.Font().Name;
  font.Size = from.Font().Size;
  font.Color = TPdfColor(from.Font().Color);
  font.Bold = from.Font().Style & page::fsBold;
  font.Italic = from.Font().Style & page::fsItalic;
  font.Underline = from.Font().Style & page::fsUnderline;
  font.StrikeOut = from.Font().Style & page::fsStrikeOut;
  to.SetFont(font);
}

void SyncPdfCanvas(TPdfCanvas& to, const page::TCanvas& from) {
  SyncPdfFont(to, from);
  TPdfPen& pen = to.GetPen();
  pen.Color = TPdfColor(from.Pen.Color);
  pen.Width = from.Pen.Width;
  pen.Style = TPdfPenStyle(from.Pen.Style);  // same order
  TPdfBrush& brush = to.GetBrush();
  brush.Color = TPdfColor(from.Brush.Color);
  // Hatched brushes have no counterpart: they fill plainly.
  brush.Style = from.Brush.Style == page::TBrushStyle::bsClear ? bsClear : bsSolid;
}

void TPdfPageCanvas::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  TPdfCanvas& pdf = Pdf();
  pdf.MoveTo(x1, y1);
  pdf.LineTo(x2, y2);
}

void TPdfPageCanvas::Rectangle(const page::TRect& r) {
  Pdf().Rectangle(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
}

void TPdfPageCanvas::RoundRect(const page::TRect& r, std::int32_t cornerWidth,
                               std::int32_t cornerHeight) {
  Pdf().RoundRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1, cornerWidth, cornerHeight);
}

void TPdfPageCanvas::Ellipse(const page::TRect& r) {
  Pdf().RoundRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1, r.Width(), r.Height());
}

void TPdfPageCanvas::Polygon(const std::vector<page::TPoint>& points) {
  if (points.size() < 2) return;  // nothing a page can show
  std::vector<std::pair<int, int>> corners;
  corners.reserve(points.size());
  for (const page::TPoint& p : points) corners.emplace_back(p.X, p.Y);
  Pdf().Polygon(corners);
}

void TPdfPageCanvas::TextOut(std::int32_t x, std::int32_t y, std::string_view text,
                             const std::optional<page::TRect>&) {
  TPdfCanvas& pdf = PdfFontOnly();
  pdf.SetFontDegreeAngle(Font().Orientation / 10.0);
  pdf.TextOut(x, y, std::string(text));
  pdf.SetFontDegreeAngle(0);
}

void TPdfPageCanvas::StretchDraw(const page::TRect& r, std::shared_ptr<const Picture> picture) {
  if (picture) Pdf().StretchDraw({r.Left, r.Top, r.Right, r.Bottom}, picture.get());
}

}  // namespace qy
