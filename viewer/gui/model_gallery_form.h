// The model gallery: a modal dialog that shows page 1 of a sample report
// drawn with every installed visual model, one thumbnail a row, and a large
// preview of the chosen one. Each showing draws the sample again; the rows
// of the previous showing are replaced, and their pages freed.
#pragma once

#include <QDialog>
#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/model_gallery.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QFrame;

namespace qy {

class TRepository;

class TDlgModelGalleryForm : public QDialog {
 public:
  explicit TDlgModelGalleryForm(QWidget* parent = nullptr);
  ~TDlgModelGalleryForm() override;

  QTableWidget* grGallery;
  QFrame *pnCurrent, *pnCurrentBackground;
  QLabel *imCurrent, *laModelName;
  QPushButton *btOk, *btCancel;

  std::string ModelName;
  bool WithSharedModels = false;
  TRepository* Repository = nullptr;

  // Draws the sample with every model and makes the current model's row
  // current (the first row when the name is not listed).
  void FillGallery();
  const std::vector<TGalleryRow>& Rows() const { return rows_; }
  const QImage& Thumbnail(int row) const { return thumbnails_[std::size_t(row)]; }
  int ThumbnailHeight() const { return geometry_.ThumbnailHeight; }
  // The current row's model becomes the chosen one.
  void ChooseRow(int row);

  // The gallery's help page (F1); how a page is shown: the environment's
  // help unless a test sets another.
  static constexpr int kHelpContext = 14200;
  std::function<void(int context)> ShowHelp;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void PlaceControls(double aspect);

  std::vector<TGalleryRow> rows_;
  std::vector<QImage> thumbnails_;  // each row's page at thumbnail size
  TGalleryGeometry geometry_;
};

// Shows the one gallery window of the program modally. On OK the chosen name
// (at most `maxLength` characters) is returned; Cancel gives nothing.
std::optional<std::string> ShowModelGallery(const std::string& modelName, std::size_t maxLength,
                                            bool withSharedModels);
// The repository the sample runs use (none by default: the sample reads no
// data).
void SetModelGalleryRepository(TRepository* repository);

}  // namespace qy
