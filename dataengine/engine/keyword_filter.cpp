// The keyword filter: only the records whose texts hold every keyword stay.
#include <algorithm>

#include "dataengine/engine/computation_passes.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/pass_support.h"
#include "env/db_fields.h"
#include "lib/strings/text_routines.h"

namespace qy {

namespace {

enum class TKeywordScan { Between, InWord, InPhrase };

void AddKeyword(std::vector<std::string>& keywords, std::string& text) {
  if (!text.empty()) keywords.push_back(QyUppercase(text));
  text.clear();
}

// Every keyword occurs in at least one of the texts.
bool HoldsEveryKeyword(const std::vector<std::string>& keywords, const std::vector<std::string>& upperTexts) {
  return std::all_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
    return std::any_of(upperTexts.begin(), upperTexts.end(),
                       [&](const std::string& t) { return t.find(k) != std::string::npos; });
  });
}

bool IsTextType(TDataType type) { return type == dtString || type == dtMemo; }

}  // namespace

// An empty phrase ("") holds no keyword.
std::vector<std::string> SplitKeywords(const std::string& filter) {
  std::vector<std::string> keywords;
  std::string text;
  TKeywordScan state = TKeywordScan::Between;
  for (const char c : filter) {
    switch (state) {
      case TKeywordScan::Between:
        if (c == '"') state = TKeywordScan::InPhrase;
        else if (c != ' ' && c != '+') {
          text = c;
          state = TKeywordScan::InWord;
        }
        break;
      case TKeywordScan::InWord:
        if (c == ' ' || c == '"') {
          AddKeyword(keywords, text);
          state = c == '"' ? TKeywordScan::InPhrase : TKeywordScan::Between;
        } else {
          text += c;
        }
        break;
      case TKeywordScan::InPhrase:
        if (c == '"') {
          AddKeyword(keywords, text);
          state = TKeywordScan::Between;
        } else {
          text += c;
        }
        break;
    }
  }
  AddKeyword(keywords, text);
  return keywords;
}

// A filter holding no keyword (only blanks and "+") keeps every record. A
// report grouped in memory is filtered again at its grouped loading, which
// reads the primary rows (ComputeAnalysis).
void TComputationPasses::ComputeKeywordFilter() {
  const std::vector<std::string> keywords = SplitKeywords(engine_.KeywordFilter);
  if (keywords.empty()) return;
  CheckIndirectMode();
  TMemoryTable& table = Table();
  // The records to delete are found first, so that a stop leaves the table
  // whole; they then go in one sweep.
  std::vector<bool> doomed(std::size_t(table.RecordCount()));
  std::vector<std::string> texts;
  for (std::int64_t p = 0; p < table.RecordCount(); ++p) {
    Tick(p);
    const TDataRecord& r = *table.GetRecords(p);
    texts.clear();
    for (int f = 0; f < r.Count(); ++f)
      if (IsTextType(r.Defs().GetFieldType(f)) && r.HasValue(f)) texts.push_back(QyUppercase(r.GetValueAsLongString(f)));
    doomed[std::size_t(p)] = !HoldsEveryKeyword(keywords, texts);
  }
  table.DeleteRecordsWhere([&](const TDataRecord& r) { return doomed[std::size_t(r.RecNo)]; });
}

// The keyword test on the primary dataset's current row.
std::function<bool()> PrimaryKeywordTest(TDataEngine& engine, TRealDataset& primary) {
  std::vector<std::string> keywords = SplitKeywords(engine.KeywordFilter);
  if (keywords.empty()) return {};
  return [&primary, keywords = std::move(keywords)]() {
    std::vector<std::string> texts;
    for (int f = 0; f < primary.GetFieldCount(); ++f) {
      TDbField& field = primary.GetFields(f);
      if (!IsTextType(field.DataType) || field.IsNull()) continue;
      if (field.DataType == dtMemo) field.ReadValue();
      texts.push_back(QyUppercase(field.DataType == dtMemo ? field.GetAsLongString() : field.GetAsString()));
    }
    return HoldsEveryKeyword(keywords, texts);
  };
}

}  // namespace qy
