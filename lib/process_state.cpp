/*
 * Holds the one process state as a local static built on first use; a reset moves a fresh one in.
 */
#include "lib/process_state.h"

#include "lib/config.h"
#include "lib/language.h"

namespace qy {

// Defaulted here, where TConfig is complete, as unique_ptr needs for deleting one.
TProcessState::TProcessState() = default;
TProcessState::~TProcessState() = default;
TProcessState::TProcessState(TProcessState&&) noexcept = default;
TProcessState& TProcessState::operator=(TProcessState&&) noexcept = default;

TProcessState& ProcessSetup() {
  static TProcessState state;
  return state;
}

const TProcessState& Process() { return ProcessSetup(); }

void ResetProcessState() { ProcessSetup() = TProcessState(); }

}  // namespace qy
