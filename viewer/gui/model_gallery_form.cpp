/*
 * Lets the user pick a model from a column of page pictures, with the current one enlarged beside
 * it. Each showing runs FillGallery(), which draws the rows, sizes the controls from the first
 * usable page and renders the thumbnails. The row delegate paints from those cached rows and
 * pictures, while ChooseRow() records the model's name and renders the large picture.
 * ShowModelGallery() sets the inputs before the dialog opens and reads the chosen name back after
 * OK.
 */
#include "viewer/gui/model_gallery_form.h"

#include <cairo.h>

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <cmath>

#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/help.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "output/page/cairo_render.h"

namespace qy {
namespace {

constexpr int kGalleryClientHeight = 549;
constexpr int kGalleryButtonWidth = 80;

// Used when the form's own Repository is null. It is not owned, so it must stay alive for as long
// as the gallery can be shown.
TRepository* galleryRepository = nullptr;

QImage GalleryPageImage(const page::PageDisplayList& page, int width, int height) {
  // At least one pixel each way, since a QImage with a zero side is null and has no memory to draw
  // into.
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // A page without a size stays a white picture; going on would divide by zero.
  if (page.Width <= 0 || page.Height <= 0) return image;
  // The smaller ratio makes the whole page fit. A 200 by 400 page in a 100 by 100 picture has
  // ratios 0.5 and 0.25 and is scaled by 0.25, covering 50 by 100 and leaving the rest white.
  const double scale =
      std::min(double(image.width()) / page.Width, double(image.height()) / page.Height);
  // Cairo draws straight into the image's memory, so the pixel format and the row stride must
  // agree with the QImage. The surface borrows that memory and is destroyed before the image is
  // returned.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.bits(), CAIRO_FORMAT_ARGB32, image.width(), image.height(), int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  page::RenderPage(page, cr, scale);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return image;
}

// One row: the model's name in bold blue over its page in a white frame;
// the current row inverted.
class GalleryRowDelegate : public QStyledItemDelegate {
 public:
  // Parented to the form, because an item view does not take ownership of its delegate.
  explicit GalleryRowDelegate(TDlgModelGalleryForm& form)
      : QStyledItemDelegate(&form), form_(form) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const int row = index.row();
    // An empty gallery still has one table row with no model behind it, which is left unpainted.
    if (row < 0 || std::size_t(row) >= form_.Rows().size()) return;
    const QRect cell = option.rect;
    painter->save();
    painter->fillRect(cell, option.palette.button());
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(Qt::blue);
    const QString name = QString::fromStdString(form_.Rows()[std::size_t(row)].Model);
    // Centres the name: 120 pixels in a 200-pixel cell start at 40. A name wider than the cell
    // starts at its left edge instead of at a negative offset.
    const int textLeft =
        std::max(0, (cell.width() - painter->fontMetrics().horizontalAdvance(name)) / 2);
    painter->drawText(QRect(cell.left() + textLeft, cell.top() + 2, cell.width() - textLeft, 16),
                      Qt::AlignLeft | Qt::AlignVCenter, name);
    const QRect frame(QPoint(cell.left() + 10, cell.top() + 19),
                      QPoint(cell.right() - 10, cell.bottom() - 3));
    painter->fillRect(frame, Qt::white);
    painter->setPen(Qt::black);
    painter->drawRect(frame);
    // Inside the outline on the left and top. A 200-pixel cell gives a 180-pixel frame and 179
    // pixels for the picture, which drawImage scales to fit if it differs.
    painter->drawImage(frame.adjusted(1, 1, 0, 0), form_.Thumbnail(row));
    if (row == form_.grGallery->currentRow()) {
      // Inverts the pixels already painted, whatever the fill colour, so it has to come last: the
      // blue name turns yellow and the white page black.
      painter->setCompositionMode(QPainter::RasterOp_NotDestination);
      painter->fillRect(cell, Qt::white);
    }
    painter->restore();
  }

 private:
  TDlgModelGalleryForm& form_;
};

}  // namespace

TDlgModelGalleryForm::TDlgModelGalleryForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgModelGalleryForm");
  SetTextNumber(this, Msg::ModelGalleryCaption);
  setWindowFlags(windowFlags() | Qt::WindowContextHelpButtonHint);
  // Uses the environment's help if it is active, and otherwise a help object made for this one
  // call.
  ShowHelp = [](int context) {
    if (Process().Env && Environment().Help.HelpActive()) {
      Environment().Help.ShowHelpContext(context);
      return;
    }
    THelp help;
    help.InitHelp();
    help.ShowHelpContext(context);
  };
  grGallery = new QTableWidget(this);
  grGallery->setObjectName("grGallery");
  grGallery->setColumnCount(1);
  grGallery->horizontalHeader()->hide();
  grGallery->verticalHeader()->hide();
  grGallery->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grGallery->setSelectionMode(QAbstractItemView::SingleSelection);
  grGallery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grGallery->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  grGallery->setItemDelegate(new GalleryRowDelegate(*this));
  pnCurrent = new QFrame(this);
  pnCurrent->setObjectName("pnCurrent");
  pnCurrent->setAutoFillBackground(true);
  pnCurrent->setPalette(QPalette(QColor(128, 128, 128)));
  pnCurrentBackground = new QFrame(pnCurrent);
  pnCurrentBackground->setObjectName("pnCurrentBackground");
  pnCurrentBackground->setAutoFillBackground(true);
  pnCurrentBackground->setPalette(QPalette(Qt::white));
  imCurrent = new QLabel(pnCurrentBackground);
  imCurrent->setObjectName("imCurrent");
  imCurrent->setScaledContents(true);
  laModelName = new QLabel(this);
  laModelName->setObjectName("laModelName");
  laModelName->setAlignment(Qt::AlignCenter);
  btOk = new QPushButton(this);
  btOk->setObjectName("btOk");
  SetTextNumber(btOk, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  SetTextNumber(btCancel, Msg::CancelButton);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A click on a row that is already current causes no currentCellChanged, and moving by keyboard
  // causes no click, so both are connected. A click on another row chooses it twice, with the same
  // result.
  connect(grGallery, &QTableWidget::cellClicked, this, [this](int row, int) { ChooseRow(row); });
  connect(grGallery, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { ChooseRow(row); });
  connect(grGallery, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    ChooseRow(row);
    accept();
  });
  resize(546, kGalleryClientHeight);
}

TDlgModelGalleryForm::~TDlgModelGalleryForm() = default;

void TDlgModelGalleryForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && ShowHelp) {
    ShowHelp(kHelpContext);
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TDlgModelGalleryForm::event(QEvent* event) {
  // The title bar's help button: the environment's what-is-this mode.
  if (event->type() == QEvent::EnterWhatsThisMode && Process().Env)
    Environment().WhatIsThisMode = true;
  return QDialog::event(event);
}

// The gallery is refilled when shown, so ModelName, WithSharedModels and Repository must be set
// beforehand.
void TDlgModelGalleryForm::showEvent(QShowEvent* event) {
  TranslateForm(this);
  FillGallery();
  QDialog::showEvent(event);
}

// The order matters: the rows give the aspect, PlaceControls() turns it into geometry_, and the
// thumbnails and row heights are sized from that. Override cursors stack, so each return has to
// restore the one set here.
void TDlgModelGalleryForm::FillGallery() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<std::string> models;
  if (const TEnvironment* env = Process().Env) models = GalleryModelNames(*env, WithSharedModels);
  // The previous showing's rows and pictures go: the new ones replace them.
  rows_ = DrawGalleryRows(models, Repository ? Repository : galleryRepository);
  double aspect = 210.0 / 297.0;  // A4 upright until a page says otherwise
  // The first drawn page with a height sets the shape for the whole gallery; pages of another
  // shape are fitted into it.
  for (const TGalleryRow& row : rows_)
    if (row.Drawn && row.Page.Height > 0) {
      aspect = double(row.Page.Width) / row.Page.Height;
      break;
    }
  PlaceControls(aspect);
  thumbnails_.clear();
  // The same 21 pixels that the delegate takes from a cell's width: 10 on each side and one for
  // the outline.
  const int thumbWidth = geometry_.ColumnWidth - 21;
  // One picture for each row, drawn or not, so that a row number serves as index into both lists.
  for (const TGalleryRow& row : rows_)
    thumbnails_.push_back(GalleryPageImage(row.Page, thumbWidth, geometry_.ThumbnailHeight - 1));
  grGallery->setRowCount(std::max<int>(1, int(rows_.size())));
  for (int i = 0; i < grGallery->rowCount(); ++i) grGallery->setRowHeight(i, geometry_.RowHeight);
  if (rows_.empty()) {
    QApplication::restoreOverrideCursor();
    return;
  }
  const int current = GalleryRowOf(rows_, ModelName);
  grGallery->setCurrentCell(current, 0);
  // Called directly because setCurrentCell() signals nothing when that cell was already current,
  // as when the gallery is shown again; the label and large picture would then stay out of date.
  ChooseRow(current);
  QApplication::restoreOverrideCursor();
}

void TDlgModelGalleryForm::PlaceControls(double aspect) {
  const int margin = 8, top = 32;
  const int gridHeight = kGalleryClientHeight - 2 * margin;
  // The width of 100 is provisional: the viewport's height must be known before the column width
  // can be worked out, and the grid is resized to its real width below.
  grGallery->setGeometry(margin, margin, 100, gridHeight);
  geometry_ =
      GalleryGeometry(grGallery->viewport()->height(), grGallery->showGrid() ? 1 : 0, aspect);
  grGallery->setColumnWidth(0, geometry_.ColumnWidth);
  const int gridWidth = geometry_.ColumnWidth + grGallery->verticalScrollBar()->sizeHint().width() +
                        2 * grGallery->frameWidth();
  grGallery->resize(gridWidth, gridHeight);
  const int border = 10;
  const int currentHeight = kGalleryClientHeight - top - margin;
  const int clientHeight = currentHeight - 2 * border;
  // The heights are fixed and the width follows the page: 549 - 32 - 8 - 20 leaves 489, which for
  // upright A4 gives a width of 346.
  const int clientWidth = int(std::lround(clientHeight * aspect));
  pnCurrent->setGeometry(margin + gridWidth + 32, top, clientWidth + 2 * border, currentHeight);
  pnCurrentBackground->setGeometry(border, border, clientWidth, clientHeight);
  imCurrent->setGeometry(0, 0, clientWidth, clientHeight);
  laModelName->setGeometry(pnCurrent->x(), margin, pnCurrent->width(), top - margin - 4);
  const int buttonsLeft = pnCurrent->geometry().right() + 16;
  btOk->setGeometry(buttonsLeft, top, kGalleryButtonWidth, 26);
  btCancel->setGeometry(buttonsLeft, top + 34, kGalleryButtonWidth, 26);
  // The 64 is the sum of the horizontal gaps: 8 at the left, 32 after the grid, 16 before the
  // buttons and 8 at the right.
  setFixedSize(clientWidth + gridWidth + kGalleryButtonWidth + 64 + 2 * border,
               kGalleryClientHeight);
}

void TDlgModelGalleryForm::ChooseRow(int row) {
  // Qt reports row -1 when no cell is current, and the blank row of an empty gallery has no entry;
  // ModelName keeps its value in both cases.
  if (row < 0 || std::size_t(row) >= rows_.size()) return;
  const TGalleryRow& chosen = rows_[std::size_t(row)];
  ModelName = chosen.Model;
  laModelName->setText(QString::fromStdString(chosen.Model));
  // Rendered again from the page at the label's size, which is sharper than enlarging the
  // thumbnail.
  imCurrent->setPixmap(
      QPixmap::fromImage(GalleryPageImage(chosen.Page, imCurrent->width(), imCurrent->height())));
  // Repaints all visible rows, so the former current row loses its inversion as the new one gains
  // it.
  grGallery->viewport()->update();
}

std::optional<std::string> ShowModelGallery(const std::string& modelName, std::size_t maxLength,
                                            bool withSharedModels) {
  // The one gallery window, kept for the program's life (made again should
  // the window it was opened over take it along when it closes).
  static QPointer<TDlgModelGalleryForm> window;
  // The window active at this moment becomes the parent, and later calls reuse the gallery without
  // changing it.
  if (!window) window = new TDlgModelGalleryForm(QApplication::activeWindow());
  window->ModelName = modelName;
  window->WithSharedModels = withSharedModels;
  if (window->exec() != QDialog::Accepted) return std::nullopt;
  // Names longer than maxLength are cut and shorter ones come back whole. OK in an empty gallery
  // returns the name that was passed in, cut the same way.
  return window->ModelName.substr(0, maxLength);
}

void SetModelGalleryRepository(TRepository* repository) { galleryRepository = repository; }

}  // namespace qy
