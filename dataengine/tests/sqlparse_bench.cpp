// Parsing speed: a 50-table statement with 200 conditions (49 joins in
// WHERE, 151 restrictions), and the same tables linked by JOIN clauses.
#include <benchmark/benchmark.h>

#include <string>

#include "dataengine/tests/catalog_parser.h"

namespace {

using qy::testing::TCatalogParser;
using qy::testing::TCatalogTable;

constexpr int kTables = 50;
constexpr int kConditions = 200;

// Field names end in the table number modulo 7, so tables 0, 7 and 14 share theirs, and a column
// is told apart by its table alias.
std::vector<TCatalogTable> WideCatalog() {
  std::vector<TCatalogTable> catalog;
  for (int t = 0; t < kTables; ++t) {
    TCatalogTable table{"TABLE_" + std::to_string(t), {}};
    for (const char* name : {"ID", "PARENT", "AMOUNT", "LABEL", "CREATED", "QTY"})
      table.Fields.push_back({std::string(name) + "_" + std::to_string(t % 7), qy::dtInteger});
    // Indexes 3 and 2 are LABEL and AMOUNT in the name list above; reordering that list moves the
    // types to other fields.
    table.Fields[3].second = qy::dtString;
    table.Fields[2].second = qy::dtFloat;
    catalog.push_back(std::move(table));
  }
  return catalog;
}

// Must use the same modulo as WideCatalog: Column(8, "ID") is t8.ID_1.
std::string Column(int t, const char* name) {
  std::string column = "t";
  column.append(std::to_string(t))
      .append(".")
      .append(name)
      .append("_")
      .append(std::to_string(t % 7));
  return column;
}

// The 50 tables are a multiple of the five kinds, so a table gets the same kind each time round: i
// = 7 and i = 57 both give t7.QTY_0 BETWEEN, with upper bounds 7 and 57.
std::string Restriction(int i) {
  const int t = i % kTables;
  switch (i % 5) {
    case 0: return Column(t, "AMOUNT") + " > " + std::to_string(i) + ".5";
    case 1: return Column(t, "LABEL") + " LIKE 'A" + std::to_string(i) + "%'";
    case 2: return Column(t, "QTY") + " BETWEEN 1 AND " + std::to_string(i);
    case 3: return Column(t, "CREATED") + " IN (1, 2, 3, " + std::to_string(i) + ")";
    default: return Column(t, "PARENT") + " IS NOT NULL";
  }
}

std::string SelectList() {
  std::string sql = "SELECT ";
  for (int t = 0; t < kTables; ++t)
    sql.append(t ? ", " : "").append(Column(t, "ID")).append(", ").append(Column(t, "AMOUNT"));
  return sql;
}

std::string WhereJoinsStatement() {
  std::string sql = SelectList() + " FROM ";
  for (int t = 0; t < kTables; ++t)
    sql.append(t ? ", TABLE_" : "TABLE_")
        .append(std::to_string(t))
        .append(" t")
        .append(std::to_string(t));
  sql += " WHERE ";
  // Chains each table to the one before, first t1.PARENT_1 = t0.ID_0. Every join ends in AND,
  // which the bracket added next completes.
  for (int t = 1; t < kTables; ++t)
    sql.append(Column(t, "PARENT")).append(" = ").append(Column(t - 1, "ID")).append(" AND ");
  // The restrictions make OR-ed groups of ten, AND-ed with the joins.
  sql += "(";
  // An OR stands before i = 10, 20 and so on to 150, which makes 15 groups of ten and a last one
  // of a single restriction. The outer brackets keep these ORs from splitting off the joins, as
  // AND binds tighter.
  for (int i = 0; i < kConditions - (kTables - 1); ++i)
    sql.append(i ? (i % 10 == 0 ? " OR " : " AND ") : "").append(Restriction(i));
  return sql + ")";
}

std::string JoinClausesStatement() {
  std::string sql = SelectList() + " FROM TABLE_0 t0";
  // Odd tables are joined by LEFT OUTER JOIN and even ones by JOIN, so both kinds alternate along
  // the chain.
  for (int t = 1; t < kTables; ++t)
    sql.append(t % 2 ? " LEFT OUTER JOIN" : " JOIN")
        .append(" TABLE_")
        .append(std::to_string(t))
        .append(" t")
        .append(std::to_string(t))
        .append(" ON ")
        .append(Column(t, "PARENT"))
        .append(" = ")
        .append(Column(t - 1, "ID"));
  sql += " WHERE ";
  for (int i = 0; i < kConditions - (kTables - 1); ++i)
    sql.append(i ? " AND " : "").append(Restriction(i));
  sql += " ORDER BY " + Column(0, "ID") + " DESC";
  return sql;
}

// Catalog, capabilities and statement are ready before the timed loop, which measures ParseText
// alone on one reused parser.
void Parse(benchmark::State& state, const std::string& sql) {
  TCatalogParser parser(WideCatalog());
  qy::TCapabilityList caps = qy::testing::DefaultCapabilities();
  caps.insert(caps.begin(), "ConstDelimiter='");
  parser.SetCapabilities(caps);
  for (auto _ : state) {
    parser.ParseText(sql);
    benchmark::DoNotOptimize(parser.Parsed);
  }
  // Looks at the outcome of the last pass; each pass parses the same text.
  if (!parser.Parsed) state.SkipWithError("statement refused");
  // Bytes handled are passes times statement length, from which the library reports a throughput.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(sql.size()));
}

void BM_ParseWhereJoins(benchmark::State& state) { Parse(state, WhereJoinsStatement()); }
void BM_ParseJoinClauses(benchmark::State& state) { Parse(state, JoinClausesStatement()); }

BENCHMARK(BM_ParseWhereJoins)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseJoinClauses)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
