// The message numbers by name (lib/msg_names.h, generated from msg_names.tsv):
// each name stands for one number, each number has one name, the table stays in
// number order, and the French library holds the text of every named number.
#include <set>
#include <string>

#include "lib/msg_name_table.h"
#include "support/lang/tests/lang_test_support.h"

namespace qy::testing {
namespace {

using MsgNamesTest = FrenchLibraryTest;

TEST_F(MsgNamesTest, EveryNameIsUniqueAndHasItsFrenchText) {
  std::set<std::string> names;
  std::int32_t previous = -1;
  for (const auto& row : kMsgNameRows) {
    // Strictly rising numbers: none is named twice.
    EXPECT_GT(row.number, previous) << row.name << " (" << row.number
                                    << "): a number named twice, or out of number order";
    previous = row.number;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " names two numbers";
    EXPECT_NE(GetLangLongString(static_cast<std::uint16_t>(row.number)), "")
        << "Msg::" << row.name << " (" << row.number << ") has no French text";
  }
  EXPECT_GT(names.size(), 100u);
}

}  // namespace
}  // namespace qy::testing
