// Filters a request may give: conditions pass (bars made quotes), anything
// that would change what the statement does is refused with 1272.
#include "server/sql_filter.h"

#include <gtest/gtest.h>

#include "lib/messages.h"

namespace qy::web {
namespace {

// A table of filters goes through CheckedSqlFilter: a row with a passed text expects exactly that
// text back, a row with nullptr expects an ECorvalenError numbered Msg::BadHttpRequest. The rows
// share no state, so a new case is just another row.
TEST(SqlFilter, PassesConditionsAndRefusesTheRest) {
  const struct {
    const char* filter;
    const char* passed;  // nullptr: refused
  } cases[] = {
      {"Region = |Nord|", "Region = \"Nord\""},
      {"customers.Region IN (|Nord|, |Sud|) AND NOT Montant >= 100",
       "customers.Region IN (\"Nord\", \"Sud\") AND NOT Montant >= 100"},
      {"(Montant BETWEEN 10 AND 20) OR Nom LIKE |A%| OR Nom IS NULL",
       "(Montant BETWEEN 10 AND 20) OR Nom LIKE \"A%\" OR Nom IS NULL"},
      {"Quantite > -5 AND Region = 'Est'", "Quantite > -5 AND Region = 'Est'"},
      {"Nom = |a;b -- c|", "Nom = \"a;b -- c\""},  // inside a constant
      {"Region = |Nord|; DROP TABLE orders", nullptr},
      {"Region = |Nord|;", nullptr},
      {"1 = 1 -- and the rest", nullptr},
      {"1 = 1 /* x */", nullptr},
      {"Id IN (SELECT Id FROM customers)", nullptr},
      {"1 = 1 UNION SELECT Nom FROM customers", nullptr},
      {"1 = 1 union all", nullptr},
      {"Region = |Nord", nullptr},
      {"(Region = |Nord|", nullptr},
      {"Region = |Nord|)", nullptr},
      {"Region = 'x' OR 'a'='a''", nullptr},
      {"1 = 1 GROUP BY Region", nullptr},
      {"Montant > SUM(Montant)", nullptr},
      {"Nom = x\ny", nullptr},
  };
  for (const auto& c : cases) {
    if (c.passed) {
      EXPECT_EQ(CheckedSqlFilter(c.filter), c.passed) << c.filter;
      continue;
    }
    try {
      CheckedSqlFilter(c.filter);
      // Reached only when no exception came. ADD_FAILURE records the miss and lets the loop go on,
      // so one filter that slips through does not hide the rows after it.
      ADD_FAILURE() << "passed: " << c.filter;
    } catch (const ECorvalenError& e) {
      // The number is compared as well, since an ECorvalenError raised for some other reason would
      // not be the refusal meant here.
      EXPECT_EQ(e.Number(), Msg::BadHttpRequest) << c.filter;
    }
  }
}

}  // namespace
}  // namespace qy::web
