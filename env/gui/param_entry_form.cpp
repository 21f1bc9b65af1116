/*
 * Asks the user for parameter types and values in modal dialogs. TQtParamEntry::Enter shows a form
 * for the parameters that lack a type, then one for the values. The values form makes one
 * TParamEntryControl per parameter, which creates a widget to suit the entry kind, fills it from
 * the parameter or its default, and later gives the choice back as text. Accepting a form passes
 * through done, which writes the choices to the parameters and keeps the form open when one does
 * not convert.
 */
#include "env/gui/param_entry_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "env/data_engine_link.h"
#include "env/db_fields.h"
#include "env/gui/param_entry_rules.h"
#include "env/real_dataset.h"
#include "env/real_table.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/simple_controls.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/run_context.h"
#include "platform/text.h"

namespace qy {
namespace {

QString EntryQ(const std::string& text) { return QString::fromStdString(text); }

// The English text serves when no language texts are bound or the numbered text is empty.
std::string EntryText(std::uint16_t number, const char* english) {
  const std::string text = LangTextsBound() ? LangStr(number) : std::string();
  return text.empty() ? english : text;
}

std::string CaptionOf(const TDataParam& p) {
  const std::string d = p.GetDescription();
  return d.empty() ? p.Name() : d;
}

// Indexed by data type, from dtString to dtBoolean.
constexpr const char* kTypeNames[5] = {"String", "Integer", "Float", "Date time", "Boolean"};

}  // namespace

// ----- TParamEntryControl -----

TParamEntryControl::~TParamEntryControl() { FreeEntryControl(); }

TQyCombo* TParamEntryControl::List() const { return dynamic_cast<TQyCombo*>(control_); }

// Deleting a widget also takes it off its Qt parent, so the parent will not free it again. The
// pointers are cleared because this runs both before each creation and from the destructor.
void TParamEntryControl::FreeEntryControl() {
  delete description_;
  delete control_;
  delete caption_;
  description_ = nullptr;
  control_ = nullptr;
  caption_ = nullptr;
}

// Any earlier widgets are freed first, so this may be called again. The position is that of the
// control itself; the caption sits 15 pixels above it.
void TParamEntryControl::CreateEntryControl(QWidget* parent, int left, int top) {
  FreeEntryControl();
  kind_ = param_.GetEntryKind();
  // Check boxes and radio groups show the caption as their own text or title.
  if (kind_ != peCheck && kind_ != peRadio) {
    caption_ = new QLabel(EntryQ(CaptionOf(param_)), parent);
    caption_->setGeometry(left, top - 15, 320, 13);
  }
  switch (kind_) {
    case peEdit: control_ = new QLineEdit(parent); break;
    case peMaskEdit: control_ = new TQyMaskEdit(parent); break;
    case peSpinEdit: {
      auto* spin = new TQySpinEdit(parent);
      spin->Rules().Formats = param_.Params()->Formats;
      // The lowest 32-bit integer, so that negative values can be entered.
      spin->SetMinValue(-2147483648.0L);
      control_ = spin;
      break;
    }
    case pePeriodEdit: {
      auto* period = new TQyPeriodEdit(parent);
      period->Rules().Formats = param_.Params()->Formats;
      period->SetPeriodicity(prDay);
      control_ = period;
      break;
    }
    case peCheck: control_ = new QCheckBox(parent); break;
    case peRadio: control_ = new QGroupBox(parent); break;
    case peCombo:
    case peSqlCombo: control_ = new TQyCombo(parent); break;
  }
  control_->move(left, top);
  control_->show();
  // The minimum height only ever grows, so controls placed earlier stay covered. A control 21 high
  // at top 32 asks for 32 + 21 + 18 = 71.
  parent->setMinimumHeight(std::max({parent->minimumHeight(), 63, top + control_->height() + 18}));
  if (kind_ == peCombo || kind_ == peSqlCombo) {
    description_ = new QLabel(parent);
    // The label takes the width left beside the list, less a margin of 30, and never a negative
    // one: in a parent 340 wide, a list 145 wide at left 24 leaves 141.
    description_->setGeometry(left + control_->width(), top + 2,
                              std::max(0, parent->width() - control_->width() - left - 30), 13);
    List()->DescLabel = description_;
  }
  if (caption_) caption_->show();
}

// A null parameter shows its Default property; the parameter itself stays null until a value is
// applied.
std::string TParamEntryControl::ShownValue() const {
  return param_.GetIsNull() ? param_.StrProp("Default", "") : param_.GetAsString();
}

// Needs the widget from CreateEntryControl and expects it fresh: the radio and fixed list branches
// add their buttons and items without removing earlier ones.
void TParamEntryControl::DisplayEntryControl() {
  if (!control_) RaiseError(Msg::InternalError, "TDataParam.DisplayEntryControl");
  // Without a Width property the control keeps the width it was created with.
  control_->resize(param_.IntProp("Width", control_->width()), control_->height());
  const std::string shown = ShownValue();
  const bool null = param_.GetIsNull();
  switch (kind_) {
    case peEdit: static_cast<QLineEdit*>(control_)->setText(EntryQ(shown)); break;
    case peMaskEdit: {
      auto* masked = static_cast<TQyMaskEdit*>(control_);
      masked->SetEditMask(param_.StrProp("Mask", ""));
      masked->SetText(shown);
      break;
    }
    case peSpinEdit: {
      auto* spin = static_cast<TQySpinEdit*>(control_);
      spin->SetFormat(param_.StrProp("Format", ""));
      spin->Rules().Step = param_.FloatProp("Step", 1);
      // The default is read as a number here, not through the shown text.
      spin->SetValue(null ? param_.FloatProp("Default", 0) : param_.GetAsFloat());
      break;
    }
    case pePeriodEdit: {
      auto* period = static_cast<TQyPeriodEdit*>(control_);
      TPeriodicity p = prDay;
      // Only an integer parameter can have another periodicity than the day; an unknown or missing
      // name leaves the day.
      if (param_.DataType() == dtInteger) {
        const TPeriodicity named = FindPeriodicity(param_.StrProp("Periodicity", ""));
        if (named != prNone) p = named;
      }
      period->SetPeriodicity(p);
      // The whole part of the date is today without the time. It stands when the parameter is null
      // and its default is not a readable date.
      TDateTime date = std::floor(Now());
      if (null) {
        if (const auto d = TryQyStrToDateTime(param_.StrProp("Default", ""))) date = *d;
      } else {
        date = param_.GetAsDateTime();
      }
      period->SetDate(date);
      break;
    }
    case peCheck: {
      auto* box = static_cast<QCheckBox*>(control_);
      box->setText(EntryQ(CaptionOf(param_)));
      box->setChecked(null ? param_.BoolProp("Default", false) : param_.GetAsBoolean());
      box->adjustSize();
      break;
    }
    case peRadio: {
      auto* group = static_cast<QGroupBox*>(control_);
      group->resize(group->width(), param_.IntProp("Height", 80));
      group->setTitle(EntryQ(CaptionOf(param_)));
      auto* layout = new QVBoxLayout(group);
      // The choices are numbered from 1: Value1 with Description1, and so on up to Count. The
      // order of creation matters, because EntryControlValue finds the value by the button's
      // position.
      for (int n = 1; n <= param_.IntProp("Count", 0); ++n) {
        const std::string k = std::to_string(n);
        auto* radio = new QRadioButton(EntryQ(param_.StrProp("Description" + k, "")), group);
        radio->setChecked(param_.StrProp("Value" + k, "") == shown);
        layout->addWidget(radio);
      }
      break;
    }
    case peCombo: {
      TQyCombo* list = List();
      list->SetAllowExtraValues(param_.BoolProp("AllowExtraValues", false));
      // The width may have changed above, so the label moves to stay beside the list.
      description_->move(list->x() + list->width() + 10, description_->y());
      for (int n = 1; n <= param_.IntProp("Count", 0); ++n) {
        const std::string k = std::to_string(n);
        list->AddItem(param_.StrProp("Value" + k, ""), param_.StrProp("Description" + k, ""));
      }
      const std::vector<std::string> items = list->Items();
      // There is no early exit, so when a value occurs twice the last one ends up selected.
      for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == shown) list->SetItemIndex(static_cast<int>(i));
      // A value outside the items is shown as free text only if the list allows such values;
      // otherwise nothing is selected.
      if (list->GetItemIndex() < 0 && list->AllowExtraValues()) list->SetText(shown);
      break;
    }
    case peSqlCombo: {
      TQyCombo* list = List();
      list->SetAllowExtraValues(param_.IntProp("AllowExtraValues", 0) != 0);
      description_->move(list->x() + list->width() + 10, description_->y());
      // The callback holds this object, which must therefore outlive the list; FreeEntryControl
      // deletes the list from the destructor at the latest.
      list->OnFill = [this](QObject*) { FillSqlCombo(); };
      // With neither a value nor a default there is nothing to select, so the query waits until
      // the list asks to be filled.
      if (null && param_.StrProp("Default", "").empty()) break;
      if (!list->AllowExtraValues()) {
        try {
          FillSqlCombo();
        } catch (...) {
          // An immediate fill that fails leaves the list empty; opening it retries and reports.
        }
      }
      break;
    }
  }
}

// Gives the choice as text in the form SetValue receives it, whatever the kind of control.
std::string TParamEntryControl::EntryControlValue() const {
  if (!control_) RaiseError(Msg::InternalError, "TDataParam.EntryControlValue");
  switch (kind_) {
    case peMaskEdit: return static_cast<TQyMaskEdit*>(control_)->Text();
    case peEdit:
    // Both kinds are read as line edits, so TQySpinEdit has to remain derived from QLineEdit.
    case peSpinEdit: return static_cast<QLineEdit*>(control_)->text().toStdString();
    case pePeriodEdit: {
      auto* period = static_cast<TQyPeriodEdit*>(control_);
      // An integer parameter gets the number of the chosen period, any other type its date as text
      // in the parameters' own formats.
      if (param_.DataType() == dtInteger) return std::to_string(period->PeriodRules().IntValue());
      return NewDateTimeToStr(period->PeriodRules().SelectedDate(), param_.Params()->Formats);
    }
    case peCheck: return static_cast<QCheckBox*>(control_)->isChecked() ? "1" : "0";
    case peRadio: {
      // Qt returns the children in the order they were added, so button i belongs to the property
      // Value(i + 1): the second button gives Value2.
      const auto radios = control_->findChildren<QRadioButton*>();
      for (int i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked()) return param_.StrProp("Value" + std::to_string(i + 1), "");
      // No button is checked, for instance when the shown value matched none of the choices.
      return param_.StrProp("Value0", "");
    }
    case peCombo:
    case peSqlCombo: return List()->Text();
  }
  return {};
}

// Runs the list's query and rebuilds its items. Errors go to the caller: DisplayEntryControl
// swallows them, while a fill requested by the list lets them through.
void TParamEntryControl::FillSqlCombo() {
  TDataParams& params = *param_.Params();
  std::string connector = param_.StrProp("Connector", "");
  std::string database = param_.StrProp("Database", "");
  // When the parameters belong to a dataset, its connection replaces the one named in the
  // properties.
  if (TRealDataset* owner = params.GetDataset()) {
    connector = owner->GetConnectorName();
    database = owner->GetDatabaseName();
  }
  // A list of a data engine without a whole connection of its own takes the
  // engine's design connection.
  if ((connector.empty() || database.empty()) && params.GetEngine()) {
    connector = params.GetEngine()->DesignConnectorName();
    database = params.GetEngine()->DesignDatabaseName();
  }
  const std::string table = param_.StrProp("Table", "");
  // The object is a TRealTable exactly when a table is named, which the downcast below relies on.
  std::unique_ptr<TRealDataset> fill =
      table.empty() ? std::make_unique<TRealDataset>() : std::make_unique<TRealTable>();
  fill->Formats = params.Formats;
  fill->SetConnectorName(connector);
  fill->SetDatabaseName(database);
  // A driver that can extract tables opens the table directly; otherwise a query is built, from
  // the table's name or from the parameter's own SQL.
  if (!table.empty() && fill->MainCursor().CanExtractTables) {
    static_cast<TRealTable&>(*fill).SelectTable(table);
  } else {
    const std::string delimiter = ValueOf(fill->MainCursor().DriverCapabilities, "NameDelimiter");
    fill->SetSQL(table.empty() ? PropertySql(param_) : TableListSql(param_, delimiter));
  }
  fill->Open();
  const std::string valueField = param_.StrProp("ValueField", "");
  const std::string descriptionField = param_.StrProp("DescriptionField", "");
  // Without a ValueField the first column gives the values.
  TDbField& value = valueField.empty() ? fill->GetFields(0) : fill->FieldByName(valueField);
  // The description comes from the named field, else from the second column. It may be null, and
  // the items then get an empty description.
  TDbField* description = !descriptionField.empty()    ? fill->FindField(descriptionField)
                          : fill->GetFieldCount() >= 2 ? &fill->GetFields(1)
                                                       : nullptr;
  const std::string shown = ShownValue();
  TQyCombo* list = List();
  list->Clear();
  int selected = -1;
  for (fill->First(); !fill->GetEOF(); fill->Next()) {
    // The field objects are looked up once before the loop and give the current row's text at each
    // step.
    const std::string v = value.GetAsString();
    list->AddItem(v, description ? description->GetAsString() : std::string());
    // The item just added is the last one, hence size - 1. Unlike the fixed list, the first of
    // several equal values is selected.
    if (selected < 0 && v == shown) selected = static_cast<int>(list->Items().size()) - 1;
  }
  // When no row matches, a list open to extra values shows the value as text, while a closed one
  // falls back to its first row.
  if (selected >= 0) list->SetItemIndex(selected);
  else if (list->AllowExtraValues()) list->SetText(shown);
  else list->SetItemIndex(0);
  fill->Close();
}

// ----- TParamEntryForm -----

TParamEntryForm::TParamEntryForm(TDataParams& params, TMode mode, QWidget* parent)
    : QDialog(parent), params_(params), mode_(mode) {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  resize(378, 425);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setGeometry(8, 8, 361, 374);
  auto* inside = new QWidget;
  inside->resize(340, 370);
  ScrollBox->setWidget(inside);
  pnButtons = new QWidget(this);
  pnButtons->setGeometry(0, height() - 40, width(), 40);
  btOk = new QPushButton(EntryQ(EntryText(Msg::OkButton, "&Ok")), pnButtons);
  btOk->setGeometry(112, 8, 75, 25);
  btOk->setDefault(true);
  SetTextNumber(btOk, Msg::OkButton);
  btCancel = new QPushButton(EntryQ(EntryText(Msg::CancelButton, "&Cancel")), pnButtons);
  btCancel->setGeometry(192, 8, 75, 25);
  SetTextNumber(btCancel, Msg::CancelButton);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
  std::string caption = params.GetDescription();
  // A description may span several lines, but a window title is a single one.
  for (char& c : caption)
    if (c == '\r' || c == '\n') c = ' ';
  setWindowTitle(EntryQ(caption));
  // With Cancel hidden, OK moves to the middle: (378 - 75) / 2 = 151.
  if (!params.CanCancel) {
    btCancel->hide();
    btOk->move((pnButtons->width() - btOk->width()) / 2, 8);
  }
  // Built last, because the value entries resize the scroll box and move the button panel made
  // above.
  if (mode_ == pmTypes) BuildTypes();
  else BuildValues();
}

// The entries delete their widgets here, while the dialog still exists. Left until Qt had
// destroyed the dialog's children, they would delete them a second time.
TParamEntryForm::~TParamEntryForm() { FreeEntries(); }

void TParamEntryForm::BuildTypes() {
  setWindowTitle(EntryQ(EntryText(Msg::ParamTypesCaption, "Parameter types")));
  QWidget* inside = ScrollBox->widget();
  // Kept for ApplyChoices, which pairs typed_[i] with typeLists_[i]; the two lists must grow
  // together.
  typed_ = ParamsWithoutType(params_);
  auto* intro = new QLabel(
      EntryQ(typed_.size() == 1
                 ? EntryText(Msg::EnterParamType, "Enter the type of the parameter:")
                 : EntryText(Msg::EnterParamTypes, "Enter the types of the parameters:")),
      inside);
  intro->setGeometry(8, 16, 340, 26);
  intro->setStyleSheet("color: navy");
  int top = 56;
  for (TDataParam* p : typed_) {
    (new QLabel(EntryQ(p->Name()), inside))->setGeometry(24, top - 14, 145, 13);
    // The items are added in type order starting at string, so the chosen index is itself the data
    // type: the third item, index 2, is float.
    auto* list = new QComboBox(inside);
    list->setGeometry(24, top, 145, 21);
    // The names of the data types from string to boolean, in type order.
    for (int t = dtString; t <= dtBoolean; ++t)
      list->addItem(
          EntryQ(EntryText(static_cast<std::uint16_t>(Msg::FirstDataTypeName + t), kTypeNames[t])));
    typeLists_.push_back(list);
    top += 48;
  }
  inside->resize(inside->width(), std::max(top, 370));
  if (!typeLists_.empty()) typeLists_.front()->setFocus();
}

void TParamEntryForm::BuildValues() {
  QWidget* inside = ScrollBox->widget();
  // Each CreateEntryControl raises this minimum again to fit its control, so it starts from zero.
  inside->setMinimumHeight(0);
  int top = 32;
  for (TDataParam* p : ParamsToEnter(params_)) {
    auto entry = std::make_unique<TParamEntryControl>(*p);
    entry->CreateEntryControl(inside, 24, top);
    entry->DisplayEntryControl();
    // The next control starts 32 pixels below this one, which leaves room for its caption: a radio
    // group 80 high at 32 puts the next control at 144.
    top += entry->Control()->height() + 32;
    entries_.push_back(std::move(entry));
  }
  inside->resize(inside->width(), std::max(top, inside->minimumHeight()));
  // The form shrinks to its content, up to 370; beyond that the box scrolls. A single control 21
  // high gives top 85, a box of 89 and a form of 8 + 85 + 4 + 40 = 137.
  const int boxHeight = std::min(top, 370);
  ScrollBox->resize(ScrollBox->width(), boxHeight + 4);
  resize(width(), 8 + boxHeight + 4 + pnButtons->height());
  pnButtons->move(0, height() - pnButtons->height());
  if (!entries_.empty()) entries_.front()->Control()->setFocus();
}

void TParamEntryForm::ApplyChoices() {
  if (mode_ == pmTypes) {
    for (std::size_t i = 0; i < typed_.size(); ++i)
      typed_[i]->SetDataType(static_cast<TDataType>(typeLists_[i]->currentIndex()));
    return;
  }
  // Values are set one after another, so when one fails to convert, those before it are already
  // stored; accepting again sets them all anew.
  for (const auto& entry : entries_)
    if (entry->Control()) entry->Param().SetValue(entry->EntryControlValue());
}

// Qt calls this for both accept and reject. Returning without the base call keeps the dialog
// running, which is how a failed conversion gives the user another try.
void TParamEntryForm::done(int result) {
  if (result == QDialog::Accepted) {
    try {
      ApplyChoices();
    } catch (const std::exception& e) {
      UnRaiseError(e);  // a value that does not convert: the form stays open
      return;
    }
  }
  // Only after the choices are applied, since the values are read from these controls.
  FreeEntries();
  QDialog::done(result);
}

void TParamEntryForm::FreeEntries() {
  while (!entries_.empty()) entries_.pop_back();  // last parameter first
}

// ----- TQtParamEntry -----

bool TQtParamEntry::EnterParamTypes(TDataParams& params) {
  // No form appears when every parameter already has a type.
  if (ParamsWithoutType(params).empty()) return true;
  TParamEntryForm form(params, TParamEntryForm::pmTypes);
  return form.exec() == QDialog::Accepted;
}

void TQtParamEntry::Enter(TDataParams& params, bool canCancel) {
  // Set before any form is made, because the form's constructor decides from it whether to show
  // Cancel.
  params.CanCancel = canCancel;
  if (!EnterParamTypes(params)) RaiseError(Msg::ProcessAborted);
  // Tested after the types are settled, so that the value controls are built for typed parameters.
  if (MustAskValues(params)) {
    TParamEntryForm form(params, TParamEntryForm::pmValues);
    const int result = form.exec();
    // Restored before the result is examined, so an aborted entry does not leave cancelling
    // switched off.
    params.CanCancel = true;
    if (result != QDialog::Accepted) RaiseError(Msg::ProcessAborted);
  }
  UI().ProcessPendingMessages();
}

}  // namespace qy
