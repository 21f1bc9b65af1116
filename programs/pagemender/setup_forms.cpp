/*
 * Builds the two installation dialogs and turns their fields into jobs that the workstation and
 * site rules carry out. In both, OK and Cancel lead to an overridden done, which asks, checks and
 * runs the work before it lets the dialog close; a failure is shown and leaves the dialog open for
 * another try. Progress and the hourglass are shown while a job runs on the same thread. In the
 * finalisation dialog, placeholders, edits and job values are matched by index, so their order
 * must stay the same.
 */
#include "programs/pagemender/setup_forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <utility>

#include "lib/QyLib.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/msgbox.h"
#include "lib/progress.h"
#include "platform/ui_service.h"
#include "programs/pagemender/workstation_setup.h"

namespace qy {

namespace {

// The hourglass while an installation works, the normal cursor after it.
struct THourGlass {
  // The cursor is tied to the scope, so it is restored when an installation throws as well.
  // Copying is ruled out because a second destructor would restore it twice.
  THourGlass() { UI().SaveCursorAndShow(crHourGlass); }
  ~THourGlass() { UI().RestoreSavedCursor(); }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;
};

// Message texts mark a line break with two bars: "First||Second" becomes two lines in a label.
QString LinesOf(std::uint16_t number) {
  QString text = Q(LangStr(number));
  return text.replace("||", "\n");
}

QLabel* WrappingLabel(QWidget* parent, const char* name) {
  auto* label = Named<QLabel>(parent, name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

// ----- The workstation installation

TDlgLocalInstallForm::TDlgLocalInstallForm(std::string suite, std::string versionText,
                                           QWidget* parent)
    : QDialog(parent), suite_(std::move(suite)), versionText_(std::move(versionText)) {
  setObjectName("DlgLocalInstallForm");
  SetTextNumber(this, Msg::LocalInstallCaption);
  setFixedSize(560, 236);
  gbLumidesk = Named<QGroupBox>(this, "gbLumidesk", Msg::LocalInstallGroup);
  gbLumidesk->setGeometry(8, 8, 544, 180);
  rbRemote = Named<QRadioButton>(gbLumidesk, "rbRemote", Msg::LocalInstallRemote);
  rbRemote->setGeometry(12, 24, 524, 22);
  rbLocal = Named<QRadioButton>(gbLumidesk, "rbLocal", Msg::LocalInstallLocal);
  rbLocal->setGeometry(12, 50, 524, 22);
  Label2 = WrappingLabel(gbLumidesk, "Label2");
  SetTextNumber(Label2, Msg::LocalInstallLocalNote);
  Label2->setGeometry(32, 72, 504, 18);
  pnLocalPath = Named<QWidget>(gbLumidesk, "pnLocalPath");
  pnLocalPath->setGeometry(12, 100, 524, 72);
  Label1 = WrappingLabel(pnLocalPath, "Label1");
  SetTextNumber(Label1, Msg::LocalInstallFolderLabel);
  Label1->setGeometry(0, 4, 524, 18);
  eLocalPath = Named<QLineEdit>(pnLocalPath, "eLocalPath");
  eLocalPath->setGeometry(0, 28, 424, 24);
  eLocalPath->setMaxLength(255);
  btBrowse = Named<QPushButton>(pnLocalPath, "btBrowse", Msg::BrowseButton);
  btBrowse->setGeometry(432, 27, 92, 26);
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setGeometry(368, 200, 88, 28);
  btOk->setDefault(true);
  btOk->setEnabled(false);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btCancel->setGeometry(464, 200, 88, 28);
  TranslateForm(this);
  connect(rbRemote, &QRadioButton::toggled, this, [this] { ChoiceChange(); });
  connect(rbLocal, &QRadioButton::toggled, this, [this] { ChoiceChange(); });
  connect(eLocalPath, &QLineEdit::textChanged, this, [this] { eLocalPathChange(); });
  // A cancelled choice leaves the text alone. A chosen folder goes in through setText, so it
  // passes the same check as typed text.
  connect(btBrowse, &QPushButton::clicked, this, [this] {
    if (const auto folder =
            UI().SelectFolder(Label1->text().toStdString(), eLocalPath->text().toStdString()))
      eLocalPath->setText(Q(*folder));
  });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The signals are connected by now, so this already runs ChoiceChange when the button turns on;
  // the explicit call makes the first state certain.
  rbRemote->setChecked(true);
  ChoiceChange();
}

// The remote choice needs no folder, so OK is free at once. The local choice leaves OK to the
// check of the folder, which also runs for text entered before the switch.
void TDlgLocalInstallForm::ChoiceChange() {
  pnLocalPath->setVisible(rbLocal->isChecked());
  if (rbLocal->isChecked()) eLocalPathChange();
  else btOk->setEnabled(true);
}

// Runs at each change of the text. OK gets its new state before the message opens, so the button
// is already right behind the box.
void TDlgLocalInstallForm::eLocalPathChange() {
  const pagemender::TLocalFolderCheck check =
      pagemender::CheckLocalFolder(eLocalPath->text().toStdString());
  btOk->setEnabled(check.OkEnabled);
  if (check.Network) MsgError(Msg::LocalInstallNotLocalFolder);
}

// QDialog's accept and reject both end here, as do Escape and the close button. Declining the
// question closes the dialog as rejected with nothing installed; a failed installation calls no
// base done, which keeps the dialog open.
void TDlgLocalInstallForm::done(int result) {
  if (result != Accepted) return QDialog::done(result);
  const bool local = rbLocal->isChecked();
  if (!MsgConfirmation(local ? Msg::LocalInstallConfirmLocal : Msg::LocalInstallConfirmRemote))
    return QDialog::done(Rejected);
  if (Install()) QDialog::done(Accepted);
}

bool TDlgLocalInstallForm::Install() {
  try {
    TProgressMessage* progress = MsgProgressOpen(Msg::LocalInstallInProgress);
    // Lives inside the try block, so the normal cursor is back before either the error or the
    // closing message is shown.
    THourGlass hourGlass;
    pagemender::TWorkstationJob job;
    job.Suite = suite_;
    job.Local = rbLocal->isChecked();
    job.LocalFolder = eLocalPath->text().toStdString();
    job.VersionText = versionText_;
    // The work blocks the event loop, so pending messages are processed at each step to let the
    // progress window repaint. The pointer is tested because there may be no progress window.
    job.Step = [progress](const std::string& step) {
      if (progress) progress->Display(LangStr(Msg::LocalInstallInProgress), step);
      UI().ProcessPendingMessages();
    };
    pagemender::RunWorkstationInstallation(job);
  } catch (const std::exception& e) {
    // The progress window is closed before the error is shown, since the exception skipped the
    // normal closing.
    MsgProgressCloseAll();
    UnRaiseError(e);
    return false;
  }
  MsgProgressCloseAll();
  installed_ = true;
  MsgInformation(Msg::LocalInstallDone);
  return true;
}

// ----- The site finalisation

TDlgAutoInstallForm::TDlgAutoInstallForm(std::string suite, const TConfig& store,
                                         std::string versionText, QWidget* parent)
    : QDialog(parent),
      suite_(std::move(suite)),
      versionText_(std::move(versionText)),
      store_(store) {
  setObjectName("DlgAutoInstallForm");
  SetTextNumber(this, Msg::AutoInstallCaption);
  constexpr int kWidth = 614, kReportsHeight = 92;
  laPrompt = WrappingLabel(this, "laPrompt");
  SetTextNumber(laPrompt, Msg::AutoInstallPrompt);
  laPrompt->setStyleSheet("color: navy");
  laPrompt->setGeometry(8, 8, kWidth - 16, 48);
  gbReportDir = Named<QGroupBox>(this, "gbReportDir", Msg::AutoInstallReportsGroup);
  gbReportDir->setGeometry(8, 60, kWidth - 16, kReportsHeight);
  laReportDir = WrappingLabel(gbReportDir, "laReportDir");
  laReportDir->setGeometry(12, 22, 570, 34);
  eReportDir = Named<QLineEdit>(gbReportDir, "eReportDir");
  eReportDir->setGeometry(12, 58, 480, 24);
  btReportDirBrowse = Named<QPushButton>(gbReportDir, "btReportDirBrowse", Msg::BrowseButton);
  btReportDirBrowse->setGeometry(500, 57, 86, 26);
  pnDataPaths = Named<QWidget>(this, "pnDataPaths");
  laDataPaths = WrappingLabel(pnDataPaths, "laDataPaths");
  laDataPaths->setGeometry(0, 0, kWidth - 16, pagemender::kDataPathsLabelHeight);
  sbDataPaths = Named<QScrollArea>(pnDataPaths, "sbDataPaths");
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  TranslateForm(this);
  // These two texts need LinesOf for their line breaks, so they are set directly, after the form
  // is translated.
  laReportDir->setText(LinesOf(Msg::AutoInstallReportsLabel));
  laDataPaths->setText(LinesOf(Msg::AutoInstallDataPathsLabel));

  // The order found here is kept throughout: panel i, DataEdits[i] and the job's value i all
  // belong to placeholder i.
  placeholders_ = pagemender::CollectDataPaths(store_, "DataConnectors");
  auto* box = new QWidget;
  // The box is 574 wide in a scroll area of 598, which leaves 24 for a vertical scroll bar. Its
  // height covers all panels, even those that have to be scrolled to.
  box->setFixedSize(kWidth - 40, pagemender::kPlaceholderPanelHeight * int(placeholders_.size()));
  for (std::size_t i = 0; i < placeholders_.size(); ++i)
    AddPlaceholderPanel(box, int(i), placeholders_[i]);
  sbDataPaths->setWidget(box);
  sbDataPaths->setFrameShape(QFrame::NoFrame);

  const std::string reports = WithEndSlash(suite_) + "Reports";
  eReportDir->setText(Q(reports));
  gbReportDir->setVisible(DirExists(reports));
  pnDataPaths->setVisible(!placeholders_.empty());
  // The dialog is not shown yet, so isVisible would be false for each child; isHidden tells what
  // was asked for by setVisible.
  const pagemender::TFinaliseLayout layout = pagemender::FinaliseLayout(
      !gbReportDir->isHidden(), kReportsHeight, int(placeholders_.size()));
  // The scroll box's client area shows up to four panels.
  sbDataPaths->setGeometry(0, pagemender::kDataPathsLabelHeight, kWidth - 16, layout.ScrollHeight);
  pnDataPaths->setGeometry(8, layout.PathsTop, kWidth - 16, layout.PathsHeight);
  setFixedSize(kWidth, layout.FormHeight);
  // The path panel ends 54 above the bottom edge and the buttons begin 36 above it, so 18 stay
  // free between them.
  btOk->setGeometry(kWidth - 200, layout.FormHeight - 36, 92, 28);
  btCancel->setGeometry(kWidth - 100, layout.FormHeight - 36, 92, 28);

  connect(btReportDirBrowse, &QPushButton::clicked, this, [this] { Browse(eReportDir, false); });
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Must be called in index order, because the edit is appended to DataEdits without its index.
// Panel 2 sits two panel heights down and its edit is named "eDataPath2".
void TDlgAutoInstallForm::AddPlaceholderPanel(QWidget* box, int index,
                                              const pagemender::TDataPathPlaceholder& p) {
  auto* panel = new QWidget(box);
  panel->setObjectName(QString("pnDataPath%1").arg(index));
  panel->setGeometry(0, index * pagemender::kPlaceholderPanelHeight, box->width(),
                     pagemender::kPlaceholderPanelHeight);
  auto* label = new QLabel(panel);
  label->setText(
      Q(LangStr(p.File ? Msg::AutoInstallDataFile : Msg::AutoInstallDataFolder) + " " + p.Label));
  label->setGeometry(16, 4, 345, 17);
  auto* edit = new QLineEdit(panel);
  edit->setObjectName(QString("eDataPath%1").arg(index));
  edit->setText(Q(p.Proposed));
  edit->setGeometry(16, 23, 345, 24);
  auto* button = new QPushButton(Q(LangStr(Msg::BrowseButton)), panel);
  button->setGeometry(375, 22, 86, 26);
  // Copied out of the placeholder, so the callbacks below hold no reference to it.
  const bool file = p.File;
  connect(button, &QPushButton::clicked, this, [this, edit, file] { Browse(edit, file); });
  // An existing folder or file typed becomes the form the whole site reads.
  connect(edit, &QLineEdit::textChanged, this, [edit, file](const QString& text) {
    const std::string shared = pagemender::SharedFormOfTypedPath(text.toStdString(), file);
    if (!shared.empty()) edit->setText(Q(shared));
  });
  DataEdits.push_back(edit);
}

// Cancelling keeps the old text. For a database path, setText also sets off the conversion to the
// shared form; the report folder's edit has no such handler and takes the choice as it is.
void TDlgAutoInstallForm::Browse(QLineEdit* edit, bool file) {
  std::optional<std::string> chosen;
  if (file) {
    OpenFileBox box;
    box.caption = LangStr(Msg::AutoInstallChooseFile);
    box.filter = LangStr(Msg::AnyFileFilter);
    box.fileName = edit->text().toStdString();
    chosen = UI().SelectFile(box);
  } else {
    chosen = UI().SelectFolder(LangStr(Msg::AutoInstallChooseFolder), edit->text().toStdString());
  }
  if (chosen) edit->setText(Q(*chosen));
}

// Takes a snapshot of the fields, while Store still points at the caller's configuration, which
// must outlive the dialog. The group is tested with isHidden because a muted run accepts the
// dialog without showing it, and isVisible would then lose the report folder.
pagemender::TFinaliseJob TDlgAutoInstallForm::Job() const {
  pagemender::TFinaliseJob job;
  job.Suite = suite_;
  job.Store = &store_;
  job.ReportsVisible = !gbReportDir->isHidden();
  job.ReportDir = eReportDir->text().toStdString();
  job.Placeholders = placeholders_;
  for (const QLineEdit* edit : DataEdits) job.Values.push_back(edit->text().toStdString());
  job.VersionText = versionText_;
  return job;
}

// False means that the user chose to go back; a refused folder or a wrong path raises an error
// instead, which done shows. A report folder agreed to is not made here but by the finalisation.
bool TDlgAutoInstallForm::CheckClose(const pagemender::TFinaliseJob& job) {
  if (job.ReportsVisible && !DirExists(job.ReportDir) &&
      !MsgConfirmation(Msg::CreateDirectoryQuestion, job.ReportDir))
    RaiseError(Msg::DirectoryNotFound, job.ReportDir);
  if (pagemender::CheckDataPaths(job) > 0 && !MsgWarning(Msg::AutoInstallPathsMissing, {}, true))
    return false;
  return true;
}

// Works on a copy, because the progress callback has to be added to a job that was checked without
// one.
void TDlgAutoInstallForm::RunFinalisation(const pagemender::TFinaliseJob& checked) {
  pagemender::TFinaliseJob job = checked;
  TProgressMessage* progress = MsgProgressOpen(Msg::AutoInstallInProgress);
  job.Step = [progress](const std::string& step) {
    if (progress) progress->Display(LangStr(Msg::AutoInstallInProgress), step);
    UI().ProcessPendingMessages();
  };
  bool finished = false;
  {
    // The inner block ends the hourglass before the questions below appear.
    THourGlass hourGlass;
    finished = pagemender::Finalise(job);
  }
  MsgProgressCloseAll();
  // Returning here is not a failure: done still closes the dialog as accepted, and the link answer
  // stays false.
  if (!finished) {
    MsgWarning(Msg::AutoInstallNotFinished);
    return;
  }
  MsgMultiReset();
  for (const std::uint16_t line : {Msg::AutoInstallDoneLine1, Msg::AutoInstallDoneLine2})
    MsgMultiAdd(LangStr(line));
  MsgMultiAdd("");
  for (const std::uint16_t line :
       {Msg::AutoInstallDoneLine3, Msg::AutoInstallDoneLine4, Msg::AutoInstallDoneQuestion})
    MsgMultiAdd(LangStr(line));
  // Kept for the caller, which reads it through CreateLinkNow after the dialog has closed.
  createLinkNow_ = MsgMultiConfirmation();
  if (!createLinkNow_) MsgInformation(Msg::AutoInstallLinkLater);
}

// Cancelling closes only if the warning is confirmed. On acceptance the job is built once, so what
// was checked is also what is run.
void TDlgAutoInstallForm::done(int result) {
  if (result != Accepted) {
    if (MsgWarning(Msg::AutoInstallNotFinished, {}, true)) QDialog::done(result);
    return;
  }
  try {
    const pagemender::TFinaliseJob job = Job();
    if (!CheckClose(job)) return;
    RunFinalisation(job);
  } catch (const std::exception& e) {
    // An exception can leave the progress window open, so it is closed before the error is shown.
    // The dialog stays, and OK then starts over from the current fields.
    MsgProgressCloseAll();
    UnRaiseError(e);
    return;
  }
  QDialog::done(result);
}

}  // namespace qy
