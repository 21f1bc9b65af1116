/*
 * Builds the page's controls and keeps them in step with the report being designed. Init fills the
 * lists, and Enter then loads the current values through Refresh. Most user actions go through
 * Change, which edits the report and calls Refresh to reload the controls from it; the two texts
 * are written directly as they are typed. The language ticks reach the report only in Validate.
 * The updating_ flag is set while code fills the controls, so that their signals are not taken for
 * user edits.
 */
#include "datatools/gui/assembly_page_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dataengine/engine/data_engine.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"

namespace qy {

namespace {

QString AsmText(int number) { return Q(LangStr(std::uint16_t(number))); }

// Positions are pixels relative to the parent, so a control inside a group box is placed from that
// box's corner.
template <typename W>
W* AsmPlaced(QWidget* parent, const char* name, int text, int x, int y, int w, int h) {
  W* widget = Named<W>(parent, name, text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

void AsmCaption(QWidget* parent, int text, int x, int y, int w) {
  auto* label = new QLabel(AsmText(text), parent);
  label->setGeometry(x, y, w, 18);
}

}  // namespace

// Builds and wires the controls without reading the report: Doc, Builder and Report are called
// only inside the handlers, so the form can be constructed before there is a report to show.
TDlgWizardAssemblyForm::TDlgWizardAssemblyForm(QWidget* parent)
    : TWizardPageForm(Msg::AssemblyPageCaption, 13650, parent) {
  PageNumber = pgAssembly;
  QWidget* main = MainPanel();
  auto* paper = AsmPlaced<QGroupBox>(main, "gbPaperSheet", Msg::PaperSheetGroup, 4, 4, 160, 170);
  AsmCaption(paper, Msg::PaperFormatLabel, 8, 18, 140);
  cbPaperSize = AsmPlaced<QComboBox>(paper, "cbPaperSize", 0, 8, 36, 144, 22);
  AsmCaption(paper, Msg::PaperWidthLabel, 8, 64, 60);
  ePaperWidth = AsmPlaced<TQySpinEdit>(paper, "ePaperWidth", 0, 72, 62, 64, 22);
  AsmCaption(paper, Msg::PaperHeightLabel, 8, 90, 60);
  ePaperHeight = AsmPlaced<TQySpinEdit>(paper, "ePaperHeight", 0, 72, 88, 64, 22);
  // The "0.00" format holds until Init sets the one for the document's unit. The limits and step
  // apply to both sides.
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight}) {
    e->Rules().Formats = Environment().UserFormat;
    e->SetFormat("0.00");
    e->SetMinValue(kMinPaperSide);
    e->SetMaxValue(kMaxPaperSide);
    e->Rules().Step = 0.1L;
  }
  laUnit1 = AsmPlaced<QLabel>(paper, "laUnit1", 0, 138, 64, 20, 18);
  auto* orientation = new QButtonGroup(this);
  rbPortrait = AsmPlaced<QRadioButton>(paper, "rbPortrait", Msg::PortraitButton, 8, 116, 140, 20);
  rbLandscape =
      AsmPlaced<QRadioButton>(paper, "rbLandscape", Msg::LandscapeButton, 8, 138, 140, 20);
  orientation->addButton(rbPortrait);
  orientation->addButton(rbLandscape);
  auto* start = AsmPlaced<QGroupBox>(main, "gbAtStart", Msg::AtStartGroup, 4, 180, 160, 70);
  chCoverPage = AsmPlaced<QCheckBox>(start, "chCoverPage", Msg::CoverPageBox, 8, 20, 148, 20);
  chTOC = AsmPlaced<QCheckBox>(start, "chTOC", Msg::TocBox, 8, 42, 148, 20);
  auto* each = AsmPlaced<QGroupBox>(main, "gbOnReports", Msg::OnEachReportGroup, 4, 256, 160, 70);
  chNewPage = AsmPlaced<QCheckBox>(each, "chNewPage", Msg::AssemblyNewPageBox, 8, 20, 148, 20);
  chFirstPageHeader =
      AsmPlaced<QCheckBox>(each, "chFirstPageHeader", Msg::AssemblyHeaderBox, 8, 42, 148, 20);
  AsmCaption(main, Msg::LanguagesLabel, 172, 4, 160);
  lbLanguages = AsmPlaced<QListWidget>(main, "lbLanguages", 0, 172, 22, 170, 80);
  auto* options = AsmPlaced<QGroupBox>(main, "gbOptions", Msg::DocOptionsGroup, 172, 108, 240, 218);
  AsmCaption(options, Msg::VisualModelLabel, 8, 18, 150);
  cbModelName = AsmPlaced<QComboBox>(options, "cbModelName", 0, 8, 36, 140, 22);
  btShowGallery =
      AsmPlaced<QPushButton>(options, "btShowGallery", Msg::ShowGalleryButton, 152, 35, 82, 24);
  AsmCaption(options, Msg::DocTitleLabel, 8, 64, 150);
  meTitle = AsmPlaced<QPlainTextEdit>(options, "meTitle", 0, 8, 82, 226, 56);
  AsmCaption(options, Msg::DocSubTitleLabel, 8, 142, 150);
  meSubTitle = AsmPlaced<QPlainTextEdit>(options, "meSubTitle", 0, 8, 160, 226, 50);

  // QComboBox emits activated for a user's choice but not for setCurrentIndex, so Refresh does not
  // trigger this. The paper code comes from the item's data, as the index is just a position in
  // the list.
  connect(cbPaperSize, &QComboBox::activated, this, [this](int index) {
    Change([&] { Doc().SetPaperSize(cbPaperSize->itemData(index).toInt()); }, true);
  });
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight})
    e->OnChange = [this](QObject*) {
      // The sides can be edited for a custom sheet only. Refresh sets these editors for standard
      // sizes too, and such a value must not be written back as a custom size.
      if (updating_ || Doc().PaperSize() != kCustomPaper) return;
      const auto width = TypedPaperSide(ePaperWidth->Value());
      const auto height = TypedPaperSide(ePaperHeight->Value());
      // Both sides are assigned together, and nothing is written until each gives a usable value,
      // so a half-typed number leaves the sheet as it was.
      if (width && height)
        Change([&] { Doc().AssignPaperSize(kCustomPaper, *width, *height); }, true);
    };
  connect(rbPortrait, &QRadioButton::clicked, this,
          [this] { Change([&] { Doc().SetOrientation(poPortrait); }, true); });
  connect(rbLandscape, &QRadioButton::clicked, this,
          [this] { Change([&] { Doc().SetOrientation(poLandscape); }, true); });
  const std::pair<QCheckBox*, TAssemblyOption> boxes[] = {{chNewPage, asNewPage},
                                                          {chFirstPageHeader, asReportHeader},
                                                          {chCoverPage, asCover},
                                                          {chTOC, asTOC}};
  // The option is captured by value because the boxes array ends with the constructor while the
  // handlers live on. QCheckBox emits clicked for the user's clicks, not for the setChecked calls
  // in Refresh.
  for (const auto& [box, option] : boxes)
    connect(box, &QCheckBox::clicked, this, [this, option](bool on) {
      Change(
          [&] {
            Builder().AssemblyStyle = ToggleAssemblyOption(Builder().AssemblyStyle, option, on);
          },
          false);
    });
  connect(cbModelName, &QComboBox::activated, this, [this](int index) {
    Change([&] { Report().SetModelName(cbModelName->itemText(index).toStdString()); }, false);
  });
  connect(btShowGallery, &QPushButton::clicked, this, [this] {
    // The gallery is a replaceable function: when it is empty the button does nothing, and when it
    // returns no name the model stays unchanged.
    if (!ShowModelGallery) return;
    if (auto chosen = ShowModelGallery(Report().ModelName()))
      Change([&] { Report().SetModelName(*chosen); }, false);
  });
  // Unlike clicked, textChanged also fires when Refresh calls setPlainText, hence the updating_
  // test. Typing bypasses Change, so the page is not reloaded at every key.
  connect(meTitle, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) SetTypedText(Doc().Title, meTitle->toPlainText().toStdString());
  });
  connect(meSubTitle, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) SetTypedText(Doc().SubTitle, meSubTitle->toPlainText().toStdString());
  });
  TranslateForm(this);
}

// Raises an internal error when the report has no builder, so callers can use the reference
// without a test of their own.
TReportBuilder& TDlgWizardAssemblyForm::Builder() const {
  TReportBuilder* b = Report().GetBuilder();
  if (!b) RaiseError(Msg::InternalError, "TDlgWizardAssemblyForm.Builder");
  return *b;
}

TDocument& TDlgWizardAssemblyForm::Doc() const { return Report().Design().Document(); }

// Refresh runs after the edit so that the controls show what the report now holds, which may
// differ from what was clicked. With redraw false the sheet thumbnail is left alone. Calls made
// while the controls are being filled do nothing.
void TDlgWizardAssemblyForm::Change(const std::function<void()>& change, bool redraw) {
  if (updating_) return;
  Wizard->StopBlinking();
  RunShowingRefusal(change);
  Refresh(redraw);
}

void TDlgWizardAssemblyForm::Init() {
  updating_ = true;
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight}) e->SetFormat(Doc().UnitFormat());
  laUnit1->setText(Q(Wizard->UnitSymbol()));
  cbPaperSize->clear();
  for (const TPaperChoice& p : PaperChoices()) cbPaperSize->addItem(Q(p.name), p.code);
  lbLanguages->clear();
  const std::vector<std::string>& codes = Report().Languages.Codes;
  // The repository's languages come first, then the report's own codes missing from it. Validate
  // rebuilds the report's list from the ticked items, so a code left out here would be lost. With
  // EN and FR in the repository and FR and DE in the report, the list is EN unticked, FR and DE
  // ticked.
  std::vector<std::string> listed;
  if (TRepository* repo = Report().Repository; repo && repo->Root)
    for (int i = 0; i < repo->Root->ReportLanguages->ChildrenCount(); ++i)
      listed.push_back(repo->GetReportLanguages(i)->Name);
  for (const std::string& code : codes)
    if (std::find(listed.begin(), listed.end(), code) == listed.end()) listed.push_back(code);
  for (const std::string& name : listed) {
    auto* item = new QListWidgetItem(Q(name), lbLanguages);
    item->setData(Qt::UserRole, Q(name));
    item->setCheckState(std::find(codes.begin(), codes.end(), name) != codes.end() ? Qt::Checked
                                                                                   : Qt::Unchecked);
  }
  std::vector<std::string> models;
  Environment().GetModelNames(models, "4", true, false);
  cbModelName->clear();
  for (const std::string& m : models) cbModelName->addItem(Q(m));
  updating_ = false;
  TWizardPageForm::Init();
}

void TDlgWizardAssemblyForm::Enter() {
  Wizard->StopBlinking();
  TWizardPageForm::Enter();
  Refresh(true);
}

// Loads the controls from the report. It also writes to it once, through the assembly style below.
void TDlgWizardAssemblyForm::Refresh(bool redraw) {
  updating_ = true;
  TDocument& d = Doc();
  // A size that is not in the list gives index -1 and leaves the combo without a selection.
  cbPaperSize->setCurrentIndex(cbPaperSize->findData(d.PaperSize()));
  const bool custom = d.PaperSize() == kCustomPaper;
  ePaperWidth->setEnabled(custom);
  ePaperHeight->setEnabled(custom);
  ePaperWidth->SetValue(d.GetPaperWidth());
  ePaperHeight->SetValue(d.GetPaperHeight());
  (d.Orientation() == poLandscape ? rbLandscape : rbPortrait)->setChecked(true);
  cbModelName->setCurrentIndex(cbModelName->findText(Q(Report().ModelName())));
  const QString title = d.Title.IsNull() ? QString() : Q(d.Title.GetValue());
  // The text is replaced only when it differs, because setPlainText resets the cursor and the undo
  // history of someone typing.
  if (meTitle->toPlainText() != title) meTitle->setPlainText(title);
  const QString subtitle = Q(d.SubTitle.GetValue());
  if (meSubTitle->toPlainText() != subtitle) meSubTitle->setPlainText(subtitle);
  const int reports = DataEngine() ? int(DataEngine()->AssemblyReports.size()) : 0;
  // The rules take the stored style and the number of assembled reports and give back the state of
  // the four boxes with the style that goes with it. Storing that style keeps the report in
  // agreement with the boxes shown.
  const TAssemblyBoxes b = AssemblyBoxes(Builder().AssemblyStyle, reports);
  Builder().AssemblyStyle = b.style;
  chNewPage->setEnabled(b.newPageEnabled);
  chNewPage->setChecked(b.newPage);
  chFirstPageHeader->setEnabled(b.headerEnabled);
  chFirstPageHeader->setChecked(b.header);
  chCoverPage->setEnabled(b.coverEnabled);
  chCoverPage->setChecked(b.cover);
  chTOC->setEnabled(b.tocEnabled);
  chTOC->setChecked(b.toc);
  updating_ = false;
  // Drawn last, when the controls are loaded and updating_ is released.
  if (redraw) Wizard->ShowSheetThumbnail(true);
}

void TDlgWizardAssemblyForm::Validate(bool reportToTraining) {
  // The ticked names are collected first, then the report's languages are cleared and registered
  // again in list order. With nothing ticked, the report ends with no registered language here and
  // ChooseReportLanguage gets an empty list beside the environment's default.
  std::vector<std::string> checked;
  for (int i = 0; i < lbLanguages->count(); ++i)
    if (lbLanguages->item(i)->checkState() == Qt::Checked)
      checked.push_back(lbLanguages->item(i)->data(Qt::UserRole).toString().toStdString());
  Report().Languages.Clear();
  for (const std::string& code : checked) Doc().RegisterReportLanguage(code);
  Report().SetReportLanguage(ChooseReportLanguage(checked, Environment().DefaultReportLanguage()));
  TWizardPageForm::Validate(reportToTraining);
}

void TDlgWizardAssemblyForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  // Records the position in the paper list, not the paper code; no selection (-1) is written as 0.
  // The third size therefore ends in "=2". Boxes that are not ticked add no line.
  lines.push_back(LangStr(Msg::PaperFormatLabel) + "=" +
                  std::to_string(std::max(0, cbPaperSize->currentIndex())));
  lines.push_back((rbLandscape->isChecked() ? rbLandscape : rbPortrait)->text().toStdString() +
                  "=1");
  lines.push_back(LangStr(Msg::VisualModelLabel) + "=" + Report().ModelName());
  for (const QCheckBox* b : {chNewPage, chFirstPageHeader, chCoverPage, chTOC})
    if (b->isChecked()) lines.push_back(b->text().toStdString() + "=1");
}

}  // namespace qy
