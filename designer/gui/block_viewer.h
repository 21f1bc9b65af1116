// One band of the design surface: the block's title, its drawing (the
// report model's design rendering replayed by cairo, 18 pixels below the
// top), the side-bar ruler of fixed blocks, the close button, the hidden
// focus control that takes the keys, and the splitter below. The band
// forwards its mouse and key events to the view.
#pragma once

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <cstdint>
#include <memory>
#include <string>

#include "output/page/display_list.h"

class QLabel;
class QToolButton;
class QTreeWidgetItem;

namespace qy {

class TReportBlock;
class TDesignViewerForm;
class TBlockViewer;

// The edit control that receives a band's keys; the copy, cut and paste
// commands recognise the design surface by it.
class TFocusControl : public QLineEdit {
  Q_OBJECT
 public:
  TFocusControl(TBlockViewer& band, QWidget* parent);
  TBlockViewer& Band() const { return band_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TBlockViewer& band_;
};

class TBlockViewer {
 public:
  TBlockViewer(TReportBlock& block, QTreeWidgetItem* node, TDesignViewerForm& form);
  ~TBlockViewer();
  TBlockViewer(const TBlockViewer&) = delete;
  TBlockViewer& operator=(const TBlockViewer&) = delete;

  TReportBlock* Block() const { return block_; }
  // The name of the block the band shows; it finds its block again by it
  // after the report was rebuilt.
  const std::string& Name() const { return name_; }
  void SetBlock(TReportBlock* block, QTreeWidgetItem* node);
  QTreeWidgetItem* Node() const { return node_; }
  TDesignViewerForm& Form() const { return form_; }
  QFrame* Panel() const { return panel_; }
  QWidget* Surface() const { return surface_; }
  QWidget* Splitter() const { return splitter_; }
  TFocusControl* Focus() const { return focus_; }
  QLabel* Title() const { return title_; }
  QToolButton* CloseButton() const { return close_; }

  void Invalidate();
  bool DrawingValid() const { return drawingValid_; }
  bool IsShown() const;
  void SetShown(bool shown);
  void Show(bool shown);
  std::int32_t RequiredHeight() const;
  // The height the user gave the panel with the splitter (never below the
  // required height).
  std::int32_t PanelHeight() const;
  void SetUserHeight(std::int32_t height) { userHeight_ = height; }
  void FocusSurface();
  // The panel never gets lower than its block; the surface and the side
  // bar follow its height.
  void PanelResized();
  // The y of the guide line on the side bar (-1: none).
  int SideBarGuide() const { return sideBarGuide_; }
  void SetSideBarGuide(int y);
  void UpdateTitle();
  void UpdateTitleColor();
  void UpdateFieldIcons();
  void UpdateCursor();
  // Paints the surface (the view's rules: Detail first, coalescing).
  void PaintSurface(QWidget& surface);
  int PaintCount() const { return paints_; }

 private:
  void RenderDrawing();

  TReportBlock* block_;
  std::string name_;
  QTreeWidgetItem* node_;
  TDesignViewerForm& form_;
  QFrame* panel_ = nullptr;
  TFocusControl* focus_ = nullptr;
  QToolButton* close_ = nullptr;
  QFrame* sideBar_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* surface_ = nullptr;
  QWidget* splitter_ = nullptr;
  page::PageDisplayList drawing_;
  QImage image_;
  bool drawingValid_ = false;
  bool painting_ = false, repaintPending_ = false;
  std::int32_t userHeight_ = 0;
  int paints_ = 0;
  int sideBarGuide_ = -1;
};

}  // namespace qy
