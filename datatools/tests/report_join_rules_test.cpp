// The report join and truncation dialogs' rules over the demo's sales: a
// joined report saved by the wizard's rules is mapped automatically, gives
// the report its keys, offers the modes its key allows, refuses OK with an
// unmapped key, and Cancel puts the engine back; reports that cannot be
// joined are refused. Truncation proposes its defaults and adds its columns
// once.
#include "datatools/report_join_rules.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "datatools/process_page_rules.h"
#include "datatools/tests/wizard_fixture.h"
#include "lib/msg_names.h"

namespace qy {
namespace {

int JoinErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return -1;
}

class ReportJoinRules : public testing::WizardFixture {
 protected:
  // The sales keyed by `key` (month for a date), saved as `name`.
  void SaveSalesAs(const std::string& name, const std::string& dataset, const std::string& key) {
    LoadSales();
    if (!key.empty()) KeyCellClick(Engine(), *Column(dataset, key));
    TProcessAsker asker;
    if (!key.empty()) ValidateProcess(Engine(), {}, asker);
    ASSERT_TRUE(report_->SaveDesign());
    std::filesystem::copy_file(folder_ / "Sales.qnd", folder_ / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
  TGField* Region() const { return Column("customers", "Region"); }
  TGField* Montant() const { return Column("orders", "Montant"); }
};

TEST_F(ReportJoinRules, MappingKeysModesAndCancel) {
  SaveSalesAs("ByRegion.qnd", "customers", "Region");
  LoadSales();
  TDataEngine& e = Engine();
  const bool montantSummarized = Montant()->Summarized;
  TJoinSnapshot opened(e);

  e.SetJoinedReportName("ByRegion.qnd");
  ASSERT_NE(e.JoinedDataEngine, nullptr);
  AutoMap(e);
  EXPECT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.Key(0).PrimaryGField, Region());
  EXPECT_TRUE(Montant()->Summarized);
  const TJoinModes modes = JoinModes(e);
  EXPECT_TRUE(modes.enabled && modes.intersectExclude);
  EXPECT_EQ(modes.mode, rjMerge);
  // Only a text column of the current report is offered for the region.
  TGField* theirRegion = Region()->MappedGField;
  ASSERT_NE(theirRegion, nullptr);
  for (TGField* g : MappingCandidates(e, *theirRegion)) EXPECT_EQ(g->DataType(), dtString);
  EXPECT_EQ(JoinErrorOf([&] { CheckJoinOk(e); }), -1);

  Region()->SetMappedGField(nullptr);
  EXPECT_EQ(JoinErrorOf([&] { CheckJoinOk(e); }), Msg::JoinKeyNotMapped);

  opened.Restore();
  EXPECT_TRUE(e.JoinedReportName.empty());
  EXPECT_EQ(e.JoinedDataEngine, nullptr);
  EXPECT_EQ(e.KeyCount, 0);
  EXPECT_EQ(Montant()->Summarized, montantSummarized);
  EXPECT_EQ(e.ReportJoinMode, rjNone);
}

TEST_F(ReportJoinRules, CancelKeepsTheJoinTheDialogOpenedOn) {
  SaveSalesAs("ByRegion.qnd", "customers", "Region");
  LoadSales();
  TDataEngine& e = Engine();
  e.SetJoinedReportName("ByRegion.qnd");
  AutoMap(e);
  e.SetReportJoinMode(rjParallel);
  TJoinSnapshot opened(e);
  TGField* theirs = Region()->MappedGField;
  Region()->SetMappedGField(nullptr);
  Montant()->SetMappedGField(nullptr);
  ApplyMapping(e);
  e.SetReportJoinMode(rjExclude);
  EXPECT_EQ(e.KeyCount, 0);
  opened.Restore();
  EXPECT_EQ(e.ReportJoinMode, rjParallel);
  ASSERT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.Key(0).PrimaryGField, Region());
  EXPECT_EQ(Region()->MappedGField, theirs);
  EXPECT_NE(Montant()->MappedGField, nullptr);
  EXPECT_TRUE(Montant()->Summarized);
}

TEST_F(ReportJoinRules, PeriodicKeyOffersMergeAndParallel) {
  SaveSalesAs("ByMonth.qnd", "orders", "Jour");
  LoadSales();
  TDataEngine& e = Engine();
  e.SetJoinedReportName("ByMonth.qnd");
  AutoMap(e);
  ASSERT_EQ(e.KeyCount, 1);
  EXPECT_EQ(e.Key(0).Periodicity, prMonth);
  e.ReportJoinMode = rjIntersect;
  const TJoinModes modes = JoinModes(e);
  EXPECT_FALSE(modes.intersectExclude);
  EXPECT_EQ(modes.mode, rjMerge);
}

TEST_F(ReportJoinRules, ReportsThatCannotBeJoined) {
  SaveSalesAs("Keyless.qnd", "", "");
  LoadSales();
  TDataEngine& e = Engine();
  EXPECT_EQ(JoinErrorOf([&] { e.SetJoinedReportName("Keyless.qnd"); }),
            Msg::JoinWithoutAnalysisKey);
  EXPECT_EQ(e.JoinedDataEngine, nullptr);
  EXPECT_NE(JoinErrorOf([&] { e.SetJoinedReportName("Missing.qnd"); }), -1);
  EXPECT_EQ(e.JoinedDataEngine, nullptr);
  // Months across, regions down: a cross-tab.
  LoadSales();
  KeyCellClick(Engine(), *Column("customers", "Region"));
  KeyCellClick(Engine(), *Column("orders", "Jour"));
  Engine().Key(Engine().KeyCount - 1).SetCrosstabMode(crStandard);
  ASSERT_TRUE(report_->SaveDesign());
  std::filesystem::copy_file(folder_ / "Sales.qnd", folder_ / "Crosstab.qnd");
  LoadSales();
  TDataEngine& other = Engine();
  EXPECT_EQ(JoinErrorOf([&] { other.SetJoinedReportName("Crosstab.qnd"); }), Msg::JoinWithCrossTab);
  EXPECT_EQ(other.JoinedDataEngine, nullptr);
  EXPECT_FALSE(JoinModes(other).enabled);
}

TEST_F(ReportJoinRules, TruncationAddsItsColumnsOnce) {
  LoadSales();
  TDataEngine& e = Engine();
  SortCellClick(e, *Montant());
  TTruncateState s = TruncateState(e);
  EXPECT_EQ(s.mode, trNone);
  EXPECT_EQ(s.countLimit, 50);
  EXPECT_EQ(s.percentLimit, 80);
  EXPECT_TRUE(s.countEnabled && s.percentEnabled && s.footer && s.rank && s.share);
  EXPECT_FALSE(PercentNeedsQuestion(e));

  const int before = e.FinalGFieldCount();
  s.mode = trPercent;
  s.percentLimit = 60;
  ApplyTruncate(e, s);
  EXPECT_EQ(e.FinalGFieldCount(), before + 2);
  EXPECT_EQ(e.TruncateCount, 60);
  s = TruncateState(e);
  EXPECT_TRUE(s.rank && s.rankGreyed && s.share && s.shareGreyed);
  EXPECT_EQ(s.countLimit, 60);
  ApplyTruncate(e, s);
  EXPECT_EQ(e.FinalGFieldCount(), before + 2);

  // None keeps the previous limit.
  s.mode = trNone;
  ApplyTruncate(e, s);
  EXPECT_EQ(e.TruncateMode, trNone);
  EXPECT_EQ(e.TruncateCount, 60);
}

TEST_F(ReportJoinRules, PercentOnAKeyAsks) {
  LoadSales();
  TDataEngine& e = Engine();
  KeyCellClick(e, *Region());
  TProcessAsker asker;
  ValidateProcess(e, {}, asker);  // the key becomes the sort
  ASSERT_EQ(e.SortCount(), 1);
  EXPECT_TRUE(PercentNeedsQuestion(e));
  EXPECT_FALSE(TruncateState(e).percentEnabled);  // a text cannot be totalled
}

}  // namespace
}  // namespace qy
