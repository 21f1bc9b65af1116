/*
 * Fills in a function descriptor from its name and a compact signature text, and supplies the name
 * where a description is empty.
 */
#include "env/formula/function.h"

#include "lib/messages.h"
#include "lib/strings.h"

namespace qy {

std::string TFunction::GetDescription() const {
  std::string d = Description();
  return d.empty() ? Name : d;
}

void TFunction::SetSignature(std::string_view signature) {
  UpperName = LocaleUpperCase(Name);
  std::string_view types = signature;
  const auto semicolon = signature.find(';');
  // For "122;a,b" the names are "a,b", the result has type 1 and the two arguments have type 2.
  if (semicolon != std::string_view::npos) {
    argNames_ = std::string(signature.substr(semicolon + 1));
    types = signature.substr(0, semicolon);
  }
  auto typeOf = [&](char c) {
    if (c < '0' || c >= '0' + kDataTypeCount)
      RaiseError(Msg::BadFunctionDefinition, std::string(signature));
    return static_cast<TDataType>(c - '0');
  };
  // Testing for empty first keeps the unsigned size() - 1 from wrapping around.
  if (types.empty() || types.size() - 1 > kMaxFunctionArgs)
    RaiseError(Msg::BadFunctionDefinition, std::string(signature));
  ResultType = typeOf(types[0]);
  ArgCount = static_cast<std::int32_t>(types.size()) - 1;
  for (std::size_t j = 1; j < types.size(); ++j) ArgTypes[j - 1] = typeOf(types[j]);
}

}  // namespace qy
