#include "viewer/link_follower.h"

namespace qy {}  // namespace qy
