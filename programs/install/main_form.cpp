// The installation wizard's window.
#include "programs/install/main_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <functional>

#include "lib/files.h"
#include "lib/formats.h"
#include "lib/gui/translate.h"
#include "lib/gui/window_place.h"
#include "lib/install/install_routines.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/report_header.h"
#include "lib/run_context.h"
#include "lib/system/facts.h"
#include "platform/spawn.h"
#include "platform/special_folders.h"
#include "programs/install/wizard_rules.h"

// The wizard's pictures are compiled into its static library.
static void InitInstallImages() { Q_INIT_RESOURCE(install_images); }

namespace qy::install {

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Returns the text as it stands at the time of the call, so a widget filled from it has to be
// filled again after a language change, as LanguageClick does.
std::string Text(std::int32_t number) { return LangStr(std::uint16_t(number)); }

// Pages take their index from the order of these calls, and CurrentPage() compares that index with
// the wp constants, so reordering the calls in BuildPages would run the wrong page's steps. The
// vertical layout made here is the one Add relies on.
QWidget* Page(QStackedWidget* pages, const char* name) {
  auto* page = new QWidget(pages);
  page->setObjectName(name);
  new QVBoxLayout(page);
  pages->addWidget(page);
  return page;
}

// The page must already have its layout, which Page() gives it; widgets then stack from top to
// bottom in the order of the calls. A widget added without a text number gets its text elsewhere,
// by hand.
template <typename W>
W* Add(QWidget* page, const char* name, int textNumber = 0) {
  W* widget = Named<W>(page, name, textNumber);
  page->layout()->addWidget(widget);
  return widget;
}

// "#,##0 Mo": whole megabytes with their thousands grouped.
std::string MegaBytes(double bytes) {
  // A megabyte is 1048576 bytes and fractions are dropped: 5767168 bytes, or 5.5, shows as 5. A
  // negative count shows as 0.
  return FormatFloat("#,##0", std::floor(bytes < 0 ? 0 : bytes / 1048576),
                     TFormatSettings::French()) +
         " " + Text(Msg::InstallMegabytes);
}

// The grid's visible columns: the file system, needed, available; the two
// hidden ones hold the current cell, so that no visible cell looks chosen.
constexpr int kSizeColumns = 5, kHiddenColumn = 3, kSizeRowHeight = 15;

// A picture or a label that answers a click, as the wizard's flags and
// program pictures do.
class TInstallClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // May stay empty: a click then does no more than it does on a plain label.
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (OnClick && event->button() == Qt::LeftButton) OnClick();
    QLabel::mousePressEvent(event);
  }
};

// The grey variant goes through an 8-bit format without an alpha channel, so a transparent
// background does not survive it. A name missing from the resources gives a null pixmap, not an
// error.
QPixmap Picture(const std::string& name, bool grey = false) {
  QImage image(Q(":/install/" + name + ".png"));
  if (grey) image = image.convertToFormat(QImage::Format_Grayscale8);
  return QPixmap::fromImage(image);
}

// The side pictures: the suite, one per program with its description, the end.
struct TSidePicture {
  // Also the suffix of the object names: "im" + page for the picture, "la" + page for the
  // description.
  const char* page;
  const char* image;
  // 0 means no description: BuildSidePictures then adds the picture alone.
  std::int32_t text;
};
// The position here is the page index in nbImage_. RunInstallation starts at index 1 and
// EnterEndPage shows the last one, so the first and last entries must keep their places; program
// pictures go between them.
constexpr TSidePicture kSidePictures[] = {
    {"First", "side_suite", 0},
    {"Lumidesk", "side_suite", Msg::InstallAboutSuite},
    {"Tidewell", "side_tidewell", Msg::InstallAboutTidewell},
    {"Quillory", "side_quillory", Msg::InstallAboutQuillory},
    {"Pagemend", "side_pagemend", Msg::InstallAboutPagemender},
    {"Pressvane", "side_pressvane", Msg::InstallAboutPressvane},
    {"End", "side_end", 0},
};
constexpr int kSidePictureCount = int(std::size(kSidePictures));

// Each language's own name beside its flag: the language a user reads.
std::string OwnName(const std::string& code) {
  // A code other than "fr" or "en" is shown as it is, so a new language needs its name added here.
  return code == "fr" ? "Français" : code == "en" ? "English" : code;
}

}  // namespace

TDlgDisplayHtmForm::TDlgDisplayHtmForm(const std::string& htmlFile, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("DlgDisplayHtmForm");
  // Closing the window deletes it, so whoever keeps a pointer must watch its destroyed signal, as
  // ShowContract does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(Q(Text(Msg::InstallContractCaption)));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("wbDisplay");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  browser_->setSource(QUrl::fromLocalFile(Q(htmlFile)));
}

// Half the work area's width and nine tenths of its height, 20 pixels from
// its right edge, centred vertically: all of the frame inside the screen
// less its panels.
void TDlgDisplayHtmForm::showEvent(QShowEvent* event) {
  // TMainForm opens this window without a parent, so the active window is what ties it to the
  // installer's screen and frame sizes.
  const QWidget* installer = QApplication::activeWindow();
  const QRect area = ScreenAreaOf(installer, this);
  // Integer rounding: the width rounds up, the height to the nearest. For an area of 1920 x 1040
  // at 0,0 this gives 960 x 936. QRect::right() is the last pixel inside, 1919, hence the + 1 in
  // the left edge: 1919 - 20 - 960 + 1 = 940; the top is (1040 - 936) / 2 = 52.
  const int width = (area.width() + 1) / 2, height = (area.height() * 9 + 5) / 10;
  const QRect frame(area.right() - 20 - width + 1, area.top() + (area.height() - height) / 2, width,
                    height);
  // setGeometry places the inside of the window, without its frame, so the frame's margins are
  // taken off the wanted outer rectangle first.
  setGeometry(frame.marginsRemoved(FrameMarginsOf(*this, installer)));
  QDialog::showEvent(event);
}

// The engine is built before the window's contents, since the language panels and check boxes
// depend on what the package holds. A package it refuses ends the construction with an exception,
// which main() catches.
TMainForm::TMainForm(const std::string& packageFile, const std::string& installerVersion,
                     QWidget* parent)
    : QDialog(parent), engine_(std::make_unique<TInstallator>(packageFile)) {
  // Must come before BuildPages: resources of a static library are not found until they are
  // registered, and both the pictures and the test for a language's flag look them up.
  InitInstallImages();
  setObjectName("MainForm");
  SetTextNumber(this, Msg::InstallCaption);
  engine_->InstallerVersion = installerVersion;
  resize(520, 328);
  BuildPages();
  tmInstall_ = new QTimer(this);
  // GoToPage starts this timer on entering the Install page. The short wait lets the event loop
  // draw the page before RunInstallation occupies the thread.
  tmInstall_->setSingleShot(true);
  tmInstall_->setInterval(100);
  connect(tmInstall_, &QTimer::timeout, this, [this] { RunInstallation(); });
  // Needs the panels made by BuildPages, and comes before the first LanguageClick, so the language
  // tested is the one the engine chose from the package.
  CheckLanguagePanels();
  LanguageClick(engine_->InstallerLanguage());
  // From here on the enabled state of a program's box records whether the package holds it.
  // ShowProgramPictures, the click on a picture and LeaveWelcomePage read it, so it is set before
  // the pictures are drawn.
  chQuillory_->setEnabled(engine_->HasComponent("QY"));
  chTidewell_->setEnabled(engine_->HasComponent("TW"));
  chPagemend_->setEnabled(engine_->HasComponent("PM"));
  ShowProgramPictures();
  const auto& languages = engine_->PackageLanguages();
  chFr_->setEnabled(std::find(languages.begin(), languages.end(), "fr") != languages.end());
  chEn_->setEnabled(std::find(languages.begin(), languages.end(), "en") != languages.end());
  // Offers the existing subfolders of the user's applications folder, sorted by name. The error
  // code makes a missing folder yield an empty list instead of an exception.
  for (const std::string& folder : [] {
         std::vector<std::string> names;
         std::error_code error;
         for (const auto& entry :
              fs::directory_iterator(special::DataHome() + "/applications", error))
           if (entry.is_directory()) names.push_back(entry.path().filename().string());
         std::sort(names.begin(), names.end());
         return names;
       }())
    cbIconFolder_->addItem(Q(folder));
  cbIconFolder_->setCurrentIndex(-1);
  // Set after the list is filled: adding the first item selects it, and the box's handler then
  // copies that name into this field while it is empty.
  eNewIconFolder_->setText(Q(Text(Msg::InstallSuiteName)));
  btInstall_->setEnabled(false);
  btNext_->setDefault(true);
  GoToPage(0);
}

TMainForm::~TMainForm() = default;

// Builds one stacked page per kSidePictures entry, in the array's order, so that the indexes
// agree.
QWidget* TMainForm::BuildSidePictures() {
  nbImage_ = Named<QStackedWidget>(this, "nbImage");
  nbImage_->setFixedWidth(130);
  for (const TSidePicture& side : kSidePictures) {
    QWidget* page = Page(nbImage_, side.page);
    auto* picture = Add<QLabel>(page, (std::string("im") + side.page).c_str());
    picture->setPixmap(Picture(side.image));
    picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (side.text) {
      auto* about = Add<QLabel>(page, (std::string("la") + side.page).c_str(), side.text);
      about->setWordWrap(true);
    }
    // The stretch takes the spare height, keeping the picture and its description at the top.
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
  }
  return nbImage_;
}

// One panel "pnLang<code>" per language that has a flag: the flag
// "imLang<code>" over the language's name "laLang<code>"; either click
// makes it the installer's language.
void TMainForm::BuildLanguagePanels(QWidget* panel) {
  // Kept before the event filter goes in, because eventFilter compares the watched object with it.
  // The boxes below are in no layout of this panel; PlaceLanguagePanels moves them at each resize.
  pnLang_ = panel;
  panel->setFixedHeight(64);
  panel->installEventFilter(this);
  for (const std::string& code : engine_->PackageLanguages()) {
    // A language without a flag picture gets no panel here, and CheckLanguagePanels then rejects
    // the package.
    if (!QFile::exists(Q(":/install/flag_" + code + ".png"))) continue;
    auto* box = new QWidget(panel);
    box->setObjectName(Q("pnLang" + code));
    box->setFixedSize(kLanguagePanelWidth, 60);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    auto* flag = new TInstallClickLabel(box);
    flag->setObjectName(Q("imLang" + code));
    flag->setPixmap(Picture("flag_" + code));
    flag->setAlignment(Qt::AlignCenter);
    flag->setCursor(Qt::PointingHandCursor);
    auto* name = new TInstallClickLabel(Q(OwnName(code)), box);
    name->setObjectName(Q("laLang" + code));
    name->setAlignment(Qt::AlignCenter);
    name->setCursor(Qt::PointingHandCursor);
    for (TInstallClickLabel* label : {flag, name}) {
      // The code is captured by value, as the loop variable is gone by the time of a click.
      label->OnClick = [this, code] { LanguageClick(code); };
      column->addWidget(label);
    }
  }
  // With a single language there is nothing to choose. The hidden boxes still exist as children,
  // so CheckLanguagePanels finds them.
  panel->setVisible(engine_->PackageLanguages().size() > 1);
}

// Lays the boxes side by side in the package's order. The direct-children filter keeps the count
// to the boxes themselves, and the start position depends on the panel's width, so this runs again
// when the width changes.
void TMainForm::PlaceLanguagePanels() {
  const auto boxes =
      pnLang_->findChildren<QWidget*>(QRegularExpression("^pnLang"), Qt::FindDirectChildrenOnly);
  int left = FirstLanguagePanelLeft(pnLang_->width(), int(boxes.size()));
  for (const std::string& code : engine_->PackageLanguages())
    if (auto* box = pnLang_->findChild<QWidget*>(Q("pnLang" + code))) {
      box->move(left, 0);
      left += kLanguagePanelWidth;
    }
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The panel has no final width while the pages are being built; its resize event is the moment
  // to place the boxes. The event is passed on to the base class afterwards.
  if (watched == pnLang_ && event->type() == QEvent::Resize) PlaceLanguagePanels();
  return QDialog::eventFilter(watched, event);
}

// The installer speaks through a flag of its welcome page (15015 "#2"
// without one) and every language of the package has its panel (15015
// "#3" otherwise).
void TMainForm::CheckLanguagePanels() {
  // findChild also finds hidden widgets, so this holds while the panel is not shown.
  if (!findChild<QWidget*>(Q("imLang" + engine_->InstallerLanguage())))
    RaiseError(Msg::InvalidCdRom, "#2");
  for (const std::string& code : engine_->PackageLanguages())
    if (!findChild<QWidget*>(Q("pnLang" + code))) RaiseError(Msg::InvalidCdRom, "#3");
}

// A program's picture beside its check box; a click on the picture toggles
// the box.
QWidget* TMainForm::ProgramRow(QWidget* page, const char* picture, const char* box,
                               const char* image, QCheckBox*& check) {
  auto* row = Add<QWidget>(page, (std::string("pn") + box).c_str());
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* label = new TInstallClickLabel(row);
  label->setObjectName(picture);
  // Remembers the picture's name for ShowProgramPictures, which picks colour or grey once it is
  // known which boxes are enabled.
  label->setProperty("image", image);
  label->setFixedSize(34, 34);
  // Fills the caller's member pointer through the reference. It must precede the click handler
  // below, which copies the pointer's value.
  check = Named<QCheckBox>(row, box);
  label->OnClick = [check] {
    // toggle() also works on a disabled box, so without this test a click could choose a program
    // the package lacks.
    if (check->isEnabled()) check->toggle();
  };
  layout->addWidget(label);
  layout->addWidget(check, 1);
  return row;
}

// The colour picture of each program the package holds, the grey one else.
void TMainForm::ShowProgramPictures() {
  // The box is found from the picture's name, "imCompTidewell" giving "chCompTidewell", so the two
  // names given to ProgramRow must keep the same ending.
  for (const char* name : {"imCompQuillory", "imCompTidewell", "imCompPagemend"}) {
    auto* label = findChild<QLabel*>(name);
    const auto* box = findChild<QCheckBox*>(QString(name).replace("imComp", "chComp"));
    label->setPixmap(Picture(label->property("image").toString().toStdString(), !box->isEnabled()));
  }
}

// Creates the widgets and connects their signals once, for the life of the window. Texts without a
// number, such as the title, the language boxes and the path page's labels, are filled later by
// LanguageClick or by the page's own update method.
void TMainForm::BuildPages() {
  auto* layout = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  layout->addLayout(body);
  body->addWidget(BuildSidePictures());
  pages_ = Named<QStackedWidget>(this, "nbInstall");
  body->addWidget(pages_, 1);

  QWidget* welcome = Page(pages_, "Welcome");
  laTitle_ = Add<QLabel>(welcome, "pnTitle");
  QFont title = laTitle_->font();
  title.setBold(true);
  title.setPointSizeF(title.pointSizeF() * 1.3);
  laTitle_->setFont(title);
  Add<QLabel>(welcome, "laWelcome", Msg::InstallWelcome);
  BuildLanguagePanels(Add<QWidget>(welcome, "pnLang"));
  static_cast<QVBoxLayout*>(welcome->layout())->addStretch();

  QWidget* components = Page(pages_, "Components");
  ProgramRow(components, "imCompQuillory", "chCompQuillory", "prog_quillory", chQuillory_);
  ProgramRow(components, "imCompTidewell", "chCompTidewell", "prog_tidewell", chTidewell_);
  ProgramRow(components, "imCompPagemend", "chCompPagemend", "prog_pagemend", chPagemend_);
  chQuillory_->setText("Quillory");
  chTidewell_->setText("Tidewell");
  chPagemend_->setText("Pagemender");
  chFr_ = Add<QCheckBox>(components, "chCompFr");
  chEn_ = Add<QCheckBox>(components, "chCompEn");
  grSizes_ = Add<QTableWidget>(components, "grSizes");
  LayOutSizeGrid();
  // One handler serves the five boxes, since the sizes and the Next button depend on the whole set
  // of choices.
  for (QCheckBox* box : {chQuillory_, chTidewell_, chPagemend_, chFr_, chEn_})
    connect(box, &QCheckBox::toggled, this, [this] { UpdateComponents(); });

  QWidget* contract = Page(pages_, "Contract");
  Add<QLabel>(contract, "laContract", Msg::InstallContractText)->setWordWrap(true);
  connect(Add<QPushButton>(contract, "btShowContract", Msg::InstallContractButton),
          &QPushButton::clicked, this, [this] { ShowContract(); });
  rbAccept_ = Add<QRadioButton>(contract, "rbContractAccept", Msg::InstallContractAccept);
  rbReject_ = Add<QRadioButton>(contract, "rbContractReject", Msg::InstallContractReject);
  laRefused_ = Add<QLabel>(contract, "laContractRefused", Msg::InstallContractRefused);
  laRefused_->setWordWrap(true);
  laRefused_->hide();
  // Neither button starts checked, so Next stays off until the contract is accepted. Changing from
  // one to the other fires this for both; the handler reads the state of both buttons, so the last
  // call leaves the right result.
  for (QRadioButton* button : {rbAccept_, rbReject_})
    connect(button, &QRadioButton::toggled, this, [this] {
      btNext_->setEnabled(rbAccept_->isChecked());
      laRefused_->setVisible(rbReject_->isChecked());
    });

  QWidget* path = Page(pages_, "Path");
  auto* pathRow = Add<QWidget>(path, "pnPath");
  auto* pathLayout = new QHBoxLayout(pathRow);
  ePath_ = Named<QLineEdit>(pathRow, "ePath");
  auto* browse = Named<QPushButton>(pathRow, "btPathBrowse", Msg::BrowseButton);
  pathLayout->addWidget(ePath_);
  pathLayout->addWidget(browse);
  connect(browse, &QPushButton::clicked, this, [this] {
    // Without a chosen folder the field keeps its text. Setting the text goes through textChanged,
    // so PathChanged judges a browsed folder just like a typed one.
    if (auto folder =
            UI().SelectFolder(Text(Msg::InstallSelectFolder), ePath_->text().toStdString()))
      ePath_->setText(Q(*folder));
  });
  laDescription_ = Add<QLabel>(path, "laPathDescription");
  laComment_ = Add<QLabel>(path, "laPathComment");
  laAlert_ = Add<QLabel>(path, "laPathAlert");
  for (QLabel* label : {laDescription_, laComment_, laAlert_}) label->setWordWrap(true);
  connect(ePath_, &QLineEdit::textChanged, this, [this] { PathChanged(); });

  QWidget* options = Page(pages_, "Options");
  rbDesk_ = Add<QRadioButton>(options, "rbIconDesk", Msg::InstallIconDesktop);
  rbExisting_ = Add<QRadioButton>(options, "rbIconExistingFolder", Msg::InstallIconExistingFolder);
  cbIconFolder_ = Add<QComboBox>(options, "cbIconFolder");
  rbNew_ = Add<QRadioButton>(options, "rbIconNewFolder", Msg::InstallIconNewFolder);
  eNewIconFolder_ = Add<QLineEdit>(options, "eNewIconFolder");
  // Radio buttons exclude each other within one parent, so the configuration pair needs a group
  // box of its own; placed directly on the page it would clear the launcher choice.
  auto* config = Add<QGroupBox>(options, "rgConfig", Msg::InstallConfigChoice);
  config->setProperty(kRadioGroupProperty, true);
  auto* configLayout = new QVBoxLayout(config);
  rbRegistry_ = Named<QRadioButton>(config, "rbConfigRegistry");
  rbIni_ = Named<QRadioButton>(config, "rbConfigIni");
  configLayout->addWidget(rbRegistry_);
  configLayout->addWidget(rbIni_);
  for (QRadioButton* button : {rbDesk_, rbExisting_, rbNew_})
    connect(button, &QRadioButton::toggled, this, [this] { UpdateOptions(); });
  connect(cbIconFolder_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // An empty new-folder name takes over the existing folder selected in the list; a name already
    // there is kept.
    if (eNewIconFolder_->text().isEmpty()) eNewIconFolder_->setText(text);
    UpdateOptions();
  });
  connect(eNewIconFolder_, &QLineEdit::textChanged, this, [this] { UpdateOptions(); });

  QWidget* install = Page(pages_, "Install");
  laStep_ = Add<QLabel>(install, "laStep");
  progress_ = Add<QProgressBar>(install, "pbInstall");
  progress_->setRange(0, 100);
  laFile_ = Add<QLabel>(install, "laFile");
  laFile_->setWordWrap(true);

  QWidget* end = Page(pages_, "End");
  Add<QLabel>(end, "laEndTitle", Msg::InstallDone);
  laEnd_ = Add<QLabel>(end, "laEndInfo");
  laEnd_->setWordWrap(true);
  chRunSoftware_ = Add<QCheckBox>(end, "chRunSoftware");
  chRunSoftware_->setChecked(true);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  btCancel_ = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btPrev_ = Named<QPushButton>(this, "btPrev", Msg::InstallPrevButton);
  btNext_ = Named<QPushButton>(this, "btNext", Msg::InstallNextButton);
  btInstall_ = Named<QPushButton>(this, "btInstall", Msg::InstallInstallButton);
  btClose_ = Named<QPushButton>(this, "btClose", Msg::CloseButton);
  for (QPushButton* button : {btCancel_, btPrev_, btNext_, btInstall_, btClose_}) {
    // A dialog's push buttons are auto-default unless told otherwise, and a focused one would then
    // take the Enter key from the button chosen with setDefault.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  btClose_->hide();
  btPrev_->setEnabled(false);
  // Next and Install share NextClick and its checks; the flag is what tells the page rules which
  // of the two was pressed. Previous goes straight to GoToPage, without the checks for leaving a
  // page.
  connect(btNext_, &QPushButton::clicked, this, [this] { NextClick(false); });
  connect(btInstall_, &QPushButton::clicked, this, [this] { NextClick(true); });
  connect(btPrev_, &QPushButton::clicked, this, [this] { GoToPage(-1); });
  // Cancel and Close both end in closeEvent, which decides from installationDone_ whether to ask
  // first.
  connect(btCancel_, &QPushButton::clicked, this, [this] { close(); });
  connect(btClose_, &QPushButton::clicked, this, [this] { close(); });
}

int TMainForm::CurrentPage() const { return pages_->currentIndex(); }

void TMainForm::LayOutSizeGrid() {
  grSizes_->setColumnCount(kSizeColumns);
  grSizes_->setRowCount(2);
  grSizes_->horizontalHeader()->hide();
  grSizes_->verticalHeader()->hide();
  grSizes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grSizes_->setSelectionMode(QAbstractItemView::NoSelection);
  grSizes_->setFocusPolicy(Qt::NoFocus);
  grSizes_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The row grows with the font but is at least 15 pixels: a font 16 high gives 18, one 12 high
  // gives 15 and not 14.
  const int rowHeight = std::max(kSizeRowHeight, grSizes_->fontMetrics().height() + 2);
  grSizes_->verticalHeader()->setMinimumSectionSize(rowHeight);
  grSizes_->verticalHeader()->setDefaultSectionSize(rowHeight);
  // Room for the header and three file systems; more scroll.
  grSizes_->setMaximumHeight(4 * rowHeight + 2 * grSizes_->frameWidth());
  // Column 0 takes what the two size columns leave.
  grSizes_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grSizes_->setColumnWidth(1, 80);
  grSizes_->setColumnWidth(2, 80);
  for (int column = kHiddenColumn; column < kSizeColumns; ++column)
    grSizes_->setColumnHidden(column, true);
  grSizes_->setCurrentCell(1, kHiddenColumn);
  // A click makes the clicked cell current, which would show it as chosen, so the current cell
  // goes back to the hidden column of the same row.
  connect(grSizes_, &QTableWidget::cellClicked, this,
          [this](int row, int) { grSizes_->setCurrentCell(row, kHiddenColumn); });
  connect(grSizes_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Keeps the first column in view. Setting 0 emits the signal once more, and the test ends it
    // there.
    if (value != 0) grSizes_->horizontalScrollBar()->setValue(0);
  });
}

// The header row: the title on the left, the two column names centred with
// leading blanks.
void TMainForm::WriteSizeHeader() {
  const QFontMetrics metrics = grSizes_->fontMetrics();
  const auto centred = [&](std::int32_t number, int column) {
    const QString text = Q(Text(number));
    // The number of blanks depends on the column's width, the font and the translated text, so the
    // header is written again after a language change.
    const int blanks =
        CentringBlanks(grSizes_->columnWidth(column), metrics.horizontalAdvance(text),
                       metrics.horizontalAdvance(' '));
    return QString(blanks, ' ') + text;
  };
  const QString header[] = {Q(Text(Msg::InstallDiskSpace)), centred(Msg::InstallSpaceNeeded, 1),
                            centred(Msg::InstallSpaceFree, 2)};
  // The table owns its items and deletes the previous one when a cell is set again, so repeated
  // calls do not pile up.
  for (int column = 0; column < 3; ++column)
    grSizes_->setItem(0, column, new QTableWidgetItem(header[column]));
}

// Changes the engine's language first, then rewrites the window from the texts now in force. A
// language library that cannot be bound does not stop the rewriting. The constructor uses it too,
// to fill the texts for the first time.
void TMainForm::LanguageClick(const std::string& code) {
  try {
    engine_->SetInstallerLanguage(code);
  } catch (const ECorvalenError& e) {
    UnRaiseError(e);
  }
  TranslateForm(this);
  WriteSizeHeader();
  chFr_->setText(Q(Text(Msg::LanguageFrench)));
  chEn_->setText(Q(Text(Msg::LanguageEnglish)));
  laTitle_->setText(Q(Text(Msg::InstallSuiteName) + " " + Text(Msg::InstallVersionWord) + " " +
                      engine_->InstallerVersion));
}

void TMainForm::GoToPage(int delta, bool install) {
  const int page = NextWizardPage(CurrentPage(), delta, install);
  // The page changes before its entry step, because UpdateComponents, PathChanged and
  // UpdateOptions touch the buttons only when their own page is the current one.
  pages_->setCurrentIndex(page);
  btPrev_->setEnabled(page != wpWelcome);
  switch (page) {
    case wpComponents: UpdateComponents(); break;
    case wpContract: btNext_->setEnabled(rbAccept_->isChecked()); break;
    case wpPath: PathChanged(); break;
    case wpOptions: UpdateOptions(); break;
    // Starts the timer rather than the installation itself, so that this call returns and the page
    // can appear.
    case wpInstall: tmInstall_->start(); break;
    case wpEnd: EnterEndPage(); break;
    default: btNext_->setEnabled(true);
  }
}

// The checks run before the move, and a false result leaves the wizard where it is. Pages other
// than Welcome and Path rely on their button states alone.
void TMainForm::NextClick(bool install) {
  if (CurrentPage() == wpWelcome && !LeaveWelcomePage()) return;
  if (CurrentPage() == wpPath && !LeavePathPage()) return;
  GoToPage(1, install);
}

bool TMainForm::LeaveWelcomePage() {
  engine_->ProposeInstallFolder();
  // The engine already has the proposed folder, so filling the field must not send it back through
  // PathChanged. The block covers this field alone; the check boxes below still send their
  // signals.
  const QSignalBlocker quiet(ePath_);
  std::string folder = engine_->InstallFolder();
  // The engine's folders end in '/', which the field does not show: "/opt/x/" becomes "/opt/x".
  // The root "/" is kept whole.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  ePath_->setText(Q(folder));
  // Ticks what the package holds and leaves the disabled boxes alone, so a missing program or
  // language is not chosen.
  for (QCheckBox* box : {chQuillory_, chTidewell_, chPagemend_, chFr_, chEn_})
    if (box->isEnabled()) box->setChecked(true);
  // Set after the ticking: on the first pass the signals of the boxes return early from
  // UpdateComponents, and GoToPage then runs it once for the whole set.
  welcomeLeft_ = true;
  return true;
}

void TMainForm::UpdateComponents() {
  // Without a destination the items have nowhere to land, so there are no sizes to work out yet.
  if (!welcomeLeft_ || engine_->InstallFolder().empty()) return;
  const TChosenComponents chosen =
      ChooseComponents({chQuillory_->isChecked(), chTidewell_->isChecked(),
                        chPagemend_->isChecked(), chFr_->isChecked(), chEn_->isChecked()},
                       engine_->LanguageOnlyPackage());
  // The choices must be in the engine before the two calls below, which work out the total and the
  // destinations from them.
  engine_->ChosenFolders = chosen.Folders;
  engine_->ChosenLanguages = chosen.Languages;
  engine_->ComputeTotalSize();
  // The destination's own file system first, even with nothing chosen.
  auto needs = engine_->ChosenItemDestinations();
  needs.insert(needs.begin(), {engine_->InstallFolder(), 0});
  const std::vector<TDiskSpaceRow> rows = SystemDiskSpaceRows(needs);
  // One more than the file systems, for the header: two file systems give three rows, and grid row
  // 1 shows rows[0].
  grSizes_->setRowCount(1 + int(rows.size()));
  for (int row = 1; row <= int(rows.size()); ++row) {
    const TDiskSpaceRow& space = rows[std::size_t(row - 1)];
    const QString cells[] = {Q(space.MountPoint), Q(MegaBytes(double(space.Needed))),
                             Q(MegaBytes(space.Available))};
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (column > 0) item->setTextAlignment(Qt::AlignCenter);
      grSizes_->setItem(row, column, item);
    }
  }
  grSizes_->setCurrentCell(1, kHiddenColumn);
  // The boxes can also change while Welcome is still the current page, whose Next button must not
  // follow them.
  if (CurrentPage() == wpComponents) btNext_->setEnabled(chosen.NextEnabled);
}

// Gives the typed folder to the engine, gathers what is known about it, lets EvaluatePathPage
// judge these facts and shows the result. It runs at each change of the field and again on
// entering the page, which also renews the texts after a language change.
void TMainForm::PathChanged() {
  try {
    engine_->SetInstallFolder(ePath_->text().toStdString());
  } catch (const ECorvalenError& e) {
    UnRaiseError(e);
  }
  const std::string folder = engine_->InstallFolder();
  TPathFacts facts;
  facts.Folder = ePath_->text().toStdString();
  facts.Exists = !folder.empty() && fs::is_directory(folder);
  std::error_code error;
  // Compares the folders themselves and not their spelling, so a symbolic link or a different way
  // of writing the path is recognised. The error code turns a failure into false instead of an
  // exception.
  facts.IsProgramsRoot = facts.Exists && fs::equivalent(folder, GetProgramFilesDir(), error);
  facts.ExistingVersion = engine_->ExistingVersion();
  facts.InstallerVersion = engine_->InstallerVersion;
  facts.PreviousInstallFolder = engine_->PreviousInstallFolder();
  facts.SameAsPrevious = facts.PreviousInstallFolder == folder;
  facts.LanguageOnly = engine_->LanguageOnlyPackage();
  // An existing "bin/Lumidesk.ini" in the destination means the file configuration, mode 1, as
  // WriteConfiguration keeps and uses such a file whatever the mode.
  facts.ExistingConfigMode = FileExists(folder + "bin/Lumidesk.ini") ? 1 : 0;
  const TPathPage page = EvaluatePathPage(facts);
  laDescription_->setText(
      Q(Text(page.Description) +
        (page.DescriptionVersion.empty()
             ? std::string()
             : "\n    " + Text(Msg::InstallVersionLabel) + " " + page.DescriptionVersion)));
  laComment_->setText(
      page.Comment ? Q(Text(page.Comment) +
                       (page.CommentVersion.empty() ? std::string() : " " + page.CommentVersion))
                   : QString());
  laAlert_->setVisible(page.Alert != 0);
  laAlert_->setText(page.Alert ? Q(Text(page.Alert)) : QString());
  laAlert_->setStyleSheet(page.AlertRed ? "color: red" : "");
  (page.ConfigChoice == 1 ? rbIni_ : rbRegistry_)->setChecked(true);
  if (CurrentPage() == wpPath) {
    btNext_->setEnabled(page.NextEnabled);
    btInstall_->setEnabled(page.InstallEnabled);
  }
}

bool TMainForm::LeavePathPage() {
  const std::string folder = engine_->InstallFolder();
  // The folder is created here, once the user agrees, and not while the path is being typed.
  // Declining or failing keeps the wizard on the page.
  if (!fs::is_directory(folder)) {
    if (!MsgConfirmation(Msg::InstallCreateFolder, folder)) return false;
    try {
      MakeDir(folder);
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);
      return false;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Looked up on leaving the page, before files are replaced: a program or library that is running
  // would be changed under its process, so the user has to close it and press the button again.
  const std::string inUse = engine_->FileInUse();
  QApplication::restoreOverrideCursor();
  if (inUse.empty()) return true;
  MsgError(Msg::InstallFilesInUse, inUse);
  return false;
}

void TMainForm::UpdateOptions() {
  // Makes sure one launcher choice is set. Checking the button emits toggled, so this method runs
  // once inside itself, with the choice made, before going on.
  if (!rbDesk_->isChecked() && !rbExisting_->isChecked() && !rbNew_->isChecked())
    rbDesk_->setChecked(true);
  const int choice = rbDesk_->isChecked() ? 0 : rbExisting_->isChecked() ? 1 : 2;
  cbIconFolder_->setVisible(choice == 1);
  eNewIconFolder_->setVisible(choice == 2);
  // An empty name is how the engine is told to use the desktop.
  engine_->ShortcutFolder = choice == 0   ? std::string()
                            : choice == 1 ? cbIconFolder_->currentText().toStdString()
                                          : eNewIconFolder_->text().toStdString();
  // The place of the configuration is open only for a first installation; an existing one keeps
  // what PathChanged selected.
  const bool fresh = engine_->ExistingVersion().empty() && engine_->PreviousInstallFolder().empty();
  rbRegistry_->setEnabled(fresh);
  rbIni_->setEnabled(fresh);
  if (CurrentPage() != wpOptions) return;
  // This is the last page of choices, so Install takes over from Next, also for the Enter key.
  btNext_->setEnabled(false);
  btInstall_->setDefault(true);
  btInstall_->setEnabled(InstallAllowed(choice, cbIconFolder_->currentText().toStdString(),
                                        eNewIconFolder_->text().toStdString()));
}

void TMainForm::ShowContract() {
  const std::string file =
      engine_->ExtractToTemp("LANG_" + engine_->InstallerLanguage() + "/Base/Licence.htm");
  // An empty path means that the licence in this language is missing or could not be unpacked; no
  // window opens then.
  if (file.empty()) return;
  contract_ = new TDlgDisplayHtmForm(file, nullptr);
  // The window deletes itself on closing, and this clears the pointer to it. With this form as the
  // context, the connection ends if the form goes first.
  connect(contract_, &QObject::destroyed, this, [this] { contract_ = nullptr; });
  contract_->show();
}

// The order matters: the control is unregistered before its files are replaced and registered
// again once they are there, and the configuration and launchers follow the unpacked files. The
// work runs in the window's own thread, so processEvents is what keeps the window drawn meanwhile.
void TMainForm::RunInstallation() {
  for (QPushButton* button : {btPrev_, btNext_, btInstall_}) button->hide();
  nbImage_->setCurrentIndex(1);
  const auto step = [this](std::int32_t text) {
    laStep_->setText(Q(Text(text)));
    QApplication::processEvents();
  };
  try {
    engine_->RegisterControl(false);
    step(engine_->LanguageOnlyPackage() ? Msg::InstallLanguageModule : Msg::InstallUnpacking);
    // Called by the engine during InstallFiles. The percentage drives both the bar, whose range is
    // 0 to 100, and the choice of side picture.
    engine_->OnFileProgress = [this](const std::string& file, int percent, int) {
      laFile_->setText(Q(file));
      progress_->setValue(percent);
      nbImage_->setCurrentIndex(
          NextSidePicture(nbImage_->currentIndex(), percent, kSidePictureCount));
      QApplication::processEvents();
    };
    engine_->Terminating = [] { return QCoreApplication::closingDown(); };
    engine_->InstallFiles();
    progress_->hide();
    laFile_->hide();
    step(Msg::InstallRegistering);
    engine_->RegisterControl(true);
    engine_->RegisterFileTypes();
    InstallTechSmithCodec();
    step(Msg::InstallConfiguring);
    engine_->WriteConfiguration(rbIni_->isChecked() ? 1 : 0);
    // The demonstration reports speak the installed programs' language.
    const std::string demo = engine_->FavoriteFolder() + "Live/Demo";
    // ProgramLanguage looks at the installed language libraries, so this has to follow
    // InstallFiles. Languages other than French all get "en".
    if (engine_->ProgramLanguage() != "fr" && fs::is_directory(demo))
      PatchReportDefaultLanguage(demo, "en");
    step(Msg::InstallLaunchers);
    engine_->CreateShortcuts();
    // Must stay last: the list includes the configuration, file types and launchers written by the
    // steps above.
    engine_->RecordInstalledFiles();
  } catch (const ECorvalenError& e) {
    // The wizard stays on the Install page, and as installationDone_ remains false, closing the
    // window still asks for confirmation.
    runFailed_ = true;
    UnRaiseError(e);
    return;
  }
  // Set before the End page opens, so that its Close button ends the wizard without a question.
  installationDone_ = true;
  GoToPage(1);
}

void TMainForm::EnterEndPage() {
  nbImage_->setCurrentIndex(kSidePictureCount - 1);
  btCancel_->hide();
  btClose_->show();
  btClose_->setDefault(true);
  const std::string main = engine_->MainProgramName();
  // A name other than the first two, even an empty one, gets the Pagemender text.
  chRunSoftware_->setText(Q(Text(main == "Quillory"   ? Msg::InstallRunQuillory
                                 : main == "Tidewell" ? Msg::InstallRunTidewell
                                                      : Msg::InstallRunPagemender)));
  std::string info;
  if (!engine_->ExistingVersion().empty()) {
    info = Text(Msg::InstallWhatsNew);
    // The text marks its line breaks with "//": "a//b" becomes two lines. The search resumes at
    // the replaced spot, so "////" gives two breaks.
    for (std::size_t at = info.find("//"); at != std::string::npos; at = info.find("//", at))
      info.replace(at, 2, "\n");
  } else {
    const bool quillory = std::find(engine_->ChosenFolders.begin(), engine_->ChosenFolders.end(),
                                    "QY") != engine_->ChosenFolders.end();
    info = Text(quillory ? Msg::InstallThanksQuillory : Msg::InstallThanksTidewell) + "\n" +
           Text(Msg::InstallSatisfaction);
  }
  laEnd_->setText(Q(info));
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Reached by Cancel, Close and the window's own close button alike. Refusing the confirmation
  // ignores the event and leaves the wizard as it was.
  if (!installationDone_) {
    if (!MsgConfirmation(Msg::InstallNotFinished)) {
      event->ignore();
      return;
    }
    MsgInformation(Msg::InstallAbandoned);
  }
  // The box starts checked, so its visibility matters too: it is shown only on the End page. The
  // file test covers an installation without a main program to start.
  if (installationDone_ && chRunSoftware_->isVisible() && chRunSoftware_->isChecked() &&
      FileExists(engine_->MainProgramFile()))
    StartDetached({engine_->MainProgramFile()});
  event->accept();
}

}  // namespace qy::install
