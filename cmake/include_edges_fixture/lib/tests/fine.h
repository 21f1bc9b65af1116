// Allowed: a test of lib using the shared runner and its own helpers.
#include "testkit/case_file.h"
#include "lib/tests/test_support.h"
