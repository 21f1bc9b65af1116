// Typed field values and the running calculations a detail block drives.
#include <gtest/gtest.h>

#include <functional>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/records.h"
#include "report/model/report_field_kinds.h"
#include "report/model/tests/field_test_device.h"

namespace qy {
namespace {

using testing::FieldHost;
using testing::LoadReport;

// `after` runs parallel to `rows` and needs the same length. The results are compared exactly, so
// the numbers are ones that binary floating point holds without error, such as 1.5 and 3.5.
struct RunningCase {
  const char* declaration;  // the calculated field, in the detail block
  std::vector<long double> rows;
  std::vector<long double> after;  // the value after each row
};

// The average goes 2, (2 + 4) / 2 = 3, (2 + 4 + 9) / 3 = 5. The maximum is fed negative rows and
// the minimum positive ones, because a calculation that started from 0 instead of the first row
// would answer 0 for both.
TEST(FieldValues, RunningCalculationsRowByRow) {
  const RunningCase cases[] = {
      {"Field=R, Float, Calc, Average, X, 0", {2, 4, 9}, {2, 3, 5}},
      {"Field=R, Float, Calc, Max, X, 0", {-5, -3, -4}, {-5, -3, -3}},  // the first row as is
      {"Field=R, Float, Calc, Min, X, 0", {7, 9, 8}, {7, 7, 7}},
      {"Field=R, Float, Calc, Sum, X, 0", {1.5, 2, -1}, {1.5, 3.5, 2.5}},
      {"Field=R, Float, Calc, Count, X, 0", {5, 5, 5}, {1, 2, 3}},
      {"Field=R, Float, Calc, AutoInc", {0, 0, 0, 0}, {0, 1, 2, 3}},
  };
  for (const RunningCase& c : cases) {
    FieldHost host;
    LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=X, Float, Prog",
                      std::string("\t\t") + c.declaration});
    auto& x = dynamic_cast<TReportNumField&>(host.list.FindBlock("Detail")->FieldByName("X"));
    auto& r = dynamic_cast<TReportNumField&>(host.list.FindBlock("Detail")->FieldByName("R"));
    // The reset gives each calculation its starting state. A counter starts at -1, so that its
    // first step lands on 0.
    r.ResetValue();
    if (r.CalcMode() == cmAutoInc) {
      EXPECT_EQ(r.GetAsFloat(), -1) << "before the first row";
    }
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      // The source field has to hold the row's value before the calculated field runs, since R
      // takes its input from X at that moment.
      x.DefineValue(c.rows[i]);
      r.Calculate();
      EXPECT_EQ(r.GetAsFloat(), c.after[i]) << c.declaration << " row " << i;
    }
  }
}

TEST(FieldValues, AutoIncRestartsWhereItsFormulaHoldsAndConcatJoinsWithBars) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=X, String, Prog",
              "\t\tField=N, Float, Calc, AutoInc", "\t\tField=J, String, Calc, Concat, X, 0"});
  TReportBlock& detail = *host.list.FindBlock("Detail");
  auto& x = dynamic_cast<TReportStringField&>(detail.FieldByName("X"));
  auto& n = dynamic_cast<TReportNumField&>(detail.FieldByName("N"));
  auto& j = dynamic_cast<TReportStringField&>(detail.FieldByName("J"));
  // The host looks formulas up by their exact text, so this string must match the key filled in
  // for each row below.
  n.Formula = "(NewCustomer)";
  n.ResetValue(), j.ResetValue();
  std::vector<long double> seen;
  for (const char* row : {"a", "b", "c"}) {
    // The answer must be in place before the counter calculates. It is true for "c" alone, so the
    // counter goes from -1 to 0, then 1, then back to 0 where it would have reached 2.
    host.formulas["(NewCustomer)"] = TValue::Boolean(std::string(row) == "c");
    x.SetAsString(row);
    n.Calculate(), j.Calculate();
    seen.push_back(n.GetAsFloat());
  }
  EXPECT_EQ(seen, (std::vector<long double>{0, 1, 0}));
  // The bar goes between values, with none before the first, and a reset empties the text again.
  EXPECT_EQ(j.GetAsString(), "a|b|c");
  j.ResetValue();
  EXPECT_EQ(j.GetAsString(), "");
}

TEST(FieldValues, RowsMovedToTheNextPageAreNotCountedYet) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=X, Float, Prog",
              "\t\tField=S, Float, Calc, Sum, X, 0", "\t\tField=P, Float, Calc, SumOfPage, X"});
  TReportBlock& detail = *host.list.FindBlock("Detail");
  auto& x = dynamic_cast<TReportNumField&>(detail.FieldByName("X"));
  auto& s = dynamic_cast<TReportNumField&>(detail.FieldByName("S"));
  auto& p = dynamic_cast<TReportNumField&>(detail.FieldByName("P"));
  s.ResetValue(), p.ResetValue();
  // After both rows the report sum and the page sum have each taken in 10 + 5 = 15. The row of 5
  // is thus already counted when the block finds that it does not fit.
  x.DefineValue(10), s.Calculate(), p.Calculate();
  x.DefineValue(5), s.Calculate(), p.Calculate();
  // While this status holds, reading a sum leaves out the last row: 15 reads as 10. The page sum
  // must be reset before the status returns to psOk, because the reset uses it to start from the
  // moved row's 5 instead of 0.
  detail.PrintStatus = psPageSkipped;  // the row of 5 goes to the next page
  EXPECT_EQ(s.GetAsFloat(), 10);       // the footer shows the total without it
  p.ResetValue();                      // the new page's sum starts with it
  detail.PrintStatus = psOk;
  EXPECT_EQ(p.GetAsFloat(), 5);
}

TEST(FieldValues, TypedTextsAndRefusals) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=F, Float, Prog", "\t\tField=B, Boolean, Prog",
              "\t\tField=D, DateTime, Calc, Date", "\t\tField=R, Float, Calc, Sum, F, 3"});
  TReportBlock& detail = *host.list.FindBlock("Detail");
  auto& f = dynamic_cast<TReportNumField&>(detail.FieldByName("F"));
  auto& b = dynamic_cast<TReportBooleanField&>(detail.FieldByName("B"));
  auto& d = dynamic_cast<TReportDateTimeField&>(detail.FieldByName("D"));
  auto& r = dynamic_cast<TReportNumField&>(detail.FieldByName("R"));
  // The host's formats are French, so the comma is the decimal sign. The rounding to two places
  // shows when the value is read, giving 3.14.
  f.SetAsString("3,14159");
  f.DecimalPlaces = 2;
  EXPECT_EQ(f.GetAsFloat(), 3.14L);
  // Text that cannot be read as a number leaves 0 and raises nothing.
  f.SetAsString("not a number");
  EXPECT_EQ(f.GetAsFloat(), 0);
  // Rounding is switched off again so that it plays no part in the range check. 3e12 is far above
  // 2147483647, the largest 32-bit integer, and must be refused instead of cut down.
  f.DecimalPlaces = TReportNumField::kNoRounding;
  f.DefineValue(3e12L);
  try {
    f.GetAsInteger();
    ADD_FAILURE() << "no range error";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::RangeError);
  }
  b.SetAsString("true");  // the configured words, in any case
  EXPECT_EQ(b.GetAsFormatted(), "Oui");
  // A word that is not the configured true word counts as false. The printed words come from the
  // host's "Oui;Non".
  b.SetAsString("maybe");
  EXPECT_EQ(b.GetAsFormatted(), "Non");
  // The run starts at 46000.75; the whole part is the day, 9 December 2025, and the .75 is 18:00,
  // which a Date calculation drops.
  EXPECT_EQ(d.GetAsString(), "09/12/2025");  // the date part of the run's start, all run long
  // The order of these definitions fixes the record's indexes: F is 0, B is 1 and D is 2. Index 3
  // is therefore the first one past the end, used below for the range error.
  TQyFieldDefs defs;
  defs.AddFieldDef("F", dtFloat, 0);
  defs.AddFieldDef("B", dtBoolean, 0);
  defs.AddFieldDef("D", dtDateTime, 0);
  TDataRecord record(defs, true);
  f.DefineValue(2.5L);
  b.SetAsString("TRUE");
  f.CopyToRecord(record, 0), b.CopyToRecord(record, 1), d.CopyToRecord(record, 2);
  EXPECT_EQ(record.GetValueAsFloat(0), 2.5L);
  EXPECT_TRUE(record.GetValueAsBoolean(1));
  EXPECT_EQ(record.GetValueAsDateTime(2), 46000);
  EXPECT_EQ(testing::RaisedNumber([&] { f.CopyToRecord(record, 3); }), Msg::RangeError);
  try {
    r.Calculate();  // a total reset at group level 3 of a report without groups
    ADD_FAILURE() << "no refusal";
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::CalcLevelMissing);
  }
}

TEST(FieldValues, DecimalPlacesAreReadWrittenAndKeptInRange) {
  FieldHost host;
  TScriptErrorList errors;
  const std::vector<std::string> lines =
      LoadReport(host,
                 {"REPORT", "\tBlock=Detail", "\t\tField=F, Float, Prog", "\t\t\tDecimalPlaces=-2",
                  "\t\tField=G, Float, Prog", "\t\t\tDecimalPlaces=200"},
                 &errors);
  // The single error belongs to G, as a signed 8-bit number ends at 127. The -2 of F is accepted:
  // negative places round to the left of the decimal sign, so 1234.5 becomes 12 hundreds.
  ASSERT_EQ(errors.size(), 1u);  // 200 is no signed 8-bit number
  auto& f = dynamic_cast<TReportNumField&>(host.list.FindBlock("Detail")->FieldByName("F"));
  f.SetAsString("1234,5");
  EXPECT_EQ(f.GetAsFloat(), 1200);  // rounded to hundreds
  EXPECT_NE(std::find(lines.begin(), lines.end(), "\t\t\tDecimalPlaces=-2"), lines.end());
}

TEST(FieldValues, ATableOfContentsKeepsTheTextAsPrinted) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=T, String, Prog", "\t\tField=N, Float, Prog"});
  TReportBlock& detail = *host.list.FindBlock("Detail");
  dynamic_cast<TReportField&>(detail.FieldByName("T")).SetAsString("Chapter 2");
  dynamic_cast<TReportField&>(detail.FieldByName("N")).SetAsString("12");
  // The mode has to be set before saving, since it changes how fields are written: a Prog field
  // becomes a Const one that carries its present value. It is put back afterwards so that the host
  // is left in its normal state.
  host.IoMode = dvSaveToTOC;
  TMemScript out(smCreate);
  host.list.SaveToScript(out);
  host.IoMode = dvNone;
  const auto has = [&](const std::string& line) {
    // The match is on the whole line, leading tabs included, so the nesting depth is tested too.
    return std::find(out.Lines.begin(), out.Lines.end(), line) != out.Lines.end();
  };
  // The two types store their constant differently: a text gets a Value line of its own below the
  // declaration, while a number stands in the declaration itself.
  EXPECT_TRUE(has("\t\tField=T, String, Const")) << ::testing::PrintToString(out.Lines);
  EXPECT_TRUE(has("\t\t\tValue=EN, \"Chapter 2\""));
  EXPECT_TRUE(has("\t\tField=N, Float, Const, \"12\""));
}

TEST(FieldValues, BarcodeFormatsAndLinks) {
  FieldHost host;
  LoadReport(host,
             {"REPORT", "\tBlock=Detail", "\t\tField=C, String, Prog", "\t\tField=N, Float, Prog"});
  TReportBlock& detail = *host.list.FindBlock("Detail");
  auto& c = dynamic_cast<TReportStringField&>(detail.FieldByName("C"));
  auto& n = dynamic_cast<TReportNumField&>(detail.FieldByName("N"));
  TFieldBarcode b = c.SetBarcodeParams();  // empty: "8;0;1;0;0;0;0;0"
  EXPECT_EQ(b.Symbology, 8);
  EXPECT_TRUE(b.PrintValue);
  EXPECT_EQ(b.Options, 0u);
  // Parts are separated by semicolons, and a blank before a number is accepted. The first part
  // does not reach the barcode unchanged: 39 arrives as symbology 9. The third part is 0 here,
  // which turns the printed value off, where the empty format's 1 left it on.
  c.SetFormat("39; 2;0;1;1;1;1;1");
  b = c.SetBarcodeParams();
  EXPECT_EQ(b.Symbology, 9);  // Code 128 with the code-set optimiser
  EXPECT_EQ(b.Orientation, 2);
  EXPECT_EQ(b.Options, 3u + 32u);
  EXPECT_TRUE(b.NominalSize && b.CheckDigit && b.PrintCheckDigit && !b.PrintValue);
  // A part that is no number is a format error, while 256 and -1 can be read but lie outside the
  // accepted range, so they raise a different message.
  const std::pair<const char*, int> refused[] = {
      {"8;x;1", Msg::BadBarcodeFormat}, {"256", Msg::RangeError}, {"-1", Msg::RangeError}};
  for (const auto& [format, number] : refused) {
    c.SetFormat(format);
    try {
      c.SetBarcodeParams();
      ADD_FAILURE() << format;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), number) << format;
    }
  }
  // A valid format is restored first, so that the colour alone can cause the next refusal.
  c.SetFormat("8");
  c.Font.Color = 0x80000005;  // a colour with no red, green and blue of its own
  EXPECT_EQ(testing::RaisedNumber([&] { c.SetBarcodeParams(); }), Msg::RangeError);
  c.Font.Color = 0;
  // An address gains "mailto:", a text that is already a link is kept as it is, and other text
  // gives no link.
  c.SetAsString("ada@example.org");
  EXPECT_EQ(c.GetHyperlink(), "mailto:ada@example.org");
  c.SetAsString("https://example.org/a");
  EXPECT_EQ(c.GetHyperlink(), "https://example.org/a");
  c.SetAsString("plain text");
  EXPECT_EQ(c.GetHyperlink(), "");
  n.SetAsString("1");
  EXPECT_EQ(n.GetHyperlink(), "");  // only texts link by their value
  // A hyperlink formula takes over from the field's value: the value is still "plain text", which
  // gives no link by itself.
  c.SetHyperlink("(Link)");
  host.formulas["(Link)"] = TValue::Text("report.qnd");
  EXPECT_EQ(c.GetHyperlink(), "report.qnd");
}

TEST(FieldValues, BarcodesAreDrawnByTheLibraryOrShowTheirFrame) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=C, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 400, 20);
  auto& c = testing::Place<TReportStringField>(detail.FieldByName("C"), 10, 0, 100, 20);
  c.SetDisplayerName("Barcode");
  c.SetAsString("12345670");
  c.SetPrintBounds(true);
  c.Print();
  EXPECT_EQ(testing::Dump(host.page_), "rect 10,0,110,20\n");  // the frame alone
  host.page_.Records.clear();
  // Sizes are in hundredths of a millimetre: 3810 is 38.1 mm or 1.5 inches, which is 144 pixels at
  // 96 dpi, and 1270 gives 48.
  host.barcodeInfo = TFieldDevice::TBarcodeInfo{3810, 1270};  // 1.5 x 0.5 inch
  c.SetFormat("8;0;1;0;0;1;0;0");                             // nominal size
  c.SetPrintBounds(true);
  c.Print();
  // The count is 1 and not 2, because the host answers the first print, made without a library,
  // before it records a barcode.
  ASSERT_EQ(host.barcodes.size(), 1u);
  EXPECT_EQ(host.barcodes[0].Value, "12345670");
  EXPECT_EQ(c.GetPWidth(), 144);
  EXPECT_EQ(c.GetPHeight(), 48);
  EXPECT_EQ(detail.GetPHeight(), 48);  // the block grew to hold it
  EXPECT_EQ(host.barcodes[0].Width, 3810);
  // The field keeps its left edge at 10 and takes the nominal width, so the right edge is 10 + 144
  // = 154, not the 110 of its placement.
  EXPECT_EQ(testing::Dump(host.page_), "picture 10,0,154,48\n");  // over the inner rectangle
}

TEST(FieldValues, DistinctAndInvisibleFieldsPrintOnlyWhenTheyShould) {
  FieldHost host;
  host.maxCurrentPy = 1000;
  LoadReport(
      host, {"REPORT", "\tBlock=Detail", "\t\tField=D, String, Prog", "\t\tField=H, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 300, 20);
  auto& d = testing::Place<TReportStringField>(detail.FieldByName("D"), 0, 0, 100, 20);
  auto& h = testing::Place<TReportStringField>(detail.FieldByName("H"), 100, 0, 100, 20);
  // The repeat is judged against the value printed before, so the three rows x, x, y leave two
  // texts. Being compactable is what lets the repeated row give up its height as well.
  d.SetWantDistinctValues(true);
  d.SetCompactable(true);
  h.SetAsString("hidden");
  h.SetVisible(false);
  std::vector<std::int32_t> heights;
  for (const char* row : {"x", "x", "y"}) {
    d.SetAsString(row);
    d.SetPrintBounds(true);
    // The height is read between layout and print, as the layout decides it.
    heights.push_back(d.PrintHeight);
    d.Print();
    h.SetPrintBounds(true);
    h.Print();
  }
  EXPECT_EQ(heights[1], 0);  // the repeated value takes no room
  EXPECT_GT(heights[2], 0);
  // A compacted single line is as wide as its text.
  EXPECT_EQ(testing::Dump(host.page_),
            "text 0,0 \"x\" clip 0,0,7,15\ntext 0,0 \"y\" clip 0,0,7,15\n");
  // The designer's look shows an invisible field, unless hidden at design time.
  host.page_.Records.clear();
  // The designer's look adds a frame around the field. The clip is the full 100 by 20 because this
  // field was not made compactable.
  host.Options = DesignBit(dsLook);
  h.Print();
  EXPECT_EQ(testing::Dump(host.page_),
            "rect 100,0,200,20\ntext 100,0 \"hidden\" clip 100,0,200,20\n");
  h.SetHiddenAtDesignTime(true);
  host.page_.Records.clear();
  h.Print();
  EXPECT_TRUE(host.page_.Records.empty());
}

TEST(FieldValues, TheTextReadWhileAFieldPrintsIsReadAgainAtTheNextPrint) {
  // A print reads the value once for the distinct-value test, the device and
  // the old value; the next print, and any ask outside a print, read it anew.
  FieldHost host;
  host.maxCurrentPy = 1000;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=T, String, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 300, 20);
  auto& t = testing::Place<TReportStringField>(detail.FieldByName("T"), 0, 0, 100, 20);
  t.SetWantDistinctValues(true);
  // The second "a" is held back as a repeat, so four rows leave three texts on the page. The old
  // and last printed values must still follow each row, the held-back one included.
  for (const char* row : {"a", "a", "b", "c"}) {
    t.SetAsString(row);
    t.SetPrintBounds(true);
    t.Print();
    EXPECT_EQ(t.OldValue(), row);
    EXPECT_EQ(t.LastPrintedValue(), row);
    EXPECT_FALSE(t.Changed()) << row;
  }
  EXPECT_EQ(testing::Dump(host.page_),
            "text 0,0 \"a\" clip 0,0,100,20\ntext 0,0 \"b\" clip 0,0,100,20\n"
            "text 0,0 \"c\" clip 0,0,100,20\n");
  // No layout or print follows here, so these two reads show that a text kept during a print is
  // not served afterwards: "d" and then "e" must both come through.
  t.SetAsString("d");
  EXPECT_EQ(t.PrintValue(), "d");
  EXPECT_TRUE(t.Changed());
  t.SetAsString("e");
  EXPECT_EQ(t.PrintValue(), "e");
}

TEST(FieldValues, TheOldAndTheLastPrintedTextsAreKeptApartWhereTheyDiffer) {
  // A print keeps its text once for both; whatever then changes one of them
  // alone leaves the other as it was. Each sequence is compared, step by
  // step, with two plain strings written the simple way.
  enum TStep { Print, Calculate, SetOld, SetLast, SetOldToLast, SetLastToOld };
  struct TCase {
    const char* what;
    // The value is assigned before every step, also before those that set one of the kept texts
    // from the other. Assigning it must leave both kept texts alone.
    std::vector<std::pair<TStep, const char*>> steps;  // the step, the field's value before it
  };
  const TCase kCases[] = {
      {"prints", {{Print, "a"}, {Print, "b"}, {Print, "b"}}},
      {"a calculation after a print", {{Print, "a"}, {Calculate, "b"}, {Calculate, "c"}}},
      {"a print after a calculation",
       {{Calculate, "a"}, {Print, "b"}, {Calculate, "c"}, {Print, "d"}}},
      {"the old value set", {{Print, "a"}, {SetOld, "x"}, {Print, "b"}, {SetOld, "y"}}},
      {"the last printed set", {{Print, "a"}, {SetLast, "x"}, {Calculate, "b"}, {Print, "c"}}},
      {"each set from the other",
       {{Print, "a"},
        {Calculate, "b"},
        {SetOldToLast, "c"},
        {Print, "d"},
        {SetLastToOld, "e"},
        {Calculate, "f"},
        {Print, "g"},
        {SetOldToLast, "h"},
        {SetLastToOld, "i"}}},
      {"long texts",
       {{Print, "a text longer than the in-place storage of a string"},
        {Calculate, "another text longer than the in-place storage"},
        {Print, "short"},
        {Calculate, "one more text longer than fifteen bytes"}}},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.what);
    FieldHost host;
    host.maxCurrentPy = 1000;
    LoadReport(host, {"REPORT", "	Block=Detail", "		Field=T, String, Prog"});
    TReportBlock& detail = host.Block("Detail", 0, 0, 300, 20);
    auto& t = testing::Place<TReportStringField>(detail.FieldByName("T"), 0, 0, 100, 20);
    // These two strings are the model: a print sets both, a calculation sets the old value alone,
    // and each setter touches its own.
    std::string old, last;  // the simple way
    int i = 0;
    for (const auto& [step, value] : c.steps) {
      SCOPED_TRACE(++i);
      t.SetAsString(value);
      switch (step) {
        case Print:
          t.SetPrintBounds(true);
          t.Print();
          old = last = value;
          break;
        case Calculate:
          t.Calculate();
          old = value;
          break;
        case SetOld: t.SetOldValue(value), old = value; break;
        case SetLast: t.SetLastPrintedValue(value), last = value; break;
        // The field is handed back a text it has just given out. If both values share one stored
        // text at that point, the assignment must not damage its own source.
        case SetOldToLast: t.SetOldValue(t.LastPrintedValue()), old = last; break;
        case SetLastToOld: t.SetLastPrintedValue(t.OldValue()), last = old; break;
      }
      EXPECT_EQ(t.OldValue(), old);
      EXPECT_EQ(t.LastPrintedValue(), last);
      // The comparison is with the old value, not with the last printed one. After printing "a"
      // and setting the last printed value to "x", a field holding "x" still counts as changed.
      EXPECT_EQ(t.Changed(), std::string(value) != old);
    }
  }
}

TEST(FieldValues, APrintReadsTheDataTextTheRowHoldsThen) {
  // The print reads the text of the value the field keeps from its layout,
  // not copied; whatever changes between the layout and the print is read.
  struct TCase {
    const char* what;
    // Runs after the layout has read "a" and before the print, the moment at which a kept value
    // can go out of date.
    std::function<void(FieldHost&, TReportStringField&)> change;
    const char* printed;  // the value the print reads
  };
  const TCase kCases[] = {
      {"nothing", [](FieldHost&, TReportStringField&) {}, "a"},
      {"the row moved",
       [](FieldHost& h, TReportStringField&) { h.data["NAME"] = TValue::Text("b"); }, "b"},
      {"the value is null",
       [](FieldHost& h, TReportStringField&) { h.data["NAME"] = TValue::Null(dtString); }, ""},
      {"the value is a number",
       [](FieldHost& h, TReportStringField&) { h.data["NAME"] = TValue::Integer(5); }, "5"},
      {"another data field", [](FieldHost&, TReportStringField& f) { f.DbFieldName = "OTHER"; },
       "z"},
      {"no such data field", [](FieldHost&, TReportStringField& f) { f.DbFieldName = "NONE"; }, ""},
      {"another source",
       [](FieldHost&, TReportStringField& f) {
         // The source kind changes first, so that the text is assigned to a field that already
         // takes its value from the program.
         f.SetSourceKind(srProg);
         f.SetAsString("p");
       },
       "p"},
      {"values read elsewhere",
       [](FieldHost& h, TReportStringField&) {
         // From here the host answers out of its own table and no longer refreshes the field's
         // kept value, which still holds "a". Printing the kept value would therefore show the
         // wrong text.
         h.throughCache = false;
         h.data["NAME"] = TValue::Text("c");
       },
       "c"},
  };
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.what);
    FieldHost host;
    host.maxCurrentPy = 1000;
    // The host now copies each data value into the field and returns a pointer to that copy, so
    // layout and print share one kept value.
    host.throughCache = true;
    host.data = {{"NAME", TValue::Text("a")}, {"OTHER", TValue::Text("z")}};
    LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=T, String, Data, NAME"});
    TReportBlock& detail = host.Block("Detail", 0, 0, 300, 20);
    auto& t = testing::Place<TReportStringField>(detail.FieldByName("T"), 0, 0, 100, 20);
    t.SetWantDistinctValues(true);
    t.SetPrintBounds(true);  // a first row
    t.Print();
    ASSERT_EQ(t.LastPrintedValue(), "a");
    // With distinct values still on, the unchanged case would hold back the second "a" as a
    // repeat; switching it off makes the second print a real one in each case.
    t.SetWantDistinctValues(false);
    t.SetPrintBounds(true);  // the next row lays out "a"
    c.change(host, t);
    t.Print();
    EXPECT_EQ(t.LastPrintedValue(), c.printed);
    EXPECT_EQ(t.PrintValue(), t.GetAsString());
    // After the print too, a change is read at once.
    host.data["NAME"] = TValue::Text("after");
    // Both data fields change because one of the cases has moved the field to OTHER. For the
    // program-sourced case and the missing data field, neither change may have an effect.
    host.data["OTHER"] = TValue::Text("after");
    EXPECT_EQ(t.PrintValue(), t.GetAsString());
  }
}

// A number field without a format prints a data value's general text,
// whether it is an integer, a float or a text; an integer written straight.
TEST(FieldValues, ADataNumberPrintsItsGeneralText) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=Qty, Float, Data, QTY"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 300, 20);
  auto& qty = testing::Place<TReportNumField>(detail.FieldByName("Qty"), 0, 0, 100, 20);
  // The list covers both signs, the steps where a digit is added, trailing zeros and both ends of
  // the 32-bit range. The smallest value is written as a difference because 2147483648 does not
  // fit an int before the minus sign applies.
  const std::int32_t kIntegers[] = {0,
                                    1,
                                    -1,
                                    7,
                                    10,
                                    -10,
                                    99,
                                    100,
                                    12345,
                                    -99999,
                                    1000000000,
                                    2147483647,
                                    -2147483647 - 1,
                                    123456789,
                                    -1000000000,
                                    2000000000};
  for (const std::int8_t places : {TReportNumField::kNoRounding, std::int8_t(0), std::int8_t(-2)})
    for (const std::int32_t i : kIntegers) {
      SCOPED_TRACE(std::to_string(i) + " places " + std::to_string(places));
      qty.DecimalPlaces = places;
      // The expected text takes the general path, rounding first and formatting the result, so
      // that the shortcut for integers is held to the same answer. With -2 places, 12345 becomes
      // 12300 and 99 becomes 100.
      const long double rounded = places == TReportNumField::kNoRounding ? i : QyRound(i, places);
      const std::string general = qty.FormatNumber(rounded);
      // The same number comes as an integer, a float and a text, and the printed result may not
      // depend on which one the data holds.
      for (const TValue& v :
           {TValue::Integer(i), TValue::Float(i), TValue::Text(std::to_string(i))}) {
        host.data["QTY"] = v;
        EXPECT_EQ(qty.GetAsFormatted(), general);
      }
      // With -2 places the text differs from the plain integer, 7 becoming 0 for instance, so the
      // direct comparison is limited to the other two settings.
      if (places != -2) {
        EXPECT_EQ(general, std::to_string(i));
      }
    }
  // A null prints as nothing, which keeps it apart from a real zero, printed as "0".
  host.data["QTY"] = TValue::Null(dtInteger);
  EXPECT_EQ(qty.GetAsFormatted(), "");
}

}  // namespace
}  // namespace qy
