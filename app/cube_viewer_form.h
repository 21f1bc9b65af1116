// The Cube tab of the document window: the report's computed data as a
// three-axis cube drawn in perspective. Break keys are dragged from the axes
// list onto the X, Y or Z edge (or chosen with the list's pop-up menu); the
// tool bar picks the value field, percentages, the division by 1000, the
// rounding, the threshold colours and the display of zero values.
// Geometry, colours and values: app/cube_rules.h.
#pragma once

#include <QImage>
#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <memory>
#include <string>

#include "app/cube_detail.h"
#include "app/cube_rules.h"
#include "app/live_viewer_form.h"

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QScrollBar;
class QToolBar;
class QToolButton;

namespace qy {

class TCubeDetailPanel;
class TDataEngine;
class TMainForm;
class TQuillory;

// The paint box: draws the form's back buffer and passes the mouse on.
class TCubePaintBox : public QWidget {
 public:
  explicit TCubePaintBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  std::function<void(QPainter&)> OnPaint;
  std::function<void(QMouseEvent*)> OnPress, OnMove, OnRelease;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TCubeViewerForm : public QWidget {
 public:
  // `model` is borrowed: it outlives the form. `totalWord` names the totals.
  TCubeViewerForm(TCubeModel& model, std::string totalWord, QWidget* parent = nullptr);
  ~TCubeViewerForm() override;

  // Fills the lists from the cube and lays it out.
  void InitCube();
  // Lays the cube out again for the panel's size.
  void LayoutCube(bool keepOrigin, bool keepSelection);
  // Puts the key on axis 0, 1 or 2; refused (false) on Z without a third key.
  bool SetAxis(int axis, int key);
  void SetReady(bool ready) { ready_ = ready; }
  // The whole cube as drawn last.
  const QImage& BackBuffer() const { return backBuffer_; }
  const CubeLayout& Layout() const { return layout_; }
  CubeValues& Values() { return values_; }
  TCubeModel& Model() { return model_; }
  // The detail balloon of column c and row r (-1 for a column's or a row's
  // detail), pointing at `at` of the cube.
  void ShowCellDetail(int column, int row, QPoint at);
  // The front face printed, printed to a file, mailed, or saved as the data
  // file of `item` of the save menu (0 text, 1 workbook, 2 Word, 3 XML).
  void PrintFrontFace();
  void PrintFrontFaceToFile(bool send);
  void SaveFrontFace(int item);
  // The report whose data the cube shows: the front face's titles, folder
  // and export dialog are its own. Borrowed.
  TQuillory* ViewedReport = nullptr;
  // The save dialog (title, proposed name, filter "text|pattern|..."): the
  // chosen file, empty when cancelled. Tests replace it.
  std::function<std::string(const std::string&, const std::string&, const std::string&)>
      ChooseSaveFile;
  // Opens a saved file the user asked to see; none: the desktop's opener.
  std::function<bool(const std::string&)> OpenSavedFile;
  // Opens the thresholds dialog; `accept` (tests) fills and closes it instead of the user.
  void EditThresholds(const std::function<void(QDialog&)>& accept = {});

  QWidget* pnCubeViewer = nullptr;
  QToolBar* ToolBar = nullptr;
  TCubePaintBox* pbCubeViewer = nullptr;
  QWidget* pnAxes = nullptr;
  QListWidget* lbAxes = nullptr;
  QMenu* popAxes = nullptr;
  QComboBox* cbCubeField = nullptr;
  QComboBox* cbZValues = nullptr;
  QScrollBar *scHorz = nullptr, *scVert = nullptr;
  TCubeDetailPanel* pnCellDetail = nullptr;
  QToolButton *btPrintFrontFace = nullptr, *btPrintToFile = nullptr, *btSend = nullptr,
              *btSaveData = nullptr;
  QMenu* popSaveData = nullptr;
  QToolButton *btVertPercent = nullptr, *btHorzPercent = nullptr, *btDivideBy1000 = nullptr,
              *btRound = nullptr, *btCellFontColor = nullptr, *btShowNullValues = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildFrontFaceButtons();
  std::string TotalWordAndKey(std::string& yCaption) const;
  void BuildAxesPanel();
  void PlaceScrollBars();
  void Paint();
  void DrawCell(QPainter& p, int c, int r, int k);
  void DrawValueCell(QPainter& p, const QRect& text, int c, int r, int k, bool selected);
  std::int64_t ColumnToX(int c) const { return c <= 1 ? -1 : c + xScroll_ - 2; }
  std::int64_t RowToY(int r) const { return r <= 1 ? -1 : r + yScroll_ - 2; }
  std::int64_t LayerToZ(int k) const;
  void PercentClicked(QToolButton* button, std::uint8_t mode);
  void AxesContextMenu(const QPoint& at);
  void CubeMousePress(QMouseEvent* e);
  void CubeMouseMove(QMouseEvent* e);
  void CubeMouseRelease(QMouseEvent* e);

  TCubeModel& model_;
  std::string totalWord_;
  CubeLayout layout_;
  CubeValues values_;
  TCubePalette palette_;
  QImage backBuffer_;
  bool ready_ = false;
  std::int64_t xScroll_ = 0, yScroll_ = 0;
  int dragKey_ = -1;  // the key pressed in the axes list, while the button is down
  int resizeStartX_ = -1;
};

// The view of the Cube tab over the window's report engine.
class TCubeTabView : public TViewerView {
 public:
  TCubeTabView(TDataEngine& engine, std::string totalWord);
  ~TCubeTabView() override;
  QWidget* Panel() override { return form_->pnCubeViewer; }
  QWidget* ToolBar() override { return form_->ToolBar; }
  void Enter() override;
  void SetReady(bool ready) override { form_->SetReady(ready); }
  TCubeViewerForm& Form() { return *form_; }

 private:
  std::unique_ptr<TCubeModel> model_;
  std::unique_ptr<TCubeViewerForm> form_;
  bool started_ = false;
};

// Makes the cube view the Cube tab's view of every document window opened
// afterwards.
void RegisterCubeTab();

}  // namespace qy
