#include "designer/gui/doc_resources_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "datatools/gui/param_edit_form.h"
#include "designer/gui/design_viewer_form.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/device_report.h"

namespace qy {
namespace {

constexpr int kTypingDelayMs = 1500;

QString Text(std::int32_t number) { return QString::fromStdString(LangStr(std::uint16_t(number))); }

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
  box->setRange(0, 255);
  return box;
}

}  // namespace

TDocResourcesPage::TDocResourcesPage(TDesignViewerForm& view, QWidget* parent)
    : QWidget(parent),
      view_(view),
      resources_([&view]() -> TDeviceReport& { return view.Report(); }, view.Cycle()) {
  setObjectName("tabDocResources");
  resources_.Defer = [this](std::function<void()> apply, const std::string& caption) {
    view_.DeferCommit(nullptr, kTypingDelayMs, caption, std::move(apply));
  };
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
  btDocResCollapse = button("btDocResCollapse", 15907, "<<");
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
  eDocResName = new QLineEdit(gbDocRes);
  eDocResName->setObjectName("eDocResName");
  nameRow->addRow(Text(Msg::ResName), eDocResName);
  details->addLayout(nameRow);
  nbDocRes = new QStackedWidget(gbDocRes);
  nbDocRes->setObjectName("nbDocRes");
  pageBlank_ = new QWidget(nbDocRes);
  pageColor_ = new QWidget(nbDocRes);
  pageColor_->setObjectName("Color");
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
  pnDocResColor->setAutoFillBackground(true);
  colorForm->addRow(QString(), pnDocResColor);
  pageLibrary_ = new QWidget(nbDocRes);
  pageLibrary_->setObjectName("Library");
  auto* libraryForm = new QFormLayout(pageLibrary_);
  eLibraryFileName = new QLineEdit(pageLibrary_);
  eLibraryFileName->setObjectName("eLibraryFileName");
  libraryForm->addRow(Text(Msg::ResLibraryFile), eLibraryFileName);
  btLibraryBrowse = new QPushButton(Text(Msg::BrowseButton), pageLibrary_);
  btLibraryBrowse->setObjectName("btLibraryBrowse");
  libraryForm->addRow(QString(), btLibraryBrowse);
  pageParam_ = new QWidget(nbDocRes);
  pageParam_->setObjectName("Param");
  auto* paramLayout = new QVBoxLayout(pageParam_);
  btDocResParamEntryProps = new QPushButton(Text(Msg::ResParamEntryProps), pageParam_);
  btDocResParamEntryProps->setObjectName("btDocResParamEntryProps");
  paramLayout->addWidget(btDocResParamEntryProps, 0, Qt::AlignLeft);
  paramLayout->addStretch();
  for (QWidget* page : {pageBlank_, pageColor_, pageLibrary_, pageParam_})
    nbDocRes->addWidget(page);
  details->addWidget(nbDocRes);
  details->addStretch();
  layout->addWidget(gbDocRes, 2);
  gbDocRes->hide();

  // The entry dialog lists the report's own views for its SQL lists.
  resources_.EditEntryProps = [this](TMetaParameter& entry, const std::vector<std::string>& views) {
    TDlgParamEditForm dialog(entry, this);
    dialog.ReportViews = views;
    dialog.HasReportViews = true;
    return dialog.exec() == QDialog::Accepted;
  };
  connect(btDocResParamEntryProps, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem* item = tvDocRes->currentItem())
      resources_.EditParamEntry(item->text(0).toStdString());
  });
  connect(btLibraryBrowse, &QPushButton::clicked, this, [this] {
    const auto chosen =
        design::TDocResources::BrowseLibrary(eLibraryFileName->text().toStdString());
    if (!chosen || !tvDocRes->currentItem()) return;
    eLibraryFileName->setText(QString::fromStdString(*chosen));
    resources_.TypeLibraryFile(tvDocRes->currentItem()->text(0).toStdString(), *chosen);
  });
  connect(tvDocRes, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
  connect(btDocResAdd, &QToolButton::clicked, this, [this] { AddClicked(); });
  connect(btDocResDel, &QToolButton::clicked, this, [this] { DeleteClicked(); });
  connect(btDocResCollapse, &QToolButton::clicked, this, [this] { BuildResourceTree(); });
  connect(eDocResName, &QLineEdit::textEdited, this, [this] { NameEdited(); });
  for (QSpinBox* box : {eDocResColorR, eDocResColorG, eDocResColorB})
    connect(box, &QSpinBox::valueChanged, this, [this] { ColorEdited(); });
  connect(eLibraryFileName, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (filling_ || !tvDocRes->currentItem()) return;
    resources_.TypeLibraryFile(tvDocRes->currentItem()->text(0).toStdString(), text.toStdString());
  });
}

design::TResKind TDocResourcesPage::KindOf(const QTreeWidgetItem* item) const {
  return item ? design::TResKind(item->data(0, Qt::UserRole).toInt()) : design::rkRoot;
}

void TDocResourcesPage::BuildResourceTree() {
  filling_ = true;
  tvDocRes->clear();
  const auto roots = design::BuildResourceTree(design::ResourceListsOf(view_.Report()));
  QTreeWidgetItem* local = nullptr;
  for (const design::TResNode& root : roots) local = AddNode(nullptr, tvDocRes, root);
  tvDocRes->collapseAll();
  filling_ = false;
  // The local root comes last: opened one level and selected.
  local->setExpanded(true);
  tvDocRes->setCurrentItem(local);
  SelectionChanged();
}

QTreeWidgetItem* TDocResourcesPage::FindNode(design::TResKind kind, const std::string& text) const {
  for (QTreeWidgetItemIterator it(tvDocRes); *it; ++it)
    if (KindOf(*it) == kind && (*it)->text(0).toStdString() == text) return *it;
  return nullptr;
}

void TDocResourcesPage::Select(design::TResKind kind, const std::string& text) {
  if (QTreeWidgetItem* item = FindNode(kind, text)) {
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    tvDocRes->setCurrentItem(item);
  }
}

void TDocResourcesPage::SelectionChanged() {
  if (filling_) return;
  QTreeWidgetItem* item = tvDocRes->currentItem();
  const design::TResKind kind = KindOf(item);
  const bool leaf = item && !item->data(0, Qt::UserRole + 1).toBool();
  const bool addable = design::ResourceAddable(kind, view_.InTranslationMode());
  btDocResAdd->setEnabled(addable);
  btDocResDel->setEnabled(addable && leaf);
  gbDocRes->setVisible(leaf);
  if (!leaf) {
    laDocResStatus->clear();
    if (item) item->setExpanded(true);
    return;
  }
  // The command token keeps the controls' change events from writing.
  design::TCommandGuard token(view_.Cycle());
  filling_ = true;
  FillLeaf(*item, kind);
  filling_ = false;
}

void TDocResourcesPage::FillLeaf(QTreeWidgetItem& item, design::TResKind kind) {
  laDocResStatus->setText(Text(design::ResourceStatusText(kind)));
  gbDocRes->setTitle(Text(design::ResourceCaptionText(kind)));
  gbDocRes->setEnabled(design::ResourceEditable(kind));
  eDocResName->setText(item.text(0));
  const std::string name = item.text(0).toStdString();
  const TDocument& doc = view_.Report().Document();
  switch (kind) {
    case design::rkNativeColor:
    case design::rkModelColor:
    case design::rkColor: {
      const TColor color = doc.FindColor(name).value_or(0);
      eDocResColorR->setValue(int(color & 0xFF));
      eDocResColorG->setValue(int((color >> 8) & 0xFF));
      eDocResColorB->setValue(int((color >> 16) & 0xFF));
      ShowSample();
      nbDocRes->setCurrentWidget(pageColor_);
      nbDocRes->setVisible(!view_.InTranslationMode());
      return;
    }
    case design::rkNativeLibrary:
    case design::rkModelLibrary:
    case design::rkLibrary:
      eLibraryFileName->setText(item.text(0));
      nbDocRes->setCurrentWidget(pageLibrary_);
      break;
    case design::rkSqlParam:
    case design::rkUserParam: nbDocRes->setCurrentWidget(pageParam_); break;
    default: nbDocRes->setCurrentWidget(pageBlank_);
  }
  nbDocRes->setVisible(true);
}

void TDocResourcesPage::ShowSample() {
  QPalette palette = pnDocResColor->palette();
  palette.setColor(QPalette::Window,
                   QColor(eDocResColorR->value(), eDocResColorG->value(), eDocResColorB->value()));
  pnDocResColor->setPalette(palette);
}

void TDocResourcesPage::AddClicked() {
  const design::TResKind kind = KindOf(tvDocRes->currentItem());
  const std::string name = resources_.Add(kind);
  if (name.empty() && kind != design::rkLanguage) return;
  BuildResourceTree();
  Select(kind, name);
  eDocResName->setFocus();
}

void TDocResourcesPage::DeleteClicked() {
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (!item) return;
  const design::TResKind kind = KindOf(item);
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

void TDocResourcesPage::NameEdited() {
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (filling_ || !item) return;
  const std::string newName = eDocResName->text().toStdString();
  if (resources_.Rename(KindOf(item), item->text(0).toStdString(), newName))
    item->setText(0, eDocResName->text());
  else eDocResName->setText(item->text(0));
}

void TDocResourcesPage::ColorEdited() {
  ShowSample();
  QTreeWidgetItem* item = tvDocRes->currentItem();
  if (filling_ || !item) return;
  resources_.TypeColor(item->text(0).toStdString(), eDocResColorR->value(), eDocResColorG->value(),
                       eDocResColorB->value());
}

}  // namespace qy
