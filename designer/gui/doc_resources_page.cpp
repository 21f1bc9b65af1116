/*
 * Shows a report's document resources as a tree beside a notebook of detail pages, and passes the
 * user's edits to resources_. Selecting a leaf makes SelectionChanged call FillLeaf, which loads
 * the resource's details into the page for its kind; edits travel back through the handlers set up
 * in WireDetails. A tree item's text is the resource's name and the key for calls to resources_,
 * so it has to follow a successful rename. The flag filling_ is set while code changes the tree or
 * the controls, so that the signals this raises are not taken for user edits.
 */
#include "designer/gui/doc_resources_page.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "datatools/gui/param_edit_form.h"
#include "datatools/gui/sql_editor_form.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/dictionary_pick_form.h"
#include "designer/gui/property_pages.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/ui_service.h"
#include "report/model/document.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/gui/format_test_form.h"

namespace qy {
namespace {

// Milliseconds handed to DeferCommit for the edits that resources_ defers.
constexpr int kTypingDelayMs = 1500;

// The number is narrowed to 16 bits, so it must lie between 0 and 65535. The wider parameter lets
// callers pass sums such as FirstDataTypeName + t without a cast.
QString Text(std::int32_t number) { return QString::fromStdString(LangStr(std::uint16_t(number))); }

// Copies a node and, by recursion, its whole subtree. Qt::UserRole holds the kind and the next
// role the group flag; KindOf, Current and SelectionChanged read them back, so the roles must stay
// in step. A null parent makes a top-level item, and the tree owns what is created here.
QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, QTreeWidget* tree, const design::TResNode& node) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
  item->setText(0, QString::fromStdString(node.Text));
  item->setData(0, Qt::UserRole, int(node.Kind));
  item->setData(0, Qt::UserRole + 1, node.IsGroup());
  for (const design::TResNode& child : node.Children) AddNode(item, tree, child);
  return item;
}

QSpinBox* ColorBox(QWidget* parent, const char* name) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(name);
  // A spin box stops at 99 by default, which would cut a component of 153 down to 99.
  box->setRange(0, 255);
  return box;
}

QString ResQ(const std::string& text) { return QString::fromStdString(text); }

// Joins the lines with a newline between them and none at the end: "select a" and "from t" give
// "select a\nfrom t".
std::string SqlText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

QPushButton* Button(QWidget* parent, const char* name, std::int32_t text) {
  auto* b = new QPushButton(Text(text), parent);
  b->setObjectName(name);
  return b;
}

QLineEdit* Edit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// Texts 530 to 534: the data types 0 to 4.
QComboBox* TypeList(QWidget* parent, const char* name) {
  // Adding the names in type order makes an item's index equal to its TDataType value. The
  // handlers cast the index straight to the type and FillLeaf sets the index from the type, so the
  // list must not be sorted or get extra entries in front.
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  for (int t = 0; t < 5; ++t) list->addItem(Text(Msg::FirstDataTypeName + t));
  return list;
}

// Buttons side by side, from the left.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  for (QPushButton* b : buttons) row->addWidget(b);
  row->addStretch();
  return row;
}

// The page is added to the book at once, which is why BuildPages can later reach all its pages by
// index.
QWidget* Page(QStackedWidget* book, const char* name) {
  auto* page = new QWidget(book);
  page->setObjectName(name);
  page->setContentsMargins(0, 0, 0, 0);
  book->addWidget(page);
  return page;
}

}  // namespace

// Builds the controls first, then gives resources_ its hooks, and connects the signals last, when
// the widgets they refer to exist. The tree stays empty until BuildResourceTree is called. The
// page keeps a reference to the view and asks it for the report on demand, so the view must
// outlive the page.
TDocResourcesPage::TDocResourcesPage(TDesignViewerForm& view, QWidget* parent)
    : QWidget(parent),
      view_(view),
      resources_([&view]() -> TDeviceReport& { return view.Report(); }, view.Cycle()) {
  setObjectName("tabDocResources");
  // Lets resources_ postpone a change without knowing the view: it supplies the action and a
  // caption, and the view does the scheduling.
  resources_.Defer = [this](std::function<void()> apply, const std::string& caption) {
    view_.DeferCommit(nullptr, kTypingDelayMs, caption, std::move(apply));
  };
  resources_.Translating = [this] { return view_.InTranslationMode(); };
  resources_.ListsChanged = [this] {
    // The property pages may not exist yet when the lists change, hence the test.
    if (view_.pcProps) view_.pcProps->InitPropertyControls();
  };
  // Looked up at each call, so the picker gets the repository that the report has at that moment.
  resources_.Repository = [this] { return view_.Report().Device().Report().Repository; };
  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* buttons = new QHBoxLayout;
  const auto button = [&](const char* name, std::int32_t hint, const char* text) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(Text(hint));
    buttons->addWidget(b);
    return b;
  };
  btDocResAdd = button("btDocResAdd", Msg::ResAddHint, "+");
  btDocResDel = button("btDocResDel", Msg::ResDeleteHint, "-");
  btDocResCollapse = button("btDocResCollapse", Msg::ResCollapseHint, "<<");
  buttons->addStretch();
  left->addLayout(buttons);
  tvDocRes = new QTreeWidget(this);
  tvDocRes->setObjectName("tvDocRes");
  tvDocRes->setHeaderHidden(true);
  left->addWidget(tvDocRes);
  laDocResStatus = new QLabel(this);
  laDocResStatus->setObjectName("laDocResStatus");
  left->addWidget(laDocResStatus);
  layout->addLayout(left, 1);

  gbDocRes = new QGroupBox(this);
  gbDocRes->setObjectName("gbDocRes");
  auto* details = new QVBoxLayout(gbDocRes);
  auto* nameRow = new QFormLayout;
  eDocResName = Edit(gbDocRes, "eDocResName");
  laDocResName = new QLabel(Text(Msg::ResName), gbDocRes);
  nameRow->addRow(laDocResName, eDocResName);
  details->addLayout(nameRow);
  nbDocRes = new QStackedWidget(gbDocRes);
  nbDocRes->setObjectName("nbDocRes");
  // Needs nbDocRes to exist, and must itself come before WireDetails, which connects the controls
  // created in it.
  BuildPages();
  details->addWidget(nbDocRes);
  details->addStretch();
  layout->addWidget(gbDocRes, 2);
  // Stays hidden until a leaf is selected; SelectionChanged sets the visibility from then on.
  gbDocRes->hide();

  // The entry dialog lists the report's own views for its SQL lists.
  resources_.EditEntryProps = [this](TMetaParameter& entry, const std::vector<std::string>& views) {
    TDlgParamEditForm dialog(entry, this);
    // Both fields are set before exec, so the dialog has the list of views while it runs.
    dialog.ReportViews = views;
    dialog.HasReportViews = true;
    return dialog.exec() == QDialog::Accepted;
  };
  resources_.EditSql = [this](TMetaView& view) { return EditSqlQuery(view, true, this); };
  resources_.Pick = [this](int kind, const TMetaObject* parent,
                           TDataType type) -> std::optional<design::TPicked> {
    TDlgSelectInDictionaryForm dialog(this);
    dialog.PickKind = kind;
    dialog.ParentObject = parent;
    dialog.TypeCode = type;
    dialog.Repository = resources_.Repository();
    // FillObjectList has to run before exec, and the short circuit keeps an empty dialog from
    // being shown. An empty list and a cancelled dialog thus both come back as no choice.
    if (!dialog.FillObjectList() || dialog.exec() != QDialog::Accepted) return std::nullopt;
    return design::TPicked{dialog.PickedObject, dialog.PickedText};
  };
  // Kept in a replaceable function member, which ColorEditClicked tests before calling.
  // QColorDialog reports Cancel as an invalid colour, turned here into an empty optional.
  ChooseColor = [this](const QColor& start) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(start, this);
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  // Fires for selections made by code too, so Select and BuildResourceTree refresh the details
  // through the same path as a click.
  connect(tvDocRes, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(btDocResAdd, &QToolButton::clicked, this, [this] { AddClicked(); });
  connect(btDocResDel, &QToolButton::clicked, this, [this] { DeleteClicked(); });
  // Collapsing is done by rebuilding the tree, which closes all branches, reopens the local root
  // and selects it.
  connect(btDocResCollapse, &QToolButton::clicked, this, [this] { BuildResourceTree(); });
  // textEdited is raised by typing but not by setText, so filling the field from code does not
  // start a rename.
  connect(eDocResName, &QLineEdit::textEdited, this, [this] { NameEdited(); });
  WireDetails();
}

// Creates one page per group of related kinds and leaves the controls empty. FillLeaf decides for
// each selected leaf which page shows and which controls are enabled.
void TDocResourcesPage::BuildPages() {
  pageBlank_ = Page(nbDocRes, "Blank");

  pageLanguage_ = Page(nbDocRes, "Language");
  auto* language = new QFormLayout(pageLanguage_);
  cbDocResLanguageName = new QComboBox(pageLanguage_);
  cbDocResLanguageName->setObjectName("cbDocResLanguageName");
  // Texts 900 to 980: a language code, ";" and the language's name.
  for (std::uint16_t n = 900; n <= 980; ++n) {
    const std::string text = LangStr(n);
    const auto semicolon = text.find(';');
    // Numbers without a semicolon in their text are skipped. A text of the form "en;English" would
    // be listed as "en - English" with "en" as item data, and it is the data that LanguageChosen
    // and FillLeaf work with.
    if (semicolon == std::string::npos) continue;
    const std::string code = text.substr(0, semicolon);
    cbDocResLanguageName->addItem(ResQ(code + " - " + text.substr(semicolon + 1)), ResQ(code));
  }
  language->addRow(Text(Msg::ResName), cbDocResLanguageName);
  eDocResLangDescription = Edit(pageLanguage_, "eDocResLangDescription");
  // Follows from the chosen code, so the user cannot type here.
  eDocResLangDescription->setReadOnly(true);
  language->addRow(Text(Msg::ResLanguageName), eDocResLangDescription);

  pageGlossary_ = Page(nbDocRes, "Glossary");
  auto* glossary = new QFormLayout(pageGlossary_);
  eDocResTermValue = Edit(pageGlossary_, "eDocResTermValue");
  glossary->addRow(Text(Msg::ResTermValue), eDocResTermValue);
  btDocResGlossaryAssignFromDic =
      Button(pageGlossary_, "btDocResGlossaryAssignFromDic", Msg::ResTermFromDictionary);
  glossary->addRow(QString(), ButtonRow({btDocResGlossaryAssignFromDic}));

  pageFormat_ = Page(nbDocRes, "Format");
  auto* format = new QFormLayout(pageFormat_);
  eDocResFormat = Edit(pageFormat_, "eDocResFormat");
  format->addRow(Text(Msg::ResFormat), eDocResFormat);
  cbDocResFormatType = TypeList(pageFormat_, "cbDocResFormatType");
  format->addRow(Text(Msg::ResDataType), cbDocResFormatType);
  btDocResFormatTest = Button(pageFormat_, "btDocResFormatTest", Msg::ResFormatTest);
  btDocResFormatAssignFromDic =
      Button(pageFormat_, "btDocResFormatAssignFromDic", Msg::ResFormatFromDictionary);
  format->addRow(QString(), ButtonRow({btDocResFormatTest, btDocResFormatAssignFromDic}));

  pageColor_ = Page(nbDocRes, "Color");
  auto* colorForm = new QFormLayout(pageColor_);
  eDocResColorR = ColorBox(pageColor_, "eDocResColorR");
  eDocResColorG = ColorBox(pageColor_, "eDocResColorG");
  eDocResColorB = ColorBox(pageColor_, "eDocResColorB");
  colorForm->addRow(Text(Msg::ResRed), eDocResColorR);
  colorForm->addRow(Text(Msg::ResGreen), eDocResColorG);
  colorForm->addRow(Text(Msg::ResBlue), eDocResColorB);
  pnDocResColor = new QWidget(pageColor_);
  pnDocResColor->setObjectName("pnDocResColor");
  pnDocResColor->setMinimumSize(60, 24);
  // Without this a plain child widget does not paint the Window colour that ShowSample puts in its
  // palette.
  pnDocResColor->setAutoFillBackground(true);
  colorForm->addRow(QString(), pnDocResColor);
  btDocResColorEdit = Button(pageColor_, "btDocResColorEdit", Msg::ResColorEdit);
  colorForm->addRow(QString(), ButtonRow({btDocResColorEdit}));

  pageView_ = Page(nbDocRes, "View");
  auto* viewForm = new QFormLayout(pageView_);
  eDocResViewDescription = Edit(pageView_, "eDocResViewDescription");
  viewForm->addRow(Text(Msg::ResDescription), eDocResViewDescription);
  // Both lists start empty: FillLeaf reloads the connectors for the view being shown, and the
  // databases depend on the connector.
  cbConnector = new QComboBox(pageView_);
  cbConnector->setObjectName("cbConnector");
  viewForm->addRow(Text(Msg::ResConnector), cbConnector);
  cbDatabase = new QComboBox(pageView_);
  cbDatabase->setObjectName("cbDatabase");
  viewForm->addRow(Text(Msg::ResDatabase), cbDatabase);
  laDocResViewSql = new QLabel(Text(Msg::ResViewSql), pageView_);
  laDocResViewSql->setObjectName("laDocResViewSql");
  meDocResViewSql = new QPlainTextEdit(pageView_);
  meDocResViewSql->setObjectName("meDocResViewSql");
  // The query is changed through the SQL editor behind btDocResViewEdit, and this box just shows
  // the result.
  meDocResViewSql->setReadOnly(true);
  btDocResViewEdit = Button(pageView_, "btDocResViewEdit", Msg::ResViewEdit);
  btDocResViewAssignFromDic =
      Button(pageView_, "btDocResViewAssignFromDic", Msg::ResViewFromDictionary);
  // The query with its buttons beside it.
  auto* sqlRow = new QHBoxLayout;
  sqlRow->addWidget(meDocResViewSql, 1);
  auto* sqlButtons = new QVBoxLayout;
  sqlButtons->addWidget(btDocResViewEdit);
  sqlButtons->addWidget(btDocResViewAssignFromDic);
  sqlButtons->addStretch();
  sqlRow->addLayout(sqlButtons);
  viewForm->addRow(laDocResViewSql, sqlRow);

  pageParam_ = Page(nbDocRes, "Param");
  auto* paramForm = new QFormLayout(pageParam_);
  cbDocResParamType = TypeList(pageParam_, "cbDocResParamType");
  paramForm->addRow(Text(Msg::ResValueType), cbDocResParamType);
  eDocResParamDescription = Edit(pageParam_, "eDocResParamDescription");
  paramForm->addRow(Text(Msg::ResDescription), eDocResParamDescription);
  btDocResParamEntryProps = Button(pageParam_, "btDocResParamEntryProps", Msg::ResParamEntryProps);
  btDocResParamAssignFromDic =
      Button(pageParam_, "btDocResParamAssignFromDic", Msg::ResParamFromDictionary);
  paramForm->addRow(QString(), ButtonRow({btDocResParamEntryProps, btDocResParamAssignFromDic}));

  pageLibrary_ = Page(nbDocRes, "Library");
  auto* libraryForm = new QFormLayout(pageLibrary_);
  eLibraryFileName = Edit(pageLibrary_, "eLibraryFileName");
  libraryForm->addRow(Text(Msg::ResLibraryFile), eLibraryFileName);
  btLibraryBrowse = Button(pageLibrary_, "btLibraryBrowse", Msg::BrowseButton);
  libraryForm->addRow(QString(), ButtonRow({btLibraryBrowse}));
  // The details share the notebook's height with the tree: no page margins.
  for (int i = 0; i < nbDocRes->count(); ++i)
    if (QLayout* l = nbDocRes->widget(i)->layout()) l->setContentsMargins(0, 0, 0, 0);
}

// Gives the name and kind of the selected leaf. It returns false while the controls are being
// filled, with nothing selected, or on a group, and then leaves both arguments untouched; callers
// pass them uninitialised, so they must test the result before using them.
bool TDocResourcesPage::Current(std::string& name, design::TResKind& kind) const {
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (filling_ || !item || item->data(0, Qt::UserRole + 1).toBool()) return false;
  name = item->text(0).toStdString();
  kind = KindOf(item);
  return true;
}

// Most handlers ask Current for the leaf when the signal arrives, so one connection per control
// serves whichever resource is selected.
void TDocResourcesPage::WireDetails() {
  // A typed text: the edit's value goes to the leaf's resource.
  const auto typed = [this](QLineEdit* edit, auto apply) {
    // apply is captured by value because the connection outlives this function and its local
    // lambdas.
    connect(edit, &QLineEdit::textEdited, this, [this, apply](const QString& text) {
      std::string name;
      design::TResKind kind;
      if (Current(name, kind)) apply(kind, name, text.toStdString());
    });
  };
  typed(eDocResTermValue, [this](design::TResKind, const std::string& name, const std::string& v) {
    resources_.TypeTermValue(name, v);
  });
  typed(eDocResFormat, [this](design::TResKind, const std::string& name, const std::string& v) {
    resources_.TypeFormat(name, v);
  });
  typed(eDocResViewDescription,
        [this](design::TResKind kind, const std::string& name, const std::string& v) {
          resources_.TypeDescription(kind, name, v);
        });
  typed(eDocResParamDescription,
        [this](design::TResKind kind, const std::string& name, const std::string& v) {
          resources_.TypeDescription(kind, name, v);
        });
  typed(eLibraryFileName, [this](design::TResKind, const std::string& name, const std::string& v) {
    resources_.TypeLibraryFile(name, v);
  });
  // activated reports a choice made by the user and not setCurrentIndex, so FillLeaf can set the
  // list without writing the type back.
  connect(cbDocResFormatType, &QComboBox::activated, this, [this](int type) {
    std::string name;
    design::TResKind kind;
    if (!Current(name, kind)) return;
    resources_.SetFormatType(name, TDataType(type));
    // An open test window follows the new type.
    if (TestFormatActive()) {
      // The window was opened with the former type, so it is closed and opened again with the new
      // one.
      CloseTestFormat();
      TestFormat(eDocResFormat, TDataType(type), &view_.Report().Document());
    }
  });
  connect(btDocResFormatTest, &QPushButton::clicked, this, [this] {
    TestFormat(eDocResFormat, TDataType(cbDocResFormatType->currentIndex()),
               &view_.Report().Document());
  });
  connect(cbDocResParamType, &QComboBox::activated, this, [this](int type) {
    std::string name;
    design::TResKind kind;
    if (Current(name, kind)) resources_.SetParamType(name, TDataType(type));
  });
  connect(cbDocResLanguageName, &QComboBox::activated, this, [this] { LanguageChosen(); });
  connect(cbConnector, &QComboBox::activated, this, [this] { ConnectorChosen(); });
  connect(cbDatabase, &QComboBox::activated, this, [this] {
    std::string name;
    design::TResKind kind;
    if (!Current(name, kind)) return;
    resources_.SetViewDatabase(name, cbDatabase->currentText().toStdString());
    // FillLeaf disables this button while the view has no database. Once one is chosen it can be
    // enabled without reloading the leaf, except in translation mode.
    btDocResViewAssignFromDic->setEnabled(!view_.InTranslationMode());
  });
  connect(btDocResViewEdit, &QPushButton::clicked, this, [this] {
    std::string name;
    design::TResKind kind;
    // The short circuit leaves the box alone if the editor reports no change; otherwise the query
    // is read back from resources_.
    if (Current(name, kind) && resources_.EditViewSql(name))
      meDocResViewSql->setPlainText(ResQ(SqlText(resources_.Details(kind, name).Sql)));
  });
  // The four buttons can share a handler because PickClicked takes the kind from the selected
  // leaf, not from the button.
  for (QPushButton* pick : {btDocResGlossaryAssignFromDic, btDocResFormatAssignFromDic,
                            btDocResViewAssignFromDic, btDocResParamAssignFromDic})
    connect(pick, &QPushButton::clicked, this, [this] { PickClicked(); });
  connect(btDocResParamEntryProps, &QPushButton::clicked, this, [this] {
    std::string name;
    design::TResKind kind;
    if (Current(name, kind)) resources_.EditParamEntry(name);
  });
  connect(btLibraryBrowse, &QPushButton::clicked, this, [this] {
    std::string name;
    design::TResKind kind;
    if (!Current(name, kind)) return;
    const auto chosen =
        design::TDocResources::BrowseLibrary(eLibraryFileName->text().toStdString());
    if (!chosen) return;
    eLibraryFileName->setText(ResQ(*chosen));
    // setText does not raise textEdited, so the chosen file has to be passed on explicitly.
    resources_.TypeLibraryFile(name, *chosen);
  });
  // Unlike the signals used for the edits and lists, valueChanged is also raised by setValue;
  // ColorEdited therefore has to check filling_.
  for (QSpinBox* box : {eDocResColorR, eDocResColorG, eDocResColorB})
    connect(box, &QSpinBox::valueChanged, this, [this] { ColorEdited(); });
  connect(btDocResColorEdit, &QPushButton::clicked, this, [this] { ColorEditClicked(); });
}

// A null item counts as the root, so callers may pass currentItem() without testing it first.
design::TResKind TDocResourcesPage::KindOf(const QTreeWidgetItem* item) const {
  return item ? design::TResKind(item->data(0, Qt::UserRole).toInt()) : design::rkRoot;
}

// Discards all items and builds them anew from the report. Pointers to old items are invalid
// afterwards, so callers look their node up again by kind and name.
void TDocResourcesPage::BuildResourceTree() {
  // Clearing the tree changes the current item, and the flag makes SelectionChanged ignore the
  // signals raised meanwhile.
  filling_ = true;
  tvDocRes->clear();
  const auto roots = design::BuildResourceTree(design::ResourceListsOf(view_.Report()));
  QTreeWidgetItem* local = nullptr;
  // Each pass overwrites local, which leaves the last root in it.
  for (const design::TResNode& root : roots) local = AddNode(nullptr, tvDocRes, root);
  tvDocRes->collapseAll();
  // Must be reset before setCurrentItem, or the new selection would be ignored.
  filling_ = false;
  // The local root comes last: opened one level and selected.
  local->setExpanded(true);
  tvDocRes->setCurrentItem(local);
  // Called directly as well, so the details are refreshed even if setCurrentItem raised no signal.
  SelectionChanged();
}

// Walks the tree from the top and returns the first node that matches in both kind and text, or
// null. The kind is needed because resources of different kinds may share a name. The text
// comparison is case-sensitive.
QTreeWidgetItem* TDocResourcesPage::FindNode(design::TResKind kind, const std::string& text) const {
  for (QTreeWidgetItemIterator it(tvDocRes); *it; ++it)
    if (KindOf(*it) == kind && (*it)->text(0).toStdString() == text) return *it;
  return nullptr;
}

// Opens all ancestors so that the node can be seen, then makes it current, which loads its
// details. If no node matches, the selection stays as it is.
void TDocResourcesPage::Select(design::TResKind kind, const std::string& text) {
  if (QTreeWidgetItem* item = FindNode(kind, text)) {
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    tvDocRes->setCurrentItem(item);
  }
}

// Brings the buttons and the details into line with the current node. A group, or no node at all,
// hides the details; a leaf has them filled.
void TDocResourcesPage::SelectionChanged() {
  if (filling_) return;
  // The test window works on the format edit of the leaf being left, so it is closed before that
  // edit gets another value.
  CloseTestFormat();
  QTreeWidgetItem* item = tvDocRes->currentItem();
  const design::TResKind kind = KindOf(item);
  const bool leaf = item && !item->data(0, Qt::UserRole + 1).toBool();
  const bool addable = design::ResourceAddable(kind, view_.InTranslationMode());
  btDocResAdd->setEnabled(addable);
  // A group can be addable, but deleting also needs a leaf to act on.
  btDocResDel->setEnabled(addable && leaf);
  gbDocRes->setVisible(leaf);
  if (!leaf) {
    laDocResStatus->clear();
    if (item) item->setExpanded(true);
    return;
  }
  // The command token keeps the controls' change events from writing.
  design::TCommandGuard token(view_.Cycle());
  // The colour boxes are set one after another and each raises a signal. Going from 10, 20, 30 to
  // 200, 100, 50 without the flag, the first would report the mixed colour 200, 20, 30 as an edit.
  filling_ = true;
  FillLeaf(*item, kind);
  filling_ = false;
}

// Loads one leaf into its page. The caller must hold a command guard and have filling_ set, as
// SelectionChanged and PickClicked do, because the control changes made here raise signals.
void TDocResourcesPage::FillLeaf(QTreeWidgetItem& item, design::TResKind kind) {
  using namespace design;
  const bool translating = view_.InTranslationMode();
  const TResControls controls = ResourceControls(kind, translating);
  laDocResStatus->setText(Text(ResourceStatusText(kind)));
  gbDocRes->setTitle(Text(ResourceCaptionText(kind)));
  gbDocRes->setEnabled(controls.Group);
  const std::string name = item.text(0).toStdString();
  eDocResName->setText(item.text(0));
  eDocResName->setEnabled(controls.Name);
  // A language is named through its own list, so the common name field and its label are hidden
  // for it.
  eDocResName->setVisible(kind != rkLanguage);
  laDocResName->setVisible(kind != rkLanguage);
  const TResDetails details = resources_.Details(kind, name);
  const QString hint = ResQ(details.Hint);
  // The colour case may hide the notebook, so it is shown again for each leaf before the kind is
  // looked at.
  nbDocRes->setVisible(true);
  switch (kind) {
    case rkLanguage: {
      // The fixed-string match ignores case, so "EN" finds "en". An unknown code gives -1, which
      // leaves no entry selected.
      const int at = cbDocResLanguageName->findData(ResQ(name), Qt::UserRole, Qt::MatchFixedString);
      cbDocResLanguageName->setCurrentIndex(at);
      if (at < 0) cbDocResLanguageName->setEditText(item.text(0));
      // A language is named once, when it is added.
      cbDocResLanguageName->setEnabled(name.empty() && controls.Name);
      eDocResLangDescription->setText(ResQ(details.LanguageName));
      nbDocRes->setCurrentWidget(pageLanguage_);
      break;
    }
    case rkModelTerm:
    case rkTerm:
      eDocResTermValue->setText(ResQ(details.Value));
      eDocResTermValue->setToolTip(hint);
      // A model's term uses the same page, but only the report's own term can be replaced from the
      // dictionary.
      btDocResGlossaryAssignFromDic->setVisible(kind == rkTerm);
      btDocResGlossaryAssignFromDic->setEnabled(controls.Pick);
      nbDocRes->setCurrentWidget(pageGlossary_);
      break;
    case rkModelFormat:
    case rkFormat:
      eDocResFormat->setText(ResQ(details.Value));
      eDocResFormat->setEnabled(controls.Value);
      // The list has entries 0 to 4, so a higher type value shows as the last: 6 becomes 4.
      cbDocResFormatType->setCurrentIndex(std::min(int(details.Type), 4));
      cbDocResFormatType->setEnabled(controls.Value);
      btDocResFormatAssignFromDic->setVisible(kind == rkFormat && !translating);
      nbDocRes->setCurrentWidget(pageFormat_);
      break;
    case rkNativeColor:
    case rkModelColor:
    case rkColor: {
      // A name the document does not know is shown as 0, which is black.
      const TColor color = view_.Report().Document().FindColor(name).value_or(0);
      // Red is in the lowest byte, then green, then blue: 0x336699 gives red 153, green 102 and
      // blue 51.
      eDocResColorR->setValue(int(color & 0xFF));
      eDocResColorG->setValue(int((color >> 8) & 0xFF));
      eDocResColorB->setValue(int((color >> 16) & 0xFF));
      // setValue raises no signal when the value stays the same, so the sample is painted
      // explicitly; otherwise a first colour of 0, 0, 0 would leave it unpainted.
      ShowSample();
      nbDocRes->setCurrentWidget(pageColor_);
      nbDocRes->setVisible(!translating);
      break;
    }
    case rkView: {
      eDocResViewDescription->setText(ResQ(details.Value));
      eDocResViewDescription->setToolTip(hint);
      cbConnector->clear();
      for (const std::string& connector : TDocResources::ConnectorChoices())
        cbConnector->addItem(ResQ(connector));
      // Ignores case; a connector missing from the list gives -1 and leaves the box without a
      // selection.
      cbConnector->setCurrentIndex(
          cbConnector->findText(ResQ(details.Connector), Qt::MatchFixedString));
      FillDatabases(TDocResources::DatabaseNames(details.Connector), details.Database);
      cbConnector->setEnabled(controls.Value);
      cbDatabase->setEnabled(controls.Value);
      meDocResViewSql->setPlainText(ResQ(SqlText(details.Sql)));
      // The element type is spelled out because the three pointers have different types and none
      // could be deduced.
      for (QWidget* w :
           std::initializer_list<QWidget*>{laDocResViewSql, meDocResViewSql, btDocResViewEdit})
        w->setVisible(controls.SqlShown);
      // Picking a view needs a database as well as permission; the handler of cbDatabase enables
      // the button once one is chosen.
      btDocResViewAssignFromDic->setEnabled(controls.Pick && !details.Database.empty());
      nbDocRes->setCurrentWidget(pageView_);
      break;
    }
    case rkSqlParam:
    case rkUserParam:
      cbDocResParamType->setCurrentIndex(std::min(int(details.Type), 4));
      cbDocResParamType->setEnabled(controls.Name);
      eDocResParamDescription->setText(ResQ(details.Value));
      eDocResParamDescription->setToolTip(hint);
      // Parameters have no database of their own, so the report's design database has to be set
      // before one can be picked.
      btDocResParamAssignFromDic->setEnabled(
          controls.Pick && !view_.Report().Device().Report().GetDesignDatabaseName().empty());
      nbDocRes->setCurrentWidget(pageParam_);
      break;
    case rkNativeLibrary:
    case rkModelLibrary:
    case rkLibrary:
      // A library's node text is its file name, so the field is filled from the item and not from
      // the details.
      eLibraryFileName->setText(item.text(0));
      eLibraryFileName->setEnabled(controls.Value);
      btLibraryBrowse->setEnabled(controls.Value);
      nbDocRes->setCurrentWidget(pageLibrary_);
      break;
    default: nbDocRes->setCurrentWidget(pageBlank_);
  }
}

// Replaces the list and selects current, ignoring case. If current is not among the names, nothing
// is selected, so the box does not suggest a database the view does not use.
void TDocResourcesPage::FillDatabases(const std::vector<std::string>& names,
                                      const std::string& current) {
  cbDatabase->clear();
  for (const std::string& database : names) cbDatabase->addItem(ResQ(database));
  cbDatabase->setCurrentIndex(cbDatabase->findText(ResQ(current), Qt::MatchFixedString));
}

void TDocResourcesPage::ConnectorChosen() {
  std::string name;
  design::TResKind kind;
  if (!Current(name, kind)) return;
  // Getting the databases may take a while, so a wait cursor is shown. It is restored on failure
  // too, before the exception is passed on.
  UI().SaveCursorAndShow(crHourGlass);
  try {
    const auto databases =
        resources_.SetViewConnector(name, cbConnector->currentText().toStdString());
    UI().RestoreSavedCursor();
    // The database is read back from the resource, since the one shown before belonged to the
    // former connector.
    FillDatabases(databases, resources_.Details(kind, name).Database);
  } catch (...) {
    UI().RestoreSavedCursor();
    throw;
  }
}

// Gives a newly added language its code. If resources_ refuses the code, the list goes back to the
// entry for the old name.
void TDocResourcesPage::LanguageChosen() {
  QTreeWidgetItem* item = tvDocRes->currentItem();
  std::string name;
  design::TResKind kind;
  if (!Current(name, kind)) return;
  const std::string code = cbDocResLanguageName->currentData().toString().toStdString();
  if (resources_.NameLanguage(name, code)) {
    // The item's text is the key for later calls, so it must change together with the resource's
    // name.
    item->setText(0, ResQ(code));
    eDocResLangDescription->setText(ResQ(resources_.Details(kind, code).LanguageName));
    // Matches FillLeaf, which locks the list as soon as the language has a name.
    cbDocResLanguageName->setEnabled(false);
  } else {
    const QSignalBlocker blocker(cbDocResLanguageName);
    cbDocResLanguageName->setCurrentIndex(
        cbDocResLanguageName->findData(ResQ(name), Qt::UserRole, Qt::MatchFixedString));
  }
}

void TDocResourcesPage::PickClicked() {
  std::string name;
  design::TResKind kind;
  // A cancelled or fruitless pick returns false and leaves the page as it was.
  if (!Current(name, kind) || !resources_.PickFromDictionary(kind, name)) return;
  QTreeWidgetItem* item = tvDocRes->currentItem();
  design::TCommandGuard token(view_.Cycle());
  filling_ = true;
  // The selection has not changed, so no signal would reload the page; it is refilled here under
  // the same protection as in SelectionChanged.
  FillLeaf(*item, kind);
  filling_ = false;
}

// Takes the colour from the boxes and not from the document, so the sample is right even while a
// typed change is still deferred.
void TDocResourcesPage::ShowSample() {
  QPalette palette = pnDocResColor->palette();
  palette.setColor(QPalette::Window,
                   QColor(eDocResColorR->value(), eDocResColorG->value(), eDocResColorB->value()));
  pnDocResColor->setPalette(palette);
}

void TDocResourcesPage::AddClicked() {
  CloseTestFormat();
  // The current node's kind decides what is added, whether the node is a group or a leaf.
  const design::TResKind kind = KindOf(tvDocRes->currentItem());
  const std::string name = resources_.Add(kind);
  // An empty name means that nothing was added, except for a language, which starts unnamed until
  // LanguageChosen gives it a code.
  if (name.empty() && kind != design::rkLanguage) return;
  BuildResourceTree();
  Select(kind, name);
  // Puts the cursor where the new resource gets its name: the language list, the file name or the
  // common name field.
  if (kind == design::rkLanguage) cbDocResLanguageName->setFocus();
  else if (kind == design::rkLibrary) eLibraryFileName->setFocus();
  else eDocResName->setFocus();
}

void TDocResourcesPage::DeleteClicked() {
  CloseTestFormat();
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (!item) return;
  // Copied now because rebuilding the tree destroys item, while the kind is still needed
  // afterwards to find the group.
  const design::TResKind kind = KindOf(item);
  // If nothing was deleted, the tree and the selection stay untouched.
  if (!resources_.Delete(kind, item->text(0).toStdString())) return;
  view_.RepaintAll();
  BuildResourceTree();
  // The first node of the kind is its group: selected and opened.
  for (QTreeWidgetItemIterator it(tvDocRes); *it; ++it)
    if (KindOf(*it) == kind) {
      for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) p->setExpanded(true);
      tvDocRes->setCurrentItem(*it);
      (*it)->setExpanded(true);
      break;
    }
}

// Runs at each keystroke, so the old name is whatever the last accepted one left in the item:
// typing "a" after "Tot" renames "Tot" to "Tota". A refused name puts the accepted one back in the
// field.
void TDocResourcesPage::NameEdited() {
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (filling_ || !item) return;
  const std::string newName = eDocResName->text().toStdString();
  if (resources_.Rename(KindOf(item), item->text(0).toStdString(), newName))
    item->setText(0, eDocResName->text());
  else eDocResName->setText(item->text(0));
}

void TDocResourcesPage::ColorEdited() {
  // The sample follows the boxes even while they are filled by code; the check below just stops
  // the value from being recorded.
  ShowSample();
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (filling_ || !item) return;
  resources_.TypeColor(item->text(0).toStdString(), eDocResColorR->value(), eDocResColorG->value(),
                       eDocResColorB->value());
}

// Starts the colour dialog from the values in the boxes. A cancelled dialog changes nothing.
void TDocResourcesPage::ColorEditClicked() {
  std::string name;
  design::TResKind kind;
  if (!Current(name, kind) || !ChooseColor) return;
  const QColor start(eDocResColorR->value(), eDocResColorG->value(), eDocResColorB->value());
  const auto chosen = ChooseColor(start);
  if (!chosen) return;
  // Holds back ColorEdited for the three setValue calls, so the chosen colour is passed on once
  // and complete, by the last line of this method.
  filling_ = true;
  eDocResColorR->setValue(chosen->red());
  eDocResColorG->setValue(chosen->green());
  eDocResColorB->setValue(chosen->blue());
  filling_ = false;
  ShowSample();
  resources_.ChooseColor(name, chosen->red(), chosen->green(), chosen->blue());
}

}  // namespace qy
