// The configuration forms' shared rules: the dialog's modes and answers
// through a session of choices, the checks of a new database, and the value
// mappings of the login and capability controls.
#include "connectors/ui/config_catalogue.h"

#include <gtest/gtest.h>

#include "lib/messages.h"

namespace qy {
namespace {

// Gives the number of the ECorvalenError that f raises, or 0 when f returns normally, so a table
// of cases can hold 0 for success. An exception of another type passes through and fails the test.
int Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// The match ignores case: "ventes" locks the dialog on "Ventes", while an unknown or empty name
// leaves it open. Locked or not, the mode stays Empty until a database is shown. The names come
// back sorted without regard to case, so "achats" precedes "Stock", which a plain byte comparison
// would reverse.
TEST(ConfigCatalogueTest, OpenedOnACataloguedNameTheDialogIsLocked) {
  struct Case {
    std::string given;
    bool locked;
  } cases[] = {{"Ventes", true}, {"ventes", true}, {"Inconnue", false}, {"", false}};
  for (const Case& c : cases) {
    TConfigCatalogue k;
    k.Open({"Stock", "Ventes", "achats"}, c.given);
    EXPECT_EQ(k.Locked(), c.locked) << c.given;
    EXPECT_EQ(k.Mode(), TFormMode::Empty);
    EXPECT_EQ(k.Names(), (TLines{"achats", "Stock", "Ventes"}));
  }
}

// One catalogue goes through the whole session, and each step starts from the state the previous
// one left, so the steps cannot be reordered.
TEST(ConfigCatalogueTest, ASessionSavesRenamesAndRemoves) {
  TConfigCatalogue k;
  k.Open({"Stock", "Ventes"}, "");
  k.MarkChanged();  // nothing shown: nothing to save
  EXPECT_FALSE(k.HasPendingChanges());

  k.Shown("Ventes");
  EXPECT_FALSE(k.HasPendingChanges());
  k.MarkChanged();
  EXPECT_TRUE(k.HasPendingChanges());
  k.NoteSaved();
  EXPECT_FALSE(k.HasPendingChanges());
  EXPECT_TRUE(k.CloseOnly());
  EXPECT_EQ(k.Saved(), TLines{"Ventes"});

  // A rename takes the name out of the answer until the new one is saved.
  k.StartRename();
  EXPECT_EQ(k.Mode(), TFormMode::Create);
  EXPECT_TRUE(k.Saved().empty());
  // "stock" clashes with "Stock" because case is ignored. The name being renamed is left out of
  // that comparison, so a rename that changes only the case passes.
  EXPECT_EQ(Failure([&] { k.CheckNew({"stock", "/d", false, ""}); }), Msg::NameAlreadyExists);
  EXPECT_EQ(Failure([&] { k.CheckNew({"VENTES", "/d", false, ""}); }), 0);  // its own name
  // Validating puts the new name in place of "Ventes" in the list and leaves a change pending; it
  // joins the saved names only at NoteSaved.
  k.Validated("Ventes2024");
  EXPECT_EQ(k.Names(), (TLines{"Stock", "Ventes2024"}));
  EXPECT_TRUE(k.HasPendingChanges());
  k.NoteSaved();
  EXPECT_EQ(k.Saved(), TLines{"Ventes2024"});

  // Removal acts on the current database, here "Ventes2024", and takes it out of both the list and
  // the saved names.
  k.Removed();
  EXPECT_EQ(k.Mode(), TFormMode::Empty);
  EXPECT_EQ(k.Names(), TLines{"Stock"});
  EXPECT_TRUE(k.Saved().empty());

  // A database just validated that fails to load leaves the lists again.
  k.StartCreate();
  k.Validated("Neuve");
  k.ValidationFailed("Neuve");
  EXPECT_EQ(k.Names(), TLines{"Stock"});
}

// Each refused row has a single fault, so the table does not fix which message wins when several
// apply. The provider is asked for only when the flag is true: "x.udl" fails without one, and the
// same flag passes with "SQLOLEDB". Spaces and accented letters are accepted in a name.
TEST(ConfigCatalogueTest, ANewDatabaseIsChecked) {
  TConfigCatalogue k;
  k.Open({"Stock"}, "");
  k.StartCreate();
  struct Case {
    TNewDatabase db;
    int message;
  } cases[] = {
      {{"", "/data", false, ""}, Msg::GiveDatabaseName},
      {{"STOCK", "/data", false, ""}, Msg::NameAlreadyExists},
      {{"Ventes", "", false, ""}, Msg::GiveDatabaseLocation},
      {{"Ventes", "x.udl", true, ""}, Msg::GiveOleDbProvider},
      {{"../x", "/data", false, ""}, Msg::ForbiddenCharacter},
      {{"a/b", "/data", false, ""}, Msg::ForbiddenCharacter},
      {{"a\\b", "/data", false, ""}, Msg::ForbiddenCharacter},
      {{"Ventes", "/data", true, "SQLOLEDB"}, 0},
      {{"Clés été", "/data", false, ""}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Failure([&] { k.CheckNew(c.db); }), c.message) << c.db.Name;
}

// A single dot inside a name is fine, but two in a row are refused even in the middle, as in
// "a..b". The last case gives its length explicitly, since a string built from the bare literal
// would stop before the NUL and test only "n".
TEST(ConfigCatalogueTest, PlainNamesRefuseWhatLeavesTheirFolder) {
  const std::pair<std::string, bool> cases[] = {
      {"ventes", true}, {"ventes.2024", true}, {"..", false},     {"a..b", false},
      {"a/b", false},   {"a\\b", false},       {"tab\tx", false}, {std::string("n\0", 2), false},
  };
  for (const auto& [name, ok] : cases)
    EXPECT_EQ(Failure([&] { CheckPlainName(name); }), ok ? 0 : Msg::ForbiddenCharacter) << name;
}

// Both slash styles are understood whatever the platform, and a trailing one is dropped first, so
// "/data/sales/" proposes "sales". The name is cut at its first dot: "Sales.tar.gz" gives "Sales",
// not "Sales.tar".
TEST(ConfigCatalogueTest, ALocationProposesItsFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/Sales.udl", "Sales"},  {"C:\\data\\Sales.udl", "Sales"}, {"/data/sales/", "sales"},
      {"D:\\dbf\\sales\\", "sales"}, {"Sales.tar.gz", "Sales"},        {"", ""},
  };
  for (const auto& [location, name] : cases) EXPECT_EQ(ProposedDatabaseName(location), name);
}

// The stored user alone carries the login mode: empty for manual, "!" for none, other text for
// automatic. The user typed is therefore dropped in the first two modes.
TEST(ConfigCatalogueTest, LoginsAndCapabilitiesMapToTheirStoredValues) {
  EXPECT_EQ(LoginModeOf(""), TLoginMode::Manual);
  EXPECT_EQ(LoginModeOf("!"), TLoginMode::None);
  EXPECT_EQ(LoginModeOf("lumi"), TLoginMode::Automatic);
  EXPECT_EQ(LoginUserFor(TLoginMode::None, "lumi"), "!");
  EXPECT_EQ(LoginUserFor(TLoginMode::Manual, "lumi"), "");
  EXPECT_EQ(LoginUserFor(TLoginMode::Automatic, "lumi"), "lumi");
  EXPECT_EQ(Failure([] { LoginUserFor(TLoginMode::Automatic, "a,b"); }), Msg::ForbiddenCharacter);

  // Each entry is a stored value, the number of choices on offer and the expected index. "[" is
  // index 2 of three choices but falls back to 0 when only two exist, as do empty and unknown
  // values.
  const std::tuple<std::string, int, int> delimiters[] = {
      {"\"", 3, 0}, {"'", 3, 1}, {"[", 3, 2}, {"[", 2, 0}, {"", 3, 0}, {"`", 3, 0}, {"''", 3, 0}};
  for (const auto& [value, items, index] : delimiters)
    EXPECT_EQ(DelimiterIndex(value, items), index) << value << " of " << items;
  EXPECT_EQ(DelimiterAt(2), "[");
  const std::pair<std::string, int> separators[] = {
      {"", 0}, {"/", 0}, {"-", 1}, {".", 2}, {"x", 0}};
  for (const auto& [value, index] : separators) EXPECT_EQ(DateSeparatorIndex(value), index);
  EXPECT_EQ(DateSeparatorAt(1), "-");
  EXPECT_EQ(MaxConnectionsValue(0), "");
  EXPECT_EQ(MaxConnectionsValue(8), "8");
}

}  // namespace
}  // namespace qy
