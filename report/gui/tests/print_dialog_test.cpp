/*
 * Drives the print dialog over fake printers, so that no real print system is touched. The fixture
 * writes a small report with two languages and opens the dialog either for that report or, without
 * one, as the archive viewer does. In the first case OK writes the choices into the report
 * component, in the second into a list of channel parameters. Further tests cover the printer
 * options form, first alone and then behind the dialog's options button, the labels of option
 * values, the layout arithmetic and the drawn forms.
 */
#include "report/gui/print_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>

#include "lib/gui/spin_edit.h"
#include "lib/gui/tests/cut_texts.h"
#include "lib/lang_string.h"
#include "lib/language.h"
#include "lib/msg_names.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "output/printer/graphic_printer.h"
#include "output/printer/tests/fake_print_system.h"
#include "platform/scripted_ui_service.h"
#include "report/gui/printer_option_labels.h"
#include "report/gui/printer_options.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// The fast printer's drivers, as the dialog lists them in text mode.
class DriverList : public TCustomPrinter {
 public:
  // Three drivers with the middle one as default, so a test can tell "the default was chosen" from
  // "the first was chosen".
  DriverList() : TCustomPrinter("", nullptr) {
    Printers = {"Epson.bpr", "File.bpr", "Oki.bpr"};
    DefaultPrinterIndex = 1;
    index_ = 1;
  }
  std::int32_t GetPrinterIndex() const override { return index_; }
  // A negative index means the default printer: SetPrinterIndex(-1) selects 1, "File.bpr". Other
  // values are taken as they are, without a range check.
  void SetPrinterIndex(std::int32_t i) override { index_ = i < 0 ? DefaultPrinterIndex : i; }
  bool Configure(bool) override { return false; }
  void DisplayFonts(std::vector<std::string>&) override {}

 private:
  std::int32_t index_;
};

// A minimal report. What matters here is its two languages: they make the language list visible,
// with FR at index 0 and EN at index 1.
const char* const kTwoLanguages =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR, "
    "EN\r\nDOCUMENT\r\n\tUnit=Cm\r\n"
    "\tDefaultLanguage=FR\r\n\tTitle=FR, \"Ventes\"\r\n\tPaperSize=A4\r\n"
    "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=19\r\n\t\tHeight=0.5\r\n";

// Holds the fake print system and the report for the whole test, because the dialog and its
// printers refer to both.
class PrintDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
    folder_ = fs::path(LUMI_TEST_BINARY_DIR) / "work" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Written in binary, as the text already has its "\r\n" line ends. The file and the report
    // folder are in place before the report is named, since the name is relative.
    std::ofstream(folder_ / "sales.qnd", std::ios::binary) << kTwoLanguages;
    report_.ReportDir = folder_.string();
    report_.SetReportName("sales.qnd");
  }
  void TearDown() override { ResetProcessState(); }

  // A dialog over the test's printers; for the component unless `archive`.
  std::unique_ptr<TPrintDialogForm> Open(bool archive = false, bool modeChoice = false) {
    // The factory and the other settings are given before show(), because the dialog creates its
    // printer and fills its lists while opening.
    auto form = std::make_unique<TPrintDialogForm>();
    form->MakePrinter =
        [this](bool brisk, const std::string& name,
               const std::vector<std::string>& params) -> std::unique_ptr<TCustomPrinter> {
      ++printersMade_;
      if (brisk) return std::make_unique<DriverList>();
      // Every graphic printer shares system_, so whatever a printer saves can be read from
      // system_.saved by the test.
      return std::make_unique<TGraphicPrinter>(name, &params, system_);
    };
    form->BriskPrinterInstalled = [] { return true; };
    // Without a report the dialog is in its archive form: the tests then find the mode buttons,
    // the options button and the language list hidden.
    if (!archive) {
      form->Report = &report_;
      form->ShowModeChoice = modeChoice;
      form->ShowOptions = true;
    }
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    return form;
  }
  // Key events rather than setText: the rules under test react to each keystroke. Delete first
  // passes through an empty field, then each digit is a new value.
  static void Type(TQySpinEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
  }
  static std::string Text(TQySpinEdit* edit) { return edit->text().toStdString(); }

  testing::FakePrintSystem system_;
  TQuillory report_{nullptr};
  fs::path folder_;
  int printersMade_ = 0;
};

TEST_F(PrintDialog, TheRangeFieldsStayConsistentAsTheUserTypesAndClicks) {
  auto form = Open();
  // 1 to 0 is "Tout": both fields blank.
  EXPECT_TRUE(form->rbAll->isChecked());
  EXPECT_EQ(Text(form->eStartPage), "");
  EXPECT_EQ(Text(form->eEndPage), "");
  // Typing a page number is enough to leave "all pages"; the user needn't click the Pages button
  // first.
  Type(form->eStartPage, "4");
  EXPECT_TRUE(form->rbPages->isChecked()) << "typing selects Pages";
  EXPECT_EQ(Text(form->eStartPage), "4");
  // With the start at 4, an end of 2 would reverse the range, so the field is corrected to 4 while
  // the user types. An end of 9 is fine and stays.
  Type(form->eEndPage, "2");
  EXPECT_EQ(Text(form->eEndPage), "4") << "an end below the start is raised";
  Type(form->eEndPage, "9");
  EXPECT_EQ(Text(form->eEndPage), "9");
  // Clicked near the left edge, on the round box, since the middle of the widget may lie outside
  // its text.
  QTest::mouseClick(form->rbAll, Qt::LeftButton, {}, QPoint(5, form->rbAll->height() / 2));
  EXPECT_TRUE(form->rbAll->isChecked());
  EXPECT_EQ(Text(form->eStartPage), "");
  EXPECT_EQ(Text(form->eEndPage), "");
  QTest::mouseClick(form->rbPages, Qt::LeftButton, {}, QPoint(5, form->rbPages->height() / 2));
  EXPECT_TRUE(form->rbPages->isChecked()) << "clicking Pages does not bounce back to Tout";
  // Going from all pages to a range gives a start of 1, so the fields don't stay blank. Blank
  // fields mean all pages, which would switch the choice back.
  EXPECT_EQ(Text(form->eStartPage), "1");
  // The minus key is refused and the 3 gets through, so the field ends as 3 and not as -3.
  Type(form->eEndPage, "-3");
  EXPECT_EQ(Text(form->eEndPage), "3");
  form->eEndPage->selectAll();
  // insert() puts the whole text in at once and gets round the key filter, so here the value
  // itself has to be corrected.
  form->eEndPage->insert("-7");
  EXPECT_EQ(Text(form->eEndPage), "") << "a negative end is 0, shown blank";
}

TEST_F(PrintDialog, OkWritesTheComponentAndCancelNothing) {
  // A value other than the 1 used elsewhere as the number of copies, to show that Cancel keeps
  // what the report had.
  report_.SetCopies(2);
  {
    auto form = Open();
    form->cbPrinters->setCurrentIndex(2);
    // QComboBox emits activated() when a user picks an item, not on setCurrentIndex, so the signal
    // is sent by hand.
    emit form->cbPrinters->activated(2);
    Type(form->eStartPage, "2");
    Type(form->eEndPage, "5");
    // The parity list is in the order of the enum, which lets paOdd serve as its index.
    form->cbParity->setCurrentIndex(paOdd);
    Type(form->eCopies, "3");
    QTest::mouseClick(form->btCancel, Qt::LeftButton);
  }
  EXPECT_EQ(report_.PrinterName(), "");
  // Start 1 and end 0 stand for the whole report, the state before the dialog was opened.
  EXPECT_EQ(report_.StartPage(), 1);
  EXPECT_EQ(report_.EndPage(), 0);
  EXPECT_EQ(report_.Copies(), 2);
  // A second dialog makes the same choices and ends with OK, so the difference in the report comes
  // from the button alone.
  auto form = Open();
  EXPECT_TRUE(form->cbLang->isVisible()) << "two report languages";
  form->cbPrinters->setCurrentIndex(2);
  emit form->cbPrinters->activated(2);
  Type(form->eStartPage, "2");
  Type(form->eEndPage, "5");
  form->cbParity->setCurrentIndex(paOdd);
  Type(form->eCopies, "3");
  form->cbLang->setCurrentIndex(1);
  QTest::mouseClick(form->btOk, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(report_.PrinterName(), "Gamma");
  EXPECT_EQ(report_.StartPage(), 2);
  EXPECT_EQ(report_.EndPage(), 5);
  EXPECT_EQ(report_.PageParity, paOdd);
  EXPECT_EQ(report_.Copies(), 3);
  EXPECT_EQ(report_.Channel(), chPrinter);
  // Index 1 of the list is the report's second language, although its default is FR.
  EXPECT_EQ(report_.ReportLanguage(), "EN");
  EXPECT_EQ(form->Printer(), nullptr) << "the printer object goes with the dialog";
}

TEST_F(PrintDialog, ASwitchOfModeEmptiesTheNameAndListsTheOtherPrinters) {
  report_.SetPrinterName("Gamma");
  auto form = Open(false, true);
  ASSERT_TRUE(form->rbBriskPrinter->isVisible());
  EXPECT_EQ(form->cbPrinters->currentText().toStdString(), "Gamma");
  // The name "Gamma" belongs to the graphic printers. It is dropped on the switch, and the driver
  // list falls back to its own default, index 1.
  QTest::mouseClick(form->rbBriskPrinter, Qt::LeftButton, {},
                    QPoint(5, form->rbBriskPrinter->height() / 2));
  EXPECT_EQ(form->PrinterName, "");
  EXPECT_EQ(form->cbPrinters->count(), 3);
  EXPECT_EQ(form->cbPrinters->currentText().toStdString(), "File.bpr");
  QTest::mouseClick(form->rbGraphicMode, Qt::LeftButton, {},
                    QPoint(5, form->rbGraphicMode->height() / 2));
  // Switching back doesn't restore "Gamma": the name was emptied, so the graphic list starts at
  // its default printer as well.
  EXPECT_EQ(form->cbPrinters->currentText().toStdString(), "Beta") << "the default printer";
  QTest::mouseClick(form->btOk, Qt::LeftButton);
  EXPECT_EQ(report_.Channel(), chPrinter);
}

TEST_F(PrintDialog, TheArchiveViewerGetsChannelParameters) {
  auto form = Open(true);
  // The fake system lists its printers as Alpha, Beta, Gamma and HP LaserJet, so index 3 is the
  // one expected in the parameters at the end.
  form->cbPrinters->setCurrentIndex(3);
  emit form->cbPrinters->activated(3);
  EXPECT_FALSE(form->rbGraphicMode->isVisible());
  EXPECT_FALSE(form->btOptions->isVisible());
  EXPECT_FALSE(form->cbLang->isVisible());
  EXPECT_EQ(form->cbPrinters->x(), 8) << "the list takes the radios' room";
  // Up to the (hidden) options button's right edge, the design's 360 less
  // what the form widened by for the parity's texts.
  EXPECT_EQ(form->cbPrinters->geometry().right(), form->btOptions->geometry().right());
  // 145 is the parity list's width in the design. If its texts need 165, the form is 20 wider and
  // the printer list ends at 380 instead of 360.
  EXPECT_EQ(form->cbPrinters->geometry().right() + 1, 360 + form->cbParity->width() - 145);
  EXPECT_EQ(form->gbPrint->height(), 112) << "cut at the language row";
  // Cancel ends level with the bottom of the print group, so it has to move up when the group is
  // cut.
  EXPECT_EQ(form->btCancel->geometry().bottom() + 1, form->gbPrint->geometry().bottom() + 1);
  QTest::mouseClick(form->btOk, Qt::LeftButton);
  const auto& p = form->ChannelParams;
  // The whole document goes out here as pages 0 to 0, unlike the report component, whose untouched
  // range is 1 to 0.
  EXPECT_NE(std::find(p.begin(), p.end(), "StartPage=0"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "EndPage=0"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "PageParity=All"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "Copies=1"), p.end());
  EXPECT_NE(std::find(p.begin(), p.end(), "Printer=HP LaserJet"), p.end());
}

TEST_F(PrintDialog, OptionsAreCheckedThenSavedWithAWarning) {
  auto service = std::make_unique<ScriptedUIService>();
  // The reference is taken before the pointer is moved; the service object stays where it is, now
  // owned by the run.
  ScriptedUIService& ui = *service;
  TRunContext run(std::move(service));
  // This run is a new one, so it is given the language texts; the boxes' texts are compared with
  // them below.
  run.Language = LanguageTexts(Process().Language);
  TRunScope scope(run);
  auto form = Open();
  // The lambda holds this by reference, so assigning "sides" later redirects the same callback to
  // another option.
  std::string change = "media";
  form->EditOptions = [&change](TGraphicPrinter& printer, TPrintOptions& options) {
    // The printer's own choices, as the options form offers them.
    TPrinterOptionsForm lists(printer, options);
    for (QComboBox* list : lists.Lists())
      if (list->objectName().toStdString() == change) list->setCurrentIndex(list->count() - 1);
    options = lists.Options();
    return true;
  };
  QTest::mouseClick(form->btOptions, Qt::LeftButton);
  // The check comes before the save. A changed paper gives one box and leaves the print system's
  // settings alone.
  EXPECT_TRUE(system_.saved.empty()) << "another paper is the report's to choose: nothing saved";
  ASSERT_EQ(ui.asked.size(), 1u);
  EXPECT_NE(ui.asked[0].text.find(LangStr(Msg::PaperFixedByReport)), std::string::npos)
      << ui.asked[0].text;
  change = "sides";
  QTest::mouseClick(form->btOptions, Qt::LeftButton);
  ASSERT_EQ(system_.saved.size(), 1u);
  EXPECT_EQ(testing::Option(system_.saved[0], "sides"), "two-sided-short-edge");
  // The second click adds exactly one box, the notice that goes with a successful save.
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_NE(ui.asked[1].text.find(LangStr(Msg::PrinterOptionsForAllApps)), std::string::npos)
      << ui.asked[1].text;
}

// The options form shows the print system's keywords as French labels and
// gives the keywords back.
TEST_F(PrintDialog, PrinterOptionsShowLabelsAndKeepTheKeywords) {
  TGraphicPrinter printer("Alpha", nullptr, system_);
  TPrintOptions options = system_.options;
  // An option without a label and with its own keyword as value: both must appear as they are.
  options.emplace_back("finishings", "staple");
  TPrinterOptionsForm form(printer, options);
  std::map<std::string, QComboBox*> lists;
  // The object name of each list is the option's keyword, which finds it whatever the order of the
  // rows.
  for (QComboBox* list : form.Lists()) lists[list->objectName().toStdString()] = list;
  // Stops the test if a list is missing. The lookups below use operator[], which would add a null
  // pointer for an unknown name.
  ASSERT_EQ(lists.size(), 4u);
  auto* layout = qobject_cast<QFormLayout*>(form.layout());
  ASSERT_TRUE(layout);
  const auto rowLabel = [layout](QWidget* field) {
    auto* label = qobject_cast<QLabel*>(layout->labelForField(field));
    // A field without a label gives an empty string, so the comparison fails with a message
    // instead of a crash.
    return label ? label->text().toStdString() : std::string();
  };
  const auto shown = [&lists](const char* name, int index = -1) {
    QComboBox* list = lists[name];
    // A negative index asks for the current item. With an index the item is read without being
    // selected, so the form's choices stay untouched.
    return (index < 0 ? list->currentText() : list->itemText(index)).toStdString();
  };
  EXPECT_EQ(rowLabel(lists["media"]), "Format du papier");
  EXPECT_EQ(rowLabel(lists["sides"]), "Impression recto verso");
  EXPECT_EQ(rowLabel(lists["orientation-requested"]), "Orientation");
  EXPECT_EQ(rowLabel(lists["finishings"]), "finishings");  // unknown: its keyword
  EXPECT_EQ(shown("media"), "A4 (210 × 297 mm)");
  EXPECT_EQ(shown("media", 1), "A5 (148 × 210 mm)");
  EXPECT_EQ(shown("sides"), "Recto seul");
  EXPECT_EQ(shown("sides", 2), "Recto verso, reliure bord court");
  EXPECT_EQ(shown("orientation-requested"), "Portrait");
  EXPECT_EQ(shown("finishings"), "staple");
  // One list is changed and the others are left: "sides" must come back with its new keyword,
  // "media" and "orientation-requested" with the ones they came with.
  lists["sides"]->setCurrentIndex(2);
  const TPrintOptions chosen = form.Options();
  EXPECT_EQ(testing::Option(chosen, "sides"), "two-sided-short-edge");
  EXPECT_EQ(testing::Option(chosen, "media"), "iso_a4_210x297mm");
  // The list shows "Portrait", but the print system's own value "3" is what comes back.
  EXPECT_EQ(testing::Option(chosen, "orientation-requested"), "3");
}

TEST_F(PrintDialog, PrinterOptionValuesHaveTheirLabels) {
  // Paper names are split into a name and its dimensions, and both are needed.
  // "na_letter_8.5x11in" becomes "Lettre US (8,5 × 11 po)", with a decimal comma. "iso_a4" has no
  // dimensions and "om_small-photo" no known name, so both stay keywords. Orientation and quality
  // accept numbers as well as words: "4" and "landscape" give the same label.
  const struct {
    const char *option, *value, *label;
  } cases[] = {
      {"media", "iso_a3_297x420mm", "A3 (297 × 420 mm)"},
      {"media", "na_letter_8.5x11in", "Lettre US (8,5 × 11 po)"},
      {"media", "jis_b5_182x257mm", "B5 JIS (182 × 257 mm)"},
      {"media", "custom_210x99.5mm", "Personnalisé (210 × 99,5 mm)"},
      {"media", "om_small-photo_100x150mm", "om_small-photo_100x150mm"},
      {"media", "iso_a4", "iso_a4"},
      {"orientation-requested", "landscape", "Paysage"},
      {"orientation-requested", "4", "Paysage"},
      {"orientation-requested", "reverse-portrait", "Portrait inversé"},
      {"sides", "two-sided-long-edge", "Recto verso, reliure bord long"},
      {"print-color-mode", "monochrome", "Noir et blanc"},
      {"print-color-mode", "color", "Couleur"},
      {"print-color-mode", "auto", "Automatique"},
      {"print-color-mode", "process-monochrome", "process-monochrome"},
      {"print-quality", "5", "Haute"},
      {"print-quality", "draft", "Brouillon"},
      {"media-source", "tray-2", "Bac 2"},
      {"media-source", "manual", "Alimentation manuelle"},
      {"media-source", "tray-x", "tray-x"},
      {"number-up", "4", "4"},
      {"sides", "portrait", "portrait"},  // a value of another option
  };
  for (const auto& c : cases) EXPECT_EQ(PrinterValueLabel(c.option, c.value), c.label) << c.value;
  // Option names follow the same rule as values: "output-bin" has no label and comes back as it
  // went in.
  const std::pair<const char*, const char*> names[] = {{"media-source", "Alimentation du papier"},
                                                       {"print-color-mode", "Couleurs"},
                                                       {"print-quality", "Qualité d'impression"},
                                                       {"number-up", "Pages par feuille"},
                                                       {"output-bin", "output-bin"}};
  for (const auto& [option, label] : names) EXPECT_EQ(PrinterOptionLabel(option), label) << option;
}

TEST(PrintDialogRules, LayoutWhenRowsAreHidden) {
  const TPrintDialogRules::TLayout l = TPrintDialogRules::DesignLayout();
  // With every row shown, the print group starts at 92 and is 145 high, so it ends at 237; 16 more
  // below it make a client height of 253.
  const auto all = TPrintDialogRules::Arrange(l, true, true, true);
  EXPECT_EQ(all.Printers.Left, 120);
  EXPECT_EQ(all.ClientHeight, 92 + 145 + 16);
  EXPECT_EQ(all.FormWidth, 369 + 16 + 5);
  // The buttons are placed from the bottom up: Cancel, 24 high, ends at 237 and starts at 213; OK
  // is 5 above it and starts at 184.
  EXPECT_EQ(all.Cancel.Top, 237 - 24);
  EXPECT_EQ(all.Ok.Top, 237 - 24 - 5 - 24);
  // With everything hidden, the printer list starts at 8 instead of 120 and still ends at 360. The
  // group shrinks from 145 to 112, so the client height falls by 33 to 220.
  const auto bare = TPrintDialogRules::Arrange(l, false, false, false);
  EXPECT_EQ(bare.Printers.Left, 8);
  EXPECT_EQ(bare.Printers.Right(), 360);
  EXPECT_EQ(bare.Printers.Top, 28);
  EXPECT_EQ(bare.PrintGroup.Height, 112);
  EXPECT_EQ(bare.ClientHeight, 92 + 112 + 16);
}

TEST(PrintDialogScreen, TheDialogAsDrawn) {
  BindLanguageLibrary(LUMI_SUITE_DIR, "fr");
  // Declared before the form, so it is destroyed after it: the printers made by the lambda keep a
  // reference to this object.
  testing::FakePrintSystem system;
  TPrintDialogForm form;
  form.MakePrinter = [&system](bool, const std::string& name,
                               const std::vector<std::string>& params) {
    // The mode is ignored, since no report is set and the dialog stays with graphic printers.
    return std::make_unique<TGraphicPrinter>(name, &params, system);
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  fs::create_directories(PRINT_DIALOG_SCREENSHOT_DIR);
  const std::string file = std::string(PRINT_DIALOG_SCREENSHOT_DIR) + "/print_dialog_" +
                           QApplication::platformName().toStdString() + ".png";
  EXPECT_TRUE(form.grab().save(QString::fromStdString(file)));
  // Cut texts are reported one by one, and the test goes on to the options form.
  for (const std::string& cut : testing::CutTexts(form)) ADD_FAILURE() << cut;
  // Its options, by their labels.
  TGraphicPrinter printer("Alpha", nullptr, system);
  TPrintOptions options = system.options;
  // Adds a row to the three options of the fake system, so that the picture also shows a colour
  // setting.
  options.emplace_back("print-color-mode", "monochrome");
  TPrinterOptionsForm lists(printer, options);
  lists.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists));
  EXPECT_TRUE(lists.grab().save(
      QString::fromStdString(std::string(PRINT_DIALOG_SCREENSHOT_DIR) + "/printer_options_" +
                             QApplication::platformName().toStdString() + ".png")));
  ResetProcessState();
}

}  // namespace
}  // namespace qy
