#include "connectors/file/tests/host_test_support.h"
