/*
 * Judges what following a hyperlink may do and takes link texts apart. The verdict functions look
 * only at the address, the file or the program path; Decide then turns a question into a refusal
 * when the policy allows no dialog. The splitting functions and BuildRowFilter prepare the texts a
 * link is followed with. No state is kept between calls, and nothing is opened or started here.
 */
#include "viewer/link_policy.h"

#include <filesystem>

#include "env/sql_insertion.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {
namespace {

// The scheme of an address ("http"), lower-cased; empty without one. A
// drive-like single letter is no scheme.
std::string SchemeOf(const std::string& address) {
  const std::string text = Trim(address);
  const std::size_t colon = text.find(':');
  // A colon at index 1 reads as a drive, as in "C:\x", and yields no scheme.
  if (colon == std::string::npos || colon < 2) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    // One wrong character voids the whole scheme. "localhost:8080" passes and gives "localhost",
    // which InternetLinkVerdict then asks about.
    if (!ok || (i == 0 && !std::isalpha(static_cast<unsigned char>(c)))) return {};
    scheme += char(std::tolower(static_cast<unsigned char>(c)));
  }
  return scheme;
}

std::string Normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

TLinkVerdict InternetLinkVerdict(const std::string& address) {
  const std::string scheme = SchemeOf(address);
  for (const char* plain : {"http", "https", "ftp", "mailto"})
    if (scheme == plain) return lvOpen;
  return lvAsk;
}

bool FileRunsSomething(const std::string& path) {
  namespace fs = std::filesystem;
  const std::string extension = fs::path(path).extension().string();
  for (const char* runs : {".desktop", ".sh", ".bash", ".py", ".pl", ".rb", ".exe", ".bat", ".cmd",
                           ".com", ".jar", ".appimage", ".run", ".bin"})
    if (nocase::Equal(extension, runs)) return true;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Directories usually carry execute bits too, so only a regular file gets as far as the
  // permission test; a missing file gives false.
  if (ec || !fs::is_regular_file(status)) return false;
  const fs::perms any = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  return (status.permissions() & any) != fs::perms::none;
}

std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> argv;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote opens a word even with nothing in it, so "" becomes an empty argument instead of
      // vanishing.
      inWord = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) argv.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) argv.push_back(word);
  return argv;
}

bool InTrustedFolder(const std::string& program, const std::vector<std::string>& folders) {
  if (program.empty() || program.front() != '/') return false;
  const std::string normal = Normal(program);
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.front() != '/') continue;
    std::string root = Normal(folder);
    // The closing slash keeps the folder /opt/tools from matching /opt/tools2/x.
    if (!root.ends_with('/')) root += '/';
    if (normal.starts_with(root)) return true;
  }
  return false;
}

TLinkVerdict Decide(TLinkVerdict verdict, const TLinkPolicy& policy) {
  if (verdict == lvAsk && !policy.MayAsk()) return lvRefuse;
  return verdict;
}

TReportLink SplitReportLink(const std::string& hyperlink) {
  TReportLink link;
  const std::size_t gt = hyperlink.find('>');
  link.Report = Trim(hyperlink.substr(0, gt));
  // A ">" at the very end still sets HasOptions, with Options empty; further ">" characters stay
  // in Options.
  if (gt != std::string::npos) {
    link.HasOptions = true;
    link.Options = Trim(hyperlink.substr(gt + 1));
  }
  return link;
}

std::string BuildRowFilter(const std::vector<std::pair<std::string, std::string>>& fields,
                           char delimiter) {
  std::string filter;
  for (const auto& [name, value] : fields)
    filter += ";" + name + "=" + SqlConstant(value, delimiter);
  return filter;
}

}  // namespace qy
