/*
 * Splits a search filter into keywords and tests whether a dataset row holds them all as
 * substrings of its string and memo fields. RowHoldsKeywords gathers the row's texts and leaves
 * the matching to TextsHoldKeywords. Keywords and texts must both be uppercased, since the search
 * itself is case-sensitive.
 */
#include "dataengine/engine/memory/keyword_filter.h"

#include "env/db_fields.h"
#include "env/real_dataset.h"
#include "lib/strings/text_routines.h"

namespace qy {

std::vector<std::string> SplitKeywords(const std::string& filter) {
  enum { kBetween, kWord, kPhrase } state = kBetween;
  std::vector<std::string> keywords;
  std::string current;
  const auto finish = [&] {
    if (!current.empty()) keywords.push_back(QyUppercase(current));
    current.clear();
  };
  for (const char c : filter) {
    if (state == kPhrase) {
      if (c == '"') {
        finish();
        state = kBetween;
      } else {
        current += c;
      }
    } else if (c == '"') {
      // A quote also ends a running word, so ab"c d" gives AB and C D.
      finish();
      state = kPhrase;
    } else if (c == ' ' || c == '\t') {
      finish();
      state = kBetween;
    } else if (state == kBetween && c == '+') {
      // a plus sign before a word only says the word is required
    } else {
      // A plus inside a word is kept: +a+b gives A+B.
      current += c;
      state = kWord;
    }
  }
  // Stores the last word, or a phrase whose closing quote is missing.
  finish();
  return keywords;
}

bool TextsHoldKeywords(const std::vector<std::string>& keywords,
                       const std::vector<std::string>& upperTexts) {
  for (const std::string& keyword : keywords) {
    bool found = false;
    for (const std::string& text : upperTexts)
      if (text.find(keyword) != std::string::npos) {
        found = true;
        break;
      }
    // Different keywords may match in different texts, but one without a match rejects the row.
    if (!found) return false;
  }
  return true;
}

bool RowHoldsKeywords(TRealDataset& dataset, const std::vector<std::string>& keywords) {
  if (keywords.empty()) return true;
  std::vector<std::string> texts;
  for (int i = 0; i < dataset.GetFieldCount(); ++i) {
    TDbField& f = dataset.GetFields(i);
    if (f.DataType != dtString && f.DataType != dtMemo) continue;
    if (f.DataType == dtMemo) f.ReadValue();
    if (!f.IsNull()) texts.push_back(QyUppercase(f.GetAsLongString()));
  }
  return TextsHoldKeywords(keywords, texts);
}

}  // namespace qy
