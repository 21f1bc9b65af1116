/*
 * Carries out the program's requests for user interaction with Qt widgets. The message box and the
 * choosers run modally and turn their outcome into a plain value, where a dismissed chooser gives
 * nullopt or an empty list. Timers and progress windows outlive the call and belong to the caller
 * through the returned pointer. A progress window only reports the cancel button, the close box,
 * minimizing and the tray double click through callbacks, and leaves the reaction to whoever set
 * them; it closes for good through Destroy.
 */
#include "lib/gui/qt_ui_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>

#include "lib/gui/dialogs.h"
#include "lib/gui/folder_dialog.h"
#include "lib/gui/window_place.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {

namespace {
// The icon is one value held in the masked bits, not a bit of its own, so the masked value is
// compared whole.
QMessageBox::Icon IconOf(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Falls back on a standard icon of the style, so the progress window and the tray have a picture
// even when the program set none.
QIcon ApplicationIcon() {
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
  return icon;
}
}  // namespace

QtUIService::QtUIService() {
  if (LanguageLibraryBound()) SetLanguage(LangStr(Msg::LanguageCode));
}

QtUIService::~QtUIService() = default;

void QtUIService::SetLanguage(const std::string& code) {
  // The translator leaves the application's list when destroyed.
  qtTexts_.reset();
  // An empty code stops here with the former translator already gone, which puts Qt's texts back
  // to their built-in wording.
  if (code.empty() || !QCoreApplication::instance()) return;
  auto texts = std::make_unique<QTranslator>();
  // "qt_<code>" gathers Qt's modules (base, multimedia...) of the language.
  if (!texts->load(QLocale(Q(code)), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  // Qt keeps just the pointer, so qtTexts_ must hold the translator for as long as it is
  // installed. Moving the unique_ptr leaves the object at the same address.
  QCoreApplication::installTranslator(texts.get());
  qtTexts_ = std::move(texts);
}

// Each box comes above the window it belongs to, centred over it.
int QtUIService::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
  QWidget* owner = DialogOwner();
  QMessageBox box(IconOf(flags), Q(caption), Q(text), QMessageBox::NoButton, owner);
  StayAboveOwner(box, owner);
  switch (flags & MB_BUTTONMASK) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      // With this flag, pressing Enter at once answers No.
      if (flags & MB_DEFBUTTON2) box.setDefaultButton(QMessageBox::No);
      break;
    case MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // Escape and the close box count as Qt's escape button: Cancel where there is one, No in a
  // Yes/No box, and Ok when it is the sole button.
  switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
  }
}

bool QtUIService::ConfirmDontAskAgain(DontAskAgainBox& box) {
  QWidget* owner = DialogOwner();
  TDontAskAgainDialog dialog(box, owner);
  StayAboveOwner(dialog, owner);
  const bool yes = dialog.exec() == QDialog::Accepted;
  // Read whatever the answer was, so a tick is kept even when the user declines.
  box.dontAsk = dialog.CheckBox()->isChecked();
  return yes;
}

std::optional<std::string> QtUIService::EnterValue(const EnterValueBox& box) {
  QWidget* owner = DialogOwner();
  TEnterValueDialog dialog(box, owner);
  StayAboveOwner(dialog, owner);
  // nullopt means cancelled; an accepted empty text comes back as an empty string.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Value().toStdString();
}

std::optional<std::string> QtUIService::SelectFolder(const std::string& caption,
                                                     const std::string& start) {
  TQyFolderDialog dialog;
  dialog.Title = caption;
  dialog.SetDirectory(start);
  // An accepted dialog without a folder counts as cancelled, so a returned path is not empty.
  if (!dialog.Execute() || dialog.Directory().empty()) return std::nullopt;
  return dialog.Directory();
}

namespace {
// "Workbooks|*.xls;*.xlsx" as Qt writes it: "Workbooks (*.xls *.xlsx)".
QString QtFileFilterOf(const std::string& filter) {
  QStringList entries;
  for (const FileFilterEntry& e : SplitFileFilter(filter)) {
    QStringList patterns;
    for (const std::string& p : e.patterns) patterns << Q(p);
    entries << Q(e.description) + " (" + patterns.join(' ') + ")";
  }
  // Qt parts the entries with two semicolons, as in "Workbooks (*.xls *.xlsx);;Text (*.txt)".
  return entries.join(";;");
}
}  // namespace

// When saving, the chooser does not ask before an existing file is picked, so the name returned
// may be that of a file already there.
std::optional<std::string> QtUIService::SelectFile(const OpenFileBox& box) {
  const QString file =
      box.save ? QFileDialog::getSaveFileName(QApplication::activeWindow(), Q(box.caption),
                                              Q(box.fileName), QtFileFilterOf(box.filter), nullptr,
                                              QFileDialog::DontConfirmOverwrite)
               : QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(box.caption),
                                              Q(box.fileName), QtFileFilterOf(box.filter));
  if (file.isEmpty()) return std::nullopt;
  return file.toStdString();
}

std::vector<std::string> QtUIService::SelectFiles(const OpenFileBox& box) {
  std::vector<std::string> files;
  for (const QString& file :
       QFileDialog::getOpenFileNames(QApplication::activeWindow(), Q(box.caption), Q(box.fileName),
                                     QtFileFilterOf(box.filter)))
    files.push_back(file.toStdString());
  // Empty when the user cancelled.
  return files;
}

// Handlers of waiting events run inside this call, so the caller's own code can be entered again
// before it returns.
void QtUIService::ProcessPendingMessages() { QApplication::processEvents(); }

namespace {

// A QTimer of the interface thread; the tick may destroy it.
class QtUITimer : public UITimer {
 public:
  QtUITimer(int intervalMs, std::function<void()> onTick) {
    timer_.setInterval(intervalMs);
    // The connection owns the callback and ends with timer_. Qt holds on to the running slot
    // during the call, which is what lets a tick destroy this object.
    QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(onTick)] { tick(); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace

std::unique_ptr<UITimer> QtUIService::StartTimer(int intervalMs, std::function<void()> onTick) {
  // The timer is already running when returned, and repeats until the caller drops the pointer.
  return std::make_unique<QtUITimer>(intervalMs, std::move(onTick));
}

std::unique_ptr<ProgressView> QtUIService::CreateProgressView() {
  return std::make_unique<TProgressMessageForm>();
}

void QtUIService::SetScreenCursor(TCursor cursor) {
  UIService::SetScreenCursor(cursor);
  // The screen cursor is one value, not Qt's stack of override cursors.
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // At most one override is left after this. Two calls with crHourGlass followed by one with
  // crDefault therefore bring back the widgets' own cursors.
  switch (cursor) {
    case crHourGlass: QApplication::setOverrideCursor(Qt::WaitCursor); break;
    case crSQLWait: QApplication::setOverrideCursor(Qt::BusyCursor); break;
    case crDefault: break;
  }
}

void QtUIService::SetClipboardText(const std::string& text) {
  QApplication::clipboard()->setText(Q(text));
}

std::string QtUIService::ClipboardText() { return QApplication::clipboard()->text().toStdString(); }

TProgressMessageForm::TProgressMessageForm()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint) {
  setFixedSize(348, 68);
  imIcon = new QLabel(this);
  imIcon->setGeometry(8, 8, 32, 32);
  imIcon->setPixmap(ApplicationIcon().pixmap(32, 32));
  laMsg = new QLabel(this);
  laMsg->setGeometry(57, 8, 192, 52);
  laMsg->setWordWrap(true);
  laMsg->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QFont font = laMsg->font();
  font.setPixelSize(12);
  laMsg->setFont(font);
  btCancel = new QPushButton(this);
  btCancel->setGeometry(258, 8, 80, 24);
  // The callback is looked up at each click, so it can be set or replaced after construction.
  QObject::connect(btCancel, &QPushButton::clicked, [this] {
    if (onCancelClicked) onCancelClicked();
  });
}

TProgressMessageForm::~TProgressMessageForm() { RemoveTrayIcon(); }

void TProgressMessageForm::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }
void TProgressMessageForm::SetCancelText(const std::string& text) { btCancel->setText(Q(text)); }

// The children keep their fixed places: the text ends at 57 + 192 = 249 and the button at 258 + 80
// = 338. A window without the button can thus be narrower, while one with it needs more than 338.
void TProgressMessageForm::SetCanCancel(bool canCancel, int width) {
  btCancel->setVisible(canCancel);
  setFixedWidth(width);
}

void TProgressMessageForm::SetLabel(const std::string& text) { laMsg->setText(Q(text)); }

void TProgressMessageForm::ShowNormal() {
  showNormal();
  raise();
}

void TProgressMessageForm::Hide() { QWidget::hide(); }

// The first call creates the icon and later ones just change its tip. The object is made even
// where the desktop has no tray, so the tip can be set in either case.
void TProgressMessageForm::SetTrayIcon(const std::string& tip) {
  if (!tray_) {
    tray_ = new QSystemTrayIcon(ApplicationIcon(), this);
    QObject::connect(tray_, &QSystemTrayIcon::activated, [this](auto reason) {
      if (reason == QSystemTrayIcon::DoubleClick && onTrayDoubleClick) onTrayDoubleClick();
    });
    if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
  }
  tray_->setToolTip(Q(tip));
}

void TProgressMessageForm::RemoveTrayIcon() {
  delete tray_;
  // Cleared so that a second removal does nothing and a later SetTrayIcon makes a new icon.
  tray_ = nullptr;
}

void TProgressMessageForm::Destroy() {
  // Must be set before close(), or closeEvent would refuse and report a request of the user
  // instead. The window is closed here, while the object stays with its owner.
  closing_ = true;
  RemoveTrayIcon();
  close();
}

void TProgressMessageForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close box sends the window to the tray instead.
  event->ignore();
  // Without a callback the close box has no effect.
  if (onCloseRequested) onCloseRequested();
}

void TProgressMessageForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && onMinimized) {
    // The minimized state is taken back before the callback, which can then hide the window
    // without its coming back minimized. This sends another state change, but isMinimized() is
    // false by then, so the callback is not called twice. With no callback set the window
    // minimizes as usual.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    onMinimized();
  }
}

}  // namespace qy
