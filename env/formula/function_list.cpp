/*
 * Builds the lists in which formulas look up functions by name. Basic holds the built-in
 * descriptors, and Load and Extend copy shared pointers to existing ones before appending more, so
 * descriptors are shared between lists and not duplicated. Built-in functions come first in the
 * lists from Load.
 */
#include "env/formula/function_list.h"

#include <mutex>

#include "env/addin_libraries.h"
#include "env/formula/external_function.h"
#include "env/formula/native_function.h"
#include "lib/strings.h"

namespace qy {

namespace {

std::vector<std::shared_ptr<const TFunction>> NativeFunctions() {
  std::vector<std::shared_ptr<const TFunction>> list;
  // Created in identifier order, so a built-in function's index equals its identifier.
  for (int id = 0; id < kNativeFunctionCount; ++id)
    list.push_back(std::make_shared<TNativeFunction>(static_cast<TNativeFunctionID>(id)));
  return list;
}

}  // namespace

const TFunctionList& TFunctionList::Basic() {
  static const TFunctionList basic = [] {
    TFunctionList list;
    list.functions_ = NativeFunctions();
    return list;
  }();
  return basic;
}

std::unique_ptr<const TFunctionList> TFunctionList::Load(const TLibraries& libraries) {
  std::unique_ptr<TFunctionList> list(new TFunctionList);
  list->functions_ = Basic().functions_;
  for (int i = 0; i < libraries.Count(); ++i) {
    const TLibrary& library = libraries.LibraryAt(i);
    if (!library.FunctionCount) continue;
    // One mutex per library, handed to each of its functions, so functions of different libraries
    // do not share a lock.
    auto lock = std::make_shared<std::mutex>();
    const std::int32_t count = library.GetFunctionCount();
    for (std::int32_t k = 0; k < count; ++k) {
      list->functions_.push_back(
          std::make_shared<TExternalFunction>(k, library, library.GetFunctionDef(k), lock));
      ++list->externalCount_;
    }
  }
  return list;
}

std::unique_ptr<const TFunctionList> TFunctionList::Extend(
    const TFunctionList& base, const std::vector<std::shared_ptr<const TFunction>>& added) {
  std::unique_ptr<TFunctionList> list(new TFunctionList);
  list->functions_ = base.functions_;
  list->functions_.insert(list->functions_.end(), added.begin(), added.end());
  list->externalCount_ = base.externalCount_;
  return list;
}

const TFunction* TFunctionList::Find(std::string_view upperName) const {
  // The comparison is exact, so the caller must pass the name in upper case. The earliest entry
  // wins: after Load, a built-in function hides a library function of the same name.
  for (const auto& f : functions_)
    if (f->UpperName == upperName) return f.get();
  return nullptr;
}

std::vector<const TFunction*> TFunctionList::Listed(std::uint8_t category) const {
  std::vector<const TFunction*> out;
  for (const auto& f : functions_)
    if (f->Category != fcHidden && (category == fcAll || f->Category == category))
      out.push_back(f.get());
  return out;
}

}  // namespace qy
