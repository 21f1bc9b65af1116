/*
 * Reads the style of a report component that has no designer. Matching ignores case, and a
 * recognised word's position in the list becomes the enum value.
 */
#include "report/model/custom_builder.h"

#include "lib/script.h"
#include "platform/nocase.h"

namespace qy {

// The order must stay that of TDocumentStyle, since the index is cast to it: "Labels" at 2 gives
// dsLabels.
const std::vector<std::string>& DocumentStyleWords() {
  static const std::vector<std::string> words{"List",     "Forms", "Labels",    "Envelopes",
                                              "Invoices", "Blank", "NoDocument"};
  return words;
}

bool TCustomBuilder::AnalyseScriptParam(TScript& script) {
  if (nocase::Equal(script.ParamName, "Report")) return false;
  if (!nocase::Equal(script.ParamName, "Style")) return true;
  const std::string word = script.SegmentAsString(0);
  const auto& words = DocumentStyleWords();
  for (std::size_t i = 0; i < words.size(); ++i)
    if (nocase::Equal(words[i], word)) {
      // An unknown word ends as dsBlank below, not as the previous style.
      Style = TDocumentStyle(i);
      return true;
    }
  // Older names, only as the single word of the statement.
  Style = script.Segments.size() == 1 && nocase::Equal(word, "Records") ? dsForms : dsBlank;
  return true;
}

}  // namespace qy
