// Rich text drawn as a picture: an RTF file is laid out by the rich-text
// editor into a page display list at the screen's resolution, and the list is
// played onto the page in vectors, its texts as texts.
#include <cmath>
#include <filesystem>
#include <optional>
#include <variant>

#include "lib/rich_edit.h"
#include "output/page/display_list.h"
#include "output/page/rich_text_canvas.h"
#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "platform/fd.h"
#include "platform/fonts/font_service.h"

namespace qy {
namespace {

// Maps a display list's pixels into a rectangle of the page, in units.
struct TListPlacement {
  double Left = 0, Top = 0, ScaleX = 1, ScaleY = 1;
  int X(std::int32_t px) const { return static_cast<int>(std::lround(Left + px * ScaleX)); }
  int Y(std::int32_t px) const { return static_cast<int>(std::lround(Top + px * ScaleY)); }
};

TPdfPenStyle PdfPenStyleOf(page::TPenStyle style) {
  return static_cast<TPdfPenStyle>(style);  // the same order
}

void UsePen(TPdfCanvas& pdf, const page::TPen& pen, const TListPlacement& at) {
  TPdfPen& to = pdf.GetPen();
  to.Color = TPdfColor(pen.Color);
  to.Style = PdfPenStyleOf(pen.Style);
  to.Width = std::max(1, static_cast<int>(std::lround(pen.Width * at.ScaleX)));
}

void UseBrush(TPdfCanvas& pdf, const page::TBrush& brush) {
  TPdfBrush& to = pdf.GetBrush();
  to.Color = TPdfColor(brush.Color);
  // Hatched brushes have no counterpart: they fill plainly.
  to.Style = brush.Style == page::TBrushStyle::bsClear ? bsClear : bsSolid;
}

void PlayText(TPdfCanvas& pdf, const page::TextRecord& text, const TListPlacement& at) {
  TPdfCanvasFont font = pdf.Font();
  font.Name = text.Font.Face;
  // The em height in pixels, stretched as the list is, in points.
  const double points = text.Font.EmHeight * at.ScaleY * pdf.Box().PointsPerUnit();
  font.Size = std::max(1, static_cast<int>(std::lround(points)));
  font.Color = TPdfColor(text.Font.Color);
  font.Bold = text.Font.Weight >= 600;
  font.Italic = text.Font.Italic;
  font.Underline = text.Font.Underline;
  font.StrikeOut = text.Font.StrikeOut;
  pdf.SetFont(font);
  pdf.SetFontDegreeAngle(text.Font.Escapement / 10.0);
  pdf.TextOut(at.X(text.Origin.X), at.Y(text.Origin.Y), text.Text);
  pdf.SetFontDegreeAngle(0);
}

void PlayShape(TPdfCanvas& pdf, const page::ShapeRecord& shape, const TListPlacement& at) {
  UsePen(pdf, shape.Pen, at);
  UseBrush(pdf, shape.Brush);
  const int l = at.X(shape.Rect.Left), t = at.Y(shape.Rect.Top);
  const int r = at.X(shape.Rect.Right), b = at.Y(shape.Rect.Bottom);
  switch (shape.Shape) {
    case page::ShapeRecord::Rectangle: pdf.Rectangle(l, t, r, b); break;
    case page::ShapeRecord::RoundRect:
      pdf.RoundRect(l, t, r, b, at.X(shape.CornerWidth) - at.X(0),
                    at.Y(shape.CornerHeight) - at.Y(0));
      break;
    case page::ShapeRecord::Ellipse: pdf.Ellipse(l, t, r, b); break;
  }
}

// One record of the list drawn with the writer's own calls.
void PlayRecord(TPdfCanvas& pdf, const page::PageRecord& record, const TListPlacement& at) {
  if (const auto* text = std::get_if<page::TextRecord>(&record)) {
    PlayText(pdf, *text, at);
  } else if (const auto* line = std::get_if<page::LineRecord>(&record)) {
    UsePen(pdf, line->Pen, at);
    pdf.MoveTo(at.X(line->From.X), at.Y(line->From.Y));
    pdf.LineTo(at.X(line->To.X), at.Y(line->To.Y));
  } else if (const auto* shape = std::get_if<page::ShapeRecord>(&record)) {
    PlayShape(pdf, *shape, at);
  } else if (const auto* polygon = std::get_if<page::PolygonRecord>(&record)) {
    if (polygon->Points.size() < 2) return;  // nothing a page can show
    UsePen(pdf, polygon->Pen, at);
    UseBrush(pdf, polygon->Brush);
    std::vector<std::pair<int, int>> corners;
    for (const page::TPoint& p : polygon->Points) corners.emplace_back(at.X(p.X), at.Y(p.Y));
    pdf.Polygon(corners);
  } else if (const auto* picture = std::get_if<page::PictureRecord>(&record)) {
    if (picture->Image)
      pdf.StretchDraw({at.X(picture->Dest.Left), at.Y(picture->Dest.Top), at.X(picture->Dest.Right),
                       at.Y(picture->Dest.Bottom)},
                      picture->Image.get());
  }
  // The writer draws whole pages: clip records are not kept.
}

}  // namespace

void TPdfCanvas::DrawMetafile(const page::PageDisplayList& metafile, const TPdfRect& rect) {
  if (metafile.Width <= 0 || metafile.Height <= 0) return;
  TListPlacement at;
  at.Left = rect.Left;
  at.Top = rect.Top;
  at.ScaleX = static_cast<double>(rect.Right - rect.Left) / metafile.Width;
  at.ScaleY = static_cast<double>(rect.Bottom - rect.Top) / metafile.Height;
  SaveCanvasProps();
  for (const page::PageRecord& record : metafile.Records) PlayRecord(*this, record, at);
  RestoreCanvasProps();
}

int TPdfCanvas::RecordRichText(const std::string& fileName, page::PageDisplayList& metafile) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) box_.RaiseError("File not found", fileName);
  const std::optional<std::string> text = ReadWholeFile(fileName);
  if (!text) box_.RaiseError("Can't open file", fileName);
  rich::TQyRichEdit memo;
  memo.LoadFromText(*text);
  if (memo.Document().Empty() || metafile.Width <= 0 || metafile.Height <= 0) return -1;
  page::DisplayListCanvas canvas(metafile);
  std::int32_t firstChar = 0;
  return page::PrintRichText(memo, canvas, {0, 0, metafile.Width, metafile.Height}, firstChar);
}

bool TPdfCanvas::LoadRtfToMetafile(const std::string& fileName, page::PageDisplayList& metafile) {
  return RecordRichText(fileName, metafile) >= 0;
}

bool TPdfCanvas::DrawRichTextFromFile(int x1, int y1, int x2, int y2, const std::string& fileName) {
  if (y2 == 0) y2 = box_.PageHeight();
  // The list is in screen pixels, as the editor measures on screen.
  const double dpi = ScreenResolution();
  const auto pixels = [&](int units) {
    return static_cast<std::int32_t>(std::lround(UnitToPoint(units) * dpi / 72));
  };
  page::PageDisplayList metafile;
  metafile.Width = pixels(x2 - x1);
  metafile.Height = pixels(y2 - y1);
  metafile.PixelsPerInchX = metafile.PixelsPerInchY = static_cast<std::int32_t>(std::lround(dpi));
  const int bottom = RecordRichText(fileName, metafile);
  if (bottom < 0) return false;
  // Only the height the text took is drawn, at the list's own scale.
  const int height = static_cast<int>(std::lround(bottom * 72 / dpi / box_.PointsPerUnit()));
  metafile.Height = bottom;
  if (bottom > 0) DrawMetafile(metafile, {x1, y1, x2, y1 + height});
  curY_ = y1 + height + LineHeight();
  return true;
}

}  // namespace qy
