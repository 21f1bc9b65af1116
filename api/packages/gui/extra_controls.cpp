/*
 * Builds the extra widgets: a modal folder choice, a grid with an alternate font, an image
 * drop-down, a text editor that appends, a video launcher and a folder tree that lists pack files.
 * In the folder choice the text field is the one source of truth: the drive list, folder list and
 * parent button just set its text, and OnTextEdited brings the rest in line. The image selector
 * keeps its choice in `selected_` and lends its list to a popup while that is open. Folder, font
 * and file-name decisions are left to the rules in extra_control_rules.
 */
#include "api/packages/gui/extra_controls.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStorageInfo>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "api/packages/gui/extra_control_rules.h"
#include "lib/gui/window_place.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/app_info.h"

namespace qy {
namespace {

// A text of the language library, or `fallback` without one.
QString TextOr(std::uint16_t number, const char* fallback) {
  // An empty text counts as missing too, so a label does not turn blank where a fallback exists.
  const std::string text = LangTextsBound() ? LangStr(number) : std::string();
  return text.empty() ? QString(fallback) : QString::fromStdString(text);
}

// Gives the widget its place and hands it back, so that it can be made, placed and stored in one
// expression. The positions are fixed pixels within the parent.
template <typename W>
W* Placed(W* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
  return widget;
}

// The file systems a user browses, as the drive list shows them: the root,
// then removable media and manual mounts.
QStringList MountPoints() {
  QStringList points = {"/"};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString point = volume.rootPath();
    // The closing slash in each prefix admits mounts below these folders but not the folders
    // themselves: "/mnt/data" is listed, "/mnt" is not.
    for (const char* prefix : {"/media/", "/run/media/", "/mnt/"})
      if (point.startsWith(prefix) && !points.contains(point)) points << point;
  }
  return points;
}

// The drop-down of the image selector: hands its list back as it closes.
class TImagePopup : public QFrame {
 public:
  // A top-level popup without a parent that deletes itself once closed. Whatever is still its
  // child then is deleted too, so `onHide` has to take the borrowed list out.
  explicit TImagePopup(std::function<void()> onHide)
      : QFrame(nullptr, Qt::Popup), onHide_(std::move(onHide)) {
    setAttribute(Qt::WA_DeleteOnClose);
  }

 protected:
  void hideEvent(QHideEvent* event) override {
    // Closing hides the popup before it is deleted, so the list is rescued in time. `onHide_` also
    // runs for a click outside the popup, which closes it without a choice.
    onHide_();
    QFrame::hideEvent(event);
  }

 private:
  std::function<void()> onHide_;
};

constexpr int kPackLeaf = 9;  // the kind of a pack-file leaf: no folder of its own
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kPackRole = Qt::UserRole + 5;  // a folder node whose pack files are attached

}  // namespace

// ----- The folder choice

TQyDirectoryForm::TQyDirectoryForm(const QString& caption, QWidget* parent) : QDialog(parent) {
  setWindowTitle(caption);
  // The customised flags leave a title bar without the usual buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // The children are placed by pixels and do not follow a resize, so the size is fixed.
  setFixedSize(403, 384);
  Placed(new QLabel(TextOr(Msg::ExploreLabel, "Explorer :"), this), 16, 26, 72, 13);
  Drives = Placed(new QComboBox(this), 88, 24, 129, 19);
  Drives->addItems(MountPoints());
  Placed(new QLabel(TextOr(Msg::FoldersLabel, "Dossiers"), this), 16, 50, 72, 13);
  Folders = Placed(new QListWidget(this), 16, 64, 201, 212);
  Placed(new QLabel(TextOr(Msg::SelectedFolderLabel, "Dossier sélectionné"), this), 16, 310, 200,
         13);
  Edit = Placed(new QLineEdit(this), 16, 324, 281, 21);
  // Unlike the other labels this one has no fallback and stays blank without the language library.
  Placed(new QLabel(
             LangTextsBound() ? QString::fromStdString(LangStr(Msg::FolderFilesLabel)) : QString(),
             this),
         232, 141, 147, 13);
  Files = Placed(new QListWidget(this), 232, 155, 147, 121);
  // The file list is drawn in the colour of inactive text because it only informs: no signal of it
  // is connected.
  QPalette inactive = Files->palette();
  inactive.setColor(QPalette::Text, palette().color(QPalette::Inactive, QPalette::WindowText));
  Files->setPalette(inactive);
  ParentButton = Placed(new QToolButton(this), 232, 62, 49, 26);
  const QIcon up = style()->standardIcon(QStyle::SP_FileDialogToParent);
  // A style may have no icon for this button; it then shows a word.
  if (up.isNull()) ParentButton->setText(TextOr(Msg::ParentButton, "Parent"));
  else ParentButton->setIcon(up);
  OkButton = Placed(new QPushButton(TextOr(Msg::OkButton, "&Ok"), this), 304, 290, 75, 25);
  OkButton->setDefault(true);
  CancelButton =
      Placed(new QPushButton(TextOr(Msg::CancelButton, "&Cancel"), this), 304, 320, 75, 25);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  // textChanged also fires when the code sets the text, which is how SetFolder and the handlers
  // below refresh the lists. Text equal to the present one fires nothing.
  connect(Edit, &QLineEdit::textChanged, this, &TQyDirectoryForm::OnTextEdited);
  connect(Drives, &QComboBox::activated, this, &TQyDirectoryForm::OnDriveChosen);
  connect(Folders, &QListWidget::itemClicked, this, &TQyDirectoryForm::OnFolderClicked);
  connect(ParentButton, &QToolButton::clicked, this, &TQyDirectoryForm::OnParent);
}

void TQyDirectoryForm::SetFolder(const QString& folder) { Edit->setText(folder); }
QString TQyDirectoryForm::Folder() const { return Edit->text(); }

void TQyDirectoryForm::OnTextEdited(const QString& text) {
  if (text.isEmpty() || updating_) return;
  updating_ = true;  // the lists' own reactions wait
  // The drive list shows the file system that holds the text.
  int drive = 0;
  // Among the entries that begin the text the longest wins. With "/" and "/media/usb" listed,
  // "/media/usb/x" matches both and selects the second; index 0, the root, remains when nothing
  // longer matches.
  for (int i = 0; i < Drives->count(); ++i)
    if (text.startsWith(Drives->itemText(i)) &&
        Drives->itemText(i).size() >= Drives->itemText(drive).size())
      drive = i;
  {
    const QSignalBlocker quiet(Drives);
    Drives->setCurrentIndex(drive);
  }
  const QDir dir(text);
  // While a half-typed path names no folder, the lists and the parent button keep showing the last
  // one that existed.
  if (dir.exists()) {
    Folders->clear();
    // The item shows the bare name but carries the path, which OnFolderClicked puts into the text
    // field.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
      (new QListWidgetItem(name, Folders))->setData(Qt::UserRole, dir.filePath(name));
    Files->clear();
    Files->addItems(dir.entryList(QDir::Files, QDir::Name));
    ParentButton->setEnabled(!DirectoryRules::ParentOf(text.toStdString()).empty());
  }
  updating_ = false;
}

void TQyDirectoryForm::OnDriveChosen(int index) { Edit->setText(Drives->itemText(index)); }

void TQyDirectoryForm::OnFolderClicked(QListWidgetItem* item) {
  if (!updating_) Edit->setText(item->data(Qt::UserRole).toString());
}

void TQyDirectoryForm::OnParent() {
  // Empty for a root or for text that is no folder; the field then keeps its text.
  const std::string parent = DirectoryRules::ParentOf(Edit->text().toStdString());
  if (!parent.empty()) Edit->setText(QString::fromStdString(parent));
}

bool TQyDirectoryDialog::Execute(QWidget* parent) {
  const QString caption = QString::fromStdString(DirectoryRules::Caption(
      Title.toStdString(), LangTextsBound() ? LangStr(Msg::SelectFolder) : std::string()));
  TQyDirectoryForm form(caption, parent);
  const std::string programFolder = std::filesystem::path(ProgramFileName()).parent_path().string();
  // Taken from the nearest existing folder, so the dialog can open on a parent of the folder asked
  // for.
  const QString start =
      QString::fromStdString(DirectoryRules::StartFolder(Directory.toStdString(), programFolder));
  // Setting the text also fills the lists, so they are ready before the dialog is shown.
  form.SetFolder(start);
  form.Edit->setFocus();
  PlaceAboveOwner(form, parent);
  // Runs after the form is filled and placed but before exec() blocks, the last moment for the
  // caller to adjust it.
  if (OnShow) OnShow(form);
  const bool confirmed = form.exec() == QDialog::Accepted;
  // Cancelling stores the folder the dialog opened on: if Directory was "/home/a/gone" and only
  // "/home/a" exists, it becomes "/home/a".
  Directory = confirmed ? form.Folder() : start;
  return confirmed;
}

// ----- The grid

TQyGrid::TQyGrid(QWidget* parent) : QTableWidget(parent) {
  // Cells are drawn and edited in the font of their column.
  class FontDelegate : public QStyledItemDelegate {
   public:
    explicit FontDelegate(TQyGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
      // The base class goes first, since it fills the option from the model, font included; the
      // next line then overrides a font set on the item itself.
      QStyledItemDelegate::initStyleOption(option, index);
      option->font = grid_->CellFont(index.row(), index.column());
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override {
      QStyledItemDelegate::updateEditorGeometry(editor, option, index);
      QFont font = grid_->font();
      if (UsesAltFont(index.column(), index.row(), grid_->FixedRows, grid_->AltFontCol,
                      grid_->AltFontName().toStdString()))
        font.setFamily(grid_->AltFontName());
      editor->setFont(font);
    }

   private:
    TQyGrid* grid_;
  };
  // The view does not take ownership of a delegate; the grid is given as its parent so that it is
  // deleted with the grid.
  setItemDelegate(new FontDelegate(this));
}

void TQyGrid::SetAltFontName(const QString& name) {
  altFontName_ = name.left(255);
  // The font is worked out each time a cell is drawn, so a repaint is enough to show the change.
  viewport()->update();
}

void TQyGrid::SetAltFontStyle(QFont::Weight weight, bool italic) {
  AltFontWeight = weight;
  AltFontItalic = italic;
  viewport()->update();
}

QFont TQyGrid::CellFont(int row, int column) const {
  // Starts from the grid's own font, so the size and other traits carry over; family, weight and
  // slant alone are replaced.
  QFont cell = font();
  if (UsesAltFont(column, row, FixedRows, AltFontCol, altFontName_.toStdString())) {
    cell.setFamily(altFontName_);
    cell.setWeight(AltFontWeight);
    cell.setItalic(AltFontItalic);
  }
  return cell;
}

// ----- The image selector

TQyImageSelector::TQyImageSelector(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setFixedSize(59, 38);
  button_ = Placed(new QToolButton(this), 37, 2, 34, 20);
  button_->setArrowType(Qt::DownArrow);
  picture_ = Placed(new QLabel(this), 3, 3, 35, 35);
  list_ = new QListWidget(this);
  list_->hide();
  list_->setIconSize(QSize(34, 34));
  connect(button_, &QToolButton::clicked, this, &TQyImageSelector::DropDown);
  // The list is filled in the order of Images, so the row clicked is the item number Select
  // expects.
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { Select(list_->row(item)); });
}

void TQyImageSelector::DropDown() {
  // Filled again at each opening, so changes to Images or ImageList show the next time it drops
  // down.
  list_->clear();
  for (int i = 0; i < Images.size(); ++i) {
    // Item 0 shows ImageList[6]. Where the image list is too short the item keeps its name and
    // gets an empty icon.
    const int image = ImageIndexOfItem(i);
    const QIcon icon =
        image < ImageList.size() ? QIcon(QPixmap::fromImage(ImageList[image])) : QIcon();
    list_->addItem(new QListWidgetItem(icon, Images[i]));
  }
  list_->setCurrentRow(selected_);
  // Takes the list back into the selector as the popup hides; left inside, it would be deleted
  // with the popup, and the next DropDown would use a dead pointer.
  auto* popup = new TImagePopup([this] {
    list_->hide();
    list_->setParent(this);
  });
  popup_ = popup;
  const QPoint below = mapToGlobal(QPoint(0, height() + 2));
  const QWidget* top = window();
  const int bottom = top->geometry().bottom() - 20;
  const int whole = std::max(1, std::min<int>(Images.size(), (bottom - below.y()) / 34));
  popup->setGeometry(below.x(), below.y(), 144, whole * 34 + 4);
  list_->setParent(popup);
  list_->setGeometry(popup->rect());
  // Changing the parent hides a widget, so the list must be shown again explicitly.
  list_->show();
  popup->show();
}

// Serves both a click in the list and SetImageIndex. The number is not checked; one outside the
// lists gives a blank picture and an empty name. Closing the popup also returns the list through
// the popup's hide handler.
void TQyImageSelector::Select(int item) {
  selected_ = item;
  DisplayImage();
  if (popup_) popup_->close();
}

int TQyImageSelector::ImageIndex() const { return ImageIndexOfItem(selected_); }
// An index below 6 gives a negative item: 4 is stored as -2, shows no picture, and ImageIndex
// still answers 4.
void TQyImageSelector::SetImageIndex(int index) { Select(ItemOfImageIndex(index)); }

QString TQyImageSelector::ImageName() const {
  return selected_ >= 0 && selected_ < Names.size() ? Names[selected_] : QString();
}

void TQyImageSelector::SetImageName(const QString& name) {
  // An unknown name keeps the present selection.
  if (const qsizetype at = Names.indexOf(name); at >= 0) selected_ = int(at);
  DisplayImage();
}

void TQyImageSelector::DisplayImage() {
  QPixmap shown(picture_->size());
  // Filled first because a new pixmap holds undefined content; without an image the plain button
  // colour remains.
  shown.fill(palette().color(QPalette::Button));
  const int image = ImageIndex();
  if (selected_ >= 0 && image < ImageList.size()) {
    QPainter painter(&shown);
    painter.drawImage(0, 0, ImageList[image]);
  }
  picture_->setPixmap(shown);
}

// ----- The rich edit

void TQyRichEdit::AddString(const QString& text) {
  QTextCursor end = textCursor();
  end.movePosition(QTextCursor::End);
  // The text takes the widget's own font rather than the formatting that happens to stand at the
  // end.
  QTextCharFormat format;
  format.setFont(font());
  end.setCharFormat(format);
  end.insertText(text);
  // textCursor() gave a copy, so the visible cursor moves to the end only here.
  setTextCursor(end);
}

// ----- The video launcher

TQyVideoLauncher::TQyVideoLauncher(QWidget* parent) : QFrame(parent) {
  setFixedSize(132, 136);
  frame_ = Placed(new QFrame(this), 0, 0, 132, 100);
  frame_->setAutoFillBackground(true);
  // Covers the coloured frame except for two pixels on each side, which remain as its border.
  auto* inner = Placed(new QFrame(frame_), 2, 2, 128, 96);
  inner->setAutoFillBackground(true);
  inner->setBackgroundRole(QPalette::Button);
  picture_ = Placed(new QLabel(inner), 0, 0, 128, 96);
  auto* button = Placed(new QPushButton(inner), 0, 0, 128, 96);
  button->setFlat(true);
  // The flat button lies over the picture and takes the clicks meant for it.
  button->raise();
  auto* lower = Placed(new QFrame(this), 0, 104, 132, 32);
  lower->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  lower->setLineWidth(3);
  label_ = new QLabel(lower);
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  auto* layout = new QVBoxLayout(lower);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->addWidget(label_);
  connect(button, &QPushButton::clicked, this, [this] {
    // The handler runs before the clip is marked as viewed, and Play still uses this widget
    // afterwards, so the handler must not delete it.
    if (OnClick) OnClick();
    Play();
  });
  Paint();
}

// Blue marks a clip not yet viewed and dark red one already clicked, on both border and caption.
// It must run again whenever `viewed_` changes.
void TQyVideoLauncher::Paint() {
  const QColor colour = viewed_ ? QColor(128, 0, 0) : QColor(0, 0, 255);
  QPalette framePalette = frame_->palette();
  framePalette.setColor(QPalette::Window, colour);
  frame_->setPalette(framePalette);
  label_->setStyleSheet(QString("color: %1").arg(colour.name()));
}

// Does not centre the picture; Translate does, so it has to follow a change of picture size.
void TQyVideoLauncher::SetPicture(const QImage& picture) {
  picture_->setPixmap(QPixmap::fromImage(picture));
}

void TQyVideoLauncher::Play() {
  viewed_ = true;
  Paint();
}

void TQyVideoLauncher::Translate() {
  // Cleared even when no language texts are bound. The hint goes to the label's own tooltip.
  setToolTip(QString());
  if (!LangTextsBound()) return;
  // Without a clip name the text says that the clip is not available; otherwise Tag, cut to 16
  // bits, is the number of the text.
  const std::string text =
      LangStr(ClipName.isEmpty() ? std::uint16_t(Msg::NotAvailable) : std::uint16_t(Tag));
  const LauncherTexts texts = LauncherTextsOf(text);
  label_->setText(QString::fromStdString(texts.caption));
  label_->setToolTip(QString::fromStdString(texts.hint));
  const QPixmap shown = picture_->pixmap();
  // The label is made as wide as its picture and moved: 100 pixels in a panel of 128 start at 14.
  const int left = CentredPictureLeft(picture_->parentWidget()->width(), shown.width());
  picture_->setGeometry(left, 0, shown.isNull() ? picture_->width() : shown.width(),
                        picture_->height());
}

// ----- The folder tree with pack files

TPackFolderTree::TPackFolderTree(QWidget* parent) : TFolderTree(parent) {
  // After the tree has read the node's folders.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    AttachPackFiles(node);
    if (node->childCount() > 0) node->setExpanded(true);
  });
  connect(this, &TFolderTree::nodeRebuilt, this, [this](QTreeWidgetItem* node) {
    // The mark from the last reading would make AttachPackFiles return at once, so it is cleared
    // first.
    node->setData(0, kPackRole, QVariant());
    AttachPackFiles(node);
  });
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
            // Either item may be null, at the first selection or when the tree is emptied. Only
            // pack-file leaves change their icon here.
            if (before && before->data(0, kKindRole).toInt() == kPackLeaf)
              before->setIcon(0, icon_);
            if (now && now->data(0, kKindRole).toInt() == kPackLeaf) now->setIcon(0, selectedIcon_);
          });
}

// Takes effect for nodes not yet attached; leaves already in the tree keep their icons and files,
// so call it before folders are expanded.
void TPackFolderTree::DisplayAsPackFiles(const QString& extension, const QIcon& icon,
                                         const QIcon& selectedIcon) {
  packFileExt_ = extension;
  icon_ = icon;
  selectedIcon_ = selectedIcon;
}

void TPackFolderTree::AttachPackFiles(QTreeWidgetItem* node) {
  const std::string folder = GetPath(node);
  // Skips items without a folder, such as the leaves, and nodes already done, so that collapsing
  // and expanding does not add the files twice.
  if (packFileExt_.isEmpty() || folder.empty() || node->data(0, kPackRole).toBool()) return;
  node->setData(0, kPackRole, true);
  // "dat" and ".dat" both lead to "*.dat". QDir matches name filters without regard to case by
  // default, which agrees with the comparison in SelectedPackFile.
  QString pattern = packFileExt_.startsWith('.') ? packFileExt_ : "." + packFileExt_;
  const QDir dir(QString::fromStdString(folder));
  for (const QString& name :
       dir.entryList({"*" + pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
    auto* leaf = new QTreeWidgetItem(node, {name});
    // This kind is what the selection handler looks for when it swaps icons.
    leaf->setData(0, kKindRole, kPackLeaf);
    leaf->setIcon(0, icon_);
  }
}

std::string TPackFolderTree::GetSelectedDirectory() const {
  const QTreeWidgetItem* node = currentItem();
  if (!node) return {};
  return PackFileRules::SelectedDirectory(GetPath(node), node->parent() != nullptr,
                                          GetPath(node->parent()));
}

std::string TPackFolderTree::GetSelectedPackFileName() const {
  const QTreeWidgetItem* node = currentItem();
  if (!node) return {};
  return PackFileRules::SelectedPackFile(GetPath(node), node->parent() != nullptr,
                                         GetPath(node->parent()), node->text(0).toStdString(),
                                         packFileExt_.toStdString());
}

// A leaf "a.dat" below "/data" gives "/data/a.dat"; the folder itself gives "/data/" with its
// slash, and no selection gives an empty string.
std::string TPackFolderTree::GetSelectedPath() const {
  const std::string packFile = GetSelectedPackFileName();
  return packFile.empty() ? GetSelectedDirectory() : packFile;
}

}  // namespace qy
