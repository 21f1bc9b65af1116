// The property pages of the design view driven by QTest on real widgets
// over the demo's SalesByRegion report: the custom paper and a typed width,
// the unit question answered no, a group level added, a refused block
// name; on the field pages the barcode display and symbology, bold
// on two fields, a typed font size, the size steps, a refused name, and
// "Non interactif" on a text field holding a web address, saved and run to
// PDF without a link annotation (qpdf --json); the pop-up view list, the
// print sequence dialog, the block's occurrence, feed bin, background image
// and chart pages, and the file browse of memo and image constants. Under Xvfb
// (LUMI_SCREENSHOT_RUN) the pages are kept as screenshots.
#include "designer/gui/property_pages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <variant>

#include "datatools/gui/param_edit_form.h"
#include "designer/block_dialogs.h"
#include "designer/design_commands.h"
#include "designer/gui/block_viewer.h"
#include "designer/gui/design_sample_paint.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/dictionary_pick_form.h"
#include "designer/gui/doc_resources_page.h"
#include "designer/gui/print_sequence_form.h"
#include "designer/tests/design_fixture.h"
#include "env/barcode_image.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/run/data/report_data.h"
#include "report/run/report_device.h"
#include "viewer/gui/format_test_form.h"

namespace qy {
namespace {

using design::CalcModeText;

namespace fs = std::filesystem;

// A click on the indicator of a radio button or a check box (its middle may
// lie past its text, where a click does not count).
void ClickBox(QWidget* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

class PropertyPages : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    // The symbology list asks the suite's barcode library.
    fs::create_symlink(fs::path(LUMI_SUITE_DIR) / "bin" / "qybar.so", suite_ / "bin" / "qybar.so");
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;
    component_ = std::make_unique<TDesignReport>(nullptr);
    LoadDesign(*component_);
    form_ = std::make_unique<TDesignViewerForm>(*component_);
    form_->resize(1200, 900);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->LoadReport();
    pages_ = form_->pcProps;
  }
  void TearDown() override {
    form_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  TReportField& F(const char* block, const char* name) {
    return Field(component_->Design(), block, name);
  }
  void Select(std::initializer_list<TReportField*> fields) {
    std::vector<TReportElement*> list(fields.begin(), fields.end());
    form_->SelectList(list);
  }
  // Saves the design and runs the saved report to a PDF file.
  fs::path SaveAndRun(const std::string& name) {
    EXPECT_TRUE(component_->SaveDesign());
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = demo_.string();
    report.SetReportName("SalesByRegion.qnd");
    report.CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
    report.CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
    report.SetChannel(chPDF);
    report.ChannelParams = {"FileName=" + (folder_ / name).string()};
    report.RunReport();
    return folder_ / name;
  }
  // A visual model "Bandeau": the suite's model with two user blocks, one
  // holding two fields on a blue ground (the first in bold navy serif), one
  // empty; the report takes it.
  void UseModel() {
    const fs::path models = Environment().LocalModelPath();
    fs::create_directories(models);
    fs::copy_file(fs::path(LUMI_SOURCE_DIR) / "support/models/Classic.qnd", models / "Bandeau.qnd");
    std::ofstream(models / "Bandeau.qnd", std::ios::app)
        << "\tBlock=Bandeau, User\n\t\tWidth=18\n\t\tHeight=1\n\t\tBrush=Blue, Solid\n"
        << "\t\tField=Nom, String, Const, \"Nom\"\n\t\t\tWidth=4\n\t\t\tHeight=0.6\n"
        << "\t\t\tFont=DejaVu Serif, 10, Navy, Bold\n"
        << "\t\tField=Ville, String, Const, \"Ville\"\n\t\t\tX=4\n\t\t\tWidth=4\n"
        << "\t\t\tHeight=0.6\n\tBlock=Vide, User\n\t\tWidth=18\n\t\tHeight=1\n";
    component_->Design().LoadModel("Bandeau");
    ASSERT_NE(component_->Design().Model(), nullptr);
    form_->MarkTreeStale();
  }
  int States() const { return component_->UndoCount(); }
  std::string LastState() const { return component_->UndoDescription(0); }
  // Waits for the deferred commit of a typed value.
  bool Recorded(int states) {
    return QTest::qWaitFor([&] { return States() == states; }, 5000);
  }

  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TDesignReport> component_;
  std::unique_ptr<TDesignViewerForm> form_;
  TPropertyPages* pages_ = nullptr;
};

TEST_F(PropertyPages, BarcodeDisplayWritesTheDefaultFormatAndItfOffersBearers) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldInside);
  const int states = States();
  ClickBox(pages_->rbFieldDisplayBarcode);
  EXPECT_EQ(client.Format(), "8;0;1;0;0;0;0;0");
  EXPECT_EQ(client.DisplayMode(), dmBarcode);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::BarcodeDisplayCaption));
  TBarcodeParams code39{};
  GetBarcodeInfo(8, code39);
  EXPECT_EQ(pages_->cbBarcode->currentText().toStdString(), code39.SymbologyName);
  EXPECT_TRUE(pages_->rbBarcodeHorizontal->isChecked());
  EXPECT_TRUE(pages_->chBarcode[design::bfPrintValue]->isChecked());
  EXPECT_FALSE(pages_->chBarcode[design::bfPrintBearers]->isEnabled());
  // ITF-14 (6) enables "Cadre" and the margin marks.
  pages_->cbBarcode->setCurrentIndex(pages_->cbBarcode->findData(6));
  emit pages_->cbBarcode->activated(pages_->cbBarcode->currentIndex());
  EXPECT_EQ(client.Format(), "6;0;1;0;0;0;0;0");
  EXPECT_EQ(States(), states + 2);
  EXPECT_TRUE(pages_->chBarcode[design::bfPrintBearers]->isEnabled());
  EXPECT_TRUE(pages_->chBarcode[design::bfPrintMargins]->isEnabled());
  ClickBox(pages_->chBarcode[design::bfPrintBearers]);
  EXPECT_EQ(client.Format(), "6;0;1;0;0;0;0;1");
  // A picture is never a barcode.
  Select({&F("PageHeader", "Logo")});
  EXPECT_FALSE(pages_->rbFieldDisplayBarcode->isEnabled());
}

TEST_F(PropertyPages, FontButtonsAndTypedSizeRecordOneStateEach) {
  TReportField &client = F("Detail", "Client"), &region = F("Detail", "Region");
  Select({&client, &region});
  pages_->setCurrentWidget(pages_->tabFieldInside);
  int states = States();
  QTest::mouseClick(pages_->btFontBold, Qt::LeftButton);
  EXPECT_TRUE(client.GetFontBold() && region.GetFontBold());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), LangStr(Msg::FontBoldHint));
  // "12" typed: two changes of the model, one state once the typing stops.
  pages_->cbFontSize->lineEdit()->selectAll();
  QTest::keyClicks(pages_->cbFontSize->lineEdit(), "12");
  EXPECT_EQ(client.Font.Size, 12);
  EXPECT_EQ(region.Font.Size, 12);
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), LangStr(Msg::FontSizeCaption));
  ++states;
  // Letters change nothing and leave the view usable.
  pages_->cbFontSize->lineEdit()->selectAll();
  QTest::keyClicks(pages_->cbFontSize->lineEdit(), "ab");
  EXPECT_EQ(client.Font.Size, 12);
  EXPECT_TRUE(form_->Cycle().TokenFree());
  // Minus on 5 points gives 4, then 4.
  Select({&client});
  client.Font.Size = 5;
  for (int expected : {4, 4}) {
    QTest::mouseClick(pages_->btFontSizeMinus, Qt::LeftButton);
    EXPECT_EQ(client.Font.Size, expected);
  }
}

TEST_F(PropertyPages, AForbiddenNameIsRefusedAndTheOldOneShownAgain) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  const int states = States();
  pages_->eFieldName->setFocus();
  pages_->eFieldName->selectAll();
  QTest::keyClicks(pages_->eFieldName, "A.B");
  QTest::keyClick(pages_->eFieldName, Qt::Key_Return);
  EXPECT_EQ(client.Name(), "Client");
  EXPECT_EQ(pages_->eFieldName->text(), "Client");
  EXPECT_EQ(States(), states);
  ASSERT_FALSE(ui_->asked.empty());  // the error was shown
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

// The link annotations (URIs) of the PDF's pages.
std::vector<std::string> LinkUris(const fs::path& pdf) {
  const auto json = testing::RunTool({"qpdf", "--json", pdf.string()}).output;
  std::vector<std::string> uris;
  const std::string key = "\"/URI\": \"";
  for (std::size_t at = json.find(key); at != std::string::npos; at = json.find(key, at + 1)) {
    const std::size_t from = at + key.size();
    uris.push_back(json.substr(from, json.find('"', from) - from));
  }
  return uris;
}

TEST_F(PropertyPages, NonInteractiveTextWithAnAddressKeepsNoLink) {
  TReportField& title = F("PageHeader", "Titre");
  title.SetTranslation("fr", "https://exemple.fr/ventes");
  Select({&title});
  pages_->setCurrentWidget(pages_->tabFieldHyperlink);
  ASSERT_TRUE(pages_->rbInteractiveOnProtocol->isChecked());
  const auto runToPdf = [&](const std::string& name) { return LinkUris(SaveAndRun(name)); };
  // The address links by itself while the field is left as it is.
  const std::vector<std::string> before = runToPdf("auto.pdf");
  ASSERT_FALSE(before.empty());
  EXPECT_NE(before.front().find("https://exemple.fr/ventes"), std::string::npos);
  ClickBox(pages_->rbInteractiveNo);
  EXPECT_EQ(LastState(), LangStr(Msg::NotInteractiveCaption));
  // Shown again from the model: still "Non interactif".
  form_->SelectDocument();
  Select({&title});
  EXPECT_TRUE(pages_->rbInteractiveNo->isChecked());
  EXPECT_FALSE(pages_->gbFieldHyperlink->isVisibleTo(pages_->tabFieldHyperlink));
  EXPECT_TRUE(runToPdf("never.pdf").empty());
}

TEST_F(PropertyPages, CustomPaperEnablesTheSizeAndATypedWidthIsRecordedThenApplied) {
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocLayout);
  EXPECT_FALSE(pages_->eDocPaperWidth->isEnabled());
  int states = States();
  QComboBox* sizes = pages_->cbDocPaperSize;
  sizes->setCurrentIndex(sizes->findData(kCustomPaper));
  emit sizes->activated(sizes->currentIndex());
  EXPECT_TRUE(pages_->eDocPaperWidth->isEnabled());
  EXPECT_TRUE(pages_->eDocPaperHeight->isEnabled());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Format");
  // A width typed: "Largeur" once the typing stops, then "Format" on leaving.
  QLineEdit* width = pages_->eDocPaperWidth->findChild<QLineEdit*>();
  pages_->eDocPaperWidth->setFocus();
  width->selectAll();
  QTest::keyClicks(width, "15");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Largeur");
  pages_->eDocPaperHeight->setFocus();
  EXPECT_EQ(States(), states + 2);
  EXPECT_EQ(LastState(), "Format");
  EXPECT_NEAR(double(component_->Design().Document().GetPaperWidth()), 15.0, 0.05);
  // A4 disables the two fields again.
  sizes->setCurrentIndex(sizes->findData(9));
  emit sizes->activated(sizes->currentIndex());
  EXPECT_FALSE(pages_->eDocPaperWidth->isEnabled());
}

TEST_F(PropertyPages, UnitQuestionAnsweredNoRecordsNothing) {
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGeneral);
  const int states = States();
  ui_->buttons = {IDNO};
  ClickBox(pages_->rbDocUnitInch);
  EXPECT_TRUE(pages_->rbDocUnitCm->isChecked());
  EXPECT_EQ(component_->Design().Document().LengthUnit(), utCm);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, AddingALevelMakesItsBandsInOneState) {
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGroups);
  EXPECT_EQ(pages_->grGroupFields->rowCount(), 1);
  const int states = States();
  QTest::mouseClick(pages_->btGroupAdd, Qt::LeftButton);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Ajouter un niveau de rupture");
  EXPECT_NE(form_->BandNamed("GroupHeader2"), nullptr);
  EXPECT_NE(form_->BandNamed("GroupFooter2"), nullptr);
  EXPECT_EQ(pages_->grGroupFields->rowCount(), 2);
  EXPECT_EQ(pages_->grGroupFields->item(1, 2)->text(), "GroupHeader2");
}

TEST_F(PropertyPages, ABlockNamedWithADotKeepsItsOldName) {
  TReportBlock& note = component_->Design().CreateBlock("Remarque");
  form_->MarkTreeStale();
  form_->LoadReport();
  ASSERT_NE(form_->BandNamed("Remarque"), nullptr);
  form_->BandNamed("Remarque")->Show(true);
  form_->SelectElement(note);
  pages_->setCurrentWidget(pages_->tabBlockGeneral);
  ASSERT_TRUE(pages_->eBlockName->isEnabled());
  const int states = States();
  pages_->eBlockName->setFocus();
  pages_->eBlockName->selectAll();
  QTest::keyClicks(pages_->eBlockName, "A.B");
  QTest::keyClick(pages_->eBlockName, Qt::Key_Return);
  EXPECT_EQ(note.Name(), "Remarque");
  EXPECT_EQ(pages_->eBlockName->text(), "Remarque");
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, AMissingPrinterIsReportedOnceAndKeptWhenSaved) {
  pages_->InstalledPrinters = [](int& defaultIndex) {
    defaultIndex = 1;
    return std::vector<std::string>{"Bureau", "Atelier"};
  };
  component_->Design().Document().Host().Settings().PrinterName = "Absente";
  form_->SelectDocument();
  const std::size_t asked = ui_->asked.size();
  pages_->setCurrentWidget(pages_->tabDocPrinter);
  ASSERT_EQ(ui_->asked.size(), asked + 1);
  EXPECT_NE(ui_->asked.back().text.find("Absente"), std::string::npos);
  EXPECT_TRUE(pages_->rbDocPrinterCurrent->isChecked());
  EXPECT_EQ(pages_->cbDocPrinterName->currentText(), "Atelier");
  // Shown again: no second message.
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGeneral);
  pages_->setCurrentWidget(pages_->tabDocPrinter);
  EXPECT_EQ(ui_->asked.size(), asked + 1);
  ASSERT_TRUE(component_->SaveDesign());
  std::ifstream saved(demo_ / "SalesByRegion.qnd");
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find("Printer=Absente"), std::string::npos);
  // Choosing a printer writes it, one state.
  const int states = States();
  ClickBox(pages_->rbDocPrinterFixed);
  EXPECT_EQ(component_->Design().Document().Host().Settings().PrinterName, "Atelier");
  EXPECT_EQ(States(), states + 1);
}

TEST_F(PropertyPages, TotalCommitsOnlyOnceABaseFieldIsChosen) {
  TReportField& total = F("GroupFooter1", "Total");
  total.BaseField = nullptr;
  Select({&total});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  ASSERT_TRUE(pages_->pnCalc->isVisibleTo(pages_->tabFieldGeneral));
  EXPECT_TRUE(pages_->rbCalcVert->isChecked());
  const int states = States();
  QComboBox* calc = pages_->cbCalcName;
  calc->setCurrentIndex(calc->findText(QString::fromStdString(LangStr(CalcModeText(cmSum)))));
  ASSERT_GE(calc->currentIndex(), 0);
  emit calc->activated(calc->currentIndex());
  EXPECT_EQ(States(), states);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingCalcMode);
  EXPECT_EQ(total.CalcMode(), cmPrecalcSum);
  QComboBox* base = pages_->cbCalcBaseField;
  base->setCurrentIndex(base->findText("Montant"));
  emit base->activated(base->currentIndex());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::CalcModeCaption));
  EXPECT_EQ(total.CalcMode(), cmSum);
  EXPECT_EQ(form_->Cycle().PendingOperation(), 0);
}

// "Calcul par formule": the button opens the editor on the calc formula with
// the field's type expected; a formula typed applies "Mode de calcul", one
// left empty makes the field a constant and leaves the choice pending.
TEST_F(PropertyPages, TheCalcFormulaButtonAppliesOrMakesAConstant) {
  TReportField& total = F("GroupFooter1", "Total");
  Select({&total});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  EXPECT_FALSE(pages_->btCalcFormula->isVisibleTo(pages_->tabFieldGeneral));
  const int states = States();
  ClickBox(pages_->rbCalcHorz);
  ASSERT_TRUE(pages_->btCalcFormula->isVisibleTo(pages_->tabFieldGeneral));
  int asked = -1;
  std::string typed = "(Montant * 2)";
  pages_->Dialogs.EditFormula = [&](std::string& formula, int type) {
    asked = type;
    formula = typed;
    return true;
  };
  QTest::mouseClick(pages_->btCalcFormula, Qt::LeftButton);
  EXPECT_EQ(asked, int(dtFloat));
  EXPECT_EQ(total.CalcMode(), cmFormula);
  EXPECT_EQ(total.Formula, "(Montant * 2)");
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::CalcModeCaption));
  typed.clear();
  QTest::mouseClick(pages_->btCalcFormula, Qt::LeftButton);
  EXPECT_EQ(total.SourceKind(), srConst);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingCalcMode);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

// A count has its level box of its own ("Level"), a calculation over a
// base field another; "Calcul par formule" empties the formula, which is
// typed anew, the choice pending meanwhile.
TEST_F(PropertyPages, TheCountLevelHasItsOwnBoxAndAFormulaIsTypedAnew) {
  TReportField& total = F("GroupFooter1", "Total");
  Select({&total});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  const auto choose = [&](TCalcMode mode) {
    QComboBox* calc = pages_->cbCalcName;
    calc->setCurrentIndex(calc->findText(QString::fromStdString(LangStr(CalcModeText(mode)))));
    ASSERT_GE(calc->currentIndex(), 0);
    emit calc->activated(calc->currentIndex());
  };
  const QWidget* page = pages_->tabFieldGeneral;
  choose(cmCount);
  EXPECT_EQ(total.CalcMode(), cmCount);
  EXPECT_TRUE(pages_->eCountGroupLevel->isVisibleTo(page));
  EXPECT_TRUE(pages_->laCountGroupLevel->isVisibleTo(page));
  EXPECT_FALSE(pages_->eCalcGroupLevel->isVisibleTo(page));
  EXPECT_FALSE(pages_->laCalcBaseField->isVisibleTo(page));  // no base field, nor its label
  EXPECT_EQ(pages_->eCountGroupLevel->text(), "1");          // the footer's level
  pages_->eCountGroupLevel->setFocus();
  pages_->eCountGroupLevel->selectAll();
  QTest::keyClicks(pages_->eCountGroupLevel, "0");
  EXPECT_EQ(total.ResetLevel, 0);
  EXPECT_EQ(pages_->eCalcGroupLevel->text(), "1");  // the other box is not the count's
  choose(cmSum);
  EXPECT_TRUE(pages_->eCalcGroupLevel->isVisibleTo(page));
  EXPECT_TRUE(pages_->laCalcBaseField->isVisibleTo(page));
  EXPECT_FALSE(pages_->eCountGroupLevel->isVisibleTo(page));

  pages_->Dialogs.EditFormula = [](std::string& formula, int) {
    formula = "(Montant * 2)";
    return true;
  };
  ClickBox(pages_->rbCalcHorz);
  QTest::mouseClick(pages_->btCalcFormula, Qt::LeftButton);
  ASSERT_EQ(total.CalcMode(), cmFormula);
  ASSERT_EQ(total.Formula, "(Montant * 2)");
  const int states = States();
  ClickBox(pages_->rbCalcVert);
  ClickBox(pages_->rbCalcHorz);
  EXPECT_EQ(total.Formula, "");
  EXPECT_EQ(States(), states);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingCalcMode);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, EditsMadeOnThePagesShowInTheReportsPdf) {
  const auto fonts = [](const fs::path& pdf) {
    return testing::RunTool({"pdffonts", pdf.string()}).output;
  };
  const fs::path before = SaveAndRun("before.pdf");
  ASSERT_EQ(fonts(before).find("DejaVu Serif"), std::string::npos);
  TReportField& client = F("Detail", "Client");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldInside);
  const int states = States();
  pages_->cbFontName->setCurrentText("DejaVu Serif");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), LangStr(Msg::FontNameCaption));
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  pages_->eFieldName->setFocus();
  pages_->eFieldName->selectAll();
  QTest::keyClicks(pages_->eFieldName, "Acheteur");
  QTest::keyClick(pages_->eFieldName, Qt::Key_Return);
  EXPECT_EQ(client.Name(), "Acheteur");
  const fs::path after = SaveAndRun("after.pdf");
  EXPECT_NE(fonts(after).find("DejaVu Serif"), std::string::npos);
  // The clients' names are still printed, now in that font.
  const std::string text = testing::RunTool({"pdftotext", after.string(), "-"}).output;
  EXPECT_NE(text.find("Bélanger"), std::string::npos);
}

TEST_F(PropertyPages, GroupLevelsMoveAndGoByTheButtons) {
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGroups);
  QTest::mouseClick(pages_->btGroupAdd, Qt::LeftButton);
  TReportField& region = F("Detail", "Region");
  TReportBlock* header1 = component_->Design().FindBlock("GroupHeader1");
  // The new level is current and has no criterion: a click on its cell
  // tells how to assign one.
  EXPECT_TRUE(pages_->btGroupUp->isEnabled());
  EXPECT_FALSE(pages_->btGroupDown->isEnabled());
  const std::size_t asked = ui_->asked.size();
  QTableWidget* grid = pages_->grGroupFields;
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(1, 1)).center());
  EXPECT_EQ(ui_->asked.size(), asked + 1);
  int states = States();
  QTest::mouseClick(pages_->btGroupUp, Qt::LeftButton);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Monter");
  EXPECT_EQ(region.GroupLevel, 2);
  EXPECT_EQ(component_->Design().FindBlock("GroupHeader2"), header1);
  EXPECT_EQ(grid->item(1, 1)->text(), "Detail.Region");
  EXPECT_FALSE(pages_->btGroupUp->isEnabled());  // the row followed its level up
  // Level 1 (the empty one) goes: Region's level comes back up.
  QTest::mouseClick(pages_->btGroupDel, Qt::LeftButton);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(region.GroupLevel, 1);
  EXPECT_EQ(component_->Design().FindBlock("GroupHeader1"), header1);
  EXPECT_EQ(form_->BandNamed("GroupHeader2"), nullptr);
  EXPECT_EQ(grid->rowCount(), 1);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, LineLimitAndMarginsAreOneStateEach) {
  TDocument& document = component_->Design().Document();
  document.MaxGroupLength = 30;
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGroups);
  ASSERT_TRUE(pages_->eGroupMaxLines->isVisibleTo(pages_->tabDocGroups));
  int states = States();
  ClickBox(pages_->chDocGroupsWantMaxLength);
  EXPECT_EQ(document.MaxGroupLength, 0);
  EXPECT_EQ(States(), ++states);
  EXPECT_FALSE(pages_->eGroupMaxLines->isVisibleTo(pages_->tabDocGroups));
  ClickBox(pages_->chDocGroupsWantMaxLength);  // checking alone records nothing
  EXPECT_EQ(States(), states);

  pages_->setCurrentWidget(pages_->tabDocLayout);
  QDoubleSpinBox* left = pages_->eDocMargins[0];
  left->setFocus();
  left->selectAll();
  QTest::keyClicks(left, "2" + left->locale().decimalPoint() + "5");
  QTest::keyClick(left, Qt::Key_Return);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Marge gauche");
  EXPECT_NEAR(double(document.Device()->PXToX(document.PLeftMargin)), 2.5, 0.05);
  // Landscape: the sample lies on its side.
  ClickBox(pages_->rbDocLandscape);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Format");
  EXPECT_EQ(document.Orientation(), poLandscape);
  EXPECT_GT(pages_->pbDocLayoutSample->width(), pages_->pbDocLayoutSample->height());
  EXPECT_EQ(pages_->pbDocLayoutSample->width(), 145 + 4);
}

TEST_F(PropertyPages, TitleAndFlagsOfTheGeneralPage) {
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGeneral);
  int states = States();
  pages_->meDocTitle->setFocus();
  pages_->meDocTitle->selectAll();
  QTest::keyClicks(pages_->meDocTitle, "Ventes");
  EXPECT_EQ(States(), states);  // not at each key
  QTest::keyClick(pages_->meDocTitle, Qt::Key_Return);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Titre du rapport");
  EXPECT_EQ(component_->Design().Document().Title.GetValue(), "Ventes");
  ClickBox(pages_->chDocEnableNumberOfPagesInPreview);
  EXPECT_EQ(States(), ++states);
  EXPECT_TRUE(component_->Design().Settings().NumberOfPagesInPreview);
  ClickBox(pages_->rbDocRetouchRight[1]);
  EXPECT_EQ(component_->Design().Document().Retouches, rtVisual);
  EXPECT_EQ(States(), ++states);
  // No model: nothing to inherit.
  EXPECT_EQ(pages_->cbDocModelName->currentIndex(), 0);
  EXPECT_FALSE(pages_->chDocWantModelFixedBlocks->isEnabled());
  EXPECT_FALSE(pages_->lbAcceptedModelFixedBlocks->isVisibleTo(pages_->tabDocGeneral));
}

TEST_F(PropertyPages, PrinterPageBinsDuplexAndMargins) {
  pages_->InstalledPrinters = [](int& defaultIndex) {
    defaultIndex = 0;
    return std::vector<std::string>{"Bureau"};
  };
  pages_->PrinterMargins = [](const std::string&) {
    return std::array<std::int32_t, 4>{500, 0, 0, 0};  // 5 mm on the left
  };
  TDocument& document = component_->Design().Document();
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocPrinter);
  EXPECT_EQ(pages_->laDocNPM[1]->text(), "0,5");
  EXPECT_EQ(pages_->laDocNPM[0]->text(), "0,0");
  EXPECT_FALSE(pages_->cbDocFirstPagePaperBin->isEnabled());
  int states = States();
  pages_->cbDocPaperBin->setCurrentIndex(2);
  emit pages_->cbDocPaperBin->activated(2);
  EXPECT_EQ(document.Bin, 2);
  EXPECT_EQ(States(), ++states);
  EXPECT_TRUE(pages_->cbDocFirstPagePaperBin->isEnabled());
  EXPECT_EQ(pages_->cbDocFirstPagePaperBin->itemText(0), "(Même bac)");
  ClickBox(pages_->rbDocDuplex[2]);
  EXPECT_EQ(document.Duplex, 2);
  ClickBox(pages_->rbDocColorMode[1]);
  EXPECT_EQ(document.ColorMode(), cmMonochrome);
  EXPECT_EQ(States(), states + 2);
}

TEST_F(PropertyPages, TheConditionButtonOpensTheFormulaEditor) {
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  pages_->setCurrentWidget(pages_->tabFieldHyperlink);
  ClickBox(pages_->rbInteractiveOnCondition);
  ASSERT_TRUE(pages_->btHyperlinkCondition->isVisible());
  // The editor is modal: typed into and confirmed once it shows.
  QTimer::singleShot(0, [] {
    auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    auto* text = editor->findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    text->setPlainText("Montant>100");
    QTest::qWait(50);
    editor->accept();
  });
  const int states = States();
  QTest::mouseClick(pages_->btHyperlinkCondition, Qt::LeftButton);
  EXPECT_EQ(amount.InteractiveFormula, "(Montant>100)");
  EXPECT_EQ(States(), states + 1);
  EXPECT_TRUE(pages_->rbInteractiveOnCondition->isChecked());
}

TEST_F(PropertyPages, BlockPositionAndSizeOnTheBoundsPage) {
  TReportBlock& detail = *component_->Design().FindBlock("Detail");
  form_->SelectElement(detail);
  pages_->setCurrentWidget(pages_->tabBlockBounds);
  const TBlockPosMode mode = detail.PosMode;
  int states = States();
  // "Etiquette" on the detail block waits for the first label's place.
  ClickBox(pages_->rbBlockPosMode[bpLabel]);
  EXPECT_EQ(detail.PosMode, mode);
  EXPECT_EQ(States(), states);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingBlockPosMode);
  EXPECT_TRUE(pages_->pnStartLabel->isVisibleTo(pages_->tabBlockBounds));
  ClickBox(pages_->rbStartLabelSelected);
  EXPECT_EQ(detail.PosMode, bpLabel);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Positionnement..");
  // "Prédéfini" on the detail block: its stream choice comes preset.
  ClickBox(pages_->rbBlockPosMode[bpXY]);
  EXPECT_EQ(detail.PosMode, bpXY);
  EXPECT_EQ(States(), ++states);
  // "Niché" on the page header waits for its nest.
  TReportBlock& header = *component_->Design().FindBlock("PageHeader");
  form_->BandNamed("PageHeader")->Show(true);
  form_->SelectDocument();
  form_->SelectElement(header);
  ASSERT_EQ(form_->Selection().SelectedBlock(), &header);
  pages_->setCurrentWidget(pages_->tabBlockBounds);
  ClickBox(pages_->rbBlockPosMode[bpNested]);
  EXPECT_EQ(States(), states);
  EXPECT_EQ(pages_->cbBlockNestMode->count(), 10);  // the fixed blocks' list
  pages_->cbBlockNestMode->setCurrentIndex(8);
  emit pages_->cbBlockNestMode->activated(8);
  EXPECT_EQ(header.PosMode, bpNested);
  EXPECT_EQ(header.Nest(), TNestMode(11));
  EXPECT_EQ(States(), ++states);
  // A typed height: one state once the typing stops.
  QDoubleSpinBox* height = pages_->eBlockHeight;
  height->setFocus();
  height->selectAll();
  QTest::keyClicks(height, "3");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Largeur :");
  EXPECT_NEAR(double(header.GetHeight()), 3.0, 0.05);
}

TEST_F(PropertyPages, BoxPagesOfABlockAndOfAField) {
  TReportBlock& footer = *component_->Design().FindBlock("GroupFooter1");
  form_->SelectElement(footer);
  pages_->setCurrentWidget(pages_->tabBlockBox);
  int states = States();
  ClickBox(pages_->rbBlockInvisible);
  EXPECT_FALSE(footer.GetVisible());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(pages_->cbBrushStyle->itemText(3), "Transparent");  // two gradients on a block
  TReportField& client = F("Detail", "Client");
  client.Border().SetValues(1, 3, 2, 0, 0);
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldBox);
  ASSERT_TRUE(pages_->chBordersEqual->isVisibleTo(pages_->tabFieldBox));
  EXPECT_EQ(pages_->cbBrushStyle->itemText(4), "Transparent");  // three on a field
  ClickBox(pages_->chBordersEqual);
  for (int side = 1; side <= 4; ++side) EXPECT_EQ(client.Border().GetWidths(side), 3) << side;
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Même épaisseur sur les 4 côtés");
  QTest::mouseClick(pages_->btBorderTemplate[3], Qt::LeftButton);
  EXPECT_EQ(LastState(), "Ellipse ou cercle");
  EXPECT_EQ(States(), ++states);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, AnchorChosenOnThePositionPage) {
  TReportField& client = F("Detail", "Client");
  TReportField& order = F("Detail", "Commande");
  Select({&order});
  pages_->setCurrentWidget(pages_->tabFieldBounds);
  int states = States();
  ClickBox(pages_->rbFieldPosMode[pmAnchored]);
  EXPECT_EQ(States(), states);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingFieldPosMode);
  QComboBox* base = pages_->cbAnchorBaseField;
  base->setCurrentIndex(base->findText("Client"));
  emit base->activated(base->currentIndex());
  EXPECT_EQ(States(), states);
  // The first side aligns the top edges and anchors with length 0.
  ClickBox(pages_->rbAnchorSide[asRight]);
  EXPECT_TRUE(pages_->rbAnchorAlignment[0]->isChecked());
  EXPECT_EQ(pages_->rbAnchorAlignment[0]->text(), "Aligner les bords supérieurs");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(order.PosMode, pmAnchored);
  EXPECT_EQ(order.AnchorBase, &client);
  EXPECT_EQ(order.AnchorLength, 0);
  // Client anchored to Commande would make a circle: 1342, nothing changes.
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldBounds);
  ClickBox(pages_->rbFieldPosMode[pmAnchored]);
  const std::size_t asked = ui_->asked.size();
  base->setCurrentIndex(base->findText("Commande"));
  emit base->activated(base->currentIndex());
  ASSERT_EQ(ui_->asked.size(), asked + 1);
  EXPECT_NE(ui_->asked.back().text.find("circulaire"), std::string::npos);
  EXPECT_NE(client.PosMode, pmAnchored);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(PropertyPages, SourceColumnAndBreakCriterionOnTheGeneralPage) {
  form_->Commands().Hooks.DataColumns = [] {
    return std::vector<design::TDataColumn>{{"Region", dtString, ""}, {"Nom", dtString, ""}};
  };
  TReportField& title = F("GroupFooter1", "TitreTotal");
  Select({&title});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  int states = States();
  ClickBox(pages_->rbSourceData);
  EXPECT_EQ(States(), states);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingDataSource);
  QComboBox* columns = pages_->cbDbField;
  ASSERT_EQ(columns->count(), 2);
  columns->setCurrentIndex(columns->findText("Nom"));
  emit columns->activated(columns->currentIndex());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Colonne associée");
  EXPECT_EQ(title.SourceKind(), srData);
  EXPECT_EQ(title.Name(), "Nom");
  // A second level: Client becomes its criterion.
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGroups);
  QTest::mouseClick(pages_->btGroupAdd, Qt::LeftButton);
  TReportField& client = F("Detail", "Client");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  states = States();
  ClickBox(pages_->chFieldGroupCriterion);
  EXPECT_EQ(client.GroupLevel, 2);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(pages_->chFieldGroupCriterion->text(), "Critère de rupture de liste : niveau 2");
}

// A date column makes the text field a date field; the radio group then
// makes it a memo; the tree and the selection hold the new field each time.
TEST_F(PropertyPages, ValueTypeFollowsTheColumnAndTheRadioGroup) {
  form_->Commands().Hooks.DataColumns = [] {
    return std::vector<design::TDataColumn>{{"Livraison", dtDateTime, ""}};
  };
  Select({&F("GroupFooter1", "TitreTotal")});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  EXPECT_TRUE(pages_->rbDataType[0]->isChecked());
  int states = States();
  ClickBox(pages_->rbSourceData);
  QComboBox* columns = pages_->cbDbField;
  columns->setCurrentIndex(columns->findText("Livraison"));
  emit columns->activated(columns->currentIndex());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Colonne associée");
  TReportField* date = form_->Selection().AnchorField();
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->Name(), "Livraison");
  EXPECT_EQ(date->GetDataType(), dtDateTime);
  EXPECT_NE(form_->NodeOf(date), nullptr);
  EXPECT_TRUE(pages_->rbDataType[2]->isChecked());
  ClickBox(pages_->rbDataType[4]);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Type de la valeur");
  TReportField* memo = form_->Selection().AnchorField();
  EXPECT_EQ(memo->GetDataType(), dtMemo);
  EXPECT_NE(form_->NodeOf(memo), nullptr);
  EXPECT_TRUE(pages_->rbDataType[4]->isChecked());
}

// The block general page: the action and the variable sequence through
// the formula editor, the page feed, each one state under its caption.
TEST_F(PropertyPages, BlockGeneralPageActionSequenceAndPageFeed) {
  pages_->Dialogs.EditFormula = [](std::string& formula, int) {
    formula = "(\"Detail\")";
    return true;
  };
  auto* header = dynamic_cast<TGroupBlock*>(component_->Design().FindBlock("GroupHeader1"));
  ASSERT_NE(header, nullptr);
  form_->SelectElement(*header);
  pages_->setCurrentWidget(pages_->tabBlockGeneral);
  EXPECT_TRUE(pages_->pnBlockAction->isEnabled());
  EXPECT_FALSE(pages_->eBlockDescription->isEnabled());  // not a user block
  EXPECT_FALSE(pages_->btBlockActionFormula->isVisible());
  int states = States();
  ClickBox(pages_->rbBlockActionRun);
  EXPECT_EQ(States(), states);  // the formula is written next
  ASSERT_TRUE(pages_->btBlockActionFormula->isVisible());
  QTest::mouseClick(pages_->btBlockActionFormula, Qt::LeftButton);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Formule...");
  EXPECT_EQ(header->ActionFormula, "(\"Detail\")");
  ClickBox(pages_->rbBlockPrintSequence[1][3]);
  ASSERT_TRUE(pages_->btBlockPrintVar[1]->isVisible());
  QTest::mouseClick(pages_->btBlockPrintVar[1], Qt::LeftButton);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(header->PrintAfterFormula, "(\"Detail\")");
  EXPECT_TRUE(pages_->rbBlockPrintSequence[1][3]->isChecked());  // refilled
  ClickBox(pages_->rbBlockPrintSequence[1][0]);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Néant");
  EXPECT_TRUE(header->PrintAfterFormula.empty());
  ClickBox(pages_->rbPageFeed[pfAlways]);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Saut de page :");
  EXPECT_EQ(header->PageFeedMode(), pfAlways);
  EXPECT_TRUE(pages_->chPageFeedReset->isVisible());
  // A page header has no action.
  form_->ClearSelection();
  form_->SelectElement(*component_->Design().FindBlock("PageHeader"));
  EXPECT_FALSE(pages_->pnBlockAction->isEnabled());
}

// "Vue surgissante" lists the dictionary's views that take the field's
// type; choosing one names it in the link. Without a view of that type the
// choice is refused (12871) and the kind kept.
TEST_F(PropertyPages, PopUpViewListsTheDictionaryViewsOfTheFieldsType) {
  TMetaDatabase* demo = repository_->LoadDatabase("Demo", "TextFile", nullptr);
  ASSERT_NE(demo, nullptr);
  auto* view = new TMetaView("Clients", demo->Views);
  view->LinkType = dtString;
  view->SetSql({"SELECT Id, Nom FROM customers WHERE Nom = :Link"});
  struct Case {
    const char* field;
    bool offered;
  };
  for (const Case& c : {Case{"Client", true}, Case{"Montant", false}}) {
    SCOPED_TRACE(c.field);
    TReportField& field = F("Detail", c.field);
    Select({&field});
    pages_->setCurrentWidget(pages_->tabFieldHyperlink);
    ClickBox(pages_->rbInteractiveYes);
    ui_->asked.clear();
    const int states = States();
    ClickBox(pages_->rbHyperlinkKind[lkView]);
    if (!c.offered) {
      EXPECT_EQ(States(), states);
      EXPECT_NE(field.HyperlinkKind, lkView);
      ASSERT_EQ(ui_->asked.size(), 1u);
      EXPECT_EQ(ui_->asked[0].text.rfind(LangStr(Msg::NoSuitableView), 0), 0u);
      continue;
    }
    EXPECT_EQ(field.HyperlinkKind, lkView);
    ASSERT_TRUE(pages_->cbHyperlinkView->isVisible());
    EXPECT_FALSE(pages_->eHyperlink->isVisible());
    ASSERT_EQ(pages_->cbHyperlinkView->count(), 2);
    pages_->cbHyperlinkView->setCurrentIndex(1);
    emit pages_->cbHyperlinkView->activated(1);
    EXPECT_EQ(States(), states + 2);
    EXPECT_EQ(LastState(), "Vue surgissante choisie");
    EXPECT_EQ(field.Hyperlink, "Clients");
    EXPECT_EQ(pages_->cbHyperlinkView->currentText(), "Clients");  // refilled
    // The dictionary's view is now the report's own copy.
    auto* data = dynamic_cast<TReportData*>(component_->Design().Data);
    ASSERT_NE(data, nullptr);
    TReportView* copied = data->FindLocalView("Clients");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Sql, view->Sql);
  }
}

// The occurrence notebook shows the page of the block's kind and its
// controls write the block; a feed "Systématique" offers the paper bins.
TEST_F(PropertyPages, OccurrencePagesAndThePageFeedBin) {
  TDeviceReport& report = component_->Design();
  auto& colHeader = dynamic_cast<TColHeaderBlock&>(design::CreateChosenBlock(report, "ColHeader"));
  auto& skip = dynamic_cast<TPageSkipBlock&>(design::CreateChosenBlock(report, "PageSkip"));
  form_->RebuildStructure(true);
  auto& header = dynamic_cast<TGroupBlock&>(*report.FindBlock("GroupHeader1"));
  form_->SelectElement(header);
  pages_->setCurrentWidget(pages_->tabBlockGeneral);
  ASSERT_TRUE(pages_->gbBlockOccurrence->isVisible());
  EXPECT_EQ(pages_->nbBlockOccurrence->currentIndex(), design::opStandard);
  EXPECT_EQ(pages_->laBlockOccurrenceStd->text(),
            "Ce bloc s'affiche au début de chaque groupe de niveau 1");
  EXPECT_FALSE(pages_->cbPageFeedPaperBin->isVisible());
  int states = States();
  ClickBox(pages_->rbPageFeed[pfAlways]);
  ASSERT_TRUE(pages_->cbPageFeedPaperBin->isVisible());
  ASSERT_EQ(pages_->cbPageFeedPaperBin->count(), 13);
  pages_->cbPageFeedPaperBin->setCurrentIndex(3);
  emit pages_->cbPageFeedPaperBin->activated(3);
  EXPECT_EQ(header.PaperBin, 3);
  states += 2;
  EXPECT_EQ(States(), states);
  EXPECT_EQ(LastState(), "Nouveau bac alim. :");

  form_->ClearSelection();
  form_->SelectElement(colHeader);
  EXPECT_EQ(pages_->nbBlockOccurrence->currentIndex(), design::opColHeader);
  EXPECT_TRUE(pages_->rbColHeaderStandard->isChecked());
  EXPECT_EQ(pages_->eColHeaderGroupLevel->value(), 1);  // the report's levels
  ClickBox(pages_->rbColHeaderGroupLevel);
  EXPECT_EQ(colHeader.GroupLevel, 1);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Après Début de groupe n°");
  ClickBox(pages_->chColHeaderShowOnlyIfBaseBlockVisible);
  EXPECT_FALSE(colHeader.ShowOnlyIfBaseBlockVisible);
  EXPECT_EQ(States(), ++states);

  form_->ClearSelection();
  form_->SelectElement(skip);
  EXPECT_EQ(pages_->nbBlockOccurrence->currentIndex(), design::opPageSkip);
  EXPECT_TRUE(pages_->rbPageSkipAfterDetailOrUser->isChecked());
  ClickBox(pages_->rbPageSkipAlways);
  EXPECT_FALSE(skip.ShowOnlyAfterDetailOrUser());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Afficher avant tout saut de page");
}

// A report without data: its detail block may loop until a condition.
TEST_F(PropertyPages, DetailWithoutDataLoopsUntilItsStopCondition) {
  std::ofstream(demo_ / "Notes.qnd") << "Corvalen Report\nVersion=4.11\nDOCUMENT\n\tUnit=Cm\n"
                                        "\tPaperSize=A4\nREPORT\n\tBlock=Detail\n\t\tWidth=18\n"
                                        "\t\tHeight=0.45\n\t\tField=Note, String, Const, \"Note\"\n"
                                        "\t\t\tWidth=5\n\t\t\tHeight=0.45\n";
  form_.reset();
  component_ = std::make_unique<TDesignReport>(nullptr);
  component_->Repository = repository_.get();
  component_->ReportDir = demo_.string();
  component_->SetReportName("Notes.qnd");
  component_->LoadDesign();
  component_->InitUndo();
  form_ = std::make_unique<TDesignViewerForm>(*component_);
  form_->resize(1200, 900);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  form_->LoadReport();
  pages_ = form_->pcProps;
  auto& detail = dynamic_cast<TDetailBlock&>(*component_->Design().FindBlock("Detail"));
  form_->SelectElement(detail);
  pages_->setCurrentWidget(pages_->tabBlockGeneral);
  EXPECT_EQ(pages_->nbBlockOccurrence->currentIndex(), design::opDetailWithNoData);
  EXPECT_TRUE(pages_->rbBlockDetailOnce->isChecked());
  EXPECT_FALSE(pages_->btBlockStopCondition->isVisible());
  int states = States();
  ClickBox(pages_->rbBlockDetailAutoLoop);
  EXPECT_TRUE(detail.AutoLoop());
  EXPECT_EQ(States(), ++states);
  ASSERT_TRUE(pages_->btBlockStopCondition->isVisible());
  int type = -1;
  pages_->Dialogs.EditFormula = [&type](std::string& formula, int expected) {
    type = expected;
    formula = "(PageNumber > 1)";
    return true;
  };
  QTest::mouseClick(pages_->btBlockStopCondition, Qt::LeftButton);
  EXPECT_EQ(type, 4);
  EXPECT_EQ(detail.StopFormula, "(PageNumber > 1)");
  EXPECT_EQ(States(), ++states);
}

// A memo or an image constant names a file: "Parcourir..." asks for it
// under the title of its kind and writes it as if typed, one state.
TEST_F(PropertyPages, MemoAndImageConstantsBrowseForTheirFile) {
  struct Case {
    int item;  // of the value type group
    const char* title;
    const char* file;
  };
  Select({&F("GroupFooter1", "TitreTotal")});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  ASSERT_TRUE(pages_->eFieldValue->isVisible());
  EXPECT_FALSE(pages_->btFieldValueBrowse->isVisible());  // a text constant
  for (const Case& c : {Case{4, "Nom du fichier texte", "notes.txt"},
                        Case{5, "Nom du fichier image", "logo.png"}}) {
    SCOPED_TRACE(c.title);
    Select({&F("GroupFooter1", "TitreTotal")});
    pages_->setCurrentWidget(pages_->tabFieldGeneral);
    ClickBox(pages_->rbDataType[c.item]);
    TReportField& field = F("GroupFooter1", "TitreTotal");  // replaced by the type change
    ASSERT_TRUE(pages_->btFieldValueBrowse->isVisible());
    const int states = States();
    ui_->fileBoxes.clear();
    ui_->files = {(demo_ / c.file).string()};
    QTest::mouseClick(pages_->btFieldValueBrowse, Qt::LeftButton);
    ASSERT_EQ(ui_->fileBoxes.size(), 1u);
    EXPECT_EQ(ui_->fileBoxes[0].caption, c.title);
    EXPECT_NE(field.GetAsString().find(c.file), std::string::npos) << field.GetAsString();
    EXPECT_EQ(pages_->eFieldValue->text().toStdString(), field.GetAsString());
    ASSERT_TRUE(Recorded(states + 1));
    EXPECT_EQ(LastState(), c.title);
  }
}

// A link to another report: "Parcourir..." asks for a report file and writes
// its name beside the report, as typed; a file link asks for any file.
TEST_F(PropertyPages, HyperlinkBrowseWritesThePortableName) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldHyperlink);
  ClickBox(pages_->rbInteractiveYes);
  ClickBox(pages_->rbHyperlinkKind[lkInternet]);
  EXPECT_FALSE(pages_->btHyperlinkBrowse->isVisible());
  ClickBox(pages_->rbHyperlinkKind[lkReport]);
  ASSERT_TRUE(pages_->btHyperlinkBrowse->isVisible());
  const int states = States();
  ui_->fileBoxes.clear();
  ui_->files = {(demo_ / "Invoices.qnd").string()};
  QTest::mouseClick(pages_->btHyperlinkBrowse, Qt::LeftButton);
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].caption, "Sélectionnez le rapport à lancer");
  EXPECT_EQ(client.Hyperlink, "Invoices.qnd");
  EXPECT_EQ(pages_->eHyperlink->text(), "Invoices.qnd");
  ASSERT_TRUE(Recorded(states + 1));
  ClickBox(pages_->rbHyperlinkKind[lkFile]);
  const std::string link = client.Hyperlink;
  ui_->fileBoxes.clear();
  ui_->files = {};  // cancelled: nothing changes
  QTest::mouseClick(pages_->btHyperlinkBrowse, Qt::LeftButton);
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].caption, "Sélectionnez le fichier à ouvrir");
  EXPECT_EQ(client.Hyperlink, link);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

// The block's background image: a name whose file does not exist changes
// nothing, a browsed one is taken in one state once typing stops; the
// display mode is one state.
TEST_F(PropertyPages, BlockBackgroundImageAndItsDisplayMode) {
  TReportBlock& header = *component_->Design().FindBlock("GroupHeader1");
  form_->SelectElement(header);
  pages_->setCurrentWidget(pages_->tabBlockInside);
  ASSERT_TRUE(pages_->eBackgroundImageName->isVisible());
  const int states = States();
  QTest::keyClicks(pages_->eBackgroundImageName,
                   QString::fromStdString((demo_ / "nope.png").string()));
  EXPECT_TRUE(header.ImageName.empty());
  ui_->files = {(demo_ / "logo.png").string()};
  QTest::mouseClick(pages_->btBackgroundImageBrowse, Qt::LeftButton);
  ASSERT_EQ(ui_->fileBoxes.size(), 1u);
  EXPECT_EQ(ui_->fileBoxes[0].caption, "Nom du fichier image");
  EXPECT_EQ(header.ImageName, "logo.png");  // portable: beside the report
  EXPECT_EQ(pages_->eBackgroundImageName->text().toStdString(), header.ImageName);
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Fichier image");
  ClickBox(pages_->rbBlockImageDisplay[dsMosaic]);
  EXPECT_EQ(header.ImageDisplayMode, dsMosaic);
  EXPECT_EQ(States(), states + 2);
  EXPECT_EQ(LastState(), "Mode d'affichage");
}

// A chart block's inside page holds its chart settings: the type, the
// levels of a new chart and of a new point, and the options written into
// its parameters, one state each.
TEST_F(PropertyPages, ChartPageWritesTheTypeLevelsAndOptions) {
  auto& chart =
      dynamic_cast<TGraphicBlock&>(design::CreateChosenBlock(component_->Design(), "Graphic1"));
  form_->RebuildStructure(true);
  form_->SelectElement(chart);
  pages_->setCurrentWidget(pages_->tabBlockInside);
  ASSERT_TRUE(pages_->gbGraphic->isVisible());
  EXPECT_FALSE(pages_->gbBlockImage->isVisible());
  EXPECT_EQ(pages_->cbGraphicIncBlock->count(), 2);  // Detail, GroupFooter1
  int states = States();
  QTest::mouseClick(pages_->btGraphicType[grPie], Qt::LeftButton);
  EXPECT_EQ(chart.GraphicType, grPie);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Graphique camembert");
  EXPECT_FALSE(pages_->chGraphicWantAxis->isEnabled());  // no axis on a pie
  ClickBox(pages_->rbGraphic3D);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Options du graphique");
  EXPECT_TRUE(design::ReadChartSettings(chart.ChartParams).ThreeD);
  EXPECT_TRUE(pages_->tbGraphicDepth->isVisible());
  pages_->cbGraphicIncBlock->setCurrentIndex(1);
  emit pages_->cbGraphicIncBlock->activated(1);
  EXPECT_EQ(chart.IncLevel, 1);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Nouveau point à chaque occurrence du bloc");
}

// "Séquence..." opens the print sequence dialog titled with the block's
// name: OK writes the sequence in one state, Cancel writes nothing.
TEST_F(PropertyPages, FixedSequenceButtonOpensTheSequenceDialog) {
  TReportBlock& header = *component_->Design().FindBlock("GroupHeader1");
  form_->SelectElement(header);
  pages_->setCurrentWidget(pages_->tabBlockGeneral);
  ClickBox(pages_->rbBlockPrintSequence[0][2]);
  ASSERT_TRUE(pages_->btBlockPrintFixed[0]->isVisible());
  // Each showing of the dialog: the first panel made a sub-report, then
  // OK or Cancel.
  const auto answer = [&](bool accept) {
    QTimer::singleShot(0, [this, accept] {
      auto* dialog = dynamic_cast<TDlgPrintSequenceForm*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle().toStdString(),
                LangStr(Msg::SequenceBeforeCaption) + " GroupHeader1");
      ASSERT_FALSE(dialog->Items.empty());
      ClickBox(dialog->Items[0]->rbSubReport);
      dialog->Items[0]->eSubReport->setText("Annex.qnd");
      if (accept) dialog->accept();
      else dialog->reject();
    });
    QTest::mouseClick(pages_->btBlockPrintFixed[0], Qt::LeftButton);
  };
  int states = States();
  answer(false);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(header.PrintBeforeFormula.empty());
  answer(true);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Séquence...");
  EXPECT_NE(header.PrintBeforeFormula.find("Annex.qnd"), std::string::npos)
      << header.PrintBeforeFormula;
  EXPECT_TRUE(pages_->rbBlockPrintSequence[0][2]->isChecked());
}

// The description and the constant typed on the general page, and the
// visibility of the box page, each one state.
TEST_F(PropertyPages, DescriptionConstantAndVisibilityOfAField) {
  TReportField& title = F("GroupFooter1", "TitreTotal");
  Select({&title});
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  ASSERT_TRUE(pages_->eFieldValue->isVisible());
  int states = States();
  QTest::keyClicks(pages_->eFieldDescription, "Total");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Intitulé");
  pages_->eFieldValue->selectAll();
  QTest::keyClicks(pages_->eFieldValue, "Cumul");
  ASSERT_TRUE(Recorded(states + 2));
  EXPECT_EQ(LastState(), "Valeur de la constante");
  EXPECT_EQ(title.GetAsString(), "Cumul");
  pages_->setCurrentWidget(pages_->tabFieldBox);
  EXPECT_TRUE(pages_->rbFieldVisible->isChecked());
  EXPECT_FALSE(pages_->btFieldVisibleCondition->isVisible());
  ClickBox(pages_->rbFieldInvisibleAtDesignTime);
  EXPECT_EQ(States(), states + 3);
  EXPECT_TRUE(title.HiddenAtDesignTime());
  ClickBox(pages_->rbFieldVisibleOnCondition);
  EXPECT_EQ(States(), states + 3);  // the condition is written next
  ASSERT_TRUE(pages_->btFieldVisibleCondition->isVisible());
  pages_->Dialogs.EditFormula = [](std::string& formula, int) {
    formula = "(PageNumber > 1)";
    return true;
  };
  QTest::mouseClick(pages_->btFieldVisibleCondition, Qt::LeftButton);
  EXPECT_EQ(States(), states + 4);
  EXPECT_EQ(title.VisibleFormula, "(PageNumber > 1)");
  EXPECT_TRUE(pages_->rbFieldVisibleOnCondition->isChecked());
}

// The printer page over the private CUPS server's capture queues.
TEST_F(PropertyPages, PrinterPageListsTheServersQueues) {
  const auto runFile = [](const char* name) {
    std::ifstream in(fs::path(LUMI_CUPS_RUN_DIR) / name);
    std::string line;
    std::getline(in, line);
    return line;
  };
  if (!std::getenv("LUMI_CUPS_PAGES"))
    GTEST_SKIP() << "runs with the CUPS test server (property_pages_cups)";
  if (!runFile("unavailable").empty()) GTEST_SKIP() << runFile("unavailable");
  const std::string server = runFile("cups.server");
  ASSERT_FALSE(server.empty());
  ::setenv("CUPS_SERVER", server.c_str(), 1);
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocPrinter);
  QStringList queues;
  for (int i = 0; i < pages_->cbDocPrinterName->count(); ++i)
    queues << pages_->cbDocPrinterName->itemText(i);
  EXPECT_TRUE(queues.contains("LumiPdf") && queues.contains("LumiColor"))
      << queues.join(",").toStdString();
  // The capture printers keep 12 points a side: 0.4 cm, in red.
  EXPECT_EQ(pages_->laDocNPM[1]->text(), "0,4");
  EXPECT_NE(pages_->laDocNPM[1]->styleSheet().indexOf("red"), -1);
}

// The inside page's sample: the shown field drawn by the model with its
// format and look; a value typed in the sample box changes the drawing and
// nothing in the report; a barcode shows a value every symbology prints.
TEST_F(PropertyPages, FieldSampleFollowsTheFieldAndItsTypedValue) {
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  pages_->setCurrentWidget(pages_->tabFieldInside);
  const auto drawn = [&] {
    pages_->pbFieldSample->grab();
    std::string texts;
    for (const page::PageRecord& r : pages_->pbFieldSample->Drawn().List.Records)
      if (const auto* t = std::get_if<page::TextRecord>(&r)) texts += t->Text;
    return texts;
  };
  EXPECT_EQ(drawn(), "12345,68");
  // Something is drawn in the box, not only its white ground.
  const QImage image = pages_->pbFieldSample->grab().toImage();
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  EXPECT_GT(dark, 20);
  const int states = States();
  pages_->eFieldSampleValue->selectAll();
  QTest::keyClicks(pages_->eFieldSampleValue, "7");
  EXPECT_EQ(drawn(), "7,00");
  QTest::mouseClick(pages_->btFontBold, Qt::LeftButton);
  drawn();
  const auto& records = pages_->pbFieldSample->Drawn().List.Records;
  ASSERT_TRUE(std::holds_alternative<page::TextRecord>(records.back()));
  EXPECT_GE(std::get<page::TextRecord>(records.back()).Font.Weight, 700);
  EXPECT_EQ(drawn(), "7,00");       // the typed value outlives the change
  EXPECT_EQ(States(), states + 1);  // the bold only
  // A barcode's sample value; a memo's page.
  Select({&F("Detail", "Client")});
  EXPECT_EQ(pages_->eFieldSampleValue->text().toStdString(), LangStr(Msg::SampleStringValue));
  ClickBox(pages_->rbFieldDisplayBarcode);
  EXPECT_EQ(pages_->eFieldSampleValue->text(), "1234567890");
  EXPECT_EQ(form_->SampleField->Text, "1234567890");
  // The bars themselves, as a run draws them, not the value as text.
  pages_->pbFieldSample->grab();
  const auto& bars = pages_->pbFieldSample->Drawn().List.Records;
  EXPECT_TRUE(std::any_of(bars.begin(), bars.end(), [](const page::PageRecord& r) {
    return std::holds_alternative<page::PictureRecord>(r);
  }));
}

// The visual model group of the field box page over a report given a small
// model: its floating blocks with fields are offered with their pictures; each choice is one
// state; the formula starts from the model's name, kept after Cancel.
TEST_F(PropertyPages, FieldModelChosenOnTheBoxPage) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  EXPECT_FALSE(pages_->gbFieldModel->isEnabled());  // no model yet
  UseModel();
  form_->LoadReport(&client);
  pages_->setCurrentWidget(pages_->tabFieldBox);
  ASSERT_TRUE(pages_->gbFieldModel->isEnabled());
  QStringList offered;
  for (int i = 0; i < pages_->cbFieldModelName->count(); ++i) {
    offered << pages_->cbFieldModelName->itemText(i);
    EXPECT_FALSE(pages_->cbFieldModelName->itemIcon(i).isNull());
  }
  EXPECT_EQ(offered, QStringList({"Bandeau"}));  // "Vide" holds no field
  int states = States();
  ClickBox(pages_->rbFieldModelStatic);
  EXPECT_TRUE(pages_->pnFieldModelName->isVisible());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Modèle permanent");
  pages_->cbFieldModelName->setCurrentIndex(0);
  emit pages_->cbFieldModelName->activated(0);
  EXPECT_EQ(client.ModelName(), "Bandeau");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Modèle visuel");
  // The formula editor cancelled: the formula is the model's name quoted.
  ClickBox(pages_->rbFieldModelDynamic);
  EXPECT_EQ(States(), states);
  ASSERT_TRUE(pages_->btFieldModelFormula->isVisible());
  pages_->Dialogs.EditFormula = [](std::string&, int) { return false; };
  QTest::mouseClick(pages_->btFieldModelFormula, Qt::LeftButton);
  EXPECT_EQ(client.ModelFormula, "\"Bandeau\"");
  EXPECT_EQ(States(), ++states);
  EXPECT_TRUE(pages_->rbFieldModelDynamic->isChecked());
  ClickBox(pages_->rbFieldModelNone);
  EXPECT_EQ(client.ModelName(), "");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Néant");
}

// A model chosen for a field gives it at once the look of the model block's
// first field, which the content page shows; a style added there is the
// field's own and stays when the model applies again. The design's run
// prints that look (its copy of the report reads the model too), and the
// saved report names the model and writes only what differs from it.
TEST_F(PropertyPages, AFieldTakesItsModelsLookOnThePagesInTheRunAndInTheFile) {
  UseModel();
  TReportField& client = F("Detail", "Client");
  form_->LoadReport(&client);
  pages_->setCurrentWidget(pages_->tabFieldBox);
  ClickBox(pages_->rbFieldModelStatic);
  pages_->cbFieldModelName->setCurrentIndex(0);
  emit pages_->cbFieldModelName->activated(0);
  ASSERT_EQ(client.ModelName(), "Bandeau");
  EXPECT_EQ(client.Font.Name, "DejaVu Serif");
  EXPECT_TRUE(client.GetFontBold());
  pages_->setCurrentWidget(pages_->tabFieldInside);
  EXPECT_EQ(pages_->cbFontName->currentText(), "DejaVu Serif");
  EXPECT_EQ(pages_->cbFontSize->currentText(), "10");
  EXPECT_TRUE(pages_->btFontBold->isChecked());
  EXPECT_FALSE(pages_->btFontItalic->isChecked());
  QTest::mouseClick(pages_->btFontItalic, Qt::LeftButton);
  ASSERT_TRUE(client.GetFontItalic());
  client.Block().ApplyModel();
  EXPECT_TRUE(client.GetFontItalic());
  EXPECT_TRUE(client.GetFontBold());

  const auto fonts = [](const fs::path& pdf) {
    return testing::RunTool({"pdffonts", pdf.string()}).output;
  };
  component_->CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
  component_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
  component_->SetChannel(chPDF);
  component_->ChannelParams = {"FileName=" + (folder_ / "design.pdf").string()};
  component_->Run();
  const std::string designed = fonts(folder_ / "design.pdf");
  EXPECT_NE(designed.find("DejaVu Serif"), std::string::npos) << designed;
  EXPECT_NE(testing::RunTool({"pdftotext", (folder_ / "design.pdf").string(), "-"})
                .output.find("Bélanger"),
            std::string::npos);

  const fs::path saved = SaveAndRun("saved.pdf");
  EXPECT_NE(fonts(saved).find("DejaVu Serif"), std::string::npos);
  std::ifstream file(demo_ / "SalesByRegion.qnd", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  const std::size_t at = text.find("Field=Client,");
  ASSERT_NE(at, std::string::npos);
  const std::string statements = text.substr(at, text.find("\tField=", at + 1) - at);
  EXPECT_NE(statements.find("\t\t\tModel=Bandeau\r\n"), std::string::npos) << statements;
  EXPECT_NE(statements.find("\t\t\tFontStyle=Bold, Italic\r\n"), std::string::npos) << statements;
  EXPECT_EQ(statements.find("Font="), std::string::npos) << statements;
}

// The content page's display options: angle, values that change and the
// alignments at once, the inner margins once the typing stops, a custom
// displayer and its format, an image's display mode; one state each.
TEST_F(PropertyPages, DisplayOptionsOfTheContentPage) {
  TReportField& client = F("Detail", "Client");
  component_->Design().Document().DefineFormat("Majuscules", dtString, ">");
  Select({&client});
  pages_->setCurrentWidget(pages_->tabFieldInside);
  // The format list offers the document's own text formats by name.
  EXPECT_GE(pages_->cbFormat->findText(":Majuscules"), 0);
  EXPECT_EQ(pages_->cbFormat->currentText().toStdString(), client.Format());
  ASSERT_TRUE(pages_->pnFieldDisplayStdOptions->isVisible());
  EXPECT_FALSE(pages_->pnFieldDisplayStdImage->isVisible());
  EXPECT_FALSE(pages_->pnFieldDisplayCustom->isVisible());
  int states = States();
  pages_->eFontAngle->setValue(45);
  EXPECT_EQ(client.FontAngle(), 45);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Inclinaison");
  ClickBox(pages_->chFieldWantDistinctValues);
  EXPECT_TRUE(client.WantDistinctValues());
  EXPECT_EQ(States(), ++states);
  struct Case {
    QToolButton* button;
    std::function<bool()> done;
    const char* caption;
  };
  const Case cases[] = {
      {pages_->btAlign[1], [&] { return client.Alignment() == faCenter; },
       "Centré horizontalement"},
      {pages_->btAlign[2], [&] { return client.Alignment() == faRight; }, "A droite"},
      {pages_->btVertAlign[2], [&] { return client.VertAlignment() == vaBottom; }, "En bas"}};
  for (const Case& c : cases) {
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_TRUE(c.done()) << c.caption;
    EXPECT_EQ(States(), ++states);
    EXPECT_EQ(LastState(), c.caption);
  }
  EXPECT_TRUE(pages_->btAlign[2]->isChecked());
  EXPECT_FALSE(pages_->btAlign[1]->isChecked());
  // The left inner margin typed in the unit: one state once the typing stops.
  QLineEdit* margin = pages_->eFieldLeftMargin->findChild<QLineEdit*>();
  pages_->eFieldLeftMargin->setFocus();
  margin->selectAll();
  QTest::keyClicks(margin, "0.2");
  ASSERT_TRUE(Recorded(states + 1));
  ++states;
  EXPECT_EQ(LastState(), "A gauche");
  EXPECT_EQ(client.LeftMargin, component_->Design().Device().XToPx(0.2L));
  // A custom displayer: its panel, then its format typed.
  ClickBox(pages_->rbFieldDisplayCustom);
  EXPECT_EQ(client.DisplayMode(), dmCustom);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Spécifique");
  EXPECT_TRUE(pages_->pnFieldDisplayCustom->isVisible());
  EXPECT_FALSE(pages_->pnFieldDisplayStdOptions->isVisible());
  pages_->eFieldCustomFormat->setFocus();
  pages_->eFieldCustomFormat->selectAll();
  QTest::keyClicks(pages_->eFieldCustomFormat, "abc");
  ASSERT_TRUE(Recorded(states + 1));
  ++states;
  EXPECT_EQ(client.Format(), "abc");
  ClickBox(pages_->rbFieldDisplayStandard);
  EXPECT_EQ(client.DisplayMode(), dmStandard);
  EXPECT_EQ(States(), ++states);
  // A picture: its display mode instead of the text options.
  TReportField& logo = F("PageHeader", "Logo");
  Select({&logo});
  ASSERT_TRUE(pages_->pnFieldDisplayStdImage->isVisible());
  EXPECT_FALSE(pages_->pnFieldDisplayStdOptions->isVisible());
  ClickBox(pages_->rbFieldImageDisplay[1]);
  EXPECT_EQ(logo.ImageDisplayMode, dsFullStretch);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Mode d'affichage de l'image");
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

// The block box page's model group: the model's blocks with their pictures;
// each choice one state, kept by name.
TEST_F(PropertyPages, BlockModelChosenOnTheBoxPage) {
  TReportBlock& footer = *component_->Design().FindBlock("GroupFooter1");
  form_->SelectElement(footer);
  EXPECT_FALSE(pages_->gbBlockModel->isEnabled());  // no model yet
  UseModel();
  form_->LoadReport(&footer);
  pages_->setCurrentWidget(pages_->tabBlockBox);
  ASSERT_TRUE(pages_->gbBlockModel->isEnabled());
  ASSERT_EQ(pages_->cbBlockModelName->count(), 1);
  EXPECT_EQ(pages_->cbBlockModelName->itemText(0), "Bandeau");
  EXPECT_FALSE(pages_->cbBlockModelName->itemIcon(0).isNull());
  int states = States();
  ClickBox(pages_->rbBlockModelStatic);
  EXPECT_TRUE(pages_->pnBlockModelName->isVisible());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Modèle permanent");
  pages_->cbBlockModelName->setCurrentIndex(0);
  emit pages_->cbBlockModelName->activated(0);
  EXPECT_EQ(footer.ModelName(), "Bandeau");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Modèle visuel");
  // The block has the model block's ground, its fields the look of the
  // model block's first field.
  EXPECT_EQ(footer.Brush.Color, RGB(0, 0, 255));
  EXPECT_EQ(footer.Brush.Style, page::TBrushStyle::bsSolid);
  const TReportField& total = F("GroupFooter1", "Total");
  EXPECT_EQ(total.ModelName(), "Bandeau");
  EXPECT_EQ(total.Font.Name, "DejaVu Serif");
  EXPECT_TRUE(pages_->rbBlockModelStatic->isChecked());
  ClickBox(pages_->rbBlockModelNone);
  EXPECT_EQ(footer.ModelName(), "");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Néant");
  EXPECT_FALSE(pages_->pnBlockModelName->isVisible());
}

// The chart page's wall colour list: shown with the walls, its colour
// written by name; the sample box draws the block's value fields.
TEST_F(PropertyPages, ChartWallColourAndSample) {
  auto& chart =
      dynamic_cast<TGraphicBlock&>(design::CreateChosenBlock(component_->Design(), "Graphic1"));
  TFieldDeclaration d;
  d.name = "Montant";
  d.dataType = dtFloat;
  d.source = srMirror;
  d.sourceText = "Detail";
  d.secondText = "Montant";
  chart.AddField(component_->Design().CreateField(chart, d));
  chart.UpdateYFieldList();
  form_->MarkTreeStale();
  form_->LoadReport(&chart);
  pages_->setCurrentWidget(pages_->tabBlockInside);
  ASSERT_TRUE(pages_->cbGraphicWallColor->isVisible());
  const int red = pages_->cbGraphicWallColor->findText("Red");
  ASSERT_GE(red, 0);
  pages_->cbGraphicWallColor->setCurrentIndex(red);
  emit pages_->cbGraphicWallColor->activated(red);
  EXPECT_EQ(design::ReadChartSettings(chart.ChartParams).WallColor, "Red");
  EXPECT_EQ(LastState(), "Options du graphique");
  pages_->pbGraphicSample->grab();  // painted also when scrolled away
  const chart::TChart& drawn = pages_->pbGraphicSample->Drawn();
  ASSERT_EQ(drawn.Series.size(), 1u);
  EXPECT_EQ(drawn.Series[0].Points[3].Value, form_->ChartSample[0][3]);
  EXPECT_EQ(drawn.BackColor, component_->Design().Document().ColorByName("Red"));
  ClickBox(pages_->chGraphicWantWalls);
  EXPECT_FALSE(pages_->cbGraphicWallColor->isVisible());
  EXPECT_EQ(design::ReadChartSettings(chart.ChartParams).WallColor, "");
}

// The nest lists: each mode with its picture and its text; a fixed block
// offers ten modes, and a block's lists name the sheet's centre.
TEST_F(PropertyPages, NestListsShowPicturesAndTheirTexts) {
  Select({&F("Detail", "Client")});
  ASSERT_EQ(pages_->cbFieldNestMode->count(), 16);
  EXPECT_EQ(pages_->cbFieldNestMode->itemText(0), "Coin supérieur gauche");
  EXPECT_EQ(pages_->cbFieldNestMode->itemText(15), "Surface du bloc");
  EXPECT_FALSE(pages_->cbFieldNestMode->itemIcon(3).isNull());
  form_->ClearSelection();
  form_->SelectElement(*component_->Design().FindBlock("PageHeader"));
  ASSERT_EQ(pages_->cbBlockNestMode->count(), 10);
  EXPECT_EQ(pages_->cbBlockNestMode->itemText(8), "Centre de la feuille");
  EXPECT_EQ(pages_->cbBlockNestMode->itemData(9).toInt(), int(nsClient));
  form_->ClearSelection();
  form_->SelectElement(*component_->Design().FindBlock("GroupFooter1"));
  ASSERT_EQ(pages_->cbBlockNestMode->count(), 16);
  EXPECT_EQ(pages_->cbBlockNestMode->itemText(15), "Pleine page");
}

// What follows the report rather than the selection is filled again when
// the tree is rebuilt: the unit of the length boxes, the colour lists.
TEST_F(PropertyPages, LengthUnitsAndColourListsFollowTheReport) {
  EXPECT_EQ(pages_->eFieldWidth->suffix(), " cm");
  EXPECT_EQ(pages_->eDocMargins[0]->suffix(), " cm");
  EXPECT_GE(pages_->cbFontColor->findText("Red"), 0);
  component_->Design().Document().SetLengthUnit(utInch);
  form_->MarkTreeStale();
  form_->LoadReport();
  EXPECT_EQ(pages_->eFieldWidth->suffix(), "\"");
  EXPECT_EQ(pages_->eBlockSpacing[3]->suffix(), "\"");
}

// The length boxes show the unit's number format, and each writes its own
// value only: a neighbour shown rounded stays as the report has it.
TEST_F(PropertyPages, LengthBoxesShowTheUnitsDecimalsAndWriteTheirOwnValue) {
  EXPECT_EQ(pages_->eBlockWidth->decimals(), 1);
  EXPECT_EQ(pages_->eFieldX->decimals(), 1);
  EXPECT_EQ(pages_->eDocMargins[2]->decimals(), 1);
  EXPECT_EQ(pages_->ePageFeedFreeSpaceAfter->decimals(), 0);  // whole units only
  auto& footer = dynamic_cast<TFloatBlock&>(*component_->Design().FindBlock("GroupFooter1"));
  footer.SetPHeight(27);  // 0.71 cm, shown 0.7
  footer.LeftSpacing = 13;
  form_->SelectElement(footer);
  pages_->setCurrentWidget(pages_->tabBlockBounds);
  EXPECT_DOUBLE_EQ(pages_->eBlockHeight->value(), 0.7);
  const auto type = [&](QDoubleSpinBox* box, const char* keys) {
    box->setFocus();
    box->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(box->findChild<QLineEdit*>(), keys);
  };
  int states = States();
  type(pages_->eBlockWidth, "12");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Largeur :");
  EXPECT_NEAR(double(footer.GetWidth()), 12.0, 0.05);
  EXPECT_EQ(footer.GetPHeight(), 27);
  type(pages_->eBlockSpacing[1], "1");
  ASSERT_TRUE(Recorded(states + 2));
  EXPECT_EQ(LastState(), "Espacement");
  EXPECT_EQ(footer.TopSpacing, footer.Device()->YToPy(1));
  EXPECT_EQ(footer.LeftSpacing, 13);
  // In inches the boxes take two decimals.
  form_->SelectDocument();
  pages_->setCurrentWidget(pages_->tabDocGeneral);
  ui_->buttons = {IDYES};
  ClickBox(pages_->rbDocUnitInch);
  ASSERT_EQ(component_->Design().Document().LengthUnit(), utInch);
  EXPECT_EQ(pages_->eBlockWidth->decimals(), 2);
  EXPECT_EQ(pages_->eDocPaperWidth->decimals(), 2);
  EXPECT_EQ(pages_->eFieldWidth->suffix(), "\"");
}

// A length typed with a comma or a dot as its decimal separator is read as
// such whatever the box's locale: "4,5" is never 45 through a thousands
// separator, and a French box takes a dot too.
TEST_F(PropertyPages, ALengthTypedWithACommaOrADotIsReadInEitherLocale) {
  TReportField& client = F("Detail", "Client");
  form_->SelectElement(client);
  pages_->setCurrentWidget(pages_->tabFieldBounds);
  QDoubleSpinBox* width = pages_->eFieldWidth;
  const struct {
    QLocale locale;
    const char* typed;
    double cm;
  } cases[] = {{QLocale::c(), "4,5", 4.5},
               {QLocale::c(), "3.5", 3.5},
               {QLocale(QLocale::French, QLocale::France), "4,0", 4.0},
               {QLocale(QLocale::French, QLocale::France), "2.5", 2.5}};
  for (const auto& c : cases) {
    width->setLocale(c.locale);
    const int states = States();
    width->setFocus();
    width->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(width->findChild<QLineEdit*>(), c.typed);
    ASSERT_TRUE(Recorded(states + 1)) << c.typed;
    EXPECT_NEAR(double(client.GetWidth()), c.cm, 0.05)
        << c.locale.name().toStdString() << " " << c.typed;
  }
}

// The block box page's continuity and gradient margins, in the unit's format.
TEST_F(PropertyPages, BlockBoxContinuityAndGradientMargins) {
  TReportBlock& footer = *component_->Design().FindBlock("GroupFooter1");
  form_->SelectElement(footer);
  pages_->setCurrentWidget(pages_->tabBlockBox);
  ASSERT_TRUE(pages_->chBlockWantContinuity->isVisible());
  int states = States();
  ClickBox(pages_->chBlockWantContinuity);
  EXPECT_TRUE(footer.GrantsContinuity);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(pages_->eColorGradientBottomMargin->decimals(), 1);
  QLineEdit* edit = pages_->eColorGradientBottomMargin->findChild<QLineEdit*>();
  pages_->eColorGradientBottomMargin->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, "2");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), "Marge inférieure :");
  EXPECT_NEAR(double(footer.ColorGradientBottomMargin), 2.0, 1e-9);
  EXPECT_EQ(footer.ColorGradientTopMargin, 0);
  ++states;
  // Visible on a condition: the button opens the editor on a condition (4).
  EXPECT_FALSE(pages_->btBlockVisibleCondition->isVisible());
  ClickBox(pages_->rbBlockVisibleOnCondition);
  ASSERT_TRUE(pages_->btBlockVisibleCondition->isVisible());
  EXPECT_EQ(States(), states);
  int asked = -1;
  pages_->Dialogs.EditFormula = [&](std::string& formula, int type) {
    asked = type;
    formula = "(PageNumber > 1)";
    return true;
  };
  QTest::mouseClick(pages_->btBlockVisibleCondition, Qt::LeftButton);
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(footer.VisibleFormula, "(PageNumber > 1)");
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Condition...");
  EXPECT_TRUE(pages_->rbBlockVisibleOnCondition->isChecked());
  EXPECT_TRUE(pages_->btBlockVisibleCondition->isVisible());
}

// ----- Screenshots under Xvfb ---------------------------------------------------------

// The resources page: a colour added under the local colours is selected
// black with its name; typing its red component records one state when the
// typing stops, and deleting it turns its uses black.
TEST_F(PropertyPages, ResourcesPageAddsTypesAndDeletesAColour) {
  form_->SelectDocument();
  TDocResourcesPage* page = pages_->tabDocResources;
  pages_->setCurrentWidget(page);
  ASSERT_TRUE(page->isVisible());
  QTreeWidgetItem* colors = page->FindNode(design::rkColor, LangStr(Msg::ResColorsGroup));
  ASSERT_NE(colors, nullptr);
  page->tvDocRes->setCurrentItem(colors);
  EXPECT_TRUE(page->btDocResAdd->isEnabled());
  EXPECT_FALSE(page->btDocResDel->isEnabled());
  const int states = States();
  QTest::mouseClick(page->btDocResAdd, Qt::LeftButton);
  EXPECT_EQ(States(), states + 1);
  ASSERT_NE(page->tvDocRes->currentItem(), nullptr);
  EXPECT_EQ(page->tvDocRes->currentItem()->text(0).toStdString(), "Color1");
  EXPECT_EQ(page->eDocResName->text().toStdString(), "Color1");
  EXPECT_TRUE(page->gbDocRes->isVisible());
  EXPECT_EQ(page->laDocResStatus->text().toStdString(), LangStr(Msg::ResLocalStatus));

  TReportField& client = F("Detail", "Client");
  client.Font.Color = RGB(0, 0, 0);
  page->eDocResColorR->setFocus();
  page->eDocResColorR->selectAll();
  QTest::keyClicks(page->eDocResColorR, "200");
  ASSERT_TRUE(Recorded(states + 2));
  EXPECT_EQ(component_->Design().Document().ColorByName("Color1"), RGB(200, 0, 0));
  EXPECT_EQ(client.Font.Color, RGB(200, 0, 0));
  EXPECT_EQ(LastState(), LangStr(Msg::ResColorsGroup));

  ui_->buttons = {IDYES};
  QTest::mouseClick(page->btDocResDel, Qt::LeftButton);
  EXPECT_EQ(States(), states + 3);
  EXPECT_EQ(client.Font.Color, RGB(0, 0, 0));
  EXPECT_EQ(page->FindNode(design::rkColor, "Color1"), nullptr);
  EXPECT_EQ(page->tvDocRes->currentItem(),
            colors = page->FindNode(design::rkColor, LangStr(Msg::ResColorsGroup)));
}

// A report parameter's entry dialog, opened from the resources page, lists
// the report's own views for its SQL list; OK records one state.
TEST_F(PropertyPages, ParameterEntryDialogOffersTheReportsViews) {
  auto* data = dynamic_cast<TReportData*>(component_->Design().Data);
  ASSERT_NE(data, nullptr);
  data->DefineLocalView("VueClients");
  form_->SelectDocument();
  TDocResourcesPage* page = pages_->tabDocResources;
  pages_->setCurrentWidget(page);
  page->BuildResourceTree();
  QTreeWidgetItem* du = page->FindNode(design::rkUserParam, "Du");
  ASSERT_NE(du, nullptr);
  page->tvDocRes->setCurrentItem(du);
  ASSERT_TRUE(page->btDocResParamEntryProps->isVisible());
  std::vector<std::string> offered;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<TDlgParamEditForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    offered = dialog->ReportViews;
    for (int i = 0; i < dialog->cbSqlComboView->count(); ++i)
      offered.push_back("list:" + dialog->cbSqlComboView->itemText(i).toStdString());
    dialog->accept();
  });
  const int states = States();
  QTest::mouseClick(page->btDocResParamEntryProps, Qt::LeftButton);
  EXPECT_NE(std::find(offered.begin(), offered.end(), "VueClients"), offered.end());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "list:VueClients"), offered.end());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), LangStr(Msg::ResParamEntryProps));
}

// The detail editors on real widgets: a term's value typed letter by letter
// is one state; a format's type chosen in its list is one; a term copied
// from the dictionary through the pick dialog; the colour dialog's choice
// applied; in translation mode the term's hint is its usual value.
TEST_F(PropertyPages, ResourceDetailsAreEditedOnThePage) {
  auto* dicTerm = new TMetaTerm("Merci", &repository_->GetGlossary());
  dicTerm->Description.SetTranslation("FR", "Merci beaucoup");
  form_->SelectDocument();
  TDocResourcesPage* page = pages_->tabDocResources;
  pages_->setCurrentWidget(page);
  TDocument& doc = component_->Design().Document();
  page->tvDocRes->setCurrentItem(page->FindNode(design::rkTerm, LangStr(Msg::ResGlossaryGroup)));
  QTest::mouseClick(page->btDocResAdd, Qt::LeftButton);
  ASSERT_EQ(page->tvDocRes->currentItem()->text(0).toStdString(), "Term1");
  EXPECT_EQ(page->nbDocRes->currentWidget()->objectName(), "Glossary");
  int states = States();
  page->eDocResTermValue->setFocus();
  QTest::keyClicks(page->eDocResTermValue, "Salut");
  EXPECT_EQ(doc.FindGlossaryTerm("Term1")->Value.GetTranslation("FR"), "Salut");
  ASSERT_TRUE(Recorded(states + 1));
  EXPECT_EQ(LastState(), LangStr(Msg::ResTermValue));

  // The pick dialog lists the dictionary's terms; OK copies the chosen one.
  QTimer::singleShot(0, [] {
    auto* dialog = dynamic_cast<TDlgSelectInDictionaryForm*>(QApplication::activeModalWidget());
    if (!dialog) return;
    const auto rows = dialog->grObjects->findItems("Merci", Qt::MatchExactly);
    if (!rows.empty()) dialog->grObjects->setCurrentCell(rows[0]->row(), 0);
    dialog->accept();
  });
  QTest::mouseClick(page->btDocResGlossaryAssignFromDic, Qt::LeftButton);
  EXPECT_EQ(doc.FindGlossaryTerm("Term1")->Value.GetTranslation("FR"), "Merci beaucoup");
  EXPECT_EQ(page->eDocResTermValue->text().toStdString(), "Merci beaucoup");
  EXPECT_EQ(States(), states + 2);

  // A format: its type chosen in the list.
  page->tvDocRes->setCurrentItem(page->FindNode(design::rkFormat, LangStr(Msg::ResFormatsGroup)));
  QTest::mouseClick(page->btDocResAdd, Qt::LeftButton);
  ASSERT_EQ(page->eDocResName->text().toStdString(), "Format1");
  EXPECT_EQ(page->cbDocResFormatType->currentIndex(), int(dtFloat));
  states = States();
  page->eDocResFormat->setFocus();
  QTest::keyClicks(page->eDocResFormat, "0.00");
  page->cbDocResFormatType->setFocus();
  QTest::keyClick(page->cbDocResFormatType, Qt::Key_Up);  // Entier
  EXPECT_EQ(States(), states + 2);                        // the typed text first, then the type
  EXPECT_EQ(doc.LocalFormats().back().type, dtInteger);
  EXPECT_EQ(doc.LocalFormats().back().text, "0.00");
  // The test window follows a new type and closes when another node is selected.
  QTest::mouseClick(page->btDocResFormatTest, Qt::LeftButton);
  ASSERT_TRUE(TestFormatActive());
  QTest::keyClick(page->cbDocResFormatType, Qt::Key_Down);  // Décimal again
  EXPECT_TRUE(TestFormatActive());
  EXPECT_EQ(doc.LocalFormats().back().type, dtFloat);

  // The colour dialog's choice reaches the boxes, the sample and the report.
  doc.DefineColor("Ocre", 1, 2, 3);
  page->BuildResourceTree();
  page->tvDocRes->setCurrentItem(page->FindNode(design::rkColor, "Ocre"));
  EXPECT_FALSE(TestFormatActive());
  QColor started;
  page->ChooseColor = [&](const QColor& start) -> std::optional<QColor> {
    started = start;
    return QColor(200, 150, 10);
  };
  states = States();
  QTest::mouseClick(page->btDocResColorEdit, Qt::LeftButton);
  EXPECT_EQ(started, QColor(1, 2, 3));
  EXPECT_EQ(page->eDocResColorG->value(), 150);
  EXPECT_EQ(doc.ColorByName("Ocre"), RGB(200, 150, 10));
  EXPECT_EQ(page->pnDocResColor->palette().color(QPalette::Window), QColor(200, 150, 10));
  EXPECT_EQ(States(), states + 1);
  // Renamed: the other pages' colour lists follow.
  page->eDocResName->setFocus();
  page->eDocResName->selectAll();
  QTest::keyClicks(page->eDocResName, "Sienne");
  EXPECT_EQ(page->tvDocRes->currentItem()->text(0).toStdString(), "Sienne");
  EXPECT_GE(pages_->cbFontColor->findText("Sienne"), 0);
  EXPECT_EQ(pages_->cbFontColor->findText("Ocre"), -1);

  // A local view's details: its connector's databases listed.
  auto* data = dynamic_cast<TReportData*>(component_->Design().Data);
  ASSERT_NE(data, nullptr);
  data->DefineLocalView("VueClients").Sql = {"SELECT * FROM Clients"};
  page->BuildResourceTree();
  page->tvDocRes->setCurrentItem(page->FindNode(design::rkView, "VueClients"));
  EXPECT_EQ(page->nbDocRes->currentWidget()->objectName(), "View");
  EXPECT_EQ(page->meDocResViewSql->toPlainText().toStdString(), "SELECT * FROM Clients");
  EXPECT_EQ(page->cbConnector->findText("Memory"), -1);
  EXPECT_GE(page->cbConnector->findText("TextFile"), 0);
  page->cbConnector->setCurrentIndex(page->cbConnector->findText("TextFile"));
  emit page->cbConnector->activated(page->cbConnector->currentIndex());
  EXPECT_GE(page->cbDatabase->findText("Demo"), 0);
}

class PropertyPagesScreenshot : public PropertyPages {};

TEST_F(PropertyPagesScreenshot, FieldPages) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (property_pages_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 1280, 1024);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  const auto shoot = [&](QWidget* page, const char* name) {
    pages_->setCurrentWidget(page);
    QTest::qWait(200);
    const QImage shot = form_->screen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  };
  form_->SelectDocument();
  shoot(pages_->tabDocGeneral, "pages_document_general.png");
  shoot(pages_->tabDocLayout, "pages_document_layout.png");
  shoot(pages_->tabDocGroups, "pages_document_groups.png");
  shoot(pages_->tabDocPrinter, "pages_document_printer.png");
  {
    TDocResourcesPage* page = pages_->tabDocResources;
    component_->Design().Document().DefineColor("Color1", 40, 120, 200);
    page->BuildResourceTree();
    page->tvDocRes->setCurrentItem(page->FindNode(design::rkColor, "Color1"));
    shoot(page, "pages_document_resources.png");
    component_->Design().Document().DefineFormat("Montant", dtFloat, "#,##0.00");
    component_->Design().Document().GlossaryTermByName("Salut").Value.SetTranslation("FR",
                                                                                     "Bonjour");
    page->BuildResourceTree();
    page->tvDocRes->setCurrentItem(page->FindNode(design::rkFormat, "Montant"));
    shoot(page, "pages_resources_format.png");
    page->tvDocRes->setCurrentItem(page->FindNode(design::rkTerm, "Salut"));
    shoot(page, "pages_resources_term.png");
    page->tvDocRes->setCurrentItem(page->FindNode(design::rkUserParam, "Du"));
    shoot(page, "pages_resources_param.png");
    auto* data = dynamic_cast<TReportData*>(component_->Design().Data);
    data->DefineLocalView("VueClients").Sql = {"SELECT Nom, Ville", "FROM Clients"};
    page->BuildResourceTree();
    page->tvDocRes->setCurrentItem(page->FindNode(design::rkView, "VueClients"));
    shoot(page, "pages_resources_view.png");
  }
  form_->SelectElement(*component_->Design().FindBlock("GroupFooter1"));
  shoot(pages_->tabBlockGeneral, "pages_block_general.png");
  shoot(pages_->tabBlockBounds, "pages_block_bounds.png");
  shoot(pages_->tabBlockBox, "pages_block_box.png");
  // Its lower part: the model group, the continuity and the gradient margins.
  pages_->tabBlockBox->findChild<QScrollArea*>()->ensureWidgetVisible(
      pages_->eColorGradientBottomMargin);
  shoot(pages_->tabBlockBox, "pages_block_box_options.png");
  shoot(pages_->tabBlockInside, "pages_block_inside.png");
  Select({&F("Detail", "Client")});
  shoot(pages_->tabFieldGeneral, "pages_field_general.png");
  shoot(pages_->tabFieldBounds, "pages_field_bounds.png");
  pages_->pnFieldNested->show();
  pages_->cbFieldNestMode->showPopup();
  shoot(pages_->tabFieldBounds, "pages_field_nest_list.png");
  pages_->cbFieldNestMode->hidePopup();
  shoot(pages_->tabFieldInside, "pages_field_inside.png");
  // Its lower part: the angle, the alignments and the inner margins.
  pages_->tabFieldInside->findChild<QScrollArea*>()->ensureWidgetVisible(pages_->eFieldTopMargin);
  shoot(pages_->tabFieldInside, "pages_field_inside_options.png");
  shoot(pages_->tabFieldBox, "pages_field_box.png");
  shoot(pages_->tabFieldHyperlink, "pages_field_hyperlink.png");
  ClickBox(pages_->rbFieldDisplayBarcode);
  shoot(pages_->tabFieldInside, "pages_field_barcode.png");
  Select({&F("GroupFooter1", "Total")});
  shoot(pages_->tabFieldGeneral, "pages_field_calculation.png");
  form_->ClearSelection();
  TReportBlock& chart = design::CreateChosenBlock(component_->Design(), "Graphic1");
  form_->RebuildStructure(true);
  form_->SelectElement(chart);
  shoot(pages_->tabBlockInside, "pages_block_chart.png");
  // A chart of one value field: its sample drawn; a field's model list.
  TFieldDeclaration d;
  d.name = "Montant";
  d.dataType = dtFloat;
  d.source = srMirror;
  d.sourceText = "Detail";
  d.secondText = "Montant";
  chart.AddField(component_->Design().CreateField(chart, d));
  dynamic_cast<TGraphicBlock&>(chart).UpdateYFieldList();
  chart.SetModified(true);
  form_->SelectElement(chart);
  shoot(pages_->tabBlockInside, "pages_block_chart_sample.png");
  UseModel();
  form_->LoadReport(&F("Detail", "Client"));
  ClickBox(pages_->rbFieldModelStatic);
  shoot(pages_->tabFieldBox, "pages_field_model.png");
  pages_->cbFieldModelName->showPopup();
  shoot(pages_->tabFieldBox, "pages_field_model_list.png");
  pages_->cbFieldModelName->hidePopup();
  // The model chosen: the content page shows the look it gives the field.
  pages_->cbFieldModelName->setCurrentIndex(0);
  emit pages_->cbFieldModelName->activated(0);
  shoot(pages_->tabFieldInside, "pages_field_model_look.png");
  // A count: its own level box.
  form_->LoadReport(&F("GroupFooter1", "Total"));
  pages_->setCurrentWidget(pages_->tabFieldGeneral);
  QComboBox* calc = pages_->cbCalcName;
  calc->setCurrentIndex(calc->findText(QString::fromStdString(LangStr(CalcModeText(cmCount)))));
  emit calc->activated(calc->currentIndex());
  pages_->tabFieldGeneral->findChild<QScrollArea*>()->ensureWidgetVisible(pages_->eCountGroupLevel);
  shoot(pages_->tabFieldGeneral, "pages_field_calc_count.png");
}

}  // namespace
}  // namespace qy
