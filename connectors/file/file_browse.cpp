/*
 * Puts the file chooser's answer into the reader first and into the caller's string after it.
 */
#include "connectors/file/file_browse.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/paths.h"
#include "platform/ui_service.h"
#include "platform/utf8.h"

namespace qy {

bool BrowseDatabaseFile(TDataReader& reader, std::string& location, int maxLength,
                        std::int32_t caption, std::int32_t filter) {
  if (CurrentRun().qyMuteMode) return false;
  const auto file = UI().SelectFile({MessageText(caption), MessageText(filter),
                                     paths::ToLocalForm(reader.GetDatabaseLocation())});
  if (!file) return false;
  // A negative maximum would turn into a huge size_t, so it counts as 0, which makes the chosen
  // text empty.
  const std::string chosen = utf8::Left(*file, static_cast<std::size_t>(std::max(maxLength, 0)));
  reader.SetDatabaseLocation(chosen);
  location = chosen;
  return true;
}

}  // namespace qy
