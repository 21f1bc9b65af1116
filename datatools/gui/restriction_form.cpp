/*
 * Edits one column's restriction in a small panel floating over a list, and offers a dialog to
 * pick values from the data. The caller fills in the public state (operator, kind, data type,
 * values) and calls ShowPanel; from then on UpdatePanel derives the widgets from that state, while
 * the signal handlers write user input back into it. Closing runs ValidatePanel, which sets
 * Changed and calls OnValidate before the panel is hidden. The flag updating_ separates the code's
 * own widget changes from the user's.
 */
#include "datatools/gui/restriction_form.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "lib/conversions.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"

// Q_INIT_RESOURCE declares a function in the global namespace, so this wrapper has to stay outside
// qy. The call registers the pictures even when they are linked in from a static library.
static void InitDatatoolsImages() { Q_INIT_RESOURCE(datatools_images); }

namespace qy {

namespace {

// The operators' icons: one picture, 14 x 12 pixels an operator, the icon of
// code c at x = 15 c.
QPixmap OperatorIcons() {
  InitDatatoolsImages();
  return QPixmap(":/datatools/images/sql_operators.png");
}

QIcon OperatorIcon(const QPixmap& icons, TSQLOperator code) {
  // Neighbouring icons are one pixel apart: code 2 is cut from x = 30 to 43, and x = 44 is
  // skipped.
  return QIcon(icons.copy(15 * int(code), 0, 14, 12));
}

constexpr int kPanelWidth = 252;
constexpr int kRowHeight = 20;

// The caption and hint of a control from a text number ("caption").
void SetCaption(QAbstractButton* widget, int caption, int hint) {
  SetTextNumber(widget, caption);
  widget->setText(Q(LangStr(std::uint16_t(caption))));
  widget->setToolTip(Q(LangStr(std::uint16_t(hint))));
}

}  // namespace

// Builds all widgets once and leaves the panel hidden; ShowPanel later moves it to the window of
// the list it serves. Only fixed geometry is set here, as whatever depends on the operator or data
// type is placed by UpdatePanel.
TDlgRestrictionForm::TDlgRestrictionForm(QWidget* owner) : QObject(owner) {
  setObjectName("DlgRestrictionForm");
  pnRestriction = new QFrame(owner);
  pnRestriction->setObjectName("pnRestriction");
  pnRestriction->setFrameShape(QFrame::Panel);
  pnRestriction->setFrameShadow(QFrame::Raised);
  pnRestriction->setAutoFillBackground(true);
  pnRestriction->hide();
  cbOperator = new QComboBox(pnRestriction);
  cbOperator->setObjectName("cbOperator");
  cbOperator->setMaxVisibleItems(23);
  cbOperator->setIconSize(QSize(14, 12));
  cbOperator->setGeometry(4, 6, 196, 24);
  btShowValues = new QToolButton(pnRestriction);
  btShowValues->setObjectName("btShowValues");
  btShowValues->setText("...");
  btShowValues->setGeometry(204, 6, 22, 24);
  btClose = new QToolButton(pnRestriction);
  btClose->setObjectName("btClose");
  btClose->setText("x");
  btClose->setGeometry(228, 6, 20, 24);
  rbValue = new QRadioButton(pnRestriction);
  rbValue->setObjectName("rbValue");
  rbParam = new QRadioButton(pnRestriction);
  rbParam->setObjectName("rbParam");
  laValues = new QLabel(pnRestriction);
  laValues->setObjectName("laValues");
  nbValues = new QStackedWidget(pnRestriction);
  nbValues->setObjectName("nbValues");
  grValues = new QTableWidget(1, 1);
  grValues->setObjectName("grValues");
  grValues->horizontalHeader()->hide();
  grValues->verticalHeader()->hide();
  grValues->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grValues->setColumnWidth(0, 130);
  grValues->setEditTriggers(QAbstractItemView::AllEditTriggers);
  grValues->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* date = new QWidget;
  // Restricts the characters, not the form of the text: digits, space, colon, slash and hyphen may
  // be typed in any order, and an empty text is accepted.
  const QRegularExpression dateChars("[0-9 :/-]*");
  eDateValue0 = new QLineEdit(date);
  eDateValue0->setObjectName("eDateValue0");
  eDateValue1 = new QLineEdit(date);
  eDateValue1->setObjectName("eDateValue1");
  for (QLineEdit* e : {eDateValue0, eDateValue1}) {
    e->setValidator(new QRegularExpressionValidator(dateChars, e));
    e->setFixedSize(130, 22);
  }
  rgBoolValue = new QWidget;
  rgBoolValue->setObjectName("rgBoolValue");
  rbTrue = new QRadioButton(rgBoolValue);
  rbFalse = new QRadioButton(rgBoolValue);
  // Without language texts the items are empty: no caption, no failure.
  const TBooleanCaptions items = BooleanItemCaptions(LangStr(Msg::BooleanItems));
  rbTrue->setText(Q(items.yes));
  rbFalse->setText(Q(items.no));
  rbTrue->setGeometry(0, 8, 65, 22);
  rbFalse->setGeometry(66, 8, 65, 22);
  auto* params = new QWidget;
  cbParam0 = new QComboBox(params);
  cbParam0->setObjectName("cbParam0");
  cbParam1 = new QComboBox(params);
  cbParam1->setObjectName("cbParam1");
  for (QComboBox* c : {cbParam0, cbParam1}) {
    c->setEditable(true);
    c->setFixedSize(130, 22);
  }
  // The order of these calls fixes the page numbers: 0 grid, 1 dates, 2 yes/no, 3 parameters.
  // UpdatePanel uses the layout's page as this index, so both have to change together.
  nbValues->addWidget(grValues);
  nbValues->addWidget(date);
  nbValues->addWidget(rgBoolValue);
  nbValues->addWidget(params);
  TranslateForm(pnRestriction);

  // The activated signal comes only from a choice by the user, so setCurrentIndex in UpdatePanel
  // does not lead back into OperatorChosen.
  connect(cbOperator, &QComboBox::activated, this, &TDlgRestrictionForm::OperatorChosen);
  connect(btClose, &QToolButton::clicked, this, &TDlgRestrictionForm::CloseReporting);
  connect(btShowValues, &QToolButton::clicked, this, &TDlgRestrictionForm::ShowValues);
  connect(rbValue, &QRadioButton::clicked, this, &TDlgRestrictionForm::KindClicked);
  connect(rbParam, &QRadioButton::clicked, this, &TDlgRestrictionForm::KindClicked);
  connect(grValues, &QTableWidget::cellChanged, this, [this](int row, int) { CellChanged(row); });
  connect(grValues, &QTableWidget::cellClicked, this, [this](int row, int) {
    // "IN" grows by one row when its last row is clicked.
    if ((Operator == sqIn || Operator == sqNotIn) && row == grValues->rowCount() - 1)
      grValues->setRowCount(row + 2);
  });
  for (int i = 0; i < 2; ++i) {
    QLineEdit* e = i ? eDateValue1 : eDateValue0;
    // textEdited is not sent for setText, which is why this handler needs no check of updating_.
    // Typing in the second field while Values is empty makes two entries, the first one blank.
    connect(e, &QLineEdit::textEdited, this, [this, i](const QString& text) {
      if (int(Values.size()) <= i) Values.resize(std::size_t(i) + 1);
      Values[std::size_t(i)] = text.toStdString();
      ValueEdited();
    });
    QComboBox* c = i ? cbParam1 : cbParam0;
    // Unlike textEdited, this signal also follows clear, addItem and setCurrentText. Without the
    // check, refilling the lists in UpdatePanel would overwrite Values with passing texts.
    connect(c, &QComboBox::currentTextChanged, this, [this, i](const QString& text) {
      if (updating_) return;
      if (int(Values.size()) <= i) Values.resize(std::size_t(i) + 1);
      if (int(chosenNames_.size()) <= i) chosenNames_.resize(std::size_t(i) + 1);
      Values[std::size_t(i)] = chosenNames_[std::size_t(i)] = text.toStdString();
      ValueEdited();
    });
  }
  for (QRadioButton* b : {rbTrue, rbFalse})
    connect(b, &QRadioButton::clicked, this, [this] {
      if (Values.empty()) Values.emplace_back();
      Values[0] = rbTrue->isChecked() ? "1" : "0";
      ValueEdited();
    });
  for (QWidget* w : {static_cast<QWidget*>(grValues), static_cast<QWidget*>(eDateValue0),
                     static_cast<QWidget*>(eDateValue1), static_cast<QWidget*>(cbParam0),
                     static_cast<QWidget*>(cbParam1)})
    w->installEventFilter(this);
  // The signal covers the whole application, so FocusChanged has to sort out the moves that
  // concern this panel.
  connect(qApp, &QApplication::focusChanged, this, &TDlgRestrictionForm::FocusChanged);
}

TDlgRestrictionForm::~TDlgRestrictionForm() = default;

// Expects the operator, kind, data type and values to be set already. Memo and image columns
// cannot be restricted here and raise an internal error, as does a missing list.
void TDlgRestrictionForm::ShowPanel(QWidget* list) {
  if (DataType == dtMemo || DataType == dtImage || !list || !list->window())
    RaiseError(Msg::InternalError, "TDlgRestrictionForm.ShowPanel");
  list_ = list;
  // PositionPanel maps list coordinates to the panel's parent, which works because the list's
  // window is an ancestor of the list. Changing the parent also hides a widget, hence the show at
  // the end.
  pnRestriction->setParent(list->window());
  chosenNames_ = Values;
  updating_ = true;
  cbOperator->clear();
  const QPixmap icons = OperatorIcons();
  for (const TOperatorEntry& e : RestrictionOperators(DataType, LocalView)) {
    // Each operator carries its code as item data, by which findData selects it later. A separator
    // has none, and OperatorChosen recognises it by that.
    if (e.separator) cbOperator->insertSeparator(cbOperator->count());
    else
      cbOperator->addItem(OperatorIcon(icons, e.code),
                          Q(LangStr(std::uint16_t(OperatorTextNumber(e.code)))), int(e.code));
  }
  updating_ = false;
  grValues->setRowCount(1);
  UpdatePanel();
  // The starting state is taken after UpdatePanel, so entries that it adds to Values for the
  // layout do not count as a change by the user.
  initialValues_ = Values;
  initialOperator_ = Operator;
  pnRestriction->show();
}

// Brings every widget in line with the current state and may be called again after each change of
// operator or kind. The layout is computed first, then Values is adjusted to it, and only then are
// the editors filled.
void TDlgRestrictionForm::UpdatePanel() {
  if (!PanelShown()) return;
  // Has to be read before the page switch below, which can hide the focused editor and send the
  // focus elsewhere.
  const bool focused = Owns(QApplication::focusWidget());
  updating_ = true;
  // setItem sends cellChanged for each cell filled below; the blocker holds those signals back
  // until the method returns.
  const QSignalBlocker blockGrid(grValues);
  cbOperator->setCurrentIndex(cbOperator->findData(int(Operator)));
  rbValue->setChecked(ValueKind == rkFixed);
  rbParam->setChecked(ValueKind == rkParam);
  TRestrictionInputs in{Operator,  ValueKind, DataType,          CanPickValues && MetaField,
                        LocalView, LinkType,  int(Values.size())};
  const TRestrictionLayout l = LayoutRestriction(in, kRowHeight);
  TRestrictionValues v{Values, chosenNames_, ParamNames, Today};
  EnsureValueCount(v, l.ensured, ValueKind, DataType);
  Values = v.values;
  rbValue->setEnabled(KindsEnabled(in));
  rbValue->setVisible(l.valueVisible);
  rbParam->setVisible(l.valueVisible);
  rbParam->setEnabled(l.paramEnabled && KindsEnabled(in));
  btShowValues->setVisible(l.showValuesVisible);
  SetCaption(rbValue, l.plural ? Msg::RestrictionValues : Msg::RestrictionValue,
             l.plural ? Msg::RestrictionValuesHint : Msg::RestrictionValueHint);
  SetCaption(rbParam, l.plural ? Msg::RestrictionParams : Msg::RestrictionParam,
             l.plural ? Msg::RestrictionParamsHint : Msg::RestrictionParamHint);
  btShowValues->setToolTip(Q(LangStr(l.plural ? Msg::PickValuesHint : Msg::PickValueHint)));
  laValues->setVisible(l.labelVisible);
  SetTextNumber(laValues, l.plural ? Msg::ValuesLabelPlural : Msg::ValuesLabel);
  laValues->setText(Q(LangStr(l.plural ? Msg::ValuesLabelPlural : Msg::ValuesLabel)));
  nbValues->setVisible(l.pageVisible);
  nbValues->setCurrentIndex(int(l.page));
  auto value = [&](std::size_t i) { return i < Values.size() ? Q(Values[i]) : QString(); };
  // One row more than there are values: three values give four rows, the last blank and ready for
  // a new entry.
  grValues->setRowCount(int(Values.size()) + 1);
  for (int r = 0; r < grValues->rowCount(); ++r)
    grValues->setItem(r, 0, new QTableWidgetItem(value(std::size_t(r))));
  grValues->setCurrentCell(0, 0);
  grValues->setFixedSize(132, l.gridHeight + 2);
  grValues->move(0, l.firstEditTop);
  grValues->setVerticalScrollBarPolicy(l.gridScrollBar ? Qt::ScrollBarAsNeeded
                                                       : Qt::ScrollBarAlwaysOff);
  eDateValue0->setText(value(0));
  eDateValue1->setText(value(1));
  eDateValue0->move(0, l.firstEditTop);
  eDateValue1->move(0, 26);
  eDateValue1->setVisible(l.secondEditVisible);
  const bool noFilter = Operator == sqNone;
  const bool truth = !Values.empty() && TryQyStrToBool(Values[0]).value_or(false);
  // Qt does not let the checked button of an exclusive group be unchecked. Exclusivity is lifted
  // for a moment so that both can be cleared when there is no filter.
  rbTrue->setAutoExclusive(false);
  rbFalse->setAutoExclusive(false);
  rbTrue->setChecked(!noFilter && truth);
  rbFalse->setChecked(!noFilter && !truth);
  rbTrue->setAutoExclusive(true);
  rbFalse->setAutoExclusive(true);
  ParamList = RestrictionParamList(MetaField, DataType, LocalView);
  for (QComboBox* c : {cbParam0, cbParam1}) {
    c->clear();
    for (const std::string& name : ParamList) c->addItem(Q(name));
  }
  // The texts go in after the lists, because clear and the first addItem change the edit text. A
  // name that is not in the list is still shown, as the boxes are editable.
  cbParam0->setCurrentText(value(0));
  cbParam1->setCurrentText(value(1));
  cbParam0->setEnabled(!LocalView);
  cbParam0->move(0, l.firstEditTop);
  cbParam1->move(0, 26);
  cbParam1->setVisible(l.secondEditVisible);
  const int top = 36;
  rbValue->setGeometry(6, top + 2, 100, 18);
  rbParam->setGeometry(6, top + 20, 100, 18);
  laValues->setGeometry(6, top + 6, 100, 18);
  // The editors start at x = 252 - 140 = 112 and are 136 wide, so they end at 248 and leave a
  // margin of 4.
  nbValues->setGeometry(kPanelWidth - 140, top, 136, l.filterHeight);
  pnRestriction->resize(kPanelWidth, l.panelHeight);
  updating_ = false;
  // Brings the focus back only if it was in the panel before and the rebuild drove it out. A
  // refresh therefore does not take it from another control.
  if (focused && !Owns(QApplication::focusWidget())) FocusFirst();
}

// Tries the editors in a fixed order and falls back on the operator list. An editor qualifies only
// on the current page and when enabled: in a local view cbParam0 is disabled, so the parameter
// page leaves the focus to cbOperator.
void TDlgRestrictionForm::FocusFirst() {
  for (QWidget* w : {static_cast<QWidget*>(grValues), static_cast<QWidget*>(eDateValue0),
                     static_cast<QWidget*>(rbTrue), static_cast<QWidget*>(cbParam0),
                     static_cast<QWidget*>(cbOperator)})
    if (w->isVisibleTo(pnRestriction) && w->isEnabled() &&
        (w->parentWidget() == pnRestriction || nbValues->currentWidget()->isAncestorOf(w) ||
         w == nbValues->currentWidget())) {
      w->setFocus();
      return;
    }
}

void TDlgRestrictionForm::OperatorChosen(int index) {
  const QVariant code = cbOperator->itemData(index);
  if (!code.isValid()) {  // a separator brings back the current entry
    cbOperator->setCurrentIndex(cbOperator->findData(int(Operator)));
    return;
  }
  if (code.toInt() == sqNone) {
    // Set before closing, so that ValidatePanel compares and reports the removed filter.
    Operator = sqNone;
    CloseReporting();
    return;
  }
  Operator = TSQLOperator(code.toInt());
  ValueKind = KindAfterChoosing(Operator, ValueKind);
  UpdatePanel();
  FocusFirst();
}

// A value entered while no filter is set turns the operator into "equal"; another operator stays
// as it is. Only the operator list is updated, since a full UpdatePanel would rewrite the editor
// in which the user is typing.
void TDlgRestrictionForm::ValueEdited() {
  if (updating_ || Operator != sqNone) return;
  Operator = sqEqual;
  const QSignalBlocker block(cbOperator);
  cbOperator->setCurrentIndex(cbOperator->findData(int(Operator)));
}

void TDlgRestrictionForm::KindClicked() {
  ValueKind = rbValue->isChecked() ? rkFixed : rkParam;
  UpdatePanel();
  FocusFirst();
}

// Copies one grid row into Values, padding with blanks up to it: with one value, an edit in row 3
// gives four entries. A row added by a click has no item yet and counts as empty text.
void TDlgRestrictionForm::CellChanged(int row) {
  if (updating_) return;
  while (int(Values.size()) <= row) Values.emplace_back();
  QTableWidgetItem* item = grValues->item(row, 0);
  Values[std::size_t(row)] = item ? item->text().toStdString() : std::string();
  ValueEdited();
}

void TDlgRestrictionForm::ShowValues() {
  if (!PickValues) return;
  const bool multiple = Operator == sqIn || Operator == sqNotIn;
  const std::vector<std::string> picked = PickValues(multiple);
  // Several picks are added behind the existing values, so a, b with c, d picked becomes a, b, c,
  // d. A single pick replaces the value of the current row, or of row 0 if none is current.
  if (multiple) {
    Values.insert(Values.end(), picked.begin(), picked.end());
  } else {
    const std::size_t row = std::size_t(std::max(0, grValues->currentRow()));
    if (Values.size() <= row) Values.resize(row + 1);
    Values[row] = picked.empty() ? std::string() : picked.front();
  }
  // Runs before UpdatePanel so that the layout is already made for "equal" when there was no
  // operator.
  ValueEdited();
  CompactValues(Values, 0);
  UpdatePanel();
}

// Places the panel at a point of the list. A negative x aligns it right: in a list 600 wide the
// 252 wide panel starts at 348. With y outside the list the panel is only hidden, keeping its
// state, and it takes the focus when it reappears.
void TDlgRestrictionForm::PositionPanel(int x, int y) {
  if (!PanelShown()) return;
  if (x < 0) x = list_->width() - pnRestriction->width();
  const bool visible = y >= 0 && y <= list_->height();
  const bool wasHidden = !pnRestriction->isVisible();
  pnRestriction->setVisible(visible);
  if (!visible) return;
  pnRestriction->move(list_->mapTo(pnRestriction->parentWidget(), QPoint(x, y)));
  pnRestriction->raise();
  if (wasHidden) FocusFirst();
}

void TDlgRestrictionForm::ValidatePanel() {
  if (!PanelShown()) return;
  if (Operator == sqIn || Operator == sqNotIn) CompactValues(Values, 1);
  Changed = Values != initialValues_ || Operator != initialOperator_;
  if (OnValidate) OnValidate(*this);
}

// An exception from OnValidate leaves before the hide, so the panel stays open with the user's
// input and list_ stays set.
void TDlgRestrictionForm::HidePanel() {
  ValidatePanel();
  pnRestriction->hide();
  list_ = nullptr;
}

// The way out for user actions: a rejected restriction puts the focus back in the panel and shows
// the error. Exceptions of other types pass through.
void TDlgRestrictionForm::CloseReporting() {
  try {
    HidePanel();
  } catch (const ECorvalenError& e) {
    FocusFirst();
    MsgError(e.Number(), e.Detail());
  }
}

// The operator list drops down in a window of its own, and isAncestorOf looks only within one
// window. Without the separate test of the view, opening the list would count as leaving the
// panel.
bool TDlgRestrictionForm::Owns(const QWidget* widget) const {
  return widget && (widget == pnRestriction || pnRestriction->isAncestorOf(widget) ||
                    cbOperator->view()->isAncestorOf(widget) || widget == cbOperator->view());
}

void TDlgRestrictionForm::FocusChanged(QWidget* old, QWidget* now) {
  // A page switched while updating hides the focused editor: Qt moves the
  // focus out, which is not the user leaving the panel.
  if (updating_) return;
  // A null now means that no widget of the application has the focus, as when the user switches to
  // another program; the panel then stays open.
  if (PanelShown() && Owns(old) && now && !Owns(now)) CloseReporting();
}

bool TDlgRestrictionForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && PanelShown()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Stores the current row before closing, so that validation sees it. Returning true
      // afterwards keeps the key from the grid and from a default button of the window.
      if (watched == grValues) CellChanged(std::max(0, grValues->currentRow()));
      CloseReporting();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ----- TDlgDataSelectForm -----

TDlgDataSelectForm::TDlgDataSelectForm(const std::vector<std::string>& values, bool multiple,
                                       QWidget* anchor)
    : QDialog(anchor) {
  // The size is set before the placement at the end, which uses height(). Without an anchor Qt
  // chooses the position, and without a known screen a height of 768 is assumed.
  setObjectName("DlgDataSelectForm");
  setWindowTitle(Q(LangStr(multiple ? Msg::SelectSeveralValues : Msg::SelectOneValue)));
  resize(308, 255);
  lbValues = new QListWidget(this);
  lbValues->setObjectName("lbValues");
  lbValues->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
  for (const std::string& v : values) lbValues->addItem(Q(v));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(Q(LangStr(Msg::OkButton)), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btOk");
  ok->setDefault(true);
  buttons->addButton(Q(LangStr(Msg::CancelButton)), QDialogButtonBox::RejectRole)
      ->setObjectName("btCancel");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbValues);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(lbValues, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  if (anchor) {
    const QPoint p = anchor->mapToGlobal(QPoint(0, 0));
    const int screen = anchor->screen() ? anchor->screen()->geometry().height() : 768;
    const TPickPlace place =
        PlacePickDialog(p.x(), p.y(), anchor->width(), anchor->height(), height(), screen);
    move(place.left, place.top);
  }
}

std::vector<std::string> TDlgDataSelectForm::Chosen() const {
  std::vector<std::string> chosen;
  // Walking the rows returns the choice in list order, whatever the order of the clicks.
  for (int i = 0; i < lbValues->count(); ++i)
    if (lbValues->item(i)->isSelected()) chosen.push_back(lbValues->item(i)->text().toStdString());
  return chosen;
}

std::vector<std::string> SelectValuesOf(const TMetaField& field, bool multiple, QWidget* anchor) {
  // Override cursors are stacked, so this one must be restored exactly once on either path, and
  // before the dialog opens. Cancelling returns an empty list, the same as OK with nothing
  // selected.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<std::string> values;
  try {
    values = LoadPickValues(field);
  } catch (...) {
    QGuiApplication::restoreOverrideCursor();
    throw;
  }
  QGuiApplication::restoreOverrideCursor();
  TDlgDataSelectForm dialog(values, multiple, anchor);
  if (dialog.exec() != QDialog::Accepted) return {};
  std::vector<std::string> chosen = dialog.Chosen();
  // Cuts each value to at most 255 bytes, so one of 300 loses its last 45.
  for (std::string& v : chosen) v = v.substr(0, 255);
  return chosen;
}

}  // namespace qy
