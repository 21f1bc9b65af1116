// The configuration dialog without widgets: the reserved functions' "Check"
// value, the shared folders' change test, the global parameters' names, the
// link files that bind an application folder to the main store, and the
// transfer of the main store between an INI file and the registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/config.h"

namespace qy::config {

// The reserved functions: 1 administration, 2 retouching, 4 design,
// 8 configuration.
enum TRight : int { rtAdministration = 1, rtRetouch = 2, rtDesign = 4, rtConfiguration = 8 };
// "Check" as stored: the decimal sum, empty when none (removes the value).
std::string CheckValue(int rights);
// The stored value read back: 0 when empty or not a number.
int ParseCheck(const std::string& text);
// Writes "Check" at the top key of the machine root of `store`: the only
// place the program reads it, so a user's store cannot lift a right.
void WriteRights(const TConfig& store, int rights);

// A shared folder field against the environment's value: equal after a
// trailing separator and upper case.
bool SharedFolderChanged(const std::string& field, const std::string& current);

// The first global parameter whose name is empty (6897) or repeats an
// earlier one, case ignored (6896): its index, -1 when all are good.
struct TParamProblem {
  int Index = -1;
  std::int32_t Message = 0;
};
TParamProblem CheckParamNames(const std::vector<std::string>& names);

// A link file: "Lumidesk.ini" in an application folder whose
// "General"/"MainConfig" names the main store.
std::string LinkFileName(const std::string& folder);
enum TLinkColour { lcBlack, lcRed, lcGreen, lcWindowText };
struct TLinkFileState {
  bool PanelVisible = false;  // an existing folder other than the suite folder
  bool Exists = false;
  std::int32_t Text = 0;
  TLinkColour Colour = lcWindowText;
  bool Bold = false;
};
TLinkFileState EvaluateLinkFile(const std::string& folder, const std::string& suiteFolder,
                                bool mainIsRegistry, const std::string& mainLocation);
void CreateLinkFile(const std::string& folder, const std::string& mainLocation);
// The file as sections and name=value lines, as the text editor shows it.
std::string LinkFileText(const std::string& path);

// Copies the trees of roots 0 and 1 of `from` into `to` (the keys under
// `key`, every value kept).
void CopyStoreRoots(TConfig& from, TConfig& to, const std::string& key);

}  // namespace qy::config
