/*
 * Answers the data-source page's questions from plain values passed in, keeping no state.
 * JoinCandidates walks the dictionary joins against the dataset tree, and table names are compared
 * in upper case throughout. SourcePageComplete only reports whether enough is filled in, while
 * CheckSource raises an error when the selected datasets do not suit the source type.
 */
#include "datatools/source_page_rules.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

bool SameTable(const std::string& a, const std::string& b) {
  return LocaleUpperCase(a) == LocaleUpperCase(b);
}

}  // namespace

std::vector<std::string> JoinCandidates(const std::vector<TTreeDataset>& datasets, int index,
                                        const std::vector<TJoinEnds>& joins) {
  std::vector<std::string> candidates;
  const TTreeDataset& d = datasets.at(std::size_t(index));
  if (!d.selected) return candidates;
  // A table already selected under this same dataset stays on offer. A join of a table to itself
  // is dropped, because the dataset itself is selected and hangs under another parent.
  const auto joinedElsewhere = [&](const std::string& table) {
    return std::any_of(datasets.begin(), datasets.end(), [&](const TTreeDataset& other) {
      return other.selected && other.parent != index && SameTable(other.table, table);
    });
  };
  const auto offered = [&](const std::string& table) {
    return std::any_of(candidates.begin(), candidates.end(),
                       [&](const std::string& c) { return SameTable(c, table); });
  };
  for (const TJoinEnds& join : joins) {
    std::string other;
    if (SameTable(join.first, d.table)) other = join.second;
    else if (SameTable(join.second, d.table)) other = join.first;
    else continue;
    if (!joinedElsewhere(other) && !offered(other)) candidates.push_back(other);
  }
  return candidates;
}

bool JoinReversed(const TJoinEnds& join, const std::string& parentTable) {
  // Only the first table is compared, so a join that does not touch the parent also counts as
  // reversed; pass one that does.
  return !SameTable(join.first, parentTable);
}

bool WizardPreferenceOn(const std::string& value) {
  const std::string v = LocaleUpperCase(value);
  return v != "0" && v != "FALSE";
}

bool SourcePageComplete(const TSourceFacts& facts) {
  switch (facts.type) {
    case dsTables:
    case dsView: return facts.hasMainObject;
    case dsSql: return facts.sqlLines > 0;
    case dsReport: return !facts.sourceReportName.empty();
    case dsAssembly: return true;
    case dsExternal:
    case dsNone: return false;
  }
  return false;
}

void CheckSource(const TSourceFacts& facts) {
  switch (facts.type) {
    case dsTables:
      if (facts.selectedDatasets == 0) RaiseError(Msg::NoColumnInDataList);
      break;
    case dsReport:
      if (!facts.sourceReportLoaded) RaiseError(Msg::SourceReportUndefined);
      // A loaded report then needs exactly one selected dataset, as a view or SQL does; tables
      // need at least one.
      [[fallthrough]];
    case dsView:
    case dsSql:
      if (facts.selectedDatasets != 1) RaiseError(Msg::NoColumnInDataList);
      break;
    default: break;
  }
}

}  // namespace qy
