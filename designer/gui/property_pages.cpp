#include "designer/gui/property_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/gui/design_viewer_form.h"
#include "env/barcode_image.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "report/model/document.h"
#include "report/run/device_report.h"

namespace qy {

namespace {

QToolButton* CheckButton(QWidget* parent, const char* name, const char* glyph, int hintNumber) {
  auto* b = Named<QToolButton>(parent, name);
  b->setText(QString::fromUtf8(glyph));
  b->setToolTip(QString::fromStdString(LangStr(std::uint16_t(hintNumber))));
  return b;
}

QWidget* Page(QTabWidget& tabs, const char* name, int textNumber) {
  auto* page = new QWidget;
  page->setObjectName(name);
  tabs.addTab(page, QString::fromStdString(LangStr(std::uint16_t(textNumber))));
  return page;
}

// The symbologies the barcode library knows, by its names.
std::vector<std::pair<int, std::string>> Symbologies() {
  std::vector<std::pair<int, std::string>> list;
  for (int type = 0; type < 40; ++type) {
    TBarcodeParams params{};
    try {
      // The library answers the index, or a negative code for none.
      if (GetBarcodeInfo(type, params) < 0 || !params.SymbologyName[0]) continue;
    } catch (const std::exception&) {
      break;  // no library: the list stays as far as it got
    }
    list.emplace_back(type, params.SymbologyName);
  }
  return list;
}

const char* const kFontSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                  "20", "22", "24", "28", "32", "36", "48", "72", "96"};

}  // namespace

TPropertyPages::TPropertyPages(TDesignViewerForm& view, QWidget* parent)
    : QTabWidget(parent),
      view_(view),
      fields_(const_cast<design::TDesignSelection&>(view.Selection()), view.Cycle()),
      document_([&view]() -> TDeviceReport& { return view.Report(); }, view.Cycle()) {
  setObjectName("pcProps");
  fields_.Hooks.Defer = [this](int delayMs, const std::string& caption) {
    view_.DeferCommit(nullptr, delayMs, caption, [] {});
  };
  fields_.Hooks.RepaintSelection = [this] { view_.RepaintAll(); };
  fields_.Hooks.RefreshPages = [this] { Fill(); };
  document_.Hooks = fields_.Hooks;
  document_.RebuildBands = [this] { view_.RebuildStructure(true); };
  Dialogs.EditFormula = [](std::string&, int) { return false; };
  InstalledPrinters = [](int& defaultIndex) {
    try {
      TGraphicPrinter printer("", nullptr);
      defaultIndex = printer.GetPrinterIndex();
      return printer.GetPrinters();
    } catch (const std::exception&) {
      defaultIndex = -1;  // no printer at all
      return std::vector<std::string>();
    }
  };
  BuildDocument();
  BuildPrinter();
  // The printer page asks the print system only when it is looked at.
  connect(this, &QTabWidget::currentChanged, this, [this] {
    if (currentWidget() != tabDocPrinter || view_.Selection().Kind() != skDocument || filling_)
      return;
    filling_ = true;
    ShowingErrors([this] { FillPrinter(); });
    filling_ = false;
  });
  BuildBlock();
  BuildGeneral();
  BuildInside();
  BuildHyperlink();
  TranslateForm(this);
}

void TPropertyPages::Handle(const std::function<void()>& handler) {
  if (filling_) return;
  ShowingErrors(handler);
}

// ----- Building ---------------------------------------------------------------------

void TPropertyPages::BuildDocument() {
  tabDocGeneral = Page(*this, "tabDocGeneral", 15780);
  auto* general = new QVBoxLayout(tabDocGeneral);
  auto* unit = Named<QGroupBox>(tabDocGeneral, "rgDocUnit");
  unit->setTitle(QString::fromStdString(design::CaptionPart(LangStr(Msg::UnitCaption))));
  auto* ul = new QVBoxLayout(unit);
  rbDocUnitCm = Named<QRadioButton>(unit, "rbDocUnitCm");
  rbDocUnitInch = Named<QRadioButton>(unit, "rbDocUnitInch");
  const QStringList units = QString::fromStdString(LangStr(Msg::UnitCaption)).split(';').mid(2);
  rbDocUnitCm->setText(units.value(0));
  rbDocUnitInch->setText(units.value(1));
  for (QRadioButton* r : {rbDocUnitCm, rbDocUnitInch}) {
    ul->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, r] {
      Handle([&] {
        // A refusal puts the group back on the document's unit.
        if (!document_.ChangeUnit(r == rbDocUnitInch ? utInch : utCm)) Fill();
      });
    });
  }
  general->addWidget(unit);
  general->addStretch();

  tabDocLayout = Page(*this, "tabDocLayout", 15810);
  auto* layout = new QFormLayout(tabDocLayout);
  cbDocPaperSize = Named<QComboBox>(tabDocLayout, "cbDocPaperSize");
  const std::vector<TPaperDef>& papers = StandardPapers();
  for (std::size_t i = 0; i < papers.size() && i < 41; ++i)
    cbDocPaperSize->addItem(papers[i].name, int(i) + 1);
  cbDocPaperSize->addItem(QString::fromStdString(LangStr(Msg::CustomPaperText)), kCustomPaper);
  layout->addRow(Named<QLabel>(tabDocLayout, "Label5", 15812), cbDocPaperSize);
  connect(cbDocPaperSize, &QComboBox::activated, this, [this] {
    Handle([this] { document_.ChoosePaperSize(cbDocPaperSize->currentData().toInt()); });
  });
  eDocPaperWidth = Named<QDoubleSpinBox>(tabDocLayout, "eDocPaperWidth");
  eDocPaperHeight = Named<QDoubleSpinBox>(tabDocLayout, "eDocPaperHeight");
  layout->addRow(Named<QLabel>(tabDocLayout, "Label6", 15813), eDocPaperWidth);
  layout->addRow(Named<QLabel>(tabDocLayout, "Label31", 15814), eDocPaperHeight);
  for (QDoubleSpinBox* e : {eDocPaperWidth, eDocPaperHeight}) {
    e->setRange(1, 10000);
    e->setKeyboardTracking(true);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      Handle([&] {
        paperTyped_ = true;
        if (e == eDocPaperWidth) document_.TypePaperWidth(value);
        else document_.TypePaperHeight(value);
      });
    });
    // Leaving the field applies the new dimensions, once the typed value
    // has its own undo state.
    connect(e, &QDoubleSpinBox::editingFinished, this, [this] {
      if (!paperTyped_) return;
      paperTyped_ = false;
      Handle([this] {
        view_.Cycle().FireDeferred();
        document_.PaperChange();
      });
    });
  }

  tabDocGroups = Page(*this, "tabDocGroups", 15920);
  auto* groups = new QVBoxLayout(tabDocGroups);
  grGroupFields = Named<QTableWidget>(tabDocGroups, "grGroupFields");
  grGroupFields->setColumnCount(4);
  QStringList titles;
  for (std::uint16_t n : {15921, 15922, 15923, 15924}) titles << QString::fromStdString(LangStr(n));
  grGroupFields->setHorizontalHeaderLabels(titles);
  grGroupFields->setColumnWidth(0, 100);
  grGroupFields->setColumnWidth(1, 200);
  for (int column : {2, 3})
    grGroupFields->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  grGroupFields->verticalHeader()->hide();
  grGroupFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
  groups->addWidget(grGroupFields);
  btGroupAdd = Named<QToolButton>(tabDocGroups, "btGroupAdd");
  btGroupAdd->setText("+");
  btGroupAdd->setToolTip(
      QString::fromStdString(design::CaptionPart(LangStr(Msg::AddGroupLevelHint))));
  groups->addWidget(btGroupAdd);
  connect(btGroupAdd, &QToolButton::clicked, this,
          [this] { Handle([this] { document_.AddGroupLevel(); }); });
}

void TPropertyPages::BuildPrinter() {
  tabDocPrinter = Page(*this, "tabDocPrinter", 15830);
  auto* layout = new QVBoxLayout(tabDocPrinter);
  auto* group = Named<QGroupBox>(tabDocPrinter, "gbDocPrinter", 15831);
  auto* gl = new QVBoxLayout(group);
  rbDocPrinterCurrent = Named<QRadioButton>(group, "rbDocPrinterCurrent", 15832);
  rbDocPrinterFixed = Named<QRadioButton>(group, "rbDocPrinterFixed", 15833);
  cbDocPrinterName = Named<QComboBox>(group, "cbDocPrinterName");
  for (QWidget* w :
       std::initializer_list<QWidget*>{rbDocPrinterCurrent, rbDocPrinterFixed, cbDocPrinterName})
    gl->addWidget(w);
  layout->addWidget(group);
  layout->addStretch();
  connect(rbDocPrinterCurrent, &QRadioButton::clicked, this,
          [this] { Handle([this] { document_.SetPrinterName(""); }); });
  const auto fixed = [this] {
    Handle([this] { document_.SetPrinterName(cbDocPrinterName->currentText().toStdString()); });
  };
  connect(rbDocPrinterFixed, &QRadioButton::clicked, this, fixed);
  connect(cbDocPrinterName, &QComboBox::activated, this, fixed);
}

void TPropertyPages::BuildBlock() {
  tabBlockGeneral = Page(*this, "tabBlockGeneral", 15350);
  auto* form = new QFormLayout(tabBlockGeneral);
  eBlockName = Named<QLineEdit>(tabBlockGeneral, "eBlockName");
  form->addRow(Named<QLabel>(tabBlockGeneral, "Label38", 15351), eBlockName);
  connect(eBlockName, &QLineEdit::editingFinished, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (!block || view_.Selection().Kind() != skBlock) return;
    const std::string name = eBlockName->text().toStdString();
    Handle([&] {
      try {
        document_.RenameBlock(*block, name);
      } catch (...) {
        Fill();  // the old name again
        throw;
      }
    });
  });
}

void TPropertyPages::BuildGeneral() {
  tabFieldGeneral = Page(*this, "tabFieldGeneral", 15420);
  auto* form = new QFormLayout(tabFieldGeneral);
  eFieldName = Named<QLineEdit>(tabFieldGeneral, "eFieldName");
  form->addRow(Named<QLabel>(tabFieldGeneral, "laFieldName", 15421), eFieldName);
  // The name is checked and set when the typing stops or the edit is left.
  const auto rename = [this] {
    const std::string name = eFieldName->text().toStdString();
    Handle([&] {
      try {
        fields_.RenameField(name);
      } catch (...) {
        Fill();  // the old name again
        throw;
      }
    });
  };
  connect(eFieldName, &QLineEdit::editingFinished, this, rename);

  pnCalc = Named<QGroupBox>(tabFieldGeneral, "pnCalc", 15447);
  auto* cl = new QFormLayout(pnCalc);
  auto* categories = new QHBoxLayout;
  rbCalcInfo = Named<QRadioButton>(pnCalc, "rbCalcInfo", 15432);
  rbCalcVert = Named<QRadioButton>(pnCalc, "rbCalcVert", 15433);
  rbCalcHorz = Named<QRadioButton>(pnCalc, "rbCalcHorz", 15434);
  for (QRadioButton* r : {rbCalcInfo, rbCalcVert, rbCalcHorz}) {
    categories->addWidget(r);
    // A new category: its list with nothing chosen yet.
    connect(r, &QRadioButton::clicked, this, [this] {
      if (filling_ || !view_.Selection().AnchorField()) return;
      filling_ = true;
      FillCalc(*view_.Selection().AnchorField(),
               rbCalcHorz->isChecked() ? std::optional<TCalcMode>(cmFormula) : std::nullopt);
      filling_ = false;
      ApplyCalc();
    });
  }
  cl->addRow(categories);
  cbCalcName = Named<QComboBox>(pnCalc, "cbCalcName");
  cbCalcBaseField = Named<QComboBox>(pnCalc, "cbCalcBaseField");
  eCalcGroupLevel = Named<QLineEdit>(pnCalc, "eCalcGroupLevel");
  cl->addRow(Named<QLabel>(pnCalc, "laCalcName", 15425), cbCalcName);
  cl->addRow(Named<QLabel>(pnCalc, "laCalcBaseField", 15436), cbCalcBaseField);
  cl->addRow(Named<QLabel>(pnCalc, "laCalcGroupLevel", 15437), eCalcGroupLevel);
  form->addRow(pnCalc);
  // A calculation chosen: its options, then the choice applied.
  connect(cbCalcName, &QComboBox::activated, this, [this] {
    const TReportField* field = view_.Selection().AnchorField();
    if (filling_ || !field) return;
    filling_ = true;
    FillCalc(*field, TCalcMode(cbCalcName->currentData().toInt()));
    filling_ = false;
    ApplyCalc();
  });
  connect(cbCalcBaseField, &QComboBox::activated, this, [this] { ApplyCalc(); });
  connect(eCalcGroupLevel, &QLineEdit::textEdited, this, [this] { ApplyCalc(); });
}

void TPropertyPages::FillCalc(const TReportField& field, std::optional<TCalcMode> mode) {
  const design::TCalcCategory category = rbCalcInfo->isChecked()   ? design::ccInfo
                                         : rbCalcHorz->isChecked() ? design::ccFormula
                                                                   : design::ccVertical;
  cbCalcName->clear();
  std::vector<std::pair<std::string, TCalcMode>> items;
  for (TCalcMode m : design::CalcCatalogue(category, field.GetDataType()))
    items.emplace_back(LangStr(design::CalcModeText(m)), m);
  std::sort(items.begin(), items.end());
  for (const auto& [name, m] : items) cbCalcName->addItem(QString::fromStdString(name), int(m));
  cbCalcName->setCurrentIndex(mode ? cbCalcName->findData(int(*mode)) : -1);
  cbCalcName->setVisible(category != design::ccFormula);
  const design::TCalcOptions options = mode ? design::CalcOptionsOf(*mode) : design::coEmpty;
  const bool base = options == design::coBaseLevel || options == design::coBaseOnly;
  cbCalcBaseField->setVisible(base);
  eCalcGroupLevel->setVisible(base ? options == design::coBaseLevel : options == design::coLevel);
  // The Detail block's fields of the field's kind, the field itself excepted.
  cbCalcBaseField->clear();
  if (const TReportBlock* detail = view_.Report().FindBlock("Detail")) {
    for (int i = 0; i < detail->FieldCount(); ++i) {
      const TReportField* f = const_cast<TReportBlock*>(detail)->Fields(i).AsField();
      if (f && f != &field && f->GetDataType() == field.GetDataType())
        cbCalcBaseField->addItem(QString::fromStdString(f->Name()));
    }
  }
  cbCalcBaseField->setCurrentIndex(
      field.BaseField ? cbCalcBaseField->findText(QString::fromStdString(field.BaseField->Name()))
                      : -1);
  std::int32_t level = field.ResetLevel;
  if (level < 0) level = field.Block().GroupLevel != 255 ? field.Block().GroupLevel : 0;
  eCalcGroupLevel->setText(QString::number(level));
}

void TPropertyPages::ApplyCalc() {
  if (filling_) return;
  design::TCalcChoice choice;
  choice.Category = rbCalcInfo->isChecked()   ? design::ccInfo
                    : rbCalcHorz->isChecked() ? design::ccFormula
                                              : design::ccVertical;
  if (cbCalcName->currentIndex() >= 0) choice.Mode = TCalcMode(cbCalcName->currentData().toInt());
  const TReportField* field = view_.Selection().AnchorField();
  choice.FormulaHasText = field && !field->Formula.empty();
  choice.BaseField = cbCalcBaseField->currentText().toStdString();
  choice.BaseLevel = choice.CountLevel = eCalcGroupLevel->text().toStdString();
  Handle([&] { fields_.ApplyCalc(choice); });
}

void TPropertyPages::BuildInside() {
  tabFieldInside = Page(*this, "tabFieldInside", 15630);
  auto* grid = new QGridLayout(tabFieldInside);
  auto* display = Named<QGroupBox>(tabFieldInside, "gbFieldDisplayOptions", 15631);
  auto* dl = new QVBoxLayout(display);
  rbFieldDisplayStandard = Named<QRadioButton>(display, "rbFieldDisplayStandard", 15623);
  rbFieldDisplayBarcode = Named<QRadioButton>(display, "rbFieldDisplayBarcode", 15624);
  rbFieldDisplayCustom = Named<QRadioButton>(display, "rbFieldDisplayCustom", 15625);
  for (QRadioButton* r : {rbFieldDisplayStandard, rbFieldDisplayBarcode, rbFieldDisplayCustom})
    dl->addWidget(r);
  cbFormat = Named<QComboBox>(display, "cbFormat");
  cbFormat->setEditable(true);
  dl->addWidget(Named<QLabel>(display, "laFormat", 15633));
  dl->addWidget(cbFormat);
  dl->addStretch();
  grid->addWidget(display, 0, 0);
  connect(rbFieldDisplayBarcode, &QRadioButton::clicked, this,
          [this] { Handle([this] { fields_.DisplayAsBarcode(); }); });
  connect(cbFormat, &QComboBox::editTextChanged, this, [this](const QString& text) {
    Handle([&] { fields_.SetFormatText(text.toStdString()); });
  });

  pnFieldDisplayBarcode = Named<QGroupBox>(tabFieldInside, "pnFieldDisplayBarcode", 15648);
  auto* bl = new QVBoxLayout(pnFieldDisplayBarcode);
  cbBarcode = Named<QComboBox>(pnFieldDisplayBarcode, "cbBarcode");
  for (const auto& [type, name] : Symbologies())
    cbBarcode->addItem(QString::fromStdString(name), type);
  bl->addWidget(cbBarcode);
  auto* orientation = new QHBoxLayout;
  rbBarcodeHorizontal = Named<QRadioButton>(pnFieldDisplayBarcode, "rbBarcodeHorizontal", 15655);
  rbBarcodeAscending = Named<QRadioButton>(pnFieldDisplayBarcode, "rbBarcodeAscending", 15656);
  rbBarcodeDescending = Named<QRadioButton>(pnFieldDisplayBarcode, "rbBarcodeDescending", 15657);
  for (QRadioButton* r : {rbBarcodeHorizontal, rbBarcodeAscending, rbBarcodeDescending}) {
    orientation->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this] { BarcodeChanged(); });
  }
  bl->addLayout(orientation);
  const char* const names[] = {"chBarcodePrintValue",   "chBarcodeCheck",
                               "chBarcodePrintCheck",   "chBarcodeNominalSize",
                               "chBarcodePrintMargins", "chBarcodePrintBearers"};
  auto* flags = new QGridLayout;
  for (int i = 0; i < 6; ++i) {
    chBarcode[std::size_t(i)] = Named<QCheckBox>(pnFieldDisplayBarcode, names[i], 15649 + i);
    flags->addWidget(chBarcode[std::size_t(i)], i / 2, i % 2);
    connect(chBarcode[std::size_t(i)], &QCheckBox::clicked, this, [this] { BarcodeChanged(); });
  }
  bl->addLayout(flags);
  connect(cbBarcode, &QComboBox::activated, this, [this] { BarcodeChanged(); });
  grid->addWidget(pnFieldDisplayBarcode, 0, 1);

  gbFieldFont = Named<QGroupBox>(tabFieldInside, "gbFieldFont", 15665);
  auto* fl = new QGridLayout(gbFieldFont);
  cbFontName = Named<QComboBox>(gbFieldFont, "cbFontName");
  cbFontName->addItems(QFontDatabase::families());
  cbFontSize = Named<QComboBox>(gbFieldFont, "cbFontSize");
  cbFontSize->setEditable(true);
  for (const char* size : kFontSizes) cbFontSize->addItem(size);
  fl->addWidget(Named<QLabel>(gbFieldFont, "Label12", 15666), 0, 0);
  fl->addWidget(cbFontName, 0, 1, 1, 6);
  fl->addWidget(Named<QLabel>(gbFieldFont, "Label14", 15668), 1, 0);
  fl->addWidget(cbFontSize, 1, 1);
  btFontSizePlus = CheckButton(gbFieldFont, "btFontSizePlus", "A+", 15669);
  btFontSizeMinus = CheckButton(gbFieldFont, "btFontSizeMinus", "A-", 15670);
  btFontBold = CheckButton(gbFieldFont, "btFontBold", "G", 15671);
  btFontItalic = CheckButton(gbFieldFont, "btFontItalic", "I", 15672);
  btFontUnderline = CheckButton(gbFieldFont, "btFontUnderline", "S", 15673);
  btFontStrikeOut = CheckButton(gbFieldFont, "btFontStrikeOut", "B", 15674);
  int column = 2;
  for (QToolButton* b : {btFontSizePlus, btFontSizeMinus}) fl->addWidget(b, 1, column++);
  const std::pair<QToolButton*, page::TFontStyle> styles[] = {{btFontBold, page::fsBold},
                                                              {btFontItalic, page::fsItalic},
                                                              {btFontUnderline, page::fsUnderline},
                                                              {btFontStrikeOut, page::fsStrikeOut}};
  column = 1;
  for (const auto& [button, style] : styles) {
    button->setCheckable(true);
    fl->addWidget(button, 2, column++);
    connect(button, &QToolButton::clicked, this,
            [this, style](bool on) { Handle([&] { fields_.SetFontStyle(style, on); }); });
  }
  connect(btFontSizePlus, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.StepFontSize(2); }); });
  connect(btFontSizeMinus, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.StepFontSize(-2); }); });
  connect(cbFontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    Handle([&] { fields_.SetFontName(name.toStdString()); });
  });
  connect(cbFontSize, &QComboBox::editTextChanged, this, [this](const QString& text) {
    Handle([&] { fields_.SetFontSizeText(text.toStdString()); });
  });
  grid->addWidget(gbFieldFont, 0, 2);
}

void TPropertyPages::BuildHyperlink() {
  tabFieldHyperlink = Page(*this, "tabFieldHyperlink", 15740);
  auto* layout = new QHBoxLayout(tabFieldHyperlink);
  auto* interactivity = Named<QGroupBox>(tabFieldHyperlink, "gbInteractivity", 15759);
  auto* il = new QVBoxLayout(interactivity);
  rbInteractiveOnProtocol = Named<QRadioButton>(interactivity, "rbInteractiveOnProtocol", 15742);
  rbInteractiveYes = Named<QRadioButton>(interactivity, "rbInteractiveYes", 15744);
  rbInteractiveOnCondition = Named<QRadioButton>(interactivity, "rbInteractiveOnCondition", 15743);
  rbInteractiveNo = Named<QRadioButton>(interactivity, "rbInteractiveNo", 15741);
  const std::pair<QRadioButton*, design::TInteractivity> choices[] = {
      {rbInteractiveOnProtocol, design::inOnProtocol},
      {rbInteractiveYes, design::inYes},
      {rbInteractiveOnCondition, design::inOnCondition},
      {rbInteractiveNo, design::inNo}};
  for (const auto& [radio, choice] : choices) {
    il->addWidget(radio);
    connect(radio, &QRadioButton::clicked, this, [this, c = choice] {
      // "Suivant condition" only shows the link; the condition editor sets it.
      gbFieldHyperlink->setVisible(c == design::inYes || c == design::inOnCondition);
      btHyperlinkCondition->setVisible(c == design::inOnCondition);
      Handle([&] { fields_.SetInteractivity(c); });
    });
  }
  btHyperlinkCondition = Named<QToolButton>(interactivity, "btHyperlinkCondition", 15745);
  il->addWidget(btHyperlinkCondition);
  connect(btHyperlinkCondition, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.EditInteractiveCondition(Dialogs.EditFormula); }); });
  layout->addWidget(interactivity);
  auto* link = gbFieldHyperlink = Named<QGroupBox>(tabFieldHyperlink, "gbFieldHyperlink", 15746);
  auto* ll = new QVBoxLayout(link);
  eHyperlink = Named<QLineEdit>(link, "eHyperlink");
  ll->addWidget(eHyperlink);
  ll->addStretch();
  layout->addWidget(link, 1);
  connect(eHyperlink, &QLineEdit::textEdited, this, [this](const QString& text) {
    Handle([&] { fields_.SetHyperlinkText(text.toStdString()); });
  });
}

// ----- Filling ----------------------------------------------------------------------

void TPropertyPages::Fill() {
  const design::TDesignSelection& selection = view_.Selection();
  const TReportField* field = selection.AnchorField();
  const bool one = selection.Kind() == skField;
  const bool document = selection.Kind() == skDocument, block = selection.Kind() == skBlock;
  const bool translating = view_.InTranslationMode();
  setTabVisible(indexOf(tabDocGeneral), document);
  setTabVisible(indexOf(tabDocLayout), document && !translating);
  setTabVisible(indexOf(tabDocGroups), document);
  setTabVisible(indexOf(tabDocPrinter), document && !translating);
  setTabVisible(indexOf(tabBlockGeneral), block);
  setTabVisible(indexOf(tabFieldGeneral), one);
  setTabVisible(indexOf(tabFieldInside), field != nullptr);
  setTabVisible(indexOf(tabFieldHyperlink), one && !view_.InTranslationMode());
  filling_ = true;
  try {
    if (document) FillDocument();
    if (document && currentWidget() == tabDocPrinter) FillPrinter();
    if (block) FillBlock(*selection.SelectedBlock());
    if (field) FillField(*field);
  } catch (...) {
    filling_ = false;
    throw;
  }
  filling_ = false;
}

void TPropertyPages::FillDocument() {
  const TDocument& document = view_.Report().Document();
  rbDocUnitCm->setChecked(document.LengthUnit() == utCm);
  rbDocUnitInch->setChecked(document.LengthUnit() == utInch);
  cbDocPaperSize->setCurrentIndex(cbDocPaperSize->findData(document.PaperSize()));
  const bool custom = document.PaperSize() == kCustomPaper;
  const int decimals = document.LengthUnit() == utCm ? 1 : 2;
  const std::pair<QDoubleSpinBox*, long double> sizes[] = {
      {eDocPaperWidth, document.GetPaperWidth()}, {eDocPaperHeight, document.GetPaperHeight()}};
  for (const auto& [edit, value] : sizes) {
    edit->setDecimals(decimals);
    edit->setValue(double(value));
    edit->setEnabled(custom);
  }
  paperTyped_ = false;
  const TDeviceReport& report = view_.Report();
  const int levels = design::ReportGroupLevels(report);
  const std::vector<TReportField*>& keys = const_cast<TDeviceReport&>(report).GroupKeyFields();
  grGroupFields->setRowCount(std::max(levels, 1));
  grGroupFields->clearContents();
  for (int level = 1; level <= levels; ++level) {
    const TReportField* key = level < int(keys.size()) ? keys[std::size_t(level)] : nullptr;
    const std::string header = "GroupHeader" + std::to_string(level);
    const std::string footer = "GroupFooter" + std::to_string(level);
    const std::string cells[] = {
        level == 1   ? LangStr(Msg::FirstGroupLevelText)
        : level == 2 ? LangStr(Msg::SecondGroupLevelText)
                     : std::to_string(level),
        key ? key->Block().Name() + "." + key->Name() : LangStr(Msg::NotAssignedText),
        report.FindBlock(header) ? header : std::string(),
        report.FindBlock(footer) ? footer : std::string()};
    for (int c = 0; c < 4; ++c)
      grGroupFields->setItem(level - 1, c, new QTableWidgetItem(QString::fromStdString(cells[c])));
  }
}

// The report keeps its printer's name while that printer is not installed:
// the page only shows the current printer until the user chooses.
void TPropertyPages::FillPrinter() {
  int defaultIndex = -1;
  const std::vector<std::string> installed = InstalledPrinters(defaultIndex);
  const std::string& name = view_.Report().Document().Host().Settings().PrinterName;
  const design::TPrinterPage page = design::PrinterPageOf(name, installed, defaultIndex);
  cbDocPrinterName->clear();
  for (const std::string& printer : installed)
    cbDocPrinterName->addItem(QString::fromStdString(printer));
  cbDocPrinterName->setCurrentIndex(page.ListIndex);
  rbDocPrinterCurrent->setChecked(!page.Fixed);
  rbDocPrinterFixed->setChecked(page.Fixed);
  rbDocPrinterFixed->setEnabled(!installed.empty());
  cbDocPrinterName->setVisible(page.Fixed);
  if (page.Missing && name != warnedPrinter_) {
    warnedPrinter_ = name;
    MsgError(Msg::PrinterNotAvailable, name);
  }
}

void TPropertyPages::FillBlock(const TReportBlock& block) {
  eBlockName->setText(QString::fromStdString(block.Name()));
  eBlockName->setEnabled((block.Kind == bkUser || block.Kind == bkGraphic) &&
                         !view_.InTranslationMode());
}

void TPropertyPages::FillField(const TReportField& field) {
  eFieldName->setText(QString::fromStdString(field.Name()));
  const bool calc = field.SourceKind() == srCalc;
  pnCalc->setVisible(calc);
  if (calc) {
    const design::TCalcCategory category = design::CalcCategoryOf(field.CalcMode());
    rbCalcInfo->setChecked(category == design::ccInfo);
    rbCalcVert->setChecked(category == design::ccVertical);
    rbCalcHorz->setChecked(category == design::ccFormula);
    const bool enabled = design::CalcCategoriesEnabled(field.GetDataType());
    rbCalcInfo->setEnabled(enabled);
    rbCalcVert->setEnabled(enabled);
    FillCalc(field, field.CalcMode());
  }
  const TFieldDisplayMode mode = field.DisplayMode();
  rbFieldDisplayStandard->setChecked(mode == dmStandard);
  rbFieldDisplayBarcode->setChecked(mode == dmBarcode);
  rbFieldDisplayCustom->setChecked(mode == dmCustom);
  rbFieldDisplayBarcode->setEnabled(field.GetDataType() < dtBoolean);
  pnFieldDisplayBarcode->setVisible(mode == dmBarcode);
  gbFieldFont->setVisible(mode == dmStandard && field.GetDataType() != dtImage);
  cbFormat->setEditText(QString::fromStdString(field.Format()));
  if (cbFontName->findText(QString::fromStdString(field.Font.Name)) < 0)
    cbFontName->addItem(QString::fromStdString(field.Font.Name));
  cbFontName->setCurrentText(QString::fromStdString(field.Font.Name));
  if (cbFontSize->currentText() != QString::number(field.Font.Size))
    cbFontSize->setEditText(QString::number(field.Font.Size));
  btFontBold->setChecked(field.Font.Style & page::fsBold);
  btFontItalic->setChecked(field.Font.Style & page::fsItalic);
  btFontUnderline->setChecked(field.Font.Style & page::fsUnderline);
  btFontStrikeOut->setChecked(field.Font.Style & page::fsStrikeOut);
  if (mode == dmBarcode) FillBarcode(field);

  const design::TInteractivity shown = design::ShownInteractivity(field);
  rbInteractiveOnProtocol->setEnabled(field.GetDataType() == dtString);
  rbInteractiveOnProtocol->setChecked(shown == design::inOnProtocol);
  rbInteractiveYes->setChecked(shown == design::inYes);
  rbInteractiveOnCondition->setChecked(shown == design::inOnCondition);
  rbInteractiveNo->setChecked(shown == design::inNo);
  eHyperlink->setText(QString::fromStdString(field.Hyperlink));
  gbFieldHyperlink->setVisible(shown == design::inYes || shown == design::inOnCondition);
  btHyperlinkCondition->setVisible(shown == design::inOnCondition);
}

void TPropertyPages::FillBarcode(const TReportField& field) {
  const design::TBarcodeFormat format = design::DecodeBarcodeFormat(field.Format());
  cbBarcode->setCurrentIndex(cbBarcode->findData(format.Symbology));
  rbBarcodeHorizontal->setChecked(format.Orientation == 0);
  rbBarcodeDescending->setChecked(format.Orientation == 1);
  rbBarcodeAscending->setChecked(format.Orientation == 2);
  TBarcodeParams info{};
  bool known = false;
  try {
    known = GetBarcodeInfo(format.Symbology, info) >= 0;
  } catch (const std::exception&) {
  }
  const std::array<bool, 6> enabled{true,
                                    known && info.CheckDigitAllowed != 0,
                                    known && info.CheckDigitAllowed != 0,
                                    known && info.NominalWidth > 0,
                                    design::BarcodeMarginsAllowed(format.Symbology),
                                    design::BarcodeBearersAllowed(format.Symbology)};
  for (std::size_t i = 0; i < chBarcode.size(); ++i) {
    chBarcode[i]->setEnabled(enabled[i]);
    chBarcode[i]->setChecked(enabled[i] && format.Flags[i]);
  }
}

void TPropertyPages::BarcodeChanged() {
  Handle([this] {
    design::TBarcodeFormat format;
    format.Symbology = cbBarcode->currentData().toInt();
    format.Orientation = rbBarcodeDescending->isChecked()  ? 1
                         : rbBarcodeAscending->isChecked() ? 2
                                                           : 0;
    for (std::size_t i = 0; i < chBarcode.size(); ++i) format.Flags[i] = chBarcode[i]->isChecked();
    fields_.SetBarcodeFormat(format);
  });
}

}  // namespace qy
