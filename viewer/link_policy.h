// What a followed hyperlink may do. Web and mail addresses open through the
// desktop's opener; a program starts only with an argument vector (never
// through a shell) and only after the user saw the program and its
// arguments, unless it lies in a folder the administrator trusts; files that
// run something (executables, scripts, desktop entries) and unknown address
// schemes ask first. Nothing that asks runs in batch or mute runs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qy {

struct TLinkPolicy {
  bool Batch = false;  // a run without a user (command line, server)
  bool Mute = false;   // "Mute": no box may be shown
  // Folders whose programs start without a question; from the machine store.
  std::vector<std::string> TrustedFolders;
  bool MayAsk() const { return !Batch && !Mute; }
};

enum TLinkVerdict : std::uint8_t {
  lvOpen,    // straight through the desktop's opener
  lvAsk,     // only after the user confirmed
  lvRefuse,  // never
};

// http, https, ftp and mailto open; other schemes and scheme-less texts ask.
TLinkVerdict InternetLinkVerdict(const std::string& address);
// A file of a file link: a program, a script, a desktop entry asks.
bool FileRunsSomething(const std::string& path);
// The program line of a program link as an argument vector: the program
// (quoted when it holds blanks), then its arguments split at blanks, double
// quotes grouping; no character is interpreted by a shell.
std::vector<std::string> SplitCommandLine(const std::string& line);
// The program lies in one of the trusted folders (paths compared after
// resolving "..", so "trusted/../x" is not trusted).
bool InTrustedFolder(const std::string& program, const std::vector<std::string>& folders);
// Applied to an outcome that asks: the verdict once the policy is known.
TLinkVerdict Decide(TLinkVerdict verdict, const TLinkPolicy& policy);

// A report link: the report file, then after the first ">" the options
// (a format: "pdf"), both trimmed.
struct TReportLink {
  std::string Report, Options;
  bool HasOptions = false;
};
TReportLink SplitReportLink(const std::string& hyperlink);

// The filter a report link passes when it has none of its own: for every
// field of the current row, ";" name "=" value, the value wrapped in the
// connector's constant delimiter with inner delimiters doubled, so values
// holding ";" or "=" stay whole when the linked report's dataset reads its
// parameters back from the filter ("_SqlFilter").
std::string BuildRowFilter(const std::vector<std::pair<std::string, std::string>>& fields,
                           char delimiter);

}  // namespace qy
