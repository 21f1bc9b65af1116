/*
 * Works out from a mountinfo text and a program path whether a program was started over the
 * network on a machine without the suite's key. The text is read line by line, the deepest mount
 * holding the path gives the file-system type, and that type is compared with a fixed list. The
 * decision depends on its arguments alone, so it can be tried with made-up mounts; a thin wrapper
 * feeds it the mounts and the registry of the running process.
 */
#include "programs/pagemender/start_rules.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/registry.h"

namespace qy::pagemender {

namespace {

// Mount points escape blanks, tabs, newlines and backslashes as octal.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, so a cut escape is copied as it stands; "\040"
    // becomes one blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += char(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// Whether `mountPoint` is `path` or one of its parent folders.
bool Holds(const std::string& mountPoint, const std::string& path) {
  // The root would fail the general test below: for "/srv" the character after it is 's', not '/'.
  if (mountPoint == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix matters: "/srv/suite" holds "/srv/suite/bin" but not
  // "/srv/suite2".
  return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
         (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::string MountFileSystemType(const std::string& mountinfo, const std::string& path) {
  std::istringstream lines(mountinfo);
  std::string best, type;
  bool found = false;
  for (std::string line; std::getline(lines, line);) {
    // id parent major:minor root mount-point options [optional...] - type source ...
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string field; in >> field;) fields.push_back(field);
    // Six fixed fields come first; the optional ones vary in number, so the separator is searched
    // for.
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
    const std::string mountPoint = Unescaped(fields[4]);
    if (!Holds(mountPoint, path)) continue;
    // With ">=" a later line of the same length replaces the earlier one.
    if (!found || mountPoint.size() >= best.size()) {
      best = mountPoint;
      type = fields[dash + 1];
      found = true;
    }
  }
  return type;
}

bool IsNetworkFileSystem(const std::string& type) {
  for (const char* network : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "sshfs"})
    if (type == network) return true;
  return false;
}

TStartDecision DecideStart(const std::string& mountinfo, const std::string& programPath,
                           bool machineKeyExists) {
  TStartDecision decision;
  decision.fromNetwork = IsNetworkFileSystem(MountFileSystemType(mountinfo, programPath));
  decision.notInstalledHere = decision.fromNetwork && !machineKeyExists;
  return decision;
}

bool MachineKeyExists() {
  Registry machine(RegistryHive::LocalMachine);
  return machine.KeyExists("\\Software\\Corvalen\\Lumidesk");
}

TStartDecision DecideThisStart(const std::string& programPath) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  // Passing true keeps notInstalledHere false, which is already the final answer for a local
  // program.
  const TStartDecision decision = DecideStart(text.str(), programPath, true);
  // The registry is read only for a program on the network.
  return decision.fromNetwork ? DecideStart(text.str(), programPath, MachineKeyExists()) : decision;
}

}  // namespace qy::pagemender
