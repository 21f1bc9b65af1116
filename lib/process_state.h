// The process state: what the whole program shares, filled once at start-up
// (command line, configuration, environment) and only read afterwards. Two
// report runs on two threads read the same process state; whatever a run
// changes lives in its run context (lib/run_context.h).
//
// A connector or language library links its own foundation, so each shared
// object has its own process state, filled by its handshake with the host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qy {

class TConfig;
class TEnvironment;
struct TLanguageBinding;

struct TProcessState {
  TProcessState();
  ~TProcessState();
  TProcessState(TProcessState&&) noexcept;
  TProcessState& operator=(TProcessState&&) noexcept;

  // Switches read from the configuration ("DisplayErrorIDs", "Trace",
  // "ProgressMessages"). The "Mute" switch belongs to each run.
  bool qyDisplayErrorIDs = false;      // error texts end with their number
  bool qyFatalErrorsEnabled = true;    // a fatal error ends the program
  bool qyTraceExceptions = false;      // raised errors are also traced
  bool qyWantProgressMessages = true;  // a new progress window is shown on screen (else the tray)

  // Folders of the suite.
  std::string qyLumideskPath;     // the suite folder, with a trailing '/' once set
  std::string qyWebsiteRootPath;  // root of the web site the program runs in

  // Journals: empty names mean no working log and no trace.
  std::string qyWorkingLogFileName;
  std::string qyTraceFileName;

  // The environment's version text (every script takes it at creation: the
  // report syntax of this release) and default language of new reports (the
  // fallback of multilingual texts).
  std::string qyVersionText = "4.11";
  std::string qyDefaultReportLanguage;

  // Group bands describe themselves as chapters and paragraphs (the data
  // browsing program's words) rather than by kind and level.
  bool qyChapterBandWords = false;

  // Screen and system facts.
  int qyScreenPixelsPerInch = 96;  // the suite lays out at a fixed 96
  // What one archive may unpack at most ("MaxUnzipMegabytes"): an archive
  // past it is refused whole (1239) rather than filling the disk.
  std::uint64_t qyMaxUnzipBytes = std::uint64_t(4) << 30;
  // The longest text a formula may build ("MaxFormulaTextMegabytes"): a
  // function or operator whose result would pass it fails (1066) rather than
  // asking for memory without bound.
  std::uint64_t qyMaxFormulaTextBytes = std::uint64_t(256) << 20;
  // Free-resource percentage of kind 0 (system), 1 (graphics), 2 (user
  // interface); unset on this system unless a program binds one.
  std::function<int(int)> GetSystemResources;
  std::uint8_t ReqSystemResources = 15, ReqGdiResources = 20, ReqUserResources = 15;
  std::array<std::string, 6> qyInternetTools;  // indexed by TInternetProtocol

  // The bound language library, shared with the runs that use its texts.
  std::shared_ptr<const TLanguageBinding> Language;

  // The configuration stores: MainConfig is set by InitConfiguration;
  // LocalConfig only when a local file named the main store. Every run
  // shares them, so they are const: only their stateless read and write
  // serve, never Open (the key a run opened is in its run context).
  std::unique_ptr<const TConfig> MainConfig;
  std::unique_ptr<const TConfig> LocalConfig;

  // The program's environment; none until the program (or the first report
  // component of a library) creates it. Not owned.
  TEnvironment* Env = nullptr;
};

// The process state, to read.
const TProcessState& Process();
// The process state, to fill: start-up code only, before a second thread
// runs (and tests between two cases).
TProcessState& ProcessSetup();
// Back to a fresh process state (end of the program, tests).
void ResetProcessState();

}  // namespace qy
