// The installation without the wizard, for scripts and the self-installing
// program: `install --prefix FOLDER`.
#pragma once

#include <string>

#include "programs/install/installator.h"

namespace qy::install {

// Installs every program and language (French, English) of the engine's
// package into `prefix`, as the wizard's run does after its pages: the
// configuration in the prefix's "bin/Lumidesk.ini" unless the prefix
// already holds an installation with its own store, the launchers on the
// desktop. Raises the wizard's messages: 15070 for an older version than
// the one there, 15082 for a file in use, and the run's own errors.
void InstallUnattended(TInstallator& engine, const std::string& prefix);

}  // namespace qy::install
