/*
 * Carries the traffic between the designer and a separate training program. Incoming events enter
 * HandleEvent, which answers with a number and hands the work to callbacks of the host; a
 * requested report first goes through DemoReportPath, so a name that resolves outside the demo
 * folder stops before OpenReport. In the other direction TTrainingLink starts the program if
 * needed, waits until its socket accepts a connection, and then sends events. The flag linked_
 * gates that side: SendEvent answers 0 before Start has linked and again after Stop or Forget.
 */
#include "app/training_rules.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/system/copydata.h"
#include "platform/copydata.h"
#include "platform/spawn.h"

namespace qy::training {

namespace fs = std::filesystem;

std::string DemoReportPath(const std::string& demoFolder, const std::string& relative) {
  if (demoFolder.empty() || relative.empty()) return {};
  std::error_code ec;
  // The root is resolved as well, so both sides of the comparison below are free of links;
  // otherwise a link in the demo path itself would make reports inside look foreign.
  const fs::path root = fs::weakly_canonical(demoFolder, ec);
  if (ec || !fs::is_directory(root)) return {};
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';  // the training program names folders either way
  const fs::path asked = fs::path(rel).lexically_normal();
  // After normalising, "Sales/" has no file name and is refused here, while "Sales/../../x.rpt"
  // has become "../x.rpt" and is left to the folder check below.
  if (asked.is_absolute() || !asked.has_filename() || asked.filename() == ".." ||
      asked.filename() == ".")
    return {};
  for (const fs::path& part : asked)
    if (part.native().size() > 255) return {};  // no file system names it
  // The folder holding the report is followed through symbolic links and
  // must stay inside: a linked folder leading out is refused. The report
  // itself may be a link placed in the folder (the suite links the demo's).
  const fs::path folder = fs::weakly_canonical(root / asked.parent_path(), ec);
  if (ec) return {};
  // Compared part by part, not as text: for the root /a/Demo the folder /a/Demo2 differs in its
  // last part, though the strings share a prefix.
  if (std::mismatch(root.begin(), root.end(), folder.begin(), folder.end()).first != root.end())
    return {};
  return (folder / asked.filename()).string();
}

std::string EnsureTrainingFolder(const std::string& localFavoritePath) {
  const fs::path folder = fs::path(localFavoritePath) / "Live" / "Training";
  if (fs::exists(folder)) return folder.string();
  fs::create_directories(folder);
  std::ofstream ini(folder / "Folder.ini", std::ios::binary);
  ini << "[Connection]\r\nConnector=TextFile\r\nDatabase=Tx_Demo\r\n";
  return folder.string();
}

std::int64_t HandleEvent(const TTrainingHost& host, std::uint32_t code,
                         const std::vector<std::string>& lines) {
  switch (code) {
    case evOpenDemoReport: {
      // A message without a line names no report; it is answered 1 and no callback runs.
      if (lines.empty()) return 1;
      const std::string path = DemoReportPath(host.DemoFolder ? host.DemoFolder() : "", lines[0]);
      if (path.empty()) {
        if (host.Log) host.Log("Training: report refused outside the demo folder: " + lines[0]);
        return 0;
      }
      try {
        // An unset OpenReport ends in the catch too: calling an empty std::function throws
        // bad_function_call, a std::exception.
        host.OpenReport(path);
      } catch (const std::exception&) {
        return 0;  // the training program is told; the error is not shown
      }
      return 1;
    }
    case evStartExercise:
      if (lines.empty()) return 1;
      try {
        // A longer identifier is cut to its first 255 bytes, not refused.
        host.StartExercise(lines[0].substr(0, kMaxExercise));
      } catch (const std::exception&) {
        return 0;
      }
      return 1;
    case evTrainingClosed:
      if (host.TrainingClosed) host.TrainingClosed();
      return 1;
    case evNextAllowed:
      if (host.NextAllowed) host.NextAllowed();
      return 1;
    case evStateQuery: return host.Started && host.Started() ? 1 : 0;
    // Raised and caught on the spot, so that ShowError gets an exception object to show; the
    // sender still receives 1.
    default: try { RaiseError(Msg::BadFunctionCall);
      } catch (const std::exception& e) {
        if (host.ShowError) host.ShowError(e);
      }
      return 1;
  }
}

namespace {

// Whether a program of this user listens under the class: a connection is
// accepted (and dropped at once, before any frame).
bool ClassListens(const std::string& windowClass) {
  const std::string path = CopyDataSocketPath(windowClass);
  // On Linux sun_path holds 108 bytes, so the longest usable path has 107; the zeroed address
  // supplies the ending null byte.
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

TTrainingLink::TTrainingLink() {
  Send = [](std::uint32_t code, const std::vector<std::string>* lines) {
    return SendCopyDataMsg(kTrainingClass, code, lines);
  };
  Listening = [] { return ClassListens(kTrainingClass); };
  StartProgram = [](const std::string& program) { return StartDetached({program}); };
}

std::int64_t TTrainingLink::SendEvent(std::uint32_t code, const std::vector<std::string>* lines) {
  if (!linked_) return 0;
  return Send(code, lines);
}

void TTrainingLink::Start(const std::string& program, const std::vector<std::string>& lines) {
  if (linked_) RaiseError(Msg::TrainingAlreadyActive);
  CheckFileExists(program);
  if (!Listening()) {
    StartProgram(program);
    // Messages are not processed meanwhile, as the link is made at once.
    const auto deadline = std::chrono::steady_clock::now() + StartWait;
    // With the default wait of 10000 ms and 50 ms pauses this makes about 200 attempts at most
    // before the error is raised, and linked_ is still false then.
    while (!Listening()) {
      if (std::chrono::steady_clock::now() >= deadline) RaiseError(Msg::CantLoad, program);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Set before the send, so code that runs during it already sees an active link.
  linked_ = true;
  NextAllowed = false;
  Send(evLinked, &lines);
}

void TTrainingLink::Stop() {
  if (linked_) Send(evStop, nullptr);
  linked_ = false;
}

std::vector<std::string> LinkLines(const std::string& title, const std::string& helpFile,
                                   const std::string& exercise, const std::string& editorClass) {
  return {"Title=" + title, "ProductHelpFile=" + helpFile, "EditorHandle=" + editorClass,
          "ExerID=" + exercise};
}

}  // namespace qy::training
