// The design view's insertion, deletion, clipboard and layout commands
// without a window, on the demo's SalesByRegion report: what each creates
// or changes, the numbered refusals, and that each records exactly one
// undo state (and a refused one none).
#include "designer/design_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "designer/band_layout.h"
#include "designer/design_samples.h"
#include "designer/layout_commands.h"
#include "designer/tests/design_fixture.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "output/pdf/tests/tool_runner.h"
#include "report/model/custom_builder.h"
#include "report/model/document.h"
#include "report/run/design/report_builder.h"
#include "report/run/report_device.h"

namespace qy::design {
namespace {

namespace fs = std::filesystem;

// Drives the editing and layout commands without a window and checks both the document they leave
// and the undo history. Commands, tests and fixture share one selection and one edit cycle: a test
// selects elements and calls a command, and the cycle's SaveUndo hook passes the state's
// description to the component, whose undo count the test compares. A second fixture holds reports
// written by the tests and feeds the layout commands rows of the demo data, with sqlite3 as an
// independent reading of the same files. The ruler, sample and style tests at the end need no
// report and compare computed geometry with worked numbers.
class DesignCommands : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    component_ = std::make_unique<TDesignReport>(nullptr);
    report_ = &LoadDesign(*component_);
    // The states the commands record through the cycle arrive here, which is why States() can read
    // them from the component. The lambda captures the fixture, so it must not be called once
    // component_ has been reset.
    cycle_.SaveUndo = [this](const std::string& d) { component_->SaveUndo(d); };
    commands_ = std::make_unique<TDesignCommands>(*report_, selection_, cycle_);
    // Nom has a description and Montant an empty one, while Jour is not listed at all, so the
    // header tests can tell a description from a fallback to the field's name.
    commands_->Hooks.DataColumns = [] {
      return std::vector<TDataColumn>{{"Nom", dtString, "Nom du client"}, {"Montant", dtFloat, ""}};
    };
    layout_ = std::make_unique<TLayoutCommands>(*report_, selection_, cycle_);
  }
  void TearDown() override {
    // The command objects were built on the report that component_ holds, so they go before it.
    // The base fixture is torn down last because the component was loaded through it.
    layout_.reset();
    commands_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  // Dereferences without a check, so the block must exist. Tests that expect a block to be gone
  // call FindBlock on the report instead.
  TReportBlock& Block(const char* name) { return *report_->FindBlock(name); }
  TReportField& F(const char* block, const char* name) { return Field(*report_, block, name); }
  int States() const { return component_->UndoCount(); }
  // The order of the list counts: the first element is the one the alignment and size commands
  // take as their reference.
  void Select(std::initializer_list<TReportElement*> elements) {
    selection_.Clear();
    for (TReportElement* e : elements) selection_.Select(*e);
  }
  // A second group level, as the groups page would add it.
  void AddSecondLevel() {
    report_->CreateStandardBlock("GroupHeader2");
    report_->CreateStandardBlock("GroupFooter2");
  }
  // Whether the command raised that number, leaving the token free and no
  // undo state recorded.
  void ExpectRefused(int number, const std::function<void()>& command) {
    // Besides the error number, the token is checked because an insertion takes it in
    // BeginFieldInsertion and holds it until the click. A refusal at the click must give it back,
    // or the next command could not start.
    const int states = States();
    EXPECT_EQ(ErrorOf(command), number);
    EXPECT_TRUE(cycle_.TokenFree());
    EXPECT_EQ(States(), states);
  }

  std::unique_ptr<TDesignReport> component_;
  // Borrowed from component_, so it is valid only until TearDown resets that.
  TDeviceReport* report_ = nullptr;
  TDesignSelection selection_;
  TEditCycle cycle_;
  std::unique_ptr<TDesignCommands> commands_;
  std::unique_ptr<TLayoutCommands> layout_;
};

TEST_F(DesignCommands, EveryInsertionKindMakesItsFieldInOneUndoState) {
  struct Case {
    int kind;
    const char* name;
    TDataType type;
    TSourceKind source;
    TCalcMode calc;
    const char* format;
    long double widthCm;
  };
  // The cases run in order on the same footer, so the names depend on the fields left by earlier
  // rows. Widths are in centimetres and are compared after conversion by the device.
  const Case cases[] = {
      {fkField, "Field1", dtString, srConst, cmNone, "", 2},
      {fkField, "Field2", dtString, srConst, cmNone, "", 2},  // Field1 is taken now
      {fkData, "Nom", dtString, srData, cmNone, "", 4},
      {fkLabel, "Label1", dtString, srConst, cmNone, "", 2},
      {fkImage, "Image1", dtImage, srConst, cmNone, "", 5},
      {fkMemo, "Memo1", dtMemo, srConst, cmNone, "", 5},
      {fkDate, "Date1", dtDateTime, srCalc, cmDate, "", 2},
      {fkDateTime, "DateTime1", dtDateTime, srCalc, cmNow, "d/mm/yyyy h:mm:ss", 4},
      {fkPage, "Page1", dtFloat, srCalc, cmPageNumber, "0", 1},  // integers are number fields
      {fkPageCount, "NumberOfPages1", dtFloat, srCalc, cmNumberOfPages, "0", 1},
      {fkTitle, "Title1", dtString, srCalc, cmTitle, "", 8},
      {fkSubtitle, "SubTitle1", dtString, srCalc, cmFormula, "", 8},
      {fkFrame, "Frame1", dtUnknown, srConst, cmNone, "", 4},
  };
  TReportBlock& footer = Block("PageFooter");
  const TReportDevice& device = report_->Device();
  for (const Case& c : cases) {
    const int states = States();
    // Insertion takes two steps: this call chooses the kind and takes the token, and CreateField
    // uses both and frees the token. The assertion stops the test if the first step fails, since
    // the second has nothing to work with then.
    ASSERT_TRUE(commands_->BeginFieldInsertion(c.kind));
    EXPECT_FALSE(cycle_.TokenFree());  // held until the click
    // A click 30 pixels right of the block's left edge and 5 below its title.
    TReportField& f = commands_->CreateField(footer, footer.CanvasPX() + 30, kTitleHeight + 5);
    EXPECT_EQ(f.Name(), c.name);
    EXPECT_EQ(f.GetDataType(), c.type) << c.name;
    EXPECT_EQ(f.SourceKind(), c.source) << c.name;
    EXPECT_EQ(f.CalcMode(), c.calc) << c.name;
    EXPECT_EQ(f.Format(), c.format) << c.name;
    EXPECT_EQ(f.GetPWidth(), device.XToPx(c.widthCm)) << c.name;
    EXPECT_GT(f.GetPHeight(), 0) << c.name;
    EXPECT_EQ(f.PX, 30);
    EXPECT_EQ(f.PY(), 5);
    EXPECT_EQ(States(), states + 1) << c.name;
    // Index 0 is the latest state, not the oldest.
    EXPECT_EQ(component_->UndoDescription(0), "Créer champ");
    EXPECT_TRUE(cycle_.TokenFree());
    EXPECT_EQ(selection_.AnchorField(), &f);
  }
  // These two kinds carry more than the table shows: a frame starts with a border of width 2 and a
  // subtitle with its formula.
  EXPECT_EQ(F("PageFooter", "Frame1").GetBorderWidth(), 2);
  EXPECT_EQ(F("PageFooter", "SubTitle1").Formula, "Subtitle");
  // A click outside the block's area places the field at (0, 0).
  ASSERT_TRUE(commands_->BeginFieldInsertion(fkLabel));
  // The click is 3 pixels left of the canvas and far below the block. It is not moved to the
  // nearest edge: y becomes 0 and not the block's bottom.
  TReportField& outside = commands_->CreateField(footer, footer.CanvasPX() - 3, 500000);
  EXPECT_EQ(outside.PX, 0);
  EXPECT_EQ(outside.PY(), 0);
}

TEST_F(DesignCommands, ChartBlocksTakeOnlyMirrorsOfThePrimaryField) {
  TReportBlock& chart = report_->CreateBlock("Chart", bkGraphic);
  ASSERT_TRUE(commands_->BeginFieldInsertion(fkLabel));
  ExpectRefused(Msg::FieldKindNotInChart, [&] { commands_->CreateField(chart, 0, 0); });
  // The refused label ended its insertion, so a new one has to begin before the next click.
  ASSERT_TRUE(commands_->BeginFieldInsertion(fkField));
  TReportField& mirror = commands_->CreateField(chart, 0, 0);
  // In a chart block the plain field kind does not give a constant, as it does in the page footer,
  // but a mirror that names its source as block and field.
  EXPECT_EQ(mirror.SourceKind(), srMirror);
  EXPECT_EQ(mirror.DbFieldName, "Detail.Commande");  // the first number field of Detail
  EXPECT_EQ(mirror.Name(), "Field1");
  // Only the page header left: no field to mirror.
  report_->InitEmptyReport(false);
  ASSERT_EQ(report_->BlockList().Blocks(0).Name(), "PageHeader");
  TReportBlock& bare = report_->CreateBlock("Chart", bkGraphic);
  ASSERT_TRUE(commands_->BeginFieldInsertion(fkField));
  ExpectRefused(Msg::NoPrimaryFieldForChart, [&] { commands_->CreateField(bare, 0, 0); });
  EXPECT_EQ(bare.FieldCount(), 0);
}

TEST_F(DesignCommands, TotalsGoToEveryGroupFooterWithASum) {
  // The second level gives two group footers, so that one command has more than one total to
  // create and still records a single state.
  AddSecondLevel();
  TReportField& amount = F("Detail", "Montant");
  Select({&amount});
  const int states = States();
  commands_->CreateTotalsForSelection();
  EXPECT_EQ(States(), states + 1);
  for (int level : {1, 2}) {
    const std::string footer = "GroupFooter" + std::to_string(level);
    TReportField& total = F(footer.c_str(), "Total_Montant");
    // Each total sums the detail field, resets at the level of its own footer and has the detail
    // field as its master. That link is what the repeated command below finds, and why it has
    // nothing left to do.
    EXPECT_EQ(total.CalcMode(), cmSum);
    EXPECT_EQ(total.BaseField, &amount);
    EXPECT_EQ(total.ResetLevel, level);
    EXPECT_EQ(total.Master1, &amount);
  }
  // Again: every footer has its slave now; a text field never totals.
  ExpectRefused(Msg::NoTotalToCreate, [&] { commands_->CreateTotalsForSelection(); });
  Select({&F("Detail", "Client")});
  ExpectRefused(Msg::NoTotalToCreate, [&] { commands_->CreateTotalsForSelection(); });
  // A total of a slave footer field goes to its master.
  Select({&F("GroupFooter2", "Total_Montant")});
  ExpectRefused(Msg::NoTotalToCreate, [&] { commands_->CreateTotalsForSelection(); });
}

TEST_F(DesignCommands, ColumnHeadersFollowTheDetailFields) {
  commands_->CreateColHeaderFields();
  // The sales report has no such block at the start; the command creates it along with the fields,
  // hung as a slave band, and leaves it selected.
  TReportBlock& header = Block("ColHeader");
  EXPECT_EQ(header.PosMode, bpSlave);
  EXPECT_EQ(selection_.SelectedBlock(), &header);
  TReportField& client = F("ColHeader", "Header_Client");
  EXPECT_EQ(client.Master1, &F("Detail", "Client"));
  EXPECT_EQ(client.GetAsString(), "Nom du client");  // its column's description
  // The column list of the fixture has no Jour, so the header falls back to the field's own name.
  EXPECT_EQ(F("ColHeader", "Header_Jour").GetAsString(), "Jour");
  const int count = header.FieldCount(), states = States();
  commands_->CreateColHeaderFields();  // nothing new: every field has its header
  EXPECT_EQ(header.FieldCount(), count);
  // Unlike the totals, a run that finds nothing to add is not refused and still records a state.
  EXPECT_EQ(States(), states + 1);
}

TEST_F(DesignCommands, ArraysChainLabelsAndDataFields) {
  TReportBlock& footer = Block("PageFooter");
  // The click lands at (10, 2) inside the block and places the first label alone. Its data field
  // hangs under it and the second label beside it, so the rest of the grid is positioned by
  // anchors and not by coordinates of its own.
  commands_->CreateArray(footer, {{"Nom", dtString, "Nom du client"}, {"Montant", dtFloat, ""}},
                         true, aoHorizontal, footer.CanvasPX() + 10, kTitleHeight + 2);
  TReportField& label1 = F("PageFooter", "Label_Nom");
  TReportField& data1 = F("PageFooter", "Nom");
  TReportField& label2 = F("PageFooter", "Label_Montant");
  EXPECT_EQ(label1.PosMode, pmFree);
  EXPECT_EQ(label1.PX, 10);
  EXPECT_EQ(label1.GetAsString(), "Nom du client");
  EXPECT_EQ(data1.AnchorBase, &label1);
  EXPECT_EQ(data1.AnchorSide, asTop);
  EXPECT_EQ(label2.AnchorBase, &label1);
  EXPECT_EQ(label2.AnchorSide, asLeft);
  EXPECT_EQ(F("PageFooter", "Montant").DbFieldName, "Montant");
  // Two columns with a label and a data field each: all four new fields end up selected.
  EXPECT_EQ(selection_.Elements().size(), 4u);
  EXPECT_EQ(component_->UndoDescription(0), "Créer un tableau de champs");
}

TEST_F(DesignCommands, DeletionRefusesDetailAndAsksOnceAboutSlaves) {
  ExpectRefused(Msg::DetailNotDeletable, [&] {
    Select({&Block("Detail")});
    commands_->DeleteSelection();
  });
  // The column headers become slaves of the Detail fields, which gives the deletions below
  // something to ask about.
  commands_->CreateColHeaderFields();
  // With mute mode off, the question about slaves is put to ui_, whose `asked` list the loop
  // counts.
  CurrentRun().qyMuteMode = false;
  struct Case {
    const char *first, *second;
    int answer;
  };
  // The rounds use different fields because the first deletes its pair for good. Answering no
  // keeps the headers as free fields, answering yes deletes them too; in both cases the selected
  // fields go.
  for (const Case& c : {Case{"Client", "Commande", IDNO}, Case{"Jour", "Montant", IDYES}}) {
    Select({&F("Detail", c.first), &F("Detail", c.second)});
    // One answer is supplied although each of the two fields has a header, so it has to serve for
    // both.
    ui_->buttons = {c.answer};
    ui_->asked.clear();
    const int states = States();
    commands_->DeleteSelection();
    EXPECT_EQ(ui_->asked.size(), 1u);  // once for the whole deletion
    EXPECT_EQ(States(), states + 1);
    for (const char* name : {c.first, c.second}) {
      EXPECT_EQ(Block("Detail").FindField(name), nullptr);
      const TReportElement* slave = Block("ColHeader").FindField(std::string("Header_") + name);
      EXPECT_EQ(slave != nullptr, c.answer == IDNO) << name;
      if (slave) {
        EXPECT_EQ(slave->AsField()->PosMode, pmFree);  // its master went
      }
    }
    // Once its fields are gone, the selection falls back to the block that held them.
    EXPECT_EQ(selection_.SelectedBlock(), &Block("Detail"));
  }
  // A group key field refuses; the deletion is still committed.
  Select({&F("Detail", "Region")});
  // ExpectRefused does not fit here: this error is raised while the deletion is under way, so a
  // state is recorded all the same. The checks after it make sure that the error leaves neither
  // the token held nor events switched off.
  const int states = States();
  EXPECT_EQ(ErrorOf([&] { commands_->DeleteSelection(); }), Msg::GroupKeyFieldNotDeletable);
  EXPECT_EQ(States(), states + 1);
  EXPECT_TRUE(cycle_.TokenFree());
  EXPECT_TRUE(cycle_.EventsEnabled());
  // The document is never deleted: nothing happens.
  selection_.Clear();
  // An empty selection stands for the document itself, so the command has nothing it may delete
  // and records no state.
  const int before = States();
  commands_->DeleteSelection();
  EXPECT_EQ(States(), before);
  // Any other block can go.
  Select({&Block("PageFooter")});
  commands_->DeleteSelection();
  EXPECT_EQ(report_->FindBlock("PageFooter"), nullptr);
  EXPECT_EQ(selection_.Kind(), skDocument);
}

TEST_F(DesignCommands, PasteShiftsACopyInItsOwnBlockAndKeepsItElsewhere) {
  TReportField& total = F("GroupFooter1", "Total");
  // The number at the end lets the paste into the same block show how a new name is found: Total1
  // is taken, so the copy becomes Total2.
  total.SetName("Total1");
  Select({&total});
  const int states = States();
  commands_->CopySelection();
  // Copying changes only the clipboard and leaves the undo history alone.
  EXPECT_EQ(States(), states);
  const std::string text = UI().ClipboardText();
  // The clipboard holds plain report syntax, indented as in a report file and with the block's
  // name before the field's. Searching from position 0 makes this a test of the beginning only.
  EXPECT_EQ(text.rfind("\t\tField=GroupFooter1.Total1, Float, Calc", 0), 0u) << text;
  // Into its own block: a new name, 12 pixels right and down.
  Select({&Block("GroupFooter1")});
  commands_->PasteClipboard();
  TReportField& copy = F("GroupFooter1", "Total2");
  EXPECT_EQ(copy.PX, total.PX + 12);
  EXPECT_EQ(copy.PY(), total.PY() + 12);
  EXPECT_EQ(selection_.AnchorField(), &copy);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(component_->UndoDescription(0), "Coller");
  // Into another block: the same name and place.
  Select({&Block("PageHeader")});
  commands_->PasteClipboard();
  TReportField& other = F("PageHeader", "Total1");
  EXPECT_EQ(other.PX, total.PX);
  EXPECT_EQ(other.PY(), total.PY());
  // The calculation travels with the text, so the copy keeps its mode even in a block of another
  // kind.
  EXPECT_EQ(other.CalcMode(), cmPrecalcSum);
  // A block copies its fields; cut takes them away.
  Select({&Block("PageFooter")});
  commands_->CopySelection();
  // With a block selected, the text holds the block's fields.
  EXPECT_NE(UI().ClipboardText().find("Field=PageFooter.Pages"), std::string::npos);
  Select({&F("PageHeader", "Total1")});
  commands_->CutSelection();
  EXPECT_EQ(Block("PageHeader").FindField("Total1"), nullptr);
  // Cutting replaces the clipboard's earlier text with the field it removes, now under the name of
  // the block it was cut from.
  EXPECT_EQ(UI().ClipboardText().rfind("\t\tField=PageHeader.Total1", 0), 0u);
}

TEST_F(DesignCommands, PasteOfForeignTextPastesNothing) {
  TReportBlock& footer = Block("PageFooter");
  struct Case {
    const char* text;
    int error;
  };
  // An error of -1 marks text that must be accepted. In the third row the field's own line comes
  // before the unknown keyword, so an unchanged field count shows that a half-read field is not
  // left behind.
  const Case cases[] = {
      {"Hello from another program\n", Msg::InvalidSyntax},
      {"Height=12\n", Msg::InvalidSyntax},  // a block's statement: never the block's
      {"\t\tField=F.A, String, Const\n\t\t\tNoSuchThing=1\n", Msg::InvalidKeyword},
      {"\t\tField=F.Pic, Image, Const\n\t\tField=F.Bad, Image, Const\n", -1},
  };
  for (const Case& c : cases) {
    UI().SetClipboardText(c.text);
    const int count = footer.FieldCount(), states = States();
    // The height is watched because of the "Height=12" row: if that statement were read as the
    // target block's own, the field count would not show it.
    const std::string height = std::to_string(footer.GetPHeight());
    Select({&footer});
    const int error = ErrorOf([&] { commands_->PasteClipboard(); });
    // The accepted row adds its two fields and skips the checks for refusals. It has to stay last,
    // or the added fields would be present in the rows after it.
    if (c.error < 0) {
      EXPECT_EQ(footer.FieldCount(), count + 2);
      continue;
    }
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_EQ(footer.FieldCount(), count) << c.text;
    EXPECT_EQ(std::to_string(footer.GetPHeight()), height);
    EXPECT_EQ(States(), states);
    EXPECT_TRUE(cycle_.TokenFree());
  }
  // A picture outside the report's folder: refused, nothing pasted.
  const std::string outside =
      "\t\tField=F.Pic, Image, Const, \"" + (folder_ / "elsewhere.png").string() + "\"\n";
  // One path is absolute and one climbs out with "..", so both ways of leaving the report's folder
  // are covered. The count shows that the refusal comes without a field being added.
  for (const std::string& text :
       {outside, std::string("\t\tField=F.Pic, Image, Const, \"../../x.png\"\n")}) {
    UI().SetClipboardText(text);
    const int count = footer.FieldCount();
    Select({&footer});
    EXPECT_EQ(ErrorOf([&] { commands_->PasteClipboard(); }), Msg::FileOutsideAllowedFolders)
        << text;
    EXPECT_EQ(footer.FieldCount(), count);
  }
}

// ----- Layout ------------------------------------------------------------------------

TEST_F(DesignCommands, AlignAndEqualizeOnTheFirstSelectedField) {
  TReportField& a = F("Detail", "Client");
  TReportField& b = F("Detail", "Commande");
  TReportField& c = F("Detail", "Jour");
  struct Case {
    int kind;
    std::int32_t ax, aw, bx, bw, expectedBx;
  };
  // With the reference at 40 and 100 wide, right alignment puts a field of width 30 at 40 + 100 -
  // 30 = 110. The third number is the field's starting position, which must not influence the
  // result.
  const Case aligns[] = {
      {0, 40, 100, 7, 30, 40},  // left
      {1, 40, 10, 7, 5, 42},    // middle: 2.5 rounds to 2
      {1, 40, 13, 7, 6, 44},    // 3.5 rounds to 4
      {2, 40, 100, 7, 30, 110},
  };
  for (const Case& k : aligns) {
    // The third field has the second one's width but starts at 0, so equal results show that only
    // the reference and the width count.
    a.PX = k.ax, a.SetPWidth(k.aw), b.PX = k.bx, b.SetPWidth(k.bw), c.PX = 0, c.SetPWidth(k.bw);
    Select({&a, &b, &c});
    const int states = States();
    layout_->AlignSelection(k.kind);
    EXPECT_EQ(b.PX, k.expectedBx) << k.kind;
    EXPECT_EQ(c.PX, k.expectedBx) << k.kind;
    EXPECT_EQ(a.PX, k.ax);
    EXPECT_EQ(States(), states + 1);
  }
  a.SetPY(20), a.SetPHeight(10), b.SetPHeight(4);
  Select({&a, &b});
  // Kind 5 aligns bottoms: the reference ends at 20 + 10 = 30, so a height of 4 gives 26. Kind 4
  // below centres: 20 + (10 - 4) / 2 = 23.
  layout_->AlignSelection(5);
  EXPECT_EQ(b.PY(), 26);
  layout_->AlignSelection(4);
  EXPECT_EQ(b.PY(), 23);
  // Equalize: sizes of the first; a single field still records a state.
  b.SetPWidth(3), b.SetPHeight(3);
  // Kind 0 equalizes widths only, so the height stays 3 until kind 2, which reaches the height as
  // well, brings it to 10.
  layout_->EqualizeSelection(0);
  EXPECT_EQ(b.GetPWidth(), a.GetPWidth());
  EXPECT_EQ(b.GetPHeight(), 3);
  layout_->EqualizeSelection(2);
  EXPECT_EQ(b.GetPHeight(), 10);
  Select({&a});
  const int states = States();
  layout_->EqualizeSelection(2);
  EXPECT_EQ(States(), states + 1);
  EXPECT_EQ(component_->UndoDescription(0), "Egaliser");
  // Fields-only commands leave a block selection alone.
  Select({&Block("Detail")});
  layout_->AlignSelection(0);
  layout_->EqualizeSelection(0);
  EXPECT_EQ(States(), states + 1);
}

TEST_F(DesignCommands, AdjustReadsAtMostAHundredRows) {
  TReportField& client = F("Detail", "Client");
  int row = 0, read = 0, rewinds = 0;
  // Counting callbacks in place of data: rewind, end test and step. The end comes after 1000 rows,
  // well past the limit, so it is the limit that has to stop the reading.
  layout_->Hooks.Rows = {[&] { row = 0, ++rewinds; }, [&] { return row >= 1000; },
                         [&] { ++row, ++read; }, nullptr, nullptr};
  Select({&client});
  const int states = States();
  layout_->AdjustSelection(0);
  EXPECT_EQ(read, kAdjustRows);
  EXPECT_EQ(rewinds, 2);  // before and after
  EXPECT_EQ(States(), states + 1);
  // A constant field adjusts at once: no rows read.
  read = 0;
  // The width given to a constant does not depend on data, so the row hooks stay untouched.
  Select({&F("PageHeader", "TClient")});
  layout_->AdjustSelection(2);
  EXPECT_EQ(read, 0);
}

// The orders of the first quarter of 2024 with their customers, in the
// order of their numbers: a sort every collation agrees on.
const char* const kOrdersByNumber =
    "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
    "\tParameter=Du, DateTime\r\n\tParameter=Au, DateTime\r\n"
    "DOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=FR\r\n\tTitle=FR, \"Commandes\"\r\n"
    "\tPaperSize=A4\r\n\tLeftMargin=1\r\n\tRightMargin=1\r\n\tTopMargin=1\r\n"
    "\tBottomMargin=1\r\n\tDefaultFieldMargins=0, 0\r\n\tFont=Arial, 9, Black\r\n"
    "DATA\r\n\tSourceType=Tables\r\n\tConnector=TextFile\r\n\tDatabase=Demo\r\n"
    "\tDataset=customers\r\n\tJoin\r\n\t\tTables=customers, orders\r\n\t\tKind=Inner\r\n"
    "\t\tItem=Id, =, Client\r\n"
    "\tField=Nom, String, Data, customers, Nom\r\n\t\tStatus=Selected, Visible\r\n"
    "\tField=Commande, Integer, Data, orders, Id\r\n\t\tStatus=Selected, Visible\r\n"
    "\t\tSort=0, Asc\r\n"
    "\tField=Jour, DateTime, Data, orders, Jour\r\n\t\tStatus=Selected, Visible\r\n"
    "\t\tFilter=BETWEEN, Param, Du, Au\r\n";

// The customers' names of those orders as sqlite3 reads the demo's CSV files,
// in the order of the order numbers (at most `limit`).
std::vector<std::string> SqliteNames(const fs::path& data, const fs::path& work, int limit) {
  // The dates in the CSV are text as dd/mm/yyyy, which does not sort by time. The substr calls
  // rebuild them as yyyymmdd, so 31/03/2024 becomes 20240331 and BETWEEN compares correctly.
  // Skipping one line on import keeps the column titles out of the tables.
  const std::string script =
      ".mode csv\n.separator ;\n"
      "CREATE TABLE customers(Id INTEGER, Nom TEXT, Adresse TEXT, CodePostal TEXT, Ville "
      "TEXT, Region TEXT);\n.import --skip 1 " +
      (data / "customers.csv").string() +
      " customers\nCREATE TABLE orders(Id INTEGER, Client INTEGER, Produit INTEGER, Quantite "
      "INTEGER, Montant REAL, Jour TEXT);\n.import --skip 1 " +
      (data / "orders.csv").string() +
      " orders\n.mode list\nSELECT c.Nom FROM customers c JOIN orders o ON o.Client = c.Id "
      "WHERE substr(o.Jour, 7, 4) || substr(o.Jour, 4, 2) || substr(o.Jour, 1, 2) BETWEEN "
      "'20240101' AND '20240331' ORDER BY o.Id LIMIT " +
      std::to_string(limit) + ";\n";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before sqlite3 opens it.
  std::ofstream(work / "names.sql") << script;
  const qy::testing::ToolResult result =
      qy::testing::RunTool({"sqlite3", ":memory:", ".read " + (work / "names.sql").string()});
  // A failing tool is reported here with its output, but the function still returns whatever lines
  // there are. Callers that depend on the number of names check it themselves.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  std::vector<std::string> names;
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.push_back(line);
  return names;
}

// The width a data field takes to show each of `values` (what adjusting
// it to rows holding them gives), from `start`.
std::int32_t WidthFor(TReportDevice& device, TReportField& field,
                      const std::vector<std::string>& values, std::int32_t start) {
  // The field itself is used for measuring, so its width is kept and put back before returning;
  // the caller sees no change.
  const std::int32_t kept = field.GetPWidth();
  device.SetDummyCanvas(true);
  field.SetPWidth(start);
  // The width only grows from one value to the next, so the result is the larger of `start` and
  // the widest value's need. The added "00" and the factor 1.05 are the same allowance the
  // commands under test give, and the expected widths hold only while the two agree.
  for (const std::string& value : values) field.WidenToText(value + "00", 1.05);
  device.SetDummyCanvas(false);
  const std::int32_t width = field.GetPWidth();
  field.SetPWidth(kept);
  return width;
}

// For tests that need real rows: the report is written by the test and read with the demo's CSV
// data. The component has no report and layout_ stays null until Hold is called, which gives a
// test time to change the parameters first.
class DesignRowsTest : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    component_ = std::make_unique<TDesignReport>(nullptr);
    component_->Repository = repository_.get();
    component_->ReportDir = demo_.string();
    // The two parameters bound the query's period, day before month. They are set on the component
    // before a report is loaded, so one test can move Au and empty the result.
    component_->CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
    component_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
    cycle_.SaveUndo = [this](const std::string& d) { component_->SaveUndo(d); };
  }
  void TearDown() override {
    // The layout commands refer to the component's design report and have to go before it.
    layout_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  // The report file written into the test's copy of demo/ and held for design.
  TDeviceReport& Hold(const std::string& name, const std::string& text) {
    // Binary mode keeps the text's own line ends as they are, and the temporary stream closes
    // before the file is loaded.
    std::ofstream(demo_ / name, std::ios::binary) << text;
    component_->SetReportName(name);
    component_->LoadDesign();
    // Starting the history records the opening state, so the tests expect a count of 2 after one
    // command.
    component_->InitUndo();
    // Built only after loading because it is bound to the design report held at that moment. The
    // row hooks are set on the new object each time, since they do not carry over.
    layout_ = std::make_unique<TLayoutCommands>(component_->Design(), selection_, cycle_);
    layout_->Hooks.Rows = DesignRows(*component_);
    return component_->Design();
  }
  std::unique_ptr<TDesignReport> component_;
  TDesignSelection selection_;
  TEditCycle cycle_;
  std::unique_ptr<TLayoutCommands> layout_;
};

TEST_F(DesignRowsTest, AdjustReadsTheFirstHundredRowsOfTheHeldReportsData) {
  TDeviceReport& report =
      Hold("Orders.qnd", std::string(kOrdersByNumber) +
                             "REPORT\r\n\tBlock=Detail\r\n\t\tWidth=18\r\n\t\tHeight=0.5\r\n"
                             "\t\tField=Client, String, Data, Nom\r\n\t\t\tWidth=2\r\n"
                             "\t\tField=Nombre, Integer, Data, Commande\r\n\t\t\tX=8\r\n"
                             "\t\t\tWidth=0.5\r\n");
  TReportField& client = Field(report, "Detail", "Client");
  const std::vector<std::string> first = SqliteNames(demo_ / "data", folder_, kAdjustRows);
  // The limit is simply higher than the number of orders in the period, so this is the full list.
  // The assertions below make sure that more than the first hundred rows exist to be ignored.
  const std::vector<std::string> all = SqliteNames(demo_ / "data", folder_, 100000);
  ASSERT_EQ(first.size(), std::size_t(kAdjustRows));
  ASSERT_GT(all.size(), 1000u);
  const std::int32_t expected = WidthFor(report.Device(), client, first, 0);
  // The widest name comes after the hundredth row: the adjusted width is not its.
  ASSERT_LT(expected, WidthFor(report.Device(), client, all, 0));
  selection_.Select(client);
  layout_->AdjustSelection(0);
  EXPECT_EQ(client.GetPWidth(), expected);
  EXPECT_EQ(component_->UndoCount(), 2);
  EXPECT_EQ(component_->UndoDescription(0), "Ajuster");
  // Reading the data must not leave the edit token taken, nor, as checked next, a data source
  // attached to the device.
  EXPECT_TRUE(cycle_.TokenFree());
  // The rows were only read for the command, and rewound.
  EXPECT_EQ(report.Device().Data, nullptr);
  // A number field widens to the order numbers of those rows (both, one state).
  TReportField& number = Field(report, "Detail", "Nombre");
  selection_.Clear();
  selection_.Select(client);
  selection_.Select(number);
  // One pixel is far too narrow, so the expected width can only come from measuring again and not
  // from the earlier command.
  client.SetPWidth(1);
  layout_->AdjustSelection(2);
  EXPECT_EQ(client.GetPWidth(), expected);
  // The field started at 0.5 cm. Only its growth is checked, as the expected names say nothing
  // about how wide the numbers are.
  EXPECT_GT(number.GetPWidth(), report.Device().XToPx(0.5L));
  EXPECT_EQ(component_->UndoCount(), 3);
}

TEST_F(DesignRowsTest, WithoutRowsDataFieldsKeepTheirSizes) {
  // The period holds no order: the fields are not shrunk to nothing.
  component_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("01/01/2000", true));
  TDeviceReport& report =
      Hold("Orders.qnd",
           std::string(kOrdersByNumber) +
               "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n"
               "\t\tField=Client, String, Data, Nom\r\n\t\t\tWidth=2\r\n\t\t\tHeight=0.5\r\n");
  TReportField& client = Field(report, "Detail", "Client");
  const std::int32_t width = client.GetPWidth(), height = client.GetPHeight();
  selection_.Select(client);
  layout_->AdjustSelection(2);
  EXPECT_EQ(client.GetPWidth(), width);
  EXPECT_EQ(client.GetPHeight(), height);
  EXPECT_EQ(component_->UndoCount(), 2);  // the command still records its state
  EXPECT_EQ(report.Device().Data, nullptr);
}

TEST_F(DesignRowsTest, OptimizedWidthsOfABuiltListReadItsFirstHundredRows) {
  // The builder's list over the same orders, built by its first run.
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Plain.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
         "REPORT\r\n\tBlock=ColHeader\r\n\t\tHeight=0.5\r\n";
  Hold("List.qnd", std::string(kOrdersByNumber) +
                       "BUILDER=Quillory\r\n\tStyle=List\r\nREPORT\r\n\tBlock=Detail\r\n"
                       "\t\tHeight=0.5\r\n");
  TReportBuilder* builder = component_->GetBuilder();
  ASSERT_TRUE(builder);
  builder->ClearBuilt();
  builder->BuildReport();
  component_->SetChannel(chPDF);
  // The output goes into the test's own folder. The run is needed for the report it builds, not
  // for the file.
  component_->ChannelParams = {"FileName=" + (folder_ / "list.pdf").string()};
  component_->Run();
  // The pointer is fetched again because the run replaced the held report; the one from before
  // must not be used any more.
  builder = component_->GetBuilder();  // the held report is the built one now
  ASSERT_TRUE(builder && builder->Built);
  component_->InitUndo();
  TDeviceReport& report = component_->Design();
  // The layout commands made by Hold are bound to the report from before the run, so they are made
  // anew for the present one, together with their row hooks and the undo history.
  layout_ = std::make_unique<TLayoutCommands>(report, selection_, cycle_);
  layout_->Hooks.Rows = DesignRows(*component_);
  TReportField& name = *report.MainDetailBlock()->FieldByName("Nom").AsField();
  // The builder measures from a minimum of one centimetre, unlike the adjust command, so the
  // expected width starts there and not at 0.
  const std::int32_t expected = WidthFor(
      report.Device(), name, SqliteNames(demo_ / "data", folder_, TReportBuilder::kMeasuredRows),
      report.Device().XToPx(report.Document().CmToUnit(1)));
  // Narrowed to one pixel so that a command that does nothing cannot pass.
  name.SetPWidth(1);
  selection_.Select(*report.MainDetailBlock());
  ASSERT_TRUE(layout_->CanOptimizeFieldWidths(builder));
  layout_->OptimizeFieldWidths(*builder);
  EXPECT_EQ(builder->MeasuredRows(), TReportBuilder::kMeasuredRows);
  // The four columns fit the page: the names keep the width their values ask.
  EXPECT_EQ(name.GetPWidth(), expected);
  EXPECT_EQ(component_->UndoDescription(0), "Optimiser les largeurs de champs");
  EXPECT_EQ(report.Device().Data, nullptr);
}

// A builder that records what it is asked to do.
class RecordingBuilder : public TCustomBuilder {
 public:
  // Keeps the arguments instead of resizing, so the test can count the calls and see which options
  // were passed.
  void ResizeBody(bool allFields, bool stretch) override { asked.push_back({allFields, stretch}); }
  std::vector<std::pair<bool, bool>> asked;
};

TEST_F(DesignCommands, FieldWidthsAreOptimisedForTheDetailOfAListBuilder) {
  RecordingBuilder builder;
  struct Case {
    const char* block;  // selected; none: the Detail's field Client
    TDocumentStyle style;
    bool offered;
  };
  // Two conditions have to hold together: the Detail block itself is selected, not one of its
  // fields or another block, and the style is list, invoices or blank.
  const Case cases[] = {{"Detail", dsList, true},    {"Detail", dsInvoices, true},
                        {"Detail", dsBlank, true},   {"Detail", dsForms, false},
                        {"Detail", dsLabels, false}, {"GroupHeader1", dsList, false},
                        {nullptr, dsList, false}};
  for (const Case& c : cases) {
    builder.Style = c.style;
    builder.asked.clear();
    if (c.block) Select({&Block(c.block)});
    else Select({&F("Detail", "Client")});
    EXPECT_EQ(layout_->CanOptimizeFieldWidths(&builder), c.offered) << c.block << c.style;
    const int states = States();
    // Called even where the command is not offered: it must then leave the builder and the undo
    // history alone by itself, without relying on the caller's check.
    layout_->OptimizeFieldWidths(builder);
    EXPECT_EQ(States(), states + (c.offered ? 1 : 0)) << c.block << c.style;
    EXPECT_EQ(builder.asked.size(), c.offered ? 1u : 0u);
  }
  Select({&Block("Detail")});
  builder.Style = dsList;
  EXPECT_FALSE(layout_->CanOptimizeFieldWidths(nullptr));  // no builder
  layout_->OptimizeFieldWidths(builder);
  // The pair reads as all fields, without stretching.
  EXPECT_EQ(builder.asked.back(), std::make_pair(true, false));
  EXPECT_EQ(component_->UndoDescription(0), "Optimiser les largeurs de champs");
  EXPECT_TRUE(cycle_.TokenFree());
}

TEST_F(DesignCommands, MoveFieldExchangesWithItsNeighbourElseStepsPastZero) {
  TReportField& tclient = F("PageHeader", "TClient");
  // Free and without a neighbour to change places with, the field moves by one pixel; starting at
  // 0 shows that the position may become negative.
  tclient.PX = 0;
  tclient.PosMode = pmFree;
  Select({&tclient});
  layout_->MoveField(0);
  EXPECT_EQ(tclient.PX, -1);  // not held at 0
  layout_->MoveField(3);
  layout_->MoveField(3);
  // Moves are recorded under the same description as NestSelection.
  EXPECT_EQ(component_->UndoDescription(0), "Nicher");
  // Two fields anchored side by side change places.
  TReportField& a = F("Detail", "Client");
  TReportField& b = F("Detail", "Commande");
  // The second field hangs on the first. Moving it towards the first turns the link round, so the
  // first hangs on it afterwards, and the exchange is one undo state.
  b.SetAnchor(&a, asLeft);
  Select({&b});
  const int states = States();
  layout_->MoveField(0);
  EXPECT_EQ(a.AnchorBase, &b);
  EXPECT_EQ(States(), states + 1);
}

TEST_F(DesignCommands, DrawingOrderAndNesting) {
  TReportBlock& detail = Block("Detail");
  // Both references are taken before anything is reordered, because the indexes change with each
  // command while the references stay with their fields.
  TReportField& first = *detail.Fields(0).AsField();
  TReportField& last = *detail.Fields(detail.FieldCount() - 1).AsField();
  Select({&first});
  layout_->BringSelectionToFront();
  // The list is in drawing order: its end is drawn last and lies in front, its beginning lies at
  // the back.
  EXPECT_EQ(detail.Fields(detail.FieldCount() - 1).AsField(), &first);
  Select({&last});
  layout_->SendSelectionToBack();
  EXPECT_EQ(detail.Fields(0).AsField(), &last);
  Select({&F("Detail", "Client")});
  layout_->NestSelection(nsRight);
  EXPECT_EQ(F("Detail", "Client").Nest(), nsRight);
  EXPECT_EQ(component_->UndoDescription(0), "Nicher");
}

TEST_F(DesignCommands, BreakCriteriaTakeTheFirstFreeLevel) {
  // One level, taken by Region: no field may be made a criterion.
  Select({&F("Detail", "Client")});
  ExpectRefused(Msg::InternalError, [&] { layout_->SetFieldAsGroupCriterion(); });
  AddSecondLevel();
  Select({&F("Detail", "Region")});
  ExpectRefused(Msg::AlreadyBreakCriterion, [&] { layout_->SetFieldAsGroupCriterion(); });
  Select({&F("PageHeader", "TClient")});  // a constant
  ExpectRefused(Msg::UnfitBreakCriterion, [&] { layout_->SetFieldAsGroupCriterion(); });
  Select({&F("GroupHeader1", "Titre")});  // its header's level is taken
  ExpectRefused(Msg::LevelCriterionTaken, [&] { layout_->SetFieldAsGroupCriterion(); });
  int shown = 0;
  // The hook is told which level was given. It is set just before the one call that succeeds, and
  // the refusals above do not need it.
  layout_->Hooks.ShowGroupLevel = [&](int level) { shown = level; };
  Select({&F("Detail", "Client")});
  layout_->SetFieldAsGroupCriterion();
  // Region holds level 1, so 2 is the first level free. The document is selected afterwards in
  // place of the field.
  EXPECT_EQ(F("Detail", "Client").GroupLevel, 2);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(selection_.Kind(), skDocument);
}

}  // namespace
}  // namespace qy::design

// ----- Ruler and samples -------------------------------------------------------------

namespace qy::design {
namespace {

TEST(Ruler, WritesEvenNumbersOnlyAtSmallZoomsAndTicksEveryTenth) {
  // Forty pixels a unit keep the expected positions whole numbers.
  const auto toPx = [](long double v) { return std::int32_t(std::lround(v * 40)); };
  struct Case {
    long double zoom;
    std::vector<int> numbers;
  };
  // Up to a zoom of 0.5 the odd numbers are left out to make room. A width of 4.7 ends the numbers
  // at 4, while the ticks run to the end of the fifth unit: 5 times 10 makes 50.
  for (const Case& c :
       {Case{0.4L, {0, 2, 4}}, Case{0.5L, {0, 2, 4}}, Case{1.0L, {0, 1, 2, 3, 4}}}) {
    const TRulerMarks marks = RulerMarks(4.7L, c.zoom, toPx);
    std::vector<int> written;
    for (const TRulerNumber& n : marks.Numbers) written.push_back(n.N);
    EXPECT_EQ(written, c.numbers) << double(c.zoom);
    EXPECT_EQ(marks.Ticks.size(), 50u);  // the last unit's ticks pass the page width
  }
  const TRulerMarks marks = RulerMarks(2, 1.0L, toPx);
  EXPECT_EQ(marks.Numbers[1].X, 90);  // 40 pixels right of the 50-pixel side bar
  // A whole unit's tick is 10 long, the half's is 8 and the other tenths' are 6. The eleventh
  // entry already begins the next unit.
  const std::int32_t lengths[] = {10, 6, 6, 6, 6, 8, 6, 6, 6, 6, 10};
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(marks.Ticks[std::size_t(i)].Length, lengths[i]) << i;
  // Half a unit is 20 pixels, plus the 50 of the side bar.
  EXPECT_EQ(marks.Ticks[5].X, 70);
  // Zoomed: x = rnd(zoom x pixels) + 50, halves to even.
  EXPECT_EQ(RulerMarks(1, 0.25L, [](long double v) { return std::int32_t(v * 10); }).Ticks[1].X,
            50);  // 0.25 rounds to 0
}

// The nest pictures place the element as the model places nested fields;
// a block's lists name the sheet's centre and the full page.
TEST(NestSample, ElementPlacedByModeAndTextsByList) {
  struct Case {
    TNestMode mode;
    TNestSample sample;
  };
  // In a box of 30 by 18 the element takes a third each way, 10 by 6, so its left edge is 0, 10 or
  // 20 and its top 0, 6 or 12. With nsClient it fills the whole box.
  const Case cases[] = {
      {nsLeftTop, {{0, 0, 10, 6}, nfNone}},         {nsRightBottom, {{20, 12, 30, 18}, nfNone}},
      {nsMiddleTop, {{10, 0, 20, 6}, nfNone}},      {nsRight, {{20, 6, 30, 12}, nfVertical}},
      {nsBottom, {{10, 12, 20, 18}, nfHorizontal}}, {nsCenter, {{10, 6, 20, 12}, nfNone}},
      {nsClient, {{0, 0, 30, 18}, nfNone}},
  };
  for (const Case& c : cases) EXPECT_EQ(NestSample(c.mode, 30, 18), c.sample) << int(c.mode);
  // The text numbers follow the order of the modes from NestFirstText. A block departs from this
  // for the centre and for the client mode, which have texts of their own.
  EXPECT_EQ(NestText(nsRightTop, true), Msg::NestFirstText + 1);
  EXPECT_EQ(NestText(nsClient, false), Msg::NestFirstText + 15);
  EXPECT_EQ(NestText(nsCenter, false), Msg::NestFirstText + 11);
  EXPECT_EQ(NestText(nsCenter, true), Msg::SheetCentreText);
  EXPECT_EQ(NestText(nsClient, true), Msg::FullPageText);
  EXPECT_EQ(kFixedBlockNests[8], nsCenter);
}

TEST(PageSample, PrintableAreaRedOnlyWithAPrinterMargin) {
  TPageSampleInput in;
  // The box loses 4 pixels in width before scaling: (104 - 4) / 20 = 5. The page then runs from 1
  // to 1 + 20 * 5 = 101, and side margins of 2 units put the margin lines at 11 and 91.
  in.BoxWidth = 104, in.BoxHeight = 144, in.PageWidth = 20;  // 5 pixels a unit
  in.Margins = {2, 1, 2, 30};
  TPageSample s = PageSample(in);
  EXPECT_EQ(s.Printable.Left, 1);
  EXPECT_EQ(s.Printable.Right, 101);
  EXPECT_EQ(s.Printable.Bottom, 141);
  EXPECT_FALSE(s.RedPrintable);
  EXPECT_EQ(s.MarginLeft, 11);
  EXPECT_EQ(s.MarginRight, 91);
  // A bottom margin of 30 units would be 150 pixels, more than the 140 the page has here, so the
  // line stops at the top margin and does not cross it.
  EXPECT_EQ(s.MarginBottom, s.MarginTop);  // a bottom margin past the top one
  EXPECT_TRUE(s.ShowName);
  in.Unprintable = {0, 0, 0.1L, 0};  // half a pixel rounds to 0: still black
  EXPECT_FALSE(PageSample(in).RedPrintable);
  // 0.3 of a unit is 1.5 pixels and survives the rounding, so the area turns red where 0.1 did
  // not.
  in.Unprintable = {0, 0.3L, 0, 0};
  EXPECT_TRUE(PageSample(in).RedPrintable);
  in.PaperSize = kCustomPaperSize;
  EXPECT_FALSE(PageSample(in).ShowName);
}

TEST(StyleItems, BorderAndFillItemsByIndex) {
  const page::TRect rect{0, 10, 101, 31};
  const TBorderStyleItem line = BorderStyleItem(2, rect, false);
  EXPECT_FALSE(line.Text);
  // The rectangle runs from 10 to 31, so its middle is 41 / 2 = 20.5.
  EXPECT_EQ(line.LineY, 20);  // 20.5 rounds to even
  EXPECT_EQ(line.LineX2, 100);
  EXPECT_TRUE(BorderStyleItem(5, rect, true).Text);
  EXPECT_EQ(BorderStyleItem(5, rect, true).Fore, scHighlightText);
  // The text is centred in the 101 pixels of the rectangle: (101 - 40) / 2 = 30.5.
  EXPECT_EQ(CentredTextLeft(rect, 40), 30);  // 30.5 rounds to even
  struct Case {
    int i, g;
    bool selected;
    TSampleColor brush;
    int style, gradient, text;
  };
  // `g` is the number of gradients and shifts what follows them. With 3, item 0 is plain, 1 to 3
  // are gradients, 4 is transparent and 5 has no text; with 2, item 3 is already the transparent
  // one.
  const Case cases[] = {
      {0, 3, false, scSilver, 0, 0, Msg::FillStyleFirstText},
      {1, 3, false, scGray, 0, 1, Msg::FillStyleFirstText + 1},
      {3, 3, false, scGray, 0, 3, Msg::FillStyleFirstText + 3},
      {4, 3, false, scWhite, 1, 0, Msg::TransparentText},
      {5, 3, false, scBlack, 2, 0, 0},
      {5, 3, true, scHighlightText, 2, 0, 0},
      {3, 2, true, scHighlight, 1, 0, Msg::TransparentText},
  };
  for (const Case& c : cases) {
    const TFillStyleItem item = FillStyleItem(c.i, c.g, c.selected);
    EXPECT_EQ(item.Brush, c.brush) << c.i << "/" << c.g;
    EXPECT_EQ(item.Style, c.style) << c.i << "/" << c.g;
    EXPECT_EQ(item.Gradient, c.gradient) << c.i << "/" << c.g;
    EXPECT_EQ(item.TextNumber, c.text) << c.i << "/" << c.g;
  }
}

TEST(BorderSample, ZonesOfAPress) {
  struct Case {
    std::int32_t x, y;
    TBorderZone zone;
  };
  // With an edge of 16 in a box of 100 by 50, the points (16, 16) and (84, 34) still belong to the
  // centre, so the edge zones begin just outside them. A corner needs both coordinates in an edge
  // zone.
  const Case cases[] = {{2, 2, bzCorner},   {97, 2, bzCorner},  {97, 47, bzCorner},
                        {2, 47, bzCorner},  {2, 25, bzLeft},    {50, 2, bzTop},
                        {97, 25, bzRight},  {50, 47, bzBottom}, {50, 25, bzCentre},
                        {16, 16, bzCentre}, {84, 34, bzCentre}};
  for (const Case& c : cases) EXPECT_EQ(BorderZone(c.x, c.y, 100, 50, 16), c.zone) << c.x << c.y;
}

TEST_F(DesignCommands, BorderSampleClicksEditTheSelectedBorders) {
  TReportField& client = F("Detail", "Client");
  // The sides start unequal, with 3 the widest. Rounding the corners makes them all equal to that
  // widest one, and the radius becomes half a centimetre.
  client.Border().SetValues(1, 3, 2, 0, 0);
  Select({&client});
  const int states = States();
  ApplyBorderZone(selection_, cycle_, bzCorner);
  for (int side = 1; side <= 4; ++side) EXPECT_EQ(client.Border().GetWidths(side), 3) << side;
  EXPECT_NEAR(double(client.Border().GetRadius()), double(client.Block().Document().CmToUnit(0.5L)),
              0.01);  // kept in pixels
  // Editing the border detaches it from the model.
  EXPECT_FALSE(client.IsModelDriven(mdBorder));
  ApplyBorderZone(selection_, cycle_, bzCorner);  // a second press takes the corner away
  EXPECT_EQ(client.Border().GetRadius(), 0);
  EXPECT_EQ(client.Border().GetWidths(1), 3);
  // A press on a side toggles it: first its width goes to 0, then it returns with 3, the width the
  // other sides still have.
  ApplyBorderZone(selection_, cycle_, bzLeft);
  EXPECT_EQ(client.Border().GetWidths(1), 0);
  ApplyBorderZone(selection_, cycle_, bzLeft);
  EXPECT_EQ(client.Border().GetWidths(1), 3);
  // Two corner presses and two side presses, each a state of its own.
  EXPECT_EQ(States(), states + 4);
  EXPECT_EQ(component_->UndoDescription(0), "Bordure");
  // The label's "1/10 mm": no border gives every side a tenth of a millimetre.
  TReportField& jour = F("Detail", "Jour");
  jour.Border().SetValues(0, 0, 0, 0, 0);
  Select({&jour});
  ApplyBorderZone(selection_, cycle_, bzCentre);
  for (int side = 1; side <= 4; ++side) EXPECT_EQ(jour.Border().GetWidths(side), 1) << side;
  // The centre toggles the whole border, so the second press takes away what the first one gave.
  ApplyBorderZone(selection_, cycle_, bzCentre);
  EXPECT_FALSE(jour.Border().Exists());
}

}  // namespace
}  // namespace qy::design
