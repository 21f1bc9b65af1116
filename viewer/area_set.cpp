#include "viewer/area_set.h"

namespace qy {}  // namespace qy
