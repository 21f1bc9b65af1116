/*
 * Builds the printer driver editor and its test window, and hooks the editor into TBriskPrinter.
 * The constructor only creates controls. The first show fills them from the driver file through
 * Rules, and PortClick and the special character edits then update Rules at once. The other
 * controls reach Rules only through ReadControls, so the test print, a notation change, OK and a
 * double-clicked sequence all call it first. Each sequence edit has a slot number, which indexes
 * both eSeq and Rules.SlotTexts. SetBriskDriverEditor runs the form modally and returns the
 * outcome.
 */
#include "report/gui/brisk_conf.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>

#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/printer/brisk_printer.h"

namespace qy {

namespace {

// The index in this table is the port number used by rbPorts, PortClick and btOkClick, and the
// text itself is stored in Rules.Fields.Port. Reordering it would break the tests for 2 to 5
// (COM), 6 (NET) and 7 (FILE).
constexpr const char* kPortNames[8] = {"LPT1", "LPT2", "COM1", "COM2",
                                       "COM3", "COM4", "NET",  "FILE"};

// Takes the string as UTF-8, and toStdString gives UTF-8 back, so one character in an edit can
// become several bytes in Rules.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Hands the widget back with its own type, so that it can be created, numbered and stored in one
// expression.
template <class W>
W* Numbered(W* widget, int textNumber) {
  SetTextNumber(widget, textNumber);
  return widget;
}

QLabel* Label(QWidget* parent, int textNumber) { return Numbered(new QLabel(parent), textNumber); }

// QSpinBox clamps what it is given. A driver with a CPI of 0 shows as 1 in a 1 to 32 box, and
// ReadControls then reads back 1.
QSpinBox* Spin(QWidget* parent, int minimum, int maximum) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(minimum, maximum);
  return spin;
}

// An error of the rules shown to the user.
void ShowError(const std::exception& e) {
  // The cast gives null for an exception of another type, which is then reported as an internal
  // error with its what() text.
  if (auto* error = dynamic_cast<const ECorvalenError*>(&e))
    MsgError(error->Number(), error->Detail());
  else MsgError(Msg::InternalError, e.what());
}

}  // namespace

// The editor is both the Qt parent, which deletes this window, and the source of the rules and the
// printer used by btPrintClick.
TBriskConfTestForm::TBriskConfTestForm(TBriskConfForm* editor) : QDialog(editor), Editor(editor) {
  setObjectName("BriskConfTestForm");
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  SetTextNumber(this, Msg::BriskTestCaption);
  setFixedSize(395, 227);
  meTest = new QPlainTextEdit(this);
  meTest->setGeometry(0, 0, 395, 193);
  meTest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  btPrint = Numbered(new QPushButton(this), Msg::PrintButton);
  btRestore = Numbered(new QPushButton(this), Msg::BriskRestoreButton);
  btClose = Numbered(new QPushButton(this), Msg::CloseButton);
  btPrint->setGeometry(70, 199, 80, 24);
  btRestore->setGeometry(158, 199, 80, 24);
  btClose->setGeometry(246, 199, 80, 24);
  connect(btPrint, &QPushButton::clicked, this, [this] { btPrintClick(); });
  connect(btRestore, &QPushButton::clicked, this, [this] { btRestoreClick(); });
  // Closing only hides the window, so the text typed in it is still there when the editor's test
  // button shows it again.
  connect(btClose, &QPushButton::clicked, this, [this] { hide(); });
  TranslateForm(this);
  btRestoreClick();
}

// Replaces the whole text with the numbered messages from first to last, one line each, so
// anything typed is lost. The constructor calls it too, while the window is still hidden, hence
// the visibility test before taking the focus.
void TBriskConfTestForm::btRestoreClick() {
  QStringList lines;
  for (int n = Msg::BriskTestTextFirst; n <= Msg::BriskTestTextLast; ++n)
    lines << Q(LangStr(std::uint16_t(n)));
  meTest->setPlainText(lines.join('\n'));
  meTest->moveCursor(QTextCursor::Start);
  if (isVisible()) meTest->setFocus();
}

// Prints with the values now in the editor's controls, saved or not. Each text block, that is each
// paragraph and not each wrapped row, becomes one line.
void TBriskConfTestForm::btPrintClick() {
  HourGlass();
  try {
    Editor->ReadControls();
    std::vector<std::string> lines;
    for (QTextBlock b = meTest->document()->begin(); b.isValid(); b = b.next())
      lines.push_back(b.text().toStdString());
    Editor->Rules.TestPrint(Editor->Printer(), lines);
  } catch (const std::exception& e) {
    // The cursor is restored before the message box opens, so that the user doesn't answer it
    // under an hourglass. The normal path restores it at the end.
    RestoreCursor();
    ShowError(e);
    return;
  }
  RestoreCursor();
}

// Needs neither DriverName nor AllowRename, which the caller sets afterwards. Whatever depends on
// them waits for FormShow.
TBriskConfForm::TBriskConfForm(std::string folder, std::unique_ptr<TBriskPrinter> printer,
                               QWidget* parent)
    : QDialog(parent), folder_(std::move(folder)), printer_(std::move(printer)) {
  setObjectName("BriskConfForm");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  SetTextNumber(this, Msg::BriskConfCaption);
  setFixedSize(631, 399);
  tabs = new QTabWidget(this);
  tabs->setGeometry(8, 8, 615, 350);
  // Creates the edit of one slot and watches it for double clicks. The pages share out the slots:
  // 0 to 4 general, 5 to 14 fonts, 15 to 20 styles, 21 to 60 semi-graphic, and kSpecialSlot + 1 to
  // + 20 special characters. A slot used twice would overwrite the first pointer in eSeq.
  const auto seqEdit = [this](QWidget* parent, int slot) {
    eSeq[slot] = new QLineEdit(parent);
    eSeq[slot]->setObjectName(QString("eSeq%1").arg(slot));
    eSeq[slot]->installEventFilter(this);
    return eSeq[slot];
  };

  // General.
  auto* general = Numbered(new QWidget, Msg::BriskTabGeneral);
  tabs->addTab(general, "");
  auto* identification = Numbered(new QGroupBox(general), Msg::BriskIdentification);
  identification->setGeometry(6, 4, 330, 118);
  auto* g = new QGridLayout(identification);
  eDriverName = new QLineEdit;
  eDescription = new QLineEdit;
  eCPI = Spin(nullptr, 1, 32);
  eLPI = Spin(nullptr, 1, 32);
  g->addWidget(Label(identification, Msg::BriskDriverNameLabel), 0, 0);
  g->addWidget(eDriverName, 0, 1, 1, 2);
  g->addWidget(Label(identification, Msg::BriskDescriptionLabel), 1, 0);
  g->addWidget(eDescription, 1, 1, 1, 2);
  g->addWidget(Label(identification, Msg::BriskCpiLabel), 2, 0);
  g->addWidget(eCPI, 2, 1);
  g->addWidget(Label(identification, Msg::BriskCpiUnit), 2, 2);
  g->addWidget(Label(identification, Msg::BriskLpiLabel), 3, 0);
  g->addWidget(eLPI, 3, 1);
  g->addWidget(Label(identification, Msg::BriskLpiUnit), 3, 2);
  auto* options = Numbered(new QGroupBox(general), Msg::BriskOptionsGroup);
  options->setGeometry(6, 124, 330, 96);
  g = new QGridLayout(options);
  chWantFonts = Numbered(new QCheckBox, Msg::BriskWantFonts);
  chWantStyles = Numbered(new QCheckBox, Msg::BriskWantStyles);
  chWantBorders = Numbered(new QCheckBox, Msg::BriskWantBorders);
  chWantDirectMode = Numbered(new QCheckBox, Msg::BriskDirectMode);
  eThickLineWidth = Spin(nullptr, 0, 255);
  g->addWidget(chWantFonts, 0, 0);
  g->addWidget(chWantStyles, 0, 1, 1, 2);
  g->addWidget(chWantBorders, 1, 0);
  g->addWidget(chWantDirectMode, 1, 1, 1, 2);
  g->addWidget(Label(options, Msg::BriskThickLineLabel), 2, 0);
  g->addWidget(eThickLineWidth, 2, 1);
  g->addWidget(Label(options, Msg::BriskThickLineUnit), 2, 2);
  auto* sequences = Numbered(new QGroupBox(general), Msg::BriskSequencesGroup);
  sequences->setGeometry(6, 222, 600, 96);
  g = new QGridLayout(sequences);
  const int generalLabels[5] = {Msg::BriskSeqOpen, Msg::BriskSeqClose, Msg::BriskSeqNewLine,
                                Msg::BriskSeqNewPage, Msg::BriskSeqPaperHeight};
  // Three rows per column pair: slot 2 goes to row 2, columns 0 and 1, and slot 3 to row 0,
  // columns 2 and 3.
  for (int slot = 0; slot < 5; ++slot) {
    g->addWidget(Label(sequences, generalLabels[slot]), slot % 3, (slot / 3) * 2);
    g->addWidget(seqEdit(sequences, slot), slot % 3, (slot / 3) * 2 + 1);
  }
  auto* gbPort = Numbered(new QGroupBox(general), Msg::BriskPortGroup);
  gbPort->setGeometry(342, 4, 264, 216);
  // A zero leaves the button with its plain name from kPortNames, as for the COM ports.
  const int portTexts[8] = {Msg::BriskLpt1,    Msg::BriskLpt2, 0, 0, 0, 0,
                            Msg::BriskNetwork, Msg::BriskFile};
  for (int i = 0; i < 8; ++i) {
    rbPorts[i] = new QRadioButton(kPortNames[i], gbPort);
    rbPorts[i]->setObjectName(QString("rb%1").arg(kPortNames[i]));
    if (portTexts[i]) SetTextNumber(rbPorts[i], portTexts[i]);
    // Four buttons to a column: number 5, COM4, lands at x = 6 + 150 = 156 and y = 20 + 20 = 40.
    rbPorts[i]->setGeometry(6 + (i / 4) * 150, 20 + (i % 4) * 20, i < 4 ? 148 : 100, 18);
    connect(rbPorts[i], &QRadioButton::clicked, this, [this, i] { PortClick(i); });
  }
  laFileName = Numbered(new QLabel(gbPort), Msg::BriskFileName);
  laFileName->setGeometry(8, 106, 248, 16);
  eFileName = new QLineEdit(gbPort);
  eFileName->setGeometry(8, 124, 248, 21);
  // This panel covers the same area as the file name label and edit, so PortClick shows one or the
  // other.
  pnComOptions = new QWidget(gbPort);
  pnComOptions->setGeometry(4, 100, 256, 112);
  g = new QGridLayout(pnComOptions);
  cbBaudRate = new QComboBox;
  for (const char* rate : {"110 ", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                           "38400", "56000", "128000", "256000"})
    cbBaudRate->addItem(rate);
  eByteSize = Spin(nullptr, 4, 8);
  cbParity = new QComboBox;
  cbStopBits = new QComboBox;
  cbStopBits->addItems({"1", "1.5", "2"});
  g->addWidget(Label(pnComOptions, Msg::BriskBaudRateLabel), 0, 0);
  g->addWidget(cbBaudRate, 0, 1);
  g->addWidget(Label(pnComOptions, Msg::BriskBauds), 0, 2);
  g->addWidget(Label(pnComOptions, Msg::BriskByteSizeLabel), 1, 0);
  g->addWidget(eByteSize, 1, 1);
  g->addWidget(Label(pnComOptions, Msg::BriskParityLabel), 2, 0);
  g->addWidget(cbParity, 2, 1);
  g->addWidget(Label(pnComOptions, Msg::BriskStopBitsLabel), 3, 0);
  g->addWidget(cbStopBits, 3, 1);

  // Fonts.
  auto* fonts = Numbered(new QWidget, Msg::BriskTabFonts);
  tabs->addTab(fonts, "");
  // Font n takes slots 2n + 3 (begin) and 2n + 4 (end): font 1 has 5 and 6, font 5 has 13 and 14.
  // Three boxes fit in a row, so font 5 sits at x = 206, y = 154.
  for (int n = 1; n <= 5; ++n) {
    auto* box = Numbered(new QGroupBox(fonts), Msg::BriskFont1 + n - 1);
    box->setGeometry(6 + ((n - 1) % 3) * 200, 4 + ((n - 1) / 3) * 150, 194, 144);
    g = new QGridLayout(box);
    eDensity[n - 1] = Spin(nullptr, 0, 255);
    g->addWidget(Label(box, Msg::BriskBeginSequence), 0, 0, 1, 2);
    g->addWidget(seqEdit(box, 2 * n + 3), 1, 0, 1, 2);
    g->addWidget(Label(box, Msg::BriskEndSequence), 2, 0, 1, 2);
    g->addWidget(seqEdit(box, 2 * n + 4), 3, 0, 1, 2);
    g->addWidget(Label(box, Msg::BriskDensity), 4, 0);
    g->addWidget(eDensity[n - 1], 4, 1);
  }

  // Styles.
  auto* styles = Numbered(new QWidget, Msg::BriskTabStyles);
  tabs->addTab(styles, "");
  const int styleTitles[3] = {Msg::BriskBoldGroup, Msg::BriskItalicGroup, Msg::BriskUnderlineGroup};
  // Begin and end slots again come in pairs: bold 15 and 16, italic 17 and 18, underline 19 and
  // 20.
  for (int i = 0; i < 3; ++i) {
    auto* box = Numbered(new QGroupBox(styles), styleTitles[i]);
    box->setGeometry(6 + i * 200, 4, 194, 120);
    g = new QGridLayout(box);
    g->addWidget(Label(box, Msg::BriskBeginSequence), 0, 0);
    g->addWidget(seqEdit(box, 15 + 2 * i), 1, 0);
    g->addWidget(Label(box, Msg::BriskEndSequence), 2, 0);
    g->addWidget(seqEdit(box, 16 + 2 * i), 3, 0);
  }

  // Special characters.
  auto* special = Numbered(new QWidget, Msg::BriskTabSpecialChars);
  tabs->addTab(special, "");
  g = new QGridLayout(special);
  // Rows count from 1, while eChar counts from 0. Ten rows fill a column group, so row 11 starts
  // the second one at grid row 0, column 3.
  for (int row = 1; row <= 20; ++row) {
    eChar[row - 1] = new QLineEdit;
    eChar[row - 1]->setMaxLength(1);
    eChar[row - 1]->setFixedWidth(30);
    const int col = ((row - 1) / 10) * 3;
    g->addWidget(eChar[row - 1], (row - 1) % 10, col);
    g->addWidget(new QLabel(":"), (row - 1) % 10, col + 1);
    g->addWidget(seqEdit(special, TBriskConfRules::kSpecialSlot + row), (row - 1) % 10, col + 2);
    // A sequence can be typed only once its row has a character. The handler below keeps this so
    // while the user types, and FormShow sets it after loading.
    eSeq[TBriskConfRules::kSpecialSlot + row]->setEnabled(false);
    connect(eChar[row - 1], &QLineEdit::textChanged, this, [this, row](const QString& text) {
      Rules.SetSpecialChar(row, text.toStdString());
      eSeq[TBriskConfRules::kSpecialSlot + row]->setEnabled(!text.isEmpty());
    });
  }

  // Semi-graphic.
  auto* semi = Numbered(new QWidget, Msg::BriskTabSemiGraphic);
  tabs->addTab(semi, "");
  g = new QGridLayout(semi);
  // Entry i of kJunctionCodes labels slot 21 + i, so the order of that table decides which
  // sequence each edit holds. The last one, i = 39, is slot 60.
  for (int i = 0; i < 40; ++i) {
    g->addWidget(new QLabel(kJunctionCodes[i]), i % 10, (i / 10) * 2);
    g->addWidget(seqEdit(semi, 21 + i), i % 10, (i / 10) * 2 + 1);
  }

  // The bottom row.
  notation_ = new QButtonGroup(this);
  const int notationTexts[3] = {Msg::BriskDecimal, Msg::BriskHexadecimal, Msg::BriskCharacters};
  QToolButton** notationButtons[3] = {&btDecimal, &btHexadecimal, &btCharacter};
  // The button ids 0, 1 and 2 are cast to TDisplayMode in btDecimalClick, so the order here must
  // match that enumeration.
  for (int i = 0; i < 3; ++i) {
    auto* button = Numbered(new QToolButton(this), notationTexts[i]);
    button->setCheckable(true);
    button->setGeometry(8 + i * 90, 366, 86, 24);
    notation_->addButton(button, i);
    *notationButtons[i] = button;
  }
  btDecimal->setChecked(true);
  connect(notation_, &QButtonGroup::idClicked, this, [this](int id) { btDecimalClick(id); });
  btOk = Numbered(new QPushButton(this), Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Numbered(new QPushButton(this), Msg::CancelButton);
  btTest = Numbered(new QPushButton(this), Msg::BriskTestButton);
  btTest->setGeometry(367, 366, 80, 24);
  btOk->setGeometry(455, 366, 80, 24);
  btCancel->setGeometry(543, 366, 80, 24);
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btTest, &QPushButton::clicked, this, [this] { TestForm->show(); });
  connect(eDriverName, &QLineEdit::editingFinished, this, [this] { eDriverNameExit(); });

  // As a child of this dialog, the test window still takes input while the editor runs modally,
  // which lets a double click in the editor insert into it.
  TestForm = new TBriskConfTestForm(this);
  // Places it near the bottom left corner: on a screen 1080 high, y = 1080 - 227 - 40 = 813.
  if (QScreen* screen = QApplication::primaryScreen())
    TestForm->move(10, screen->geometry().height() - TestForm->height() - 40);
}

TBriskConfForm::~TBriskConfForm() = default;

void TBriskConfForm::showEvent(QShowEvent* event) {
  // A show event comes again after each hide. Filling the form a second time would discard the
  // user's edits and add the parity names to the list twice.
  if (!shown_) FormShow();
  shown_ = true;
  QDialog::showEvent(event);
}

// Finds the slot by comparing pointers, then passes the event on, so the edit still handles the
// double click itself.
bool TBriskConfForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    for (int slot = 0; slot < int(eSeq.size()); ++slot)
      if (eSeq[slot] == watched) eSeqDblClick(slot);
  return QDialog::eventFilter(watched, event);
}

// DriverName and AllowRename must be set by now. The texts come first, because the parity list
// needs its items before an index can be selected in it.
void TBriskConfForm::FormShow() {
  TranslateForm(this);
  const int tabTexts[5] = {Msg::BriskTabGeneral, Msg::BriskTabFonts, Msg::BriskTabStyles,
                           Msg::BriskTabSpecialChars, Msg::BriskTabSemiGraphic};
  // The tabs were added with empty titles, so their texts are set here one by one.
  for (int i = 0; i < 5; ++i) tabs->setTabText(i, Q(LangStr(std::uint16_t(tabTexts[i]))));
  for (int n = Msg::BriskParityNone; n <= Msg::BriskParitySpace; ++n)
    cbParity->addItem(Q(LangStr(std::uint16_t(n))));
  eDriverName->setText(Q(DriverName));
  eDriverName->setReadOnly(!AllowRename);
  eDescription->setReadOnly(!AllowRename);
  if (!AllowRename) {
    QPalette palette = eDriverName->palette();
    // Gives the locked edits the button colour as background, so that they look read-only.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    eDriverName->setPalette(palette);
    eDescription->setPalette(palette);
  }
  Rules.Fields.DriverName = DriverName;
  Rules.ReadDriver(folder_ + DriverName);
  const TBriskDriverFields& f = Rules.Fields;
  eFileName->setText(Q(f.FileName));
  eDescription->setText(Q(f.Description));
  eCPI->setValue(f.CPI);
  eLPI->setValue(f.LPI);
  chWantDirectMode->setChecked(f.Direct);
  chWantFonts->setChecked(f.Fonts);
  chWantStyles->setChecked(f.Styles);
  chWantBorders->setChecked(f.Borders);
  eThickLineWidth->setValue(f.ThickLine);
  cbBaudRate->setCurrentIndex(cbBaudRate->findText(Q(f.BaudRate)));
  eByteSize->setValue(f.ByteSize);
  cbParity->setCurrentIndex(f.Parity);
  cbStopBits->setCurrentIndex(f.StopBits);
  for (int n = 0; n < 5; ++n) eDensity[n]->setValue(f.Densities[n]);
  for (int row = 1; row <= 20; ++row) {
    // Loading must not run the textChanged handler, which would write the character back into
    // Rules. The sequence edit is therefore enabled by hand below.
    QSignalBlocker block(eChar[row - 1]);
    eChar[row - 1]->setText(Q(Rules.SpecialCharacters[row - 1]));
    eSeq[TBriskConfRules::kSpecialSlot + row]->setEnabled(
        !Rules.SpecialCharacters[row - 1].empty());
  }
  // setChecked does not emit clicked, so PortClick is called directly. It must come after the
  // direct mode box is filled, since the FILE port checks that box whatever the driver says.
  for (int i = 0; i < 8; ++i)
    if (f.Port == kPortNames[i]) {
      rbPorts[i]->setChecked(true);
      PortClick(i);
    }
  // ShowSlots only copies Rules.SlotTexts, so the rules have to prepare those texts first.
  Rules.DisplayAll();
  ShowSlots();
}

// Slots without an edit are skipped, and edits beyond the end of SlotTexts are cleared.
void TBriskConfForm::ShowSlots() {
  for (int slot = 0; slot < int(eSeq.size()); ++slot)
    if (eSeq[slot])
      eSeq[slot]->setText(slot < int(Rules.SlotTexts.size()) ? Q(Rules.SlotTexts[slot]) : "");
}

// The port is not read here because PortClick has already stored it.
void TBriskConfForm::ReadControls() {
  TBriskDriverFields& f = Rules.Fields;
  f.DriverName = eDriverName->text().toStdString();
  f.Description = eDescription->text().toStdString();
  f.FileName = eFileName->text().toStdString();
  f.CPI = eCPI->value();
  f.LPI = eLPI->value();
  f.ThickLine = eThickLineWidth->value();
  f.Direct = chWantDirectMode->isChecked();
  f.Fonts = chWantFonts->isChecked();
  f.Styles = chWantStyles->isChecked();
  f.Borders = chWantBorders->isChecked();
  f.BaudRate = cbBaudRate->currentText().toStdString();
  f.ByteSize = eByteSize->value();
  // A combo box with nothing selected has index -1, which is stored as 0, the first entry.
  f.Parity = std::max(0, cbParity->currentIndex());
  f.StopBits = std::max(0, cbStopBits->currentIndex());
  for (int n = 0; n < 5; ++n) f.Densities[n] = eDensity[n]->value();
  for (int slot = 0; slot < TBriskConfRules::kFixedSlots; ++slot)
    Rules.SlotTexts[slot] = eSeq[slot]->text().toStdString();
  // A row without a character gets an empty sequence, even if its disabled edit still shows one.
  // Rows beyond the end of SlotTexts are not stored.
  for (int row = 1; row <= 20; ++row) {
    const int slot = TBriskConfRules::kSpecialSlot + row;
    const std::string ch = eChar[row - 1]->text().toStdString();
    if (!ch.empty()) Rules.SetSpecialChar(row, ch);
    if (slot < int(Rules.SlotTexts.size()))
      Rules.SlotTexts[slot] = ch.empty() ? std::string() : eSeq[slot]->text().toStdString();
  }
}

void TBriskConfForm::btDecimalClick(int mode) {
  // The edits still show the old notation, so they are read before the rules change it. If the
  // change fails, ShowSlots is not reached and the typed texts stay as they are.
  ReadControls();
  try {
    Rules.ChangeDisplayMode(TBriskConfRules::TDisplayMode(mode));
  } catch (const std::exception& e) {
    // The notation in force stays down.
    QSignalBlocker block(notation_);
    // By the time of the click the button group has already moved to the new button, so the old
    // one has to be pressed again.
    notation_->button(Rules.DisplayMode)->setChecked(true);
    ShowError(e);
    return;
  }
  ShowSlots();
}

// Serial ports show the communication options, NET and FILE the name edit, and LPT1 and LPT2
// neither. NET leaves direct mode to the user, while FILE checks it and locks the box.
void TBriskConfForm::PortClick(int port) {
  Rules.Fields.Port = kPortNames[port];
  const bool serial = port >= 2 && port <= 5, file = port >= 6;
  pnComOptions->setVisible(serial);
  laFileName->setVisible(file);
  eFileName->setVisible(file);
  if (file) {
    laFileName->setText(Q(LangStr(port == 6 ? Msg::BriskResourceName : Msg::BriskFileName)));
    chWantDirectMode->setEnabled(port == 6);
    if (port == 7) chWantDirectMode->setChecked(true);
  }
}

void TBriskConfForm::eDriverNameExit() {
  // On a refusal the edit returns to the name the form was opened with, not to the previous text
  // typed.
  if (!Rules.AcceptDriverName(folder_, DriverName, eDriverName->text().toStdString()))
    eDriverName->setText(Q(DriverName));
}

void TBriskConfForm::btOkClick() {
  ReadControls();
  try {
    // RaiseError leaves through the catch below, like a failed write, so in both cases the message
    // is shown and the dialog stays open with the user's input.
    if (rbPorts[6]->isChecked() && Rules.Fields.FileName.empty())
      RaiseError(Msg::BriskResourceNameNeeded);
    // Passes the name the form was opened with; the edited name is already in Rules.Fields.
    Rules.WriteDriver(folder_, DriverName);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  accept();
}

void TBriskConfForm::eSeqDblClick(int slot) {
  // Without the test window on screen, a double click in a sequence edit is just the usual word
  // selection.
  if (!TestForm->isVisible()) return;
  ReadControls();
  try {
    Rules.EnterSeq(slot);
  } catch (const std::exception& e) {
    ShowError(e);
    return;
  }
  QTextCursor cursor = TestForm->meTest->textCursor();
  const QString name = "<" + Q(Rules.SequenceKeys[slot]) + ">";
  // Taken before the insertion, which replaces any selected text and moves the cursor. The new
  // name is then left selected: with a start of 10 and 6 characters, brackets included, the
  // selection runs from 10 to 16, and another double click replaces it.
  const int start = cursor.selectionStart();
  cursor.insertText(name);
  cursor.setPosition(start);
  cursor.setPosition(start + int(name.size()), QTextCursor::KeepAnchor);
  TestForm->meTest->setTextCursor(cursor);
  TestForm->meTest->setFocus();
}

// Installs the editor as a callback, which builds a new form at each call and keeps nothing
// between calls.
void SetBriskDriverEditor(TBriskPrinter& printer) {
  printer.Editor = [](TBriskPrinter& p, bool allowRename) {
    // Declared before the form so that it is destroyed after it, because the form's printer is
    // given its address.
    const std::vector<std::string> none;
    TBriskConfForm form(p.DriverFolder(), std::make_unique<TBriskPrinter>("", &none, p.Setup()),
                        QApplication::activeWindow());
    // Both must be set before exec, since the first show reads them.
    form.DriverName = p.DriverName();
    form.AllowRename = allowRename;
    TBriskPrinter::TEditResult result;
    result.Confirmed = form.exec() == QDialog::Accepted;
    // The rules are read after exec has returned but while the form still exists, and also after a
    // cancel, so the caller has to look at Confirmed.
    result.Renamed = form.Rules.NewName;
    result.DescriptionOrPortChanged = form.Rules.DescriptionOrPortChanged;
    result.DriverName = TBriskConfRules::FileNameOf(form.Rules.Fields.DriverName);
    return result;
  };
}

}  // namespace qy
