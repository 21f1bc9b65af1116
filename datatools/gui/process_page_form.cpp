/*
 * Lets the user arrange a report's final columns and set key, calculation, sort and total by
 * clicking cells, above a schematic of the result. The engine holds the state: rows carry TGField
 * pointers and the delegate reads the fields while painting. Moves, additions, deletions and cell
 * clicks go through Run, which refreshes the toolbar and schematic afterwards. CurrentField is the
 * column being worked on, and a floating editor panel changes its properties. Pending edits are
 * committed before columns are rearranged, and loading_ keeps filling the editor from writing back
 * to the field.
 */
#include "datatools/gui/process_page_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/host/engine_data_formula.h"
#include "dataengine/engine/temp_meta_field.h"
#include "datatools/gui/wizard_dialogs.h"
#include "datatools/schematic_drawing.h"
#include "lib/gui/dialogs.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "output/page/cairo_render.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"

namespace qy {

namespace {

constexpr int kProcessRowHeight = 18;
// Only the widths are here; the labels' left edges come from kProcessBounds, so the two have to be
// kept in step.
const std::array<int, 5> kHeaderWidths = {137, 50, 220, 50, 50};

QString Text(int number) { return Q(LangStr(std::uint16_t(number))); }

// Gives null for row -1, which currentRow returns when nothing is selected. The pointer is not
// owned, so the list must be refilled once a column is deleted.
TGField* FieldAt(const QListWidget* list, int row) {
  const QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
  return item ? static_cast<TGField*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// The five cells of a row, drawn by the rules of the grid.
class TColumnDelegate : public QStyledItemDelegate {
 public:
  explicit TColumnDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const TGField* g = FieldAt(list_, index.row());
    if (!g) return;
    const QRect r = option.rect;
    // Selection is judged by the list's current row and not by the option's state, so the
    // highlight follows the row that the toolbar and editor use.
    const bool selected = list_->currentRow() == index.row();
    const QPalette& pal = option.palette;
    // Selection wins over striping; unselected odd rows get the tint, so row 0 is plain and row 1
    // is shaded.
    p->fillRect(r, selected               ? pal.highlight().color()
                   : index.row() % 2 == 1 ? QColor(218, 226, 248)
                                          : pal.base().color());
    p->setPen(QColor(Qt::lightGray));
    // Bound 0 is the left edge and needs no line; bounds 1 to 5 close the five cells.
    for (int i = 1; i < 6; ++i)
      p->drawLine(kProcessBounds[std::size_t(i)], r.top(), kProcessBounds[std::size_t(i)],
                  r.bottom());
    const QColor text = selected              ? pal.highlightedText().color()
                        : g->Origin != orData ? QColor(Qt::blue)
                                              : pal.text().color();
    p->setPen(text);
    auto cell = [&](int left, int right) { return QRect(left, r.top(), right - left, r.height()); };
    p->drawText(cell(r.left() + 2, kProcessBounds[1]), Qt::AlignVCenter | Qt::AlignLeft,
                Q(g->Description()));
    QFont bold = p->font();
    bold.setBold(true);
    const int b1 = kProcessBounds[1], b2 = kProcessBounds[2], b3 = kProcessBounds[3];
    if (const TKeyInfo* key = g->KeyInfo()) {
      p->save();
      p->setFont(bold);
      // The index counts from zero but is shown from one. One-digit numbers move 7 pixels right to
      // line up with the units of two-digit ones: index 8 draws "9" at b1 + 21, index 9 draws "10"
      // at b1 + 14.
      p->drawText(cell(b1 + 14 + (key->Index < 9 ? 7 : 0), b1 + 40), Qt::AlignVCenter,
                  QString::number(key->Index + 1));
      p->restore();
    } else if (g->KeyStatus == ksNone && g->GetAnalyzable()) {
      // A block in place of a number marks a column that is no key but is analyzable. QRect made
      // from two points includes both, so it is 11 pixels wide and 9 high.
      p->fillRect(QRect(QPoint(b1 + 20, r.top() + 4), QPoint(b1 + 30, r.top() + 12)), Qt::black);
    }
    const QString calc = Q(g->CalcText());
    p->drawText(cell(b2 + 2, b3 - 2), Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(calc, Qt::ElideRight, b3 - b2 - 4));
    if (g->IsSortField()) {
      // The bold font is confined to the number; the restore gives the direction arrow the normal
      // font again.
      p->save();
      p->setFont(bold);
      p->drawText(cell(b3 + 8 + (g->SortIndex() < 9 ? 7 : 0), b3 + 26), Qt::AlignVCenter,
                  QString::number(g->SortIndex() + 1));
      p->restore();
      p->drawText(cell(b3 + 26, b3 + 40), Qt::AlignVCenter,
                  g->SortDescending ? QString::fromUtf8("▼") : QString::fromUtf8("▲"));
    } else if (g->Sortable()) {
      // As in the key cell, a block marks a column that can be sorted but is not.
      p->fillRect(QRect(QPoint(b3 + 20, r.top() + 4), QPoint(b3 + 29, r.top() + 12)), Qt::black);
    }
    if (g->GetTotalizable()) {
      const QRect box(kProcessBounds[4] + 17, r.top() + 3, 12, 12);
      p->setPen(Qt::darkGray);
      p->setBrush(Qt::white);
      p->drawRect(box);
      if (g->Totalized) {
        // The tick is two strokes meeting at the bottom centre of the box, drawn only when the
        // column is totalled; an empty box means it could be.
        p->setPen(QPen(QColor(0, 128, 0), 2));
        p->drawLine(box.left() + 2, box.center().y(), box.center().x(), box.bottom() - 2);
        p->drawLine(box.center().x(), box.bottom() - 2, box.right() - 2, box.top() + 2);
      }
    }
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {kProcessBounds[5], kProcessRowHeight};
  }

 private:
  QListWidget* list_;
};

// The schematic: its display list played by cairo, stretched by the zoom.
class TSchematicView : public QWidget {
 public:
  explicit TSchematicView(TDlgWizardProcessForm& page) : page_(page) { setObjectName("pbPreview"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The display list is asked for in unzoomed units and scaled up when rendered: 300 pixels at
    // zoom 3 need 100 units. Rounding up avoids an uncovered strip at the right and bottom edges.
    const double zoom = page_.Zoom();
    // At least one pixel each way, since a QImage of zero size has no buffer to hand to cairo.
    const int w = std::max(1, width()), h = std::max(1, height());
    const page::PageDisplayList list =
        SchematicDisplayList(page_.Schematic(), int(std::ceil(w / zoom)), int(std::ceil(h / zoom)));
    // Premultiplied ARGB32 is the layout cairo expects for CAIRO_FORMAT_ARGB32, so both can work
    // on the same bytes without conversion.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The surface borrows the image's buffer and copies nothing, so the image must outlive it;
    // bytesPerLine supplies the real stride.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        image.bits(), CAIRO_FORMAT_ARGB32, w, h, int(image.bytesPerLine()));
    cairo_t* cr = cairo_create(surface);
    page::RenderPage(list, cr, zoom);
    // Cairo is released before the image is drawn, so its output has reached the shared buffer and
    // nothing still refers to it.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    QPainter(this).drawImage(0, 0, image);
  }
  void mouseReleaseEvent(QMouseEvent*) override { page_.ToggleZoom(); }

 private:
  TDlgWizardProcessForm& page_;
};

QToolButton* ProcessTool(QToolBar* bar, const char* name, const char* glyph, int hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(QString::fromUtf8(glyph));
  b->setToolTip(Text(hint));
  bar->addWidget(b);
  return b;
}

// Sibling radio buttons exclude each other by default, so those given the same parent here form
// one choice.
QRadioButton* Radio(QWidget* parent, const char* name, int text, int x, int y) {
  auto* b = new QRadioButton(Text(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 126, 20);
  return b;
}

// A page's widgets absolutely placed, as in the form.
QWidget* Page(QStackedWidget* book) {
  // The stack takes ownership, and the order of the Page calls fixes the indexes that LoadEditor
  // selects by.
  auto* page = new QWidget;
  book->addWidget(page);
  return page;
}

}  // namespace

TDlgWizardProcessForm::TDlgWizardProcessForm(QWidget* parent)
    : TWizardPageForm(Msg::WizardProcessCaption, 13300, parent) {
  PageNumber = pgProcess;
  QWidget* main = MainPanel();
  auto* bar = new QToolBar(main);
  btMoveFirst = ProcessTool(bar, "btMoveFirst", "⤒", Msg::MoveFirstHint);
  btMoveUp = ProcessTool(bar, "btMoveUp", "↑", Msg::MoveUpHint);
  btMoveDown = ProcessTool(bar, "btMoveDown", "↓", Msg::MoveDownHint);
  btMoveLast = ProcessTool(bar, "btMoveLast", "⤓", Msg::MoveLastHint);
  btAddField = ProcessTool(bar, "btAddField", "+", Msg::AddFieldHint);
  btDeleteField = ProcessTool(bar, "btDeleteField", "−", Msg::DeleteFieldHint);
  btFramework = ProcessTool(bar, "btFramework", "☰", Msg::FrameworkHint);
  btTruncate = ProcessTool(bar, "btTruncate", "✂", Msg::TruncateHint);
  btReportJoin = ProcessTool(bar, "btReportJoin", "⋈", Msg::ReportJoinHint);
  btCrosstab = ProcessTool(bar, "btCrosstab", "⊞", Msg::CrosstabHint);
  popFramework = new QMenu(btFramework);
  btFramework->setMenu(popFramework);
  // The button itself runs the framework handler, while its arrow opens the menu of names.
  btFramework->setPopupMode(QToolButton::MenuButtonPopup);
  popCrosstab = new QMenu(btCrosstab);
  auto* crosstabGroup = new QActionGroup(popCrosstab);
  // The actions are added in the numeric order of TCrosstabMode, because RefreshToolbar and the
  // crosstab button's handler look them up by mode in popCrosstab's action list.
  for (int mode = 0; mode < 4; ++mode) {
    static const int texts[] = {Msg::CrosstabNone, Msg::CrosstabStandard, Msg::CrosstabInterleaved,
                                Msg::CrosstabPercent};
    QAction* a = popCrosstab->addAction(Text(texts[mode]));
    a->setCheckable(true);
    crosstabGroup->addAction(a);
    connect(a, &QAction::triggered, this, [this, mode] { ChooseCrosstab(TCrosstabMode(mode)); });
  }
  auto* header = new QWidget(main);
  header->setFixedHeight(20);
  header->setEnabled(false);
  static const int headerTexts[] = {Msg::ColumnHeader, Msg::KeyWord, Msg::CalcModeWord,
                                    Msg::SortHeader, Msg::TotalHeader};
  for (int i = 0; i < 5; ++i) {
    auto* label = new QLabel(Text(headerTexts[i]), header);
    label->setFrameShape(QFrame::StyledPanel);
    label->setGeometry(kProcessBounds[std::size_t(i)] + 4, 0, kHeaderWidths[std::size_t(i)], 20);
  }
  lbColumns = new QListWidget(main);
  lbColumns->setObjectName("lbColumns");
  lbColumns->setUniformItemSizes(true);
  lbColumns->setItemDelegate(new TColumnDelegate(lbColumns));
  // Mouse events of a list go to its viewport, not to the list, so the filter has to sit there for
  // eventFilter to see the clicks.
  lbColumns->viewport()->installEventFilter(this);
  sbPreview = new QScrollArea(main);
  sbPreview->setObjectName("sbPreview");
  sbPreview->setFixedHeight(110);
  sbPreview->setStyleSheet("background: white");
  pbPreview = new TSchematicView(*this);
  // A provisional size; RefreshToolbar sets the real one from the schematic and the zoom.
  pbPreview->resize(100, 100);
  sbPreview->setWidget(pbPreview);
  auto* layout = new QVBoxLayout(main);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(header);
  layout->addWidget(lbColumns, 1);
  layout->addWidget(sbPreview);

  // ----- The column editor
  pnInList = new QFrame(this);
  pnInList->setObjectName("pnInList");
  pnInList->setFrameShape(QFrame::Panel);
  pnInList->setFrameShadow(QFrame::Raised);
  pnInList->setLineWidth(2);
  pnInList->setAutoFillBackground(true);
  pnInList->hide();
  auto* close = new QToolButton(pnInList);
  close->setObjectName("btInListClose");
  close->setText("x");
  close->setGeometry(266, 4, 18, 18);
  nbInList = new QStackedWidget(pnInList);
  nbInList->setGeometry(4, 4, 260, 190);
  // The pages are created in the order data, standard key, date key, calculation, which must match
  // TEditorPage, as LoadEditor shows page number minus one.
  QWidget* data = Page(nbInList);
  pnSummaryMode = new QWidget(data);
  pnSummaryMode->setGeometry(0, 0, 226, 80);
  new QLabel(Text(Msg::SummaryModeLabel), pnSummaryMode);
  rgSummarySum = Radio(pnSummaryMode, "rgSummarySum", Msg::SummarySum, 4, 18);
  rgSummaryAvg = Radio(pnSummaryMode, "rgSummaryAvg", Msg::SummaryAvg, 110, 18);
  rgSummaryMin = Radio(pnSummaryMode, "rgSummaryMin", Msg::SummaryMin, 4, 38);
  rgSummaryMax = Radio(pnSummaryMode, "rgSummaryMax", Msg::SummaryMax, 110, 38);
  rgSummaryNone = Radio(pnSummaryMode, "rgSummaryNone", Msg::SummaryNone, 4, 58);
  auto* extra = new QWidget(data);
  extra->setObjectName("pnDataExtra");
  extra->setGeometry(0, 80, 226, 80);
  auto* factor = new QLabel(extra);
  // Only the part of the text before the first semicolon is shown; a text without one is used
  // whole.
  factor->setText(Text(Msg::FactorLabel).section(';', 0, 0));
  factor->setGeometry(4, 4, 110, 20);
  eFactor = new QLineEdit(extra);
  eFactor->setObjectName("eFactor");
  eFactor->setGeometry(116, 4, 100, 22);
  auto* round = new QLabel(Text(Msg::RoundLabel).section(';', 0, 0), extra);
  round->setGeometry(4, 30, 110, 20);
  cbPrecision = new QComboBox(extra);
  cbPrecision->setObjectName("cbPrecision");
  cbPrecision->setGeometry(116, 30, 100, 22);
  // The combo index doubles as the index into RoundingItems, both in SetRounding's call and in
  // LoadEditor, so items must be added in that order and none left out.
  for (const TRoundingItem& item : RoundingItems()) cbPrecision->addItem(Text(item.text));
  chSmooth = new QCheckBox(Text(Msg::SmoothBox).section(';', 0, 0), extra);
  chSmooth->setObjectName("chSmooth");
  chSmooth->setGeometry(4, 56, 210, 20);
  QWidget* stdKey = Page(nbInList);
  rbFullKey = Radio(stdKey, "rbFullKey", Msg::FullKey, 4, 4);
  rbPrefixKey = Radio(stdKey, "rbPrefixKey", Msg::PrefixKey, 4, 28);
  rbFullKey->resize(250, 20);
  ePrefixLength = new QLineEdit(stdKey);
  ePrefixLength->setObjectName("ePrefixLength");
  ePrefixLength->setGeometry(24, 52, 50, 22);
  (new QLabel(Text(Msg::PrefixChars), stdKey))->setGeometry(80, 52, 140, 22);
  QWidget* dateKey = Page(nbInList);
  (new QLabel(Text(Msg::PeriodicityLabel), dateKey))->setGeometry(4, 0, 200, 18);
  // The order must match the periodicities arrays in this constructor and in LoadEditor, which
  // pair buttons with values by index.
  static const std::pair<const char*, int> periods[] = {
      {"rbDay", Msg::PeriodDay},         {"rbWeek", Msg::PeriodWeek},
      {"rb10Days", Msg::Period10Days},   {"rbMonth", Msg::PeriodMonth},
      {"rbQuarter", Msg::PeriodQuarter}, {"rbSemester", Msg::PeriodSemester},
      {"rbYear", Msg::PeriodYear}};
  // Fills two columns row by row: button 3, the month, gets x = 4 + 110 = 114 and y = 20 + 20 =
  // 40.
  for (int i = 0; i < 7; ++i)
    rbPeriods.push_back(
        Radio(dateKey, periods[i].first, periods[i].second, 4 + (i % 2) * 110, 20 + (i / 2) * 20));
  QWidget* calc = Page(nbInList);
  (new QLabel(Text(Msg::CalcCaptionLabel), calc))->setGeometry(4, 0, 200, 18);
  eCalcFieldDesc = new QLineEdit(calc);
  eCalcFieldDesc->setObjectName("eCalcFieldDesc");
  eCalcFieldDesc->setGeometry(4, 18, 216, 22);
  // Paired by index with calcModes below and with modes in LoadEditor. LoadEditor also relies on
  // entries 1 to 3 needing a base column and on entry 5 being the count.
  static const std::pair<const char*, int> modes[] = {
      {"rbCalcFormula", Msg::FormulaWord}, {"rbCalcCumulativeSum", Msg::CalcCumulativeSum},
      {"rbCalcShare", Msg::CalcShare},     {"rbCalcGrowth", Msg::CalcGrowth},
      {"rbCalcRank", Msg::CalcRank},       {"rbCalcCount", Msg::CalcCount}};
  for (int i = 0; i < 6; ++i)
    rbCalcModes.push_back(
        Radio(calc, modes[i].first, modes[i].second, 4 + (i % 2) * 130, 46 + (i / 2) * 20));
  auto* laMasterField = new QLabel(Text(Msg::CalcBaseLabel), calc);
  laMasterField->setObjectName("laMasterField");
  laMasterField->setGeometry(4, 112, 110, 20);
  cbMasterField = new QComboBox(calc);
  cbMasterField->setObjectName("cbMasterField");
  cbMasterField->setGeometry(4, 132, 216, 22);
  btCalcFormula = new QToolButton(calc);
  btCalcFormula->setObjectName("btCalcFormula");
  btCalcFormula->setText(Text(Msg::CalcFormulaButton));
  btCalcFormula->setGeometry(4, 160, 100, 24);
  for (QRadioButton* b : {rgSummarySum, rgSummaryAvg, rgSummaryMin, rgSummaryMax, rgSummaryNone}) {
    b->setAutoExclusive(true);
  }

  // ----- Handlers
  connect(close, &QToolButton::clicked, this, [this] { Run([this] { CloseEditor(true); }); });
  connect(btMoveFirst, &QToolButton::clicked, this, [this] { Move(mbFirst); });
  connect(btMoveUp, &QToolButton::clicked, this, [this] { Move(mbUp); });
  connect(btMoveDown, &QToolButton::clicked, this, [this] { Move(mbDown); });
  connect(btMoveLast, &QToolButton::clicked, this, [this] { Move(mbLast); });
  // Pending edits are committed while CurrentField is still the old column. Enter then refills the
  // list and selects the new row, which OpenEditor needs because the panel is placed beside the
  // selected row.
  connect(btAddField, &QToolButton::clicked, this, [this] {
    Run([this] {
      CloseEditor(true);
      CurrentField = AddCalculatedColumn(*DataEngine());
      Enter();
      OpenEditor();
      Wizard->MarkChoicesChanged(false, true, true);
    });
  });
  connect(btDeleteField, &QToolButton::clicked, this, [this] {
    Run([this] {
      if (!CurrentField) return;
      // The edits are dropped, as their column is about to go. CurrentField is cleared before
      // Enter, so neither Refill nor the toolbar works with the deleted field.
      CloseEditor(false);
      TGField* field = CurrentField;
      DeleteColumn(*DataEngine(), *field);
      CurrentField = nullptr;
      Enter();
      Wizard->MarkChoicesChanged(false, true, true);
    });
  });
  connect(btFramework, &QToolButton::clicked, this, [this] {
    Run([this] {
      TDataEngine& e = *DataEngine();
      // The loaded framework is let go first, so that the dialog's outcome is what gets loaded
      // further down.
      e.FreeFramework();
      if (e.KeyCount > 0 && e.Key(0).FrameworkName.empty()) e.Key(0).SetFrameworkName("?");
      if (!Wizard->ValidatePages(false)) return;
      if (Dialogs && Dialogs->EditFramework(e) && e.BuiltOnFramework()) {
        // Loading happens only if the dialog has not left a framework loaded; the next line reads
        // its deepest item level and so needs one.
        if (!e.Framework()) e.LoadFramework();
        AlignSortWithFramework(e, e.Framework()->MaxItemLevel());
      }
      BuildFrameworkMenu();
      Enter();
    });
  });
  connect(btTruncate, &QToolButton::clicked, this, [this] {
    Run([this] {
      CloseEditor(true);
      if (Dialogs && Dialogs->Truncate(*DataEngine())) Enter();
    });
  });
  connect(btReportJoin, &QToolButton::clicked, this, [this] {
    Run([this] {
      CloseEditor(true);
      if (Dialogs && Dialogs->JoinReport(*DataEngine())) {
        // The engine is checked after the join and before the refill, so the list shows the
        // columns as validation leaves them.
        Validate(false);
        Enter();
      }
    });
  });
  connect(btCrosstab, &QToolButton::clicked, this, [this] {
    // Interleaving is offered only with at least two summarizable columns. This is worked out at
    // each opening, since the columns can change in between.
    popCrosstab->actions()[crInterleaved]->setEnabled(DataEngine()->SummarizableGFieldCount() > 1);
    popCrosstab->popup(btCrosstab->mapToGlobal(QPoint(0, btCrosstab->height())));
  });
  // Picking a mode also switches summarizing on, because LoadEditor shows the mode only for a
  // summarized field. "None" below clears that flag and leaves SummaryMode as it was.
  auto summary = [this](QRadioButton* b, TSummaryMode mode) {
    connect(b, &QRadioButton::clicked, this, [this, mode] {
      if (loading_ || !CurrentField) return;
      CurrentField->SetSummarized(true);
      CurrentField->SummaryMode = mode;
    });
  };
  summary(rgSummarySum, smSum);
  summary(rgSummaryAvg, smAvg);
  summary(rgSummaryMin, smMin);
  summary(rgSummaryMax, smMax);
  connect(rgSummaryNone, &QRadioButton::clicked, this, [this] {
    if (!loading_ && CurrentField) CurrentField->SetSummarized(false);
  });
  // textChanged, like currentIndexChanged below, is also emitted when the program sets the value.
  // Without the loading_ test, LoadEditor would write the displayed values back into the field.
  connect(eFactor, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!loading_ && CurrentField) SetFactorText(*CurrentField, text.toStdString());
  });
  connect(cbPrecision, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!loading_ && CurrentField) SetRounding(*CurrentField, index);
  });
  connect(chSmooth, &QCheckBox::clicked, this, [this](bool on) {
    if (loading_ || !CurrentField) return;
    if (on) CurrentField->Transformations |= TransformationBit(tfSmooth);
    else CurrentField->Transformations &= TFieldTransformations(~TransformationBit(tfSmooth));
  });
  connect(rbFullKey, &QRadioButton::clicked, this, [this] {
    if (loading_ || !CurrentField || !CurrentField->KeyInfo()) return;
    // Prefix length 0 stands for the whole key. Reloading the page then empties the length box,
    // while choosing the prefix key below starts it at 1.
    CurrentField->KeyInfo()->SetPrefixLength(0);
    LoadEditor(epStdKey);
  });
  connect(rbPrefixKey, &QRadioButton::clicked, this, [this] {
    if (loading_ || !CurrentField || !CurrentField->KeyInfo()) return;
    CurrentField->KeyInfo()->SetPrefixLength(1);
    LoadEditor(epStdKey);
  });
  connect(ePrefixLength, &QLineEdit::textEdited, this, [this](const QString& text) {
    TKeyInfo* key = CurrentField ? CurrentField->KeyInfo() : nullptr;
    if (loading_ || !key) return;
    SetPrefixText(*key, text.toStdString());
    // Only the radio button follows the typed length. Calling LoadEditor here would rewrite the
    // text under the user's cursor.
    loading_ = true;
    (key->PrefixLength ? rbPrefixKey : rbFullKey)->setChecked(true);
    loading_ = false;
  });
  static const TPeriodicity periodicities[] = {prDay,     prWeek,     pr10Days, prMonth,
                                               prQuarter, prSemester, prYear};
  for (int i = 0; i < 7; ++i)
    connect(rbPeriods[std::size_t(i)], &QRadioButton::clicked, this, [this, i] {
      TKeyInfo* key = CurrentField ? CurrentField->KeyInfo() : nullptr;
      // The change goes through Run so that the toolbar and schematic follow the new period.
      if (!loading_ && key) Run([&] { key->SetPeriodicity(periodicities[i]); });
    });
  connect(eCalcFieldDesc, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (loading_ || !CurrentField || !CurrentField->TempMetaField()) return;
    CurrentField->TempMetaField()->SetDescription(text.toStdString().substr(0, 255));
    // The name changes at each keystroke, but the engine's field names are updated once, when
    // CloseEditor commits.
    captionChanged_ = true;
  });
  connect(cbMasterField, &QComboBox::activated, this, [this](int index) {
    if (loading_ || !CurrentField) return;
    CurrentField->SetBaseGField(
        static_cast<TGField*>(cbMasterField->itemData(index).value<void*>()));
  });
  connect(btCalcFormula, &QToolButton::clicked, this,
          [this] { Run([this] { EditCalcFormula(); }); });
  static const TDataCalcMode calcModes[] = {caFormula, caCumulativeSum, caShare,
                                            caGrowth,  caRank,          caCount};
  for (int i = 0; i < 6; ++i)
    connect(rbCalcModes[std::size_t(i)], &QRadioButton::clicked, this,
            [this, i] { ChangeCalcModeTo(calcModes[i]); });
  // The editor belongs to the wizard and not to the list, so it does not scroll along and has to
  // be placed again.
  connect(lbColumns->verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { PlaceEditor(); });
}

TDlgWizardProcessForm::~TDlgWizardProcessForm() = default;

// Wraps an action that may be refused. The repaint and refresh come after it either way, since a
// refused action may already have changed part of the engine.
void TDlgWizardProcessForm::Run(const std::function<void()>& action) {
  RunShowingRefusal(action);
  lbColumns->viewport()->update();
  RefreshToolbar(true);
}

void TDlgWizardProcessForm::Init() {
  if (!Dialogs) {
    // The toolbar's own dialogs unless the caller gave others.
    ownDialogs_ = std::make_unique<TWizardDialogs>(Report().ReportDir, this);
    Dialogs = ownDialogs_.get();
  }
  // The totals are set up, and the framework menu built, before the base class continues its own
  // initialization.
  InitTotals(*DataEngine(), Wizard->FieldsChosen);
  BuildFrameworkMenu();
  TWizardPageForm::Init();
}

// Serves both as page entry and as the general refresh: handlers call it after they add, delete,
// move or replace a column, having first set CurrentField to the row to be selected.
void TDlgWizardProcessForm::Enter() {
  TWizardPageForm::Enter();
  // A click on the schematic zooms it.
  pbPreview->setCursor(Wizard->ZoomCursor());
  // As a child of the wizard the panel can reach beyond the list, and PlaceEditor computes its
  // position in wizard coordinates. Qt hides a widget when its parent changes, so this must come
  // before OpenEditor.
  pnInList->setParent(Wizard);
  Refill();
  RefreshToolbar(true);
  Wizard->ShowSheetThumbnail(false);
}

// Rows follow FinalGFields, so a row number is also the column's position there, which Move relies
// on. Clearing loses the selection; it comes back only if CurrentField is among the final columns,
// otherwise the selected row is -1.
void TDlgWizardProcessForm::Refill() {
  lbColumns->clear();
  for (TGField* g : DataEngine()->FinalGFields) {
    auto* item = new QListWidgetItem(lbColumns);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(g)));
    if (g == CurrentField) lbColumns->setCurrentItem(item);
  }
}

int TDlgWizardProcessForm::SelectedRow() const { return lbColumns->currentRow(); }

void TDlgWizardProcessForm::RefreshToolbar(bool schematic) {
  TDataEngine& e = *DataEngine();
  const TProcessToolbar t = ProcessToolbar(e, SelectedRow(), lbColumns->count(), CurrentField);
  // One flag governs both Up and First, and another both Down and Last.
  btMoveUp->setEnabled(t.moveUp);
  btMoveFirst->setEnabled(t.moveUp);
  btMoveDown->setEnabled(t.moveDown);
  btMoveLast->setEnabled(t.moveDown);
  btDeleteField->setEnabled(t.deleteField);
  btFramework->setEnabled(t.framework);
  btTruncate->setEnabled(t.truncate);
  btReportJoin->setEnabled(t.reportJoin);
  btCrosstab->setEnabled(t.crosstab);
  // The mode is used as an index into the menu, and checking this action clears the others in its
  // group.
  popCrosstab->actions()[e.CrosstabMode()]->setChecked(true);
  // Callers that leave the schematic as it is pass false and skip the rebuild.
  if (!schematic) return;
  schematic_ = BuildSchematic(e);
  // The height allows 20 units for each row plus three spare ones: lastRow 4 gives (4 + 3) * 20 =
  // 140 pixels at zoom 1 and 280 at zoom 2.
  pbPreview->resize(int(std::lround(schematic_.width * zoom_)),
                    int(std::lround((schematic_.lastRow + 3) * 20 * zoom_)));
  pbPreview->update();
}

void TDlgWizardProcessForm::ToggleZoom() {
  Run([this] { CloseEditor(true); });
  // Switches between natural size and fitting the width. A 400-unit schematic in an 800-pixel
  // viewport goes to 2.0, and the next click returns it to 1.0. The tolerance avoids an exact
  // comparison of doubles, and max guards against a zero width.
  zoom_ = std::abs(zoom_ - 1) < 0.1
              ? double(sbPreview->viewport()->width()) / std::max(1, schematic_.width)
              : 1.0;
  RefreshToolbar(true);
}

// Passes a change on to the wizard only if it affects the breaks or the chart.
void TDlgWizardProcessForm::Changed(const TProcessChange& change) {
  if (change.breaks || change.chart) Wizard->MarkChoicesChanged(false, change.breaks, change.chart);
}

void TDlgWizardProcessForm::CellClick(int x) {
  Run([&] {
    // The factor box still belongs to the column clicked before, so its text is committed before
    // CurrentField moves on.
    CommitColumnEditor(CurrentField, eFactor->text().toStdString());
    if (lbColumns->count() == 0) return;
    // With rows but no selection, the last row is taken, so FieldAt below has a row to read.
    if (SelectedRow() < 0) {
      CloseEditor(true);
      lbColumns->setCurrentRow(lbColumns->count() - 1);
    }
    CurrentField = FieldAt(lbColumns, SelectedRow());
    TDataEngine& e = *DataEngine();
    TProcessChange change;
    // Cells count from the left: name, key, calculation, sort, and total as the default. The name
    // and calculation cases return early, as they open or close the editor without a change to
    // report.
    switch (ProcessCellAt(x)) {
      case 0: CloseEditor(true); return;
      case 1:
        CloseEditor(true);
        {
          // A key removed from its period column frees that column: the row is
          // then the key's own column.
          TKeyInfo* key = CurrentField->KeyStatus != ksNone ? CurrentField->KeyInfo() : nullptr;
          // Read before the click, because a key that is removed may take its TKeyInfo with it.
          TGField* primary = key ? key->PrimaryGField : nullptr;
          change = KeyCellClick(e, *CurrentField);
          if (change.done && primary) CurrentField = primary;
        }
        if (change.done) {
          // A date key's row is its period column now.
          if (CurrentField->GetFinalIndex() < 0 && CurrentField->KeyInfo())
            CurrentField = CurrentField->KeyInfo()->MemGField();
          Enter();
          if (change.openEditor) OpenEditor();
        }
        break;
      case 2: OpenEditor(); return;
      case 3:
        CloseEditor(true);
        change = SortCellClick(e, *CurrentField);
        break;
      default: CloseEditor(true); change = TotalCellClick(*CurrentField);
    }
    if (!change.done && Beep) Beep();
    if (!change.done) QApplication::beep();
    Changed(change);
  });
}

void TDlgWizardProcessForm::Move(TMoveButton button) {
  Run([&] {
    CloseEditor(true);
    const int s = SelectedRow();
    // The target depends on the key count as well as on the row and the list's length; a negative
    // result means there is nowhere to go, and nothing is moved or marked.
    const int to = MoveTarget(button, s, DataEngine()->KeyCount, lbColumns->count());
    if (to < 0) return;
    MoveFinalColumn(*DataEngine(), s, to);
    Enter();
    // A new column order is reported as affecting the breaks but not the chart.
    Wizard->MarkChoicesChanged(false, true, false);
  });
}

void TDlgWizardProcessForm::OpenEditor() {
  const TEditorPage page = EditorPageFor(*DataEngine(), CurrentField);
  if (page == epNone) {
    pnInList->hide();
    return;
  }
  // The order matters: LoadEditor sets the panel's height, which PlaceEditor uses, and PlaceEditor
  // does nothing unless EditorOpen is set.
  LoadEditor(page);
  EditorOpen = true;
  PlaceEditor();
}

// Fills the editor page from CurrentField, which must not be null, and sizes the panel to the
// controls that apply. Besides OpenEditor, handlers call it to refresh the page after a change of
// key prefix or calculation mode.
void TDlgWizardProcessForm::LoadEditor(TEditorPage page) {
  loading_ = true;
  TGField& g = *CurrentField;
  TDataEngine& e = *DataEngine();
  // Page numbers start at 1, with epNone as the empty case, while the stack's indexes start at 0.
  nbInList->setCurrentIndex(int(page) - 1);
  int height = 160;
  if (page == epData) {
    const TDataType type = g.DataType();
    // Summary modes are offered only when there is a key to group by and the type is integer,
    // float or date-time.
    const bool summary =
        e.KeyCount > 0 && (type == dtInteger || type == dtFloat || type == dtDateTime);
    // Smoothing is offered only with a single key that has a periodicity.
    const bool smooth = e.KeyCount == 1 && e.Key(0).Periodicity != prNone;
    pnSummaryMode->setVisible(summary);
    // Without the summary block, the lower controls move up into its place.
    pnSummaryMode->parentWidget()->findChild<QWidget*>("pnDataExtra")->move(0, summary ? 80 : 0);
    chSmooth->setVisible(smooth);
    // Both blocks with the smoothing box take 160 pixels and 140 without it; with the summary
    // block gone as well, 60 remain.
    height = (summary ? 160 : 80) - (smooth ? 0 : 20);
    // Indexed by SummaryMode, so the buttons must stay in the order of that enum.
    QRadioButton* modes[] = {rgSummarySum, rgSummaryAvg, rgSummaryMin, rgSummaryMax};
    (g.Summarized ? modes[g.SummaryMode] : rgSummaryNone)->setChecked(true);
    eFactor->setText(g.Has(tfMultiply) ? Q(QyFloatToStr(g.MultiplyFactor)) : QString());
    // Item 0 is shown when the field is not rounded or its digits match no listed precision, which
    // is why the search starts at 1.
    int item = 0;
    if (g.Has(tfRound))
      for (std::size_t i = 1; i < RoundingItems().size(); ++i)
        if (RoundingItems()[i].precision == g.RoundDigits) item = int(i);
    cbPrecision->setCurrentIndex(item);
    chSmooth->setChecked(g.Has(tfSmooth));
  } else if (page == epStdKey) {
    height = 85;
    const TKeyInfo* key = g.KeyInfo();
    const int length = key ? key->PrefixLength : 0;
    (length ? rbPrefixKey : rbFullKey)->setChecked(true);
    ePrefixLength->setText(length ? QString::number(length) : QString());
  } else if (page == epDateKey) {
    height = 100;
    static const TPeriodicity periodicities[] = {prDay,     prWeek,     pr10Days, prMonth,
                                                 prQuarter, prSemester, prYear};
    const TKeyInfo* key = g.KeyInfo();
    for (int i = 0; i < 7; ++i)
      if (key && key->Periodicity == periodicities[i]) rbPeriods[std::size_t(i)]->setChecked(true);
  } else {
    // Only cumulative sum, share and growth are computed from a base column, so the list and its
    // label are hidden for the other modes.
    const bool based =
        g.CalcMode == caCumulativeSum || g.CalcMode == caShare || g.CalcMode == caGrowth;
    cbMasterField->setVisible(based);
    nbInList->findChild<QLabel*>("laMasterField")->setVisible(based);
    btCalcFormula->setVisible(g.CalcMode == caFormula);
    height = based || g.CalcMode == caFormula ? 195 : 160;
    eCalcFieldDesc->setText(Q(g.Description()));
    static const TDataCalcMode modes[] = {caFormula, caCumulativeSum, caShare,
                                          caGrowth,  caRank,          caCount};
    for (int i = 0; i < 6; ++i) rbCalcModes[std::size_t(i)]->setChecked(g.CalcMode == modes[i]);
    // Counting is available only when the report has at least one key.
    rbCalcModes[5]->setEnabled(e.KeyCount > 0);
    cbMasterField->clear();
    const std::vector<TGField*> bases = BaseCandidates(e);
    for (TGField* b : bases) {
      cbMasterField->addItem(Q(b->Description()), QVariant::fromValue(static_cast<void*>(b)));
      if (b == g.BaseGField) cbMasterField->setCurrentIndex(cbMasterField->count() - 1);
    }
    // Buttons 1 to 3 are the modes that need a base column, so they are disabled when no column
    // qualifies.
    for (int i = 1; i <= 3; ++i) rbCalcModes[std::size_t(i)]->setEnabled(!bases.empty());
  }
  // The panel is 30 pixels wider than the stack to leave room for the close button at x = 266, and
  // 8 higher for a margin of 4 above and below.
  pnInList->resize(290, height + 8);
  nbInList->resize(260, height);
  loading_ = false;
}

void TDlgWizardProcessForm::PlaceEditor() {
  if (!EditorOpen || SelectedRow() < 0) return;
  const QRect row = lbColumns->visualItemRect(lbColumns->currentItem());
  // Leaves a gap of one row under the selected one: with its top at 36 and a height of 18,
  // bottom() is 53 and y is 54 + 18 = 72.
  const int y = row.bottom() + 1 + row.height();
  const bool visible = y >= 0 && y <= lbColumns->viewport()->height();
  // Scrolling the row out of sight hides the panel but leaves EditorOpen set, so it reappears when
  // the row is scrolled back.
  pnInList->setVisible(visible);
  if (!visible) return;
  QPoint p = lbColumns->viewport()->mapTo(Wizard, QPoint(kProcessBounds[2], y));
  // A panel that would pass the wizard's lower edge moves up. With the wizard 600 high, y at 500,
  // a panel of 168 and rows of 18, 668 is too far, so y becomes 500 - 186 = 314.
  if (p.y() + pnInList->height() > Wizard->height()) p.ry() -= pnInList->height() + row.height();
  pnInList->move(p);
  pnInList->raise();
}

// Closes the panel, writing pending edits first if commit is set. With no editor open there is
// nothing to commit, so callers may use it freely before changing columns.
void TDlgWizardProcessForm::CloseEditor(bool commit) {
  if (commit && EditorOpen) {
    CommitColumnEditor(CurrentField, eFactor->text().toStdString());
    if (captionChanged_) DataEngine()->UpdateFieldNames();
    captionChanged_ = false;
  }
  pnInList->hide();
  EditorOpen = false;
  lbColumns->viewport()->update();
  // The schematic is left out here; callers inside Run get it rebuilt when their action ends.
  RefreshToolbar(false);
}

void TDlgWizardProcessForm::EditCalcFormula() {
  // The result is null both for a column without a formula and for one whose formula is of another
  // class; neither can be edited here.
  auto* formula = CurrentField && CurrentField->Formula
                      ? dynamic_cast<TEngineDataFormula*>(CurrentField->Formula.get())
                      : nullptr;
  if (!formula || !Wizard) return;
  const TDataType type = Wizard->Host().EditFormula(formula->Formula(), CurrentField->DataType());
  // dtUnknown from the formula editor leaves the column's type as it was.
  if (type != dtUnknown && CurrentField->TempMetaField())
    CurrentField->TempMetaField()->SetDataType(type);
  // A formula left empty keeps the column editor open, so the user can go on from there.
  if (!formula->Text().empty()) CloseEditor(true);
}

void TDlgWizardProcessForm::ChangeCalcModeTo(TDataCalcMode mode) {
  if (loading_ || !CurrentField) return;
  Run([&] {
    // The call returns the field to continue with, so CurrentField is replaced before Enter looks
    // it up in the list. LoadEditor then shows the controls of the new mode.
    CurrentField = ChangeCalcMode(*DataEngine(), *CurrentField, mode);
    Enter();
    LoadEditor(epCalc);
  });
}

void TDlgWizardProcessForm::ChooseCrosstab(TCrosstabMode mode) {
  Run([&] {
    CloseEditor(true);
    TDataEngine& e = *DataEngine();
    if (e.KeyCount == 0) return;
    // The crosstab mode belongs to the last key, so without keys there is nothing to set. The sort
    // is cleared and the page validated before the wizard is told of the change.
    e.Key(e.KeyCount - 1).SetCrosstabMode(mode);
    e.ClearSort();
    Validate(false);
    Wizard->MarkChoicesChanged(false, true, true);
    Wizard->UpdateButtons();
  });
}

// Rebuilds the whole menu, as the names and the first key's framework may both have changed.
// Without Dialogs, only the fixed items appear.
void TDlgWizardProcessForm::BuildFrameworkMenu() {
  popFramework->clear();
  const std::vector<std::string> names =
      Dialogs ? Dialogs->FrameworkNames() : std::vector<std::string>{};
  TDataEngine& e = *DataEngine();
  const std::string current = e.KeyCount > 0 ? e.Key(0).FrameworkName : std::string();
  const int checked = CheckedFramework(names, current);
  auto* group = new QActionGroup(popFramework);
  QAction* none = popFramework->addAction(Text(Msg::NoFrameworkItem));
  none->setCheckable(true);
  // A negative result from CheckedFramework means no listed name is in use, so the "no framework"
  // item carries the mark.
  none->setChecked(checked < 0);
  group->addAction(none);
  connect(none, &QAction::triggered, this, [this] { ChooseFramework(""); });
  popFramework->addSeparator();
  for (std::size_t i = 0; i < names.size(); ++i) {
    QAction* a = popFramework->addAction(Q(names[i]));
    a->setCheckable(true);
    a->setChecked(int(i) == checked);
    group->addAction(a);
    // A copy for the handler, which runs long after the local list of names is gone.
    const std::string name = names[i];
    connect(a, &QAction::triggered, this, [this, name] { ChooseFramework(name); });
  }
  popFramework->addSeparator();
  QAction* fresh = popFramework->addAction(Text(Msg::NewFrameworkItem));
  // Works as a press of the toolbar button, so both ways share the handler that opens the
  // framework dialog.
  connect(fresh, &QAction::triggered, btFramework, &QToolButton::click);
}

void TDlgWizardProcessForm::ChooseFramework(const std::string& name) {
  TDataEngine& e = *DataEngine();
  Run([&] {
    // The old framework is dropped before the name changes, so it cannot stay loaded under the new
    // one.
    e.FreeFramework();
    if (e.KeyCount > 0) e.Key(0).SetFrameworkName(name);
    if (Wizard->ValidatePages(false) && e.BuiltOnFramework()) e.LoadFramework();
  });
  // The menu, the sort and the grid follow even when the framework failed.
  BuildFrameworkMenu();
  // A separate Run, so that a failure above does not skip it. The framework is tested for null
  // because it may not have been loaded.
  Run([&] {
    if (e.BuiltOnFramework() && e.Framework())
      AlignSortWithFramework(e, e.Framework()->MaxItemLevel());
  });
  Enter();
}

// Acts on release of the left button over the list's viewport and then passes the event on, so the
// list still handles it. The x position is in viewport coordinates, as the cell bounds are.
bool TDlgWizardProcessForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lbColumns->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    CellClick(int(static_cast<QMouseEvent*>(event)->position().x()));
  return TWizardPageForm::eventFilter(watched, event);
}

void TDlgWizardProcessForm::GoBack() {
  // Leaving backwards keeps the edits pending in the column editor.
  Run([this] { CloseEditor(true); });
}

void TDlgWizardProcessForm::LogChoices() { LogInfo("Design Wizard Process"); }

void TDlgWizardProcessForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  ProcessTrainingLines(*DataEngine(), lines);
}

namespace {

// The page's questions through message boxes.
class TBoxAsker : public TProcessAsker {
 public:
  // Keeps only a reference to the report, so it must not outlive it; Validate makes one on the
  // stack for a single check.
  explicit TBoxAsker(TDesignReport& report) : report_(report) {}
  bool ConfirmLargeExtract() override { return MsgWarning(Msg::LargeTableWarning, {}, true); }
  void WarnCrosstabType(const std::string& column) override {
    MsgWarning(Msg::CrossTabColumnTypeIncompatible, column);
  }
  bool ConfirmUnselect(const std::vector<std::string>& lines) override {
    // The message lines gather in shared state, so lines from an earlier question are cleared
    // before these are added.
    MsgMultiReset();
    for (const std::string& line : lines) MsgMultiAdd(line);
    return MsgMultiConfirmation();
  }
  void ClearChart() override {
    // The report may have no builder, in which case there is no chart choice to clear.
    if (TReportBuilder* builder = report_.GetBuilder()) builder->Chart = false;
  }

 private:
  TDesignReport& report_;
};

}  // namespace

// Closing the editor first puts pending edits into the engine, so the check sees them; the base
// class validates last. The join and crosstab handlers also call this directly, with
// reportToTraining false.
void TDlgWizardProcessForm::Validate(bool reportToTraining) {
  CloseEditor(true);
  TBoxAsker asker(Report());
  ValidateProcess(*DataEngine(), {Wizard->NewReport(), Wizard->FieldsChosen}, asker);
  TWizardPageForm::Validate(reportToTraining);
}

}  // namespace qy
