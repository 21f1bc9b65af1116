// The file connectors' form rules: the option item a reader's value picks,
// a table's analysis as the grid shows it, the cell editors' moves, and the
// structure check's report.
#include "connectors/ui/file_form_rules.h"

#include <gtest/gtest.h>

#include "connectors/framework/file_form_wire.h"
#include "lib/messages.h"

namespace qy {
namespace {

// An index of 0 can mean a match or the fallback: "#" is not among the field separators and still
// gives 0. The non-zero rows are the ones that prove a real match.
TEST(FileFormRulesTest, AReaderValuePicksItsItemOrTheFirst) {
  struct Case {
    const std::vector<TCharItem>* items;
    std::string value;
    int index;
  } cases[] = {{&FieldSeparatorItems(), "\t", 0},   {&FieldSeparatorItems(), "|", 4},
               {&FieldSeparatorItems(), "#", 0},    {&ThousandSeparatorItems(), "\u00A0", 0},
               {&ThousandSeparatorItems(), ",", 2}, {&ThousandSeparatorItems(), "", 0},
               {&TimeSeparatorItems(), "-", 1}};
  for (const Case& c : cases) EXPECT_EQ(ItemIndexOf(*c.items, c.value), c.index) << c.value;
  EXPECT_EQ(TextIndexOf(BooleanFormatItems(), "TRUE;FALSE"), 1);
  EXPECT_EQ(TextIndexOf(DateFormatItems(), "d/m/y"), 0);
}

// The row's value holds a semicolon, quotes, a tab and an equals sign, so it survives only if the
// parser splits at the real separators. In the fields, a last part of 3 offers types 0 and 1, and
// a last part of 1 offers type 0 plus the field's own type.
TEST(FileFormRulesTest, AnAnalysisKeepsValuesWithSeparatorsAndOffersItsOwnType) {
  using filewire::JoinParts;
  const std::string text = "Result=2\r\nField=" + JoinParts({"Code", "1", "3"}) +
                           "\r\nField=" + JoinParts({"Nom", "0", "1"}) +
                           "\r\nRow=" + JoinParts({"06000", "Dupont; \"fils\"\t=x"}) + "\r\n";
  const TTableView view = ParseTableView(text);
  EXPECT_EQ(view.Result, 2);
  ASSERT_EQ(view.Fields.size(), 2u);
  EXPECT_EQ(view.Fields[0].Name, "Code");
  EXPECT_EQ(OfferedTypes(view.Fields[0]), (std::vector<int>{0, 1}));
  ASSERT_EQ(view.Rows.size(), 1u);
  EXPECT_EQ(view.Rows[0][1], "Dupont; \"fils\"\t=x");
  // A type the samples no longer allow is still offered while the field has it.
  EXPECT_EQ(OfferedTypes({"Jour", 3, 1}), (std::vector<int>{0, 3}));
}

// Cells are column then row, with columns counted from 1 and rows 0 and 1. With three fields, next
// from {3, 0} is {1, 1}, and from {3, 1} it returns to {1, 0}. With one field, both directions
// lead to the other row.
TEST(FileFormRulesTest, TheEditorsMoveAlongARowAndWrapToTheOtherRow) {
  struct Case {
    TEditorCell from;
    int fields;
    TEditorCell next, previous;
  } cases[] = {{{1, 0}, 3, {2, 0}, {3, 1}},
               {{3, 0}, 3, {1, 1}, {2, 0}},
               {{3, 1}, 3, {1, 0}, {2, 1}},
               {{1, 1}, 1, {1, 0}, {1, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(NextEditorCell(c.from, c.fields), c.next) << c.from.Column << "," << c.from.Row;
    EXPECT_EQ(PreviousEditorCell(c.from, c.fields), c.previous)
        << c.from.Column << "," << c.from.Row;
  }
}

// "b" stays before "a", so names keep the order they were found in. New tables come before
// unrecognised ones although the test fills them the other way round, and a kind without names
// gets no heading.
TEST(FileFormRulesTest, TheReportListsEachKindUnderItsHeadingInOrder) {
  EXPECT_EQ(StructureReport({}), MessageText(Msg::NoStructureChange));
  TStructureCheck check;
  check.Unrecognised = {"bad"};
  check.Added = {"b", "a"};
  const std::string report = StructureReport(check);
  EXPECT_EQ(report, MessageText(Msg::NewTablesHeading) + "\n\tb\n\ta\n\n" +
                        MessageText(Msg::UnrecognisedTablesHeading) + "\n\tbad\n\n");
}

}  // namespace
}  // namespace qy
