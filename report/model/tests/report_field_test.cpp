/*
 * Checks the field statements of a report: how they load, how they are written back for the
 * current and an older version, and which message number each faulty one raises. The fields live
 * in blocks of a BlockHost, which also gathers what they register while loading, namely calculated
 * fields, group keys by level and whether the page count is needed. The last tests call setters
 * directly, to show how they change those group keys and one another's properties.
 */
#include "report/model/report_field.h"

#include <gtest/gtest.h>

#include "lib/messages.h"
#include "report/model/tests/block_test_host.h"

namespace qy {
namespace {

using testing::BlockHost;
using testing::LoadReport;

// Every field statement of the model, as version 4 writes them.
const std::vector<std::string> kVersion4Fields{
    "REPORT",
    "\tBlock=Detail",
    "\t\tWidth=20",
    "\t\tHeight=0.5",
    "\t\tField=Amount, Float, Data, AMOUNT",
    "\t\t\tDescription=EN, Amount of the line",
    "\t\t\tDescription=FR, \"Montant, hors taxes\"",
    "\t\t\tX=12",
    "\t\t\tWidth=2.5",
    "\t\t\tHeight=0.5",
    "\t\t\tFontAngle=45",
    "\t\t\tVisible=\"(Amount > 0)\"",
    "\t\t\tGroupLevel=1",
    "\t\t\tMargins=0.1, 0",
    "\t\t\tCompactable=1",
    "\t\t\tExtendable=1",
    "\t\t\tDistinctValues=1",
    "\t\t\tFormat=\"#,##0.00\"",
    "\t\t\tAlignment=Center",
    "\t\t\tVertAlignment=Bottom",
    "\t\tField=Customer, String, Data, CUSTOMER",
    "\t\t\tWidth=6",
    "\t\t\tHeight=0.5",
    "\t\t\tInteractive=\"1\"",
    "\t\t\tHyperlinkKind=Report",
    "\t\t\tHyperlink=\"customers.qnd\"",
    "\t\t\tHyperlinkFilter=\"(\"\"ID=\"\" + Id)\"",
    "\t\tField=City, String, Data, CITY",
    "\t\t\tWidth=4",
    "\t\t\tAnchor=Right, Customer, Middle, 0.25",
    "\t\t\tHeight=0.5",
    "\t\tField=Code, String, Data, CODE",
    "\t\t\tY=0.1",
    "\t\t\tWidth=3",
    "\t\t\tIsolated=1",
    "\t\t\tHeight=0.4",
    "\t\t\tVisible=\"0\"",  // hidden at design time is hidden
    "\t\t\tMargins=0, 0",
    "\t\t\tHiddenAtDesignTime=1",
    "\t\t\tDisplayer=Barcode",
    "\t\tField=Frame, None, None",
    "\t\t\tWidth=1",
    "\t\t\tNest=Client",
    "\t\t\tHeight=0",
    "\t\t\tBorder=2",
    "\tBlock=GroupFooter1",
    "\t\tWidth=20",
    "\t\tHeight=0.5",
    "\t\tField=Total, Float, Calc, Sum, Amount, 2",
    "\t\t\tX=12",
    "\t\t\tWidth=2.5",
    "\t\t\tHeight=0.5",
    "\t\tField=Rows, Float, Calc, Count, , 0",  // an integer is held by a number field
    "\t\t\tWidth=2",
    "\t\t\tHeight=0.5",
    "\t\tField=Line, Float, Calc, AutoInc",
    "\t\t\tFormula=\"(NewPage)\"",
    "\t\t\tWidth=1",
    "\t\t\tHeight=0.5",
    "\t\tField=Share, Float, Calc, Formula",
    "\t\t\tFormula=\"(Total / 100)\"",
    "\t\t\tWidth=2",
    "\t\t\tHeight=0.5",
    "\t\tField=Pages, Float, Calc, NumberOfPages",
    "\t\t\tWidth=1",
    "\t\t\tHeight=0.5",
    "\t\tField=Sum, Float, Calc, Sum, Amount, 1",
    "\t\t\tMasters=Amount, Amount, 0, 1",
    "\t\tField=Copy, String, Mirror, Detail, Customer",
    "\t\t\tWidth=6",
    "\t\t\tHeight=0.5",
    "\t\tField=Note, String, Const",
    "\t\t\tWidth=6",
    "\t\t\tHeight=0.5",
    "\t\t\tValue=EN, \"Line one||line two\"",
    "\t\tField=Rate, Float, Const, \"0.2\"",
    "\t\t\tWidth=1",
    "\t\t\tHeight=0.5",
};

// The text has to be in the writer's own order and quoting, because it is compared line by line.
// Loading must also tie fields together across blocks, which the checks after the comparison look
// at.
TEST(ReportFields, EveryStatementLoadsAndSavesBackByteIdentical) {
  BlockHost host;
  const std::vector<std::string> saved = LoadReport(host, kVersion4Fields);
  // The lines are compared before the lengths, so that a missing or extra line is reported where
  // the texts first part. The smaller size keeps the index within both lists.
  for (std::size_t i = 0; i < std::min(saved.size(), kVersion4Fields.size()); ++i)
    ASSERT_EQ(saved[i], kVersion4Fields[i]) << "line " << i;
  EXPECT_EQ(saved.size(), kVersion4Fields.size());
  TReportBlock& footer = *host.list.FindBlock("GroupFooter1");
  const auto& total = static_cast<TReportField&>(footer.FieldByName("Total"));
  // The base field is named without its block, yet it is found in Detail from the group footer.
  EXPECT_EQ(total.BaseField, host.list.FindBlock("Detail")->FindField("Amount"));
  EXPECT_EQ(total.ResetLevel, 2);
  EXPECT_EQ(static_cast<TReportField&>(footer.FieldByName("Rows")).ResetLevel, 0);
  EXPECT_TRUE(host.pagesRequired);
  // Share and Pages are calculated too but are not in this list: a Formula field and a
  // NumberOfPages field do not register here. Pages sets pagesRequired instead.
  EXPECT_EQ(host.calcFields.size(), 4u);  // Total, Rows, Line, Sum
  auto& copy = static_cast<TReportField&>(footer.FieldByName("Copy"));
  EXPECT_EQ(copy.FindPrimaryField()->Name(), "Customer");
  // The index is the group level, so a single key at level 1 makes a list of two with slot 0
  // unused.
  ASSERT_EQ(host.groupKeys.size(), 2u);
  EXPECT_EQ(host.groupKeys[1]->Name(), "Amount");
  const auto& city = static_cast<TReportField&>(host.list.Blocks(0).FieldByName("City"));
  EXPECT_EQ(city.PosMode, pmAnchored);
  // Anchoring is kept on both sides: City knows its base, and the base holds City in the slot for
  // its right side.
  EXPECT_EQ(city.AnchorBase->AnchoredFields[asRight], &city);
}

TEST(ReportFields, OlderVersionsWriteTheOlderKeywords) {
  BlockHost host;
  // Set before loading, because LoadReport also writes the text back. The script already uses the
  // older words, such as TextAngle, Style and Link, and they must come back unchanged.
  host.Version = "3.03b";
  const std::vector<std::string> script{
      "REPORT",
      "\tBlock=Detail",
      "\t\tWidth=20",
      "\t\tHeight=0.5",
      "\t\tField=A, String, Data, A",
      "\t\t\tWidth=2",
      "\t\t\tHeight=0.5",
      "\t\t\tTextAngle=-90",
      "\t\t\tStyle=Compactable, Extendable",
      "\t\t\tInteractiveLinkReport=\"orders.qnd\"",
      "\t\tField=B, String, Data, B",
      "\t\t\tWidth=2",
      "\t\t\tLink=Bottom, A",
      "\t\t\tHeight=0.5",
  };
  std::vector<std::string> saved = LoadReport(host, script);
  std::vector<std::string> expected = script;
  // The loaded link makes the field interactive, and the writer states this on a line of its own.
  // Index 9 is the place just before InteractiveLinkReport.
  expected.insert(expected.begin() + 9, "\t\t\tInteractive=\"1\"");
  EXPECT_EQ(saved, expected);
  const auto& a = static_cast<TReportField&>(host.list.Blocks(0).FieldByName("A"));
  EXPECT_EQ(a.HyperlinkKind, lkReport);  // not an internet address
  EXPECT_EQ(a.FontAngle(), -90);
}

TEST(ReportFields, RefusalsWithTheirNumbers) {
  const std::string head = "\tBlock=Detail";
  // The number of segments is checked before the names in them: Link=Left, B, Middle is refused
  // for its count although there is no B either. Masters takes two or four segments but not three,
  // so A, Missing gets as far as the unknown field. PrecalcSum needs a base that is a data field,
  // which a formula field is not.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"\t\tField=A, String, Data, A", "\t\t\tAnchor=Left"}, Msg::UnknownParameter},
      {{"\t\tField=A, String, Data, A", "\t\t\tLink=Left, B, Middle"}, Msg::UnknownParameter},
      {{"\t\tField=A, String, Data, A", "\t\t\tAnchor=Above, B"}, Msg::InvalidKeyword},
      {{"\t\tField=A, String, Data, A", "\t\t\tMasters=A, B, 1"}, Msg::UnknownParameter},
      {{"\t\tField=A, String, Data, A", "\t\t\tMasters=A, Missing"}, Msg::UnknownReportField},
      {{"\t\tField=A, String, Data, A", "\t\t\tMargins=0.1"}, Msg::UnknownParameter},
      {{"\t\tField=A, String, Data, A", "\t\t\tFormula=\"(1)\""}, Msg::UnexpectedFormula},
      {{"\t\tField=A, String, Data, A", "\t\t\tAlignment=Justify"}, Msg::InvalidKeyword},
      {{"\t\tField=A, String, Data, A", "\t\t\tStyle=Compactable, Bold"}, Msg::InvalidKeyword},
      {{"\t\tField=A, String, Data, A", "\t\t\tHyperlinkKind=Mail"}, Msg::InvalidKeyword},
      {{"\t\tField=A, String, Data, A", "\t\t\tDescription=EN"}, Msg::InvalidSyntax},
      {{"\t\tField=A, String, Data, A", "\t\t\tFontAngle=steep"}, Msg::BadIntegerValue},
      {{"\t\tField=A, String, Data, A", "\t\t\tDisplayer=Thermo", "\t\t\tCompactable=1"},
       Msg::BadPropertyAssignment},
      {{"\t\tField=A, String, Data, A", "\t\t\tGroupLevel=1", "\t\tField=B, String, Data, B",
        "\t\t\tGroupLevel=1"},
       Msg::DuplicateGroupLevel},
      {{"\t\tField=A, String, Data, A", "\t\tField=a, Float, Data, A"}, Msg::DuplicateFieldName},
      {{"\t\tField=T, Float, Calc, Sum, Missing, 1"}, Msg::MissingBaseField},
      {{"\t\tField=A, Float, Calc, Formula", "\t\tField=T, Float, Calc, PrecalcSum, A, 1"},
       Msg::PrecalcBaseNotData},
  };
  for (const auto& [lines, error] : cases) {
    // A new host for each case keeps fields and group levels of the one before from causing a
    // duplicate error.
    BlockHost host;
    std::vector<std::string> script{"REPORT", head};
    script.insert(script.end(), lines.begin(), lines.end());
    // Stays 0 when nothing is raised, which matches none of the expected numbers and so fails the
    // case.
    int got = 0;
    try {
      LoadReport(host, script);
    } catch (const ECorvalenError& e) {
      got = e.Number();
    }
    EXPECT_EQ(got, error) << lines.back();
  }
}

TEST(ReportFields, ADataFieldNeedsAComponentWithData) {
  BlockHost host;
  // Set before loading, since the refusal comes while the field statement is read.
  host.hasData = false;
  try {
    LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Data, A"});
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::DataFieldWithoutData);
  }
}

TEST(ReportFields, AMirrorPathWithoutABlockIsRefusedWhenFirstNeeded) {
  BlockHost host;
  // The load itself must succeed, because the path is only looked up when FindPrimaryField is
  // called.
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Mirror, Detail"});
  auto& a = static_cast<TReportField&>(host.list.Blocks(0).Fields(0));
  EXPECT_THROW(a.FindPrimaryField(), ECorvalenError);  // "Detail." names no field
}

TEST(ReportFields, AFieldMovedFromOneGroupLevelToAnotherLeavesItsOldSlot) {
  BlockHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, String, Data, A",
                    "\t\tField=B, String, Data, B"});
  auto& a = static_cast<TReportField&>(host.list.Blocks(0).Fields(0));
  auto& b = static_cast<TReportField&>(host.list.Blocks(0).Fields(1));
  a.SetGroupLevel(1);
  a.SetGroupLevel(2);
  // The slot is emptied but not removed, since the index is the level and A now sits at index 2.
  EXPECT_EQ(host.groupKeys[1], nullptr);
  b.SetGroupLevel(1);  // level 1 is free again
  EXPECT_EQ(host.groupKeys[1], &b);
  // Level 0 takes the field out of the keys. Its slot was the last, so the list shrinks from 3 to
  // 2 and B stays at index 1.
  a.SetGroupLevel(0);
  EXPECT_EQ(host.groupKeys.size(), 2u);              // the last slot went with it
  // The check does not ask who holds the slot, so giving a field the level it already has is
  // refused. Callers must compare first.
  EXPECT_THROW(b.SetGroupLevel(1), ECorvalenError);  // its own slot is taken too
}

TEST(ReportFields, SettersKeepTheirRules) {
  BlockHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=A, Float, Data, A"});
  auto& a = static_cast<TReportField&>(host.list.Blocks(0).Fields(0));
  // Angles beyond a quarter turn are cut to the limit rather than refused, so 120 becomes 90.
  a.SetFontAngle(120);
  EXPECT_EQ(a.FontAngle(), 90);
  a.SetCompactable(true);
  a.SetWantDistinctValues(true);
  // The displayer is found without regard to case. Choosing the barcode clears the two properties
  // set just before; in a script the other order, a displayer followed by Compactable, is an error
  // for Thermo.
  a.SetDisplayerName("barcode");
  EXPECT_EQ(a.DisplayMode(), dmBarcode);
  EXPECT_FALSE(a.Compactable);
  EXPECT_FALSE(a.WantDistinctValues());
  a.SetDisplayerName("");
  EXPECT_EQ(a.DisplayMode(), dmStandard);
  // Neither was given in the script: the description falls back on the field's name, and a Float
  // field is aligned to the right.
  EXPECT_EQ(a.GetDescription(), "A");
  EXPECT_EQ(a.Alignment(), faRight);
}

}  // namespace
}  // namespace qy
