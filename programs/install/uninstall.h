// The removal of an installation through its uninstall entry: the files its
// installer listed, the folders they leave empty, the file types' defaults.
// No Qt: the program "Uninstall" asks first.
#pragma once

#include <string>

namespace qy::install {

struct TUninstallEntry {
  std::string DisplayName, Path, ConfigKey, Manifest;
};

// The uninstall entry of `key` ("Corvalen_Quillory"); 4 with its file name
// when there is none.
TUninstallEntry ReadUninstallEntry(const std::string& key);

// Removes the files the entry's manifest lists (in the installation folder
// or the user's own folders only), the launchers' folders they leave empty,
// the installation's empty folders, the file-type defaults naming a removed
// entry, then the entry and its manifest. False when the installation folder
// stays (it holds files the installation did not bring).
bool Uninstall(const std::string& key);

}  // namespace qy::install
