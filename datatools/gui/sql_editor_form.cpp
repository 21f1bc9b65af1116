/*
 * Lets a user build an SQL query by typing it or through pages for its clauses, and hands the
 * result back as a view. The session holds the text and the builder's model: typed text reaches
 * the model through TextEdited and ApplyPendingText, and edits on the pages return to the text
 * through ApplyModel. The builder's tables own their panels, whose frames sit on the form's pages,
 * so the session must go before the pages do. CurrentTable and CurrentColumn are plain pointers
 * into that model, shared by panels, lists and commands, and are cleared after a parse.
 */
#include "datatools/gui/sql_editor_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/host/engine_dictionary.h"
#include "datatools/gui/restriction_form.h"
#include "datatools/sql_editor_layout.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "platform/app_info.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so this wrapper has to stay outside
// namespace qy; moved inside, it would not link.
static void InitSqlEditorImages() { Q_INIT_RESOURCE(datatools_images); }

namespace qy {

namespace {

// The cursor of a join drawn by dragging a "+" (the system's cursor 17).
const QCursor& JoinCursor() {
  // Built on first use and not at program start, because a QPixmap needs the running application
  // object. The resources are registered first, or the path below would not be found. The hot spot
  // 0, 0 is the image's top left corner.
  static const QCursor cursor = [] {
    InitSqlEditorImages();
    return QCursor(QPixmap(":/datatools/images/qyjoin.png"), 0, 0);
  }();
  return cursor;
}

// TColor keeps red in its lowest byte, then green, then blue, the reverse of the usual RGB order.
// So 0x0000FF gives red 255 with green and blue 0, and 0xFF0000 gives pure blue.
QColor ToQColor(TColor c) { return QColor(c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff); }

QString SqlQ(const std::string& s) { return QString::fromStdString(s); }

// Makes the raised, bold title strip shared by the table panels and the HAVING page. It fills its
// own background because SetHeaderLook colours it through the palette's Window role, which would
// otherwise not be painted.
QLabel* PanelHeader(QWidget* parent, int width) {
  auto* header = new QLabel(parent);
  header->setFixedSize(width, kPanelHeaderHeight);
  header->setFrameStyle(QFrame::Panel | QFrame::Raised);
  QFont font = header->font();
  font.setBold(true);
  header->setFont(font);
  header->setAutoFillBackground(true);
  return header;
}

// A column as the lists show it: its dictionary caption or its name.
QString ColumnCaption(const TQField& field) {
  // The cast holds because the columns of this builder are TQbField objects; the lists here rely
  // on that throughout.
  return SqlQ(static_cast<const TQbField&>(field).DisplayName());
}

// A blank, the alias and ": " when there is one, then the table's caption
// or name.
QString TableCaption(const TQbTable& table, bool captions) {
  // With alias "a" and table "Orders" this gives " a: Orders", and without an alias " Orders". The
  // caption replaces the name when captions are on, the table has a MetaDataset and its
  // description is not empty.
  std::string text = " ";
  if (!table.Alias.empty()) text += table.Alias + ": ";
  const std::string caption = captions && table.MetaDataset ? table.MetaDataset->Description() : "";
  return SqlQ(text + (caption.empty() ? table.Name : caption));
}

// The role holds two kinds of data. Table panels store a column pointer under it, while the lists
// filled by FillNameList store a name as a string. EntryField may therefore be used on the panels'
// entries alone.
constexpr int kFieldRole = Qt::UserRole;

// The builder column a panel's entry shows.
TQField* EntryField(const QListWidgetItem* item) {
  return item ? static_cast<TQField*>(item->data(kFieldRole).value<void*>()) : nullptr;
}

// A header in the current table's colours or the others'; red under a "+"
// dragged from another table.
void SetHeaderLook(QLabel* header, bool current, bool dropTarget = false) {
  // The drop mark outranks the current look: a header that is both current and under a dragged "+"
  // turns red. Calling this again without dropTarget brings back the normal colours.
  QPalette p = header->palette();
  p.setColor(QPalette::Window, dropTarget ? QColor(Qt::red)
                               : current  ? QColor(0, 84, 227)
                                          : QColor(191, 205, 219));
  p.setColor(QPalette::WindowText, current || dropTarget ? Qt::white : QColor(67, 78, 84));
  header->setPalette(p);
}

// Kept apart from kFieldRole so that one entry can carry both its column pointer and its alias, as
// those of lbOrderSelectedFields do.
constexpr int kAliasRole = Qt::UserRole + 1;

// A column of the SELECT and ORDER lists: an aggregate as its function and
// argument, a calculated column as such, a plain one by caption or name.
QString ColumnEntryText(const TQField& field) {
  return SqlQ(static_cast<const TQbField&>(field).Caption());
}

// Draws a list entry in two columns: the column up to 130 pixels, then its
// alias in italics, blue.
class TAliasColumnDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The style first draws the entry with its text emptied, which leaves the background, selection
  // and focus marks; the two texts are then painted over it. The column's text takes 126 pixels
  // from offset 2, so it ends at 128, and the alias starts at 135, which keeps a gap between them.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // Must follow initStyleOption, which fills the text in from the index. Cleared earlier, the
    // text would come back and be drawn a second time under the two columns.
    plain.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The view uses one painter for its entries, so pen and font are put back at the end;
    // otherwise the italics would carry over to the next entry.
    painter->save();
    painter->setPen(text);
    const QRect r = option.rect;
    painter->drawText(
        QRect(r.left() + 2, r.top(), 126, r.height()), Qt::AlignVCenter,
        painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, 126));
    QFont italic = option.font;
    italic.setItalic(true);
    painter->setFont(italic);
    // On a selected entry the alias takes the highlight's text colour, because blue could be hard
    // to read on the selection.
    painter->setPen(selected ? text : QColor(Qt::blue));
    painter->drawText(QRect(r.left() + 135, r.top(), r.width() - 135, r.height()), Qt::AlignVCenter,
                      index.data(kAliasRole).toString());
    painter->restore();
  }
};

}  // namespace

// --- Table panels ---------------------------------------------------------------

// A table's panel on one of the SELECT, FROM and WHERE pages. Pressing
// its header makes the table current; dragging the header moves the panel
// (followed by hand): where it is released, less the point of the panel
// that was pressed, becomes its place.
class TPanelPart : public QObject, public TVisualTableAncestor {
 public:
  // The frame is a child of the page but belongs to this part. The derived constructors create
  // Header afterwards and then call TrackHeader, so Refresh must not run before they are done.
  TPanelPart(TQbTable* table, TDlgSqlEditorForm& form, QWidget* page)
      : TVisualTableAncestor(table), Form(form), Frame(new QFrame(page)) {
    Frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    Frame->setAutoFillBackground(true);
  }
  // Deleting the frame also takes it off the page's list of children, so Qt does not delete it
  // again. This works only while the page still exists, which is why the form's destructor drops
  // the session, and the panels with it, first.
  ~TPanelPart() override { delete Frame; }
  void Show() override { Frame->show(); }
  void Hide() override { Frame->hide(); }
  // The look depends on Form.CurrentTable, so a change of current table needs a refresh of both
  // the old and the new table. The current panel is raised because panels can overlap.
  void Refresh() override {
    Header->setText(TableCaption(*Table, Form.ShowCaptions()));
    SetHeaderLook(Header, Form.CurrentTable == Table);
    if (Form.CurrentTable == Table) Frame->raise();
  }
  void TrackHeader() { Header->installEventFilter(this); }

  TDlgSqlEditorForm& Form;
  QFrame* Frame;
  QLabel* Header = nullptr;

 protected:
  // A press selects the table and notes where the pointer holds the panel; moves then shift the
  // frame and the release ends the drag. Positions are global because the header moves along with
  // the pointer, which would make its local coordinates useless. A press with another button
  // selects the table too, but leaves pressed_ false, so no drag follows.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != Header) return false;
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
      return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (type == QEvent::MouseButtonPress) {
      Form.CommitEdits();
      Form.SelectTable(Table);
      pressed_ = mouse->button() == Qt::LeftButton;
      dragging_ = false;
      pressedAt_ = at;
      hotSpot_ = Frame->mapFromGlobal(at);
      return true;
    }
    if (!pressed_) return false;
    // A drag starts only after the pointer has gone the system's drag distance, so a slightly
    // shaky click selects the table without moving its panel.
    if (!dragging_ && (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance())
      dragging_ = true;
    // The grip point is taken off the pointer's place on the page. If the panel was pressed at 10,
    // 5 and the pointer is now at 200, 100 on the page, the frame goes to 190, 95.
    if (dragging_) Frame->move(Frame->parentWidget()->mapFromGlobal(at) - hotSpot_);
    if (type == QEvent::MouseButtonRelease) {
      pressed_ = false;
      if (dragging_) Form.PanelMoved();
      dragging_ = false;
    }
    return true;
  }

 private:
  bool pressed_ = false;
  bool dragging_ = false;
  QPoint pressedAt_;
  QPoint hotSpot_;
};

// The list of a table's columns, used on two pages. With select_ true it is the SELECT panel,
// where several columns can be highlighted and a double-click adds or removes a column. With
// select_ false it is the WHERE panel, which shows restrictions and opens the restriction editor
// on a click.
class TColumnsPart : public TPanelPart {
 public:
  TColumnsPart(TQbTable* table, TDlgSqlEditorForm& form, QWidget* page, int width, bool select)
      : TPanelPart(table, form, page), select_(select) {
    Frame->resize(width, kTablePanelHeight);
    auto* layout = new QVBoxLayout(Frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    // The layout leaves one pixel on each side for the frame's border, so the header is two pixels
    // narrower than the panel.
    Header = PanelHeader(Frame, width - 2);
    layout->addWidget(Header);
    TrackHeader();
    List = new QListWidget(Frame);
    layout->addWidget(List);
    // HighlightedColumns reads this selection, which is how a single aggregate command can act on
    // several columns.
    if (select) List->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QObject::connect(List, &QListWidget::itemClicked, List, [this](QListWidgetItem* item) {
      // The column is read before SelectColumn refills the list, since the refill deletes the
      // clicked item. After it, item must not be touched, and the row is looked up again from the
      // column.
      TQField* field = EntryField(item);
      if (!field) return;
      Form.SelectColumn(field);  // refills the list in the same order
      List->setCurrentRow(RowOf(field));
      if (!select_) Form.OpenRestriction(List, field, true);
    });
    QObject::connect(List, &QListWidget::itemDoubleClicked, List, [this](QListWidgetItem* item) {
      TQField* field = EntryField(item);
      if (!select_ || !field) return;
      // The flag is switched first, so that the refresh inside SelectColumn already shows the
      // column in its new colour. ApplyModel then writes the change into the SQL text.
      field->SetSelected(!field->Selected);
      Form.SelectColumn(field);
      Form.ApplyModel();
    });
  }
  void Refresh() override {
    TPanelPart::Refresh();
    // Signals are held back while the list is emptied and refilled, so that handlers do not react
    // to selections made by the program.
    List->blockSignals(true);
    List->clear();
    // A WHERE panel shows each column's restriction in the tab's filter.
    const TQFilter* filter = select_ ? nullptr : Form.CurrentFilter();
    std::vector<TSqlListName> names;
    for (const auto& field : Table->Fields)
      names.push_back({field->Name, static_cast<const TQbField&>(*field).DisplayName()});
    for (const TSqlListEntry& entry :
         SqlDisplayList(names, Form.ShowCaptions(), Form.SortedLists())) {
      // The display list may be sorted, so its position says nothing about the column; entry.index
      // leads back to the place in Table->Fields. This relies on names having been filled in the
      // order of Fields, one entry per column.
      TQField* field = Table->Fields[size_t(entry.index)].get();
      QString text = SqlQ(entry.text);
      if (const TQRestriction* r = filter ? field->FindRestriction(*filter) : nullptr)
        text += "    " + SqlQ(static_cast<const TQbRestriction*>(r)->MakeConditionText());
      auto* item = new QListWidgetItem(text, List);
      // The entry keeps a bare pointer to the builder's column. Once the columns are replaced, the
      // list must be refilled before its entries are used again.
      item->setData(kFieldRole, QVariant::fromValue<void*>(field));
      if (select_ && !field->Selected) item->setForeground(QColor(109, 109, 109));
      if (field == Form.CurrentColumn) item->setSelected(true);
    }
    List->blockSignals(false);
  }
  // Gives -1 when the column is not in the list; setCurrentRow then simply leaves no current row.
  int RowOf(const TQField* field) const {
    for (int row = 0; row < List->count(); ++row)
      if (EntryField(List->item(row)) == field) return row;
    return -1;
  }

  QListWidget* List = nullptr;

 private:
  bool select_;
};

// A table's join button on its FROM panel; the last one, "+", is dragged
// onto another table's header to draw a join. The drag is followed by hand.
class TJoinButton : public QPushButton {
 public:
  // A button without a join is the "+"; it gets its text from AddButton and no click handler. A
  // button with a join shows the other table's alias on the join's colour. Its click starts a
  // timer instead of opening the editor here, because EditJoin rebuilds the buttons and would
  // otherwise do so inside this button's own signal.
  TJoinButton(QWidget* parent, TDlgSqlEditorForm& form, TQbTable* table, TQbJoin* join)
      : QPushButton(parent), form_(form), table_(table), join_(join) {
    setFixedSize(kJoinButtonSize, kJoinButtonSize);
    if (!join) return;
    setText(SqlQ(static_cast<TQbTable*>(join->OtherTable(table))->Alias));
    setStyleSheet(QString("background-color: %1").arg(ToQColor(join->Color).name()));
    connect(this, &QPushButton::clicked, this, [this] {
      form_.editedJoinButton = join_;
      form_.tmJoinEdit.start();
    });
  }
  TQbJoin* Join() const { return join_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressedAt_ = event->globalPosition().toPoint();
    QPushButton::mousePressEvent(event);
  }
  // The "+" dragged: the join cursor, and the header under it marked.
  void mouseMoveEvent(QMouseEvent* event) override {
    // Join buttons, and moves without the left button, behave as ordinary buttons. The rest of
    // this method concerns the "+" being dragged.
    if (join_ || !(event->buttons() & Qt::LeftButton)) return QPushButton::mouseMoveEvent(event);
    const QPoint at = event->globalPosition().toPoint();
    if (!dragging_ && (at - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
      dragging_ = true;
      // Override cursors form a stack. dragging_ lets this run once per drag, and the release
      // takes the cursor off once, so the two calls stay paired.
      QApplication::setOverrideCursor(JoinCursor());
    }
    if (dragging_) form_.DragJoinOver(*table_, at);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!join_ && event->button() == Qt::LeftButton) {
      // The base class does not see this release, so the button has to be raised by hand or it
      // would stay drawn as pressed.
      setDown(false);
      if (dragging_) QApplication::restoreOverrideCursor();
      dragging_ = false;
      // An empty point matches no panel, so this call removes the red mark from the headers. It
      // comes before the drop, since the drop may replace this button; nothing of the button is
      // used after DropJoinAt.
      form_.DragJoinOver(*table_, {});
      form_.DropJoinAt(*table_, mapToGlobal(event->position().toPoint()));
      return;
    }
    QPushButton::mouseReleaseEvent(event);
  }

 private:
  TDlgSqlEditorForm& form_;
  TQbTable* table_;
  TQbJoin* join_;
  QPoint pressedAt_;
  bool dragging_ = false;
};

// A table's panel on the FROM page: a header with a row of join buttons, placed by hand without a
// layout. Its width follows from the number of buttons, and the join lines start from their
// positions.
class TFromPart : public TPanelPart {
 public:
  TFromPart(TQbTable* table, TDlgSqlEditorForm& form, QWidget* page)
      : TPanelPart(table, form, page) {
    Header = PanelHeader(Frame, kTablePanelWidth);
    Header->move(0, 0);
    TrackHeader();
    Frame->resize(FromPanelWidth(0), kFromPanelHeight);
  }
  // The buttons go once the event being handled is over: a drop rebuilds
  // them from inside the dragged button's own release.
  void ClearButtons() {
    for (auto* b : Buttons) {
      // deleteLater leaves the button alive until control is back in the event loop, so it is
      // hidden at once. Buttons is emptied too, which keeps ButtonLeftFor from finding a button on
      // its way out.
      b->hide();
      b->deleteLater();
    }
    Buttons.clear();
  }
  // The place comes from the number of buttons already there: the first goes to slot 0, the next
  // to slot 1. The "+" has to be added last, because it sets the panel's width from its own slot;
  // a join button added later would fall outside.
  void AddButton(TQbJoin* join) {
    auto* button = new TJoinButton(Frame, Form, Table, join);
    button->move(JoinButtonLeft(int(Buttons.size())), 1);
    if (join) {
      button->setToolTip(
          SqlQ(MessageText(Msg::SqlJoinWithTable) + " " + join->OtherTable(Table)->Name));
    } else {
      button->setText("+");
      button->setToolTip(SqlQ(MessageText(Msg::SqlNewJoinHint)));
      Frame->resize(JoinButtonLeft(int(Buttons.size())) + 25, kFromPanelHeight);
    }
    // A child created after its parent is on screen stays hidden until it is shown explicitly, and
    // these buttons are often rebuilt while the window is open.
    button->show();
    Buttons.push_back(button);
  }
  int ButtonLeftFor(const TQbJoin* join) const {
    for (auto* b : Buttons)
      if (b->Join() == join) return b->x();
    return -1;
  }

  std::vector<TJoinButton*> Buttons;
};

// The FROM page's surface: the panels sit on it and the join lines are
// drawn on it.
class TJoinLinesWidget : public QWidget {
 public:
  TJoinLinesWidget(QWidget* parent, TDlgSqlEditorForm& form) : QWidget(parent), form_(form) {}

 protected:
  // Nothing about the lines is stored: ends and colours are read from the builder and the panels
  // at every paint. After a panel or a join changes, calling update on this widget is enough. The
  // panels are its children and so cover the lines where they overlap.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& join : form_.Session().Builder().Joins) {
      auto& j = static_cast<TQbJoin&>(*join);
      auto* a = static_cast<TFromPart*>(static_cast<TQbTable*>(j.Left)->FromPart.get());
      auto* b = static_cast<TFromPart*>(static_cast<TQbTable*>(j.Right)->FromPart.get());
      // A join is passed over while either of its tables has no FROM panel.
      if (!a || !b) continue;
      const QColor colour = ToQColor(j.Color);
      painter.setPen(QPen(colour, 2));
      painter.setBrush(colour);
      // An end is worked out with the top of the opposite panel, so moving one panel can shift the
      // line's end on the other panel as well.
      const TPoint pa = Anchor(*a, j, b->Frame->y());
      const TPoint pb = Anchor(*b, j, a->Frame->y());
      painter.drawLine(pa.x, pa.y, pb.x, pb.y);
      painter.drawEllipse(QPoint(pa.x, pa.y), 4, 4);
      painter.drawEllipse(QPoint(pb.x, pb.y), 4, 4);
    }
  }

 private:
  static TPoint Anchor(const TFromPart& part, const TQbJoin& join, int otherTop) {
    const int left = part.ButtonLeftFor(&join);
    // No button stands for this join on the panel, so there is no place to start from and the
    // origin is returned.
    if (left < 0) return {};
    const QRect r = part.Frame->geometry();
    return JoinAnchor({r.x(), r.y(), r.width(), r.height()}, left, otherTop);
  }
  TDlgSqlEditorForm& form_;
};

// --- The window ------------------------------------------------------------------

TDlgSqlEditorForm::TDlgSqlEditorForm(TMetaView& given, bool local, QWidget* parent)
    : QDialog(parent), given_(given) {
  setObjectName("DlgSqlEditorForm");
  SetTextNumber(this, Msg::SqlEditorCaption);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  // The window is still hidden, so Qt delivers the resize event when it is first shown. By then
  // BuildWindow has set splitter_, which resizeEvent needs.
  resize(900, 640);
  // JoinEditor and ShowRows are replaceable functions that start out with the built-in dialogs.
  // Code that sets its own can drive the form without these modal windows, provided it returns the
  // same kind of result.
  JoinEditor = [this](TQbJoin& join) { return DefaultJoinEditor(join); };
  ShowRows = [this](const TSqlRunResult& rows, bool validate) {
    return DefaultShowRows(rows, validate);
  };
  tmRefresh.setSingleShot(true);
  tmRefresh.setInterval(kSqlRefreshDelayMs);
  connect(&tmRefresh, &QTimer::timeout, this, &TDlgSqlEditorForm::ApplyPendingText);
  tmJoinEdit.setSingleShot(true);
  tmJoinEdit.setInterval(kJoinEditDelayMs);
  connect(&tmJoinEdit, &QTimer::timeout, this, &TDlgSqlEditorForm::EditJoin);
  restriction_ = std::make_unique<TDlgRestrictionForm>(this);
  restriction_->OnValidate = [this](TDlgRestrictionForm& panel) { RestrictionValidated(panel); };
  BuildWindow();
  TranslateForm(this);
  const TEnvironment* env = Process().Env;
  // Without an environment every preference reads as an empty string, and ReadSqlColours has to
  // make do with that.
  colours_ = ReadSqlColours([env](const char* key) {
    return env ? TEnvironment::ValueOf(env->UserPrefs, key) : std::string();
  });
  // The session comes after BuildWindow because table panels are created on sbSelect_, pbFrom_ and
  // sbWhere_, which have to exist by then. In the meantime session_ is null; BuildTabs, called
  // from BuildWindow, allows for that.
  session_ = std::make_unique<TSqlEditorSession>(given, local, this);
  SetModelText();
  lastTextLength_ = size_t(meSql->toPlainText().size());
  ParseText();
  tcQuery->setCurrentIndex(session_->Builder().Tables.empty() ? spFrom : spSelect);
}

// Runs before Qt deletes the child widgets, so the pages still exist when the session goes and the
// panels delete their frames. The timers are stopped first, as their handlers use the session.
TDlgSqlEditorForm::~TDlgSqlEditorForm() {
  tmRefresh.stop();
  tmJoinEdit.stop();
  restriction_->OnValidate = nullptr;  // nothing left to validate into
  session_.reset();                    // the panels go with the builder's tables
}

// Hands the view over to the caller, who then has to free it. A second call gives null, as does a
// call after the window was cancelled.
TMetaView* TDlgSqlEditorForm::TakeView() {
  TMetaView* view = result_;
  result_ = nullptr;
  return view;
}

// Builds the widgets before there is a session, so nothing here may cause a signal whose handler
// reads session_.
void TDlgSqlEditorForm::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  auto* toolBar = new QToolBar(this);
  layout->addWidget(toolBar);
  BuildCommands(toolBar);
  auto tool = [&](QToolButton*& button, const char* name, int text, const char* glyph,
                  auto action) {
    button = new QToolButton(toolBar);
    button->setObjectName(name);
    button->setText(glyph);
    button->setToolTip(SqlQ(MessageText(text)));
    // A widget placed on a toolbar is shown and hidden through its action, not through the widget
    // itself. UpdateCommands looks the action up here.
    toolActions_[button] = toolBar->addWidget(button);
    connect(button, &QToolButton::clicked, this, action);
  };
  toolBar->addSeparator();
  tool(btAddTable, "btAddTable", Msg::SqlAddTable, "+ Table", [this] {
    CommitEdits();
    auto* item = lbFromMetaTables->currentItem();
    // Errors are reported here because an exception must not travel through Qt's event handling.
    // With nothing highlighted, the name passed on is empty.
    try {
      AddTable(item ? item->data(kFieldRole).toString().toStdString() : std::string());
    } catch (const ECorvalenError& error) {
      UnRaiseError(error);
    }
  });
  tool(btDeleteTable, "btDeleteTable", Msg::SqlDeleteTable, "- Table", [this] {
    CommitEdits();
    if (!CurrentTable || CurrentTable->Hidden()) return;
    TQbTable* table = CurrentTable;
    // Both pointers are cleared before the table is removed, so that no later refresh can reach it
    // or its columns through them.
    CurrentTable = nullptr;
    CurrentColumn = nullptr;
    session_->RemoveTable(*table);
    SetModelText();
    ParseText();
  });
  tool(btManualMode, "btManualMode", Msg::SqlManualMode, "Manuel", [this] {
    // A click arrives after the button has changed state, so checked means manual mode was just
    // switched on: the waiting parse is dropped and the text stays as typed. Switching it off
    // parses the text at once, which brings the pages back if they can show it.
    if (btManualMode->isChecked()) {
      tmRefresh.stop();
      session_->ModelShown = false;
      UpdateMode();
    } else {
      ApplyPendingText();
    }
  });
  btManualMode->setCheckable(true);
  tool(btRunQuery, "btRunQuery", Msg::SqlRunQueryHint, "Exécuter", [this] {
    CommitEdits();
    // Text still waiting for its delay is applied first, so the run uses what the user sees.
    if (tmRefresh.isActive()) ApplyPendingText();
    RunQuery(false);
  });

  auto* splitter = splitter_ = new QSplitter(Qt::Vertical, this);
  layout->addWidget(splitter, 1);
  auto* pnQuery = new QWidget(splitter);
  auto* queryLayout = new QHBoxLayout(pnQuery);
  queryLayout->setContentsMargins(0, 0, 0, 0);
  tcQuery = new QTabBar(pnQuery);
  tcQuery->setObjectName("tcQuery");
  tcQuery->setShape(QTabBar::RoundedWest);
  queryLayout->addWidget(tcQuery);
  nbQuery = new QStackedWidget(pnQuery);
  nbQuery->setObjectName("nbQuery");
  queryLayout->addWidget(nbQuery, 1);
  // The pages are added in the order of their numbers, which makes a page number the same as its
  // index in nbQuery. TabChanged and UpdateMode rely on this.
  for (int page = spSelect; page <= spNonVisual; ++page) nbQuery->addWidget(BuildPage(page));
  // The tabs are filled before TabChanged is connected, because that handler reads session_, which
  // does not exist yet.
  BuildTabs();
  connect(tcQuery, &QTabBar::currentChanged, this, &TDlgSqlEditorForm::TabChanged);
  BuildPopupMenu();
  ChooseFile = [this](bool save) { return DefaultChooseFile(save); };

  auto* pnBottom = new QWidget(splitter);
  auto* bottomLayout = new QHBoxLayout(pnBottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  meSql = new QTextEdit(pnBottom);
  meSql->setObjectName("meSql");
  meSql->setAcceptRichText(false);
  meSql->setFont(QFont("Monospace", 10));
  bottomLayout->addWidget(meSql, 1);
  connect(meSql, &QTextEdit::textChanged, this, &TDlgSqlEditorForm::TextEdited);
  auto* buttons = new QVBoxLayout;
  bottomLayout->addLayout(buttons);
  btOk = new QPushButton(pnBottom);
  btOk->setObjectName("btOk");
  SetTextNumber(btOk, Msg::OkButton);
  btOk->setDefault(true);
  btCancel = new QPushButton(pnBottom);
  btCancel->setObjectName("btCancel");
  SetTextNumber(btCancel, Msg::CancelButton);
  buttons->addWidget(btOk);
  buttons->addWidget(btCancel);
  buttons->addStretch();
  connect(btOk, &QPushButton::clicked, this, [this] {
    if (TryAccept()) accept();
  });
  connect(btCancel, &QPushButton::clicked, this, [this] {
    // closing_ tells closeEvent that the decision has been made, so the user is not asked again
    // whether to save.
    closing_ = true;
    reject();
  });
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  auto* status = new QHBoxLayout;
  laStatus1 = new QLabel(this);
  laStatus1->setFixedWidth(420);
  laStatus2 = new QLabel(this);
  status->addWidget(laStatus1);
  status->addWidget(laStatus2, 1);
  layout->addLayout(status);
}

// Creates one page with its lists and handlers. The local helpers below give the widgets the page
// as parent; the page itself gets its parent when BuildWindow adds it to nbQuery.
QWidget* TDlgSqlEditorForm::BuildPage(int page) {
  auto* widget = new QWidget;
  auto scrolled = [&](QWidget* surface) {
    auto* area = new QScrollArea(widget);
    area->setWidget(surface);
    // The surface keeps the size it is given. LayoutTables sets it from the panels' extents, and
    // the scroll bars depend on that size.
    area->setWidgetResizable(false);
    return area;
  };
  auto list = [&](QListWidget*& out, const char* name) {
    out = new QListWidget(widget);
    out->setObjectName(name);
    return out;
  };
  auto label = [&](int text) {
    auto* l = new QLabel(widget);
    SetTextNumber(l, text);
    return l;
  };
  auto moveButtons = [&](QHBoxLayout* row, QToolButton*& up, QToolButton*& down,
                         const QString& name, bool select) {
    for (QToolButton** button : {&up, &down}) {
      const bool isUp = button == &up;
      *button = new QToolButton(widget);
      (*button)->setObjectName(name + (isUp ? "Up" : "Down"));
      (*button)->setArrowType(isUp ? Qt::UpArrow : Qt::DownArrow);
      SetTextNumber(*button, isUp ? Msg::SqlMoveBefore : Msg::SqlMoveAfter);
      row->addWidget(*button);
      connect(*button, &QToolButton::clicked, this,
              [this, select, isUp] { MoveEntry(select, isUp ? -1 : 1); });
    }
    row->addStretch();
  };
  auto* layout = new QHBoxLayout(widget);
  switch (page) {
    case spSelect: {
      sbSelect_ = new QWidget;
      layout->addWidget(scrolled(sbSelect_), 1);
      auto* right = new QVBoxLayout;
      right->addWidget(label(Msg::SqlResultColumnsLabel));
      right->addWidget(list(lbSelectedColumns, "lbSelectedColumns"));
      lbSelectedColumns->setMinimumWidth(250);
      lbSelectedColumns->setItemDelegate(new TAliasColumnDelegate(lbSelectedColumns));
      // In an item view the mouse events go to the viewport, not to the list widget, so the filter
      // that opens the alias edit is installed there.
      lbSelectedColumns->viewport()->installEventFilter(this);
      connect(lbSelectedColumns, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* i) {
        // RefreshLists adds one entry per SELECT field in the same order, so the row is the
        // field's index. The range check covers a list that does not match the model at that
        // moment.
        const auto& fields = session_->Builder().SelectFields;
        const int row = lbSelectedColumns->row(i);
        if (row < 0 || row >= int(fields.size())) return;
        Command([this, field = fields[size_t(row)].Field] { UnselectColumn(field); });
      });
      connect(lbSelectedColumns, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        const auto& fields = session_->Builder().SelectFields;
        const int row = lbSelectedColumns->row(i);
        if (row >= 0 && row < int(fields.size())) SelectColumn(fields[size_t(row)].Field);
      });
      connect(lbSelectedColumns->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (eFieldExeName->isVisible()) EditAlias(lbSelectedColumns->currentRow());
      });
      eFieldExeName = new QLineEdit(widget);
      eFieldExeName->setObjectName("eFieldExeName");
      eFieldExeName->hide();
      eFieldExeName->installEventFilter(this);
      connect(eFieldExeName, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the edit loses the focus, which may happen while a
        // commit is under way; committing_ prevents a second one from starting inside the first.
        if (!committing_) CommitEdits();
      });
      auto* moves = new QHBoxLayout;
      moveButtons(moves, btSelectMoveUp, btSelectMoveDown, "btSelectMove", true);
      right->addLayout(moves);
      layout->addLayout(right);
      break;
    }
    case spFrom: {
      auto* left = new QVBoxLayout;
      left->addWidget(label(Msg::SqlAvailableTables));
      left->addWidget(list(lbFromMetaTables, "lbFromMetaTables"));
      lbFromMetaTables->setMaximumWidth(180);
      connect(lbFromMetaTables, &QListWidget::itemDoubleClicked, this,
              [this](QListWidgetItem* item) {
                try {
                  AddTable(item->data(kFieldRole).toString().toStdString());
                } catch (const ECorvalenError& error) {
                  UnRaiseError(error);
                }
              });
      layout->addLayout(left);
      // Created without a parent, because the scroll area takes the surface over as its own child.
      pbFrom_ = new TJoinLinesWidget(nullptr, *this);
      pbFrom_->resize(600, 300);
      layout->addWidget(scrolled(pbFrom_), 1);
      break;
    }
    case spWhere:
      sbWhere_ = new QWidget;
      layout->addWidget(scrolled(sbWhere_), 1);
      break;
    case spGroup: {
      auto* v = new QVBoxLayout;
      v->addWidget(label(Msg::SqlGroupCriteria));
      v->addWidget(list(lbGroupCriteria, "lbGroupCriteria"));
      connect(lbGroupCriteria, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        const auto& fields = session_->Builder().GroupFields;
        const int row = lbGroupCriteria->row(i);
        if (row >= 0 && row < int(fields.size())) SelectColumn(fields[size_t(row)]);
      });
      layout->addLayout(v);
      layout->addStretch();
      break;
    }
    case spHaving: {
      auto* v = new QVBoxLayout;
      v->addWidget(label(Msg::SqlHavingLabel));
      auto* header = PanelHeader(widget, kWherePanelWidth);
      SetTextNumber(header, Msg::ComputedColumnsHeader);
      SetHeaderLook(header, false);
      v->addWidget(header);
      v->addWidget(list(lbHaving, "lbHaving"));
      lbHaving->setFixedWidth(kWherePanelWidth);
      connect(lbHaving, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        // The pointer is read from the item first, as in the table panels, so that nothing depends
        // on the item after the selection has changed.
        auto* column = static_cast<TQField*>(i->data(Qt::UserRole).value<void*>());
        SelectColumn(column);
        OpenRestriction(lbHaving, column, false);
      });
      v->addStretch();
      layout->addLayout(v);
      layout->addStretch();
      break;
    }
    case spOrder: {
      auto* v = new QVBoxLayout;
      v->addWidget(label(Msg::SqlOrderCriteria));
      v->addWidget(list(lbOrderCriteria, "lbOrderCriteria"));
      auto* moves = new QHBoxLayout;
      moveButtons(moves, btOrderMoveUp, btOrderMoveDown, "btOrderMove", false);
      v->addLayout(moves);
      layout->addLayout(v);
      auto* sort = new QVBoxLayout;
      sort->addWidget(label(Msg::SqlOrderableColumns));
      sort->addWidget(list(lbOrderSelectedFields, "lbOrderSelectedFields"));
      lbOrderSelectedFields->setItemDelegate(new TAliasColumnDelegate(lbOrderSelectedFields));
      layout->addLayout(sort);
      auto entryField = [](QListWidgetItem* i) {
        return static_cast<TQField*>(i->data(Qt::UserRole).value<void*>());
      };
      for (QListWidget* order : {lbOrderCriteria, lbOrderSelectedFields})
        connect(order, &QListWidget::itemClicked, this,
                [this, entryField](QListWidgetItem* i) { SelectColumn(entryField(i)); });
      // Double-clicks step the direction: none, ascending and back for the
      // columns; ascending, descending, none for the criteria.
      connect(lbOrderSelectedFields, &QListWidget::itemDoubleClicked, this,
              [this, entryField](QListWidgetItem* i) {
                TQField* field = entryField(i);
                // Directions are 0 for none, 1 for ascending and 2 for descending. Here 0 becomes
                // 1, and both 1 and 2 go back to 0, so descending cannot be reached from this
                // list.
                Command([field] { field->SetOrder(field->OrderDirection() == 0 ? 1 : 0); });
              });
      connect(lbOrderCriteria, &QListWidget::itemDoubleClicked, this,
              [this, entryField](QListWidgetItem* i) {
                TQField* field = entryField(i);
                // Here 1 becomes 2, and 2 becomes 0, which takes the column out of the order.
                Command([field] { field->SetOrder(field->OrderDirection() == 1 ? 2 : 0); });
              });
      break;
    }
    case spNonVisual: {
      auto* v = new QVBoxLayout;
      auto* title = label(Msg::SqlManualTitle);
      QFont bold = title->font();
      bold.setBold(true);
      bold.setPointSize(bold.pointSize() + 2);
      title->setFont(bold);
      v->addWidget(title);
      auto* prompt = new QLabel(widget);
      std::string text = MessageText(Msg::SqlManualPrompt);
      // The message marks its line breaks with "||": "a||b" turns into two lines. The search
      // starts over after each replacement and ends because the replaced pair is gone.
      for (auto at = text.find("||"); at != std::string::npos; at = text.find("||"))
        text.replace(at, 2, "\n");
      prompt->setText(SqlQ(ApplicationTitle() + " " + text));
      prompt->setWordWrap(true);
      v->addWidget(prompt);
      auto* lists = new QHBoxLayout;
      auto* l1 = new QVBoxLayout;
      l1->addWidget(label(Msg::SqlDatabaseTablesLabel));
      l1->addWidget(list(lbNonVisualTables, "lbNonVisualTables"));
      auto* l2 = new QVBoxLayout;
      l2->addWidget(label(Msg::SqlTableColumnsLabel));
      l2->addWidget(list(lbNonVisualFields, "lbNonVisualFields"));
      lists->addLayout(l1);
      lists->addLayout(l2);
      v->addLayout(lists);
      layout->addStretch();
      layout->addLayout(v, 3);
      layout->addStretch();
      connect(lbNonVisualTables, &QListWidget::itemClicked, this,
              [this] { RefreshNonVisualFields(); });
      // The object's name goes into the text, never its caption.
      for (QListWidget* names : {lbNonVisualTables, lbNonVisualFields})
        connect(names, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
          // insertText replaces a selection if there is one and makes the editor report a change,
          // so TextEdited treats the inserted name like typing.
          meSql->textCursor().insertText(item->data(kFieldRole).toString());
        });
      break;
    }
  }
  return widget;
}

void TDlgSqlEditorForm::BuildTabs() {
  // At least one WHERE tab is made, even with no filter in the model or before the session exists.
  const int filters = session_ ? std::max<int>(1, int(session_->Builder().Filters.size())) : 1;
  tabs_ = BuildSqlTabs(filters);
  // Removing and adding tabs changes the current index several times; unblocked, each change would
  // run TabChanged against a half-built bar.
  const QSignalBlocker blocker(tcQuery);
  const int current = tcQuery->currentIndex();
  while (tcQuery->count() > 0) tcQuery->removeTab(0);
  for (const auto& tab : tabs_) tcQuery->addTab(SqlQ(tab.caption));
  // The old position is kept if it still exists. With the last of six tabs current and five left,
  // index 5 becomes 4; an empty bar's -1 becomes 0. As signals are blocked, the page shown does
  // not follow, so that is up to the caller.
  tcQuery->setCurrentIndex(std::clamp(current, 0, tcQuery->count() - 1));
}

void TDlgSqlEditorForm::TabChanged(int index) {
  if (index < 0) return;
  CommitEdits();
  const bool hasTables = !session_->Builder().Tables.empty();
  const int tab = SqlTabForIndex(tabs_, index, hasTables);
  // The tab asked for may not be open to the user, for instance depending on whether there are
  // tables. Setting the permitted index calls this method again, and that inner call shows the
  // page, so this one just returns.
  if (tab != index) {
    tcQuery->setCurrentIndex(tab);
    return;
  }
  // Tab and page numbers differ as soon as there is more than one WHERE tab, since those share a
  // page; tabs_ translates between them.
  nbQuery->setCurrentIndex(tabs_[size_t(tab)].page);
  // Each WHERE tab shows its own filter's restrictions.
  for (const auto& table : session_->Builder().Tables)
    static_cast<TQbTable&>(*table).RefreshVisuals();
  UpdateCommands();
}

// Gives a table its three panels. The table owns the parts, while their frames sit on the form's
// surfaces, so a table removed from the builder takes its panels off the pages.
void TDlgSqlEditorForm::AddVisualTables(TQbTable& table) {
  table.SelectPart =
      std::make_unique<TColumnsPart>(&table, *this, sbSelect_, kTablePanelWidth, true);
  table.FromPart = std::make_unique<TFromPart>(&table, *this, pbFrom_);
  table.WherePart =
      std::make_unique<TColumnsPart>(&table, *this, sbWhere_, kWherePanelWidth, false);
  // Panels made while the window is shown (a text parsed again) show
  // themselves; a text the pages cannot show hides them after its parse.
  table.ShowVisuals();
}

// --- Text and model ----------------------------------------------------------------

void TDlgSqlEditorForm::SetModelText() {
  // settingText_ makes TextEdited ignore this change; otherwise text written from the model would
  // be parsed as if typed. setPlainText also drops the colouring, which is why callers colour the
  // text again or parse it, which does the same.
  settingText_ = true;
  meSql->setPlainText(SqlQ(session_->Text()));
  settingText_ = false;
  lastTextLength_ = size_t(meSql->toPlainText().size());
}

// Decides when typed text reaches the model. In manual mode it is handed to the session unparsed;
// otherwise it is parsed at once or after a pause, depending on how its length compares with the
// last one seen.
void TDlgSqlEditorForm::TextEdited() {
  if (settingText_) return;
  const std::size_t length = size_t(meSql->toPlainText().size());
  if (btManualMode->isChecked()) {
    // Not parsed, but what runs and what OK hands back.
    lastTextLength_ = length;
    session_->TakeUnparsedText(meSql->toPlainText().toStdString());
    UpdateMode();
    return;
  }
  if (ApplySqlTextAtOnce(length, lastTextLength_)) {
    lastTextLength_ = length;
    ApplyPendingText();
    return;
  }
  lastTextLength_ = length;
  // Starting a running timer begins its delay anew, so continuous typing leads to one parse after
  // the last key and not to one per key.
  tmRefresh.start();
}

void TDlgSqlEditorForm::ApplyPendingText() {
  // Must come first: ColourSqlText does nothing while this timer runs, so the text would stay
  // uncoloured after a direct call.
  tmRefresh.stop();
  session_->ApplyText(meSql->toPlainText().toStdString());
  ParseTextAfterApply();
}

// Parses the text the session already holds. ApplyPendingText, by contrast, hands over the
// editor's text; both then bring the pages in line below.
void TDlgSqlEditorForm::ParseText() {
  session_->ParseText();
  ParseTextAfterApply();
}

void TDlgSqlEditorForm::ParseTextAfterApply() {
  // The parse may have replaced tables and columns, so the old pointers are dropped before
  // anything is refreshed with them.
  CurrentTable = nullptr;
  CurrentColumn = nullptr;
  if (session_->ModelShown) {
    RebuildJoinButtons();
    RefreshLists();
    LayoutTables();
  } else {
    // A text the pages cannot show: they show nothing of the last model.
    for (const auto& table : session_->Builder().Tables)
      static_cast<TQbTable&>(*table).HideVisuals();
    for (QListWidget* list : {lbSelectedColumns, lbGroupCriteria, lbOrderCriteria}) list->clear();
  }
  // The new text may have a different number of filters and so need more or fewer WHERE tabs. This
  // has to come before a tab is chosen below.
  BuildTabs();
  ColourSqlText();
  UpdateMode();
  if (session_->Mode().mode == smVisual || session_->Mode().mode == smError) {
    // With no tables the FROM page opens, as a table has to be added there first. Otherwise the
    // tab of the first changed clause is shown, and SELECT when FirstChangedClause is negative.
    const auto& builder = session_->Builder();
    int tab = spSelect;
    if (builder.Tables.empty()) tab = spFrom;
    else if (builder.FirstChangedClause >= 0) tab = builder.FirstChangedClause;
    tcQuery->setCurrentIndex(tab);
    // Set directly as well, because the tab bar reports nothing when its index stays the same,
    // while UpdateMode may have switched to another page.
    nbQuery->setCurrentIndex(tabs_[size_t(tab)].page);
  }
  UpdateCommands();
}

// The way from the pages to the text: the session writes the changed model as SQL, then the editor
// and lists are brought in line. Join buttons and panel places are left alone, so callers that
// change joins redo those themselves.
void TDlgSqlEditorForm::ApplyModel() {
  ShowStatus({}, false);
  const std::string status = session_->ApplyModel();
  if (!status.empty()) ShowStatus(status, true);
  SetModelText();
  RefreshLists();
  ColourSqlText();
  UpdateCommands();
}

// The session restores its own earlier state; the editor and pages merely follow.
// ParseTextAfterApply is used instead of ParseText because no further parse is asked for here.
void TDlgSqlEditorForm::UndoEdit() {
  session_->Undo();
  SetModelText();
  ParseTextAfterApply();
}

void TDlgSqlEditorForm::RedoEdit() {
  session_->Redo();
  SetModelText();
  ParseTextAfterApply();
}

void TDlgSqlEditorForm::ColourSqlText() {
  // While typed text waits to be parsed, colouring is put off; the parse that follows colours the
  // text itself.
  if (!colours_.colouring || tmRefresh.isActive()) return;
  ++ColourPasses;
  const QString text = meSql->toPlainText();
  const std::string utf8 = text.toStdString();
  // Byte offsets of the scan to character positions of the editor.
  std::vector<int> position(utf8.size() + 1, 0);
  // Characters outside ASCII take several bytes in UTF-8, so scan offsets and editor positions
  // drift apart. For "é=1", bytes 0 and 1 map to position 0, byte 2 to 1 and byte 3 to 2; the
  // extra last entry, 4, maps to 3, the end of the text.
  for (int i = 0, byte = 0; i < text.size(); ++i) {
    const int bytes = QString(text[i]).toUtf8().size();
    for (int b = 0; b < bytes && byte + b < int(utf8.size()); ++b) position[size_t(byte + b)] = i;
    byte += bytes;
    position[std::min(size_t(byte), utf8.size())] = i + 1;
  }
  TSqlBuilder& builder = session_->Builder();
  // Changing formats can make the editor report a text change. The flag keeps TextEdited out until
  // the colouring is over, and both ways out of this method must clear it.
  settingText_ = true;
  QTextCursor all(meSql->document());
  all.select(QTextCursor::Document);
  all.setCharFormat(QTextCharFormat());
  int failing = -1;
  try {
    builder.CheckSqlText(utf8);
  } catch (const ECorvalenError& error) {
    // Other errors name the segment where the check stopped. Colouring then goes on, and that
    // segment is drawn in the failing style.
    failing = builder.ErrorSegment;
    if (failing < 0 || error.Number() == Msg::SqlUnterminatedString) {
      // The scan itself failed (an unterminated string, 2590): the text
      // stays as typed, uncoloured, and the user is told.
      settingText_ = false;
      ShowStatus(error.Message(), true);
      UnRaiseError(error);
      return;
    }
  }
  // Just the first character of each delimiter counts. If the builder has none set, a single quote
  // stands for constants and dates and a double quote for names.
  const TSqlDelimiters delimiters{
      builder.ConstDelimiter.empty() ? '\'' : builder.ConstDelimiter[0],
      builder.DateDelimiter.empty() ? '\'' : builder.DateDelimiter[0],
      builder.NameDelimiterOpen.empty() ? '"' : builder.NameDelimiterOpen[0]};
  for (const auto& segment : builder.ScannedSegments()) {
    // EndOffset is the last byte of the segment, not the one after it. "SELECT" at bytes 0 to 5 is
    // 6 bytes long, and its selection runs to position[6], which is why the map has one entry more
    // than the text has bytes.
    const int start = segment->StartOffset, end = segment->EndOffset;
    if (start < 0 || end >= int(utf8.size()) || end < start) continue;
    const std::string_view word(utf8.data() + start, size_t(end - start + 1));
    const TSegmentStyle style =
        SqlSegmentStyle(segment->Code, word, segment->Index == failing, delimiters, colours_);
    QTextCharFormat format;
    format.setForeground(ToQColor(style.colour));
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    QTextCursor cursor(meSql->document());
    cursor.setPosition(position[size_t(start)]);
    cursor.setPosition(position[size_t(end + 1)], QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
  }
  settingText_ = false;
}

// Brings page, status line, tab bar and OK button in line with the session's mode. A negative page
// means the mode has no page of its own and the shown one stays.
void TDlgSqlEditorForm::UpdateMode() {
  const TSqlModeLook look = session_->Mode();
  if (look.page >= 0) nbQuery->setCurrentIndex(look.page);
  if (look.statusError) ShowStatus(session_->ErrorText, true);
  else if (look.statusText) ShowStatus(MessageText(look.statusText), look.bold);
  else ShowStatus({}, false);
  tcQuery->setEnabled(look.tabsEnabled);
  btOk->setEnabled(look.okEnabled);
  UpdateCommands();  // the page may have changed; the tabs' looks too
}

void TDlgSqlEditorForm::UpdateTabLooks() {
  const TSqlBuilder& builder = session_->Builder();
  const TSqlEditMode mode = session_->Mode().mode;
  const bool tables = !builder.Tables.empty(), grouped = !builder.GroupFields.empty();
  for (int i = 0; i < tcQuery->count() && i < int(tabs_.size()); ++i) {
    // No tab is marked as current while the bar is disabled. Among the others, those without
    // meaning for the present query turn grey.
    const bool current = i == tcQuery->currentIndex() && tcQuery->isEnabled();
    const bool meaningful = SqlTabMeaningful(mode, tables, grouped, tabs_[size_t(i)].page);
    tcQuery->setTabTextColor(i, current      ? QColor(Qt::blue)
                                : meaningful ? palette().color(QPalette::WindowText)
                                             : QColor(Qt::gray));
  }
}

void TDlgSqlEditorForm::ShowStatus(const std::string& text, bool bold) {
  const TStatusPanels panels = SplitStatusText(text);
  for (QLabel* label : {laStatus1, laStatus2}) {
    QFont font = label->font();
    font.setBold(bold);
    label->setFont(font);
  }
  laStatus1->setText(SqlQ(panels.first));
  laStatus2->setText(SqlQ(panels.second));
}

bool TDlgSqlEditorForm::ShowCaptions() const {
  // A button that does not exist yet counts as switched off, so names are shown in that case.
  return btDisplayDescriptions && btDisplayDescriptions->isChecked();
}

bool TDlgSqlEditorForm::SortedLists() const {
  return btDisplaySorted && btDisplaySorted->isChecked();
}

void TDlgSqlEditorForm::PanelMoved() { pbFrom_->update(); }

namespace {

// Fills a list with names or captions, each entry holding its object's
// name; the highlighted name is kept, else the first entry is highlighted
// when `first`.
void FillNameList(QListWidget* list, const std::vector<TSqlListName>& names, bool captions,
                  bool sorted, bool first) {
  const QSignalBlocker blocker(list);
  // The name is copied before the list is cleared, since clearing deletes the current item.
  // Matching by name keeps the highlight even when sorting or captions move the entry to another
  // row.
  const QString current =
      list->currentItem() ? list->currentItem()->data(kFieldRole).toString() : QString();
  list->clear();
  for (const TSqlListEntry& entry : SqlDisplayList(names, captions, sorted)) {
    auto* item = new QListWidgetItem(SqlQ(entry.text), list);
    item->setData(kFieldRole, SqlQ(names[size_t(entry.index)].name));
    if (!current.isEmpty() && item->data(kFieldRole).toString() == current)
      list->setCurrentItem(item);
  }
  if (!list->currentItem() && first && list->count() > 0) list->setCurrentRow(0);
}

}  // namespace

// Refills both lists of database tables from the builder's names. Without a database, or for a
// table it does not know, the caption stays empty.
void TDlgSqlEditorForm::RefreshTableLists() {
  TSqlBuilder& builder = session_->Builder();
  TMetaDatabase* db = session_->WorkingView().Database;
  std::vector<TSqlListName> names;
  for (const std::string& name : builder.TableNames) {
    const TMetaDataset* table = db ? db->FindDataset(name) : nullptr;
    names.push_back({name, table ? table->Identifier(true) : std::string()});
  }
  FillNameList(lbFromMetaTables, names, ShowCaptions(), SortedLists(), false);
  // The last argument is worked out before the refill: on the first fill the list is still empty
  // and nothing gets highlighted. On later fills the first table is highlighted if the earlier one
  // is gone.
  FillNameList(lbNonVisualTables, names, ShowCaptions(), SortedLists(),
               lbNonVisualTables->count() > 0);
  // Has to follow the refill, because the columns shown are those of the table now highlighted.
  // With none highlighted, the column list ends up empty.
  RefreshNonVisualFields();
  for (const auto& table : builder.Tables) static_cast<TQbTable&>(*table).RefreshVisuals();
}

void TDlgSqlEditorForm::RefreshNonVisualFields() {
  std::vector<TSqlListName> names;
  TMetaDatabase* db = session_->WorkingView().Database;
  const QListWidgetItem* item = lbNonVisualTables->currentItem();
  if (TMetaDataset* table =
          db && item ? db->FindDataset(item->data(kFieldRole).toString().toStdString()) : nullptr)
    for (int i = 0; i < table->FieldCount(); ++i)
      names.push_back({table->GetFields(i)->Name, table->GetFields(i)->Identifier(true)});
  FillNameList(lbNonVisualFields, names, ShowCaptions(), SortedLists(), false);
}

void TDlgSqlEditorForm::RefreshLists() {
  TSqlBuilder& builder = session_->Builder();
  // The table names are filled in once, on the first refresh that has some; later changes of
  // captions or sorting need RefreshTableLists itself.
  if (lbFromMetaTables->count() == 0 && !builder.TableNames.empty()) RefreshTableLists();
  for (const auto& table : builder.Tables) static_cast<TQbTable&>(*table).RefreshVisuals();
  const QSignalBlocker blocker(lbSelectedColumns);
  const int selectRow = lbSelectedColumns->currentRow();
  lbSelectedColumns->clear();
  for (const auto& entry : builder.SelectFields) {
    auto* item = new QListWidgetItem(ColumnEntryText(*entry.Field), lbSelectedColumns);
    item->setData(kAliasRole, SqlQ(entry.Field->Alias));
  }
  // The highlighted row is restored by position, so after a removal it falls on the entry that
  // moved up. If the list is now too short, the row is not restored.
  if (selectRow < lbSelectedColumns->count()) lbSelectedColumns->setCurrentRow(selectRow);
  lbGroupCriteria->clear();
  for (const TQField* field : builder.GroupFields) lbGroupCriteria->addItem(ColumnCaption(*field));
  RefreshOrderLists();
  RefreshHavingList();
  pbFrom_->update();
}

void TDlgSqlEditorForm::RefreshOrderLists() {
  TSqlBuilder& builder = session_->Builder();
  const int orderRow = lbOrderCriteria->currentRow();
  lbOrderCriteria->clear();
  for (const auto& entry : builder.OrderFields) {
    // "D" marks a descending criterion; whatever else the entry holds is shown as ascending.
    auto* item = new QListWidgetItem(
        QString(entry.Text == "D" ? "▼  " : "▲  ") + ColumnEntryText(*entry.Field),
        lbOrderCriteria);
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(entry.Field));
  }
  if (orderRow < lbOrderCriteria->count()) lbOrderCriteria->setCurrentRow(orderRow);
  lbOrderSelectedFields->clear();
  for (const auto& entry : builder.SelectFields) {
    // Columns of a type that cannot be sorted are left out, so the rows of this list need not
    // match the indexes of SelectFields. The pointer in each entry is what identifies the column.
    if (!OrderableType(entry.Field->DataType)) continue;
    auto* item = new QListWidgetItem(ColumnEntryText(*entry.Field), lbOrderSelectedFields);
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(entry.Field));
    item->setData(kAliasRole, SqlQ(entry.Field->Alias));
    if (entry.Field == CurrentColumn) item->setSelected(true);
  }
}

void TDlgSqlEditorForm::RefreshHavingList() {
  TSqlBuilder& builder = session_->Builder();
  lbHaving->clear();
  const TQFilter* having = builder.HavingFilter.get();
  for (const auto& entry : builder.SelectFields) {
    const TQField* field = entry.Field;
    // Depends on the order of the enum: aggregates placed after agSum are left out, apart from
    // agOfExpression. A new value added to the enum falls in or out of this list according to its
    // place.
    if (field->Aggregate > agSum && field->Aggregate != agOfExpression) continue;
    if (field->Aggregate == agNone) continue;
    QString text = ColumnEntryText(*field);
    if (const TQRestriction* r = having ? field->FindRestriction(*having) : nullptr)
      text += "    " + SqlQ(static_cast<const TQbRestriction*>(r)->MakeConditionText());
    auto* item = new QListWidgetItem(text, lbHaving);
    item->setData(Qt::UserRole, QVariant::fromValue<void*>(entry.Field));
    if (field == CurrentColumn) item->setSelected(true);
  }
}

// Works in three rounds: the old buttons go, both sides of each join get a button, and the "+"
// comes last. The order matters because AddButton places by count and sizes the panel when it adds
// the "+".
void TDlgSqlEditorForm::RebuildJoinButtons() {
  TSqlBuilder& builder = session_->Builder();
  for (const auto& table : builder.Tables)
    if (auto* from = static_cast<TFromPart*>(static_cast<TQbTable&>(*table).FromPart.get()))
      from->ClearButtons();
  for (const auto& join : builder.Joins)
    for (TQTable* side : {join->Left, join->Right})
      if (auto* from = static_cast<TFromPart*>(static_cast<TQbTable*>(side)->FromPart.get()))
        from->AddButton(static_cast<TQbJoin*>(join.get()));
  for (const auto& table : builder.Tables)
    if (auto* from = static_cast<TFromPart*>(static_cast<TQbTable&>(*table).FromPart.get()))
      from->AddButton(nullptr);
  pbFrom_->update();
}

void TDlgSqlEditorForm::LayoutTables() {
  TSqlBuilder& builder = session_->Builder();
  const int n = int(builder.Tables.size());
  const TStackedLayout stacked = LayoutStackedPanels(n);
  for (int i = 0; i < n; ++i) {
    auto& table = static_cast<TQbTable&>(*builder.Tables[size_t(i)]);
    for (auto* part : {table.SelectPart.get(), table.WherePart.get()}) {
      if (!part) continue;
      static_cast<TPanelPart*>(part)->Frame->move(stacked.panels[size_t(i)].x,
                                                  stacked.panels[size_t(i)].y);
      // Each frame is put below those handled before it, so earlier tables end up above later ones
      // where the stacked panels overlap.
      static_cast<TPanelPart*>(part)->Frame->lower();
    }
  }
  sbSelect_->resize(stacked.selectHorizontalRange, stacked.verticalRange);
  sbWhere_->resize(stacked.whereHorizontalRange, stacked.verticalRange);
  // The FROM grid: each panel with the tables at the other end of its joins.
  std::vector<TFromPanel> grid(static_cast<std::size_t>(n));
  auto indexOf = [&](const TQTable* t) {
    for (int i = 0; i < n; ++i)
      if (builder.Tables[size_t(i)].get() == t) return i;
    return -1;
  };
  // Joins are entered at both ends. With A joined to B and B to C, the lists become A: 1, B: 0 and
  // 2, C: 1, so B gets the width for two join buttons.
  for (const auto& join : builder.Joins) {
    const int a = indexOf(join->Left), b = indexOf(join->Right);
    if (a < 0 || b < 0) continue;
    grid[size_t(a)].joined.push_back(b);
    grid[size_t(b)].joined.push_back(a);
  }
  for (auto& panel : grid) panel.width = FromPanelWidth(int(panel.joined.size()));
  // The parent is the scroll area's viewport, so the panels are arranged for the visible width,
  // yet for no less than 350 pixels.
  const int pageWidth =
      std::max(pbFrom_->parentWidget() ? pbFrom_->parentWidget()->width() : 0, 350);
  try {
    const TFromExtents extents = ArrangeFromPanels(grid, pageWidth);
    // The surface also reaches past the right-most panel: the grid's right
    // extent only grows for a panel starting beyond it.
    int right = extents.horizontalRange;
    for (int i = 0; i < n; ++i) {
      auto& table = static_cast<TQbTable&>(*builder.Tables[size_t(i)]);
      if (auto* from = static_cast<TFromPart*>(table.FromPart.get())) {
        from->Frame->move(grid[size_t(i)].at.x, grid[size_t(i)].at.y);
        // Leaves 50 pixels free beyond the panel. One at 400 with a width of 180 makes the surface
        // at least 630 wide.
        right = std::max(right, grid[size_t(i)].at.x + grid[size_t(i)].width + 50);
      }
    }
    pbFrom_->resize(std::max(right, 400), std::max(extents.verticalRange, 200));
  } catch (const ECorvalenError& error) {
    ShowStatus(error.Message(), true);
  }
  pbFrom_->update();
}

void TDlgSqlEditorForm::SelectTable(TQbTable* table) {
  TQbTable* old = CurrentTable;
  // Set before the refreshes because the panels compare themselves with CurrentTable: the old
  // table loses its highlight and the new one gains it.
  CurrentTable = table;
  CurrentColumn = nullptr;
  if (old) old->RefreshVisuals();
  if (table) table->RefreshVisuals();
  UpdateCommands();
}

// The current table follows the column, and a null column clears both. The old table is refreshed
// separately only if it differs, which saves filling its lists twice.
void TDlgSqlEditorForm::SelectColumn(TQField* column) {
  TQbTable* old = CurrentTable;
  CurrentColumn = column;
  CurrentTable = column ? static_cast<TQbTable*>(column->Table) : nullptr;
  if (old && old != CurrentTable) old->RefreshVisuals();
  if (CurrentTable) CurrentTable->RefreshVisuals();
  UpdateCommands();
}

// Collects what decides whether a command can be used, without changing anything. Rows of -1 mean
// no current entry, and the column's details keep their defaults when no column is current.
TSqlCommandState TDlgSqlEditorForm::CommandState() const {
  const TSqlBuilder& builder = session_->Builder();
  TSqlCommandState s;
  s.page = nbQuery->currentIndex();
  s.hasTables = !builder.Tables.empty();
  s.currentTable = CurrentTable != nullptr;
  s.currentTableNamed = CurrentTable && !CurrentTable->Hidden();
  s.currentColumn = CurrentColumn != nullptr;
  if (CurrentColumn) {
    s.currentColumnSelected = CurrentColumn->Selected;
    s.currentColumnType = CurrentColumn->DataType;
    s.currentColumnOrder = CurrentColumn->OrderDirection();
  }
  s.filterCount = int(builder.Filters.size());
  s.canUndo = builder.CanUndo();
  s.canRedo = builder.CanRedo();
  s.selectIndex = lbSelectedColumns->currentRow();
  s.selectCount = lbSelectedColumns->count();
  s.orderIndex = lbOrderCriteria->currentRow();
  s.orderCount = lbOrderCriteria->count();
  s.fromTableHighlighted = lbFromMetaTables->currentItem() != nullptr;
  return s;
}

void TDlgSqlEditorForm::UpdateCommands() {
  const TSqlCommandState s = CommandState();
  const std::pair<QToolButton*, TSqlCommand> commands[] = {
      {btClearQuery, scClearQuery},
      {btLoadFromFile, scLoadFromFile},
      {btSaveToFile, scSaveToFile},
      {btUndo, scUndo},
      {btRedo, scRedo},
      {btArrangeTables, scArrangeTables},
      {btDisplayNames, scDisplayNames},
      {btDisplayDescriptions, scDisplayDescriptions},
      {btDisplaySorted, scDisplaySorted},
      {btManualMode, scManualMode},
      {btSelectField, scSelectField},
      {btSelectAll, scSelectAll},
      {btSelectCount, scSelectCount},
      {btSelectSum, scSelectSum},
      {btSelectAvg, scSelectAvg},
      {btSelectMin, scSelectMin},
      {btSelectMax, scSelectMax},
      {btUnselectField, scUnselectField},
      {btUnselectAll, scUnselectAll},
      {btAddTable, scAddTable},
      {btDeleteTable, scDeleteTable},
      {btAddFilter, scAddFilter},
      {btDeleteFilter, scDeleteFilter},
      {btOrderAsc, scOrderAsc},
      {btOrderDesc, scOrderDesc},
      {btUnOrder, scUnOrder},
      {btRunQuery, scRunQuery},
      {btSelectMoveUp, scSelectMoveUp},
      {btSelectMoveDown, scSelectMoveDown},
      {btOrderMoveUp, scOrderMoveUp},
      {btOrderMoveDown, scOrderMoveDown}};
  UpdateTabLooks();
  for (const auto& [button, command] : commands) {
    const TCommandLook look = SqlCommandLook(command, s);
    // Buttons on the toolbar are shown and hidden through their action. The move buttons stand on
    // the pages, are not in toolActions_ and are switched directly.
    const auto onBar = toolActions_.find(button);
    if (onBar != toolActions_.end()) onBar->second->setVisible(look.visible);
    else button->setVisible(look.visible);
    button->setEnabled(look.enabled);
  }
}

// --- Tables and joins ---------------------------------------------------------------

void TDlgSqlEditorForm::AddTable(const std::string& name) {
  TQbTable& table = session_->AddTable(name);
  CurrentTable = &table;
  SetModelText();
  RebuildJoinButtons();
  RefreshLists();
  LayoutTables();
  BuildTabs();
  ColourSqlText();
  UpdateMode();
  UpdateCommands();
}

// Gives the columns highlighted on the current table's SELECT panel. If there are none, the
// current column stands in, and without that the result is empty.
std::vector<TQField*> TDlgSqlEditorForm::HighlightedColumns() const {
  std::vector<TQField*> columns;
  auto* part = CurrentTable ? static_cast<TColumnsPart*>(CurrentTable->SelectPart.get()) : nullptr;
  if (part)
    for (int row = 0; row < part->List->count(); ++row)
      if (part->List->item(row)->isSelected()) columns.push_back(EntryField(part->List->item(row)));
  if (columns.empty() && CurrentColumn) columns.push_back(CurrentColumn);
  return columns;
}

void TDlgSqlEditorForm::Aggregate(TSqlAggregate aggregate) {
  if (!CurrentTable || CurrentTable->Hidden()) return;
  std::vector<TQbField*> columns;
  for (TQField* column : HighlightedColumns()) columns.push_back(static_cast<TQbField*>(column));
  if (session_->AddAggregate(columns, aggregate)) {
    SetModelText();
    RefreshLists();
    ColourSqlText();
    UpdateCommands();
  }
}

// Repaints the headers on each move, so the mark leaves a panel once the pointer does. The table
// the drag started from is not marked, as a drop on it does nothing.
void TDlgSqlEditorForm::DragJoinOver(TQbTable& from, QPoint global) {
  for (const auto& table : session_->Builder().Tables) {
    auto* part = static_cast<TFromPart*>(static_cast<TQbTable&>(*table).FromPart.get());
    if (!part) continue;
    const bool under = !global.isNull() && table.get() != &from &&
                       part->Frame->rect().contains(part->Frame->mapFromGlobal(global));
    SetHeaderLook(part->Header, CurrentTable == table.get(), under);
  }
}

void TDlgSqlEditorForm::DropJoinAt(TQbTable& from, QPoint global) {
  for (const auto& table : session_->Builder().Tables) {
    auto* part = static_cast<TFromPart*>(static_cast<TQbTable&>(*table).FromPart.get());
    if (!part || table.get() == &from) continue;
    if (part->Frame->rect().contains(part->Frame->mapFromGlobal(global))) {
      DropJoin(from, static_cast<TQbTable&>(*table));
      return;
    }
  }
}

void TDlgSqlEditorForm::DropJoin(TQbTable& from, TQbTable& to) {
  if (&from == &to) return;
  // The query as it stood: Cancel, or a join left without pairs, goes back
  // to it (the new join replaced any earlier one between the two tables).
  beforeDrop_ = session_->Query().Sql();
  dropPending_ = true;
  editedJoinButton = static_cast<TQbJoin*>(session_->Builder().NewJoin(&from, &to));
  RebuildJoinButtons();
  tmJoinEdit.start();
}

void TDlgSqlEditorForm::EditJoin() {
  tmJoinEdit.stop();
  // The pending values are taken over and cleared first, so that neither an error nor a later
  // start of the timer can work with the old join or drop again.
  TQbJoin* join = editedJoinButton;
  editedJoinButton = nullptr;
  const bool dropped = dropPending_;
  dropPending_ = false;
  if (!join) return;
  int result = jeCancel;
  try {
    if (join->Left == join->Right) join->MakeMetaJoin();  // 220 where self-joins are refused
    result = JoinEditor(*join);
  } catch (const ECorvalenError& error) {
    UnRaiseError(error);
    result = jeCancel;
  }
  // A drop that was cancelled, or confirmed without a single pair of columns, is undone by parsing
  // the text saved beforehand. join must not be used after that, as the parse may have replaced
  // it.
  if (dropped && (result == jeCancel || (result == jeOk && join->ItemCount() == 0))) {
    session_->Query().SetSql(beforeDrop_);
    SetModelText();
    ParseText();
    return;
  }
  if (result == jeCancel) return;
  if (result == jeDelete) session_->Builder().FreeJoin(join);
  ApplyModel();
  // The buttons still hold the joins as they were, a deleted one included, so they are rebuilt
  // after the model has been applied. The panels' widths follow the number of joins, hence the new
  // layout.
  RebuildJoinButtons();
  LayoutTables();
}

int TDlgSqlEditorForm::DefaultJoinEditor(TQbJoin& join) {
  QDialog dialog(this);
  dialog.setWindowTitle(SqlQ(join.Left->Name + " - " + join.Right->Name));
  auto* layout = new QVBoxLayout(&dialog);
  auto* left = new QComboBox(&dialog);
  auto* right = new QComboBox(&dialog);
  for (const auto& f : join.Left->Fields) left->addItem(SqlQ(f->Name));
  for (const auto& f : join.Right->Fields) right->addItem(SqlQ(f->Name));
  auto* row = new QHBoxLayout;
  row->addWidget(left);
  row->addWidget(new QLabel("=", &dialog));
  row->addWidget(right);
  layout->addLayout(row);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return jeCancel;
  // The boxes were filled in the order of the tables' columns, so their indexes select the
  // columns. Whatever pairs the join had are replaced by this single equality, and this dialog has
  // no way to return jeDelete.
  join.ClearItems();
  join.AddItem(join.Left->GetField(left->currentIndex()), joEqual,
               join.Right->GetField(right->currentIndex()));
  return jeOk;
}

// --- Runs and closing ------------------------------------------------------------------

bool TDlgSqlEditorForm::RunQuery(bool validate) {
  bool accepted = false;
  try {
    const TSqlRunResult rows = session_->Run();
    accepted = ShowRows(rows, validate);
    if (!accepted) session_->Query().Opened = false;
    UpdateMode();
  } catch (const ECorvalenError& error) {
    UpdateMode();
    UnRaiseError(error);
  }
  return accepted;
}

bool TDlgSqlEditorForm::DefaultShowRows(const TSqlRunResult& rows, bool validate) {
  QDialog dialog(this);
  auto* layout = new QVBoxLayout(&dialog);
  auto* table = new QTableWidget(int(rows.rows.size()), int(rows.columns.size()), &dialog);
  for (int c = 0; c < int(rows.columns.size()); ++c)
    table->setHorizontalHeaderItem(c, new QTableWidgetItem(SqlQ(rows.columns[size_t(c)])));
  for (int r = 0; r < int(rows.rows.size()); ++r)
    for (int c = 0; c < int(rows.rows[size_t(r)].size()); ++c)
      table->setItem(r, c, new QTableWidgetItem(SqlQ(rows.rows[size_t(r)][size_t(c)])));
  layout->addWidget(table);
  auto* box = new QDialogButtonBox(
      validate ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Close,
      &dialog);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.resize(700, 400);
  // Rows that were just looked at never count as confirmed; that takes validate and the OK button.
  return dialog.exec() == QDialog::Accepted && validate;
}

// True means result_ is ready and the caller should accept the dialog. False leaves the window
// open, except for an unchanged text, where it has already been closed by reject.
bool TDlgSqlEditorForm::TryAccept() {
  if (tmRefresh.isActive()) ApplyPendingText();
  if (!session_->TextChanged()) {
    closing_ = true;
    reject();  // nothing changed: the caller gets nothing
    return false;
  }
  // A changed query must have been run with its rows confirmed. If the user declines the run, or
  // it fails, the window stays open with the text untouched.
  if (!session_->Query().Opened) {
    if (!MsgConfirmation(Msg::SqlRunToValidate)) return false;
    if (!RunQuery(true)) return false;
  }
  result_ = session_->TakeView();
  closing_ = true;
  return true;
}

// If the user wants to save, the same checks as for OK apply, so the window can stay open
// afterwards. Otherwise it closes and the changes are dropped.
void TDlgSqlEditorForm::AskAndClose() {
  if (MsgConfirmation(Msg::SaveSqlQuery)) {
    if (TryAccept()) accept();
    return;
  }
  closing_ = true;
  reject();
}

bool TDlgSqlEditorForm::event(QEvent* event) {
  // The flag belongs to the environment, so it is set only if there is one. The event still goes
  // on to QDialog.
  if (event->type() == QEvent::EnterWhatsThisMode && Process().Env)
    Environment().WhatIsThisMode = true;
  return QDialog::event(event);
}

void TDlgSqlEditorForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close is refused first, because AskAndClose ends the dialog itself through accept or
  // reject if the user agrees.
  event->ignore();
  AskAndClose();
}

void TDlgSqlEditorForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The new size brings another resize event, and the splitter is divided in that one.
  // SqlEditorHeight must return its own results unchanged, or the two would call each other
  // without end.
  if (SqlEditorHeight(height()) != height()) return resize(width(), SqlEditorHeight(height()));
  const int total = splitter_->height() - splitter_->handleWidth();
  // The query part gets its wanted height as far as there is room. With 500 pixels in total and
  // 600 wanted, it takes 500 and the text part gets 0.
  const int query = std::min(SqlQueryPanelHeight(height()), total);
  splitter_->setSizes({query, std::max(0, total - query)});
}

void TDlgSqlEditorForm::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject at once on Escape and lose the changes, so the user is asked first. With
  // the focus on Cancel the key goes to QDialog, as cancelling is then plainly meant.
  if (event->key() == Qt::Key_Escape && !btCancel->hasFocus()) {
    AskAndClose();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TDlgSqlEditorForm::eventFilter(QObject* watched, QEvent* event) {
  // Return in the alias edit applies the alias, Escape leaves it; neither
  // reaches the window's default button.
  if (watched == eFieldExeName && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      CommitEdits();
      return true;
    }
    if (key == Qt::Key_Escape) {
      eFieldExeName->hide();
      return true;
    }
  }
  // A release past the column's text opens its alias for editing.
  if (watched == lbSelectedColumns->viewport() && event->type() == QEvent::MouseButtonRelease) {
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // A click below the last entry has no index and gives row -1, which opens nothing. The event
    // is passed on in either case, so the list handles the click as usual.
    const int row = lbSelectedColumns->indexAt(at).row();
    if (at.x() > 150 && row >= 0) {
      CommitEdits();
      lbSelectedColumns->setCurrentRow(row);
      EditAlias(row);
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Returns null if the user cancelled or changed nothing. Otherwise the caller owns the view, which
// has to be taken from the form before the form is destroyed on return.
TMetaView* EditSqlQuery(TMetaView& view, bool local, QWidget* parent) {
  TDlgSqlEditorForm form(view, local, parent);
  if (form.exec() != QDialog::Accepted) return nullptr;
  return form.TakeView();
}

// Lets edit work on the engine's present query and writes the result back; true means the query
// was changed. The editor comes in as a function, so this part does not depend on the window. A
// database that is not a TDictEngineDatabase gives false without calling edit.
bool EditEngineSqlQuery(TDataEngine& engine, const std::function<TMetaView*(TMetaView&)>& edit) {
  auto* adapter = dynamic_cast<TDictEngineDatabase*>(engine.Database);
  if (!adapter) return false;
  TEngineMetaDataset* current = engine.UpdateTempMetaViewFromDesignSql(false);
  auto* currentDict = dynamic_cast<TDictEngineDataset*>(current);
  TMetaView* view = currentDict ? dynamic_cast<TMetaView*>(&currentDict->MetaDataset()) : nullptr;
  // Without a query yet the editor starts on an empty view of the database.
  std::unique_ptr<TMetaView, void (*)(TMetaView*)> blank(nullptr,
                                                         [](TMetaView* v) { v->Delete(); });
  if (!view) {
    blank.reset(new TMetaView("", adapter->MetaDatabase().Views));
    view = blank.get();
  }
  TMetaView* edited = edit(*view);
  // view may point to the blank one, so it must not be used from here on; edited is the separate
  // view that edit returned.
  blank.reset();
  if (!edited) {
    // After a cancel the engine may hold no dataset at all; the query it had at the start is then
    // set again, if there was one.
    if (engine.GDatasetCount() == 0 && current) engine.ChangeSqlQuery(*current);
    return false;
  }
  // The lines are copied into the engine before the edited view is freed, and the engine then
  // builds its view from those lines.
  engine.SqlLines.assign(edited->Sql.begin(), edited->Sql.end());
  edited->Delete();
  if (TEngineMetaDataset* temp = engine.UpdateTempMetaViewFromDesignSql(true))
    engine.ChangeSqlQuery(*temp);
  return true;
}

bool EditReportSqlQuery(TDataEngine& engine, QWidget* parent) {
  // Reports with another kind of data source have no SQL text to edit, so reaching this point with
  // one is treated as an internal error.
  if (engine.DataSourceType != dsSql) RaiseError(Msg::InternalError, "TMainForm.EditReport");
  return EditEngineSqlQuery(engine,
                            [parent](TMetaView& view) { return EditSqlQuery(view, true, parent); });
}

}  // namespace qy
