/*
 * Shows a memory table through a grid that has rows for the visible records only: the scroll bar's
 * value is the record in the first row, and ShowRecords refills the rows from there. Scrolling,
 * sorting, filtering and searching share the current record, the sort column and the table's
 * status, and SelectRecord brings the explorer and the record pane in line with them. The table
 * may start with just its first records, so actions that reach further call LoadAllData first.
 * TDataTabView loads the table, connects the form to its window and fills it on first entry.
 */
#include "app/data_viewer_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/data_export.h"
#include "app/main_form.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_field.h"
#include "env/environment.h"
#include "env/gui/view_bubble_form.h"
#include "lib/conversions.h"
#include "lib/gui/suite_icons.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/picture/picture.h"
#include "platform/spawn.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"
#include "viewer/link_follower.h"

namespace qy {
namespace {

constexpr int kDataRowHeight = 20;
constexpr int kActiveLinkMs = 3000;
constexpr int kCounterBlinkMs = 500;

// Used for what the user sees. Searches, filters and pop-up views take values in the internal
// format instead, so they do not depend on the user's settings.
TFormatSettings DataViewFormat() {
  return Process().Env ? Process().Env->UserFormat : TFormatSettings::French();
}

QString DataQ(const std::string& s) { return QString::fromStdString(s); }

// These fields show a placeholder in the grid, so they get no link, no fitted width and no line in
// a copied row.
bool DataFieldIsBlob(TDataType type) { return type == dtMemo || type == dtImage; }

}  // namespace

TDataViewerForm::TDataViewerForm(TMemoryTable& table, std::string title,
                                 std::vector<int> groupFields, QWidget* parent)
    : QWidget(parent),
      table_(table),
      title_(std::move(title)),
      groupFields_(std::move(groupFields)) {
  setObjectName("DataViewerForm");
  setWindowTitle(DataQ(LangStr(Msg::DataViewCaption)));
  LinkPolicy = LinkFollower::InstalledPolicy();
  // BuildPanes puts the tool bar into the form's layout, so the tool bar has to exist first.
  BuildToolBar();
  BuildPanes();
  tmActiveLink.setSingleShot(true);
  tmActiveLink.setInterval(kActiveLinkMs);
  tmCounterBlink.setInterval(kCounterBlinkMs);
  // Blinking swaps the label's text with an empty one; counterText_ keeps the text to come back
  // to.
  connect(&tmCounterBlink, &QTimer::timeout, this,
          [this] { pnCounter->setText(pnCounter->text().isEmpty() ? counterText_ : QString()); });
  connect(&tmActiveLink, &QTimer::timeout, this, [this] {
    // Once this is cleared, a row that is filled again draws the link as visited.
    activeLink_.clear();
    grData->viewport()->update();
  });
}

TDataViewerForm::~TDataViewerForm() { state_ = stClosed; }

void TDataViewerForm::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  ToolBar->setIconSize(QSize(22, 22));
  auto button = [this](const char* name, int text, const char* icon, bool checkable) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setText(DataQ(LangStr(text)));
    b->setToolTip(b->text());
    SetToolIcon(*b, icon);
    ToolBar->addWidget(b);
    return b;
  };
  btStopLoading = button("btStopLoading", Msg::DataViewStopLoading, "stop-loading", true);
  pnCounter = new QLabel(ToolBar);
  pnCounter->setObjectName("pnCounter");
  pnCounter->setToolTip(DataQ(LangStr(Msg::DataViewCounterHint)));
  pnCounter->setFixedWidth(88);
  pnCounter->setAlignment(Qt::AlignCenter);
  ToolBar->addWidget(pnCounter);
  btSearch = button("btSearch", Msg::DataViewSearch, "search", true);
  btSearchNext = button("btSearchNext", Msg::DataViewSearchNext, "search-next", false);
  btSpotLight = button("btSpotLight", Msg::DataViewSpotLight, "spotlight", true);
  btExplorer = button("btExplorer", Msg::DataViewExplorer, "explorer", true);
  btRecord = button("btRecord", Msg::DataViewRecord, "record-pane", true);
  btSaveData = button("btSaveData", Msg::DataViewSaveData, "save-data", false);
  btQuery = button("btQuery", Msg::PreviewQueryHint, "query", false);
  btWizard = button("btWizard", Msg::DataViewWizard, "wizard", false);
  btSave = button("btSave", Msg::DataViewSaveReport, "save", false);
  btClose = button("btClose", Msg::DataViewClose, "close", false);
  // The main window's commands show once a main window serves them.
  for (QToolButton* b : {btQuery, btWizard, btSave}) SetToolButtonShown(*b, false);
  // UpdateCounter enables it once a search has found a record.
  btSearchNext->setEnabled(false);

  popSaveData = new QMenu(btSaveData);
  popSaveData->setObjectName("popSaveData");
  for (const TDataExportItem& item : DataExportItems()) {
    if (item.special) continue;
    QAction* action = popSaveData->addAction(DataQ(LangStr(std::uint16_t(item.caption))));
    action->setObjectName(item.name);
    // The item is captured by reference, which holds because DataExportItems returns a static
    // list.
    connect(action, &QAction::triggered, this, [this, &item] {
      if (ViewedReport) ExportData(*ViewedReport, item);
    });
  }
  btSaveData->setMenu(popSaveData);
  btSaveData->setPopupMode(QToolButton::MenuButtonPopup);
  SetToolButtonShown(*btSaveData, false);
  // A click on the button itself saves as the first item of the list; the arrow beside it opens
  // the menu.
  connect(btSaveData, &QToolButton::clicked, this, [this] {
    if (ViewedReport) ExportData(*ViewedReport, DataExportItems().front());
  });

  // Released after a stopped loading: the records are loaded again in full.
  connect(btStopLoading, &QToolButton::clicked, this, [this](bool down) {
    if (!down) LoadInFull();
  });
  connect(btSearch, &QToolButton::clicked, this, [this](bool down) { SearchClicked(down); });
  connect(btSearchNext, &QToolButton::clicked, this, [this] { SearchNext(); });
  // This is connected to toggled, not clicked, so that setChecked from code, as in SetBusy, also
  // removes the filter. Code that must raise the button without touching the table blocks its
  // signals.
  connect(btSpotLight, &QToolButton::toggled, this, [this](bool down) { SpotLight(down); });
  connect(btExplorer, &QToolButton::clicked, this, [this] { ShowPanes(); });
  connect(btRecord, &QToolButton::clicked, this, [this] { ShowPanes(); });
  connect(btClose, &QToolButton::clicked, this, [this] {
    if (OnClose) OnClose();
  });
}

// Puts the tool bar above a splitter with the explorer, the grid and the record pane, in that
// order. ShowPanes sets their widths by index, so the order of creation matters.
void TDataViewerForm::BuildPanes() {
  pnDataViewer = new QWidget(this);
  pnDataViewer->setObjectName("pnDataViewer");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ToolBar);
  layout->addWidget(pnDataViewer);
  auto* inner = new QVBoxLayout(pnDataViewer);
  inner->setContentsMargins(0, 0, 0, 0);
  spPanes = new QSplitter(Qt::Horizontal, pnDataViewer);
  inner->addWidget(spPanes);

  tvExplorer = new QTreeWidget(spPanes);
  tvExplorer->setObjectName("tvExplorer");
  tvExplorer->setHeaderHidden(true);
  connect(tvExplorer, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ExplorerClicked(item); });
  connect(tvExplorer, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (item != tvExplorer->topLevelItem(0) || table_.Status != lsPreLoaded) return;
    // The tree is made again once the expansion's signal is over: the
    // items of whoever expanded it (a click, a current item set) stay valid.
    QTimer::singleShot(0, this, [this] {
      // Tested again because the records may have been loaded between the signal and this call.
      if (table_.Status != lsPreLoaded) return;
      LoadAllData();
      BuildExplorer();
      ShowRecords(0, 0, -1);
    });
  });

  auto* gridPanel = new QWidget(spPanes);
  auto* gridRow = new QHBoxLayout(gridPanel);
  gridRow->setContentsMargins(0, 0, 0, 0);
  gridRow->setSpacing(0);
  grData = new QTableWidget(gridPanel);
  grData->setObjectName("grData");
  grData->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grData->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid's own bar could only move over the rows that exist; scVert moves over the records.
  grData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grData->verticalHeader()->setVisible(false);
  grData->verticalHeader()->setMinimumSectionSize(kDataRowHeight);
  grData->verticalHeader()->setDefaultSectionSize(kDataRowHeight);
  grData->horizontalHeader()->setSectionsMovable(true);
  grData->horizontalHeader()->setDefaultSectionSize(60);
  grData->horizontalHeader()->setMinimumSectionSize(10);
  grData->setMouseTracking(true);
  grData->installEventFilter(this);
  grData->viewport()->installEventFilter(this);
  connect(grData->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortByColumn(column); });
  connect(grData, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int column) { FollowCellLink(row, column); });
  // Follows a change of row made in the grid itself. While scrolling_ is set the form is moving
  // the cell, and acting here would select a record a second time. The totals row sits at
  // visibleRows_ and stands for no record, hence the upper bound.
  connect(grData, &QTableWidget::currentCellChanged, this, [this](int row, int, int oldRow, int) {
    if (scrolling_ || row < 0 || row >= visibleRows_ || row == oldRow) return;
    const std::int64_t record = TopRecord() + row;
    if (record >= table_.RecordCount()) return;
    currentRecord_ = record;
    table_.SetCurrentRecordID(record);
    ShowInExplorer();
    FillRecordPane();
  });
  gridRow->addWidget(grData);
  scVert = new QScrollBar(Qt::Vertical, gridPanel);
  scVert->setObjectName("scVert");
  gridRow->addWidget(scVert);
  // Qt emits this signal before the bar's value changes, so TopRecord still gives the old top,
  // from which the single steps count, while sliderPosition holds the place asked for.
  connect(scVert, &QScrollBar::actionTriggered, this, [this](int action) {
    if (scrolling_) return;
    LoadAllData();
    if (action == QAbstractSlider::SliderSingleStepAdd) return LineDown();
    if (action == QAbstractSlider::SliderSingleStepSub) return LineUp();
    ScrollTo(scVert->sliderPosition());
  });

  sbRecord = new QScrollArea(spPanes);
  sbRecord->setObjectName("sbRecord");
  sbRecord->setWidgetResizable(true);
  // The grid takes the width gained when the window grows.
  spPanes->setStretchFactor(1, 1);
}

// ----- Filling

void TDataViewerForm::FormShow() {
  state_ = stReady;
  if (filled_) return;
  // The filling is done once, and its order matters. RefreshColumns makes the headers from which
  // BuildRecordPane takes its captions, ComputeRows sets the row count that ShowRecords fills, and
  // the widths come after that because they are measured on the texts shown.
  filled_ = true;
  btExplorer->setEnabled(!groupFields_.empty());
  if (!groupFields_.empty() && table_.Status == lsPreLoaded) {
    // With part of the records loaded, the explorer starts as a root with one empty child, so that
    // the root can be expanded; expanding it loads the rest.
    auto* root = new QTreeWidgetItem(tvExplorer, {DataQ(title_)});
    new QTreeWidgetItem(root);
  }
  RefreshColumns();
  BuildRecordPane();
  ShowPanes();
  ComputeRows();
  ShowRecords(0, 0, 0);
  // Columns fit the first screenful's texts.
  for (int c = 1; c < grData->columnCount(); ++c) {
    if (DataFieldIsBlob(table_.FieldDefs.GetFieldType(FieldOfColumn(c)))) continue;
    grData->resizeColumnToContents(c);
    // Ten pixels are added and the result is held to 300: a fitted width of 120 becomes 130, one
    // of 295 becomes 300.
    grData->setColumnWidth(c, std::min(grData->columnWidth(c) + 10, 300));
  }
  // Column 0 belongs to no field; it is a narrow strip whose header click brings back the natural
  // order.
  grData->setColumnWidth(0, 10);
  UpdateCounter();
}

void TDataViewerForm::SetReady() {
  state_ = stReady;
  grData->viewport()->update();
}

// The spotlight goes while the state may still be stReady: SpotLight cancels the filter in any
// state, but refreshes the grid only in that one.
void TDataViewerForm::SetBusy() {
  btSpotLight->setChecked(false);  // removes the spotlight
  state_ = stBusy;
}

void TDataViewerForm::RefreshColumns() {
  const int fields = table_.FieldDefs.Count();
  // Field f is shown in column f + 1, column 0 being the strip at the left.
  grData->setColumnCount(fields + 1);
  QStringList captions{""};
  for (int f = 0; f < fields; ++f) captions << DataQ(DataFieldCaption(table_, f));
  grData->setHorizontalHeaderLabels(captions);
}

void TDataViewerForm::BuildRecordPane() {
  auto* pane = new QWidget;
  auto* form = new QFormLayout(pane);
  // English captions take their colon directly, other languages with a space before it.
  const bool english = Process().Env && Process().Env->GetUserLanguage() == "en";
  // Holds one control per field, indexed by field number. FillRecordPane casts them by field type,
  // so the control made for a type here must match the cast there.
  RecordControls.assign(std::size_t(table_.FieldDefs.Count()), nullptr);
  for (int f = 0; f < table_.FieldDefs.Count(); ++f) {
    const std::string caption = grData->horizontalHeaderItem(f + 1)->text().toStdString();
    QWidget* control = nullptr;
    QWidget* holder = nullptr;  // the control's panel, when it has one
    switch (table_.FieldDefs.GetFieldType(f)) {
      case dtBoolean: {
        auto* box = new QCheckBox(DataQ(caption), pane);
        // Read only: a click is undone at once.
        connect(box, &QCheckBox::clicked, box, [box](bool on) { box->setChecked(!on); });
        form->addRow(box);
        control = box;
        break;
      }
      case dtMemo: {
        auto* memo = new QTextEdit;
        memo->setReadOnly(true);
        auto* panel = new TRecordPanel(memo, false, pane);
        panel->setFixedSize(300, 180);
        // After a resize the surrounding pane takes its new size, so that the scroll area covers
        // all of it.
        panel->Resized = [pane] { pane->adjustSize(); };
        control = memo;
        holder = panel;
        break;
      }
      case dtImage: {
        auto* picture = new QLabel;
        picture->setScaledContents(true);
        auto* panel = new TRecordPanel(picture, true, pane);
        panel->setFixedSize(150, 150);
        panel->Resized = [pane] { pane->adjustSize(); };
        control = picture;
        holder = panel;
        break;
      }
      default: {
        auto* edit = new QLineEdit(pane);
        edit->setReadOnly(true);
        edit->setMinimumWidth(60);
        control = edit;
      }
    }
    control->setObjectName(DataQ("rc" + table_.FieldDefs.GetFieldName(f)));
    // A check box carries its caption itself and was added to the form above.
    if (table_.FieldDefs.GetFieldType(f) != dtBoolean)
      form->addRow(DataQ(caption + (english ? ":" : " :")), holder ? holder : control);
    RecordControls[std::size_t(f)] = control;
  }
  sbRecord->setWidget(pane);
}

void TDataViewerForm::ComputeRows() {
  const int height = grData->viewport()->height();
  // One of the rows that fit is given to the totals when there is a total record. A viewport 210
  // pixels high with rows of 20 fits 10 rows: 9 for records and 1 for totals. At least one record
  // row is kept, however small the grid.
  const int fit = std::max(1, height / std::max(1, grData->verticalHeader()->defaultSectionSize()));
  visibleRows_ = std::max(1, fit - (table_.TotalRecord ? 1 : 0));
  // Changing the number of rows can move the current cell; the flag keeps the cell handler from
  // taking that for a choice of the user.
  scrolling_ = true;
  grData->setRowCount(visibleRows_ + (table_.TotalRecord ? 1 : 0));
  // Mirrors the grid cell by cell. The totals row stays at clNone, and FillRow sets the others.
  linkKinds_.assign(std::size_t(grData->rowCount()),
                    std::vector<TCellLinkKind>(std::size_t(grData->columnCount()), clNone));
  scVert->setPageStep(visibleRows_);
  // The last position is the one at which the final record sits in the last row: 100 records and 9
  // rows give a range of 0 to 91.
  scVert->setRange(0, int(std::max<std::int64_t>(0, table_.RecordCount() - visibleRows_)));
  scrolling_ = false;
  FillTotals();
}

std::int64_t TDataViewerForm::TopRecord() const { return scVert->value(); }

void TDataViewerForm::ShowRecords(std::int64_t top, std::int64_t current, int field) {
  const std::int64_t count = table_.RecordCount();
  // Callers may ask for a top before the first or past the last position. With 100 records and 9
  // rows, a top of 95 becomes 91, and record 95 is then selected in row 4.
  top = std::clamp<std::int64_t>(top, 0, std::max<std::int64_t>(0, count - visibleRows_));
  scrolling_ = true;
  // The range is set before the value because Qt cuts a value to the range in force; after a load,
  // the old range could be too short.
  scVert->setRange(0, int(std::max<std::int64_t>(0, count - visibleRows_)));
  scVert->setValue(int(top));
  for (int row = 0; row < visibleRows_; ++row) FillRow(top + row, row);
  scrolling_ = false;
  // A negative field keeps the column that is current.
  SelectRecord(current, field >= 0 ? ColumnOfField(field) : grData->currentColumn());
}

void TDataViewerForm::FillRow(std::int64_t record, int row) {
  // Rows without a record are filled too, with empty texts, so that nothing they showed earlier
  // remains.
  const bool inTable = record >= 0 && record < table_.RecordCount();
  for (int c = 1; c < grData->columnCount(); ++c) {
    const int field = FieldOfColumn(c);
    std::string text;
    TCellLinkKind kind = clNone;
    if (inTable) {
      text = CellText(record, field);
      const TEngineMetaField* meta = DataFieldMeta(table_, field);
      const TMetaField* dictionary = meta ? meta->DictionaryField() : nullptr;
      const TGField* g = std::size_t(field) < table_.FieldGFields.size()
                             ? table_.FieldGFields[std::size_t(field)]
                             : nullptr;
      // Empty cells and placeholders carry no link. A prefix length above 0 marks a key cut to a
      // partial one.
      if (!text.empty() && !DataFieldIsBlob(table_.FieldDefs.GetFieldType(field)))
        kind = DataCellLinkKind(text, dictionary && dictionary->PopUpView,
                                g && g->KeyInfo() && g->KeyInfo()->PrefixLength > 0);
    }
    auto* item = grData->item(row, c);
    // An item is made once and then reused for whichever record comes into its row, so font,
    // background and colour are set on each pass, also when they return to the default.
    if (!item) {
      item = new QTableWidgetItem;
      grData->setItem(row, c, item);
    }
    item->setText(DataQ(text));
    const TDataType type = table_.FieldDefs.GetFieldType(field);
    item->setTextAlignment(type == dtString ? Qt::AlignLeft | Qt::AlignVCenter
                           : type == dtInteger || type == dtFloat
                               ? Qt::AlignRight | Qt::AlignVCenter
                               : Qt::AlignCenter);
    QFont font = item->font();
    font.setUnderline(kind != clNone);
    item->setFont(font);
    item->setBackground(c == sortColumn_ && sortColumn_ != 0 ? SortColumnBrush(row) : QBrush());
    const std::string link = DataCellLinkText(kind, field, text);
    if (kind == clNone) {
      item->setForeground(QBrush());
    } else {
      item->setForeground(link == activeLink_            ? QColor(Qt::red)
                          : visitedLinks_.contains(link) ? QColor(Qt::darkMagenta)
                                                         : QColor(Qt::blue));
    }
    // The mouse cursor and FollowCellLink read the kind from here, so it has to change together
    // with the cell's text.
    linkKinds_[std::size_t(row)][std::size_t(c)] = kind;
  }
}

// The sort column's cells share one gradient over the grid's height, white
// at the top to silver at the bottom (the other way round when reversed).
// A cell's brush starts at the cell's corner: the gradient is moved up by
// the row's place.
QBrush TDataViewerForm::SortColumnBrush(int row) const {
  const int top = grData->verticalHeader()->sectionPosition(row);
  // For a row starting at pixel 100 in a viewport 400 high, the gradient runs from -100 to 300 in
  // the cell's own coordinates, so the cell begins a quarter of the way through it.
  QLinearGradient gradient(0, -top, 0, std::max(1, grData->viewport()->height()) - top);
  const QColor white(Qt::white), silver(192, 192, 192);
  const bool reversed = table_.Reversed();
  gradient.setColorAt(0, reversed ? silver : white);
  gradient.setColorAt(1, reversed ? white : silver);
  return QBrush(gradient);
}

std::string TDataViewerForm::CellText(std::int64_t record, int field) const {
  const TDataRecord* r = table_.GetRecords(record);
  // A memo or picture without a value still shows its placeholder; other fields, or a record the
  // table does not give, yield an empty text.
  if (!r || !r->HasValue(field)) {
    const TDataType type = table_.FieldDefs.GetFieldType(field);
    if (r && type == dtMemo) return "[" + LangStr(Msg::DataViewMemo) + "]";
    if (r && type == dtImage) return "[" + LangStr(Msg::DataViewPicture) + "]";
    return "";
  }
  switch (table_.FieldDefs.GetFieldType(field)) {
    case dtMemo: return "[" + LangStr(Msg::DataViewMemo) + "]";
    case dtImage: return "[" + LangStr(Msg::DataViewPicture) + "]";
    default: break;
  }
  const TEngineMetaField* meta = DataFieldMeta(table_, field);
  try {
    return r->ValueAsFormatted(field, meta ? meta->Format() : "", DataViewFormat());
  } catch (const std::exception&) {
    return "";  // a value that cannot be formatted leaves its cell empty
  }
}

void TDataViewerForm::FillTotals() {
  if (!table_.TotalRecord) return;
  // The totals come right after the record rows, in the extra row made by ComputeRows.
  const int row = visibleRows_;
  QFont bold = grData->font();
  bold.setBold(true);
  for (int c = 1; c < grData->columnCount(); ++c) {
    const int field = FieldOfColumn(c);
    std::string text;
    const TGField* g = std::size_t(field) < table_.FieldGFields.size()
                           ? table_.FieldGFields[std::size_t(field)]
                           : nullptr;
    // Totals appear once the table is fully loaded. Until then, and after a stopped loading, the
    // cells are empty; LoadInFull calls this method again when it ends.
    if (table_.Status == lsLoaded && g && g->Totalized && table_.TotalRecord->HasValue(field)) {
      const TEngineMetaField* meta = DataFieldMeta(table_, field);
      try {
        text = table_.TotalRecord->ValueAsFormatted(field, meta ? meta->Format() : "",
                                                    DataViewFormat());
      } catch (const std::exception&) {
      }
    }
    auto* item = new QTableWidgetItem(DataQ(text));
    item->setFont(bold);
    item->setBackground(palette().button());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grData->setItem(row, c, item);
  }
}

int TDataViewerForm::ColumnOfField(int field) const {
  // An existing section survives the way to its visual place and back unchanged, even when its
  // header was dragged elsewhere. A section the header does not have gives -1.
  return grData->horizontalHeader()->logicalIndex(
             grData->horizontalHeader()->visualIndex(field + 1)) == field + 1
             ? field + 1
             : -1;
}

// Columns here are logical ones, so dragging headers changes nothing; column 0 gives -1.
int TDataViewerForm::FieldOfColumn(int column) const { return column - 1; }

void TDataViewerForm::SelectRecord(std::int64_t record, int column) {
  const std::int64_t count = table_.RecordCount();
  // With no records there is nothing to select, and currentRecord_ keeps its value.
  if (count == 0) return;
  record = std::clamp<std::int64_t>(record, 0, count - 1);
  currentRecord_ = record;
  // The table has to follow, because field values such as pictures are read from its current
  // record.
  table_.SetCurrentRecordID(record);
  const int row = int(record - TopRecord());
  // Keeps the cell handler from answering this move. A record outside the visible rows becomes
  // current without moving the cell; scrolling to it is up to the caller.
  scrolling_ = true;
  if (row >= 0 && row < visibleRows_)
    grData->setCurrentCell(row, std::max(1, column < 0 ? 1 : column));
  scrolling_ = false;
  // Both calls read currentRecord_, so they come after it is set.
  ShowInExplorer();
  FillRecordPane();
  grData->viewport()->update();
}

void TDataViewerForm::GotoRecord(std::int64_t record, int field) {
  const std::int64_t top = TopRecord();
  // A record already on screen is selected without scrolling: with top 20 and 9 rows, that is 20
  // to 28. Another one is brought to the first row, or as near to it as the end of the table
  // allows.
  if (record >= top && record < top + visibleRows_)
    SelectRecord(record, field >= 0 ? ColumnOfField(field) : grData->currentColumn());
  else ShowRecords(record, record, field);
}

// ----- Scrolling and keys

void TDataViewerForm::ScrollTo(int position) {
  // The selection keeps its row while the records move beneath it: row 3 with position 50 selects
  // record 53.
  const int row = std::max(0, grData->currentRow());
  ShowRecords(position, position + row, -1);
}

void TDataViewerForm::LineDown() {
  const std::int64_t top = TopRecord();
  if (top >= table_.RecordCount() - visibleRows_) return;
  // The current record moves only when it would leave at the top. Going from top 10 to 11, record
  // 10 gives way to 11, while record 15 stays current.
  ShowRecords(top + 1, std::max(currentRecord_, top + 1), -1);
}

void TDataViewerForm::LineUp() {
  const std::int64_t top = TopRecord();
  if (top <= 0) return;
  // The last term is the last record still visible. With top 10 and 9 rows, the new top is 9 and
  // the last row shows 17, so a current record 18 becomes 17.
  ShowRecords(top - 1, std::min(currentRecord_, top - 1 + visibleRows_ - 1), -1);
}

void TDataViewerForm::WheelScroll(bool down) {
  // Loading comes first so that LineDown measures its limit against the full record count.
  LoadAllData();
  down ? LineDown() : LineUp();
}

bool TDataViewerForm::GridKey(int key) {
  const std::int64_t count = table_.RecordCount();
  const int column = std::max(1, grData->currentColumn());
  const std::int64_t top = TopRecord();
  // A page is one row less than the grid shows, so that one record stays in view between pages: 9
  // rows move by 8.
  const int page = std::max(1, visibleRows_ - 1);
  switch (key) {
    case Qt::Key_PageUp:
      // The top may fall below zero here; ShowRecords brings it back into range.
      ShowRecords(top - page, std::max<std::int64_t>(0, currentRecord_ - page), -1);
      return true;
    case Qt::Key_PageDown:
      LoadAllData();
      // The count is asked for again because LoadAllData may have added records since `count` was
      // taken.
      ShowRecords(top + page, std::min(table_.RecordCount() - 1, currentRecord_ + page), -1);
      return true;
    case Qt::Key_End:
      LoadAllData();
      ShowRecords(table_.RecordCount() - visibleRows_, table_.RecordCount() - 1, 0);
      return true;
    case Qt::Key_Home: ShowRecords(0, 0, 0); return true;
    case Qt::Key_Left:
      // Moving sideways keeps the row, so the cell handler leaves the current record alone. Column
      // 1 is the leftmost stop, column 0 holding no field.
      if (column > 1) grData->setCurrentCell(grData->currentRow(), column - 1);
      return true;
    case Qt::Key_Right:
      if (column + 1 < grData->columnCount())
        grData->setCurrentCell(grData->currentRow(), column + 1);
      return true;
    case Qt::Key_Up:
      // Inside the visible rows only the selection moves; on the first row the grid scrolls by one
      // record. On record 0 nothing moves, but the key still counts as handled.
      if (currentRecord_ > top) {
        SelectRecord(currentRecord_ - 1, column);
      } else if (top > 0) {
        ShowRecords(top - 1, top - 1, -1);
      }
      return true;
    case Qt::Key_Down:
      // As long as the next record is on screen no loading is needed; the rest is fetched when the
      // selection is about to leave the last visible or last loaded record.
      if (currentRecord_ + 1 < top + visibleRows_ && currentRecord_ + 1 < count) {
        SelectRecord(currentRecord_ + 1, column);
      } else {
        LoadAllData();
        if (currentRecord_ + 1 < table_.RecordCount()) ShowRecords(top + 1, currentRecord_ + 1, -1);
      }
      return true;
    default: return false;
  }
}

bool TDataViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grData && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // A key handled here does not reach the table widget, whose own movement knows the visible
    // rows and not the records.
    if (GridKey(key)) return true;
    // Every other key but the copy shortcut is ignored.
    return !static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy);
  }
  if (watched == grData->viewport()) {
    // The event is not consumed, so the viewport still handles its own resize afterwards.
    if (event->type() == QEvent::Resize) GridResized();
    if (event->type() == QEvent::Wheel) {
      WheelScroll(static_cast<QWheelEvent*>(event)->angleDelta().y() < 0);
      return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      const QModelIndex at = grData->indexAt(e->position().toPoint());
      // A right click selects the cell and follows its link like a double click. The totals row is
      // excluded by the row test.
      if (e->button() == Qt::RightButton && at.isValid() && at.row() < visibleRows_) {
        grData->setCurrentCell(at.row(), at.column());
        FollowCellLink(at.row(), at.column());
        return true;
      }
    }
    if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      const QModelIndex at = grData->indexAt(e->position().toPoint());
      const bool link = at.isValid() && CellLinkKind(at.row(), at.column()) != clNone;
      grData->viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TDataViewerForm::GridResized() {
  // Before FormShow has filled the form there are no rows to recompute. The status test below also
  // leaves the grid alone while records are being loaded.
  if (state_ != stReady || !filled_) return;
  if (table_.Status != lsPreLoaded && table_.Status != lsLoaded) return;
  const std::int64_t current = currentRecord_;
  ComputeRows();
  // The resized grid keeps its top record where the new range allows, and the same current record.
  if (current >= 0) ShowRecords(TopRecord(), current, -1);
}

// ----- Links

TCellLinkKind TDataViewerForm::CellLinkKind(int row, int column) const {
  // Also asked for cells under a moving mouse, so a place outside the stored kinds simply counts
  // as having no link.
  if (row < 0 || std::size_t(row) >= linkKinds_.size() || column < 0 ||
      std::size_t(column) >= linkKinds_[std::size_t(row)].size())
    return clNone;
  return linkKinds_[std::size_t(row)][std::size_t(column)];
}

void TDataViewerForm::FollowCellLink(int row, int column) {
  const TCellLinkKind kind = CellLinkKind(row, column);
  if (kind == clNone) return;
  const int field = FieldOfColumn(column);
  const std::string text = grData->item(row, column)->text().toStdString();
  // Noted before the link is opened, so a link that fails to open is marked as visited too.
  activeLink_ = DataCellLinkText(kind, field, text);
  visitedLinks_.insert(activeLink_);
  try {
    if (kind == clPopUpView) {
      const TEngineMetaField* meta = DataFieldMeta(table_, field);
      // The pointers need no test here: FillRow gives clPopUpView just to fields that have a
      // dictionary field with a pop-up view.
      TMetaView* view = meta->DictionaryField()->PopUpView;
      const TDataRecord* record = table_.GetRecords(TopRecord() + row);
      // The view is asked for the record's value in the internal format, not for the text
      // formatted for the user; the text serves when the record is missing.
      const std::string value =
          record ? record->GetValueAsString(field, TFormatSettings::Internal()) : text;
      ShowViewBubble(*view, value, grData->viewport(),
                     grData->visualRect(grData->model()->index(row, column)));
    } else {
      // A cell's address goes through the link policy like a report's:
      // plain web and mail addresses open, any other scheme asks first,
      // and nothing that asks opens where nobody may answer.
      const std::string address = DataCellAddress(text);
      // A copy is changed, so that the mute mode of this run does not stay in the form's own
      // policy.
      TLinkPolicy policy = LinkPolicy;
      policy.Mute = policy.Mute || CurrentRun().qyMuteMode;
      const TLinkVerdict verdict = Decide(InternetLinkVerdict(address), policy);
      if (verdict == lvRefuse) RaiseError(Msg::LinkRefused, address);
      tmActiveLink.start();
      if (verdict == lvAsk && !MsgConfirmation(Msg::ConfirmOpenLink, address)) return;
      const bool opened = OpenAddress ? OpenAddress(address) : OpenDocument(address);
      if (!opened) RaiseError(Msg::CantOpenFile, address);
    }
  } catch (const std::exception& e) {
    // Errors of opening end here instead of passing through the event handler that called; the row
    // is then redrawn below.
    UnRaiseError(e);
  }
  FillRow(TopRecord() + row, row);
}

// ----- Sorting, spotlight, search

void TDataViewerForm::SortByColumn(int column) {
  if (state_ != stReady) return;
  const TSortStep step = NextSortStep(column, sortColumn_, table_.Reversed());
  // Remembered by address, since its position changes with the order; the loop at the end looks
  // for its new position.
  const TDataRecord* current = table_.GetRecords(currentRecord_);
  switch (step) {
    case TSortStep::Natural:
      table_.ClearIndexes();
      // The button is raised with its signals blocked, so that SpotLight does not filter and
      // refill the grid in the middle of the change.
      btSpotLight->blockSignals(true);
      btSpotLight->setChecked(false);
      btSpotLight->blockSignals(false);
      sortColumn_ = 0;
      // Brings the explorer back if sorting had closed it.
      if (explorerWasDown_) btExplorer->setChecked(true);
      explorerWasDown_ = false;
      break;
    case TSortStep::Reverse: table_.Reverse(); break;
    case TSortStep::Ascending:
      // Noted only on leaving the natural order. Going from one sorted column to another, the
      // explorer is already closed and the note would be overwritten with false.
      if (sortColumn_ == 0) explorerWasDown_ = btExplorer->isChecked();
      btExplorer->setChecked(false);
      // Must come before sortColumn_ is set and the index made, because LoadInFull fills the table
      // again and resets sortColumn_ to 0.
      LoadAllData();
      table_.SetSingleIndex(table_.FieldDefs.GetFieldName(FieldOfColumn(column)), 0, false);
      sortColumn_ = column;
      break;
  }
  grData->horizontalHeader()->setSortIndicatorShown(sortColumn_ != 0);
  grData->horizontalHeader()->setSortIndicator(
      sortColumn_, table_.Reversed() ? Qt::DescendingOrder : Qt::AscendingOrder);
  // Comes after sortColumn_ has its new value, which decides whether the explorer may show.
  ShowPanes();
  // The current record stays current through the change.
  std::int64_t at = 0;
  // If the record is not found, `at` stays 0 and the first record becomes current.
  for (std::int64_t p = 0; current && p < table_.RecordCount(); ++p)
    if (table_.GetRecords(p) == current) at = p;
  // Keeps the record on its screen row: position 40 in row 3 asks for top 37.
  ShowRecords(at - grData->currentRow(), at, -1);
}

void TDataViewerForm::SpotLight(bool down) {
  const TDataRecord* current = table_.GetRecords(currentRecord_);
  if (down) {
    // The filter takes its value from the current cell, unless a group is selected in an explorer
    // that has the focus; then the group's field and value are used.
    int field = FieldOfColumn(std::max(1, grData->currentColumn()));
    std::string value;
    QTreeWidgetItem* node = tvExplorer->currentItem();
    if (tvExplorer->hasFocus() && node && node->parent()) {
      // A node directly below the root belongs to the first group field, one a step deeper to the
      // second.
      const std::size_t level = node->parent()->parent() ? 1 : 0;
      if (level < groupFields_.size()) field = groupFields_[level];
      // The value is read from the group's first record, because the node's own text is formatted
      // for display.
      const TDataRecord* r = table_.GetRecords(node->data(0, Qt::UserRole).toLongLong());
      value = r ? r->GetValueAsString(field, TFormatSettings::Internal()) : "";
    } else if (current) {
      value = current->GetValueAsString(field, TFormatSettings::Internal());
    }
    table_.SetSingleFilter(field, value);
  } else {
    table_.CancelFilter();
  }
  std::int64_t at = 0;
  for (std::int64_t p = 0; current && p < table_.RecordCount(); ++p)
    if (table_.GetRecords(p) == current) at = p;
  if (state_ != stReady) return;
  // The filter changes the number of records, so the scroll range is worked out again before the
  // rows are filled.
  ComputeRows();
  ShowRecords(at, at, -1);
  UpdateCounter();
}

void TDataViewerForm::SearchClicked(bool down) {
  if (!down) return;
  // Without this, a search would end at the last of the first records loaded.
  LoadAllData();
  const std::string value =
      EnterValue(LangStr(Msg::DataViewSearchTitle), LangStr(Msg::DataViewSearchPrompt), "", 0);
  if (value.empty()) {
    btSearch->setChecked(false);
    return;
  }
  Search(value);
}

void TDataViewerForm::Search(const std::string& value) {
  search_ = TDataSearch::Make(value);
  // FindNext begins one past this record, so -1 makes it start at record 0.
  foundRecord_ = -1;
  if (!FindNext()) {
    btSearch->setChecked(false);
    MsgInformation(Msg::SearchValueNotFound);
  }
  UpdateCounter();
}

void TDataViewerForm::SearchNext() {
  // Continuing needs an earlier hit; UpdateCounter keeps the button disabled while there is none.
  if (foundRecord_ < 0) RaiseError(Msg::InternalError, "btSearchNextClick");
  if (!FindNext()) {
    btSearch->setChecked(false);
    // The search does not wrap around: after the last hit it is over, and UpdateCounter disables
    // the button.
    foundRecord_ = -1;
    MsgInformation(Msg::SearchEnded);
  }
  UpdateCounter();
}

bool TDataViewerForm::FindNext() {
  const TFormatSettings internal = TFormatSettings::Internal();
  // Starts at the record after the last hit, so a record with two matching fields is found once,
  // at the first of them.
  for (std::int64_t p = foundRecord_ + 1; p < table_.RecordCount(); ++p) {
    const TDataRecord& r = *table_.GetRecords(p);
    for (int f = 0; f < table_.FieldDefs.Count(); ++f) {
      if (!r.HasValue(f)) continue;
      const TDataType type = table_.FieldDefs.GetFieldType(f);
      // Strings and memos are compared as text, the other types as numbers; MatchesNumber turns
      // down the types it does not know.
      const bool hit = type == dtString || type == dtMemo
                           ? search_.MatchesText(type, r.GetValueAsLongString(f))
                           : search_.MatchesNumber(type, r.GetValueAsFloat(f));
      if (!hit) continue;
      foundRecord_ = p;
      GotoRecord(p, f);
      return true;
    }
  }
  return false;
}

// ----- Panes

void TDataViewerForm::ShowPanes() {
  // Sorting hides the explorer even when its button is down, since its groups follow the natural
  // order of the records.
  const bool explorer = btExplorer->isChecked() && btExplorer->isEnabled() && sortColumn_ == 0;
  // isHidden tells the widget's own setting; isVisible would also be false whenever a parent is
  // not on screen, and the tree would be rebuilt needlessly.
  const bool wasVisible = !tvExplorer->isHidden();
  tvExplorer->setVisible(explorer);
  sbRecord->setVisible(btRecord->isChecked());
  if (explorer && (!wasVisible || tvExplorer->topLevelItemCount() == 0)) BuildExplorer();
  if (btRecord->isChecked()) FillRecordPane();
  // The explorer takes at most a quarter of the width, the record pane two thirds.
  const int width = std::max(1, spPanes->width());
  QList<int> sizes = spPanes->sizes();
  if (sizes.size() == 3) {
    // A hidden explorer opens at 150 pixels in a splitter 1000 wide, but at 100 in one 400 wide,
    // where the quarter is the smaller value.
    sizes[0] = explorer ? std::min(std::max(sizes[0], 150), width / 4) : 0;
    sizes[2] = btRecord->isChecked() ? std::min(std::max(sizes[2], 250), width * 2 / 3) : 0;
    // The grid gets what the two others leave, so it is computed after them, with a floor of 10
    // pixels.
    sizes[1] = std::max(10, width - sizes[0] - sizes[2]);
    spPanes->setSizes(sizes);
  }
}

std::string TDataViewerForm::GroupText(std::int64_t record, std::size_t level) const {
  // BuildExplorer and ShowInExplorer both take their texts from here. NodeOf compares them for
  // equality, so the two must not format a group differently.
  return level < groupFields_.size() ? CellText(record, groupFields_[level]) : "";
}

void TDataViewerForm::BuildExplorer() {
  tvExplorer->clear();
  // Groups are recognised by adjacent records, which another order would scatter, so no tree is
  // made while a column is sorted.
  if (groupFields_.empty() || sortColumn_ != 0) return;
  std::vector<std::vector<std::string>> groups(std::size_t(table_.RecordCount()));
  for (std::int64_t p = 0; p < table_.RecordCount(); ++p) {
    auto& keys = groups[std::size_t(p)];
    keys.push_back(GroupText(p, 0));
    if (groupFields_.size() > 1) keys.push_back(GroupText(p, 1));
  }
  explorer_ = BuildGroupTree(title_, groups);
  std::vector<QTreeWidgetItem*> items;
  // Parents precede their children in Nodes, so the parent's item already exists, and items[i]
  // stands for node i.
  for (const TExplorerNode& node : explorer_.Nodes) {
    QTreeWidgetItem* item = node.Parent < 0 ? new QTreeWidgetItem(tvExplorer)
                                            : new QTreeWidgetItem(items[std::size_t(node.Parent)]);
    item->setText(0, DataQ(node.Text));
    item->setData(0, Qt::UserRole, qlonglong(node.Record));
    items.push_back(item);
  }
  // The expansion reaches the handler made in BuildPanes, which loads the remaining records if the
  // table has only its first ones. A tree cut at its limit stays closed.
  if (explorer_.Complete && !items.empty()) items.front()->setExpanded(true);
}

void TDataViewerForm::ExplorerClicked(QTreeWidgetItem* item) {
  if (!item) return;
  if (!item->parent()) {
    // The root stands for no group, so a click on it goes to its first child, if there is one.
    if (QTreeWidgetItem* first = item->child(0)) {
      tvExplorer->setCurrentItem(first);
      ExplorerClicked(first);
    }
    return;
  }
  GotoRecord(item->data(0, Qt::UserRole).toLongLong(), -1);
}

void TDataViewerForm::ShowInExplorer() {
  if (tvExplorer->isHidden() || tvExplorer->topLevelItemCount() == 0 ||
      tvExplorer->topLevelItem(0)->childCount() == 0 || currentRecord_ < 0)
    return;
  // A record whose group has no node (a tree cut at its limit) leaves the
  // selection as it was.
  const auto node = explorer_.NodeOf(GroupText(currentRecord_, 0), GroupText(currentRecord_, 1));
  if (!node) return;
  // Nodes were added in order: the n-th item of a pre-order walk.
  int index = 0;
  for (QTreeWidgetItemIterator it(tvExplorer); *it; ++it, ++index) {
    if (index != *node) continue;
    // Making an item current can expand its parents; with signals on, that would reach the
    // expansion handler and could start a load.
    tvExplorer->blockSignals(true);
    tvExplorer->setCurrentItem(*it);
    tvExplorer->blockSignals(false);
    return;
  }
}

void TDataViewerForm::FillRecordPane() {
  // A hidden pane costs nothing while scrolling; ShowPanes fills it when it is opened.
  if (sbRecord->isHidden() || currentRecord_ < 0) return;
  const TDataRecord* r = table_.GetRecords(currentRecord_);
  if (!r) return;
  for (int f = 0; f < table_.FieldDefs.Count(); ++f) {
    QWidget* control = RecordControls[std::size_t(f)];
    switch (table_.FieldDefs.GetFieldType(f)) {
      case dtBoolean:
        // A missing value shows as an unchecked box.
        static_cast<QCheckBox*>(control)->setChecked(r->HasValue(f) && r->GetValueAsBoolean(f));
        break;
      case dtMemo:
        static_cast<QTextEdit*>(control)->setPlainText(
            DataQ(r->HasValue(f) ? r->GetValueAsLongString(f) : ""));
        break;
      case dtImage: {
        auto* label = static_cast<QLabel*>(control);
        QImage image;
        try {
          image = FieldPicture(f);
        } catch (const std::exception& e) {
          UnRaiseError(e);  // the pane goes on with the next field
        }
        if (image.isNull()) {
          label->clear();
          break;
        }
        label->setPixmap(QPixmap::fromImage(image));
        // The panel keeps the picture's proportions at its height.
        if (auto* panel = dynamic_cast<TRecordPanel*>(label->parentWidget())) {
          const int height = panel->height();
          // The height stays and the width follows: a picture of 300 by 200 in a panel 150 high
          // gives a width of 225.
          panel->setFixedSize(
              std::max(1, int(std::lround(double(height) * image.width() / image.height()))),
              height);
          if (panel->Resized) panel->Resized();
        }
        break;
      }
      default: {
        auto* edit = static_cast<QLineEdit*>(control);
        edit->setText(DataQ(CellText(currentRecord_, f)));
        const int wanted = edit->fontMetrics().horizontalAdvance(edit->text()) + 16;
        // A longer text raises the field's minimum width, up to 300 pixels; a shorter one
        // afterwards leaves it as it is.
        if (wanted > edit->width()) edit->setMinimumWidth(std::min(300, wanted));
      }
    }
  }
}

// ----- Copy, counter, loading

void TDataViewerForm::CopyCell() {
  const int column = grData->currentColumn();
  if (currentRecord_ < 0 || column < 1) return;
  const int field = FieldOfColumn(column);
  const TDataRecord* r = table_.GetRecords(currentRecord_);
  const TDataType type = table_.FieldDefs.GetFieldType(field);
  // The full memo text is copied, where the grid cell shows just a placeholder.
  if (type == dtMemo && r && r->HasValue(field)) {
    QApplication::clipboard()->setText(DataQ(r->GetValueAsLongString(field)));
    return;
  }
  if (type == dtImage) {
    const QImage image = FieldPicture(field);
    if (!image.isNull()) QApplication::clipboard()->setImage(image);
    return;
  }
  QApplication::clipboard()->setText(DataQ(CellText(currentRecord_, field)));
}

QImage TDataViewerForm::FieldPicture(int field) {
  if (currentRecord_ < 0 || !ViewedReport) return {};
  // GetFields reads the table's current record, so it is set first.
  table_.SetCurrentRecordID(currentRecord_);
  const TValue value = table_.GetFields(field).Value();
  if (value.IsNull()) return {};
  const std::shared_ptr<const Picture> picture =
      ViewedReport->PipePicture(std::int32_t(QyStrToHandle(value.AsText(), false)));
  if (!picture || picture->Empty()) return {};
  QImage image(picture->Width(), picture->Height(), QImage::Format_RGB888);
  for (int y = 0; y < picture->Height(); ++y)
    std::memcpy(image.scanLine(y), picture->Row(y), std::size_t(picture->Width()) * 3);
  return image;
}

void TDataViewerForm::CopyRow() {
  if (currentRecord_ < 0) return;
  QString text;
  for (int f = 0; f < table_.FieldDefs.Count(); ++f) {
    if (DataFieldIsBlob(table_.FieldDefs.GetFieldType(f))) continue;
    // One line per field: a column headed Name with the value Ann gives Name=Ann.
    text += grData->horizontalHeaderItem(f + 1)->text() + "=" + DataQ(CellText(currentRecord_, f)) +
            "\n";
  }
  QApplication::clipboard()->setText(text);
}

bool TDataViewerForm::CounterBlanked() const {
  // Tells the blank half of a blink from a counter that was never set, as counterText_ keeps the
  // number meanwhile.
  return pnCounter->text().isEmpty() && !counterText_.isEmpty();
}

void TDataViewerForm::UpdateCounter() {
  btSearchNext->setEnabled(foundRecord_ >= 0);
  std::int64_t shown = table_.RecordCount();
  counterColor_ = "lime";
  // While the table holds a part of the records, the engine's estimate is shown if it is above
  // zero, in yellow after the first records and in red after a stop. Otherwise the number is the
  // table's own count, in lime.
  if (table_.Status == lsPreLoaded || table_.Status == lsStopped) {
    const std::int32_t estimate = table_.GetDataEngine().EstimatedRecordCount;
    if (estimate > 0) shown = estimate;
    counterColor_ = table_.Status == lsPreLoaded ? "yellow" : "red";
  }
  counterText_ = DataQ(FormatFloat("#,##0", static_cast<long double>(shown), DataViewFormat()));
  pnCounter->setText(counterText_);
  pnCounter->setStyleSheet("background: black; color: " + counterColor_ + ";");
  // The estimate of a stopped loading blinks.
  if (table_.Status == lsStopped) {
    // start() on a running timer would begin its interval anew, so repeated updates could hold the
    // blink back.
    if (!tmCounterBlink.isActive()) tmCounterBlink.start();
  } else {
    tmCounterBlink.stop();
  }
  // `shown` may be the estimate, so the bar can appear before there are enough records loaded to
  // scroll through.
  scVert->setVisible(shown > visibleRows_);
}

void TDataViewerForm::LoadAllData() {
  // A stopped loading is not taken up again by scrolling or searching; that happens when the user
  // releases the stop button.
  if (table_.Status == lsPreLoaded) LoadInFull();
}

void TDataViewerForm::LoadInFull() {
  // A loading already running (the user scrolled while it let the events
  // run) brings the records itself.
  if (!LoadRest || table_.Status == lsLoading || table_.Status == lsLoaded) return;
  // Filling the table anew starts from the natural order without a filter, so the form's own state
  // is reset to match. Signals are blocked to keep SpotLight from working on the table now.
  sortColumn_ = 0;
  btSpotLight->blockSignals(true);
  btSpotLight->setChecked(false);
  btSpotLight->blockSignals(false);
  // LoadProgress reads a pressed button as a request to stop, so one left down would end this
  // loading at its first report.
  btStopLoading->setChecked(false);
  {
    // Done, failed or stopped, a close asked meanwhile is carried out from
    // the event loop, once this call and its callers have returned.
    struct Loading {
      TDataViewerForm& form;
      explicit Loading(TDataViewerForm& f) : form(f) { form.loading_ = true; }
      ~Loading() {
        form.loading_ = false;
        // The form is the timer's context object, so the call is dropped if the form is destroyed
        // before the event loop gets to it.
        if (form.closeAgain_)
          QTimer::singleShot(0, &form, [close = std::move(form.closeAgain_)] { close(); });
        form.closeAgain_ = nullptr;
      }
    } loading(*this);
    LoadRest([this](std::int64_t row, bool& stop) { LoadProgress(row, stop); });
  }
  // Shows the button as pressed, so that releasing it loads the records again.
  if (table_.Status == lsStopped) btStopLoading->setChecked(true);
  // The table was filled again from its first record: the grid shows what
  // it holds now (a stopped loading holds fewer records than were shown).
  ShowRecords(TopRecord(), std::min(currentRecord_, table_.RecordCount() - 1), -1);
  // Comes after the load because the totals depend on the table's final status.
  FillTotals();
  UpdateCounter();
}

// Called back while records come in. Letting the events run is what gives the user a chance to
// press stop or close, and the answer goes back through `stop`. It also means that other handlers
// of the form can run in the middle of a load.
void TDataViewerForm::LoadProgress(std::int64_t, bool& stop) {
  UpdateCounter();
  QApplication::processEvents();
  stop = btStopLoading->isChecked() || closeAgain_;
}

// True means that the close is put off and the form must stay alive for now. The first request is
// kept and later ones are dropped, so closing twice during a load closes once.
bool TDataViewerForm::DeferClose(std::function<void()> closeAgain) {
  if (!loading_) return false;
  if (!closeAgain_) closeAgain_ = std::move(closeAgain);
  return true;
}

void TDataViewerForm::closeEvent(QCloseEvent* event) {
  if (DeferClose([this] { close(); })) return event->ignore();
  QWidget::closeEvent(event);
}

// ----- Record pane panels

TRecordPanel::TRecordPanel(QWidget* content, bool picture, QWidget* parent)
    : QFrame(parent), content_(content), picture_(picture) {
  setObjectName(picture ? "pnPicture" : "pnMemo");
  // Without tracking, moves would arrive only while a button is held, and the cursor could not
  // announce the grips.
  setMouseTracking(true);
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  // The grips lie outside the content: within three border widths.
  layout->setContentsMargins(3 * kBorder, 3 * kBorder, 3 * kBorder, 3 * kBorder);
  layout->addWidget(content);
  // A cursor of its own keeps the content from taking over the resize cursor that the panel sets.
  content->setCursor(Qt::ArrowCursor);
  Paint(QPalette::Mid);
}

void TRecordPanel::Paint(QPalette::ColorRole role) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, palette().color(role));
  setPalette(colours);
}

void TRecordPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  grip_ = PaneGripAt(at.x(), at.y(), width(), height(), kBorder, picture_);
  if (event->button() != Qt::LeftButton || grip_ == TPaneGrip::None)
    return QFrame::mousePressEvent(event);
  resizing_ = true;
  // Size and press point are kept for the whole drag. Each move scales from them and not from the
  // size before it, so truncation does not add up.
  start_ = {width(), height()};
  startAt_ = at;
  Paint(QPalette::Highlight);
}

void TRecordPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!resizing_) {
    switch (PaneGripAt(at.x(), at.y(), width(), height(), kBorder, picture_)) {
      case TPaneGrip::Right: setCursor(Qt::SizeHorCursor); break;
      case TPaneGrip::Bottom: setCursor(Qt::SizeVerCursor); break;
      case TPaneGrip::Corner: setCursor(Qt::SizeFDiagCursor); break;
      case TPaneGrip::None: unsetCursor(); break;
    }
    return;
  }
  // The floor of eight borders leaves room for the content, since the margins already take three
  // on each side.
  if (const auto size = DraggedPaneSize(grip_, start_, startAt_.x(), startAt_.y(), at.x(), at.y()))
    setFixedSize(std::max(size->Width, 8 * kBorder), std::max(size->Height, 8 * kBorder));
}

void TRecordPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!resizing_) return QFrame::mouseReleaseEvent(event);
  resizing_ = false;
  Paint(QPalette::Mid);
  if (Resized) Resized();
}

// ----- The Data tab

void SetToolButtonShown(QToolButton& button, bool shown) {
  // In a QToolBar a widget is shown and hidden through its action, so the action that carries the
  // button is looked up. A button outside a tool bar is switched directly.
  auto* bar = qobject_cast<QToolBar*>(button.parentWidget());
  if (!bar) return button.setVisible(shown);
  for (QAction* action : bar->actions())
    if (bar->widgetForAction(action) == &button) action->setVisible(shown);
}

void BindMainCommand(QToolButton& button, TMainForm& main, const std::string& command,
                     bool followVisible) {
  // A command the main menu does not have leaves the button hidden instead of dead.
  QAction* item = main.Menus ? main.Menus->Action(command) : nullptr;
  if (!item) return SetToolButtonShown(button, false);
  // A QPointer turns null when the action is destroyed, which both lambdas test before using it.
  QPointer<QAction> action = item;
  QObject::connect(&button, &QToolButton::clicked, &button, [action] {
    if (action) action->trigger();  // a disabled command does nothing
  });
  const auto follow = [&button, action, followVisible] {
    if (!action) return;
    button.setEnabled(action->isEnabled());
    SetToolButtonShown(button, !followVisible || action->isVisible());
  };
  QObject::connect(item, &QAction::changed, &button, follow);
  // The signal reports later changes only, so the present state is copied once by hand.
  follow();
}

std::string DataFieldCaption(const TMemoryTable& table, int field) {
  // The column a field shows carries its caption: the table's own, or for a
  // table loaded straight from the primary rows its GField's; the field's
  // name only when the column has no description.
  const TEngineMetaField* meta = DataFieldMeta(table, field);
  return meta && !meta->Description().empty() ? meta->Description()
                                              : table.FieldDefs.GetFieldName(field);
}

const TEngineMetaField* DataFieldMeta(const TMemoryTable& table, int field) {
  const auto f = std::size_t(field);
  if (f < table.FieldMetaFields.size() && table.FieldMetaFields[f]) return table.FieldMetaFields[f];
  // A table loaded straight from the primary rows keeps only its GFields.
  return f < table.FieldGFields.size() && table.FieldGFields[f] ? table.FieldGFields[f]->MetaField
                                                                : nullptr;
}

TMemoryTable& LoadDataForView(TDataEngine& engine, std::int64_t screenRows) {
  TMemoryTable* table = engine.MemTable();
  // Relies on the order of the status values: whatever comes before lsPreLoaded has no records to
  // show yet. A table that is already there is used as it is.
  if (!table || table->Status < lsPreLoaded) {
    engine.EstimateDataSize();
    if (engine.DataSize == dsTooMuch) RaiseError(Msg::DataTooLarge);
    // A small or unknown amount is loaded whole, as 0 sets no limit; otherwise the first
    // screenRows records are enough to start, and the form fetches the rest when needed.
    const bool quick = engine.DataSize == dsSmall || engine.DataSize == dsUnknown;
    engine.LoadMemTable(quick ? 0 : screenRows, {});
    table = engine.MemTable();
  }
  if (!table) RaiseError(Msg::DataTooLarge);
  return *table;
}

std::vector<int> DataGroupFields(TQuillory& report, const TMemoryTable& table) {
  // The group levels of the report's builder are its first sort fields (the
  // report the run loaded: the designer's held report is only made for the
  // Design tab).
  std::vector<int> fields;
  TReportDevice* device = report.CurrentDevice();
  TDeviceReport* loaded = device ? device->LoadedReport : nullptr;
  auto* builder = loaded ? dynamic_cast<TReportBuilder*>(loaded->Builder()) : nullptr;
  // Without a builder the list is empty, and FormShow then disables the explorer button.
  if (!builder) return fields;
  TDataEngine& engine = table.GetDataEngine();
  // Limited by both counts: three group levels over two sort fields give two. The order of the
  // levels is kept, as the first entry becomes the explorer's upper level.
  for (int level = 0; level < builder->GroupLevels() && level < engine.SortCount(); ++level) {
    const TGField* group = engine.GetSortGFields(level);
    for (std::size_t i = 0; i < table.FieldGFields.size(); ++i)
      if (table.FieldGFields[i] == group) fields.push_back(int(i));
  }
  return fields;
}

TDataTabView::TDataTabView(TLiveViewerForm& window, TDataEngine& engine, TQuillory& report) {
  // The records are loaded before the form is made, because grouping and columns are read from the
  // table.
  TMemoryTable& table = LoadDataForView(engine, 60);
  form_ =
      std::make_unique<TDataViewerForm>(table, report.GetTitle(), DataGroupFields(report, table));
  form_->ViewedReport = &report;
  SetToolButtonShown(*form_->btSaveData, true);
  BindMainCommand(*form_->btQuery, window.Main(), "Data_Query", true);
  BindMainCommand(*form_->btWizard, window.Main(), "Data_Wizard", true);
  BindMainCommand(*form_->btSave, window.Main(), "File_Save", false);
  // The engine is captured by reference, so it has to outlive the form. The limit of 0 asks for
  // the full set of records.
  form_->LoadRest = [&engine](const TLoadProgress& progress) { engine.LoadMemTable(0, progress); };
  // The window may be gone by the time the close button's callback runs; the guarded pointer then
  // makes it do nothing.
  QPointer<TLiveViewerForm> owner = &window;
  form_->OnClose = [owner] {
    if (owner) owner->CloseLater();
  };
}

TDataTabView::~TDataTabView() = default;

void TDataTabView::Enter() {
  // Filling waits for the first visit of the tab; later visits only set the state back to ready.
  if (!started_) {
    started_ = true;
    form_->FormShow();
  }
  form_->SetReady();
}

void TDataTabView::DescribeMenus(menus::MenuContext& c) const {
  c.viewEnabled.insert({"Edit_Copy", "Edit_CopyRow", "Edit_Search"});
  if (form_->btSearchNext->isEnabled()) c.viewEnabled.insert("Edit_SearchNext");
}

// Returns false for a command that is not handled here. The search command clicks the button and
// so behaves like the user: when the button is already down, the click merely releases it.
bool TDataTabView::RunMenuCommand(const std::string& item) {
  if (item == "Edit_Copy") form_->CopyCell();
  else if (item == "Edit_CopyRow") form_->CopyRow();
  else if (item == "Edit_Search") form_->btSearch->click();
  else if (item == "Edit_SearchNext" && form_->btSearchNext->isEnabled()) form_->SearchNext();
  else return false;
  return true;
}

void RegisterDataTab() {
  TLiveViewerForm::SetViewFactory(docwin::tabData,
                                  [](TLiveViewerForm& window) -> std::unique_ptr<TViewerView> {
                                    TQuillory& report = window.CurrentReport();
                                    TDataEngine* engine = report.ReportEngine();
                                    // The view is built on the engine, so a report without one is
                                    // refused before anything is made.
                                    if (!engine)
                                      RaiseError(Msg::InternalError, "TLiveViewerForm.DataView");
                                    return std::make_unique<TDataTabView>(window, *engine, report);
                                  });
}

}  // namespace qy
