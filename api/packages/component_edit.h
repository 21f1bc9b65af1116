// The report component's editing and converting operations in the packaged
// builds: its report opened in an editing program of the suite, and a
// version-2 report file turned into a current report script in place.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TQuillory;

// The editing program's argument vector: the program (the editor's name
// without folder and extension when the suite's program folder has it,
// else "quillory", "tidewell" or "pagemender"; 186 when none is there),
// the qualified report name, the extra arguments, "Switch=" with the
// design database, the connector and the database when they differ from
// the design ones, "ConnectionParamsFile=" naming a private file (mode
// 0600, for the started program to read and delete) that holds the
// connection lines, and "Param_<name>=<value>" for each parameter that has
// a value. Each item is one argument: quotes and blanks stay in it.
std::vector<std::string> EditReportArguments(TQuillory& component, const std::string& editor,
                                             const std::vector<std::string>& extra);
// Starts the editing program on the component's report; it does not wait.
void EditReport(TQuillory& component, const std::string& editor,
                const std::vector<std::string>& extra = {});

// Converts the component's report file from the version-2 script: the old
// text is kept beside it as ".qy2", the file becomes a current script. 4
// for a missing file, 1177 (or the reader's own error) for a failed
// conversion, 1024 for a file that is not a version-2 report.
void ConvertFromQy2(TQuillory& component);

}  // namespace qy
