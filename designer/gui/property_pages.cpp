/*
 * Builds the designer's property notebook and keeps it in step with the selection. The constructor
 * builds the pages once; Fill then shows the tabs that suit the selected document, block or fields
 * and copies the model's values into their controls. During that copy filling_ is set, and Handle
 * drops the signals it raises, so that showing a value does not write it back. A user's change
 * goes the other way: the control's slot calls Handle, which passes the value to document_ or
 * fields_. Those two reach the view and the notebook through the hooks set in the constructor.
 */
#include "designer/gui/property_pages.h"

#include <cairo.h>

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
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "designer/design_commands.h"
#include "designer/field_sample.h"
#include "designer/gui/design_sample_paint.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/doc_resources_page.h"
#include "designer/gui/formula_editor_form.h"
#include "designer/gui/print_sequence_form.h"
#include "env/barcode_image.h"
#include "env/environment.h"
#include "lib/files.h"
#include "lib/formats.h"
#include "lib/gui/simple_controls.h"
#include "lib/gui/translate.h"
#include "lib/language.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings/collation.h"
#include "output/page/cairo_render.h"
#include "output/printer/custom_printer.h"
#include "output/printer/graphic_printer.h"
#include "platform/nocase.h"
#include "platform/printers/print_system.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/model_device.h"
#include "report/model/report_border.h"
#include "report/model/report_field_kinds.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "report/run/report_device.h"
#include "report/run/report_formula.h"
#include "viewer/retouch_controller.h"

namespace qy {

namespace {

// The button is not made checkable here: callers do that for those that hold a state, while the
// two font size buttons stay plain. The hint is given as a message number and the glyph as UTF-8.
QToolButton* CheckButton(QWidget* parent, const char* name, const char* glyph, int hintNumber) {
  auto* b = Named<QToolButton>(parent, name);
  b->setText(QString::fromUtf8(glyph));
  b->setToolTip(QString::fromStdString(LangStr(std::uint16_t(hintNumber))));
  return b;
}

// Tabs stand in the order of these calls. Fill finds each page again with indexOf when it shows or
// hides it, so reordering the calls moves the tabs without breaking anything else.
QWidget* Page(QTabWidget& tabs, const char* name, int textNumber) {
  auto* page = new QWidget;
  page->setObjectName(name);
  tabs.addTab(page, QString::fromStdString(LangStr(std::uint16_t(textNumber))));
  return page;
}

// The page's content in a scroll area: the notebook is low, and a page
// taller than it scrolls rather than squeezing its controls.
QWidget* Body(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  // Later code finds this scroll area with findChild to reach the layout of the body, for instance
  // to add the visibility group or to move the border group here. It therefore has to be the first
  // scroll area below the page.
  auto* scroll = new QScrollArea(page);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The body comes without a layout; the caller gives it one.
  auto* body = new QWidget(scroll);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  return body;
}

// The symbologies the barcode library knows, by its names.
std::vector<std::pair<int, std::string>> Symbologies() {
  // Tries the indexes 0 to 39 and keeps those that have a name. Each entry carries its index,
  // because skipped indexes make the position in the list differ from the symbology number: if
  // index 1 is skipped, index 2 stands second.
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

// The layout page's paint box: the page sample of the document.
class TLayoutSampleBox : public QWidget {
 public:
  using TSource = std::function<std::pair<design::TPageSampleInput, std::string>()>;
  // The source is called at each paint and the box keeps no values of its own, so a plain update()
  // is enough after the document has changed.
  TLayoutSampleBox(QWidget* parent, TSource source) : QWidget(parent), source_(std::move(source)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The pair holds the page's measurements and the name of its paper size, both taken at this
    // moment.
    const auto [in, name] = source_();
    PaintPageSample(painter, in, name);
  }

 private:
  TSource source_;
};

// The paper bins a report may name, by their number: texts 1300 to 1311,
// then "[Spécifique]".
void AddPaperBins(QComboBox* list) {
  // The position in the list is the bin number that the slots store and the fill methods show:
  // text 1300 is entry 0, text 1311 entry 11 and the last entry 12. Reordering the texts would
  // change the meaning of stored bins.
  for (int text = 1300; text <= 1311; ++text)
    list->addItem(QString::fromStdString(LangStr(std::uint16_t(text))));
  list->addItem(QString::fromStdString(LangStr(Msg::CustomPaperText)));
}

// A nest list: the modes with their pictures and texts (a block's list
// names the sheet's centre and the full page; a fixed block's offers ten).
void FillNestList(QComboBox* list, bool block, bool floating) {
  list->clear();
  list->setIconSize(QSize(32, 24));
  const auto add = [&](TNestMode mode) {
    // The mode travels as item data, because in the shorter list of a fixed block the position of
    // an entry need not be its mode.
    list->addItem(NestIcon(mode), QString::fromStdString(LangStr(design::NestText(mode, block))),
                  int(mode));
  };
  if (block && !floating) {
    for (TNestMode mode : design::kFixedBlockNests) add(mode);
  } else {
    // Here the entries run through the modes from 0 in order, so position and mode agree. The
    // field's nest list is filled this way and read by its index.
    for (int n = 0; n <= nsClient; ++n) add(TNestMode(n));
  }
}

// A drawing of the model as a picture of its size.
QImage SampleImage(const design::TSampleDrawing& drawing) {
  // Premultiplied 32-bit ARGB is the pixel layout cairo expects, so cairo can draw straight into
  // the image's memory without a copy.
  QImage image(drawing.Size.Width, drawing.Size.Height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      image.bits(), CAIRO_FORMAT_ARGB32, image.width(), image.height(), int(image.bytesPerLine()));
  cairo_t* cr = cairo_create(surface);
  // The drawing is in the coordinates of its page. Shifting by the field's corner brings that
  // corner to 0,0: a field at left 30 and top 10 is drawn from the image's first pixel.
  cairo_translate(cr, -drawing.Field.Left, -drawing.Field.Top);
  page::RenderPage(drawing.List, cr);
  // The context goes before its surface, and both go before the image is returned, so that no
  // drawing is pending when the pixels are used.
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return image;
}

// Only suggestions: the size box is editable, and FillField shows a size that is not among them as
// plain text.
const char* const kFontSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12", "14", "16", "18",
                                  "20", "22", "24", "28", "32", "36", "48", "72", "96"};

}  // namespace

// document_ is given a function instead of a reference, so it asks the view for its report at each
// use. fields_ gets the view's own selection with the const cast away, and so always works on what
// is selected at the moment. Both share the Cycle of the view.
TPropertyPages::TPropertyPages(TDesignViewerForm& view, QWidget* parent)
    : QTabWidget(parent),
      view_(view),
      fields_(const_cast<design::TDesignSelection&>(view.Selection()), view.Cycle()),
      document_([&view]() -> TDeviceReport& { return view.Report(); }, view.Cycle()) {
  setObjectName("pcProps");
  // Carries the delay and the caption on to the view's DeferCommit; the callback handed over with
  // them is empty.
  fields_.Hooks.Defer = [this](int delayMs, const std::string& caption) {
    view_.DeferCommit(nullptr, delayMs, caption, [] {});
  };
  fields_.Hooks.RepaintSelection = [this] {
    view_.RepaintAll();
    // A size, place or font typed here moves the handles and may make a
    // band higher: the bands are placed again, the handles with them.
    view_.PlaceBlockViewers();
    // The sample box is created near the end of the constructor, in BuildFieldSample, hence the
    // test before it is used.
    if (pbFieldSample) pbFieldSample->update();
  };
  fields_.Hooks.RefreshPages = [this] { Fill(); };
  fields_.Hooks.FieldReplaced = [this](const TReportObject* old, TReportField& made) {
    view_.ReplaceNodeObject(old, made);
  };
  fields_.ViewsAvailable = [this](const TReportField& field) {
    return !PopUpViewNames(view_.Report().Device(), field).empty();
  };
  // The assignment copies the hooks as they are now, so it has to come after those above are set.
  // A hook put on fields_ later would not reach document_.
  document_.Hooks = fields_.Hooks;
  // The band structure is only rebuilt for document and block changes, so this function belongs to
  // document_ alone.
  document_.RebuildBands = [this] { view_.RebuildStructure(true); };
  fields_.Levels = [this] { return design::ReportGroupLevels(view_.Report()); };
  // The formula editor on the shown field's block; a formula left as it
  // was counts as cancelled.
  Dialogs.EditFormula = [this](std::string& script, int type) {
    // The editor works on a scratch formula, and the caller's script is written only when the text
    // has changed. The result thus tells the caller whether there is anything to store. Without a
    // selected field the formula has no block to refer to.
    const TReportField* field = view_.Selection().AnchorField();
    TQyFormula formula(field ? &field->Block() : nullptr, view_.Report().Device());
    formula.SetScript(script);
    EditFormula(formula, TDataType(type), this);
    const std::string edited = formula.GetScript();
    if (edited == script) return false;
    script = edited;
    return true;
  };
  Dialogs.EditSequence = [this](std::string& sequence, const std::string& blockName, bool after) {
    // Unlike the formula above, a sequence accepted with OK counts as edited even if its text is
    // the same as before; only Cancel gives false.
    const std::optional<std::string> edited =
        EditPrintSequence(view_.Report(), blockName, after, sequence, this);
    if (!edited) return false;
    sequence = *edited;
    return true;
  };
  PrinterMargins = [](const std::string& printer) {
    // The array holds left, top, right and bottom in thousandths of a centimetre, which
    // FillPrinter divides by 1000. A printer with no default media gives four zeros, shown as no
    // margin at all.
    TPrintMedia media;
    if (!CupsPrintSystem().DefaultMedia(printer, media)) return std::array<std::int32_t, 4>{};
    return std::array<std::int32_t, 4>{media.Left, media.Top, media.Right, media.Bottom};
  };
  ModelNames = [] {
    std::vector<std::string> names;
    try {
      TQuillory::GetModelNames(names);
    } catch (const std::exception&) {
      // Names gathered before the exception are dropped too, so the list is either complete or
      // empty.
      names.clear();  // no environment: no model folder
    }
    return names;
  };
  InstalledPrinters = [](int& defaultIndex) {
    try {
      TGraphicPrinter printer("", nullptr);
      // The default index refers to the list returned on the next line, so both are taken from the
      // same printer object.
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
    // Fill skips the printer page unless it is the open one, so opening the tab has to fill it.
    // Other tabs and other kinds of selection need nothing here, and while Fill runs it does the
    // work itself.
    if (currentWidget() != tabDocPrinter || view_.Selection().Kind() != design::skDocument ||
        filling_)
      return;
    // FillPrinter usually runs inside Fill, which raises this flag. It is raised by hand here so
    // that filling the lists and radio buttons is not taken for a choice by the user.
    filling_ = true;
    ShowingErrors([this] { FillPrinter(); });
    filling_ = false;
  });
  BuildBlock();
  BuildBlockBounds();
  BuildBlockBox();
  BuildBlockInside();
  BuildGeneral();
  BuildFieldBounds();
  tabFieldBox = Page(*this, "tabFieldBox", 15460);
  // Only an empty layout for now: BuildFieldVisibility and BuildFieldModel add their groups to it,
  // and Fill moves the border and background group in when a field is shown.
  new QVBoxLayout(Body(tabFieldBox));
  BuildFieldVisibility();
  BuildInside();
  BuildHyperlink();
  // Comes last so that all the pages and their controls exist when the texts are translated.
  TranslateForm(this);
}

// The gate through which the controls write to the model. Signals raised while the pages are being
// filled end here; anything else runs inside ShowingErrors, so a handler may throw to refuse a
// value. Slots that touch other controls before calling this have to test filling_ themselves.
void TPropertyPages::Handle(const std::function<void()>& handler) {
  if (filling_) return;
  ShowingErrors(handler);
}

// ----- Building ---------------------------------------------------------------------

void TPropertyPages::BuildDocument() {
  // The resources page is a class of its own. It has no fill method here: Fill calls its
  // BuildResourceTree whenever a document is shown.
  BuildDocGeneral();
  BuildDocLayout();
  BuildDocGroups();
  tabDocResources = new TDocResourcesPage(view_);
  addTab(tabDocResources, QString::fromStdString(LangStr(Msg::ResourcesPage)));
}

void TPropertyPages::BuildDocGeneral() {
  // Lays the groups out in four columns: the titles, the unit above the field margins, the
  // retouching rights, and the running options above the sub-report ones. Only the first column
  // stretches.
  tabDocGeneral = Page(*this, "tabDocGeneral", 15780);
  QWidget* body = Body(tabDocGeneral);
  auto* general = new QGridLayout(body);
  auto* upper = Named<QGroupBox>(body, "gbDocGeneral");
  auto* ul = new QFormLayout(upper);
  meDocTitle = Named<QLineEdit>(upper, "meDocTitle");
  meDocSubTitle = Named<QLineEdit>(upper, "meDocSubTitle");
  cbDocReportLanguage = Named<QComboBox>(upper, "cbDocReportLanguage");
  cbDocModelName = Named<QComboBox>(upper, "cbDocModelName");
  meDocTitle->setMinimumWidth(220);
  ul->addRow(Named<QLabel>(upper, "Label43", 15781), meDocTitle);
  ul->addRow(Named<QLabel>(upper, "Label45", 15782), meDocSubTitle);
  ul->addRow(Named<QLabel>(upper, "Label61", 15796), cbDocReportLanguage);
  ul->addRow(Named<QLabel>(upper, "Label15", 15783), cbDocModelName);
  general->addWidget(upper, 0, 0, 2, 1);
  // The title is written once the edit is left or Enter pressed: a state a
  // keystroke would wipe the undo history.
  for (QLineEdit* e : {meDocTitle, meDocSubTitle}) {
    connect(e, &QLineEdit::editingFinished, this, [this, e] {
      const TDocument& document = view_.Report().Document();
      const std::string text = e->text().toStdString();
      const bool subtitle = e == meDocSubTitle;
      // Leaving the box also raises editingFinished, typed in or not. Comparing with the stored
      // title first keeps a mere visit from recording a change.
      if ((subtitle ? document.SubTitle : document.Title).GetValue() == text) return;
      Handle([&] { document_.SetTitle(subtitle, text); });
    });
  }
  connect(cbDocReportLanguage, &QComboBox::activated, this, [this] {
    // The list shows the description of a language, while its code, which is what the document
    // stores, is the item data.
    const std::string code = cbDocReportLanguage->currentData().toString().toStdString();
    Handle([&] {
      document_.SetReportLanguage(code);
      view_.RepaintAll();
    });
  });
  connect(cbDocModelName, &QComboBox::activated, this, [this](int index) {
    // Entry 0 is the "none" entry that FillDocGeneral puts first, so it stands for an empty model
    // name.
    const std::string name =
        index <= 0 ? std::string() : cbDocModelName->currentText().toStdString();
    Handle([&] { document_.SetModelName(name); });
  });

  auto* unit = Named<QGroupBox>(body, "rgDocUnit");
  unit->setTitle(QString::fromStdString(design::CaptionPart(LangStr(Msg::UnitCaption))));
  auto* unitLayout = new QVBoxLayout(unit);
  rbDocUnitCm = Named<QRadioButton>(unit, "rbDocUnitCm");
  rbDocUnitInch = Named<QRadioButton>(unit, "rbDocUnitInch");
  // The caption packs several texts separated by semicolons, and the button texts start at the
  // third part. For "A;B;C;D" the centimetre button gets C and the inch button D; value() gives an
  // empty text if a part is absent.
  const QStringList units = QString::fromStdString(LangStr(Msg::UnitCaption)).split(';').mid(2);
  rbDocUnitCm->setText(units.value(0));
  rbDocUnitInch->setText(units.value(1));
  for (QRadioButton* r : {rbDocUnitCm, rbDocUnitInch}) {
    unitLayout->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, r] {
      Handle([&] {
        // A refusal puts the group back on the document's unit; a change
        // gives the length boxes the new unit and its number format.
        if (document_.ChangeUnit(r == rbDocUnitInch ? utInch : utCm)) InitPropertyControls();
        // Has to follow InitPropertyControls: a spin box rounds a value to the decimals it has
        // when the value is set, so the new decimals must be in place first. It also runs after a
        // refusal, to put the radio buttons back.
        Fill();
      });
    });
  }
  general->addWidget(unit, 0, 1);

  auto* retouch = Named<QGroupBox>(body, "rgDocRetouchRight");
  const QStringList rights = QString::fromStdString(LangStr(Msg::RetouchRightCaption)).split(';');
  retouch->setTitle(rights.value(0));
  auto* rl = new QVBoxLayout(retouch);
  const char* const rightNames[] = {"rbDocRetouchNone", "rbDocRetouchVisual", "rbDocRetouchContent",
                                    "rbDocRetouchAll"};
  // The position of a button is the TRetouchRight value it sets, and its text is part i + 2 of the
  // caption. The names above have to stay in the order of that enumeration.
  for (std::size_t i = 0; i < rbDocRetouchRight.size(); ++i) {
    QRadioButton* r = rbDocRetouchRight[i] = Named<QRadioButton>(retouch, rightNames[i]);
    r->setText(rights.value(int(i) + 2));
    rl->addWidget(r);
    connect(r, &QRadioButton::clicked, this,
            [this, i] { Handle([&] { document_.SetRetouchRight(TRetouchRight(i)); }); });
  }
  general->addWidget(retouch, 0, 2, 2, 1);

  auto* margins = Named<QGroupBox>(body, "gbDocFieldMargins", 15787);
  auto* ml = new QFormLayout(margins);
  eDocFieldLeftMargin = Named<TDecimalSpinBox>(margins, "eDocFieldLeftMargin");
  eDocFieldTopMargin = Named<TDecimalSpinBox>(margins, "eDocFieldTopMargin");
  ml->addRow(Named<QLabel>(margins, "Label73", 15788), eDocFieldLeftMargin);
  ml->addRow(Named<QLabel>(margins, "Label76", 15789), eDocFieldTopMargin);
  for (QDoubleSpinBox* e : {eDocFieldLeftMargin, eDocFieldTopMargin}) {
    e->setRange(0, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      // The index tells the two margins apart: 0 is the left one and 1 the top one, as in
      // SetInnerMargin for a single field.
      Handle([&] { document_.TypeFieldMargin(e == eDocFieldLeftMargin ? 0 : 1, value); });
    });
  }
  general->addWidget(margins, 1, 1);

  auto* running = Named<QGroupBox>(body, "gbDocRunning", 15790);
  auto* rnl = new QVBoxLayout(running);
  chDocWantModelFixedBlocks = Named<QCheckBox>(running, "chDocWantModelFixedBlocks", 15791);
  chDocRepeatGroupHeaders = Named<QCheckBox>(running, "chDocRepeatGroupHeaders", 15793);
  chDocEnableNumberOfPagesInPreview =
      Named<QCheckBox>(running, "chDocEnableNumberOfPagesInPreview", 15794);
  for (QWidget* w : std::initializer_list<QWidget*>{
           chDocWantModelFixedBlocks, chDocRepeatGroupHeaders, chDocEnableNumberOfPagesInPreview})
    rnl->addWidget(w);
  auto* accepted = Named<QLabel>(running, "laAcceptedModelFixedBlocks", 15802);
  lbAcceptedModelFixedBlocks = Named<QListWidget>(running, "lbAcceptedModelFixedBlocks");
  // The entries show the block names themselves, untranslated, because InheritableBlocksChanged
  // stores these texts and FillDocGeneral compares them with the refused names.
  for (const char* name : {"Background", "PageHeader", "PageFooter", "FirstPageBackground",
                           "FirstPageHeader", "FirstPageFooter"}) {
    auto* item = new QListWidgetItem(name, lbAcceptedModelFixedBlocks);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  }
  rnl->addWidget(accepted);
  rnl->addWidget(lbAcceptedModelFixedBlocks);
  general->addWidget(running, 0, 3);
  connect(chDocWantModelFixedBlocks, &QCheckBox::clicked, this,
          [this](bool on) { Handle([&] { document_.SetInheritModelFixedBlocks(on); }); });
  // Connected after the entries are made, since setting their flags raises itemChanged too. Check
  // marks set by FillDocGeneral also arrive here and are dropped by Handle.
  connect(lbAcceptedModelFixedBlocks, &QListWidget::itemChanged, this,
          [this] { InheritableBlocksChanged(); });
  const std::pair<QCheckBox*, design::TDocumentProperties::TFlag> flags[] = {
      {chDocRepeatGroupHeaders, design::TDocumentProperties::dfRepeatGroupHeaders},
      {chDocEnableNumberOfPagesInPreview, design::TDocumentProperties::dfPagesInPreview}};
  // The flag is captured as f = flag because C++17 does not let a lambda capture a structured
  // binding by its name.
  for (const auto& [box, flag] : flags)
    connect(box, &QCheckBox::clicked, this,
            [this, f = flag](bool on) { Handle([&] { document_.SetFlag(f, on); }); });

  // The print sequence dialog can switch these same two settings when a sequence opens a section,
  // so they may change without a click here.
  auto* sub = Named<QGroupBox>(body, "gbDocSubReports", 15803);
  auto* sl = new QVBoxLayout(sub);
  chDocShareModel = Named<QCheckBox>(sub, "chDocShareModel", 15795);
  chDocShareFixedBlocks = Named<QCheckBox>(sub, "chDocShareFixedBlocks", 15792);
  sl->addWidget(chDocShareModel);
  sl->addWidget(chDocShareFixedBlocks);
  sl->addStretch();
  general->addWidget(sub, 1, 3);
  general->setColumnStretch(0, 1);
  connect(chDocShareModel, &QCheckBox::clicked, this, [this](bool on) {
    Handle([&] { document_.SetFlag(design::TDocumentProperties::dfShareModel, on); });
  });
  connect(chDocShareFixedBlocks, &QCheckBox::clicked, this, [this](bool on) {
    Handle([&] { document_.SetFlag(design::TDocumentProperties::dfShareFixedBlocks, on); });
  });
}

// Rebuilds the whole list at each change instead of adding or removing one name. What is stored
// are the refused blocks: with all six checked the list is empty, and with only PageFooter
// unchecked it holds that one name.
void TPropertyPages::InheritableBlocksChanged() {
  std::vector<std::string> refused;
  for (int i = 0; i < lbAcceptedModelFixedBlocks->count(); ++i) {
    const QListWidgetItem* item = lbAcceptedModelFixedBlocks->item(i);
    if (item->checkState() != Qt::Checked) refused.push_back(item->text().toStdString());
  }
  Handle([&] { document_.SetNonInheritedBlocks(refused); });
}

void TPropertyPages::BuildDocLayout() {
  tabDocLayout = Page(*this, "tabDocLayout", 15810);
  QWidget* body = Body(tabDocLayout);
  auto* page = new QHBoxLayout(body);
  auto* paper = Named<QGroupBox>(body, "gbDocPaper", 15811);
  auto* layout = new QFormLayout(paper);
  cbDocPaperSize = Named<QComboBox>(paper, "cbDocPaperSize");
  // Up to 41 standard papers are offered, each with its number as item data, counted from 1: the
  // first paper in the table is number 1. The custom paper follows with a number of its own, so
  // code reads the data and not the position.
  const std::vector<TPaperDef>& papers = StandardPapers();
  for (std::size_t i = 0; i < papers.size() && i < 41; ++i)
    cbDocPaperSize->addItem(papers[i].name, int(i) + 1);
  cbDocPaperSize->addItem(QString::fromStdString(LangStr(Msg::CustomPaperText)), kCustomPaper);
  layout->addRow(Named<QLabel>(paper, "Label5", 15812), cbDocPaperSize);
  connect(cbDocPaperSize, &QComboBox::activated, this, [this] {
    Handle([this] { document_.ChoosePaperSize(cbDocPaperSize->currentData().toInt()); });
  });
  eDocPaperWidth = Named<TDecimalSpinBox>(paper, "eDocPaperWidth");
  eDocPaperHeight = Named<TDecimalSpinBox>(paper, "eDocPaperHeight");
  layout->addRow(Named<QLabel>(paper, "Label6", 15813), eDocPaperWidth);
  layout->addRow(Named<QLabel>(paper, "Label31", 15814), eDocPaperHeight);
  for (QDoubleSpinBox* e : {eDocPaperWidth, eDocPaperHeight}) {
    e->setRange(1, 10000);
    // Each keystroke writes the new width or height at once, but the paper change waits for
    // editingFinished. Applying it for each digit would run it for 2 while 21 is being typed.
    e->setKeyboardTracking(true);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      Handle([&] {
        // Set inside Handle, so that values put into the boxes by FillDocLayout do not count as
        // typed.
        paperTyped_ = true;
        if (e == eDocPaperWidth) document_.TypePaperWidth(value);
        else document_.TypePaperHeight(value);
      });
    });
    // Leaving the field applies the new dimensions, once the typed value
    // has its own undo state.
    connect(e, &QDoubleSpinBox::editingFinished, this, [this] {
      // Leaving the box without typing must not apply anything. The mark is cleared before the
      // change is made, so a second editingFinished for the same entry does nothing.
      if (!paperTyped_) return;
      paperTyped_ = false;
      Handle([this] {
        view_.Cycle().FireDeferred();
        document_.PaperChange();
      });
    });
  }
  eDocPaperSliceCount = Named<QSpinBox>(paper, "eDocPaperSliceCount");
  eDocPaperSliceCount->setRange(1, 100);
  // Without keyboard tracking the value is reported when the entry is finished or a step button is
  // used, so typing 12 does not pass through 1.
  eDocPaperSliceCount->setKeyboardTracking(false);
  layout->addRow(Named<QLabel>(paper, "laPaperSliceCount", 15815), eDocPaperSliceCount);
  connect(eDocPaperSliceCount, &QSpinBox::valueChanged, this,
          [this](int count) { Handle([&] { document_.ChooseSliceCount(count); }); });
  auto* orientation = new QHBoxLayout;
  rbDocPortrait = Named<QRadioButton>(paper, "rbDocPortrait", 15817);
  rbDocLandscape = Named<QRadioButton>(paper, "rbDocLandscape", 15818);
  for (QRadioButton* r : {rbDocPortrait, rbDocLandscape}) {
    orientation->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, r] {
      Handle([&] { document_.ChooseOrientation(r == rbDocPortrait ? poPortrait : poLandscape); });
    });
  }
  layout->addRow(Named<QLabel>(paper, "laOrientation", 15816), orientation);
  page->addWidget(paper);

  auto* marginBox = Named<QGroupBox>(body, "gbDocMargins");
  auto* ml = new QGridLayout(marginBox);
  const int cells[4][2] = {{1, 0}, {0, 1}, {1, 2}, {2, 1}};  // row, column pair of each side
  const char* const names[] = {"eDocLeftMargin", "eDocTopMargin", "eDocRightMargin",
                               "eDocBottomMargin"};
  const char* const labels[] = {"Label68", "Label71", "Label69", "Label72"};
  const int texts[] = {15819, 15820, 15821, 15822};
  // Index 0 to 3 means left, top, right and bottom, as in the names and the document's margins.
  // The boxes are created in another order, top first, which gives the order in which the Tab key
  // visits them.
  for (int side : {1, 0, 2, 3}) {
    QDoubleSpinBox* e = eDocMargins[std::size_t(side)] =
        Named<TDecimalSpinBox>(marginBox, names[side]);
    e->setRange(0, 10000);
    e->setKeyboardTracking(false);
    auto* cell = new QVBoxLayout;
    cell->addWidget(Named<QLabel>(marginBox, labels[side], texts[side]));
    cell->addWidget(e);
    ml->addLayout(cell, cells[side][0], cells[side][1]);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, side](double value) {
      Handle([&] {
        document_.SetMargin(side, value);
        // A margin alters the page sample, so the sample is redrawn along with the value.
        pbDocLayoutSample->update();
      });
    });
  }
  ml->addWidget(Named<QLabel>(marginBox, "Label44", 15824), 0, 2);
  chDocCheckMargins = Named<QCheckBox>(marginBox, "chDocCheckMargins", 15823);
  ml->addWidget(chDocCheckMargins, 2, 2);
  connect(chDocCheckMargins, &QCheckBox::clicked, this, [this](bool on) {
    Handle([&] { document_.SetFlag(design::TDocumentProperties::dfCheckMargins, on); });
  });
  page->addWidget(marginBox);

  // The panel has no layout: FillDocLayout sizes the sample box to the page's proportions and
  // centres it by hand.
  auto* samplePanel = Named<QWidget>(body, "pnDocLayoutSample");
  samplePanel->setMinimumSize(160, 160);
  pbDocLayoutSample = new TLayoutSampleBox(samplePanel, [this] {
    const TDocument& document = view_.Report().Document();
    design::TPageSampleInput in;
    // FillDocLayout makes the box 4 pixels larger each way than the page it shows, and this takes
    // them off again. The lambda runs at paint time, when pbDocLayoutSample has long been
    // assigned.
    in.BoxWidth = pbDocLayoutSample->width() - 4;
    in.BoxHeight = pbDocLayoutSample->height() - 4;
    in.PageWidth = document.Device()->PXToX(document.GetPWidth());
    // The document keeps its margins in device pixels. Left and right are converted with the
    // horizontal scale, top and bottom with the vertical one.
    in.Margins = {document.Device()->PXToX(document.PLeftMargin),
                  document.Device()->PYToY(document.PTopMargin),
                  document.Device()->PXToX(document.PRightMargin),
                  document.Device()->PYToY(document.PBottomMargin)};
    in.PaperSize = document.PaperSize();
    return std::make_pair(in, document.GetPaperSizeName());
  });
  pbDocLayoutSample->setObjectName("pbDocLayoutSample");
  page->addWidget(samplePanel, 1);
}

void TPropertyPages::BuildDocGroups() {
  // The table fills this page and scrolls by itself, so the page does without the scroll area the
  // others get from Body.
  tabDocGroups = Page(*this, "tabDocGroups", 15920);
  auto* groups = new QVBoxLayout(tabDocGroups);
  grGroupFields = Named<QTableWidget>(tabDocGroups, "grGroupFields");
  grGroupFields->setColumnCount(4);
  QStringList titles;
  for (std::uint16_t n : {15921, 15922, 15923, 15924}) titles << QString::fromStdString(LangStr(n));
  grGroupFields->setHorizontalHeaderLabels(titles);
  grGroupFields->setColumnWidth(0, 100);
  grGroupFields->setColumnWidth(1, 200);
  // The two narrow columns take the width of their contents, the names of the header and footer
  // blocks, while the first two start with fixed widths.
  for (int column : {2, 3})
    grGroupFields->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  grGroupFields->verticalHeader()->hide();
  grGroupFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grGroupFields->setSelectionBehavior(QAbstractItemView::SelectRows);
  groups->addWidget(grGroupFields);
  connect(grGroupFields, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // groupRow_ counts levels from 1 and the table counts rows from 0, so row 0 is level 1.
    // FillGroups then selects the row again and enables the buttons that suit it.
    groupRow_ = row + 1;
    FillGroups();
    // The table keeps one empty row when the report has no levels, hence the test against their
    // number before a cell is read. The cell's user data tells whether a criterion is assigned,
    // and FillGroups has just made the items anew, so they are looked up again here.
    const bool unassigned = row < design::ReportGroupLevels(view_.Report()) &&
                            grGroupFields->item(row, 1) &&
                            !grGroupFields->item(row, 1)->data(Qt::UserRole).toBool();
    if (column == 1 && unassigned) MsgInformation(Msg::AssignBreakCriterionHelp);
  });
  auto* buttons = new QHBoxLayout;
  btGroupAdd = Named<QToolButton>(tabDocGroups, "btGroupAdd");
  btGroupDel = Named<QToolButton>(tabDocGroups, "btGroupDel");
  btGroupUp = Named<QToolButton>(tabDocGroups, "btGroupUp");
  btGroupDown = Named<QToolButton>(tabDocGroups, "btGroupDown");
  const std::pair<QToolButton*, std::pair<const char*, std::uint16_t>> hints[] = {
      {btGroupAdd, {"+", Msg::AddGroupLevelHint}},
      {btGroupDel, {"-", Msg::DeleteGroupLevelHint}},
      {btGroupUp, {"\u2191", Msg::GroupLevelUpHint}},
      {btGroupDown, {"\u2193", Msg::GroupLevelDownHint}}};
  for (const auto& [button, hint] : hints) {
    button->setText(QString::fromUtf8(hint.first));
    button->setToolTip(QString::fromStdString(design::CaptionPart(LangStr(hint.second))));
    buttons->addWidget(button);
  }
  // The new level is taken to be the last one: groupRow_ is set to the new number of levels before
  // Fill, which then selects that row.
  connect(btGroupAdd, &QToolButton::clicked, this, [this] {
    Handle([this] {
      document_.AddGroupLevel();
      groupRow_ = design::ReportGroupLevels(view_.Report());
      Fill();
    });
  });
  // groupRow_ is not adjusted here; FillGroups clamps it to the remaining levels when the page is
  // next filled.
  connect(btGroupDel, &QToolButton::clicked, this,
          [this] { Handle([this] { document_.DeleteGroupLevel(groupRow_); }); });
  for (QToolButton* b : {btGroupUp, btGroupDown}) {
    connect(b, &QToolButton::clicked, this, [this, b] {
      const int step = b == btGroupUp ? -1 : 1;
      Handle([&] {
        // The level is moved by its old number, so groupRow_ changes only after the call. If the
        // call throws, the selection stays on the level that did not move.
        document_.MoveGroupLevel(groupRow_, step);
        groupRow_ += step;  // the current row follows its level
        Fill();
      });
    });
  }
  buttons->addSpacing(20);
  chDocGroupsWantMaxLength = Named<QCheckBox>(tabDocGroups, "chDocGroupsWantMaxLength", 15934);
  laGroupMaxLines = Named<QLabel>(tabDocGroups, "laGroupMaxLines", 15927);
  eGroupMaxLines = Named<QSpinBox>(tabDocGroups, "eGroupMaxLines");
  eGroupMaxLines->setRange(0, 65535);
  eGroupMaxLines->setKeyboardTracking(false);
  for (QWidget* w :
       std::initializer_list<QWidget*>{chDocGroupsWantMaxLength, laGroupMaxLines, eGroupMaxLines})
    buttons->addWidget(w);
  buttons->addStretch();
  groups->addLayout(buttons);
  // The label and the box follow the check mark straight away, while the limit itself is chosen by
  // LimitGroupLines. The next fill shows them according to the stored length.
  connect(chDocGroupsWantMaxLength, &QCheckBox::clicked, this, [this](bool on) {
    laGroupMaxLines->setVisible(on);
    eGroupMaxLines->setVisible(on);
    Handle([&] { document_.LimitGroupLines(on); });
  });
  connect(eGroupMaxLines, &QSpinBox::valueChanged, this,
          [this](int lines) { Handle([&] { document_.SetMaxGroupLines(lines); }); });
}

void TPropertyPages::BuildPrinter() {
  tabDocPrinter = Page(*this, "tabDocPrinter", 15830);
  QWidget* body = Body(tabDocPrinter);
  auto* layout = new QHBoxLayout(body);
  auto* group = Named<QGroupBox>(body, "gbDocPrinter", 15831);
  auto* gl = new QGridLayout(group);
  rbDocPrinterCurrent = Named<QRadioButton>(group, "rbDocPrinterCurrent", 15832);
  rbDocPrinterFixed = Named<QRadioButton>(group, "rbDocPrinterFixed", 15833);
  cbDocPrinterName = Named<QComboBox>(group, "cbDocPrinterName");
  gl->addWidget(rbDocPrinterCurrent, 0, 0, 1, 4);
  gl->addWidget(rbDocPrinterFixed, 1, 0, 1, 4);
  gl->addWidget(cbDocPrinterName, 2, 0, 1, 4);
  gl->addWidget(Named<QLabel>(group, "laDocPhysicalMargins", 15839), 3, 0, 1, 4);
  gl->setRowStretch(5, 1);
  // These labels run top, left, right, bottom, while PrinterMargins answers left, top, right,
  // bottom. FillPrinter translates between the two orders, so a change here needs one there.
  const char* const npm[] = {"laDocUpperNPM", "laDocLeftNPM", "laDocRightNPM", "laDocLowerNPM"};
  for (std::size_t i = 0; i < laDocNPM.size(); ++i) {
    laDocNPM[i] = Named<QLabel>(group, npm[i]);
    gl->addWidget(laDocNPM[i], 4, int(i));
  }
  layout->addWidget(group, 2);
  auto* brisk = Named<QWidget>(body, "pnDocBriskPrinter");
  auto* bl = new QVBoxLayout(brisk);
  bl->addWidget(Named<QLabel>(brisk, "laDocBriskStatus", 15834));
  const char* const briskNames[] = {"rbDocBriskDisabled", "rbDocBriskEnabled",
                                    "rbDocBriskPreferred", "rbDocBriskExclusive"};
  // The four texts are consecutive, and the position of a button is the TBriskPrinterStatus value
  // it stores.
  for (std::size_t i = 0; i < rbDocBrisk.size(); ++i) {
    rbDocBrisk[i] = Named<QRadioButton>(brisk, briskNames[i], 15835 + int(i));
    bl->addWidget(rbDocBrisk[i]);
    connect(rbDocBrisk[i], &QRadioButton::clicked, this,
            [this, i] { Handle([&] { document_.SetBriskStatus(TBriskPrinterStatus(i)); }); });
  }
  bl->addStretch();
  layout->addWidget(brisk);
  auto* colour = Named<QWidget>(body, "pnDocColorMode");
  auto* cl = new QVBoxLayout(colour);
  cl->addWidget(Named<QLabel>(colour, "laDocColorMode", 15841));
  // The texts are not consecutive and so are paired with the names by hand. The order of the pairs
  // still counts, as the position is the TColorMode value.
  const std::pair<const char*, int> colours[] = {{"rbDocColorModeCurrent", 15849},
                                                 {"rbDocColorModeMonochrome", 15847},
                                                 {"rbDocColorModeColor", 15848}};
  for (std::size_t i = 0; i < rbDocColorMode.size(); ++i) {
    rbDocColorMode[i] = Named<QRadioButton>(colour, colours[i].first, colours[i].second);
    cl->addWidget(rbDocColorMode[i]);
    connect(rbDocColorMode[i], &QRadioButton::clicked, this,
            [this, i] { Handle([&] { document_.SetColorMode(TColorMode(i)); }); });
  }
  cl->addStretch();
  layout->addWidget(colour);
  connect(rbDocPrinterCurrent, &QRadioButton::clicked, this,
          [this] { Handle([this] { document_.SetPrinterName(""); }); });
  // Shared by the radio button and the list. Choosing the fixed printer thus stores at once the
  // name the list holds at that moment, and a later choice in the list replaces it. The other
  // radio button stores an empty name, which means the current printer.
  const auto fixed = [this] {
    Handle([this] { document_.SetPrinterName(cbDocPrinterName->currentText().toStdString()); });
  };
  connect(rbDocPrinterFixed, &QRadioButton::clicked, this, fixed);
  connect(cbDocPrinterName, &QComboBox::activated, this, fixed);

  auto* feeding = Named<QGroupBox>(body, "gbDocPaperFeeding", 15840);
  auto* fl = new QFormLayout(feeding);
  fl->addRow(Named<QLabel>(feeding, "laPaperBin", 15825));
  cbDocPaperBin = Named<QComboBox>(feeding, "cbDocPaperBin");
  cbDocFirstPagePaperBin = Named<QComboBox>(feeding, "cbDocFirstPagePaperBin");
  for (QComboBox* bins : {cbDocPaperBin, cbDocFirstPagePaperBin}) AddPaperBins(bins);
  // In the list for the first page, entry 0 means the same bin as the other pages and gets its own
  // text. The numbers of the other entries are those of the first list.
  cbDocFirstPagePaperBin->setItemText(0, QString::fromStdString(LangStr(Msg::SameBinText)));
  fl->addRow(Named<QLabel>(feeding, "Label52", 15826), cbDocPaperBin);
  fl->addRow(Named<QLabel>(feeding, "Label54", 15827), cbDocFirstPagePaperBin);
  connect(cbDocPaperBin, &QComboBox::activated, this,
          [this](int index) { Handle([&] { document_.SetPaperBin(index); }); });
  connect(cbDocFirstPagePaperBin, &QComboBox::activated, this,
          [this](int index) { Handle([&] { document_.SetFirstPageBin(index); }); });
  layout->addWidget(feeding, 1);
  auto* duplex = Named<QWidget>(body, "pnDocDuplex");
  auto* dl = new QVBoxLayout(duplex);
  dl->addWidget(Named<QLabel>(duplex, "laDocDuplex", 15843));
  // The index is the stored duplex value. The first text is the one the colour mode's "current"
  // button uses, which is why it is out of sequence.
  const int duplexTexts[] = {15849, 15844, 15845, 15846};
  for (std::size_t i = 0; i < rbDocDuplex.size(); ++i) {
    const std::string name = "rbDocDuplex" + std::to_string(i);
    rbDocDuplex[i] = Named<QRadioButton>(duplex, name.c_str(), duplexTexts[i]);
    dl->addWidget(rbDocDuplex[i]);
    connect(rbDocDuplex[i], &QRadioButton::clicked, this,
            [this, i] { Handle([&] { document_.SetDuplex(int(i)); }); });
  }
  dl->addStretch();
  layout->addWidget(duplex);
}

void TPropertyPages::BuildBlock() {
  tabBlockGeneral = Page(*this, "tabBlockGeneral", 15350);
  auto* form = new QFormLayout(Body(tabBlockGeneral));
  eBlockName = Named<QLineEdit>(tabBlockGeneral, "eBlockName");
  form->addRow(Named<QLabel>(tabBlockGeneral, "Label38", 15351), eBlockName);
  connect(eBlockName, &QLineEdit::editingFinished, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    // A block can be at hand while something else is the selection, so the kind is tested too
    // before a new name is accepted.
    if (!block || view_.Selection().Kind() != design::skBlock) return;
    const std::string name = eBlockName->text().toStdString();
    Handle([&] {
      // A name may be refused with an exception. Fill then puts the stored name back into the box,
      // and throwing on lets ShowingErrors deal with the message.
      try {
        document_.RenameBlock(*block, name);
      } catch (...) {
        Fill();  // the old name again
        throw;
      }
    });
  });
  eBlockDescription = Named<QLineEdit>(tabBlockGeneral, "eBlockDescription");
  form->addRow(Named<QLabel>(tabBlockGeneral, "Label25", 15352), eBlockDescription);
  // Each keystroke is written, as textEdited comes from typing only. The edit is not held back
  // until the box is left, unlike the name above.
  connect(eBlockDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] { document_.TypeBlockDescription(*block, text.toStdString()); });
  });
  BuildOccurrence(form);
  gbBlockBefore = Named<QGroupBox>(tabBlockGeneral, "gbBlockBefore", 15383);
  gbBlockAfter = Named<QGroupBox>(tabBlockGeneral, "gbBlockAfter", 15403);
  auto* bl = new QVBoxLayout(gbBlockBefore);
  pnBlockAction = Named<QWidget>(gbBlockBefore, "pnBlockAction");
  auto* al = new QHBoxLayout(pnBlockAction);
  al->setContentsMargins(0, 0, 0, 0);
  rbBlockActionNone = Named<QRadioButton>(pnBlockAction, "rbBlockActionNone", 15385);
  rbBlockActionRun = Named<QRadioButton>(pnBlockAction, "rbBlockActionRun", 15386);
  btBlockActionFormula = Named<QToolButton>(pnBlockAction, "btBlockActionFormula", 15387);
  al->addWidget(Named<QLabel>(pnBlockAction, "laBlockAction", 15384));
  for (QWidget* w :
       {static_cast<QWidget*>(rbBlockActionNone), static_cast<QWidget*>(rbBlockActionRun),
        static_cast<QWidget*>(btBlockActionFormula)})
    al->addWidget(w);
  al->addStretch();
  bl->addWidget(pnBlockAction);
  // Removes the action's formula. The formula button is hidden first, since there is no longer
  // anything to edit.
  connect(rbBlockActionNone, &QRadioButton::clicked, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    btBlockActionFormula->setVisible(false);
    Handle([&] {
      document_.ClearBlockFormula(*block, design::TDocumentProperties::bkfAction,
                                  LangStr(Msg::BlockActionCaption));
    });
  });
  // Choosing to run an action writes nothing yet: it shows the formula button, and the block gets
  // its action when the editor returns a formula.
  connect(rbBlockActionRun, &QRadioButton::clicked, this,
          [this] { btBlockActionFormula->setVisible(true); });
  connect(btBlockActionFormula, &QToolButton::clicked, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (!block) return;
    Handle([&] {
      // Dialogs.EditFormula is read at the click and not when the slot is made, so a function
      // assigned to it after construction is the one used.
      document_.EditBlockFormula(*block, design::TDocumentProperties::bkfAction,
                                 btBlockActionFormula->text().toStdString(), Dialogs.EditFormula);
    });
  });
  BuildPrintSequence(gbBlockBefore, 0);
  BuildPageFeed(gbBlockBefore);
  // BuildPrintSequence adds its row to the layout the group already has, so the group must be
  // given one first. The group for what comes before got its layout above.
  new QVBoxLayout(gbBlockAfter);
  BuildPrintSequence(gbBlockAfter, 1);
  form->addRow(gbBlockBefore);
  form->addRow(gbBlockAfter);
}

void TPropertyPages::BuildOccurrence(QFormLayout* form) {
  // Shows how often and where the block is printed, on one of four stacked pages. Which page suits
  // the block is worked out in FillOccurrence.
  gbBlockOccurrence = Named<QGroupBox>(tabBlockGeneral, "gbBlockOccurrence", 15353);
  auto* outer = new QVBoxLayout(gbBlockOccurrence);
  nbBlockOccurrence = Named<QStackedWidget>(gbBlockOccurrence, "nbBlockOccurrence");
  outer->addWidget(nbBlockOccurrence);
  // The pages are shown by index, and FillOccurrence passes the Page value of the occurrence for
  // it. The order of these calls, Standard, ColHeader, DetailWithNoDataset and PageSkip, is
  // therefore part of the rule and has to match that enumeration.
  const auto page = [this](const char* name) {
    auto* p = Named<QWidget>(nbBlockOccurrence, name);
    nbBlockOccurrence->addWidget(p);
    auto* l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
  };
  QHBoxLayout* standard = page("Standard");
  // Created as a child of the stack; adding it to the page's layout moves it below that page. The
  // controls of the other pages are handled in the same way.
  laBlockOccurrenceStd = Named<QLabel>(nbBlockOccurrence, "laBlockOccurrenceStd");
  laBlockOccurrenceStd->setWordWrap(true);
  standard->addWidget(laBlockOccurrenceStd, 1);
  // The controls of a page, each writing the selected block under its caption.
  const auto onBlock = [this](QAbstractButton* control,
                              std::function<void(TReportBlock&, const std::string&)> write) {
    // The caption is read from the control at the click, by which time TranslateForm has run. The
    // write function is captured by value, as the parameter is gone when the click comes.
    connect(control, &QAbstractButton::clicked, this, [this, control, write] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      Handle([&] { write(*block, control->text().toStdString()); });
    });
  };
  QHBoxLayout* colHeader = page("ColHeader");
  auto* levels = new QButtonGroup(nbBlockOccurrence);
  rbColHeaderStandard = Named<QRadioButton>(nbBlockOccurrence, "rbColHeaderStandard", 15377);
  rbColHeaderGroupLevel = Named<QRadioButton>(nbBlockOccurrence, "rbColHeaderGroupLevel", 15378);
  eColHeaderGroupLevel = Named<QSpinBox>(nbBlockOccurrence, "eColHeaderGroupLevel");
  // The level ends at 254 because 255 is the mark for a standard column header, as the first radio
  // button stores it.
  eColHeaderGroupLevel->setRange(0, 254);
  chColHeaderShowOnlyIfBaseBlockVisible =
      Named<QCheckBox>(nbBlockOccurrence, "chColHeaderShowOnlyIfBaseBlockVisible", 15379);
  for (QRadioButton* r : {rbColHeaderStandard, rbColHeaderGroupLevel}) levels->addButton(r);
  colHeader->addWidget(rbColHeaderStandard);
  colHeader->addWidget(rbColHeaderGroupLevel);
  colHeader->addWidget(eColHeaderGroupLevel);
  colHeader->addWidget(chColHeaderShowOnlyIfBaseBlockVisible);
  colHeader->addStretch();
  onBlock(rbColHeaderStandard, [this](TReportBlock& b, const std::string& caption) {
    document_.SetColHeaderLevel(b, 255, caption);
  });
  onBlock(rbColHeaderGroupLevel, [this](TReportBlock& b, const std::string& caption) {
    document_.SetColHeaderLevel(b, eColHeaderGroupLevel->value(), caption);
  });
  connect(eColHeaderGroupLevel, &QSpinBox::valueChanged, this, [this](int level) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    // A level typed while the standard header is chosen is not stored; it takes effect when the
    // group level button is clicked, which reads the box.
    if (filling_ || !block || !rbColHeaderGroupLevel->isChecked()) return;
    Handle([&] {
      document_.SetColHeaderLevel(*block, level, rbColHeaderGroupLevel->text().toStdString());
    });
  });
  connect(chColHeaderShowOnlyIfBaseBlockVisible, &QCheckBox::clicked, this, [this](bool on) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] {
      document_.SetColHeaderOnlyIfBaseVisible(
          *block, on, chColHeaderShowOnlyIfBaseBlockVisible->text().toStdString());
    });
  });
  QHBoxLayout* detail = page("DetailWithNoDataset");
  // Each pair of radio buttons gets a group of its own, so that choosing a button excludes its
  // partner and nothing on the other pages.
  auto* loops = new QButtonGroup(nbBlockOccurrence);
  rbBlockDetailOnce = Named<QRadioButton>(nbBlockOccurrence, "rbBlockDetailOnce", 15380);
  rbBlockDetailAutoLoop = Named<QRadioButton>(nbBlockOccurrence, "rbBlockDetailAutoLoop", 15381);
  btBlockStopCondition = Named<QToolButton>(nbBlockOccurrence, "btBlockStopCondition", 15382);
  for (QRadioButton* r : {rbBlockDetailOnce, rbBlockDetailAutoLoop}) {
    loops->addButton(r);
    detail->addWidget(r);
  }
  detail->addWidget(btBlockStopCondition);
  detail->addStretch();
  onBlock(rbBlockDetailOnce, [this](TReportBlock& b, const std::string& caption) {
    document_.SetDetailAutoLoop(b, false, caption);
  });
  onBlock(rbBlockDetailAutoLoop, [this](TReportBlock& b, const std::string& caption) {
    document_.SetDetailAutoLoop(b, true, caption);
  });
  // Opens the editor for the formula that ends the loop. FillOccurrence shows this button only
  // while the block loops by itself.
  onBlock(btBlockStopCondition, [this](TReportBlock& b, const std::string& caption) {
    document_.EditBlockFormula(b, design::TDocumentProperties::bkfStop, caption,
                               Dialogs.EditFormula);
  });
  QHBoxLayout* skip = page("PageSkip");
  auto* skips = new QButtonGroup(nbBlockOccurrence);
  rbPageSkipAlways = Named<QRadioButton>(nbBlockOccurrence, "rbPageSkipAlways", 15375);
  rbPageSkipAfterDetailOrUser =
      Named<QRadioButton>(nbBlockOccurrence, "rbPageSkipAfterDetailOrUser", 15376);
  for (QRadioButton* r : {rbPageSkipAlways, rbPageSkipAfterDetailOrUser}) {
    skips->addButton(r);
    skip->addWidget(r);
  }
  skip->addStretch();
  onBlock(rbPageSkipAlways, [this](TReportBlock& b, const std::string& caption) {
    document_.SetPageSkipAfterDetailOrUser(b, false, caption);
  });
  onBlock(rbPageSkipAfterDetailOrUser, [this](TReportBlock& b, const std::string& caption) {
    document_.SetPageSkipAfterDetailOrUser(b, true, caption);
  });
  form->addRow(gbBlockOccurrence);
}

// Picks the page from the block's name, from whether it is a chart and from whether the report has
// data, then fills just that page. The controls of the other pages keep older values, which does
// no harm while they are hidden.
void TPropertyPages::FillOccurrence(const TReportBlock& block) {
  const design::TBlockOccurrence occurrence =
      design::BlockOccurrence(block.Name(), block.Kind == bkGraphic, view_.Report().HasData());
  gbBlockOccurrence->setVisible(!view_.InTranslationMode());
  nbBlockOccurrence->setCurrentIndex(occurrence.Page);
  switch (occurrence.Page) {
    case design::opStandard: {
      std::string text = LangStr(std::uint16_t(occurrence.Text));
      // A level above 0 is appended to the text: level 2 adds " 2" at the end, level 0 adds
      // nothing.
      if (occurrence.Level > 0) text += " " + std::to_string(occurrence.Level);
      laBlockOccurrenceStd->setText(QString::fromStdString(text));
      break;
    }
    case design::opColHeader: {
      const bool standard = block.GroupLevel == 255;
      rbColHeaderStandard->setChecked(standard);
      rbColHeaderGroupLevel->setChecked(!standard);
      // A standard header has no level to show, so the box offers the report's number of levels as
      // a starting point. In a report with 3 levels, GroupLevel 255 shows the standard button and
      // a 3, while GroupLevel 2 shows the other button and a 2.
      eColHeaderGroupLevel->setValue(standard ? fields_.Levels() : block.GroupLevel);
      if (const auto* header = dynamic_cast<const TColHeaderBlock*>(&block))
        chColHeaderShowOnlyIfBaseBlockVisible->setChecked(header->ShowOnlyIfBaseBlockVisible);
      break;
    }
    case design::opDetailWithNoData: {
      const auto* detail = dynamic_cast<const TDetailBlock*>(&block);
      // A block that is not a detail block counts as printed once, with the stop condition hidden.
      const bool loop = detail && detail->AutoLoop();
      rbBlockDetailOnce->setChecked(!loop);
      rbBlockDetailAutoLoop->setChecked(loop);
      btBlockStopCondition->setVisible(loop);
      break;
    }
    case design::opPageSkip: {
      const auto* skip = dynamic_cast<const TPageSkipBlock*>(&block);
      const bool after = skip && skip->ShowOnlyAfterDetailOrUser();
      rbPageSkipAlways->setChecked(!after);
      rbPageSkipAfterDetailOrUser->setChecked(after);
      break;
    }
  }
}

// Opens the file box for a picture or a text file, starting from what the given box holds. With an
// environment the search starts in its default report folder and the chosen path is made portable
// against the report's own folder; without one, the report's folder is used and the path is kept
// whole. An empty result means there is nothing to write.
std::optional<std::string> TPropertyPages::BrowseFile(const QLineEdit& box, bool picture) {
  TReportDevice& device = view_.Report().Device();
  const std::string folder = device.Report().ReportDir;
  const bool env = Process().Env != nullptr;
  return BrowseForFile(
      box.text().toStdString(), env ? Environment().DefaultReportDir : folder,
      picture ? Msg::PictureFileNameTitle : Msg::TextFileNameTitle,
      picture ? Msg::PictureFilesFilter : Msg::TextRtfFilesFilter,
      [&](const std::string& name) { return device.ExpandPortableFileName(name, ""); },
      [&](const std::string& chosen) {
        return env ? Environment().ExtractPortableFileName(chosen, folder) : chosen;
      });
}

void TPropertyPages::BuildBlockInside() {
  tabBlockInside = Page(*this, "tabBlockInside", Msg::BlockInsidePage);
  auto* page = new QVBoxLayout(Body(tabBlockInside));
  auto* image = gbBlockImage = Named<QGroupBox>(tabBlockInside, "gbBlockImage", 15695);
  auto* grid = new QGridLayout(image);
  grid->addWidget(Named<QLabel>(image, "Label62", Msg::BlockImageCaption), 0, 0);
  eBackgroundImageName = Named<QLineEdit>(image, "eBackgroundImageName");
  btBackgroundImageBrowse = Named<QPushButton>(image, "btBackgroundImageBrowse");
  btBackgroundImageBrowse->setText(QString::fromStdString(LangStr(Msg::BrowseButton)));
  grid->addWidget(eBackgroundImageName, 0, 1);
  grid->addWidget(btBackgroundImageBrowse, 0, 2);
  // Used for typing and for the file box alike. The setText call after browsing raises no
  // textEdited, so the browse slot has to call this itself.
  const auto typed = [this](const std::string& name) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] { document_.TypeBlockImage(*block, name); });
  };
  connect(eBackgroundImageName, &QLineEdit::textEdited, this,
          [typed](const QString& text) { typed(text.toStdString()); });
  connect(btBackgroundImageBrowse, &QPushButton::clicked, this, [this, typed] {
    std::optional<std::string> file;
    // The dialog runs inside Handle so that an error in it is dealt with there. The file then
    // stays empty, just as after a cancelled choice, and the slot stops at the next line.
    Handle([&] { file = BrowseFile(*eBackgroundImageName, true); });
    if (!file) return;
    eBackgroundImageName->setText(QString::fromStdString(*file));
    typed(*file);
  });
  grid->addWidget(Named<QLabel>(image, "Label22", Msg::ImageDisplayModeCaption), 1, 0);
  const char* const names[] = {"rbBlockImageDisplaySmartStretch", "rbBlockImageDisplayFullStretch",
                               "rbBlockImageDisplayDirect", "rbBlockImageDisplayMosaic"};
  auto* modes = new QButtonGroup(image);
  for (int m = 0; m < 4; ++m) {
    // The position of a button is the TImageDisplayMode value it stores, and its text is number
    // 15698 plus that position.
    rbBlockImageDisplay[std::size_t(m)] = Named<QRadioButton>(image, names[m], 15698 + m);
    modes->addButton(rbBlockImageDisplay[std::size_t(m)]);
    grid->addWidget(rbBlockImageDisplay[std::size_t(m)], 1 + m, 1, 1, 2);
    connect(rbBlockImageDisplay[std::size_t(m)], &QRadioButton::clicked, this, [this, m] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      Handle([&] { document_.SetImageDisplayMode(*block, TImageDisplayMode(m)); });
    });
  }
  page->addWidget(image);
  // The chart group goes on the same page as the background picture. FillBlockInside shows one of
  // the two, depending on the kind of block.
  BuildGraphic(page);
  page->addStretch();
}

void TPropertyPages::BuildGraphic(QVBoxLayout* page) {
  gbGraphic = Named<QGroupBox>(tabBlockInside, "gbGraphic", Msg::ChartOptionsCaption);
  auto* grid = new QGridLayout(gbGraphic);
  auto* types = new QHBoxLayout;
  // Six glyphs stand against five hints below. The position of each is the TGraphicType value that
  // its button stores.
  static const char* const kGlyphs[] = {"╱", "▲", "▮", "▬", "◔", "∴"};
  static constexpr std::uint16_t kHints[] = {Msg::ChartKindLines, Msg::ChartKindAreas,
                                             Msg::ChartKindVertBars, Msg::ChartKindHorzBars,
                                             Msg::ChartKindPie};
  for (int t = 0; t < 6; ++t) {
    QToolButton* b = btGraphicType[std::size_t(t)] =
        Named<QToolButton>(gbGraphic, ("btGraphicType" + std::to_string(t)).c_str());
    b->setText(QString::fromUtf8(kGlyphs[t]));
    b->setCheckable(true);
    b->setAutoExclusive(true);
    // The points chart has no hint text.
    if (t < 5) b->setToolTip(QString::fromStdString(LangStr(kHints[t])));
    types->addWidget(b);
    // The change is recorded under the button's hint. For the last type, which has none, the
    // caption is empty.
    connect(b, &QToolButton::clicked, this, [this, t, b] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      Handle([&] { document_.SetChartType(*block, TGraphicType(t), b->toolTip().toStdString()); });
    });
  }
  types->addStretch();
  grid->addLayout(types, 0, 0, 1, 4);
  // Adds one row with a label and a list across three columns, and assigns the new list to the
  // member passed by reference.
  const auto list = [&](QComboBox*& box, const char* name, const char* label, int text, int row) {
    grid->addWidget(Named<QLabel>(gbGraphic, label, text), row, 0);
    box = Named<QComboBox>(gbGraphic, name);
    grid->addWidget(box, row, 1, 1, 3);
  };
  list(cbGraphicStartBlock, "cbGraphicStartBlock", "Label56", Msg::ChartStartBlockCaption, 1);
  list(cbGraphicIncBlock, "cbGraphicIncBlock", "Label57", Msg::ChartIncBlockCaption, 2);
  list(cbGraphicXField, "cbGraphicXField", "Label59", Msg::ChartXFieldCaption, 3);
  grid->addWidget(Named<QLabel>(gbGraphic, "Label41", Msg::ChartYFieldsLabel), 4, 0);
  eGraphicYFields = Named<QLineEdit>(gbGraphic, "eGraphicYFields");
  // The series are shown for information: FillGraphic joins the names of the chart's value fields,
  // and nothing is read back from here.
  eGraphicYFields->setReadOnly(true);
  grid->addWidget(eGraphicYFields, 4, 1, 1, 3);
  // The entry's position is the level itself: entry 0 is GroupHeader0 or Detail, and entry n
  // belongs to group level n. One slot serves both lists and tells them apart by the list that
  // raised the signal.
  for (QComboBox* box : {cbGraphicStartBlock, cbGraphicIncBlock})
    connect(box, &QComboBox::activated, this, [this, box](int level) {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      Handle([&] { document_.SetChartLevel(*block, box == cbGraphicIncBlock, level); });
    });
  connect(cbGraphicXField, &QComboBox::activated, this, [this](int item) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    // Entry 0 is "none" and gives an empty name, which leaves the chart without an X field.
    const std::string name = item > 0 ? cbGraphicXField->itemText(item).toStdString() : "";
    Handle([&] { document_.SetChartXField(*block, name); });
  });
  auto* looks = new QButtonGroup(gbGraphic);
  rbGraphic2D = Named<QRadioButton>(gbGraphic, "rbGraphic2D", 12467);
  rbGraphic3D = Named<QRadioButton>(gbGraphic, "rbGraphic3D", 12468);
  tbGraphicDepth = Named<QSpinBox>(gbGraphic, "tbGraphicDepth");
  tbGraphicDepth->setRange(1, 100);
  looks->addButton(rbGraphic2D);
  looks->addButton(rbGraphic3D);
  grid->addWidget(rbGraphic2D, 5, 0);
  grid->addWidget(rbGraphic3D, 5, 1);
  grid->addWidget(tbGraphicDepth, 5, 2);
  chGraphicWantAxis = Named<QCheckBox>(gbGraphic, "chGraphicWantAxis", 12463);
  chGraphicWantWalls = Named<QCheckBox>(gbGraphic, "chGraphicWantWalls", 12464);
  chGraphicWantGrid = Named<QCheckBox>(gbGraphic, "chGraphicWantGrid", 12465);
  chGraphicWantMarks = Named<QCheckBox>(gbGraphic, "chGraphicWantMarks", 12466);
  chGraphicWantLegendShadow =
      Named<QCheckBox>(gbGraphic, "chGraphicWantLegendShadow", Msg::ChartLegendShadowText);
  chGraphicTrend = Named<QCheckBox>(gbGraphic, "chGraphicTrend", Msg::ChartTrendText);
  int column = 0;
  for (QCheckBox* box : {chGraphicWantAxis, chGraphicWantWalls, chGraphicWantGrid,
                         chGraphicWantMarks, chGraphicWantLegendShadow, chGraphicTrend}) {
    // Places three boxes to a row from row 6 on: the fourth box, with column at 3, goes to row 7,
    // column 0.
    grid->addWidget(box, 6 + column / 3, column % 3);
    ++column;
    connect(box, &QCheckBox::clicked, this, [this] { GraphicOptionsChanged(); });
  }
  cbGraphicLegendPosition = Named<QComboBox>(gbGraphic, "cbGraphicLegendPosition");
  // Five positions are offered and stored by index, 0 to 4. At index 4 FillGraphic hides the list
  // of legend texts, so that entry has to stay last.
  for (int text = 12456; text <= 12460; ++text)
    cbGraphicLegendPosition->addItem(QString::fromStdString(LangStr(std::uint16_t(text))));
  cbGraphicLegendText = Named<QComboBox>(gbGraphic, "cbGraphicLegendText");
  for (int text = 15721; text <= 15723; ++text)
    cbGraphicLegendText->addItem(QString::fromStdString(LangStr(std::uint16_t(text))));
  grid->addWidget(cbGraphicLegendPosition, 8, 0);
  grid->addWidget(cbGraphicLegendText, 8, 1);
  cbGraphicWallColor = Named<QComboBox>(gbGraphic, "cbGraphicWallColor");
  grid->addWidget(cbGraphicWallColor, 8, 2);
  connect(cbGraphicWallColor, &QComboBox::activated, this, [this] { GraphicOptionsChanged(); });
  // The sample: the block's settings over the view's random values.
  pbGraphicSample = new TChartSampleBox(gbGraphic, [this] {
    // No chart is drawn when the selected block is not a chart or while the view's events are off;
    // the box then gets an empty value. The random numbers belong to the view, so changing an
    // option alters the look of the sample and not its data.
    std::optional<chart::TChart> sample;
    const auto* chart = dynamic_cast<const TGraphicBlock*>(view_.Selection().SelectedBlock());
    if (chart && view_.Cycle().EventsEnabled())
      sample = design::SampleChart(*chart, view_.ChartSample);
    return sample;
  });
  pbGraphicSample->setObjectName("pbGraphicSample");
  // Beside the options, so that the low notebook shows it without scrolling.
  pbGraphicSample->setMinimumSize(320, 160);
  // Spans all nine rows of options in a column of its own, the only one that stretches.
  grid->addWidget(pbGraphicSample, 0, 4, 9, 1);
  grid->setColumnStretch(4, 1);
  for (QComboBox* box : {cbGraphicLegendPosition, cbGraphicLegendText})
    connect(box, &QComboBox::activated, this, [this] { GraphicOptionsChanged(); });
  for (QRadioButton* r : {rbGraphic2D, rbGraphic3D})
    connect(r, &QRadioButton::clicked, this, [this] { GraphicOptionsChanged(); });
  // This signal also comes when FillGraphic sets the value; GraphicOptionsChanged drops it then
  // because filling_ is set.
  connect(tbGraphicDepth, &QSpinBox::valueChanged, this, [this] { GraphicOptionsChanged(); });
  page->addWidget(gbGraphic);
}

// Collects all the option controls into one settings value and stores it as a whole, whichever of
// them was changed.
void TPropertyPages::GraphicOptionsChanged() {
  TReportBlock* block = view_.Selection().SelectedBlock();
  if (filling_ || !block) return;
  auto* chart = dynamic_cast<TGraphicBlock*>(block);
  if (!chart) return;
  // The stored settings are read first and then overwritten one by one, so that anything in them
  // without a control here is carried over.
  design::TChartSettings settings = design::ReadChartSettings(chart->ChartParams);
  settings.ThreeD = rbGraphic3D->isChecked();
  settings.Depth = tbGraphicDepth->value();
  settings.Axis = chGraphicWantAxis->isChecked();
  settings.Walls = chGraphicWantWalls->isChecked();
  settings.Grid = chGraphicWantGrid->isChecked();
  settings.Marks = chGraphicWantMarks->isChecked();
  settings.LegendShadow = chGraphicWantLegendShadow->isChecked();
  settings.Trend = chGraphicTrend->isChecked();
  settings.LegendPosition = cbGraphicLegendPosition->currentIndex();
  settings.LegendText = cbGraphicLegendText->currentIndex();
  // The wall colour is stored only while walls are drawn; without them it is cleared, which
  // FillGraphic later shows as White.
  settings.WallColor = settings.Walls ? cbGraphicWallColor->currentText().toStdString() : "";
  Handle([&] { document_.SetChartSettings(*block, settings); });
  pbGraphicSample->update();
}

// Shows the chart's type, levels, fields and settings. Blocks of other kinds are ignored.
void TPropertyPages::FillGraphic(const TReportBlock& block) {
  const auto* chart = dynamic_cast<const TGraphicBlock*>(&block);
  if (!chart) return;
  // The remainder keeps the index within the six buttons whatever value is stored.
  btGraphicType[std::size_t(chart->GraphicType) % 6]->setChecked(true);
  const int levels = fields_.Levels();
  cbGraphicStartBlock->clear();
  cbGraphicIncBlock->clear();
  // Both lists are built so that the position equals the level. With two levels the first holds
  // GroupHeader0, GroupHeader1 and GroupHeader2, the second Detail, GroupFooter1 and GroupFooter2,
  // and StartLevel and IncLevel are used as indexes directly.
  cbGraphicStartBlock->addItem("GroupHeader0");
  cbGraphicIncBlock->addItem("Detail");
  for (int n = 1; n <= levels; ++n) {
    cbGraphicStartBlock->addItem(QString("GroupHeader%1").arg(n));
    cbGraphicIncBlock->addItem(QString("GroupFooter%1").arg(n));
  }
  cbGraphicStartBlock->setCurrentIndex(chart->StartLevel);
  cbGraphicIncBlock->setCurrentIndex(chart->IncLevel);
  cbGraphicXField->clear();
  cbGraphicXField->addItem(QString::fromStdString(LangStr(Msg::NoneItem)));
  for (int i = 0; i < block.FieldCount(); ++i)
    cbGraphicXField->addItem(QString::fromStdString(block.Fields(i).Name()));
  // Without an X field the "none" entry at position 0 is chosen; otherwise the field is found by
  // its name among those of this block.
  cbGraphicXField->setCurrentIndex(
      chart->XField() ? cbGraphicXField->findText(QString::fromStdString(chart->XField()->Name()))
                      : 0);
  QStringList series;
  for (int i = 0; i < chart->YFieldCount(); ++i)
    series << QString::fromStdString(chart->GetYFields(i)->Name());
  eGraphicYFields->setText(series.join(", "));
  const design::TChartSettings settings = design::ReadChartSettings(chart->ChartParams);
  rbGraphic2D->setChecked(!settings.ThreeD);
  rbGraphic3D->setChecked(settings.ThreeD);
  // The depth has a meaning for a 3D chart only, so its box is hidden for a flat one. Its value is
  // set all the same and is there when 3D is chosen.
  tbGraphicDepth->setVisible(settings.ThreeD);
  tbGraphicDepth->setValue(settings.Depth);
  chGraphicWantAxis->setEnabled(design::ChartAxisEnabled(chart->GraphicType));
  chGraphicWantAxis->setChecked(settings.Axis);
  chGraphicWantWalls->setChecked(settings.Walls);
  // The grid depends on the axis, so its box is disabled while the axis is off. Whether there can
  // be an axis or a trend line at all depends on the type of chart.
  chGraphicWantGrid->setEnabled(settings.Axis);
  chGraphicWantGrid->setChecked(settings.Grid);
  chGraphicWantMarks->setChecked(settings.Marks);
  chGraphicWantLegendShadow->setChecked(settings.LegendShadow);
  chGraphicTrend->setEnabled(design::ChartTrendEnabled(chart->GraphicType));
  chGraphicTrend->setChecked(settings.Trend);
  cbGraphicLegendPosition->setCurrentIndex(settings.LegendPosition);
  cbGraphicLegendText->setVisible(settings.LegendPosition < 4);
  cbGraphicLegendText->setCurrentIndex(settings.LegendText);
  cbGraphicWallColor->setVisible(settings.Walls);
  cbGraphicWallColor->setCurrentText(
      QString::fromStdString(settings.WallColor.empty() ? "White" : settings.WallColor));
  pbGraphicSample->update();
}

void TPropertyPages::FillBlockInside(const TReportBlock& block) {
  // A chart block shows its chart settings; any other its background.
  const bool chart = block.Kind == bkGraphic;
  gbBlockImage->setVisible(!chart);
  gbGraphic->setVisible(chart);
  if (chart) {
    FillGraphic(block);
    return;
  }
  // Reached for blocks other than charts only; a chart has returned above with its own settings
  // filled in.
  eBackgroundImageName->setText(QString::fromStdString(block.ImageName));
  rbBlockImageDisplay[std::size_t(block.ImageDisplayMode) % 4]->setChecked(true);
}

// Builds the controls for what is printed before the block (side 0) or after it (side 1). The four
// modes are none, a single block, a fixed sequence and a formula, in this order, which is also the
// order PrintSequenceMode answers in FillBlock.
void TPropertyPages::BuildPrintSequence(QGroupBox* group, int side) {
  auto* row = new QHBoxLayout;
  row->addWidget(Named<QLabel>(group, side ? "laBlockPrintAfter" : "laBlockPrintBefore", 15388));
  static constexpr const char* kNames[2][4] = {
      {"rbBlockPrintBeforeNone", "rbBlockPrintBeforeSingle", "rbBlockPrintBeforeFixed",
       "rbBlockPrintBeforeVar"},
      {"rbBlockPrintAfterNone", "rbBlockPrintAfterSingle", "rbBlockPrintAfterFixed",
       "rbBlockPrintAfterVar"}};
  // The radio buttons of one side exclude each other only.
  auto* buttons = new QButtonGroup(group);
  for (int m = 0; m < 4; ++m) {
    QRadioButton* r = Named<QRadioButton>(group, kNames[side][m], 15389 + m);
    rbBlockPrintSequence[side][m] = r;
    buttons->addButton(r);
    row->addWidget(r);
    connect(r, &QRadioButton::clicked, this, [this, side, m, r] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      ShowPrintSequenceMode(side);
      // Only "none" can be written at the click. The other modes show their own control, and the
      // block's formula stays as it was until that control gives a value.
      if (m != 0) return;  // the block or the sequence is chosen next
      Handle([&] {
        document_.ClearBlockFormula(*block,
                                    side ? design::TDocumentProperties::bkfPrintAfter
                                         : design::TDocumentProperties::bkfPrintBefore,
                                    r->text().toStdString());
      });
    });
  }
  cbPrintSequence[side] = Named<QComboBox>(group, side ? "cbPrintAfter" : "cbPrintBefore");
  btBlockPrintFixed[side] =
      Named<QToolButton>(group, side ? "btBlockPrintAfterFixed" : "btBlockPrintBeforeFixed", 15393);
  btBlockPrintVar[side] =
      Named<QToolButton>(group, side ? "btBlockPrintAfterVar" : "btBlockPrintBeforeVar", 15394);
  row->addWidget(cbPrintSequence[side]);
  row->addWidget(btBlockPrintFixed[side]);
  row->addWidget(btBlockPrintVar[side]);
  row->addStretch();
  // Relies on the group having a box layout already; BuildBlock creates one for both sides before
  // calling here.
  static_cast<QBoxLayout*>(group->layout())->addLayout(row);
  const auto which = side ? design::TDocumentProperties::bkfPrintAfter
                          : design::TDocumentProperties::bkfPrintBefore;
  connect(cbPrintSequence[side], &QComboBox::activated, this, [this, side] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    const std::string name = cbPrintSequence[side]->currentText().toStdString();
    // The name is stored through ChoosePrintBlock. FillBlock later recognises mode 1 and looks the
    // formula text up in this same list.
    Handle([&] { document_.ChoosePrintBlock(*block, side == 1, name); });
  });
  connect(btBlockPrintVar[side], &QToolButton::clicked, this, [this, side, which] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (!block) return;
    Handle([&] {
      document_.EditBlockFormula(*block, which, btBlockPrintVar[side]->text().toStdString(),
                                 Dialogs.EditFormula);
    });
  });
  connect(btBlockPrintFixed[side], &QToolButton::clicked, this, [this, side, which] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (!block || !Dialogs.EditSequence) return;
    // The name is copied before the edit starts, as the sequence dialog needs it for its caption
    // and to leave the block out of its own list.
    const std::string name = block->Name();
    Handle([&] {
      document_.EditBlockFormula(*block, which, btBlockPrintFixed[side]->text().toStdString(),
                                 [&](std::string& sequence, int) {
                                   return Dialogs.EditSequence(sequence, name, side == 1);
                                 });
    });
  });
}

// At most one of the three controls shows: the list for mode 1, the sequence button for mode 2 and
// the formula button for mode 3. For mode 0 all are hidden. The radio buttons have to be set
// before this is called.
void TPropertyPages::ShowPrintSequenceMode(int side) {
  cbPrintSequence[side]->setVisible(rbBlockPrintSequence[side][1]->isChecked());
  btBlockPrintFixed[side]->setVisible(rbBlockPrintSequence[side][2]->isChecked());
  btBlockPrintVar[side]->setVisible(rbBlockPrintSequence[side][3]->isChecked());
}

void TPropertyPages::BuildPageFeed(QGroupBox* group) {
  pnPageFeed = Named<QWidget>(group, "pnPageFeed");
  auto* fl = new QGridLayout(pnPageFeed);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->addWidget(Named<QLabel>(pnPageFeed, "laBlockPageFeed", 15395), 0, 0);
  const char* const names[] = {"rbPageFeedAuto", "rbPageFeedAllways", "rbPageFeedAfterFirst",
                               "rbPageFeedOnFreeSpace"};
  auto* buttons = new QButtonGroup(pnPageFeed);
  // The position of a button is the TPageFeedMode value it stores, and FillBlock indexes this
  // array with the stored mode.
  for (int m = 0; m < 4; ++m) {
    rbPageFeed[m] = Named<QRadioButton>(pnPageFeed, names[m], 15396 + m);
    buttons->addButton(rbPageFeed[m]);
    fl->addWidget(rbPageFeed[m], 0, m + 1);
    connect(rbPageFeed[m], &QRadioButton::clicked, this, [this, m] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (filling_ || !block) return;
      Handle([&] { document_.SetPageFeed(*block, TPageFeedMode(m)); });
    });
  }
  laBlockPaperBin = Named<QLabel>(pnPageFeed, "laBlockPaperBin", 15400);
  cbPageFeedPaperBin = Named<QComboBox>(pnPageFeed, "cbPageFeedPaperBin");
  AddPaperBins(cbPageFeedPaperBin);
  fl->addWidget(laBlockPaperBin, 1, 0);
  fl->addWidget(cbPageFeedPaperBin, 1, 1);
  // The position in the list is the bin number, as AddPaperBins explains.
  connect(cbPageFeedPaperBin, &QComboBox::activated, this, [this](int bin) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] { document_.SetPageFeedBin(*block, bin); });
  });
  chPageFeedReset = Named<QCheckBox>(pnPageFeed, "chPageFeedReset", 15401);
  fl->addWidget(chPageFeedReset, 1, 2);
  connect(chPageFeedReset, &QCheckBox::clicked, this, [this](bool on) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] { document_.SetPageFeedReset(*block, on); });
  });
  ePageFeedFreeSpaceAfter = Named<TDecimalSpinBox>(pnPageFeed, "ePageFeedFreeSpaceAfter");
  // The value may be negative, unlike the sizes on the other pages.
  ePageFeedFreeSpaceAfter->setRange(-10000, 10000);
  ePageFeedFreeSpaceAfter->setDecimals(0);  // whole units only
  fl->addWidget(Named<QLabel>(pnPageFeed, "Label55", 15402), 1, 3);
  fl->addWidget(ePageFeedFreeSpaceAfter, 1, 4);
  connect(ePageFeedFreeSpaceAfter, &QDoubleSpinBox::valueChanged, this, [this](double value) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    Handle([&] { document_.TypeFreeSpaceAfter(*block, value); });
  });
  // Added after the print sequence row, as BuildBlock calls the two methods in that order. The
  // whole panel can then be disabled in one go for blocks without page feeds.
  static_cast<QBoxLayout*>(group->layout())->addWidget(pnPageFeed);
}

void TPropertyPages::BuildBlockBounds() {
  tabBlockBounds = Page(*this, "tabBlockBounds", 15500);
  QWidget* body = Body(tabBlockBounds);
  auto* page = new QHBoxLayout(body);
  auto* modes = Named<QGroupBox>(body, "rgBlockPosMode");
  // The first part of the caption is the title of the group; the texts of the modes start at the
  // third part.
  const QStringList items = QString::fromStdString(LangStr(Msg::BlockPosModeCaption)).split(';');
  modes->setTitle(items.value(0));
  auto* ml = new QVBoxLayout(modes);
  const char* const modeNames[] = {"rbBlockPosStandard", "rbBlockPosLabel", "rbBlockPosSlave",
                                   "rbBlockPosXY", "rbBlockPosNested"};
  // The position is the TBlockPosMode value. BlockPositionChanged and FillBlockBounds both depend
  // on it, and the latter also enables the buttons by position.
  for (std::size_t i = 0; i < rbBlockPosMode.size(); ++i) {
    rbBlockPosMode[i] = Named<QRadioButton>(modes, modeNames[i]);
    rbBlockPosMode[i]->setText(items.value(int(i) + 2));
    ml->addWidget(rbBlockPosMode[i]);
    connect(rbBlockPosMode[i], &QRadioButton::clicked, this,
            [this] { BlockPositionChanged(true); });
  }
  page->addWidget(modes);

  // The options of the mode: flow, first label, stream, nest.
  auto* options = new QVBoxLayout;
  // Builds a panel with a label and two radio buttons. Radio buttons exclude each other among
  // those with the same parent, so giving each pair its own panel keeps the pairs independent, and
  // a pair can be hidden as one widget.
  const auto pair = [&](QWidget*& panel, const char* name, int label, QRadioButton*& a,
                        const char* aName, int aText, QRadioButton*& b, const char* bName,
                        int bText) {
    panel = Named<QWidget>(body, name);
    auto* l = new QHBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Named<QLabel>(panel, (std::string(name) + "Label").c_str(), label));
    a = Named<QRadioButton>(panel, aName, aText);
    b = Named<QRadioButton>(panel, bName, bText);
    l->addWidget(a);
    l->addWidget(b);
    l->addStretch();
    for (QRadioButton* r : {a, b})
      connect(r, &QRadioButton::clicked, this, [this] { BlockPositionChanged(false); });
    options->addWidget(panel);
  };
  pair(pnBlockFlow, "pnBlockFlow", 15562, rbBlockUpstream, "rbBlockUpstream", 15563,
       rbBlockDownstream, "rbBlockDownstream", 15564);
  pair(pnStartLabel, "pnStartLabel", 15570, rbStartLabelTopLeft, "rbStartLabelTopLeft", 15571,
       rbStartLabelSelected, "rbStartLabelSelected", 15572);
  pair(pnBlockStream, "pnBlockStream", 15573, rbBlockKeepStream, "rbBlockKeepStream", 15574,
       rbBlockMoveStream, "rbBlockMoveStream", 15575);
  pnBlockNest = Named<QWidget>(body, "pnBlockNest");
  auto* nl = new QHBoxLayout(pnBlockNest);
  nl->setContentsMargins(0, 0, 0, 0);
  nl->addWidget(Named<QLabel>(pnBlockNest, "Label35", 15569));
  cbBlockNestMode = Named<QComboBox>(pnBlockNest, "cbBlockFloatNestMode");
  nl->addWidget(cbBlockNestMode, 1);
  options->addWidget(pnBlockNest);
  // The chosen nest is read from the entry's data, since the list may be the shorter one for fixed
  // blocks.
  connect(cbBlockNestMode, &QComboBox::activated, this, [this] { BlockPositionChanged(false); });
  options->addStretch();
  page->addLayout(options);

  auto* size = Named<QGroupBox>(body, "gbBlockSize", 15576);
  auto* sl = new QFormLayout(size);
  eBlockWidth = Named<TDecimalSpinBox>(size, "eBlockWidth");
  eBlockHeight = Named<TDecimalSpinBox>(size, "eBlockHeight");
  sl->addRow(Named<QLabel>(size, "Label70", 15577), eBlockWidth);
  sl->addRow(Named<QLabel>(size, "Label11", 15578), eBlockHeight);
  // Each box writes its own value only: the other shows the block's value
  // rounded to the unit's format, which would move it.
  for (QDoubleSpinBox* e : {eBlockWidth, eBlockHeight}) {
    e->setRange(0, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (!block) return;
      // The second argument tells whether the height was typed; otherwise the value is the width.
      Handle([&] { document_.TypeBlockSize(*block, e == eBlockHeight, value); });
    });
  }
  chBlockWantMaxWidth = Named<QCheckBox>(size, "chBlockWantMaxWidth", 15580);
  chBlockCompactable = Named<QCheckBox>(size, "chBlockCompactable", 15581);
  chBlockFitFieldsToBlock = Named<QCheckBox>(size, "chBlockFitFieldsToBlock", 15582);
  const std::pair<QCheckBox*, design::TDocumentProperties::TBlockFlag> flags[] = {
      {chBlockWantMaxWidth, design::TDocumentProperties::bfWantMaxWidth},
      {chBlockCompactable, design::TDocumentProperties::bfCompactable},
      {chBlockFitFieldsToBlock, design::TDocumentProperties::bfFitFields}};
  // Each check box is bound to its flag, so a new option of this kind needs one more pair above
  // and a line in FillBlockBounds.
  for (const auto& [box, flag] : flags) {
    sl->addRow(box);
    connect(box, &QCheckBox::clicked, this, [this, f = flag](bool on) {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (block) Handle([&] { document_.SetBlockFlag(*block, f, on); });
    });
  }
  page->addWidget(size);

  gbSpacing = Named<QGroupBox>(body, "gbSpacing", 15583);
  auto* gl = new QFormLayout(gbSpacing);
  const char* const spacingNames[] = {"eBlockLeftSpacing", "eBlockTopSpacing", "eBlockRightSpacing",
                                      "eBlockBottomSpacing"};
  for (std::size_t i = 0; i < eBlockSpacing.size(); ++i) {
    QDoubleSpinBox* e = eBlockSpacing[i] = Named<TDecimalSpinBox>(gbSpacing, spacingNames[i]);
    // Negative spacings are allowed here, whereas the width and height above start at 0.
    e->setRange(-10000, 10000);
    gl->addRow(
        Named<QLabel>(gbSpacing, (std::string(spacingNames[i]) + "Label").c_str(), 15584 + int(i)),
        e);
    // The index runs left, top, right, bottom, the order in which FillBlockBounds sets the same
    // boxes.
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, i](double value) {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (!block) return;
      Handle([&] { document_.TypeBlockSpacing(*block, int(i), value); });
    });
  }
  page->addWidget(gbSpacing);
}

// Gathers the state of all the position controls into one choice and applies it. Options that do
// not apply or are not chosen yet stay unset in the choice, so an incomplete one can be told from
// a complete one.
void TPropertyPages::BlockPositionChanged(bool modeClicked) {
  TReportBlock* block = view_.Selection().SelectedBlock();
  if (filling_ || !block) return;
  const bool floating = dynamic_cast<const TFloatBlock*>(block) != nullptr;
  design::TBlockPosChoice choice;
  for (std::size_t i = 0; i < rbBlockPosMode.size(); ++i)
    if (rbBlockPosMode[i]->isChecked()) choice.Mode = TBlockPosMode(i);
  if (modeClicked) {
    // A new mode starts with the usual options and no nest chosen.
    filling_ = true;
    rbBlockDownstream->setChecked(true);
    rbBlockMoveStream->setChecked(true);
    // A checked radio button that excludes its neighbours cannot be unchecked by
    // setChecked(false), so the exclusion is lifted while both are cleared and put back
    // afterwards. Neither button is then chosen and the start label stays open.
    rbStartLabelTopLeft->setAutoExclusive(false);
    rbStartLabelTopLeft->setChecked(false);
    rbStartLabelSelected->setChecked(false);
    rbStartLabelTopLeft->setAutoExclusive(true);
    FillNestList(cbBlockNestMode, true, floating);
    // With no entry chosen, the nest stays unset in the choice below until the user picks one.
    cbBlockNestMode->setCurrentIndex(-1);
    filling_ = false;
  }
  // For a floating block whose mode was just clicked this gives a downstream flow, and the next
  // test a moving stream, from the two buttons checked above. The start label and the nest are
  // left unset.
  if (floating && (rbBlockUpstream->isChecked() || rbBlockDownstream->isChecked()))
    choice.Upstream = rbBlockUpstream->isChecked();
  if (rbBlockKeepStream->isChecked() || rbBlockMoveStream->isChecked())
    choice.MoveStream = rbBlockMoveStream->isChecked();
  if (rbStartLabelTopLeft->isChecked() || rbStartLabelSelected->isChecked())
    choice.StartLabelSelected = rbStartLabelSelected->isChecked();
  if (cbBlockNestMode->currentIndex() >= 0)
    choice.Nest = TNestMode(cbBlockNestMode->currentData().toInt());
  // The options of the chosen mode show before its choice is complete.
  pnBlockFlow->setVisible(floating && choice.Mode <= bpSlave);
  // The first label matters for detail blocks placed as labels only. These tests match those in
  // FillBlockBounds and have to be changed together with them.
  pnStartLabel->setVisible(dynamic_cast<const TDetailBlock*>(block) && choice.Mode == bpLabel);
  pnBlockStream->setVisible(floating && choice.Mode == bpXY);
  pnBlockNest->setVisible(choice.Mode == bpNested);
  // The panels are shown before this call, so that the controls for the missing part are there
  // even if the choice is not applied.
  Handle([&] { document_.ApplyBlockPosition(*block, choice); });
}

void TPropertyPages::BuildBlockBox() {
  tabBlockBox = Page(*this, "tabBlockBox", 15460);
  QWidget* body = Body(tabBlockBox);
  auto* page = new QHBoxLayout(body);
  auto* visible = Named<QGroupBox>(body, "gbBlockVisible", 15461);
  auto* vl = new QVBoxLayout(visible);
  rbBlockVisible = Named<QRadioButton>(visible, "rbBlockVisible", 15462);
  rbBlockInvisible = Named<QRadioButton>(visible, "rbBlockInvisible", 15464);
  for (QRadioButton* r : {rbBlockVisible, rbBlockInvisible}) {
    vl->addWidget(r);
    // Writes a fixed visibility and hides the condition button, which belongs to the third radio
    // button.
    connect(r, &QRadioButton::clicked, this, [this, r] {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (block) Handle([&] { document_.SetBlockVisible(*block, r == rbBlockVisible); });
      btBlockVisibleCondition->setVisible(false);
    });
  }
  // The condition is written only by its editor.
  rbBlockVisibleOnCondition = Named<QRadioButton>(visible, "rbBlockVisibleOnCondition", 15463);
  btBlockVisibleCondition = Named<QToolButton>(visible, "btBlockVisibleCondition", 15465);
  vl->addWidget(rbBlockVisibleOnCondition);
  vl->addWidget(btBlockVisibleCondition);
  connect(rbBlockVisibleOnCondition, &QRadioButton::clicked, this,
          [this] { btBlockVisibleCondition->setVisible(true); });
  connect(btBlockVisibleCondition, &QToolButton::clicked, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (!block) return;
    // The formula goes through the same editor function as the others, and the condition replaces
    // a fixed visibility only if that editor reports a change.
    Handle([&] {
      document_.EditBlockFormula(*block, design::TDocumentProperties::bkfVisible,
                                 LangStr(Msg::BlockConditionCaption), Dialogs.EditFormula);
    });
  });
  vl->addStretch();
  auto* column = new QVBoxLayout;
  column->addWidget(visible);
  // The visual model: enabled only when the report has one.
  gbBlockModel = Named<QGroupBox>(body, "gbBlockModel", 15466);
  auto* ml = new QGridLayout(gbBlockModel);
  rbBlockModelNone = Named<QRadioButton>(gbBlockModel, "rbBlockModelNone", 15467);
  rbBlockModelStatic = Named<QRadioButton>(gbBlockModel, "rbBlockModelStatic", 15468);
  ml->addWidget(rbBlockModelNone, 0, 0);
  ml->addWidget(rbBlockModelStatic, 0, 1);
  pnBlockModelName = Named<QWidget>(gbBlockModel, "pnBlockModelName");
  auto* nl = new QGridLayout(pnBlockModelName);
  nl->setContentsMargins(0, 0, 0, 0);
  cbBlockModelName = Named<QComboBox>(pnBlockModelName, "cbBlockModelName");
  cbBlockModelName->setIconSize(QSize(180, 26));
  nl->addWidget(Named<QLabel>(pnBlockModelName, "Label23", 15469), 0, 0);
  nl->addWidget(Named<QLabel>(pnBlockModelName, "Label49", 15470), 0, 1);
  nl->addWidget(cbBlockModelName, 1, 0, 1, 2);
  ml->addWidget(pnBlockModelName, 1, 0, 1, 2);
  // Removes the visual model from the block by giving it an empty name, and hides the list.
  connect(rbBlockModelNone, &QRadioButton::clicked, this, [this] {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || !block) return;
    pnBlockModelName->setVisible(false);
    Handle(
        [&] { document_.SetBlockModelName(*block, "", rbBlockModelNone->text().toStdString()); });
  });
  // Choosing a model has two steps: this shows the list with nothing chosen, and the name is
  // stored when an entry is picked. ChooseStaticBlockModel gets only the caption, as there is no
  // name to pass on yet.
  connect(rbBlockModelStatic, &QRadioButton::clicked, this, [this] {
    if (filling_ || !view_.Selection().SelectedBlock()) return;
    pnBlockModelName->setVisible(true);
    cbBlockModelName->setCurrentIndex(-1);
    Handle([&] { document_.ChooseStaticBlockModel(rbBlockModelStatic->text().toStdString()); });
  });
  connect(cbBlockModelName, &QComboBox::activated, this, [this](int item) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (filling_ || item < 0 || !block) return;
    const std::string name = cbBlockModelName->itemText(item).toStdString();
    // Recorded under the title of the group, while the "none" button uses its own text.
    Handle([&] { document_.SetBlockModelName(*block, name, gbBlockModel->title().toStdString()); });
  });
  column->addWidget(gbBlockModel);
  // The block's own options beside its border and background.
  auto* options = Named<QGroupBox>(body, "pnBlockBrushOptions");
  auto* ol = new QGridLayout(options);
  chBlockWantContinuity = Named<QCheckBox>(options, "chBlockWantContinuity", 15487);
  ol->addWidget(chBlockWantContinuity, 0, 0, 1, 2);
  ol->addWidget(Named<QLabel>(options, "laBlockGrantsContinuity", 15488), 1, 0, 1, 2);
  connect(chBlockWantContinuity, &QCheckBox::clicked, this, [this](bool on) {
    TReportBlock* block = view_.Selection().SelectedBlock();
    if (block) Handle([&] { document_.SetGrantsContinuity(*block, on); });
  });
  ol->addWidget(Named<QLabel>(options, "Label28", 15489), 2, 0, 1, 2);
  eColorGradientTopMargin = Named<TDecimalSpinBox>(options, "eColorGradientTopMargin");
  eColorGradientBottomMargin = Named<TDecimalSpinBox>(options, "eColorGradientBottomMargin");
  ol->addWidget(Named<QLabel>(options, "Label64", 15490), 3, 0);
  ol->addWidget(eColorGradientTopMargin, 3, 1);
  ol->addWidget(Named<QLabel>(options, "Label63", 15491), 4, 0);
  ol->addWidget(eColorGradientBottomMargin, 4, 1);
  // The margins are stored as typed, without a conversion here, and FillBlockBounds shows them the
  // same way.
  for (QDoubleSpinBox* e : {eColorGradientTopMargin, eColorGradientBottomMargin}) {
    e->setRange(0, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      TReportBlock* block = view_.Selection().SelectedBlock();
      if (!block) return;
      Handle([&] { document_.TypeGradientMargin(*block, e == eColorGradientBottomMargin, value); });
    });
  }
  column->addWidget(options);
  column->addStretch();
  page->addLayout(column);
  // The group is made once and placed here first. FillBorderAndBrush moves it between this page
  // and the field's box page as the selection changes.
  BuildBorderAndBrush();
  page->addWidget(gbBorderAndBrush, 1);
}

// Gives the elements that the border and background controls write to: the selected block alone,
// or else those selected elements that are fields. It is called at each change instead of being
// kept, so it follows the selection. The list may be empty.
std::vector<TReportElement*> TPropertyPages::BoxElements() const {
  const design::TDesignSelection& selection = view_.Selection();
  if (selection.Kind() == design::skBlock && selection.SelectedBlock())
    return {selection.SelectedBlock()};
  std::vector<TReportElement*> fields;
  for (TReportElement* e : selection.Elements())
    if (e->AsField()) fields.push_back(e);
  return fields;
}

// A block's background has two gradients and a field's three. The number shifts the rest of the
// style list: "transparent" is entry 3 for a block and entry 4 for a field. It has to agree with
// the number Fill passes to FillBorderAndBrush.
int TPropertyPages::BoxGradients() const {
  return view_.Selection().Kind() == design::skBlock ? 2 : 3;
}

void TPropertyPages::BuildBorderAndBrush() {
  // Starts without a parent because it belongs to no page for good; BuildBlockBox adds it to a
  // layout right after this call.
  gbBorderAndBrush = new QWidget;
  gbBorderAndBrush->setObjectName("pnBorderAndBrush");
  auto* layout = new QHBoxLayout(gbBorderAndBrush);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* border = Named<QGroupBox>(gbBorderAndBrush, "gbBorder", 15471);
  auto* bl = new QGridLayout(border);
  cbBorderStyle = Named<QComboBox>(border, "cbBorderStyle");
  // The list draws each style as a line; the closed box shows its name.
  const std::vector<std::string>& penStyles = PenStyleWords();
  // The position is the pen style that gets stored. Style 5 is the transparent one and takes its
  // own text, and a style without a word in the table gets an empty text.
  for (std::size_t style = 0; style < 7; ++style)
    cbBorderStyle->addItem(style == 5 ? QString::fromStdString(LangStr(Msg::TransparentText))
                           : style < penStyles.size() ? QString::fromStdString(penStyles[style])
                                                      : QString());
  cbBorderStyle->setItemDelegate(new TBorderStyleDelegate(cbBorderStyle));
  cbBorderColor = Named<QComboBox>(border, "cbBorderColor");
  bl->addWidget(Named<QLabel>(border, "Label3", 15472), 0, 0);
  bl->addWidget(cbBorderStyle, 0, 1, 1, 4);
  bl->addWidget(Named<QLabel>(border, "Label7", 15473), 1, 0);
  bl->addWidget(cbBorderColor, 1, 1, 1, 4);
  chBordersEqual = Named<QCheckBox>(border, "chBordersEqual", 15474);
  bl->addWidget(chBordersEqual, 2, 0, 1, 5);
  const char* const widthNames[] = {"eBorderLeftWidth", "eBorderUpperWidth", "eBorderRightWidth",
                                    "eBorderLowerWidth"};
  // Sides are numbered from 1 when a width is written: box 0 is side 1, the left one. Number 0
  // stands for all the sides at once, as the box for equal widths below uses it.
  for (std::size_t i = 0; i < eBorderWidth.size(); ++i) {
    QSpinBox* e = eBorderWidth[i] = Named<QSpinBox>(border, widthNames[i]);
    e->setRange(0, 255);
    e->setToolTip(QString::fromStdString(LangStr(std::uint16_t(15584 + int(i)))));
    bl->addWidget(e, 3, int(i) + 1);
    connect(e, &QSpinBox::valueChanged, this, [this, i](int width) {
      Handle([&] {
        document_.TypeBorderWidth(BoxElements(), int(i) + 1, width,
                                  eBorderWidth[i]->toolTip().toStdString());
      });
    });
  }
  eBorderEqualWidth = Named<QSpinBox>(border, "eBorderEqualWidth");
  eBorderEqualWidth->setRange(0, 255);
  bl->addWidget(eBorderEqualWidth, 4, 1);
  connect(eBorderEqualWidth, &QSpinBox::valueChanged, this, [this](int width) {
    Handle([&] { document_.TypeBorderWidth(BoxElements(), 0, width, "1/10 mm"); });
  });
  eBorderRadius = Named<TDecimalSpinBox>(border, "eBorderRadius");
  eBorderRadius->setRange(0, 100);
  bl->addWidget(eBorderRadius, 4, 2);
  connect(eBorderRadius, &QDoubleSpinBox::valueChanged, this, [this](double radius) {
    Handle([&] {
      document_.TypeBorderRadius(BoxElements(), radius, eBorderRadius->toolTip().toStdString());
    });
  });
  bl->addWidget(Named<QLabel>(border, "laBorderSample"), 4, 3);
  // The four widths shown are passed along, so that the change to or from equal borders can start
  // from them.
  connect(chBordersEqual, &QCheckBox::clicked, this, [this](bool on) {
    std::array<int, 4> sides{};
    for (std::size_t i = 0; i < sides.size(); ++i) sides[i] = eBorderWidth[i]->value();
    Handle([&] { document_.SetBordersEqual(BoxElements(), on, sides); });
  });
  auto* templates = new QHBoxLayout;
  const char* const glyphs[] = {"\u25a1", "\u25a3", "\u25a2", "\u25cb",
                                "\u2502", "\u2500", "\u2550", "\u2550"};
  // The position is the template's number, and its hint is the first template hint plus that
  // position.
  for (std::size_t i = 0; i < btBorderTemplate.size(); ++i) {
    const std::string name = "btBorderTemplate" + std::to_string(i);
    QToolButton* b = btBorderTemplate[i] = Named<QToolButton>(border, name.c_str());
    b->setText(QString::fromUtf8(glyphs[i]));
    b->setToolTip(
        QString::fromStdString(LangStr(std::uint16_t(Msg::BorderTemplateFirstHint + int(i)))));
    templates->addWidget(b);
    connect(b, &QToolButton::clicked, this,
            [this, i] { Handle([&] { document_.ApplyBorderTemplate(BoxElements(), int(i)); }); });
  }
  bl->addLayout(templates, 5, 0, 1, 5);
  layout->addWidget(border, 1);

  auto* brush = Named<QGroupBox>(gbBorderAndBrush, "gbBrush", 15484);
  auto* fl = new QFormLayout(brush);
  cbBrushStyle = Named<QComboBox>(brush, "cbBrushStyle");
  cbBrushColor = Named<QComboBox>(brush, "cbBrushColor");
  fl->addRow(Named<QLabel>(brush, "Label8", 15485), cbBrushStyle);
  fl->addRow(Named<QLabel>(brush, "Label10", 15486), cbBrushColor);
  connect(cbBrushStyle, &QComboBox::activated, this, [this](int index) {
    // The index alone does not tell the style, because a block's list and a field's differ in
    // length. The number of gradients goes with it.
    Handle([&] { document_.SetBrushEntry(BoxElements(), index, BoxGradients()); });
  });
  // Connects a colour list for the border or for the background. The list holds names, and the
  // document turns the chosen name into a colour at the click.
  const auto colour = [this](QComboBox* list, bool pen) {
    connect(list, &QComboBox::activated, this, [this, list, pen] {
      Handle([&] {
        const TColor color =
            view_.Report().Document().ColorByName(list->currentText().toStdString());
        if (pen) document_.SetPenColor(BoxElements(), color);
        else document_.SetBrushColor(BoxElements(), color);
      });
    });
  };
  colour(cbBorderColor, true);
  colour(cbBrushColor, false);
  connect(cbBorderStyle, &QComboBox::activated, this, [this](int index) {
    // The index is used as the pen style directly, which is why the entries above are added in the
    // order of the styles.
    Handle([&] { document_.SetPenStyle(BoxElements(), page::TPenStyle(index)); });
  });
  layout->addWidget(brush);
}

void TPropertyPages::BuildGeneral() {
  tabFieldGeneral = Page(*this, "tabFieldGeneral", 15420);
  auto* form = new QFormLayout(Body(tabFieldGeneral));
  eFieldName = Named<QLineEdit>(tabFieldGeneral, "eFieldName");
  form->addRow(Named<QLabel>(tabFieldGeneral, "laFieldName", 15421), eFieldName);
  // The name is checked and set when the typing stops or the edit is left.
  const auto rename = [this] {
    const std::string name = eFieldName->text().toStdString();
    Handle([&] {
      // RenameField refuses a name by throwing. The box is then filled with the stored name again,
      // and the exception goes on to ShowingErrors.
      try {
        fields_.RenameField(name);
      } catch (...) {
        Fill();  // the old name again
        throw;
      }
    });
  };
  connect(eFieldName, &QLineEdit::editingFinished, this, rename);
  eFieldDescription = Named<QLineEdit>(tabFieldGeneral, "eFieldDescription");
  form->addRow(Named<QLabel>(tabFieldGeneral, "Label33", 15422), eFieldDescription);
  connect(eFieldDescription, &QLineEdit::textEdited, this, [this](const QString& text) {
    // The test of filling_ repeats the one in Handle and merely saves the call.
    if (!filling_) Handle([&] { fields_.TypeDescription(text.toStdString()); });
  });
  BuildDataType(form);

  pnCalc = Named<QGroupBox>(tabFieldGeneral, "pnCalc", 15447);
  auto* cl = new QFormLayout(pnCalc);
  auto* categories = new QHBoxLayout;
  rbCalcInfo = Named<QRadioButton>(pnCalc, "rbCalcInfo", 15432);
  rbCalcVert = Named<QRadioButton>(pnCalc, "rbCalcVert", 15433);
  rbCalcHorz = Named<QRadioButton>(pnCalc, "rbCalcHorz", 15434);
  for (QRadioButton* r : {rbCalcInfo, rbCalcVert, rbCalcHorz}) {
    categories->addWidget(r);
    // A new category: its list with nothing chosen yet.
    connect(r, &QRadioButton::clicked, this, [this, r] {
      if (filling_ || !view_.Selection().AnchorField()) return;
      // The flag covers the refill of the lists only. It has to be down again before ApplyCalc,
      // which returns at once while it is up.
      filling_ = true;
      // The formula category has a single mode, so that mode is chosen straight away. For the
      // other two the list starts with nothing chosen.
      FillCalc(*view_.Selection().AnchorField(),
               rbCalcHorz->isChecked() ? std::optional<TCalcMode>(cmFormula) : std::nullopt);
      filling_ = false;
      // By formula: the formula is typed anew, the choice pending meanwhile.
      if (r == rbCalcHorz) Handle([this] { fields_.ClearCalcFormula(); });
      // Runs after the formula is cleared, because it reads the field's formula to tell whether
      // there is one yet.
      ApplyCalc();
    });
  }
  cl->addRow(categories);
  cbCalcName = Named<QComboBox>(pnCalc, "cbCalcName");
  cbCalcBaseField = Named<QComboBox>(pnCalc, "cbCalcBaseField");
  // Two level boxes exist, one shown beside a base field and one on its own. FillCalc gives both
  // the same text and shows at most one of them.
  eCalcGroupLevel = Named<QLineEdit>(pnCalc, "eCalcGroupLevel");
  eCountGroupLevel = Named<QLineEdit>(pnCalc, "eCountGroupLevel");
  laCalcGroupLevel = Named<QLabel>(pnCalc, "laCalcGroupLevel", 15437);
  laCountGroupLevel = Named<QLabel>(pnCalc, "laCountGroupLevel", 15437);
  laCalcName = Named<QLabel>(pnCalc, "laCalcName", 15425);
  laCalcBaseField = Named<QLabel>(pnCalc, "laCalcBaseField", 15436);
  cl->addRow(laCalcName, cbCalcName);
  cl->addRow(laCalcBaseField, cbCalcBaseField);
  cl->addRow(laCalcGroupLevel, eCalcGroupLevel);
  cl->addRow(laCountGroupLevel, eCountGroupLevel);
  btCalcFormula = Named<QToolButton>(pnCalc, "btCalcFormula", 15435);
  btCalcAutoIncResetFormula = Named<QToolButton>(pnCalc, "btCalcAutoIncResetFormula", 15438);
  cl->addRow(btCalcFormula);
  cl->addRow(btCalcAutoIncResetFormula);
  connect(btCalcFormula, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.EditCalcFormula(Dialogs.EditFormula); }); });
  connect(btCalcAutoIncResetFormula, &QToolButton::clicked, this, [this] {
    Handle([this] {
      fields_.EditAutoIncReset(Dialogs.EditFormula, LangStr(Msg::AutoIncResetConditionCaption));
    });
  });
  // Called before the calculation group is added to the form, so that the source stands above it.
  // The group itself is created earlier, since the source's slots show and hide it.
  BuildSource(form);
  form->addRow(pnCalc);
  // A calculation chosen: its options, then the choice applied.
  connect(cbCalcName, &QComboBox::activated, this, [this] {
    const TReportField* field = view_.Selection().AnchorField();
    if (filling_ || !field) return;
    filling_ = true;
    // The chosen mode is taken from the entry's data, as the list is sorted by its translated
    // texts. FillCalc then shows the options that go with that mode.
    FillCalc(*field, TCalcMode(cbCalcName->currentData().toInt()));
    filling_ = false;
    ApplyCalc();
  });
  // The base field and the levels each apply the whole calculation again, with the values of all
  // the controls.
  connect(cbCalcBaseField, &QComboBox::activated, this, [this] { ApplyCalc(); });
  connect(eCalcGroupLevel, &QLineEdit::textEdited, this, [this] { ApplyCalc(); });
  connect(eCountGroupLevel, &QLineEdit::textEdited, this, [this] { ApplyCalc(); });
}

void TPropertyPages::BuildConstant(QGridLayout* grid) {
  pnSourceConst = Named<QWidget>(gbSource, "pnSourceConst");
  auto* cl = new QFormLayout(pnSourceConst);
  laFieldValue = Named<QLabel>(pnSourceConst, "laFieldValue", 15427);
  eFieldValue = Named<QLineEdit>(pnSourceConst, "eFieldValue");
  btFieldValueBrowse = Named<QPushButton>(pnSourceConst, "btFieldValueBrowse");
  btFieldValueBrowse->setText(QString::fromStdString(LangStr(Msg::BrowseButton)));
  auto* valueRow = new QHBoxLayout;
  valueRow->addWidget(eFieldValue, 1);
  valueRow->addWidget(btFieldValueBrowse);
  cl->addRow(laFieldValue, valueRow);
  // A memo or image constant names a file: chosen in the file box, it goes
  // into the edit in its portable form and is written as if typed.
  connect(btFieldValueBrowse, &QPushButton::clicked, this, [this] {
    const TReportField* field = view_.Selection().AnchorField();
    if (!field) return;
    const TDataType type = field->GetDataType();
    Handle([&] {
      // The second argument asks for a picture, so a memo opens the file box for text files and
      // other types the one for pictures.
      const std::optional<std::string> file = BrowseFile(*eFieldValue, type != dtMemo);
      if (!file) return;
      eFieldValue->setText(QString::fromStdString(*file));
      // Written explicitly, because setText does not raise the textEdited signal that stores typed
      // values.
      fields_.TypeConstant(*file, design::ConstantCaption(type));
    });
  });
  // Recorded under the label's caption, which follows the field's type.
  connect(eFieldValue, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (filling_) return;
    const TReportField* field = view_.Selection().AnchorField();
    if (!field) return;
    const std::uint16_t caption = design::ConstantCaption(field->GetDataType());
    Handle([&] { fields_.TypeConstant(text.toStdString(), caption); });
  });
  // Shares its grid cell with the boolean panel below and with the data column panel. FillSource
  // shows at most one of them at a time, by the kind of source and the field's type.
  grid->addWidget(pnSourceConst, 0, 1, 2, 1);
  pnSourceConstBool = Named<QWidget>(gbSource, "pnSourceConstBool");
  auto* bl = new QVBoxLayout(pnSourceConstBool);
  rbFieldValueTrue = Named<QRadioButton>(pnSourceConstBool, "rbFieldValueTrue", 15430);
  rbFieldValueFalse = Named<QRadioButton>(pnSourceConstBool, "rbFieldValueFalse", 15431);
  bl->addWidget(rbFieldValueTrue);
  bl->addWidget(rbFieldValueFalse);
  // Either button stores the state of the "true" button, so one slot is enough for both.
  for (QRadioButton* r : {rbFieldValueTrue, rbFieldValueFalse})
    connect(r, &QRadioButton::clicked, this, [this] {
      if (!filling_) Handle([this] { fields_.SetConstantBool(rbFieldValueTrue->isChecked()); });
    });
  grid->addWidget(pnSourceConstBool, 0, 1, 2, 1);
}

void TPropertyPages::BuildFieldVisibility() {
  gbFieldVisibility = Named<QGroupBox>(tabFieldBox, "gbFieldVisibility", 15610);
  auto* vl = new QGridLayout(gbFieldVisibility);
  rbFieldVisible = Named<QRadioButton>(gbFieldVisibility, "rbFieldVisible", 15611);
  rbFieldVisibleOnCondition =
      Named<QRadioButton>(gbFieldVisibility, "rbFieldVisibleOnCondition", 15612);
  rbFieldInvisible = Named<QRadioButton>(gbFieldVisibility, "rbFieldInvisible", 15613);
  rbFieldInvisibleAtDesignTime =
      Named<QRadioButton>(gbFieldVisibility, "rbFieldInvisibleAtDesignTime", 15614);
  btFieldVisibleCondition = Named<QToolButton>(gbFieldVisibility, "btFieldVisibleCondition", 15615);
  vl->addWidget(rbFieldVisible, 0, 0);
  vl->addWidget(rbFieldVisibleOnCondition, 0, 1);
  vl->addWidget(btFieldVisibleCondition, 0, 2);
  vl->addWidget(rbFieldInvisible, 1, 0);
  vl->addWidget(rbFieldInvisibleAtDesignTime, 1, 1);
  using V = design::TFieldProperties::TFieldVisibility;
  const std::pair<QRadioButton*, V> choices[] = {
      {rbFieldVisible, V::fvVisible},
      {rbFieldInvisible, V::fvInvisible},
      {rbFieldInvisibleAtDesignTime, V::fvHiddenAtDesignTime}};
  // Three of the four buttons store a fixed visibility. The one for a condition is left out and
  // handled below.
  for (const auto& [button, visibility] : choices)
    connect(button, &QRadioButton::clicked, this, [this, visibility] {
      if (!filling_) Handle([&] { fields_.SetVisibility(visibility); });
    });
  // The condition is written only by its editor.
  connect(rbFieldVisibleOnCondition, &QRadioButton::clicked, this,
          [this] { btFieldVisibleCondition->setVisible(true); });
  connect(btFieldVisibleCondition, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.EditVisibleCondition(Dialogs.EditFormula); }); });
  // Reaches the empty layout given to the page in the constructor. The page must therefore exist
  // before this method runs.
  tabFieldBox->findChild<QScrollArea*>()->widget()->layout()->addWidget(gbFieldVisibility);
  BuildFieldModel();
}

void TPropertyPages::BuildFieldModel() {
  gbFieldModel = Named<QGroupBox>(tabFieldBox, "gbFieldModel", 15616);
  auto* ml = new QGridLayout(gbFieldModel);
  rbFieldModelNone = Named<QRadioButton>(gbFieldModel, "rbFieldModelNone", 15619);
  rbFieldModelStatic = Named<QRadioButton>(gbFieldModel, "rbFieldModelStatic", 15620);
  rbFieldModelDynamic = Named<QRadioButton>(gbFieldModel, "rbFieldModelDynamic", 15621);
  btFieldModelFormula = Named<QToolButton>(gbFieldModel, "btFieldModelFormula", 15622);
  ml->addWidget(rbFieldModelNone, 0, 0);
  ml->addWidget(rbFieldModelStatic, 0, 1);
  ml->addWidget(rbFieldModelDynamic, 0, 2);
  ml->addWidget(btFieldModelFormula, 0, 3);
  pnFieldModelName = Named<QWidget>(gbFieldModel, "pnFieldModelName");
  auto* nl = new QGridLayout(pnFieldModelName);
  nl->setContentsMargins(0, 0, 0, 0);
  cbFieldModelName = Named<QComboBox>(pnFieldModelName, "cbFieldModelName");
  cbFieldModelName->setIconSize(QSize(180, 26));
  nl->addWidget(Named<QLabel>(pnFieldModelName, "Label19", 15617), 0, 0);
  nl->addWidget(Named<QLabel>(pnFieldModelName, "Label32", 15618), 0, 1);
  nl->addWidget(cbFieldModelName, 1, 0, 1, 2);
  ml->addWidget(pnFieldModelName, 1, 0, 1, 4);
  // Shows the name list, the formula button or neither, depending on where the model comes from.
  // It holds nothing but the this pointer, so the slots can keep copies of it.
  const auto show = [this](bool name, bool formula) {
    pnFieldModelName->setVisible(name);
    btFieldModelFormula->setVisible(formula);
  };
  connect(rbFieldModelNone, &QRadioButton::clicked, this, [this, show] {
    if (filling_) return;
    show(false, false);
    Handle([this] { fields_.SetModelName(""); });
  });
  connect(rbFieldModelStatic, &QRadioButton::clicked, this, [this, show] {
    if (filling_) return;
    show(true, false);
    // No entry is preselected, so the user has to pick a model; the list's own slot stores its
    // name.
    cbFieldModelName->setCurrentIndex(-1);
    Handle([this] { fields_.ChooseStaticModel(); });
  });
  // The formula is written only by its editor.
  connect(rbFieldModelDynamic, &QRadioButton::clicked, this, [show] { show(false, true); });
  connect(btFieldModelFormula, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.EditModelFormula(Dialogs.EditFormula); }); });
  connect(cbFieldModelName, &QComboBox::activated, this, [this](int item) {
    // An index below 0 is no choice and must not clear the model's name.
    if (filling_ || item < 0) return;
    const std::string name = cbFieldModelName->itemText(item).toStdString();
    Handle([&] { fields_.SetModelName(name); });
  });
  tabFieldBox->findChild<QScrollArea*>()->widget()->layout()->addWidget(gbFieldModel);
}

// A formula takes precedence over a name: a field with both is shown as dynamic, with the name
// list hidden. The group is disabled while the report has no visual model to take blocks from.
void TPropertyPages::FillFieldModel(const TReportField& field) {
  gbFieldModel->setEnabled(view_.Report().Model() != nullptr);
  const bool named = !field.ModelName().empty(), dynamic = !field.ModelFormula.empty();
  rbFieldModelNone->setChecked(!named && !dynamic);
  rbFieldModelStatic->setChecked(named && !dynamic);
  rbFieldModelDynamic->setChecked(dynamic);
  pnFieldModelName->setVisible(named && !dynamic);
  btFieldModelFormula->setVisible(dynamic);
  cbFieldModelName->setCurrentIndex(
      cbFieldModelName->findText(QString::fromStdString(field.ModelName())));
}

namespace {

// The decimals of the document unit's number format ("0.0": one).
int UnitDecimals(const TDocument& document) {
  const std::string format = document.UnitFormat();
  const std::size_t point = format.find('.');
  // For "0.00" the length is 4 and the point is at 1, so 4 - 1 - 1 gives two decimals. A format
  // without a point gives none.
  return point == std::string::npos ? 0 : int(format.size() - point - 1);
}

}  // namespace

// Prepares the controls that depend on the document as a whole and not on the selection: units,
// decimals, colours, fonts and the pictures of the model's blocks. A change of unit calls it again
// before the pages are refilled.
void TPropertyPages::InitPropertyControls() {
  // The flag is put back to what it was and not simply cleared, so that a caller that is itself
  // filling the pages keeps its protection.
  const bool wasFilling = filling_;
  filling_ = true;
  const TDocument& document = view_.Report().Document();
  // The length boxes show the document's unit, with the decimals of its
  // number format ("0.0" for centimetres, "0.00" for inches).
  const QString unit = document.LengthUnit() == utInch ? "\"" : " cm";
  const int decimals = UnitDecimals(document);
  std::vector<QDoubleSpinBox*> lengths{eBlockWidth,
                                       eBlockHeight,
                                       ePageFeedFreeSpaceAfter,
                                       eBorderRadius,
                                       eFieldWidth,
                                       eFieldHeight,
                                       eFieldX,
                                       eFieldY,
                                       eAnchorLength,
                                       eColorGradientTopMargin,
                                       eColorGradientBottomMargin,
                                       eFieldLeftMargin,
                                       eFieldTopMargin};
  lengths.insert(lengths.end(), eBlockSpacing.begin(), eBlockSpacing.end());
  lengths.insert(lengths.end(), eDocMargins.begin(), eDocMargins.end());
  // The suffix and the decimals go to slightly different sets of boxes. The free space box shows
  // the unit but keeps its whole numbers, while the paper sizes and default field margins get the
  // decimals without a suffix.
  for (QDoubleSpinBox* box : lengths) box->setSuffix(unit);
  // The free space after a block takes whole units (decimal keys refused).
  lengths.erase(std::find(lengths.begin(), lengths.end(), ePageFeedFreeSpaceAfter));
  lengths.insert(lengths.end(),
                 {eDocPaperWidth, eDocPaperHeight, eDocFieldLeftMargin, eDocFieldTopMargin});
  for (QDoubleSpinBox* box : lengths) box->setDecimals(decimals);
  // The colour lists offer the document's colours.
  for (QComboBox* list : {cbFontColor, cbGraphicWallColor}) {
    // Clearing and refilling a list changes its current entry, and for a font list this would be
    // passed on as a new font. Blocking the signals keeps these refills silent.
    const QSignalBlocker blocker(list);
    list->clear();
    for (const auto& [name, color] : document.Colors()) list->addItem(QString::fromStdString(name));
  }
  // The font names are the page printer's.
  {
    const QSignalBlocker blocker(cbFontName);
    // The name shown is remembered over the refill and chosen again, so that the list does not
    // jump to its first font.
    const QString current = cbFontName->currentText();
    cbFontName->clear();
    std::vector<std::string> fonts = FontFamilyNames();
    // Sorted with the collator for texts instead of by bytes, and stable, so that names it holds
    // equal keep their order.
    std::stable_sort(fonts.begin(), fonts.end(), TTextCollator());
    for (const std::string& font : fonts) cbFontName->addItem(QString::fromStdString(font));
    cbFontName->setCurrentText(current);
  }
  // The visual model's blocks, each drawn with two sample fields, offered
  // to fields and to blocks.
  {
    const QSignalBlocker fieldBlocker(cbFieldModelName), blockBlocker(cbBlockModelName);
    cbFieldModelName->clear();
    cbBlockModelName->clear();
    TDeviceReport& report = view_.Report();
    for (const std::string& name : design::ModelBlockNames(report)) {
      // Each model block is drawn once, and the picture is shared by the list for fields and the
      // list for blocks.
      const QIcon picture(QPixmap::fromImage(SampleImage(design::RenderModelSample(report, name))));
      cbFieldModelName->addItem(picture, QString::fromStdString(name));
      cbBlockModelName->addItem(picture, QString::fromStdString(name));
    }
  }
  filling_ = wasFilling;
}

// Sorts the formula text into the four buttons. Only a text starting with '(' is a condition; of
// the constants, "0" hides the field and any other, the empty one included, shows it. So "1"
// checks visible, "(a > 1)" checks the condition, and "0" checks one of the two hidden states,
// depending on HiddenAtDesignTime.
void TPropertyPages::FillFieldVisibility(const TReportField& field) {
  const std::string& formula = field.VisibleFormula;
  const bool constant = formula.empty() || formula.front() != '(';
  const bool visible = constant && formula != "0";
  rbFieldVisible->setChecked(visible);
  rbFieldVisibleOnCondition->setChecked(!constant);
  rbFieldInvisible->setChecked(constant && !visible && !field.HiddenAtDesignTime());
  rbFieldInvisibleAtDesignTime->setChecked(constant && !visible && field.HiddenAtDesignTime());
  btFieldVisibleCondition->setVisible(!constant);
}

void TPropertyPages::BuildDataType(QFormLayout* form) {
  rgDataType = Named<QGroupBox>(tabFieldGeneral, "rgDataType");
  const QStringList items = QString::fromStdString(LangStr(Msg::DataTypeCaption)).split(';');
  rgDataType->setTitle(items.value(0));
  auto* tl = new QGridLayout(rgDataType);
  const char* const names[] = {"rbDataTypeS", "rbDataTypeN", "rbDataTypeD", "rbDataTypeB",
                               "rbDataTypeM", "rbDataTypeI", "rbDataTypeU"};
  // Four buttons to a row: button 5 goes to row 1, column 1. The position is translated to a data
  // type by ItemDataType and back by DataTypeItem in FillField.
  for (std::size_t i = 0; i < rbDataType.size(); ++i) {
    rbDataType[i] = Named<QRadioButton>(rgDataType, names[i]);
    rbDataType[i]->setText(items.value(int(i) + 2));
    tl->addWidget(rbDataType[i], int(i) / 4, int(i) % 4);
    connect(rbDataType[i], &QRadioButton::clicked, this, [this, i] {
      if (filling_) return;
      Handle([&] { fields_.SetDataType(design::ItemDataType(int(i))); });
      // Runs after Handle whether or not the type was accepted.
      view_.RepaintAll();
    });
  }
  form->addRow(rgDataType);
}

void TPropertyPages::BuildSource(QFormLayout* form) {
  gbSource = Named<QGroupBox>(tabFieldGeneral, "gbSource", 15443);
  auto* sl = new QGridLayout(gbSource);
  rbSourceData = Named<QRadioButton>(gbSource, "rbSourceData", 15445);
  rbSourceConst = Named<QRadioButton>(gbSource, "rbSourceConst", 15446);
  rbSourceCalc = Named<QRadioButton>(gbSource, "rbSourceCalc", 15447);
  rbSourceProg = Named<QRadioButton>(gbSource, "rbSourceProg", 15448);
  rbSourceMirror = Named<QRadioButton>(gbSource, "rbSourceMirror", 15449);
  int row = 0;
  // The first column holds the five sources; the panels with their options share the second, and
  // the group criterion and rounding stand in the third.
  for (QRadioButton* r : {rbSourceData, rbSourceConst, rbSourceCalc, rbSourceProg, rbSourceMirror})
    sl->addWidget(r, row++, 0);
  pnSourceData = Named<QWidget>(gbSource, "pnSourceData");
  auto* dl = new QFormLayout(pnSourceData);
  cbDbField = Named<QComboBox>(pnSourceData, "cbDbField");
  dl->addRow(Named<QLabel>(pnSourceData, "Label24", 15426), cbDbField);
  sl->addWidget(pnSourceData, 0, 1, 2, 1);
  pnSourceMirror = Named<QWidget>(gbSource, "pnSourceMirror");
  auto* ml = new QFormLayout(pnSourceMirror);
  cbPrimaryBlock = Named<QComboBox>(pnSourceMirror, "cbPrimaryBlock");
  cbPrimaryField = Named<QComboBox>(pnSourceMirror, "cbPrimaryField");
  ml->addRow(Named<QLabel>(pnSourceMirror, "Label17", 15441), cbPrimaryBlock);
  ml->addRow(Named<QLabel>(pnSourceMirror, "Label18", 15442), cbPrimaryField);
  sl->addWidget(pnSourceMirror, 2, 1, 3, 1);
  BuildConstant(sl);
  chFieldGroupCriterion = Named<QCheckBox>(gbSource, "chFieldGroupCriterion", 15417);
  chFieldDecimalPlaces = Named<QCheckBox>(gbSource, "chFieldDecimalPlaces", 15439);
  eFieldDecimalPlaces = Named<QSpinBox>(gbSource, "eFieldDecimalPlaces");
  // Negative places are accepted as well, down to -10. The range is set and tracking turned off
  // before the slot is connected.
  eFieldDecimalPlaces->setRange(-10, 10);
  eFieldDecimalPlaces->setKeyboardTracking(false);
  sl->addWidget(chFieldGroupCriterion, 0, 2);
  sl->addWidget(chFieldDecimalPlaces, 1, 2);
  sl->addWidget(eFieldDecimalPlaces, 2, 2);
  form->addRow(gbSource);

  connect(rbSourceData, &QRadioButton::clicked, this, [this] {
    // The column is chosen again: the source waits for it.
    pnSourceData->setVisible(true);
    pnSourceMirror->setVisible(false);
    pnCalc->setVisible(false);
    // The old column is taken out of the list, and the empty value passed below says that the
    // source is data but no column has been chosen yet.
    cbDbField->setCurrentIndex(-1);
    Handle([this] { fields_.ChooseDataColumn(std::nullopt); });
  });
  // The column with its type and description, so that the field can
  // follow them.
  connect(cbDbField, &QComboBox::activated, this, [this] {
    design::TDataColumn column{cbDbField->currentText().toStdString(), dtString, ""};
    const design::TDesignCommands& commands = view_.Commands();
    std::optional<design::TDataColumn> known;
    // The list holds only names, so the column is looked up again for its type and description. If
    // it is not found, or no columns can be asked for, the name alone is passed.
    if (commands.Hooks.DataColumns)
      for (const design::TDataColumn& c : commands.Hooks.DataColumns())
        if (c.Name == column.Name) known = c;
    Handle([&] {
      if (known) fields_.ChooseDataColumn(*known);
      else fields_.ChooseDataColumn(column.Name);
    });
  });
  connect(rbSourceConst, &QRadioButton::clicked, this,
          [this] { Handle([this] { fields_.SetConstSource(); }); });
  connect(rbSourceProg, &QRadioButton::clicked, this,
          [this] { Handle([this] { fields_.SetProgSource(); }); });
  connect(rbSourceCalc, &QRadioButton::clicked, this, [this] {
    const TReportField* field = view_.Selection().AnchorField();
    if (filling_ || !field) return;
    pnSourceData->setVisible(false);
    pnSourceMirror->setVisible(false);
    pnCalc->setVisible(true);
    // A vertical calculation is the starting category, with no mode chosen. The flag is down again
    // before ApplyCalc, which would otherwise do nothing.
    filling_ = true;
    rbCalcVert->setChecked(true);
    FillCalc(*field, std::nullopt);
    filling_ = false;
    ApplyCalc();
  });
  connect(rbSourceMirror, &QRadioButton::clicked, this, [this] {
    const TReportField* field = view_.Selection().AnchorField();
    if (filling_ || !field) return;
    pnSourceData->setVisible(false);
    pnSourceMirror->setVisible(true);
    pnCalc->setVisible(false);
    // Offers the other blocks of the report, not the field's own, and leaves the choice open. A
    // null primary field tells fields_ that the mirror source still waits for its field.
    filling_ = true;
    cbPrimaryBlock->clear();
    for (int i = 0; i < view_.Report().BlockList().BlockCount(); ++i) {
      const TReportBlock& block = view_.Report().BlockList().Blocks(i);
      if (&block != &field->Block()) cbPrimaryBlock->addItem(QString::fromStdString(block.Name()));
    }
    cbPrimaryBlock->setCurrentIndex(-1);
    cbPrimaryField->clear();
    filling_ = false;
    Handle([this] { fields_.ApplyMirror(nullptr); });
  });
  // Turns the two chosen names into a field. If either name is not found the result is null, which
  // counts as a choice not yet complete.
  const auto mirror = [this] {
    const TReportBlock* block =
        view_.Report().FindBlock(cbPrimaryBlock->currentText().toStdString());
    TReportField* primary = block ? dynamic_cast<TReportField*>(block->FindField(
                                        cbPrimaryField->currentText().toStdString()))
                                  : nullptr;
    Handle([&] { fields_.ApplyMirror(primary); });
  };
  connect(cbPrimaryBlock, &QComboBox::activated, this, [this, mirror] {
    const TReportField* field = view_.Selection().AnchorField();
    if (!field) return;
    filling_ = true;
    // Refilling selects a field in the new block at once, so the mirror call below usually has a
    // complete choice.
    FillPrimaryFields(*field);
    filling_ = false;
    mirror();
  });
  connect(cbPrimaryField, &QComboBox::activated, this, mirror);
  connect(chFieldGroupCriterion, &QCheckBox::clicked, this,
          [this](bool on) { Handle([&] { fields_.SetGroupCriterion(on); }); });
  connect(chFieldDecimalPlaces, &QCheckBox::clicked, this, [this](bool on) {
    // Turning rounding on starts at 0 places; turning it off passes no value at all, which is
    // different from 0.
    Handle([&] { fields_.SetDecimalPlaces(on ? std::optional<int>(0) : std::nullopt); });
  });
  connect(eFieldDecimalPlaces, &QSpinBox::valueChanged, this,
          [this](int places) { Handle([&] { fields_.SetDecimalPlaces(places); }); });
}

// Lists the fields of the block shown in the other list, leaving out its elements that are not
// fields. The present primary field stays selected if it belongs to that block; otherwise the
// first one is. An unknown block leaves the list empty.
void TPropertyPages::FillPrimaryFields(const TReportField& field) {
  cbPrimaryField->clear();
  const TReportBlock* block = view_.Report().FindBlock(cbPrimaryBlock->currentText().toStdString());
  if (!block) return;
  for (int i = 0; i < block->FieldCount(); ++i)
    if (const TReportField* f = block->Fields(i).AsField())
      cbPrimaryField->addItem(QString::fromStdString(f->Name()));
  const TReportField* primary = field.SourceKind() == srMirror ? field.PrimaryField : nullptr;
  const int shown = primary && &primary->Block() == block
                        ? cbPrimaryField->findText(QString::fromStdString(primary->Name()))
                        : 0;
  cbPrimaryField->setCurrentIndex(shown);
}

// Shows where the field's value comes from, filling in the details for the present kind of source.
// The panel for calculations is not touched here, as FillField has already dealt with it.
void TPropertyPages::FillSource(const TReportField& field) {
  const TSourceKind kind = field.SourceKind();
  // A field of unknown type has no source to choose, so the whole group is hidden.
  gbSource->setVisible(field.GetDataType() != dtUnknown);
  rbSourceData->setEnabled(view_.Report().HasData());
  rbSourceData->setChecked(kind == srData);
  rbSourceConst->setChecked(kind == srConst);
  rbSourceCalc->setChecked(kind == srCalc);
  rbSourceProg->setChecked(kind == srProg);
  rbSourceMirror->setChecked(kind == srMirror);
  pnSourceData->setVisible(kind == srData);
  pnSourceMirror->setVisible(kind == srMirror);
  // The constant: a boolean's two buttons, else the text under its label.
  const bool boolean = field.GetDataType() == dtBoolean;
  pnSourceConst->setVisible(kind == srConst && !boolean);
  pnSourceConstBool->setVisible(kind == srConst && boolean);
  const TDataType type = field.GetDataType();
  // The label names a text file for a memo and a picture for an image, and the plain value
  // otherwise. The browse button appears for the first two only, since they hold a file name.
  laFieldValue->setText(QString::fromStdString(LangStr(std::uint16_t(type == dtMemo    ? 15428
                                                                     : type == dtImage ? 15429
                                                                                       : 15427))));
  btFieldValueBrowse->setVisible(type == dtMemo || type == dtImage);
  if (kind == srConst) {
    eFieldValue->setText(QString::fromStdString(field.GetAsString()));
    // The cast to a boolean field is made by reference and would throw for any other type. The
    // test in front of it keeps it from being tried.
    const bool value = boolean && dynamic_cast<const TReportBooleanField&>(field).GetAsBoolean();
    rbFieldValueTrue->setChecked(value);
    rbFieldValueFalse->setChecked(!value);
  }
  eFieldDescription->setText(QString::fromStdString(field.GetDescription()));
  cbDbField->clear();
  const design::TDesignCommands& commands = view_.Commands();
  std::vector<std::string> columns;
  // The view may have no way to ask for columns, in which case the list stays empty.
  if (commands.Hooks.DataColumns)
    for (const design::TDataColumn& c : commands.Hooks.DataColumns()) columns.push_back(c.Name);
  std::stable_sort(columns.begin(), columns.end(), TTextCollator());
  for (const std::string& c : columns) cbDbField->addItem(QString::fromStdString(c));
  // For a source other than data nothing is chosen, so a column picked earlier does not appear to
  // be in use.
  cbDbField->setCurrentIndex(
      kind == srData ? cbDbField->findText(QString::fromStdString(field.DbFieldName)) : -1);
  if (kind == srMirror) {
    cbPrimaryBlock->clear();
    for (int i = 0; i < view_.Report().BlockList().BlockCount(); ++i) {
      const TReportBlock& block = view_.Report().BlockList().Blocks(i);
      if (&block != &field.Block()) cbPrimaryBlock->addItem(QString::fromStdString(block.Name()));
    }
    const TReportField* primary = field.PrimaryField;
    cbPrimaryBlock->setCurrentIndex(
        primary ? cbPrimaryBlock->findText(QString::fromStdString(primary->Block().Name())) : -1);
    FillPrimaryFields(field);
  }
  // The break criterion: its level, or offered while a level has none.
  const int levels = design::ReportGroupLevels(view_.Report());
  // Levels 1 to 254 mark a break criterion; 0 and 255 both mean none. A field at level 2 shows a
  // checked box with " 2" after the text, and one at 255 an unchecked box with the general
  // caption.
  const bool criterion = field.GroupLevel > 0 && field.GroupLevel != 255;
  // The comparison relies on the order of the data types: those up to dtBoolean can be a
  // criterion. The box is hidden too while the report has no levels or is being translated.
  chFieldGroupCriterion->setVisible(field.GetDataType() <= dtBoolean && levels > 0 &&
                                    !view_.InTranslationMode());
  chFieldGroupCriterion->setChecked(criterion);
  chFieldGroupCriterion->setText(QString::fromStdString(
      criterion ? LangStr(Msg::GroupCriterionLevelText) + " " + std::to_string(field.GroupLevel)
                : LangStr(Msg::GroupCriterionCaption)));
  const auto* number = dynamic_cast<const TReportNumField*>(&field);
  chFieldDecimalPlaces->setVisible(number != nullptr);
  eFieldDecimalPlaces->setVisible(number != nullptr);
  // kNoRounding is a value of its own and is not shown as a number: the check box is then off, and
  // the disabled number box shows 0.
  const bool rounds = number && number->DecimalPlaces != TReportNumField::kNoRounding;
  chFieldDecimalPlaces->setChecked(rounds);
  eFieldDecimalPlaces->setEnabled(rounds);
  eFieldDecimalPlaces->setValue(rounds ? number->DecimalPlaces : 0);
}

void TPropertyPages::BuildFieldBounds() {
  tabFieldBounds = Page(*this, "tabFieldBounds", 15500);
  QWidget* body = Body(tabFieldBounds);
  auto* page = new QHBoxLayout(body);
  auto* modes = Named<QGroupBox>(body, "rgFieldPosMode");
  const QStringList items = QString::fromStdString(LangStr(Msg::FieldPosModeCaption)).split(';');
  modes->setTitle(items.value(0));
  auto* ml = new QVBoxLayout(modes);
  const char* const modeNames[] = {"rbFieldPosFree", "rbFieldPosAnchored", "rbFieldPosSlave",
                                   "rbFieldPosNested", "rbFieldPosIsolated"};
  // The position is the TFieldPosMode value, on which FieldPositionChanged and FillFieldBounds
  // depend. The texts start at the third part of the caption.
  for (std::size_t i = 0; i < rbFieldPosMode.size(); ++i) {
    rbFieldPosMode[i] = Named<QRadioButton>(modes, modeNames[i]);
    rbFieldPosMode[i]->setText(items.value(int(i) + 2));
    ml->addWidget(rbFieldPosMode[i]);
    connect(rbFieldPosMode[i], &QRadioButton::clicked, this,
            [this] { FieldPositionChanged(true); });
  }
  page->addWidget(modes);

  // Anchored: base field, side, length, alignment.
  pnFieldAnchored = Named<QGroupBox>(body, "gbAnchorOptions", 15513);
  auto* al = new QGridLayout(pnFieldAnchored);
  cbAnchorBaseField = Named<QComboBox>(pnFieldAnchored, "cbAnchorBaseField");
  al->addWidget(Named<QLabel>(pnFieldAnchored, "laAnchorBaseField", 15519), 0, 0);
  al->addWidget(cbAnchorBaseField, 0, 1, 1, 3);
  connect(cbAnchorBaseField, &QComboBox::activated, this, [this] { FieldPositionChanged(false); });
  al->addWidget(Named<QLabel>(pnFieldAnchored, "laAnchorSide", 15514), 1, 0);
  // Sides and alignments have the same parent and would exclude each other as one set. A button
  // group for each lets one side and one alignment be chosen together. FieldPositionChanged uses
  // these groups too, to clear them.
  auto* sides = new QButtonGroup(pnFieldAnchored);
  const char* const sideNames[] = {"rbAnchorSideLeft", "rbAnchorSideTop", "rbAnchorSideRight",
                                   "rbAnchorSideBottom"};
  for (std::size_t i = 0; i < rbAnchorSide.size(); ++i) {
    QRadioButton* r = rbAnchorSide[i] =
        Named<QRadioButton>(pnFieldAnchored, sideNames[i], 15515 + int(i));
    sides->addButton(r);
    al->addWidget(r, 1, int(i) + 1);
    connect(r, &QRadioButton::clicked, this, [this, i] {
      // The alignment captions follow the side; the first side chosen
      // aligns the near edges.
      const std::array<std::uint16_t, 3> texts = design::AnchorAlignmentTexts(TAnchorSide(i));
      for (std::size_t a = 0; a < rbAnchorAlignment.size(); ++a)
        rbAnchorAlignment[a]->setText(QString::fromStdString(LangStr(texts[a])));
      if (std::none_of(rbAnchorAlignment.begin(), rbAnchorAlignment.end(),
                       [](QRadioButton* b) { return b->isChecked(); }))
        rbAnchorAlignment[0]->setChecked(true);
      FieldPositionChanged(false);
    });
  }
  eAnchorLength = Named<TDecimalSpinBox>(pnFieldAnchored, "eAnchorLength");
  eAnchorLength->setRange(-10000, 10000);
  // Each reported value applies the whole position, so a length is reported when it is complete
  // and not after each digit.
  eAnchorLength->setKeyboardTracking(false);
  al->addWidget(Named<QLabel>(pnFieldAnchored, "laAnchorLength", 15520), 2, 0);
  al->addWidget(eAnchorLength, 2, 1);
  connect(eAnchorLength, &QDoubleSpinBox::valueChanged, this,
          [this] { FieldPositionChanged(false); });
  al->addWidget(Named<QLabel>(pnFieldAnchored, "laAnchorAlignment", 15521), 3, 0);
  auto* alignments = new QButtonGroup(pnFieldAnchored);
  const char* const alignmentNames[] = {"rbAnchorAlignmentLeftOrTop", "rbAnchorAlignmentMiddle",
                                        "rbAnchorAlignmentRightOrBottom"};
  for (std::size_t i = 0; i < rbAnchorAlignment.size(); ++i) {
    QRadioButton* r = rbAnchorAlignment[i] =
        Named<QRadioButton>(pnFieldAnchored, alignmentNames[i]);
    alignments->addButton(r);
    al->addWidget(r, 3, int(i) + 1);
    connect(r, &QRadioButton::clicked, this, [this] { FieldPositionChanged(false); });
  }
  page->addWidget(pnFieldAnchored);

  // Slave: masters and levels.
  pnFieldSlave = Named<QGroupBox>(body, "gbSlaveOptions", 15527);
  auto* vl = new QGridLayout(pnFieldSlave);
  cbLeftMaster = Named<QComboBox>(pnFieldSlave, "cbLeftMaster");
  cbRightMaster = Named<QComboBox>(pnFieldSlave, "cbRightMaster");
  vl->addWidget(Named<QLabel>(pnFieldSlave, "laLeftMaster", 15529), 0, 0);
  vl->addWidget(cbLeftMaster, 0, 1);
  vl->addWidget(Named<QLabel>(pnFieldSlave, "laRightMaster", 15530), 1, 0);
  vl->addWidget(cbRightMaster, 1, 1);
  for (QComboBox* list : {cbLeftMaster, cbRightMaster}) {
    connect(list, &QComboBox::activated, this, [this, list](int index) {
      // The other side follows while it has no choice.
      QComboBox* other = list == cbLeftMaster ? cbRightMaster : cbLeftMaster;
      // setCurrentIndex does not raise activated, so setting the other list leaves it at the one
      // call below.
      if (other->currentIndex() < 0) other->setCurrentIndex(index);
      FieldPositionChanged(false);
    });
  }
  rbFieldSlaveStd = Named<QRadioButton>(pnFieldSlave, "rbFieldSlaveStd", 15532);
  rbFieldSlaveLevel = Named<QRadioButton>(pnFieldSlave, "rbFieldSlaveLevel", 15533);
  vl->addWidget(rbFieldSlaveStd, 2, 0);
  vl->addWidget(rbFieldSlaveLevel, 2, 1);
  eFieldSlaveTopLevel = Named<QSpinBox>(pnFieldSlave, "eFieldSlaveTopLevel");
  eFieldSlaveBottomLevel = Named<QSpinBox>(pnFieldSlave, "eFieldSlaveBottomLevel");
  vl->addWidget(Named<QLabel>(pnFieldSlave, "laFieldSlaveTopLevel", 15534), 3, 0);
  vl->addWidget(eFieldSlaveTopLevel, 3, 1);
  vl->addWidget(Named<QLabel>(pnFieldSlave, "laFieldSlaveBottomLevel", 15535), 4, 0);
  vl->addWidget(eFieldSlaveBottomLevel, 4, 1);
  for (QRadioButton* r : {rbFieldSlaveStd, rbFieldSlaveLevel})
    connect(r, &QRadioButton::clicked, this, [this] { FieldPositionChanged(false); });
  for (QSpinBox* e : {eFieldSlaveTopLevel, eFieldSlaveBottomLevel}) {
    e->setRange(0, 10000);
    e->setKeyboardTracking(false);
    connect(e, &QSpinBox::valueChanged, this, [this, e] {
      if (filling_) return;
      // The other level follows so that top <= bottom.
      const design::TSlaveLevels levels{eFieldSlaveTopLevel->value(),
                                        eFieldSlaveBottomLevel->value()};
      const design::TSlaveLevels kept = e == eFieldSlaveTopLevel
                                            ? design::RaiseTopLevel(levels, levels.Top)
                                            : design::LowerBottomLevel(levels, levels.Bottom);
      // Setting the boxes would call this slot again. The flag stops that, and the position is
      // applied once, after both values are settled.
      filling_ = true;
      eFieldSlaveTopLevel->setValue(kept.Top);
      eFieldSlaveBottomLevel->setValue(kept.Bottom);
      filling_ = false;
      FieldPositionChanged(false);
    });
  }
  page->addWidget(pnFieldSlave);

  pnFieldNested = Named<QGroupBox>(body, "gbFieldNest", 15569);
  auto* nl = new QVBoxLayout(pnFieldNested);
  cbFieldNestMode = Named<QComboBox>(pnFieldNested, "cbFieldNestMode");
  // A field's list depends on nothing in the field and is filled once here, unlike the one for
  // blocks, which is refilled for each block.
  FillNestList(cbFieldNestMode, false, false);
  nl->addWidget(cbFieldNestMode);
  nl->addStretch();
  connect(cbFieldNestMode, &QComboBox::activated, this, [this] { FieldPositionChanged(false); });
  page->addWidget(pnFieldNested);

  auto* size = Named<QGroupBox>(body, "gbFieldSize", 15502);
  auto* zl = new QFormLayout(size);
  eFieldWidth = Named<TDecimalSpinBox>(size, "eFieldWidth");
  eFieldHeight = Named<TDecimalSpinBox>(size, "eFieldHeight");
  eFieldX = Named<TDecimalSpinBox>(size, "eFieldX");
  eFieldY = Named<TDecimalSpinBox>(size, "eFieldY");
  zl->addRow(Named<QLabel>(size, "Label4", 15503), eFieldWidth);
  zl->addRow(Named<QLabel>(size, "Label9", 15504), eFieldHeight);
  zl->addRow(Named<QLabel>(size, "Label1", 15510), eFieldX);
  zl->addRow(Named<QLabel>(size, "Label2", 15511), eFieldY);
  // These boxes keep keyboard tracking on, so the field follows the typing. The slot writes only
  // the value that was typed.
  for (QDoubleSpinBox* e : {eFieldWidth, eFieldHeight}) {
    e->setRange(0, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      Handle([&] { fields_.TypeSize(e == eFieldHeight, value); });
    });
  }
  for (QDoubleSpinBox* e : {eFieldX, eFieldY}) {
    // A field may lie left of or above its block's origin, so positions can be negative where
    // sizes cannot.
    e->setRange(-10000, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      Handle([&] { fields_.TypePosition(e == eFieldY, value); });
    });
  }
  chFieldWantMaxWidth = Named<QCheckBox>(size, "chFieldWantMaxWidth", 15506);
  chFieldCompactable = Named<QCheckBox>(size, "chFieldCompactable", 15507);
  chFieldExtendable = Named<QCheckBox>(size, "chFieldExtendable", 15508);
  const std::pair<QCheckBox*, design::TFieldProperties::TFieldFlag> flags[] = {
      {chFieldWantMaxWidth, design::TFieldProperties::ffWantMaxWidth},
      {chFieldCompactable, design::TFieldProperties::ffCompactable},
      {chFieldExtendable, design::TFieldProperties::ffExtendable}};
  for (const auto& [box, flag] : flags) {
    zl->addRow(box);
    connect(box, &QCheckBox::clicked, this,
            [this, f = flag](bool on) { Handle([&] { fields_.SetFieldFlag(f, on); }); });
  }
  page->addWidget(size);
  page->addStretch();
}

// Builds one choice from all the position controls and applies it, whichever of them was touched.
// Fields and levels that are not chosen stay null or unset in it.
void TPropertyPages::FieldPositionChanged(bool modeClicked) {
  TReportField* field = view_.Selection().AnchorField();
  if (filling_ || !field) return;
  design::TFieldPosChoice choice;
  for (std::size_t i = 0; i < rbFieldPosMode.size(); ++i)
    if (rbFieldPosMode[i]->isChecked()) choice.Mode = TFieldPosMode(i);
  if (modeClicked && choice.Mode == pmAnchored) {
    // The anchor is chosen again from nothing.
    filling_ = true;
    for (auto* group : {rbAnchorSide[0]->group(), rbAnchorAlignment[0]->group()}) {
      // The checked button of an exclusive group cannot be unchecked, so each group is made
      // non-exclusive while its buttons are cleared and exclusive again afterwards.
      group->setExclusive(false);
      for (QAbstractButton* b : group->buttons()) b->setChecked(false);
      group->setExclusive(true);
    }
    cbAnchorBaseField->setCurrentIndex(-1);
    eAnchorLength->setValue(0);
    filling_ = false;
  }
  const TReportBlock& block = field->Block();
  // Looks up the field named in a list. An anchor is a field of the same block, while the masters
  // of a slave are fields of the Detail block. No choice, a missing block or an unknown name all
  // give null.
  const auto fieldNamed = [&](const QComboBox* list) -> TReportField* {
    if (list->currentIndex() < 0) return nullptr;
    const TReportBlock* from =
        list == cbAnchorBaseField ? &block : view_.Report().FindBlock("Detail");
    return from ? dynamic_cast<TReportField*>(from->FindField(list->currentText().toStdString()))
                : nullptr;
  };
  choice.Base = fieldNamed(cbAnchorBaseField);
  for (std::size_t i = 0; i < rbAnchorSide.size(); ++i)
    if (rbAnchorSide[i]->isChecked()) choice.Side = TAnchorSide(i);
  for (std::size_t i = 0; i < rbAnchorAlignment.size(); ++i)
    if (rbAnchorAlignment[i]->isChecked()) choice.Alignment = TAnchorAlignment(i);
  choice.Length = eAnchorLength->value();
  choice.LeftMaster = fieldNamed(cbLeftMaster);
  choice.RightMaster = fieldNamed(cbRightMaster);
  choice.Levels = rbFieldSlaveLevel->isChecked();
  choice.SlaveLevels = {eFieldSlaveTopLevel->value(), eFieldSlaveBottomLevel->value()};
  // When the nested mode has just been clicked, an entry left in the list is not taken over, so
  // the nest has to be picked anew. The index serves as the mode because this list holds the modes
  // in order.
  if (cbFieldNestMode->currentIndex() >= 0 && !(modeClicked && choice.Mode == pmNested))
    choice.Nest = TNestMode(cbFieldNestMode->currentIndex());
  // The panels follow the mode even before the choice is complete, since they hold the controls
  // needed to complete it.
  pnFieldAnchored->setVisible(choice.Mode == pmAnchored);
  pnFieldSlave->setVisible(choice.Mode == pmSlave);
  pnFieldNested->setVisible(choice.Mode == pmNested);
  Handle([&] { fields_.ApplyPosition(choice); });
}

// Shows position and size of the field. The mode buttons and their panels appear only for a single
// selected field; with several, the sizes of the anchor field are shown.
void TPropertyPages::FillFieldBounds(const TReportField& field) {
  const bool one = view_.Selection().Kind() == design::skField;
  const TReportBlock& block = field.Block();
  const TModelDevice& device = *field.Device();
  for (std::size_t i = 0; i < rbFieldPosMode.size(); ++i) {
    rbFieldPosMode[i]->setVisible(one);
    rbFieldPosMode[i]->setChecked(field.PosMode == TFieldPosMode(i));
  }
  // The masters of a slave are taken from the Detail block, so its own fields cannot be slaves.
  rbFieldPosMode[pmSlave]->setEnabled(block.Kind != bkDetail);
  pnFieldAnchored->setVisible(one && field.PosMode == pmAnchored);
  pnFieldSlave->setVisible(one && field.PosMode == pmSlave);
  pnFieldNested->setVisible(one && field.PosMode == pmNested);
  eFieldWidth->setValue(double(field.GetWidth()));
  eFieldHeight->setValue(double(field.GetHeight()));
  // The stored position is in pixels and is converted with the device's horizontal scale to the
  // document's unit.
  eFieldX->setValue(double(device.PXToX(field.PX)));
  eFieldY->setValue(double(field.GetY()));
  eFieldX->setEnabled(field.CanMoveHorizontally());
  eFieldY->setEnabled(field.CanMoveVertically());
  // A slave takes its width from its masters, and a field of maximum width from its block, so
  // neither can be typed. The height of a slave can still be typed unless it is placed by levels.
  eFieldWidth->setEnabled(field.PosMode != pmSlave && !field.WantMaxWidth());
  eFieldHeight->setEnabled(field.PosMode != pmSlave || field.LastLevel < 0);
  chFieldWantMaxWidth->setChecked(field.WantMaxWidth());
  chFieldCompactable->setChecked(field.Compactable);
  chFieldExtendable->setChecked(field.Extendable());
  chFieldCompactable->setEnabled(field.GetDataType() != dtUnknown);
  // Relies on the order of the data types, in which those before dtImage can grow with their
  // content.
  chFieldExtendable->setEnabled(field.GetDataType() < dtImage);
  // The lists of the anchor and the masters.
  cbAnchorBaseField->clear();
  for (int i = 0; i < block.FieldCount(); ++i) {
    const TReportField* f = block.Fields(i).AsField();
    // The field cannot be anchored to itself, and isolated fields are not offered.
    if (f && f != &field && f->PosMode != pmIsolated)
      cbAnchorBaseField->addItem(QString::fromStdString(f->Name()));
  }
  cbAnchorBaseField->setCurrentIndex(
      field.AnchorBase
          ? cbAnchorBaseField->findText(QString::fromStdString(field.AnchorBase->Name()))
          : -1);
  // The side and alignment buttons are checked only for an anchored field. The captions below are
  // set in any case, since they depend on the side.
  for (std::size_t i = 0; i < rbAnchorSide.size(); ++i)
    rbAnchorSide[i]->setChecked(field.PosMode == pmAnchored && field.AnchorSide == TAnchorSide(i));
  const std::array<std::uint16_t, 3> texts = design::AnchorAlignmentTexts(field.AnchorSide);
  for (std::size_t a = 0; a < rbAnchorAlignment.size(); ++a) {
    rbAnchorAlignment[a]->setText(QString::fromStdString(LangStr(texts[a])));
    rbAnchorAlignment[a]->setChecked(field.PosMode == pmAnchored &&
                                     field.AnchorAlignment == TAnchorAlignment(a));
  }
  // A length from the top or bottom side runs vertically and is converted with the vertical scale;
  // from the left or right side it uses the horizontal one.
  eAnchorLength->setValue(double(field.AnchorSide == asTop || field.AnchorSide == asBottom
                                     ? device.PYToY(field.AnchorLength)
                                     : device.PXToX(field.AnchorLength)));
  // Both master lists hold the same fields, those of the Detail block that are not isolated. A
  // report without that block leaves the lists empty.
  for (QComboBox* list : {cbLeftMaster, cbRightMaster}) {
    list->clear();
    if (const TReportBlock* detail = view_.Report().FindBlock("Detail"))
      for (int i = 0; i < detail->FieldCount(); ++i)
        if (const TReportField* f = detail->Fields(i).AsField(); f && f->PosMode != pmIsolated)
          list->addItem(QString::fromStdString(f->Name()));
  }
  cbLeftMaster->setCurrentIndex(
      field.Master1 ? cbLeftMaster->findText(QString::fromStdString(field.Master1->Name())) : -1);
  cbRightMaster->setCurrentIndex(
      field.Master2 ? cbRightMaster->findText(QString::fromStdString(field.Master2->Name())) : -1);
  const bool levels = field.LastLevel >= 0;
  rbFieldSlaveLevel->setChecked(levels);
  rbFieldSlaveStd->setChecked(!levels);
  // A field without levels has -1 here, which the boxes show as 0. The box for the top level shows
  // LastLevel and the one for the bottom level FirstLevel.
  eFieldSlaveTopLevel->setValue(std::max(0, field.LastLevel));
  eFieldSlaveBottomLevel->setValue(std::max(0, field.FirstLevel));
  cbFieldNestMode->setCurrentIndex(field.PosMode == pmNested ? int(field.Nest()) : -1);
}

// Fills the list of calculations and shows the options of the given mode. The category is read
// from the radio buttons, so they have to be set first. Without a mode nothing is chosen and no
// options show. Callers raise filling_ around it.
void TPropertyPages::FillCalc(const TReportField& field, std::optional<TCalcMode> mode) {
  const design::TCalcCategory category = rbCalcInfo->isChecked()   ? design::ccInfo
                                         : rbCalcHorz->isChecked() ? design::ccFormula
                                                                   : design::ccVertical;
  cbCalcName->clear();
  std::vector<std::pair<std::string, TCalcMode>> items;
  // The catalogue is limited by the category and the field's data type, so a number and a text may
  // offer different calculations.
  for (TCalcMode m : design::CalcCatalogue(category, field.GetDataType()))
    items.emplace_back(LangStr(design::CalcModeText(m)), m);
  std::stable_sort(items.begin(), items.end(),
                   [collator = TTextCollator()](const auto& a, const auto& b) {
                     return collator(a.first, b.first);
                   });
  // The mode goes along as data, because sorting by translated text separates an entry's position
  // from its mode.
  for (const auto& [name, m] : items) cbCalcName->addItem(QString::fromStdString(name), int(m));
  cbCalcName->setCurrentIndex(mode ? cbCalcName->findData(int(*mode)) : -1);
  cbCalcName->setVisible(category != design::ccFormula);
  laCalcName->setVisible(category != design::ccFormula);
  // Decides which of the controls below are visible. A mode that needs only a base field shows the
  // field list and no level.
  const design::TCalcOptions options = mode ? design::CalcOptionsOf(*mode) : design::coEmpty;
  const bool base = options == design::coBaseLevel || options == design::coBaseOnly;
  cbCalcBaseField->setVisible(base);
  laCalcBaseField->setVisible(base);
  // "Base+Level" shows its level (but for the page total), "Level" its own.
  eCalcGroupLevel->setVisible(options == design::coBaseLevel);
  laCalcGroupLevel->setVisible(options == design::coBaseLevel);
  eCountGroupLevel->setVisible(options == design::coLevel);
  laCountGroupLevel->setVisible(options == design::coLevel);
  btCalcFormula->setVisible(category == design::ccFormula);
  btCalcAutoIncResetFormula->setVisible(options == design::coAutoInc);
  // The Detail block's fields of the field's kind, the field itself excepted.
  cbCalcBaseField->clear();
  if (const TReportBlock* detail = view_.Report().FindBlock("Detail")) {
    for (int i = 0; i < detail->FieldCount(); ++i) {
      // Only the non-const access gives a field pointer usable here, hence the cast; nothing in
      // the block is changed.
      const TReportField* f = const_cast<TReportBlock*>(detail)->Fields(i).AsField();
      if (f && f != &field && f->GetDataType() == field.GetDataType())
        cbCalcBaseField->addItem(QString::fromStdString(f->Name()));
    }
  }
  cbCalcBaseField->setCurrentIndex(
      field.BaseField ? cbCalcBaseField->findText(QString::fromStdString(field.BaseField->Name()))
                      : -1);
  std::int32_t level = field.ResetLevel;
  // A negative level means none was set. The level of the field's block is then proposed, or 0 if
  // that block has none: with ResetLevel -1, a block at level 2 shows 2 and one at 255 shows 0.
  if (level < 0) level = field.Block().GroupLevel != 255 ? field.Block().GroupLevel : 0;
  eCalcGroupLevel->setText(QString::number(level));
  eCountGroupLevel->setText(QString::number(level));
}

// Passes all the calculation controls on as one choice. A mode that has not been picked stays
// unset, and the levels go as text just as typed, so parsing them is left to fields_.
void TPropertyPages::ApplyCalc() {
  if (filling_) return;
  design::TCalcChoice choice;
  choice.Category = rbCalcInfo->isChecked()   ? design::ccInfo
                    : rbCalcHorz->isChecked() ? design::ccFormula
                                              : design::ccVertical;
  if (cbCalcName->currentIndex() >= 0) choice.Mode = TCalcMode(cbCalcName->currentData().toInt());
  const TReportField* field = view_.Selection().AnchorField();
  // A calculation by formula is complete only when there is a formula, so the choice says whether
  // the field has one.
  choice.FormulaHasText = field && !field->Formula.empty();
  choice.BaseField = cbCalcBaseField->currentText().toStdString();
  choice.BaseLevel = eCalcGroupLevel->text().toStdString();
  choice.CountLevel = eCountGroupLevel->text().toStdString();
  Handle([&] { fields_.ApplyCalc(choice); });
}

void TPropertyPages::BuildInside() {
  tabFieldInside = Page(*this, "tabFieldInside", 15630);
  // The display options make the page taller than the notebook: it scrolls.
  auto* grid = new QGridLayout(Body(tabFieldInside));
  auto* display = Named<QGroupBox>(tabFieldInside, "gbFieldDisplayOptions", 15631);
  auto* dl = new QVBoxLayout(display);
  rbFieldDisplayStandard = Named<QRadioButton>(display, "rbFieldDisplayStandard", 15623);
  rbFieldDisplayBarcode = Named<QRadioButton>(display, "rbFieldDisplayBarcode", 15624);
  rbFieldDisplayCustom = Named<QRadioButton>(display, "rbFieldDisplayCustom", 15625);
  for (QRadioButton* r : {rbFieldDisplayStandard, rbFieldDisplayBarcode, rbFieldDisplayCustom})
    dl->addWidget(r);
  pnFieldDisplayStdOptions = Named<QWidget>(display, "pnFieldDisplayStdOptions");
  auto* sl = new QGridLayout(pnFieldDisplayStdOptions);
  sl->setContentsMargins(0, 0, 0, 0);
  cbFormat = Named<QComboBox>(pnFieldDisplayStdOptions, "cbFormat");
  // The format can be picked from the list or typed freely; both arrive through editTextChanged.
  cbFormat->setEditable(true);
  sl->addWidget(Named<QLabel>(pnFieldDisplayStdOptions, "laFormat", 15633), 0, 0, 1, 4);
  sl->addWidget(cbFormat, 1, 0, 1, 4);
  eFontAngle = Named<QSpinBox>(pnFieldDisplayStdOptions, "eFontAngle");
  eFontAngle->setRange(-90, 90);
  eFontAngle->setKeyboardTracking(false);
  sl->addWidget(Named<QLabel>(pnFieldDisplayStdOptions, "laFontAngle", 15635), 2, 0, 1, 2);
  sl->addWidget(eFontAngle, 2, 2, 1, 2);
  chFieldWantDistinctValues =
      Named<QCheckBox>(pnFieldDisplayStdOptions, "chFieldWantDistinctValues", 15636);
  sl->addWidget(chFieldWantDistinctValues, 3, 0, 1, 4);
  sl->addWidget(Named<QLabel>(pnFieldDisplayStdOptions, "Label16", 15640), 4, 0, 1, 4);
  const char* const alignNames[] = {"btAlignLeft", "btAlignCenter", "btAlignRight"};
  const char* const alignGlyphs[] = {"\u2590\u2500", "\u2500\u2502\u2500", "\u2500\u258c"};
  const TFieldAlignment alignments[] = {faLeft, faCenter, faRight};
  const char* const vertNames[] = {"btVertAlignTop", "btVertAlignCenter", "btVertAlignBottom"};
  const char* const vertGlyphs[] = {"\u2580", "\u25ac", "\u2584"};
  const TVertAlignment vertAlignments[] = {vaTop, vaCenter, vaBottom};
  // Makes one horizontal and one vertical button per round. The three arrays of each kind have to
  // agree in order, and FillAlignmentButtons repeats that order.
  for (int i = 0; i < 3; ++i) {
    QToolButton* h = btAlign[std::size_t(i)] = CheckButton(
        pnFieldDisplayStdOptions, alignNames[i], alignGlyphs[i], std::uint16_t(15641 + i));
    QToolButton* v = btVertAlign[std::size_t(i)] = CheckButton(
        pnFieldDisplayStdOptions, vertNames[i], vertGlyphs[i], std::uint16_t(15644 + i));
    for (QToolButton* b : {h, v}) b->setCheckable(true);
    sl->addWidget(h, 5, i);
    sl->addWidget(v, 6, i);
    connect(h, &QToolButton::clicked, this, [this, a = alignments[i], i] {
      Handle([&] { fields_.SetAlignment(a, std::uint16_t(15641 + i)); });
      // The buttons are checkable but do not exclude each other, so a click only flips the one
      // pressed. Setting all of them from the field afterwards releases the old button, and keeps
      // the pressed one down when it is clicked again.
      FillAlignmentButtons();
    });
    connect(v, &QToolButton::clicked, this, [this, a = vertAlignments[i], i] {
      Handle([&] { fields_.SetVertAlignment(a, std::uint16_t(15644 + i)); });
      FillAlignmentButtons();
    });
  }
  connect(eFontAngle, &QSpinBox::valueChanged, this,
          [this](int degrees) { Handle([&] { fields_.SetFontAngle(degrees); }); });
  connect(chFieldWantDistinctValues, &QCheckBox::clicked, this,
          [this](bool on) { Handle([&] { fields_.SetWantDistinctValues(on); }); });
  dl->addWidget(pnFieldDisplayStdOptions);

  pnFieldDisplayStdImage = Named<QWidget>(display, "pnFieldDisplayStdImage");
  auto* il = new QVBoxLayout(pnFieldDisplayStdImage);
  il->setContentsMargins(0, 0, 0, 0);
  il->addWidget(Named<QLabel>(pnFieldDisplayStdImage, "laFieldImageDisplayMode", 15658));
  const char* const imageNames[] = {"rbFieldDisplaySmartStretch", "rbFieldDisplayFullStretch",
                                    "rbFieldDisplayDirect", "rbFieldDisplayMosaic"};
  // The position is the TImageDisplayMode value, as for the background picture of a block.
  for (int i = 0; i < 4; ++i) {
    QRadioButton* r = rbFieldImageDisplay[std::size_t(i)] =
        Named<QRadioButton>(pnFieldDisplayStdImage, imageNames[i], 15659 + i);
    il->addWidget(r);
    connect(r, &QRadioButton::clicked, this,
            [this, i] { Handle([&] { fields_.SetImageDisplayMode(TImageDisplayMode(i)); }); });
  }
  dl->addWidget(pnFieldDisplayStdImage);

  pnFieldDisplayCustom = Named<QWidget>(display, "pnFieldDisplayCustom");
  auto* cl = new QGridLayout(pnFieldDisplayCustom);
  cl->setContentsMargins(0, 0, 0, 0);
  cbFieldDisplayer = Named<QComboBox>(pnFieldDisplayCustom, "cbFieldDisplayer");
  eFieldCustomFormat = Named<QLineEdit>(pnFieldDisplayCustom, "eFieldCustomFormat");
  cl->addWidget(Named<QLabel>(pnFieldDisplayCustom, "Label89", 15626), 0, 0);
  cl->addWidget(cbFieldDisplayer, 0, 1);
  cl->addWidget(Named<QLabel>(pnFieldDisplayCustom, "Label90", 15633), 1, 0);
  cl->addWidget(eFieldCustomFormat, 1, 1);
  connect(cbFieldDisplayer, &QComboBox::activated, this, [this](int item) {
    if (filling_ || item < 0) return;
    const std::string name = cbFieldDisplayer->itemText(item).toStdString();
    Handle([&] { fields_.SetDisplayer(name); });
  });
  connect(eFieldCustomFormat, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A custom displayer's format is stored in the same place as a standard one, so both boxes
    // write through SetFormatText.
    Handle([&] { fields_.SetFormatText(text.toStdString()); });
  });
  dl->addWidget(pnFieldDisplayCustom);

  auto* margins = new QGridLayout;
  margins->addWidget(Named<QLabel>(display, "laFieldMargins", 15637), 0, 0, 1, 2);
  eFieldLeftMargin = Named<TDecimalSpinBox>(display, "eFieldLeftMargin");
  eFieldTopMargin = Named<TDecimalSpinBox>(display, "eFieldTopMargin");
  margins->addWidget(Named<QLabel>(display, "Label20", 15639), 1, 0);
  margins->addWidget(eFieldLeftMargin, 1, 1);
  margins->addWidget(Named<QLabel>(display, "Label21", 15638), 2, 0);
  margins->addWidget(eFieldTopMargin, 2, 1);
  for (QDoubleSpinBox* e : {eFieldLeftMargin, eFieldTopMargin}) {
    e->setRange(0, 10000);
    connect(e, &QDoubleSpinBox::valueChanged, this, [this, e](double value) {
      // The field keeps its inner margins in pixels, so the typed length is converted here: with
      // the vertical scale for the top margin, with the horizontal one for the left.
      const TModelDevice& device = view_.Report().Device();
      const bool top = e == eFieldTopMargin;
      const std::int32_t pixels = top ? device.YToPy(value) : device.XToPx(value);
      Handle([&] { fields_.SetInnerMargin(top ? 1 : 0, pixels); });
    });
  }
  dl->addLayout(margins);
  // The barcode button is not in this loop, because it needs a format and a sample value as well
  // and has a slot of its own.
  for (QRadioButton* r : {rbFieldDisplayStandard, rbFieldDisplayCustom})
    connect(r, &QRadioButton::clicked, this, [this, r] {
      Handle([&] { fields_.SetDisplayMode(r == rbFieldDisplayCustom ? dmCustom : dmStandard); });
    });
  dl->addStretch();
  grid->addWidget(display, 0, 0);
  connect(rbFieldDisplayBarcode, &QRadioButton::clicked, this, [this] {
    Handle([this] {
      // The display mode is read again afterwards, so the sample value changes only if the field
      // really became a barcode.
      fields_.DisplayAsBarcode();
      // The sample shows a value every symbology can print.
      if (view_.SampleField && view_.Selection().AnchorField()->DisplayMode() == dmBarcode) {
        view_.SampleField->Text = "1234567890";
        eFieldSampleValue->setText("1234567890");
        pbFieldSample->update();
      }
    });
  });
  connect(cbFormat, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // FillField sets this text too, and Handle drops the signal then because filling_ is set.
    Handle([&] { fields_.SetFormatText(text.toStdString()); });
  });

  pnFieldDisplayBarcode = Named<QGroupBox>(tabFieldInside, "pnFieldDisplayBarcode", 15648);
  auto* bl = new QVBoxLayout(pnFieldDisplayBarcode);
  cbBarcode = Named<QComboBox>(pnFieldDisplayBarcode, "cbBarcode");
  // The library is asked once, when the page is built. The symbology number is the item data,
  // which FillBarcode searches and BarcodeChanged reads.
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
  // The order of these six is the order of the flags in the barcode format. FillBarcode and
  // BarcodeChanged go through both by the same index, so the two must not drift apart.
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
  // Left empty here; InitPropertyControls fills it with the sorted font names, and FillField adds
  // a font that is missing.
  cbFontName = Named<QComboBox>(gbFieldFont, "cbFontName");
  cbFontSize = Named<QComboBox>(gbFieldFont, "cbFontSize");
  cbFontSize->setEditable(true);
  for (const char* size : kFontSizes) cbFontSize->addItem(size);
  fl->addWidget(Named<QLabel>(gbFieldFont, "Label12", 15666), 0, 0);
  fl->addWidget(cbFontName, 0, 1, 1, 6);
  fl->addWidget(Named<QLabel>(gbFieldFont, "Label14", 15668), 1, 0);
  fl->addWidget(cbFontSize, 1, 1);
  cbFontColor = Named<QComboBox>(gbFieldFont, "cbFontColor");
  fl->addWidget(Named<QLabel>(gbFieldFont, "Label13", 15667), 3, 0);
  fl->addWidget(cbFontColor, 3, 1, 1, 6);
  connect(cbFontColor, &QComboBox::activated, this, [this](int item) {
    if (filling_ || item < 0) return;
    const TColor color =
        view_.Report().Document().ColorByName(cbFontColor->itemText(item).toStdString());
    Handle([&] { fields_.SetFontColor(color); });
  });
  btFontSizePlus = CheckButton(gbFieldFont, "btFontSizePlus", "A+", 15669);
  btFontSizeMinus = CheckButton(gbFieldFont, "btFontSizeMinus", "A-", 15670);
  btFontBold = CheckButton(gbFieldFont, "btFontBold", "G", 15671);
  btFontItalic = CheckButton(gbFieldFont, "btFontItalic", "I", 15672);
  btFontUnderline = CheckButton(gbFieldFont, "btFontUnderline", "S", 15673);
  btFontStrikeOut = CheckButton(gbFieldFont, "btFontStrikeOut", "B", 15674);
  int column = 2;
  // The size buttons stand beside the size box in columns 2 and 3. The style buttons start again
  // at column 1 in the row below.
  for (QToolButton* b : {btFontSizePlus, btFontSizeMinus}) fl->addWidget(b, 1, column++);
  const std::pair<QToolButton*, page::TFontStyle> styles[] = {{btFontBold, page::fsBold},
                                                              {btFontItalic, page::fsItalic},
                                                              {btFontUnderline, page::fsUnderline},
                                                              {btFontStrikeOut, page::fsStrikeOut}};
  column = 1;
  for (const auto& [button, style] : styles) {
    button->setCheckable(true);
    fl->addWidget(button, 2, column++);
    // The button toggles itself before the signal, so the state passed on is the new one.
    connect(button, &QToolButton::clicked, this,
            [this, style](bool on) { Handle([&] { fields_.SetFontStyle(style, on); }); });
  }
  // One click makes the font larger or smaller by 2.
  connect(btFontSizePlus, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.StepFontSize(2); }); });
  connect(btFontSizeMinus, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.StepFontSize(-2); }); });
  // This signal also comes when the list is changed by code. InitPropertyControls blocks it, and
  // during a fill Handle drops it.
  connect(cbFontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    Handle([&] { fields_.SetFontName(name.toStdString()); });
  });
  connect(cbFontSize, &QComboBox::editTextChanged, this, [this](const QString& text) {
    Handle([&] { fields_.SetFontSizeText(text.toStdString()); });
  });
  grid->addWidget(gbFieldFont, 0, 2);
  BuildFieldSample(grid);
}

// The alignment buttons show the anchor field's alignments.
void TPropertyPages::FillAlignmentButtons() {
  const TReportField* field = view_.Selection().AnchorField();
  if (!field) return;
  const TFieldAlignment alignments[] = {faLeft, faCenter, faRight};
  const TVertAlignment vertAlignments[] = {vaTop, vaCenter, vaBottom};
  for (std::size_t i = 0; i < 3; ++i) {
    // Raises no clicked signal, so calling this from the slots of the same buttons does not loop.
    btAlign[i]->setChecked(field->Alignment() == alignments[i]);
    btVertAlign[i]->setChecked(field->VertAlignment() == vertAlignments[i]);
  }
}

void TPropertyPages::BuildFieldSample(QGridLayout* grid) {
  pnFieldSample = Named<QGroupBox>(tabFieldInside, "pnFieldSample", 15676);
  pnFieldSample->setMaximumWidth(400);
  auto* sl = new QVBoxLayout(pnFieldSample);
  // The order in which pages are added is the index FillFieldSample uses: 0 for a line of text, 1
  // for yes or no, 2 for a memo and 3 for a picture.
  nbFieldSampleValue = Named<QStackedWidget>(pnFieldSample, "nbFieldSampleValue");
  eFieldSampleValue = Named<QLineEdit>(nbFieldSampleValue, "eFieldSampleValue");
  nbFieldSampleValue->addWidget(eFieldSampleValue);
  auto* yesNo = new QWidget(nbFieldSampleValue);
  auto* yl = new QHBoxLayout(yesNo);
  yl->setContentsMargins(0, 0, 0, 0);
  rbFieldSampleValueTrue = Named<QRadioButton>(yesNo, "rbFieldSampleValueTrue", 15677);
  rbFieldSampleValueFalse = Named<QRadioButton>(yesNo, "rbFieldSampleValueFalse", 15678);
  yl->addWidget(rbFieldSampleValueTrue);
  yl->addWidget(rbFieldSampleValueFalse);
  nbFieldSampleValue->addWidget(yesNo);
  eFieldSampleMemoValue = Named<QPlainTextEdit>(nbFieldSampleValue, "eFieldSampleMemoValue");
  nbFieldSampleValue->addWidget(eFieldSampleMemoValue);
  auto* picture = new QWidget(nbFieldSampleValue);
  auto* pl = new QHBoxLayout(picture);
  pl->setContentsMargins(0, 0, 0, 0);
  eFieldSampleImageValue = Named<QLineEdit>(picture, "eFieldSampleImageValue");
  btFieldSampleImageBrowse = Named<QPushButton>(picture, "btFieldSampleImageBrowse", 507);
  pl->addWidget(eFieldSampleImageValue);
  pl->addWidget(btFieldSampleImageBrowse);
  nbFieldSampleValue->addWidget(picture);
  sl->addWidget(nbFieldSampleValue);
  // The sample is drawn while the view's events go and a field is shown.
  pbFieldSample = new TFieldSampleBox(pnFieldSample, [this](int w, int h) {
    std::optional<design::TSampleDrawing> drawing;
    const TReportField* field = view_.Selection().AnchorField();
    // Without a field, a sample value or the view's events the result is empty. The last argument
    // of the call is true for a field not shown as a barcode, and for a barcode only when it lies
    // horizontally.
    if (field && view_.SampleField && view_.Cycle().EventsEnabled())
      drawing = design::RenderFieldSample(
          view_.Report().Device(), *field, *view_.SampleField, w, h,
          !pnFieldDisplayBarcode->isVisibleTo(this) || rbBarcodeHorizontal->isChecked());
    return drawing;
  });
  pbFieldSample->setObjectName("pbFieldSample");
  pbFieldSample->setMinimumSize(120, 60);
  sl->addWidget(pbFieldSample, 1);
  grid->addWidget(pnFieldSample, 0, 3);
  grid->setColumnStretch(3, 1);
  // These controls change the sample only: no token, no undo state.
  connect(eFieldSampleValue, &QLineEdit::textEdited, this, [this] { SampleValueChanged(); });
  connect(eFieldSampleImageValue, &QLineEdit::textEdited, this, [this] { SampleValueChanged(); });
  // Unlike textEdited, this signal also comes when the text is set by code; SampleValueChanged
  // ignores it during a fill.
  connect(eFieldSampleMemoValue, &QPlainTextEdit::textChanged, this,
          [this] { SampleValueChanged(); });
  for (QRadioButton* r : {rbFieldSampleValueTrue, rbFieldSampleValueFalse})
    connect(r, &QRadioButton::clicked, this, [this] { SampleValueChanged(); });
  connect(btFieldSampleImageBrowse, &QPushButton::clicked, this, [this] {
    // Goes to ShowingErrors directly instead of through Handle, because only the sample changes
    // and nothing in the report is written.
    ShowingErrors([this] {
      if (const std::optional<std::string> chosen = BrowseFile(*eFieldSampleImageValue, true)) {
        eFieldSampleImageValue->setText(QString::fromStdString(*chosen));
        SampleValueChanged();
      }
    });
  });
}

// Takes the value from the control that fits the type of the sample, then redraws it. The type is
// the sample's own, which FillFieldSample keeps equal to the field's.
void TPropertyPages::SampleValueChanged() {
  if (filling_ || !view_.SampleField) return;
  design::TSampleField& sample = *view_.SampleField;
  switch (sample.Type) {
    case dtBoolean: sample.Flag = rbFieldSampleValueTrue->isChecked(); break;
    case dtMemo: sample.Text = eFieldSampleMemoValue->toPlainText().toStdString(); break;
    case dtImage: {
      // A name that is no file keeps the picture shown.
      const std::string name = eFieldSampleImageValue->text().toStdString();
      if (FileExists(view_.Report().Device().ExpandPortableFileName(name, ""))) sample.Text = name;
      break;
    }
    default: sample.Text = eFieldSampleValue->text().toStdString(); break;
  }
  pbFieldSample->update();
}

// The sample value is made anew only if there is none or its type differs from the field's. A
// value typed for one text field thus stays when another text field is selected.
void TPropertyPages::FillFieldSample(const TReportField& field) {
  if (!view_.SampleField || view_.SampleField->Type != field.GetDataType())
    view_.CreateSampleField();
  const design::TSampleField& sample = *view_.SampleField;
  // Each case picks the stack page and fills its control. The numbers have to match the order of
  // the pages in BuildFieldSample.
  switch (field.GetDataType()) {
    case dtBoolean:
      nbFieldSampleValue->setCurrentIndex(1);
      rbFieldSampleValueTrue->setChecked(sample.Flag);
      rbFieldSampleValueFalse->setChecked(!sample.Flag);
      break;
    case dtMemo:
      nbFieldSampleValue->setCurrentIndex(2);
      eFieldSampleMemoValue->setPlainText(QString::fromStdString(sample.Text));
      break;
    case dtImage:
      nbFieldSampleValue->setCurrentIndex(3);
      eFieldSampleImageValue->setText(QString::fromStdString(sample.Text));
      break;
    default:
      nbFieldSampleValue->setCurrentIndex(0);
      eFieldSampleValue->setText(QString::fromStdString(sample.Text));
      break;
  }
  // The notebook as high as its page: a memo's box, else one line.
  nbFieldSampleValue->setFixedHeight(
      field.GetDataType() == dtMemo ? 4 * eFieldSampleValue->sizeHint().height()
                                    : nbFieldSampleValue->currentWidget()->sizeHint().height());
  // The drawing depends on the field as well as on the value, so it is redone even if the value is
  // unchanged.
  pbFieldSample->update();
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
  // Each button stores its own interactivity, and the visibility of the other controls is worked
  // out afterwards from the buttons themselves.
  for (const auto& [radio, choice] : choices) {
    il->addWidget(radio);
    connect(radio, &QRadioButton::clicked, this, [this, c = choice] {
      // "Suivant condition" only shows the link; the condition editor sets it.
      Handle([&] { fields_.SetInteractivity(c); });
      UpdateHyperlinkVisibility();
    });
  }
  btHyperlinkCondition = Named<QToolButton>(interactivity, "btHyperlinkCondition", 15745);
  il->addWidget(btHyperlinkCondition);
  connect(btHyperlinkCondition, &QToolButton::clicked, this,
          [this] { Handle([this] { fields_.EditInteractiveCondition(Dialogs.EditFormula); }); });
  layout->addWidget(interactivity);
  auto* link = gbFieldHyperlink = Named<QGroupBox>(tabFieldHyperlink, "gbFieldHyperlink", 15746);
  auto* ll = new QGridLayout(link);
  const std::pair<const char*, int> kinds[] = {{"rbHyperlinkInternet", 15750},
                                               {"rbHyperlinkReport", 15748},
                                               {"rbHyperlinkView", 15749},
                                               {"rbHyperlinkProgram", 15751},
                                               {"rbHyperlinkFile", 15752}};
  // The kind of link and the way it is given are two separate choices in one box. Without a button
  // group each, their radio buttons would all exclude one another.
  auto* kindGroup = new QButtonGroup(link);
  for (std::size_t i = 0; i < rbHyperlinkKind.size(); ++i) {
    rbHyperlinkKind[i] = Named<QRadioButton>(link, kinds[i].first, kinds[i].second);
    kindGroup->addButton(rbHyperlinkKind[i]);
    ll->addWidget(rbHyperlinkKind[i], int(i), 0);
    connect(rbHyperlinkKind[i], &QRadioButton::clicked, this, [this, i] {
      // The controls are brought in line with the chosen button whether or not the kind was
      // accepted, as an exception does not leave this block.
      try {
        Handle([&] { fields_.SetHyperlinkKind(THyperlinkKind(i)); });
      } catch (...) {
      }
      UpdateHyperlinkVisibility();
    });
  }
  rbHyperlinkConst = Named<QRadioButton>(link, "rbHyperlinkConst", 15764);
  rbHyperlinkFormula = Named<QRadioButton>(link, "rbHyperlinkFormula", 15765);
  auto* wayGroup = new QButtonGroup(link);
  wayGroup->addButton(rbHyperlinkConst);
  wayGroup->addButton(rbHyperlinkFormula);
  ll->addWidget(rbHyperlinkConst, 0, 1);
  ll->addWidget(rbHyperlinkFormula, 0, 2);
  // Choosing between a fixed text and a formula writes nothing; it only changes which control
  // shows. The link changes when that control is used.
  for (QRadioButton* r : {rbHyperlinkConst, rbHyperlinkFormula})
    connect(r, &QRadioButton::clicked, this, [this] { UpdateHyperlinkVisibility(); });
  eHyperlink = Named<QLineEdit>(link, "eHyperlink");
  ll->addWidget(eHyperlink, 1, 1, 1, 2);
  // A report, a program or a file chosen by its dialog, written into the
  // box in its portable form.
  btHyperlinkBrowse = Named<QPushButton>(link, "btHyperlinkBrowse");
  btHyperlinkBrowse->setText(QString::fromStdString(LangStr(Msg::BrowseButton)));
  ll->addWidget(btHyperlinkBrowse, 1, 3);
  connect(btHyperlinkBrowse, &QPushButton::clicked, this, [this] {
    const bool report = rbHyperlinkKind[lkReport]->isChecked(),
               program = rbHyperlinkKind[lkProgram]->isChecked();
    TReportDevice& device = view_.Report().Device();
    const std::string folder = device.Report().ReportDir;
    const bool env = Process().Env != nullptr;
    Handle([&] {
      // Title and filter depend on the kind of link: a report has its own title, while a program
      // and a plain file share one and differ in the filter. The folders and the portable form
      // follow the same rule as in BrowseFile.
      const std::optional<std::string> file = BrowseForFile(
          eHyperlink->text().toStdString(), env ? Environment().DefaultReportDir : folder,
          report ? 12868 : 12870,
          report    ? 523
          : program ? 587
                    : 516,
          [&](const std::string& name) { return device.ExpandPortableFileName(name, ""); },
          [&](const std::string& chosen) {
            return env ? Environment().ExtractPortableFileName(chosen, folder) : chosen;
          });
      if (!file) return;
      eHyperlink->setText(QString::fromStdString(*file));
      // Stored explicitly, since setText does not count as typing.
      fields_.SetHyperlinkText(*file);
    });
  });
  cbHyperlinkView = Named<QComboBox>(link, "cbHyperlinkView");
  ll->addWidget(cbHyperlinkView, 1, 1, 1, 2);
  connect(cbHyperlinkView, &QComboBox::activated, this, [this](int item) {
    // Entry 0 is "none" and stands for an empty view name.
    const std::string name = item > 0 ? cbHyperlinkView->itemText(item).toStdString() : "";
    Handle([&] {
      // A dictionary view chosen is copied into the report.
      LocalizePopUpView(view_.Report().Device(), name);
      fields_.ChooseView(name);
    });
  });
  btHyperlinkFormula = Named<QToolButton>(link, "btHyperlinkFormula", 15435);
  ll->addWidget(btHyperlinkFormula, 2, 1);
  gbHyperlinkOptions = Named<QGroupBox>(link, "gbHyperlinkOptions", 15758);
  auto* ol = new QGridLayout(gbHyperlinkOptions);
  chHyperlinkFilter = Named<QCheckBox>(gbHyperlinkOptions, "chHyperlinkFilter", 15760);
  btHyperlinkFilterFormula =
      Named<QToolButton>(gbHyperlinkOptions, "btHyperlinkFilterFormula", 15761);
  chHyperlinkSubtitle = Named<QCheckBox>(gbHyperlinkOptions, "chHyperlinkSubtitle", 15762);
  btHyperlinkSubtitleFormula =
      Named<QToolButton>(gbHyperlinkOptions, "btHyperlinkSubtitleFormula", 15763);
  ol->addWidget(chHyperlinkFilter, 0, 0);
  ol->addWidget(btHyperlinkFilterFormula, 0, 1);
  ol->addWidget(chHyperlinkSubtitle, 1, 0);
  ol->addWidget(btHyperlinkSubtitleFormula, 1, 1);
  ll->addWidget(gbHyperlinkOptions, 3, 1, 2, 2);
  // The check boxes only enable or disable the formula buttons beside them; the filter and
  // subtitle themselves are written by the editor.
  for (QCheckBox* c : {chHyperlinkFilter, chHyperlinkSubtitle})
    connect(c, &QCheckBox::clicked, this, [this] { UpdateHyperlinkVisibility(); });
  // The number tells fields_ which formula to edit: 0 for the link itself, 1 for the filter and 2
  // for the subtitle.
  const std::pair<QToolButton*, int> formulas[] = {
      {btHyperlinkFormula, 0}, {btHyperlinkFilterFormula, 1}, {btHyperlinkSubtitleFormula, 2}};
  for (const auto& [button, which] : formulas)
    connect(button, &QToolButton::clicked, this, [this, w = which] {
      Handle([&] { fields_.EditLinkFormula(w, Dialogs.EditFormula); });
    });
  layout->addWidget(link, 1);
  connect(eHyperlink, &QLineEdit::textEdited, this, [this](const QString& text) {
    Handle([&] { fields_.SetHyperlinkText(text.toStdString()); });
  });
}

// Works out from the radio buttons and check boxes alone which controls apply, without reading the
// field. It can therefore run after a click as well as at the end of FillField.
void TPropertyPages::UpdateHyperlinkVisibility() {
  const bool linked = rbInteractiveYes->isChecked() || rbInteractiveOnCondition->isChecked();
  gbFieldHyperlink->setVisible(linked);
  btHyperlinkCondition->setVisible(rbInteractiveOnCondition->isChecked());
  // If no kind is checked, the first one is assumed.
  int kind = 0;
  for (std::size_t i = 0; i < rbHyperlinkKind.size(); ++i)
    if (rbHyperlinkKind[i]->isChecked()) kind = int(i);
  const bool fixed = rbHyperlinkConst->isChecked();
  // Exactly one of three ways of giving the link is shown: the text box for a fixed link, the list
  // for a fixed view, or the formula button. The browse button joins the text box for the kinds
  // that name a file.
  eHyperlink->setVisible(fixed && kind != lkView);
  btHyperlinkBrowse->setVisible(fixed && (kind == lkReport || kind == lkProgram || kind == lkFile));
  cbHyperlinkView->setVisible(fixed && kind == lkView);
  btHyperlinkFormula->setVisible(!fixed);
  eHyperlink->setToolTip(kind == lkInternet ? QString::fromStdString(LangStr(std::uint16_t(15755)))
                         : kind == lkReport ? QString::fromStdString(LangStr(std::uint16_t(15753)))
                                            : QString());
  // Filter and subtitle apply to a linked report only, whether the report is fixed or given by a
  // formula.
  gbHyperlinkOptions->setVisible(linked && kind == lkReport);
  btHyperlinkFilterFormula->setEnabled(chHyperlinkFilter->isChecked());
  btHyperlinkSubtitleFormula->setEnabled(chHyperlinkSubtitle->isChecked());
}

// ----- Filling ----------------------------------------------------------------------

void TPropertyPages::Fill() {
  const design::TDesignSelection& selection = view_.Selection();
  const TReportField* field = selection.AnchorField();
  // Several fields may be selected, with one of them as the anchor. Position, box and content
  // pages then show the anchor's values, while name, source and hyperlink need a single field.
  const bool one = selection.Kind() == design::skField;
  const bool document = selection.Kind() == design::skDocument,
             block = selection.Kind() == design::skBlock;
  const bool translating = view_.InTranslationMode();
  // In translation mode only the pages that hold texts stay: the document's general, group and
  // resource pages, the block's general page, and the field's general and content pages. Layout,
  // printer, bounds, box and hyperlink pages are hidden.
  setTabVisible(indexOf(tabDocGeneral), document);
  setTabVisible(indexOf(tabDocLayout), document && !translating);
  setTabVisible(indexOf(tabDocGroups), document);
  setTabVisible(indexOf(tabDocResources), document);
  setTabVisible(indexOf(tabDocPrinter), document && !translating);
  setTabVisible(indexOf(tabBlockGeneral), block);
  setTabVisible(indexOf(tabBlockBounds), block && !translating);
  setTabVisible(indexOf(tabBlockBox), block && !translating);
  setTabVisible(indexOf(tabBlockInside), block && !translating);
  setTabVisible(indexOf(tabFieldBox), field != nullptr && !translating);
  setTabVisible(indexOf(tabFieldBounds), field != nullptr && !translating);
  setTabVisible(indexOf(tabFieldGeneral), one);
  setTabVisible(indexOf(tabFieldInside), field != nullptr);
  setTabVisible(indexOf(tabFieldHyperlink), one && !view_.InTranslationMode());
  // The blocks of the visual model, and their fields, are shown only.
  const TReportBlock* shownBlock =
      block ? selection.SelectedBlock() : (field ? &field->Block() : nullptr);
  const bool modelBlock = shownBlock && shownBlock->BelongsToModel();
  for (QWidget* page :
       {tabBlockGeneral, tabBlockBounds, tabBlockBox, tabBlockInside, tabFieldGeneral,
        tabFieldBounds, tabFieldBox, tabFieldInside, tabFieldHyperlink})
    page->setEnabled(!modelBlock);
  // From here on the signals of the controls are dropped by Handle. The flag has to come down on
  // each way out, also when filling throws, or the notebook would ignore the user from then on.
  filling_ = true;
  try {
    if (document) FillDocument();
    if (document) tabDocResources->BuildResourceTree();
    // Asking the print system is left until the page is really looked at. If it is not the open
    // tab, the slot connected in the constructor fills it later.
    if (document && currentWidget() == tabDocPrinter) FillPrinter();
    if (block) {
      FillBlock(*selection.SelectedBlock());
      FillBlockBounds(*selection.SelectedBlock());
      FillBlockInside(*selection.SelectedBlock());
      // The 2 is the number of gradients for a block, as BoxGradients gives it; a field passes 3
      // below. A mismatch would make the entries of the style list mean something else.
      FillBorderAndBrush(tabBlockBox->findChild<QScrollArea*>()->widget(),
                         *selection.SelectedBlock(), 2);
    }
    if (field) {
      // FillField comes first among these because it sets the calculation and display controls;
      // FillSource and the others then add their own parts.
      FillField(*field);
      FillSource(*field);
      FillFieldBounds(*field);
      FillFieldVisibility(*field);
      FillFieldModel(*field);
      FillBorderAndBrush(tabFieldBox->findChild<QScrollArea*>()->widget(), *field, 3);
    }
  } catch (...) {
    filling_ = false;
    throw;
  }
  filling_ = false;
}

void TPropertyPages::FillDocument() {
  // The resource and printer pages are not filled here; Fill handles them separately.
  FillDocGeneral();
  FillDocLayout();
  FillGroups();
}

// Shows titles, language, model, unit, retouching rights, default margins and running options. It
// is called with filling_ set, without which many of these lines would be taken for edits.
void TPropertyPages::FillDocGeneral() {
  TDeviceReport& report = view_.Report();
  const TDocument& document = report.Document();
  const TQuillory& component = report.Device().Report();
  const bool translating = view_.InTranslationMode();
  meDocTitle->setText(QString::fromStdString(document.Title.GetValue()));
  meDocSubTitle->setText(QString::fromStdString(document.SubTitle.GetValue()));
  cbDocReportLanguage->clear();
  for (const std::string& code : component.Languages.Codes)
    cbDocReportLanguage->addItem(QString::fromStdString(StandardLanguageDescription(code, false)),
                                 QString::fromStdString(code));
  // A report language missing from the list gives -1, and the first entry is shown instead.
  cbDocReportLanguage->setCurrentIndex(std::max(
      0, cbDocReportLanguage->findData(QString::fromStdString(component.ReportLanguage()))));
  cbDocReportLanguage->setEnabled(!translating);
  cbDocModelName->clear();
  cbDocModelName->addItem(QString::fromStdString(LangStr(Msg::NoneItem)));
  for (const std::string& name : ModelNames())
    cbDocModelName->addItem(QString::fromStdString(name));
  // The stored name may carry a folder and an extension, while the list holds bare names:
  // "dir/Plain.ext" is reduced to "Plain". Both kinds of slash are accepted.
  std::string model = report.Settings().ModelName;
  if (const auto slash = model.find_last_of("/\\"); slash != std::string::npos)
    model.erase(0, slash + 1);
  if (const auto dot = model.rfind('.'); dot != std::string::npos) model.erase(dot);
  // A model that is not among the names found is added at the end and selected, so the page still
  // shows what the report refers to.
  const int modelIndex =
      model.empty() ? 0 : cbDocModelName->findText(QString::fromStdString(model));
  if (modelIndex < 0) cbDocModelName->addItem(QString::fromStdString(model));
  cbDocModelName->setCurrentIndex(modelIndex < 0 ? cbDocModelName->count() - 1 : modelIndex);
  cbDocModelName->setVisible(!translating);
  rbDocUnitCm->setChecked(document.LengthUnit() == utCm);
  rbDocUnitInch->setChecked(document.LengthUnit() == utInch);
  for (std::size_t i = 0; i < rbDocRetouchRight.size(); ++i)
    rbDocRetouchRight[i]->setChecked(document.Retouches == TRetouchRight(i));
  eDocFieldLeftMargin->setValue(
      double(document.Device()->PXToX(document.PDefaultFieldLeftMargin())));
  eDocFieldTopMargin->setValue(double(document.Device()->PYToY(document.PDefaultFieldTopMargin())));
  const TDocumentSettings& settings = report.Settings();
  // Inheriting fixed blocks needs a model to inherit from. Without one the option is shown as off
  // and disabled, even if the setting is on.
  const bool inherit = settings.ModelFixedBlocks && !model.empty();
  chDocWantModelFixedBlocks->setEnabled(!model.empty());
  chDocWantModelFixedBlocks->setChecked(inherit);
  lbAcceptedModelFixedBlocks->setVisible(inherit);
  tabDocGeneral->findChild<QLabel*>("laAcceptedModelFixedBlocks")->setVisible(inherit);
  const std::vector<std::string>& refused = report.NonInheritedFixedBlocks();
  for (int i = 0; i < lbAcceptedModelFixedBlocks->count(); ++i) {
    QListWidgetItem* item = lbAcceptedModelFixedBlocks->item(i);
    // The stored names are compared without regard to case, while the list writes them in its own
    // spelling.
    const bool off = std::any_of(refused.begin(), refused.end(), [&](const std::string& n) {
      return nocase::Equal(n, item->text().toStdString());
    });
    item->setCheckState(off ? Qt::Unchecked : Qt::Checked);
  }
  chDocRepeatGroupHeaders->setChecked(document.RepeatGroupHeaders);
  chDocEnableNumberOfPagesInPreview->setChecked(settings.NumberOfPagesInPreview);
  chDocShareModel->setChecked(settings.ShareModel);
  chDocShareFixedBlocks->setChecked(settings.ShareFixedBlocks);
}

void TPropertyPages::FillDocLayout() {
  const TDocument& document = view_.Report().Document();
  // Searches by the paper's number, as the custom paper's number is not its position.
  cbDocPaperSize->setCurrentIndex(cbDocPaperSize->findData(document.PaperSize()));
  const bool custom = document.PaperSize() == kCustomPaper;
  const std::pair<QDoubleSpinBox*, long double> sizes[] = {
      {eDocPaperWidth, document.GetPaperWidth()}, {eDocPaperHeight, document.GetPaperHeight()}};
  for (const auto& [edit, value] : sizes) {
    edit->setValue(double(value));
    // The measurements of a standard paper are shown but cannot be typed; only the custom paper
    // opens the boxes.
    edit->setEnabled(custom);
  }
  // The boxes now show the document's values, so nothing typed is waiting to be applied when one
  // of them is left.
  paperTyped_ = false;
  const bool slices = document_.SlicesAllowed();
  eDocPaperSliceCount->setEnabled(slices);
  // Where slices are not allowed the box shows 1 and is disabled, whatever the document holds.
  eDocPaperSliceCount->setValue(slices ? document.PaperSliceCount() : 1);
  rbDocPortrait->setChecked(document.Orientation() == poPortrait);
  rbDocLandscape->setChecked(document.Orientation() != poPortrait);
  const std::int32_t margins[] = {document.PLeftMargin, document.PTopMargin, document.PRightMargin,
                                  document.PBottomMargin};
  for (std::size_t side = 0; side < eDocMargins.size(); ++side) {
    // The sides run left, top, right, bottom, so the odd ones are vertical and use the vertical
    // scale.
    eDocMargins[side]->setValue(double(side % 2 ? document.Device()->PYToY(margins[side])
                                                : document.Device()->PXToX(margins[side])));
  }
  chDocCheckMargins->setChecked(document.CheckMargins);
  // The sample keeps the page's proportions, centred in its panel.
  const design::TSampleSize size =
      design::LayoutSampleSize(document.Device()->PXToX(document.GetPWidth()),
                               document.Device()->PYToY(document.GetPHeight()));
  const QWidget* panel = pbDocLayoutSample->parentWidget();
  // The box is centred by the size of the page drawing: in a panel 200 wide, a drawing 140 wide
  // starts at (200 - 140) / 2 = 30. The 4 extra pixels are the ones the sample's source takes off
  // again.
  pbDocLayoutSample->setGeometry(design::RoundHalfEven((panel->width() - size.Width) / 2.0L),
                                 design::RoundHalfEven((panel->height() - size.Height) / 2.0L),
                                 size.Width + 4, size.Height + 4);
  pbDocLayoutSample->update();
}

// Rebuilds the table of group levels, selects the current one and enables the buttons accordingly.
// It is also called straight from a click in the table, not only from Fill.
void TPropertyPages::FillGroups() {
  const TDeviceReport& report = view_.Report();
  const TDocument& document = report.Document();
  const int levels = design::ReportGroupLevels(report);
  const std::vector<TReportField*>& keys = const_cast<TDeviceReport&>(report).GroupKeyFields();
  // One row is kept even without levels, so that there is a row to select; it stays empty.
  grGroupFields->setRowCount(std::max(levels, 1));
  grGroupFields->clearContents();
  for (int level = 1; level <= levels; ++level) {
    // The key fields are indexed by level, so entry 0 is not used here. A level beyond the end of
    // the list counts as not assigned.
    const TReportField* key = level < int(keys.size()) ? keys[std::size_t(level)] : nullptr;
    const std::string header = "GroupHeader" + std::to_string(level);
    const std::string footer = "GroupFooter" + std::to_string(level);
    // The four cells are the level, its criterion as block and field name, and the names of the
    // header and footer blocks. The last two are empty where the report has no such block.
    const std::string cells[] = {
        level == 1   ? LangStr(Msg::FirstGroupLevelText)
        : level == 2 ? LangStr(Msg::SecondGroupLevelText)
                     : std::to_string(level),
        key ? key->Block().Name() + "." + key->Name() : LangStr(Msg::NotAssignedText),
        report.FindBlock(header) ? header : std::string(),
        report.FindBlock(footer) ? footer : std::string()};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      if (c == 1) {
        // Tells the click slot whether the level has a criterion, without having to compare the
        // translated text.
        item->setData(Qt::UserRole, key != nullptr);
        // An unassigned criterion stands out.
        QFont font = item->font();
        font.setBold(!key);
        item->setFont(font);
      }
      grGroupFields->setItem(level - 1, c, item);
    }
  }
  // Keeps the current level within those that exist after a deletion: with 2 levels left, 3
  // becomes 2. With none it is 1, the empty row.
  groupRow_ = std::clamp(groupRow_, 1, std::max(1, levels));
  grGroupFields->selectRow(groupRow_ - 1);
  const bool any = levels > 0;
  const bool limited = document.MaxGroupLength > 0;
  // A maximum length of 0 means no limit, and the number box is then hidden.
  chDocGroupsWantMaxLength->setChecked(limited);
  laGroupMaxLines->setVisible(limited);
  eGroupMaxLines->setVisible(limited);
  eGroupMaxLines->setValue(document.MaxGroupLength);
  eGroupMaxLines->setEnabled(any);
  btGroupDel->setEnabled(any);
  // With 3 levels and the third selected, it can move up but not down. Without any levels both are
  // disabled.
  btGroupUp->setEnabled(any && groupRow_ > 1);
  btGroupDown->setEnabled(any && groupRow_ < levels);
}

// The report keeps its printer's name while that printer is not installed:
// the page only shows the current printer until the user chooses.
void TPropertyPages::FillPrinter() {
  int defaultIndex = -1;
  const std::vector<std::string> installed = InstalledPrinters(defaultIndex);
  const std::string& name = view_.Report().Document().Host().Settings().PrinterName;
  // Works out from the stored name, the installed printers and the default one what the page
  // shows: whether a printer is fixed, which entry stands in the list and whether the named one is
  // missing.
  const design::TPrinterPage page = design::PrinterPageOf(name, installed, defaultIndex);
  cbDocPrinterName->clear();
  for (const std::string& printer : installed)
    cbDocPrinterName->addItem(QString::fromStdString(printer));
  cbDocPrinterName->setCurrentIndex(page.ListIndex);
  rbDocPrinterCurrent->setChecked(!page.Fixed);
  rbDocPrinterFixed->setChecked(page.Fixed);
  rbDocPrinterFixed->setEnabled(!installed.empty());
  cbDocPrinterName->setVisible(page.Fixed);
  const TDocument& document = view_.Report().Document();
  for (std::size_t i = 0; i < rbDocBrisk.size(); ++i)
    rbDocBrisk[i]->setChecked(document.BriskPrinterStatus() == TBriskPrinterStatus(i));
  for (std::size_t i = 0; i < rbDocColorMode.size(); ++i)
    rbDocColorMode[i]->setChecked(document.ColorMode() == TColorMode(i));
  for (std::size_t i = 0; i < rbDocDuplex.size(); ++i)
    rbDocDuplex[i]->setChecked(document.Duplex == int(i));
  // A stored bin outside the list is brought to its nearest end, so that an entry is chosen in any
  // case.
  cbDocPaperBin->setCurrentIndex(std::clamp(document.Bin, 0, cbDocPaperBin->count() - 1));
  cbDocFirstPagePaperBin->setCurrentIndex(
      std::clamp(document.FirstPageBin, 0, cbDocFirstPagePaperBin->count() - 1));
  // The first page has a bin of its own only if the other pages have one chosen; at 0 the list is
  // disabled.
  cbDocFirstPagePaperBin->setEnabled(document.Bin != 0);
  // The margins the page's printer cannot print on, in the document unit.
  const std::string shown = page.ListIndex >= 0 ? installed[std::size_t(page.ListIndex)] : "";
  // With no printer to show, the margins are zero and the print system is not asked.
  const std::array<std::int32_t, 4> npm =
      shown.empty() ? std::array<std::int32_t, 4>{} : PrinterMargins(shown);
  const std::size_t order[] = {1, 0, 2, 3};  // top, left, right, bottom of left, top, ...
  for (std::size_t i = 0; i < laDocNPM.size(); ++i) {
    // The margin comes in thousandths of a centimetre: 500 is 0.5 cm, which is then converted to
    // the document's unit. The order array picks the margin that belongs to this label.
    const long double value = document.CmToUnit(npm[order[i]] / 1000.0L);
    laDocNPM[i]->setText(QString::fromStdString(
        FormatFloat(document.UnitFormat(), value, TFormatSettings::French())));
    // A margin that is more than a rounding trace is shown in red, as nothing can be printed
    // there.
    laDocNPM[i]->setStyleSheet(value > 0.0001L ? "color: red" : "color: black");
  }
  // The page is refilled often, so the message about a missing printer is given once for a name
  // and comes again only after another name has been reported.
  if (page.Missing && name != warnedPrinter_) {
    warnedPrinter_ = name;
    MsgError(Msg::PrinterNotAvailable, name);
  }
}

// Fills the position page and also the block's own part of the box page: visibility, visual model,
// continuity and gradient margins. Border and background are left to FillBorderAndBrush.
void TPropertyPages::FillBlockBounds(const TReportBlock& block) {
  // The visibility radios show a constant formula; a condition checks the
  // third and shows its button.
  const bool condition = block.VisibleFormula != "1" && block.VisibleFormula != "0";
  rbBlockVisible->setChecked(block.VisibleFormula == "1");
  rbBlockInvisible->setChecked(block.VisibleFormula == "0");
  rbBlockVisibleOnCondition->setChecked(condition);
  btBlockVisibleCondition->setVisible(condition);
  // A block can follow a visual model only if the report has one; otherwise the whole group is
  // disabled.
  gbBlockModel->setEnabled(view_.Report().Model() != nullptr);
  const bool named = !block.ModelName().empty();
  rbBlockModelNone->setChecked(!named);
  rbBlockModelStatic->setChecked(named);
  pnBlockModelName->setVisible(named);
  cbBlockModelName->setCurrentIndex(
      cbBlockModelName->findText(QString::fromStdString(block.ModelName())));
  chBlockWantContinuity->setChecked(block.GrantsContinuity);
  eColorGradientTopMargin->setValue(double(block.ColorGradientTopMargin));
  eColorGradientBottomMargin->setValue(double(block.ColorGradientBottomMargin));
  const auto* floating = dynamic_cast<const TFloatBlock*>(&block);
  const bool detail = dynamic_cast<const TDetailBlock*>(&block) != nullptr;
  for (std::size_t i = 0; i < rbBlockPosMode.size(); ++i) {
    rbBlockPosMode[i]->setChecked(block.PosMode == TBlockPosMode(i));
    // Free and nested placing, from position 3 on, are open to all blocks. Standard and label need
    // a floating block, and slave needs one that is not a detail block.
    rbBlockPosMode[i]->setEnabled(i >= 3 || (floating && (i < 2 || !detail)));
  }
  const TModelDevice& device = *block.Device();
  eBlockWidth->setValue(double(block.GetWidth()));
  eBlockHeight->setValue(double(block.GetHeight()));
  // A fixed block of maximum width takes the width it is given, so its box is disabled, while a
  // floating one can still be typed.
  eBlockWidth->setEnabled(floating || !block.WantMaxWidth());
  chBlockWantMaxWidth->setChecked(block.WantMaxWidth());
  chBlockCompactable->setVisible(floating);
  chBlockFitFieldsToBlock->setVisible(floating);
  gbSpacing->setVisible(floating);
  // Shows the option panels by the same rules as BlockPositionChanged, here from the stored
  // position instead of the buttons.
  pnBlockFlow->setVisible(floating && block.PosMode <= bpSlave);
  pnStartLabel->setVisible(detail && block.PosMode == bpLabel);
  pnBlockStream->setVisible(floating && block.PosMode == bpXY);
  pnBlockNest->setVisible(block.PosMode == bpNested);
  // The list is refilled for each block, because fixed and floating blocks offer different modes.
  // The stored mode is then searched by its data.
  FillNestList(cbBlockNestMode, true, floating != nullptr);
  cbBlockNestMode->setCurrentIndex(cbBlockNestMode->findData(int(block.Nest())));
  // The controls below exist for floating blocks only; for others they were hidden above and keep
  // whatever they showed.
  if (floating) {
    chBlockCompactable->setChecked(block.Compactable);
    chBlockFitFieldsToBlock->setChecked(floating->FitFieldsToBlock);
    rbBlockUpstream->setChecked(floating->Upstream());
    rbBlockDownstream->setChecked(!floating->Upstream());
    rbBlockMoveStream->setChecked(floating->MovesCurrent);
    rbBlockKeepStream->setChecked(!floating->MovesCurrent);
    if (const auto* d = dynamic_cast<const TDetailBlock*>(&block)) {
      // A start label of 0 means the top left one, and a number above 0 a label chosen by the
      // user.
      rbStartLabelSelected->setChecked(d->StartLabel() > 0);
      rbStartLabelTopLeft->setChecked(d->StartLabel() == 0);
    }
    // The spacings are stored in pixels, in the order left, top, right and bottom, and are
    // converted with the scale of their direction.
    const long double spacings[] = {
        device.PXToX(floating->LeftSpacing), device.PYToY(floating->TopSpacing),
        device.PXToX(floating->RightSpacing), device.PYToY(floating->BottomSpacing)};
    for (std::size_t i = 0; i < eBlockSpacing.size(); ++i)
      eBlockSpacing[i]->setValue(double(spacings[i]));
  }
}

void TPropertyPages::FillBorderAndBrush(QWidget* page, const TReportElement& element,
                                        int gradients) {
  // The one group moves onto the box page shown.
  if (gbBorderAndBrush->parentWidget() != page) {
    // Adding the group to another layout also changes its parent, and Qt hides a widget whose
    // parent changes, so it has to be shown again.
    page->layout()->addWidget(gbBorderAndBrush);
    gbBorderAndBrush->show();
  }
  const TDocument& document = view_.Report().Document();
  for (QComboBox* list : {cbBorderColor, cbBrushColor}) {
    // The colour names belong to the document and are reloaded at each fill, which needs no
    // blocked signals because the slots listen to the user's choice only.
    list->clear();
    for (const auto& [name, color] : document.Colors()) list->addItem(QString::fromStdString(name));
  }
  // A transparent pen has no visible colour, so the list shows White for it in place of the colour
  // stored.
  const bool clearPen = element.Pen.Style == page::TPenStyle::psClear;
  cbBorderStyle->setCurrentIndex(int(element.Pen.Style));
  cbBorderColor->setCurrentText(
      QString::fromStdString(clearPen ? "White" : document.ColorName(element.Pen.Color)));
  const TReportBorder& border = element.Border();
  // Looks for the largest width and for whether all four agree with side 1. Widths 5, 5, 5, 5 show
  // one box with 5 and the radius; 5, 0, 5, 0 show four boxes.
  int largest = 0;
  bool equal = true;
  for (std::size_t i = 0; i < eBorderWidth.size(); ++i) {
    const int width = border.GetWidths(int(i) + 1);
    eBorderWidth[i]->setValue(width);
    largest = std::max(largest, width);
    equal = equal && width == border.GetWidths(1);
  }
  // Four zero widths agree as well but are no border, so they are not shown as equal borders and
  // the four separate boxes stay visible.
  const bool exists = largest > 0;
  chBordersEqual->setChecked(exists && equal);
  for (QSpinBox* e : eBorderWidth) e->setVisible(!chBordersEqual->isChecked());
  eBorderEqualWidth->setVisible(chBordersEqual->isChecked());
  eBorderRadius->setVisible(chBordersEqual->isChecked());
  eBorderEqualWidth->setValue(largest);
  eBorderRadius->setValue(double(border.GetRadius()));
  eBorderRadius->setToolTip(QString::fromStdString(
      LangStr(document.LengthUnit() == utCm ? Msg::RetouchRadiusCm : Msg::RetouchRadiusInch)));
  findChild<QLabel*>("laBorderSample")->setText("1/10 mm");
  // The style list: "Uni", the gradients, "Transparent", the hatches.
  cbBrushStyle->clear();
  // One plain entry and the gradients come first, then "transparent", then six hatches. For a
  // block that is 0 to 2, 3, and 4 to 9; for a field each later entry stands one further down.
  for (int i = 0; i <= gradients; ++i)
    cbBrushStyle->addItem(
        QString::fromStdString(LangStr(std::uint16_t(Msg::FillStyleFirstText + i))));
  cbBrushStyle->addItem(QString::fromStdString(LangStr(Msg::TransparentText)));
  for (int hatch = 0; hatch < 6; ++hatch) cbBrushStyle->addItem(QString());
  // The hatches have no text, so the delegate draws them. It is given the number of gradients
  // because their positions depend on it.
  cbBrushStyle->setItemDelegate(new TFillStyleDelegate(gradients, cbBrushStyle));
  cbBrushStyle->setCurrentIndex(
      design::EntryOfBrush(element.Brush.Style, element.ColorGradientMode(), gradients));
  const bool clearBrush = element.Brush.Style == page::TBrushStyle::bsClear;
  cbBrushColor->setCurrentText(
      QString::fromStdString(clearBrush ? "White" : document.ColorName(element.Brush.Color)));
}

void TPropertyPages::FillBlock(const TReportBlock& block) {
  // Only user and chart blocks may be renamed or given a description; for the others both boxes
  // are shown disabled. In translation mode the name is locked as well.
  const bool user = block.Kind == bkUser || block.Kind == bkGraphic;
  const bool translating = view_.InTranslationMode();
  eBlockName->setText(QString::fromStdString(block.Name()));
  eBlockName->setEnabled(user && !translating);
  eBlockDescription->setText(QString::fromStdString(block.GetDescription()));
  eBlockDescription->setEnabled(user);
  gbBlockBefore->setVisible(!translating);
  gbBlockAfter->setVisible(!translating);
  FillOccurrence(block);
  // The action belongs to group blocks.
  const auto* group = dynamic_cast<const TGroupBlock*>(&block);
  pnBlockAction->setEnabled(group != nullptr);
  // The action shows as running only when a group block has a formula for it.
  const bool run = group && !group->ActionFormula.empty();
  rbBlockActionRun->setChecked(run);
  rbBlockActionNone->setChecked(!run);
  btBlockActionFormula->setVisible(run);
  // The blocks printed before and after: their mode, the user blocks offered.
  for (int side = 0; side < 2; ++side) {
    // A formula in parentheses has to be computed and is passed without a value; any other text
    // that is not empty is its own value. The mode found is the index of the button.
    const std::string& formula = side ? block.PrintAfterFormula : block.PrintBeforeFormula;
    const bool constant = !formula.empty() && formula.front() != '(';
    const int mode = design::PrintSequenceMode(
        formula, constant ? std::optional<std::string>(formula) : std::nullopt);
    rbBlockPrintSequence[side][mode]->setChecked(true);
    cbPrintSequence[side]->clear();
    const TReportBlockList& blocks = view_.Report().BlockList();
    for (int i = 0; i < blocks.BlockCount(); ++i) {
      const TReportBlock& other = blocks.Blocks(i);
      // The block itself is left out of the list, as in the dialog for sequences.
      if (&other != &block && (other.Kind == bkUser || other.Kind == bkGraphic))
        cbPrintSequence[side]->addItem(QString::fromStdString(other.Name()));
    }
    // In mode 1 the formula text is the name of the block, so it can be looked up directly. In the
    // other modes nothing is chosen.
    cbPrintSequence[side]->setCurrentIndex(
        mode == 1 ? cbPrintSequence[side]->findText(QString::fromStdString(formula)) : -1);
    ShowPrintSequenceMode(side);
  }
  // The page feed of floating blocks, but labels and the page skip block.
  const auto* floating = dynamic_cast<const TFloatBlock*>(&block);
  pnPageFeed->setEnabled(floating && block.PosMode != bpLabel && block.Kind != bkPageSkip);
  // A block that does not float has no page feed of its own and is shown as automatic, with the
  // panel disabled.
  const TPageFeedMode feed = floating ? floating->PageFeedMode() : pfAuto;
  rbPageFeed[feed]->setChecked(true);
  // The paper bin and the reset of the page number belong to a feed that is certain to come, so
  // they show for these two modes only. The free space box belongs to the last mode.
  const bool always = feed == pfAlways || feed == pfAfterFirst;
  chPageFeedReset->setVisible(always);
  chPageFeedReset->setChecked(floating && floating->PageFeedReset);
  laBlockPaperBin->setVisible(always);
  cbPageFeedPaperBin->setVisible(always);
  cbPageFeedPaperBin->setCurrentIndex(
      floating ? std::clamp(floating->PaperBin, 0, cbPageFeedPaperBin->count() - 1) : 0);
  ePageFeedFreeSpaceAfter->setVisible(feed == pfOnFreeSpace);
  ePageFeedFreeSpaceAfter->setValue(
      floating ? double(block.Device()->PYToY(floating->FreeSpaceAfter)) : 0);
}

// Fills the general, content and hyperlink pages, except for the source and the description, which
// FillSource handles. Several later steps read buttons set by earlier ones, so their order
// matters.
void TPropertyPages::FillField(const TReportField& field) {
  eFieldName->setText(QString::fromStdString(field.Name()));
  // The value type: not for a break criterion nor a collective field.
  rgDataType->setVisible(!view_.InTranslationMode());
  // A criterion or a collective field is tied to its type. Levels 0 and 255 are the two that mean
  // no criterion.
  rgDataType->setEnabled((field.GroupLevel == 0 || field.GroupLevel == 255) &&
                         !field.GetIsCollective());
  const bool chart = field.Block().Kind == bkGraphic;
  for (std::size_t i = 0; i < rbDataType.size(); ++i) {
    rbDataType[i]->setEnabled(design::DataTypeItemEnabled(int(i), chart));
    rbDataType[i]->setChecked(design::DataTypeItem(field.GetDataType()) == int(i));
  }
  const bool calc = field.SourceKind() == srCalc;
  pnCalc->setVisible(calc);
  if (calc) {
    // The category buttons are set before FillCalc is called, because it reads the category from
    // them.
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
  // Relies on the order of the data types: only those before dtBoolean can be printed as a
  // barcode.
  rbFieldDisplayBarcode->setEnabled(field.GetDataType() < dtBoolean);
  pnFieldDisplayBarcode->setVisible(mode == dmBarcode);
  // The font matters only where the field is drawn as text, so it is hidden for barcodes, custom
  // displays and images.
  gbFieldFont->setVisible(mode == dmStandard && field.GetDataType() != dtImage);
  {
    // Refilled for the field's type; the edit shows the field's format.
    const QSignalBlocker blocker(cbFormat);
    cbFormat->clear();
    for (const std::string& choice :
         design::FormatChoices(view_.Report().Device().Report().Repository,
                               view_.Report().Document(), field.GetDataType()))
      cbFormat->addItem(QString::fromStdString(choice));
  }
  // The signal blocker has ended by now, so this text change does raise its signal; Handle ignores
  // it because Fill has set filling_.
  cbFormat->setEditText(QString::fromStdString(field.Format()));
  const bool image = field.GetDataType() == dtImage, memo = field.GetDataType() == dtMemo;
  pnFieldDisplayStdOptions->setVisible(mode == dmStandard && !image);
  pnFieldDisplayStdImage->setVisible(mode == dmStandard && image);
  pnFieldDisplayCustom->setVisible(mode == dmCustom);
  eFontAngle->setValue(field.FontAngle());
  eFontAngle->setEnabled(!memo);
  chFieldWantDistinctValues->setChecked(field.WantDistinctValues());
  chFieldWantDistinctValues->setVisible(!memo && !image);
  for (QToolButton* b : btVertAlign) b->setEnabled(!memo);
  FillAlignmentButtons();
  // A stored mode beyond the last button is shown as the last one.
  rbFieldImageDisplay[std::min<std::size_t>(field.ImageDisplayMode, 3)]->setChecked(true);
  cbFieldDisplayer->clear();
  for (const std::string& name : view_.Report().Document().DisplayDisplayers(field.GetDataType()))
    cbFieldDisplayer->addItem(QString::fromStdString(name));
  // A displayer the document does not offer for this type is added, so that the field's present
  // choice is still visible.
  if (cbFieldDisplayer->findText(QString::fromStdString(field.DisplayerName())) < 0)
    cbFieldDisplayer->addItem(QString::fromStdString(field.DisplayerName()));
  cbFieldDisplayer->setCurrentText(QString::fromStdString(field.DisplayerName()));
  // The text is set only when it differs: setText moves the cursor to the end, which would disturb
  // someone typing while the pages are refilled.
  if (eFieldCustomFormat->text().toStdString() != field.Format())
    eFieldCustomFormat->setText(QString::fromStdString(field.Format()));
  const TModelDevice& device = *field.Device();
  eFieldLeftMargin->setValue(double(device.PXToX(field.LeftMargin)));
  eFieldTopMargin->setValue(double(device.PYToY(field.TopMargin)));
  // A font that is not installed is added to the list; otherwise the list could not show it.
  if (cbFontName->findText(QString::fromStdString(field.Font.Name)) < 0)
    cbFontName->addItem(QString::fromStdString(field.Font.Name));
  cbFontName->setCurrentText(QString::fromStdString(field.Font.Name));
  // Compared first for the same reason as the custom format, since the size can be typed as well.
  if (cbFontSize->currentText() != QString::number(field.Font.Size))
    cbFontSize->setEditText(QString::number(field.Font.Size));
  cbFontColor->setCurrentText(
      QString::fromStdString(view_.Report().Document().ColorName(field.Font.Color)));
  // The style is a set of bits, so the four buttons are independent of one another.
  btFontBold->setChecked(field.Font.Style & page::fsBold);
  btFontItalic->setChecked(field.Font.Style & page::fsItalic);
  btFontUnderline->setChecked(field.Font.Style & page::fsUnderline);
  btFontStrikeOut->setChecked(field.Font.Style & page::fsStrikeOut);
  // Barcode details are decoded from the format text, which has that form only in this mode.
  if (mode == dmBarcode) FillBarcode(field);
  FillFieldSample(field);

  const design::TInteractivity shown = design::ShownInteractivity(field);
  // Recognising a link from its text makes sense for string fields only.
  rbInteractiveOnProtocol->setEnabled(field.GetDataType() == dtString);
  rbInteractiveOnProtocol->setChecked(shown == design::inOnProtocol);
  rbInteractiveYes->setChecked(shown == design::inYes);
  rbInteractiveOnCondition->setChecked(shown == design::inOnCondition);
  rbInteractiveNo->setChecked(shown == design::inNo);
  eHyperlink->setText(QString::fromStdString(field.Hyperlink));
  cbHyperlinkView->clear();
  cbHyperlinkView->addItem(QString::fromStdString(LangStr(Msg::NoneItem)));
  // The available views are asked for only if the link is a view. In any case the "none" entry
  // stands first.
  if (field.HyperlinkKind == lkView)
    for (const std::string& name : PopUpViewNames(view_.Report().Device(), field))
      cbHyperlinkView->addItem(QString::fromStdString(name));
  // A view that is not in the list gives -1 and is shown as "none".
  cbHyperlinkView->setCurrentIndex(
      std::max(0, cbHyperlinkView->findText(QString::fromStdString(field.Hyperlink))));
  for (std::size_t i = 0; i < rbHyperlinkKind.size(); ++i)
    rbHyperlinkKind[i]->setChecked(field.HyperlinkKind == THyperlinkKind(i));
  // As with visibility, a text starting with '(' is a formula and anything else, the empty text
  // included, is a fixed link.
  const bool constant = field.Hyperlink.empty() || field.Hyperlink.front() != '(';
  rbHyperlinkConst->setChecked(constant);
  rbHyperlinkFormula->setChecked(!constant);
  // These two check marks are refreshed only for a field that links to a report, the one case in
  // which their group is shown.
  if (field.IsInteractive() && field.HyperlinkKind == lkReport) {
    chHyperlinkFilter->setChecked(!field.HyperlinkFilter.empty());
    chHyperlinkSubtitle->setChecked(!field.HyperlinkSubTitle.empty());
  }
  // Comes last, as it reads the buttons and check marks set above.
  UpdateHyperlinkVisibility();
}

// Takes the format text apart into symbology, orientation and flags, and shows them. Options that
// the symbology cannot use are disabled.
void TPropertyPages::FillBarcode(const TReportField& field) {
  const design::TBarcodeFormat format = design::DecodeBarcodeFormat(field.Format());
  cbBarcode->setCurrentIndex(cbBarcode->findData(format.Symbology));
  // In the stored value 1 is descending and 2 ascending, which is not the order of the buttons on
  // the page. BarcodeChanged uses the same numbers.
  rbBarcodeHorizontal->setChecked(format.Orientation == 0);
  rbBarcodeDescending->setChecked(format.Orientation == 1);
  rbBarcodeAscending->setChecked(format.Orientation == 2);
  TBarcodeParams info{};
  // If the library is absent or does not know the symbology, this stays false and the check digit
  // and nominal size options are disabled.
  bool known = false;
  try {
    known = GetBarcodeInfo(format.Symbology, info) >= 0;
  } catch (const std::exception&) {
  }
  // One entry for each check box, in the order of the flags. The printed value is open to all
  // symbologies; both check digit options depend on the same property.
  const std::array<bool, 6> enabled{true,
                                    known && info.CheckDigitAllowed != 0,
                                    known && info.CheckDigitAllowed != 0,
                                    known && info.NominalWidth > 0,
                                    design::BarcodeMarginsAllowed(format.Symbology),
                                    design::BarcodeBearersAllowed(format.Symbology)};
  for (std::size_t i = 0; i < chBarcode.size(); ++i) {
    chBarcode[i]->setEnabled(enabled[i]);
    // A flag that does not apply is shown unchecked even if it is stored, so the next change made
    // here writes it as off. A symbology without check digits, for example, has the second and
    // third box off and disabled.
    chBarcode[i]->setChecked(enabled[i] && format.Flags[i]);
  }
}

// The symbology, orientation and flags form one format text, so a change to any of them writes
// them all again from the controls.
void TPropertyPages::BarcodeChanged() {
  Handle([this] {
    design::TBarcodeFormat format;
    format.Symbology = cbBarcode->currentData().toInt();
    // Horizontal is the remaining case, 0, and so also applies when no button is checked.
    format.Orientation = rbBarcodeDescending->isChecked()  ? 1
                         : rbBarcodeAscending->isChecked() ? 2
                                                           : 0;
    for (std::size_t i = 0; i < chBarcode.size(); ++i) format.Flags[i] = chBarcode[i]->isChecked();
    fields_.SetBarcodeFormat(format);
  });
}

}  // namespace qy
