// The painters of what the design view draws itself: the items of the
// border and fill style lists (as item delegates of their combo boxes) and
// the page sample of the layout page. The geometry is designer/'s.
#pragma once

#include <QIcon>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "designer/design_samples.h"
#include "designer/field_sample.h"

class QPainter;

namespace qy {

// cbBorderStyle's items: pen styles 0 to 6.
class TBorderStyleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// cbBrushStyle's items, with 2 (block) or 3 (field) gradient entries.
class TFillStyleDelegate : public QStyledItemDelegate {
 public:
  TFillStyleDelegate(int gradients, QObject* parent)
      : QStyledItemDelegate(parent), gradients_(gradients) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  int gradients_;
};

// The border sample box (pbBorderSample): the shown element's border drawn
// by the model over the whole box; a press picks a side, a corner or the
// centre and changes the selected elements' borders in one undo state.
class TBorderSampleBox : public QWidget {
 public:
  TBorderSampleBox(const design::TDesignSelection& selection, design::TEditCycle& cycle,
                   QWidget* parent);
  // After a press changed the borders (the border group is filled again).
  std::function<void()> Changed;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  const design::TDesignSelection& selection_;
  design::TEditCycle& cycle_;
};

// The field sample box (pbFieldSample): the drawing `draw` gives for the
// box's size (none: the box stays blank), scaled to the box less 10 pixels
// a side and centred.
class TFieldSampleBox : public QWidget {
 public:
  using TDraw = std::function<std::optional<design::TSampleDrawing>(int width, int height)>;
  TFieldSampleBox(QWidget* parent, TDraw draw) : QWidget(parent), draw_(std::move(draw)) {}
  // The last drawing shown (empty before the first).
  const design::TSampleDrawing& Drawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TDraw draw_;
  design::TSampleDrawing drawn_;
};

// The chart page's sample box: the chart `make` gives (none: blank) drawn
// over the box by the suite's chart painter.
class TChartSampleBox : public QWidget {
 public:
  using TMake = std::function<std::optional<chart::TChart>()>;
  TChartSampleBox(QWidget* parent, TMake make) : QWidget(parent), make_(std::move(make)) {}
  // The last chart drawn.
  const chart::TChart& Drawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TMake make_;
  chart::TChart drawn_;
};

// The picture of a nest mode in its lists (32 x 24).
QIcon NestIcon(TNestMode mode);

// The page sample in a paint box of that size, with the paper's name.
void PaintPageSample(QPainter& painter, const design::TPageSampleInput& in,
                     const std::string& paperName);

}  // namespace qy
