// The start-up of a program: its environment set up from the configuration
// and the command line (TEnvironment::SetUp, startup.cpp), held for the
// whole run and shut down at the end.
#pragma once

#include <memory>
#include <string>

#include "env/environment.h"

namespace qy {

// The program's one environment: created and set up at construction, when
// Process().Env starts to point to it; shut down at destruction. A failed
// set-up raises (message 16 under "Mute") and leaves no environment. A
// program that evaluates formulas then builds their function list over the
// loaded add-in libraries (LoadEnvironmentFunctions, env/formula).
class TProgramEnvironment {
 public:
  // `serverProgram`: a program without a user at the screen (servers, the
  // flat library): it takes no password from its command line.
  explicit TProgramEnvironment(bool serverProgram = false);
  ~TProgramEnvironment();
  TProgramEnvironment(const TProgramEnvironment&) = delete;
  TProgramEnvironment& operator=(const TProgramEnvironment&) = delete;

  TEnvironment& operator*() const { return *env_; }
  TEnvironment* operator->() const { return env_.get(); }

 private:
  std::unique_ptr<TEnvironment> env_;
};

// A date format without the characters whose capitals are among the capitals
// of `letters`, then without doubled and leading "/" ("dd/MM/yyyy" less "d"
// is "MM/yyyy").
std::string RemoveFormatLetters(const std::string& letters, const std::string& format);

}  // namespace qy
