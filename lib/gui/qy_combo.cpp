/*
 * Provides two drop-down controls, one for values with descriptions and one for colours. In
 * TQyCombo the text, the items and the current row live in rules_: keys, typing and grid events
 * are passed to it, and SyncText then copies its text into the edit field. The popup grid is
 * rebuilt from rules_ on each opening, after OnFill has had a chance to supply the items.
 * TQyColorCombo is a QComboBox that paints swatches and can end with an entry for a new colour. A
 * colour chosen there is handed, after a short delay, to every colour combo of the same window.
 */
#include "lib/gui/qy_combo.h"

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "lib/drawing.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/strings/lists.h"

namespace qy {
namespace {

constexpr int kComboButtonWidth = 16;
constexpr int kComboRowHeight = 16;
constexpr int kNewColorDelayMs = 10;

QString ComboQ(const std::string& text) { return QString::fromStdString(text); }

// Keys listed here work on the list, Home and End included, so they do not move the text cursor;
// nullopt leaves a key to the edit field.
std::optional<TComboKey> ComboKeyOf(int key) {
  switch (key) {
    case Qt::Key_PageUp: return ckPageUp;
    case Qt::Key_PageDown: return ckPageDown;
    case Qt::Key_End: return ckEnd;
    case Qt::Key_Home: return ckHome;
    case Qt::Key_Up: return ckUp;
    case Qt::Key_Down: return ckDown;
    default: return std::nullopt;
  }
}

// The English text serves both when no language is bound and when the bound one has an empty text
// for this number.
std::string ComboTextOr(std::uint16_t number, const char* english) {
  const std::string text = LangTextsBound() ? LangStr(number) : std::string();
  return text.empty() ? english : text;
}

}  // namespace

// Red is in the low byte and blue in the third: 0xFF8000 gives red 0, green 128, blue 255. Bits
// above these are dropped.
QColor ToQColor(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}
TColor FromQColor(const QColor& color) {
  return RGB(static_cast<unsigned>(color.red()), static_cast<unsigned>(color.green()),
             static_cast<unsigned>(color.blue()));
}

// ----- TQyCombo -----

TQyCombo::TQyCombo(QWidget* parent)
    : QLineEdit(parent),
      button_(new QToolButton(this)),
      form_(new QWidget(this, Qt::Popup)),
      grid_(new QTableWidget(form_)) {
  button_->setArrowType(Qt::DownArrow);
  // A click on the button leaves the focus in the edit field.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setCursor(Qt::ArrowCursor);
  connect(button_, &QToolButton::clicked, this, [this] { DoOnDropDownClick(); });
  auto* layout = new QVBoxLayout(form_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  grid_->setColumnCount(2);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(kComboRowHeight);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, cellEntered would come only while a mouse button is held, and the row would
  // not follow the pointer.
  grid_->setMouseTracking(true);
  // Three objects are watched because each gets a different event: the viewport the mouse release,
  // the grid the keys, the popup its hiding.
  grid_->viewport()->installEventFilter(this);
  grid_->installEventFilter(this);
  form_->installEventFilter(this);
  connect(grid_, &QTableWidget::cellEntered, this,
          [this](int row, int) { rules_.SetGridRow(row); });
  connect(grid_, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { rules_.SetGridRow(row); });
  // textEdited comes from the user's typing and not from setText, so the correction made by
  // SyncText does not come back here.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    rules_.TextEdited(text.toStdString());
    SyncText();
  });
  // The text is brought up to date first, so the combo's own OnChange handler already reads the
  // new value.
  rules_.OnChange = [this] {
    SyncText();
    if (OnChange) OnChange(this);
  };
  rules_.OnDescription = [this](const std::string& text) {
    if (DescLabel) DescLabel->setText(ComboQ(text));
  };
  rules_.OnDropDown = [this] { DoOnDropDownClick(); };
  // Keeps the text from running under the button: 16 pixels for it and the 3 that resizeEvent
  // leaves at its right.
  setTextMargins(0, 0, kComboButtonWidth + 3, 0);
  resize(150, sizeHint().height());
  Clear();
}

// From here on rules_ cannot write into DescLabel while the combo is being torn down.
TQyCombo::~TQyCombo() { rules_.OnDescription = nullptr; }

void TQyCombo::SyncText() {
  // Setting an equal text would still throw the cursor to the end and lose the selection, at every
  // key typed in the middle of a word.
  if (text().toStdString() != rules_.Text()) {
    setText(ComboQ(rules_.Text()));
    setCursorPosition(static_cast<int>(text().size()));
  }
}

void TQyCombo::AddItem(const std::string& value, const std::string& description) {
  rules_.AddItem(value, description);
}

void TQyCombo::Clear() {
  rules_.Clear();
  SyncText();
}

void TQyCombo::SetItemIndex(int index) {
  rules_.SetItemIndex(index);
  SyncText();
}

void TQyCombo::SetAllowExtraValues(bool allow) {
  rules_.SetAllowExtraValues(allow);
  SyncText();
}

void TQyCombo::SetDropDownCount(int count) {
  rules_.DropDownCount = count;
  UpdateListSize();
}

void TQyCombo::SetText(const std::string& text) {
  // Takes the same path as typing, so the rules for permitted values apply to a text set by the
  // program too.
  rules_.TextEdited(text);
  SyncText();
}

void TQyCombo::keyPressEvent(QKeyEvent* event) {
  const auto key = ComboKeyOf(event->key());
  if (!key) return QLineEdit::keyPressEvent(event);
  // Alt counts only when it is the sole modifier.
  rules_.KeyDown(*key, event->modifiers() == Qt::AltModifier);
  SyncText();
  event->accept();
}

void TQyCombo::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // In a combo 150 wide the button starts at 131 and ends 3 pixels before the edge.
  button_->setGeometry(width() - kComboButtonWidth - 3, 0, kComboButtonWidth, height());
}

void TQyCombo::FillGrid() {
  grid_->setRowCount(rules_.RowCount());
  for (int r = 0; r < rules_.RowCount(); ++r) {
    // The table owns its items and deletes the one replaced, so refilling does not pile them up.
    grid_->setItem(r, 0, new QTableWidgetItem(ComboQ(rules_.Row(r).Value)));
    grid_->setItem(r, 1, new QTableWidgetItem(ComboQ(rules_.Row(r).Description)));
  }
}

void TQyCombo::UpdateListSize() {
  FillGrid();
  const QFontMetrics metrics(grid_->font());
  int w0 = 0, w1 = 0;
  // Measures the first 101 rows at most, which bounds the work for a long list; a wider text
  // further down is not counted. An empty list skips the loop, its bound being -1.
  for (int r = 0; r <= Inf(100, rules_.RowCount() - 1); ++r) {
    w0 = Sup(w0, metrics.horizontalAdvance(ComboQ(rules_.Row(r).Value)));
    w1 = Sup(w1, metrics.horizontalAdvance(ComboQ(rules_.Row(r).Description)));
  }
  grid_->setColumnWidth(0, w0 + 16);
  grid_->setColumnWidth(1, w1 + 16);
  int formWidth = w0 + w1 + 48;
  // The popup is never narrower than the combo, and the second column takes the difference. With
  // texts of 30 and 40 pixels the form needs 118; under a combo of 150 that column grows from 56
  // to 88.
  if (formWidth < width()) {
    grid_->setColumnWidth(1, w1 + 16 + width() - formWidth);
    formWidth = width();
  }
  // The height follows the smaller of the two counts: 20 items with a DropDownCount of 8 give 8 *
  // 16 + 2 = 130 pixels.
  form_->resize(formWidth, Inf(rules_.DropDownCount, rules_.RowCount()) * kComboRowHeight + 2);
}

void TQyCombo::DoOnDropDownClick() {
  // The items are asked for at the first opening, not at creation, and again later as long as
  // rules_ is not filled.
  if (!rules_.Filled() && OnFill) {
    try {
      OnFill(this);
    } catch (const std::exception& e) {
      UnRaiseError(e);  // the list itself reports a failing fill
    }
  }
  // Has to precede the placing below, which uses the popup's width and height.
  UpdateListSize();
  const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
  const QPoint at = mapToGlobal(QPoint(0, 0));
  int left = at.x() - 2;
  // Stays 30 pixels clear of the right edge. On a screen 1920 wide, a popup of 300 that would
  // start at 1698 is moved to 1590.
  if (left + form_->width() > screen.width() - 30) left = screen.width() - form_->width() - 30;
  int top = at.y() + height() - 2;
  // Goes above the combo when there is no room below, and when there is none above either, sits 30
  // pixels from the bottom of the screen.
  if (top + form_->height() > screen.height() - 30) {
    top = at.y() - form_->height();
    if (top < 0) top = screen.height() - form_->height() - 30;
  }
  form_->move(left, top);
  rules_.ListShown();
  form_->show();
  grid_->setCurrentCell(rules_.GridRow(), 0);
}

// Hiding is enough: eventFilter does the rest on the Hide event, so a popup closed by a click
// outside it ends the same way.
void TQyCombo::CloseList() { form_->hide(); }

bool TQyCombo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Hide) {
    rules_.ListClosed();
    selectAll();
    setFocus();
  } else if (watched == grid_->viewport() && event->type() == QEvent::MouseButtonRelease) {
    // The row was already recorded through cellEntered or currentCellChanged, so the click's
    // position is not needed.
    rules_.PickGridRow();
    SyncText();
    CloseList();
    return true;
  } else if (watched == grid_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      rules_.PickGridRow();
      SyncText();
      CloseList();
      return true;
    }
    // When only listed values are allowed, a printable character looks for a matching item. The
    // empty test must come first, since keys such as Shift have no text to index.
    if (!key->text().isEmpty() && key->text()[0].isPrint() && !rules_.AllowExtraValues()) {
      if (rules_.MoveToChar(key->text().toStdString())) grid_->setCurrentCell(rules_.GridRow(), 0);
      SyncText();
      return true;
    }
  }
  return QLineEdit::eventFilter(watched, event);
}

// ----- TQyColorCombo -----

namespace {

// Draws the items of a colour combo: a framed swatch, its name when wanted.
class ColorItemDelegate : public QStyledItemDelegate {
 public:
  explicit ColorItemDelegate(TQyColorCombo* combo) : QStyledItemDelegate(combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    PaintColorItem(*combo_, *painter, option.rect, index.row(), selected);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 16}; }

  // Serves both the rows of the list and the closed field, which passes false for droppedSelected
  // so that it has no selection frame.
  static void PaintColorItem(const TQyColorCombo& combo, QPainter& painter, const QRect& rect,
                             int index, bool droppedSelected) {
    // The thickness of the selection frame, a fifth of the height: 16 pixels give 3.2, hence 3.
    const int m = static_cast<int>(std::nearbyint(rect.height() / 5.0));
    const bool newEntry = combo.WantNewColor && index == combo.count() - 1;
    const TColor color = combo.ItemColor(index);
    // The entry for a new colour is painted white whatever colour it stores, as Change leaves the
    // last chosen one in it.
    const TColor fill = newEntry ? RGB(255, 255, 255) : color;
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    if (droppedSelected) {
      // The selected row is filled with the inverse colour, then its own colour is painted inside,
      // which leaves a contrasting frame.
      painter.setBrush(ToQColor(InverseColor(static_cast<std::int32_t>(color))));
      painter.drawRect(inner);
      painter.setBrush(ToQColor(fill));
      painter.drawRect(inner.adjusted(m, m, -m, -m));
    } else {
      painter.setBrush(ToQColor(fill));
      painter.drawRect(inner);
    }
    if (combo.WantColorNames || newEntry) {
      const QString text =
          newEntry ? ComboQ(ComboTextOr(88, ">>> New <<< ")) : combo.itemText(index);
      // Black text would vanish on a black swatch.
      painter.setPen(fill == 0 ? QColor(Qt::lightGray) : QColor(Qt::black));
      painter.setClipRect(rect);
      painter.drawText(rect, Qt::AlignCenter, text);
    }
    painter.restore();
  }

 private:
  TQyColorCombo* combo_;
};

}  // namespace

TQyColorCombo::TQyColorCombo(QWidget* parent) : QComboBox(parent) {
  setMaxVisibleItems(16);
  // The view does not own its delegate; the combo does, as its parent.
  setItemDelegate(new ColorItemDelegate(this));
  newColorTimer_.setSingleShot(true);
  newColorTimer_.setInterval(kNewColorDelayMs);
  connect(&newColorTimer_, &QTimer::timeout, this, [this] { DoOnTimer(); });
  // activated comes from a choice by the user, not from setCurrentIndex, so selecting by program
  // does not open the colour chooser.
  connect(this, &QComboBox::activated, this, [this](int) { Change(); });
  // Held in a field so that another chooser can take its place; nullopt stands for a cancelled
  // choice.
  ChooseColor = [this](TColor initial) -> std::optional<TColor> {
    const QColor chosen = QColorDialog::getColor(ToQColor(initial), this);
    if (!chosen.isValid()) return std::nullopt;
    return FromQColor(chosen);
  };
}

void TQyColorCombo::AssignColors(const std::vector<TColorItem>& colors,
                                 const std::vector<TColorItem>* more) {
  // Clearing and adding move the current index, and listeners should not take that for a choice.
  const QSignalBlocker quiet(this);
  clear();
  for (const TColorItem& item : colors) addItem(ComboQ(item.Name), QVariant::fromValue(item.Color));
  if (more)
    for (const TColorItem& item : *more)
      addItem(ComboQ(item.Name), QVariant::fromValue(item.Color));
  // Has to be the last item, since painting, Change and NotifyNewColor recognize it by its
  // position. WantNewColor must therefore be set before the colours are assigned.
  if (WantNewColor) addItem(QString(), QVariant::fromValue(RGB(255, 255, 255)));
}

// An index without an item, such as -1 when nothing is selected, yields a default TColor.
TColor TQyColorCombo::ItemColor(int index) const { return itemData(index).value<TColor>(); }
TColor TQyColorCombo::GetSelectedColor() const { return ItemColor(currentIndex()); }
std::string TQyColorCombo::GetSelectedColorName() const { return currentText().toStdString(); }

void TQyColorCombo::SetSelectedColor(TColor color) {
  const QSignalBlocker quiet(this);
  for (int i = 0; i < count(); ++i)
    if (ItemColor(i) == color) return setCurrentIndex(i);
  // A colour that is not in the list leaves nothing selected, and the field is painted without a
  // swatch.
  setCurrentIndex(-1);
}

std::string TQyColorCombo::NewColorName() const {
  std::vector<std::string> names;
  for (int i = 0; i < count(); ++i) names.push_back(itemText(i).toStdString());
  // The qualifier is needed: the member of the same name hides the free function.
  return qy::NewColorName(names);
}

void TQyColorCombo::NotifyNewColor(const std::string& name, TColor color) {
  const QSignalBlocker quiet(this);
  const int selected = currentIndex();
  // Inserted just before the last item. With 5 items, the last of them for a new colour, the
  // colour goes in at 4 and that entry moves to 5.
  insertItem(Sup(0, count() - 1), ComboQ(name), QVariant::fromValue(color));
  // Qt moves the selection along with its item, so it is put back by number. In the combo where
  // the choice was made, 4 was the new entry and is now the added colour; a selection further up
  // is unaffected.
  setCurrentIndex(selected);
}

void TQyColorCombo::Change() {
  const int last = count() - 1;
  if (WantNewColor && last >= 0 && currentIndex() == last) {
    if (const std::optional<TColor> chosen = ChooseColor(ItemColor(last))) {
      {
        const QSignalBlocker quiet(this);
        // The last entry takes on the name and colour for the moment, so that OnNewColor and
        // OnChange read them as the current selection.
        setItemText(last, ComboQ(NewColorName()));
        setItemData(last, QVariant::fromValue(*chosen));
        setCurrentIndex(last);
      }
      if (OnNewColor) OnNewColor(this);
      // The lists are changed from the event loop, once this method and the handlers it calls have
      // returned.
      newColorTimer_.start();
    }
  }
  if (OnChange) OnChange(this);
}

void TQyColorCombo::DoOnTimer() {
  // Read once before the loop, which changes the items and the selection of this combo as well.
  const std::string name = GetSelectedColorName();
  const TColor color = GetSelectedColor();
  // Every colour combo of the form, this one included, in creation order.
  QWidget* form = window();
  QList<TQyColorCombo*> combos;
  if (form != this) combos = form->findChildren<TQyColorCombo*>();
  // findChildren does not include the window itself, so a combo without a parent is added here;
  // the test keeps one already found from getting the colour twice.
  if (!combos.contains(this)) combos.append(this);
  for (TQyColorCombo* combo : combos) combo->NotifyNewColor(name, color);
}

void TQyColorCombo::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws just the frame and the arrow; the swatch and its name come from
  // PaintColorItem, as in the list.
  option.currentText.clear();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0) return;
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  ColorItemDelegate::PaintColorItem(*this, painter, field, currentIndex(), false);
}

}  // namespace qy
