// The keyword filter of a report: the words the user typed, every one of
// which a record must hold in one of its texts to stay.
#pragma once

#include <string>
#include <vector>

namespace qy {

class TRealDataset;

// The keywords of `filter`, in upper case: blanks separate words, a phrase in
// double quotes is one keyword, a "+" between words is skipped. A filter of
// blanks and "+" alone holds none.
std::vector<std::string> SplitKeywords(const std::string& filter);

// Whether every keyword occurs in one of `upperTexts` (upper case). Without
// keywords every record stays.
bool TextsHoldKeywords(const std::vector<std::string>& keywords,
                       const std::vector<std::string>& upperTexts);

// Whether the current row of `dataset` holds every keyword in its string and
// memo fields; the other fields are not searched.
bool RowHoldsKeywords(TRealDataset& dataset, const std::vector<std::string>& keywords);

}  // namespace qy
