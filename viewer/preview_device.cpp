#include "viewer/preview_device.h"

namespace qy {}  // namespace qy
