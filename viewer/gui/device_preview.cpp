#include "viewer/gui/device_preview.h"

#include <QCursor>
#include <QGuiApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <optional>
#if defined(LUMI_HAVE_XCB) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include "env/gui/view_bubble_form.h"
#include "lib/messages.h"
#include "report/model/document.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

// The size of the X window of that id; none when the X server knows no
// such window. Qt makes a foreign window of any id under xcb without asking
// the server, and does not learn its size, so the server is asked here; on
// the other platforms fromWinId already fails for a bad id.
std::optional<QSize> ExternalWindowSize(WId id) {
#if defined(LUMI_HAVE_XCB) && QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return QSize();
  xcb_connection_t* connection = x11->connection();
  xcb_generic_error_t* error = nullptr;
  xcb_get_geometry_reply_t* reply =
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_drawable_t(id)), &error);
  std::free(error);
  if (!reply) return std::nullopt;
  const QSize size(reply->width, reply->height);
  std::free(reply);
  error = nullptr;
  // A pixmap has a geometry too; only a window has attributes.
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, xcb_window_t(id)), &error);
  std::free(error);
  if (!attributes) return std::nullopt;
  std::free(attributes);
  return size;
#else
  (void)id;
  return QSize();
#endif
}

}  // namespace

void TDevicePreviewSource::ShowPage(std::int32_t n) { device_.SetPreviewPageNumber(n); }

std::vector<PreviewLinkText> TDevicePreviewSource::LinkTexts() const {
  std::vector<PreviewLinkText> texts;
  for (const TLinkPaint& paint : device_.LinkTexts())
    texts.push_back({paint.Text, paint.Origin, paint.Clip, paint.Font, paint.DottedUnderline});
  return texts;
}

int TDevicePreviewSource::RetouchLevel() const {
  const TDocument* document = device_.ReportDocument();
  return document && document->Retouches == rtNone ? 0 : 3;
}

std::string TDevicePreviewSource::ReportName() const { return device_.Report().ReportName(); }

std::string TDevicePreviewSource::Title() const {
  const std::string title = device_.Report().GetTitle();
  return title.empty() ? device_.Report().ReportName() : title;
}

TPreviewDeviceWindow::TPreviewDeviceWindow(TPreviewDevice& device,
                                           std::function<void(TPreviewForm&)> place,
                                           std::uint8_t rights) {
  source_ = std::make_unique<TDevicePreviewSource>(device);
  const std::uintptr_t external = device.Report().PreviewWindow();
  QWindow* host = nullptr;
  std::optional<QSize> externalSize;
  if (!place && external != 0) {
    externalSize = ExternalWindowSize(WId(external));
    if (externalSize) host = QWindow::fromWinId(WId(external));
    if (!host) {
      char id[32];
      std::snprintf(id, sizeof id, "0x%jx", std::uintmax_t(external));
      RaiseError(Msg::InvalidExternalWindow, id);
    }
  }
  form_ = new TPreviewForm(*source_, rights);
  form_->setAttribute(Qt::WA_DeleteOnClose);
  // A view link's rows in a balloon at the mouse.
  device.Links().Hooks().ShowViewBubble = [](TMetaView& view, const std::string& value) {
    ShowViewBubble(view, value, nullptr, QRect(QCursor::pos(), QSize(0, 0)));
  };
  // The user closed the window: its device closes (the report's OnEnd
  // runs), then the window says it is gone and the run ends.
  form_->OnClosed = [this] {
    if (closed_) return;
    closed_ = true;
    if (source_) {
      TPreviewDevice& device = source_->Device();
      form_->SetSource(empty_);
      device.CloseDevice(true);
    }
  };
  if (place) {
    place(*form_);
  } else if (host) {
    // Inside the other program's window, filling it.
    form_->setWindowFlags(Qt::FramelessWindowHint);
    form_->winId();
    form_->windowHandle()->setParent(host);
    form_->setGeometry(QRect(QPoint(0, 0), externalSize->isEmpty() ? host->size() : *externalSize));
  } else if (device.Report().ModalPreview) {
    // A window of its own: modal, without holding up the run, which lasts
    // until the window closes.
    form_->setWindowModality(Qt::ApplicationModal);
  }
}

TPreviewDeviceWindow::~TPreviewDeviceWindow() {
  if (source_ && source_->Device().Window() == this) source_->Device().SetWindow(nullptr);
  if (!form_.isNull()) {
    form_->OnClosed = nullptr;
    form_->SetSource(empty_);
    delete form_.data();
  }
}

TPreviewDevice* TPreviewDeviceWindow::Device() const {
  return source_ ? &source_->Device() : nullptr;
}

void TPreviewDeviceWindow::SetDevice(TPreviewDevice* device) {
  if (source_ && device == &source_->Device()) return;
  if (!device) {
    if (!form_.isNull()) form_->SetSource(empty_);
    source_.reset();
    return;
  }
  source_ = std::make_unique<TDevicePreviewSource>(*device);
  if (!form_.isNull()) form_->SetSource(*source_);
}

TPreviewBox TPreviewDeviceWindow::ViewBox() const {
  TPreviewBox box;
  if (!form_.isNull()) {
    box.Width = form_->pnReportViewer->width();
    box.Height = form_->pnReportViewer->height();
  }
  return box;
}

void TPreviewDeviceWindow::ShowPreview() {
  if (!form_.isNull()) form_->StartDisplay();
}

void TPreviewDeviceWindow::DisplayFirstPage() {
  if (!form_.isNull()) form_->PrepareDisplay(1);
}

void TPreviewDeviceWindow::Redisplay() {
  if (!form_.isNull()) form_->RefreshDisplay();
}

void TPreviewDeviceWindow::ResetWindow() {
  if (!form_.isNull()) form_->ResetWindow();
}

void TPreviewDeviceWindow::ClosePreview() {
  if (form_.isNull()) return;
  // A form in a document window (on one of its tabs) closes with it.
  for (QWidget* frame = form_->parentWidget(); frame; frame = frame->parentWidget())
    if (frame->inherits("QMdiSubWindow")) {
      frame->close();
      return;
    }
  form_->close();
}

TPreviewWindowFactory PreviewWindowFactory(std::function<void(TPreviewForm&)> place,
                                           std::uint8_t rights) {
  // The device keeps its window until it closes, which may come after the
  // form is gone (the run's end polls the window): the windows stay with
  // the factory, a few bytes each once their form is closed.
  auto windows = std::make_shared<std::vector<std::unique_ptr<TPreviewDeviceWindow>>>();
  return [place, rights, windows](TPreviewDevice& device) -> TPreviewWindow* {
    windows->push_back(std::make_unique<TPreviewDeviceWindow>(device, place, rights));
    return windows->back().get();
  };
}

}  // namespace qy
