// Numbered messages, the suite's exception and the switches that govern them.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "lib/msg_names.h"

namespace qy {

// The switches that govern messages are read from the process state
// (qyDisplayErrorIDs, qyFatalErrorsEnabled, qyTraceExceptions) and the run
// context (qyMuteMode); the texts from the run's language (LangStr).

// The built-in English texts used while no language library is bound.
std::string DefaultLangStr(std::uint16_t number);

// Base text of a message number: the language library's when one is bound,
// else the fallback table's; empty when neither has it.
std::string MessageText(std::int32_t number);

// Final punctuation rule: a text ending with "!" or "." stays as it is;
// otherwise `ending` is appended unless already there; cut to 255 characters.
std::string FinalPunctuation(const std::string& text, const std::string& ending);

// Composes the text of message `number` with its detail.
std::string MakeMsg(std::int32_t number, const std::string& detail, const std::string& ending,
                    bool showNumber);

// The one exception class of the suite.
class ECorvalenError : public std::exception {
 public:
  ECorvalenError(std::int32_t number, const std::string& detail);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  std::int32_t Number() const { return number_; }
  const std::string& Detail() const { return detail_; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int context) { helpContext_ = context; }

 private:
  std::int32_t number_;
  std::string detail_;
  std::string message_;
  int helpContext_ = 0;
};

// Raises ECorvalenError (traced when qyTraceExceptions, except 8, 26, 27, 46).
[[noreturn]] void RaiseError(std::int32_t number, const std::string& detail = {});
// Writes the error to the working log, then raises it.
[[noreturn]] void RaiseAndLogError(std::int32_t number, const std::string& detail = {});
// A fatal error: ends the program after its box when qyFatalErrorsEnabled,
// else shows a warning and returns; under qyMuteMode it raises and logs.
void RaiseFatal(std::int32_t number, const std::string& detail = {});
// Reports a caught exception to the user (nothing under qyMuteMode).
void UnRaiseError(const std::exception& e);

// "dd/mm/yyyy hh:mm:ss" of the current local time, as the log and trace stamp it.
std::string LogStamp();

}  // namespace qy
