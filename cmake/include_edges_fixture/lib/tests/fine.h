// Allowed: a test of lib using the shared runner and its own helpers.
#include "testkit/case_file.h"
#include "lib/tests/test_support.h"
// Allowed: a folder's tests using its listed sub-folders.
#include "lib/sub/up_to_parent.h"
