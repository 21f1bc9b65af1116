#include "viewer/gui/retouch_form.h"

#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "env/db_fields.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "report/model/block_list.h"
#include "report/model/report_block.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {
namespace {

QString Text(std::int32_t number) {
  // Menu texts carry their accelerator after "&"; a hint after ";".
  std::string text = LangStr(std::uint16_t(number));
  if (const auto semicolon = text.find(';'); semicolon != std::string::npos)
    text = text.substr(0, semicolon);
  return QString::fromStdString(text);
}

// A length in the document's unit, with its unit's decimals.
QString Units(const TDocument& doc, long double value) {
  return QString::number(double(value), 'f', doc.LengthUnit() == utCm ? 1 : 2);
}

QToolButton* Tool(QWidget* parent, const char* name, const char* glyph, std::int32_t hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(glyph);
  if (hint) button->setToolTip(Text(hint));
  return button;
}

}  // namespace

TRetouchForm::TRetouchForm(TPreviewForm& preview, TPreviewDevice& device, QWidget* parent)
    : QWidget(parent), preview_(preview), device_(device) {
  setObjectName("pnRetouch");
  tmRefresh.setSingleShot(true);
  tmRefresh.setInterval(TRetouchController::kRefreshDelayMs);
  connect(&tmRefresh, &QTimer::timeout, this,
          [this] { Guarded([this] { controller_.RefreshTimer(); }); });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnIdentificationTitle = new QLabel(this);
  pnIdentificationTitle->setObjectName("pnIdentificationTitle");
  pnIdentificationTitle->setWordWrap(true);
  pnIdentificationTitle->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(pnIdentificationTitle);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll, 1);
  auto* box = new QWidget(scroll);
  auto* column = new QVBoxLayout(box);
  BuildBounds(column);
  BuildValue(column);
  BuildFont(column);
  pnBrush = Section(column, "pnBrush", 12960);
  pnBorder = Section(column, "pnBorder", 12970);
  BuildDocument(column);
  column->addStretch(1);
  scroll->setWidget(box);
  BuildMenu();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { puRetouch->popup(mapToGlobal(at)); });
  device_.Services().Retouch = &controller_;
}

TRetouchForm::~TRetouchForm() {
  if (device_.Services().Retouch == &controller_) device_.Services().Retouch = nullptr;
}

QWidget* TRetouchForm::Section(QVBoxLayout* column, const char* name, std::int32_t heading) {
  auto* section = new QWidget(this);
  section->setObjectName(name);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* title = new QLabel(Text(heading), section);
  title->setAlignment(Qt::AlignCenter);
  title->setAutoFillBackground(true);
  title->setBackgroundRole(QPalette::Highlight);
  title->setForegroundRole(QPalette::HighlightedText);
  layout->addWidget(title);
  column->addWidget(section);
  return section;
}

void TRetouchForm::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TRetouchForm::BuildBounds(QVBoxLayout* column) {
  pnBounds = Section(column, "pnBounds", 12910);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnBounds->layout())->addLayout(grid);
  eFieldWidth = new QLineEdit(pnBounds);
  eFieldWidth->setObjectName("eFieldWidth");
  eFieldHeight = new QLineEdit(pnBounds);
  eFieldHeight->setObjectName("eFieldHeight");
  grid->addWidget(new QLabel(Text(12911), pnBounds), 0, 0);
  grid->addWidget(eFieldWidth, 0, 1);
  grid->addWidget(new QLabel(Text(12912), pnBounds), 1, 0);
  grid->addWidget(eFieldHeight, 1, 1);
  chFieldHidden = new QCheckBox(Text(12913), pnBounds);
  chFieldHidden->setObjectName("chFieldHidden");
  grid->addWidget(chFieldHidden, 2, 0, 1, 2);
  auto* arrows = new QHBoxLayout;
  btMoveLeft = Tool(pnBounds, "btMoveLeft", "\u2190", 12915);
  btMoveUp = Tool(pnBounds, "btMoveUp", "\u2191", 12917);
  btMoveRight = Tool(pnBounds, "btMoveRight", "\u2192", 12916);
  btMoveDown = Tool(pnBounds, "btMoveDown", "\u2193", 12918);
  for (QToolButton* b : {btMoveLeft, btMoveUp, btMoveRight, btMoveDown}) arrows->addWidget(b);
  grid->addLayout(arrows, 3, 0, 1, 2);
  connect(eFieldWidth, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeWidth(text.toStdString()); });
  });
  connect(eFieldHeight, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeHeight(text.toStdString()); });
  });
  connect(chFieldHidden, &QCheckBox::clicked, this, [this](bool checked) {
    Guarded([&] {
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      if (checked) controller_.HideSelectedFields();
      else controller_.UnmaskSelectedFields();
    });
  });
  const std::pair<QToolButton*, TAnchorSide> moves[] = {
      {btMoveLeft, asLeft}, {btMoveUp, asTop}, {btMoveRight, asRight}, {btMoveDown, asBottom}};
  for (const auto& [button, side] : moves)
    connect(button, &QToolButton::clicked, this,
            [this, side] { Guarded([&] { controller_.MoveByArrow(side); }); });
}

void TRetouchForm::BuildValue(QVBoxLayout* column) {
  pnValue = Section(column, "pnValue", 12930);
  eFieldValue = new QLineEdit(pnValue);
  eFieldValue->setObjectName("eFieldValue");
  pnValue->layout()->addWidget(eFieldValue);
  connect(eFieldValue, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.SetValueText(text.toStdString()); });
  });
}

void TRetouchForm::BuildFont(QVBoxLayout* column) {
  pnFont = Section(column, "pnFont", 12950);
  auto* row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(pnFont->layout())->addLayout(row);
  cbFontSize = new QComboBox(pnFont);
  cbFontSize->setObjectName("cbFontSize");
  cbFontSize->setEditable(true);
  for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 48, 72, 96})
    cbFontSize->addItem(QString::number(size));
  btFontSizePlus = Tool(pnFont, "btFontSizePlus", "A+", 12955);
  btFontSizeMinus = Tool(pnFont, "btFontSizeMinus", "A-", 12956);
  btFontBold = Tool(pnFont, "btFontBold", "G", 12951);
  btFontItalic = Tool(pnFont, "btFontItalic", "I", 12952);
  btFontUnderline = Tool(pnFont, "btFontUnderline", "S", 12953);
  btFontStrikeOut = Tool(pnFont, "btFontStrikeOut", "B", 12954);
  row->addWidget(cbFontSize);
  for (QToolButton* b : {btFontSizePlus, btFontSizeMinus, btFontBold, btFontItalic, btFontUnderline,
                         btFontStrikeOut})
    row->addWidget(b);
  connect(btFontSizePlus, &QToolButton::clicked, this, [this] {
    Guarded([&] { controller_.StepFontSize(true); });
    SelectionDisplayed();
  });
  connect(btFontSizeMinus, &QToolButton::clicked, this, [this] {
    Guarded([&] { controller_.StepFontSize(false); });
    SelectionDisplayed();
  });
  const std::pair<QToolButton*, std::uint8_t> styles[] = {{btFontBold, page::fsBold},
                                                          {btFontItalic, page::fsItalic},
                                                          {btFontUnderline, page::fsUnderline},
                                                          {btFontStrikeOut, page::fsStrikeOut}};
  for (const auto& [button, style] : styles) {
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this,
            [this, style](bool down) { Guarded([&] { controller_.SetFontStyle(style, down); }); });
  }
  connect(cbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    bool number = false;
    const int size = text.toInt(&number);
    if (!number || size <= 0) return;  // not a number: nothing changes
    Guarded([&] {
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      for (TReportElement* e : controller_.ChangeTargets()) {
        e->SetFontSize(size);
        e->ExcludeModelDrivenProperty(mdFontFace);
      }
      controller_.ScheduleRefresh();
    });
  });
}

void TRetouchForm::BuildDocument(QVBoxLayout* column) {
  pnDocument = Section(column, "pnDocument", 12872);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnDocument->layout())->addLayout(grid);
  meTitle = new QLineEdit(pnDocument);
  meTitle->setObjectName("meTitle");
  grid->addWidget(new QLabel(Text(12873), pnDocument), 0, 0);
  grid->addWidget(meTitle, 0, 1);
  grid->addWidget(new QLabel(Text(12876), pnDocument), 1, 0, 1, 2);
  const std::pair<QLineEdit**, std::pair<const char*, std::int32_t>> boxes[] = {
      {&eTopMargin, {"eTopMargin", 12879}},
      {&eLeftMargin, {"eLeftMargin", 12877}},
      {&eRightMargin, {"eRightMargin", 12878}},
      {&eBottomMargin, {"eBottomMargin", 12880}}};
  int row = 2;
  for (const auto& [box, named] : boxes) {
    *box = new QLineEdit(pnDocument);
    (*box)->setObjectName(named.first);
    grid->addWidget(new QLabel(Text(named.second), pnDocument), row, 0);
    grid->addWidget(*box, row++, 1);
  }
  connect(meTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.SetTitle(text.toStdString()); });
  });
  const std::pair<QLineEdit*, TAnchorSide> sides[] = {{eLeftMargin, asLeft},
                                                      {eTopMargin, asTop},
                                                      {eRightMargin, asRight},
                                                      {eBottomMargin, asBottom}};
  for (const auto& [box, side] : sides)
    connect(box, &QLineEdit::editingFinished, this, [this, box, side] { MarginEdited(box, side); });
}

void TRetouchForm::MarginEdited(QLineEdit* box, TAnchorSide side) {
  Guarded([&] {
    TRetouchController::Latch latch(controller_);
    if (!latch) return;
    bool number = false;
    const double value = box->text().toDouble(&number);
    if (!number || !controller_.SetMargin(side, value)) {
      FillDocument();  // the box returns to the margin in force
      return;
    }
    controller_.ScheduleRefresh();
  });
}

void TRetouchForm::BuildMenu() {
  puRetouch = new QMenu(this);
  puRetouch->setObjectName("puRetouch");
  popShowMargins = puRetouch->addAction(Text(12048));
  puRetouch->addSeparator();
  popHideSelectedFields = puRetouch->addAction(Text(12047));
  popSelectHiddenFields = puRetouch->addAction(Text(12042));
  popSelectParentBlock = puRetouch->addAction(Text(12043));
  popSelectAllFieldsOfBlock = puRetouch->addAction(Text(12049));
  puRetouch->addSeparator();
  popCreateField = puRetouch->addMenu(Text(12044));
  for (std::int32_t kind = ikData; kind <= ikFrame; ++kind) {
    QAction* item = popCreateField->addAction(Text(12224 + kind - 1));
    item->setObjectName(QString("popCreateField_%1").arg(kind));
    connect(item, &QAction::triggered, this,
            [this, kind] { Guarded([&] { controller_.BeginFieldInsertion(kind); }); });
    if (kind == ikMemo || kind == ikSubTitle) popCreateField->addSeparator();
  }
  popDeleteField = puRetouch->addAction(Text(12045));
  puRetouch->addSeparator();
  popImmediateRefresh = puRetouch->addAction(Text(12046));
  popImmediateRefresh->setCheckable(true);
  popImmediateRefresh->setChecked(true);
  connect(popShowMargins, &QAction::triggered, this, [this] {
    device_.Areas().ShowDocumentArea(MainDocument());
    controller_.DisplaySelection();
    preview_.RefreshDisplay();
  });
  connect(popHideSelectedFields, &QAction::triggered, this, [this] {
    Guarded([&] { controller_.HideSelectedFields(); });
    UpdateMenuItems();
  });
  connect(popSelectHiddenFields, &QAction::triggered, this, [this] { SelectHiddenFields(); });
  connect(popSelectParentBlock, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.SelectParentBlock(); }); });
  connect(popSelectAllFieldsOfBlock, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.SelectAllFieldsOfBlock(); }); });
  connect(popDeleteField, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.DeleteField(); }); });
  connect(popImmediateRefresh, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { controller_.SetImmediateRefresh(on); }); });
}

void TRetouchForm::UpdateMenuItems() {
  const bool level3 = RetouchLevel() >= 3;
  const auto& selection = controller_.Selection();
  popHideSelectedFields->setEnabled(controller_.CurrentField() && level3);
  popSelectHiddenFields->setEnabled(!controller_.HiddenFields().empty() && level3);
  popSelectParentBlock->setEnabled(selection.size() == 1 && controller_.CurrentField());
  popSelectAllFieldsOfBlock->setEnabled(!selection.empty());
  popCreateField->setEnabled(level3);
  popCreateField->actions().front()->setEnabled(HasData());
  popDeleteField->setEnabled(controller_.CanDeleteField());
}

void TRetouchForm::SelectHiddenFields() {
  TDlgSelectHiddenFieldsForm dialog(*this, window());
  if (OnHiddenFieldsDialog) QTimer::singleShot(0, this, [&] { OnHiddenFieldsDialog(dialog); });
  const bool ok = dialog.exec() == QDialog::Accepted;
  Guarded([&] {
    controller_.ChooseHiddenFields(dialog.Chosen(), dialog.chUnmaskSelectedFields->isChecked(), ok);
  });
  UpdateMenuItems();
}

void TRetouchForm::InitializePanel() { controller_.DisplaySelection(); }

// ----- What the sections show

void TRetouchForm::SelectionDisplayed() {
  TRetouchController::Latch latch(controller_);
  const std::uint16_t sections = controller_.Sections();
  TReportElement* element = controller_.CurrentElement();
  pnBounds->setVisible(sections & rsBounds);
  pnValue->setVisible(sections & rsValue);
  pnFont->setVisible(sections & rsFont);
  pnBrush->setVisible(sections & rsBrush);
  pnBorder->setVisible(sections & rsBorder);
  pnDocument->setVisible(sections & rsDocument);
  if (!element) {
    pnIdentificationTitle->setStyleSheet("color: black");
    pnIdentificationTitle->setText(Text(Msg::RetouchNothingSelected));
    FillDocument();
    UpdateMenuItems();
    return;
  }
  TReportField* field = controller_.CurrentField();
  pnIdentificationTitle->setStyleSheet(field ? "color: blue" : "color: red");
  pnIdentificationTitle->setText(controller_.Selection().size() > 1
                                     ? Text(Msg::RetouchMultipleSelection)
                                     : QString::fromStdString(element->GetDescription()));
  const TModelDevice& unit = *element->Device();
  const TDocument& doc = MainDocument();
  eFieldWidth->setText(Units(doc, unit.PXToX(element->GetPWidth())));
  eFieldHeight->setText(Units(doc, unit.PYToY(element->GetPHeight())));
  eFieldWidth->setEnabled(controller_.WidthEditable());
  eFieldHeight->setEnabled(controller_.HeightEditable());
  chFieldHidden->setVisible(field != nullptr);
  chFieldHidden->setChecked(field && !field->GetVisible());
  btMoveLeft->setEnabled(controller_.MoveKindTowards(asLeft) != mkNone);
  btMoveUp->setEnabled(controller_.MoveKindTowards(asTop) != mkNone);
  btMoveRight->setEnabled(controller_.MoveKindTowards(asRight) != mkNone);
  btMoveDown->setEnabled(controller_.MoveKindTowards(asBottom) != mkNone);
  if (field) {
    eFieldValue->setText(QString::fromStdString(
        field->CalcMode() == cmTitle ? MainDocument().GetTitle() : field->GetAsString()));
    cbFontSize->setCurrentText(QString::number(field->GetFontSize()));
    btFontBold->setChecked(field->GetFontBold());
    btFontItalic->setChecked(field->GetFontItalic());
    btFontUnderline->setChecked(field->GetFontUnderline());
    btFontStrikeOut->setChecked(field->GetFontStrikeOut());
  } else if (auto* block = dynamic_cast<TReportBlock*>(element)) {
    eFieldValue->setText(QString::fromStdString(block->ImageName));
  }
  UpdateMenuItems();
}

void TRetouchForm::FillDocument() {
  TDocument& doc = MainDocument();
  const TModelDevice& unit = *doc.Device();
  meTitle->setText(QString::fromStdString(doc.GetTitle()));
  meTitle->setEnabled(RetouchLevel() >= 2);
  eLeftMargin->setText(Units(doc, unit.PXToX(doc.PLeftMargin)));
  eRightMargin->setText(Units(doc, unit.PXToX(doc.PRightMargin)));
  eTopMargin->setText(Units(doc, unit.PYToY(doc.PTopMargin)));
  eBottomMargin->setText(Units(doc, unit.PYToY(doc.PBottomMargin)));
  for (QLineEdit* box : {eLeftMargin, eTopMargin, eRightMargin, eBottomMargin})
    box->setEnabled(RetouchLevel() >= 3);
}

// ----- TRetouchHost over the preview device

std::int32_t TRetouchForm::RetouchLevel() const {
  const TDocument* doc = device_.ReportDocument();
  return doc ? RetouchLevelOf(doc->Retouches, false) : 0;
}

TDocument& TRetouchForm::MainDocument() {
  TDocument* doc = device_.ReportDocument();
  if (!doc) RaiseError(Msg::InternalError, "TRetouchForm.MainDocument");
  return *doc;
}

TReportBlock* TRetouchForm::MainDetailBlock() { return device_.MainDetailBlock(); }

bool TRetouchForm::HasBuilder() const {
  return device_.LoadedReport && device_.LoadedReport->Builder() &&
         device_.LoadedReport->Builder()->CanBuildReport();
}

TDocumentStyle TRetouchForm::BuilderStyle() const {
  return HasBuilder() ? device_.LoadedReport->Builder()->Style : dsBlank;
}

void TRetouchForm::ResizeBody() {
  if (HasBuilder()) device_.LoadedReport->Builder()->ResizeBody(false, false);
}

bool TRetouchForm::HasData() const { return device_.Report().HasData(); }

std::pair<std::string, TDataType> TRetouchForm::FirstDataField() const {
  if (!HasData()) return {};
  const TDbField& field = device_.Report().GetDbFields(0);
  return {field.Name, field.DataType};
}

void TRetouchForm::SetReportModified() { device_.Report().SetModified(); }

std::int32_t TRetouchForm::DataContextCount() const {
  return std::int32_t(device_.DataContexts().size());
}

void TRetouchForm::SetDummyCanvas(bool on) { device_.SetDummyCanvas(on); }

void TRetouchForm::InitPrintOut() {
  if (!device_.LoadedReport) return;
  const TReportBlockList& blocks = device_.LoadedReport->BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) blocks.Blocks(b).InitPrintOut(true);
}

bool TRetouchForm::CanRetouch(const TReportElement& element) const {
  return device_.CanRetouch(element);
}

void TRetouchForm::RefreshRetouches() {
  preview::RefreshRetouches(device_);
  preview_.InvalidatePageImage();
  preview_.RefreshDisplay();
}

void TRetouchForm::MoveRetouchAreas(const TReportElement& element, std::int32_t dWidth,
                                    std::int32_t dHeight) {
  device_.Areas().MoveRetouchAreas(&element, 0, 0, dWidth, dHeight);
}

void TRetouchForm::ShowSizeableArea(bool width, bool height) {
  preview_.ShowSizeableArea(width, height);
}

void TRetouchForm::HideRetouchAreas() { device_.Areas().SetCurrentRetouchArea(nullptr); }

void TRetouchForm::SelectSizeableArea(TReportElement& element) {
  device_.Areas().SelectSizeableArea(&element, 0);
  preview_.RefreshDisplay();
  // A field just inserted: its value is typed at once.
  if (&element == controller_.InsertedField() && pnValue->isVisible()) eFieldValue->setFocus();
}

void TRetouchForm::PopupMenu(std::int32_t, std::int32_t) { puRetouch->popup(QCursor::pos()); }

// ----- The hidden-fields dialog

TDlgSelectHiddenFieldsForm::TDlgSelectHiddenFieldsForm(TRetouchForm& panel, QWidget* parent)
    : QDialog(parent), RetouchPanel(panel) {
  setObjectName("DlgSelectHiddenFieldsForm");
  setWindowTitle(Text(Msg::HiddenFieldsCaption));
  resize(431, 426);
  auto* column = new QVBoxLayout(this);
  lbFields = new QListWidget(this);
  lbFields->setObjectName("lbFields");
  lbFields->setSelectionMode(QAbstractItemView::MultiSelection);
  lbFields->setSortingEnabled(true);
  column->addWidget(lbFields, 1);
  chUnmaskSelectedFields = new QCheckBox(Text(Msg::HiddenFieldsUnmask), this);
  chUnmaskSelectedFields->setChecked(true);
  column->addWidget(chUnmaskSelectedFields);
  auto* buttons = new QDialogButtonBox(this);
  btOK = buttons->addButton(Text(Msg::OkButton).remove('&'), QDialogButtonBox::AcceptRole);
  btCancel = buttons->addButton(Text(Msg::CancelButton), QDialogButtonBox::RejectRole);
  btOK->setDefault(true);
  btOK->setEnabled(false);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (TReportField* field : panel.Controller().HiddenFields()) {
    auto* item = new QListWidgetItem(
        QString::fromStdString(panel.Controller().HiddenFieldCaption(*field)), lbFields);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(field)));
  }
  connect(lbFields, &QListWidget::itemSelectionChanged, this,
          [this] { btOK->setEnabled(!lbFields->selectedItems().isEmpty()); });
  connect(lbFields, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

std::vector<TReportField*> TDlgSelectHiddenFieldsForm::Chosen() const {
  std::vector<TReportField*> chosen;
  for (QListWidgetItem* item : lbFields->selectedItems())
    chosen.push_back(static_cast<TReportField*>(item->data(Qt::UserRole).value<void*>()));
  return chosen;
}

}  // namespace qy
