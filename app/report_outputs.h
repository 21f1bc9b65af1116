// The File menu's outputs of the previewed report that the main window
// runs itself: the HTML preview in the browser (a file of the program's
// temporary folder, gone at exit) and the archive, written to a chosen
// ".rsl" file with the report's icon beside it and shown in the favourites.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qy {

class TMainForm;
class TPreviewForm;

namespace outputs {
// The channel parameters of each output.
std::vector<std::string> HtmlPreviewParams(const std::string& file);
std::vector<std::string> ArchiveParams(const std::string& file);
// The archive proposed for a report: its name with ".rsl" in `folder`.
std::string ProposedArchive(const std::string& folder, const std::string& reportName);
// Copies the report's icon (its file with ".ico") beside the archive under
// the archive's name; nothing without one.
void CopyReportIcon(const std::string& qualifiedReportName, const std::string& archive);
// Opens the HTML preview's page (the desktop's opener; tests replace it).
extern std::function<void(const std::string& file)> OpenPage;
}  // namespace outputs

// Runs the previewed report to HTML in the program's temporary folder and
// opens the page; the page's path.
std::string HtmlPreview(TMainForm& main, TPreviewForm& preview);
// Asks the archive's file (12140), 610 before replacing one, runs the report
// to it and shows the favourites at its folder; the file, none when
// cancelled.
std::optional<std::string> ArchiveReport(TMainForm& main, TPreviewForm& preview);

}  // namespace qy
