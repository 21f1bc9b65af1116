// The preview window: a toolbar, a page view that splits into two panes,
// scroll bars with page-turning buttons, the zoom menu, the page entry, the
// hand tool and the inspection and retouch modes. The rules live in
// preview_rules.h; this class paints pages (cairo, as page images) and an
// overlay drawn from its state (frames, link texts), and forwards events.
// Presses are tracked by hand: no drag-and-drop, no XOR drawing.
#pragma once

#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "viewer/gui/preview_rules.h"
#include "viewer/gui/preview_source.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QPainter;

namespace qy {

class TActiveArea;
class TRetouchArea;
class TRetouchForm;
class TPreviewDevice;

class TQyScrollBar;
class TPreviewForm;

// One pane's paint box: the page at the window's scale with its shadow,
// then the overlay.
class TPagePaintBox : public QWidget {
 public:
  TPagePaintBox(TPreviewForm& form, int pane, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TPreviewForm& form_;
  int pane_;
};

// One pane: the grey background, the paint box, the vertical column and the
// horizontal bar.
class TPreviewPane : public QWidget {
 public:
  TPreviewPane(TPreviewForm& form, int pane, QWidget* parent);
  TPagePaintBox* box;
  TQyScrollBar* horz;
  TQyScrollBar* vert;
  QToolButton* btPrev;
  QToolButton* btNext;
  // Which parts show (they change with the split mode).
  bool showPrevious = true, showNext = true, showVertical = true, showHorizontal = true;
  void Arrange();
  // The page area the pane shows (less the bars).
  int VisibleWidth() const { return layout_.visibleWidth; }
  int VisibleHeight() const { return layout_.visibleHeight; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TPreviewForm& form_;
  int pane_;
  preview::PaneLayout layout_;
};

class TPreviewForm : public QWidget {
 public:
  // `rights`: the environment's rights (bit 2 shows inspection, bit 1
  // retouch and save).
  explicit TPreviewForm(PreviewSource& source, std::uint8_t rights = 31, QWidget* parent = nullptr);
  ~TPreviewForm() override;

  PreviewSource& Source() { return *source_; }
  // Another device's pages are shown (a linked report, or back from one).
  void SetSource(PreviewSource& source);

  // ----- Operations other windows call
  void PrepareDisplay(std::int32_t page);
  // The run is ready to show its pages: a hidden form shows (and starts on
  // its first page); a form already on screen that shows no page, because
  // its start came while the run was still preparing, starts again.
  void StartDisplay();
  void RefreshDisplay();
  void ResetWindow();
  void Restart();
  void SetStandardScale(double scale);
  void Scroll(bool down);
  void ActivateViewer() { viewerActive_ = true; }
  void DeactivateViewer() { viewerActive_ = false; }
  void DisableToolbar();
  void InitToolbar();
  int HorzOffset(int pane) const;
  int VertOffset(int pane) const;
  // Both panes also rearrange their bars (a range change may show one).
  void UpdatePaintBoxBounds(bool center);
  void UpdateZoomMenu(bool apply);
  void UpdateCursor();
  void CloseInspectionMode();
  void CloseRetouchMode(bool restart);
  // The retouch panel, made the first time retouch mode starts over a
  // preview device; none before.
  TRetouchForm* RetouchPanel() const { return retouchPanel_; }
  // Which grips of the current retouch area show: the width's, the height's.
  // The pages were drawn again: the page image is rendered anew even when
  // the page and scale are the same.
  void InvalidatePageImage() { imagePage_ = nullptr; }
  void ShowSizeableArea(bool width, bool height) {
    gripWidth_ = width;
    gripHeight_ = height;
  }
  void CloseSpecialModes();
  void SplitWindow(preview::SplitMode mode);
  preview::SplitMode Split() const { return split_; }
  // The status bar's first panel of the main window.
  std::function<void(const std::string&)> OnStatusText;
  // The window closes (before it goes).
  std::function<void()> OnClosed;
  // Once, when a page is first painted.
  std::function<void()> OnFirstPainted;
  // Retouch mode ends after changes to the device's report (the designer
  // records them as one undo state).
  std::function<void(TPreviewDevice&)> OnRetouchLeft;
  // The main window updates its menus after a page is shown.
  std::function<void()> OnRefreshed;

  // ----- Commands that run the report again (preview_form_commands.cpp);
  // they show when the pages come from a preview device.
  QMenu *popLang, *puPreviousReports, *puFirstPagePreviousReports;
  // The save-data items: (object name, caption) in order, and what runs
  // one by its name; btSaveData runs the first. Shown once given.
  QMenu* popSaveData = nullptr;
  void SetSaveDataItems(const std::vector<std::pair<std::string, std::string>>& items,
                        std::function<void(const std::string& item)> run);
  // The report languages' menu, rebuilt when the report's list changes.
  void RefreshLanguages();
  // The earlier reports of a linked-report chain, newest first (group 0:
  // back to where each was left, 1: to its page 1).
  void UpdateHyperlinkList(QMenu* menu, int group);

  // ----- Controls, as the form names them
  QWidget* pnPreviewContainer;
  QWidget* pnReportViewer;
  QWidget* pnRetouchBarContainer;
  QWidget* pnClientContainer;
  QSplitter* Splitter;
  TPreviewPane* pnClient1;
  TPreviewPane* pnClient2;
  QLabel* pnBlockArea;
  QToolBar* ToolBar;
  QToolButton *btFirst, *btPrevious, *btNext, *btLast;
  QLineEdit* ePageNumber;
  QToolButton *btSearch, *btSearchNext, *btLanguage, *btZoom, *btHand, *btVSplit, *btHSplit;
  QToolButton *btPrint, *btSend, *btPrintToFile, *btSaveData, *btInspection, *btRetouch;
  QToolButton *btQuery, *btWizard, *btSave, *btWhatIsThis, *btClose;
  QMenu* popZoom;
  QAction *popZoom_Normal, *popZoom_FitWidth, *popZoom_FitToPage;
  QTimer tmStart, tmPageEntry, tmEditAreaDisplay, tmInspectionAreaSearch, tmInternetLink,
      tmReportLink, tmResize;

  // State the tests and the overlay read.
  const preview::ToolbarState& Toolbar() const { return toolbar_; }
  preview::FitPercents Fit() const { return zoomMenu_.Fit(); }
  int PaneCursor() const { return cursor_; }
  // The zoom item checked: its percentage, 0/1/2 for normal, fit width, fit
  // page, -1 when none.
  int CheckedZoomTag() const;
  static QCursor SuiteCursor(int number);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TPagePaintBox;
  friend class TPreviewPane;

  void BuildToolbar();
  void BuildCommands();
  void ShowCommandButtons();
  void SearchClicked();
  void SearchNextClicked();
  void LanguageChosen(const std::string& code);
  void PreviousReportChosen(int tag, int group);
  void PrintClicked();
  // The print-to-file (false) and send (true) buttons.
  void VisualExportClicked(bool send);
  void BuildZoomMenu();
  // The zoom menu's items checked as its rules say.
  void ShowZoomChecks();
  QToolButton* AddButton(const char* name, int textNumber, const char* icon);
  static void SetButtonVisible(QToolButton* button, bool visible);
  // A button whose menu arrow stands beside its picture is wider by the arrow.
  static void FitMenuButton(QToolButton* button);
  void Navigate(preview::NavCommand command);
  void ShowPageAndRefresh(std::int32_t page);
  void PageEntryTimer();
  void ZoomItemClicked(QAction* item);
  void ColumnButtonClicked(preview::ColumnButton button);
  void SplitButtonClicked(bool vertical);
  void HandClicked();
  void InspectionClicked();
  void RetouchClicked(bool user);
  void OnScrolled(int pane);
  void SplitterMoved();
  void StartTimer();

  // The page image at the scale, rendered once per page and scale.
  const QImage& PageImage();
  int BoxWidth() const;
  int BoxHeight() const;
  void PanePressed(int pane, QMouseEvent* event);
  void PaneMoved(int pane, QMouseEvent* event);
  void PaneReleased(int pane, QMouseEvent* event);
  void PaintBox(int pane, QWidget& box);
  void PaintOverlay(QPainter& painter);
  void PaintLinkTexts(QPainter& painter);
  // A view point of the page box in page pixels.
  QPoint PagePoint(const QPoint& at) const;
  // The mouse moves over the page without a button held.
  void Hover(const QPoint& at);
  void InspectionSearch();
  // An area's rectangle in the page box (view pixels).
  QRect ViewRect(const TActiveArea& area) const;
  // A press in retouch mode: on a grip of the current area a drag starts,
  // elsewhere the areas take the click.
  void RetouchPress(const QPoint& at);
  void EndGripDrag();

  PreviewSource* source_;
  std::uint8_t rights_;
  preview::ToolbarState toolbar_;
  preview::TZoomMenuRules zoomMenu_;
  preview::SplitMode split_ = preview::SplitMode::None;
  bool toolbarEnabled_ = false;
  bool viewerActive_ = true;
  bool mouseDown_ = false, busy_ = false;
  QPoint mouseDownPos_, handStart_;
  int handStartH_ = 0, handStartV_ = 0;
  int cursor_ = preview::kCurZoom;
  bool inspectionMode_ = false, retouchMode_ = false;
  TRetouchArea* dragArea_ = nullptr;  // the area whose grip is dragged
  TRetouchForm* retouchPanel_ = nullptr;
  bool gripWidth_ = true, gripHeight_ = true;
  QPoint hoverPoint_;      // the mouse in page pixels
  bool overLink_ = false;  // the mouse is over a link area
  bool handlersAttached_ = true;
  QImage image_;
  std::string languagesText_;  // the languages the menu was built for
  const page::PageDisplayList* imagePage_ = nullptr;
  double imageScale_ = 0;
  std::int32_t imagePageNumber_ = -1;
};

}  // namespace qy
