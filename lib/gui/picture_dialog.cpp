/*
 * Adds a preview panel to Qt's own file dialog and opens the previewed picture in a separate
 * window on request. When the highlighted file changes, DoSelectionChange refills picture_,
 * through the OnLoadPicture handler if one is set and from the file otherwise, then brings the
 * label, the preview button and the paint box into line with it. The paint box refers to the
 * dialog's picture_ and keeps no copy, so a changed picture needs only a repaint. PreviewClick
 * works from the same field.
 */
#include "lib/gui/picture_dialog.h"

#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "lib/system/screen.h"

namespace qy {

// A 100 x 50 picture in a 150 x 140 box fits and lands at (25, 45). One of 400 x 200 is too wide
// and becomes 150 x 75 at (0, 0). A square picture that does not fit takes the height branch.
TPreviewRect PicturePreviewRect(int boxW, int boxH, int picW, int picH) {
  // Also keeps a zero out of the divisions below.
  if (picW <= 0 || picH <= 0) return {};
  if (picW <= boxW && picH <= boxH) return {(boxW - picW) / 2, (boxH - picH) / 2, picW, picH};
  // The product is taken in long long because a height times a width can exceed an int; the
  // division rounds down.
  if (picW > picH)
    return {0, 0, boxW, static_cast<int>(static_cast<long long>(picH) * boxW / picW)};
  return {0, 0, static_cast<int>(static_cast<long long>(picW) * boxH / picH), boxH};
}

namespace {

// The texts of the picture panel, as the class library shows them.
constexpr const char* kPictureLabel = "Image :";
constexpr const char* kPictureSize = " (%1x%2)";
constexpr const char* kNoPicture = "(vide)";
constexpr const char* kPreview = "Prévisualiser";

// Every picture format the program reads.
QString PictureFilter() {
  // The list follows the image plugins Qt finds at run time, and gives something like "Images
  // (*.bmp *.png)".
  QStringList patterns;
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    patterns << "*." + QString(format);
  return QString::fromUtf8("Images (%1)").arg(patterns.join(' '));
}

// The paint box: the picture fitted into it.
class TPicturePaintBox : public QWidget {
 public:
  TPicturePaintBox(const QImage& picture, QWidget* parent) : QWidget(parent), picture_(picture) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (picture_.width() == 0) {
      painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(kNoPicture));
      return;
    }
    const TPreviewRect r =
        PicturePreviewRect(width(), height(), picture_.width(), picture_.height());
    painter.drawImage(QRect(r.left, r.top, r.width, r.height), picture_);
  }

 private:
  // Bound to the dialog's field, which must outlive every paint; a copy would stay at the picture
  // of construction time.
  const QImage& picture_;
};

// The preview window closes on Escape.
class TPreviewForm : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) close();
    else QDialog::keyPressEvent(event);
  }
};

}  // namespace

TQyOpenPictureDialog::TQyOpenPictureDialog(QWidget* parent) : QFileDialog(parent) {
  // The panel goes into the dialog's own layout: Qt's dialog, not the desktop's.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters({PictureFilter(), tr("All files (*)")});
  auto* panel = new QWidget(this);
  panel->setObjectName("PicturePanel");
  panel->setFixedWidth(RealPixels(169));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 6, 6, 6);
  auto* top = new QHBoxLayout;
  label_ = new QLabel(panel);
  label_->setObjectName("PictureLabel");
  preview_ = new QToolButton(panel);
  preview_->setObjectName("PreviewButton");
  preview_->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
  preview_->setToolTip(QString::fromUtf8(kPreview));
  // Stays off until DoSelectionChange has a picture to show.
  preview_->setEnabled(false);
  top->addWidget(label_, 1);
  top->addWidget(preview_);
  column->addLayout(top);
  paintBox_ = new TPicturePaintBox(picture_, panel);
  paintBox_->setObjectName("PaintBox");
  paintBox_->setMinimumSize(RealPixels(153), RealPixels(141));
  column->addWidget(paintBox_, 1);
  // The panel becomes a new last column spanning all the rows. The grid exists because the dialog
  // is Qt's own, so the option above has to be set before this point.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
  connect(preview_, &QToolButton::clicked, this, [this] { PreviewClick(); });
  // This signal comes as the user moves through the list, before anything is accepted.
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& file) { DoSelectionChange(file); });
}

void TQyOpenPictureDialog::DoSelectionChange(const QString& file) {
  bool shown = false;
  // Set before the handler runs, which reads the name through CurrentFile().
  currentFile_ = file;
  // A folder, an empty name or a file that is gone skips the loading and ends as no picture.
  if (QFileInfo(file).isFile()) {
    // Emptied first, so a handler that sets nothing counts as no picture and does not leave the
    // previous file's one.
    picture_ = QImage();
    try {
      if (OnLoadPicture) OnLoadPicture(this);
      else picture_.load(file);
      shown = !picture_.isNull();
    } catch (const std::exception&) {
      shown = false;  // a picture that cannot be loaded is shown as none
    }
  }
  if (shown) {
    label_->setText(QString::fromUtf8(kPictureLabel) +
                    QString::fromUtf8(kPictureSize).arg(picture_.width()).arg(picture_.height()));
  } else {
    // Drops the earlier picture when nothing was loaded, and whatever a handler had set before it
    // threw.
    picture_ = QImage();
    label_->setText(QString::fromUtf8(kPictureLabel));
  }
  preview_->setEnabled(shown);
  paintBox_->update();
}

void TQyOpenPictureDialog::PreviewClick() {
  if (picture_.isNull()) return;
  TPreviewForm form(this);
  form.setObjectName("PreviewForm");
  form.setWindowTitle(QString::fromUtf8(kPreview));
  form.setWindowFlags(Qt::Tool);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(5, 5, 5, 5);
  auto* image = new QLabel(&form);
  image->setObjectName("Image");
  image->setPixmap(QPixmap::fromImage(picture_));
  // The label stretches the picture as the user resizes the window.
  image->setScaledContents(true);
  layout->addWidget(image);
  // A 300 x 200 picture asks for a 320 x 220 window, which covers the layout's 5 pixel margins.
  form.resize(picture_.width() + 20, picture_.height() + 20);
  // Blocks until the window is closed; the form and its children then go with the stack frame.
  form.exec();
}

}  // namespace qy
