// Parses one text under two capability lists and checks the model's
// invariants; shared by the fuzz target and the corpus replay test.
#pragma once

#include <cstdlib>
#include <string>

#include "dataengine/tests/catalog_parser.h"
#include "lib/messages.h"

namespace qy::testing {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Join counts, join sides and select entries agree with each other.
inline void CheckModel(const TSqlParser& p) {
  for (const auto& table : p.Tables) {
    for (const auto& field : table->Fields) {
      int uses = 0;
      for (const auto& join : p.Joins)
        for (const auto& item : join->Items)
          uses += (item->LeftField == field.get()) + (item->RightField == field.get());
      Check(uses == field->JoinCount);
    }
    if (table->LinkJoin)
      Check(table->LinkJoin->Left == table.get() || table->LinkJoin->Right == table.get());
  }
  for (const auto& join : p.Joins) {
    Check(join->Left != join->Right && join->Left->TableIndex() >= 0 &&
          join->Right->TableIndex() >= 0);
    for (const auto& item : join->Items)
      Check(item->LeftField->Table == join->Left && item->RightField->Table == join->Right);
  }
  for (const auto& entry : p.SelectFields)
    Check(entry.Field->Selected && entry.Text == entry.Field->Alias);
  for (const auto& filter : p.Filters)
    for (const auto& r : filter->Restrictions) Check(r->Field != nullptr);
}

// True when the text parsed under at least one of the lists.
inline bool ParseAndCheck(const std::string& text) {
  static const TCapabilityList kLists[] = {
      DefaultCapabilities(),
      {"ConstDelimiter='", "NameDelimiter=[", "JetDateDelimiter=1", "SupportsInnerJoin=0",
       "OldNames=1", "SupportsFormulae=0", "DropTableOwner=1", "FileExtension=.CSV"},
  };
  bool parsed = false;
  for (const auto& caps : kLists) {
    TCatalogParser parser(DemoCatalog());
    parser.SetCapabilities(caps);
    try {
      parser.ParseText(text);
      CheckModel(parser);
      parsed = parsed || parser.Parsed;
      (void)WriteSql(parser);
    } catch (const ECorvalenError&) {
      Check(!parser.Parsed);
      Check(parser.ErrorSegment < parser.SegmentCount());
    }
  }
  return parsed;
}

}  // namespace qy::testing
