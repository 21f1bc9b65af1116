#include "report/run/devices/pdf_device.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/net/internet.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/report_field.h"
#include "report/model/text_bytes.h"
#include "report/run/devices/pdf_page_canvas.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

constexpr int kPdfDpi = 72;
constexpr std::int32_t kA4WidthPt = 595, kA4HeightPt = 842;

// "None", "Zlib" or "Jpeg" by position; any other word gives no compression.
TPdfCompressMode CompressModeOf(const std::string& word) {
  static const char* const kModes[] = {"None", "Zlib", "Jpeg"};
  for (int i = 0; i < 3; ++i)
    if (nocase::Equal(word, kModes[i])) return TPdfCompressMode(i);
  return cpNone;
}

bool LinksTo(const std::string& text) {
  const TInternetProtocol protocol = UrlProtocol(text);
  return protocol != ipNone && protocol != ipIts;
}

}  // namespace

TPdfDevice::TPdfDevice(TQuillory& report) : TExportDevice(report) {
  box_.SetLengthUnit(TPdfBox::luPoint);
  PixelsPerInchX = PixelsPerInchY = kPdfDpi;
  pageCanvas_ = std::make_unique<TPdfPageCanvas>(box_.Canvas());
}

TPdfDevice::~TPdfDevice() {
  if (box_.Opened()) box_.Abort();
}

std::int32_t TPdfDevice::DocWidth() const {
  const std::int32_t w = Document().PageWidthPx();
  return w > 0 ? w : Document().Landscape() ? kA4HeightPt : kA4WidthPt;
}

std::int32_t TPdfDevice::DocHeight() const {
  const std::int32_t h = Document().PageHeightPx();
  return h > 0 ? h : Document().Landscape() ? kA4WidthPt : kA4HeightPt;
}

void TPdfDevice::Print() {
  try {
    TExportDevice::Print();
  } catch (const EPdfError&) {
    // The writer stops at the first write its file refuses (a full disk, a
    // file-size limit): the run's "disk full", as when the file is closed.
    if (file_ && file_->fail()) RaiseError(Msg::DiskFull, FileName);
    throw;
  }
}

void TPdfDevice::OpenDevice() {
  TReportDevice::OpenDevice();
  Canvas = pageCanvas_.get();
  box_.SetOrientation(Document().Landscape() ? TPdfBox::poLandscape : TPdfBox::poPortrait);
  box_.SetPageWidth(DocWidth());
  box_.SetPageHeight(DocHeight());
  box_.SetTitle(Document().Title());
  FileName = ValueOf(Report().ChannelParams, "FileName");
  CheckFileName();
  ReadOptions();
  BeginDocument();
}

void TPdfDevice::ReadOptions() {
  const auto& params = Report().ChannelParams;
  const std::string compress = ValueOf(params, "Compress");
  box_.SetImageCompressMode(compress.empty() ? cpJpeg : CompressModeOf(compress));
  // Page contents are deflated unless the file asks for no compression.
  box_.SetCompressContent(box_.ImageCompressMode() != cpNone);
  const std::string quality = ValueOf(params, "JpegQuality");
  if (!quality.empty()) box_.SetJpegQuality(std::clamp(QyStrToInt(quality, true), 1, 100));
  box_.SetEmbedFonts(ValueOf(params, "EmbedFonts") == "1");
  const std::string nonEmbedded = ValueOf(params, "NonEmbeddedFonts");
  if (!nonEmbedded.empty()) {
    TStringList fonts;
    SegmentStringToList(nonEmbedded, ",", fonts);
    box_.SetNonEmbeddedFonts(fonts);
  }
  const std::string title = ValueOf(params, "Title");
  box_.SetTitle(title.empty() ? Report().GetTitle() : title);
  const std::string producer = ValueOf(params, "Producer");
  if (!producer.empty()) box_.SetProducer(producer);
  box_.SetAuthor(ValueOf(params, "Author"));
  box_.SetKeywords(ValueOf(params, "Keywords"));
  box_.SetSubject(ValueOf(params, "Subject"));
  const std::string owner = ValueOf(params, "OwnerPassword");
  if (!owner.empty()) box_.SetOwnerPassword(owner);
  const std::string user = ValueOf(params, "UserPassword");
  if (!user.empty()) box_.SetUserPassword(user, true, true, true, false);
}

void TPdfDevice::BeginDocument() {
  const std::string temp = OpenOutputFile(FileName);
  file_ = std::make_unique<std::ofstream>(temp, std::ios::binary | std::ios::trunc);
  if (!*file_) RaiseError(Msg::CantOpenFile, FileName);
  try {
    box_.SetStream(file_.get());
    box_.BeginDoc();
  } catch (const std::exception&) {
    // The writer's own text is not shown.
    RaiseError(Msg::CantOpenFile, FileName);
  }
}

void TPdfDevice::CloseDevice(bool print) {
  const bool documentOpen = box_.Opened();
  if (Failed) {
    if (box_.Opened()) box_.Abort();
  } else {
    try {
      box_.EndDoc();
      if (file_ && !file_->flush()) RaiseError(Msg::DiskFull, FileName);
      file_.reset();
    } catch (...) {
      Failed = true;
      TExportDevice::CloseDevice(false);
      throw;
    }
  }
  // What the writer could not write as given (a character no code page
  // holds) is the run's to report; the working log has it already.
  if (documentOpen)
    RunWarnings.insert(RunWarnings.end(), box_.Warnings().begin(), box_.Warnings().end());
  Canvas = nullptr;
  TExportDevice::CloseDevice(print);
}

void TPdfDevice::InitPrintOut(const std::string& returnContext, TSkipMode skipMode) {
  TExportDevice::InitPrintOut(returnContext, skipMode);
  if (DocWidth() != box_.PageWidth()) box_.NewPageDimensions(DocWidth(), DocHeight(), true);
}

bool TPdfDevice::MustChangeDimensions() const {
  return DocWidth() != box_.PageWidth() || DocHeight() != box_.PageHeight();
}

void TPdfDevice::NewPage() {
  TReportDevice::NewPage();
  TQuillory& report = Report();
  if (report.PassState <= 0) return;
  ShowProgress("\r\n" + LangStr(Msg::PageText) + " " + std::to_string(PageNumber));
  if (report.StartPage() >= PagesStarted) return;  // the page BeginDoc began
  if (MustChangeDimensions()) {
    Document().ApplyNewDimensions();
    box_.NewPageDimensions(DocWidth(), DocHeight(), false);
  } else {
    box_.NewPage();
  }
}

void TPdfDevice::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (!PrintEnabled) return;
  TPdfCanvas& pdf = Sync();
  pdf.MoveTo(x1, y1);
  pdf.LineTo(x2, y2);
}

void TPdfDevice::DrawRectangle(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (PrintEnabled) Sync().Rectangle(x1, y1, x2 - 1, y2 - 1);
}

void TPdfDevice::DrawRoundRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               std::int32_t x3, std::int32_t y3) {
  if (PrintEnabled) Sync().RoundRect(x1, y1, x2 - 1, y2 - 1, x3, y3);
}

void TPdfDevice::FillColorGradientRect(const page::TRect& r, TColor color, std::int32_t bandHeight,
                                       std::int32_t steps, std::int32_t firstStep, bool fromWhite) {
  if (!PrintEnabled || steps <= 0 || bandHeight <= 0) return;
  const int rgb[3] = {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
  double step[3], start[3];
  for (int i = 0; i < 3; ++i) {
    step[i] = (255.0 - rgb[i]) / steps;
    if (fromWhite) step[i] = -step[i];
    start[i] = fromWhite ? 255 : rgb[i];
  }
  TPdfCanvas& pdf = Sync();
  int s = firstStep;
  for (std::int32_t top = r.Top; top < r.Bottom; top += bandHeight, ++s) {
    int c[3];
    for (int i = 0; i < 3; ++i) c[i] = std::clamp(int(std::lround(s * step[i] + start[i])), 0, 255);
    const TPdfColor band = PdfRGB(c[0], c[1], c[2]);
    pdf.GetBrush() = {band, bsSolid};
    pdf.GetPen() = {band, psSolid, 1};
    pdf.Rectangle(r.Left, top, r.Right, std::min(top + bandHeight, r.Bottom));
  }
}

void TPdfDevice::PrintElementImage(TReportElement& element) {
  if (!PrintEnabled || !element.Image()) return;
  const auto* field = dynamic_cast<const TReportField*>(&element);
  const bool shared = field && field->SourceKind() == srConst;
  TPdfCanvas& pdf = Sync();
  const Picture* picture = element.Image().get();
  const page::TRect& r = element.ImageRect;
  auto draw = [&](const TPdfRect& at) {
    pdf.ForbidPictureSharing = !shared;
    pdf.StretchDraw(at, picture);
  };
  if (element.ImageDisplayMode != dsMosaic) return draw({r.Left, r.Top, r.Right, r.Bottom});
  const std::int32_t pw = picture->Width(), ph = picture->Height();
  if (pw <= 0 || ph <= 0) return;
  for (std::int32_t row = 0; row < r.Height() / ph; ++row)
    for (std::int32_t col = 0; col < r.Width() / pw; ++col) {
      const std::int32_t x = r.Left + col * pw, y = r.Top + row * ph;
      draw({x, y, x + pw, y + ph});
    }
}

void TPdfDevice::PrintLine(TReportElement& element, std::int32_t x, std::int32_t y,
                           const std::string& text) {
  if (!PrintEnabled) return;
  Canvas->Brush.Style = page::TBrushStyle::bsClear;
  TReportField* field = element.AsField();
  TPdfCanvas& pdf = SyncFont();
  const std::int32_t angle = field ? field->FontAngle() : 0;
  pdf.SetFontDegreeAngle(angle);
  // Only a text can be an address: numbers and dates are not formatted
  // again to find out. Most texts have no "@" and are no e-mail address.
  const TDataType type = field ? field->GetDataType() : dtString;
  const bool textual = type == dtString || type == dtMemo;
  // An interactive field whose condition is the constant false never links,
  // not even when its text is an address.
  const bool never = field && field->IsInteractive() &&
                     TryQyStrToBool(field->InteractiveFormula) == std::optional<bool>(false);
  static const std::string kNoValue;
  const std::string& value = !textual || never ? kNoValue : field ? field->PrintValue() : text;
  // A web address has a colon and an e-mail address an "@": a text with
  // neither (most texts) is looked at no further.
  const bool mayLink = textbytes::AnyByteOf(value, ':', '@');
  if (!never && field && field->IsInteractive() && field->HyperlinkKind == lkInternet &&
      UrlProtocol(field->Hyperlink) != ipIts) {
    WriteLink(x, y, field->Hyperlink, text);
  } else if (mayLink && !value.empty() && LinksTo(value)) {  // empty for a number: no address
    WriteLink(x, y, value, text);
  } else if (mayLink && value.find('@') != std::string::npos && IsEmailAddress(value)) {
    WriteLink(x, y, "mailto:" + value, text);
  } else if (angle == -90 || angle == 90) {
    const std::int32_t h = pdf.CharacterHeight();
    if (angle == -90) pdf.TextOut(x - h, y - h, text);
    else pdf.TextOut(x + h, y, text);
  } else {
    pdf.TextOut(x, y, text);
  }
  pdf.SetFontDegreeAngle(0);
}

void TPdfDevice::WriteLink(std::int32_t x, std::int32_t y, const std::string& link,
                           const std::string& text) {
  TPdfCanvas& pdf = box_.Canvas();
  TPdfCanvasFont font = pdf.Font();
  font.Color = PdfRGB(0, 0, 255);
  font.Underline = true;
  pdf.SetFont(font);
  pdf.WriteLink(x, y, link, text);
}

// Before the document opens (fields measured while the report loads) the
// font service measures at the device's 72 dots per inch.
std::int32_t TPdfDevice::TextHeight() const {
  return box_.Opened() ? SyncFont().TextHeight("A") : TextHeightUnopened();
}

std::int32_t TPdfDevice::TextWidth(const std::string& text) const {
  return box_.Opened() ? SyncFont().TextWidth(text) : TextWidthUnopened(text);
}

std::int32_t TPdfDevice::TextHeightUnopened() const {
  return Canvas ? std::int32_t(std::lround(
                      page::MeasureText(page::SpecOf(Canvas->Font(), kPdfDpi), "A").Height))
                : 0;
}

std::int32_t TPdfDevice::TextWidthUnopened(const std::string& text) const {
  return Canvas ? std::int32_t(std::lround(
                      page::MeasureText(page::SpecOf(Canvas->Font(), kPdfDpi), text).Width()))
                : 0;
}

std::int32_t TPdfDevice::TextWidthBound(const std::string& text) const {
  return box_.Opened() ? SyncFont().TextWidthBound(text) : -1;
}

}  // namespace qy
