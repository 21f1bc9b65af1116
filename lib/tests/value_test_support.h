// Fixture of the tests of values, formats and records.
#pragma once

#include "lib/tests/test_support.h"

namespace qy::testing {

class ValueTest : public FoundationTest {
 protected:
  TFormatSettings fr_ = TFormatSettings::French();

  // The number of the ECorvalenError that f raises, 0 when none.
  template <typename F>
  static int ErrorOf(F f) {
    try {
      f();
    } catch (const ECorvalenError& e) {
      return e.Number();
    }
    return 0;
  }
};

}  // namespace qy::testing
