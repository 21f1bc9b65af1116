// Starting programs and opening documents, never through a shell: a program
// gets its arguments as a vector, so no character of theirs is interpreted.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qy {

// Starts argv[0] (looked up in PATH when it holds no '/') with the arguments.
// Returns the process id, or -1 with errno set when it cannot start.
pid_t SpawnProgram(const std::vector<std::string>& argv);

// Starts the program with the open descriptor `fd` as its descriptor
// `childFd` (the one descriptor it inherits beyond the standard three that
// are not closed on exec). Returns the process id, or -1 with errno set.
pid_t SpawnProgramWithFd(const std::vector<std::string>& argv, int fd, int childFd);

// Starts the program and waits for it: its exit status, or -1 when it could
// not start or did not exit normally.
int RunProgram(const std::vector<std::string>& argv);

// Starts the program and lets it run; it is reaped when it ends.
bool StartDetached(const std::vector<std::string>& argv);

// Opens a document, a folder or a link with the desktop's handler (xdg-open).
bool OpenDocument(const std::string& target);

}  // namespace qy
