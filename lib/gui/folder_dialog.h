// The modal folder chooser: the folder tree, an edit box with the folder's
// path that the tree follows as it is typed, the chosen folder's files for a
// glance, and OK and Cancel. A new form is made for each Execute.
#pragma once

#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qy {

class TFolderTree;
class TQyFolderForm;

class TQyFolderDialog {
 public:
  // The caption; empty: text 620 ("Folder Selection").
  std::string Title;
  // There is no network neighbourhood here: kept for the forms that set it.
  bool WantNetHood = false;

  const std::string& Directory() const { return directory_; }
  // Stores the path; while the chooser is showing, its tree selects it.
  void SetDirectory(const std::string& path);
  // True when the user confirmed with OK; Directory then holds the edit box's text.
  bool Execute();

  // The form Execute shows; tests drive it without running it modally.
  std::unique_ptr<TQyFolderForm> CreateForm();
  // Directory from the form's edit box after OK.
  void Accept(const TQyFolderForm& form);

 private:
  std::string directory_;
  TQyFolderForm* form_ = nullptr;  // while one is showing
  friend class TQyFolderForm;
};

class TQyFolderForm : public QDialog {
 public:
  explicit TQyFolderForm(TQyFolderDialog& owner);
  ~TQyFolderForm() override;

  TFolderTree* Tree() const { return tree_; }
  QLineEdit* Edit() const { return edit_; }
  QListWidget* Files() const { return files_; }
  QPushButton* OkButton() const { return ok_; }
  QTimer& Timer() { return timer_; }

  // The tree shows the dialog's folder, its first folder level open.
  void DoOnTimer();
  // The edit box and the dialog take the selected folder; its files are listed.
  void DoOnTreeChange();
  // A path typed into the edit box is selected in the tree.
  void DoOnEditChange();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TQyFolderDialog& owner_;
  TFolderTree* tree_;
  QLineEdit* edit_;
  QListWidget* files_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QTimer timer_;
  bool following_ = false;  // the edit box is following the tree
  bool typing_ = false;     // the tree is following the edit box
  bool ready_ = false;      // the tree shows the dialog's folder
};

}  // namespace qy
