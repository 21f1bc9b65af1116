// Functions of formula add-in libraries: called through the library's
// exports by index, with their arguments as texts.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "env/formula/function.h"

namespace qy {

class TLibrary;

class TExternalFunction : public TFunction {
 public:
  // `definition`: the name, ";", then the signature. 1065 when it holds no
  // ";" or ends with it; `callLock` serializes the calls into the library.
  TExternalFunction(std::int32_t index, const TLibrary& library, const std::string& definition,
                    std::shared_ptr<std::mutex> callLock);

  const TLibrary& Library;
  const std::uint16_t Index;

  void Compute(TCustomFormula& formula, int pos) const override;

 private:
  // A library written for one caller at a time: every function of one
  // library shares the lock.
  std::shared_ptr<std::mutex> callLock_;
};

}  // namespace qy
