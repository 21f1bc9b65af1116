/*
 * Builds a balloon window, fills it, places it by its target and takes it down again. The Display
 * functions close the open balloon, create a TBubbleForm and call Init, one content method,
 * SetPosition and Show in that order. At each stage layout_ computes the numbers and the form
 * copies them to its widgets, so a stage relies on the results of the one before. The constructor
 * records the form in a property of qApp, through which CloseBubble finds it, and the destructor
 * clears that record.
 */
#include "lib/gui/bubble_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>

#include "lib/files.h"
#include "lib/gui/bubble_link.h"
#include "lib/help.h"
#include "lib/messages.h"
#include "lib/net/internet.h"
#include "lib/run_context.h"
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

// TColor holds red in its lowest byte, then green, then blue: 0xFF8000 gives red 0, green 128,
// blue 255.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Stored as a QObject*, the type OpenBubble must ask the variant for; another pointer type would
// read back as null.
void SetOpenBubble(TBubbleForm* form) {
  qApp->setProperty(kOpenBubbleProperty, QVariant::fromValue(static_cast<QObject*>(form)));
}

}  // namespace

TBubbleForm::TBubbleForm()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  // close() also frees the form, so a form has to be created with new and nobody else needs to
  // keep or delete it.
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
  // A clicked link shows red for 5 seconds, then the balloon goes.
  linkTimer_.setSingleShot(true);
  linkTimer_.setInterval(5000);
  connect(&linkTimer_, &QTimer::timeout, this, [this] {
    clickedColumn_ = clickedRow_ = -1;
    ShowClickedLink();
    close();
  });
  SetOpenBubble(this);
}

// The panel must leave before QWidget's destructor deletes the children, or the caller's panel
// would go with them. The record is cleared only when it still names this form, so a newer balloon
// stays registered.
TBubbleForm::~TBubbleForm() {
  GiveBackPanel();
  if (OpenBubble() == this) SetOpenBubble(nullptr);
}

// A colour of 0 selects the default, so pure black cannot be asked for. The layout may reduce the
// width, which is why the later lines use layout_ and not the argument.
void TBubbleForm::Init(const std::string& title, int width, TColor colour) {
  colour_ = ToQColor(colour ? colour : kDefaultBubbleColor);
  QPalette palette = bubble_->palette();
  palette.setColor(QPalette::Window, colour_);
  // Item views and text browsers fill their background with Base, so it gets the balloon's colour
  // too.
  palette.setColor(QPalette::Base, colour_);
  bubble_->setPalette(palette);
  bubble_->setAutoFillBackground(true);
  const int titleHeight = title.empty() ? 0 : 26;
  layout_.Init(width, titleHeight, ScreenRect().width());
  resize(layout_.FormWidth, height());
  if (!title.empty()) {
    title_->setGeometry(0, 0, layout_.BubbleWidth, titleHeight);
    titleText_->setText(QString::fromStdString(title));
    // The text lies between the 26 pixel icon and the 18 pixel close button. With a margin of 4
    // and a bubble width of 292 it starts at 30 and is 240 wide, ending at 270, where the button
    // begins.
    titleText_->setGeometry(26 + layout_.Margin, 0,
                            layout_.BubbleWidth - 26 - 2 * layout_.Margin - 18, titleHeight);
    close_->move(layout_.BubbleWidth - close_->width() - 4, (titleHeight - close_->height()) / 2);
    title_->show();
  }
}

void TBubbleForm::SetGrid(int columns, int rows, bool fixedRow) {
  // A balloon holds one kind of content; SetExtPanel and SetHelpPanel make the matching checks.
  if (help_ || borrowed_) RaiseError(Msg::InternalError, "TBubble.SetGrid");
  layout_.SetGrid(columns, rows, fixedRow, ScreenRect().height());
  grid_ = new QTableWidget(rows, columns, bubble_);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  // Each row is one pixel higher than RowHeight, the same sum the layout uses for GridHeight. The
  // minimum is set as well, since a style's own minimum can be higher than such a row.
  grid_->verticalHeader()->setMinimumSectionSize(layout_.RowHeight + 1);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(layout_.RowHeight + 1);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setFocusPolicy(Qt::NoFocus);
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  // Two columns without a fixed row are the name/value list, drawn without lines or frame.
  grid_->setShowGrid(!(columns == 2 && !fixedRow));
  if (columns == 2 && !fixedRow) grid_->setFrameShape(QFrame::NoFrame);
  for (int c = 0; c < columns; ++c)
    grid_->setColumnWidth(c, layout_.ColumnWidths[static_cast<std::size_t>(c)]);
  grid_->setGeometry(0, layout_.ContentTop, layout_.BubbleWidth, layout_.GridHeight);
  // Without mouse tracking cellEntered comes only while a button is held, and the cursor would not
  // change on a plain hover.
  grid_->setMouseTracking(true);
  // Qt passes the row first, while IsLinkCell and ClickCell take the column first.
  connect(grid_, &QTableWidget::cellEntered, this, [this](int row, int column) {
    grid_->viewport()->setCursor(IsLinkCell(column, row) ? Qt::PointingHandCursor
                                                         : Qt::ArrowCursor);
  });
  connect(grid_, &QTableWidget::cellClicked, this,
          [this](int row, int column) { ClickCell(column, row); });
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
  grid_->show();
}

void TBubbleForm::SetExtPanel(QWidget* panel) {
  if (grid_ || help_ || !panel) RaiseError(Msg::InternalError, "TBubble.SetExtPanel");
  borrowed_ = panel;
  // Read before setParent below, which replaces the parent that GiveBackPanel has to restore.
  borrowedParent_ = panel->parentWidget();
  layout_.SetExtPanel(panel->height());
  panel->setParent(bubble_);
  panel->move(0, layout_.ContentTop);
  // setParent hides a widget, so the panel has to be shown again.
  panel->show();
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
}

// SetMoreLink has to come before this call: the presence of more_ decides how much height is kept
// free for the link, and the link is placed and shown only here.
void TBubbleForm::SetHelpPanel() {
  if (grid_ || borrowed_) RaiseError(Msg::InternalError, "TBubble.SetHelpPanel");
  layout_.SetHelpPanel(more_ != nullptr);
  help_ = new QWidget(bubble_);
  help_->setGeometry(0, layout_.ContentTop, layout_.BubbleWidth, layout_.PanelHeight);
  help_->setAutoFillBackground(true);
  helpText_ = new QTextBrowser(help_);
  helpText_->setGeometry(0, 0, layout_.BubbleWidth, layout_.PanelHeight);
  help_->show();
  bubble_->resize(layout_.BubbleWidth, layout_.BubbleHeight);
  resize(layout_.FormWidth, layout_.FormHeight);
  if (more_) {
    // The link along the panel's bottom, its image just left of the centred text.
    more_->setGeometry(0, layout_.BubbleHeight - more_->height(), layout_.BubbleWidth,
                       more_->height());
    // The text is centred, so its left edge is half the remaining width. With a bubble of 392, a
    // text of 100, an image of 16 and a gap of 8, the text starts at 146 and the image at 122.
    const int textWidth = more_->fontMetrics().horizontalAdvance(more_->text());
    moreImage_->move((layout_.BubbleWidth - textWidth) / 2 - moreImage_->width() - layout_.LinkGap,
                     layout_.BubbleHeight - RealPixels(16));
    more_->show();
    moreImage_->show();
  }
}

// Creates the link hidden. The help object is kept as a plain pointer until the click, so it must
// outlive the balloon.
void TBubbleForm::SetMoreLink(const std::string& caption, int topic, THelp* help) {
  moreTopic_ = topic;
  helpSystem_ = help;
  more_ = new QLabel(QString::fromStdString(caption), bubble_);
  more_->setAlignment(Qt::AlignCenter);
  QFont font = more_->font();
  font.setBold(true);
  font.setUnderline(true);
  font.setPixelSize(13);
  more_->setFont(font);
  QPalette palette = more_->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  more_->setPalette(palette);
  more_->setCursor(Qt::PointingHandCursor);
  // Only the height counts here; SetHelpPanel reads it and sets the final width.
  more_->resize(more_->width(), 16);
  moreImage_ = new QLabel(bubble_);
  moreImage_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(16, 16));
  moreImage_->resize(16, 16);
  moreImage_->setCursor(Qt::PointingHandCursor);
  // A QLabel has no clicked signal, so eventFilter watches both labels for the release of a mouse
  // button.
  more_->installEventFilter(this);
  moreImage_->installEventFilter(this);
  more_->hide();
  moreImage_->hide();
}

bool TBubbleForm::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == more_ || watched == moreImage_) && event->type() == QEvent::MouseButtonRelease) {
    ClickMoreLink();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TBubbleForm::ClickMoreLink() {
  // Copied first, so that nothing is read from the form once close() has begun its removal.
  const int topic = moreTopic_;
  THelp* help = helpSystem_;
  close();
  if (help) help->ShowHelpContext(topic);
}

namespace {
// The link mark is kept in the cell's item under its own role, apart from the displayed text.
constexpr int kBubbleLinkRole = Qt::UserRole + 1;
}  // namespace

// An empty cell gets an item to carry the mark. A later setItem on the same cell replaces the item
// and loses the mark, so the texts go in first. Without a grid the call does nothing.
void TBubbleForm::SetLinkCell(int column, int row, bool link) {
  if (!grid_) return;
  QTableWidgetItem* item = grid_->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid_->setItem(row, column, item);
  }
  item->setData(kBubbleLinkRole, link);
  ShowClickedLink();
}

bool TBubbleForm::IsLinkCell(int column, int row) const {
  const QTableWidgetItem* item = grid_ ? grid_->item(row, column) : nullptr;
  return item && item->data(kBubbleLinkRole).toBool();
}

// Link cells underlined, the clicked one red and the others blue.
void TBubbleForm::ShowClickedLink() {
  if (!grid_) return;
  for (int r = 0; r < grid_->rowCount(); ++r)
    for (int c = 0; c < grid_->columnCount(); ++c) {
      QTableWidgetItem* item = grid_->item(r, c);
      if (!item || !item->data(kBubbleLinkRole).toBool()) continue;
      QFont font = grid_->font();
      font.setUnderline(true);
      item->setFont(font);
      item->setForeground(c == clickedColumn_ && r == clickedRow_ ? Qt::red : Qt::blue);
    }
}

// The timer starts for a click on any cell, and another click starts its 5 seconds again. What is
// opened depends on the cell's text alone, not on its link mark; the mark only decides the
// colouring.
void TBubbleForm::ClickCell(int column, int row) {
  clickedColumn_ = column;
  clickedRow_ = row;
  ShowClickedLink();
  linkTimer_.start();
  const QTableWidgetItem* item = grid_ ? grid_->item(row, column) : nullptr;
  if (!item) return;
  const TBubbleLink link = BubbleLinkOf(item->text().toStdString());
  if (!link.Opens) return;
  // Errors of the opener end here, because an exception must not pass through Qt's signal and
  // event handling.
  try {
    if (LinkOpener) LinkOpener(link.Target);
    else ConnectToInternet(link.Target);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

// The content must be set before this call, since the layout chooses a side of the target by the
// form's height. A rectangle at (10, 5) of 100 by 20 gives the corners (10, 5) and (110, 25).
void TBubbleForm::SetPosition(QWidget* control, QRect rect) {
  // Only an all-zero rectangle means the whole control: (x, y, 0, 0) is a point.
  if (rect.topLeft() == QPoint(0, 0) && rect.width() <= 0 && rect.height() <= 0 && control)
    rect = QRect(QPoint(0, 0), control->size());
  QPoint p1 = rect.topLeft();
  // The span's far corner; a rectangle with only a corner is a point.
  QPoint p2 = rect.width() == 0 && rect.height() == 0
                  ? p1
                  : rect.topLeft() + QPoint(rect.width(), rect.height());
  if (control) {
    p1 = control->mapToGlobal(p1);
    p2 = control->mapToGlobal(p2);
  }
  const QRect screen = ScreenRect();
  layout_.SetPosition({p1.x(), p1.y()}, {p2.x(), p2.y()}, screen.width(), screen.height());
  move(layout_.Left, layout_.Top);
  // The content panel moves only now, because its top depends on whether the tail came out above
  // or below.
  bubble_->move(layout_.BubbleLeft, layout_.BubbleTop);
}

void TBubbleForm::Show(int seconds) {
  if (seconds > 0) closeTimer_.start(seconds * 1000);
  show();
  // Asked after show(), as a child counts as visible only once its window is. The focus lets the
  // keyboard close the balloon.
  if (title_->isVisible()) close_->setFocus();
}

void TBubbleForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(colour_);
  const TBubbleLayout::Outline shape = layout_.Shape();
  QPainterPath outline;
  // The half pixel offsets put the 1 pixel pen on whole pixels: for a width of 300 the outline
  // runs from 0.5 to 299.5.
  outline.addRoundedRect(
      QRectF(0.5, shape.bodyTop + 0.5, width() - 1, shape.bodyBottom - shape.bodyTop - 1),
      layout_.Corner / 2.0, layout_.Corner / 2.0);
  QPolygon tail;
  for (const TBubblePoint& p : shape.tail) tail << QPoint(p.x, p.y);
  QPainterPath tailPath;
  tailPath.addPolygon(tail);
  tailPath.closeSubpath();
  // Uniting the two paths removes the line where the tail meets the body.
  painter.drawPath(outline.united(tailPath));
}

// The form is deleted some time after closing, so the timers are stopped and the panel returned at
// once.
void TBubbleForm::closeEvent(QCloseEvent* event) {
  closeTimer_.stop();
  linkTimer_.stop();
  GiveBackPanel();
  event->accept();
}

// A borrowed panel goes back, hidden, to where it came from.
void TBubbleForm::GiveBackPanel() {
  // Both closeEvent and the destructor come here; the second call finds nothing to do. The pointer
  // is also null when the caller has deleted the panel meanwhile.
  if (!borrowed_) return;
  borrowed_->hide();
  borrowed_->setParent(borrowedParent_);
  borrowed_ = nullptr;
}

// Without an application object, or with the property unset or null, the result is nullptr.
TBubbleForm* OpenBubble() {
  if (!qApp) return nullptr;
  return dynamic_cast<TBubbleForm*>(qApp->property(kOpenBubbleProperty).value<QObject*>());
}

bool ShowingBubble() { return OpenBubble() != nullptr; }

void CloseBubble() {
  TBubbleForm* form = OpenBubble();
  if (!form) return;
  // Cleared first, so that code run by the closing already sees no open balloon.
  SetOpenBubble(nullptr);
  // Gone before the caller goes on; its destructor gives a borrowed panel back.
  const QPointer<TBubbleForm> guard(form);
  form->close();
  // close() only schedules the deletion; this carries it out now. If the form is already gone the
  // guard is null and delete does nothing.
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
    form->Grid()->setItem(static_cast<int>(i), 0,
                          new QTableWidgetItem(QString::fromStdString(names[i])));
    form->Grid()->setItem(static_cast<int>(i), 1,
                          new QTableWidgetItem(QString::fromStdString(values[i])));
  }
  form->SetPosition(control, rect);
  form->Show(5);
}

void DisplayCustomBubble(const std::string& title, QWidget* panel, QWidget* control, QRect rect) {
  // Must precede SetExtPanel: if the open balloon holds this same panel, it first returns to its
  // real parent, which is then the one remembered.
  CloseBubble();
  auto* form = new TBubbleForm;
  form->Init(title, panel->width());
  form->SetExtPanel(panel);
  form->SetPosition(control, rect);
  form->Show(0);
}

void DisplayHelpBubble(QWidget* control, int x, int y, int helpTopic, int moreTopic, THelp& help) {
  if (helpTopic == 13001 || helpTopic == 13002) moreTopic = 13000;
  CloseBubble();
  auto* form = new TBubbleForm;
  // Help balloons take the system's inactive colour, not the list balloons' yellow.
  const QColor inactive = QApplication::palette().color(QPalette::Inactive, QPalette::Window);
  form->Init(ApplicationTitle(), RealPixels(400),
             RGB(static_cast<unsigned>(inactive.red()), static_cast<unsigned>(inactive.green()),
                 static_cast<unsigned>(inactive.blue())));
  // No link is made for topic 0 or for the topic already displayed.
  if (moreTopic != 0 && moreTopic != helpTopic)
    form->SetMoreLink(LangTextsBound() ? LangStr(Msg::MoreInformationLink) : std::string(),
                      moreTopic, &help);
  form->SetHelpPanel();
  // An empty rectangle is a point, except that x and y both 0 with a control mean the whole
  // control.
  form->SetPosition(control, QRect(x, y, 0, 0));
  const std::string page = help.TopicPath({}, std::to_string(helpTopic));
  if (help.HelpActive() && FileExists(page))
    form->HelpText()->setSource(QUrl::fromLocalFile(QString::fromStdString(page)));
  form->Show(10);
}

}  // namespace qy
