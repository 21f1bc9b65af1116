// The order a query's text states, as the primary sort reads it.
#include "datatools/primary_sort_rules.h"

#include <gtest/gtest.h>

namespace qy {
namespace {

TEST(QueryOrder, ColumnsAndDirections) {
  using Order = std::vector<std::pair<std::string, bool>>;
  const struct {
    std::vector<std::string> sql;
    Order order;
  } cases[] = {
      {{"SELECT a, b FROM t"}, {}},
      {{"SELECT a FROM t", "ORDER BY t.a DESC, \"b\""}, {{"a", true}, {"b", false}}},
      {{"SELECT a FROM t order  by [Name] asc"}, {{"Name", false}}},
      // Words inside quotes are not the query's.
      {{"SELECT 'ORDER BY x' AS o FROM t"}, {}},
      {{"SELECT a FROM (SELECT a FROM u ORDER BY a) ORDER BY a DESC"}, {{"a", true}}},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryOrder(c.sql), c.order) << c.sql.front();
}

TEST(QueryOrder, RowsWithoutAFieldAreSkipped) {
  TGField* f = reinterpret_cast<TGField*>(0x10);
  const auto criteria = CriteriaFromRows({{nullptr, true}, {f, false}, {nullptr, true}});
  ASSERT_EQ(criteria.size(), 1u);
  EXPECT_EQ(criteria[0].Direction, "D");
  EXPECT_EQ(criteria[0].Field, f);
}

}  // namespace
}  // namespace qy
