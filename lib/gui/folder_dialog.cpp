/*
 * Runs the modal folder chooser and keeps the stored directory, the tree's selection and the edit
 * box in step. A tree change flows to the edit box and the file list, while typing flows through
 * the dialog's SetDirectory to the tree; following_ and typing_ stop either direction from echoing
 * back. Tree changes are ignored until the timer, started when the form is shown, has set ready_.
 * After OK the edit box's text becomes the result.
 */
#include "lib/gui/folder_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "lib/files.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/folder_tree.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/system/screen.h"
#include "platform/utf8.h"

namespace qy {

namespace {

// The language library's text, or the built-in English one without it.
QString FolderDialogText(std::uint16_t number, const char* fallback) {
  const std::string text = LangTextsBound() ? LangStr(number) : std::string();
  return Q(text.empty() ? fallback : text);
}

QRect DesignRect(int left, int top, int width, int height) {
  return QRect(RealPixels(left), RealPixels(top), RealPixels(width), RealPixels(height));
}

}  // namespace

void TQyFolderDialog::SetDirectory(const std::string& path) {
  directory_ = path;
  // A selection that changes comes back through DoOnTreeChange, which replaces directory_ with the
  // path of the node found.
  if (form_) form_->Tree()->SetDirectory(path);
}

std::unique_ptr<TQyFolderForm> TQyFolderDialog::CreateForm() {
  return std::make_unique<TQyFolderForm>(*this);
}

void TQyFolderDialog::Accept(const TQyFolderForm& form) {
  SetDirectory(utf8::Left(form.Edit()->text().toStdString(), 255));
}

bool TQyFolderDialog::Execute() {
  const std::unique_ptr<TQyFolderForm> form = CreateForm();
  const bool ok = form->exec() == QDialog::Accepted;
  // The edit box is read while the form still exists; the form is destroyed on return and its
  // destructor clears form_.
  if (ok) Accept(*form);
  return ok;
}

TQyFolderForm::TQyFolderForm(TQyFolderDialog& owner) : QDialog(nullptr), owner_(owner) {
  owner_.form_ = this;
  // Customised hints with a title alone leave the title bar without a system menu or close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(owner.Title.empty() ? FolderDialogText(Msg::SelectFolder, "Folder Selection")
                                     : Q(owner.Title));
  resize(RealPixels(425), RealPixels(378));
  tree_ = new TFolderTree(this);
  tree_->setGeometry(DesignRect(16, 16, 233, 276));
  auto* label = new QLabel(FolderDialogText(Msg::SelectedFolderLabel, "Directory"), this);
  label->setGeometry(DesignRect(16, 306, 32, 13));
  label->adjustSize();
  edit_ = new QLineEdit(Q(owner.Directory()), this);
  edit_->setGeometry(DesignRect(16, 320, 385, 21));
  files_ = new QListWidget(this);
  files_->setGeometry(DesignRect(264, 91, 137, 201));
  QPalette grey = files_->palette();
  grey.setColor(QPalette::Text,
                palette().color(QPalette::Inactive, QPalette::WindowText).lighter(160));
  files_->setPalette(grey);
  ok_ = new QPushButton(FolderDialogText(Msg::OkButton, "&Ok"), this);
  ok_->setGeometry(DesignRect(326, 16, 75, 25));
  ok_->setDefault(true);
  cancel_ = new QPushButton(FolderDialogText(Msg::CancelButton, "&Cancel"), this);
  cancel_->setGeometry(DesignRect(326, 44, 75, 25));
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { DoOnTreeChange(); });
  connect(edit_, &QLineEdit::textChanged, this, [this] { DoOnEditChange(); });
  timer_.setSingleShot(true);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, [this] { DoOnTimer(); });
}

TQyFolderForm::~TQyFolderForm() {
  // A newer form may have registered itself meanwhile, and its pointer must stay.
  if (owner_.form_ == this) owner_.form_ = nullptr;
}

void TQyFolderForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  timer_.start();
}

void TQyFolderForm::DoOnTimer() {
  // When called directly, this keeps a timer already running from doing the work a second time.
  timer_.stop();
  // Set before the selection below, so that DoOnTreeChange accepts it and lists the folder's
  // files.
  ready_ = true;
  if (!tree_->RootNode()) tree_->ShowDesktop();
  // A copy, because selecting a node can overwrite directory_ and the comparison below needs the
  // path as it was.
  const std::string start = owner_.Directory();
  owner_.SetDirectory(start);
  // A folder the tree cannot show (outside the desktop and the file systems
  // it lists) stays the answer proposed, not the tree's nearest node.
  if (!start.empty() && tree_->GetDirectory() != start) {
    // Written directly: SetDirectory would move the tree again. following_ keeps the new text from
    // being taken for typing.
    owner_.directory_ = start;
    following_ = true;
    edit_->setText(Q(start));
    following_ = false;
  }
  // The first folder level under the desktop shown open.
  if (QTreeWidgetItem* root = tree_->RootNode(); root && root->childCount() > 0)
    root->child(0)->setExpanded(true);
  tree_->setFocus();
}

void TQyFolderForm::DoOnTreeChange() {
  // The tree's first selection, made while it builds, is not the user's.
  if (!ready_) return;
  const std::string folder = tree_->GetDirectory();
  owner_.directory_ = folder;
  // While a path is typed the tree follows the edit box, not the other way
  // round: a half-typed path selects an ancestor without undoing the typing.
  if (!typing_) {
    following_ = true;
    edit_->setText(Q(folder));
    following_ = false;
  }
  files_->clear();
  // The computer node has no path: the edit box and the list are left empty.
  if (folder.empty()) return;
  std::vector<std::string> names;
  GetFileNames(folder, "*.*", folder, names, false);
  for (const std::string& name : names) files_->addItem(Q(name));
}

void TQyFolderForm::DoOnEditChange() {
  // Emptying the box leaves the tree's selection where it is.
  if (following_ || edit_->text().isEmpty()) return;
  // The tree's signal arrives during this call, so the flag covers just the change that the typing
  // causes.
  typing_ = true;
  owner_.SetDirectory(edit_->text().toStdString());
  typing_ = false;
}

}  // namespace qy
