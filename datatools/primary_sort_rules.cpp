/*
 * Finds the order in which a data source already delivers its rows, expressed as sort entries on
 * the engine's primary fields. The SQL builder's parse of the dictionary view is tried first; only
 * when it cannot model the query is the ORDER BY text read directly. Either way an order counts
 * only if each of its columns maps to a primary field, because a partial order would misstate the
 * sorting. The last function turns the rows of a sort list into entries of the same form.
 */
#include "datatools/primary_sort_rules.h"

#include <algorithm>

#include "dataengine/engine/host/engine_dictionary.h"
#include "dataengine/sql_builder/sql_builder.h"
#include "datatools/sql_editor_session.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "lib/strings/characters.h"

namespace qy {

namespace {

// Text made up of blanks alone becomes empty, which QueryOrder uses to skip items.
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
    // A doubled apostrophe inside a literal closes the quote and opens it again at once, so the
    // blanking carries on to the real end.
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
  // Cuts at the last dot, so a schema and table in front both go: "s.t.[Name]" becomes "[Name]",
  // then "Name".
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
  // The last ORDER followed by BY wins, so one in an earlier subquery is passed over. A table
  // called ORDERS does not count, as an S follows instead of BY.
  for (std::size_t p = upper.find("ORDER"); p != std::string::npos;
       p = upper.find("ORDER", p + 1)) {
    std::size_t q = p + 5;
    while (q < upper.size() && (upper[q] == ' ' || upper[q] == '\n' || upper[q] == '\t')) ++q;
    if (upper.compare(q, 2, "BY") == 0) at = q + 2;
  }
  std::vector<std::pair<std::string, bool>> order;
  if (at == std::string::npos) return order;
  // Positions found in the blanked copy are used on the original text, which still has its quotes
  // and letter case.
  std::string rest = text.substr(at);
  // The added comma closes the last item. " t.Name DESC, Id" gives ("Name", true) and ("Id",
  // false).
  rest += ",";
  for (std::size_t start = 0, comma; (comma = rest.find(',', start)) != std::string::npos;
       start = comma + 1) {
    std::string item = PsTrim(rest.substr(start, comma - start));
    if (item.empty()) continue;
    bool descending = false;
    // The last word is taken off only when it is ASC or DESC; without either the item counts as
    // ascending.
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

namespace {

// The primary field of a column name, none when no primary field has it.
TGField* PrimaryFieldNamed(const TDataEngine& engine, const std::string& column) {
  // The first match in field order wins, by column name or field name, ignoring case.
  for (int i = 0; i < engine.PrimaryGFieldCount(); ++i) {
    TGField* g = engine.GetPrimaryGFields(i);
    if (LocaleUpperCase(g->ColumnName) == LocaleUpperCase(column) ||
        LocaleUpperCase(g->Name) == LocaleUpperCase(column))
      return g;
  }
  return nullptr;
}

// The order of the source's dictionary view as the SQL builder parses it:
// false when the builder cannot model the query (`entries` then empty).
bool ParsedOrder(const TEngineMetaDataset& source, std::vector<TDataEngine::TSortEntry>& entries,
                 const TDataEngine& engine, bool& known) {
  const auto* dict = dynamic_cast<const TDictEngineDataset*>(&source);
  auto* view = dict ? dynamic_cast<TMetaView*>(&dict->MetaDataset()) : nullptr;
  // Without a dictionary view and its database there is nothing to parse, and the caller turns to
  // the SQL text.
  if (!view || !view->Database) return false;
  TMetaViewQuery query(*view, true);
  std::vector<std::pair<std::string, int>> order;
  if (!FindSqlQueryOrderCriteria(query, order)) return false;
  // The result tells whether the query could be parsed, `known` whether it has an order that can
  // be used. A parsed query without ORDER BY returns true with `known` false.
  known = !order.empty();
  for (const auto& [direction, position] : order) {
    // `position` counts the source's columns from 0; one past the last column makes the order
    // unknown.
    TGField* found = position < source.ColumnCount()
                         ? PrimaryFieldNamed(engine, source.Column(position)->Name())
                         : nullptr;
    if (!found) {
      known = false;
      break;
    }
    entries.push_back({direction, found});
  }
  // Drops the entries gathered before the column that failed, so the caller never gets half an
  // order.
  if (!known) entries.clear();
  return true;
}

}  // namespace

// True means the order is known, not that there is one: source types outside the three named cases
// give true with no entries. On false the entries are empty.
bool FindPrimarySort(TDataEngine& engine, std::vector<TDataEngine::TSortEntry>& entries) {
  entries.clear();
  const TEngineMetaDataset* source = nullptr;
  switch (engine.DataSourceType) {
    case dsView: source = engine.MainMetaDataset(); break;
    case dsSql: source = engine.UpdateTempMetaViewFromDesignSql(false); break;
    case dsReport: return false;
    default: return true;
  }
  if (!source) return false;
  bool known = false;
  // Once the builder has parsed the query its answer is final, even if the order is unknown; the
  // text is not tried as well.
  if (ParsedOrder(*source, entries, engine, known)) return known;
  // A query the builder cannot model still states its order at its end.
  const auto order = QueryOrder(source->SqlLines());
  if (order.empty()) return false;
  for (const auto& [column, descending] : order) {
    TGField* found = PrimaryFieldNamed(engine, column);
    if (!found) {
      entries.clear();
      return false;
    }
    entries.push_back({descending ? "D" : "A", found});
  }
  return true;
}

// Keeps the order of the rows, the first being the main criterion, and skips those with no field
// chosen. The letters "A" and "D" are the ones FindPrimarySort writes.
std::vector<TDataEngine::TSortEntry> CriteriaFromRows(const std::vector<TSortRow>& rows) {
  std::vector<TDataEngine::TSortEntry> criteria;
  for (const TSortRow& row : rows)
    if (row.field) criteria.push_back({row.ascending ? "A" : "D", row.field});
  return criteria;
}

}  // namespace qy
