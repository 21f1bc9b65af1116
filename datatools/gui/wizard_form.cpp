/*
 * Runs a report wizard: a frame that shows one page at a time, and the base behaviour the pages
 * share. Pages are handed over with SetPage, Init then binds a report and moves the pages' panels
 * into one grid cell, and the first show event picks and opens the start page. Button clicks ask
 * sequence_ whether and where to go, and ShowPage makes the move and refreshes the buttons from
 * Facts(). Closing passes through done(), which checks the current page on acceptance and cleans
 * up either way. The frame also paints a small picture of the sheet, over which the current page
 * can draw.
 */
#include "datatools/gui/wizard_form.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/gui/window_place.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/printers/print_system.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/preview_rules.h"

namespace qy {

// ----- TWizardPageForm

TWizardPageForm::TWizardPageForm(int caption, int helpContext, QWidget* parent)
    : QWidget(parent), pnMain_(new QWidget(this)), caption_(caption), helpContext_(helpContext) {
  pnMain_->setObjectName("pnMain");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pnMain_);
}

// Runs a change that may be refused and turns the refusal into a message. Number 0 is a silent
// refusal, and exceptions of other types pass through to the caller.
void TWizardPageForm::RunShowingRefusal(const std::function<void()>& change) {
  try {
    change();
  } catch (const ECorvalenError& e) {
    if (e.Number() != 0) MsgError(e.Number(), e.Detail());
  }
}

QString TWizardPageForm::Caption() const { return Q(LangStr(std::uint16_t(caption_))); }

bool TWizardPageForm::CanFinish() const {
  // By default the wizard may end once its rows have a source.
  const TWizardPageForm* source = Wizard ? Wizard->Page(pgDatasource) : nullptr;
  return source && source->CanGoNext();
}

// Clearing committed_ makes the next Validate log the page's choices again.
void TWizardPageForm::Init() {
  initialized_ = true;
  committed_ = false;
}

// The training program is asked first, so its refusal raises before anything is logged or marked.
// LogChoices then runs on the first successful pass and is skipped on later ones until Init clears
// the mark.
void TWizardPageForm::Validate(bool reportToTraining) {
  TWizardHost& host = Wizard->Host();
  if (reportToTraining && host.TrainingActive()) {
    std::vector<std::string> lines;
    GetTrainingInfo(lines);
    // A refusal of the training program keeps the page without a message.
    if (!host.SendTrainingEvent(3, lines)) throw ECorvalenError(0, {});
  }
  if (!committed_) LogChoices();
  committed_ = true;
}

// Prepares the page on its first entry only, then reports the entry to the training program.
// Unlike event 3 in Validate, the answer to event 4 is not looked at, so it cannot stop the page
// from opening.
void TWizardPageForm::Enter() {
  if (!initialized_) Init();
  TWizardHost& host = Wizard->Host();
  if (host.TrainingActive())
    host.SendTrainingEvent(
        4, {"Sequence=" + std::to_string(int(PageNumber)), "SubTitle=" + Caption().toStdString(),
            "ClientHandle=" + std::to_string(Wizard->winId())});
}

// Takes the panel back from the wizard's container, where Init of the wizard put it, so that it is
// destroyed together with its page.
void TWizardPageForm::ReclaimPanel() {
  pnMain_->setParent(this);
  layout()->addWidget(pnMain_);
}

void TWizardPageForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  lines.clear();
  lines.push_back(std::to_string(int(PageNumber)));
}

// Resets the pages after the current one, up to and including pgAssembly. Numbers without a page
// are skipped, and the current and earlier pages keep their state.
void TWizardPageForm::ResetFollowingPages() {
  for (int p = Wizard->CurrentPage() + 1; p <= pgAssembly; ++p)
    if (TWizardPageForm* page = Wizard->Page(TWizardPage(p))) page->ResetState();
}

TDesignReport& TWizardPageForm::Report() const { return Wizard->Report(); }

TDataEngine* TWizardPageForm::DataEngine() const { return Report().DataEngine(); }

// ----- TDlgWizardForm

namespace {

QPushButton* WizardButton(QWidget* parent, const char* name, int text) {
  auto* button = new QPushButton(parent);
  button->setObjectName(name);
  SetTextNumber(button, text);
  return button;
}

}  // namespace

// The sequence's callback tests report_ first, because until Init binds a report there is none to
// ask; every page then counts as not allowed.
TDlgWizardForm::TDlgWizardForm(TWizardHost& host, QWidget* parent)
    : QDialog(parent),
      host_(host),
      sequence_(host, [this](TWizardPage p) { return report_ && report_->WizardPageAllowed(p); }) {
  setObjectName("DlgWizardForm");
  SetTextNumber(this, Msg::WizardDesignCaption);
  pnTitle_ = new QLabel(this);
  pnTitle_->setObjectName("pnTitle");
  QFont bold = pnTitle_->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  pnTitle_->setFont(bold);
  pnImage_ = new QWidget(this);
  pnImage_->setObjectName("pnImage");
  pnImage_->setFixedWidth(200);
  // Without the background fill the palette's window colour would not be painted, and
  // ShowSheetThumbnail relies on it to switch between white and gray.
  pnImage_->setAutoFillBackground(true);
  QPalette white = pnImage_->palette();
  white.setColor(QPalette::Window, Qt::white);
  pnImage_->setPalette(white);
  imProduct_ = new QLabel(pnImage_);
  imProduct_->setObjectName("imProduct");
  imProduct_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  imProduct_->setPixmap(QPixmap(":/datatools/images/product.png"));
  imThumbList_.load(":/datatools/images/thumb_list.png");
  imThumbForm_.load(":/datatools/images/thumb_form.png");
  imThumbInvoice_.load(":/datatools/images/thumb_invoice.png");
  // The suite's own cursor pictures, as the preview and the designer show them.
  crZoom_ = TPreviewForm::SuiteCursor(preview::kCurZoom);
  crHandGrab_ = TPreviewForm::SuiteCursor(preview::kCurHandGrab);
  pbThumbNail_ = new QWidget(pnImage_);
  pbThumbNail_->setObjectName("pbThumbNail");
  // The thumbnail is a plain widget whose painting is done by this form's eventFilter.
  pbThumbNail_->installEventFilter(this);
  pbThumbNail_->hide();
  pnWizardContainer_ = new QWidget(this);
  pnWizardContainer_->setObjectName("pnWizardContainer");
  // The pages share one cell, over a room of at least 420 x 320: the frame
  // grows to the largest page shown.
  auto* pages = new QGridLayout(pnWizardContainer_);
  room_ = new QSpacerItem(420, 320, QSizePolicy::Minimum, QSizePolicy::Minimum);
  pages->addItem(room_, 0, 0);

  btOk_ = WizardButton(this, "btOk", Msg::OkButton);
  btCancel_ = WizardButton(this, "btCancel", Msg::CancelButton);
  btShowData_ = WizardButton(this, "btShowData", Msg::WizardShowDataButton);
  btShowChart_ = WizardButton(this, "btShowChart", Msg::WizardShowChartButton);
  btNext_ = WizardButton(this, "btNext", Msg::WizardNextButton);
  btPrev_ = WizardButton(this, "btPrev", Msg::WizardPrevButton);
  // These stay disabled until ShowPage has a page and calls UpdateButtons.
  btOk_->setEnabled(false);
  btNext_->setEnabled(false);
  btPrev_->setEnabled(false);
  btShowData_->hide();
  btShowChart_->hide();
  // OK must not become the default button by taking focus; Enter is meant for Next.
  btOk_->setAutoDefault(false);
  btNext_->setDefault(true);

  auto* right = new QVBoxLayout;
  right->addWidget(pnTitle_);
  right->addWidget(pnWizardContainer_, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(pnImage_);
  top->addLayout(right, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btShowData_);
  buttons->addWidget(btShowChart_);
  buttons->addStretch(1);
  for (QPushButton* b : {btPrev_, btNext_, btOk_, btCancel_}) buttons->addWidget(b);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top, 1);
  all->addLayout(buttons);

  connect(btNext_, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(btPrev_, &QPushButton::clicked, this, [this] { PrevClick(); });
  connect(btOk_, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(btCancel_, &QPushButton::clicked, this, [this] { reject(); });
  connect(btShowData_, &QPushButton::clicked, this, [this] {
    // On failure ValidatePages has already shown the refusing page, so there is nothing more to
    // do. On success the current page is shown again to refresh its buttons, and pending messages
    // are handled so the window is painted before the data opens.
    if (!ValidatePages(false)) return;
    ShowPage(CurrentPage());
    UI().ProcessPendingMessages();
    try {
      report_->ShowData();
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());  // 1239: too big to be shown
    }
  });
  connect(btShowChart_, &QPushButton::clicked, this, [this] {
    if (!ValidatePages(false)) return;
    ShowPage(CurrentPage());
    UI().ProcessPendingMessages();
    try {
      // Raised inside the try so that the crosstab refusal appears through the same message as an
      // error from the chart itself.
      if (TDataEngine* engine = report_->DataEngine(); engine && engine->CrosstabMode() != crNone)
        RaiseError(Msg::ChartNotPossible);
      host_.ShowChart(*report_);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
    }
  });
  // The title bar's help button and Shift+F1 start the what's-this mode.
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  auto* whatsThis = new QAction(this);
  whatsThis->setObjectName("acWhatsThis");
  whatsThis->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
  whatsThis->setShortcutContext(Qt::WindowShortcut);
  connect(whatsThis, &QAction::triggered, this, [] { QWhatsThis::enterWhatsThisMode(); });
  addAction(whatsThis);
  tmBlink_.setInterval(100);
  connect(&tmBlink_, &QTimer::timeout, this, [this] {
    blinkPhase_ = !blinkPhase_;
    DrawPageThumbnail(Qt::SolidLine);
  });
  TranslateForm(this);
}

// The page objects are members and go before the base class deletes the widget children. Without
// this step each panel would outlive its page as a child of the container.
TDlgWizardForm::~TDlgWizardForm() {
  for (auto& page : pages_)
    if (page) page->ReclaimPanel();
}

void TDlgWizardForm::SetPage(std::unique_ptr<TWizardPageForm> page) {
  const TWizardPage number = page->PageNumber;
  page->Wizard = this;
  // A hidden child of the wizard: the dialogs a page opens (joins, columns,
  // filters) come above the wizard, centred over it.
  page->setParent(this);
  page->hide();
  // The sequence keeps a plain pointer, so it must be passed before the move below empties page.
  sequence_.SetPage(number, page.get());
  pages_[number] = std::move(page);
}

// Call it after the pages are set and before the wizard is shown. The report is kept by pointer
// and must outlive its use here. ReadPrinterMargins needs report_ to be set already.
void TDlgWizardForm::Init(TDesignReport& report, TWizardPage startPage, bool isNew) {
  report_ = &report;
  newReport_ = isNew;
  ReadPrinterMargins();
  startPage_ = startPage;
  const TDocument& document = report.Design().Document();
  unitSymbol_ = document.LengthUnit() == utInch ? "\"" : "cm";
  // A new report starts with its fields taken as chosen and its breaks still open; an existing one
  // starts the other way round, and its chart counts as decided only if the design has a "Chart"
  // block.
  FieldsChosen = isNew;
  BreaksDecided = !isNew;
  ChartDecided = !isNew && report.Design().FindBlock("Chart") != nullptr;
  for (auto& page : pages_) {
    if (!page) continue;
    TranslateForm(page.get());
    page->ResetState();
    page->MainPanel()->hide();
    // All panels share cell 0,0 and start hidden, so the one ShowPage reveals takes the whole
    // room.
    static_cast<QGridLayout*>(pnWizardContainer_->layout())->addWidget(page->MainPanel(), 0, 0);
  }
  // An existing report has to pass the checks of its pages before the wizard opens; if it does
  // not, the opening ends with an internal error.
  if (!isNew && !ValidatePages(false)) RaiseError(Msg::InternalError, "TDlgWizardForm.Init");
}

void TDlgWizardForm::EnablePages(bool enabled) { pnWizardContainer_->setEnabled(enabled); }

// Needs a bound report, but copes with one that lacks a builder or an engine: the source type is
// then dsNone and no chart can be shown.
TWizardFacts TDlgWizardForm::Facts() const {
  TWizardFacts facts;
  const TReportBuilder* builder = report_->GetBuilder();
  facts.hasDocument = builder && builder->Style != dsNoDocument;
  const TDataEngine* engine = report_->DataEngine();
  facts.sourceType = engine ? engine->DataSourceType : dsNone;
  facts.canShowChart = engine && engine->CanShowChart();
  facts.training = host_.TrainingActive();
  return facts;
}

void TDlgWizardForm::UpdateButtons() {
  if (!pages_[CurrentPage()]) return;
  const TWizardButtons b = sequence_.Buttons(Facts());
  btOk_->setEnabled(b.okEnabled);
  btShowData_->setVisible(b.showDataVisible);
  btShowData_->setEnabled(b.showDataEnabled);
  btShowChart_->setVisible(b.showChartVisible);
  btShowChart_->setEnabled(b.showChartEnabled);
  btPrev_->setEnabled(b.prevEnabled);
  btNext_->setEnabled(b.nextEnabled);
}

// The page must exist. Enter comes first, so if it raises, the old page is still visible and
// current. The old panel is hidden before SetCurrent, while CurrentPage() still names it, and
// showing the current page again must not hide it. UpdateButtons comes after SetCurrent because it
// works from the new page.
void TDlgWizardForm::ShowPage(TWizardPage number) {
  TWizardPageForm& page = *pages_[number];
  page.Enter();
  pnTitle_->setText(page.Caption());
  page.MainPanel()->show();
  if (number != CurrentPage() && pages_[CurrentPage()]) pages_[CurrentPage()]->MainPanel()->hide();
  sequence_.SetCurrent(number);
  setProperty("helpContext", page.HelpContext());
  UpdateButtons();
  // A page larger than the others were grows the frame: inside the screen.
  if (isVisible()) {
    // Applies the new layout at once, so that the size checked against the screen is the final
    // one.
    layout()->activate();
    KeepInsideScreen(*this);
  }
  QApplication::restoreOverrideCursor();
}

bool TDlgWizardForm::ValidatePages(bool reportToTraining) {
  // The sequence fills this in with the page to show when the check fails.
  TWizardPage show = pgFolder;
  if (sequence_.ValidatePages(reportToTraining, show)) return true;
  ShowPage(show);
  return false;
}

void TDlgWizardForm::NextClick() {
  TWizardPage next = CurrentPage();
  // The sequence decides whether the move is allowed and writes the target into next; on refusal
  // the current page stays.
  if (sequence_.NextPressed(Facts(), next)) ShowPage(next);
}

void TDlgWizardForm::PrevClick() {
  // A disabled button sends no click, so this guard matters for direct calls. Going back does not
  // validate the page being left.
  if (!btPrev_->isEnabled()) return;
  pages_[CurrentPage()]->GoBack();
  ShowPage(sequence_.Prev(CurrentPage()));
}

void TDlgWizardForm::OkClick() {
  // done() checks the current page once more, so an acceptance that does not come through this
  // button is checked as well.
  if (ValidatePages(true)) done(Accepted);
}

void TDlgWizardForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Runs once per wizard, on the first show with a report bound; showing the window again later
  // keeps the current page.
  if (shown_ || !report_) return;
  shown_ = true;
  UpdateCaption();
  // Started from a folder without a database yet: the folder page first.
  const TDataEngine* engine = report_->DataEngine();
  if (startPage_ == pgDatasource && (!engine || !engine->Database) &&
      !sequence_.CheckPage(pgFolder, false))
    startPage_ = pgFolder;
  // The folder page is the last fallback, so it must be among the pages set.
  if (!pages_[startPage_]) startPage_ = pgFolder;
  // The frame is sized before the page appears. Training placement comes afterwards because it
  // uses the final frame height and replaces the centring done here.
  FitLargestPage();
  ShowPage(startPage_);
  if (host_.TrainingActive()) PlaceForTraining();
  if (btNext_->isEnabled()) btNext_->setFocus();
  else if (btOk_->isEnabled()) btOk_->setFocus();
  else btCancel_->setFocus();
}

// The frame opens with room for its largest page (the size its layout asks
// for, or the least size of a page placed by hand), within the screen,
// centred above its owner: going from page to page does not grow it past
// the screen's edge.
void TDlgWizardForm::FitLargestPage() {
  QSize largest(420, 320);
  for (const auto& page : pages_)
    if (page) {
      const QWidget* panel = page->MainPanel();
      largest = largest.expandedTo(panel->sizeHint()).expandedTo(panel->minimumSize());
    }
  const QRect area = ScreenAreaOf(parentWidget(), this);
  const QMargins frame = FrameMarginsOf(*this, parentWidget());
  // What the frame holds beside the pages: the picture, title and buttons.
  const QSize around = sizeHint() - pnWizardContainer_->sizeHint();
  // The room is what the screen leaves after the window frame and the fixed parts. On a 1024 x 768
  // area with margins of 4 left, right and bottom and 30 on top, and 260 x 110 around the pages,
  // it is 756 x 624; a 900 x 500 page is then given 756 x 500.
  const QSize room(area.width() - frame.left() - frame.right() - around.width(),
                   area.height() - frame.top() - frame.bottom() - around.height());
  largest = largest.boundedTo(room);
  room_->changeSize(largest.width(), largest.height(), QSizePolicy::Minimum, QSizePolicy::Minimum);
  // Changing a spacer's size does not tell its layout, so the cached sizes are dropped by hand
  // before the layout is applied.
  pnWizardContainer_->layout()->invalidate();
  layout()->activate();
  PlaceAboveOwner(*this, parentWidget());
}

void TDlgWizardForm::PlaceForTraining() {
  if (QLayout* all = layout()) all->activate();
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  // Without a main window the frame is centred on the screen's height.
  const QRect mainFrame = main ? main->frameGeometry() : area;
  const TFramePlace place = TrainingFramePlace(area.width(), mainFrame.top(), mainFrame.height(),
                                               frameGeometry().height());
  // The left position is worked out from the screen's width alone and needs the screen's offset
  // added. The top is based on the main window's frame, which is already in desktop coordinates.
  move(area.left() + place.left, place.top);
}

void TDlgWizardForm::UpdateCaption() {
  setWindowTitle(
      Q(LangStr(Facts().hasDocument ? Msg::WizardDesignCaption : Msg::WizardConsultCaption)));
}

void TDlgWizardForm::done(int result) {
  if (result == Accepted) {
    // Returning here leaves the wizard open on the page that refused.
    if (!sequence_.CheckPage(CurrentPage(), true)) return;
    if (TReportBuilder* builder = report_->GetBuilder(); builder && !newReport_) {
      // The caller rebuilds the document unless the user keeps the one built.
      const bool keep = builder->Style == dsNoDocument ||
                        (builder->Built && !MsgConfirmation(Msg::RebuildDocumentAsk));
      if (!keep) builder->ClearBuilt();
    }
  }
  // The timer stops before pending messages are handled, so no further blink tick is started
  // during the cleanup.
  StopBlinking();
  UI().ProcessPendingMessages();
  // The selection page's table windows belong to the datasets: they go now,
  // while the pages that show them still live.
  if (TDataEngine* engine = report_ ? report_->DataEngine() : nullptr) engine->ClearVisualObjects();
  // Event 7 only reaches a linked training program; StopTraining unlinks it.
  if (result != Accepted) host_.StopTraining();
  else if (host_.TrainingActive()) host_.SendTrainingEvent(7, {});
  QDialog::done(result);
}

// The flags do not move the same way: changed fields set FieldsChosen, while changed breaks or
// chart withdraw an earlier decision. A false argument leaves its flag alone.
void TDlgWizardForm::MarkChoicesChanged(bool fields, bool breaks, bool chart) {
  if (fields) FieldsChosen = true;
  if (breaks) BreaksDecided = false;
  if (chart) ChartDecided = false;
}

// ----- Sheet thumbnail

void TDlgWizardForm::SetPrinterMargins(double left, double top, double right, double bottom) {
  // The order left, top, right, bottom is the one PaintThumbnail passes on to PrintableArea.
  margins_ = {left, top, right, bottom};
  pbThumbNail_->update();
}

void TDlgWizardForm::ReadPrinterMargins() {
  if (!report_) return;
  // A print system set in PrintSystem is asked first, otherwise CUPS is used.
  const std::array<double, 4> m = ReadWizardPrinterMargins(
      PrintSystem ? *PrintSystem : CupsPrintSystem(), report_->Design().Document());
  SetPrinterMargins(m[0], m[1], m[2], m[3]);
}

void TDlgWizardForm::ShowSheetThumbnail(bool show) {
  imProduct_->setVisible(!show);
  pbThumbNail_->setVisible(show);
  QPalette palette = pnImage_->palette();
  palette.setColor(QPalette::Window, show ? Qt::gray : Qt::white);
  pnImage_->setPalette(palette);
  // Hiding ends here, before the report is touched, so it also works without one.
  if (!show) return;
  const TDocument& document = report_->Design().Document();
  // The paper's size is kept upright: a landscape sheet lies on its side.
  const bool landscape = document.Orientation() == poLandscape;
  const double width = double(document.GetPaperWidth()), height = double(document.GetPaperHeight());
  // For landscape the sides are swapped: paper of 210 by 297 is laid out 297 wide and 210 high.
  // The scale kept in sheet_ is what PaintThumbnail later uses to place the margins.
  sheet_ = LayoutSheet(pnImage_->width(), pnImage_->height(), landscape ? height : width,
                       landscape ? width : height);
  pbThumbNail_->setGeometry(sheet_.boxLeft, sheet_.boxTop, sheet_.boxWidth, sheet_.boxHeight);
  pbThumbNail_->update();
}

bool TDlgWizardForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pbThumbNail_ && event->type() == QEvent::Paint) {
    QPainter canvas(pbThumbNail_);
    PaintThumbnail(canvas);
    // Returning true ends the paint event here; other events take their normal way.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TDlgWizardForm::PaintThumbnail(QPainter& canvas) {
  // Four pixels of the box are kept for the border and the shadow. A box of 104 x 144 gives w =
  // 100 and h = 140, a sheet of 102 x 142, and shadow lines centred on x = 102 and y = 142.
  const int w = pbThumbNail_->width() - 4;
  const int h = pbThumbNail_->height() - 4;
  const double s = sheet_.scale;
  const TThumbRect area =
      PrintableArea(w, h, s, margins_[0], margins_[1], margins_[2], margins_[3]);
  const QRect sheet(0, 0, w + 2, h + 2);
  canvas.fillRect(sheet, Qt::white);
  // The red hatching covers the whole sheet first; the white fill of the printable area then
  // leaves it visible in the unprintable margins only.
  canvas.fillRect(sheet, QBrush(Qt::red, Qt::FDiagPattern));
  canvas.setPen(QPen(Qt::black, 1));
  // A one-pixel outline reaches one pixel beyond its rectangle to the right and below, so the
  // rectangle is shrunk to keep the border on the sheet.
  canvas.drawRect(sheet.adjusted(0, 0, -1, -1));
  // QRect includes both corner points, while area.right and area.bottom lie just outside the area,
  // hence the minus one.
  const QRect printable(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1));
  canvas.fillRect(printable, Qt::white);
  canvas.setPen(QPen(WholeSheetPrintable(area, w, h) ? Qt::black : Qt::red, 1));
  canvas.drawRect(printable);
  const int columns = report_ ? report_->Design().Document().ColumnCount() : 1;
  if (columns > 1) {
    canvas.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // Lines go between columns, so three columns give two lines.
    for (int i = 1; i < columns; ++i) {
      const int x = ColumnLineX(w, i, columns);
      canvas.drawLine(x, 1, x, h + 1);
    }
  }
  if (const TReportBuilder* builder = report_ ? report_->GetBuilder() : nullptr) {
    const QPixmap* picture = builder->Style == dsList       ? &imThumbList_
                             : builder->Style == dsForms    ? &imThumbForm_
                             : builder->Style == dsInvoices ? &imThumbInvoice_
                                                            : nullptr;
    // Multiplied in, the picture's white lets the column lines show.
    if (picture && !picture->isNull()) {
      canvas.setCompositionMode(QPainter::CompositionMode_Multiply);
      canvas.drawPixmap(printable.adjusted(1, 1, 0, 0), *picture);
      // Normal drawing is restored, otherwise the shadow and the page's overlay would be
      // multiplied in too.
      canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  canvas.setPen(QPen(Qt::black, 3));
  canvas.drawLine(w + 2, 3, w + 2, h + 2);
  canvas.drawLine(3, h + 2, w + 2, h + 2);
  // The page draws last, so its overlay lies above the sheet, the column lines and the picture.
  if (pages_[CurrentPage()]) pages_[CurrentPage()]->DrawThumbnail(canvas, Qt::DotLine);
}

void TDlgWizardForm::DrawPageThumbnail(Qt::PenStyle /*style*/) {
  // The page's overlay is drawn over a fresh sheet at each phase.
  pbThumbNail_->update();
}

void TDlgWizardForm::StartBlinking() {
  DrawPageThumbnail(Qt::DotLine);
  tmBlink_.start();
}

void TDlgWizardForm::StopBlinking() {
  // Does nothing when no blinking is under way, which lets done() call it every time.
  if (!tmBlink_.isActive()) return;
  tmBlink_.stop();
  blinkPhase_ = false;
  DrawPageThumbnail(Qt::DotLine);
}

}  // namespace qy
