/*
 * Edits the entry properties of one TMetaParameter on a working copy, beside a live sample control
 * built from that same copy. Choosing a kind runs KindChanged, which makes a new sample, turns to
 * the page for that kind and fills it. Edits on a page go through SetProp into work_->Props and
 * Redisplay then shows them in the sample; a value entered in the sample goes the other way,
 * through StoreDefault, into the Default property. filling_ marks changes made by the code itself,
 * so that their signals are not stored as edits. The first show runs Prepare, and done hands the
 * copy to the parameter on OK.
 */
#include "datatools/gui/param_edit_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "datatools/param_props_rules.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_parameter.h"
#include "env/gui/param_entry_form.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/simple_controls.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "platform/text.h"

namespace qy {

namespace {

QString ParamQ(const std::string& text) { return QString::fromStdString(text); }

constexpr int kSampleLeft = 16, kSampleTop = 24;
// Indexed by TParamEntryKind, so the order must follow that enum. The radio and combo kinds share
// one page, which gives seven pages for eight kinds.
const char* const kPageNames[8] = {"Edit",  "Mask",       "Spin",       "Period",
                                   "Check", "RadioCombo", "RadioCombo", "SqlCombo"};

QLabel* ParamLabel(QWidget* parent, int text) {
  auto* label = new QLabel(parent);
  SetTextNumber(label, text);
  return label;
}

}  // namespace

TDlgParamEditForm::TDlgParamEditForm(TMetaParameter& parameter, QWidget* parent)
    : QDialog(parent),
      parameter_(parameter),
      work_(new TDataParam(parameter.Name, parameter.DataType, &params_, dpUser)) {
  // work_ is a scratch parameter with the name and type of the edited one, registered in the
  // dialog's own params_.
  setObjectName("DlgParamEditForm");
  SetTextNumber(this, Msg::ParamEditorCaption);
  auto* layout = new QHBoxLayout(this);
  rgEntryKind = Named<QGroupBox>(this, "rgEntryKind");
  rgEntryKind->setProperty(kRadioGroupProperty, true);
  SetTextNumber(rgEntryKind, Msg::ParamEntryKinds);
  auto* kinds = new QVBoxLayout(rgEntryKind);
  // The button's index is the TParamEntryKind value; Prepare and SelectKind rely on it too.
  for (int k = 0; k < 8; ++k) {
    rbKinds[k] = new QRadioButton(rgEntryKind);
    kinds->addWidget(rbKinds[k]);
    connect(rbKinds[k], &QRadioButton::clicked, this,
            [this, k] { KindChanged(static_cast<TParamEntryKind>(k)); });
  }
  kinds->addStretch();
  layout->addWidget(rgEntryKind);
  auto* right = new QVBoxLayout;
  layout->addLayout(right, 1);
  right->addWidget(ParamLabel(this, Msg::ParamSampleLabel));
  pnSample = Named<QWidget>(this, "pnSample");
  pnSample->setMinimumSize(360, 82);
  pnSample->setAutoFillBackground(true);
  right->addWidget(pnSample);
  auto* sizes = new QHBoxLayout;
  right->addLayout(sizes);
  sizes->addWidget(ParamLabel(this, Msg::ParamWidthLabel));
  eWidth = Named<QSpinBox>(this, "eWidth");
  eWidth->setRange(40, 320);
  eWidth->setSingleStep(5);
  eWidth->setValue(50);
  sizes->addWidget(eWidth);
  laHeight = ParamLabel(this, Msg::ParamHeightLabel);
  sizes->addWidget(laHeight);
  eHeight = Named<QSpinBox>(this, "eHeight");
  eHeight->setRange(40, 200);
  eHeight->setSingleStep(5);
  eHeight->setValue(40);
  sizes->addWidget(eHeight);
  sizes->addStretch();
  nbProps = Named<QStackedWidget>(this, "nbProps");
  right->addWidget(nbProps, 1);
  // Creates the edits, check boxes and the view list that the connections below use, so it has to
  // come before them.
  BuildPages();
  auto* buttons = new QHBoxLayout;
  right->addLayout(buttons);
  buttons->addStretch();
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

  // valueChanged also fires for setValue, hence the test of filling_. A new height can outgrow the
  // sample panel, so it also calls Resize.
  auto numberProp = [this](QSpinBox* spin, const char* name) {
    connect(spin, &QSpinBox::valueChanged, this, [this, name](int value) {
      if (filling_) return;
      SetProp(name, std::to_string(value));
      Redisplay();
      if (std::string(name) == "Height") Resize();
    });
  };
  numberProp(eWidth, "Width");
  numberProp(eHeight, "Height");
  // textEdited reports typing but not setText, so KindChanged can fill these fields without
  // storing anything. The text is stored before Redisplay, so it stays in the properties even when
  // the sample cannot show it.
  auto textProp = [this](QLineEdit* edit, const char* name) {
    connect(edit, &QLineEdit::textEdited, this, [this, name, edit] {
      SetProp(name, edit->text().toStdString());
      Redisplay();
    });
  };
  textProp(eMask, "Mask");
  textProp(eSpinStep, "Step");
  textProp(eSpinFormat, "Format");
  // Two boxes for one property: the combo and the SQL combo have separate pages but both store
  // AllowExtraValues.
  for (QCheckBox* box : {chComboAllowExtraValues, chSqlComboAllowExtraValues})
    connect(box, &QCheckBox::clicked, this, [this](bool on) {
      SetProp("AllowExtraValues", QyBoolToStr(on));
      Redisplay();
    });
  connect(cbSqlComboView, &QComboBox::activated, this, [this] { ViewChanged(); });
  TranslateForm(this);
}

// The sample was built on *work_ and goes first; work_ goes while params_, whose address it was
// given, still exists.
TDlgParamEditForm::~TDlgParamEditForm() {
  sample_.reset();
  delete work_;
}

void TDlgParamEditForm::BuildPages() {
  // The object name given here is what KindChanged searches for with findChild, so it must match
  // an entry of kPageNames.
  auto page = [this](const char* name) {
    auto* widget = Named<QWidget>(nbProps, name);
    nbProps->addWidget(widget);
    return widget;
  };
  page("Edit");
  auto* mask = new QHBoxLayout(page("Mask"));
  // nbProps is a passing parent here: adding a widget to the page's layout moves it to the page.
  mask->addWidget(ParamLabel(nbProps, Msg::ParamMaskLabel));
  eMask = Named<QLineEdit>(nbProps, "eMask");
  eMask->setText("!90:00:00>LL;1;_");
  mask->addWidget(eMask, 1);
  auto* spin = new QHBoxLayout(page("Spin"));
  spin->addWidget(ParamLabel(nbProps, Msg::ParamStepLabel));
  eSpinStep = Named<QLineEdit>(nbProps, "eSpinStep");
  spin->addWidget(eSpinStep);
  spin->addWidget(ParamLabel(nbProps, Msg::ParamFormatLabel));
  eSpinFormat = Named<QLineEdit>(nbProps, "eSpinFormat");
  spin->addWidget(eSpinFormat, 1);
  page("Period");
  page("Check");
  QWidget* radio = page("RadioCombo");
  auto* radioLayout = new QVBoxLayout(radio);
  chComboAllowExtraValues =
      Named<QCheckBox>(radio, "chComboAllowExtraValues", Msg::ParamAllowExtraValues);
  radioLayout->addWidget(chComboAllowExtraValues);
  auto* gridRow = new QHBoxLayout;
  radioLayout->addLayout(gridRow, 1);
  grRadCombo = Named<QTableWidget>(radio, "grRadCombo");
  grRadCombo->setColumnCount(2);
  grRadCombo->setHorizontalHeaderLabels(
      {ParamQ(LangStr(Msg::ParamValueHeader)), ParamQ(LangStr(Msg::ParamLabelHeader))});
  grRadCombo->verticalHeader()->hide();
  grRadCombo->verticalHeader()->setDefaultSectionSize(15 + 4);
  grRadCombo->setColumnWidth(0, 60);
  grRadCombo->horizontalHeader()->setStretchLastSection(true);
  gridRow->addWidget(grRadCombo, 1);
  auto* gridButtons = new QVBoxLayout;
  gridRow->addLayout(gridButtons);
  btRadComboAdd = Named<QPushButton>(radio, "btRadComboAdd");
  btRadComboAdd->setText("+");
  btRadComboDelete = Named<QPushButton>(radio, "btRadComboDelete");
  btRadComboDelete->setText("-");
  btRadComboMoveUp = Named<QPushButton>(radio, "btRadComboMoveUp");
  btRadComboMoveUp->setText(QString::fromUtf8("\u2191"));
  btRadComboMoveDown = Named<QPushButton>(radio, "btRadComboMoveDown");
  btRadComboMoveDown->setText(QString::fromUtf8("\u2193"));
  for (QPushButton* button :
       {btRadComboAdd, btRadComboDelete, btRadComboMoveUp, btRadComboMoveDown}) {
    button->setFixedWidth(28);
    gridButtons->addWidget(button);
  }
  gridButtons->addStretch();
  // cellChanged also fires when the code puts items in, and storing then would write back a
  // half-filled grid.
  connect(grRadCombo, &QTableWidget::cellChanged, this, [this] {
    if (!filling_) GridChanged();
  });
  connect(grRadCombo, &QTableWidget::currentCellChanged, this, [this] { GridClicked(); });
  connect(btRadComboAdd, &QPushButton::clicked, this, [this] {
    const int row = grRadCombo->currentRow();
    // The new row goes above the current one. On the last row nothing is inserted, because that
    // row already serves for new entries.
    if (row >= 0 && row < grRadCombo->rowCount() - 1) grRadCombo->insertRow(row);
    GridChanged();
  });
  connect(btRadComboDelete, &QPushButton::clicked, this, [this] {
    const int row = grRadCombo->currentRow();
    // The last row is kept as the place to enter a new value.
    if (row < 0 || row >= grRadCombo->rowCount() - 1) return;
    grRadCombo->removeRow(row);
    GridChanged();
  });
  // Swaps the current row with its neighbour: from row 2 with -1, the items of rows 2 and 1 change
  // places. The current cell then follows the moved row, so repeated clicks carry the same entry
  // further.
  auto move = [this](int by) {
    const int row = grRadCombo->currentRow(), other = row + by;
    if (row < 0 || other < 0 || other >= grRadCombo->rowCount()) return;
    filling_ = true;
    for (int column = 0; column < 2; ++column) {
      // takeItem hands over the item without deleting it; setItem on an occupied cell would
      // destroy the item that is still to be moved.
      QTableWidgetItem* a = grRadCombo->takeItem(row, column);
      QTableWidgetItem* b = grRadCombo->takeItem(other, column);
      grRadCombo->setItem(row, column, b);
      grRadCombo->setItem(other, column, a);
    }
    filling_ = false;
    grRadCombo->setCurrentCell(other, grRadCombo->currentColumn());
    GridChanged();
  };
  // move is a local of this method, so both handlers keep their own copy of it.
  connect(btRadComboMoveUp, &QPushButton::clicked, this, [=] { move(-1); });
  connect(btRadComboMoveDown, &QPushButton::clicked, this, [=] { move(1); });
  QWidget* sql = page("SqlCombo");
  auto* sqlLayout = new QVBoxLayout(sql);
  chSqlComboAllowExtraValues =
      Named<QCheckBox>(sql, "chSqlComboAllowExtraValues", Msg::ParamAllowExtraValues);
  sqlLayout->addWidget(chSqlComboAllowExtraValues);
  sqlLayout->addWidget(ParamLabel(sql, Msg::ParamSqlListView));
  cbSqlComboView = Named<QComboBox>(sql, "cbSqlComboView");
  sqlLayout->addWidget(cbSqlComboView);
  sqlLayout->addStretch();
}

void TDlgParamEditForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A second show keeps the edits made so far instead of loading the parameter again.
  if (!prepared_) Prepare();
}

// Loads the working copy and the choices. The kind is selected last, because KindChanged reads the
// properties, the view list and the enabled state prepared here.
void TDlgParamEditForm::Prepare() {
  prepared_ = true;
  work_->Description = parameter_.Description;
  work_->Props = parameter_.CopyRealEntryProps(nullptr);
  cbSqlComboView->clear();
  // Item 0 is blank and stands for no view; ViewChanged and the search in KindChanged count on it.
  cbSqlComboView->addItem(QString());
  // With HasReportViews set, ReportViews is used even if empty; the database's views serve
  // otherwise, when the parameter has a database.
  if (HasReportViews) {
    for (const std::string& name : ReportViews) cbSqlComboView->addItem(ParamQ(name));
  } else if (parameter_.Database) {
    for (const auto& [name, view] : parameter_.Database->Views->DisplayChildren(false))
      cbSqlComboView->addItem(ParamQ(name));
  }
  for (int k = 0; k < 8; ++k)
    rbKinds[k]->setEnabled(
        parameter_.EntryKindAllowed(parameter_.DataType, static_cast<TParamEntryKind>(k)));
  SelectKind(parameter_.GetEntryKind());
}

// A kind that the data type does not allow is ignored, which leaves the present sample, or none,
// in place. setChecked emits no clicked signal, so KindChanged is called directly.
void TDlgParamEditForm::SelectKind(TParamEntryKind kind) {
  if (!rbKinds[kind]->isEnabled()) return;
  rbKinds[kind]->setChecked(true);
  KindChanged(kind);
}

const TStringList& TDlgParamEditForm::Props() const { return work_->Props; }

void TDlgParamEditForm::SetProp(const std::string& name, const std::string& value) {
  paramprops::SetProp(work_->Props, name, value);
}

// The kind is stored before the new sample is made, since the sample is built from work_. Page
// fields are then filled from the finished control, and HookSample comes near the end so that this
// first display is not stored as a new default.
void TDlgParamEditForm::KindChanged(TParamEntryKind kind) {
  kind_ = kind;
  SetProp("Kind", std::string(qyParamEntryKinds[kind]));
  sample_ = std::make_unique<TParamEntryControl>(*work_);
  sample_->CreateEntryControl(pnSample, kSampleLeft, kSampleTop);
  sample_->DisplayEntryControl();
  QWidget* control = sample_->Control();
  filling_ = true;
  eWidth->setValue(control->width());
  filling_ = false;
  // Reads the spin box and not the control, so the stored width is the clamped one: a control 30
  // pixels wide gives 40, one of 400 gives 320.
  SetProp("Width", std::to_string(eWidth->value()));
  eHeight->hide();
  nbProps->setCurrentWidget(nbProps->findChild<QWidget*>(kPageNames[kind]));
  switch (kind) {
    // The cast relies on the sample having just been created for this kind.
    case peMaskEdit: eMask->setText(ParamQ(static_cast<TQyMaskEdit*>(control)->EditMask())); break;
    case peSpinEdit: {
      auto* spin = static_cast<TQySpinEdit*>(control);
      eSpinFormat->setText(ParamQ(spin->Rules().Format()));
      eSpinStep->setText(ParamQ(QyFloatToStr(spin->Rules().Step)));
      break;
    }
    case peRadio:
      chComboAllowExtraValues->hide();
      eHeight->show();
      // Shows the control's present height without storing it; Height enters the properties when
      // the user changes the box.
      filling_ = true;
      eHeight->setValue(control->height());
      filling_ = false;
      LoadGrid();
      break;
    case peCombo:
      chComboAllowExtraValues->show();
      chComboAllowExtraValues->setChecked(sample_->List()->AllowExtraValues());
      LoadGrid();
      break;
    case peSqlCombo: {
      chSqlComboAllowExtraValues->setChecked(sample_->List()->AllowExtraValues());
      const std::string dataset = ValueOf(work_->Props, "Dataset");
      // Starts at the blank item, which stays chosen when Dataset names no listed view. The names
      // are compared without regard to ASCII case.
      int at = 0;
      for (int i = 1; i < cbSqlComboView->count(); ++i)
        if (SameTextAscii(cbSqlComboView->itemText(i).toStdString(), dataset)) at = i;
      cbSqlComboView->setCurrentIndex(at);
      // setCurrentIndex does not emit activated, so the view is applied by hand.
      ViewChanged();
      break;
    }
    default: break;
  }
  HookSample();
  control->setWhatsThis(QString::number(Msg::ParamValueHeader));
  laHeight->setVisible(eHeight->isVisible());
  Resize();
}

void TDlgParamEditForm::HookSample() {
  QWidget* control = sample_->Control();
  if (auto* edit = qobject_cast<QLineEdit*>(control))
    connect(edit, &QLineEdit::textChanged, this, [this] { StoreDefault(); });
  else if (auto* box = qobject_cast<QCheckBox*>(control))
    connect(box, &QCheckBox::clicked, this, [this] { StoreDefault(); });
  // Radio buttons are found as children of the control and hooked one by one, since the choice is
  // made on them.
  for (QRadioButton* radio : control->findChildren<QRadioButton*>())
    connect(radio, &QRadioButton::clicked, this, [this] { StoreDefault(); });
}

void TDlgParamEditForm::StoreDefault() {
  if (!sample_ || !sample_->Control()) return;
  // For a date and time the default comes from the selected date and the present moment through
  // CalendarDefault, not from the control's text. kind_ ensures that the cast meets a period
  // control.
  if (kind_ == pePeriodEdit && work_->DataType() == dtDateTime) {
    auto* period = static_cast<TQyPeriodEdit*>(sample_->Control());
    SetProp("Default", paramprops::CalendarDefault(period->PeriodRules().SelectedDate(), Now()));
    return;
  }
  SetProp("Default", sample_->EntryControlValue());
}

// Catches what the display throws, because a mask or format is often invalid halfway through
// typing; the next valid keystroke shows it again.
void TDlgParamEditForm::Redisplay() {
  if (!sample_) return;
  try {
    sample_->DisplayEntryControl();
  } catch (const std::exception& e) {
    UnRaiseError(e);  // an invalid mask or format: the dialog stays
  }
}

void TDlgParamEditForm::LoadGrid() {
  filling_ = true;
  const auto rows = paramprops::LoadValueRows(work_->Props);
  // One row more than the list holds: three values give rows 0 to 3, with row 3 blank for a new
  // entry.
  grRadCombo->setRowCount(static_cast<int>(rows.size()) + 1);
  for (int r = 0; r <= static_cast<int>(rows.size()); ++r) {
    const bool listed = r < static_cast<int>(rows.size());
    // Both branches yield a temporary, whose life the reference extends to the end of the pass.
    const auto& row = listed ? rows[static_cast<std::size_t>(r)] : paramprops::TValueRow{};
    grRadCombo->setItem(r, 0, new QTableWidgetItem(ParamQ(row.Value)));
    grRadCombo->setItem(r, 1, new QTableWidgetItem(ParamQ(row.Description)));
  }
  filling_ = false;
  UpdateGridButtons();
}

// Rewrites the value list from the whole grid, blank rows included; what to do with those is left
// to StoreValueRows.
void TDlgParamEditForm::GridChanged() {
  std::vector<paramprops::TValueRow> rows;
  for (int r = 0; r < grRadCombo->rowCount(); ++r) {
    auto text = [&](int column) {
      const QTableWidgetItem* item = grRadCombo->item(r, column);
      // A freshly inserted row has no items yet, so a missing item reads as empty text.
      return item ? item->text().toStdString() : std::string();
    };
    rows.push_back({text(0), text(1)});
  }
  paramprops::StoreValueRows(work_->Props, rows);
  Redisplay();
  HookSample();
  UpdateGridButtons();
}

void TDlgParamEditForm::GridClicked() {
  const int last = grRadCombo->rowCount() - 1;
  auto filled = [&](int row, int column) {
    const QTableWidgetItem* item = grRadCombo->item(row, column);
    return item && !item->text().isEmpty();
  };
  // Adds a blank row once the last one is in use: when it has a label, or when it has a value and
  // is the current row. An empty grid gets its first row the same way.
  if (last < 0 || (grRadCombo->currentRow() == last && filled(last, 0)) || filled(last, 1)) {
    filling_ = true;
    grRadCombo->insertRow(last + 1);
    grRadCombo->setItem(last + 1, 0, new QTableWidgetItem);
    grRadCombo->setItem(last + 1, 1, new QTableWidgetItem);
    filling_ = false;
  }
  UpdateGridButtons();
}

// The last row can be neither deleted nor moved down, and row 0 cannot move up. With no current
// row, row is -1 and the three buttons are disabled.
void TDlgParamEditForm::UpdateGridButtons() {
  const int row = grRadCombo->currentRow(), last = grRadCombo->rowCount() - 1;
  btRadComboDelete->setEnabled(row >= 0 && row < last);
  btRadComboMoveDown->setEnabled(row >= 0 && row < last);
  btRadComboMoveUp->setEnabled(row > 0);
}

void TDlgParamEditForm::ViewChanged() {
  // Values listed for the previous view are dropped before the new one is shown.
  if (sample_ && sample_->List()) sample_->List()->Clear();
  SetProp("Dataset", cbSqlComboView->currentIndex() > 0
                         ? cbSqlComboView->currentText().toStdString()
                         : std::string());
  // Dataset must be stored first, because the properties are rebuilt from the working copy that
  // now names the new view.
  work_->Props = parameter_.CopyRealEntryProps(&work_->Props);
  Redisplay();
}

void TDlgParamEditForm::Resize() {
  QWidget* control = sample_ ? sample_->Control() : nullptr;
  // bottom() is top + height - 1. A control at top 24 and 100 high ends at 123, so the panel needs
  // 141; one 40 high gives 63 + 18 = 81 and the minimum of 82 applies.
  const int bottom = control ? control->geometry().bottom() + 18 : 0;
  pnSample->setMinimumHeight(std::max(82, bottom));
  adjustSize();
}

// OK writes the working copy to the parameter after WithoutConnectionLines has filtered it;
// otherwise EntryProps keeps its old value. sample_ is null from here on, a case that
// StoreDefault, Redisplay and Resize test for.
void TDlgParamEditForm::done(int result) {
  if (result == QDialog::Accepted)
    parameter_.EntryProps = paramprops::WithoutConnectionLines(work_->Props);
  sample_.reset();
  QDialog::done(result);
}

// Blocks until the dialog closes. On true the parameter already holds the new properties, as done
// writes them before exec returns.
bool EditParamEntryProps(TMetaParameter& parameter, QWidget* parent) {
  TDlgParamEditForm dialog(parameter, parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace qy
