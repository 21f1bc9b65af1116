// How the retouching program decides, at start, whether to offer the
// workstation installation: it runs from a network file system (the mount
// holding the program, from /proc/self/mountinfo) on a machine where the
// suite's machine key is missing from the registry. No widgets.
#pragma once

#include <string>

namespace qy::pagemender {

// The file-system type of the mount that holds `path` (absolute), read from
// a mountinfo text: the deepest mount point above the path, the last one
// mounted when several share it. Empty when no line matches.
std::string MountFileSystemType(const std::string& mountinfo, const std::string& path);

// NFS, CIFS/SMB and sshfs.
bool IsNetworkFileSystem(const std::string& type);

struct TStartDecision {
  bool fromNetwork = false;
  bool notInstalledHere = false;  // from the network, and no machine key
};
TStartDecision DecideStart(const std::string& mountinfo, const std::string& programPath,
                           bool machineKeyExists);

// The machine key the installation writes: "Software\Corvalen\Lumidesk"
// in the local-machine hive of the registry layer.
bool MachineKeyExists();

// The decision for this process: its program file and its mounts.
TStartDecision DecideThisStart(const std::string& programPath);

}  // namespace qy::pagemender
