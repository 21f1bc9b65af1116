/*
 * Records each page into recording_ and moves it to the picture behind metafile_ at Close, so that
 * picture gets its records when the page is complete. A non-null Canvas marks an open page, and
 * Open does nothing while there is one. The low-quality painter puts a second recording in front,
 * which its Close renders to pixels and draws as one bitmap on the first before the base Close
 * runs.
 */
#include "output/painter/metafile_painter.h"

#include <exception>

#include "lib/messages.h"
#include "output/page/cairo_render.h"

namespace qy {

TMetafilePainter::TMetafilePainter(const std::vector<std::string>* params,
                                   std::int32_t screenPixelsPerInch)
    : TPainter(params) {
  PixelsPerInchX = PixelsPerInchY = screenPixelsPerInch;
}

// A page still open is closed: its picture goes to the metafile, which a
// caller that handed it over keeps.
TMetafilePainter::~TMetafilePainter() {
  try {
    // Writes through metafile_, so a caller's picture has to outlive a painter whose page is still
    // open.
    if (Active()) TMetafilePainter::Close(false);
  } catch (const std::exception&) {  // nothing may leave a destructor; the page is lost
  }
}

void TMetafilePainter::Open(const std::string& title) {
  if (Active()) return;
  TPainter::Open(title);
  if (!metafile_) {
    owned_ = std::make_unique<page::PageDisplayList>();
    metafile_ = owned_.get();
  }
  metafile_->Width = PPrintableWidth();
  metafile_->Height = PPrintableHeight();
  recording_ = page::PageDisplayList{
      PPrintableWidth(), PPrintableHeight(), PixelsPerInchX, PixelsPerInchY, {}};
  recordingCanvas_ = std::make_unique<page::DisplayListCanvas>(recording_);
  Canvas = recordingCanvas_.get();
}

void TMetafilePainter::Close(bool) {
  if (!recordingCanvas_) return;
  try {
    // The canvas goes first, as it draws into recording_, which is moved away next.
    recordingCanvas_.reset();
    Canvas = nullptr;
    *metafile_ = std::move(recording_);
    recording_ = {};
  } catch (const std::exception&) {
    RaiseError(Msg::InternalError, "TMetafilePainter.Close");
  }
}

void TMetafilePainter::NewPage() {
  Close(true);
  Open({});
}

void TMetafilePainter::ChangeSettings(std::int32_t paperSize, std::int32_t paperWidth,
                                      std::int32_t paperHeight, std::int32_t paperSliceCount,
                                      TPrinterOrientation orientation, std::int32_t, bool,
                                      bool startNewPage) {
  // Closed before the dimensions change, so the finished page keeps the size it was drawn for.
  Close(true);
  SetDimensions(paperSize, paperWidth, paperHeight, paperSliceCount, orientation);
  if (startNewPage) Open({});
}

void TMetafilePainter::SetMetaFile(page::PageDisplayList* metafile) {
  // An open page is closed into the painter's own picture, which is then destroyed; pointers got
  // from Metafile end with it.
  if (owned_) {
    Close(true);
    owned_.reset();
  }
  metafile_ = metafile;
}

TLowQualityMetafilePainter::~TLowQualityMetafilePainter() {
  try {
    if (Active()) TLowQualityMetafilePainter::Close(false);
  } catch (const std::exception&) {  // nothing may leave a destructor; the page is lost
  }
  pageBitmap_.reset();
  // Still set when Close failed before handing over the bitmap; the base destructor then finds a
  // live canvas and closes the outer page.
  if (metafileCanvas_) Canvas = metafileCanvas_;
}

void TLowQualityMetafilePainter::Open(const std::string& title) {
  // Needed besides the base's own test: going on would store the bitmap canvas in metafileCanvas_.
  if (Active()) return;
  TMetafilePainter::Open(title);
  metafileCanvas_ = Canvas;
  bitmapPage_ = page::PageDisplayList{
      PPrintableWidth(), PPrintableHeight(), PixelsPerInchX, PixelsPerInchY, {}};
  pageBitmap_ = std::make_unique<page::DisplayListCanvas>(bitmapPage_);
  Canvas = pageBitmap_.get();
}

void TLowQualityMetafilePainter::Close(bool commit) {
  if (Active() && pageBitmap_) {
    auto bitmap = std::make_shared<const Picture>(page::RenderPageToPicture(bitmapPage_));
    Canvas = metafileCanvas_;
    metafileCanvas_->StretchDraw({0, 0, bitmap->Width(), bitmap->Height()}, bitmap);
    pageBitmap_.reset();
    bitmapPage_ = {};
    metafileCanvas_ = nullptr;
  }
  TMetafilePainter::Close(commit);
}

}  // namespace qy
