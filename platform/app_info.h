// What the running program knows about itself.
#pragma once

#include <string>
#include <vector>

namespace qy {

// Full path of the program file (from /proc/self/exe), or what was set by
// SetProgramFileName (libraries hosted by another program, tests).
std::string ProgramFileName();
void SetProgramFileName(const std::string& path);

// The application title shown as the caption of message boxes.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& title);

}  // namespace qy

namespace qy {

// The program's arguments after its name (from /proc/self/cmdline), or what
// was set by SetProgramArguments (tests, hosted libraries).
std::vector<std::string> ProgramArguments();
void SetProgramArguments(const std::vector<std::string>& arguments);

}  // namespace qy
