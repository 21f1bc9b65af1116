// Forbidden: code outside tests using a test helper.
#include "lib/tests/test_support.h"
