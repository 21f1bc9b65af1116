// The wizard frame's rules without a window: the page sequence of a
// design report per source type and protection, the buttons, the
// checking of pages and the sheet thumbnail's arithmetic.
#include "datatools/wizard_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataengine/engine/data_engine.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "output/printer/tests/fake_print_system.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"

namespace qy {
namespace {

// A page whose answers the test sets; it counts its initialisations and
// refuses with `refuse` when that is set.
class FakePage : public TWizardPageRules {
 public:
  bool CanGoNext() const override { return next; }
  bool CanFinish() const override { return finish; }
  bool Initialized() const override { return initialized; }
  void Init() override {
    ++inits;
    initialized = true;
  }
  void Validate(bool) override {
    ++validations;
    if (refuse >= 0) throw ECorvalenError(refuse, "refused");
  }
  bool next = true, finish = false, initialized = false;
  int inits = 0, validations = 0, refuse = -1;
};

class ScriptedHost : public TWizardHost {
 public:
  bool TrainingActive() const override { return training; }
  bool SendTrainingEvent(int event, const std::vector<std::string>&) override {
    events.push_back(event);
    return answer;
  }
  bool training = false, answer = true;
  std::vector<int> events;
};

class WizardSequenceTest : public testing::WizardFixture {
 protected:
  void SetUp() override {
    WizardFixture::SetUp();
    for (int p = 0; p < 6; ++p) sequence_.SetPage(TWizardPage(p), &pages_[p]);
  }
  // The pages visited from the first with Next, then back with Prev.
  std::string Walk() {
    std::string forth, back;
    TWizardPage p = pgFolder;
    forth += std::to_string(p);
    for (TWizardPage n; (n = sequence_.Next(p)) != p; p = n) forth += std::to_string(n);
    back += std::to_string(p);
    for (TWizardPage n; (n = sequence_.Prev(p)) != p; p = n) back += std::to_string(n);
    return forth + "/" + back;
  }

  ScriptedHost host_;
  FakePage pages_[6];
  TWizardSequence sequence_{host_, [this](TWizardPage p) { return report_->WizardPageAllowed(p); }};
};

TEST_F(WizardSequenceTest, PagesFollowTheSourceTypeAndTheProtection) {
  struct Case {
    TDataSourceType type;
    bool protect;
    const char* walk;
  };
  const Case cases[] = {
      {dsTables, false, "01234/43210"}, {dsView, false, "01234/43210"}, {dsSql, false, "0134/4310"},
      {dsReport, false, "01234/43210"}, {dsAssembly, false, "015/510"}, {dsNone, false, "0/0"},
      {dsTables, true, "0/0"},          {dsSql, true, "0/0"},
  };
  for (const Case& c : cases) {
    report_->DataEngine()->SetDataSourceType(c.type);
    report_->Design().Document().ScrambleFactor = c.protect ? 7 : 0;
    // Protected: no page is allowed, the folder page stays the only one.
    EXPECT_EQ(Walk(), c.walk) << int(c.type) << " protected " << c.protect;
  }
}

TEST_F(WizardSequenceTest, APageNotBuiltIsSkipped) {
  report_->DataEngine()->SetDataSourceType(dsTables);
  sequence_.SetPage(pgSelect, nullptr);
  sequence_.SetPage(pgDocument, nullptr);
  EXPECT_EQ(Walk(), "013/310");
}

TEST_F(WizardSequenceTest, ButtonsOnTheLastPageAndBetween) {
  report_->DataEngine()->SetDataSourceType(dsNone);
  TWizardFacts facts{true, dsNone, false, false};
  // The folder page is last: Next off, OK follows its completeness.
  pages_[0].next = true;
  TWizardButtons b = sequence_.Buttons(facts);
  EXPECT_FALSE(b.nextEnabled);
  EXPECT_FALSE(b.prevEnabled);
  EXPECT_TRUE(b.okEnabled);
  EXPECT_FALSE(b.showDataVisible);
  pages_[0].next = false;
  EXPECT_FALSE(sequence_.Buttons(facts).okEnabled);

  report_->DataEngine()->SetDataSourceType(dsTables);
  facts.sourceType = dsTables;
  sequence_.SetCurrent(pgDatasource);
  pages_[1].finish = true;
  facts.training = true;
  b = sequence_.Buttons(facts);
  EXPECT_TRUE(b.nextEnabled);
  EXPECT_TRUE(b.prevEnabled);
  EXPECT_TRUE(b.okEnabled);
  EXPECT_TRUE(b.showDataVisible);
  EXPECT_FALSE(b.showDataEnabled);  // training keeps the viewers for later pages
  sequence_.SetCurrent(pgDocument);
  pages_[4].finish = true;
  facts.canShowChart = true;
  b = sequence_.Buttons(facts);
  EXPECT_TRUE(b.showDataEnabled);
  EXPECT_TRUE(b.showChartEnabled);
}

TEST_F(WizardSequenceTest, ValidatePagesShowsTheEarlierPage) {
  report_->DataEngine()->SetDataSourceType(dsTables);
  TWizardPage show = pgAssembly;
  EXPECT_TRUE(sequence_.ValidatePages(false, show));
  for (int p = 0; p < 5; ++p) EXPECT_EQ(pages_[p].inits, 1) << p;
  EXPECT_EQ(pages_[5].validations, 0);  // not in the sequence

  sequence_.SetCurrent(pgDocument);
  pages_[2].refuse = 0;  // silent refusal
  EXPECT_FALSE(sequence_.ValidatePages(false, show));
  EXPECT_EQ(show, pgSelect);
  EXPECT_EQ(pages_[3].validations, 1);  // nothing after the refusing page

  sequence_.SetCurrent(pgFolder);
  EXPECT_FALSE(sequence_.ValidatePages(false, show));
  EXPECT_EQ(show, pgFolder);

  // Page 0 is checked even when the report allows nothing.
  report_->Design().Document().ScrambleFactor = 7;
  pages_[0].refuse = 0;
  EXPECT_FALSE(sequence_.ValidatePages(false, show));

  // A frame without a folder page goes on to the pages it has.
  report_->Design().Document().ScrambleFactor = 0;
  sequence_.SetPage(pgFolder, nullptr);
  sequence_.SetCurrent(pgDocument);
  EXPECT_FALSE(sequence_.ValidatePages(false, show));
  EXPECT_EQ(show, pgSelect);
}

TEST_F(WizardSequenceTest, NextAsksTheTrainingProgramThenChecksThePage) {
  report_->DataEngine()->SetDataSourceType(dsSql);
  sequence_.SetCurrent(pgDatasource);
  const TWizardFacts facts{true, dsSql, false, false};
  TWizardPage show = pgFolder;
  host_.training = true;
  host_.answer = false;
  EXPECT_FALSE(sequence_.NextPressed(facts, show));
  EXPECT_EQ(pages_[1].validations, 0);
  host_.answer = true;
  ASSERT_TRUE(sequence_.NextPressed(facts, show));
  EXPECT_EQ(show, pgProcess);
  EXPECT_EQ(host_.events, (std::vector<int>{9, 9}));
  pages_[1].refuse = 0;
  EXPECT_FALSE(sequence_.NextPressed(facts, show));
  // An error other than a refusal passes through.
  pages_[1].refuse = -1;
  struct Boom : TWizardPageRules {
    bool CanGoNext() const override { return true; }
    bool CanFinish() const override { return true; }
    bool Initialized() const override { return true; }
    void Init() override {}
    void Validate(bool) override { throw std::runtime_error("boom"); }
  } boom;
  sequence_.SetPage(pgDatasource, &boom);
  EXPECT_THROW(sequence_.NextPressed(facts, show), std::runtime_error);
}

// A4 (21 x 29.7 cm) both ways in a 200 x 250 panel, with a printer's
// margins of 0.5 cm left and right and 0.4 cm top and bottom.
TEST(SheetThumbnail, A4BothWaysWithMargins) {
  struct Case {
    double w, h;
    int sheetW, sheetH, boxLeft, boxTop;
    TThumbRect area;
  };
  const Case cases[] = {
      {21.0, 29.7, 163, 230, 17, 8, {5, 4, 160, 228}},
      {29.7, 21.0, 180, 127, 8, 60, {4, 3, 178, 126}},
  };
  for (const Case& c : cases) {
    const TSheetLayout l = LayoutSheet(200, 250, c.w, c.h);
    EXPECT_EQ(l.sheetWidth, c.sheetW) << c.w;
    EXPECT_EQ(l.sheetHeight, c.sheetH) << c.w;
    EXPECT_EQ(l.boxLeft, c.boxLeft) << c.w;
    EXPECT_EQ(l.boxTop, c.boxTop) << c.w;
    EXPECT_EQ(l.boxWidth, c.sheetW + 4);
    const TThumbRect area = PrintableArea(l.sheetWidth, l.sheetHeight, l.scale, 0.5, 0.4, 0.5, 0.4);
    EXPECT_EQ(area, c.area) << c.w;
    EXPECT_FALSE(WholeSheetPrintable(area, l.sheetWidth, l.sheetHeight));
    EXPECT_TRUE(WholeSheetPrintable(PrintableArea(l.sheetWidth, l.sheetHeight, l.scale, 0, 0, 0, 0),
                                    l.sheetWidth, l.sheetHeight));
  }
  EXPECT_EQ(ColumnLineX(163, 1, 3), 54);
  EXPECT_EQ(ColumnLineX(163, 2, 3), 109);
}

// While training, the frame stands at a fixed place: its left by the
// screen's width, its top at 180 on a small screen, centred on the main
// window's height on a wide one.
TEST(WizardFramePlace, ByTheScreensWidth) {
  struct Case {
    int screenWidth, mainTop, mainHeight, frameHeight;
    TFramePlace place;
  };
  for (const Case& c :
       {Case{1024, 0, 740, 460, {274, 180}}, Case{1279, 50, 900, 460, {529, 180}},
        Case{1280, 50, 900, 460, {530, 270}}, Case{1920, 20, 1000, 461, {630, 290}},
        Case{1920, 300, 400, 460, {630, 270}}, Case{700, 0, 600, 460, {-50, 180}}}) {
    EXPECT_EQ(TrainingFramePlace(c.screenWidth, c.mainTop, c.mainHeight, c.frameHeight), c.place)
        << c.screenWidth << " " << c.mainHeight;
  }
}

// The default printer's margins in document units, turned with a
// landscape sheet; none without a default printer.
TEST_F(WizardSequenceTest, PrinterMarginsComeFromTheDefaultPrinterInDocumentUnits) {
  testing::FakePrintSystem printers;
  printers.media = {21000, 29700, 400, 300, 200, 100};  // hundredths of a millimetre
  TDocument& document = report_->Design().Document();
  std::array<double, 4> m = ReadWizardPrinterMargins(printers, document);
  EXPECT_NEAR(m[0], 0.4, 1e-9);
  EXPECT_NEAR(m[1], 0.3, 1e-9);
  EXPECT_NEAR(m[2], 0.2, 1e-9);
  EXPECT_NEAR(m[3], 0.1, 1e-9);
  document.SetOrientation(poLandscape);
  m = ReadWizardPrinterMargins(printers, document);
  EXPECT_NEAR(m[0], 0.1, 1e-9);  // the portrait bottom is now at the left
  EXPECT_NEAR(m[1], 0.4, 1e-9);
  EXPECT_NEAR(m[2], 0.3, 1e-9);
  EXPECT_NEAR(m[3], 0.2, 1e-9);
  document.SetOrientation(poPortrait);
  document.SetLengthUnit(utInch);
  EXPECT_NEAR(ReadWizardPrinterMargins(printers, document)[0], 0.4 / 2.54, 1e-9);
  printers.defaultIndex = -1;
  EXPECT_EQ(ReadWizardPrinterMargins(printers, document), (std::array<double, 4>{}));
}

}  // namespace
}  // namespace qy
