// The installation routines on XDG folders, the session bus's service files
// and shared-mime-info.
#include "lib/install/install_routines.h"

#include <sys/statvfs.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/shell/shell_routines.h"
#include "lib/system/facts.h"
#include "lib/worklog.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/spawn.h"
#include "platform/special_folders.h"

namespace qy::install {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, so a UTF-8 text with accents holds fewer characters than this.
constexpr std::size_t kMaxText = 255;
constexpr const char* kEntry = "Desktop Entry";

std::string Cut(const std::string& text) { return text.substr(0, kMaxText); }

// A file that cannot be opened gives an empty text, just as an empty file does; ReadShortcut then
// finds no Exec value.
std::string ReadTextFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Apostrophes stay as they are, which is valid because the XML built below puts its attribute
// values in double quotes.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Takes as many bytes as "CORVALEN" has, so comparing the result with that word tests for a prefix
// in any case: "Corvalen Tools" passes, "Cor" does not.
std::string Upper8(const std::string& text) {
  std::string head = text.substr(0, 8);
  for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
  return head;
}

// Writes the whole file at once, its folder made first; false when it cannot.
bool WriteWhole(const std::string& file, const std::string& text) {
  std::error_code error;
  // The error is left unread because the write below fails too when the folder is lacking, and
  // that gives the result.
  fs::create_directories(fs::path(file).parent_path(), error);
  return UpdateFileAtomically(file, [&](std::string& content) {
    content = text;
    return true;
  });
}

// A value of a desktop entry: the string escapes of the format.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

// The string escapes undone.
std::string EntryText(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the end has nothing to escape and is kept. An escape not listed below
    // yields the escaped character itself, which is how a doubled backslash becomes one.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 's' ? ' ' : c;
  }
  return out;
}

// An Exec argument: quoted when needed, '%' doubled as the field-code rules ask.
std::string ExecArgument(const std::string& argument) {
  std::string out;
  // Quoting comes first and the doubling runs over its result: 50% off becomes "50%% off", quotes
  // included. ParseExec undoes both.
  for (const char c : QuoteExecArgument(argument)) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

// Splits an argument text at blanks; double quotes group blanks.
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  // The flag any tells an empty argument written as "" from a run of blanks: -f "my file" "" gives
  // three arguments, the last one empty. A quote left open reaches to the end of the text.
  bool quoted = false, any = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

// The arguments of an Exec value (after the string escapes): quotes and
// their backslash escapes undone, "%%" made "%".
std::vector<std::string> ParseExec(const std::string& exec) {
  std::vector<std::string> out;
  std::string current;
  // Unlike SplitArguments, this honours backslashes inside quotes and does not split at tabs. A
  // field code such as %f stays in the result as it is.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') {
      current += '%';
      ++i;
      any = true;
    } else if (!quoted && c == ' ') {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

std::string StemOf(const std::string& file) { return fs::path(file).stem().string(); }

// The icon lines of an entry: the picture file and, for a file holding
// several, the index of the one meant.
std::string IconLines(const std::string& iconFile, int iconIndex) {
  std::string lines = "Icon=" + EntryValue(iconFile) + "\n";
  // Index 0 is not written, so a reader has to take a lacking line as 0.
  if (iconIndex != 0) lines += "X-Lumidesk-IconIndex=" + std::to_string(iconIndex) + "\n";
  return lines;
}

}  // namespace

std::string LauncherFileName(const std::string& name) {
  return fs::path(name).has_extension() ? name : name + ".desktop";
}

// An empty argument becomes "", as it would otherwise vanish from the command line. Four
// characters get a backslash inside the quotes: a$b becomes "a\$b". In a desktop entry EntryValue
// then doubles that backslash, so reading has to go the other way, EntryText before ParseExec.
std::string QuoteExecArgument(const std::string& argument) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!argument.empty() && argument.find_first_of(reserved) == std::string::npos) return argument;
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes a desktop entry that starts the target, or nothing when the target file does not exist.
// The argument text is split and its parts quoted anew: /opt/my app/run with -f "a b" gives
// "/opt/my app/run" -f "a b" as Exec. The entry's Name is the link file's name without folder and
// extension.
void CreateShortcut(const std::string& linkFile, const std::string& target,
                    const std::string& arguments, const std::string& iconFile, int iconIndex) {
  const std::string program = Cut(target);
  if (!FileExists(program)) return;
  const std::string link = LauncherFileName(Cut(linkFile));
  std::string exec = ExecArgument(program);
  for (const std::string& argument : SplitArguments(Cut(arguments)))
    exec += " " + ExecArgument(argument);
  const std::string icon = iconFile.empty() ? program : Cut(iconFile);
  const std::string text = std::string("[") + kEntry +
                           "]\nType=Application\nVersion=1.0\nName=" + EntryValue(StemOf(link)) +
                           "\nExec=" + EntryValue(exec) +
                           "\nPath=" + EntryValue(fs::path(program).parent_path().string()) + "\n" +
                           IconLines(icon, iconIndex) + "Terminal=false\n";
  WriteWhole(link, text);
}

void ReadShortcut(const std::string& linkFile, std::string& path, int pathMax,
                  std::string& arguments, int argumentsMax) {
  // Cleared first, so a missing file or an entry without Exec leaves both texts empty.
  path.clear();
  arguments.clear();
  const IniDocument entry = IniDocument::Parse(ReadTextFile(linkFile));
  const std::optional<std::string> exec = entry.Value(kEntry, "Exec");
  if (!exec) return;
  const std::vector<std::string> parts = ParseExec(EntryText(*exec));
  if (parts.empty()) return;
  path = parts[0].substr(0, std::size_t(std::max(pathMax, 0)));
  for (std::size_t i = 1; i < parts.size(); ++i) {
    // A part with blanks gets its quotes back, so that SplitArguments would find the same borders:
    // the parts -f and a b give -f "a b".
    const bool blank = parts[i].find_first_of(" \t") != std::string::npos;
    arguments += (i > 1 ? " " : "") + (blank ? "\"" + parts[i] + "\"" : parts[i]);
  }
  // A negative limit is taken as 0 here and for the path; the cast alone would turn it into a huge
  // number.
  arguments.resize(std::min(arguments.size(), std::size_t(std::max(argumentsMax, 0))));
}

std::string ControlBusName(const std::string& fileName) {
  std::string element = StemOf(fileName);
  for (char& c : element)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  if (element.empty() || std::isdigit(static_cast<unsigned char>(element[0])))
    element = "_" + element;
  return "org.corvalen.Lumidesk." + element;
}

std::string ControlServiceFile(const std::string& busName) {
  return special::DataHome() + "/dbus-1/services/" + busName + ".service";
}

// Registration is one service file, which lets the session bus start the program when its name is
// called. An empty busName is derived from the file name. Whoever registers under a name of their
// own has to give it again to unregister, since the file to remove is found by that name.
void RegisterOcx(const std::string& fileName, bool reg, const std::string& busName) {
  const std::string program = Cut(fileName);
  if (program.find('/') == std::string::npos) {
    LogInfo("RegisterOcx: \"" + program + "\" has no folder and is not looked up");
    return;
  }
  if (!FileExists(program)) return;
  const std::string name = busName.empty() ? ControlBusName(program) : busName;
  const std::string service = ControlServiceFile(name);
  std::error_code error;
  // Serves both cases: it is the whole of unregistering, and it clears an older registration
  // before a new one. With the error code form, a file that is not there raises nothing.
  fs::remove(service, error);
  if (!reg) return;
  // The bus does not start the program from the caller's folder, so a relative path would lead
  // elsewhere. The path is quoted without doubling '%', as field codes belong to desktop entries.
  const std::string absolute = fs::absolute(program).lexically_normal().string();
  if (!WriteWhole(service,
                  "[D-BUS Service]\nName=" + name + "\nExec=" + QuoteExecArgument(absolute) + "\n"))
    RaiseError(Msg::CantCreateFile, service);
}

// The first character is dropped as the dot, so the extension has to come with one: .abc gives
// "abcfile", an empty extension gives "file".
std::string FileTypeName(const std::string& extension) {
  return (extension.empty() ? std::string() : extension.substr(1)) + "file";
}

// Lower case makes .ABC and .abc one type, application/x-lumidesk-abcfile.
std::string FileMimeType(const std::string& extension) {
  std::string type = FileTypeName(extension);
  for (char& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
  return "application/x-lumidesk-" + type;
}

// Makes the editor the user's default for an extension through three files: a MIME package tying
// the extension to a type, a desktop entry tying the type to the program, and mimeapps.list naming
// that entry. A missing program ends it silently before anything is written. A failed write
// raises, and the files written before it stay.
void RegisterFileEditor(const std::string& extension, const std::string& description,
                        const std::string& editor, const std::string& iconFile, int iconIndex) {
  const std::string program = Cut(editor);
  if (!FileExists(program)) return;
  const std::string ext = Cut(extension);
  const std::string mimeType = FileMimeType(ext);
  const std::string typeName = FileTypeName(ext);
  const std::string data = special::DataHome();
  std::string glob = ext.substr(ext.empty() ? 0 : 1);
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      mimeType +
      "\">\n"
      "    <sub-class-of type=\"text/plain\"/>\n"
      "    <comment>" +
      XmlEscape(Cut(description)) +
      "</comment>\n"
      "    <glob pattern=\"*." +
      XmlEscape(glob) +
      "\"/>\n"
      "  </mime-type>\n"
      "</mime-info>\n";
  if (!WriteWhole(data + "/mime/packages/lumidesk-" + typeName + ".xml", xml))
    RaiseError(Msg::CantWriteRegistry, mimeType);
  // Has to follow the package file, because the tool builds the database from the packages folder.
  RunProgram({"update-mime-database", data + "/mime"});

  // The same name goes into mimeapps.list below, which refers to an entry by file name and not by
  // path.
  const std::string desktopName = "lumidesk-" + typeName + ".desktop";
  // The %f is added after ExecArgument, which would double it to %%f and leave the editor without
  // the file's path.
  const std::string entry =
      std::string("[") + kEntry +
      "]\nType=Application\nVersion=1.0\nName=" + EntryValue(Cut(description)) +
      "\nExec=" + EntryValue(ExecArgument(program) + " %f") + "\nMimeType=" + mimeType +
      ";\nNoDisplay=true\n" + IconLines(Cut(iconFile), iconIndex) + "Terminal=false\n";
  if (!WriteWhole(data + "/applications/" + desktopName, entry))
    RaiseError(Msg::CantWriteRegistry, desktopName);
  std::error_code error;
  fs::create_directories(special::ConfigHome(), error);
  // Turns the ini file's exception into the same kind of error that the two writes above raise.
  try {
    IniFile(special::ConfigHome() + "/mimeapps.list")
        .WriteString("Default Applications", mimeType, desktopName);
  } catch (const IniFileError&) {
    RaiseError(Msg::CantWriteRegistry, "mimeapps.list " + mimeType);
  }
}

std::string UninstallFolder() { return special::DataHome() + "/lumidesk/uninstall/"; }

std::string UninstallManifest(const std::string& key) { return UninstallFolder() + key + ".ini"; }

// Writes the manifest that describes an installed program to its uninstaller. It returns false,
// changing nothing, when the manifest exists and force is not set; a failed write raises.
// Unregister and ConfigKey are left out when empty.
bool SetUninstallConfiguration(const std::string& key, const std::string& displayName,
                               const std::string& path, const std::string& unregister,
                               const std::string& configKey, bool force) {
  std::string entryKey = Cut(key);
  if (Upper8(entryKey) != "CORVALEN") entryKey = "Corvalen_" + entryKey;
  // Key "Tools" becomes "Corvalen_Tools" and "Corvalen Edit" becomes "Corvalen_Edit". Without
  // blanks the key stays one word at the end of UninstallString.
  for (char& c : entryKey)
    if (c == ' ') c = '_';
  std::string name = Cut(displayName);
  if (Upper8(name) != "CORVALEN") name = "Corvalen " + name;
  const std::string manifest = UninstallManifest(entryKey);
  if (!force && FileExists(manifest)) return false;
  IniDocument entry;
  const char* section = "Uninstall";
  entry.SetValue(section, "DisplayName", name);
  entry.SetValue(section, "Path", Cut(path));
  if (!unregister.empty()) entry.SetValue(section, "Unregister", Cut(unregister));
  if (!configKey.empty()) entry.SetValue(section, "ConfigKey", Cut(configKey));
  entry.SetValue(section, "UninstallString", GetCorvalenCommonFilesDir() + "Uninstall " + entryKey);
  if (!WriteWhole(manifest, entry.Text())) RaiseError(Msg::CantCreateConfigKey, manifest);
  return true;
}

// Counts the blocks open to ordinary users, not those reserved for the superuser. An empty path or
// a failed query gives -1, which cannot be mistaken for a full disk's 0.
double DiskFreeBytes(const std::string& path) {
  struct statvfs info;
  if (path.empty() || ::statvfs(path.c_str(), &info) != 0) return -1;
  // Converted before multiplying, so a large disk cannot overflow an integer type.
  return double(info.f_bavail) * double(info.f_frsize);
}

bool GetFileVersion(const std::string& fileName, std::uint16_t& major, std::uint16_t& minor,
                    std::uint16_t& release, std::uint16_t& build) {
  std::uint16_t numbers[4];
  // On failure the four results keep the values the caller gave them.
  if (!ReadFileVersionNote(Cut(fileName), numbers)) return false;
  major = numbers[0];
  minor = numbers[1];
  release = numbers[2];
  build = numbers[3];
  return true;
}

namespace {

// "4.1b" → {4, 1, 0, 2}: the numbers between dots, then the letter's rank.
std::vector<long> VersionParts(const std::string& text) {
  std::vector<long> parts;
  long letter = 0;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '.')) {
    std::size_t at = 0;
    long number = 0;
    // Reading stops once the number has reached 100000000, so it stays below 1000000000 and fits a
    // 32-bit long. A part that does not begin with a digit counts as 0.
    while (at < part.size() && std::isdigit(static_cast<unsigned char>(part[at])) &&
           number < 100000000)
      number = number * 10 + (part[at++] - '0');
    parts.push_back(number);
    if (at < part.size() && std::isalpha(static_cast<unsigned char>(part[at])))
      letter = std::tolower(static_cast<unsigned char>(part[at])) - 'a' + 1;
  }
  parts.resize(3, 0);
  parts.push_back(letter);
  return parts;
}

}  // namespace

// Returns -1, 0 or 1 from the first number that differs. Numbers compare by value, so "4.10" is
// above "4.9"; "4.1b" gives {4, 1, 0, 2} and is above "4.1" with {4, 1, 0, 0}, which equals
// "4.1.0".
int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<long> left = VersionParts(a), right = VersionParts(b);
  const std::size_t size = std::max(left.size(), right.size());
  // The letter stays the last number whatever the count of dotted parts.
  left.insert(left.end() - 1, size - left.size(), 0);
  right.insert(right.end() - 1, size - right.size(), 0);
  for (std::size_t i = 0; i < size; ++i)
    if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
  return 0;
}

// The null ends the loop below. The message for no decoder spells these names out, so a change
// here needs one there.
const char* const kLessonDecoders[] = {"avdec_tscc", "avdec_tscc2", nullptr};

// Installs nothing: it asks GStreamer's inspection tool for the decoders in turn and returns true
// at the first one whose check exits with 0. A tool that reports failure for both names gives
// false.
bool InstallTechSmithCodec() {
  for (const char* const* decoder = kLessonDecoders; *decoder; ++decoder) {
    if (RunProgram({"gst-inspect-1.0", "--exists", *decoder}) == 0) {
      LogInfo(std::string("Lesson decoder: GStreamer has ") + *decoder);
      return true;
    }
  }
  LogInfo("Lesson decoder: GStreamer has none of avdec_tscc, avdec_tscc2 (gstreamer1.0-libav)");
  return false;
}

}  // namespace qy::install
