// The document and assembly pages' rules: default breaks and the break
// buttons, the style checks, the paper list, label references written to and
// read from the user's configuration file, the default envelope, the label
// grid, the invoice lists, languages and the assembly options.
#include "datatools/document_page_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "datatools/tests/wizard_fixture.h"
#include "lib/config.h"
#include "lib/msg_names.h"
#include "report/model/float_block.h"

namespace qy {
namespace {

constexpr TOptionSet P = OptionBit(loParagraph), C = OptionBit(loChapter), N = OptionBit(loNewPage);

int DocErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return -1;
}

TEST(DocumentPageRules, DefaultBreaksBySortCount) {
  struct Case {
    int sorts;
    bool truncated;
    TOptionSet layout;
  } cases[] = {{0, false, 0},         {1, false, 0},         {2, false, P},
               {3, false, P | C | N}, {5, false, P | C | N}, {3, true, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(DefaultLayout(c.sorts, c.truncated), c.layout) << c.sorts << c.truncated;
}

TEST(DocumentPageRules, BreakButtonsAndPanel) {
  struct Case {
    TOptionSet before;
    TBreakButton button;
    bool checked;
    TOptionSet after;
  } cases[] = {
      {P, bbSort0Chapter, false, C},
      {P | C | N, bbSort0Paragraph, false, P},
      {P | C, bbSort0NoBreak, false, 0},
      {C, bbNewPageOnChapters, true, C | N},
      {C | N, bbNewPageOnChapters, false, C},
      {C, bbSort1Paragraph, false, C | P},
      {C | P | N, bbSort1NoBreak, false, C | N},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutAfterClick(c.before, c.button, c.checked), c.after) << int(c.button);

  // A paragraph on the first criterion: no page box, second criterion off.
  const TBreakPanel p = BreakPanel(P | N, 3, false, dsList);
  EXPECT_EQ(p.layout, P);
  EXPECT_TRUE(p.sort0Paragraph);
  EXPECT_FALSE(p.newPageEnabled);
  EXPECT_FALSE(p.newPageChecked);
  EXPECT_TRUE(p.break1Visible);
  EXPECT_FALSE(p.sort1Enabled);
  EXPECT_EQ(p.sort0Caption, Msg::FirstSortCriterion);
  // Chapters on an invoice: fixed, the other buttons hidden.
  const TBreakPanel inv = BreakPanel(C | N, 2, false, dsInvoices);
  EXPECT_FALSE(inv.sort0Enabled);
  EXPECT_FALSE(inv.sort0OthersVisible);
  EXPECT_FALSE(inv.sort1ParagraphVisible);
  // A framework report's second sort entry is the framework's own.
  const TBreakPanel fw = BreakPanel(P, 2, true, dsList);
  EXPECT_FALSE(fw.break1Visible);
  EXPECT_EQ(fw.sort0Caption, Msg::SortCriterion);
}

TEST(DocumentPageRules, StyleChecksAndPanels) {
  EXPECT_EQ(DocErrorOf([] { CheckStyleChange(dsInvoices, 1, false); }), Msg::InvoiceNeedsTwoSorts);
  EXPECT_EQ(DocErrorOf([] { CheckStyleChange(dsForms, 2, true); }), Msg::StyleRefusesCrosstab);
  EXPECT_EQ(DocErrorOf([] { CheckStyleChange(dsList, 0, true); }), -1);
  EXPECT_EQ(DocErrorOf([] { CheckStyleChange(dsInvoices, 2, false); }), -1);
  EXPECT_EQ(StyleAfterRefusal(dsInvoices, dsInvoices), dsList);
  EXPECT_EQ(StyleAfterRefusal(dsForms, dsInvoices), dsForms);

  EXPECT_EQ(StylePanels(dsList, 1, false, false).right, rpBreaks);
  EXPECT_EQ(StylePanels(dsList, 1, true, false).right, rpBlank);
  const TStylePanels crosstab = StylePanels(dsList, 2, false, true);
  EXPECT_EQ(crosstab.right, rpBlank);
  EXPECT_FALSE(crosstab.styleEnabled);
  EXPECT_EQ(StylePanels(dsInvoices, 2, false, false).bottom, bpInvoices);
  EXPECT_FALSE(StylePanels(dsNoDocument, 0, false, false).paperVisible);
}

TEST(DocumentPageRules, InvoiceModelNeedsTheFile) {
  const auto dir = std::filesystem::temp_directory_path() / "wizdoc_models";
  std::filesystem::create_directories(dir / "b");
  std::filesystem::remove(dir / "b" / "Invoices.qnd");
  EXPECT_EQ(InvoiceModelName("Classic", "Classic", {(dir / "a").string(), (dir / "b").string()}),
            "Classic");
  std::ofstream(dir / "b" / "Invoices.qnd") << "x";
  EXPECT_EQ(InvoiceModelName("Classic", "Classic", {(dir / "a").string(), (dir / "b").string()}),
            "Invoices");
  EXPECT_EQ(InvoiceModelName("Other", "Classic", {(dir / "b").string()}), "Other");
  std::filesystem::remove_all(dir);
}

TEST(DocumentPageRules, LanguagesAndInvoiceLists) {
  EXPECT_EQ(DocErrorOf([] { ChooseReportLanguage({}, "FR"); }), Msg::SelectOneLanguage);
  EXPECT_EQ(ChooseReportLanguage({"EN", "FR"}, "FR"), "FR");
  EXPECT_EQ(ChooseReportLanguage({"EN", "DE"}, "FR"), "EN");

  const std::vector<std::string> one{"x"}, none;
  EXPECT_EQ(DocErrorOf([&] { CheckInvoiceLists(none, one, one); }), Msg::InvoiceBodyEmpty);
  EXPECT_EQ(DocErrorOf([&] { CheckInvoiceLists(one, none, none); }), Msg::InvoiceAddressEmpty);
  EXPECT_EQ(DocErrorOf([&] { CheckInvoiceLists(one, one, none); }), Msg::InvoiceBusinessEmpty);
  EXPECT_EQ(DocErrorOf([&] { CheckInvoiceLists(one, one, one); }), -1);
}

TEST(DocumentPageRules, AssemblyOptionChain) {
  const TOptionSet all =
      OptionBit(asNewPage) | OptionBit(asReportHeader) | OptionBit(asCover) | OptionBit(asTOC);
  // An empty assembly: every box off, only the page break and the cover
  // (when the break is set) kept.
  const TAssemblyBoxes empty = AssemblyBoxes(all, 0);
  EXPECT_FALSE(empty.newPageEnabled || empty.headerEnabled || empty.coverEnabled ||
               empty.tocEnabled);
  EXPECT_EQ(empty.style, OptionBit(asNewPage) | OptionBit(asCover));
  // Without the page break the cover goes, and through it the contents.
  const TAssemblyBoxes noBreak = AssemblyBoxes(TOptionSet(all & ~OptionBit(asNewPage)), 2);
  EXPECT_EQ(noBreak.style, 0);
  EXPECT_FALSE(noBreak.coverEnabled);
  const TAssemblyBoxes full = AssemblyBoxes(all, 2);
  EXPECT_EQ(full.style, all);
  EXPECT_TRUE(full.tocEnabled && full.toc);
  EXPECT_EQ(ToggleAssemblyOption(all, asCover, false), all & ~OptionBit(asCover));
}

TEST(DocumentPageRules, PaperListAndLabelGrid) {
  const std::vector<TPaperChoice> papers = PaperChoices();
  ASSERT_EQ(papers.size(), 42u);
  for (std::size_t i = 1; i < papers.size(); ++i)
    EXPECT_LE(CompareTexts(papers[i - 1].name, papers[i].name, false), 0);
  int custom = 0;
  for (const TPaperChoice& p : papers) custom += p.code == kCustomPaper;
  EXPECT_EQ(custom, 1);
  EXPECT_TRUE(SliceCountEnabled(dsList, false));
  EXPECT_FALSE(SliceCountEnabled(dsLabels, false));
  EXPECT_FALSE(SliceCountEnabled(dsList, true));

  // A4 sheet, 70 x 37 mm labels, no margin: three across, eight down.
  TLabelSheet sheet;
  sheet.paperWidth = 21;
  sheet.paperHeight = 29.7L;
  sheet.width = 7;
  sheet.height = 3.7L;
  const auto grid = LabelGrid(sheet, 10);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columns, 3);
  EXPECT_EQ(grid->rows, 8);
  ASSERT_EQ(grid->cells.size(), 24u);
  EXPECT_EQ(grid->cells[1], (TThumbRect{70, 0, 140, 37}));
  EXPECT_EQ(grid->cells[3], (TThumbRect{0, 37, 70, 74}));
  sheet.width = 0;
  EXPECT_FALSE(LabelGrid(sheet, 10));
}

TEST(DocumentPageRules, EnvelopeCodec) {
  const auto cm = [](long double v) { return v; };
  for (const std::string bad : {"", "C5,1,10,4,11", "C5,x,10,4,11,5", "C5,1,10,4,11,abc"}) {
    const TEnvelope e = DecodeEnvelope(bad, cm);
    EXPECT_EQ(e.paper, "DL") << bad;
    EXPECT_EQ(e.orientation, 1);
    EXPECT_EQ(e.width, 9.5L);
    EXPECT_EQ(e.y, 5.5L);
  }
  const TEnvelope c5{"C5", 0, 10, 4.25L, 11.5L, 6};
  EXPECT_EQ(EncodeEnvelope(c5), "C5,0,10,4.25,11.5,6");
  const TEnvelope back = DecodeEnvelope(EncodeEnvelope(c5), cm);
  EXPECT_EQ(back.paper, "C5");
  EXPECT_EQ(back.orientation, 0);
  EXPECT_EQ(back.height, 4.25L);
  EXPECT_DOUBLE_EQ(double(MoveEnvelope(11, 0.1L, -1)), 10.8);
}

// A custom paper's side as typed: nothing below 1 (still being typed), at
// most 10000.
TEST(DocumentPageRules, TypedPaperSides) {
  EXPECT_EQ(TypedPaperSide(0), std::nullopt);
  EXPECT_EQ(TypedPaperSide(0.5L), std::nullopt);
  EXPECT_EQ(TypedPaperSide(-3), std::nullopt);
  EXPECT_EQ(TypedPaperSide(1), 1.0L);
  EXPECT_EQ(TypedPaperSide(29.7L), 29.7L);
  EXPECT_EQ(TypedPaperSide(99999), 10000.0L);
}

class LabelReferences : public testing::WizardFixture {};

// A first reference on a new configuration makes the key; the references
// are listed by paper, and the block takes one through the engine's reader.
TEST_F(LabelReferences, SavedListedAndApplied) {
  EXPECT_TRUE(ReadLabelRefs().empty());
  const std::string a4 = EncodeLabelRef({"A4", {7, 3.7L, 0, 0.85L, 0, 0}});
  EXPECT_EQ(a4, "A4,7,3.7,0,0.85,0,0");
  WriteLabelRef("Avery 3474", a4);
  WriteLabelRef("Letter one", EncodeLabelRef({"Letter", {6.6L, 2.5L, 0.5L, 1.3L, 0.3L, 0}}));
  WriteLabelRef("Broken", "A4,7,3.7,0,0.85,0");
  WriteLabelRef("Deleted", "");
  const std::vector<std::string> lines = ReadLabelRefs();
  EXPECT_EQ(LabelRefNames(lines, "a4", "[Spécifique]"),
            (std::vector<std::string>{"Avery 3474", "Broken", "[Spécifique]"}));
  for (const std::string bad : {"A4,7,3.7,0,0.85,0", "A4,7,3.7,0,x,0,0", ""})
    EXPECT_FALSE(DecodeLabelRef(bad)) << bad;
  const auto ref = DecodeLabelRef(a4);
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref->sizes[1], 3.7L);

  auto* detail = dynamic_cast<TFloatBlock*>(report_->Design().MainDetailBlock());
  ASSERT_NE(detail, nullptr);
  detail->ConfigureForLabel("Avery 3474");
  EXPECT_EQ(detail->FindCurrentLabelID(), "Avery 3474");
}

// The options box and the break panels by style: an invoice's titles take
// one line and its bottom notebook is taller; the other styles share one
// arrangement.
TEST(DocumentPlaces, ByStyle) {
  const TOptionsPlaces invoices = OptionsPlaces(dsInvoices);
  EXPECT_EQ(invoices, (TOptionsPlaces{16, 31, 29, 58, 73, 21, 100, 115, 21, 144, 144, 135}));
  const TOptionsPlaces list = OptionsPlaces(dsList);
  EXPECT_EQ(list, (TOptionsPlaces{19, 34, 32, 64, 79, 33, 121, 136, 33, 177, 177, 91}));
  for (TDocumentStyle style : {dsForms, dsLabels, dsEnvelopes, dsBlank, dsNoDocument}) {
    EXPECT_EQ(OptionsPlaces(style), list) << int(style);
    EXPECT_EQ(BreakPlaces(style), (TBreakPlaces{76, 33, 106, 53})) << int(style);
  }
  EXPECT_EQ(BreakPlaces(dsInvoices), (TBreakPlaces{42, 17, 76, 40}));
}

}  // namespace
}  // namespace qy
