// The installation routines of the foundation library on a freedesktop
// system: launchers are desktop entries, the control host is started by the
// session bus from a service file, file types are shared-mime-info types with
// a default handler, the uninstall entry is an INI manifest under the data
// folder. They keep no state; every call works on the files directly.
// Text arguments are cut at 255 characters, as the installer's own fields.
#pragma once

#include <cstdint>
#include <string>

namespace qy::install {

// The name of an XDG launcher for `name`: ".desktop" added when the name
// has no extension.
std::string LauncherFileName(const std::string& name);
// One argument quoted for an Exec key as the Desktop Entry rules ask (double
// quotes around reserved characters, '"', '`', '$' and '\' escaped within),
// before the key's own string escaping.
std::string QuoteExecArgument(const std::string& argument);

// Writes a launcher (a desktop entry) for `target` with its arguments
// (separated by blanks, double quotes group them), started in the target's
// folder, its icon `iconFile` or the target itself. Nothing when the target
// is not a file. An existing file of that name is replaced.
void CreateShortcut(const std::string& linkFile, const std::string& target,
                    const std::string& arguments, const std::string& iconFile, int iconIndex);
// The target and the arguments of a launcher, cut to their maximum lengths;
// empty texts for a file that is not one.
void ReadShortcut(const std::string& linkFile, std::string& path, int pathMax,
                  std::string& arguments, int argumentsMax);

// The session-bus name under which the control host of `fileName` is
// started: "org.corvalen.Lumidesk." + the file's name without extension,
// characters other than letters, digits and '_' turned into '_'.
std::string ControlBusName(const std::string& fileName);
// The service file of that name in the user's D-Bus services folder.
std::string ControlServiceFile(const std::string& busName);
// Removes the bus service of the program `fileName`, then, when `reg`,
// writes it again with the program's full path as what the bus starts.
// Only a full path to an existing file is registered: a bare name is never
// looked up through a search path (the refusal goes to the working log).
// `busName` empty: ControlBusName(fileName).
void RegisterOcx(const std::string& fileName, bool reg, const std::string& busName = {});

// The type name of an extension ".qnd" → "qndfile" (the first character
// dropped, whatever it is) and its MIME type "application/x-lumidesk-qndfile".
std::string FileTypeName(const std::string& extension);
std::string FileMimeType(const std::string& extension);
// Declares the extension's type (a kind of plain text) to shared-mime-info
// under the user's data folder, a desktop entry that opens it with `editor`
// ("editor" "file"), and makes that entry the type's default handler in the
// user's mimeapps.list. Nothing when `editor` is not a file.
void RegisterFileEditor(const std::string& extension, const std::string& description,
                        const std::string& editor, const std::string& iconFile, int iconIndex);

// The folder of the uninstall manifests and the manifest of one key.
std::string UninstallFolder();
std::string UninstallManifest(const std::string& key);
// Writes the uninstall manifest of `key` (prefixed "Corvalen_" unless it
// begins so in any case, blanks turned into '_'): DisplayName (prefixed
// "Corvalen " likewise), Path, Unregister and ConfigKey when not empty, and
// UninstallString (the common-files folder's "Uninstall" and the key). An
// existing manifest is replaced whole only when `force`; true when written.
bool SetUninstallConfiguration(const std::string& key, const std::string& displayName,
                               const std::string& path, const std::string& unregister,
                               const std::string& configKey, bool force);

// The bytes free for this user on the file system of `path` (statvfs); -1
// when the path names nothing.
double DiskFreeBytes(const std::string& path);

// The four numbers of a file's version note; false, and the numbers left
// as they were, when the file has none.
bool GetFileVersion(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release, std::uint16_t& build);

// Compares two version texts as "major.minor[release][letter]": each part
// between dots as a number, a letter after the digits as a fourth number
// ("a" is 1), so 4.12 > 4.9 and 4.1b > 4.1 = 4.1.0. Negative, 0 or positive.
int CompareVersions(const std::string& a, const std::string& b);

// The GStreamer decoders that play the training lessons' screen recordings.
extern const char* const kLessonDecoders[];
// Asks GStreamer (gst-inspect-1.0) for the lessons' decoder and writes the
// answer to the working log; true when one is installed.
bool InstallTechSmithCodec();

}  // namespace qy::install
