/*
 * Feeds one text to a fresh engine as a DATA section and aborts when the engine ends up
 * inconsistent. The lists are checked after loading and again after the SQL statement is built,
 * whether or not the text was accepted. An accepted text is then taken through a round trip: the
 * section saved from the first engine is loaded into a second one, whose own saved section must
 * match line by line.
 */
#include "dataengine/tests/fuzz/data_section_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dataengine/tests/engine_test_kit.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "platform/text.h"

namespace qy::testing {

namespace {

// Calls abort instead of assert, so the checks also act in builds with NDEBUG, and the fuzzer sees
// a failure as a crash.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken engine: %s\n", what);
  std::abort();
}

void CheckLists(const TDataEngine& e) {
  for (const TGField* g : e.FinalGFields) Require(g && g->Selected, "final GField not selected");
  for (const TGField* g : e.PrimaryGFields)
    Require(g && g->PrimarySelected && g->Origin == orData, "primary GField");
  for (const TGField* g : e.SortGFields) Require(g != nullptr, "empty sort entry");
  for (const TGField* g : e.PrimarySortGFields) Require(g != nullptr, "empty primary sort entry");
  Require(e.SortCount() <= 255, "sort list too long");
  for (int i = 0; i < kKeyCapacity; ++i) {
    Require(e.Key(i).Index == i, "key index");
    // Used keys must fill the front without gaps: with a KeyCount of 2, keys 0 and 1 need a
    // primary GField and the others must have none.
    Require((i < e.KeyCount) == (e.Key(i).PrimaryGField != nullptr), "used keys not leading");
  }
  for (const TGField* g : e.FinalGFields)
    Require(std::count(e.FinalGFields.begin(), e.FinalGFields.end(), g) == 1,
            "GField twice in the final list");
}

// Scripts below version 4 carry no "SourceType" line: the type is read back
// from the datasets and the SQL lines. Without either, a type given by such a
// line (which those versions never write) is lost on saving.
bool SourceTypeSurvivesSaving(const TDataEngine& e, const std::string& version) {
  // The versions are compared as text, which works for the ones used here: "3.5" sorts before "4",
  // while "4.0" and "4.1" sort after it.
  return version >= "4" || e.SelectedGDatasetCount() > 0 || !e.SqlLines.empty();
}

std::vector<std::string> Save(const TDataEngine& e) {
  TMemScript script(smCreate);
  e.SaveToScript(script);
  return script.Lines;
}

bool Load(TDataEngine& e, const std::vector<std::string>& lines, const std::string& version,
          bool recordErrors) {
  TMemScript script(smRead);
  script.Version = version;
  TScriptErrorList errors;
  if (recordErrors) script.ErrorList = &errors;
  script.Lines = lines;
  script.SetStart(1);
  try {
    // Only the engine's own error type counts as a refusal; any other exception leaves this
    // function and ends the run.
    e.LoadFromScript(script);
  } catch (const ECorvalenError&) {
    return false;
  }
  // With a list attached, errors may be collected instead of thrown, so returning normally is not
  // enough. Without one the list stays empty and only a throw means refusal.
  return errors.empty();
}

}  // namespace

bool LoadDataSectionAndCheck(const std::string& text) {
  // The first byte picks the script version and whether errors are recorded.
  const unsigned char pick = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  static constexpr const char* kVersions[] = {"4.1", "4.0", "3.5"};
  // A first byte of 10 gives 10 % 3 = 1, so version "4.0", and has bit 8 set, so errors are
  // recorded. Empty text gives "4.1" without recording.
  const std::string version = kVersions[pick % 3];
  const bool recordErrors = (pick & 8) != 0;
  std::vector<std::string> lines = {"DATA"};
  for (const std::string& line : SplitLines(text.empty() ? text : text.substr(1)))
    lines.push_back(line);

  KitHost host;
  FillShopDatabase(host.database);
  host.version = version;
  host.sqlView = host.database.FindDataset("Sales");
  // A small report on Customers with Name selected, registered as "J" so that a text naming it has
  // something to join. It is declared before the engines under test and so outlives them.
  TDataEngine joined(host);
  joined.Database = &host.database;
  joined.SetDataSourceType(dsTables);
  TGDataset* customers = joined.AddGDataset(host.database.FindDataset("Customers"), nullptr);
  customers->Select();
  customers->FindGField("Name")->Select();
  host.joined["J"] = &joined;

  bool loaded = false;
  {
    TDataEngine engine(host);
    loaded = Load(engine, lines, version, recordErrors);
    CheckLists(engine);
    // Saved before the statement is built, so the text reflects the load alone. This runs for
    // refused texts too: a partly loaded engine must still be able to write itself.
    const std::vector<std::string> saved = Save(engine);
    try {
      std::string sql;
      engine.MakeSqlQuery(sql);
    } catch (const ECorvalenError&) {
    }
    CheckLists(engine);
    if (loaded && !saved.empty() && SourceTypeSurvivesSaving(engine, version)) {
      TDataEngine again(host);
      // Errors are recorded here whatever the first byte chose, and a single one in the list makes
      // Load return false.
      Require(Load(again, saved, version, true), "the saved section does not load");
      Require(Save(again) == saved, "the saved section reads back differently");
    }
  }
  return loaded;
}

}  // namespace qy::testing
