// The Chart tab of the document window: the report's computed rows drawn as
// a business chart by the report's chart painter (the one of chart bands):
// one series per value field, one point per record or per group of the
// last group level, labelled by the label field. The design bar chooses the
// fields, the kind and the options, written into the report's chart
// settings; the tool bar pages through the points, zooms, prints and shows
// the design bar. The chart is copied as an enhanced metafile and a PNG.
// Rules: app/chart_view_rules.h.
#pragma once

#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chart_view_rules.h"
#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "output/chart/chart.h"
#include "output/page/display_list.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace qy {

class TChartPaintBox;
class TDataEngine;
class TGField;
class TMemoryTable;
class TDesignReport;
class TDeviceReport;
class TQuillory;
class TReportBuilder;

// The printer and copies the small print dialog chose.
struct TChartPrintChoice {
  std::string Printer;
  int Copies = 1;
};

class TChartViewerForm : public QWidget {
 public:
  // `table`, `settings` and `kind` are borrowed: the settings and the kind
  // are the report's, the roles live on the table's fields. `groupFields`:
  // the table fields of the report's group levels, outermost first.
  TChartViewerForm(TMemoryTable& table, TChartSettings& settings, std::int32_t& kind,
                   std::string title, std::vector<int> groupFields, QWidget* parent = nullptr);
  ~TChartViewerForm() override;

  // Builds the design bar and the chart (FormShow).
  void FormShow();
  // Fills the series from the table again.
  void RefreshData();
  void BuildChart();
  // Puts the chart on the clipboard as an enhanced metafile and a picture.
  void CopyChart();
  // The chart as the painter draws it at the chart's size.
  page::PageDisplayList ChartDrawing() const;
  void Print();
  // Chooses the label field (-1 none) or ticks a value field.
  void ChooseLabelField(int field);
  void ChooseValueField(int field, bool on);
  void ChooseKind(int kind);
  // A click on point `point` of the page shown: its balloon.
  void SeriesClick(int point, QPoint at);

  const chart::TChart& Chart() const;
  TMemoryTable& Table() const { return table_; }
  int FirstPoint() const { return firstPoint_; }
  int PointsPerPage() const { return pointsPerPage_; }
  int PointCount() const;
  TPeriodicity Periodicity() const { return periodicity_; }
  // The engine fields charted as values.
  std::vector<TGField*> ValueGFields() const;
  // The settings changed in this view (read and cleared by the window).
  bool ChartChanged = false;
  // Each line of the last point balloon (names and values).
  std::vector<std::string> BalloonNames, BalloonValues;

  // ----- Hooks (tests replace them)
  std::function<std::optional<TChartPrintChoice>()> AskPrint;
  std::function<void(const std::string& printer, const std::string& pdf, const std::string& title)>
      SubmitPrint;
  std::function<std::optional<TColor>(const std::string& name)> ColorByName;
  std::vector<std::string> ColorNames;
  std::function<void()> OnClose;
  // The what's-this button: the help mode of the main window.
  std::function<void()> OnWhatIsThis;

  // ----- Controls
  QWidget* pnChartViewer = nullptr;
  QToolBar* ToolBar = nullptr;
  QWidget* pnDesignBar = nullptr;
  QScrollArea* sbFields = nullptr;
  TChartPaintBox* pbChart = nullptr;
  QLabel* pnCounter = nullptr;
  QToolButton *btFirst = nullptr, *btPrev = nullptr, *btNext = nullptr, *btLast = nullptr,
              *btLessPoints = nullptr, *btMorePoints = nullptr, *btUndoZoom = nullptr,
              *btPrint = nullptr, *btDesign = nullptr, *btQuery = nullptr, *btWizard = nullptr,
              *btSave = nullptr, *btWhatIsThis = nullptr, *btClose = nullptr, *btHideBar = nullptr;
  std::vector<QToolButton*> btType;
  QRadioButton* rbNoXField = nullptr;
  std::vector<QRadioButton*> XFieldButtons;  // per table field; null when it cannot label
  std::vector<QCheckBox*> YFieldBoxes;       // per table field; null when it cannot total
  QComboBox *cbLegendPosition = nullptr, *cbWallColor = nullptr;
  QSlider* tbDepth = nullptr;
  QLabel* laDepth = nullptr;
  QCheckBox *chWantAxis = nullptr, *chWantWalls = nullptr, *chWantGrid = nullptr,
            *chWantMarks = nullptr, *chTrend = nullptr;
  QRadioButton *rb2D = nullptr, *rb3D = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int ShownFirst() const;
  void BuildToolBar();
  void BuildDesignBar();
  void BuildFieldRows();
  QWidget* BuildOptions();
  void ShowOptions();
  void DisplayXYFields();
  void ApplySettings();
  void WriteSetting(const char* key, const std::string& value);
  void ShowPage();
  void UpdatePointCounter();
  int LabelField() const;
  std::vector<int> ValueFields() const;
  std::string FieldCaption(int field) const;

  TMemoryTable& table_;
  TChartSettings& settings_;
  std::int32_t& kind_;
  std::string title_;
  std::vector<int> groupFields_;
  TPeriodicity periodicity_ = prNone;
  std::vector<chart::TSeries> series_;  // every point; the chart shows a page of them
  std::optional<chart::TSeries> trend_;
  int firstPoint_ = 0, pointsPerPage_ = 36;
  std::optional<std::pair<int, int>> zoom_;  // points shown while zoomed
  int zoomStart_ = -1;
  bool showing_ = false;
  QButtonGroup* xGroup_ = nullptr;
};

// The view of the Chart tab over the window's report.
class TChartTabView : public TViewerView, public TMenuView {
 public:
  TChartTabView(TLiveViewerForm& window, TDataEngine& engine, TQuillory& report);
  ~TChartTabView() override;
  QWidget* Panel() override { return form_->pnChartViewer; }
  QWidget* ToolBar() override { return form_->ToolBar; }
  void Enter() override;
  // A changed chart of a list report goes into the document when the user
  // agrees (12142; 12143 once the document has its chart): the builder
  // makes the chart band from the view's settings, the report held takes
  // it (the designer records the undo state "Graphique") and the preview
  // runs again from its first page.
  void Integrate() override;
  TChartViewerForm& Form() { return *form_; }

  // Edit, Copy copies the chart; Display, Design bar shows the bar.
  void DescribeMenus(menus::MenuContext& c) const override;
  bool RunMenuCommand(const std::string& item) override;

 private:
  void PutChartIntoDocument(TDesignReport& design, TDeviceReport& loaded, TReportBuilder& builder);

  QPointer<TLiveViewerForm> window_;
  TQuillory& report_;
  TChartSettings ownSettings_;  // for a report that keeps none
  std::int32_t ownKind_ = 0;
  std::unique_ptr<TChartViewerForm> form_;
  bool started_ = false;
};

// Makes the chart view the Chart tab's view of every document window
// opened afterwards.
void RegisterChartTab();

}  // namespace qy
