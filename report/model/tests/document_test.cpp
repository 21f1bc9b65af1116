/*
 * Checks how a document reads its statements, writes them back and answers for paper, formats,
 * colours, date names and displayers. Whole scripts go through Load and Saved, single statements
 * through Read or a table of cases that compares message numbers. Document and host refer to each
 * other: the host supplies version, languages, preferences and libraries, and looks colours up in
 * the document. A test therefore sets the host's members before the call that is to notice them.
 */
#include "report/model/document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lib/messages.h"
#include "report/model/tests/document_test_host.h"

namespace qy {
namespace {

using testing::DocumentHost;
using testing::TestParameter;

class Documents : public ::testing::Test {
 protected:
  // The host's colour lookups go through this pointer, so it is set before any statement is read.
  Documents() { host_.document = &document_; }

  // The version is taken from the host at each call, so a test of an older format sets
  // host_.Version first.
  void Load(const std::vector<std::string>& lines) {
    TMemScript script(smRead);
    script.Version = host_.Version;
    script.Lines = lines;
    script.SetBof();
    script.Load(&document_, true);
  }
  std::vector<std::string> Saved() {
    TMemScript script(smCreate);
    document_.SaveToScript(script);
    return script.Lines;
  }
  // The message number one statement raised, 0 when none.
  int Read(const std::string& line) {
    TMemScript script(smRead);
    script.Line = line;
    script.DecodeParam();
    try {
      EXPECT_TRUE(document_.AnalyseScriptParam(script)) << line;
    } catch (const ECorvalenError& e) {
      return e.Number();
    } catch (const std::exception&) {
      return -1;
    }
    return 0;
  }

  // Declared before the document, which is built with a pointer and a reference to it; members are
  // destroyed in reverse order, so the host outlives the document.
  DocumentHost host_;
  TDocument document_{&host_, host_};
};

// Compared line for line with what is saved, so order, tabs and spelling must be those the
// document writes. Some lines lean on others: the font uses the colour Sand, and the format Short
// refers to Money.
const std::vector<std::string> kVersion4Script{
    "RESOURCES",
    "\tLanguages=FR, EN",
    "\tLibrary=qystats.so",
    "\tGlossary=Continued",
    "\t\tValue=FR, \"Suite\"",
    "\t\tValue=EN, \"Continued\"",
    "\tFormat=Money, Float, \"#,##0.00 €\"",
    "\tFormat=Short, DateTime, \":Money\"",
    "\tColor=Sand, 240, 220, 130",
    "\tParameter=Year, Integer",
    "\t\tDescription=Year of the sales",
    "DOCUMENT",
    "\tUnit=Cm",
    "\tRetouches=2",
    "\tRunPassword=123456",
    "\tDefaultLanguage=FR",
    "\tTitle=FR, \"Ventes||par mois\"",
    "\tTitle=EN, \"Sales\"",
    "\tSubTitle=EN, \"All shops\"",
    "\tModelFixedBlocks=1",
    "\tNonInherited=PageHeader, PageFooter",
    "\tShareModel=1",
    "\tModel=Classic",
    "\tShareFixedBlocks=1",
    "\tRepeatGroupHeaders=1",
    "\tPrinter=Office laser",
    "\tMaxGroupLength=40",
    "\tNumberOfPagesInPreview=1",
    "\tCheckMargins=0",
    "\tOrientation=Landscape",
    "\tPaperSize=A4, 2",
    "\tPrinterOptions=0, 2, 1, 2",
    "\tLeftMargin=1.5",
    "\tRightMargin=1",
    "\tTopMargin=2",
    "\tBottomMargin=1.25",
    "\tDefaultFieldMargins=0.1, 0.05",
    "\tFont=Arial, 10, Sand, Bold",
    "\tPen=Black, Solid",
    "\tBrush=White, Clear",
};

TEST_F(Documents, Version4ScriptLoadsAndSavesBackByteIdentical) {
  Load(kVersion4Script);
  EXPECT_TRUE(document_.Validated);
  EXPECT_EQ(document_.PaperSize(), 9);
  EXPECT_EQ(document_.Orientation(), poLandscape);
  EXPECT_EQ(document_.ColorMode(), cmColor);
  EXPECT_EQ(document_.Font.Color, RGB(240, 220, 130));
  // :Short leads to the text :Money, and that to Money's own pattern, so two references are
  // followed.
  EXPECT_EQ(document_.RealFormat(":Short"), "#,##0.00 €");
  EXPECT_EQ(host_.libraries, std::vector<std::string>{"qystats.so"});
  ASSERT_EQ(host_.parameters.size(), 1u);
  EXPECT_EQ(host_.parameters[0]->description, "Year of the sales");
  host_.languages.SetCurrentLanguage("FR");
  EXPECT_EQ(document_.GetTitle(), "Ventes\r\npar mois");
  EXPECT_EQ(Saved(), kVersion4Script);
}

// A page of several columns keeps its count through a save (a report of
// one column is written as before: Version4ScriptLoadsAndSavesBackByteIdentical).
TEST_F(Documents, TheColumnCountIsWrittenOnlyAboveOne) {
  std::vector<std::string> script = kVersion4Script;
  // The saved script is compared as a whole, so the new line must stand where the document writes
  // it, right after the paper size.
  const auto paper = std::find(script.begin(), script.end(), "\tPaperSize=A4, 2");
  ASSERT_NE(paper, script.end());
  script.insert(paper + 1, "\tColumns=3");
  Load(script);
  EXPECT_EQ(document_.ColumnCount(), 3);
  EXPECT_EQ(Saved(), script);
  // A new load starts from one column.
  TMemScript again(smRead);
  again.Lines = kVersion4Script;
  again.SetBof();
  document_.LoadFromScript(again);
  EXPECT_EQ(document_.ColumnCount(), 1);
}

TEST_F(Documents, Version3ScriptUsesOneSectionAndTheOlderKeywords) {
  host_.Version = "3.03b";
  const std::vector<std::string> script{
      "DOCUMENT",
      "\tUnit=Inch",
      "\tLanguages=EN",
      "\tColor=Sand, 240, 220, 130",
      "\tRetouches=3",
      "\tDefaultLanguage=EN",
      "\tShareModel=1",  // read in any version, written in the older spelling
      "\tModel=Classic",
      "\tPaperSize=2100;2970",
      "\tPrinterOptions=0, 0, 0, 1",
      "\tLeftMargin=0.5",
      "\tRightMargin=0.5",
      "\tUpperMargin=0.75",
      "\tLowerMargin=0.5",
      "\tFieldMargin=0.04, 0.02",
      "\tFont=Arial, 10, Black",
      "\tPen=Black, Solid",
      "\tBrush=White, Clear",
  };
  Load(script);
  // 2100;2970 are the measures of A4 in tenths of a millimetre, yet a size given in figures stays
  // custom paper.
  EXPECT_EQ(document_.PaperSize(), kCustomPaper);
  EXPECT_EQ(document_.ColorMode(), cmMonochrome);
  EXPECT_EQ(document_.Duplex, 0);  // duplex 1 of an older file is the printer's default
  std::vector<std::string> expected = script;
  // Index 6 is the ShareModel line, counting DOCUMENT as 0; a line added above it shifts the
  // index. PrinterOptions comes back unchanged, although its duplex 1 was read as 0.
  expected[6] = "\tSharesModel=1";
  EXPECT_EQ(Saved(), expected);
}

TEST_F(Documents, OlderPrinterOptionsComeBackAsTheCurrentSetting) {
  host_.Version = "4.10";
  Load({"DOCUMENT", "\tPaperSize=A4", "\tPrinterOptions=0, 0, 1, 1"});
  EXPECT_EQ(document_.ColorMode(), cmCurrentSetting);
  EXPECT_EQ(document_.Duplex, 0);
}

TEST_F(Documents, StatementsAreReadOrRefusedWithTheirNumbers) {
  // The error is 0 when the last line was read, a message number when it was refused, and -1 for
  // an exception without a number.
  struct Case {
    std::vector<std::string> lines;  // the last one is checked
    int error;
    std::function<void(const TDocument&)> check;
  };
  // Some values that are too low are raised, not refused: 0 slices or columns become 1, a negative
  // margin 0. A new colour cannot be used by the very next statement: Font with Mauve right after
  // Color is refused, but accepted with PaperSize in between. 65536 is one more than 16 bits can
  // hold.
  const Case cases[] = {
      {{"PaperSize=b5"}, 0, [](auto& d) { EXPECT_EQ(d.PaperSize(), 13); }},
      {{"PaperSize=user"},
       0,
       [](auto& d) {
         EXPECT_EQ(d.PaperSize(), kCustomPaper);
         // Custom paper starts at 2000 by 2000. In the case with Width=30 further down, the width
         // becomes 30 * 100 = 3000 and the height stays.
         EXPECT_EQ(d.GetPaperSizeName(), "2000;2000");
       }},
      {{"PaperSize=A4, 0"}, 0, [](auto& d) { EXPECT_EQ(d.PaperSliceCount(), 1); }},
      {{"PaperSize=A7"}, Msg::BadPaperSize, nullptr},
      {{"PaperSize=21x29"}, Msg::BadPaperSize, nullptr},
      {{"PaperSize=wide;2970"}, Msg::BadPaperSize, nullptr},
      {{"PaperSize=A4", "Width=30"}, Msg::UserPaperRequired, nullptr},
      {{"PaperSize=User", "Width=30"},
       0,
       [](auto& d) { EXPECT_EQ(d.GetPaperSizeName(), "3000;2000"); }},
      {{"DefaultFieldMargins=0.1"}, Msg::InvalidSyntax, nullptr},
      {{"FieldMargin=-1, 0.2"}, 0, [](auto& d) { EXPECT_EQ(d.PDefaultFieldLeftMargin(), 0); }},
      {{"LeftMargin=-2"}, 0, [](auto& d) { EXPECT_EQ(d.PLeftMargin, 0); }},
      {{"Unit=Metre"}, Msg::InvalidKeyword, nullptr},
      {{"Orientation=Upright"}, Msg::InvalidKeyword, nullptr},
      {{"Format=Money, Currency, \"0.00\""}, Msg::InvalidKeyword, nullptr},
      {{"Color=Sand, 1, 2"}, Msg::InvalidSyntax, nullptr},
      {{"Font=Arial, 10, Mauve"}, Msg::BadName, nullptr},
      {{"Color=Mauve, 1, 2, 3", "Font=Arial, 10, Mauve"},
       Msg::BadName,
       nullptr},  // not rebuilt yet
      {{"Color=Mauve, 1, 2, 3", "PaperSize=A4", "Font=Arial, 10, Mauve"},
       0,
       [](auto& d) { EXPECT_EQ(d.Font.Color, RGB(1, 2, 3)); }},
      {{"MaxGroupLength=65536"}, -1, nullptr},
      {{"CheckMargins=yes"}, Msg::BadBooleanValue, nullptr},
      {{"RunPassword=abc"}, Msg::BadIntegerValue, nullptr},
      {{"BriskPrinter=3"}, 0, [](auto& d) { EXPECT_EQ(d.BriskPrinterStatus(), tpEnabled); }},
      {{"Document"}, 0, [](auto& d) { EXPECT_FALSE(d.Validated); }},
      {{"Columns=3"}, 0, [](auto& d) { EXPECT_EQ(d.ColumnCount(), 3); }},
      {{"Columns=0"}, 0, [](auto& d) { EXPECT_EQ(d.ColumnCount(), 1); }},
      {{"Columns=two"}, Msg::BadIntegerValue, nullptr},
  };
  for (const Case& c : cases) {
    // New for each case, so that a colour or paper size of one case cannot help the next.
    DocumentHost host;
    TDocument document(&host, host);
    host.document = &document;
    int error = 0;
    for (const auto& line : c.lines) {
      TMemScript script(smRead);
      script.Line = line;
      script.DecodeParam();
      try {
        EXPECT_TRUE(document.AnalyseScriptParam(script)) << line;
        // A line that is read clears the error of an earlier one, so the loop ends with the result
        // of the last line.
        error = 0;
      } catch (const ECorvalenError& e) {
        error = e.Number();
      } catch (const std::exception&) {
        error = -1;
      }
    }
    EXPECT_EQ(error, c.error) << c.lines.back();
    if (c.check && error == 0) c.check(document);
  }
}

TEST_F(Documents, PageOfSlicesAndLandscape) {
  Load({"DOCUMENT", "\tPaperSize=A4, 2", "\tOrientation=Landscape"});
  // Landscape swaps the sides and the slices add up along the width: two A4 sheets of 210 by 297
  // mm make a page 594 mm wide and 210 mm high.
  EXPECT_EQ(document_.GetPHeight(), document_.PPaperWidth());
  EXPECT_EQ(document_.GetPWidth(), 2 * document_.PPaperHeight());
}

TEST_F(Documents, PageSetupOfAnOpenValidatedDocumentGoesThroughThePendingSetup) {
  Load({"DOCUMENT", "\tPaperSize=A4"});
  // Opened only after loading, since a validated document on an open device refuses
  // SetOrientation.
  host_.open = true;
  try {
    document_.SetOrientation(poLandscape);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::TooLateToChange);
  }
  // The setters of the new setup accept values while the device is open; ApplyNewDimensions then
  // puts them in force, after the pending flag is set.
  document_.SetNewPaperSizeName("A3");
  document_.SetNewOrientation(poLandscape);
  document_.NewDimensionsPending = true;
  document_.ApplyNewDimensions();
  EXPECT_EQ(document_.PaperSize(), 8);
  EXPECT_EQ(document_.Orientation(), poLandscape);
  EXPECT_THROW(document_.SetPaperSliceCount(0), ECorvalenError);
}

TEST_F(Documents, FormatChainsResolveThroughGlossaryAndRefuseLoops) {
  document_.DefineFormat("Price", dtFloat, "[GLOSSARY]PriceFormat");
  host_.languages.AddLanguage("EN");
  host_.languages.SetCurrentLanguage("EN");
  document_.GlossaryTermByName("PriceFormat").Value.SetValue("0.00 $");
  EXPECT_EQ(document_.RealFormat(":Price"), "0.00 $");
  // A refers to B before B exists, and B back to A. Both definitions are accepted; the loop is
  // refused only when RealFormat follows it.
  document_.DefineFormat("A", dtString, ":B");
  document_.DefineFormat("B", dtString, ":A");
  try {
    document_.RealFormat(":A");
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CircularFormat);
  }
  // Asking for a term by name creates it when there is none; the lookup then finds it under
  // _Continued, with the underscore passed over.
  document_.GlossaryTermByName("Continued");
  EXPECT_EQ(document_.FindGlossaryTerm("_Continued")->Name, "Continued");
}

TEST_F(Documents, ALibraryThatCannotLoadIsSkippedAndTheOthersKept) {
  // The host raises an error for a library name with a slash. The document must drop that name
  // alone and go on to the one after the semicolon, so the statement itself raises nothing.
  EXPECT_EQ(Read("Library=../../tmp/evil.so;qystats.so"), 0);
  EXPECT_EQ(document_.OwnLibraries(), std::vector<std::string>{"qystats.so"});
}

TEST_F(Documents, ACustomPageOfOnePixelIsRefusedAtValidation) {
  try {
    Load({"DOCUMENT", "\tPaperSize=User", "\tWidth=0"});
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::UserPaperSizeRequired);
  }
}

TEST_F(Documents, ANewReportTakesTheUsersPreferences) {
  // The font's colour Sea is itself a preference, DefaultCustomColor2, so AssignDefaults has to
  // know the custom colours before it resolves the font.
  host_.prefs = {
      {"DefaultUnit", {"Inch"}},
      {"DefaultCustomColor1", {"Sand", "240", "220", "130"}},
      {"DefaultCustomColor2", {"Sea", "0", "80", "160"}},
      {"DefaultFont", {"Courier New", "9", "Sea", "FIXED", "Bold"}},
      {"DefaultPaperSize", {"A5", "Landscape"}},
      {"DefaultMargins", {"0.5", "0.75", "0.5", "1"}},
      {"DefaultFieldMargins", {"0.05", "0.02"}},
      {"DefaultPrinter", {"1", "Office laser", "2", "3", "0"}},
  };
  document_.AssignDefaults();
  EXPECT_EQ(document_.LengthUnit(), utInch);
  EXPECT_EQ(document_.ColorByName("sea"), RGB(0, 80, 160));
  EXPECT_EQ(document_.Font.Name, "Courier New");
  EXPECT_EQ(document_.Font.Size, 9);
  EXPECT_EQ(document_.Font.Color, RGB(0, 80, 160));
  EXPECT_EQ(document_.Font.Pitch, page::TFontPitch::fpFixed);
  EXPECT_EQ(document_.Font.Style, page::fsBold);
  EXPECT_EQ(document_.PaperSize(), 11);
  EXPECT_EQ(document_.Orientation(), poLandscape);
  EXPECT_EQ(document_.PLeftMargin, host_.XToPx(0.5));  // the device converts the units
  EXPECT_EQ(document_.PBottomMargin, host_.YToPy(1));
  EXPECT_EQ(document_.PDefaultFieldLeftMargin(), host_.XToPx(0.05));
  // Of the five DefaultPrinter values, the second is the name and the last three give duplex 2,
  // bin 3 and, with 0, monochrome.
  EXPECT_EQ(host_.settings.PrinterName, "Office laser");
  EXPECT_EQ(document_.Duplex, 2);
  EXPECT_EQ(document_.Bin, 3);
  EXPECT_EQ(document_.ColorMode(), cmMonochrome);
  EXPECT_EQ(host_.settings.ModelName, "Classic");
  EXPECT_TRUE(host_.settings.ModelFixedBlocks);
  EXPECT_TRUE(document_.RepeatGroupHeaders);
  EXPECT_EQ(document_.Retouches, rtAll);
  // Without a paper preference a new report cannot be made.
  host_.prefs.clear();
  try {
    document_.AssignDefaults();
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::InternalError);
  }
}

TEST_F(Documents, DatesAreFormattedWithTheReportsOwnNames) {
  host_.languages.AddLanguage("EN");
  host_.languages.SetCurrentLanguage("EN");
  const TDateTime day = EncodeDate(2024, 3, 5);  // a Tuesday
  // No glossary names are set yet, so the names are French although the current language is EN.
  EXPECT_EQ(document_.FormatEnhancedDate("dddd d mmmm", day), "mardi 5 mars");
  document_.GlossaryTermByName("LongMonthNames")
      .Value.SetValue(
          "January;February;March;April;May;June;July;August;September;October;November;December");
  document_.GlossaryTermByName("ShortMonthNames")
      .Value.SetValue("Jan;Feb;Mar;Apr;May;Jun;Jul;Aug;Sep;Oct;Nov;Dec");
  document_.GlossaryTermByName("LongDayNames")
      .Value.SetValue("Sunday;Monday;Tuesday;Wednesday;Thursday;Friday;Saturday");
  document_.GlossaryTermByName("ShortDayNames").Value.SetValue("Sun;Mon;Tue;Wed;Thu;Fri;Sat");
  // Called after the four terms are set, so that the document takes their 12 + 12 + 7 + 7 = 38
  // names before it formats again.
  document_.UpdateSharedResources();
  EXPECT_EQ(document_.FormatEnhancedDate("dddd d mmmm", day), "Tuesday 5 March");
  EXPECT_EQ(document_.FormatEnhancedDate("ddd d mmm", day), "Tue 5 Mar");
  // Another report keeps its own names: nothing process-wide changed.
  DocumentHost otherHost;
  TDocument other(&otherHost, otherHost);
  otherHost.document = &other;
  EXPECT_EQ(other.FormatEnhancedDate("mmmm", day), "mars");
  // Names that are not 38 in all are not taken.
  document_.GlossaryTermByName("ShortDayNames").Value.SetValue("Sun;Mon");
  document_.UpdateSharedResources();
  // Two short day names leave 12 + 12 + 7 + 2 = 33. The whole set is dropped, so even the month,
  // whose own list is complete, is French again.
  EXPECT_TRUE(document_.DateNames().empty());
  EXPECT_EQ(document_.FormatEnhancedDate("mmmm", day), "mars");
}

// A function library describing its displayers.
class DisplayerLibrary : public TFunctionLibrary {
 public:
  DisplayerLibrary(std::string name, std::vector<std::string> defs)
      : name_(std::move(name)), defs_(std::move(defs)) {}
  std::string Name() const override { return name_; }
  std::int32_t DisplayerCount() const override { return std::int32_t(defs_.size()); }
  std::string DisplayerDef(std::int32_t index) const override {
    // A negative index turns into a huge unsigned one, so at() throws for it as for an index past
    // the end.
    return defs_.at(std::size_t(index));
  }

 private:
  std::string name_;
  std::vector<std::string> defs_;
};

TEST_F(Documents, TheDisplayersOfTheLibrariesAreIncludedAndBadDescriptionsRefused) {
  // A description is a name, a semicolon and a data type number, with spaces around them ignored.
  // A missing number, 9 and x make a bad definition; standard and BARCODE are refused for their
  // names, with another message.
  const std::pair<std::string, int> cases[] = {
      {"Thermometer;2", 0},
      {" Gauge ; 2 ", 0},
      {"Thermometer", Msg::BadDisplayerDefinition},
      {"Dial;9", Msg::BadDisplayerDefinition},
      {"Dial;x", Msg::BadDisplayerDefinition},
      {"standard;0", Msg::ForbiddenDisplayerName},
      {"BARCODE;0", Msg::ForbiddenDisplayerName},
  };
  for (const auto& [def, error] : cases) {
    DisplayerLibrary library("one", {def});
    TDisplayer displayer(library, 0);
    int got = 0;
    try {
      displayer.Init();
    } catch (const ECorvalenError& e) {
      got = e.Number();
    }
    EXPECT_EQ(got, error) << def;
  }
  // The host keeps plain pointers to these two libraries, so they must live as long as the
  // document uses them.
  DisplayerLibrary environment("qyenv.so", {"Thermometer;2", "Dial;9", "Flag;4"});
  DisplayerLibrary own("qystats.so", {"Bars;1"});
  host_.environmentLibraries = {&environment};
  host_.loadedLibraries["qystats.so"] = &own;
  EXPECT_EQ(Read("Library=qystats.so"), 0);
  document_.UpdateSharedResources();
  // The refused displayer is left out, the others kept, sorted by name.
  ASSERT_EQ(document_.Displayers().size(), 3u);
  EXPECT_EQ(document_.Displayers()[0]->Name(), "Bars");
  // The lookup ignores case; type number 2 reads as dtFloat, and Flag's 4 as dtBoolean below.
  EXPECT_EQ(document_.FindDisplayer("thermometer")->DataType(), dtFloat);
  EXPECT_EQ(document_.FindDisplayer("Dial"), nullptr);
  EXPECT_EQ(document_.Libraries().size(), 2u);
  EXPECT_EQ(document_.DisplayDisplayers(dtBoolean), std::vector<std::string>{"Flag"});
}

}  // namespace
}  // namespace qy
