/*
 * Lets the user edit a named, ordered list of reports, each with a conflict option, in a
 * two-column grid that serves as the working copy. The constructor parses the incoming lines into
 * rows, and the buttons and the two floating cell editors then change rows through SetRow, with
 * RefreshButtons bringing button states and editor positions back in step. Reading goes through
 * Report and Option, which take their values straight from the grid items. On OK, done() checks
 * the name and the reports and only then writes ListName and Lines back, so a refused or cancelled
 * dialog leaves both as they were.
 */
#include "datatools/gui/warehouse_update_list_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "datatools/warehouse_rules.h"
#include "env/environment.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/translate.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"

namespace qy {

namespace {

// The position in this array is the option number itself: the same index is the combo box entry
// and the value kept in the grid. Reordering the texts would change what stored options mean.
const int kOptionTexts[] = {Msg::ConflictOverwrite, Msg::ConflictPrompt, Msg::ConflictRename,
                            Msg::ConflictAppend};

}  // namespace

TDlgDataWarehouseUpdateListForm::TDlgDataWarehouseUpdateListForm(
    std::vector<std::string> otherLists, std::string name, std::vector<std::string> lines,
    QWidget* parent)
    : QDialog(parent),
      ListName(std::move(name)),
      Lines(std::move(lines)),
      others_(std::move(otherLists)) {
  setObjectName("DlgDataWarehouseUpdateListForm");
  SetTextNumber(this, Msg::UpdateListCaption);
  auto* main = new QVBoxLayout(this);
  auto* nameRow = new QHBoxLayout;
  eUpdateListName = Named<QLineEdit>(this, "eUpdateListName");
  eUpdateListName->setMaxLength(255);
  nameRow->addWidget(Named<QLabel>(this, "Label1", Msg::UpdateListNameLabel));
  nameRow->addWidget(eUpdateListName, 1);
  main->addLayout(nameRow);
  auto* tools = new QHBoxLayout;
  tools->addWidget(Named<QLabel>(this, "Label2", Msg::UpdateListReportsLabel));
  tools->addStretch();
  // The small buttons' texts are "+|hint": the sign as caption, the rest as hint.
  btAddReport = Named<QPushButton>(this, "btAddReport", Msg::AddReportToList);
  btRemoveReport = Named<QPushButton>(this, "btRemoveReport", Msg::RemoveReportHint);
  btReportUp = Named<QPushButton>(this, "btReportUp");
  btReportDown = Named<QPushButton>(this, "btReportDown");
  btReportUp->setText(QString::fromUtf8("\u25B2"));
  btReportDown->setText(QString::fromUtf8("\u25BC"));
  for (auto* b : {btAddReport, btRemoveReport, btReportUp, btReportDown}) {
    b->setFixedWidth(28);
    tools->addWidget(b);
  }
  main->addLayout(tools);
  grReports = Named<QTableWidget>(this, "grReports");
  grReports->setColumnCount(2);
  grReports->setHorizontalHeaderLabels(QStringList{Q(LangStr(Msg::UpdateListReportColumn)),
                                                   Q(LangStr(Msg::UpdateListOptionColumn))});
  grReports->setColumnWidth(0, 357);
  grReports->setColumnWidth(1, 172);
  grReports->horizontalHeader()->setStretchLastSection(true);
  grReports->verticalHeader()->setDefaultSectionSize(21);
  grReports->verticalHeader()->hide();
  grReports->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With in-place editing off, cell texts change through SetRow, which keeps the option's text and
  // its stored number together.
  grReports->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grReports->setSelectionMode(QAbstractItemView::SingleSelection);
  grReports->setMinimumSize(620, 180);
  main->addWidget(grReports, 1);
  // Both editors are children of the viewport, not of the dialog, so the cell rectangles from
  // visualRect can be used as their coordinates directly.
  cbSaveOption = Named<QComboBox>(grReports->viewport(), "cbSaveOption");
  for (int text : kOptionTexts) cbSaveOption->addItem(Q(LangStr(text)));
  cbSaveOption->hide();
  btBrowse = Named<QPushButton>(grReports->viewport(), "btBrowse");
  btBrowse->setText("...");
  btBrowse->setFixedSize(20, 19);
  btBrowse->hide();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  btOk->setDefault(true);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  main->addLayout(buttons);
  TranslateForm(this);

  // An empty list still gets one blank row, so there is a current cell to browse from. Blank rows
  // are allowed in the grid and are dropped on OK.
  grReports->setRowCount(std::max<int>(1, static_cast<int>(Lines.size())));
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    const TUpdateLine line = ParseUpdateLine(Lines[i]);
    SetRow(static_cast<int>(i), line.Report, line.Option);
  }
  eUpdateListName->setText(Q(ListName));
  // The grid is filled and the current cell set before the signals are connected, so no handler
  // runs on a half-filled grid. The RefreshButtons call at the end sets the first state instead.
  grReports->setCurrentCell(0, 0);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(grReports, &QTableWidget::currentCellChanged, this, [this] { RefreshButtons(); });
  connect(grReports, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
    if (column == 0 && !Report(row).empty()) Browse();
  });
  // The activated signal comes from a user's pick and not from setCurrentIndex, so placing the
  // combo box over another cell does not write that row back.
  connect(cbSaveOption, &QComboBox::activated, this, [this](int index) {
    SetRow(grReports->currentRow(), Report(grReports->currentRow()), index);
  });
  connect(btBrowse, &QPushButton::clicked, this, [this] { Browse(); });
  connect(btAddReport, &QPushButton::clicked, this, [this] {
    const int row = grReports->currentRow();
    // A current row that holds a report gets a new last row to fill, while a blank current row is
    // used as it is. Cancelling the file choice leaves the blank row in place.
    if (!Report(row).empty()) {
      grReports->setRowCount(grReports->rowCount() + 1);
      grReports->setCurrentCell(grReports->rowCount() - 1, 0);
    }
    grReports->setCurrentCell(grReports->currentRow(), 0);
    Browse();
  });
  connect(btRemoveReport, &QPushButton::clicked, this, [this] { RemoveReport(); });
  connect(btReportUp, &QPushButton::clicked, this, [this] { MoveReport(-1); });
  connect(btReportDown, &QPushButton::clicked, this, [this] { MoveReport(1); });
  if (Lines.empty()) eUpdateListName->setFocus();
  else grReports->setFocus();
  RefreshButtons();
}

// Gives an empty string for row -1 (no current cell) and for a row without an item, which is how
// the other methods recognise a blank row.
std::string TDlgDataWarehouseUpdateListForm::Report(int row) const {
  const auto* item = row < 0 ? nullptr : grReports->item(row, 0);
  return item ? item->text().toStdString() : std::string();
}

int TDlgDataWarehouseUpdateListForm::Option(int row) const {
  const auto* item = row < 0 ? nullptr : grReports->item(row, 1);
  return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Replaces both items of the row; the table deletes the old ones, and Report returns a copy, so a
// row's own text can be passed back in. For a non-empty report, option must be a valid index of
// kOptionTexts, 0 to 3. A blank report shows no option text but still stores the number.
void TDlgDataWarehouseUpdateListForm::SetRow(int row, const std::string& report, int option) {
  if (row < 0) return;
  grReports->setItem(row, 0, new QTableWidgetItem(Q(report)));
  auto* cell = new QTableWidgetItem(report.empty() ? QString() : Q(LangStr(kOptionTexts[option])));
  cell->setData(Qt::UserRole, option);
  grReports->setItem(row, 1, cell);
}

void TDlgDataWarehouseUpdateListForm::RefreshButtons() {
  const int row = grReports->currentRow();
  btRemoveReport->setEnabled(!Report(row).empty());
  btReportDown->setEnabled(row >= 0 && row < grReports->rowCount() - 1);
  btReportUp->setEnabled(row > 0);
  PlaceCellEditors();
}

// The "..." button sits inside a report cell's right end; the option list
// covers an option cell.
void TDlgDataWarehouseUpdateListForm::PlaceCellEditors() {
  const int row = grReports->currentRow(), column = grReports->currentColumn();
  const QRect cell = grReports->visualRect(grReports->model()->index(row, column));
  // A current cell scrolled out of view gets no editor.
  const bool visible = row >= 0 && grReports->viewport()->rect().intersects(cell);
  btBrowse->setVisible(visible && column == 0);
  cbSaveOption->setVisible(visible && column == 1);
  // The button overlaps the cell's right edge slightly: with cell.right() at 356 and a width of 20
  // it starts at 338. Its 19 pixels of height leave one pixel free above and below in a 21-pixel
  // row.
  if (visible && column == 0) btBrowse->move(cell.right() - btBrowse->width() + 2, cell.top() + 1);
  if (visible && column == 1) {
    cbSaveOption->setGeometry(cell.left() + 1, cell.top(), cell.width() - 2, cell.height());
    const QSignalBlocker quiet(cbSaveOption);
    cbSaveOption->setCurrentIndex(Option(row));
  }
}

void TDlgDataWarehouseUpdateListForm::Browse() {
  const int row = grReports->currentRow();
  OpenFileBox box;
  box.caption = LangStr(Msg::SelectReport);
  box.filter = LangStr(Msg::ReportTextFilesFilter);
  box.fileName = Report(row);
  const auto file = UI().SelectFile(box);
  if (!file) return;
  std::string report = *file;
  // A PortableName callback takes precedence, then the environment if the process has one; with
  // neither, the chosen path is stored unchanged.
  if (PortableName) report = PortableName(*file);
  else if (Process().Env) report = Environment().ExtractPortableFileName(*file, "");
  // Replacing a report keeps its option, while a row that was blank starts at 0, the overwrite
  // option, whatever number it stored before.
  SetRow(row, report, Report(row).empty() ? 0 : Option(row));
  RefreshButtons();
}

void TDlgDataWarehouseUpdateListForm::RemoveReport() {
  const int row = grReports->currentRow();
  if (Report(row).empty() || !MsgConfirmation(Msg::RemoveReportFromList, Report(row))) return;
  const int rows = grReports->rowCount();
  // Moves the later rows up by one. Removing row 0 of 3 copies rows 1 and 2 into 0 and 1, blanks
  // row 2 and cuts the count to 2. With a single row the loop does nothing, and the blanked row
  // stays because the count is held at 1 or more.
  for (int r = row; r + 1 < rows; ++r) SetRow(r, Report(r + 1), Option(r + 1));
  SetRow(rows - 1, "", 0);
  grReports->setRowCount(std::max(1, rows - 1));
  RefreshButtons();
}

void TDlgDataWarehouseUpdateListForm::MoveReport(int by) {
  const int row = grReports->currentRow(), other = row + by;
  // At the first or last row the move has no partner to swap with and is ignored.
  if (row < 0 || other < 0 || other >= grReports->rowCount()) return;
  // The row's values are saved first, because the next SetRow overwrites them.
  const std::string report = Report(row);
  const int option = Option(row);
  SetRow(row, Report(other), Option(other));
  SetRow(other, report, option);
  // The selection follows the moved report, so repeated clicks carry the same report further.
  grReports->setCurrentCell(other, grReports->currentColumn());
  RefreshButtons();
}

// Every report must load with data, and the parameters the reports share
// must agree on their types; the grid stops on the failing row.
bool TDlgDataWarehouseUpdateListForm::CheckReports() {
  TUpdateListParams shared;
  bool any = false;
  for (int row = 0; row < grReports->rowCount(); ++row) {
    const std::string report = Report(row);
    if (report.empty()) continue;
    any = true;
    try {
      // One set of parameters collects over the whole loop, so each report is compared with those
      // above it. Without a ReportParams callback the reports are not loaded, and the check is
      // just that the list has one.
      if (ReportParams)
        for (const auto& [name, type] : ReportParams(report)) shared.Add(name, type);
    } catch (const ECorvalenError& e) {
      grReports->setCurrentCell(row, 0);
      UnRaiseError(e);
      return false;
    }
  }
  if (!any) MsgError(Msg::UpdateListEmpty);
  return any;
}

// Returning before QDialog::done keeps the dialog open with the user's input intact. Any result
// other than Accepted skips the checks and closes.
void TDlgDataWarehouseUpdateListForm::done(int result) {
  if (result == QDialog::Accepted) {
    const std::string name = eUpdateListName->text().toStdString();
    try {
      CheckUpdateListName(name, others_);
    } catch (const ECorvalenError& e) {
      UnRaiseError(e);
      return;
    }
    if (!CheckReports()) return;
    // From here on nothing can refuse the input, so the name and the lines change together.
    ListName = name;
    Lines.clear();
    for (int row = 0; row < grReports->rowCount(); ++row)
      if (!Report(row).empty()) Lines.push_back(UpdateLineText({Report(row), Option(row)}));
  }
  QDialog::done(result);
}

}  // namespace qy
