/*
 * The wizard page shows one movable window per selected dataset, in which the user selects fields
 * and sets restrictions on them. Each window is a TVisualTable owned by its dataset, so it
 * outlives a single visit to the page; Enter creates those still lacking and arranges them all.
 * The windows pass mouse events to the page, which records CurrentDataset and CurrentField; the
 * toolbar acts on these two. A single restriction panel serves all the fields, so it is closed or
 * validated before another field becomes current. Selection state lives in the fields themselves,
 * and the lists are merely repainted from it.
 */
#include "datatools/gui/select_page_form.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "datatools/selection_page_rules.h"
#include "env/dictionary/meta_field.h"
#include "lib/conversions.h"
#include "lib/dates.h"
#include "lib/formats.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
#include "lib/worklog.h"

namespace qy {

namespace {

// Pixels from a row's left edge. The delegate starts the name here and ListReleased takes clicks
// to the left of it as clicks on the check box, so drawing and hit test share the value.
constexpr int kCheckZone = 22;
// Right edge of the name column: names get 130 - 22 = 108 pixels, and the restriction text starts
// at 135, leaving a gap of 5.
constexpr int kNameRight = 130;

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The cast back from void* is valid because Fill stores exactly a TGField*. The pointer is not
// owned: the row must not be used after its field is gone.
TGField* FieldOf(const QListWidgetItem* item) {
  return item ? static_cast<TGField*>(item->data(Qt::UserRole).value<void*>()) : nullptr;
}

// The check mark of a selected field, an empty box otherwise.
void DrawCheck(QPainter& p, const QRect& r, bool selected) {
  // The outline runs from 3 to 15 pixels off the left edge, inside the check zone, and fits the
  // row height of 17.
  const QRect box(r.left() + 3, r.top() + 2, 12, 12);
  p.setPen(Qt::darkGray);
  p.setBrush(Qt::white);
  p.drawRect(box);
  if (!selected) return;
  p.setPen(QPen(QColor(0, 128, 0), 2));
  p.drawLine(box.left() + 2, box.center().y(), box.center().x() - 1, box.bottom() - 2);
  p.drawLine(box.center().x() - 1, box.bottom() - 2, box.right() - 2, box.top() + 2);
}

// Paints a row straight from its field, so a change of selection or restriction needs a repaint
// but no refill. The list is its QObject parent and deletes it, since setItemDelegate takes no
// ownership.
class TFieldDelegate : public QStyledItemDelegate {
 public:
  TFieldDelegate(TDlgWizardSelectForm& page, TVisualTable& table)
      : QStyledItemDelegate(table.lbFields), page_(page), table_(table) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const TGField* field = FieldOf(table_.lbFields->item(index.row()));
    if (!field) return;
    const QPalette& pal = option.palette;
    // Each list keeps a current row of its own; testing the page's dataset as well leaves at most
    // one highlighted row across all the windows.
    const bool current =
        page_.CurrentDataset == &table_.Dataset && table_.lbFields->currentRow() == index.row();
    const QRect r = option.rect;
    p->fillRect(r, current ? pal.highlight() : pal.base());
    p->setPen(current           ? pal.highlightedText().color()
              : field->Selected ? pal.text().color()
                                : Qt::gray);
    p->drawText(QRect(r.left() + kCheckZone, r.top(), kNameRight - kCheckZone, r.height()),
                Qt::AlignVCenter | Qt::AlignLeft, Qs(field->Description()));
    if (field->FilterOperator != sqNone) {
      p->setPen(current ? pal.highlightedText().color() : QColor(Qt::blue));
      p->drawText(QRect(r.left() + 135, r.top(), r.width() - 135, r.height()),
                  Qt::AlignVCenter | Qt::AlignLeft, Qs(FilterDescription(*field)));
    }
    DrawCheck(*p, r, field->Selected);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {300, 17};
  }

 private:
  TDlgWizardSelectForm& page_;
  TVisualTable& table_;
};

QToolButton* SelectTool(QToolBar* bar, const char* name, const char* glyph, int hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(name);
  b->setText(glyph);
  b->setToolTip(Qs(LangStr(std::uint16_t(hint))));
  bar->addWidget(b);
  return b;
}

}  // namespace

// ----- TVisualTable -----

TVisualTable::TVisualTable(TGDataset& dataset, TDlgWizardSelectForm& page, QWidget* parent)
    : Dataset(dataset), page_(&page) {
  pnOuter = new QFrame(parent);
  pnOuter->setFrameShape(QFrame::Box);
  pnOuter->setAutoFillBackground(true);
  pnOuter->resize(300, 180);
  pnTitle = new QLabel(pnOuter);
  pnTitle->setFrameShape(QFrame::Panel);
  pnTitle->setFrameShadow(QFrame::Raised);
  pnTitle->setFixedHeight(25);
  QFont bold = pnTitle->font();
  bold.setBold(true);
  pnTitle->setFont(bold);
  pnTitle->setText(" " + Qs(dataset.MetaDataset->Description()));
  lbFields = new QListWidget(pnOuter);
  lbFields->setObjectName("lbFields");
  lbFields->setUniformItemSizes(true);
  // The delegate takes lbFields as its parent in its constructor, so the list must exist by now.
  lbFields->setItemDelegate(new TFieldDelegate(page, *this));
  auto* layout = new QVBoxLayout(pnOuter);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  layout->addWidget(pnTitle);
  layout->addWidget(lbFields);
  pnTitle->installEventFilter(this);
  // An item view receives its mouse events on the viewport, so a filter on the list itself would
  // miss them.
  lbFields->viewport()->installEventFilter(this);
  // A child added to a parent already on screen stays hidden until it is shown explicitly.
  pnOuter->show();
}

TVisualTable::~TVisualTable() { delete pnOuter; }  // none when the page went first

// Rebuilds the rows in the dataset's order or by description. Clearing removes the rows and the
// list's current row, not the fields.
void TVisualTable::Fill(bool sorted) {
  lbFields->clear();
  std::vector<TGField*> fields;
  for (const auto& g : Dataset.GFields) fields.push_back(g.get());
  // The stable sort keeps fields of equal description in dataset order, and the collator is built
  // once for the whole sort.
  if (sorted)
    std::stable_sort(fields.begin(), fields.end(),
                     [collator = TTextCollator()](const TGField* a, const TGField* b) {
                       return collator(a->Description(), b->Description());
                     });
  for (TGField* g : fields) {
    auto* item = new QListWidgetItem(lbFields);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(g)));
  }
}

// Returning true consumes the event. Title presses and drags and double clicks in the list stop
// here, while releases go on to the widget for its own handling.
bool TVisualTable::eventFilter(QObject* watched, QEvent* event) {
  // Only the mouse's events are handled; the others come also while the
  // wizard's window is being destroyed, when its page is no longer one.
  const QEvent::Type type = event->type();
  if ((type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
       type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick) ||
      !page_)
    return QObject::eventFilter(watched, event);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (watched == pnTitle) {
    if (event->type() == QEvent::MouseButtonPress) {
      page_->TitlePressed(*this);
      // Any button makes the table current, but only the left one starts a drag.
      dragging_ = mouse->button() == Qt::LeftButton;
      // The offset from window position to pointer stays constant during the drag. A press at
      // (500, 400) on a window at (100, 50) stores (400, 350); moving to (520, 410) then puts the
      // window at (120, 60).
      dragStart_ = mouse->globalPosition().toPoint() - pnOuter->pos();
      // The window is held by the hand while it moves.
      if (dragging_ && page_->Wizard) pnTitle->setCursor(page_->Wizard->HandGrabCursor());
      return true;
    }
    if (event->type() == QEvent::MouseMove && dragging_) {
      pnOuter->move(mouse->globalPosition().toPoint() - dragStart_);
      page_->TableMoved();
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      dragging_ = false;
      pnTitle->unsetCursor();
    }
  } else if (watched == lbFields->viewport()) {
    if (event->type() == QEvent::MouseButtonRelease) {
      // The list handled the press before this release, so its current row is already the one
      // clicked. The x is relative to the viewport, as the check zone expects.
      page_->ListReleased(*this, int(mouse->position().x()));
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      page_->ListDoubleClicked(*this);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// ----- TDlgWizardSelectForm -----

TDlgWizardSelectForm::TDlgWizardSelectForm(QWidget* parent)
    : TWizardPageForm(Msg::WizardSelectCaption, 13200, parent) {
  PageNumber = pgSelect;
  QWidget* main = MainPanel();
  auto* bar = new QToolBar(main);
  btArrangeTables = SelectTool(bar, "btArrangeTables", "▦", Msg::ArrangeTablesHint);
  btDisplaySorted = SelectTool(bar, "btDisplaySorted", "A↓", Msg::DisplaySortedHint);
  btDisplaySorted->setCheckable(true);
  btSelectField = SelectTool(bar, "btSelectField", "✓", Msg::SelectFieldHint);
  btSelectAll = SelectTool(bar, "btSelectAll", "✓✓", Msg::SelectAllHint);
  btUnselectField = SelectTool(bar, "btUnselectField", "✗", Msg::UnselectFieldHint);
  btUnselectAll = SelectTool(bar, "btUnselectAll", "✗✗", Msg::UnselectAllHint);
  sbSelect = new QScrollArea(main);
  sbSelect->setObjectName("sbSelect");
  // Created without a parent; setWidget below hands it to the scroll area. The dataset windows are
  // its children and scroll with it.
  content_ = new QWidget;
  content_->setObjectName("sbSelectContent");
  sbSelect->setWidget(content_);
  content_->installEventFilter(this);
  sbSelect->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(main);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(sbSelect);
  Restriction = std::make_unique<TDlgRestrictionForm>(this);
  Restriction->Today = FormatDateTime(InternalFormat().ShortDateFormat, Now(), InternalFormat());
  // Column is the field OpenRestriction put there, so a null one means the panel was validated
  // without being opened through it. The restriction is applied in any case; Changed only decides
  // on the repaint.
  Restriction->OnValidate = [this](TDlgRestrictionForm& form) {
    auto* field = static_cast<TGField*>(form.Column);
    if (!field) RaiseError(Msg::InternalError, "TVisualTable.DoOnRestrictionValidate");
    ApplyRestriction(*field, form.ValueKind, form.Operator, form.Values);
    if (form.Changed) RepaintTables();
  };

  // Every toolbar action closes the panel first, so that a restriction still being edited is dealt
  // with before the selection or the rows under it change.
  connect(btArrangeTables, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    ArrangeTables();
    if (const std::vector<TVisualTable*> tables = Tables(); !tables.empty()) {
      CurrentDataset = &tables.front()->Dataset;
      sbSelect->ensureWidgetVisible(tables.front()->pnOuter);
    }
    UpdateButtons();
  });
  connect(btDisplaySorted, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    // The button stays checked, and Enter reads the same state for windows created later.
    for (TVisualTable* t : Tables()) t->Fill(btDisplaySorted->isChecked());
  });
  connect(btSelectField, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    // Null after a press on a title, which makes a dataset current without a field.
    if (!CurrentField) return;
    SelectWizardField(*CurrentField);
    Changed();
  });
  connect(btSelectAll, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    if (!CurrentDataset) return;
    CurrentDataset->SelectFields(2);
    Changed();
  });
  connect(btUnselectField, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    if (!CurrentField) return;
    // A refused removal is reported and returns before Changed, so the wizard is not told of a
    // change.
    try {
      UnselectWizardField(*CurrentField);
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
      return;
    }
    Changed();
  });
  connect(btUnselectAll, &QToolButton::clicked, this, [this] {
    CloseRestriction();
    if (!CurrentDataset) return;
    UnselectDatasetFields(*CurrentDataset);
    Changed();
  });
}

TDlgWizardSelectForm::~TDlgWizardSelectForm() = default;

// Can run repeatedly: a window that exists is kept with its rows, and only selected datasets
// without one on this page get a new window. The current dataset and field are then checked
// against what is still shown.
void TDlgWizardSelectForm::Enter() {
  TWizardPageForm::Enter();
  TDataEngine& engine = *DataEngine();
  // The windows of datasets unselected since went with their selection; a
  // dataset selected since gets its window, which it keeps.
  for (const auto& d : engine.GDatasets)
    if (d->Selected && !TableOf(d.get())) {
      auto table = std::make_unique<TVisualTable>(*d, *this, content_);
      table->Fill(btDisplaySorted->isChecked());
      // The dataset becomes the owner, so the window goes when the dataset replaces or drops its
      // visual object.
      d->SetVisualObject(std::move(table));
    }
  ArrangeTables();
  Wizard->ShowSheetThumbnail(false);
  const std::vector<TVisualTable*> tables = Tables();
  // A current dataset without a window here can no longer be acted on. The field is cleared with
  // it, because it belongs to that dataset; the first window then takes over.
  if (CurrentDataset && !TableOf(CurrentDataset)) {
    CurrentDataset = nullptr;
    CurrentField = nullptr;
  }
  if (!CurrentDataset && !tables.empty()) CurrentDataset = &tables.front()->Dataset;
  UpdateButtons();
}

// Gives each window its place from the arrangement rules and turns on the automatic rearranging in
// eventFilter. Places are matched by index, so they follow the order of Tables.
void TDlgWizardSelectForm::ArrangeTables() {
  const int height = sbSelect->viewport()->height();
  const std::vector<TVisualTable*> tables = Tables();
  // The qualification is needed: inside the class the plain name means this member function.
  const TTableArrangement a =
      qy::ArrangeTables(int(tables.size()), height, sbSelect->viewport()->width());
  arranged_ = true;
  // The content is never narrower than the viewport, even when the arrangement needs less.
  content_->resize(std::max(a.horizontalRange, sbSelect->viewport()->width()), a.verticalRange);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    QFrame* f = tables[i]->pnOuter;
    f->setGeometry(a.places[i].left, a.places[i].top, 300, a.height);
    // Each window in turn goes to the bottom of the stack, so the first ends on top: of three, the
    // order from the top is 1, 2, 3.
    f->lower();
  }
  sbSelect->verticalScrollBar()->setValue(sbSelect->verticalScrollBar()->maximum());
}

// The windows follow the box's size (it is known once the page is on
// screen) until the user moves one of them.
bool TDlgWizardSelectForm::eventFilter(QObject* watched, QEvent* event) {
  // Acts only once a first arrangement has been made and the page has its wizard, through which
  // Tables reaches the engine. The event is always passed on.
  if (watched == sbSelect->viewport() && event->type() == QEvent::Resize && arranged_ && Wizard)
    ArrangeTables();
  return TWizardPageForm::eventFilter(watched, event);
}

// The cast gives null for a dataset without a visual object or with one of another kind, and
// ShownBy rejects a window that belongs to another page. Callers can pass a null dataset.
TVisualTable* TDlgWizardSelectForm::TableOf(const TGDataset* dataset) const {
  auto* table = dataset ? dynamic_cast<TVisualTable*>(dataset->VisualObject()) : nullptr;
  return table && table->ShownBy(*this) ? table : nullptr;
}

// In the engine's dataset order, selected datasets only; empty while the page has no wizard.
std::vector<TVisualTable*> TDlgWizardSelectForm::Tables() const {
  std::vector<TVisualTable*> tables;
  if (const TDataEngine* engine = Wizard ? DataEngine() : nullptr)
    for (const auto& d : engine->GDatasets)
      if (TVisualTable* table = d->Selected ? TableOf(d.get()) : nullptr) tables.push_back(table);
  return tables;
}

void TDlgWizardSelectForm::UpdateButtons() {
  const TSelectButtons b = SelectButtons(CurrentDataset, CurrentField);
  btSelectField->setEnabled(b.select);
  btUnselectField->setEnabled(b.unselect);
  btSelectAll->setEnabled(b.selectAll);
  btUnselectAll->setEnabled(b.unselectAll);
}

// update only schedules painting, so several calls in one action cost little; the delegate reads
// the fields' state when it paints.
void TDlgWizardSelectForm::RepaintTables() {
  for (TVisualTable* t : Tables()) t->lbFields->viewport()->update();
}

// For changes that took effect: it refreshes the display and tells the wizard that the choices
// differ.
void TDlgWizardSelectForm::Changed() {
  RepaintTables();
  UpdateButtons();
  Wizard->MarkChoicesChanged(true, true, true);
}

// An error raised while the panel closes is shown here and goes no further, so callers carry on
// with their own action.
void TDlgWizardSelectForm::CloseRestriction() {
  try {
    Restriction->HidePanel();
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
  }
}

// Makes the table current without a field, so the field buttons have nothing to act on until a row
// is clicked. The window is raised above those it overlaps.
void TDlgWizardSelectForm::TitlePressed(TVisualTable& table) {
  CloseRestriction();
  CurrentDataset = &table.Dataset;
  CurrentField = nullptr;
  sbSelect->ensureWidgetVisible(table.pnOuter);
  table.pnOuter->raise();
  RepaintTables();
  UpdateButtons();
}

// The rules may refuse either direction with an error. The repaint and the buttons follow in both
// cases and show the state the field really ended in.
void TDlgWizardSelectForm::Toggle(TGField& field, bool markChanged) {
  try {
    if (field.Selected) UnselectWizardField(field);
    else SelectWizardField(field);
  } catch (const ECorvalenError& e) {
    MsgError(e.Number(), e.Detail());
  }
  RepaintTables();
  UpdateButtons();
  if (markChanged) Wizard->MarkChoicesChanged(true, true, true);
}

// The panel is validated first, while its Column is still the previous field; its restriction must
// be stored before another field becomes current.
void TDlgWizardSelectForm::ListReleased(TVisualTable& table, int x) {
  Restriction->ValidatePanel();
  sbSelect->ensureWidgetVisible(table.pnOuter);
  if (table.lbFields->count() == 0) return;
  // A click on the empty space below the rows can leave the list without a current row; the last
  // row is then taken.
  if (table.lbFields->currentRow() < 0) table.lbFields->setCurrentRow(table.lbFields->count() - 1);
  CurrentDataset = &table.Dataset;
  CurrentField = FieldOf(table.lbFields->currentItem());
  RepaintTables();
  if (!CurrentField) return;
  // A click at x = 21 toggles the field, one at x = 22 goes on to the restriction.
  if (x < kCheckZone) {
    CloseRestriction();
    Toggle(*CurrentField, true);
    return;
  }
  const TDataType type = CurrentField->DataType();
  // Relies on the order of TDataType: types after dtBoolean get no restriction panel.
  if (type <= dtBoolean) OpenRestriction(table, *CurrentField);
  UpdateButtons();
}

void TDlgWizardSelectForm::ListDoubleClicked(TVisualTable& table) {
  CurrentField = FieldOf(table.lbFields->currentItem());
  if (CurrentField) Toggle(*CurrentField, false);
}

// Closes the panel for its previous field, copies the new field's type, restriction and default
// parameters into it, and shows it under the row. Inputs must be complete before ShowPanel, and
// Column must be set for OnValidate to find the field.
void TDlgWizardSelectForm::OpenRestriction(TVisualTable& table, TGField& field) {
  CloseRestriction();
  TDlgRestrictionForm& r = *Restriction;
  r.Column = &field;
  r.DataType = field.DataType();
  const TMetaField* meta = field.MetaField ? field.MetaField->DictionaryField() : nullptr;
  r.MetaField = meta;
  // Values can be picked only when the engine reads tables and the column has a dictionary field
  // to read them from.
  r.CanPickValues = DataEngine()->DataSourceType == dsTables && meta;
  r.ValueKind = field.FilterFixed ? rkFixed : rkParam;
  r.Operator = field.FilterOperator;
  r.Values.clear();
  for (const TFilterValue& v : field.FilterValues) r.Values.push_back(v.Text);
  // The default parameters: the dictionary's of the column's type, in the
  // order the combos list them, else new names.
  const std::vector<std::string> names = RestrictionParamList(meta, r.DataType, false);
  // With the single name "Region" the defaults are "Region" and "Param2"; with none they are
  // "Param1" and "Param2".
  for (std::size_t i = 0; i < r.ParamNames.size(); ++i)
    r.ParamNames[i] = i < names.size() ? names[i] : "Param" + std::to_string(i + 1);
  // Set once for all fields: the callback looks up MetaField when it is called, so it serves
  // whichever field is open then.
  if (!r.PickValues)
    r.PickValues = [this](bool multiple) {
      return Restriction->MetaField
                 ? SelectValuesOf(*Restriction->MetaField, multiple, Restriction->btShowValues)
                 : std::vector<std::string>{};
    };
  r.ShowPanel(table.lbFields);
  const QRect item = table.lbFields->visualItemRect(table.lbFields->currentItem());
  // Just below the row: a first row 17 pixels high at the top has its bottom at 16, so the panel
  // starts at 17.
  r.PositionPanel(-1, item.bottom() + 1);
}

void TDlgWizardSelectForm::LogChoices() {
  LogInfo("Design Wizard Filter");
  for (const std::string& line : SelectionLogLines(*DataEngine())) LogInfo(line);
}

void TDlgWizardSelectForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  SelectionTrainingLines(*DataEngine(), lines);
}

// The check comes first, so an error it raises leaves the following pages and the field names as
// they were. The base class finishes the validation once both are up to date.
void TDlgWizardSelectForm::Validate(bool reportToTraining) {
  CheckSelection(*DataEngine());
  ResetFollowingPages();
  DataEngine()->UpdateFieldNames();
  TWizardPageForm::Validate(reportToTraining);
}

}  // namespace qy
