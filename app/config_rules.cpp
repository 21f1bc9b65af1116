/*
 * Holds the decisions behind the configuration dialog as functions without widgets or kept state.
 * They turn rights into stored text and back, compare folders, check parameter names, and judge,
 * write and print link files. The judgement reads the disk on each call, so its answer is good for
 * that moment only.
 */
#include "app/config_rules.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lib/conversions.h"
#include "lib/files.h"
#include "lib/msg_names.h"
#include "lib/strings/characters.h"
#include "platform/ini_file.h"

namespace qy::config {

namespace fs = std::filesystem;

namespace {

// Cuts spaces and tabs at both ends; a text of nothing else gives an empty string.
std::string TrimmedConfigText(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Bits outside the four known rights are dropped. No rights give an empty text instead of "0", and
// ParseCheck reads that back as 0.
std::string CheckValue(int rights) {
  rights &= rtAdministration | rtRetouch | rtDesign | rtConfiguration;
  return rights == 0 ? std::string() : std::to_string(rights);
}

int ParseCheck(const std::string& text) {
  return TryQyStrToInt(TrimmedConfigText(text)).value_or(0);
}

void WriteRights(const TConfig& store, int rights) {
  store.WriteValue({crMachine, ""}, "Check", CheckValue(rights));
}

// "/srv/a" and "/SRV/a/" count as the same folder. An empty path stays empty, so clearing a field
// is a change.
bool SharedFolderChanged(const std::string& field, const std::string& current) {
  auto normal = [](const std::string& path) {
    return path.empty() ? path : AsciiUpperCase(WithEndSlash(path));
  };
  return normal(field) != normal(current);
}

// Stops at the first fault and blames the later of two equal names: for A, B, A it gives index 2.
TParamProblem CheckParamNames(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (TrimmedConfigText(names[i]).empty()) return {int(i), Msg::ParamNameNeeded};
    for (std::size_t j = 0; j < i; ++j)
      if (SameTextAscii(names[j], names[i])) return {int(i), Msg::DuplicateParamName};
  }
  return {};
}

std::string LinkFileName(const std::string& folder) {
  return WithEndSlash(folder) + "Lumidesk.ini";
}

namespace {

// Two locations compared as the dialog does: full paths, no trailing
// separator, case ignored.
bool SameLocation(const std::string& a, const std::string& b) {
  auto normal = [](const std::string& path) {
    std::error_code ec;
    // The path need not exist. If resolving fails, the text is compared as given.
    const fs::path full = fs::weakly_canonical(fs::path(path), ec);
    return AsciiUpperCase(WithoutEndSlash(ec ? path : full.string()));
  };
  return normal(a) == normal(b);
}

}  // namespace

TLinkFileState EvaluateLinkFile(const std::string& folder, const std::string& suiteFolder,
                                bool mainIsRegistry, const std::string& mainLocation) {
  TLinkFileState state;
  state.PanelVisible = !folder.empty() && DirExists(folder) && !SameLocation(folder, suiteFolder);
  if (!state.PanelVisible) return state;
  const std::string file = LinkFileName(folder);
  state.Exists = FileExists(file);
  if (!state.Exists) {
    if (mainIsRegistry) return {true, false, Msg::LinkFileNotNeeded, lcWindowText, false};
    return {true, false, Msg::LinkFileMissing, lcRed, true};
  }
  const std::string named = IniFile(file).ReadString("General", "MainConfig", "");
  const bool same = mainIsRegistry
                        ? SameTextAscii(WithoutEndSlash(named), WithoutEndSlash(mainLocation))
                        : SameLocation(named, mainLocation);
  // With a registry store a link file may name nothing or the store itself. With an INI store it
  // must name that file.
  if (mainIsRegistry && (named.empty() || same))
    return {true, true, Msg::LinkFilePresent, lcBlack, true};
  if (!mainIsRegistry && same) return {true, true, Msg::LinkFileBinds, lcGreen, true};
  return {true, true, Msg::LinkFileIncorrect, lcRed, true};
}

void CreateLinkFile(const std::string& folder, const std::string& mainLocation) {
  IniFile(LinkFileName(folder)).WriteString("General", "MainConfig", WithoutEndSlash(mainLocation));
}

std::string LinkFileText(const std::string& path) {
  const IniFile ini(path);
  std::string text;
  // Each section starts with a blank line, the first one too.
  for (const std::string& section : ini.ReadSections()) {
    text += "\n[" + section + "]\n";
    for (const auto& [name, value] : ini.ReadSectionValues(section))
      text += name + "=" + value + "\n";
  }
  return text;
}

// Copies the key's tree under both roots; an empty key means the whole of each.
void CopyStoreRoots(TConfig& from, TConfig& to, const std::string& key) {
  from.CopyTree(crMachine, key, to);
  from.CopyTree(crUser, key, to);
}

}  // namespace qy::config
