/*
 * Gives the dictionary objects a typed view of a script's context and segments; a type name's
 * position in the list is cast straight to TDataType, so the two orders must agree.
 */
#include "env/dictionary/dictionary_script.h"

#include <any>

#include "lib/script.h"

namespace qy {

TDictionary* ContextDictionary(const TScript& script) {
  if (const auto* dictionary = std::any_cast<TDictionary*>(&script.Context)) return *dictionary;
  return nullptr;
}

const std::vector<std::string>& DataTypeNames() {
  static const std::vector<std::string> names = {"String",  "Integer", "Float", "DateTime",
                                                 "Boolean", "Memo",    "Image", "Unknown"};
  return names;
}

TDataType SegmentDataType(const TScript& script, int index) {
  return static_cast<TDataType>(script.SegmentItemIndex(index, DataTypeNames()));
}

}  // namespace qy
