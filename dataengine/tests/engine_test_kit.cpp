/*
 * Implements the lookups, formula renaming and host services that the header's classes leave out
 * of line, plus the helpers for comparing results with sqlite3. Datasets and columns are found by
 * name with case ignored, and a miss gives null; the host's system fields are kept in a map and
 * need the exact name. A database is filled in order, datasets first and joins after, because a
 * join looks up both its sides at once. The sqlite3 helper runs a script, splits the output into
 * cells and normalises each one before rows are compared.
 */
#include "dataengine/tests/engine_test_kit.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "lib/messages.h"
#include "lib/periods.h"
#include "platform/nocase.h"

namespace qy::testing {

const TEngineMetaDataset* KitField::Dataset() const { return dataset_; }

KitField* KitDataset::Find(const std::string& name) const {
  for (const auto& c : columns_)
    if (nocase::Equal(c->Name(), name)) return c.get();
  return nullptr;
}

TEngineMetaDataset* KitDatabase::FindDataset(const std::string& name) {
  for (const auto& d : datasets_)
    if (nocase::Equal(d->Name(), name)) return d.get();
  return nullptr;
}

TEngineMetaDataset* KitDatabase::FindTable(const std::string& name) {
  TEngineMetaDataset* d = FindDataset(name);
  // A view is found by FindDataset but gives null here, so "Sales" in the shop database is a
  // dataset and not a table.
  return d && !d->IsView() ? d : nullptr;
}

bool KitDatabase::IsHiddenColumn(const std::string& table, const std::string& column) const {
  // An entry is compared as one "table.column" text with case ignored, so hiding a column takes
  // both parts.
  for (const std::string& h : hidden_)
    if (nocase::Equal(h, table + "." + column)) return true;
  return false;
}

KitJoin& KitDatabase::AddJoin(const std::string& t1, const std::string& t2, TJoinKind kind) {
  // Both datasets must already be in the database: an unknown name is stored as null, and
  // KitJoin::Item calls Find through these pointers. The casts hold because Table() puts only
  // KitDataset objects in the list.
  joins_.push_back(std::make_unique<KitJoin>(static_cast<KitDataset*>(FindDataset(t1)),
                                             static_cast<KitDataset*>(FindDataset(t2)), kind));
  return *joins_.back();
}

std::vector<std::string> KitFormula::Words() const {
  std::vector<std::string> words;
  std::string word;
  // The added space ends a word that runs to the end of the text; without it the last word would
  // never be pushed.
  for (char c : text_ + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

bool KitFormula::RefersTo(const TGField& field) const {
  for (const std::string& w : Words())
    if (nocase::Equal(w, field.Name)) return true;
  return false;
}

// Copies the text character by character and swaps each whole word that names a GField with a
// non-empty NewName. If Amount has the NewName Total, "Amount*2" becomes "Total*2", while
// AmountNet is looked up as a word of its own. Other words, spacing and signs stay as they are.
void KitFormula::UpdateText() {
  std::string out, word;
  const auto flush = [&] {
    if (word.empty()) return;
    const TGField* g = field_.DataEngine.FindGField(word);
    out += g && !g->NewName.empty() ? g->NewName : word;
    word.clear();
  };
  for (char c : text_) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      word += c;
    } else {
      flush();
      out += c;
    }
  }
  // Handles a word that ends the text, since the loop flushes only on a separator.
  flush();
  text_ = out;
}

KitHost::KitHost() {
  for (const char* name :
       {"_Share", "_Growth", "_Rank", "_Count", "_Difference", "_Diff%", "_Chapter", "_Paragraph",
        "_ChapterTitle", "_ParagraphTitle", "_RowTitle"}) {
    // Names with "Title" and the two plain chapter and paragraph names are strings, _Rank and
    // _Count integers, and the rest, such as _Share, floats.
    const TDataType type =
        std::string(name).find("Title") != std::string::npos || std::string(name) == "_Chapter" ||
                std::string(name) == "_Paragraph"
            ? dtString
        : std::string(name) == "_Rank" || std::string(name) == "_Count" ? dtInteger
                                                                        : dtFloat;
    system_[name] = std::make_unique<KitField>(name, type);
  }
  // The key starts with "Period" but the field's own name starts with "_", so PeriodModel must
  // build the same key to find it. The loop stops before prNone, which gets no field.
  for (int p = prDay; p < prNone; ++p)
    system_[std::string("Period") + PeriodicityName(TPeriodicity(p))] =
        std::make_unique<KitField>(std::string("_") + PeriodicityName(TPeriodicity(p)), dtInteger);
}

TEngineDatabase* KitHost::LoadDatabase(const std::string& name, const std::string&) {
  // The database's own name matches in any case, the temporary name only exactly; both lead to the
  // same object.
  if (!nocase::Equal(name, database.Name()) && name != TempDatabaseName())
    RaiseError(Msg::UnknownDatabase, name);
  return &database;
}

const TEngineMetaField* KitHost::SystemMetafield(const std::string& name) {
  const auto it = system_.find(name);
  if (it == system_.end()) RaiseError(Msg::InternalError, name);
  return it->second.get();
}

const TEngineMetaField* KitHost::PeriodModel(TPeriodicity periodicity) {
  return system_.at(std::string("Period") + PeriodicityName(periodicity)).get();
}

void FillShopDatabase(KitDatabase& database) {
  database.Table("Customers")
      .Add("Id", dtInteger)
      .Add("Name", dtString)
      .Add("Country", dtString)
      .Add("City", dtString);
  database.Table("Orders")
      .Add("Id", dtInteger)
      .Add("CustomerId", dtInteger)
      .Add("Amount", dtFloat)
      .Add("Qty", dtInteger)
      .Add("OrderDate", dtDateTime);
  database.AddJoin("Customers", "Orders", jkInner).Item("Id", joEqual, "CustomerId");
  database.Table("Sales", true).Add("Region", dtString).Add("Total", dtFloat);
}

std::string ComparableCell(const std::string& value) {
  char* end = nullptr;
  const double x = std::strtod(value.c_str(), &end);
  // The text counts as a number only if strtod read it to the end: "1e3" becomes "1000.0000" and
  // "12abc" stays. Empty text needs its own test because there the end pointer also rests on the
  // terminator.
  if (value.empty() || *end) return value;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", x);
  return buf;
}

std::vector<std::string> SqliteRows(const std::filesystem::path& script, bool keepEmptyLast) {
  // Error output is merged in, so a failing statement shows up as rows in the comparison.
  FILE* p = ::popen(("sqlite3 :memory: < " + script.string() + " 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  std::vector<std::string> rows;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::string row, cell;
    // getline gives no cell after a final "|": "a|" reads as the one cell "a". With a "|" added it
    // reads as "a" and an empty cell, and the row comes back as "a|".
    std::istringstream cells(keepEmptyLast ? line + "|" : line);
    for (int i = 0; std::getline(cells, cell, '|'); ++i)
      row += (i ? "|" : "") + ComparableCell(cell);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace qy::testing
