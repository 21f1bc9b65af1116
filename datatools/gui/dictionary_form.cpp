/*
 * Edits the dictionary repository in a dialog made of an object tree and a property area for the
 * current object. Showing the form starts a timer whose Start() loads the database, installs the
 * tree hooks and builds the tree; SelectionChanged() then commits the object being left and
 * DisplayProps() shows the new one. Most edits are written to the object at once, but the name and
 * the comment wait for Commit(). The flags displaying_, selectionHandler_ and moving_ keep the
 * form's own changes from being taken for the user's. Tree nodes and object pointers must be
 * dropped before the repository closes.
 */
#include "datatools/gui/dictionary_form.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>

#include "datatools/gui/dataset_dialogs.h"
#include "datatools/gui/join_edit_form.h"
#include "datatools/gui/param_edit_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "env/environment.h"
#include "env/gui/what_is_this.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/collated_items.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "platform/ui_service.h"
#include "viewer/gui/format_test_form.h"

namespace qy {

using namespace dicted;

namespace {

// The two conversions go through UTF-8 in both directions, so accented names come back unchanged
// and can be compared with the names stored in the dictionary.
QString DicQ(const std::string& text) { return QString::fromStdString(text); }
std::string DicS(const QString& text) { return text.toStdString(); }

constexpr int kObjectRole = Qt::UserRole;

QLabel* PageLabel(QWidget* parent, int text) {
  auto* label = new QLabel(parent);
  SetTextNumber(label, text);
  return label;
}

QToolButton* ToolButton(QWidget* parent, QHBoxLayout* row, const char* name, int text) {
  auto* button = Named<QToolButton>(parent, name, text);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  row->addWidget(button);
  return button;
}

// An invalid variant, such as the current data of an empty combo, converts to 0 and so to a null
// object. Callers therefore treat "no item" and the "none" entry alike. The pointer comes back as
// a TMetaObject and has to be cast down from there.
TMetaObject* ItemObject(const QVariant& data) {
  return reinterpret_cast<TMetaObject*>(data.value<quintptr>());
}

// The parameter type matters: a derived pointer is converted to TMetaObject* before it becomes a
// number, so ItemObject() rebuilds exactly the same base pointer.
QVariant ObjectData(const TMetaObject* object) {
  return QVariant::fromValue(reinterpret_cast<quintptr>(object));
}

// Fills a combo with "[Néant]" then (text, object) items and selects `selected`.
void FillChoices(QComboBox* combo, const std::vector<std::pair<std::string, TMetaObject*>>& items,
                 const TMetaObject* selected) {
  // Entry 0 is the "none" choice with a null object. A `selected` that is null or not among the
  // items leaves the combo there; if the third item matches, `at` becomes 3.
  combo->clear();
  combo->addItem(DicQ(LangStr(Msg::NoneItem)), ObjectData(nullptr));
  int at = 0;
  for (const auto& [text, object] : items) {
    combo->addItem(DicQ(text), ObjectData(object));
    // The second test keeps an item whose object is null from matching a null selection, which
    // would otherwise move the combo away from "none".
    if (object == selected && selected) at = combo->count() - 1;
  }
  combo->setCurrentIndex(at);
}

std::vector<TMetaObject*> SelectedObjects(const QListWidget* list) {
  std::vector<TMetaObject*> objects;
  for (const QListWidgetItem* item : list->selectedItems())
    objects.push_back(ItemObject(item->data(kObjectRole)));
  return objects;
}

}  // namespace

// ----- Hide list

TDlgDictionaryHideForm::TDlgDictionaryHideForm(QWidget* parent) : QDialog(parent) {
  setObjectName("DlgDictionaryHideForm");
  auto* layout = new QVBoxLayout(this);
  lbObjects = Named<QListWidget>(this, "lbObjects");
  lbObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(lbObjects);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  row->addStretch();
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  row->addWidget(btOk);
  row->addWidget(btCancel);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Double-clicking accepts the whole current selection, as OK does; Selected() reads the list
  // after the dialog has closed.
  connect(lbObjects, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  TranslateForm(this);
  resize(260, 320);
}

void TDlgDictionaryHideForm::AddObject(const std::string& name, TMetaObject* object) {
  auto* item = new QListWidgetItem(DicQ(name), lbObjects);
  item->setData(kObjectRole, ObjectData(object));
}

std::vector<TMetaObject*> TDlgDictionaryHideForm::Selected() const {
  return SelectedObjects(lbObjects);
}

// ----- Ancestor dialog

TDlgDictionaryInheritanceForm::TDlgDictionaryInheritanceForm(const TRepository& repository,
                                                             const std::string& editedName,
                                                             const std::string& ancestorName,
                                                             QWidget* parent)
    : QDialog(parent) {
  setObjectName("DlgDictionaryInheritanceForm");
  SetTextNumber(this, Msg::AncestorDialogCaption);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  eGlobalDic = Named<QLineEdit>(this, "eGlobalDic");
  // Shown for information and disabled; Chosen() does not read it.
  eGlobalDic->setText("_Global");
  eGlobalDic->setEnabled(false);
  form->addRow(PageLabel(this, Msg::AncestorGlobalLabel), eGlobalDic);
  cbAncestorDic = Named<QComboBox>(this, "cbAncestorDic");
  form->addRow(PageLabel(this, Msg::AncestorLabel), cbAncestorDic);
  for (const std::string& name : AncestorChoices(repository, editedName, LangStr(Msg::NoneItem)))
    cbAncestorDic->addItem(DicQ(name));
  // Entry 0 stands for no ancestor, here and in Chosen(), so the search starts at 1. It uses the
  // same AncestorChanged() test as CommandInheritance(), so accepting the preselected entry counts
  // as no change.
  cbAncestorDic->setCurrentIndex(0);
  for (int i = 1; i < cbAncestorDic->count(); ++i)
    if (!AncestorChanged(ancestorName, DicS(cbAncestorDic->itemText(i))))
      cbAncestorDic->setCurrentIndex(i);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  row->addStretch();
  btOk = Named<QPushButton>(this, "btOk", Msg::OkButton);
  btOk->setDefault(true);
  btCancel = Named<QPushButton>(this, "btCancel", Msg::CancelButton);
  row->addWidget(btOk);
  row->addWidget(btCancel);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  TranslateForm(this);
  InstallContextHelp(this, Msg::AncestorDialogCaption);
}

// An empty string means no ancestor; it is returned for entry 0 and also when the combo has no
// current entry (index -1).
std::string TDlgDictionaryInheritanceForm::Chosen() const {
  return cbAncestorDic->currentIndex() <= 0 ? std::string() : DicS(cbAncestorDic->currentText());
}

// ----- The editor: building

TDlgDictionaryForm::TDlgDictionaryForm(TRepository& repository, QWidget* parent)
    : QDialog(parent), repository_(repository) {
  setObjectName("DlgDictionaryForm");
  SetTextNumber(this, Msg::DictionaryGlobalCaption);
  InstallContextHelp(this, Msg::DictionaryGlobalCaption);
  // The scope must know its repository before the tree is constructed on it below.
  scope_.Repository = &repository_;
  // A join is edited in the join editor; tests put their own in its place.
  JoinEditor = [this](TMetaJoin& join) { return EditJoin(join, this); };
  // Held as a replaceable function, like JoinEditor. A view without a parent database has no
  // connection to read from, and nothing is shown.
  ShowViewRows = [this](TMetaView& view) {
    if (TMetaDatabase* database = view.FindParentDatabase()) DisplayViewRows(*database, view, this);
  };
  tree_ = std::make_unique<TDictionaryTree>(scope_);
  browsing_ = repository_.Env.ModuleType() == kBrowsingModuleType;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  pnToolBar = Named<QWidget>(this, "pnToolBar");
  BuildToolBar(pnToolBar);
  // Stays hidden until Start() has built the tree, so no toolbar command can be clicked on a
  // repository that is not yet displayed.
  pnToolBar->hide();
  layout->addWidget(pnToolBar);
  auto* splitter = new QSplitter(this);
  layout->addWidget(splitter, 1);
  tvDic = Named<QTreeWidget>(splitter, "tvDic");
  tvDic->setHeaderHidden(true);
  tvDic->setIndentation(19);
  tvDic->setContextMenuPolicy(Qt::CustomContextMenu);
  // Lets eventFilter() turn F3, Insert and Delete pressed in the tree into toolbar commands.
  tvDic->installEventFilter(this);
  auto* scroll = new QScrollArea(splitter);
  scroll->setWidgetResizable(true);
  pnProps = Named<QWidget>(scroll, "pnProps");
  scroll->setWidget(pnProps);
  auto* props = new QVBoxLayout(pnProps);
  BuildHeader(pnProps);
  props->addWidget(pnPropHeader);
  nbPropBody = Named<QStackedWidget>(pnProps, "nbPropBody");
  // Page 0 is the empty default. DisplayProps() finds the others by object name, starting at 1, so
  // a page's name must agree with what BodyPageName() returns while the order of pages 1 and up is
  // free.
  nbPropBody->addWidget(Named<QWidget>(nbPropBody, "Défaut"));
  nbPropBody->addWidget(BuildFieldPage());
  nbPropBody->addWidget(BuildViewPage());
  nbPropBody->addWidget(BuildTablePage());
  nbPropBody->addWidget(BuildDatabasePage());
  nbPropBody->addWidget(BuildParameterPage());
  props->addWidget(nbPropBody, 1);
  auto* footer = Named<QWidget>(pnProps, "pnPropFooter");
  auto* footerLayout = new QVBoxLayout(footer);
  footerLayout->setContentsMargins(0, 0, 0, 0);
  footerLayout->addStretch();  // room the memo cannot take stays above its label
  footerLayout->addWidget(PageLabel(footer, Msg::DicCommentLabel));
  meComment = Named<QPlainTextEdit>(footer, "meComment");
  // As tall as the footer's room allows, at most 150 design units.
  meComment->setMaximumHeight(CommentHeight(QWIDGETSIZE_MAX));
  footerLayout->addWidget(meComment);
  props->addWidget(footer);
  splitter->setSizes({300, 520});
  auto* status = new QHBoxLayout;
  layout->addLayout(status);
  const int widths[3] = {245, 100, 100};
  for (int i = 0; i < 3; ++i) {
    sbPanels[i] = new QLabel(this);
    sbPanels[i]->setObjectName(QString("sbPanel%1").arg(i + 1));
    sbPanels[i]->setAlignment(Qt::AlignCenter);
    sbPanels[i]->setFrameShape(QFrame::StyledPanel);
    sbPanels[i]->setMinimumWidth(widths[i]);
    // The first panel takes the spare width; the other two keep to their minimum unless their text
    // needs more.
    status->addWidget(sbPanels[i], i == 0 ? 1 : 0);
  }

  // Creation: translate, hide the panel, the browsing program's commands.
  TranslateForm(this);
  pnProps->hide();
  // In the browsing program both the buttons and their menu entries are hidden, as the menu would
  // otherwise still offer the commands.
  if (browsing_) {
    btInheritance->hide();
    btMerge->hide();
    popInheritance->setVisible(false);
    popMerge->setVisible(false);
  }
  FillFixedLists();
  // Besides choosing the single-line page, this places the header for the first time, so it has to
  // follow BuildHeader().
  SetDescriptionGrid(false);
  ConnectHandlers();
  InstallHooks();
  // Start() runs from the event loop about 50 ms after the window is shown, not inside
  // showEvent(), so the window can appear before the loading begins. A single shot means one start
  // for each tmStart.start().
  tmStart.setSingleShot(true);
  tmStart.setInterval(50);
  connect(&tmStart, &QTimer::timeout, this, [this] { Start(); });
  resize(860, 600);
}

TDlgDictionaryForm::~TDlgDictionaryForm() {
  // Releases the tree nodes while the tree widget still exists; the base class destroys the child
  // widgets only after this body has ended. If the form was closed normally, Finish() has already
  // run and returns at once.
  Finish();
  // Hiding the window as it goes takes the focus from its edits, whose
  // handlers would then read this half-destroyed form.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void TDlgDictionaryForm::BuildToolBar(QWidget* parent) {
  auto* row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  btHome = ToolButton(parent, row, "btHome", Msg::DicHomeButton);
  btPrev = ToolButton(parent, row, "btPrev", Msg::DicPrevButton);
  btNext = ToolButton(parent, row, "btNext", Msg::DicNextButton);
  btParent = ToolButton(parent, row, "btParent", Msg::DicParentButton);
  btModel = ToolButton(parent, row, "btModel", Msg::DicModelButton);
  btSearch = ToolButton(parent, row, "btSearch", Msg::DicSearchButton);
  btSearchNext = ToolButton(parent, row, "btSearchNext", Msg::DicSearchNextButton);
  // Created without a message number because its caption is the report language's code, which
  // RefreshLanguages() writes; the text set here shows until then.
  btLanguage = ToolButton(parent, row, "btLanguage", 0);
  btLanguage->setText("fr");
  // The button has two parts: the click resets the language to the environment's default, while
  // the arrow opens popLang to choose one.
  btLanguage->setPopupMode(QToolButton::MenuButtonPopup);
  btInsert = ToolButton(parent, row, "btInsert", Msg::DicInsertButton);
  btDelete = ToolButton(parent, row, "btDelete", Msg::DicDeleteButton);
  btUndo = ToolButton(parent, row, "btUndo", Msg::DicUndoButton);
  btInheritance = ToolButton(parent, row, "btInheritance", Msg::DicInheritanceButton);
  btMerge = ToolButton(parent, row, "btMerge", Msg::DicMergeButton);
  btSave = ToolButton(parent, row, "btSave", Msg::DicSaveButton);
  row->addStretch();
  btClose = ToolButton(parent, row, "btClose", Msg::DicCloseButton);

  popLang = new QMenu(this);
  popLang->setObjectName("popLang");
  btLanguage->setMenu(popLang);
  popCommands = new QMenu(this);
  popCommands->setObjectName("popCommands");
  auto item = [this](const char* name, int text) {
    QAction* action = popCommands->addAction(QString());
    action->setObjectName(name);
    SetTextNumber(action, text);
    return action;
  };
  popHome = item("popHome", Msg::DicPopHome);
  popPrev = item("popPrev", Msg::DicPopPrev);
  popNext = item("popNext", Msg::DicPopNext);
  popParent = item("popParent", Msg::DicPopParent);
  popModel = item("popModel", Msg::DicPopModel);
  popCommands->addSeparator();
  popSearch = item("popSearch", Msg::DicPopSearch);
  popSearchNext = item("popSearchNext", Msg::DicPopSearchNext);
  // A submenu holding the same entries as popLang; RefreshLanguages() clears and fills the two
  // together.
  popChangeLang = popCommands->addMenu(QString());
  popChangeLang->setObjectName("popChangeLang");
  SetTextNumber(popChangeLang, Msg::DicPopChangeLanguage);
  popCommands->addSeparator();
  popInsert = item("popInsert", Msg::DicPopInsert);
  popDelete = item("popDelete", Msg::DicPopDelete);
  popUndo = item("popUndo", Msg::DicPopUndo);
  popInheritance = item("popInheritance", Msg::DicPopInheritance);
  popMerge = item("popMerge", Msg::DicPopMerge);
}

void TDlgDictionaryForm::BuildHeader(QWidget* parent) {
  // Placed by PlaceHeader (the description area's heights are fixed rules).
  pnPropHeader = Named<QWidget>(parent, "pnPropHeader");
  QWidget* header = pnPropHeader;
  // The header's widgets sit in no layout, so each resize has to be caught and answered with
  // PlaceHeader().
  header->installEventFilter(this);
  laTitle = Named<QLabel>(header, "laTitle");
  QFont bold = laTitle->font();
  bold.setBold(true);
  laTitle->setFont(bold);
  laName = PageLabel(header, Msg::DicNameLabel);
  laName->setObjectName("laName");
  nbName = Named<QStackedWidget>(header, "nbName");
  eName = Named<QLineEdit>(nbName, "eName");
  cbLanguageName = Named<QComboBox>(nbName, "cbLanguageName");
  cbLanguageName->setEditable(true);
  cbLanguageName->setMaxVisibleItems(16);
  // Page 0 edits an ordinary object's name, page 1 a language's code. DisplayProps() switches
  // between them and Commit() must read the one that matches the object.
  nbName->addWidget(eName);
  nbName->addWidget(cbLanguageName);
  laDescription = PageLabel(header, Msg::DicDescriptionLabel);
  laDescription->setObjectName("laDescription");
  nbDescription = Named<QStackedWidget>(header, "nbDescription");
  // The description has two pages: one line for the current language, or a grid with a row for
  // each report language. PlaceHeader() tests for index 1 to give the grid its height, so the
  // order in which they are added counts.
  auto* edit = new QWidget(nbDescription);
  auto* editRow = new QHBoxLayout(edit);
  editRow->setContentsMargins(0, 0, 0, 0);
  eDescription = Named<QLineEdit>(edit, "eDescription");
  btDescDown = Named<QToolButton>(edit, "btDescDown");
  btDescDown->setArrowType(Qt::DownArrow);
  editRow->addWidget(eDescription);
  editRow->addWidget(btDescDown);
  auto* grid = new QWidget(nbDescription);
  auto* gridRow = new QHBoxLayout(grid);
  gridRow->setContentsMargins(0, 0, 0, 0);
  grDescription = Named<QTableWidget>(grid, "grDescription");
  grDescription->setColumnCount(2);
  grDescription->setRowCount(10);
  grDescription->horizontalHeader()->hide();
  grDescription->verticalHeader()->hide();
  // The style's own minimum could exceed DescriptionRowHeight(); lowering it first lets the rows
  // take the height that the header's placement rules count on.
  grDescription->verticalHeader()->setMinimumSectionSize(1);
  grDescription->verticalHeader()->setDefaultSectionSize(DescriptionRowHeight());
  grDescription->horizontalHeader()->setStretchLastSection(true);
  btDescUp = Named<QToolButton>(grid, "btDescUp");
  btDescUp->setArrowType(Qt::UpArrow);
  gridRow->addWidget(grDescription);
  gridRow->addWidget(btDescUp, 0, Qt::AlignTop);
  nbDescription->addWidget(edit);
  nbDescription->addWidget(grid);
  // The model's lists, each under its label.
  nbModel = Named<QStackedWidget>(header, "nbModel");
  // Page order is fixed by DisplayModel(): 0 is empty for objects with no model choice, 1 has one
  // list of models, 2 has a table list and a list of its columns.
  nbModel->addWidget(new QWidget(nbModel));
  const auto labelled = [](QWidget* page, QHBoxLayout* row, int text, QComboBox* combo) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(PageLabel(page, text));
    column->addWidget(combo);
    column->addStretch();
    row->addLayout(column, 1);
  };
  auto* field = new QWidget(nbModel);
  auto* fieldRow = new QHBoxLayout(field);
  fieldRow->setContentsMargins(0, 0, 0, 0);
  cbModelField1 = Named<QComboBox>(field, "cbModelField1");
  cbModelField1->setMaxVisibleItems(15);
  labelled(field, fieldRow, Msg::DicModelLabel, cbModelField1);
  nbModel->addWidget(field);
  auto* tableField = new QWidget(nbModel);
  auto* tableRow = new QHBoxLayout(tableField);
  tableRow->setContentsMargins(0, 0, 0, 0);
  cbModelTable = Named<QComboBox>(tableField, "cbModelTable");
  cbModelTable->setMaxVisibleItems(15);
  labelled(tableField, tableRow, Msg::DicModelTableLabel, cbModelTable);
  cbModelField2 = Named<QComboBox>(tableField, "cbModelField2");
  cbModelField2->setMaxVisibleItems(15);
  labelled(tableField, tableRow, Msg::DicModelColumnLabel, cbModelField2);
  nbModel->addWidget(tableField);
}

// Works out the geometry with dicted::PlaceHeader and applies it to the widgets; the qualification
// is needed since this method has the same name. The label column is the wider of the two labels
// plus 8, so labels of 40 and 72 give 80 and both edits start at the same place.
void TDlgDictionaryForm::PlaceHeader() {
  const int labelWidth =
      std::max(laName->sizeHint().width(), laDescription->sizeHint().width()) + 8;
  const THeaderPlacement p = dicted::PlaceHeader(
      pnPropHeader->width(), laTitle->sizeHint().height(), eName->sizeHint().height(), labelWidth,
      nbDescription->currentIndex() == 1);
  const auto place = [](QWidget* widget, const THeaderPlacement::TBox& box) {
    widget->setGeometry(box.X, box.Y, box.Width, box.Height);
  };
  place(laTitle, p.Title);
  place(laName, p.NameLabel);
  place(nbName, p.Name);
  place(laDescription, p.DescriptionLabel);
  place(nbDescription, p.Description);
  place(nbModel, p.Model);
  // Fixing the height can raise another resize event and so another call of this method. That ends
  // by itself, because the placement depends on the width and the size hints but not on the
  // current height.
  pnPropHeader->setFixedHeight(p.Height);
}

QWidget* TDlgDictionaryForm::BuildFieldPage() {
  auto* page = Named<QWidget>(nbPropBody, "TMetaField");
  auto* layout = new QVBoxLayout(page);
  auto* typeRow = new QHBoxLayout;
  layout->addLayout(typeRow);
  cbFieldType = Named<QComboBox>(page, "cbFieldType");
  typeRow->addWidget(cbFieldType);
  btFieldCreateModel = Named<QPushButton>(page, "btFieldCreateModel");
  typeRow->addStretch();
  typeRow->addWidget(btFieldCreateModel);
  // Everything below the type row is in this one panel, so DisplayField() can hide it as a whole
  // for a field that is not Standard().
  pnFieldProps = Named<QWidget>(page, "pnFieldProps");
  layout->addWidget(pnFieldProps);
  auto* props = new QGridLayout(pnFieldProps);
  props->setContentsMargins(0, 0, 0, 0);
  props->addWidget(PageLabel(pnFieldProps, Msg::DicFormatLabel), 0, 0);
  cbFieldFormat = Named<QComboBox>(pnFieldProps, "cbFieldFormat");
  cbFieldFormat->setEditable(true);
  props->addWidget(cbFieldFormat, 0, 1);
  btFieldFormatTest = Named<QPushButton>(pnFieldProps, "btFieldFormatTest", Msg::DicFormatTest);
  props->addWidget(btFieldFormatTest, 0, 2);
  auto* align = Named<QGroupBox>(pnFieldProps, "gbFieldAlign", Msg::DicAlignmentGroup);
  auto* alignRow = new QHBoxLayout(align);
  rbFieldAlignLeft = Named<QRadioButton>(align, "rbFieldAlignLeft", Msg::DicAlignLeft);
  rbFieldAlignCenter = Named<QRadioButton>(align, "rbFieldAlignCenter", Msg::DicAlignCenter);
  rbFieldAlignRight = Named<QRadioButton>(align, "rbFieldAlignRight", Msg::DicAlignRight);
  alignRow->addWidget(rbFieldAlignLeft);
  alignRow->addWidget(rbFieldAlignCenter);
  alignRow->addWidget(rbFieldAlignRight);
  props->addWidget(align, 1, 0, 1, 3);
  chFieldTotalizable = Named<QCheckBox>(pnFieldProps, "chFieldTotalizable", Msg::DicTotalizable);
  chFieldAnalyzable = Named<QCheckBox>(pnFieldProps, "chFieldAnalyzable", Msg::DicAnalyzable);
  props->addWidget(chFieldTotalizable, 2, 0);
  props->addWidget(chFieldAnalyzable, 2, 1);
  laFieldExplanatory = PageLabel(pnFieldProps, Msg::DicExplanatoryColumn);
  props->addWidget(laFieldExplanatory, 3, 0);
  cbFieldExplanatory = Named<QComboBox>(pnFieldProps, "cbFieldExplanatory");
  props->addWidget(cbFieldExplanatory, 3, 1);
  // Label, list and button share a panel because the row is shown or hidden together, according to
  // whether the field belongs to a dataset.
  pnFieldPopUpView = Named<QWidget>(pnFieldProps, "pnFieldPopUpView");
  auto* popUp = new QHBoxLayout(pnFieldPopUpView);
  popUp->setContentsMargins(0, 0, 0, 0);
  popUp->addWidget(PageLabel(pnFieldPopUpView, Msg::DicPopUpView));
  cbFieldPopUpView = Named<QComboBox>(pnFieldPopUpView, "cbFieldPopUpView");
  popUp->addWidget(cbFieldPopUpView, 1);
  btFieldPopUpViewCheck =
      Named<QPushButton>(pnFieldPopUpView, "btFieldPopUpViewCheck", Msg::DicModifyButton);
  popUp->addWidget(btFieldPopUpViewCheck);
  props->addWidget(pnFieldPopUpView, 4, 0, 1, 3);
  layout->addStretch();
  return page;
}

QWidget* TDlgDictionaryForm::BuildViewPage() {
  auto* page = Named<QWidget>(nbPropBody, "TMetaView");
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(PageLabel(page, Msg::DicViewSql));
  meViewSql = Named<QPlainTextEdit>(page, "meViewSql");
  // The query is display only; changes go through the Modify button and ViewEdit(), which replaces
  // the whole view object.
  meViewSql->setEnabled(false);
  layout->addWidget(meViewSql, 1);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  chViewVisibleInWizard = Named<QCheckBox>(page, "chViewVisibleInWizard", Msg::DicVisibleInWizard);
  row->addWidget(chViewVisibleInWizard);
  row->addStretch();
  btViewEdit = Named<QPushButton>(page, "btViewEdit", Msg::DicModifyButton);
  row->addWidget(btViewEdit);
  return page;
}

QWidget* TDlgDictionaryForm::BuildTablePage() {
  auto* page = Named<QWidget>(nbPropBody, "TMetaTable");
  auto* layout = new QGridLayout(page);
  chTableLarge = Named<QCheckBox>(page, "chTableLarge", Msg::DicLargeTable);
  layout->addWidget(chTableLarge, 0, 0);
  layout->addWidget(PageLabel(page, Msg::DicLargeNote), 0, 1);
  layout->addWidget(PageLabel(page, Msg::DicHiddenColumns), 1, 0);
  layout->addWidget(PageLabel(page, Msg::DicJoinableTables), 1, 1);
  lbTableHiddenFields = Named<QListWidget>(page, "lbTableHiddenFields");
  lbTableHiddenFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
  layout->addWidget(lbTableHiddenFields, 2, 0);
  // Left in the list's single selection mode, since editing and deleting a join work on the
  // current item alone, unlike the hidden columns beside it, of which several can be unmasked at
  // once.
  lbTableJoins = Named<QListWidget>(page, "lbTableJoins");
  layout->addWidget(lbTableJoins, 2, 1);
  auto* hideRow = new QHBoxLayout;
  btTableHideField = Named<QPushButton>(page, "btTableHideField", Msg::DicHideColumns);
  btTableUnmaskField = Named<QPushButton>(page, "btTableUnmaskField", Msg::DicUnmaskColumns);
  hideRow->addWidget(btTableHideField);
  hideRow->addWidget(btTableUnmaskField);
  layout->addLayout(hideRow, 3, 0);
  auto* joinRow = new QHBoxLayout;
  btTableJoinAdd = Named<QPushButton>(page, "btTableJoinAdd", Msg::DicJoinAdd);
  btTableJoinEdit = Named<QPushButton>(page, "btTableJoinEdit", Msg::DicJoinEdit);
  btTableJoinDelete = Named<QPushButton>(page, "btTableJoinDelete", Msg::DicJoinDelete);
  joinRow->addWidget(btTableJoinAdd);
  joinRow->addWidget(btTableJoinEdit);
  joinRow->addWidget(btTableJoinDelete);
  layout->addLayout(joinRow, 3, 1);
  btTableCreateNewReference =
      Named<QPushButton>(page, "btTableCreateNewReference", Msg::DicNewReference);
  layout->addWidget(btTableCreateNewReference, 4, 0, 1, 2);
  return page;
}

QWidget* TDlgDictionaryForm::BuildDatabasePage() {
  auto* page = Named<QWidget>(nbPropBody, "TMetaDatabase");
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  row->addWidget(PageLabel(page, Msg::DicConnectorLabel));
  eConnectorName = Named<QLineEdit>(page, "eConnectorName");
  eConnectorName->setReadOnly(true);
  row->addWidget(eConnectorName, 1);
  chHideNonDescriptedTables =
      Named<QCheckBox>(page, "chHideNonDescriptedTables", Msg::DicHideNonDescribed);
  layout->addWidget(chHideNonDescriptedTables);
  layout->addWidget(PageLabel(page, Msg::DicHiddenTables));
  lbDatabaseHiddenTables = Named<QListWidget>(page, "lbDatabaseHiddenTables");
  lbDatabaseHiddenTables->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list sorts itself as items are added; DisplayDatabase() adds TCollatedListItem objects so
  // that the order follows the items' own comparison.
  lbDatabaseHiddenTables->setSortingEnabled(true);
  layout->addWidget(lbDatabaseHiddenTables, 1);
  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  btDatabaseHideTable = Named<QPushButton>(page, "btDatabaseHideTable", Msg::DicHideTables);
  btDatabaseUnmaskTable = Named<QPushButton>(page, "btDatabaseUnmaskTable", Msg::DicUnmaskTables);
  buttons->addWidget(btDatabaseHideTable);
  buttons->addWidget(btDatabaseUnmaskTable);
  buttons->addStretch();
  return page;
}

QWidget* TDlgDictionaryForm::BuildParameterPage() {
  auto* page = Named<QWidget>(nbPropBody, "TMetaParameter");
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  row->addWidget(PageLabel(page, Msg::DicParamTypeLabel));
  cbParamType = Named<QComboBox>(page, "cbParamType");
  row->addWidget(cbParamType, 1);
  btParamEntryProps = Named<QPushButton>(page, "btParamEntryProps", Msg::DicEntryProps);
  layout->addWidget(btParamEntryProps, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

void TDlgDictionaryForm::FillFixedLists() {
  // Each message gives a code and a name: the code is the item's text, which becomes the
  // language's Name, and the name is kept as item data for LanguageNameChanged() to use as the
  // description.
  for (int number = Msg::FirstLanguageName; number <= Msg::LastLanguageName; ++number) {
    const auto [code, name] = SplitLanguageText(LangStr(static_cast<std::uint16_t>(number)));
    cbLanguageName->addItem(DicQ(code), DicQ(name));
  }
  // The display methods and change handlers use the combo index directly as the type number, so
  // the entries must follow the enumeration from 0 without gaps. Leaving out a type in the middle
  // would shift the later ones.
  for (int type = dtString; type <= dtImage; ++type) {
    const std::string text = LangStr(static_cast<std::uint16_t>(Msg::FirstDataTypeName + type));
    cbFieldType->addItem(DicQ(text), type);
    // Parameters offer the types up to dtBoolean. Because this is the start of the same sequence,
    // index and type number still agree in the shorter list.
    if (type <= dtBoolean) cbParamType->addItem(DicQ(text), type);
  }
}

// The page is switched first because PlaceHeader() reads the current page to decide how tall the
// description area is.
void TDlgDictionaryForm::SetDescriptionGrid(bool grid) {
  nbDescription->setCurrentIndex(grid ? 1 : 0);
  PlaceHeader();
}

// ----- Repository hooks and the tree's items

void TDlgDictionaryForm::InstallHooks() {
  // Links each tree node with its widget item in both directions: the item stores the object, the
  // node stores the item. A node whose parent has no item goes to the top level.
  tree_->OnCreated = [this](TDictionaryNode& node) {
    QTreeWidgetItem* parent =
        node.ParentNode ? static_cast<QTreeWidgetItem*>(node.ParentNode->Item) : nullptr;
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvDic);
    item->setData(0, kObjectRole, ObjectData(node.Object));
    node.Item = item;
  };
  tree_->OnChanged = [this](TDictionaryNode& node) {
    auto* item = static_cast<QTreeWidgetItem*>(node.Item);
    item->setText(0, DicQ(node.Text));
    // An expandable node shows its arrow even before it has child items, so the user can open it
    // and let the itemExpanded handler show the children.
    item->setChildIndicatorPolicy(node.Expandable
                                      ? QTreeWidgetItem::ShowIndicator
                                      : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    Paint(item);
  };
  // Drops the form's references before the item is deleted, so neither current_ nor selected_ is
  // left pointing at something released.
  tree_->OnReleased = [this](TDictionaryNode& node) {
    auto* item = static_cast<QTreeWidgetItem*>(node.Item);
    if (!item) return;
    if (node.Object == current_) current_ = nullptr;
    if (item == selected_) selected_ = nullptr;
    // Deleting the current item makes the widget choose another one and report it, which would
    // start SelectionChanged() in the middle of the release. The old flag is saved and restored,
    // not simply set to true, because callers may already have switched the handler off.
    const bool handler = selectionHandler_;
    selectionHandler_ = false;
    delete item;
    selectionHandler_ = handler;
  };
}

// Null when the object has no node, that is when it is not shown in the tree; callers test for
// this.
QTreeWidgetItem* TDlgDictionaryForm::ItemOf(const TMetaObject* object) const {
  const TDictionaryNode* node = NodeOf(object);
  return node ? static_cast<QTreeWidgetItem*>(node->Item) : nullptr;
}

// A null item is allowed and gives null, but an item without an object breaks the rule that each
// item carries one and raises an internal error.
TMetaObject* TDlgDictionaryForm::ObjectOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  TMetaObject* object = ItemObject(item->data(0, kObjectRole));
  if (!object) RaiseError(Msg::InternalError, "TDlgDictionaryForm.tvDicCustomDrawItem");
  return object;
}

void TDlgDictionaryForm::Paint(QTreeWidgetItem* item) {
  const TNodeStyle style = NodeStyle(*ObjectOf(item), scope_);
  item->setForeground(0, style.Blue ? QBrush(Qt::blue) : QBrush(Qt::black));
  QFont font = tvDic->font();
  font.setBold(style.Bold);
  item->setFont(0, font);
}

void TDlgDictionaryForm::ExpandObject(TMetaObject* object) {
  if (QTreeWidgetItem* item = ItemOf(object)) item->setExpanded(true);
}

// ----- Handlers

void TDlgDictionaryForm::ConnectHandlers() {
  // Toolbar button and menu entry get the same handler, so both go through RunCommand() with its
  // error handling. Save has no menu entry and passes null for the action.
  auto command = [this](QToolButton* button, QAction* action, void (TDlgDictionaryForm::*run)()) {
    auto handler = [this, run] { RunCommand([this, run] { (this->*run)(); }); };
    connect(button, &QToolButton::clicked, this, handler);
    if (action) connect(action, &QAction::triggered, this, handler);
  };
  command(btHome, popHome, &TDlgDictionaryForm::CommandHome);
  command(btPrev, popPrev, &TDlgDictionaryForm::CommandPrev);
  command(btNext, popNext, &TDlgDictionaryForm::CommandNext);
  command(btParent, popParent, &TDlgDictionaryForm::CommandParent);
  command(btModel, popModel, &TDlgDictionaryForm::CommandModel);
  command(btSearch, popSearch, &TDlgDictionaryForm::CommandSearch);
  command(btSearchNext, popSearchNext, &TDlgDictionaryForm::CommandSearchNext);
  command(btInsert, popInsert, &TDlgDictionaryForm::CommandInsert);
  command(btDelete, popDelete, &TDlgDictionaryForm::CommandDelete);
  command(btUndo, popUndo, &TDlgDictionaryForm::CommandUndo);
  command(btInheritance, popInheritance, &TDlgDictionaryForm::CommandInheritance);
  command(btMerge, popMerge, &TDlgDictionaryForm::CommandMerge);
  command(btSave, nullptr, &TDlgDictionaryForm::CommandSave);
  // Closing leads to closeEvent() and CloseQuery(), which commit and report errors themselves.
  // While a bubble is showing, the click is ignored.
  connect(btClose, &QToolButton::clicked, this, [this] {
    if (!ShowingBubble()) close();
  });
  connect(btLanguage, &QToolButton::clicked, this, [this] {
    RunCommand([this] {
      repository_.SetReportLanguage(repository_.Env.DefaultReportLanguage());
      RefreshLanguages();
      DisplayProps();
    });
  });
  connect(tvDic, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popCommands->popup(tvDic->viewport()->mapToGlobal(at)); });
  connect(tvDic, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { SelectionChanged(item); });
  connect(tvDic, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    // The children shown again; a table's or view's columns (under its
    // fields group, which has no node) recursively.
    TMetaObject* object = ObjectOf(item);
    // The recursive flag is true when either the opened object or the child is a dataset. Opening
    // a group of tables, for example, prepares each table's columns as well, whereas other
    // children are shown one level deep.
    const bool dataset = dynamic_cast<TMetaDataset*>(object) != nullptr;
    // Walks a copy of the child list, so the loop does not depend on the list staying unchanged
    // while nodes are shown.
    for (TMetaObject* child : std::vector<TMetaObject*>(object->Children))
      if (!HiddenBranch(child))
        child->ShowVisualObject(dataset || dynamic_cast<TMetaDataset*>(child) != nullptr);
  });
  connect(btDescDown, &QToolButton::clicked, this, [this] { SetDescriptionGrid(true); });
  connect(btDescUp, &QToolButton::clicked, this, [this] { SetDescriptionGrid(false); });

  // Header.
  connect(eName, &QLineEdit::textEdited, this, [this] { MarkModified(); });
  connect(cbLanguageName, &QComboBox::activated, this, [this] { LanguageNameChanged(); });
  // Handles a code typed by hand, which `activated` does not cover. The comparison with the stored
  // name skips the case where the field merely loses the focus, or where a choice from the list
  // has already been applied.
  connect(cbLanguageName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    if (!displaying_ && current_ && DicS(cbLanguageName->currentText()) != current_->Name)
      LanguageNameChanged();
  });
  connect(eDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
    auto* real = dynamic_cast<TRealObject*>(current_);
    if (displaying_ || !real) return;
    real->SetDescription(DicS(text));
    // A language's description is its caption in both language menus and in the grid, so these are
    // rebuilt as it is typed.
    if (dynamic_cast<TMetaLanguage*>(real)) RefreshLanguages();
    // Copies the text to the current language's row of the grid. displaying_ is set around it
    // because replacing the cell reports cellChanged, whose handler would write the same
    // description a second time.
    if (currentLanguageRow_ >= 0) {
      displaying_ = true;
      grDescription->setItem(currentLanguageRow_, 1, new QTableWidgetItem(text));
      displaying_ = false;
    }
  });
  connect(grDescription, &QTableWidget::cellChanged, this, [this](int row, int column) {
    auto* real = dynamic_cast<TRealObject*>(current_);
    // Column 0 holds the language captions and is ignored; column 1 is the translation. The
    // language comes from the object stored in column 0 of the same row, so the grid needs no
    // parallel list.
    if (displaying_ || !real || column != 1) return;
    auto* language = ItemObject(grDescription->item(row, 0)->data(kObjectRole));
    real->Description.SetTranslation(language->Name, DicS(grDescription->item(row, 1)->text()));
    real->SetModified();
    // An edit of the current language's row is mirrored in the single-line edit, the reverse of
    // what the eDescription handler does.
    if (row == currentLanguageRow_) {
      const QSignalBlocker block(eDescription);
      std::string description = real->Description.QualifiedValue();
      if (description == "[]") description.clear();  // no text in any language
      eDescription->setText(DicQ(description));
    }
  });
  auto chooseModel = [this](QComboBox* combo) {
    auto* real = dynamic_cast<TRealObject*>(current_);
    if (displaying_ || !real) return;
    RunCommand(
        [&] {
          // The "none" entry carries a null object, so choosing it passes null to SetModel(). The
          // properties are shown again afterwards because they must reflect the new model.
          real->SetModel(static_cast<TRealObject*>(ItemObject(combo->currentData())));
          DisplayProps();
          tvDic->viewport()->update();
        },
        false);
  };
  connect(cbModelField1, &QComboBox::activated, this, [=, this] { chooseModel(cbModelField1); });
  connect(cbModelField2, &QComboBox::activated, this, [=, this] { chooseModel(cbModelField2); });
  // Choosing a table changes nothing in the object yet: it refills the column list, and the model
  // is set when a column is picked there.
  connect(cbModelTable, &QComboBox::activated, this, [this] {
    if (!displaying_) FillModelFields();
  });
  connect(meComment, &QPlainTextEdit::textChanged, this, [this] {
    // DisplayProps() also triggers textChanged when it loads the memo; MarkModified() ignores that
    // because displaying_ is set, so typing by the user is what marks the object.
    if (meComment->document()->isModified()) MarkModified();
  });

  // Field page.
  auto field = [this] { return displaying_ ? nullptr : dynamic_cast<TMetaField*>(current_); };
  // field() returns null while the page is being filled or when the current object is not a field,
  // so these handlers do nothing in either case. The index is the type number, as arranged by
  // FillFixedLists().
  connect(cbFieldType, &QComboBox::activated, this, [=, this](int index) {
    if (TMetaField* f = field())
      RunCommand(
          [&] {
            f->SetDataType(static_cast<TDataType>(index));
            // The format list and the visible options depend on the type, so the page is filled
            // again after the change.
            DisplayProps();
          },
          false);
  });
  // Fires for typing and for picking alike, and also when something else, such as the format test,
  // changes the combo's text; each change goes straight into the field.
  connect(cbFieldFormat, &QComboBox::editTextChanged, this, [=, this](const QString& text) {
    if (TMetaField* f = field()) f->SetFormat(DicS(text));
  });
  connect(btFieldFormatTest, &QPushButton::clicked, this, [this] {
    if (auto* f = dynamic_cast<TMetaField*>(current_))
      RunCommand([&] { TestFormat(cbFieldFormat, f->DataType, nullptr, repository_.Formats); },
                 false);
  });
  const std::pair<QRadioButton*, TAlignment> aligns[] = {{rbFieldAlignLeft, taLeftJustify},
                                                         {rbFieldAlignRight, taRightJustify},
                                                         {rbFieldAlignCenter, taCenter}};
  for (const auto& [radio, alignment] : aligns)
    connect(radio, &QRadioButton::clicked, this, [=, a = alignment] {
      if (TMetaField* f = field()) f->SetAlignment(a);
    });
  connect(chFieldTotalizable, &QCheckBox::clicked, this, [=, this](bool on) {
    if (TMetaField* f = field()) f->SetTotalizable(on);
  });
  connect(chFieldAnalyzable, &QCheckBox::clicked, this, [=, this](bool on) {
    if (TMetaField* f = field()) {
      f->SetAnalyzable(on);
      // The explanatory column is offered for analyzable fields, so its list appears or disappears
      // together with the check mark.
      DisplayExplanatory(*f);
    }
  });
  connect(cbFieldExplanatory, &QComboBox::activated, this, [=, this] {
    if (TMetaField* f = field())
      f->SetExplanatoryField(
          static_cast<TMetaField*>(ItemObject(cbFieldExplanatory->currentData())));
  });
  connect(cbFieldPopUpView, &QComboBox::activated, this, [=, this] {
    if (TMetaField* f = field()) {
      auto* view = static_cast<TMetaView*>(ItemObject(cbFieldPopUpView->currentData()));
      f->SetPopUpView(view);
      // The button shows the rows of the chosen view, so it disappears when "none" is chosen.
      btFieldPopUpViewCheck->setVisible(view != nullptr);
    }
  });
  connect(btFieldPopUpViewCheck, &QPushButton::clicked, this, [this] {
    auto* view = static_cast<TMetaView*>(ItemObject(cbFieldPopUpView->currentData()));
    if (view)
      RunCommand(
          [&] {
            view->Open();
            if (ShowViewRows) ShowViewRows(*view);
          },
          false);
  });
  connect(btFieldCreateModel, &QPushButton::clicked, this,
          [this] { RunCommand([this] { FieldCreateModel(); }, false); });

  // View page.
  connect(chViewVisibleInWizard, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* view = dynamic_cast<TMetaView*>(current_); view && !displaying_)
      view->SetVisibleInWizard(on);
  });
  connect(btViewEdit, &QPushButton::clicked, this, [this] { RunCommand([this] { ViewEdit(); }); });

  // Table page.
  connect(chTableLarge, &QCheckBox::clicked, this, [this](bool on) {
    if (auto* table = dynamic_cast<TMetaTable*>(current_); table && !displaying_)
      table->SetLarge(on);
  });
  // Unmasking needs a selection. Refilling the list leaves nothing selected, and DisplayTable()
  // disables the button itself after doing so.
  connect(lbTableHiddenFields, &QListWidget::itemSelectionChanged, this, [this] {
    btTableUnmaskField->setEnabled(!lbTableHiddenFields->selectedItems().isEmpty());
  });
  connect(lbTableJoins, &QListWidget::itemSelectionChanged, this, [this] {
    const bool any = !lbTableJoins->selectedItems().isEmpty();
    btTableJoinEdit->setEnabled(any);
    btTableJoinDelete->setEnabled(any);
  });
  // The handlers connected here pass false to RunCommand(), so they start without the bubble check
  // and without committing the name and the comment first.
  auto page = [this](QPushButton* button, void (TDlgDictionaryForm::*run)()) {
    connect(button, &QPushButton::clicked, this,
            [this, run] { RunCommand([this, run] { (this->*run)(); }, false); });
  };
  page(btTableHideField, &TDlgDictionaryForm::TableHideFields);
  page(btTableUnmaskField, &TDlgDictionaryForm::TableUnmaskFields);
  page(btTableJoinAdd, &TDlgDictionaryForm::TableJoinAdd);
  page(btTableJoinEdit, &TDlgDictionaryForm::TableJoinEdit);
  page(btTableJoinDelete, &TDlgDictionaryForm::TableJoinDelete);
  page(btDatabaseHideTable, &TDlgDictionaryForm::DatabaseHideTables);
  page(btDatabaseUnmaskTable, &TDlgDictionaryForm::DatabaseUnmaskTables);
  connect(btTableCreateNewReference, &QPushButton::clicked, this,
          [this] { RunCommand([this] { TableNewReference(); }); });
  connect(lbTableJoins, &QListWidget::itemDoubleClicked, this,
          [this] { RunCommand([this] { TableJoinEdit(); }, false); });

  // Database page.
  connect(lbDatabaseHiddenTables, &QListWidget::itemSelectionChanged, this, [this] {
    btDatabaseUnmaskTable->setEnabled(!lbDatabaseHiddenTables->selectedItems().isEmpty());
  });
  connect(chHideNonDescriptedTables, &QCheckBox::clicked, this, [this](bool on) {
    auto* database = dynamic_cast<TMetaDatabase*>(current_);
    if (!database || displaying_) return;
    RunCommand(
        [&] {
          // The option takes part in deciding which tables are listed, so the database is
          // synchronized after it is set, and then the page, with its list of hidden tables, is
          // filled from the result.
          database->SetHideNonDescriptedTables(on);
          database->Synchronize();
          DisplayProps();
        },
        false);
  });

  // Parameter page.
  connect(cbParamType, &QComboBox::activated, this, [this](int index) {
    if (auto* parameter = dynamic_cast<TMetaParameter*>(current_); parameter && !displaying_)
      parameter->SetDataType(static_cast<TDataType>(index));
  });
  connect(btParamEntryProps, &QPushButton::clicked, this, [this] {
    auto* parameter = dynamic_cast<TMetaParameter*>(current_);
    if (!parameter) return;
    RunCommand(
        [&] {
          const bool ok =
              ParamEditor ? ParamEditor(*parameter) : EditParamEntryProps(*parameter, this);
          // Marked as modified only if the editor was accepted; a cancelled dialog leaves the
          // parameter's state as it was.
          if (ok) parameter->SetModified();
        },
        false);
  });
}

// Records that something was typed without storing the text. The name and the comment stay in
// their widgets until Commit() reads them, but the object already counts as modified.
void TDlgDictionaryForm::MarkModified() {
  if (auto* real = dynamic_cast<TRealObject*>(current_); real && !displaying_) real->SetModified();
}

// Common path of the commands. It returns false when a bubble is showing, the pending edits could
// not be committed, or the command threw. Exceptions stop here because they must not pass through
// Qt's event dispatch; the command states are refreshed after success and after failure, since a
// command may have got partway.
bool TDlgDictionaryForm::RunCommand(const std::function<void()>& command, bool commit) {
  if (commit && ShowingBubble()) return false;
  if (commit && !Commit()) return false;
  try {
    command();
  } catch (const std::exception& e) {
    UnRaiseError(e);
    RefreshCommandStates();
    return false;
  }
  RefreshCommandStates();
  return true;
}

bool TDlgDictionaryForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnPropHeader && event->type() == QEvent::Resize) PlaceHeader();
  if (watched == tvDic && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    QToolButton* button = key == Qt::Key_F3       ? btSearchNext
                          : key == Qt::Key_Insert ? btInsert
                          : key == Qt::Key_Delete ? btDelete
                                                  : nullptr;
    // The key is consumed even if the button is disabled; otherwise the tree would handle it in
    // its own way. click() takes the same route as the mouse, with commit and error handling.
    if (button) {
      if (button->isEnabled()) button->click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDlgDictionaryForm::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape belong to the edits, not to the dialog's buttons.
  if (event->key() == Qt::Key_Escape) {
    // close() leads to closeEvent(), so Escape asks about unsaved changes just as the Close button
    // does.
    close();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return;
  QDialog::keyPressEvent(event);
}

// ----- Start and tree

void TDlgDictionaryForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing the window again must not load the repository twice: nothing happens once Start() has
  // succeeded or while its timer is still waiting.
  if (!started_ && !tmStart.isActive()) tmStart.start();
}

void TDlgDictionaryForm::Start() {
  tmStart.stop();
  UI().SaveCursorAndShow(crHourGlass);
  try {
    if (!FavoriteConnection.empty()) {
      // The connection is split at its first colon: "A:Sales" gives connector "A" and database
      // "Sales", and "A:B:C" gives "A" and "B:C". Without a colon, find() returns npos and the
      // whole text serves as both names. An empty connection loads no database, and the form edits
      // the global dictionary.
      const auto colon = FavoriteConnection.find(':');
      const std::string connector = FavoriteConnection.substr(0, colon);
      const std::string database =
          colon == std::string::npos ? FavoriteConnection : FavoriteConnection.substr(colon + 1);
      setWindowTitle(DicQ(LangStr(Msg::DictionaryCaption) + " " + database));
      scope_.LoadedDatabase = repository_.LoadDatabase(database, connector, nullptr);
    }
    // Asked after the database is loaded, because the scope's answer can depend on which
    // dictionary is being edited.
    writable_ = scope_.Writable();
    repository_.Sort();
    // The hooks are installed before BuildTree() shows the objects, so that the nodes are created
    // through them. The callback brings the status bar and the selected item's colour and weight
    // up to date.
    tree_->Install([this] {
      RefreshStatusBar();
      if (selected_) Paint(selected_);
    });
    BuildTree();
    pnToolBar->show();
    UI().RestoreSavedCursor();
    // Set only when everything above has worked. CloseQuery() relies on it: a form that never
    // started has nothing to save and closes without a question.
    started_ = true;
    if (!writable_) {
      btSave->setEnabled(false);
      MsgWarning(Msg::SharedDictionaryReadOnly);
    }
  } catch (const std::exception& e) {
    UI().ResetCursor();
    UnRaiseError(e);
    // Finish() does nothing when finished_ is set, so the flag is cleared to make sure the
    // cleaning up runs before the dialog is rejected.
    finished_ = false;
    Finish();
    reject();
  }
}

bool TDlgDictionaryForm::HiddenBranch(const TMetaObject* object) const {
  // The data browsing program works without parameters.
  return browsing_ && scope_.LoadedDatabase && object == scope_.LoadedDatabase->Parameters;
}

// Shows the whole repository recursively and afterwards removes the parameters branch in the
// browsing program. The order matters, since the recursive call would bring that branch back.
void TDlgDictionaryForm::ShowTree() {
  repository_.Root->ShowVisualObject(true);
  if (browsing_ && scope_.LoadedDatabase)
    scope_.LoadedDatabase->Parameters->ClearVisualObject(true);
}

void TDlgDictionaryForm::BuildTree() {
  tvDic->setUpdatesEnabled(false);
  // Off during the rebuild: clearing the widget and setting the top item both report a new current
  // item. SelectionChanged() is called once at the end, when the tree is complete.
  selectionHandler_ = false;
  // The nodes are forgotten before the widget is cleared, because clear() deletes the items that
  // the nodes still point to.
  tree_->ForgetAll();
  tvDic->clear();
  // With no selected item, SelectionChanged() skips its commit; the edits on screen belong to the
  // tree that has just been thrown away.
  selected_ = nullptr;
  RefreshLanguages();
  ShowTree();
  QTreeWidgetItem* top = ItemOf(scope_.Top());
  if (top) {
    top->setExpanded(true);
    tvDic->setCurrentItem(top);
  }
  selectionHandler_ = true;
  tvDic->setUpdatesEnabled(true);
  tvDic->setFocus();
  SelectionChanged(top);
}

// Rebuilds what lists the languages: both menus and the grid's first column. Call it whenever a
// language is added, deleted, renamed or chosen. Row numbers in the grid and indexes in the menus
// are positions in ReportLanguages->Children, so they are valid until that list changes.
void TDlgDictionaryForm::RefreshLanguages() {
  popLang->clear();
  popChangeLang->clear();
  const auto& languages = repository_.Root->ReportLanguages->Children;
  // Filling the cells reports cellChanged, which would otherwise be taken for translations typed
  // by the user.
  displaying_ = true;
  grDescription->setRowCount(static_cast<int>(languages.size()));
  currentLanguageRow_ = -1;
  for (int i = 0; i < static_cast<int>(languages.size()); ++i) {
    TMetaObject* language = languages[static_cast<std::size_t>(i)];
    const QString caption = DicQ(language->GetDescription());
    const bool checked = language == repository_.ReportLanguage;
    for (QMenu* menu : {popLang, popChangeLang}) {
      QAction* action = menu->addAction(caption);
      action->setCheckable(true);
      action->setChecked(checked);
      connect(action, &QAction::triggered, this, [this, i] { ChooseLanguage(i); });
    }
    if (checked) currentLanguageRow_ = i;
    auto* cell = new QTableWidgetItem(caption);
    cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
    cell->setData(kObjectRole, ObjectData(language));
    grDescription->setItem(i, 0, cell);
    // Existing translation cells are kept; empty ones are added for new rows so that
    // DisplayProps() can call setText() on each row without testing for null.
    if (!grDescription->item(i, 1)) grDescription->setItem(i, 1, new QTableWidgetItem);
  }
  // Cleared before the check below can raise an error, so that the handlers still accept edits
  // afterwards.
  displaying_ = false;
  if (currentLanguageRow_ < 0) RaiseError(Msg::InternalError, "RefreshLanguages");
  if (repository_.ReportLanguage) btLanguage->setText(DicQ(repository_.ReportLanguage->Name));
  // With a single language the grid would only repeat the one-line edit, so the arrow is disabled
  // and the form returns to the single line. The search commands use this enabled state to tell
  // whether there are several languages.
  btDescDown->setEnabled(languages.size() >= 2);
  if (languages.size() < 2) SetDescriptionGrid(false);
}

void TDlgDictionaryForm::ChooseLanguage(int index) {
  // The position is looked up with at(), so an index that no longer fits throws, and RunCommand()
  // reports it. The language is passed on by name.
  RunCommand([this, index] {
    repository_.SetReportLanguage(
        repository_.Root->ReportLanguages->Children.at(static_cast<std::size_t>(index))->Name);
    RefreshLanguages();
    DisplayProps();
  });
}

// ----- Selection

bool TDlgDictionaryForm::Commit() {
  // Writes the name and the comment, the two edits held back in widgets, to the current object.
  // With no current object there is nothing to write and that counts as success. False means the
  // error has been shown and the caller must stay on this object.
  if (!current_) return true;
  try {
    const bool language = dynamic_cast<TMetaLanguage*>(current_) != nullptr;
    // A language's name is typed in the combo, any other in the line edit, matching the page
    // DisplayProps() selected.
    const std::string typed = DicS(language ? cbLanguageName->currentText() : eName->text());
    TStringList comment;
    for (const QString& line : meComment->toPlainText().split('\n')) comment.push_back(DicS(line));
    // Splitting an empty text gives one empty line, not none. Without this, an object with no
    // comment would end up with a comment of one blank line.
    if (meComment->toPlainText().isEmpty()) comment.clear();
    if (CommitPendingEdits(current_, typed, comment)) tree_->Show(*current_);
    return true;
  } catch (const std::exception& e) {
    UnRaiseError(e);
    return false;
  }
}

void TDlgDictionaryForm::SelectionChanged(QTreeWidgetItem* item) {
  // Ignores changes made by the form itself: selectionHandler_ is off during rebuilds and
  // deletions, and moving_ is set while a refused selection is being put back.
  if (!selectionHandler_ || moving_) return;
  if (item != selected_ && selected_ && current_ && !Commit()) {
    // The selection stays on the object that failed.
    moving_ = true;
    // This reports a selection change again before it returns; moving_ makes that inner call leave
    // at once, so the failing object is not committed a second time.
    tvDic->setCurrentItem(selected_);
    moving_ = false;
    return;
  }
  selected_ = item;
  // The object being edited need not be the one on the item: the scope decides which object stands
  // for it. Commands therefore use current_, and movements in the tree use selected_.
  current_ = item ? scope_.CurrentFor(ObjectOf(item)) : nullptr;
  RefreshCommandStates();
  // Groups in the tree are not TRealObject and have no name, description or comment to edit, so
  // the property area is hidden and the status bar emptied.
  const bool described = dynamic_cast<TRealObject*>(current_) != nullptr;
  pnProps->setVisible(described);
  if (described) {
    try {
      DisplayProps();
    } catch (const std::exception& e) {
      // DisplayProps() may have thrown between setting the flag and clearing it. Left set, it
      // would make the handlers ignore whatever the user edits.
      displaying_ = false;
      UnRaiseError(e);
    }
  } else {
    for (QLabel* panel : sbPanels) panel->clear();
  }
}

// The common way to move to an object. It may not be in the tree yet, so it is shown first if it
// has no item; if it still has none, the call does nothing. Setting the current item then runs
// SelectionChanged(), which can refuse the move when the pending edits fail to commit.
void TDlgDictionaryForm::Select(TMetaObject* object) {
  if (!object) return;
  if (!ItemOf(object)) object->ShowVisualObject(false);
  QTreeWidgetItem* item = ItemOf(object);
  if (!item) return;
  // Opens each ancestor so that the item is visible; each one opened also runs the itemExpanded
  // handler for its children.
  for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
  tvDic->setCurrentItem(item);
  tvDic->scrollToItem(item);
}

void TDlgDictionaryForm::RefreshCommandStates() {
  const bool top = selected_ && selected_ == ItemOf(scope_.Top());
  QTreeWidgetItem* last = nullptr;
  // The iterator visits items from top to bottom, including those under closed branches, so `last`
  // is the end of the whole tree and matches where CommandNext() runs out.
  for (QTreeWidgetItemIterator it(tvDic); *it; ++it) last = *it;
  btPrev->setEnabled(selected_ && !top);
  btNext->setEnabled(selected_ && selected_ != last);
  btParent->setEnabled(selected_ && !top);
  btModel->setEnabled(ModelEnabled(current_));
  btSearchNext->setEnabled(results_.HasNext());
  btInsert->setEnabled(InsertEnabled(current_, scope_));
  btDelete->setEnabled(DeleteEnabled(current_, scope_));
  btInheritance->setEnabled(scope_.LoadedDatabase != nullptr && !browsing_);
  btSave->setEnabled(writable_);
  const std::pair<QAction*, QToolButton*> pairs[] = {
      {popPrev, btPrev},     {popNext, btNext},
      {popParent, btParent}, {popModel, btModel},
      {popInsert, btInsert}, {popSearchNext, btSearchNext},
      {popDelete, btDelete}, {popInheritance, btInheritance}};
  // The menu entries copy the state of their buttons, which keeps the rules in one place. A new
  // command with a changing state needs its pair in the list above.
  for (const auto& [action, button] : pairs) action->setEnabled(button->isEnabled());
}

void TDlgDictionaryForm::RefreshStatusBar() {
  const auto panels = OriginTexts(current_, scope_);
  for (int i = 0; i < 3; ++i) sbPanels[i]->setText(DicQ(panels[static_cast<std::size_t>(i)]));
  // Reminds the user once that the changes cannot be saved. The flag is set before the message is
  // shown, so a refresh that happens while it is open does not raise it again.
  if (repository_.Modified() && !writable_ && !sharedWarningShown_) {
    sharedWarningShown_ = true;
    MsgWarning(Msg::SharedDictionaryReminder);
  }
}

// ----- Commands

void TDlgDictionaryForm::CommandHome() {
  tvDic->collapseAll();
  if (QTreeWidgetItem* top = ItemOf(scope_.Top())) {
    top->setExpanded(true);
  }
}

void TDlgDictionaryForm::CommandPrev() {
  // Steps back in tree order, not among siblings: from a first child it goes to the parent, and
  // from another item to the last descendant of the item above. Past the first item the iterator
  // yields null and nothing moves.
  if (QTreeWidgetItem* item = selected_ ? *(--QTreeWidgetItemIterator(selected_)) : nullptr)
    Select(ObjectOf(item));
}

void TDlgDictionaryForm::CommandNext() {
  // Goes to the first child if there is one, even in a closed branch, which Select() then opens;
  // otherwise to the next item below.
  if (QTreeWidgetItem* item = selected_ ? *(++QTreeWidgetItemIterator(selected_)) : nullptr)
    Select(ObjectOf(item));
}

void TDlgDictionaryForm::CommandParent() {
  if (selected_ && selected_->parent()) Select(ObjectOf(selected_->parent()));
}

void TDlgDictionaryForm::CommandModel() {
  auto* real = dynamic_cast<TRealObject*>(current_);
  if (!real || !real->Model) return;
  // The model usually lies in another branch, so its parent's children are shown and opened before
  // the model is selected.
  real->Model->Parent->ShowVisualObject(true);
  ExpandObject(real->Model->Parent);
  Select(real->Model);
}

void TDlgDictionaryForm::CommandSearch() {
  // Opens the grid when there are several languages, so that the object found is shown with its
  // description in each of them.
  if (nbDescription->currentIndex() == 0 && btDescDown->isEnabled()) SetDescriptionGrid(true);
  const std::string text = EnterValue(LangStr(Msg::DictionarySearchCaption),
                                      LangStr(Msg::DictionarySearchPrompt), {}, 340);
  if (text.empty()) return;
  UI().SaveCursorAndShow(crHourGlass);
  results_.Run(*repository_.Root, text);
  // Nodes are created for the whole repository, because a result may lie in a branch not opened so
  // far.
  ShowTree();
  UI().RestoreSavedCursor();
  if (results_.Empty()) {
    // The message quotes the text searched for. The command states are refreshed only when there
    // are results, followed at once by the jump to the first.
    MsgInformation(Msg::DictionaryValueNotFound, text);
    return;
  }
  RefreshCommandStates();
  CommandSearchNext();
}

void TDlgDictionaryForm::CommandSearchNext() {
  if (nbDescription->currentIndex() == 0 && btDescDown->isEnabled()) SetDescriptionGrid(true);
  // A null result means the list is used up, and a message says so. The refresh below then
  // disables the command when no further result remains.
  if (TRealObject* found = results_.Next()) {
    Select(found);
  } else {
    Msg(Msg::DictionarySearchEnd);
  }
  RefreshCommandStates();
}

void TDlgDictionaryForm::CommandInsert() {
  if (!current_) return;
  // Taken before the insertion and the selection, as Select() changes current_ to the new object.
  TMetaObject* parent = InsertParent(*current_);
  TRealObject* object = InsertObject(*current_);
  ExpandObject(parent);
  Select(object);
  // The focus goes to the name widget that DisplayProps() has just put in front, so the user can
  // name the new object at once.
  if (dynamic_cast<TMetaLanguage*>(object)) cbLanguageName->setFocus();
  else eName->setFocus();
}

void TDlgDictionaryForm::CommandDelete() {
  auto* real = dynamic_cast<TRealObject*>(current_);
  if (!real || !MsgConfirmation(Msg::DeleteObjectQuestion, real->Name)) return;
  const bool language = dynamic_cast<TMetaLanguage*>(real) != nullptr;
  // Removed from the search results first, so that a later "search next" cannot return the deleted
  // object.
  results_.Remove(real);
  selectionHandler_ = false;
  // From here the object must not be committed or displayed again. With the handler off and
  // current_ empty, the item's removal cannot bring the form back to it.
  current_ = nullptr;
  real->DeleteAndNotify();
  selectionHandler_ = true;
  if (language) RefreshLanguages();
  // Lets the remaining objects find their linked objects again once this one is gone; it comes
  // before the next object is displayed.
  repository_.Root->AssignLinkedObjects();
  selected_ = nullptr;
  // The widget has already moved to a neighbouring item, but that change was ignored. With
  // selected_ null, this call adopts the item without trying to commit anything.
  SelectionChanged(tvDic->currentItem());
}

void TDlgDictionaryForm::CommandUndo() {
  auto* real = dynamic_cast<TRealObject*>(current_);
  if (!real || !MsgWarning(Msg::RestoreAncestorWarning, {}, true)) return;
  real->RestoreInitialDictionary();
  RefreshStatusBar();
}

void TDlgDictionaryForm::CommandInheritance() {
  TDictionary* edited = scope_.EditedDictionary();
  if (!edited) return;
  std::optional<std::string> chosen;
  if (AncestorChooser) {
    chosen = AncestorChooser(edited->AncestorName);
  } else {
    TDlgDictionaryInheritanceForm dialog(repository_, edited->Name, edited->AncestorName, this);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.Chosen();
  }
  // No value means the dialog was cancelled, while an empty string is a real choice: no ancestor.
  // The same ancestor again ends here too, before the warning and the reload.
  if (!chosen || !AncestorChanged(edited->AncestorName, *chosen)) return;
  if (!MsgWarning(Msg::AncestorSaveWarning, {}, true)) return;
  // From here the order matters. The tree and the object pointers are dropped first, the ancestor
  // is then set and saved while the repository is still open, and after that the hooks are removed
  // and the repository is closed and opened again, which makes the old pointers invalid.
  selectionHandler_ = false;
  tree_->ForgetAll();
  tvDic->clear();
  selected_ = nullptr;
  current_ = nullptr;
  edited->SetAncestorDictionaryName(*chosen);
  repository_.Save(false, false);
  tree_->Uninstall();
  repository_.Close(false);
  repository_.Open();
  // This pointer belonged to the repository just closed; Start() loads the database again from
  // FavoriteConnection.
  scope_.LoadedDatabase = nullptr;
  // The form goes back to its state before loading, and the timer runs Start() once this command
  // has returned. selectionHandler_ stays off until BuildTree() turns it on.
  started_ = false;
  tmStart.start();
}

void TDlgDictionaryForm::CommandMerge() {
  OpenFileBox box;
  box.caption = LangStr(Msg::MergeDictionaryTitle);
  box.filter = LangStr(Msg::DictionaryFileFilter);
  // No name proposed: the chooser opens in the folder.
  box.fileName = repository_.Env.LocalDictionaryPath();
  // The ending slash marks the path as a folder: "/data/dic" becomes "/data/dic/", so its last
  // part is not taken for a file name.
  if (!box.fileName.empty() && box.fileName.back() != '/') box.fileName += '/';
  const auto file = UI().SelectFile(box);
  if (!file || !MsgWarning(Msg::MergeDictionaryWarning, {}, true)) return;
  repository_.MergeDictionary(*file, scope_.LoadedDatabase);
  // A merge can add and change objects anywhere, so the tree is built anew instead of being
  // updated node by node.
  BuildTree();
}

void TDlgDictionaryForm::CommandSave() { repository_.Save(false, false); }

// ----- Property pages

void TDlgDictionaryForm::DisplayProps() {
  // Fills the header, the matching page and the comment from current_, and does nothing if that is
  // not a TRealObject. It overwrites the name and comment widgets, so text that has not been
  // committed is lost.
  auto* real = dynamic_cast<TRealObject*>(current_);
  if (!real) return;
  // Set for the whole method, so that the change handlers do not write the loaded values back to
  // the object or mark it as modified.
  displaying_ = true;
  const std::string pageName = BodyPageName(*real);
  // A page name with no match leaves 0, and the body is then hidden: such an object has just its
  // header and its comment.
  int page = 0;
  for (int i = 1; i < nbPropBody->count(); ++i)
    if (nbPropBody->widget(i)->objectName().compare(DicQ(pageName), Qt::CaseInsensitive) == 0)
      page = i;
  nbPropBody->setCurrentIndex(page);
  nbPropBody->setVisible(page > 0);
  laTitle->setText(DicQ(TitleText(*real)));
  RefreshStatusBar();
  if (dynamic_cast<TMetaLanguage*>(real)) {
    nbName->setCurrentWidget(cbLanguageName);
    cbLanguageName->setEditText(DicQ(real->Name));
    cbLanguageName->setEnabled(NameEditable(*real, scope_));
  } else {
    nbName->setCurrentWidget(eName);
    eName->setText(DicQ(real->Name));
    eName->setEnabled(NameEditable(*real, scope_));
  }
  DisplayModel(*real);
  std::string description = real->Description.QualifiedValue();
  if (description == "[]") description.clear();  // no text in any language
  eDescription->setText(DicQ(description));
  // Each row finds its language through the object stored in column 0, so RefreshLanguages() must
  // have filled the grid before.
  for (int row = 0; row < grDescription->rowCount(); ++row) {
    const TMetaObject* language = ItemObject(grDescription->item(row, 0)->data(kObjectRole));
    grDescription->item(row, 1)->setText(DicQ(real->Description.GetTranslation(language->Name)));
  }
  if (auto* database = dynamic_cast<TMetaDatabase*>(real)) DisplayDatabase(*database);
  if (auto* field = dynamic_cast<TMetaField*>(real)) DisplayField(*field);
  if (auto* parameter = dynamic_cast<TMetaParameter*>(real)) DisplayParameter(*parameter);
  if (auto* table = dynamic_cast<TMetaTable*>(real)) DisplayTable(*table);
  if (auto* view = dynamic_cast<TMetaView*>(real)) DisplayView(*view);
  std::string comment;
  for (const std::string& line : real->Comment) comment += (comment.empty() ? "" : "\n") + line;
  meComment->setPlainText(DicQ(comment));
  // Starts counting user changes from here; the textChanged handler tests this flag.
  meComment->document()->setModified(false);
  displaying_ = false;
}

void TDlgDictionaryForm::DisplayModel(TRealObject& object) {
  switch (ModelPage(object)) {
    case mpNone: nbModel->setCurrentIndex(0); break;
    case mpTableField: {
      nbModel->setCurrentIndex(2);
      // The loaded database takes precedence over the object's own, so the tables offered are
      // those of the database being edited.
      TMetaDatabase* database = scope_.LoadedDatabase ? scope_.LoadedDatabase : object.Database;
      std::vector<std::pair<std::string, TMetaObject*>> tables;
      if (database) tables = database->Tables->DisplayChildren(false);
      const auto* model = dynamic_cast<const TMetaField*>(object.Model);
      // The table of the present model is selected first, because FillModelFields() reads that
      // choice to list its columns. With no model, or one outside any dataset, the table stays on
      // "none".
      FillChoices(cbModelTable, tables, model ? model->Dataset() : nullptr);
      FillModelFields();
      break;
    }
    case mpField: {
      nbModel->setCurrentIndex(1);
      std::vector<std::pair<std::string, TMetaObject*>> models;
      // The repository gives names only; each is looked up under the object's model root so that
      // the entry carries the object SetModel() needs.
      for (const std::string& name : repository_.DisplayModels(object))
        models.emplace_back(name, object.ModelRoot()->FindChild(name));
      FillChoices(cbModelField1, models, object.Model);
      break;
    }
  }
}

void TDlgDictionaryForm::FillModelFields() {
  auto* field = dynamic_cast<TMetaField*>(current_);
  if (!field) return;
  std::vector<std::pair<std::string, TMetaObject*>> items;
  // With a table chosen, its columns of the field's own data type are offered; with "none", the
  // general models are. The current model is selected if it is in that list, otherwise the combo
  // shows "none" and the object is left unchanged until the user picks an entry.
  if (auto* table = static_cast<TMetaTable*>(ItemObject(cbModelTable->currentData()))) {
    for (const auto& [name, f] : table->DisplayFields({field->DataType}, false, false, false))
      items.emplace_back(name, f);
  } else {
    for (const std::string& name : repository_.DisplayModels(*field))
      items.emplace_back(name, field->ModelRoot()->FindChild(name));
  }
  FillChoices(cbModelField2, items, field->Model);
}

void TDlgDictionaryForm::DisplayField(TMetaField& field) {
  // The type combo has no entry for an unknown type, so the field itself is given the string type
  // before it is displayed.
  if (field.DataType == dtUnknown) field.SetDataType(dtString);
  cbFieldType->setCurrentIndex(field.DataType);
  // A column's type comes with its dataset and cannot be changed here; a field without a dataset
  // can be given another type.
  cbFieldType->setEnabled(!field.Dataset());
  pnFieldProps->setVisible(field.Standard());
  btFieldCreateModel->setVisible(!field.IsModel());
  btFieldCreateModel->setText(
      DicQ(LangStr(field.Model ? Msg::UpdateFieldModelCaption : Msg::MakeFieldModelCaption)));
  if (!field.Standard()) return;
  cbFieldFormat->clear();
  for (const std::string& format : repository_.DisplayModelFormats(field.DataType))
    cbFieldFormat->addItem(DicQ(format));
  // Set after the list is filled, because adding the first entry to an empty combo selects it and
  // puts its text in the edit. A format not in the list is shown all the same.
  cbFieldFormat->setEditText(DicQ(field.Format));
  rbFieldAlignLeft->setChecked(field.Alignment == taLeftJustify);
  rbFieldAlignRight->setChecked(field.Alignment == taRightJustify);
  rbFieldAlignCenter->setChecked(field.Alignment == taCenter);
  chFieldTotalizable->setVisible(TotalizableShown(field.DataType));
  chFieldTotalizable->setChecked(field.Totalizable);
  chFieldAnalyzable->setVisible(AnalyzableShown(field.DataType));
  chFieldAnalyzable->setChecked(field.Analyzable);
  DisplayExplanatory(field);
  TMetaDataset* dataset = field.Dataset();
  pnFieldPopUpView->setVisible(dataset != nullptr);
  // A field without a dataset or database has no views to link to. Where there is one, the list
  // offers the views that fit the field's type.
  if (dataset && dataset->Database) {
    FillChoices(cbFieldPopUpView, dataset->Database->DisplayLinkableViews(field.DataType, false),
                reinterpret_cast<TMetaObject*>(field.PopUpView));
    btFieldPopUpViewCheck->setVisible(field.PopUpView != nullptr);
  }
}

void TDlgDictionaryForm::DisplayExplanatory(TMetaField& field) {
  // Reads the check box and not the field, so it must be called after the box has been set.
  // Filling the list here does not change the field, since `activated` is raised by the user's
  // choice alone.
  const bool shown = chFieldAnalyzable->isChecked() && field.Dataset();
  laFieldExplanatory->setVisible(shown);
  cbFieldExplanatory->setVisible(shown);
  if (!shown) return;
  std::vector<std::pair<std::string, TMetaObject*>> items;
  for (TMetaField* other : ExplanatoryCandidates(field)) items.emplace_back(other->Name, other);
  FillChoices(cbFieldExplanatory, items, field.ExplanatoryField);
}

void TDlgDictionaryForm::DisplayView(TMetaView& view) {
  std::string sql;
  // The query is kept as a list of lines and joined for the memo. ViewEdit() works on the view
  // itself, not on this text.
  for (const std::string& line : view.Sql) sql += (sql.empty() ? "" : "\n") + line;
  meViewSql->setPlainText(DicQ(sql));
  chViewVisibleInWizard->setChecked(view.VisibleInWizard);
}

void TDlgDictionaryForm::DisplayTable(TMetaTable& table) {
  // The columns are synchronized when the table is first displayed. Their nodes are then cleared
  // and shown again, so that the tree matches the new list and not the one it was built from.
  if (!table.FieldsSynchronized) {
    table.Synchronize();
    table.Fields->ClearVisualObject(true);
    for (TMetaObject* field : table.Fields->Children) field->ShowVisualObject(false);
  }
  chTableLarge->setChecked(table.Large);
  lbTableHiddenFields->clear();
  for (const std::string& name : table.Fields->HiddenNames)
    lbTableHiddenFields->addItem(DicQ(name));
  // The refilled list has no selection, and the buttons depend on one.
  btTableUnmaskField->setEnabled(false);
  lbTableJoins->clear();
  for (const auto& [name, join] : TableJoins(table)) {
    auto* item = new QListWidgetItem(DicQ(name), lbTableJoins);
    item->setData(kObjectRole, ObjectData(join));
  }
  btTableJoinEdit->setEnabled(false);
  btTableJoinDelete->setEnabled(false);
}

void TDlgDictionaryForm::DisplayDatabase(TMetaDatabase& database) {
  eConnectorName->setText(DicQ(database.GetConnectorName()));
  {
    const QSignalBlocker block(chHideNonDescriptedTables);
    chHideNonDescriptedTables->setChecked(database.HideNonDescriptedTables);
  }
  lbDatabaseHiddenTables->clear();
  // The item adds itself to the list given as its parent, and the list owns and deletes it.
  for (const std::string& name : database.Tables->HiddenNames)
    new TCollatedListItem(DicQ(name), lbDatabaseHiddenTables);
  btDatabaseUnmaskTable->setEnabled(false);
}

void TDlgDictionaryForm::DisplayParameter(TMetaParameter& parameter) {
  if (parameter.DataType == dtUnknown) parameter.SetDataType(dtString);
  // The list ends at dtBoolean, so a parameter of a later type is displayed as that last entry.
  // The parameter keeps its type unless the user chooses another.
  cbParamType->setCurrentIndex(std::min<int>(parameter.DataType, dtBoolean));
}

// ----- Page commands

void TDlgDictionaryForm::LanguageNameChanged() {
  auto* language = dynamic_cast<TMetaLanguage*>(current_);
  if (displaying_ || !language) return;
  language->SetModified();
  // Read before Commit() writes the new code into the language. An empty old name is how a
  // language just inserted is recognised below.
  const std::string oldName = language->Name;
  if (!Commit()) return;
  const std::string code = language->Name;
  // The code is compared without regard to ASCII case. One typed by hand that is not in the list
  // leaves the name empty, and the description set below is then empty as well.
  std::string name;
  for (int i = 0; i < cbLanguageName->count(); ++i)
    if (SameTextAscii(DicS(cbLanguageName->itemText(i)), code))
      name = DicS(cbLanguageName->itemData(i).toString());
  // A language just inserted takes its name in the repository's list.
  if (oldName.empty()) repository_.ReportLangManager.AddLanguage(code, name);
  language->SetDescription(name);
  RefreshLanguages();
  DisplayProps();
}

void TDlgDictionaryForm::FieldCreateModel() {
  auto* field = dynamic_cast<TMetaField*>(current_);
  if (!field) return;
  // Asked before the model is made, so that the question and the closing message both describe the
  // situation the user started from.
  const bool update = FieldModelIsUpdate(*field);
  if (!MsgConfirmation(update ? Msg::UpdateFieldModelQuestion : Msg::CreateFieldModelQuestion))
    return;
  TMetaField& model = MakeFieldModel(*field);
  DisplayProps();
  RefreshCommandStates();
  MsgInformation(update ? Msg::FieldModelUpdated : Msg::FieldModelCreated, model.Name);
}

void TDlgDictionaryForm::ViewEdit() {
  auto* view = dynamic_cast<TMetaView*>(current_);
  if (!view) return;
  TMetaView* edited = SqlEditor ? SqlEditor(*view) : EditSqlQuery(*view, false, this);
  // Null means the editor was cancelled, and the view stays in place. Otherwise the result takes
  // over the position of the old object.
  if (!edited) return;
  // The node is looked up under the old view, before the replacement. It is then pointed at the
  // new one instead of being created again, which keeps the item and its place in the tree.
  TDictionaryNode* node = NodeOf(view);
  const bool handler = selectionHandler_;
  selectionHandler_ = false;
  // Cleared while the objects are exchanged, so that nothing called on the way can commit edits to
  // the view being replaced.
  current_ = nullptr;
  edited->ReplaceObject(view);
  if (node) {
    node->Object = edited;
    // Both the node and its item hold the object; ObjectOf() reads the item, so changing the node
    // alone would leave the selection on the old view.
    static_cast<QTreeWidgetItem*>(node->Item)->setData(0, kObjectRole, ObjectData(edited));
  }
  current_ = edited;
  selectionHandler_ = handler;
  edited->ShowVisualObject(true);
  ExpandObject(edited);
  DisplayProps();
}

// The objects to hide among `items`, chosen in the hide dialog (or by the
// test's chooser); none when cancelled.
std::vector<TMetaObject*> TDlgDictionaryForm::ChooseToHide(
    int caption, const std::vector<std::pair<std::string, TMetaObject*>>& items) {
  // The chooser, when set, takes the place of the dialog. An empty result covers both Cancel and
  // OK with nothing selected, and the callers change nothing in either case.
  if (HideChooser) return HideChooser(caption, items);
  TDlgDictionaryHideForm dialog(this);
  dialog.setWindowTitle(DicQ(LangStr(caption)));
  for (const auto& [name, object] : items) dialog.AddObject(name, object);
  return dialog.exec() == QDialog::Accepted ? dialog.Selected() : std::vector<TMetaObject*>{};
}

void TDlgDictionaryForm::TableHideFields() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  if (!table) return;
  std::vector<std::pair<std::string, TMetaObject*>> items;
  for (TMetaObject* field : table->Fields->Children) items.emplace_back(field->Name, field);
  const std::vector<TMetaObject*> chosen = ChooseToHide(Msg::HideColumnsCaption, items);
  if (chosen.empty()) return;
  std::vector<TMetaField*> fields;
  // The cast rests on how the list was made: its entries come from the table's Fields->Children,
  // so the objects chosen are among those.
  for (TMetaObject* object : chosen) fields.push_back(static_cast<TMetaField*>(object));
  HideFields(*table, fields);
  DisplayProps();
  ExpandObject(table);
}

void TDlgDictionaryForm::TableUnmaskFields() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  if (!table) return;
  std::vector<std::string> names;
  // Hidden columns are known by name alone, so the text of the list item is the key and must stay
  // exactly the stored name.
  for (const QListWidgetItem* item : lbTableHiddenFields->selectedItems())
    names.push_back(DicS(item->text()));
  UnmaskFields(*table, names);
  DisplayProps();
  ExpandObject(table);
}

void TDlgDictionaryForm::TableJoinAdd() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  if (!table || !JoinEditor) return;
  if (AddJoinFromTable(*table, JoinEditor)) DisplayProps();
}

void TDlgDictionaryForm::TableJoinEdit() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  // The row double-clicked or selected is the current one. The list can be empty or have no
  // current row, hence the test before its object is used.
  QListWidgetItem* item = lbTableJoins->currentItem();
  if (!table || !item || !JoinEditor) return;
  EditJoinFromTable(*table, *static_cast<TMetaJoin*>(ItemObject(item->data(kObjectRole))),
                    JoinEditor);
  DisplayProps();
}

void TDlgDictionaryForm::TableJoinDelete() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  QListWidgetItem* item = lbTableJoins->currentItem();
  if (!table || !item) return;
  auto* join = static_cast<TMetaJoin*>(ItemObject(item->data(kObjectRole)));
  // The question names the table at the other end of the join. It is asked before the deletion,
  // while the join can still tell which one that is; with no such table the text is empty.
  const TMetaTable* other = join->JoinedTable(table);
  if (!MsgConfirmation(Msg::DeleteJoinQuestion, other ? other->GetDescription() : std::string()))
    return;
  join->DeleteAndNotify();
  DisplayProps();
}

void TDlgDictionaryForm::TableNewReference() {
  auto* table = dynamic_cast<TMetaTable*>(current_);
  if (!table) return;
  TMetaTable* extra = table->CreateExtraTable();
  // The new table is given its nodes before it is selected. Select() also commits the table being
  // left, through SelectionChanged().
  extra->ShowVisualObject(true);
  Select(extra);
  ExpandObject(extra);
}

void TDlgDictionaryForm::DatabaseHideTables() {
  auto* database = dynamic_cast<TMetaDatabase*>(current_);
  if (!database) return;
  std::vector<std::pair<std::string, TMetaObject*>> items =
      database->Tables->DisplayChildren(false);
  const std::vector<TMetaObject*> chosen = ChooseToHide(Msg::HideTablesCaption, items);
  if (chosen.empty()) return;
  std::vector<TMetaTable*> tables;
  // The items come from the database's Tables list, which is what allows the cast to TMetaTable.
  for (TMetaObject* object : chosen) tables.push_back(static_cast<TMetaTable*>(object));
  HideTables(*database, tables);
  DisplayProps();
}

void TDlgDictionaryForm::DatabaseUnmaskTables() {
  auto* database = dynamic_cast<TMetaDatabase*>(current_);
  if (!database) return;
  std::vector<std::string> names;
  for (const QListWidgetItem* item : lbDatabaseHiddenTables->selectedItems())
    names.push_back(DicS(item->text()));
  UnmaskTables(*database, names);
  DisplayProps();
  // Opens the tables group so that the tables brought back can be seen; the current object remains
  // the database.
  ExpandObject(database->Tables);
}

// ----- Closing

void TDlgDictionaryForm::closeEvent(QCloseEvent* event) {
  // A form already finished closes without asking again. Finish() runs only once closing is
  // agreed, so a refused close leaves the tree and the hooks working.
  if (finished_ || CloseQuery()) {
    Finish();
    event->accept();
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

// Decides whether the form may close and leaves the repository in the matching state. On each path
// that returns true after a start, the tree and the object pointers are dropped; those that return
// false switch the selection handler back on, because the user goes on working.
bool TDlgDictionaryForm::CloseQuery() {
  if (!started_) return true;
  selectionHandler_ = false;
  // Used before each Close() below, since closing the repository would leave the nodes and
  // current_ pointing at its old objects.
  auto forget = [this] {
    tree_->ForgetAll();
    tvDic->clear();
    selected_ = nullptr;
    current_ = nullptr;
  };
  if (!repository_.Modified()) {
    forget();
    repository_.Close(false);
    return true;
  }
  // Changes to a dictionary that cannot be written are dropped by closing without saving, then the
  // repository is opened again. No question is asked, just the reminder given.
  if (!writable_) {
    MsgWarning(Msg::SharedDictionaryReminder);
    forget();
    repository_.Close(false);
    repository_.Open();
    return true;
  }
  const int answer =
      MsgConfirmOrCancel(Msg::SaveDictionaryQuestion, scope_.EditedDictionary()->Name);
  if (answer == IDCANCEL) {
    selectionHandler_ = true;
    return false;
  }
  if (answer == IDYES) {
    selectionHandler_ = true;
    // The name and the comment may still be in their widgets, so they are written first. If that
    // fails the form stays open on the object with the error.
    if (!Commit()) return false;
    selectionHandler_ = false;
    tvDic->hide();
    try {
      repository_.Save(false, false);
    } catch (const std::exception& e) {
      UnRaiseError(e);
      // The tree was hidden for the save and is shown again. Nothing has been forgotten yet, so
      // the user can correct the cause and try again.
      tvDic->show();
      selectionHandler_ = true;
      return false;
    }
    forget();
  } else {
    tvDic->hide();
    forget();
    // Answering No closes the repository without saving, which discards the changes.
    repository_.Close(false);
  }
  return true;
}

// The single place where the form lets go of the repository, reached from closing, from a failed
// start and from the destructor; the flag makes the later calls do nothing. The timer is stopped
// as well, so Start() cannot run on a form already cleaned up.
void TDlgDictionaryForm::Finish() {
  if (finished_) return;
  finished_ = true;
  tmStart.stop();
  selectionHandler_ = false;
  tree_->Uninstall();
  repository_.Env.SaveLastUserPrefs();
  tree_->ForgetAll();
  tvDic->clear();
  current_ = nullptr;
  selected_ = nullptr;
}

// Works on a freshly reopened repository and opens it again afterwards for the rest of the
// program, whatever state the form left it in. The inner block matters: the form must be destroyed
// before Open(), because its destructor can still use the repository through Finish().
void EditDictionary(TRepository& repository, const std::string& connection, QWidget* parent) {
  repository.ReOpen();
  {
    TDlgDictionaryForm form(repository, parent);
    form.FavoriteConnection = connection;
    form.exec();
  }
  repository.Open();
}

}  // namespace qy
