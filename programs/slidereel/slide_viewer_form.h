// The stand-alone viewer's one window: a page of the archive as a white
// sheet with a shadow on grey, page navigation, zoom by list, typing or
// clicks, the tree of the archive's groups, the keyword search and the
// clickable areas that open web and mail links.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "programs/slidereel/leafcabinet.h"
#include "programs/slidereel/slide_rules.h"

class QComboBox;
class QLabel;
class QPainter;
class QVBoxLayout;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy::slidereel {

class TSlidePaintBox;

class TSlideViewerForm : public QDialog {
  Q_OBJECT
 public:
  TSlideViewerForm(TLeafcabinet& reader, QWidget* parent = nullptr);
  ~TSlideViewerForm() override;

  // Shows an error of the window (a page that cannot be read, a link
  // refused); a box unless replaced.
  std::function<void(const std::string& message)> ShowError;
  // Asks for a keyword; its index in the reader's keywords, -1 on Cancel.
  // The search dialog unless replaced.
  std::function<int()> AskKeyword;
  TSlideLinkOpener Links;

  void GoToPage(std::int32_t n);
  void ApplyZoom();
  void SetFitZoom(int kind);
  long double Zoom() const { return zoom_; }
  std::int32_t CurrentPage() const { return currentPage_; }
  const QRect& PageRect() const { return pageRect_; }
  int PageX(std::int32_t v) const;
  int PageY(std::int32_t v) const;
  // A rectangle of the page's pixels on the paint box.
  QRect BoxRect(const page::TRect& place) const;

  // ----- Controls (named for the tests)
  QToolButton *btTree, *btFirst, *btPrevious, *btNext, *btLast, *btSearch, *btSearchNext, *btClose;
  QSpinBox* edPage;
  QComboBox* cbZoom;
  QTreeWidget* tvGroups;
  QSplitter* splitter;
  QScrollArea* scrollBox = nullptr;
  QWidget* paintBox;  // the page
  QLabel *lbFileName, *lbMaker;
  QTimer tmPageEntry, tmZoomEntry, tmZoomDisplay, tmLinkState;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TSlidePaintBox;
  void BuildToolBar(QVBoxLayout* layout);
  void BuildStatusBar(QVBoxLayout* layout);
  void BuildGroupTree();
  void SelectTreeNodeOfPage();
  void ZoomChosen(int index);
  void ZoomTyped();
  void ShowZoom();
  void SearchClicked();
  void SearchNextClicked();
  void ShowKeyword();
  void FitPaintBox();
  QRect SheetRect() const;
  void TreeNodeChosen(QTreeWidgetItem* item);
  void RootCollapsed(QTreeWidgetItem* item);
  void RunArea(TSlideActiveArea& area);
  void OpenLink(const std::string& link);
  void LinkStateElapsed();
  void Paint(QPainter& painter, const QRect& exposed);
  void MousePressed(const QPoint& at, Qt::MouseButton button);
  void MouseMoved(const QPoint& at);
  void UpdateCursor();
  QSize ZoomedSize() const;

  TLeafcabinet& reader_;
  TSlidePaintBox* box_;
  std::vector<TLeafGroup> groups_;
  std::int32_t currentPage_ = 0;
  long double zoom_ = 1.0L;
  QRect pageRect_;
  TSlideActiveArea* hotArea_ = nullptr;
  int keyword_ = -1;
  std::size_t keywordPosition_ = 0;
  bool shown_ = false;
};

}  // namespace qy::slidereel
