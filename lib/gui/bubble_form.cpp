#include "lib/gui/bubble_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>

#include "lib/messages.h"
#include "lib/system/screen.h"
#include "platform/app_info.h"

namespace qy {

namespace {

// The open balloon hangs on the application object under this name.
constexpr const char* kOpenBubbleProperty = "qyOpenBubble";

QRect ScreenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

void SetOpenBubble(TBubbleForm* form) {
  qApp->setProperty(kOpenBubbleProperty, QVariant::fromValue(static_cast<QObject*>(form)));
}

}  // namespace

TBubbleForm::TBubbleForm() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  bubble_ = new QWidget(this);
  title_ = new QWidget(bubble_);
  title_->hide();
  auto* icon = new QLabel(title_);
  icon->setPixmap(QApplication::windowIcon().pixmap(26, 26));
  icon->setGeometry(0, 0, 26, 26);
  titleText_ = new QLabel(title_);
  titleText_->setWordWrap(true);
  titleText_->setAlignment(Qt::AlignCenter);
  QFont bold = titleText_->font();
  bold.setBold(true);
  titleText_->setFont(bold);
  close_ = new QPushButton("x", title_);
  close_->setFont(bold);
  close_->resize(18, 18);
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  closeTimer_.setSingleShot(true);
  connect(&closeTimer_, &QTimer::timeout, this, &QWidget::close);
  SetOpenBubble(this);
}

TBubbleForm::~TBubbleForm() {
  GiveBackPanel();
  if (OpenBubble() == this) SetOpenBubble(nullptr);
}

void TBubbleForm::Init(const std::string& title, int width, TColor colour) {
  colour_ = ToQColor(colour ? colour : kDefaultBubbleColor);
  QPalette palette = bubble_->palette();
  palette.setColor(QPalette::Window, colour_);
  palette.setColor(QPalette::Base, colour_);
  bubble_->setPalette(palette);
  bubble_->setAutoFillBackground(true);
  const int titleHeight = title.empty() ? 0 : 26;
  layout_.Init(width, titleHeight, ScreenRect().width());
  resize(layout_.FormWidth, height());
  if (!title.empty()) {
    title_->setGeometry(0, 0, layout_.BubbleWidth, titleHeight);
    titleText_->setText(QString::fromStdString(title));
    titleText_->setGeometry(26 + layout_.Margin, 0, layout_.BubbleWidth - 26 - 2 * layout_.Margin - 18,
                            titleHeight);
    close_->move(layout_.BubbleWidth - close_->width() - 4, (titleHeight - close_->height()) / 2);
    title_->show();
  }
}

void TBubbleForm::SetGrid(int columns, int rows, bool fixedRow) {
  if (help_ || borrowed_) RaiseError(Msg::InternalError, "TBubble.SetGrid");
  layout_.SetGrid(columns, rows, fixedRow, ScreenRect().height());
  grid_ = new QTableWidget(rows, columns, bubble_);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setMinimumSectionSize(layout_.RowHeight + 1);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(layout_.RowHeight + 1);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setFocusPolicy(Qt::NoFocus);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setShowGrid(!(columns == 2 && !fixedRow));
  if (columns == 2 && !fixedRow) grid_->setFrameShape(QFrame::NoFrame);
  for (int c = 0; c < columns; ++c) grid_->setColumnWidth(c, layout_.ColumnWidths[static_cast<std::size_t>(c)]);
  grid_->setGeometry(0, layout_.ContentTop, layout_.BubbleWidth, layout_.GridHeight);
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
  grid_->show();
}

void TBubbleForm::SetExtPanel(QWidget* panel) {
  if (grid_ || help_ || !panel) RaiseError(Msg::InternalError, "TBubble.SetExtPanel");
  borrowed_ = panel;
  borrowedParent_ = panel->parentWidget();
  layout_.SetExtPanel(panel->height());
  panel->setParent(bubble_);
  panel->move(0, layout_.ContentTop);
  panel->show();
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
}

void TBubbleForm::SetHelpPanel() {
  if (grid_ || borrowed_) RaiseError(Msg::InternalError, "TBubble.SetHelpPanel");
  layout_.SetHelpPanel(false);
  help_ = new QWidget(bubble_);
  help_->setGeometry(0, layout_.ContentTop, layout_.BubbleWidth, layout_.PanelHeight);
  help_->setAutoFillBackground(true);
  help_->show();
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
}

void TBubbleForm::SetPosition(QWidget* control, QRect rect) {
  if (rect.isNull() && control) rect = QRect(QPoint(0, 0), control->size());
  QPoint p1 = rect.topLeft();
  // The span's far corner; a rectangle with only a corner is a point.
  QPoint p2 = rect.width() == 0 && rect.height() == 0 ? p1 : rect.topLeft() + QPoint(rect.width(), rect.height());
  if (control) {
    p1 = control->mapToGlobal(p1);
    p2 = control->mapToGlobal(p2);
  }
  const QRect screen = ScreenRect();
  layout_.SetPosition({p1.x(), p1.y()}, {p2.x(), p2.y()}, screen.width(), screen.height());
  move(layout_.Left, layout_.Top);
  bubble_->move(layout_.BubbleLeft, layout_.BubbleTop);
}

void TBubbleForm::Show(int seconds) {
  if (seconds > 0) closeTimer_.start(seconds * 1000);
  show();
  if (title_->isVisible()) close_->setFocus();
}

void TBubbleForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(colour_);
  const TBubbleLayout::Outline shape = layout_.Shape();
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0.5, shape.bodyTop + 0.5, width() - 1, shape.bodyBottom - shape.bodyTop - 1),
                         layout_.Corner / 2.0, layout_.Corner / 2.0);
  QPolygon tail;
  for (const TBubblePoint& p : shape.tail) tail << QPoint(p.x, p.y);
  QPainterPath tailPath;
  tailPath.addPolygon(tail);
  tailPath.closeSubpath();
  painter.drawPath(outline.united(tailPath));
}

void TBubbleForm::closeEvent(QCloseEvent* event) {
  closeTimer_.stop();
  GiveBackPanel();
  event->accept();
}

// A borrowed panel goes back, hidden, to where it came from.
void TBubbleForm::GiveBackPanel() {
  if (!borrowed_) return;
  borrowed_->hide();
  borrowed_->setParent(borrowedParent_);
  borrowed_ = nullptr;
}

TBubbleForm* OpenBubble() {
  if (!qApp) return nullptr;
  return dynamic_cast<TBubbleForm*>(qApp->property(kOpenBubbleProperty).value<QObject*>());
}

bool ShowingBubble() { return OpenBubble() != nullptr; }

void CloseBubble() {
  TBubbleForm* form = OpenBubble();
  if (!form) return;
  SetOpenBubble(nullptr);
  // Gone before the caller goes on; its destructor gives a borrowed panel back.
  const QPointer<TBubbleForm> guard(form);
  form->close();
  delete guard.data();
}

void DisplayListBubble(const std::string& title, const std::vector<std::string>& names,
                       const std::vector<std::string>& values, QWidget* control, QRect rect) {
  if (names.size() != values.size()) RaiseError(Msg::InternalError, "DisplayListBubble");
  CloseBubble();
  auto* form = new TBubbleForm;
  form->Init(title, RealPixels(300));
  form->SetGrid(2, static_cast<int>(names.size()), false);
  for (std::size_t i = 0; i < names.size(); ++i) {
    form->Grid()->setItem(static_cast<int>(i), 0, new QTableWidgetItem(QString::fromStdString(names[i])));
    form->Grid()->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(values[i])));
  }
  form->SetPosition(control, rect);
  form->Show(5);
}

void DisplayCustomBubble(const std::string& title, QWidget* panel, QWidget* control, QRect rect) {
  CloseBubble();
  auto* form = new TBubbleForm;
  form->Init(title, panel->width());
  form->SetExtPanel(panel);
  form->SetPosition(control, rect);
  form->Show(0);
}

}  // namespace qy
