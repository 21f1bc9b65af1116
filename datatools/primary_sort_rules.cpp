#include "datatools/primary_sort_rules.h"

#include <algorithm>

#include "lib/strings/characters.h"

namespace qy {

namespace {

std::string PsTrim(std::string s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && blank(s[start])) ++start;
  return s.substr(start);
}

// The text with every quoted part blanked, so that keywords are found
// outside quotes only (the same length as the text).
std::string Unquoted(const std::string& text) {
  std::string out = text;
  char quote = 0;
  for (char& c : out) {
    if (quote) {
      if (c == quote) quote = 0;
      c = ' ';
    } else if (c == '\'') {
      quote = c;
      c = ' ';
    }
  }
  return out;
}

// "t.[Name]" or "\"Name\"" as the bare column name.
std::string BareColumn(std::string name) {
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
    name = name.substr(dot + 1);
  std::erase_if(name, [](char c) { return c == '"' || c == '[' || c == ']' || c == '`'; });
  return name;
}

}  // namespace

std::vector<std::pair<std::string, bool>> QueryOrder(const std::vector<std::string>& sqlLines) {
  std::string text;
  for (const std::string& line : sqlLines) text += line + "\n";
  const std::string upper = LocaleUpperCase(Unquoted(text));
  std::size_t at = std::string::npos;
  for (std::size_t p = upper.find("ORDER"); p != std::string::npos;
       p = upper.find("ORDER", p + 1)) {
    std::size_t q = p + 5;
    while (q < upper.size() && (upper[q] == ' ' || upper[q] == '\n' || upper[q] == '\t')) ++q;
    if (upper.compare(q, 2, "BY") == 0) at = q + 2;
  }
  std::vector<std::pair<std::string, bool>> order;
  if (at == std::string::npos) return order;
  std::string rest = text.substr(at);
  rest += ",";
  for (std::size_t start = 0, comma; (comma = rest.find(',', start)) != std::string::npos;
       start = comma + 1) {
    std::string item = PsTrim(rest.substr(start, comma - start));
    if (item.empty()) continue;
    bool descending = false;
    const std::size_t space = item.find_last_of(" \t\n");
    if (space != std::string::npos) {
      const std::string word = LocaleUpperCase(item.substr(space + 1));
      if (word == "DESC" || word == "ASC") {
        descending = word == "DESC";
        item = PsTrim(item.substr(0, space));
      }
    }
    order.emplace_back(BareColumn(item), descending);
  }
  return order;
}

bool FindPrimarySort(const TDataEngine& engine, std::vector<TDataEngine::TSortEntry>& entries) {
  entries.clear();
  std::vector<std::string> lines;
  switch (engine.DataSourceType) {
    case dsView:
      if (const TEngineMetaDataset* view = engine.MainMetaDataset()) lines = view->SqlLines();
      break;
    case dsSql: lines = engine.SqlLines; break;
    case dsReport: return false;
    default: return true;
  }
  const auto order = QueryOrder(lines);
  if (order.empty()) return false;
  for (const auto& [column, descending] : order) {
    TGField* found = nullptr;
    for (int i = 0; i < engine.PrimaryGFieldCount() && !found; ++i) {
      TGField* g = engine.GetPrimaryGFields(i);
      if (LocaleUpperCase(g->ColumnName) == LocaleUpperCase(column) ||
          LocaleUpperCase(g->Name) == LocaleUpperCase(column))
        found = g;
    }
    if (!found) {
      entries.clear();
      return false;
    }
    entries.push_back({descending ? "D" : "A", found});
  }
  return true;
}

std::vector<TDataEngine::TSortEntry> CriteriaFromRows(const std::vector<TSortRow>& rows) {
  std::vector<TDataEngine::TSortEntry> criteria;
  for (const TSortRow& row : rows)
    if (row.field) criteria.push_back({row.ascending ? "A" : "D", row.field});
  return criteria;
}

}  // namespace qy
