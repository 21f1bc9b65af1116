/*
 * Checks the graphic printer against a print system held in memory, so no real printer or server
 * is needed. The first tests call the pure functions for geometry and job options with worked
 * numbers. The others build a printer on the fake system, draw pages, close the job and then look
 * at the recorded jobs: how many were sent, the page count of their PDF and their options.
 * Refusals are compared by message number, with 0 meaning that nothing was thrown.
 */
#include "output/printer/graphic_printer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "lib/messages.h"
#include "output/printer/tests/fake_print_system.h"

namespace qy {
namespace {

using testing::FakePrintSystem;
using testing::Option;
using testing::PdfPageCount;

int ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

TEST(PrinterGeometryTest, PaperMarginsAndScaleFromTheMediaAndResolution) {
  // Sizes are in hundredths of a millimetre. The top and bottom margins differ from each other and
  // from the sides, so a margin turned the wrong way gives a wrong number.
  const TPrintMedia a4{21000, 29700, 423, 635, 423, 1270};
  struct Case {
    TPrinterOrientation orientation;
    bool virtualMode;
    std::int32_t ppi, width, height, left, top, right, bottom;
    long double scale;
  };
  // Landscape keeps the paper's width and height and moves the margins alone: bottom to left, left
  // to top, top to right, right to bottom. In virtual mode 210 mm at 96 pixels per inch is 793.7,
  // rounded to 794, and the scale is 600 / 96 = 6.25.
  const Case cases[] = {
      // 600 dpi: 210 mm = 4961 px, 4.23 mm = 100 px, 6.35 mm = 150 px, 12.7 mm = 300 px.
      {poPortrait, false, 600, 4961, 7016, 100, 150, 100, 300, 1},
      // Turned a quarter to the left: the bottom margin is on the left.
      {poLandscape, false, 600, 4961, 7016, 300, 100, 150, 100, 1},
      // Virtual: screen pixels, 6.25 device pixels each.
      {poPortrait, true, 96, 794, 1123, 16, 24, 16, 48, 6.25L},
  };
  for (const Case& c : cases) {
    const TPrinterGeometry g = ComputePrinterGeometry(a4, c.orientation, 600, c.virtualMode);
    SCOPED_TRACE(::testing::Message()
                 << "virtual " << c.virtualMode << " orientation " << int(c.orientation));
    EXPECT_EQ(g.PixelsPerInchX, c.ppi);
    EXPECT_EQ(g.PaperWidth, c.width);
    EXPECT_EQ(g.PaperHeight, c.height);
    EXPECT_EQ(g.Left, c.left);
    EXPECT_EQ(g.Top, c.top);
    EXPECT_EQ(g.Right, c.right);
    EXPECT_EQ(g.Bottom, c.bottom);
    // Exact comparison is sound here, since 1 and 6.25 have exact binary values.
    EXPECT_EQ(g.ScaleX, c.scale);
    EXPECT_EQ(g.ScaleY, c.scale);
  }
}

TEST(PrinterGeometryTest, AVirtualPageOfThreeSlicesShowsEachThirdOnItsSheet) {
  TPainter painter;
  painter.SetDimensions(kUserPaperSize, 800, 1100, 3, poPortrait);
  // The margins leave 800 - 32 = 768 pixels of printable width on each sheet.
  painter.LeftNonPrintableMargin = painter.RightNonPrintableMargin = 16;
  painter.TopNonPrintableMargin = painter.BottomNonPrintableMargin = 24;
  const std::vector<TSliceRect> slices = VirtualPageSlices(painter, 6.25L, 6.25L);
  ASSERT_EQ(slices.size(), 3u);
  // One sheet's printable width (768 px) is 4800 device pixels; the page's
  // three printable widths (2304 px) are 14400.
  for (int i = 0; i < 3; ++i) {
    // Each rectangle is the whole page moved left by one more sheet. For the second sheet it
    // starts at -4800, so the page's middle third falls on the device pixels 0 to 4800.
    EXPECT_EQ(slices[i].Left, -4800 * i);
    EXPECT_EQ(slices[i].Right - slices[i].Left, 14400);
    EXPECT_EQ(slices[i].Top, 0);
    EXPECT_EQ(slices[i].Bottom, 6575);  // (1100 - 48) x 6.25 = 6575
  }
}

TEST(PrinterGeometryTest, JobOptionValues) {
  // 800 pixels at 96 per inch are 211.67 mm, which rounds to 2117 tenths. The option text then
  // drops a zero decimal: 1500 becomes 150 and not 150.0.
  EXPECT_EQ(UserPaperTenthsMm(800, 96), 2117);
  EXPECT_EQ(MediaOption(kUserPaperSize, 2117, 1500), "custom_211.7x150mm");
  EXPECT_EQ(MediaOption(9, 2100, 2970), "iso_a4_210x297mm");
  // 0 leaves the choice open and gives an empty value instead of a default side mode.
  EXPECT_EQ(SidesOption(0), "");
  EXPECT_EQ(SidesOption(1), "one-sided");
  EXPECT_EQ(SidesOption(2), "two-sided-long-edge");
  EXPECT_EQ(SidesOption(3), "two-sided-short-edge");
  EXPECT_EQ(MediaSourceOption(2), "tray-2");
}

TEST(GraphicPrinterTest, APrinterNameIsAPositionOrAPrefixInAnyCase) {
  FakePrintSystem system;
  // Positions count from 0, so "2" is Gamma. "hp" finds "HP LaserJet" by its beginning, and an
  // empty name takes the system's default, Beta at 1.
  const std::pair<std::string, std::int32_t> cases[] = {
      {"2", 2}, {"hp", 3}, {"", 1}, {"g", 2}, {"1 000", 1}};
  for (const auto& [name, index] : cases) {
    TGraphicPrinter printer(name, nullptr, system);
    EXPECT_EQ(printer.GetPrinterIndex(), index) << '"' << name << '"';
  }
  // A name no printer begins with is refused, not taken for the default.
  for (const char* name : {"Nowhere", "Gammas", "x"})
    EXPECT_EQ(ErrorOf([&] { TGraphicPrinter p(name, nullptr, system); }), 1022) << name;
  TGraphicPrinter printer("Gamma", nullptr, system);
  // An empty name goes back to the default printer; it does not keep the current one.
  printer.SelectPrinter("");
  EXPECT_EQ(printer.PrinterName(), "Beta");
}

TEST(GraphicPrinterTest, NoDefaultPrinterOrNoPrinterAtAllIsRefused) {
  FakePrintSystem noDefault;
  // The list still holds printers here, so the missing default gets its own error number, distinct
  // from the one for an empty list below.
  noDefault.hasDefault = false;
  EXPECT_EQ(ErrorOf([&] { TGraphicPrinter p("", nullptr, noDefault); }), 1079);
  FakePrintSystem none;
  none.names.clear();
  EXPECT_EQ(ErrorOf([&] { TGraphicPrinter p("", nullptr, none); }), 1025);
  FakePrintSystem system;
  TGraphicPrinter printer("", nullptr, system);
  EXPECT_EQ(ErrorOf([&] { printer.SetDimensions(kUserPaperSize + 1, 100, 100, 1, poPortrait); }),
            1003);
  // A user paper of 0 or of more than 10 m (600 dpi: 236221 px) is no paper.
  EXPECT_EQ(ErrorOf([&] { printer.SetDimensions(kUserPaperSize, 0, 4000, 1, poPortrait); }), 1003);
  // 240000 pixels at 600 dpi are 10.16 m, just over the limit.
  EXPECT_EQ(ErrorOf([&] { printer.SetDimensions(kUserPaperSize, 4000, 240000, 1, poPortrait); }),
            1003);
  // The refused calls above must not have left a paper behind, so Open still has none to work
  // with.
  EXPECT_EQ(ErrorOf([&] { printer.Open("t"); }), 1003);  // no paper yet: no job either
  EXPECT_TRUE(system.jobs.empty());
}

// Draws `pages` pages of text with a tray change before page `binPage`.
void PrintPages(TGraphicPrinter& printer, int pages, int binPage, bool commit) {
  // Repeats one paper, so the tray is the one setting that changes between pages.
  printer.SetDimensions(9, 794, 1123, 1, poPortrait);
  printer.SetOptions(2, 2, cmMonochrome);
  // The quotes and the equals sign show that the title reaches the job unchanged and is not read
  // as part of an option.
  printer.Open("Ventes \"Nord\" = 2024");
  for (int p = 1; p <= pages; ++p) {
    if (p > 1) {
      // The change of settings starts the next page itself. Calling NewPage as well would add a
      // blank page and break the page counts.
      if (p == binPage) printer.ChangeSettings(9, 794, 1123, 1, poPortrait, 1, false, true);
      else printer.NewPage();
    }
    printer.Canvas->DrawLine(0, 0, 100, 100);
  }
  printer.Close(commit);
}

TEST(GraphicPrinterTest, ATrayChangeEndsTheJobAndTheNextGoesOnWithTheOtherTray) {
  FakePrintSystem system;
  TGraphicPrinter printer("Gamma", nullptr, system);
  // Page 1 is printed from tray 2. The change before page 2 moves pages 2 and 3 into a second job
  // from tray 1.
  PrintPages(printer, 3, 2, true);
  ASSERT_EQ(system.jobs.size(), 2u);
  EXPECT_EQ(PdfPageCount(system.jobs[0].pdf), 1);
  EXPECT_EQ(PdfPageCount(system.jobs[1].pdf), 2);
  EXPECT_EQ(Option(system.jobs[0].options, "media-source"), "tray-2");
  EXPECT_EQ(Option(system.jobs[1].options, "media-source"), "tray-1");
  // Apart from the tray, the second job must carry the same printer, title and options as the
  // first.
  for (const auto& job : system.jobs) {
    EXPECT_EQ(job.printer, "Gamma");
    EXPECT_EQ(job.title, "Ventes \"Nord\" = 2024");
    EXPECT_EQ(Option(job.options, "sides"), "two-sided-long-edge");
    EXPECT_EQ(Option(job.options, "print-color-mode"), "monochrome");
    EXPECT_EQ(Option(job.options, "media"), "iso_a4_210x297mm");
  }
}

TEST(GraphicPrinterTest, AVirtualPageDiscardedByAChangeOfSettingsIsNotPrinted) {
  for (const bool discard : {true, false}) {
    FakePrintSystem system;
    TGraphicPrinter printer("", nullptr, system);
    printer.SetVirtualMode(true);
    printer.SetDimensions(9, 794, 1123, 1, poPortrait);
    // The fake system names no resolution, so 600 dpi is assumed and 600 / 96 gives 6.25.
    EXPECT_EQ(printer.ScaleX, 6.25L);
    printer.Open("t");
    printer.Canvas->DrawLine(0, 0, 10, 10);
    // One page is drawn before this call and one after it. Discarding drops the first, which
    // leaves a PDF of one page; otherwise both are kept. Turning the paper does not split the job
    // in either case.
    printer.ChangeSettings(9, 1123, 794, 1, poLandscape, 0, discard, !discard);
    printer.Canvas->DrawLine(0, 0, 10, 10);
    printer.Close(true);
    ASSERT_EQ(system.jobs.size(), 1u);
    EXPECT_EQ(PdfPageCount(system.jobs[0].pdf), discard ? 1 : 2) << "discard " << discard;
  }
}

TEST(GraphicPrinterTest, AJobClosedWithoutCommitIsNeverSent) {
  FakePrintSystem system;
  TGraphicPrinter printer("", nullptr, system);
  // The tray change on page 2 ends the first job before Close is reached, yet that job must not be
  // sent either. Finished jobs therefore have to wait for the commit.
  PrintPages(printer, 3, 2, false);
  EXPECT_TRUE(system.jobs.empty());
  EXPECT_FALSE(printer.Active());
}

TEST(GraphicPrinterTest, ConfigureChecksBeforeItSaves) {
  FakePrintSystem system;
  TGraphicPrinter printer("", nullptr, system);
  EXPECT_FALSE(printer.Configure(false));  // no options dialog: nothing to confirm
  // The dialogs edit options by position, in the fake system's order: media, orientation, sides.
  // The fake hands out a copy, so an edit that was refused does not carry over to the next call.
  printer.OptionsDialog = [](const std::string&, TPrintOptions& o) {
    o[0].second = "iso_a5_148x210mm";
    return true;
  };
  // A changed paper and a changed orientation are refused with different numbers, and nothing may
  // be saved in either case.
  EXPECT_EQ(ErrorOf([&] { printer.Configure(false); }), 3711);
  EXPECT_TRUE(system.saved.empty());
  printer.OptionsDialog = [](const std::string&, TPrintOptions& o) {
    o[1].second = "4";
    return true;
  };
  EXPECT_EQ(ErrorOf([&] { printer.Configure(false); }), 3710);
  EXPECT_TRUE(system.saved.empty());
  printer.OptionsDialog = [](const std::string&, TPrintOptions& o) {
    o[2].second = "two-sided-long-edge";
    return true;
  };
  // Changing the sides is allowed, so this is the first call that reaches the save.
  EXPECT_TRUE(printer.Configure(false));
  ASSERT_EQ(system.saved.size(), 1u);
  EXPECT_EQ(Option(system.saved[0], "sides"), "two-sided-long-edge");
}

TEST(GraphicPrinterTest, FontNamesAreSortedOnceEachWithoutVerticalFaces) {
  FakePrintSystem system;
  TGraphicPrinter printer("", nullptr, system);
  std::vector<std::string> names;
  printer.DisplayFonts(names);
  // Guards the checks below, which an empty list would pass without testing anything.
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Comparing neighbours is enough to find duplicates because the list has just been shown to be
  // sorted.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const auto& name : names) EXPECT_NE(name[0], '@') << name;
}

}  // namespace
}  // namespace qy
