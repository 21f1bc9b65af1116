/*
 * Builds a page of check boxes, radio groups and lists once, then moves capability lines in and
 * out of it. Fill turns the stored text into widget states and Store turns the states back into
 * text. The radio groups and the separator list work by position, which the helpers of
 * config_catalogue translate to characters, so the order of items here and there must agree. User
 * edits reach OnChange through Changed, which stays silent while Fill runs. The server options
 * exist only when the constructor asked for them, and both Fill and Store test the same flag
 * before touching them.
 */
#include "connectors/ui/capability_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "connectors/ui/config_catalogue.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"

namespace qy {

namespace {

// Text numbers for the separator list. DateSeparatorIndex and DateSeparatorAt work on the position
// alone, so this order must follow kDateSeparators: slash, hyphen, dot.
constexpr int kDateSeparatorTexts[] = {872, 873, 870};
// These are stored values as well as captions: Store writes the chosen text as it stands. Each is
// ten characters long, the length Fill cuts a stored format to before looking it up.
const char* const kDateFormats[] = {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy/mm/dd"};
// Object name of the check box, then the capability it reads and writes.
const std::pair<const char*, const char*> kOperators[] = {
    {"chSupportsBetween", "SupportsBetween"},
    {"chSupportsStartingWith", "SupportsStartingWith"},
    {"chSupportsContaining", "SupportsContaining"},
    {"chSupportsLike", "SupportsLike"},
    {"chSupportsIn", "SupportsIn"},
    {"chSupportsIsNull", "SupportsIsNull"},
    {"chSupportsDistinct", "SupportsDistinct"}};
// Parallel to kOperators: the constructor reads both with one index and stops at the size of
// kOperators, so an operator added there needs its caption here at the same position.
const char* const kOperatorCaptions[] = {"BETWEEN", "STARTING WITH", "CONTAINING", "LIKE",
                                         "IN",      "IS NULL",       "DISTINCT"};

QString PageText(const std::string& text) { return QString::fromStdString(text); }

// The buttons share the box as parent, which is what makes Qt treat them as mutually exclusive.
// None is checked until CheckIndex or the user picks one.
std::vector<QRadioButton*> RadioGroup(QGroupBox* box, const char* name,
                                      std::initializer_list<const char*> items) {
  auto* layout = new QVBoxLayout(box);
  std::vector<QRadioButton*> buttons;
  int i = 0;
  for (const char* item : items) {
    auto* b = new QRadioButton(QString::fromUtf8(item), box);
    // Numbered from 0, so the second name delimiter is rgNameDelimiter1.
    b->setObjectName(QString("%1%2").arg(name).arg(i++));
    layout->addWidget(b);
    buttons.push_back(b);
  }
  return buttons;
}

// A group with nothing checked counts as its first item, so Store has a value to write even before
// Fill has run.
int CheckedIndex(const std::vector<QRadioButton*>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

// An index outside the group leaves the current choice alone.
void CheckIndex(const std::vector<QRadioButton*>& buttons, int index) {
  if (index >= 0 && index < static_cast<int>(buttons.size())) buttons[index]->setChecked(true);
}

}  // namespace

TCapabilityPage::TCapabilityPage(const TReaderLink& link, bool serverOptions, int noteText,
                                 QWidget* parent)
    : QWidget(parent), serverOptions_(serverOptions) {
  setObjectName("pageDriver");
  auto* page = new QVBoxLayout(this);
  auto* driverLine = new QHBoxLayout;
  driverLine->addWidget(Named<QLabel>(this, "Label10", 8651));
  laDriver = Named<QLabel>(this, "laDriver");
  driverLine->addWidget(laDriver, 1);
  page->addLayout(driverLine);
  auto* note = Named<QLabel>(this, "laNote", noteText);
  note->setWordWrap(true);
  page->addWidget(note);

  auto* gbRestrictions = Named<QGroupBox>(this, "gbRestrictions", 8641);
  auto* restrictions = new QHBoxLayout(gbRestrictions);
  for (std::size_t i = 0; i < std::size(kOperators); ++i) {
    auto* box = Named<QCheckBox>(gbRestrictions, kOperators[i].first);
    box->setText(kOperatorCaptions[i]);
    restrictions->addWidget(box);
    operators_.push_back({box, kOperators[i].second});
    // The clicked signal comes from the user and not from setChecked, so loading values does not
    // pass through here.
    connect(box, &QCheckBox::clicked, this, [this] { Changed(); });
  }
  page->addWidget(gbRestrictions);

  auto* delimiters = new QHBoxLayout;
  auto* rgNameDelimiter = Named<QGroupBox>(this, "rgNameDelimiter", 8643);
  // Same order as kDelimiters. The bracket pair is stored as its opening character alone.
  nameDelimiter_ = RadioGroup(rgNameDelimiter, "rgNameDelimiter", {"\"", "'", "[ ]"});
  auto* rgConstDelimiter = Named<QGroupBox>(this, "rgConstDelimiter", 8644);
  constDelimiter_ = RadioGroup(rgConstDelimiter, "rgConstDelimiter", {"\"", "'"});
  auto* rgInnerJoins = Named<QGroupBox>(this, "rgInnerJoins");
  // The join text holds the title, then its items after ";;".
  const QString joins = PageText(link.Text(8677));
  rgInnerJoins->setTitle(joins.section(";;", 0, 0));
  innerJoins_ = RadioGroup(rgInnerJoins, "rgInnerJoins", {"FROM", "WHERE"});
  // With "Join;;A;B" the title is "Join" and the items are "A" and "B".
  const QStringList joinItems = joins.section(";;", 1).split(';');
  // A missing or empty item keeps the button's built-in caption, so a text without ";;" still
  // leaves FROM and WHERE readable.
  for (std::size_t i = 0; i < innerJoins_.size() && i < std::size_t(joinItems.size()); ++i)
    if (!joinItems[int(i)].isEmpty()) innerJoins_[i]->setText(joinItems[int(i)]);
  for (auto* g : {rgNameDelimiter, rgConstDelimiter, rgInnerJoins}) delimiters->addWidget(g);
  for (const auto* group : {&nameDelimiter_, &constDelimiter_, &innerJoins_})
    for (auto* b : *group) connect(b, &QRadioButton::clicked, this, [this] { Changed(); });
  page->addLayout(delimiters);

  auto* gbDateFormat = Named<QGroupBox>(this, "gbDateFormat", 8700);
  auto* formats = new QFormLayout(gbDateFormat);
  cbDateFormat_ = Named<QComboBox>(gbDateFormat, "cbDateFormat");
  for (const char* f : kDateFormats) cbDateFormat_->addItem(f);
  formats->addRow(Named<QLabel>(gbDateFormat, "Label14", 8670), cbDateFormat_);
  cbDateSeparator_ = Named<QComboBox>(gbDateFormat, "cbDateSeparator");
  for (int n : kDateSeparatorTexts) cbDateSeparator_->addItem(PageText(link.Text(n)));
  formats->addRow(Named<QLabel>(gbDateFormat, "Label12", 8671), cbDateSeparator_);
  chJetDateDelimiter_ = Named<QCheckBox>(gbDateFormat, "chJetDateDelimiter", 8708);
  formats->addRow(chJetDateDelimiter_);
  connect(chJetDateDelimiter_, &QCheckBox::clicked, this, [this] { Changed(); });
  for (auto* c : {cbDateFormat_, cbDateSeparator_})
    connect(c, &QComboBox::activated, this, [this] { Changed(); });
  page->addWidget(gbDateFormat);

  // Without server options these widgets are never made and their pointers stay null.
  if (serverOptions_) {
    chDecimalSeparatorIsComma_ = Named<QCheckBox>(gbDateFormat, "chDecimalSeparatorIsComma", 8709);
    formats->addRow(chDecimalSeparatorIsComma_);
    auto* gbSqlOptions = Named<QGroupBox>(this, "gbSqlOptions", 8642);
    auto* sql = new QFormLayout(gbSqlOptions);
    chCanExtractTables_ = Named<QCheckBox>(gbSqlOptions, "chCanExtractTables", 8637);
    sql->addRow(chCanExtractTables_);
    eMaxConnections = Named<QSpinBox>(gbSqlOptions, "eMaxConnections");
    // The spin box clamps what Fill gives it: a stored 20000 shows as 9999, and the next Store
    // writes 9999.
    eMaxConnections->setRange(0, 9999);
    // 0 stands for no limit.
    eMaxConnections->setSpecialValueText(PageText(link.Text(Msg::UnlimitedCaption)));
    sql->addRow(Named<QLabel>(gbSqlOptions, "Label17", 8699), eMaxConnections);
    page->addWidget(gbSqlOptions);
    for (auto* c : {chDecimalSeparatorIsComma_, chCanExtractTables_})
      connect(c, &QCheckBox::clicked, this, [this] { Changed(); });
    // Unlike clicked, valueChanged also fires when the program sets the value; filling_ keeps Fill
    // from reporting that as an edit.
    connect(eMaxConnections, &QSpinBox::valueChanged, this, [this] { Changed(); });
  }
  page->addStretch();
}

void TCapabilityPage::Fill(const std::string& driverName, const TLines& caps) {
  filling_ = true;
  laDriver->setText(PageText(driverName));
  for (auto& [box, capability] : operators_) box->setChecked(ValueOf(caps, capability) == "1");
  // Position 0 is the join in FROM, position 1 the join in WHERE; Store relies on the same order.
  CheckIndex(innerJoins_, ValueOf(caps, "SupportsInnerJoin") == "1" ? 0 : 1);
  CheckIndex(nameDelimiter_, DelimiterIndex(ValueOf(caps, "NameDelimiter"), 3));
  // The limit of 2 matches the two buttons: a stored "[" is not accepted here and falls back to
  // the double quote.
  CheckIndex(constDelimiter_, DelimiterIndex(ValueOf(caps, "ConstDelimiter"), 2));
  // Only the first ten characters count, so "dd/mm/yyyy hh:nn" selects "dd/mm/yyyy". An unknown
  // format selects the first entry, and Store then writes that one.
  const int format = cbDateFormat_->findText(PageText(ValueOf(caps, "DateFormat").substr(0, 10)));
  cbDateFormat_->setCurrentIndex(format < 0 ? 0 : format);
  cbDateSeparator_->setCurrentIndex(DateSeparatorIndex(ValueOf(caps, "DateSeparator")));
  // Any non-zero number ticks the box, "-1" as well as "1"; Store writes "1" or an empty value.
  chJetDateDelimiter_->setChecked(std::atoi(ValueOf(caps, "JetDateDelimiter").c_str()) != 0);
  if (serverOptions_) {
    // Table extraction needs a Level above 0. At 0 the box is greyed and unticked whatever was
    // stored, so Store then writes "0".
    const bool canExtract = std::atoi(ValueOf(caps, "Level").c_str()) > 0;
    chCanExtractTables_->setEnabled(canExtract);
    chCanExtractTables_->setChecked(canExtract && ValueOf(caps, "CanExtractTables") == "1");
    eMaxConnections->setValue(std::atoi(ValueOf(caps, "MaxConnections").c_str()));
    // A comma under either key ticks the box. Store folds the two into DecimalSeparator and
    // empties the other, which would otherwise tick the box again after the user cleared it.
    chDecimalSeparatorIsComma_->setChecked(ValueOf(caps, "DecimalSeparator") == "," ||
                                           ValueOf(caps, "DataDecimalSeparator") == ",");
  }
  filling_ = false;
}

// Writes back the keys Fill reads, except Level, which is only consulted.
void TCapabilityPage::Store(TLines& caps) const {
  for (const auto& [box, capability] : operators_)
    SetValue(caps, capability, box->isChecked() ? "1" : "0");
  SetValue(caps, "SupportsInnerJoin", CheckedIndex(innerJoins_) == 0 ? "1" : "0");
  SetValue(caps, "NameDelimiter", DelimiterAt(CheckedIndex(nameDelimiter_)));
  SetValue(caps, "ConstDelimiter", DelimiterAt(CheckedIndex(constDelimiter_)));
  SetValue(caps, "DateFormat", cbDateFormat_->currentText().toStdString());
  SetValue(caps, "DateSeparator", DateSeparatorAt(cbDateSeparator_->currentIndex()));
  SetValue(caps, "JetDateDelimiter", chJetDateDelimiter_->isChecked() ? "1" : "");
  if (serverOptions_) {
    SetValue(caps, "CanExtractTables", chCanExtractTables_->isChecked() ? "1" : "0");
    SetValue(caps, "MaxConnections", MaxConnectionsValue(eMaxConnections->value()));
    SetValue(caps, "DecimalSeparator", chDecimalSeparatorIsComma_->isChecked() ? "," : "");
    SetValue(caps, "DataDecimalSeparator", "");
  }
}

}  // namespace qy
