// Forbidden with edges.txt: a folder reaching down into a sub-folder listed on
// its own line, which includes the folder.
#include "lib/sub/up_to_parent.h"
