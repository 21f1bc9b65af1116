/*
 * Turns a library's "name;type" description into a checked name and data type, raising an error
 * that quotes the description when it is refused.
 */
#include "report/model/displayer.h"

#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "platform/text.h"

namespace qy {

void TDisplayer::Init() {
  const std::string description = library_.DisplayerDef(index_);
  const auto semicolon = description.find(';');
  if (semicolon == std::string::npos) RaiseError(Msg::BadDisplayerDefinition, description);
  const std::string name = Trim(description.substr(0, semicolon));
  if (nocase::Equal(name, "Standard") || nocase::Equal(name, "Barcode"))
    RaiseError(Msg::ForbiddenDisplayerName, description);
  const std::optional<std::int32_t> type = TryQyStrToInt(Trim(description.substr(semicolon + 1)));
  if (!type || *type < 0 || *type > 6) RaiseError(Msg::BadDisplayerDefinition, description);
  // Both fields are set only after every check, so a refused description leaves the name empty and
  // the type dtString.
  name_ = name;
  type_ = TDataType(*type);
}

}  // namespace qy
