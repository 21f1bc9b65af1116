// The document and block pages' writes on the demo's SalesByRegion report:
// the unit question, the paper size chosen or typed, a group level added
// with its blocks, a block name refused, and the layout sample's size.
#include "designer/document_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "designer/block_dialogs.h"
#include "designer/design_commands.h"
#include "designer/tests/design_fixture.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"

namespace qy::design {
namespace {

// Drives the document and block pages' writes against a loaded report and checks after each one
// the model, the undo count, the newest state's caption and, in many places, that the edit token
// is free again. The fixture hooks the edit cycle's SaveUndo to the component, so a committed edit
// lands in the undo list that States and LastState read. A typed value takes a second step: it
// waits in the cycle until FireDeferred commits it. The DocumentRules tests need no report and run
// tables of cases through free functions.
class DocumentProperties : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    // The raw pointer is taken before the move below hands the service over; afterwards ui_ is the
    // test's way to script its answers.
    ui_ = ui.get();
    SetUIService(std::move(ui));
    // The unit test depends on its question reaching the scripted service, so mute mode is turned
    // off before any page call.
    CurrentRun().qyMuteMode = false;
    component_ = std::make_unique<TDesignReport>(nullptr);
    report_ = &LoadDesign(*component_);
    // Without this hook a commit would leave no trace in the component, and the state counts would
    // stay flat. It reads component_ when called, so nothing may commit once TearDown has reset
    // it.
    cycle_.SaveUndo = [this](const std::string& d) { component_->SaveUndo(d); };
    // The report is handed over as a function that reads report_ at each call. The cycle is shared
    // with the test, which checks the token and the pending operation on the same object.
    props_ = std::make_unique<TDocumentProperties>([this]() -> TDeviceReport& { return *report_; },
                                                   cycle_);
  }
  // Teardown runs against the order of setup: props_ goes first because it reaches the report and
  // the cycle, then the component the report was loaded into, and the base fixture last.
  void TearDown() override {
    props_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  // Loading may already have recorded states, so tests compare this with an earlier count and not
  // with a fixed number.
  int States() const { return component_->UndoCount(); }
  // Index 0 is the newest state, so this must be read before another change is recorded.
  std::string LastState() const { return component_->UndoDescription(0); }
  TDocument& Document() { return report_->Document(); }

  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TDesignReport> component_;
  TDeviceReport* report_ = nullptr;
  TEditCycle cycle_;
  std::unique_ptr<TDocumentProperties> props_;
};

TEST_F(DocumentProperties, UnitChangesOnlyOnYes) {
  const int states = States();
  // One answer is queued for the one question expected. The list is assigned afresh before the
  // second call, so the No cannot carry over into it.
  ui_->buttons = {IDNO};
  EXPECT_FALSE(props_->ChangeUnit(utInch));
  EXPECT_EQ(Document().LengthUnit(), utCm);
  EXPECT_EQ(States(), states);
  // A refused question is a way out of the edit too: the token has to be given back there as well
  // as after a commit.
  EXPECT_TRUE(cycle_.TokenFree());
  ui_->buttons = {IDYES};
  EXPECT_TRUE(props_->ChangeUnit(utInch));
  EXPECT_EQ(Document().LengthUnit(), utInch);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Unité de mesure");
}

TEST_F(DocumentProperties, CustomPaperKeepsTheSizeAndTypedWidthIsOneStateThenFormat) {
  // Both sizes are copied before the switch, since a custom paper starts from the dimensions of
  // the paper it replaces. They are whole numbers, so the checks below ask for equality and not
  // nearness.
  const std::int32_t w = Document().PPaperWidth(), h = Document().PPaperHeight();
  int states = States();
  props_->ChoosePaperSize(kCustomPaper);
  EXPECT_EQ(Document().PaperSize(), kCustomPaper);
  EXPECT_EQ(Document().PPaperWidth(), w);
  EXPECT_EQ(Document().PPaperHeight(), h);
  // The baseline moves along with each expected state, so each of these checks asks for exactly
  // one more than the last.
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Format");
  // "1", "15", "15.5" typed: one state once the typing stops.
  for (long double typed : {1.0L, 15.0L, 15.5L}) props_->TypePaperWidth(typed);
  // Stands for the typing delay running out: the waiting edit is committed at once, and the true
  // result shows that there was one.
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Largeur");
  // Leaving the field applies the dimensions under "Format".
  props_->PaperChange();
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Format");
  // The last typed value must win. A tolerance of 0.05 allows for conversion to and from whole
  // device units, yet is far too small to let the earlier 15.0 pass.
  EXPECT_NEAR(double(Document().GetPaperWidth()), 15.5, 0.05);
  EXPECT_EQ(Document().PPaperHeight(), h);
  // A4 afterwards: typing a width changes nothing.
  props_->ChoosePaperSize(9);
  EXPECT_EQ(Document().PaperSize(), 9);
  props_->TypePaperWidth(3);
  // With a named paper size the typed width is dropped before a commit is deferred. Checking the
  // waiting edit and the token shows that nothing was merely postponed.
  EXPECT_FALSE(cycle_.DeferredWaiting());
  EXPECT_TRUE(cycle_.TokenFree());
}

TEST_F(DocumentProperties, AddingALevelMakesItsHeaderAndFooterInOneState) {
  const int states = States();
  // The block names looked up below rest on this: with one level present the new one gets number
  // 2. Another start would make the rest meaningless, hence an assertion that stops the test.
  ASSERT_EQ(ReportGroupLevels(*report_), 1);
  props_->AddGroupLevel();
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Ajouter un niveau de rupture");
  for (const char* name : {"GroupHeader2", "GroupFooter2"}) {
    TReportBlock* block = report_->FindBlock(name);
    // Stops the test when the block was not made, as the next lines would read through a null
    // pointer.
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(block->PosMode, bpSlave) << name;
    EXPECT_NEAR(double(block->GetHeight()), 1.0, 0.05) << name;
  }
  EXPECT_EQ(ReportGroupLevels(*report_), 2);
}

TEST_F(DocumentProperties, ABlockNamedWithAForbiddenCharacterKeepsItsName) {
  // The block is dereferenced without a check, so the demo report must keep a GroupFooter1.
  TReportBlock& block = *report_->FindBlock("GroupFooter1");
  const int states = States();
  // ErrorOf runs the call and returns its error code, 0 standing for no error. The test asks for a
  // refusal without fixing which code it gives.
  EXPECT_NE(ErrorOf([&] { props_->RenameBlock(block, "A.B"); }), 0);
  EXPECT_EQ(block.Name(), "GroupFooter1");
  EXPECT_EQ(States(), states);
  // The refusal leaves RenameBlock by an error, so the token must be released on that path and not
  // just at the normal end.
  EXPECT_TRUE(cycle_.TokenFree());
}

TEST(DocumentRules, PrinterPageOfTheReportsPrinter) {
  const std::vector<std::string> installed{"Bureau", "Bureau-Couleur", "Atelier"};
  struct Case {
    const char* printer;
    // The three values are, in order, whether the report's printer was found, the list index to
    // show, and whether a named printer is absent from the list.
    TPrinterPage expected;
  };
  // "Bureau-C" equals no entry but begins "Bureau-Couleur", which gives index 1. "Bureau" begins
  // that entry as well, yet its own entry at 0 wins. "Absente" matches neither way, so the index
  // falls back to 2 and the last flag is raised.
  const Case cases[] = {
      {"", {false, 2, false}},  // the current printer: the default one shown
      {"Atelier", {true, 2, false}},
      {"Bureau", {true, 0, false}},  // the exact name before a longer one
      {"Bureau-C", {true, 1, false}},
      {"Absente", {false, 2, true}},
  };
  // The 2 is the default printer's index. It is also where "Atelier" stands, so the first value is
  // what tells that row from the fallback rows.
  for (const Case& c : cases)
    EXPECT_EQ(PrinterPageOf(c.printer, installed, 2), c.expected) << c.printer;
}

TEST_F(DocumentProperties, PrinterNameIsOneStateAndSaved) {
  const int states = States();
  props_->SetPrinterName("Atelier");
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Imprimante imposée");
  EXPECT_EQ(Document().Host().Settings().PrinterName, "Atelier");
  // An empty name means the current printer. It is recorded as a change like any other, but under
  // a different caption.
  props_->SetPrinterName("");
  EXPECT_EQ(LastState(), "Imprimante courante");
  EXPECT_TRUE(Document().Host().Settings().PrinterName.empty());
}

TEST_F(DocumentProperties, EachChoiceOfThePagesIsOneNamedState) {
  // The settings are held by reference, so the predicates below see each value as it stands when
  // they run and not as it was before the change.
  TDocumentSettings& settings = report_->Settings();
  struct Case {
    const char* caption;
    std::function<void()> change;
    // Reads the result back from the document or its settings, not from props_, so a write that
    // never reached the model is caught.
    std::function<bool()> done;
  };
  // The rows share one report and run in order, so some build on earlier ones. The group line
  // limit is set to 20 before it is lifted to 0, and the first page's bin is set to 2 before the
  // normal bin's return to 0 has to reset it. Reordering them can make a check pass for nothing.
  const Case cases[] = {
      {"Titre du rapport", [&] { props_->SetTitle(false, "Ventes"); },
       [&] { return Document().Title.GetValue() == "Ventes"; }},
      {"Sous-titre", [&] { props_->SetTitle(true, "2026"); },
       [&] { return Document().SubTitle.GetValue() == "2026"; }},
      {"Droits de retouche par l'utilisateur", [&] { props_->SetRetouchRight(rtContent); },
       [&] { return Document().Retouches == rtContent; }},
      {"Répéter les blocs de Début de groupe à chaque page",
       [&] { props_->SetFlag(TDocumentProperties::dfRepeatGroupHeaders, false); },
       [&] { return !Document().RepeatGroupHeaders; }},
      {"Activer le calcul du Nombre total de pages en aperçu",
       [&] { props_->SetFlag(TDocumentProperties::dfPagesInPreview, true); },
       [&] { return settings.NumberOfPagesInPreview; }},
      {"Imposer le modèle visuel du rapport courant",
       [&] { props_->SetFlag(TDocumentProperties::dfShareModel, true); },
       [&] { return settings.ShareModel; }},
      {"Imposer les blocs fixes du rapport courant",
       [&] { props_->SetFlag(TDocumentProperties::dfShareFixedBlocks, true); },
       [&] { return settings.ShareFixedBlocks; }},
      {"Agrandir les marges si nécessaire",
       [&] { props_->SetFlag(TDocumentProperties::dfCheckMargins, false); },
       [&] { return !Document().CheckMargins; }},
      {"Marge gauche", [&] { props_->SetMargin(0, 2.5L); },
       [&] { return std::abs(Document().Device()->PXToX(Document().PLeftMargin) - 2.5L) < 0.05L; }},
      {"Marge inférieure :", [&] { props_->SetMargin(3, 1.2L); },
       [&] {
         // Margins are kept in device units, so they are converted back before comparing: PYToY
         // for this vertical one, PXToX for the left margin. The tolerance covers the rounding.
         return std::abs(Document().Device()->PYToY(Document().PBottomMargin) - 1.2L) < 0.05L;
       }},
      {"Format", [&] { props_->ChooseOrientation(poLandscape); },
       [&] { return Document().Orientation() == poLandscape; }},
      {"Format", [&] { props_->ChooseSliceCount(2); },
       [&] { return Document().PaperSliceCount() == 2; }},
      {"Maximum :", [&] { props_->SetMaxGroupLines(20); },
       [&] { return Document().MaxGroupLength == 20; }},
      {"Limiter le nombre de lignes par groupe", [&] { props_->LimitGroupLines(false); },
       [&] { return Document().MaxGroupLength == 0; }},
      {"Utilisation de BriskPrinter", [&] { props_->SetBriskStatus(tpDisabled); },
       [&] { return Document().BriskPrinterStatus() == tpDisabled; }},
      {"Impression des couleurs", [&] { props_->SetColorMode(cmMonochrome); },
       [&] { return Document().ColorMode() == cmMonochrome; }},
      {"Bac de la première page", [&] { props_->SetFirstPageBin(2); },
       [&] { return Document().FirstPageBin == 2; }},
      // The normal bin back on 0 takes the first page with it.
      {"Impression des couleurs", [&] { props_->SetPaperBin(0); },
       [&] { return Document().Bin == 0 && Document().FirstPageBin == 0; }},
      {"Conserver l'option courante", [&] { props_->SetDuplex(2); },
       [&] { return Document().Duplex == 2; }},
  };
  for (const Case& c : cases) {
    // The count is read again for each row, so one row that records too much or too little does
    // not make the following rows fail.
    const int states = States();
    c.change();
    EXPECT_TRUE(c.done()) << c.caption;
    EXPECT_EQ(States(), states + 1) << c.caption;
    EXPECT_EQ(LastState(), c.caption);
    EXPECT_TRUE(cycle_.TokenFree()) << c.caption;
  }
  // Checking the limit alone records nothing.
  const int states = States();
  // The table has left MaxGroupLength at 0. Ticking the box without giving a maximum leaves
  // nothing to commit.
  props_->LimitGroupLines(true);
  EXPECT_EQ(States(), states);
}

TEST_F(DocumentProperties, BlockGeneralPageChoicesAreOneNamedStateEach) {
  TReportBlock& header = *report_->BlockList().FindBlock("GroupHeader1");
  // The same block under two types: the page calls take it as a TReportBlock, while fields such as
  // ActionFormula belong to TGroupBlock. The reference cast throws if the demo's block is of
  // another kind.
  auto& group = dynamic_cast<TGroupBlock&>(header);
  // Builds a fake formula editor that puts the given text in the formula and returns true, as an
  // accepted dialog would. It captures just the pointer, which is fine for the string literals
  // passed here.
  const auto editor = [](const char* result) {
    return [result](std::string& formula, int) {
      formula = result;
      return true;
    };
  };
  struct Case {
    const char* caption;
    std::function<void()> change;
    std::function<bool()> done;
  };
  // Order matters here too: the action formula is written by the first row so that the second has
  // something to clear. The last two rows leave the page feed on pfAfterFirst, which the no-change
  // check after the loop repeats.
  const Case cases[] = {
      {"Formule...",
       [&] {
         props_->EditBlockFormula(header, TDocumentProperties::bkfAction, "Formule...",
                                  editor("Beep()"));
       },
       [&] { return group.ActionFormula == "Beep()"; }},
      {"Néant", [&] { props_->ClearBlockFormula(header, TDocumentProperties::bkfAction, "Néant"); },
       [&] { return group.ActionFormula.empty(); }},
      {"Sélection bloc", [&] { props_->ChoosePrintBlock(header, false, "Detail"); },
       [&] { return header.PrintBeforeFormula == "Detail"; }},
      {"Formule...",
       [&] {
         props_->EditBlockFormula(header, TDocumentProperties::bkfPrintAfter, "Formule...",
                                  editor("(\"Detail\")"));
       },
       [&] { return header.PrintAfterFormula == "(\"Detail\")"; }},
      {"Saut de page :", [&] { props_->SetPageFeed(header, pfAfterFirst); },
       [&] { return group.PageFeedMode() == pfAfterFirst; }},
      {"Réinitialiser la pagination", [&] { props_->SetPageFeedReset(header, true); },
       [&] { return group.PageFeedReset; }},
  };
  for (const Case& c : cases) {
    const int states = States();
    c.change();
    EXPECT_TRUE(c.done()) << c.caption;
    EXPECT_EQ(States(), states + 1) << c.caption;
    EXPECT_EQ(LastState(), c.caption);
    EXPECT_TRUE(cycle_.TokenFree()) << c.caption;
  }
  // A cancelled editor, an empty formula emptied, the same feed: nothing.
  const int states = States();
  // The editor returns false, which stands for a cancelled dialog. Here that records nothing, and
  // one count after the three calls covers them all.
  props_->EditBlockFormula(header, TDocumentProperties::bkfAction, "Formule...",
                           [](std::string&, int) { return false; });
  props_->ClearBlockFormula(header, TDocumentProperties::bkfAction, "Néant");
  props_->SetPageFeed(header, pfAfterFirst);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.TokenFree());
  // Only a user block takes a description; typed, it is one state once
  // the typing stops, as the free space is.
  EXPECT_THROW(props_->TypeBlockDescription(header, "E"), ECorvalenError);
  EXPECT_TRUE(cycle_.TokenFree());
  // The user block is put straight into the list, which takes ownership and returns a reference.
  // This goes past props_ and records no state, as the count further down relies on.
  TReportBlock& notes =
      report_->BlockList().Adopt(std::make_unique<TUserBlock>("Notes", header.Host()));
  // Three typed texts share one deferred edit; the last must be what remains.
  for (const char* typed : {"E", "En", "En-tête"}) props_->TypeBlockDescription(notes, typed);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(notes.GetDescription(), "En-tête");
  EXPECT_EQ(LastState(), "Intitulé");
  props_->TypeFreeSpaceAfter(header, 2);
  EXPECT_TRUE(cycle_.FireDeferred());
  // One state for the description and one for the free space. Neither the refused description nor
  // the adopted block may add to it.
  EXPECT_EQ(States(), states + 2);
  EXPECT_EQ(LastState(), "Hauteur libre exigée après le bloc :");
  // The free space is kept in device units, so it goes back through the block's own device before
  // being compared with the 2 typed.
  EXPECT_NEAR(double(header.Device()->PYToY(group.FreeSpaceAfter)), 2, 0.02);
}

// The occurrence page of each kind of block: the standard page's text
// follows the kind, a group level 0 opens or closes the report.
TEST(DocumentRules, OccurrencePageAndTextByKind) {
  struct Case {
    const char* name;
    bool chart, hasData;
    // The page to show, the number of its text and the group level. In these rows the text is 0
    // for the pages other than opStandard.
    TBlockOccurrence shown;
  };
  // The level is read from the end of a group block's name: GroupFooter2 gives 2, while
  // GroupFooter and GroupHeader0 both give 0 and take texts of their own. The 1 of Graphic1 is no
  // level. The data flag decides between the two Detail rows, and a name of no known kind, such as
  // Notes, gets the last text.
  const Case cases[] = {
      {"Background", false, true, {opStandard, 15354, 0}},
      {"Detail", false, true, {opStandard, 15356, 0}},
      {"Detail", false, false, {opDetailWithNoData, 0, 0}},
      {"PageHeader", false, true, {opStandard, 15361, 0}},
      {"ColHeader", false, true, {opColHeader, 0, 0}},
      {"PageSkip", false, true, {opPageSkip, 0, 0}},
      {"GroupFooter2", false, true, {opStandard, 15363, 2}},
      {"GroupHeader1", false, true, {opStandard, 15364, 1}},
      {"GroupFooter", false, true, {opStandard, 15365, 0}},
      {"GroupHeader0", false, true, {opStandard, 15366, 0}},
      {"Graphic1", true, true, {opStandard, 15368, 0}},
      {"Notes", false, true, {opStandard, 15369, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BlockOccurrence(c.name, c.chart, c.hasData), c.shown) << c.name;
}

// The occurrence controls and the page feed bin: one state each under the
// control's caption; the same value again records nothing.
TEST_F(DocumentProperties, OccurrenceAndFeedBinAreOneStateEach) {
  // Both blocks are created before the first count is read, so whatever their creation records
  // stays out of the comparisons.
  TReportBlock& colHeader = CreateChosenBlock(*report_, "ColHeader");
  TReportBlock& skipBlock = CreateChosenBlock(*report_, "PageSkip");
  auto& header = dynamic_cast<TColHeaderBlock&>(colHeader);
  auto& skip = dynamic_cast<TPageSkipBlock&>(skipBlock);
  auto& group = dynamic_cast<TGroupBlock&>(*report_->BlockList().FindBlock("GroupHeader1"));
  struct Case {
    const char* caption;
    std::function<void()> change;
    std::function<bool()> done;
  };
  // Most of these setters get their caption from the caller, so the same text appears as argument
  // and as expectation; SetPageFeedBin supplies its own. For the column header, level 255 is no
  // group number but the position before the first Detail block.
  const Case cases[] = {
      {"Après Début de groupe n°",
       [&] { props_->SetColHeaderLevel(header, 1, "Après Début de groupe n°"); },
       [&] { return header.GroupLevel == 1; }},
      {"Avant premier bloc Détail",
       [&] { props_->SetColHeaderLevel(header, 255, "Avant premier bloc Détail"); },
       [&] { return header.GroupLevel == 255; }},
      {"Seulement si bloc de base visible",
       [&] {
         props_->SetColHeaderOnlyIfBaseVisible(header, false, "Seulement si bloc de base visible");
       },
       [&] { return !header.ShowOnlyIfBaseBlockVisible; }},
      {"Afficher avant tout saut de page",
       [&] {
         props_->SetPageSkipAfterDetailOrUser(skip, false, "Afficher avant tout saut de page");
       },
       [&] { return !skip.ShowOnlyAfterDetailOrUser(); }},
      {"Nouveau bac alim. :", [&] { props_->SetPageFeedBin(group, 2); },
       [&] { return group.PaperBin == 2; }},
  };
  for (const Case& c : cases) {
    const int states = States();
    c.change();
    EXPECT_TRUE(c.done()) << c.caption;
    EXPECT_EQ(States(), states + 1) << c.caption;
    EXPECT_EQ(LastState(), c.caption);
    EXPECT_TRUE(cycle_.TokenFree()) << c.caption;
  }
  // The bin and the page skip option still hold the values from the table. The caption "x" would
  // show up in the undo list if one of these calls recorded after all.
  const int states = States();
  props_->SetPageFeedBin(group, 2);
  props_->SetPageSkipAfterDetailOrUser(skip, false, "x");
  props_->SetDetailAutoLoop(*report_->BlockList().FindBlock("Detail"), true, "x");  // has data
  EXPECT_EQ(States(), states);
  // The stop condition is edited as a condition (type 4).
  auto& detail = dynamic_cast<TDetailBlock&>(*report_->BlockList().FindBlock("Detail"));
  // Starts at a value that is no expected type, so an editor that is never called cannot pass for
  // one asked with 4.
  int asked = -1;
  props_->EditBlockFormula(detail, TDocumentProperties::bkfStop, "Condition d'arrêt...",
                           [&](std::string& formula, int type) {
                             asked = type;
                             formula = "(PageNumber > 2)";
                             return true;
                           });
  EXPECT_EQ(asked, 4);
  EXPECT_EQ(detail.StopFormula, "(PageNumber > 2)");
  // One more than the count taken before the three calls without effect, so this state can only
  // come from the edited condition.
  EXPECT_EQ(States(), states + 1);
}

TEST_F(DocumentProperties, TypedFieldMarginIsOneStateOnceTheTypingStops) {
  const int states = States();
  // Side 0 is the left one, as the caption and the margin read back below show.
  for (long double typed : {0.1L, 0.15L, 0.2L}) props_->TypeFieldMargin(0, typed);
  EXPECT_EQ(States(), states);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "A gauche");
  // The tolerance of 0.02 is smaller than the 0.05 between the last two typed values, so a margin
  // stuck at 0.15 would fail.
  EXPECT_NEAR(double(Document().Device()->PXToX(Document().PDefaultFieldLeftMargin())), 0.2, 0.02);
}

// The block box page's continuity is one state; each gradient margin is
// recorded under its own caption once the typing stops.
TEST_F(DocumentProperties, ContinuityAndGradientMarginsOfABlock) {
  TReportBlock& footer = *report_->FindBlock("GroupFooter1");
  int states = States();
  props_->SetGrantsContinuity(footer, true);
  EXPECT_TRUE(footer.GrantsContinuity);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Traits de continuité verticale");
  props_->SetGrantsContinuity(footer, true);  // no change, no state
  EXPECT_EQ(States(), states);
  struct Case {
    bool bottom;
    long double typed;
    // What the block must hold afterwards. It differs from the typed value for a negative margin,
    // which is raised to 0.
    long double kept;
    const char* caption;
  };
  for (const Case& c :
       {Case{false, 0.5L, 0.5L, "Marge supérieure :"}, Case{true, 1.2L, 1.2L, "Marge inférieure :"},
        Case{true, -3, 0, "Marge inférieure :"}}) {
    // Half the value is typed first, then all of it, so a margin that kept the first keystroke
    // would be noticed. In the last row that means -1.5 and then -3.
    for (long double step : {c.typed / 2, c.typed})
      props_->TypeGradientMargin(footer, c.bottom, step);
    // Still the old count: typing alone records nothing, and only the commit below moves the
    // baseline.
    EXPECT_EQ(States(), states);
    EXPECT_TRUE(cycle_.FireDeferred());
    EXPECT_EQ(States(), ++states);
    EXPECT_EQ(LastState(), c.caption);
    // Compared exactly, since these margins are kept as typed and do not pass through whole device
    // units as the page margins do.
    EXPECT_EQ(c.bottom ? footer.ColorGradientBottomMargin : footer.ColorGradientTopMargin, c.kept);
  }
  EXPECT_EQ(footer.ColorGradientTopMargin, 0.5L);  // the top one stays
}

TEST_F(DocumentProperties, DeletingLevelOneMovesLevelTwoUpWithItsBlocks) {
  // The demo has a single level, so a second one is made before there is anything to exchange.
  props_->AddGroupLevel();
  TReportField& client = *report_->FindBlock("Detail")->FindField("Client")->AsField();
  TReportField& region = *report_->FindBlock("Detail")->FindField("Region")->AsField();
  // Written straight to the model to give the new level its criterion. Region holds level 1
  // already.
  client.SetGroupLevel(2);
  // The pointers follow the block objects. A move swaps the names between them, so looking up a
  // name and comparing pointers shows which block holds which level.
  TReportBlock* header2 = report_->FindBlock("GroupHeader2");
  TReportBlock* header1 = report_->FindBlock("GroupHeader1");

  // Level 2 up: criteria and blocks change places, one state.
  int states = States();
  // The first argument is the level and the second the step: -1 moves it up, 1 moves it down.
  props_->MoveGroupLevel(2, -1);
  EXPECT_EQ(States(), ++states);
  EXPECT_EQ(LastState(), "Monter");
  // The key fields are indexed by level number, so index 1 is the first level.
  EXPECT_EQ(report_->GroupKeyFields()[1], &client);
  EXPECT_EQ(report_->GroupKeyFields()[2], &region);
  EXPECT_EQ(client.GroupLevel, 1);
  EXPECT_EQ(report_->FindBlock("GroupHeader1"), header2);
  EXPECT_EQ(report_->FindBlock("GroupHeader2"), header1);
  // Moving level 1 down undoes the exchange, so the deletion below starts with Region on level 1
  // and Client on level 2.
  props_->MoveGroupLevel(1, 1);
  EXPECT_EQ(LastState(), "Descendre");
  EXPECT_EQ(report_->GroupKeyFields()[1], &region);
  EXPECT_EQ(report_->FindBlock("GroupHeader1"), header1);
  states = States();

  // Level 1 goes and level 2 takes its number: Region drops to 0, Client goes from 2 to 1, and the
  // block that was GroupHeader2 now answers to GroupHeader1. The names ending in 2 must then find
  // nothing.
  props_->DeleteGroupLevel(1);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Supprimer le niveau de rupture");
  EXPECT_EQ(ReportGroupLevels(*report_), 1);
  EXPECT_EQ(report_->GroupKeyFields()[1], &client);
  EXPECT_EQ(client.GroupLevel, 1);
  EXPECT_EQ(region.GroupLevel, 0);
  EXPECT_EQ(report_->FindBlock("GroupHeader1"), header2);
  EXPECT_EQ(report_->FindBlock("GroupHeader2"), nullptr);
  EXPECT_EQ(report_->FindBlock("GroupFooter2"), nullptr);
  EXPECT_TRUE(cycle_.TokenFree());
}

TEST(DocumentRules, BlockPositionChoiceIsCompleteWithItsOptions) {
  struct Case {
    // An empty member is a question not answered yet. The function tells whether the answers given
    // are enough for the chosen mode on this kind of block.
    TBlockPosChoice choice;
    bool floating, detail, complete;
  };
  // What is missing depends on the block. The same bpLabel choice with false as its answer is
  // complete on a floating block that is no detail, but not on a fixed one, and a detail also
  // needs the fourth member. bpXY needs its third member on a floating block and nothing more on a
  // fixed one, while bpNested waits for its side.
  const Case cases[] = {
      {{bpLabel, true, {}, {}, {}}, true, true, false},  // the detail needs its first label
      {{bpLabel, false, {}, true, {}}, true, true, true},
      {{bpLabel, false, {}, {}, {}}, true, false, true},
      {{bpLabel, false, {}, {}, {}}, false, false, false},  // fixed blocks do not flow
      {{bpXY, {}, {}, {}, {}}, false, false, true},         // a page header at once
      {{bpXY, {}, {}, {}, {}}, true, false, false},
      {{bpXY, {}, true, {}, {}}, true, false, true},
      {{bpNested, {}, {}, {}, {}}, true, false, false},
      {{bpNested, {}, {}, {}, nsLeftTop}, false, false, true},
      {{bpStandard, {}, {}, {}, {}}, true, false, false},
      {{bpSlave, false, {}, {}, {}}, true, false, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The row number goes into the message because several rows share a mode and could not be told
    // apart by it.
    EXPECT_EQ(BlockPositionComplete(c.choice, c.floating, c.detail), c.complete) << "case " << i;
  }
}

TEST(DocumentRules, BrushStyleListEntries) {
  using page::TBrushStyle;
  struct Case {
    // The number of gradient entries in the list, which moves everything listed after them.
    int index, gradients;
    TBrushEntry brush;
  };
  // Entry 0 is the plain solid brush, the gradients follow, then the clear brush, then the
  // patterns. With 3 gradients they fill 1 to 3, clear is 4 and bsHorizontal 5; with 2 gradients
  // clear moves to 3. An index therefore means nothing without the gradient count.
  const Case cases[] = {
      {0, 2, {TBrushStyle::bsSolid, grNone}},      {2, 2, {TBrushStyle::bsSolid, grAscending}},
      {3, 2, {TBrushStyle::bsClear, grNone}},  // "Transparent" on a block
      {4, 3, {TBrushStyle::bsClear, grNone}},  // on a field
      {3, 3, {TBrushStyle::bsSolid, grAlternate}}, {5, 3, {TBrushStyle::bsHorizontal, grNone}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrushOfEntry(c.index, c.gradients), c.brush) << c.index << "/" << c.gradients;
    // The way back must give the same index, so a page can show the entry the user picked.
    EXPECT_EQ(EntryOfBrush(c.brush.Style, c.brush.Gradient, c.gradients), c.index);
  }
}

TEST_F(DocumentProperties, IncompleteBlockPositionIsLeftPending) {
  TReportBlock& detail = *report_->FindBlock("Detail");
  const TBlockPosMode mode = detail.PosMode;
  const int states = States();
  TBlockPosChoice label;
  label.Mode = bpLabel;
  // Enough for a floating block that is no detail, but a detail needs one more answer, so the
  // choice stays incomplete.
  label.Upstream = false;
  props_->ApplyBlockPosition(detail, label);
  EXPECT_EQ(detail.PosMode, mode);
  EXPECT_EQ(States(), states);
  // The unfinished choice is remembered as a pending operation. It holds no token, so other edits
  // are not blocked while the user makes up his mind.
  EXPECT_EQ(cycle_.PendingOperation(), Msg::PendingBlockPosMode);
  EXPECT_TRUE(cycle_.TokenFree());
  // Cleared by hand, as the choice is never completed here, so the header's change starts with
  // nothing pending.
  cycle_.SetPendingOperation(0);
  // A page header takes "Prédéfini" at once.
  TReportBlock& header = *report_->FindBlock("PageHeader");
  props_->ApplyBlockPosition(header, TBlockPosChoice{bpXY, {}, {}, {}, {}});
  EXPECT_EQ(header.PosMode, bpXY);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(LastState(), "Positionnement..");
}

TEST_F(DocumentProperties, BorderGroupOnTheSelectedElements) {
  TReportBlock& footer = *report_->FindBlock("GroupFooter1");
  const std::vector<TReportElement*> elements{&footer};
  // The widths start out unequal. Making them equal takes the largest, so all four sides end at 3.
  footer.Border().SetValues(1, 3, 2, 0, 0);
  const int states = States();
  props_->SetBordersEqual(elements, true, {});
  for (int side = 1; side <= 4; ++side) EXPECT_EQ(footer.Border().GetWidths(side), 3) << side;
  EXPECT_EQ(LastState(), "Même épaisseur sur les 4 côtés");
  props_->ApplyBorderTemplate(elements, 6);  // double line: 0, 4, 0, 2
  EXPECT_EQ(footer.Border().GetWidths(2), 4);
  EXPECT_EQ(footer.Border().GetWidths(4), 2);
  EXPECT_EQ(LastState(), "Trait horizontal double");
  // With two gradients entry 3 is the clear brush, the same mapping as in BrushStyleListEntries.
  props_->SetBrushEntry(elements, 3, 2);
  EXPECT_EQ(footer.Brush.Style, page::TBrushStyle::bsClear);
  EXPECT_EQ(States(), states + 3);
  // Typed widths: one state once the typing stops.
  for (int w : {1, 12}) props_->TypeBorderWidth(elements, 1, w, "Gauche");
  EXPECT_EQ(States(), states + 3);
  EXPECT_TRUE(cycle_.FireDeferred());
  EXPECT_EQ(States(), states + 4);
  EXPECT_EQ(footer.Border().GetWidths(1), 12);
}

TEST(DocumentRules, LayoutSampleAndCaptions) {
  struct Case {
    long double w, h;
    TSampleSize expected;
  };
  // The longer side becomes 145 and the other is scaled with it, then rounded to the nearest whole
  // number: 21 / 29.7 * 145 is 102.53 and gives 103, and 145 / 6 gives 24. On a square paper both
  // sides are 145.
  const Case cases[] = {
      {21, 29.7L, {103, 145}},                     // A4 portrait: 102.53
      {29.7L, 21, {145, 103}}, {2, 1, {145, 72}},  // 72.5: halves to the even one
      {6, 1, {145, 24}},                           // 24.17
      {10, 10, {145, 145}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutSampleSize(c.w, c.h), c.expected) << double(c.w) << "x" << double(c.h);
  // The caption is the text before the first semicolon. When that is empty, as in the next case,
  // the part after it is taken, and a text without a semicolon is returned whole.
  EXPECT_EQ(CaptionPart("Unité de mesure;;Centimètre;Pouce"), "Unité de mesure");
  EXPECT_EQ(CaptionPart(";Ajouter un niveau de rupture"), "Ajouter un niveau de rupture");
  EXPECT_EQ(CaptionPart("Format"), "Format");
}

}  // namespace
}  // namespace qy::design
