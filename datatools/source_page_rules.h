// The wizard's data-source page without a window: the tables offered for a
// join below a dataset of the tree, when the page is complete, what it
// refuses, and the two preferences that show its join button and SQL tab.
#pragma once

#include <string>
#include <vector>

#include "dataengine/engine/engine_types.h"

namespace qy {

// A join of the dictionary database, by its two tables.
struct TJoinEnds {
  std::string first;
  std::string second;
};

// A source dataset of the tree as the candidates need it.
struct TTreeDataset {
  std::string table;
  int parent = -1;  // index of the parent dataset; -1 for dataset 0
  bool selected = false;
};

// The tables that may be joined below dataset `index`: the other end of
// every join touching its table, less each table already joined (selected)
// under another parent. None when the dataset is not selected. Tables are
// compared without regard to case; each candidate is given once.
std::vector<std::string> JoinCandidates(const std::vector<TTreeDataset>& datasets, int index,
                                        const std::vector<TJoinEnds>& joins);

// The dictionary join read from `parentTable`: as it is when its first
// table is the parent's, reversed otherwise.
bool JoinReversed(const TJoinEnds& join, const std::string& parentTable);

// A wizard preference ("JoinInWizard", "SqlInWizard"): "0" or "FALSE" is
// false, anything else (missing included) true.
bool WizardPreferenceOn(const std::string& value);

// What the page knows when it is asked whether it is complete.
struct TSourceFacts {
  TDataSourceType type = dsNone;
  bool hasMainObject = false;  // tables and views: the engine has its main object
  int sqlLines = 0;            // lines of the memo or of the engine's design SQL
  std::string sourceReportName;
  bool sourceReportLoaded = false;
  int selectedDatasets = 0;
};

bool SourcePageComplete(const TSourceFacts& facts);
// Raises 13121 (no column) or 13120 (no source report) when the source
// cannot give the report its rows.
void CheckSource(const TSourceFacts& facts);

}  // namespace qy
