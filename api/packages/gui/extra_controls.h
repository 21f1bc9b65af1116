// The packages' extra controls for programs' windows: a folder choice dialog
// over the mount points, a string grid with an alternate font for one column,
// an image selector with a drop-down list, a rich edit that appends text, a
// video-lesson launcher and the folder tree with pack files as leaves. Their
// rules are in extra_control_rules.h.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextEdit>
#include <functional>
#include <string>

#include "lib/gui/folder_tree.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

namespace qy {

// The dialog the folder choice builds while it runs.
class TQyDirectoryForm : public QDialog {
  Q_OBJECT

 public:
  explicit TQyDirectoryForm(const QString& caption, QWidget* parent = nullptr);

  // Puts a folder in the edit box (which shows it in the lists).
  void SetFolder(const QString& folder);
  QString Folder() const;

  QComboBox* Drives;
  QListWidget* Folders;
  QListWidget* Files;
  QLineEdit* Edit;
  QToolButton* ParentButton;
  QPushButton* OkButton;
  QPushButton* CancelButton;

 private:
  void OnTextEdited(const QString& text);
  void OnDriveChosen(int index);
  void OnFolderClicked(QListWidgetItem* item);
  void OnParent();
  bool updating_ = false;
};

// The folder choice: Execute is true when the user confirmed, Directory then
// holds the chosen folder.
class TQyDirectoryDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Directory MEMBER Directory)
  Q_PROPERTY(QString Title MEMBER Title)

 public:
  using QObject::QObject;
  QString Directory;
  QString Title;
  // Called with the dialog before it runs (tests drive it from there).
  std::function<void(TQyDirectoryForm&)> OnShow;
  bool Execute(QWidget* parent = nullptr);
};

// A string grid whose column AltFontCol (−1: none) is drawn, below the fixed
// rows, in the font named AltFontName with AltFontStyle; its cell editor
// takes the same font name.
class TQyGrid : public QTableWidget {
  Q_OBJECT

 public:
  explicit TQyGrid(QWidget* parent = nullptr);
  int AltFontCol = -1;
  // Rows at the top that act as headers (the horizontal header is one of
  // its own and counts for none).
  int FixedRows = 0;
  QString AltFontName() const { return altFontName_; }
  void SetAltFontName(const QString& name);
  QFont::Weight AltFontWeight = QFont::Normal;
  bool AltFontItalic = false;
  void SetAltFontStyle(QFont::Weight weight, bool italic);
  // The font a cell is drawn and edited in.
  QFont CellFont(int row, int column) const;

 private:
  QString altFontName_;
};

// A panel with a button that drops down a list of images (the list's images
// from the seventh on, with their captions); the image chosen shows beside.
class TQyImageSelector : public QFrame {
  Q_OBJECT

 public:
  explicit TQyImageSelector(QWidget* parent = nullptr);
  // The images (not owned by the selector's user), the captions and the
  // names, in the same order from the seventh image on.
  QList<QImage> ImageList;
  QStringList Images;
  QStringList Names;
  // 5 when nothing is selected.
  int ImageIndex() const;
  void SetImageIndex(int index);
  QString ImageName() const;
  void SetImageName(const QString& name);
  void DisplayImage();
  void DropDown();
  QListWidget* List() const { return list_; }
  QLabel* Picture() const { return picture_; }

 private:
  void Select(int item);
  QToolButton* button_;
  QLabel* picture_;
  QListWidget* list_;
  QPointer<QFrame> popup_;
  int selected_ = -1;
};

// A rich edit that appends a text at the end in its own font.
class TQyRichEdit : public QTextEdit {
  Q_OBJECT

 public:
  using QTextEdit::QTextEdit;
  void AddString(const QString& text);
};

// A video lesson's picture in a blue frame, its title below; clicking calls
// OnClick then plays the lesson, after which it shows as viewed.
class TQyVideoLauncher : public QFrame {
  Q_OBJECT

 public:
  explicit TQyVideoLauncher(QWidget* parent = nullptr);
  QString ClipName;
  int Tag = 0;  // the text number of the lesson
  std::function<void()> OnClick;
  void SetPicture(const QImage& picture);
  void Play();
  void Translate();
  bool Viewed() const { return viewed_; }
  QLabel* Label() const { return label_; }
  QLabel* PictureLabel() const { return picture_; }

 private:
  void Paint();
  QFrame* frame_;
  QLabel* picture_;
  QLabel* label_;
  bool viewed_ = false;
};

// The folder tree with the files of one extension as leaves under their
// folders.
class TPackFolderTree : public TFolderTree {
  Q_OBJECT

 public:
  explicit TPackFolderTree(QWidget* parent = nullptr);
  QString PackFileExt() const { return packFileExt_; }
  void DisplayAsPackFiles(const QString& extension, const QIcon& icon, const QIcon& selectedIcon);
  std::string GetSelectedDirectory() const;
  std::string GetSelectedPackFileName() const;
  std::string GetSelectedPath() const;
  // Adds the pack files of a folder node as its leaves (once).
  void AttachPackFiles(QTreeWidgetItem* node);

 private:
  QString packFileExt_;
  QIcon icon_, selectedIcon_;
};

}  // namespace qy
