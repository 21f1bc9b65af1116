// The preview window's commands that run its report again: the search
// buttons, the report-language button and menu, the previous-report menus
// of a linked-report chain and the print button. The work is done by
// viewer/preview_commands.h on the device the window shows.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {

namespace {

// The root report's preview device: the one whose follower opened the
// first linked report.
TPreviewDevice* RootDeviceOf(TPreviewDevice& device) {
  // A report without a root report is its own root, so its device is returned as it stands.
  // Otherwise the cast gives null when the root's current device is not a preview device; both
  // callers take that null to mean there is no chain to show or close.
  TQuillory* root = device.Report().RootReport();
  if (!root) return &device;
  return dynamic_cast<TPreviewDevice*>(root->CurrentDevice());
}

}  // namespace

// The toolbar buttons must exist before this runs, since it hangs menus on them and connects their
// clicks. The two previous-report menus are only created here; UpdateHyperlinkList attaches them
// once a chain exists.
void TPreviewForm::BuildCommands() {
  popLang = new QMenu(this);
  popLang->setObjectName("popLang");
  puPreviousReports = new QMenu(this);
  puPreviousReports->setObjectName("puPreviousReports");
  puFirstPagePreviousReports = new QMenu(this);
  puFirstPagePreviousReports->setObjectName("puFirstPagePreviousReports");
  btLanguage->setMenu(popLang);
  btLanguage->setPopupMode(QToolButton::MenuButtonPopup);
  FitMenuButton(btLanguage);
  connect(btSearch, &QToolButton::clicked, this, [this] { SearchClicked(); });
  connect(btSearchNext, &QToolButton::clicked, this, [this] { SearchNextClicked(); });
  // The button's own click picks the report's default language, while its arrow opens popLang for
  // the others. With no loaded report nothing happens, and LanguageChosen ignores an empty
  // default.
  connect(btLanguage, &QToolButton::clicked, this, [this] {
    if (TPreviewDevice* device = source_->PreviewDevice())
      if (TDeviceReport* report = device->LoadedReport)
        LanguageChosen(report->ReportSettings.DefaultLanguage);
  });
  connect(btPrint, &QToolButton::clicked, this, [this] { PrintClicked(); });
  connect(btPrintToFile, &QToolButton::clicked, this, [this] { VisualExportClicked(false); });
  connect(btSend, &QToolButton::clicked, this, [this] { VisualExportClicked(true); });
}

// May be called again with another list: the menu is made once and refilled, and the button's
// click is rewired to the new first item.
void TPreviewForm::SetSaveDataItems(const std::vector<std::pair<std::string, std::string>>& items,
                                    std::function<void(const std::string& item)> run) {
  if (!popSaveData) {
    popSaveData = new QMenu(this);
    popSaveData->setObjectName("popSaveData");
    btSaveData->setMenu(popSaveData);
    btSaveData->setPopupMode(QToolButton::MenuButtonPopup);
    FitMenuButton(btSaveData);
  }
  popSaveData->clear();
  // Drops the button's earlier connections to this form. Without it, a second call would leave the
  // old first item connected, and one click would run both. Any other slot of this form connected
  // to this button is dropped too.
  btSaveData->disconnect(this);
  // Holds its own copy of run, as the connected lambdas outlive this call. Standard exceptions are
  // reported here because they must not pass through Qt's event handling.
  const auto runItem = [this, run](const std::string& name) {
    try {
      run(name);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  };
  for (const auto& [name, caption] : items) {
    QAction* item = popSaveData->addAction(QString::fromStdString(caption));
    item->setObjectName(QString::fromStdString(name));
    connect(item, &QAction::triggered, this, [runItem, name] { runItem(name); });
  }
  if (!items.empty())
    connect(btSaveData, &QToolButton::clicked, this,
            [runItem, first = items.front().first] { runItem(first); });
  SetButtonVisible(btSaveData, !items.empty());
}

void TPreviewForm::ShowCommandButtons() {
  const bool device = source_->PreviewDevice() != nullptr;
  for (QToolButton* button : {btSearch, btSearchNext, btPrint}) SetButtonVisible(button, device);
  // Export and send ask their format in the program's dialog: shown when
  // the program has one.
  TPreviewDevice* shown = source_->PreviewDevice();
  // The null test comes first, so a source without a preview device hides both buttons.
  const bool exports = shown && shown->Report().VisualExportDialog != nullptr;
  for (QToolButton* button : {btPrintToFile, btSend}) SetButtonVisible(button, exports);
}

void TPreviewForm::SearchClicked() {
  TPreviewDevice* device = source_->PreviewDevice();
  if (!device) return;
  // A checkable button toggles before it sends clicked, so unchecked here means the user has just
  // switched the search off.
  if (!btSearch->isChecked()) {
    preview::EndSearch(*device);
    RefreshDisplay();
    return;
  }
  CloseInspectionMode();
  CloseRetouchMode(true);
  const std::string value =
      EnterValue(LangStr(Msg::SearchCaption), LangStr(Msg::SearchPrompt), "", 340);
  // The click has already checked the button, so it is released by hand when no search starts.
  if (value.empty()) {
    btSearch->setChecked(false);
    return;
  }
  DisableToolbar();
  if (!preview::StartSearch(*device, value)) btSearch->setChecked(false);
  UpdatePaintBoxBounds(false);
  RefreshDisplay();
}

void TPreviewForm::SearchNextClicked() {
  TPreviewDevice* device = source_->PreviewDevice();
  if (!device || !btSearch->isChecked()) return;
  DisableToolbar();
  // Once released, further clicks on this button return early until btSearch starts a new search.
  if (!preview::SearchNext(*device)) btSearch->setChecked(false);
  RefreshDisplay();
}

// Rebuilds the menu only when a text made of the codes and the current language differs from the
// last one. Codes en and de with de current give "en;de;|de"; switching to en gives "en;de;|en",
// so the check mark moves by a rebuild.
void TPreviewForm::RefreshLanguages() {
  TPreviewDevice* device = source_->PreviewDevice();
  const TLangManager* languages = device ? &device->Report().Languages : nullptr;
  std::string text;
  if (languages)
    for (const std::string& code : languages->Codes) text += code + ";";
  if (languages) text += "|" + device->Report().ReportLanguage();
  if (text == languagesText_) return;
  languagesText_ = text;
  popLang->clear();
  // A choice needs at least two languages, so with one the button stays hidden although its menu
  // is filled.
  SetButtonVisible(btLanguage, languages && languages->Codes.size() >= 2);
  if (!languages) return;
  // The group is exclusive, so checking one language unchecks the one before.
  auto* group = new QActionGroup(popLang);
  for (const std::string& code : languages->Codes) {
    QAction* item =
        popLang->addAction(QString::fromStdString(StandardLanguageDescription(code, false)));
    item->setObjectName(QString::fromStdString("popLang_" + code));
    item->setCheckable(true);
    item->setActionGroup(group);
    item->setChecked(code == device->Report().ReportLanguage());
    connect(item, &QAction::triggered, this, [this, code] { LanguageChosen(code); });
  }
}

// When the change throws, the error is reported and the title and display are still refreshed, so
// the window shows whatever state the device was left in.
void TPreviewForm::LanguageChosen(const std::string& code) {
  TPreviewDevice* device = source_->PreviewDevice();
  if (!device || code.empty()) return;
  if (AreaSet* areas = source_->Areas()) areas->HideInspection();
  try {
    preview::ChangeReportLanguage(device->Report(), *device, code);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  setWindowTitle(QString::fromStdString(source_->Title()));
  RefreshDisplay();
}

// Group 0 serves btPrevious and group 1 btFirst. An empty chain takes the menu off again and
// returns the button to a plain one, which is why the width is fitted after both settings in
// either case.
void TPreviewForm::UpdateHyperlinkList(QMenu* menu, int group) {
  menu->clear();
  TPreviewDevice* device = source_->PreviewDevice();
  TPreviewDevice* root = device ? RootDeviceOf(*device) : nullptr;
  const std::vector<TQuillory*> chain =
      root ? preview::LinkedReportChain(*root) : std::vector<TQuillory*>{};
  // The first and previous buttons carry the menus while a linked report
  // shows.
  QToolButton* button = group == 0 ? btPrevious : btFirst;
  button->setMenu(chain.empty() ? nullptr : menu);
  button->setPopupMode(chain.empty() ? QToolButton::DelayedPopup : QToolButton::MenuButtonPopup);
  FitMenuButton(button);
  if (chain.empty()) return;
  // On page 1 the button goes back to the previous report.
  button->setEnabled(true);
  std::vector<std::string> titles;
  // A chain with entries is only obtained through a root device, so root is not null from here on.
  for (TQuillory* linked : chain) titles.push_back(linked->GetTitle());
  for (const preview::PreviousReportItem& entry :
       preview::PreviousReportItems(titles, root->Report().GetTitle())) {
    QAction* item = menu->addAction(QString::fromStdString(entry.Caption));
    item->setData(entry.Tag);
    // Copied because entry refers into a list that ends with the loop, while the connected lambda
    // stays with the menu item.
    const int tag = entry.Tag;
    connect(item, &QAction::triggered, this,
            [this, tag, group] { PreviousReportChosen(tag, group); });
  }
}

// The root is looked up at the click instead of being kept in the menu item, so no device pointer
// can go stale there. The tag tells CloseLinkedReports how far back to go.
void TPreviewForm::PreviousReportChosen(int tag, int group) {
  TPreviewDevice* device = source_->PreviewDevice();
  TPreviewDevice* root = device ? RootDeviceOf(*device) : nullptr;
  if (!root) return;
  if (AreaSet* areas = source_->Areas()) areas->HideInspection();
  DisableToolbar();
  CloseRetouchMode(false);
  preview::CloseLinkedReports(*root, tag);
  // Group 0 leaves the page as it is. The page and title go through source_ after the linked
  // reports are closed, not through the device read earlier.
  if (group == 1) source_->ShowPage(1);
  setWindowTitle(QString::fromStdString(source_->Title()));
  RefreshDisplay();
}

// Retouch mode is left before the page changes, and the report is then run to the printer channel.
void TPreviewForm::PrintClicked() {
  TPreviewDevice* device = source_->PreviewDevice();
  if (!device) return;
  CloseRetouchMode(true);
  source_->ShowPage(1);
  DisableToolbar();
  preview::RunToChannel(device->Report(), *device, chPrinter);
  RefreshDisplay();
}

// Unlike printing, this does not go to page 1 first; send only passes on which of the two buttons
// was clicked.
void TPreviewForm::VisualExportClicked(bool send) {
  TPreviewDevice* device = source_->PreviewDevice();
  if (!device) return;
  CloseRetouchMode(true);
  DisableToolbar();
  preview::VisualExport(device->Report(), *device, send);
  RefreshDisplay();
}

}  // namespace qy
