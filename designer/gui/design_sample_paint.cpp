/*
 * Draws the small pictures of the design view: the items of two style lists, the page sample,
 * three sample boxes and the nest mode icons. Geometry and colour choices arrive as plain records
 * from functions such as BorderStyleItem, PageSample and NestSample, and the code here turns them
 * into painter calls. The sample boxes go another way: drawing code fills a display list, cairo
 * replays it into the memory of a QImage, and the image is put on the widget. A press on the
 * border box changes the borders through the edit cycle and asks for a new paint.
 */
#include "designer/gui/design_sample_paint.h"

#include <cairo.h>

#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "designer/design_selection.h"
#include "designer/edit_cycle.h"
#include "designer/property_rules.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "output/page/display_list.h"
#include "report/model/report_border.h"
#include "report/model/report_element.h"

namespace qy {

using namespace design;

namespace {

// The highlight and window colours follow the item's palette, so they change with the desktop
// theme; the other four are fixed.
QColor SampleColor(TSampleColor color, const QPalette& palette) {
  switch (color) {
    case scHighlight: return palette.color(QPalette::Highlight);
    case scHighlightText: return palette.color(QPalette::HighlightedText);
    case scWindow: return palette.color(QPalette::Window);
    case scBlack: return Qt::black;
    case scWhite: return Qt::white;
    case scSilver: return QColor(192, 192, 192);
    case scGray: return QColor(128, 128, 128);
  }
  return Qt::black;
}

// QRect's right() and bottom() name the last pixel inside, while TRect's edges lie one past it. A
// QRect at 0, 0 of 10 x 5 has right() 9 and becomes {0, 0, 10, 5}.
page::TRect RectOf(const QRect& r) { return {r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }

// The pen styles of the border list, in their order.
Qt::PenStyle PenStyleOf(int index) {
  // Indexed by list row. The clamp keeps a row outside 0 to 6 inside the table, so an invalid
  // index with row -1 gets the solid pen.
  static const Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                         Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                         Qt::SolidLine};
  return kStyles[std::clamp(index, 0, 6)];
}

// The hatches after the solid and clear brushes, in the brush styles' order.
Qt::BrushStyle BrushStyleOf(int style) {
  // Entry 0 is solid and entry 1 draws nothing. A style above 7 is clamped to the last hatch.
  static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                           Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                           Qt::CrossPattern, Qt::DiagCrossPattern};
  return kStyles[std::clamp(style, 0, 7)];
}

}  // namespace

void TBorderStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const page::TRect rect = RectOf(option.rect);
  const TBorderStyleItem item = BorderStyleItem(index.row(), rect, selected);
  painter->save();
  painter->fillRect(option.rect, SampleColor(item.Back, option.palette));
  painter->setPen(QPen(SampleColor(item.Fore, option.palette), 1, PenStyleOf(index.row())));
  if (item.Text) {
    const QString text = QString::fromStdString(LangStr(Msg::TransparentText));
    // The pen set above carries the row's line style and may be Qt::NoPen, with which no text
    // appears. A text item therefore gets a plain solid pen.
    painter->setPen(SampleColor(item.Fore, option.palette));
    const int left = CentredTextLeft(rect, option.fontMetrics.horizontalAdvance(text));
    // drawText wants the baseline while TextTop is the upper edge, so the ascent is added.
    painter->drawText(left, item.TextTop + option.fontMetrics.ascent(), text);
  } else {
    painter->drawLine(item.LineX1, item.LineY, item.LineX2, item.LineY);
  }
  painter->restore();
}

void TFillStyleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  const bool selected = option.state & QStyle::State_Selected;
  const TFillStyleItem item = FillStyleItem(index.row(), gradients_, selected);
  painter->save();
  painter->fillRect(option.rect, SampleColor(item.Back, option.palette));
  // One pixel is left free on each side, so the background colour, and with it the selection,
  // shows as a frame round the sample.
  const QRect inner = option.rect.adjusted(1, 1, -1, -1);
  const QColor brush = SampleColor(item.Brush, option.palette);
  // A vertical run between the brush colour and white: descending has the brush colour at the top,
  // otherwise it is at the bottom.
  const auto gradient = [&](const QRect& r, bool descending) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(descending ? 0 : 1, brush);
    g.setColorAt(descending ? 1 : 0, Qt::white);
    painter->fillRect(r, g);
  };
  if (item.Gradient == 1 || item.Gradient == 2) {
    gradient(inner, item.Gradient == 1);
  } else if (item.Gradient == 3) {
    const int split = option.rect.right() / 2;
    gradient(QRect(inner.topLeft(), QPoint(split, inner.bottom())), true);
    // The left half includes column split, so this one starts a column later: with split 49 the
    // halves meet at 49 and 50 without overlapping.
    gradient(QRect(QPoint(split + 1, inner.top()), inner.bottomRight()), false);
  } else {
    painter->fillRect(inner, QBrush(brush, BrushStyleOf(item.Style)));
  }
  if (item.TextNumber) {
    QFont font = option.font;
    font.setBold(item.Bold);
    painter->setFont(font);
    painter->setPen(SampleColor(item.TextColor, option.palette));
    const QString text = QString::fromStdString(LangStr(std::uint16_t(item.TextNumber)));
    // Measured with the font after setBold, since bold text runs wider and the option's own
    // metrics would put it off centre.
    const QFontMetrics metrics(font);
    const int left = CentredTextLeft(RectOf(option.rect), metrics.horizontalAdvance(text));
    painter->drawText(left, option.rect.top() + 3 + metrics.ascent(), text);
  }
  painter->restore();
}

// Paints from the back to the front: white sheet, red hatching, white printable area, margin
// lines, name, shadow. Covering the hatching with the printable area leaves it visible just on the
// border the printer cannot reach, so the order matters.
void PaintPageSample(QPainter& painter, const TPageSampleInput& in, const std::string& paperName) {
  const TPageSample s = PageSample(in);
  painter.save();
  const QRect whole(0, 0, s.W + 2, s.H + 2);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(whole);
  // A pattern brush leaves the gaps between its lines unpainted, which is why the sheet was filled
  // white first.
  painter.setBrush(QBrush(Qt::red, Qt::BDiagPattern));
  painter.drawRect(whole);
  const page::TRect& p = s.Printable;
  painter.setPen(QPen(s.RedPrintable ? Qt::red : Qt::black, 1));
  painter.setBrush(Qt::white);
  // With a 1-pixel pen drawRect puts the far edges one pixel past the QRect. For Left 5 and Right
  // 95 the QRect is 90 wide and its right line falls on column 95.
  painter.drawRect(QRect(QPoint(p.Left, p.Top), QPoint(p.Right - 1, p.Bottom - 1)));
  painter.setPen(QColor(192, 192, 192));
  painter.drawLine(s.MarginLeft, 1, s.MarginLeft, s.H + 1);
  painter.drawLine(1, s.MarginBottom, s.W + 1, s.MarginBottom);
  painter.drawLine(s.MarginRight, s.H + 1, s.MarginRight, 1);
  painter.drawLine(s.W + 1, s.MarginTop, 1, s.MarginTop);
  if (s.ShowName) {
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString name = QString::fromStdString(paperName);
    // A name wider than the sheet starts at the left edge: W 80 and a text of 100 would give -10,
    // which becomes 0.
    const int x = std::max(0, (s.W - metrics.horizontalAdvance(name)) / 2);
    const int y = std::max(0, (s.H - metrics.height()) / 2);
    // The opaque background keeps the margin lines from running through the letters.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    painter.setPen(Qt::blue);
    painter.drawText(x, y + metrics.ascent(), name);
  }
  // The shadow starts 3 pixels in from the corners and comes last, so it lies over the sheet's
  // right and bottom outline.
  painter.setPen(QPen(Qt::black, 3));
  painter.drawLine(s.W + 2, 3, s.W + 2, s.H + 2);
  painter.drawLine(3, s.H + 2, s.W + 2, s.H + 2);
  painter.restore();
}

// ----- Border sample

TBorderSampleBox::TBorderSampleBox(const TDesignSelection& selection, TEditCycle& cycle,
                                   QWidget* parent)
    : QWidget(parent), selection_(selection), cycle_(cycle) {
  setObjectName("pbBorderSample");
}

void TBorderSampleBox::paintEvent(QPaintEvent*) {
  TReportElement* shown = selection_.Shown();
  // With no element shown, or while the cycle has its events off, nothing is drawn and the
  // widget's background stays.
  if (!shown || !cycle_.EventsEnabled()) return;
  page::PageDisplayList list;
  list.Width = width();
  list.Height = height();
  page::DisplayListCanvas canvas(list);
  shown->Border().DisplayToCanvas(canvas, width(), height());
  // This format has the same layout as CAIRO_FORMAT_ARGB32, premultiplied 32-bit pixels, so cairo
  // can write straight into the image. The image owns the memory and must outlive the surface.
  QImage image(width(), height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.bits(), CAIRO_FORMAT_ARGB32, width(), height(), int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  page::RenderPage(list, cr);
  // Context and surface go before the image is read, so cairo has finished with its memory by
  // then.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  QPainter(this).drawImage(0, 0, image);
}

void TFieldSampleBox::paintEvent(QPaintEvent*) {
  QImage image(width(), height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  std::optional<TSampleDrawing> drawing;
  // Exceptions stop here, because Qt does not support them passing out of an event handler.
  try {
    drawing = draw_(width(), height());
  } catch (const std::exception&) {
    drawing.reset();  // a sample the model cannot draw leaves the box blank
  }
  if (drawing) {
    // Replaced only when a drawing came. After a failed or empty call the box is blank, but
    // Drawn() still gives the earlier one.
    drawn_ = std::move(*drawing);
    const TSampleFit fit = FitSample(width(), height(), drawn_.Size.Width, drawn_.Size.Height);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, width(), height(), int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    // Cairo applies the transformation set last first: shift the field's corner to the origin,
    // scale, then move to the fitted place. With a 100 x 50 field at (40, 20) fitted to 200 x 100
    // at (10, 10), the corner (140, 70) becomes (100, 50), then (200, 100), then (210, 110).
    cairo_translate(cr, fit.Left, fit.Top);
    cairo_scale(cr, double(fit.Width) / drawn_.Size.Width, double(fit.Height) / drawn_.Size.Height);
    // The clip is set before the shift to the field, so it is measured from the sample's own
    // corner and cuts off whatever the list draws beyond its size.
    cairo_rectangle(cr, 0, 0, drawn_.Size.Width, drawn_.Size.Height);
    cairo_clip(cr);
    cairo_translate(cr, -drawn_.Field.Left, -drawn_.Field.Top);
    page::RenderPage(drawn_.List, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  QPainter(this).drawImage(0, 0, image);
}

void TChartSampleBox::paintEvent(QPaintEvent*) {
  QImage image(width(), height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  std::optional<chart::TChart> made;
  try {
    made = make_();
  } catch (const std::exception&) {
    made.reset();  // no chart: the box stays blank
  }
  if (made) {
    drawn_ = std::move(*made);
    page::PageDisplayList list;
    // The list has the box's own size, so it is replayed without scaling.
    list.Width = width();
    list.Height = height();
    page::DisplayListCanvas canvas(list);
    chart::DrawChart(drawn_, canvas, {0, 0, width(), height()});
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, width(), height(), int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    page::RenderPage(list, cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  QPainter(this).drawImage(0, 0, image);
}

QIcon NestIcon(TNestMode mode) {
  constexpr int kWidth = 32, kHeight = 24;
  QPixmap picture(kWidth, kHeight);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  painter.setPen(QColor(128, 128, 128));
  painter.drawRect(0, 0, kWidth - 1, kHeight - 1);
  // The sample is laid out in 28 x 20, and the 2 added to each position below centres it inside
  // the frame.
  const TNestSample sample = NestSample(mode, kWidth - 4, kHeight - 4);
  const QRect element(sample.Element.Left + 2, sample.Element.Top + 2,
                      sample.Element.Right - sample.Element.Left,
                      sample.Element.Bottom - sample.Element.Top);
  // A free axis: a dotted line along it through the element.
  painter.setPen(QPen(Qt::darkBlue, 1, Qt::DotLine));
  if (sample.Free == nfVertical)
    painter.drawLine(element.center().x(), 2, element.center().x(), kHeight - 3);
  if (sample.Free == nfHorizontal)
    painter.drawLine(2, element.center().y(), kWidth - 3, element.center().y());
  // Filled after the dotted line, so the line shows only on both sides of the element.
  painter.fillRect(element, Qt::darkBlue);
  // The painter must let go of the pixmap before it is handed to the icon.
  painter.end();
  return QIcon(picture);
}

void TBorderSampleBox::mousePressEvent(QMouseEvent* event) {
  if (!selection_.Shown()) return;
  const QPoint at = event->position().toPoint();
  // The zones are 16 screen pixels deep, as the sample's inset.
  const TBorderZone zone = BorderZone(at.x(), at.y(), width(), height(), 16);
  try {
    ApplyBorderZone(selection_, cycle_, zone);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  // The listener and the repaint also run after a caught error, so the box and its group show the
  // borders as they now are.
  if (Changed) Changed();
  update();
}

}  // namespace qy
