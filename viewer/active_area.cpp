#include "viewer/active_area.h"

namespace qy {}  // namespace qy
