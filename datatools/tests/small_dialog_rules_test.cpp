// The protection, new array and new model dialogs' rules without a window.
#include "datatools/small_dialog_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/messages.h"
#include "lib/strings/libraries.h"
#include "lib/tests/test_support.h"

namespace qy {
namespace {

// Zero stands for success here, so a case table can write 0 in its message column for an accepted
// input.
int Failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// The entries are the design password, its confirmation, the run password and its confirmation.
// The two rules are not opposites: OK can be off with no mismatch to report, as when a
// confirmation is still empty or a run confirmation has no run password before it.
TEST(ProtectRulesTest, OkNeedsAConfirmedDesignPasswordAndAConfirmedRunPassword) {
  const struct {
    TProtectEntries e;
    bool ok;
    // -1 for nothing to report, 0 for the design pair, 1 for the run pair.
    int mismatch;
  } cases[] = {
      {{"", "", "RUN", "RUN"}, false, -1},       // a run password alone
      {{"Secret", "SECRET", "", ""}, true, -1},  // case does not count
      {{"SECRET", "SECRE", "", ""}, false, 0},
      {{"SECRET", "", "", ""}, false, -1},          // not yet confirmed
      {{"SECRET", "SECRET", "RUN", ""}, true, -1},  // run confirmation not typed
      {{"SECRET", "SECRET", "RUN", "RUM"}, false, 1},
      {{"SECRET", "SECRET", "", "RUN"}, false, -1},
      {{"ÉTÉ", "été", "", ""}, true, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProtectOkEnabled(c.e), c.ok) << c.e.Design0 << "/" << c.e.Design << " " << c.e.Run0;
    EXPECT_EQ(ProtectMismatch(c.e), c.mismatch) << c.e.Design0 << "/" << c.e.Design;
  }
}

TEST(ProtectRulesTest, TheCodesAreThoseOfTheConfirmationsInUpperCase) {
  // ERPWGuard takes the length of the upper-case text: 6 for SECRET, 0 for an empty run password,
  // which still gets a code. NÉ counts as 2 characters although É takes two bytes in UTF-8.
  const TProtectCodes codes = ProtectionCodes({"secret", "secret", "", ""});
  EXPECT_EQ(codes.Design, ERPW("SECRET", ERPWGuard(6)));
  EXPECT_NE(codes.Design, 0);
  EXPECT_EQ(codes.Run, static_cast<std::uint32_t>(ERPW("", ERPWGuard(0))));
  EXPECT_EQ(ProtectionCodes({"A", "a", "né", "NÉ"}).Run,
            static_cast<std::uint32_t>(ERPW("NÉ", ERPWGuard(2))));
}

// The remaining fields keep the order in which they were given.
TEST(ArrayRulesTest, MemoAndImageFieldsAreNeverOffered) {
  const std::vector<TArrayField> fields = {
      {"Nom", dtString},    {"Notes", dtMemo},    {"Qte", dtInteger}, {"Photo", dtImage},
      {"Jour", dtDateTime}, {"Actif", dtBoolean}, {"Prix", dtFloat}};
  EXPECT_EQ(ArrayFieldChoices(fields),
            (std::vector<std::string>{"Nom", "Qte", "Jour", "Actif", "Prix"}));
  EXPECT_EQ(ArrayLabelsText(0), Msg::ArrayLabelsAbove);
  EXPECT_EQ(ArrayLabelsText(1), Msg::ArrayLabelsBeside);
  EXPECT_FALSE(ArrayLabelsChecked(0));
  EXPECT_TRUE(ArrayLabelsChecked(1));
}

class ModelRulesTest : public testing::FoundationTest {};

TEST_F(ModelRulesTest, ANewModelStaysInTheLocalModelsFolder) {
  const std::string models = (folder_ / "models").string();
  std::filesystem::create_directories(models);
  // The folder must exist before this, as a stream does not create it. The file makes the typed
  // name "classic" collide, which shows that the comparison ignores case even where the file
  // system does not.
  std::ofstream(folder_ / "models" / "Classic.qnd") << "x";
  const struct {
    std::string typed;
    std::string file;  // empty: refused
    int message;
  } cases[] = {
      {"Ventes", "Ventes.qnd", 0},
      {"/autre/dossier/Ventes.txt", "Ventes.qnd", 0},
      {"C:\\modeles\\Ventes.doc", "Ventes.qnd", 0},
      {"classic", "", Msg::FileAlreadyExists},
      {"../../x.txt", "", Msg::ForbiddenCharacter},
      {"/tmp/", "", Msg::ForbiddenCharacter},
      {"a\tb", "", Msg::ForbiddenCharacter},
  };
  // A typed folder is dropped, with either kind of slash, and the extension becomes .qnd. "/tmp/"
  // leaves no name and is refused, as are a path climbing with ".." and a control character.
  for (const auto& c : cases) {
    // Declared anew for each case, so that a name from an earlier case cannot pass for this one's.
    std::string file;
    EXPECT_EQ(Failure([&] { file = NewModelFileName(models, c.typed); }), c.message) << c.typed;
    if (!c.file.empty()) {
      EXPECT_EQ(file, models + "/" + c.file) << c.typed;
    }
  }
}

}  // namespace
}  // namespace qy
