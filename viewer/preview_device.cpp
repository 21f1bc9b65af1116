/*
 * Lays out report pages on demand and keeps their pictures for the window. Print opens the device,
 * counts the pages first when a total is wanted, then has page 1 asked for. SetPreviewPageNumber
 * shows a buffered page, continues the print queue or restarts it. DrawTo runs the queue: NewPage
 * adds a buffer entry, and StoreDrawnPage moves the finished picture into it. Meanwhile PrintLine
 * and PrintBorder hang clickable areas on the newest entry, so the areas live as long as their
 * page. A linked report takes over the root report's window, hence the checks on which device the
 * window holds.
 */
#include "viewer/preview_device.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/progress.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/link_follower.h"
#include "viewer/page_navigator.h"
#include "viewer/retouch_panel.h"

namespace qy {
namespace {

// A4 at the device's resolution, for a document that gives no page.
constexpr long double kA4WidthInches = 210 / 25.4L, kA4HeightInches = 297 / 25.4L;

// A page-counting run reports "Calcul du nombre de pages : n".
std::string CountingText(std::int32_t pages) {
  return LangStr(Msg::CountingPages) + std::to_string(pages);
}

}  // namespace

// The report or model file an edit area names: the model's for a fixed
// block of the report's model, else the running (sub-)report's, with
// ".qnd" when it has no extension.
std::string TPreviewDevice::EditAreaName(const TReportElement& element) const {
  std::string name = ContextName.empty() ? Report().ReportName() : ContextName;
  const auto* block = dynamic_cast<const TReportBlock*>(&element);
  if (block && block->BelongsToModel() && Process().Env && !Report().ModelName().empty())
    name = Environment().ModelFileName(Report().ModelName());
  // "sales" becomes "sales.qnd"; a name that has an extension already, or is empty, stays as it
  // is.
  if (!name.empty() && std::filesystem::path(name).extension().empty()) name += ".qnd";
  return name;
}

TPreviewDevice::TPreviewDevice(TQuillory& report, TPreviewWindowFactory windowFactory)
    : TReportDevice(report), windowFactory_(std::move(windowFactory)) {
  // Pages stay display lists that the window replays with cairo at any
  // zoom: the high-quality painter, whose pages are drawing records.
  auto painter = std::make_unique<TMetafilePainter>(&report.ChannelParams, PixelsPerInchX);
  // The painter keeps the address of drawing_, so StoreDrawnPage moves the contents out and resets
  // the member in place.
  painter->SetMetaFile(&drawing_);
  SetPainter(std::move(painter));
  SetSettings(TPreviewSettings::FromEnvironment());
  services_.Device = this;
  links_ = std::make_unique<LinkFollower>(report, LinkFollower::InstalledPolicy());
  services_.Links = links_.get();
  services_.UpdateSelection = [this](TRetouchArea* area) { areas_.UpdateSelection(area); };
}

TPreviewDevice::~TPreviewDevice() {
  // A linked report's device may have taken the window over; it is detached only while it still
  // points to this device, else the other report would lose its window.
  if (window_ && window_->Device() == this) window_->SetDevice(nullptr);
}

void TPreviewDevice::SetSettings(const TPreviewSettings& settings) {
  settings_ = settings;
  buffer_.SetCapacity(settings.BufferSize);
  // An index beyond the shortened buffer falls back to the newest entry; for an empty buffer
  // Count() - 1 gives -1, the value for no page.
  currentPage_ = std::min(currentPage_, buffer_.Count() - 1);
}

// ----- Opening and closing

void TPreviewDevice::AttachWindow() {
  TQuillory& report = Report();
  if (report.Kind() == rkLinked) {
    // A linked report shows in the window of the report it came from.
    if (TQuillory* root = report.RootReport())
      if (auto* rootDevice = dynamic_cast<TPreviewDevice*>(root->CurrentDevice())) {
        // The window is borrowed, not created: root and linked report share one window, and
        // SetDevice below decides which of them it paints.
        window_ = rootDevice->window_;
        previewBoxMode_ = rootDevice->previewBoxMode_;
        BoxCanvasGiven = rootDevice->BoxCanvasGiven;
        box_ = rootDevice->box_;
        if (window_) window_->ResetWindow();
      }
  } else if (!window_ && windowFactory_) {
    window_ = windowFactory_(*this);
  }
  if (!window_) return;
  window_->SetDevice(this);
  // The window's own box replaces the one copied from the root or given to SetPreviewBox; those
  // count only when there is no window.
  box_ = window_->ViewBox();
  SecondPaneShown = false;
}

void TPreviewDevice::SetPainterPaper() {
  TMetafilePainter& painter = GetPainter();
  // An open page keeps the size it was begun with, so a new size takes effect only if this runs
  // before the painter's Open.
  if (painter.Active()) return;
  std::int32_t width = Document().PageWidthPx(), height = Document().PageHeightPx();
  // Worked at 96 pixels per inch: 210 / 25.4 * 96 = 793.7, so 794 pixels wide, and 297 / 25.4 * 96
  // = 1122.5, so 1123 high. Width and height fall back separately.
  if (width <= 0) width = std::int32_t(std::lround(kA4WidthInches * PixelsPerInchX));
  if (height <= 0) height = std::int32_t(std::lround(kA4HeightInches * PixelsPerInchY));
  painter.SetDimensions(kUserPaperSize, width, height, 1, poPortrait);
}

void TPreviewDevice::OpenDevice() {
  // The window comes first because SetZoom fits the page into box_, which AttachWindow fills.
  AttachWindow();
  ClearBuffer();
  SetZoom(Report().Zoom());
  SetPainterPaper();
  TReportDevice::OpenDevice();
}

void TPreviewDevice::CloseDevice(bool print) {
  runState_ = rsIdle;
  // Closes the painter's page while its buffer entry still exists; the base class and ClearBuffer
  // can then tear down the rest.
  StoreDrawnPage();
  TReportDevice::CloseDevice(print);
  ClearBuffer();
  if (window_ && window_->Device() == this) window_->SetDevice(nullptr);
  // With the pointer gone, the next OpenDevice gets a window from the factory again, or from the
  // root report when this one is linked.
  window_ = nullptr;
  PrintingAllowed = true;
}

void TPreviewDevice::ClosePreviewWindow() {
  if (window_) window_->ClosePreview();
}

void TPreviewDevice::RefreshPreviewWindow() {
  if (window_) window_->Redisplay();
}

void TPreviewDevice::ReturnFromHyperlink() {
  if (!window_) return;
  // Takes the window back from the linked report. The buffered pages are still there, so nothing
  // is drawn again; only the link states are renewed, as links may have been visited meanwhile.
  window_->SetDevice(this);
  UpdateActiveFieldStatus();
  window_->Redisplay();
}

void TPreviewDevice::DoOnReportLanguageChange() {
  if (Report().Channel() != chPreview || !GetPainter().Active()) return;
  ClearBuffer();
  SetPreviewPageNumber(1);
}

void TPreviewDevice::Suspend() { SetPreviewPageNumber(1); }

void TPreviewDevice::Reactivate() {
  // Emptying the buffer first forces page 1 to be drawn anew; otherwise a picture made before the
  // other run could be shown.
  ClearBuffer();
  SetPreviewPageNumber(1);
}

// ----- The run

void TPreviewDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  TReportDevice::InitPrintOut(returnContext, skipMode);
  // A restart and the counting pass both come with an empty context, which drops the pages of the
  // run before. With a context given, the buffered pages stay.
  if (returnContext.empty()) ClearBuffer();
  if (!RetouchMode || !services_.Retouch || !LoadedReport) return;
  // The retouch panel lists every field of the report.
  std::vector<TReportElement*> fields;
  const TReportBlockList& blocks = LoadedReport->BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b)
    for (int f = 0; f < blocks.Blocks(b).FieldCount(); ++f)
      fields.push_back(&blocks.Blocks(b).Fields(f));
  services_.Retouch->TakeReportFields(fields);
}

bool TPreviewDevice::NumberOfPagesRequired() const {
  const TDeviceReport* report = LoadedReport;
  const bool showsTotal =
      PagesRequired || (report && report->ReportSettings.NumberOfPagesInPreview);
  // Retouch mode overrules both requests for a total, so Print then goes straight to drawing.
  return showsTotal && !RetouchMode;
}

void TPreviewDevice::Print() {
  TQuillory& report = Report();
  if (!Opened) OpenDevice();
  OpenData();
  // An empty result ends the run here unless empty printouts are wanted: ExecOnStart is not called
  // and no page is drawn. Missing ResultRows do not count as empty.
  if (!report.WantEmptyPrintouts && report.ResultRows && report.ResultRows->IsEmpty()) return;
  report.ExecOnStart();
  // While this is false, SetPreviewPageNumber returns at once and no areas are made, so it has to
  // be set before a page is asked for.
  PrintingAllowed = true;
  if (NumberOfPagesRequired()) RunPreliminaryAnalysis();
  runState_ = rsDrawingPages;
  report.PassState = 1;
  if (previewBoxMode_) {
    if (!BoxCanvasGiven) RaiseError(Msg::ExternalPreviewNotInitialized);
    report.SetPreviewPageNumber(1);
    if (window_) window_->Redisplay();
  } else if (report.Kind() == rkLinked && window_) {
    window_->DisplayFirstPage();
  } else if (window_) {
    window_->ShowPreview();
  } else {
    SetPreviewPageNumber(1);  // no window to start the display: page 1 now
  }
}

void TPreviewDevice::RunPreliminaryAnalysis() {
  TQuillory& report = Report();
  report.MsgProgressOpen(0);
  report.MsgProgressDisplay(Document().Title());
  ClearTOCReport();
  // In this state NewPage adds no buffer entries and SetPreviewPageNumber refuses requests, so the
  // pass leaves nothing behind but its count.
  runState_ = rsCountingPages;
  report.PassState = 0;
  SetPainterPaper();
  if (!GetPainter().Active()) GetPainter().Open(Document().Title());
  Canvas = GetPainter().Canvas;
  try {
    InitPrintOut({}, skNone);
    PrintQueue(1, 0);
  } catch (...) {
    // Without the return to rsIdle, SetPreviewPageNumber would go on refusing pages after a failed
    // count.
    runState_ = rsIdle;
    report.MsgProgressClose();
    throw;
  }
  NumberOfPages = PagesStarted;
  StoreDrawnPage();
  ClearBuffer();
  CloseTOCReport();
  report.MsgProgressClose();
  runState_ = rsIdle;
}

void TPreviewDevice::NewPage() {
  TReportDevice::NewPage();
  TQuillory& report = Report();
  // The finished page must be stored before the new entry is added, since StoreDrawnPage writes to
  // the newest entry; the other way round, its picture would land under the next page's number.
  StoreDrawnPage();
  if (runState_ == rsDrawingPages && PrintEnabled) {
    report.MsgProgressDisplay(LangStr(Msg::PageText) + " " + std::to_string(PagesStarted));
    if (MustChangeDimensions()) Document().ApplyNewDimensions();
    // The shown page is remembered by number because adding to a full buffer shifts the indexes.
    // With room for three, pages 4, 5, 6 become 5, 6, 7, and page 6 moves from index 2 to index 1.
    const std::int32_t shown = GetPreviewPageNumber();
    buffer_.Add(PagesStarted, ReportDocument());
    currentPage_ = shown > 0 ? buffer_.IndexOf(shown) : -1;
    StartPainterPage();
    // Tells StoreDrawnPage that drawing_ belongs to the newest entry. Pages laid out undrawn or
    // only counted leave it false, and their pictures are dropped.
    pageOpen_ = true;
  } else {
    if (runState_ == rsCountingPages)
      report.MsgProgressDisplay(Document().Title(), CountingText(PagesStarted));
    StartPainterPage();  // drawn and dropped: the page is not kept
  }
}

void TPreviewDevice::StartPainterPage() {
  SetPainterPaper();
  GetPainter().Open(Document().Title());
  Canvas = GetPainter().Canvas;
}

void TPreviewDevice::StoreDrawnPage() {
  TMetafilePainter& painter = GetPainter();
  // The recording is closed before it is moved. Calling this with no page open does no harm:
  // nothing is stored and drawing_ is just emptied.
  if (painter.Active()) painter.Close(true);
  if (Canvas && !painter.Active()) Canvas = nullptr;
  if (pageOpen_ && !buffer_.Empty()) buffer_.MetaFile(buffer_.Count() - 1) = std::move(drawing_);
  drawing_ = {};
  pageOpen_ = false;
}

// ----- Showing a page

std::int32_t TPreviewDevice::GetPreviewPageNumber() const {
  return currentPage_ >= 0 && currentPage_ < buffer_.Count() ? buffer_.Page(currentPage_).Number
                                                             : 0;
}

const page::PageDisplayList* TPreviewDevice::GetPreviewMetaFile() const {
  if (buffer_.Empty()) return nullptr;
  // With no page chosen the newest entry stands in. The picture of a page still being drawn is in
  // drawing_ and reaches its entry only in StoreDrawnPage.
  return &buffer_.MetaFile(currentPage_ >= 0 ? currentPage_ : buffer_.Count() - 1);
}

void TPreviewDevice::ClearBuffer() {
  if (pageOpen_) {
    // The page being drawn has no entry any more: its picture is dropped.
    pageOpen_ = false;
  }
  // The buffer's pages own the areas, so the area set lets go of them before Clear destroys them.
  areas_.Forget();
  buffer_.Clear();
  currentPage_ = -1;
}

const TDocument& TPreviewDevice::BufferDocument(std::int32_t index) const {
  const TDocument* document =
      index >= 0 && index < buffer_.Count() ? buffer_.Page(index).Document : nullptr;
  // A bad index or an entry without a document falls back to the running report's document; having
  // neither is an internal error.
  if (!document) document = ReportDocument();
  if (!document) RaiseError(Msg::InternalError, "TPreviewDevice.BufferDocument");
  return *document;
}

bool TPreviewDevice::CanPrintNextPage() const {
  // Either the queue can still draw pages or a newer one is buffered: with three entries and an
  // empty queue, index 1 has a next page and index 2 has none.
  return !Queue.empty() || (currentPage_ >= 0 && currentPage_ < buffer_.Count() - 1);
}

std::int32_t TPreviewDevice::PageCount() const {
  if (NumberOfPages > 0) return NumberOfPages;
  // Once the queue has run out, the number of pages started is the total; before that it would
  // only be the progress so far.
  return Opened && Queue.empty() && runState_ == rsDrawingPages ? PagesStarted : 0;
}

void TPreviewDevice::CancelLastPage() {
  // "Stopped": the queue halts at its next page break and can go on later.
  Report().PassState = -2;
}

void TPreviewDevice::ShowNewest() {
  currentPage_ = buffer_.Count() - 1;
  areas_.SetCurrentPage(currentPage_);
}

void TPreviewDevice::SetPreviewPageNumber(std::int32_t n) {
  // A page asked for while the pages are counted (the window's start comes
  // while the counting pass lets events through) would be drawn inside that
  // pass and dropped at its end: the run shows its first page after it.
  if (!PrintingAllowed || runState_ == rsCountingPages) return;
  // Negative numbers are treated as 0, the request for the last page.
  n = std::max<std::int32_t>(n, 0);
  // With pages 5 to 9 buffered and 9 started, page 7 is shown from the buffer, page 12 continues
  // the queue, and page 2 needs a new run.
  const TPageJump jump =
      PlanPageJump(n, buffer_, PagesStarted, Queue.empty(), settings_.ConfirmThreshold);
  if (jump.Action == TPageJump::jaShowBuffered) {
    currentPage_ = jump.BufferIndex;
    areas_.SetCurrentPage(currentPage_);
    UpdateActiveFieldStatus();
    return;
  }
  if (jump.Action == TPageJump::jaRestart) {
    // Refusing the question leaves the shown page, the buffer and the queue untouched.
    if (jump.Confirm && !MsgConfirmation(Msg::PageNoLongerBuffered)) return;
    RestoreMainDataContext();
    // This also empties the buffer, so the pages kept so far are gone once the restart is
    // accepted.
    InitPrintOut({}, skNone);
  }
  if (Queue.empty()) return;
  DrawTo(jump.Target, JumpShowsProgress(jump.Target, PagesStarted));
}

void TPreviewDevice::DrawTo(std::int32_t target, bool progress) {
  TQuillory& report = Report();
  HourGlass();
  if (progress) {
    report.MsgProgressOpen(Msg::SearchingPage);
    if (TProgressMessage* window = report.ProgressMessage()) {
      // Cancelling only marks the pass state. PrintQueue then returns normally, and FinishDrawing
      // shows the last page reached.
      window->CancelHandler = [this](bool&) { CancelLastPage(); };
      window->SetCanCancel(true);
    }
  }
  runState_ = rsDrawingPages;
  report.PassState = 1;
  // Pages that would leave the buffer before the target are laid out
  // undrawn.
  const std::int32_t start = target > 0 ? std::max(1, target - buffer_.Capacity() + 1) : 1;
  try {
    PrintQueue(start, target);
  } catch (const std::exception& e) {
    // The page and the progress window are closed before the error is passed on, and the pages
    // drawn up to then stay on show.
    FinishDrawing();
    UnRaiseError(e);
    RestoreCursor();
    return;
  }
  FinishDrawing();
  RestoreCursor();
}

void TPreviewDevice::FinishDrawing() {
  if (Canvas) Canvas->Brush.Style = page::TBrushStyle::bsClear;
  StoreDrawnPage();
  Canvas = nullptr;
  if (Report().PassState == -2) Report().PassState = 1;  // a stopped search may go on later
  // The newest page is not necessarily the target: a request for page 30 that runs out of queue at
  // page 12 shows page 12.
  ShowNewest();
  UpdateActiveFieldStatus();
  Report().MsgProgressClose();
}

// ----- Zoom and the view

void TPreviewDevice::SetZoom(TZoom zoom) {
  SetScale(ZoomScale(
      zoom, box_, Document().PageWidthPx() > 0 ? Document().PageWidthPx() : GetPainter().PWidth(),
      Document().PageHeightPx() > 0 ? Document().PageHeightPx() : GetPainter().PHeight()));
}

void TPreviewDevice::SetPreviewBox(std::int32_t width, std::int32_t top, std::int32_t left,
                                   std::int32_t height) {
  // The arguments come as width, top, left, height but the box is filled as width, height, left,
  // top. All four have the same type, so the compiler does not catch a swap.
  box_ = {width, height, left, top};
}

std::int32_t TPreviewDevice::RequiredClientWidth() const {
  const page::PageDisplayList* page = GetPreviewMetaFile();
  // The qy:: is needed: inside the class the bare name finds this member, not the free function.
  return qy::RequiredClientWidth(page ? page->Width : 0, Scale(), box_);
}

std::int32_t TPreviewDevice::RequiredClientHeight() const {
  const page::PageDisplayList* page = GetPreviewMetaFile();
  return qy::RequiredClientHeight(page ? page->Height : 0, Scale(), box_);
}

page::TRect TPreviewDevice::CurrentPageRect() const {
  const page::PageDisplayList* page = GetPreviewMetaFile();
  return page ? PageRect(page->Width, page->Height, Scale(), box_) : page::TRect{};
}

std::vector<TLinkPaint> TPreviewDevice::LinkTexts() const {
  std::vector<TLinkPaint> texts;
  if (currentPage_ < 0 || currentPage_ >= buffer_.Count()) return texts;
  // Indexed by the link's Status below, so the order must stay normal, running, visited. Without
  // an environment the colours are blue, red and purple.
  const std::array<TColor, 3> colors =
      Process().Env ? std::array<TColor, 3>{Environment().ConfigColors[clNormalLink],
                                            Environment().ConfigColors[clRunningLink],
                                            Environment().ConfigColors[clVisitedLink]}
                    : std::array<TColor, 3>{RGB(0, 0, 255), RGB(255, 0, 0), RGB(128, 0, 128)};
  for (const auto& area : buffer_.Page(currentPage_).Areas) {
    const auto* link = dynamic_cast<const TFieldArea*>(area.get());
    // Picture and barcode links come from MakeBorderArea without text: they can be clicked, but
    // there is nothing to paint over the page.
    if (!link || link->Text.empty()) continue;
    TLinkPaint paint;
    paint.Text = link->Text;
    paint.Origin = {ClientPx(link->X), ClientPy(link->Y)};
    paint.Clip = {ClientPx(link->Left), ClientPy(link->Top), ClientPx(link->Right),
                  ClientPy(link->Bottom)};
    paint.Color = colors[link->Status];
    if (const TReportField* field = link->Field()) {
      paint.Font = field->Font;
      // Text in the link colour on a solid background of that same colour could not be read.
      if (field->Brush.Style == page::TBrushStyle::bsSolid && field->Brush.Color == paint.Color)
        paint.Color = RGB(255, 255, 255);
    }
    // The origin and the clip are already scaled, so the font has to follow: size 9 at scale 1.25
    // gives 11.25, rounded to 11.
    paint.Font.Size = std::int32_t(std::lround(paint.Font.Size * Scale()));
    paint.Font.Color = paint.Color;
    paint.DottedUnderline = link->Kind == lkView;
    if (!paint.DottedUnderline) paint.Font.Style |= page::fsUnderline;
    texts.push_back(std::move(paint));
  }
  return texts;
}

// ----- Areas

void TPreviewDevice::AddActiveArea(std::unique_ptr<TActiveArea> area) {
  // With no page buffered the area is simply destroyed, as this function owns it.
  if (TBufferPage* page = buffer_.Newest()) page->Areas.push_back(std::move(area));
}

void TPreviewDevice::UpdateActiveFieldStatus() {
  TQuillory* root = Report().RootReport();
  areas_.SetCurrentPage(currentPage_);
  // The root report's list of visited links serves all its linked reports, so a link followed in
  // one shows as visited in another.
  areas_.UpdateActiveFieldStatus(root ? root->VisitedLinks : Report().VisitedLinks);
}

bool TPreviewDevice::FieldIsLink(TReportField& field) {
  // The condition is asked only of interactive fields, and an empty one counts as true. In the end
  // a field without an address is no link.
  if (field.IsInteractive() && !field.InteractiveFormula.empty() &&
      !EvaluateFormula(field, field.InteractiveFormula).AsBoolean())
    return false;
  return !field.GetHyperlink().empty();
}

TAreaCreation TPreviewDevice::CreationFor(TReportElement& element) {
  TAreaCreation c;
  c.RetouchMode = RetouchMode;
  c.InspectionMode = InspectionMode;
  c.IsBlock = dynamic_cast<const TReportBlock*>(&element) != nullptr;
  TReportField* field = element.AsField();
  c.IsField = field != nullptr;
  c.CanCreateRetouchArea = RetouchMode && CanCreateRetouchAreaFor(element);
  c.WantHyperlinks = Report().WantHyperlinks;
  if (field) {
    c.SearchHit = Searching() && field->SearchHit;
    c.ImageOrBarcode = field->GetDataType() == dtImage || field->DisplayMode() != dmStandard;
    // Restricted to pictures and barcodes because text fields get their link areas line by line in
    // PrintLine; without this they would get a second one from the border.
    c.HasHyperlink = c.ImageOrBarcode && c.WantHyperlinks && FieldIsLink(*field);
  }
  return c;
}

void TPreviewDevice::PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top,
                                 std::int32_t right, std::int32_t bottom) {
  TReportDevice::PrintBorder(element, left, top, right, bottom);
  if (!PrintEnabled || !PrintingAllowed || runState_ != rsDrawingPages || !buffer_.Newest()) return;
  // Areas come with the border of a whole element: a block's (no
  // rectangle given) or a field's printed rectangle, not the piece of
  // border that joins a block to the next one.
  const page::TRect whole = ElementRect(element);
  // The border's right and bottom are inclusive, those of ElementRect are not. An element at 100,
  // 50 of 200 by 30 has the rectangle 100, 50, 300, 80 and matches a border of 100, 50, 299, 79.
  const bool all = (!left && !top && !right && !bottom) ||
                   (left == whole.Left && top == whole.Top && right == whole.Right - 1 &&
                    bottom == whole.Bottom - 1);
  if (all) MakeBorderArea(element);
}

page::TRect TPreviewDevice::ElementRect(const TReportElement& element) {
  const std::int32_t left = element.CanvasPX(), top = element.CanvasPY();
  // An element with no printed size yet falls back to its own pixel size, each direction
  // separately.
  const std::int32_t width = element.PrintWidth > 0 ? element.PrintWidth : element.GetPWidth();
  const std::int32_t height = element.PrintHeight > 0 ? element.PrintHeight : element.GetPHeight();
  return {left, top, left + width, top + height};
}

void TPreviewDevice::MakeBorderArea(TReportElement& element) {
  const TAreaKind kind = AreaForBorder(CreationFor(element));
  if (kind == akNone) return;
  std::unique_ptr<TActiveArea> area;
  if (kind == akFieldImage)
    return MakeFieldArea(*element.AsField(), element.CanvasPX(), element.CanvasPY(), {});
  if (kind == akInspection) area = std::make_unique<TInspectionArea>();
  else {
    auto retouch = std::make_unique<TRetouchArea>();
    // A search hit uses a retouch area that is selected from the start, which is how its frame
    // comes to be shown.
    retouch->Selected = kind == akSearchHit;
    area = std::move(retouch);
  }
  area->Element = &element;
  // The rectangle is that of the element drawn, not of the source that may replace Element below:
  // a click must hit what is on the page.
  area->SetRect(ElementRect(element));
  // An element drawn by the contents pass stands for its source.
  const std::string& context = ContextName;
  if (nocase::Equal(context, ".TOC") || nocase::Equal(context, ".Summary")) {
    // Keeps the entry as drawn, since Element may point to its source from here on.
    area->TocElement = &element;
    try {
      if (TReportElement* source = FindSourceFromTOC(element)) area->Element = source;
    } catch (const ECorvalenError&) {
      // An entry whose source is gone stays an area of the entry drawn.
    }
  }
  area->Name = EditAreaName(element);
  AddActiveArea(std::move(area));
}

void TPreviewDevice::PrintLine(TReportElement& element, std::int32_t x, std::int32_t y,
                               const std::string& text) {
  TReportField* field = element.AsField();
  // Bit 4 of the display mode: the element is drawn alone into a picture.
  const bool drawnAlone = field && (DesignFlags & 0x10);
  // FieldIsLink is an argument, so the field's condition is evaluated even for a line that
  // LineIsLink then refuses. Outside the drawing state the text goes the ordinary way and no area
  // is made.
  if (field && runState_ == rsDrawingPages && buffer_.Newest() && PrintingAllowed &&
      LineIsLink(PrintEnabled, Report().WantHyperlinks, RetouchMode, drawnAlone, text,
                 FieldIsLink(*field))) {
    MakeFieldArea(*field, x, y, text);
    return;  // the window paints the text over the page, in its link colour
  }
  TReportDevice::PrintLine(element, x, y, text);
}

void TPreviewDevice::MakeFieldArea(TReportField& field, std::int32_t x, std::int32_t y,
                                   const std::string& text) {
  auto area = std::make_unique<TFieldArea>();
  area->Element = &field;
  area->Kind = field.HyperlinkKind;
  area->Name = field.GetHyperlink();
  if (!field.IsInteractive()) area->Kind = lkInternet;  // an address shown as the field's value
  if (field.IsInteractive()) {
    // The formulas are evaluated while the field is being printed and their results kept in the
    // area, so a later click does not depend on the row the run has reached by then.
    if (!field.HyperlinkFilter.empty())
      area->Filter = EvaluateFormula(field, field.HyperlinkFilter).AsText();
    // A report link without a filter of its own, or whose filter comes out empty, is limited by
    // the field's row.
    if (area->Kind == lkReport && area->Filter.empty())
      area->Filter = LinkFollower::RowFilterOf(field);
    if (!field.HyperlinkSubTitle.empty())
      area->SubTitle = EvaluateFormula(field, field.HyperlinkSubTitle).AsText();
  }
  // Placed last on purpose: with an active repository, the value shown replaces whatever the
  // filter formula gave for an explanatory view.
  if (area->Kind == lkView && Report().Repository && Report().Repository->Active())
    area->Filter = field.GetAsFormatted();
  area->X = x;
  area->Y = y;
  area->Text = text;
  // Each linked line gets an area with its own text and origin but the rectangle of the whole
  // field, so clicking anywhere in the field reaches the link.
  area->SetRect(ElementRect(field));
  AddActiveArea(std::move(area));
}

// ----- Retouching

bool TPreviewDevice::CanCreateRetouchAreaFor(const TReportObject& element) const {
  const auto* reportElement = dynamic_cast<const TReportElement*>(&element);
  // Blocks qualify whatever the document's Retouches setting; the conditions below concern fields.
  if (dynamic_cast<const TReportBlock*>(&element)) return true;
  const TReportField* field = reportElement ? reportElement->AsField() : nullptr;
  if (!field) return false;
  const TDocument* document = ReportDocument();
  return document && document->Retouches != rtNone && !field->HiddenAtDesignTime() &&
         field->Block().Kind != bkGraphic;
}

bool TPreviewDevice::CanRetouch(const TReportObject& object) const {
  if (dynamic_cast<const TDocument*>(&object)) return true;
  const auto* element = dynamic_cast<const TReportElement*>(&object);
  if (!element) return false;
  // Stricter than creating an area: the field's block must be open to retouching too. A field in a
  // locked fixed block can have an area and still be refused here.
  if (const TReportField* field = element->AsField())
    return CanCreateRetouchAreaFor(*field) && CanRetouch(field->Block());
  if (const auto* block = dynamic_cast<const TReportBlock*>(element);
      block && block->AsFloatBlock())
    return true;
  return CanRetouchFixedBlocks();
}

bool TPreviewDevice::CanRetouchFixedBlocks() const {
  const TDeviceReport* report = LoadedReport;
  if (!report) return true;
  bool modelBlocks = false;
  const TReportBlockList& blocks = report->BlockList();
  for (int i = 0; i < blocks.BlockCount() && !modelBlocks; ++i)
    modelBlocks = blocks.Blocks(i).BelongsToModel();
  const TDocumentSettings& settings = report->ReportSettings;
  // The answer holds for the fixed blocks as a whole: a single model block locks them all when the
  // model is not shared and ModelFixedBlocks is set. Float blocks are accepted in CanRetouch
  // before this is asked.
  return !(modelBlocks && !settings.ShareModel && settings.ModelFixedBlocks);
}

}  // namespace qy
