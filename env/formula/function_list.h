// The function lists formulas find names in. The built-in functions form one
// list built once per process; a list with the functions of formula add-in
// libraries is built from a library list (normally once, after the
// environment has loaded its libraries) and never changes afterwards, so
// formulas on several threads may share it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "env/formula/function.h"

namespace qy {

class TLibraries;

class TFunctionList {
 public:
  // The 82 built-in functions, in identifier order.
  static const TFunctionList& Basic();
  // The built-in functions followed by those of every library of the list
  // that gives formula functions, in library and index order. Raises the
  // library's error for a failing count or definition and 1065 for a
  // malformed definition. The libraries must outlive the list.
  static std::unique_ptr<const TFunctionList> Load(const TLibraries& libraries);
  // The functions of `base`, then `added` (the report functions of report
  // formulas). The functions stay shared with `base`.
  static std::unique_ptr<const TFunctionList> Extend(
      const TFunctionList& base, const std::vector<std::shared_ptr<const TFunction>>& added);

  int Count() const { return static_cast<int>(functions_.size()); }
  const TFunction& operator[](int i) const { return *functions_[i]; }
  // The first function of that name (letter case ignored); nullptr when none.
  const TFunction* Find(std::string_view upperName) const;
  int ExternalFunctionCount() const { return externalCount_; }
  // The functions the formula editor lists under a category (0: every
  // listed one); category 9 is never listed.
  std::vector<const TFunction*> Listed(std::uint8_t category) const;

 private:
  TFunctionList() = default;
  std::vector<std::shared_ptr<const TFunction>> functions_;
  int externalCount_ = 0;
};

}  // namespace qy
