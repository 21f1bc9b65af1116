// Option lists as they may appear in the working log and the trace: the
// value of every password option is replaced, so that no secret is written.
#pragma once

#include <string>
#include <vector>

namespace qy {

// True for an option name that holds a secret ("UserPassword",
// "OwnerPassword", any name ending in "Password", ignoring case).
bool IsSecretOption(const std::string& name);
// The lines joined by ", ", each secret value replaced by "****".
std::string MaskedOptions(const std::vector<std::string>& options);

}  // namespace qy
