/*
 * Shows the records of a memory table as a chart and lets the user choose its fields, kind and
 * look. The choices live outside the widgets: the options as settings lines, the fields as
 * ChartRole values, 1 for the label and 2 for a charted value. BuildChart makes series_ from the
 * roles, RefreshData fills them from the records, ApplySettings puts the options on the chart, and
 * ShowPage copies the visible points into the paint box. TChartTabView places the form in a viewer
 * window, calls FormShow on the first entry, and can put a changed chart into the report.
 */
#include "app/chart_viewer_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <algorithm>
#include <cmath>

#include "app/cube_detail_panel.h"
#include "app/data_viewer_form.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory/memory_table.h"
#include "designer/gui/small_dialogs_form.h"
#include "env/environment.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/suite_icons.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "output/page/emf_writer.h"
#include "output/printer/graphic_printer.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/run/data/report_data.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/preview_source.h"

namespace qy {
namespace {

// The number is also the pie's place among the kind buttons and the value ChooseChartKind tests
// for.
constexpr int kPieKind = 4;
// A4 at 300 dots per inch: the page the chart is printed on.
constexpr int kPrintWidth = 2480, kPrintHeight = 3508, kPrintDpi = 300;

QString ChartQ(const std::string& s) { return QString::fromStdString(s); }

// The user's formats apply once an environment is loaded; French ones stand in before that.
TFormatSettings ChartViewFormat() {
  return Process().Env ? Process().Env->UserFormat : TFormatSettings::French();
}

// A totalized field is refused whatever its type. A column without a TGField is judged by its type
// alone.
bool CanLabel(TDataType type, const TGField* g) {
  return (type == dtString || type == dtInteger || type == dtDateTime) && !(g && g->Totalized);
}

}  // namespace

TChartViewerForm::TChartViewerForm(TMemoryTable& table, TChartSettings& settings,
                                   std::int32_t& kind, std::string title,
                                   std::vector<int> groupFields, QWidget* parent)
    : QWidget(parent),
      table_(table),
      settings_(settings),
      kind_(kind),
      title_(std::move(title)),
      groupFields_(std::move(groupFields)) {
  setObjectName("ChartViewerForm");
  setWindowTitle(ChartQ(LangStr(Msg::ChartViewCaption)));
  // Print goes through the two members AskPrint and SubmitPrint, so a caller can replace the
  // dialog or the printing. A cancelled dialog gives nullopt, and Print then does nothing.
  AskPrint = [this]() -> std::optional<TChartPrintChoice> {
    TSmallPrintSettings current;
    int copies = 1;
    if (!ExecuteSmallPrintDialog(current, copies, this)) return std::nullopt;
    return TChartPrintChoice{current.Printer, copies};
  };
  SubmitPrint = [](const std::string& printer, const std::string& pdf, const std::string& title) {
    PrintPdfFile(printer, pdf, title, TPrintOptions{});
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  BuildToolBar();
  layout->addWidget(ToolBar);
  pnChartViewer = new QWidget(this);
  pnChartViewer->setObjectName("pnChartViewer");
  layout->addWidget(pnChartViewer, 1);
  auto* row = new QHBoxLayout(pnChartViewer);
  row->setContentsMargins(0, 0, 0, 0);
  BuildDesignBar();
  row->addWidget(pnDesignBar);
  pbChart = new TChartPaintBox(pnChartViewer);
  pbChart->setObjectName("Chart");
  pbChart->setMinimumSize(200, 150);
  row->addWidget(pbChart, 1);
  chart::TChart& c = pbChart->Chart;
  c.TitleFont.Name = "Arial";
  c.TitleFont.Size = 12;  // 16 pixels
  c.TitleFont.Style = page::fsBold | page::fsUnderline;
  c.TitleFont.Color = RGB(0, 0, 255);
  c.BackColor = RGB(255, 255, 255);
  // The format settings are fetched again for each value, so a change in the user's formats shows
  // at the next drawing.
  c.FormatValue = [](double value, const std::string& format) {
    return FormatFloat(format.empty() ? "#,##0.##" : format, value, ChartViewFormat());
  };
  // A press on a point shows its balloon and may start a zoom: a release
  // on a point further right shows the points between them.
  pbChart->OnPointClicked = [this](int point, QPoint at) {
    // The paint box counts from the first point shown, zoomStart_ from the first point of all:
    // with the page starting at 12, a press on point 2 stores 14.
    zoomStart_ = ShownFirst() + point;
    SeriesClick(point, at);
  };
  // The filter lets this form see the mouse release that ends a zoom.
  pbChart->installEventFilter(this);
}

TChartViewerForm::~TChartViewerForm() = default;

const chart::TChart& TChartViewerForm::Chart() const { return pbChart->Chart; }

void TChartViewerForm::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setIconSize(QSize(22, 22));
  auto button = [this](const char* name, int text, const char* icon, bool checkable = false) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setText(ChartQ(LangStr(std::uint16_t(text))));
    b->setToolTip(b->text());
    SetToolIcon(*b, icon);
    ToolBar->addWidget(b);
    return b;
  };
  btFirst = button("btFirst", Msg::ChartFirstPage, "first");
  btPrev = button("btPrev", Msg::ChartPrevPage, "previous");
  btNext = button("btNext", Msg::ChartNextPage, "next");
  btLast = button("btLast", Msg::ChartLastPage, "last");
  btLessPoints = button("btLessPoints", Msg::ChartLessPoints, "fewer-points");
  pnCounter = new QLabel(ToolBar);
  pnCounter->setObjectName("pnCounter");
  pnCounter->setFixedWidth(88);
  pnCounter->setAlignment(Qt::AlignCenter);
  pnCounter->setStyleSheet("background: black; color: lime;");
  ToolBar->addWidget(pnCounter);
  btMorePoints = button("btMorePoints", Msg::ChartMorePoints, "more-points");
  btUndoZoom = button("btUndoZoom", Msg::ChartUndoZoom, "undo-zoom");
  btPrint = button("btPrint", Msg::ChartPrintHint, "print");
  btDesign = button("btDesign", Msg::ChartDesignBar, "design-bar", true);
  btQuery = button("btQuery", Msg::PreviewQueryHint, "query");
  btWizard = button("btWizard", Msg::ChartViewWizard, "wizard");
  btSave = button("btSave", Msg::ChartViewSaveReport, "save");
  btWhatIsThis = button("btWhatIsThis", Msg::ChartWhatIsThis, "whats-this");
  btClose = button("btClose", Msg::ChartCloseHint, "close");
  // The main window's commands show once a main window serves them.
  for (QToolButton* b : {btQuery, btWizard, btSave}) SetToolButtonShown(*b, false);
  connect(btWhatIsThis, &QToolButton::clicked, this, [this] {
    if (OnWhatIsThis) OnWhatIsThis();
  });
  connect(btFirst, &QToolButton::clicked, this, [this] {
    firstPoint_ = 0;
    ShowPage();
  });
  connect(btPrev, &QToolButton::clicked, this, [this] {
    firstPoint_ = std::max(0, firstPoint_ - pointsPerPage_);
    ShowPage();
  });
  // Moves only if a further page has points: with 30 points, 12 to a page, the starts are 0, 12
  // and 24, and then it stays.
  connect(btNext, &QToolButton::clicked, this, [this] {
    if (firstPoint_ + pointsPerPage_ < PointCount()) firstPoint_ += pointsPerPage_;
    ShowPage();
  });
  connect(btLast, &QToolButton::clicked, this, [this] {
    // Integer division finds the start of the last page: 30 points by 12 give 29 / 12 * 12 = 24,
    // and 24 points give 12, not an empty page at 24. With no points the result is 0. The page
    // size must not be 0, and FewerChartPoints stops at 6.
    firstPoint_ = std::max(0, (PointCount() - 1) / pointsPerPage_ * pointsPerPage_);
    ShowPage();
  });
  connect(btLessPoints, &QToolButton::clicked, this, [this] {
    // The first point stays where it is; only the end of the page moves.
    pointsPerPage_ = FewerChartPoints(pointsPerPage_);
    ShowPage();
  });
  connect(btMorePoints, &QToolButton::clicked, this, [this] {
    // The size may grow past the number of points, since ShowPage and the counter cut it to the
    // total.
    pointsPerPage_ = MoreChartPoints(pointsPerPage_);
    ShowPage();
  });
  connect(btUndoZoom, &QToolButton::clicked, this, [this] {
    // A zoom leaves firstPoint_ alone, so the page shown before it comes back.
    zoom_.reset();
    ShowPage();
  });
  connect(btPrint, &QToolButton::clicked, this, [this] { Print(); });
  // This listens to toggled, not clicked, so that setChecked calls from FormShow and btHideBar
  // move the bar as well.
  connect(btDesign, &QToolButton::toggled, this,
          [this](bool down) { pnDesignBar->setVisible(down); });
  connect(btClose, &QToolButton::clicked, this, [this] {
    if (OnClose) OnClose();
  });
}

void TChartViewerForm::BuildDesignBar() {
  pnDesignBar = new QWidget(pnChartViewer);
  pnDesignBar->setObjectName("pnDesignBar");
  pnDesignBar->setFixedWidth(240);
  pnDesignBar->hide();
  auto* column = new QVBoxLayout(pnDesignBar);
  column->setContentsMargins(2, 2, 2, 2);
  auto* header = new QHBoxLayout;
  for (int text : {Msg::ChartViewColumn, Msg::ChartViewX, Msg::ChartViewY}) {
    auto* label = new QLabel(ChartQ(LangStr(std::uint16_t(text))), pnDesignBar);
    label->setFrameShape(QFrame::StyledPanel);
    header->addWidget(label, text == Msg::ChartViewColumn ? 3 : 1);
  }
  btHideBar = new QToolButton(pnDesignBar);
  btHideBar->setObjectName("btHideBar");
  btHideBar->setText("x");
  // Unchecking btDesign hides the bar through its toggled signal, which keeps button and bar in
  // step.
  connect(btHideBar, &QToolButton::clicked, this, [this] { btDesign->setChecked(false); });
  header->addWidget(btHideBar);
  column->addLayout(header);
  sbFields = new QScrollArea(pnDesignBar);
  sbFields->setObjectName("sbFields");
  sbFields->setWidgetResizable(true);
  column->addWidget(sbFields, 1);
  column->addWidget(BuildOptions());
  auto* types = new QToolBar(pnDesignBar);
  types->setObjectName("tbGraphType");
  types->setIconSize(QSize(22, 22));
  // Icons, hints and btType share one order, and the position is the kind's number that is stored
  // and later cast to TSeriesKind. A new kind has to be added to each at the same place.
  static const char* const kKindIcons[] = {"chart-lines", "chart-areas", "chart-vbars",
                                           "chart-hbars", "chart-pie",   "chart-points"};
  const int hints[] = {Msg::ChartKindLines,    Msg::ChartKindAreas, Msg::ChartKindVertBars,
                       Msg::ChartKindHorzBars, Msg::ChartKindPie,   Msg::ChartKindPoints};
  auto* group = new QButtonGroup(this);
  for (int k = 0; k < 6; ++k) {
    auto* b = new QToolButton(types);
    b->setObjectName(ChartQ("btType" + std::to_string(k)));
    b->setCheckable(true);
    b->setToolTip(ChartQ(LangStr(std::uint16_t(hints[k]))));
    SetToolIcon(*b, kKindIcons[k]);
    group->addButton(b, k);
    types->addWidget(b);
    btType.push_back(b);
    // clicked comes from the user and not from setChecked, so FormShow can mark the current kind
    // without running ChooseKind.
    connect(b, &QToolButton::clicked, this, [this, k] { ChooseKind(k); });
  }
  column->addWidget(types);
}

QWidget* TChartViewerForm::BuildOptions() {
  auto* box = new QGroupBox(ChartQ(LangStr(Msg::ChartOptions)), pnDesignBar);
  box->setObjectName("gbOptions");
  auto* grid = new QGridLayout(box);
  cbLegendPosition = new QComboBox(box);
  cbLegendPosition->setObjectName("cbLegendPosition");
  // The order gives the item numbers WriteChartLegend expects, with 4 for none.
  for (int text : {Msg::ChartLegendLeft, Msg::ChartLegendRight, Msg::ChartLegendTop,
                   Msg::ChartLegendBottom, Msg::ChartLegendNone})
    cbLegendPosition->addItem(ChartQ(LangStr(std::uint16_t(text))));
  cbWallColor = new QComboBox(box);
  cbWallColor->setObjectName("cbWallColor");
  laDepth = new QLabel(ChartQ(LangStr(Msg::ChartViewDepth)), box);
  tbDepth = new QSlider(Qt::Horizontal, box);
  tbDepth->setObjectName("tbDepth");
  // The same range as the clamp in ApplySettings.
  tbDepth->setRange(1, 100);
  tbDepth->setPageStep(10);
  tbDepth->setTickInterval(10);
  tbDepth->setTickPosition(QSlider::TicksBelow);
  auto check = [box](const char* name, int text) {
    auto* c = new QCheckBox(ChartQ(LangStr(std::uint16_t(text))), box);
    c->setObjectName(name);
    return c;
  };
  chWantAxis = check("chWantAxis", Msg::ChartWantAxis);
  chWantWalls = check("chWantWalls", Msg::ChartWantWalls);
  chWantGrid = check("chWantGrid", Msg::ChartWantGrid);
  chWantMarks = check("chWantMarks", Msg::ChartWantMarks);
  chTrend = check("chTrend", Msg::ChartTrend);
  rb2D = new QRadioButton(ChartQ(LangStr(Msg::ChartView2D)), box);
  rb2D->setObjectName("rb2D");
  rb3D = new QRadioButton(ChartQ(LangStr(Msg::ChartView3D)), box);
  rb3D->setObjectName("rb3D");
  grid->addWidget(new QLabel(ChartQ(LangStr(Msg::ChartViewLegend)), box), 0, 0);
  grid->addWidget(cbLegendPosition, 0, 1);
  grid->addWidget(new QLabel(ChartQ(LangStr(Msg::ChartViewBackColor)), box), 1, 0);
  grid->addWidget(cbWallColor, 1, 1);
  grid->addWidget(laDepth, 2, 0);
  grid->addWidget(tbDepth, 2, 1);
  grid->addWidget(chWantAxis, 3, 0);
  grid->addWidget(chWantWalls, 3, 1);
  grid->addWidget(chWantGrid, 4, 0);
  grid->addWidget(chWantMarks, 4, 1);
  grid->addWidget(rb2D, 5, 0);
  grid->addWidget(rb3D, 5, 1);
  grid->addWidget(chTrend, 6, 0);

  // Each option writes its key, then the chart takes the settings again.
  auto flag = [this](QCheckBox* c, const char* key) {
    // ShowOptions sets the boxes with setChecked, which sends no clicked, so showing the options
    // does not write them back.
    connect(c, &QCheckBox::clicked, this, [this, key](bool on) {
      WriteSetting(key, QyBoolToStr(on));
      ApplySettings();
    });
  };
  flag(chWantAxis, "Axis");
  flag(chWantWalls, "Walls");
  flag(chWantGrid, "Grid");
  flag(chWantMarks, "Marks");
  connect(chTrend, &QCheckBox::clicked, this, [this](bool on) {
    WriteSetting("Trend", QyBoolToStr(on));
    // The trend needs BuildChart because trend_ is created and dropped there; ApplySettings alone
    // would leave it as it was.
    BuildChart();
  });
  for (QRadioButton* look : {rb2D, rb3D})
    connect(look, &QRadioButton::clicked, this, [this] {
      // Both buttons share this handler. When clicked arrives the check marks have already
      // changed, so looking at rb2D is enough.
      WriteSetting("Look", rb2D->isChecked() ? "2D" : "3D");
      ApplySettings();
    });
  connect(tbDepth, &QSlider::valueChanged, this, [this](int depth) {
    // Unlike clicked, valueChanged also fires when ShowOptions moves the slider. Without this
    // test, merely showing a depth would write it and mark the chart as changed.
    if (showing_) return;
    WriteChartDepth(settings_, depth);
    ApplySettings();
  });
  connect(cbLegendPosition, &QComboBox::activated, this, [this](int item) {
    WriteChartLegend(settings_, item);
    ApplySettings();
  });
  connect(cbWallColor, &QComboBox::activated, this, [this](int item) {
    // Item 0 is the empty entry: its empty value removes the line, and the wall goes back to
    // white.
    WriteSetting("BackWallColor", item <= 0 ? "" : cbWallColor->itemText(item).toStdString());
    ApplySettings();
  });
  return box;
}

// Adds up with a point of the paint box to a position among all points, whether a page or a zoom
// is shown.
int TChartViewerForm::ShownFirst() const { return zoom_ ? zoom_->first : firstPoint_; }

// Ends a zoom begun by a press on a point. With the view starting at 12, a press on point 2 and a
// release on point 5 give the span 14 to 17, both included. A release on the same point, further
// left or beside the points leaves the view alone. The start is forgotten in each case, and the
// event still goes on to the paint box.
bool TChartViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pbChart && event->type() == QEvent::MouseButtonRelease && zoomStart_ >= 0) {
    const int point = pbChart->PointAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    const int end = point < 0 ? -1 : ShownFirst() + point;
    if (end > zoomStart_) {
      zoom_ = std::pair{zoomStart_, end};
      ShowPage();
    }
    zoomStart_ = -1;
  }
  return QWidget::eventFilter(watched, event);
}

// ----- Fields and roles

std::string TChartViewerForm::FieldCaption(int field) const {
  return DataFieldCaption(table_, field);
}

// ValueFields skips columns without a TGField, so no pointer in the result is null.
std::vector<TGField*> TChartViewerForm::ValueGFields() const {
  std::vector<TGField*> fields;
  for (int field : ValueFields()) fields.push_back(table_.FieldGFields[std::size_t(field)]);
  return fields;
}

// The first field with role 1, or -1 for none. The answer is read from the roles on each call, so
// there is no copy to keep in step.
int TChartViewerForm::LabelField() const {
  for (std::size_t i = 0; i < table_.FieldGFields.size(); ++i)
    if (table_.FieldGFields[i] && table_.FieldGFields[i]->ChartRole == 1) return int(i);
  return -1;
}

// The fields come in table order, which is also the order of the series.
std::vector<int> TChartViewerForm::ValueFields() const {
  std::vector<int> fields;
  for (std::size_t i = 0; i < table_.FieldGFields.size(); ++i)
    if (table_.FieldGFields[i] && table_.FieldGFields[i]->ChartRole == 2) fields.push_back(int(i));
  return fields;
}

void TChartViewerForm::BuildFieldRows() {
  // The widget has no parent yet: setWidget at the end hands it to the scroll area, which deletes
  // the rows it held before. The button group belongs to the rows and goes with them.
  auto* rows = new QWidget;
  auto* grid = new QGridLayout(rows);
  grid->setVerticalSpacing(2);
  xGroup_ = new QButtonGroup(rows);
  grid->addWidget(new QLabel(ChartQ(LangStr(Msg::NoneItem)), rows), 0, 0);
  rbNoXField = new QRadioButton(rows);
  rbNoXField->setObjectName("rbNoXField");
  // Qt reads the id -1 as a request to assign one and hands out negative ids from -2 down.
  // ChooseLabelField therefore takes every negative number as "no label field".
  xGroup_->addButton(rbNoXField, -1);
  grid->addWidget(rbNoXField, 0, 1);
  const int fields = table_.FieldDefs.Count();
  // Both lists are indexed by field number and stay null where a field has no row or may not play
  // that part, so users of them must test the entry.
  XFieldButtons.assign(std::size_t(fields), nullptr);
  YFieldBoxes.assign(std::size_t(fields), nullptr);
  int row = 1;
  for (int f = 0; f < fields; ++f) {
    const TDataType type = table_.FieldDefs.GetFieldType(f);
    if (type != dtString && type != dtInteger && type != dtFloat && type != dtDateTime) continue;
    // The list of TGFields can be shorter than the field definitions.
    const TGField* g =
        std::size_t(f) < table_.FieldGFields.size() ? table_.FieldGFields[std::size_t(f)] : nullptr;
    grid->addWidget(new QLabel(ChartQ(FieldCaption(f)), rows), row, 0);
    if (CanLabel(type, g)) {
      auto* radio = new QRadioButton(rows);
      radio->setObjectName(ChartQ("rbX" + table_.FieldDefs.GetFieldName(f)));
      // In a grouped report the choice of label is locked, here and for the "none" button.
      radio->setEnabled(groupFields_.empty());
      xGroup_->addButton(radio, f);
      grid->addWidget(radio, row, 1);
      XFieldButtons[std::size_t(f)] = radio;
    }
    // Only a field that can be totalled gets a box to chart its values.
    if (g && g->GetTotalizable()) {
      auto* box = new QCheckBox(rows);
      box->setObjectName(ChartQ("chY" + table_.FieldDefs.GetFieldName(f)));
      grid->addWidget(box, row, 2);
      YFieldBoxes[std::size_t(f)] = box;
      connect(box, &QCheckBox::clicked, this, [this, f](bool on) { ChooseValueField(f, on); });
    }
    ++row;
  }
  rbNoXField->setEnabled(groupFields_.empty());
  grid->setRowStretch(row, 1);
  connect(xGroup_, &QButtonGroup::idClicked, this, [this](int f) { ChooseLabelField(f); });
  sbFields->setWidget(rows);
}

void TChartViewerForm::DisplayXYFields() {
  const QSignalBlocker blockX(xGroup_);
  const int label = LabelField();
  if (label < 0) rbNoXField->setChecked(true);
  else if (QRadioButton* r = XFieldButtons[std::size_t(label)]) r->setChecked(true);
  const std::vector<int> values = ValueFields();
  for (std::size_t f = 0; f < YFieldBoxes.size(); ++f) {
    const bool on = std::find(values.begin(), values.end(), int(f)) != values.end();
    if (!YFieldBoxes[f]) {
      // A field can only be charted if it has a box, so a value role without one means the roles
      // do not fit the table.
      if (on) RaiseError(Msg::InternalError, "TChartViewerForm.DisplayXYFields");
      continue;
    }
    const QSignalBlocker block(YFieldBoxes[f]);
    YFieldBoxes[f]->setChecked(on);
  }
}

// A chart has one label field, so the old role is cleared first. Since a field holds a single
// role, choosing a charted value as label takes it out of the values, and DisplayXYFields then
// unticks its box.
void TChartViewerForm::ChooseLabelField(int field) {
  for (TGField* g : table_.FieldGFields)
    if (g && g->ChartRole == 1) g->ChartRole = 0;
  if (field >= 0 && std::size_t(field) < table_.FieldGFields.size())
    table_.FieldGFields[std::size_t(field)]->ChartRole = 1;
  DisplayXYFields();
  BuildChart();
}

void TChartViewerForm::ChooseValueField(int field, bool on) {
  // A pie takes one value field, so ticking another releases the one before it.
  if (on && kind_ == kPieKind)
    for (TGField* g : table_.FieldGFields)
      if (g && g->ChartRole == 2) g->ChartRole = 0;
  TGField* g = table_.FieldGFields.at(std::size_t(field));
  // Ticking the label field overwrites role 1 and leaves the chart without labels.
  g->ChartRole = on ? 2 : 0;
  ChartChanged = true;
  DisplayXYFields();
  BuildChart();
}

// The order matters: surplus roles go before BuildChart reads them, ShowOptions picks up a legend
// that ChooseChartKind may have moved, and DisplayXYFields unticks the fields a pie has dropped.
void TChartViewerForm::ChooseKind(int kind) {
  ChooseChartKind(settings_, kind_, kind);
  if (kind == kPieKind) {
    // A pie charts one value field: the first keeps its role.
    const std::vector<int> values = ValueFields();
    for (std::size_t i = 1; i < values.size(); ++i)
      table_.FieldGFields[std::size_t(values[i])]->ChartRole = 0;
  }
  ChartChanged = true;
  ShowOptions();
  BuildChart();
  DisplayXYFields();
}

// ----- Showing and building

void TChartViewerForm::FormShow() {
  // The colours have to be listed before ShowOptions, which finds the current one by its text.
  cbWallColor->clear();
  cbWallColor->addItem("");
  for (const std::string& name : ColorNames) cbWallColor->addItem(ChartQ(name));
  BuildFieldRows();
  ShowOptions();
  // The kind comes from outside and indexes btType next, so a number without a button stops here.
  if (kind_ < 0 || kind_ >= int(btType.size()))
    RaiseError(Msg::InternalError, "TChartViewerForm.FormShow");
  btType[std::size_t(kind_)]->setChecked(true);
  DisplayXYFields();
  // BuildChart ends in ApplySettings, which sets ChartChanged. Showing the form is no change by
  // the user, so the old value is put back.
  const bool changed = ChartChanged;
  BuildChart();
  ChartChanged = changed;
  // With no series there is nothing to see, so the design bar opens for the choice of fields.
  if (Chart().Series.empty()) btDesign->setChecked(true);
}

void TChartViewerForm::ShowOptions() {
  // While this is set, WriteSetting and the depth slider's handler leave the settings alone.
  showing_ = true;
  const TChartOptions o = TChartOptions::Read(settings_);
  rb2D->setChecked(!o.ThreeD);
  rb3D->setChecked(o.ThreeD);
  tbDepth->setValue(o.Depth);
  chWantAxis->setChecked(o.Axis);
  chWantWalls->setChecked(o.Walls);
  chWantGrid->setChecked(o.Grid);
  chWantMarks->setChecked(o.Marks);
  chTrend->setChecked(o.Trend);
  static const char* kPlaces[] = {"Left", "Right", "Top", "Bottom"};
  // Item 4 is "none", which also stands for a place that is not in the list.
  int legend = 4;
  for (int i = 0; i < 4; ++i)
    if (o.Legend == kPlaces[i]) legend = i;
  cbLegendPosition->setCurrentIndex(legend);
  // findText gives -1 for a colour that is not listed, and the empty item 0 is shown instead.
  cbWallColor->setCurrentIndex(std::max(0, cbWallColor->findText(ChartQ(o.BackWallColor))));
  showing_ = false;
}

void TChartViewerForm::WriteSetting(const char* key, const std::string& value) {
  if (showing_) return;
  WriteChartSetting(settings_, key, value);
}

// Puts the stored options on the chart and on the widgets that depend on them. It reads the
// settings afresh, so a handler only has to write its line and call this.
void TChartViewerForm::ApplySettings() {
  const TChartOptions o = TChartOptions::Read(settings_);
  chart::TChart& c = pbChart->Chart;
  const bool pie = kind_ == kPieKind;
  c.View3D = o.ThreeD;
  tbDepth->setVisible(o.ThreeD);
  laDepth->setVisible(o.ThreeD);
  // The stored number has not been checked against a range, so 0 becomes 1 and 250 becomes 100.
  c.Depth = std::clamp(o.Depth, 1, 100);
  chWantWalls->setEnabled(o.ThreeD);
  // Walls belong to the 3D look. In 2D they are not drawn, but their line stays in the settings
  // for the next switch to 3D.
  c.Walls = o.ThreeD && o.Walls;
  // A pie has no axes, and the grid box is disabled along with them.
  c.AxisVisible = !pie && o.Axis;
  chWantGrid->setEnabled(c.AxisVisible);
  c.Grid = o.Grid;
  // White is set first so that an empty or unknown colour name does not leave the previous colour
  // standing.
  c.BackColor = RGB(255, 255, 255);
  if (!o.BackWallColor.empty() && ColorByName)
    if (auto color = ColorByName(o.BackWallColor)) c.BackColor = *color;
  // The marks go on series_, the full data; the chart gets them with the copies that ShowPage
  // makes. The trend line takes none.
  for (chart::TSeries& s : series_) s.ShowMarks = o.Marks;
  c.LegendVisible = !o.Legend.empty();
  if (o.Legend == "Left") c.LegendAlignment = chart::TLegendAlignment::Left;
  if (o.Legend == "Right") c.LegendAlignment = chart::TLegendAlignment::Right;
  if (o.Legend == "Top") c.LegendAlignment = chart::TLegendAlignment::Top;
  if (o.Legend == "Bottom") c.LegendAlignment = chart::TLegendAlignment::Bottom;
  // Set on every call, whoever asks, which is why FormShow and Enter put the flag right
  // afterwards.
  ChartChanged = true;
  ShowPage();
}

// Rebuilds everything that follows from the roles and the kind: the period, the series and the
// trend. Call it after a change of field, kind or trend; a mere option only needs ApplySettings.
void TChartViewerForm::BuildChart() {
  const int label = LabelField();
  periodicity_ = label >= 0 ? ChartPeriodicity(table_.FieldDefs.GetFieldName(label),
                                               table_.FieldDefs.GetFieldType(label))
                            : prNone;
  chart::TChart& c = pbChart->Chart;
  c.Title = title_;
  const bool pie = kind_ == kPieKind;
  // Pie legends show percentages and values, other kinds plain text.
  c.LegendTextStyle = pie ? chart::TLegendTextStyle::Percent : chart::TLegendTextStyle::Plain;
  c.LegendShowsValues = pie;
  series_.clear();
  const TChartOptions o = TChartOptions::Read(settings_);
  for (int field : ValueFields()) {
    chart::TSeries s;
    // The clamp keeps the cast inside the six kinds.
    s.Kind = chart::TSeriesKind(std::clamp(kind_, 0, 5));
    s.Title = FieldCaption(field);
    s.ShowMarks = o.Marks;
    const TEngineMetaField* meta = DataFieldMeta(table_, field);
    s.ValueFormat = meta ? meta->Format() : "";
    series_.push_back(std::move(s));
  }
  const bool allowed = ChartTrendAllowed(periodicity_, series_.size(), pie);
  chTrend->setEnabled(allowed);
  // Only the box is cleared. The "Trend" line stays in the settings, so ShowOptions ticks the box
  // again the next time it runs.
  if (!allowed && chTrend->isChecked()) {
    const QSignalBlocker block(chTrend);
    chTrend->setChecked(false);
  }
  trend_.reset();
  if (chTrend->isChecked()) {
    // The line is empty at this point; RefreshData computes its points from the first series.
    trend_.emplace();
    trend_->Kind = chart::TSeriesKind::Line;
    trend_->LineWidth = 2;
  }
  RefreshData();
  ApplySettings();
}

void TChartViewerForm::RefreshData() {
  if (series_.empty()) {
    // Without series this clears the chart and sets the counter to 0.
    ShowPage();
    return;
  }
  for (chart::TSeries& s : series_) s.Clear();
  const int label = LabelField();
  const std::vector<int> values = ValueFields();
  // The roles may have changed since the series were made, so only as many columns are filled as
  // both sides have.
  const std::size_t n = std::min(values.size(), series_.size());
  const TFormatSettings fs = ChartViewFormat();
  auto labelOf = [&](const TDataRecord& r) {
    if (label < 0 || !r.HasValue(label)) return std::string();
    const TEngineMetaField* meta = DataFieldMeta(table_, label);
    // A value that cannot be formatted gets an empty label, so one bad record does not stop the
    // chart.
    try {
      return r.ValueAsFormatted(label, meta ? meta->Format() : "", fs);
    } catch (const std::exception&) {
      return std::string();
    }
  };
  // A missing value is charted as 0, which keeps the points of all series level with one another.
  auto valueOf = [](const TDataRecord& r, int field) {
    return r.HasValue(field) ? r.GetValueAsFloat(field) : 0.0L;
  };
  const std::int64_t count = table_.RecordCount();
  if (!groupFields_.empty()) {
    // Rows are joined on the last group field. Its text is taken in the internal format, so the
    // user's settings cannot affect which keys are equal.
    const int group = groupFields_.back();
    std::vector<std::string> keys, labels;
    std::vector<std::vector<long double>> columns(n);
    for (std::int64_t p = 0; p < count; ++p) {
      const TDataRecord& r = *table_.GetRecords(p);
      keys.push_back(r.HasValue(group) ? r.GetValueAsString(group, TFormatSettings::Internal())
                                       : "");
      labels.push_back(labelOf(r));
      for (std::size_t s = 0; s < n; ++s) columns[s].push_back(valueOf(r, values[s]));
    }
    const auto points = GroupChartPoints(keys, labels, columns);
    // GroupChartPoints gives nothing when there are more than 255 series.
    if (!points) RaiseError(Msg::InternalError, "TChartViewerForm.RefreshData");
    for (std::size_t s = 0; s < n; ++s)
      for (std::size_t i = 0; i < points->Labels.size(); ++i)
        series_[s].Add(double(points->Series[s][i]), points->Labels[i]);
  } else {
    // Without groups each record makes one point, and every series gets the same label for it.
    for (std::int64_t p = 0; p < count; ++p) {
      const TDataRecord& r = *table_.GetRecords(p);
      const std::string text = labelOf(r);
      for (std::size_t s = 0; s < n; ++s) series_[s].Add(double(valueOf(r, values[s])), text);
    }
  }
  // ChartTrendAllowed demands exactly one value field, so the first series is the one the trend
  // follows.
  if (trend_) TGraphicBlock::RefreshTrendSeries(*trend_, series_.front());
  // The table may have shrunk since the last look: a page starting at 36 moves to 9 when 10 points
  // remain.
  firstPoint_ = std::min(firstPoint_, std::max(0, PointCount() - 1));
  ShowPage();
}

// All series are filled row by row together, so the first one speaks for them all.
int TChartViewerForm::PointCount() const {
  return series_.empty() ? 0 : int(series_.front().Points.size());
}

// The chart shows the page of points (or the zoomed span) of every series.
void TChartViewerForm::ShowPage() {
  chart::TChart& c = pbChart->Chart;
  // The chart only holds copies of the visible part. series_ and trend_ keep all points, so paging
  // and zooming need no new read of the table.
  c.Series.clear();
  const int total = PointCount();
  const int perPage = std::min(pointsPerPage_, std::max(total, 1));
  int first = firstPoint_, last = std::min(total, firstPoint_ + perPage);
  // The zoom's end is included while `last` is not, hence the + 1: the span 14 to 17 shows four
  // points.
  if (zoom_) first = zoom_->first, last = std::min(total, zoom_->second + 1);
  auto page = [&](const chart::TSeries& s) {
    chart::TSeries part = s;
    // Both ends are cut to the points there are, because a zoom outlives a refresh that leaves
    // fewer. A span wholly past the end gives an empty series.
    part.Points.assign(s.Points.begin() + std::min<std::ptrdiff_t>(first, s.Points.size()),
                       s.Points.begin() + std::min<std::ptrdiff_t>(last, s.Points.size()));
    return part;
  };
  for (const chart::TSeries& s : series_) c.Series.push_back(page(s));
  // The trend goes last, so the chart's first series keep the same indexes as series_; SeriesClick
  // depends on that.
  if (trend_) c.Series.push_back(page(*trend_));
  UpdatePointCounter();
  pbChart->update();
}

void TChartViewerForm::UpdatePointCounter() {
  const int total = PointCount();
  const int perPage = std::min(pointsPerPage_, std::max(total, 1));
  const TFormatSettings fs = ChartViewFormat();
  const std::string t = FormatFloat("#,##0", total, fs);
  // Reads "12 / 30" when a page holds part of the points, and just "30" when it holds them all.
  pnCounter->setText(ChartQ(perPage < total ? FormatFloat("#,##0", perPage, fs) + " / " + t : t));
}

void TChartViewerForm::SeriesClick(int point, QPoint at) {
  BalloonNames.clear();
  BalloonValues.clear();
  const chart::TChart& c = pbChart->Chart;
  const int label = LabelField();
  // `point` counts within the visible part, the same as the chart's own series, so no page start
  // is added here.
  if (c.Series.empty() || point < 0 || std::size_t(point) >= c.Series.front().Points.size()) return;
  if (label >= 0) {
    BalloonNames.push_back(FieldCaption(label));
    BalloonValues.push_back(c.Series.front().Points[std::size_t(point)].Label);
  }
  // Running over series_ rather than the chart's list keeps the trend line out of the balloon.
  for (std::size_t s = 0; s < series_.size(); ++s) {
    BalloonNames.push_back(c.Series[s].Title);
    BalloonValues.push_back(
        c.ValueText(c.Series[s], c.Series[s].Points.at(std::size_t(point)).Value));
  }
  DisplayListBubble(title_, BalloonNames, BalloonValues, pbChart, QRect(at, QSize(1, 1)));
}

// ----- Copy and print

page::PageDisplayList TChartViewerForm::ChartDrawing() const {
  page::PageDisplayList list;
  // A widget without width or height still gives a drawing of one pixel.
  list.Width = std::max(1, pbChart->width());
  list.Height = std::max(1, pbChart->height());
  page::DisplayListCanvas canvas(list);
  chart::DrawChart(pbChart->Chart, canvas, page::TRect{0, 0, list.Width, list.Height});
  return list;
}

void TChartViewerForm::CopyChart() {
  const page::PageDisplayList drawing = ChartDrawing();
  const std::vector<std::uint8_t> emf = page::WriteEmf(drawing);
  // The clipboard takes ownership of the data object. It offers the chart twice, as an EMF drawing
  // and as a picture, so the receiving program can take the one it knows.
  auto* data = new QMimeData;
  data->setData("image/x-emf",
                QByteArray(reinterpret_cast<const char*>(emf.data()), qsizetype(emf.size())));
  data->setImageData(pbChart->Picture(pbChart->size()));
  QApplication::clipboard()->setMimeData(data);
}

void TChartViewerForm::Print() {
  // An empty AskPrint counts as a cancelled dialog.
  const auto choice = AskPrint ? AskPrint() : std::nullopt;
  if (!choice) return;
  const int w = std::max(1, pbChart->width()), h = std::max(1, pbChart->height());
  // The chart keeps its proportions, scaled by a whole factor and centred.
  const int scale = std::max(1, std::min(int(std::lround(double(kPrintWidth) / w)),
                                         int(std::lround(double(kPrintHeight) / h))));
  const int left = int(std::lround((kPrintWidth - w * scale) / 2.0));
  const int top = int(std::lround((kPrintHeight - h * scale) / 2.0));
  page::PageDisplayList sheet;
  sheet.Width = kPrintWidth;
  sheet.Height = kPrintHeight;
  sheet.PixelsPerInchX = sheet.PixelsPerInchY = kPrintDpi;
  page::DisplayListCanvas canvas(sheet);
  chart::DrawChart(pbChart->Chart, canvas,
                   page::TRect{left, top, kPrintWidth - left - 1, kPrintHeight - top - 1});
  // Copies are made as repeated pages: 3 copies put the same sheet into the PDF three times. A
  // count below 1 still prints one.
  std::vector<const page::PageDisplayList*> pages(std::size_t(std::max(1, choice->Copies)), &sheet);
  // The folder and the PDF are deleted when this method returns, so SubmitPrint must have finished
  // with the file by then.
  QTemporaryDir dir;
  const std::string pdf = (dir.path() + "/chart.pdf").toStdString();
  page::WritePagesToPdf(pages, pdf);
  SubmitPrint(choice->Printer, pdf, title_);
}

// ----- The Chart tab

TChartTabView::TChartTabView(TLiveViewerForm& window, TDataEngine& engine, TQuillory& report)
    : window_(&window), report_(report) {
  if (!engine.CanShowChart()) RaiseError(Msg::ChartNotPossible);
  TMemoryTable& table = LoadDataForView(engine, 0);
  // The form reads its records straight from the table, so a table that is only preloaded is
  // loaded first.
  if (table.Status == lsPreLoaded) engine.LoadMemTable(0, {});
  auto* design = dynamic_cast<TDesignReport*>(&report);
  // A report without chart settings gets the defaults; they are no change
  // of the user's: leaving the tab asks only after one.
  if (design && design->ChartSettings.empty()) design->ResetChartSettings();
  // A report that is no TDesignReport has no place for chart settings. The view then uses its own,
  // and Integrate never writes them to a document.
  TChartSettings& settings = design ? design->ChartSettings : ownSettings_;
  std::int32_t& kind = design ? design->ChartKind : ownKind_;
  form_ = std::make_unique<TChartViewerForm>(table, settings, kind, report.GetTitle(),
                                             DataGroupFields(report, table));
  // The guarded pointer turns null when the window is destroyed, so a late close does nothing.
  QPointer<TLiveViewerForm> owner = &window;
  form_->OnClose = [owner] {
    if (owner) owner->CloseLater();
  };
  form_->OnWhatIsThis = [] { QWhatsThis::enterWhatsThisMode(); };
  // The form hides these three buttons when it builds its tool bar; they are tied to the main
  // window's commands here.
  BindMainCommand(*form_->btQuery, window.Main(), "Data_Query", true);
  BindMainCommand(*form_->btWizard, window.Main(), "Data_Wizard", true);
  BindMainCommand(*form_->btSave, window.Main(), "File_Save", false);
  {
    const TDocument& document = report.LoadedDocument();
    for (const auto& named : document.Colors()) form_->ColorNames.push_back(named.first);
    // The function holds a reference to the loaded document, which must live as long as the form
    // may look up colours.
    form_->ColorByName = [&document](const std::string& name) { return document.FindColor(name); };
  }
}

TChartTabView::~TChartTabView() = default;

// Later entries only read the records again, so the page, the zoom and the options stay as the
// user left them. The first entry clears ChartChanged, so that only what follows counts as a
// change.
void TChartTabView::Enter() {
  if (started_) return form_->RefreshData();
  started_ = true;
  form_->FormShow();
  form_->ChartChanged = false;
}

void TChartTabView::Integrate() {
  if (!form_->ChartChanged) return;
  TReportDevice* device = report_.CurrentDevice();
  TDeviceReport* loaded = device ? device->LoadedReport : nullptr;
  auto* builder = loaded ? dynamic_cast<TReportBuilder*>(loaded->Builder()) : nullptr;
  auto* design = dynamic_cast<TDesignReport*>(&report_);
  // The chart can only go into a list report of the design kind. Otherwise nothing is asked and
  // the flag stays set.
  if (!builder || !design || builder->Style != dsList) return;
  // Asked once for each change, whatever the answer.
  form_->ChartChanged = false;
  if (!MsgConfirmation(builder->Chart ? Msg::KeepChartChangesQuestion
                                      : Msg::IntegrateChartQuestion))
    return;
  try {
    PutChartIntoDocument(*design, *loaded, *builder);
  } catch (const std::exception& e) {
    // A failure ends here and does not reach the caller, so it cannot keep the user from leaving
    // the tab.
    UnRaiseError(e);
  }
}

void TChartTabView::PutChartIntoDocument(TDesignReport& design, TDeviceReport& loaded,
                                         TReportBuilder& builder) {
  const bool designer = design.ProgramKind() == kDesignerProgram;
  // The report held is the one saved and designed (as opened when no view
  // held it yet); in the designer its state before the chart can be undone to.
  if (!design.HasDesign()) design.LoadDesign();
  if (designer) design.InitUndo();
  // The roles the view gave the run's fields become the held report's, by
  // name: the report collects its group levels and chart fields from them.
  const auto giveRoles = [&] {
    if (auto* data = dynamic_cast<TReportData*>(design.Design().Data))
      for (TGField* run : form_->Table().FieldGFields)
        if (run)
          if (TGField* held = data->Engine().FindGField(run->Name); held && held != run)
            held->ChartRole = run->ChartRole;
  };
  giveRoles();
  // The roles must be in place before this call and before the chart blocks are built, since both
  // work from them.
  design.UpdateFieldRoles();
  // The builder makes the band in the report the run holds.
  builder.Chart = true;
  builder.BuildChartBlocks();
  // The report held (saved, designed, undone) becomes the run's, chart
  // included; only the designer keeps it as an undo state.
  TMemScript kept(smCreate);
  // An undo state belongs to the design and outlives this method; the local script is dropped once
  // the report has been restored from it.
  TMemScript& state = designer ? design.NewUndoScript(LangStr(Msg::ViewerTabChart)) : kept;
  loaded.SaveToScript(state);
  // This replaces the held report, and with it the fields that were given roles above.
  design.RestoreScript(state);
  giveRoles();  // the new held report's fields
  report_.SetModified();
  design.Design().Device().Modified = true;
  // The pages shown were made without the chart: the run starts again.
  if (TPreviewForm* preview = window_ ? window_->PreviewForm() : nullptr) {
    preview->Source().ClearBuffer();
    preview->PrepareDisplay(1);
  }
}

void TChartTabView::DescribeMenus(menus::MenuContext& c) const {
  c.viewEnabled.insert("Edit_Copy");
  // The button's state decides, so the menu's check mark always agrees with the bar.
  if (form_->btDesign->isChecked()) c.viewChecked.insert("Display_DesignBar");
}

// False means the item is not one this view handles. The design bar goes through click() so that
// the button, its toggled signal and the bar change together.
bool TChartTabView::RunMenuCommand(const std::string& item) {
  if (item == "Edit_Copy") form_->CopyChart();
  else if (item == "Display_DesignBar") form_->btDesign->click();
  else return false;
  return true;
}

// Tells the viewer windows how to make their Chart tab. The factory builds a view for the window's
// current report and raises an error when that report has no engine to take records from.
void RegisterChartTab() {
  TLiveViewerForm::SetViewFactory(docwin::tabChart,
                                  [](TLiveViewerForm& window) -> std::unique_ptr<TViewerView> {
                                    TQuillory& report = window.CurrentReport();
                                    TDataEngine* engine = report.ReportEngine();
                                    if (!engine)
                                      RaiseError(Msg::InternalError, "TLiveViewerForm.ChartView");
                                    return std::make_unique<TChartTabView>(window, *engine, report);
                                  });
}

}  // namespace qy
