// The open dialog for pictures: the file dialog with a panel beside it that
// previews the selected picture (scaled down to fit, never up), says its size,
// and opens it in a window of its own.
#pragma once

#include <QFileDialog>
#include <QImage>

#include "lib/gui/controls.h"

class QLabel;
class QToolButton;

namespace qy {

// Where a picture of picW x picH is drawn in a box of boxW x boxH: unscaled
// and centred when it fits; else stretched to the box's width (a picture
// wider than high) or height, in proportion, from the box's top left.
struct TPreviewRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TPreviewRect&) const = default;
};
TPreviewRect PicturePreviewRect(int boxW, int boxH, int picW, int picH);

class TQyOpenPictureDialog : public QFileDialog {
 public:
  explicit TQyOpenPictureDialog(QWidget* parent = nullptr);

  // Loads the preview picture of CurrentFile in place of the dialog (through
  // SetPicture); what it throws shows no picture.
  TNotifyEvent OnLoadPicture;
  const QString& CurrentFile() const { return currentFile_; }
  const QImage& Picture() const { return picture_; }
  void SetPicture(const QImage& picture) { picture_ = picture; }

  QLabel* PictureLabel() const { return label_; }
  QToolButton* PreviewButton() const { return preview_; }
  QWidget* PaintBox() const { return paintBox_; }

  // True when the user chose a file (selectedFiles()).
  bool Execute() { return exec() == QDialog::Accepted; }
  // The selected file changed: its picture, size and preview button.
  void DoSelectionChange(const QString& file);
  // The picture in a window of its own (Escape closes it).
  void PreviewClick();

 private:
  QImage picture_;
  QString currentFile_;
  QLabel* label_;
  QToolButton* preview_;
  QWidget* paintBox_;
};

}  // namespace qy
