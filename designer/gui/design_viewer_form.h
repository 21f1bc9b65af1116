// The design view of one report: the report tree on the left; on the right
// the title strip of the property panel, the horizontal ruler and the
// design surface, a scroll box holding one band per block in band order.
// The view edits the report in place: the user selects, moves and sizes
// fields and blocks with the mouse and the keys, and every change goes
// through the edit cycle, which records an undo state named after it.
// The rules live in designer/ (band_layout, design_selection, edit_cycle);
// this widget places, paints and forwards events.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "designer/band_layout.h"
#include "designer/design_commands.h"
#include "designer/design_selection.h"
#include "designer/edit_cycle.h"
#include "designer/field_sample.h"
#include "designer/layout_commands.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qy {

class TBlockViewer;
class TPropertyPages;
class TDesignToolBoxForm;
class TDlgCreateArrayForm;
class TDeviceReport;
class TDesignReport;
class TReportObject;

// Runs an event's handling; an error is shown, never let out into the
// window system's event loop.
void ShowingErrors(const std::function<void()>& handle);

// 0 none, 1 rubber band, 2 move, 3 size, 4 insert field, 5 insert array.
enum TMouseMode : std::uint8_t {
  mmNone,
  mmRubberBand,
  mmMove,
  mmSize,
  mmInsertField,
  mmInsertArray
};

class TDesignViewerForm : public QWidget {
  Q_OBJECT
 public:
  // The view of the report `component` holds in memory; its undo states
  // are the component's.
  explicit TDesignViewerForm(TDesignReport& component, QWidget* parent = nullptr);
  ~TDesignViewerForm() override;

  TDeviceReport& Report() const;
  QWidget* pnDesignViewer = nullptr;
  QTreeWidget* tvReport = nullptr;
  QWidget* pnRight = nullptr;
  QWidget* pnProps = nullptr;
  QLabel *laPropName = nullptr, *laPropDescription = nullptr, *laPropReport = nullptr;
  TPropertyPages* pcProps = nullptr;
  QWidget* pnHorzRuler = nullptr;
  QScrollArea* sbDesign = nullptr;
  QWidget* pnViewerContainer = nullptr;
  QToolBar* tbDesign = nullptr;
  QToolButton *btZoom = nullptr, *btTranslationMode = nullptr, *btConstantValues = nullptr,
              *btUndo = nullptr, *btRedo = nullptr, *btSearch = nullptr, *btSearchNext = nullptr,
              *btHideBlocks = nullptr, *btArrangeBlocks = nullptr, *btBlockUp = nullptr,
              *btBlockDown = nullptr, *btToolBox = nullptr, *btProps = nullptr, *btQuery = nullptr,
              *btWizard = nullptr, *btSave = nullptr, *btSaveAs = nullptr, *btWhatIsThis = nullptr,
              *btClose = nullptr;
  QMenu* popDesign = nullptr;
  QTimer tmRefresh;
  std::array<QWidget*, 8> Handles{};

  // ----- Loading and the tree
  void LoadReport(TReportElement* element = nullptr);
  void BuildReportTree();
  // After blocks or fields were added or removed: the tree and the bands
  // again; the bands shown stay shown unless `resetBands`.
  void RebuildStructure(bool resetBands);
  void ArrangeBlockViewers(const std::vector<TReportBlock*>* blocks = nullptr);
  void PlaceBlockViewers();
  void LayoutSurface();
  void RepaintAll() { RepaintBlock(nullptr); }
  void RepaintBlock(TReportBlock* block);
  void HideBlockViewers();
  void WheelScroll(bool down);
  bool SearchSuccess(const std::string& text);
  bool InTranslationMode() const;
  bool InConstantValuesMode() const;
  long double ZoomFactor() const { return zoom_; }
  std::int32_t Zoomed(std::int32_t n) const;
  void MarkTreeStale() { treeBuilt_ = false; }
  // Drawn by the graphic block's sample chart; new at every load.
  design::TChartSample ChartSample{};

  // ----- Bands
  const std::vector<std::unique_ptr<TBlockViewer>>& Bands() const { return bands_; }
  TBlockViewer* BandOf(const TReportBlock* block) const;
  TBlockViewer* BandNamed(const std::string& name) const;
  TBlockViewer* DetailBand() const { return detailBand_; }
  TBlockViewer* CurrentBand() const { return currentBand_; }
  void ReleaseBand(TBlockViewer& band);
  unsigned BandColor() const { return bandColor_; }
  QTreeWidgetItem* NodeOf(const TReportObject* object) const;
  TReportObject* ObjectOf(const QTreeWidgetItem* node) const;
  // The node of an object replaced by another (a field of a new type).
  void ReplaceNodeObject(const TReportObject* old, TReportObject& made);

  // ----- Selection
  const design::TDesignSelection& Selection() const { return selection_; }
  void ClearSelection();
  void SelectElement(TReportElement& element);
  void DeselectElement(TReportElement& element);
  void SelectList(const std::vector<TReportElement*>& list);
  void SelectDocument();
  void SelectAllFieldsOfBlock(TReportBlock* block);
  void SelectParentBlock();
  bool IsSelected(const TReportElement& element) const { return selection_.IsSelected(element); }
  void DisplayActiveHandles(TReportElement& element);
  void HideHandles();

  // ----- Mouse actions
  TMouseMode MouseMode() const { return mouseMode_; }
  bool SetMouseMode(TMouseMode mode);
  bool EndMouseAction();
  void CancelMouseAction();
  page::TPoint DragOffset() const { return {dx_, dy_}; }
  const design::TAnchorTracker& Anchoring() const { return anchoring_; }
  // Events of the bands' surfaces and of the handles (global positions).
  void SurfaceMouseDown(TBlockViewer& band, QMouseEvent& event);
  void SurfaceMouseMove(TBlockViewer& band, QMouseEvent& event);
  void SurfaceMouseUp(TBlockViewer& band, QMouseEvent& event);
  void PanelMouseDown(TBlockViewer& band, bool doubleClick);
  // The guide lines of the mouse on the ruler and the side bars, erased.
  void ClearGuides();
  int RulerGuide() const;
  void HandlePressed(int handle, QPoint global);
  void HandleMoved(QPoint global);
  void HandleReleased();
  bool BandKeyDown(TBlockViewer& band, int key, Qt::KeyboardModifiers modifiers);
  bool BandKeyUp(TBlockViewer& band, int key, Qt::KeyboardModifiers modifiers);
  // The feedback rectangles of a move or resize and the rubber band, in
  // surface pixels of `band` (empty when none).
  std::vector<QRect> Feedback(const TBlockViewer& band) const;

  // ----- Commands (the pop-up menu, the tool box, the main window's menus)
  // The host's side: the array dialog (the chosen columns and whether
  // labels are wanted; none when cancelled), the block creation and import
  // dialogs (true on OK), the main window's commands run by the tool bar
  // ("Data_Query", "Data_Wizard", "File_Save", "File_SaveAs", "WhatIsThis",
  // "Close"), and the tool box shown or hidden.
  struct TArrayChoice {
    std::vector<design::TDataColumn> Columns;
    bool Labels = true;
  };
  std::function<std::optional<TArrayChoice>(int orientation)> ArrayDialog;
  // The block created, none when cancelled.
  std::function<TReportBlock*()> BlockDialog;
  std::function<bool()> ImportDialog;
  std::function<void(const std::string&)> MainCommand;
  std::function<void(bool shown)> ToolBoxShown;
  // Translation mode was switched (the main window's items follow).
  std::function<void(bool on)> TranslationModeSwitched;
  // The palette this view drives while it is the last one loaded (borrowed).
  QPointer<TDesignToolBoxForm> ToolBox;
  // The window the tool box is placed by (the document window; this view
  // when none is given).
  QPointer<QWidget> DocumentWindow;
  design::TDesignCommands& Commands() { return commands_; }
  design::TLayoutCommands& Layout() { return layout_; }
  void BeginFieldInsertion(int kind);
  void CreateArray(int orientation);
  void CreateBlock();
  void ImportBlocks();
  void CreateColHeaderFields() { commands_.CreateColHeaderFields(); }
  void CreateTotalsForSelection() { commands_.CreateTotalsForSelection(); }
  void DeleteSelection() { commands_.DeleteSelection(); }
  // Copy, cut and paste act on the fields while a band has the focus; on the
  // focused edit control's text otherwise.
  void CopySelection();
  void CutSelection();
  void PasteClipboard();
  void AdjustSelection(int kind) { layout_.AdjustSelection(kind); }
  void AlignSelection(int kind) { layout_.AlignSelection(kind); }
  void EqualizeSelection(int kind) { layout_.EqualizeSelection(kind); }
  void NestSelection(TNestMode mode) { layout_.NestSelection(mode); }
  void MoveField(int direction) { layout_.MoveField(direction); }
  void BringSelectionToFront() { layout_.BringSelectionToFront(); }
  void SendSelectionToBack() { layout_.SendSelectionToBack(); }
  void SetFieldAsGroupCriterion() { layout_.SetFieldAsGroupCriterion(); }
  // The tool bar's band order: the selected block's band one place up or
  // down on the surface; the report is left alone.
  void MoveBand(int step);
  // The tool box follows btToolBox: shown by the document window when down.
  void ApplyToolBoxButton();
  // Opens popDesign at the global point.
  void PopupDesignMenu(QPoint global);
  void SurfaceContextMenu(TBlockViewer& band, QMouseEvent& event);

  // ----- Edit cycle
  design::TEditCycle& Cycle() { return cycle_; }
  bool BeginCommand() { return cycle_.BeginCommand(); }
  void EndCommand() { cycle_.EndCommand(); }
  bool SettlePendingEdit(bool ask, bool refreshPages) {
    return cycle_.SettlePendingEdit(ask, refreshPages);
  }
  void CommitChange(const std::string& caption) { cycle_.CommitChange(caption); }
  // A typed value of `control`: `apply` stores it after `delayMs`, or when
  // a mouse action ends first.
  void DeferCommit(QWidget* control, int delayMs, const std::string& caption,
                   std::function<void()> apply);
  bool ValidateDesign();
  void Undo(int n = 0);
  void Redo(int n = 0);
  void UpdateActions();
  void UpdateUndoMenus();
  void ShowProperties();
  // The field pages' sample, made again for the anchor field (none without
  // a field shown).
  void CreateSampleField();
  std::optional<design::TSampleField> SampleField;
  std::vector<std::string> ShownPages() const { return shownPages_; }
  // The property page brought to front (by a refusal of ValidateDesign).
  const std::string& FrontPage() const { return frontPage_; }
  bool DesignModified() const { return cycle_.DesignModified(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWidgets();
  void BuildToolBar();
  void BuildDesignMenu();
  void WireCommands();
  void ForgetElement(TReportElement& element);
  QWidget* ActiveControl() const;
  bool BandHasFocus() const;
  void SearchClicked();
  void SearchNextClicked();
  void ZoomClicked();
  void TranslationModeClicked();
  void SelectionChanged();
  void MarkCommitted();
  void TrackDrag(QPoint global);
  void TrackBand(QPoint global);
  void TreeSelectionChanged();
  void ApplyDeferredEdit();
  // The title strip and, when shown, the property notebook.
  std::int32_t PropsHeight() const;
  bool Listed(const TReportField& field) const;
  void RestoreHistory(bool undo, int n);

  TDesignReport& component_;
  std::vector<std::unique_ptr<TBlockViewer>> bands_;
  TBlockViewer* detailBand_ = nullptr;
  TBlockViewer* currentBand_ = nullptr;
  QTreeWidgetItem* documentNode_ = nullptr;
  design::TDesignSelection selection_;
  design::TEditCycle cycle_;
  design::TDesignCommands commands_;
  design::TLayoutCommands layout_;
  std::optional<TArrayChoice> arrayChoice_;
  // The array dialog, made at its first use and kept (a child of the view).
  TDlgCreateArrayForm* arrayForm_ = nullptr;
  design::TArrayOrientation arrayOrientation_ = design::aoHorizontal;
  bool treeBuilt_ = false;
  const void* modelSeen_ = nullptr;
  const TDeviceReport* reportSeen_ = nullptr;
  long double zoom_ = 1.0L;
  std::string searchText_;
  unsigned bandColor_;
  std::vector<std::string> shownPages_;
  std::string frontPage_;
  // Mouse state.
  TMouseMode mouseMode_ = mmNone;
  QPoint mouseStart_;       // global
  page::TPoint bandStart_;  // surface pixels of the band the action began on
  TBlockViewer* mouseBand_ = nullptr;
  std::int32_t dx_ = 0, dy_ = 0;  // unzoomed design pixels
  int handle_ = 0;
  design::TAnchorTracker anchoring_;
  bool busy_ = false;
  bool released_ = false;  // a release seen while the selection was refreshed
  bool inTreeChange_ = false;
  std::function<void()> deferredApply_;
};

}  // namespace qy
