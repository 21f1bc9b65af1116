// Allowed with edges.txt: a listed sub-folder including its parent along its edge.
#include "lib/upward.h"
