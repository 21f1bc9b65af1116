/*
 * Lets the user edit one formula in a modal dialog, checking and colouring it as it changes, and
 * reports the type of its result. EditFormula prepares the formula, loads its text and runs the
 * dialog; typing and the insertion pages all change one text editor, and the user's changes lead
 * to Changed(), which checks the joined text, sets the lamp and OK button and colours the text.
 * While quiet_ is above zero the editor's signals are ignored, so code that edits the text raises
 * it, lowers it again and calls Changed() itself where a check is wanted. The caller's formula
 * object is worked on directly throughout.
 */
#include "designer/gui/formula_editor_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "env/environment.h"
#include "env/formula/custom_formula.h"
#include "env/formula/function.h"
#include "env/formula/function_list.h"
#include "env/formula/segment.h"
#include "lib/gui/collated_items.h"
#include "lib/gui/translate.h"
#include "lib/help.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "report/run/report_formula.h"

namespace qy {

namespace {

// The character property that marks an argument placeholder.
constexpr int kPlaceholder = QTextFormat::UserProperty + 1;

// Each attribute that the syntax colours use is set outright, so applying this format also undoes
// earlier bold, italics, underline, colour and the placeholder mark. Font family and size are left
// out and stay the editor's own.
QTextCharFormat PlainFormat() {
  QTextCharFormat format;
  format.setForeground(Qt::black);
  format.setFontItalic(false);
  format.setFontWeight(QFont::Normal);
  format.setFontUnderline(false);
  format.setProperty(kPlaceholder, false);
  return format;
}

// The italics are only for the eye; the kPlaceholder property is what the other methods test.
QTextCharFormat PlaceholderFormat() {
  QTextCharFormat format = PlainFormat();
  format.setFontItalic(true);
  format.setProperty(kPlaceholder, true);
  return format;
}

// Starting from the plain format makes a word that turns from a function into a field lose its
// bold as it gains the underline. Kinds without a case come back plain.
QTextCharFormat SyntaxFormat(TSyntaxKind kind) {
  QTextCharFormat format = PlainFormat();
  switch (kind) {
    case sxFunction:
    case sxOperator: format.setFontWeight(QFont::Bold); break;
    case sxField:
    case sxParameter: format.setFontUnderline(true); break;
    case sxConstant: format.setForeground(Qt::blue); break;
    case sxParLevel1:
      format.setForeground(Qt::red);
      format.setFontWeight(QFont::Bold);
      break;
    case sxParLevel2:
      format.setForeground(Qt::blue);
      format.setFontWeight(QFont::Bold);
      break;
    default: break;
  }
  return format;
}

QPixmap LedPixmap(design::TLedState state) {
  // The state is the index into this table, so the enum's values and the four colours must keep
  // the same order.
  static const QColor colors[] = {Qt::darkGray, Qt::red, Qt::yellow, Qt::green};
  QPixmap pixmap(16, 16);
  pixmap.fill(colors[state]);
  return pixmap;
}

// The extent [start, end) of the placeholder run holding the character at
// `position`, or none.
std::optional<std::pair<int, int>> PlaceholderAt(QTextDocument& document, int position) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().property(kPlaceholder).toBool()) continue;
      // The end is one past the run: 6 characters starting at 4 give [4, 10), so position 10 is
      // already outside. Neighbouring characters of equal format form one fragment, so two
      // placeholders need ordinary text between them to count as two.
      const int start = fragment.position(), end = start + fragment.length();
      if (position >= start && position < end) return std::make_pair(start, end);
    }
  return std::nullopt;
}

}  // namespace

// The formula must outlive the dialog, which works on it until it closes. Construction checks
// nothing; the text arrives later through ShowEditorText, and the first check waits for showEvent.
TDlgFormulaEditorForm::TDlgFormulaEditorForm(TCustomFormula& formula, TDataType expected,
                                             QWidget* parent)
    : QDialog(parent), formula_(formula), expected_(expected) {
  setObjectName("DlgFormulaEditorForm");
  resize(400, 568);
  setMinimumSize(400, 500);
  meFormula = new QTextEdit(this);
  meFormula->setObjectName("meFormula");
  meFormula->setAcceptRichText(false);
  meFormula->setFont(QFont("Arial", 10));
  meFormula->installEventFilter(this);
  imLed = new QLabel(this);
  imLed->setObjectName("imLed");
  imLed->setFixedSize(16, 16);
  // Each tick swaps the lamp between led_ and the off picture, so a blinking lamp takes one second
  // for a full cycle. led_ itself stays unchanged by the blinking.
  tmBlink.setInterval(500);
  connect(&tmBlink, &QTimer::timeout, this, [this] {
    blinkPhase_ = !blinkPhase_;
    imLed->setPixmap(LedPixmap(blinkPhase_ ? led_ : design::ledOff));
  });

  btDigits = new QToolButton(this);
  btDigits->setObjectName("btDigits");
  SetTextNumber(btDigits, Msg::FormulaDigitsPage);
  btParams = new QToolButton(this);
  btParams->setObjectName("btParams");
  SetTextNumber(btParams, Msg::FormulaParamsPage);
  btFields = new QToolButton(this);
  btFields->setObjectName("btFields");
  SetTextNumber(btFields, Msg::FormulaFieldsPage);
  btFunctions = new QToolButton(this);
  btFunctions->setObjectName("btFunctions");
  SetTextNumber(btFunctions, Msg::FormulaFunctionsPage);
  for (QToolButton* b : {btDigits, btParams, btFields, btFunctions}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
  }
  btDigits->setChecked(true);
  nbKeyboard = new QStackedWidget(this);
  nbKeyboard->setObjectName("nbKeyboard");
  auto* digits = new QWidget(nbKeyboard);
  auto* keys = new QGridLayout(digits);
  // The captions fill a grid of five columns in reading order: "IF" has index 9 and lands in row
  // 1, column 4. Each caption is also the key that KeypadInsertion looks up, so changing one here
  // changes the lookup too.
  const char* captions[] = {"7", "8",  "9", "/", "(  )", "4",  "5",  "6", "x", "IF",
                            "1", "2",  "3", "-", "AND",  "0",  "00", ".", "+", "OR",
                            "=", "<>", "<", ">", "NOT",  "<=", ">=", "&"};
  int index = 0;
  for (const char* caption : captions) {
    keys->addWidget(Key(caption), index / 5, index % 5);
    ++index;
  }
  nbKeyboard->addWidget(digits);
  auto* functions = new QWidget(nbKeyboard);
  auto* functionLayout = new QHBoxLayout(functions);
  auto* categories = new QVBoxLayout;
  // The order here is the order of the buttons, while the number picks both the caption message
  // and the functions listed. Category 6 gets a button only when the formula's function list has
  // external functions.
  for (int category : {2, 3, 7, 1, 4, 5, 6, 8, 0}) {
    if (category == 6 && formula_.FunctionList->ExternalFunctionCount() == 0) continue;
    auto* button = new QToolButton(functions);
    button->setObjectName(QString("btCategory%1").arg(category));
    SetTextNumber(button, Msg::FirstFunctionCategory + category);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setChecked(category == 0);
    connect(button, &QToolButton::clicked, this, [this, category] { ListFunctions(category); });
    categories->addWidget(button);
  }
  functionLayout->addLayout(categories);
  lbFunctions = new QListWidget(functions);
  lbFunctions->setObjectName("lbFunctions");
  lbFunctions->setSortingEnabled(true);
  functionLayout->addWidget(lbFunctions, 1);
  nbKeyboard->addWidget(functions);
  connect(lbFunctions, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // The item carries the bare address of a function it does not own, stored by ListFunctions, so
    // the functions must stay alive as long as they are listed.
    const auto* function =
        reinterpret_cast<const TFunction*>(item->data(Qt::UserRole).value<quintptr>());
    if (function) InsertFunction(*function);
  });
  // A click on a function makes its page the help topic (0, the help's
  // home page, for an add-in's function).
  connect(lbFunctions, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const auto* function =
        reinterpret_cast<const TFunction*>(item->data(Qt::UserRole).value<quintptr>());
    if (function) helpTopic_ = function->HelpContext();
  });
  // The parameters' and the fields' pages: a list each, double-click inserts.
  const auto listPage = [this](const char* name) {
    auto* list = new QListWidget(nbKeyboard);
    list->setObjectName(name);
    list->setSortingEnabled(true);
    nbKeyboard->addWidget(list);
    return list;
  };
  // Added third and fourth, these lists get the stack indexes 2 and 3, after the digits at 0 and
  // the functions at 1. The page() calls below and Relist() depend on these numbers.
  lbParams = listPage("lbParams");
  lbFields = listPage("lbFields");
  connect(lbParams, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    InsertParam(item->data(Qt::UserRole).toString().toStdString());
  });
  connect(lbFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    const std::string name = item->data(Qt::UserRole).toString().toStdString();
    InsertFormulaText(name, int(name.size()));
  });
  btShowNames = new QToolButton(this);
  btShowNames->setObjectName("btShowNames");
  btShowNames->setText("N");
  btShowNames->setToolTip(QString::fromStdString(LangStr(Msg::ShowNamesHint)));
  btShowDescriptions = new QToolButton(this);
  btShowDescriptions->setObjectName("btShowDescriptions");
  btShowDescriptions->setText("D");
  btShowDescriptions->setToolTip(QString::fromStdString(LangStr(Msg::ShowDescriptionsHint)));
  for (QToolButton* b : {btShowNames, btShowDescriptions}) {
    b->setCheckable(true);
    b->setAutoExclusive(true);
    b->setEnabled(false);  // only over a list
    connect(b, &QToolButton::clicked, this, [this] { Relist(); });
  }
  btShowDescriptions->setChecked(true);
  // Opening a page resets the help topic, dropping that of a function clicked earlier, and refills
  // the page's list, so the lists need no filling beforehand.
  const auto page = [this](QToolButton* button, int index, std::function<void()> list) {
    connect(button, &QToolButton::clicked, this, [this, index, list] {
      helpTopic_ = index == 1 ? kFunctionsHelpTopic : kEditorHelpTopic;
      nbKeyboard->setCurrentIndex(index);
      btShowNames->setEnabled(index != 0);
      btShowDescriptions->setEnabled(index != 0);
      if (list) list();
    });
  };
  page(btDigits, 0, nullptr);
  page(btFunctions, 1, [this] { ListFunctions(0); });
  page(btParams, 2, [this] { ListParams(); });
  page(btFields, 3, [this] { ListFields(); });

  btEvaluate = new QPushButton("=", this);
  btEvaluate->setObjectName("btEvaluate");
  btEvaluate->setToolTip(QString::fromStdString(LangStr(Msg::FormulaEvaluateHint)));
  btOk = new QPushButton(this);
  btOk->setObjectName("btOk");
  SetTextNumber(btOk, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  SetTextNumber(btCancel, Msg::CancelButton);
  // The value is shown only while the button is held, so pressed and released are handled
  // separately instead of clicked.
  connect(btEvaluate, &QPushButton::pressed, this, [this] { EvaluatePressed(); });
  connect(btEvaluate, &QPushButton::released, this, [this] { EvaluateReleased(); });
  btHelp = new QPushButton(this);
  btHelp->setObjectName("btHelp");
  SetTextNumber(btHelp, Msg::HelpButton);
  btHelp->setAutoDefault(false);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A default that can be replaced or emptied, which is why the button tests it before calling.
  // Without an active help in the environment, a local THelp is set up for this one call.
  ShowHelp = [](int topic) {
    if (Process().Env && Environment().Help.HelpActive()) {
      Environment().Help.ShowHelpContext(topic);
      return;
    }
    THelp help;
    help.InitHelp();
    help.ShowHelpContext(topic);
  };
  connect(btHelp, &QPushButton::clicked, this, [this] {
    if (ShowHelp) ShowHelp(helpTopic_);
  });
  setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(meFormula, 1);
  auto* pages = new QHBoxLayout;
  for (QToolButton* b : {btDigits, btParams, btFields, btFunctions}) pages->addWidget(b);
  pages->addStretch();
  pages->addWidget(btShowNames);
  pages->addWidget(btShowDescriptions);
  pages->addWidget(imLed);
  pages->addWidget(btEvaluate);
  layout->addLayout(pages);
  layout->addWidget(nbKeyboard);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  buttons->addWidget(btHelp);
  layout->addLayout(buttons);

  connect(meFormula, &QTextEdit::textChanged, this, [this] {
    if (!quiet_) Changed();
  });
  connect(
      meFormula->document(), &QTextDocument::contentsChange, this,
      [this](int position, int removed, int added) { ContentsChanged(position, removed, added); });
  connect(meFormula, &QTextEdit::cursorPositionChanged, this, [this] {
    if (!quiet_) KeepPlaceholdersWhole();
  });
  // ColourFormula reads the formula's SyntaxColors, so the formula is asked for them before the
  // first check.
  formula_.WantSyntaxColors = true;
  TranslateForm(this);
  setWindowTitle(QString::fromStdString(
      LangStr(expected == dtBoolean ? Msg::ConditionEditorTitle : Msg::FormulaEditorTitle)));
}

// The handler keeps only the pointer to the caption, which must therefore stay valid as long as
// the button; the string literals passed by the constructor do. A caption with no insertion does
// nothing when clicked.
QToolButton* TDlgFormulaEditorForm::Key(const char* caption) {
  auto* button = new QToolButton(this);
  button->setText(QString(caption).replace("&", "&&"));  // "&" is no mnemonic here
  button->setObjectName(QString("key_") + caption);
  button->setMinimumSize(44, 28);
  connect(button, &QToolButton::clicked, this, [this, caption] {
    if (auto insertion = design::KeypadInsertion(caption))
      InsertFormulaText(insertion->Text, insertion->CaretOffset);
  });
  return button;
}

// Checking, evaluating and storing all take the text from here, so they see the same joined line
// even when pasted text has line breaks.
std::string TDlgFormulaEditorForm::EditorFormula() const {
  return design::JoinEditorLines(meFormula->toPlainText().toStdString());
}

// Replaces the text without a check; a caller that wants one calls Changed() afterwards. The caret
// keeps its position as far as the new text reaches: from 12 it goes to 2 when "42" is shown.
// setPlainText also clears the undo history and gives the whole text one character format.
void TDlgFormulaEditorForm::ShowEditorText(const std::string& text) {
  ++quiet_;
  const int caret = meFormula->textCursor().position();
  meFormula->setPlainText(QString::fromStdString(text));
  QTextCursor cursor = meFormula->textCursor();
  cursor.setPosition(std::min(caret, int(meFormula->toPlainText().size())));
  meFormula->setTextCursor(cursor);
  --quiet_;
}

// Call this only with quiet_ raised: otherwise ContentsChanged would turn a placeholder into
// ordinary text as soon as it is inserted. The caret ends up behind the run, so successive calls
// append.
void TDlgFormulaEditorForm::InsertRun(const std::string& text, bool placeholder) {
  QTextCursor cursor = meFormula->textCursor();
  cursor.insertText(QString::fromStdString(text),
                    placeholder ? PlaceholderFormat() : PlainFormat());
  meFormula->setTextCursor(cursor);
}

// The selection is replaced in several steps under quiet_, so the check at the end runs once, over
// the finished text.
void TDlgFormulaEditorForm::InsertFormulaText(const std::string& text, int caretOffset) {
  ++quiet_;
  QTextCursor cursor = meFormula->textCursor();
  cursor.removeSelectedText();
  meFormula->setTextCursor(cursor);
  InsertRun(text, false);
  cursor = meFormula->textCursor();
  cursor.setPosition(cursor.position() + caretOffset);
  meFormula->setTextCursor(cursor);
  --quiet_;
  Changed();
}

void TDlgFormulaEditorForm::InsertFunction(const TFunction& function) {
  const design::TFunctionInsertion insertion = design::FunctionInsertion(function);
  ++quiet_;
  QTextCursor cursor = meFormula->textCursor();
  cursor.removeSelectedText();
  // Taken after the selection is gone, so it is where the first run begins. The insertion's caret
  // counts from here: with a start of 4 and a caret of 3, the caret goes to 7.
  const int start = cursor.position();
  meFormula->setTextCursor(cursor);
  for (const design::TRun& run : insertion.Runs) InsertRun(run.Text, run.Placeholder);
  cursor = meFormula->textCursor();
  cursor.setPosition(start + insertion.Caret);
  meFormula->setTextCursor(cursor);
  --quiet_;
  Changed();
}

bool TDlgFormulaEditorForm::Descriptive() const { return btShowDescriptions->isChecked(); }

void TDlgFormulaEditorForm::Relist() {
  switch (nbKeyboard->currentIndex()) {
    case 1: ListFunctions(category_); break;
    case 2: ListParams(); break;
    case 3: ListFields(); break;
    default: break;
  }
}

namespace {

// The item shows the entry's text but stores its name, so a double-click inserts the name even
// when descriptions are listed.
void FillFormulaList(QListWidget& list, const TFormulaList& entries) {
  list.clear();
  for (const TFormulaListEntry& entry : entries) {
    auto* item = new TCollatedListItem(QString::fromStdString(entry.Text));
    item->setData(Qt::UserRole, QString::fromStdString(entry.Name));
    list.addItem(item);
  }
}

}  // namespace

void TDlgFormulaEditorForm::ListParams() {
  TFormulaList entries;
  // Both kinds are gathered before the list is filled, because FillFormulaList clears it; two
  // separate fills would leave only the second.
  formula_.DisplayParams(1, entries, Descriptive());
  formula_.DisplayParams(2, entries, Descriptive());
  FillFormulaList(*lbParams, entries);
}

void TDlgFormulaEditorForm::ListFields() {
  TFormulaList entries;
  formula_.DisplayFields(1, entries, Descriptive());
  // A report formula's second kind is its block's fields; a data formula
  // lists its fields whatever the kind.
  if (dynamic_cast<TQyFormula*>(&formula_)) formula_.DisplayFields(2, entries, Descriptive());
  FillFormulaList(*lbFields, entries);
}

void TDlgFormulaEditorForm::InsertParam(const std::string& name) {
  // An untyped parameter is read as text.
  TDataType type = dtUnknown;
  // The common parameters are asked only when no local one has the name, so a local parameter
  // hides a common one of the same name.
  if (!formula_.FindLocalParam(name, type)) formula_.FindCommonParam(name, type);
  const std::string text = design::ParameterInsertion(name, type);
  InsertFormulaText(text, int(text.size()));
}

void TDlgFormulaEditorForm::ListFunctions(int category) {
  // Remembered so that Relist() can show the same category again after a switch between names and
  // descriptions.
  category_ = category;
  lbFunctions->clear();
  for (const TFunction* function : formula_.FunctionList->Listed(std::uint8_t(category))) {
    auto* item = new TCollatedListItem(QString::fromStdString(function->Identifier(Descriptive())));
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(function)));
    lbFunctions->addItem(item);
  }
}

// True when the text has no placeholder, which includes an empty text, or consists of nothing
// else. With a plain "F(", a placeholder "x" and a plain ")" it is false, since both sorts occur.
// The evaluation gets the negated answer.
bool TDlgFormulaEditorForm::NoArgumentNameLeft() const {
  bool some = false, all = true;
  for (QTextBlock block = meFormula->document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const bool placeholder = it.fragment().charFormat().property(kPlaceholder).toBool();
      some = some || placeholder;
      all = all && placeholder;
    }
  return !some || all;
}

// Typed text never stays a placeholder: what the user types over one, or
// into one, becomes ordinary text.
void TDlgFormulaEditorForm::ContentsChanged(int position, int /*removed*/, int added) {
  // Pure deletions leave nothing to reformat. The quiet_ test lets InsertRun keep its placeholders
  // and stops the format change below from coming back here.
  if (quiet_ || added <= 0) return;
  ++quiet_;
  QTextCursor cursor(meFormula->document());
  cursor.setPosition(position);
  cursor.setPosition(position + added, QTextCursor::KeepAnchor);
  cursor.setCharFormat(PlainFormat());
  --quiet_;
}

// A caret or selection edge inside a placeholder takes the whole run.
void TDlgFormulaEditorForm::KeepPlaceholdersWhole() {
  QTextCursor cursor = meFormula->textCursor();
  int start = cursor.selectionStart(), end = cursor.selectionEnd();
  QTextDocument& document = *meFormula->document();
  const auto first = PlaceholderAt(document, start);
  // For a selection the last selected character counts, not the one after it. With a placeholder
  // at [4, 10), selecting 2 to 4 looks at 3 and leaves it out, while 2 to 6 looks at 5 and grows
  // to 10.
  const auto last = PlaceholderAt(document, end > start ? end - 1 : end);
  if (first && first->first < start) start = first->first;
  // A bare caret at 6 inside [4, 10) has just had its start moved to 4, so the end goes to 10 and
  // the whole run is selected. A caret at 4 stands in front of the run, passes neither inner test
  // and stays a caret.
  if (last && last->second > end && (end > start || last->first < end)) end = last->second;
  if (start == cursor.selectionStart() && end == cursor.selectionEnd()) return;
  ++quiet_;
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  meFormula->setTextCursor(cursor);
  --quiet_;
}

void TDlgFormulaEditorForm::Changed() {
  const std::string text = EditorFormula();
  btEvaluate->setEnabled(!text.empty());
  const design::TFormulaCheck check = design::CheckFormula(formula_, text, expected_);
  // With any other lamp the type of the last green or yellow check is kept.
  if (check.Led == design::ledGreen || check.Led == design::ledYellow)
    resultType_ = check.ResultType;
  SetCheckLed(check.Led);
  if (!text.empty()) ColourFormula();
}

void TDlgFormulaEditorForm::SetCheckLed(design::TLedState state) {
  led_ = state;
  imLed->setPixmap(LedPixmap(state));
  imLed->setProperty("ledState", int(state));
  if (design::LedBlinks(state)) {
    // A running timer is left alone, so quick typing does not keep restarting the interval and
    // hold up the blinking.
    if (!tmBlink.isActive()) tmBlink.start();
  } else {
    tmBlink.stop();
  }
  btOk->setEnabled(design::OkEnabled(state));
}

void TDlgFormulaEditorForm::ColourFormula() {
  // The colour entries count positions in the joined formula, so the editor must show that same
  // single line before they are applied.
  if (meFormula->toPlainText().contains('\n')) ShowEditorText(EditorFormula());
  ++quiet_;
  QTextDocument& document = *meFormula->document();
  // The document counts one closing separator more than its text: "A+B" gives 4, so the length is
  // 3. An entry at 2 of length 1 fits, one of length 2 is skipped.
  const int length = document.characterCount() - 1;
  for (const TSyntaxColor& entry : formula_.SyntaxColors) {
    if (entry.Start < 0 || entry.Start + entry.Length > length) continue;
    QTextCursor cursor(&document);
    cursor.setPosition(entry.Start);
    cursor.setPosition(entry.Start + entry.Length, QTextCursor::KeepAnchor);
    // With the cursor at the end of the selection, charFormat() gives the format of the entry's
    // last character. Placeholders keep their italics and mark, which a syntax format would
    // remove.
    if (cursor.charFormat().property(kPlaceholder).toBool()) continue;
    cursor.setCharFormat(SyntaxFormat(entry.Kind));
  }
  --quiet_;
}

void TDlgFormulaEditorForm::EvaluatePressed() {
  // An empty savedText_ tells EvaluateReleased that there is nothing to restore. It is set only
  // after the evaluation succeeds, so after an error the release leaves the user's text alone.
  savedText_.clear();
  const std::string text = EditorFormula();
  try {
    const std::string value =
        design::EvaluateForDisplay(formula_, text, expected_, !NoArgumentNameLeft());
    // The caret is saved before the value is shown, because ShowEditorText cuts it to the value's
    // length.
    savedCaret_ = meFormula->textCursor().position();
    savedText_ = text;
    ShowEditorText(value);
    meFormula->setReadOnly(true);
    SetCheckLed(design::ledOff);
  } catch (const std::exception& e) {
    btEvaluate->setDown(false);
    // The part of the formula that the error reports is selected before the message is handled,
    // with both ends cut to the text's size.
    if (formula_.ErrorLength > 0) {
      QTextCursor cursor = meFormula->textCursor();
      cursor.setPosition(std::min(formula_.ErrorStart, int(text.size())));
      cursor.setPosition(std::min(formula_.ErrorStart + formula_.ErrorLength, int(text.size())),
                         QTextCursor::KeepAnchor);
      meFormula->setTextCursor(cursor);
    }
    UnRaiseError(e);
  }
}

void TDlgFormulaEditorForm::EvaluateReleased() {
  if (savedText_.empty()) return;
  ShowEditorText(savedText_);
  QTextCursor cursor = meFormula->textCursor();
  cursor.setPosition(std::min(savedCaret_, int(meFormula->toPlainText().size())));
  meFormula->setTextCursor(cursor);
  meFormula->setReadOnly(false);
  savedText_.clear();
  // The restored text was set quietly and the lamp was switched off for the value, so this check
  // brings back the lamp, the OK button and the colours.
  Changed();
  meFormula->setFocus();
}

bool TDlgFormulaEditorForm::event(QEvent* event) {
  // The title bar's help button: the environment's what-is-this mode.
  if (event->type() == QEvent::EnterWhatsThisMode && Process().Env)
    Environment().WhatIsThisMode = true;
  return QDialog::event(event);
}

void TDlgFormulaEditorForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing runs the check. It is needed because EditFormula loads the text
  // quietly, before the dialog opens.
  if (shown_) return;
  shown_ = true;
  Changed();
  meFormula->setFocus();
}

bool TDlgFormulaEditorForm::eventFilter(QObject* watched, QEvent* event) {
  // Enter is taken (the formula is one line) and beeps.
  if (watched == meFormula && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      QApplication::beep();
      // Returning true keeps the key from the editor, so no line break is typed. Breaks in pasted
      // text still get in and are joined by ColourFormula.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Both OK and Cancel end here. On OK a formula that is not empty must evaluate without an error
// before it is stored; an empty one is stored without evaluation. Cancel stores nothing and leaves
// the restoring to EditFormula.
void TDlgFormulaEditorForm::done(int result) {
  if (result == QDialog::Accepted) {
    const std::string text = EditorFormula();
    if (!text.empty()) {
      try {
        design::EvaluateForDisplay(formula_, text, expected_, !NoArgumentNameLeft());
      } catch (const std::exception& e) {
        UnRaiseError(e);
        return;  // stays open
      }
    }
    formula_.SetText(text);
  }
  formula_.EditMode = false;
  QDialog::done(result);
}

// StartEditing comes first because it supplies the text to show and the state that CancelEditing
// needs to undo the edit. A cancelled edit returns the expected type, an accepted one the type
// from the last green or yellow check.
TDataType EditFormula(TCustomFormula& formula, TDataType expected, QWidget* parent) {
  const design::TEditStart start = design::StartEditing(formula, expected);
  TDlgFormulaEditorForm form(formula, expected, parent);
  form.ShowEditorText(start.EditorText);
  if (form.exec() != QDialog::Accepted) {
    design::CancelEditing(formula, start);
    return expected;
  }
  // An accepted empty formula has no result type, so it is marked constant and dtUnknown is
  // returned instead of a type left from an earlier check.
  if (formula.Text.empty()) {
    formula.Constant = true;
    return dtUnknown;
  }
  return form.ResultType();
}

}  // namespace qy
