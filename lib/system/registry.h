// The registry as the suite opens and copies it.
#pragma once

#include <memory>
#include <string>

#include "platform/registry.h"

namespace qy {

// TConfigRoot: which registry tree a store works in.
enum TConfigRoot { crMachine = 0, crUser = 1, crNewUser = 2 };

std::unique_ptr<Registry> CreateRegistry(TConfigRoot root);
// Opens a key path one component at a time below the key the registry has
// open (message 28 when missing with mustExist, 59 when it cannot be created).
void QyOpenKey(Registry& registry, const std::string& key, bool mustExist);
bool QyKeyExists(Registry& registry, const std::string& key);
bool QyCanEditKey(Registry& registry);
std::string QyRootName(const Registry& registry);
void CopyRegistryKey(TConfigRoot sourceRoot, const std::string& sourceKey, TConfigRoot destRoot,
                     const std::string& destKey);

}  // namespace qy
