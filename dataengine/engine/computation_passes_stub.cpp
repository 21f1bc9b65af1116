// Stands in for the computation passes until they are built: the opened
// data stay as the primary dataset gives them.
#include "dataengine/engine/computation_passes.h"

namespace qy {

void RunComputationPasses(TDataEngine&, bool) {}

}  // namespace qy
