// The field pages' writes on the demo's SalesByRegion report: each change
// records exactly one undo state under its caption (typed values once the
// typing stops), a refused change records none and gives the token back.
#include "designer/field_properties.h"

#include <gtest/gtest.h>

#include <memory>

#include "designer/tests/design_fixture.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"

namespace qy::design {
namespace {

// Writes to selected fields of a loaded report through TFieldProperties, then checks the model,
// the undo list and the edit token. StatesOf carries most of this: it runs a change, fires
// whatever commit was deferred and returns how many states were added, so typed and immediate
// edits are counted alike. A choice still lacking a part leaves a pending operation number in the
// cycle and adds no state, while refusals that raise an error are read through ErrorOf. PosState
// pairs a field's position mode with its anchor base, so that one comparison shows whether either
// moved.
struct PosState {
  TFieldPosMode Mode;
  TReportField* Base;
  bool operator==(const PosState&) const = default;
};

// The selection and the cycle belong to the fixture and are shared with props_, so a test changes
// what the next call acts on simply by selecting other fields. A scripted UI service is installed
// by the one test that reads a message from it.
class FieldProperties : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    component_ = std::make_unique<TDesignReport>(nullptr);
    report_ = &LoadDesign(*component_);
    cycle_.SaveUndo = [this](const std::string& d) { component_->SaveUndo(d); };
    props_ = std::make_unique<TFieldProperties>(selection_, cycle_);
    // Takes the place of a timer: the requested delay is noted for the tests to compare, and the
    // commit is parked in the cycle until FireDeferred. It must be set before anything is typed.
    props_->Hooks.Defer = [this](int delay, const std::string& caption) {
      delays_.push_back(delay);
      cycle_.DeferCommit([] {}, caption);
    };
  }
  void TearDown() override {
    // props_ goes before the component, since it works on the selection and the selected fields
    // belong to the report loaded there.
    props_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  TReportField& F(const char* block, const char* name) { return Field(*report_, block, name); }
  // Replaces the selection instead of adding to it, so fields from an earlier step are not changed
  // along with the new ones.
  void Select(std::initializer_list<TReportElement*> elements) {
    selection_.Clear();
    for (TReportElement* e : elements) selection_.Select(*e);
  }
  int States() const { return component_->UndoCount(); }
  std::string LastState() const { return component_->UndoDescription(0); }
  // The undo states recorded by `change`, with the token free afterwards.
  int StatesOf(const std::function<void()>& change) {
    const int before = States();
    change();
    // Without this a typed edit would still be waiting and count as 0. The result is ignored
    // because an immediate change leaves nothing to fire.
    cycle_.FireDeferred();
    EXPECT_TRUE(cycle_.TokenFree());
    return States() - before;
  }

  std::unique_ptr<TDesignReport> component_;
  TDeviceReport* report_ = nullptr;
  // The selection and the cycle are declared before props_, so they are destroyed after the object
  // that uses them.
  TDesignSelection selection_;
  TEditCycle cycle_;
  std::unique_ptr<TFieldProperties> props_;
  // The delays add up over a whole test; one that checks them step by step has to clear the list
  // first.
  std::vector<int> delays_;
};

TEST_F(FieldProperties, FontSizeTypedIsOneStateAndNeverBelowFour) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  // The inner check runs before the commit: a typed 1 is raised to 4 at once, and the 12 that
  // follows still belongs to the same state.
  EXPECT_EQ(StatesOf([&] {
              props_->SetFontSizeText("1");
              EXPECT_EQ(client.Font.Size, 4);
              props_->SetFontSizeText("12");
            }),
            1);
  EXPECT_EQ(client.Font.Size, 12);
  EXPECT_EQ(LastState(), LangStr(Msg::FontSizeCaption));
  EXPECT_EQ(delays_, (std::vector<int>{kQuickDelayMs, kQuickDelayMs}));
  // Letters and an emptied box change nothing and keep the token free.
  for (const char* text : {"ab", "", "1x"})
    EXPECT_EQ(StatesOf([&] { props_->SetFontSizeText(text); }), 0) << text;
  EXPECT_EQ(client.Font.Size, 12);
  // Minus on 5 points gives 4, then 4 again.
  client.Font.Size = 5;
  for (int expected : {4, 4}) {
    // 5 - 2 is 3, raised to 4; then 4 - 2 is 2, raised to 4 again. The second step records a state
    // although the size stays the same.
    EXPECT_EQ(StatesOf([&] { props_->StepFontSize(-2); }), 1);
    EXPECT_EQ(client.Font.Size, expected);
  }
  EXPECT_EQ(LastState(), LangStr(Msg::FontSmallerHint));
}

TEST_F(FieldProperties, StylesAndBarcodeActOnEverySelectedFieldInOneState) {
  TReportField &client = F("Detail", "Client"), &region = F("Detail", "Region");
  Select({&client, &region});
  EXPECT_EQ(StatesOf([&] { props_->SetFontName("DejaVu Serif"); }), 1);
  EXPECT_EQ(LastState(), LangStr(Msg::FontNameCaption));
  EXPECT_EQ(region.Font.Name, "DejaVu Serif");
  EXPECT_EQ(StatesOf([&] { props_->SetFontStyle(page::fsBold, true); }), 1);
  EXPECT_EQ(LastState(), LangStr(Msg::FontBoldHint));
  EXPECT_TRUE(client.GetFontBold() && region.GetFontBold());
  EXPECT_EQ(StatesOf([&] { props_->SetFontStyle(page::fsBold, false); }), 1);
  EXPECT_FALSE(client.GetFontBold() || region.GetFontBold());

  // Set beforehand so that the check after the change proves something: displaying as a barcode
  // has to turn this off.
  client.SetExtendable(true);
  EXPECT_EQ(StatesOf([&] { props_->DisplayAsBarcode(); }), 1);
  EXPECT_EQ(LastState(), LangStr(Msg::BarcodeDisplayCaption));
  for (TReportField* f : {&client, &region}) {
    EXPECT_EQ(f->DisplayMode(), dmBarcode);
    EXPECT_EQ(f->Format(), "8;0;1;0;0;0;0;0");
    EXPECT_FALSE(f->Extendable());
  }
  // The format is decoded from one field, changed and written to the whole selection. Comparing it
  // with the default shows two positions of the text: the first number is the symbology, and the
  // last is the bearer flag, which goes from 0 to 1.
  TBarcodeFormat itf = DecodeBarcodeFormat(client.Format());
  itf.Symbology = 6;
  itf.Flags[bfPrintBearers] = true;
  EXPECT_EQ(StatesOf([&] { props_->SetBarcodeFormat(itf); }), 1);
  // Read from the other field than the one decoded, which shows that both received the format.
  EXPECT_EQ(region.Format(), "6;0;1;0;0;0;0;1");
  // A picture cannot be a barcode.
  TReportField& logo = F("PageHeader", "Logo");
  Select({&logo});
  EXPECT_EQ(StatesOf([&] { props_->DisplayAsBarcode(); }), 0);
  EXPECT_EQ(logo.DisplayMode(), dmStandard);
}

TEST_F(FieldProperties, TypedTextsRecordOneStateWhenTheTypingStops) {
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  struct Case {
    const char* what;
    std::function<void(const std::string&)> type;
    std::uint16_t caption;
  };
  // The margin row turns each text into its length, so typing "0.00" gives 1, 2, 3 and 4, and the
  // margin must end at 4.
  const Case cases[] = {
      {"format", [&](const std::string& t) { props_->SetFormatText(t); },
       Msg::DisplayFormatCaption},
      {"link", [&](const std::string& t) { props_->SetHyperlinkText(t); }, Msg::HyperlinkCaption},
      {"margin", [&](const std::string& t) { props_->SetInnerMargin(0, std::int32_t(t.size())); },
       Msg::FieldLeftMarginCaption},
  };
  for (const Case& c : cases) {
    // Emptied for each row, as the comparison below expects just this row's four delays.
    delays_.clear();
    EXPECT_EQ(StatesOf([&] {
                std::string typed;
                // Passes the growing text "0", "0.", "0.0", "0.00", one call for each key pressed.
                for (char ch : std::string("0.00")) c.type(typed += ch);
              }),
              1)
        << c.what;
    EXPECT_EQ(LastState(), LangStr(c.caption)) << c.what;
    // Each key asks for the delay again, yet the four of them make a single state.
    EXPECT_EQ(delays_, std::vector<int>(4, kTypedDelayMs)) << c.what;
  }
  EXPECT_EQ(amount.Format(), "0.00");
  EXPECT_EQ(amount.Hyperlink, "0.00");
  EXPECT_EQ(amount.LeftMargin, 4);
}

TEST_F(FieldProperties, ForbiddenNameKeepsTheOldOne) {
  TReportField& client = F("Detail", "Client");
  Select({&client});
  int states = States();
  // ErrorOf is used and not StatesOf, because the error would leave StatesOf before it could check
  // the token; the checks that follow do that by hand.
  EXPECT_NE(ErrorOf([&] { props_->RenameField("A.B"); }), 0);
  EXPECT_TRUE(cycle_.TokenFree());
  EXPECT_EQ(client.Name(), "Client");
  EXPECT_EQ(States(), states);
  EXPECT_EQ(StatesOf([&] { props_->RenameField("Acheteur"); }), 1);
  EXPECT_EQ(client.Name(), "Acheteur");
  EXPECT_EQ(LastState(), LangStr(Msg::FieldNameCaption));
}

TEST_F(FieldProperties, TotalCommitsOnlyOnceABaseFieldIsChosen) {
  TReportField& total = F("GroupFooter1", "Total");
  Select({&total});
  TCalcChoice choice{true, ccVertical, cmSum, false, "", "1", "1"};
  // The mode is chosen but its base field is not, so the field keeps cmPrecalcSum and the cycle
  // notes what is awaited.
  EXPECT_EQ(StatesOf([&] { props_->ApplyCalc(choice); }), 0);
  EXPECT_EQ(cycle_.PendingOperation(), Msg::PendingCalcMode);
  EXPECT_EQ(total.CalcMode(), cmPrecalcSum);
  choice.BaseField = "Montant";
  EXPECT_EQ(StatesOf([&] { props_->ApplyCalc(choice); }), 1);
  // Completing the choice also clears the pending operation; the test does not reset it itself.
  EXPECT_EQ(cycle_.PendingOperation(), 0);
  EXPECT_EQ(total.CalcMode(), cmSum);
  EXPECT_EQ(LastState(), LangStr(Msg::CalcModeCaption));
}

TEST_F(FieldProperties, InteractivityShownAgainAfterEachChoice) {
  TReportField &client = F("Detail", "Client"), &amount = F("Detail", "Montant");
  EXPECT_EQ(ShownInteractivity(client), inOnProtocol);
  EXPECT_EQ(ShownInteractivity(amount), inNo);
  struct Case {
    TReportField* field;
    TInteractivity chosen, shown;
    // The number of states expected, 0 where the choice is not offered for the field.
    int states;
  };
  // The rows act one after the other on the same two fields, so each starts from what the row
  // before it left. In the refused row the amount goes on showing inNo, its starting value.
  const Case cases[] = {
      {&client, inNo, inNo, 1},  // kept for a text field as a false condition
      {&client, inYes, inYes, 1},       {&client, inOnProtocol, inOnProtocol, 1},
      {&amount, inOnProtocol, inNo, 0},  // not offered for a number
      {&amount, inYes, inYes, 1},       {&amount, inNo, inNo, 1},
  };
  for (const Case& c : cases) {
    Select({c.field});
    EXPECT_EQ(StatesOf([&] { props_->SetInteractivity(c.chosen); }), c.states) << int(c.chosen);
    EXPECT_EQ(ShownInteractivity(*c.field), c.shown) << c.field->Name() << int(c.chosen);
  }
}

TEST_F(FieldProperties, TheConditionEditorMakesTheFieldInteractiveEvenWhenCancelled) {
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  // The editor is cancelled, but the field has been made interactive before it opens, and that
  // alone is worth a state.
  EXPECT_EQ(
      StatesOf([&] { props_->EditInteractiveCondition([](std::string&, int) { return false; }); }),
      1);
  EXPECT_EQ(ShownInteractivity(amount), inYes);  // the condition made is "1"
  EXPECT_EQ(StatesOf([&] {
              props_->EditInteractiveCondition([](std::string& formula, int type) {
                // The second editor starts from the condition that the cancelled one left behind,
                // which shows that it was really stored.
                EXPECT_EQ(formula, "1");
                EXPECT_EQ(type, 4);
                formula = "(Montant > 100)";
                return true;
              });
            }),
            1);
  // A condition of "1" is shown as a plain yes, and one that has to be evaluated as inOnCondition.
  EXPECT_EQ(ShownInteractivity(amount), inOnCondition);
  EXPECT_EQ(LastState(), LangStr(Msg::HyperlinkConditionCaption));
}

TEST_F(FieldProperties, PositionIsAppliedOnceItsChoiceIsComplete) {
  auto ui = std::make_unique<ScriptedUIService>();
  // Kept before the move so that the messages put to the user can be read afterwards.
  ScriptedUIService* asked = ui.get();
  SetUIService(std::move(ui));
  CurrentRun().qyMuteMode = false;
  TReportField& client = F("Detail", "Client");
  TReportField& order = F("Detail", "Commande");
  Select({&order});
  TFieldPosChoice anchored;
  anchored.Mode = pmAnchored;
  anchored.Base = &client;
  // A side without its alignment waits.
  anchored.Side = asRight;
  EXPECT_EQ(StatesOf([&] { props_->ApplyPosition(anchored); }), 0);
  EXPECT_EQ(cycle_.PendingOperation(), Msg::PendingFieldPosMode);
  EXPECT_NE(order.PosMode, pmAnchored);
  // The missing half is added to the same choice object, which is then applied again as a whole.
  anchored.Alignment = alLeftOrTop;
  EXPECT_EQ(StatesOf([&] { props_->ApplyPosition(anchored); }), 1);
  EXPECT_EQ(LastState(), "Mode de positionnement");
  EXPECT_EQ(order.PosMode, pmAnchored);
  EXPECT_EQ(order.AnchorBase, &client);
  // The base anchored back to its own anchored field: a circle, refused.
  Select({&client});
  // Mode and base are copied together, as a refusal must restore or keep both.
  const PosState before{client.PosMode, client.AnchorBase};
  anchored.Base = &order;
  // The alignment is still set from the earlier step, so this choice is complete and the circle is
  // the one reason left to refuse it.
  anchored.Side = asLeft;
  EXPECT_EQ(StatesOf([&] { props_->ApplyPosition(anchored); }), 0);
  // Taking back() of an empty list is undefined behaviour, so the test stops here if no message
  // was shown.
  ASSERT_FALSE(asked->asked.empty());
  EXPECT_NE(asked->asked.back().text.find("circulaire"), std::string::npos);
  EXPECT_EQ((PosState{client.PosMode, client.AnchorBase}), before);
  // Slaved: one master waits; both apply, with levels.
  TReportField& total = F("GroupFooter1", "Total");
  Select({&total});
  TFieldPosChoice slave;
  slave.Mode = pmSlave;
  slave.LeftMaster = &F("Detail", "Montant");
  EXPECT_EQ(StatesOf([&] { props_->ApplyPosition(slave); }), 0);
  // The same field may serve as both masters; what counts is that both are given.
  slave.RightMaster = slave.LeftMaster;
  slave.Levels = true;
  // Raising the top level to 5 from the pair 0 and 3 gives 5 for both levels, as the last checks
  // read. The first level does not stay where it was.
  slave.SlaveLevels = RaiseTopLevel({0, 3}, 5);
  EXPECT_EQ(StatesOf([&] { props_->ApplyPosition(slave); }), 1);
  EXPECT_EQ(total.Master1, slave.LeftMaster);
  EXPECT_EQ(total.LastLevel, 5);
  EXPECT_EQ(total.FirstLevel, 5);
}

TEST_F(FieldProperties, DataColumnAndMirrorWaitForTheirChoice) {
  TReportField& title = F("GroupFooter1", "TitreTotal");
  Select({&title});
  // An empty optional means that a data column is wanted but not yet named. The field goes on
  // being a constant until the name comes.
  EXPECT_EQ(StatesOf([&] { props_->ChooseDataColumn(std::nullopt); }), 0);
  EXPECT_EQ(cycle_.PendingOperation(), Msg::PendingDataSource);
  EXPECT_EQ(title.SourceKind(), srConst);
  EXPECT_EQ(StatesOf([&] { props_->ChooseDataColumn("Region"); }), 1);
  EXPECT_EQ(LastState(), "Colonne associée");
  EXPECT_EQ(title.SourceKind(), srData);
  EXPECT_EQ(title.Name(), "Region");  // the name was free in its block
  EXPECT_EQ(StatesOf([&] { props_->ApplyMirror(nullptr); }), 0);
  // Each unfinished choice has its own pending number, so the mirror's cannot be taken for the
  // data column's.
  EXPECT_EQ(cycle_.PendingOperation(), Msg::PendingMirrorSource);
  // The title is called Region by now as well. Looking it up by block keeps the two apart.
  TReportField& region = F("Detail", "Region");
  EXPECT_EQ(StatesOf([&] { props_->ApplyMirror(&region); }), 1);
  EXPECT_EQ(LastState(), "Champ primaire");
  EXPECT_EQ(title.SourceKind(), srMirror);
  EXPECT_EQ(title.PrimaryField, &region);
}

TEST_F(FieldProperties, TypeChangesReplaceTheFieldInTheSelection) {
  TReportField& title = F("GroupFooter1", "TitreTotal");
  Select({&title});
  // Compared as an address and never read through, since the old field is no longer in use by the
  // time the test looks at it.
  const TReportObject* replaced = nullptr;
  props_->Hooks.FieldReplaced = [&](const TReportObject* old, TReportField&) { replaced = old; };
  // A text field cannot hold a date, so another field object takes its place. From here on title
  // must not be used.
  EXPECT_EQ(StatesOf([&] { props_->ChooseDataColumn(TDataColumn{"Shipped", dtDateTime, ""}); }), 1);
  EXPECT_EQ(LastState(), "Colonne associée");
  EXPECT_EQ(replaced, static_cast<const TReportObject*>(&title));
  // The new field is reached through the selection, which has to follow the replacement; a null
  // here would mean it still lacked a field.
  TReportField* date = selection_.AnchorField();
  ASSERT_NE(date, nullptr);
  EXPECT_EQ(date->GetDataType(), dtDateTime);
  EXPECT_EQ(date->Name(), "Shipped");
  EXPECT_EQ(date->SourceKind(), srData);
  EXPECT_EQ(&F("GroupFooter1", "Shipped"), date);
  // A compatible column keeps the field object.
  EXPECT_EQ(StatesOf([&] { props_->ChooseDataColumn(TDataColumn{"Due", dtDateTime, ""}); }), 1);
  EXPECT_EQ(selection_.AnchorField(), date);
  // The radio group: one state under the group's caption; a memo is 5 cm square.
  EXPECT_EQ(StatesOf([&] { props_->SetDataType(dtMemo); }), 1);
  EXPECT_EQ(LastState(), "Type de la valeur");
  TReportField* memo = selection_.AnchorField();
  EXPECT_EQ(memo->GetDataType(), dtMemo);
  // The 5 cm are converted to the document's own length unit before the comparison.
  EXPECT_NEAR(double(memo->GetWidth()), double(memo->Block().Document().CmToUnit(5)), 0.05);
  // Choosing the type the field already has replaces nothing and records nothing.
  EXPECT_EQ(StatesOf([&] { props_->SetDataType(dtMemo); }), 0);
}

TEST_F(FieldProperties, DescriptionConstantAndVisibilityAreOneStateEach) {
  TReportField& title = F("GroupFooter1", "TitreTotal");
  TReportField& client = F("Detail", "Client");
  Select({&title});
  EXPECT_EQ(StatesOf([&] {
              for (const char* typed : {"T", "To", "Total"}) props_->TypeDescription(typed);
            }),
            1);
  EXPECT_EQ(LastState(), "Intitulé");
  EXPECT_EQ(title.GetDescription(), "Total");
  // This setter gets its caption as a message number, and the undo state carries the text found
  // under it.
  EXPECT_EQ(StatesOf([&] { props_->TypeConstant("Total région", Msg::ConstValueCaption); }), 1);
  EXPECT_EQ(LastState(), "Valeur de la constante");
  EXPECT_EQ(title.GetAsString(), "Total région");
  Select({&title, &client});
  struct Case {
    TFieldProperties::TFieldVisibility visibility;
    const char* caption;
    const char* formula;
    bool hidden;
  };
  // The first two rows write the same formula "0", so the design-time flag alone tells them apart.
  // The second row must therefore clear the flag that the first one set.
  const Case cases[] = {
      {TFieldProperties::fvHiddenAtDesignTime, "Invisible en conception et à l'exécution", "0",
       true},
      {TFieldProperties::fvInvisible, "Invisible à l'exécution", "0", false},
      {TFieldProperties::fvVisible, "Visible", "1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatesOf([&] { props_->SetVisibility(c.visibility); }), 1) << c.caption;
    EXPECT_EQ(LastState(), c.caption);
    // Both selected fields are checked, though each choice counts as one state.
    for (const TReportField* f : {&title, &client}) {
      EXPECT_EQ(f->VisibleFormula, c.formula) << c.caption;
      EXPECT_EQ(f->HiddenAtDesignTime(), c.hidden) << c.caption;
    }
  }
  // The condition goes to every selected field; a cancelled editor records too.
  EXPECT_EQ(StatesOf([&] {
              props_->EditVisibleCondition([](std::string& formula, int type) {
                EXPECT_EQ(type, 4);
                formula = "(PageNumber > 1)";
                return true;
              });
            }),
            1);
  EXPECT_EQ(LastState(), "Condition...");
  EXPECT_EQ(client.VisibleFormula, "(PageNumber > 1)");
  EXPECT_EQ(
      StatesOf([&] { props_->EditVisibleCondition([](std::string&, int) { return false; }); }), 1);
  // The cancelled editor leaves the earlier condition in place. It was checked on the other field
  // before, so this also shows that it reached both.
  EXPECT_EQ(title.VisibleFormula, "(PageNumber > 1)");
}

TEST_F(FieldProperties, BreakCriterionTakesTheFirstFreeLevel) {
  // The report is said to have two levels while just one has its criterion, so the first free
  // level is 2.
  props_->Levels = [] { return 2; };
  TReportField& client = F("Detail", "Client");
  Select({&client});
  EXPECT_EQ(StatesOf([&] { props_->SetGroupCriterion(true); }), 1);
  EXPECT_EQ(client.GroupLevel, 2);
  EXPECT_EQ(LastState(), "Critère de rupture de liste");
  struct Case {
    const char* block;
    const char* field;
    int error;
  };
  const Case cases[] = {
      {"Detail", "Jour", Msg::InternalError},    // every level has its criterion
      {"Detail", "Region", Msg::InternalError},  // (checked before the field's own)
      {"GroupHeader1", "Titre", Msg::InternalError},
  };
  for (const Case& c : cases) {
    Select({&F(c.block, c.field)});
    // The refusal comes as an error, and the token check after it makes sure that the next row can
    // start an edit.
    EXPECT_EQ(ErrorOf([&] { props_->SetGroupCriterion(true); }), c.error) << c.field;
    EXPECT_TRUE(cycle_.TokenFree()) << c.field;
  }
  // One level free again: the others' own refusals.
  Select({&client});
  // Giving the level back removes the general refusal, so the checks on the field itself are
  // reached.
  EXPECT_EQ(StatesOf([&] { props_->SetGroupCriterion(false); }), 1);
  // Region already serves as a criterion, Titre meets a level that has one, and Suite is unfit by
  // its nature. The order of the checks decides which error the user sees, so each row names a
  // different one.
  const Case refused[] = {
      {"Detail", "Region", Msg::AlreadyBreakCriterion},
      {"GroupHeader1", "Titre", Msg::LevelCriterionTaken},
      {"GroupHeader1", "Suite", Msg::UnfitBreakCriterion},  // a constant
  };
  for (const Case& c : refused) {
    Select({&F(c.block, c.field)});
    EXPECT_EQ(ErrorOf([&] { props_->SetGroupCriterion(true); }), c.error) << c.field;
    EXPECT_TRUE(cycle_.TokenFree()) << c.field;
  }
}

TEST_F(FieldProperties, LinkKindEmptiesTheLinkAndAPopUpViewNeedsAView) {
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  props_->SetInteractivity(inYes);
  props_->SetHyperlinkText("rapport.qnd");
  // The typed link is committed now, so that its state is not counted with the change of kind
  // below.
  cycle_.FireDeferred();
  EXPECT_EQ(StatesOf([&] { props_->SetHyperlinkKind(lkReport); }), 1);
  EXPECT_EQ(LastState(), "Rapport lié");
  EXPECT_EQ(amount.HyperlinkKind, lkReport);
  // The text written for the former kind is not carried over to the new one.
  EXPECT_TRUE(amount.Hyperlink.empty());
  // No view to show: refused, the kind kept.
  EXPECT_EQ(ErrorOf([&] { props_->SetHyperlinkKind(lkView); }), Msg::NoSuitableView);
  EXPECT_EQ(amount.HyperlinkKind, lkReport);
  EXPECT_TRUE(cycle_.TokenFree());
  // The filter's editor: recorded even when cancelled.
  EXPECT_EQ(StatesOf([&] { props_->EditLinkFormula(1, [](std::string&, int) { return false; }); }),
            1);
  EXPECT_EQ(StatesOf([&] {
              props_->EditLinkFormula(1, [](std::string& f, int type) {
                // The filter is edited as type 0, unlike the conditions in the other tests, which
                // are type 4.
                EXPECT_EQ(type, 0);
                f = "(\"Nord\")";
                return true;
              });
            }),
            1);
  EXPECT_EQ(amount.HyperlinkFilter, "(\"Nord\")");
  EXPECT_EQ(LastState(), "Filtre...");
}

// The formats offered: the dictionary's for the type, then the document's
// own of that type by name, each once.
TEST_F(FieldProperties, FormatChoicesAreTheDictionarysThenTheDocumentsByName) {
  TDocument& document = report_->Document();
  document.DefineFormat("Monnaie", dtFloat, "#,##0.00 \u20ac");
  // A format of another type, defined so that the float list below can show that it is left out.
  document.DefineFormat("Code", dtString, ">");
  const TStringList dictionary = repository_->DisplayModelFormats(dtFloat);
  std::vector<std::string> expected(dictionary.begin(), dictionary.end());
  // The document's own formats come after the dictionary's, each written as a colon and its name.
  expected.push_back(":Monnaie");
  EXPECT_EQ(FormatChoices(repository_.get(), document, dtFloat), expected);
  // With no dictionary the list holds just the document's formats for the type; when there are
  // none of those either, as for dates below, it is empty.
  EXPECT_EQ(FormatChoices(nullptr, document, dtString), std::vector<std::string>{":Code"});
  EXPECT_TRUE(FormatChoices(nullptr, document, dtDateTime).empty());
}

}  // namespace
}  // namespace qy::design
