// The design view driven by QTest on real widgets over the demo's
// SalesByRegion report: a field dragged with the mouse, undone and redone by
// name; a typed value applied before a click on a band; anchoring by
// contact; a damaged undo state; the report saved after moves and run to
// PDF, the moved field found by pdftotext -bbox. Under Xvfb
// (LUMI_SCREENSHOT_RUN) the view is kept as screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "designer/block_dialogs.h"
#include "designer/gui/block_viewer.h"
#include "designer/gui/design_sample_paint.h"
#include "designer/gui/design_toolbox.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/property_pages.h"
#include "designer/tests/design_fixture.h"
#include "lib/conversions.h"
#include "lib/gui/qt_ui_service.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/pdf/tests/tool_runner.h"
#include "platform/scripted_ui_service.h"
#include "report/model/document.h"
#include "report/model/report_border.h"
#include "report/run/report_device.h"
#include "viewer/gui/preview_form.h"

namespace qy {
namespace {

namespace fs = std::filesystem;

// A command's word in the Edit menu, without its accelerator ("Annuler").
std::string MenuWord(std::uint16_t number) {
  return QString::fromStdString(LangStr(number)).remove('&').toStdString();
}

class DesignView : public testing::DesignFixture {
 protected:
  void SetUp() override {
    DesignFixture::SetUp();
    auto ui = std::make_unique<ScriptedUIService>();
    ui_ = ui.get();
    SetUIService(std::move(ui));
    CurrentRun().qyMuteMode = false;  // errors come to the scripted boxes
    component_ = std::make_unique<TDesignReport>(nullptr);
    LoadDesign(*component_);
    form_ = std::make_unique<TDesignViewerForm>(*component_);
    form_->resize(1200, 800);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->LoadReport();
  }
  void TearDown() override {
    form_.reset();
    component_.reset();
    DesignFixture::TearDown();
  }
  TReportField& Field(const char* block, const char* name) {
    return DesignFixture::Field(component_->Design(), block, name);
  }
  TBlockViewer& Band(const char* name) { return *form_->BandNamed(name); }
  // The middle of a field on its band's surface.
  QPoint Middle(const TReportField& field) {
    return {form_->Zoomed(field.CanvasPX() + field.GetPWidth() / 2),
            form_->Zoomed(field.PY() + field.GetPHeight() / 2) + 18};
  }
  // Presses at `from`, moves through `via` (each step seen by the view) to
  // `to` and releases there.
  void Drag(QWidget* surface, QPoint from, QPoint to, std::vector<QPoint> via = {}) {
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    if (via.empty()) via = {from + (to - from) / 3, from + 2 * (to - from) / 3};
    for (QPoint p : via) QTest::mouseMove(surface, p);
    QTest::mouseMove(surface, to);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
  }

  ScriptedUIService* ui_ = nullptr;
  std::unique_ptr<TDesignReport> component_;
  std::unique_ptr<TDesignViewerForm> form_;
};

TEST_F(DesignView, LoadsTheBandsInReportOrderBesideTheTree) {
  std::vector<std::string> names;
  for (const auto& band : form_->Bands()) names.push_back(band->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"PageHeader", "GroupHeader1", "Detail", "GroupFooter1",
                                             "PageFooter"}));
  EXPECT_FALSE(Band("PageHeader").IsShown());
  EXPECT_TRUE(Band("Detail").IsShown());
  EXPECT_EQ(form_->tvReport->topLevelItem(0)->child(2)->text(0), "Detail");
  EXPECT_TRUE(Band("Detail").Title()->text().startsWith("Detail  ("));
  EXPECT_EQ(form_->Selection().Kind(), design::skDocument);
  // Searching a field's name selects it; searching again goes on after it.
  EXPECT_TRUE(form_->SearchSuccess("titre"));
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("PageHeader", "Titre"));
  EXPECT_TRUE(form_->SearchSuccess(""));
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("GroupHeader1", "Titre"));
  EXPECT_TRUE(Band("PageHeader").IsShown());  // selecting its field showed it
  // The mouse over a surface draws its guides; over the panel they go.
  TBlockViewer& header = Band("PageHeader");
  QTest::mouseMove(header.Surface(), QPoint(120, 40));
  EXPECT_EQ(form_->RulerGuide(), 170);
  EXPECT_EQ(header.SideBarGuide(), 22);
  QTest::mouseMove(header.Panel(), QPoint(35, 40));
  EXPECT_EQ(form_->RulerGuide(), -1);
  EXPECT_EQ(header.SideBarGuide(), -1);
  // A click below the bands selects the block of the last band shown.
  QWidget* container = form_->pnViewerContainer;
  QTest::mouseClick(container, Qt::LeftButton, {}, QPoint(300, container->height() - 5));
  EXPECT_EQ(form_->Selection().Kind(), design::skBlock);
  EXPECT_EQ(form_->Selection().SelectedBlock(), Band("GroupFooter1").Block());
  // Its close button collapses the band and selects the document.
  const int height = container->height(), footer = Band("GroupFooter1").Panel()->height();
  Band("GroupFooter1").CloseButton()->click();
  EXPECT_FALSE(Band("GroupFooter1").IsShown());
  EXPECT_EQ(form_->Selection().Kind(), design::skDocument);
  EXPECT_EQ(form_->NodeOf(Band("GroupFooter1").Block())->data(0, Qt::UserRole + 1).toInt(), 1);
  EXPECT_EQ(container->height(), height - footer - 8);  // the bands closed up
}

TEST_F(DesignView, DraggingClientThirtyPixelsRightIsUndoneAndRedoneByName) {
  TReportField& client = Field("Detail", "Client");
  const std::int32_t x = client.PX;
  QWidget* surface = Band("Detail").Surface();
  const QPoint from = Middle(client);
  Drag(surface, from, from + QPoint(30, 0));
  EXPECT_EQ(Field("Detail", "Client").PX, x + 30);
  EXPECT_EQ(component_->UndoDescription(0), "Déplacement");
  EXPECT_TRUE(form_->btUndo->isEnabled());
  // The button says what the Edit menu says.
  EXPECT_EQ(form_->btUndo->toolTip().toStdString(), MenuWord(Msg::UndoMenu) + " Déplacement");
  EXPECT_TRUE(form_->DesignModified());
  form_->btUndo->click();
  EXPECT_EQ(Field("Detail", "Client").PX, x);
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("Detail", "Client"));
  EXPECT_EQ(component_->RedoDescription(0), "Déplacement");
  form_->btRedo->click();
  EXPECT_EQ(Field("Detail", "Client").PX, x + 30);
  EXPECT_FALSE(form_->btRedo->isEnabled());
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(DesignView, TheUndoListGoesBackSeveralStatesAtOnce) {
  TReportField& client = Field("Detail", "Client");
  const std::int32_t x = client.PX;
  TFocusControl* keys = nullptr;
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  keys = Band("Detail").Focus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(keys, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyClick(keys, Qt::Key_Down, Qt::ShiftModifier);
  const QList<QAction*> undo = form_->btUndo->menu()->actions();
  ASSERT_EQ(undo.size(), 4);
  EXPECT_EQ(undo[0]->text().toStdString(), MenuWord(Msg::UndoMenu) + " Redimensionnement");
  EXPECT_EQ(undo[3]->text().toStdString(), MenuWord(Msg::UndoMenu) + " Déplacement");
  undo[2]->trigger();  // back before the second move
  EXPECT_EQ(Field("Detail", "Client").PX, x + 1);
  EXPECT_EQ(component_->RedoCount(), 3);
  const QList<QAction*> redo = form_->btRedo->menu()->actions();
  EXPECT_EQ(redo[0]->text().toStdString(), MenuWord(Msg::RedoMenu) + " Déplacement");
  EXPECT_FALSE(form_->btUndo->menu()->actions()[1]->isVisible());
  redo[1]->trigger();
  EXPECT_EQ(Field("Detail", "Client").PX, x + 3);
  EXPECT_EQ(component_->RedoCount(), 1);
}

TEST_F(DesignView, AReleaseSeenWhileTheSelectionRefreshesCancelsThePress) {
  TReportField& client = Field("Detail", "Client");
  const std::int32_t x = client.PX;
  QWidget* surface = Band("Detail").Surface();
  const QPoint at = Middle(client);
  // The release waits in the queue; the refresh of the selection lets it in.
  QCoreApplication::postEvent(
      surface, new QMouseEvent(QEvent::MouseButtonRelease, at, surface->mapToGlobal(at),
                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  QMouseEvent press(QEvent::MouseButtonPress, at, surface->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &press);
  EXPECT_EQ(form_->Selection().AnchorField(), &client);
  EXPECT_EQ(form_->MouseMode(), mmNone);
  QTest::mouseMove(surface, at + QPoint(30, 0));
  EXPECT_EQ(client.PX, x);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(DesignView, AClickOnABandAppliesATypedValueFirst) {
  TReportField& client = Field("Detail", "Client");
  QLineEdit width(form_.get());
  QObject::connect(&width, &QLineEdit::textEdited, [&](const QString& text) {
    if (!form_->BeginCommand()) return;
    form_->DeferCommit(&width, 1500, "&Largeur",
                       [&, text] { form_->Selection().AnchorField()->SetPWidth(text.toInt()); });
  });
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  ASSERT_EQ(form_->Selection().AnchorField(), &client);
  QTest::keyClicks(&width, "77");
  ASSERT_TRUE(form_->tmRefresh.isActive());
  // A click on the band title strip, long before the delay ends.
  QTest::mouseClick(Band("Detail").Panel(), Qt::LeftButton, {}, QPoint(20, 40));
  EXPECT_EQ(client.GetPWidth(), 77);
  EXPECT_EQ(component_->UndoDescription(0), "Largeur");
  EXPECT_FALSE(form_->tmRefresh.isActive());
  EXPECT_EQ(form_->Selection().Kind(), design::skBlock);
}

TEST_F(DesignView, AFieldDroppedOnAnotherAnchorsUnlessItStartedOverIt) {
  TReportField& client = Field("Detail", "Client");
  TReportField& command = Field("Detail", "Commande");
  QWidget* surface = Band("Detail").Surface();
  // "Commande" touches Client's right end; moved clear of it first, then
  // dragged left over Client's end by a few pixels: the least overlap is
  // Commande's left side, anchored to Client's right.
  const QPoint from = Middle(command);
  Drag(surface, from, from - QPoint(6, 0), {from + QPoint(4, 0), from - QPoint(2, 0)});
  ASSERT_EQ(command.PosMode, pmAnchored);
  EXPECT_EQ(command.AnchorBase, &client);
  EXPECT_EQ(command.AnchorSide, asLeft);
  EXPECT_EQ(client.AnchoredFields[asLeft], &command);
  EXPECT_EQ(component_->UndoDescription(0), "Déplacement");
  // Dragging Client now shows Commande following it.
  const QPoint at = Middle(client);
  QTest::mousePress(surface, Qt::LeftButton, {}, at);
  QTest::mouseMove(surface, at + QPoint(0, 10));
  const std::vector<QRect> feedback = form_->Feedback(Band("Detail"));
  ASSERT_EQ(feedback.size(), 2u);
  EXPECT_EQ(feedback[1].top(), form_->Zoomed(command.PY() + 10) + 18);
  const std::int32_t y = client.PY();
  QTest::mouseRelease(surface, Qt::LeftButton, {}, at + QPoint(0, 10));
  EXPECT_EQ(client.PY(), y + 10);
  // "Jour" is put under "Montant"'s left end; a drag of Montant (drawn
  // last, so hit first) that never leaves Jour does not anchor.
  TReportField& jour = Field("Detail", "Jour");
  TReportField& amount = Field("Detail", "Montant");
  jour.PX = amount.PX - jour.GetPWidth() + 4;
  form_->RepaintAll();
  const std::int32_t x = amount.PX;
  const QPoint over = Middle(amount) - QPoint(amount.GetPWidth() / 2 - 2, 0);
  Drag(surface, over, over + QPoint(2, 0));
  EXPECT_EQ(form_->Selection().AnchorField(), &amount);
  EXPECT_EQ(amount.PX, x + 2);
  EXPECT_EQ(amount.PosMode, pmFree);
}

TEST_F(DesignView, HandlesAndArrowKeysSizeAndMoveByName) {
  TReportField& client = Field("Detail", "Client");
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  const std::int32_t w = client.GetPWidth(), x = client.PX, y = client.PY();
  // The right-middle handle dragged 12 pixels right (press, move, release).
  QWidget* handle = form_->Handles[3];
  ASSERT_TRUE(handle->isVisible());
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseMove(handle, QPoint(8, 2));
  QTest::mouseMove(handle, QPoint(14, 2));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(14, 2));
  EXPECT_EQ(client.GetPWidth(), w + 12);
  EXPECT_EQ(component_->UndoDescription(0), "Redimensionnement");
  // Ctrl+Right moves, Shift+Down sizes; each commits once, on the key up.
  const int states = component_->UndoCount();
  TFocusControl* keys = Band("Detail").Focus();
  QTest::keyPress(keys, Qt::Key_Right, Qt::ControlModifier);
  QTest::keyPress(keys, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(component_->UndoCount(), states);
  QTest::keyRelease(keys, Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(client.PX, x + 2);
  EXPECT_EQ(component_->UndoDescription(0), "Déplacement");
  QTest::keyClick(keys, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(client.PY(), y);
  EXPECT_EQ(component_->UndoDescription(0), "Redimensionnement");
  EXPECT_EQ(component_->UndoCount(), states + 2);
  // Without a modifier the arrows move nothing.
  QTest::keyClick(keys, Qt::Key_Left);
  EXPECT_EQ(client.PX, x + 2);
}

TEST_F(DesignView, ARubberBandSelectsTheFieldsItMeets) {
  TReportField& command = Field("Detail", "Commande");
  TReportField& jour = Field("Detail", "Jour");
  QWidget* surface = Band("Detail").Surface();
  // From below the fields, up and across Commande into Jour.
  const int below = form_->Zoomed(command.PY() + command.GetPHeight()) + 18 + 8;
  const QPoint from(form_->Zoomed(command.CanvasPX()) + 5, below);
  const QPoint to(form_->Zoomed(jour.CanvasPX()) + 5, 20);
  Drag(surface, from, to);
  EXPECT_EQ(form_->Selection().Kind(), design::skFields);
  EXPECT_EQ(form_->Selection().Elements(), (std::vector<TReportElement*>{&command, &jour}));
  // A band that meets no field leaves the block selected.
  Drag(surface, QPoint(4, below), QPoint(20, below - 7));
  EXPECT_EQ(form_->Selection().Kind(), design::skBlock);
  EXPECT_EQ(component_->UndoCount(), 1);  // selecting records nothing
}

TEST_F(DesignView, APendingEditIsSettledBeforeAClickAndKeptOnNo) {
  TReportField& client = Field("Detail", "Client");
  form_->Cycle().SetPendingOperation(Msg::PendingDataSource);
  ui_->buttons = {IDNO};
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  EXPECT_EQ(form_->Selection().Kind(), design::skDocument);
  EXPECT_EQ(form_->Cycle().PendingOperation(), Msg::PendingDataSource);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text,
            LangStr(Msg::PendingDataSource) + "\n" + LangStr(Msg::AbandonOperation));
  ui_->buttons = {IDYES};
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  EXPECT_EQ(form_->Selection().AnchorField(), &client);
  EXPECT_EQ(form_->Cycle().PendingOperation(), 0);
}

TEST_F(DesignView, BandsPaintDetailFirstAndKeepTheirBlocksHeight) {
  form_->RepaintAll();
  TBlockViewer& footer = Band("GroupFooter1");
  ASSERT_FALSE(Band("Detail").DrawingValid());
  footer.Surface()->grab();  // paints the footer's surface now
  EXPECT_TRUE(Band("Detail").DrawingValid());
  EXPECT_TRUE(footer.DrawingValid());
  // The splitter below a band changes only the panel, never below its block.
  const int required = footer.RequiredHeight();
  const std::int32_t blockHeight = footer.Block()->GetPHeight();
  QWidget* splitter = footer.Splitter();
  QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(100, 4));
  QTest::mouseMove(splitter, QPoint(100, -40));
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(100, -40));
  EXPECT_EQ(footer.Panel()->height(), required);
  QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(100, 4));
  QTest::mouseMove(splitter, QPoint(100, 34));
  QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(100, 34));
  EXPECT_EQ(footer.Panel()->height(), required + 30);
  EXPECT_EQ(footer.Block()->GetPHeight(), blockHeight);
}

TEST_F(DesignView, LeavingNeedsEveryGroupLevelsCriterion) {
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {},
                    Middle(Field("Detail", "Client")));
  EXPECT_TRUE(form_->ValidateDesign());
  EXPECT_TRUE(ui_->asked.empty());
  // GroupHeader1 and GroupFooter1 without the field that breaks level 1.
  component_->Design().GroupKeyFields().at(1) = nullptr;
  EXPECT_FALSE(form_->ValidateDesign());
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.rfind(LangStr(Msg::GroupCriteriaMissing), 0), 0u);
  EXPECT_EQ(form_->Selection().Kind(), design::skDocument);
  EXPECT_EQ(form_->FrontPage(), "tabDocGroups");
}

TEST_F(DesignView, ARebuildKeepsTheBandsShownAndMarksFieldsOutsideTheirBlock) {
  Band("PageFooter").Show(true);
  Band("GroupHeader1").Show(false);
  TReportField& client = Field("Detail", "Client");
  client.SetPY(client.Block().GetPHeight() + 40);
  form_->RebuildStructure(false);
  EXPECT_TRUE(Band("PageFooter").IsShown());
  EXPECT_FALSE(Band("GroupHeader1").IsShown());
  EXPECT_EQ(form_->NodeOf(&client)->data(0, Qt::UserRole + 2).toInt(), 14);
  EXPECT_EQ(form_->NodeOf(&Field("Detail", "Jour"))->data(0, Qt::UserRole + 2).toInt(), 0);
  form_->RebuildStructure(true);
  EXPECT_FALSE(Band("PageFooter").IsShown());
  EXPECT_TRUE(Band("GroupHeader1").IsShown());
}

// The component read its report again (neither report has a visual
// model): the view shows the new report's blocks, not the former's.
TEST_F(DesignView, AReportReadAgainIsShownWithItsOwnBlocks) {
  Field("Detail", "Client");
  component_->LoadDesign();
  form_->LoadReport();
  const TReportBlockList& blocks = component_->Design().BlockList();
  ASSERT_FALSE(form_->Bands().empty());
  for (const auto& band : form_->Bands()) EXPECT_GE(blocks.IndexOf(*band->Block()), 0);
  EXPECT_EQ(form_->ObjectOf(form_->NodeOf(&Field("Detail", "Client"))), &Field("Detail", "Client"));
}

// A block made while a field is selected, every band reset, then the
// block selected.
TEST_F(DesignView, ABlockMadeWithAFieldSelectedIsShownByAReset) {
  TReportField& client = Field("Detail", "Client");
  form_->SelectElement(client);
  TReportBlock& made = design::CreateChosenBlock(component_->Design(), "User1");
  form_->RebuildStructure(true);
  ASSERT_NE(form_->BandOf(&made), nullptr);
  EXPECT_TRUE(form_->IsSelected(client));
  // Selected then, the block takes the field's place.
  form_->SelectElement(made);
  EXPECT_EQ(form_->Selection().Kind(), design::skBlock);
  EXPECT_EQ(form_->Selection().SelectedBlock(), &made);
  EXPECT_EQ(form_->CurrentBand(), form_->BandOf(&made));
}

TEST_F(DesignView, ADamagedUndoStateLeavesTheReportAsTheLastCommitLeftIt) {
  // The state the move will go back to no longer reads as a report; with
  // the script errors not collected, its restore stops at the first one.
  component_->CurrentScript()->Lines = {"BOGUS=1"};
  component_->FreeScriptErrors();
  const QPoint from = Middle(Field("Detail", "Client"));
  Drag(Band("Detail").Surface(), from, from + QPoint(30, 0));
  ASSERT_EQ(component_->UndoCount(), 2);
  const std::vector<std::string> last = component_->CurrentScript()->Lines;
  form_->btUndo->click();
  TMemScript now(smCreate);
  component_->Design().SaveToScript(now);
  EXPECT_EQ(now.Lines, last);
  EXPECT_EQ(component_->UndoCount(), 2);
  EXPECT_EQ(component_->RedoCount(), 0);
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_NE(ui_->asked.back().text.find(LangStr(Msg::CantUndo)), std::string::npos);
  // The view shows the report again, idle, with its bands.
  EXPECT_EQ(form_->MouseMode(), mmNone);
  EXPECT_TRUE(form_->Cycle().TokenFree());
  EXPECT_EQ(form_->BandNamed("Detail")->Block(), component_->Design().FindBlock("Detail"));
}

// Undo and redo read the report again: what was selected is selected again
// in the report read, with its handles; what the report read no longer
// holds leaves the document selected.
TEST_F(DesignView, UndoAndRedoKeepTheSelectionWithItsHandles) {
  using Names = std::vector<std::pair<std::string, std::string>>;  // block, field ("" the block)
  const auto selected = [&] {
    Names names;
    for (TReportElement* e : form_->Selection().Elements()) {
      TReportField* f = e->AsField();
      names.emplace_back(f ? f->Block().Name() : e->Name(), f ? f->Name() : "");
      // The element is the report's own, not one of the report undone.
      TReportBlock* block = component_->Design().FindBlock(names.back().first);
      EXPECT_EQ(e, f ? block->FindField(f->Name()) : block);
    }
    return names;
  };
  const Names cases[] = {
      {{"Detail", "Client"}}, {{"Detail", "Client"}, {"Detail", "Jour"}}, {{"GroupFooter1", ""}}};
  for (const Names& names : cases) {
    std::vector<TReportElement*> list;
    for (const auto& [block, field] : names) {
      TReportBlock* b = component_->Design().FindBlock(block);
      list.push_back(field.empty() ? static_cast<TReportElement*>(b) : b->FindField(field));
    }
    form_->SelectList(list);
    // A change elsewhere, recorded.
    Field("Detail", "Region").PX += 4;
    ASSERT_TRUE(form_->BeginCommand());
    form_->CommitChange("Déplacement");
    for (QToolButton* button : {form_->btUndo, form_->btRedo}) {
      button->click();
      EXPECT_EQ(selected(), names) << names.size() << " " << names[0].first;
      TReportElement* shown = form_->Selection().Shown();
      ASSERT_NE(shown, nullptr);
      TReportField* f = shown->AsField();
      QWidget* panel = form_->BandOf(f ? &f->Block() : static_cast<TReportBlock*>(shown))->Panel();
      EXPECT_TRUE(std::any_of(form_->Handles.begin(), form_->Handles.end(), [&](QWidget* h) {
        return h->isVisible() && h->parentWidget() == panel;
      }));
    }
  }
  // Client deleted again by a redo while selected.
  form_->SelectElement(Field("Detail", "Client"));
  form_->DeleteSelection();
  ASSERT_EQ(component_->Design().FindBlock("Detail")->FindField("Client"), nullptr);
  form_->btUndo->click();
  form_->SelectElement(Field("Detail", "Client"));
  form_->btRedo->click();
  EXPECT_EQ(form_->Selection().Kind(), design::skDocument);
  EXPECT_TRUE(std::none_of(form_->Handles.begin(), form_->Handles.end(),
                           [](QWidget* h) { return h->isVisible(); }));
}

// A width or a font size typed on the field pages: the handles follow the
// field's new edges at once.
TEST_F(DesignView, TheHandlesFollowASizeOrAFontTypedOnThePages) {
  TReportField& client = Field("Detail", "Client");
  form_->SelectElement(client);
  TPropertyPages& pages = *form_->pcProps;
  QWidget* corner = form_->Handles[4];  // the lower right one
  ASSERT_TRUE(corner->isVisible());
  QPoint at = corner->pos();
  std::int32_t width = client.GetPWidth(), height = client.GetPHeight();
  pages.eFieldWidth->setValue(pages.eFieldWidth->value() + 1);
  ASSERT_GT(client.GetPWidth(), width);
  EXPECT_EQ(corner->pos(),
            at + QPoint(form_->Zoomed(client.GetPWidth()) - form_->Zoomed(width), 0));
  at = corner->pos();
  width = client.GetPWidth();
  pages.cbFontSize->lineEdit()->selectAll();
  QTest::keyClicks(pages.cbFontSize->lineEdit(), "36");
  ASSERT_GT(client.GetPHeight(), height);  // the bigger font made it higher
  EXPECT_EQ(corner->pos(),
            at + QPoint(0, form_->Zoomed(client.GetPHeight()) - form_->Zoomed(height)));
}

// Moves, undos, redos and property edits one after the other, the Detail
// band drawn after each: its fields still show their texts at the end
// (screenshots/design_after_edits.png).
TEST_F(DesignView, TheDetailsFieldsStillDrawAfterAMixOfEdits) {
  form_->SelectElement(Field("Detail", "Client"));
  QImage shot;
  for (int i = 0; i < 240; ++i) {
    switch (i % 4) {
      case 0: QTest::keyClick(Band("Detail").Focus(), Qt::Key_Right, Qt::ControlModifier); break;
      case 1: form_->btUndo->click(); break;
      case 2: form_->btRedo->click(); break;
      default: QTest::mouseClick(form_->pcProps->btFontBold, Qt::LeftButton); break;
    }
    shot = Band("Detail").Surface()->grab().toImage();
  }
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("Detail", "Client"));
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  shot.save(QString::fromStdString((out / "design_after_edits.png").string()));
  const TReportBlock& detail = *component_->Design().FindBlock("Detail");
  for (int i = 0; i < detail.FieldCount(); ++i) {
    const TReportField& f = *detail.Fields(i).AsField();
    const QRect r(form_->Zoomed(f.CanvasPX()), form_->Zoomed(f.PY()) + design::kTitleHeight,
                  form_->Zoomed(f.GetPWidth()), form_->Zoomed(f.GetPHeight()));
    int ink = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        ink += shot.valid(x, y) && qGray(shot.pixel(x, y)) < 110;
    EXPECT_GT(ink, 10) << f.Name();
  }
}

// The report on a visual model whose fixed blocks it takes: the page header
// is the model's, so its fields neither move with the mouse nor with the
// keys (15341), and the cursor over them says so.
TEST_F(DesignView, TheVisualModelsBlocksRefuseMovesWithTheirCursorAndMessage) {
  fs::create_directories(suite_ / "Models");
  std::ofstream(suite_ / "Models" / "Classic.qnd", std::ios::binary)
      << "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=FR\r\n"
         "DOCUMENT\r\n\tUnit=Cm\r\n\tPaperSize=A4\r\n"
         "REPORT\r\n\tBlock=PageHeader\r\n\t\tHeight=1\r\n";
  TDeviceReport& report = component_->Design();
  report.ReportSettings.ModelFixedBlocks = true;
  report.LoadModel("Classic");
  form_->LoadReport();  // the model changed: the tree is built again
  ASSERT_TRUE(report.FindBlock("PageHeader")->BelongsToModel());
  ASSERT_FALSE(report.FindBlock("Detail")->BelongsToModel());
  Band("PageHeader").Show(true);
  const auto cursorIs = [](QWidget* surface, int number) {
    return surface->cursor().pixmap().cacheKey() ==
           TPreviewForm::SuiteCursor(number).pixmap().cacheKey();
  };
  // Pressed and dragged: a model field shows "no move" and stays; a field of
  // the report's own shows the four-way move.
  struct Case {
    const char* block;
    const char* field;
    int cursor;
    int moved;
  };
  for (const Case& c : {Case{"PageHeader", "Titre", 12, 0}, Case{"Detail", "Client", 10, 20}}) {
    TReportField& field = Field(c.block, c.field);
    const std::int32_t x = field.PX;
    QWidget* surface = Band(c.block).Surface();
    const QPoint from = Middle(field);
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    QTest::mouseMove(surface, from + QPoint(10, 0));
    QTest::mouseMove(surface, from + QPoint(20, 0));
    EXPECT_TRUE(cursorIs(surface, c.cursor)) << c.field;
    QTest::mouseRelease(surface, Qt::LeftButton, {}, from + QPoint(20, 0));
    EXPECT_EQ(field.PX, x + c.moved) << c.field;
  }
  // Ctrl+Right on the model's field: 15341, nothing moved, nothing recorded.
  TReportField& title = Field("PageHeader", "Titre");
  QTest::mouseClick(Band("PageHeader").Surface(), Qt::LeftButton, {}, Middle(title));
  ASSERT_EQ(form_->Selection().AnchorField(), &title);
  const std::int32_t x = title.PX;
  const int states = component_->UndoCount();
  ui_->asked.clear();
  QTest::keyClick(Band("PageHeader").Focus(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(title.PX, x);
  EXPECT_EQ(component_->UndoCount(), states);
  ASSERT_EQ(ui_->asked.size(), 1u);
  EXPECT_EQ(ui_->asked[0].text.rfind(LangStr(Msg::BlockOfVisualModel), 0), 0u);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

// The border sample: the model draws the shown field's border; a press on
// the left side gives that side a border, one undo state, drawn at once.
TEST_F(DesignView, TheBorderSampleDrawsTheBorderAndAPressOnASideSetsIt) {
  TReportField& client = Field("Detail", "Client");
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(client));
  ASSERT_EQ(form_->Selection().Shown(), &client);
  client.Border().SetValues(0, 0, 0, 0, 0);
  TBorderSampleBox box(form_->Selection(), form_->Cycle(), nullptr);
  box.resize(100, 60);
  int changed = 0;
  box.Changed = [&] { ++changed; };
  // Dark pixels along the sample's left edge, 8 pixels in.
  const auto leftEdgeDark = [&] {
    const QImage image = box.grab().toImage();
    int dark = 0;
    for (int y = 12; y < 48; ++y)
      for (int x = 6; x <= 10; ++x) dark += qGray(image.pixel(x, y)) < 128;
    return dark;
  };
  EXPECT_EQ(leftEdgeDark(), 0);
  const int states = component_->UndoCount();
  QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(4, 30));
  EXPECT_EQ(client.Border().GetWidths(1), 1);
  EXPECT_EQ(client.Border().GetWidths(3), 0);
  EXPECT_EQ(component_->UndoCount(), states + 1);
  EXPECT_EQ(component_->UndoDescription(0), "Bordure");
  EXPECT_EQ(changed, 1);
  EXPECT_GT(leftEdgeDark(), 30);
}

// The left edge (points) of the first word `word` that pdftotext -bbox finds.
double WordLeft(const fs::path& pdf, const std::string& word) {
  const auto result = testing::RunTool({"pdftotext", "-bbox", pdf.string(), "-"});
  const std::regex line("<word xMin=\"([0-9.]+)\"[^>]*>" + word + "</word>");
  std::smatch m;
  if (!std::regex_search(result.output, m, line)) return -1;
  return std::stod(m[1]);
}

TEST_F(DesignView, SavedAfterMovesTheReportRunsToPdfWithTheFieldsMoved) {
  const auto runToPdf = [&](const std::string& name) {
    TQuillory report(nullptr);
    report.Repository = repository_.get();
    report.ReportDir = demo_.string();
    report.SetReportName("SalesByRegion.qnd");
    report.CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
    report.CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
    report.SetChannel(chPDF);
    report.ChannelParams = {"FileName=" + (folder_ / name).string()};
    report.RunReport();
    return folder_ / name;
  };
  const fs::path before = runToPdf("before.pdf");
  const QPoint client = Middle(Field("Detail", "Client"));
  Drag(Band("Detail").Surface(), client, client + QPoint(30, 0));
  ASSERT_TRUE(component_->SaveDesign());
  const fs::path after = runToPdf("after.pdf");
  // A client's name moved 30 px = 22.5 pt right; the title of the column did not.
  const double x0 = WordLeft(before, "Bélanger"), x1 = WordLeft(after, "Bélanger");
  ASSERT_GT(x0, 0);
  EXPECT_NEAR(x1 - x0, 22.5, 0.5);
  EXPECT_NEAR(WordLeft(after, "Client"), WordLeft(before, "Client"), 0.1);
}

// ----- Tool bar, pop-up menu and tool box ---------------------------------------------

TEST_F(DesignView, ZoomFitsThePageToTheScrollBoxAndOffIsExactlyOne) {
  TDocument& document = component_->Design().Document();
  document.AssignPaperSize(256, component_->Design().Device().PXToX(500), document.GetHeight());
  ASSERT_EQ(document.GetPWidth(), 500);
  // The scroll box 1075 pixels wide: the form grows by what is missing.
  for (int i = 0; i < 5 && form_->sbDesign->viewport()->width() != 1075; ++i) {
    form_->resize(form_->width() + 1075 - form_->sbDesign->viewport()->width(), form_->height());
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(form_->sbDesign->viewport()->width(), 1075);
  form_->btZoom->click();
  EXPECT_EQ(double(form_->ZoomFactor()), 2.0);
  EXPECT_EQ(form_->btZoom->toolTip().toStdString(), LangStr(Msg::ZoomOffHint).substr(1));
  form_->btZoom->click();
  EXPECT_EQ(double(form_->ZoomFactor()), 1.0);
}

TEST_F(DesignView, BlockUpAndDownMoveTheBandsOnlyOnTheSurface) {
  const auto order = [&] {
    std::string names;
    for (const auto& band : form_->Bands()) names += band->Name() + " ";
    return names;
  };
  const int states = component_->UndoCount();
  form_->SelectElement(*Band("GroupFooter1").Block());
  form_->btBlockDown->click();
  EXPECT_EQ(order(), "PageHeader GroupHeader1 Detail PageFooter GroupFooter1 ");
  EXPECT_EQ(form_->tvReport->topLevelItem(0)->child(4)->text(0), "GroupFooter1");
  EXPECT_LT(Band("PageFooter").Panel()->y(), Band("GroupFooter1").Panel()->y());
  form_->btBlockUp->click();
  form_->btBlockUp->click();
  EXPECT_EQ(order(), "PageHeader GroupHeader1 GroupFooter1 Detail PageFooter ");
  EXPECT_EQ(component_->UndoCount(), states);
  EXPECT_FALSE(form_->DesignModified());
  EXPECT_EQ(component_->Design().BlockList().Blocks(0).Name(), "PageHeader");
  // Offered only where the band can go.
  form_->ClearSelection();
  form_->SelectElement(*Band("PageHeader").Block());
  EXPECT_FALSE(form_->btBlockUp->isEnabled());
  EXPECT_TRUE(form_->btBlockDown->isEnabled());
}

TEST_F(DesignView, ThreeLettersTypedInADeferredFieldMakeOneUndoState) {
  TReportField& client = Field("Detail", "Client");
  form_->SelectElement(client);
  QLineEdit description(form_.get());
  QObject::connect(&description, &QLineEdit::textEdited, [&](const QString& text) {
    if (!form_->BeginCommand()) return;
    client.SetPWidth(100 + int(text.size()));  // the model changes at every key
    form_->DeferCommit(&description, 1500, "&Largeur", [] {});
  });
  const int states = component_->UndoCount();
  QTest::keyClicks(&description, "abc");
  EXPECT_EQ(client.GetPWidth(), 103);
  EXPECT_EQ(component_->UndoCount(), states);
  EXPECT_EQ(form_->tmRefresh.interval(), 1500);
  EXPECT_TRUE(QTest::qWaitFor([&] { return component_->UndoCount() > states; }, 10000));
  EXPECT_EQ(component_->UndoCount(), states + 1);
  EXPECT_FALSE(form_->tmRefresh.isActive());
  EXPECT_EQ(component_->UndoDescription(0), "Largeur");
}

// "Ajuster > Largeur" of the pop-up menu on a data field: the report's rows
// are read for the command (the period's first hundred) and closed again;
// the field's bounds page shows the new width.
TEST_F(DesignView, AdjustFromThePopUpMenuReadsTheReportsRows) {
  component_->CommonParams().ParamByName("Du").SetAsDateTime(QyStrToDateTime("01/01/2024", true));
  component_->CommonParams().ParamByName("Au").SetAsDateTime(QyStrToDateTime("31/03/2024", true));
  TReportField& client = Field("Detail", "Client");
  const std::int32_t width = client.GetPWidth();
  form_->SelectElement(client);
  form_->pcProps->setCurrentWidget(form_->pcProps->tabFieldBounds);
  const int states = component_->UndoCount();
  QAction* adjust = nullptr;
  for (QMenu* sub : form_->popDesign->findChildren<QMenu*>())
    if ((adjust = sub->findChild<QAction*>("popAdjust_Width"))) break;
  ASSERT_NE(adjust, nullptr);
  ASSERT_TRUE(adjust->isEnabled());
  adjust->trigger();
  // The names are narrower than the field's 5 cm, and none is empty.
  EXPECT_LT(client.GetPWidth(), width);
  EXPECT_GT(client.GetPWidth(), component_->Design().Device().XToPx(1));
  EXPECT_EQ(component_->UndoCount(), states + 1);
  EXPECT_EQ(component_->UndoDescription(0), "Ajuster");
  EXPECT_NEAR(form_->pcProps->eFieldWidth->value(), double(client.GetWidth()), 0.051);
  EXPECT_EQ(component_->Design().Device().Data, nullptr);
  EXPECT_TRUE(form_->Cycle().TokenFree());
}

TEST_F(DesignView, ThePopUpMenuCreatesFieldsAndCutsAnEditsTextNotTheReport) {
  // Its items in order, separators as "-", sub-menus with their items.
  std::string items;
  for (QAction* a : form_->popDesign->actions()) {
    items += a->isSeparator() ? "-" : a->objectName().toStdString();
    if (QMenu* sub = a->menu()) items += "(" + std::to_string(sub->actions().size()) + ")";
    items += " ";
  }
  EXPECT_EQ(
      items,
      "popCut popCopy popPaste - popDelete - popSelectParentBlock popSelectAllFieldsOfBlock - "
      "popCreateBlock popCreateField popCreateCustomFields(13) popCreateHorzArray "
      "popCreateVertArray popCreateColHeaderFields popCreateTotals - popNest(3) popAlign(7) "
      "popEqualize(3) popAdjust(3) popOptimizeFields - popBringToFront popSendToBack ");
  const auto trigger = [&](const char* name) {
    QAction* a = form_->popDesign->findChild<QAction*>(name);
    if (!a)
      for (QMenu* sub : form_->popDesign->findChildren<QMenu*>())
        if ((a = sub->findChild<QAction*>(name))) break;
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
  };
  // With the document selected, nothing to delete or align.
  EXPECT_FALSE(form_->popDesign->findChild<QAction*>("popDelete")->isEnabled());
  EXPECT_FALSE(form_->popDesign->findChild<QAction*>("popAlign")->isEnabled());
  // A label placed by a click in the Detail band, at the click.
  const int states = component_->UndoCount();
  trigger("popCreateCustomFields_Label");
  EXPECT_EQ(form_->MouseMode(), mmInsertField);
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, QPoint(300, 18 + 4));
  TReportField& label = Field("Detail", "Label1");
  EXPECT_EQ(label.CanvasPX(), 300);
  EXPECT_EQ(label.PY(), 4);
  EXPECT_EQ(form_->Selection().AnchorField(), &label);
  EXPECT_EQ(component_->UndoCount(), states + 1);
  EXPECT_EQ(component_->UndoDescription(0), "Créer champ");
  EXPECT_TRUE(form_->Cycle().TokenFree());
  EXPECT_NE(form_->NodeOf(&label), nullptr);
  // "Cut" in an edit control cuts its text; the report stays.
  QLineEdit edit("hello", form_.get());
  edit.show();
  edit.setFocus();
  edit.selectAll();
  trigger("popCut");
  EXPECT_EQ(edit.text(), "");
  EXPECT_NE(Band("Detail").Block()->FindField("Label1"), nullptr);
  // With the band's focus it cuts the selected field.
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, Middle(label));
  ASSERT_EQ(form_->Selection().AnchorField(), &label);
  trigger("popCut");
  EXPECT_EQ(Band("Detail").Block()->FindField("Label1"), nullptr);
  EXPECT_EQ(component_->UndoDescription(0), "Supprimer");
  trigger("popPaste");
  EXPECT_NE(Band("Detail").Block()->FindField("Label1"), nullptr);
  EXPECT_EQ(component_->UndoDescription(0), "Coller");
}

// A window system's click: the release is already waiting while the view
// handles the press (and lets events in as the band takes the focus). The
// pop-up's "Créer champ" still places its field at the press, each time.
TEST_F(DesignView, AFieldIsPlacedByAClickWhoseReleaseIsAlreadyWaiting) {
  QWidget* surface = Band("Detail").Surface();
  const auto click = [surface](QPoint at) {
    const QPointF local(at), global(surface->mapToGlobal(local));
    QCoreApplication::postEvent(
        surface, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(surface, &press);
    QApplication::processEvents();
  };
  QAction* create = form_->popDesign->findChild<QAction*>("popCreateField");
  ASSERT_NE(create, nullptr);
  const struct {
    const char* name;
    QPoint at;
  } cases[] = {{"Field1", {300, 18 + 4}}, {"Field2", {420, 18 + 2}}};
  for (const auto& c : cases) {
    create->trigger();
    ASSERT_EQ(form_->MouseMode(), mmInsertField);
    click(c.at);
    TReportElement* found = Band("Detail").Block()->FindField(c.name);
    TReportField* made = found ? found->AsField() : nullptr;
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_EQ(made->CanvasPX(), c.at.x()) << c.name;
    EXPECT_EQ(made->PY(), c.at.y() - 18) << c.name;
    EXPECT_EQ(form_->Selection().AnchorField(), made);
    EXPECT_EQ(form_->MouseMode(), mmNone);
    EXPECT_TRUE(form_->Cycle().TokenFree());
  }
}

// The array commands ask through one array dialog, kept between uses: a
// vertical array offers the columns below memo with labels beside them, and
// a click in a band places the chosen fields with their labels.
TEST_F(DesignView, AnArrayIsChosenInItsDialogAndPlacedByAClick) {
  form_->Commands().Hooks.DataColumns = [] {
    return std::vector<design::TDataColumn>{
        {"Ville", dtString, ""}, {"Remarque", dtMemo, ""}, {"Quantite", dtInteger, "Quantité"}};
  };
  QAction* vertical = form_->popDesign->findChild<QAction*>("popCreateVertArray");
  QAction* horizontal = form_->popDesign->findChild<QAction*>("popCreateHorzArray");
  ASSERT_TRUE(vertical && horizontal);
  QDialog* first = nullptr;
  QStringList offered;
  bool labelsChecked = false;
  QTimer::singleShot(0, [&] {
    (void)QTest::qWaitFor([&] {
      QWidget* shown = QApplication::activeModalWidget();
      return shown && shown->objectName() == "DlgCreateArrayForm" &&
             (first = qobject_cast<QDialog*>(shown));
    });
    if (!first) return;
    auto* list = first->findChild<QListWidget*>("lbFields");
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    labelsChecked = first->findChild<QCheckBox*>("chWantLabels")->isChecked();
    auto* ok = first->findChild<QPushButton*>("btOk");
    EXPECT_FALSE(ok->isEnabled());
    emit list->itemDoubleClicked(list->item(0));  // selects them all
    EXPECT_TRUE(ok->isEnabled());
    ok->click();
  });
  vertical->trigger();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(offered, (QStringList{"Ville", "Quantite"}));
  EXPECT_TRUE(labelsChecked);
  ASSERT_EQ(form_->MouseMode(), mmInsertArray);
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {}, QPoint(320, 18 + 4));
  TReportBlock& detail = *Band("Detail").Block();
  ASSERT_NE(detail.FindField("Ville"), nullptr);
  ASSERT_NE(detail.FindField("Quantite"), nullptr);
  EXPECT_EQ(detail.FindField("Remarque"), nullptr);
  auto* label = dynamic_cast<TReportField*>(detail.FindField("Label_Quantite"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetAsString(), "Quantité");
  EXPECT_EQ(component_->UndoDescription(0), LangStr(Msg::CreateArrayCaption));

  // Again, horizontal: the same dialog, its list and OK reset, labels off;
  // Cancel places nothing.
  QDialog* second = nullptr;
  QTimer::singleShot(0, [&] {
    (void)QTest::qWaitFor([&] {
      QWidget* shown = QApplication::activeModalWidget();
      return shown && shown->objectName() == "DlgCreateArrayForm" &&
             (second = qobject_cast<QDialog*>(shown));
    });
    if (!second) return;
    EXPECT_TRUE(second->findChild<QListWidget*>("lbFields")->selectedItems().isEmpty());
    EXPECT_FALSE(second->findChild<QPushButton*>("btOk")->isEnabled());
    EXPECT_FALSE(second->findChild<QCheckBox*>("chWantLabels")->isChecked());
    second->reject();
  });
  horizontal->trigger();
  EXPECT_EQ(second, first);
  EXPECT_NE(form_->MouseMode(), mmInsertArray);
}

TEST_F(DesignView, TheToolBoxForwardsAndComesBackAtItsPlace) {
  TDesignToolBoxForm box;
  form_->ToolBox = &box;
  form_->LoadReport();
  ASSERT_TRUE(box.isVisible());  // btToolBox starts down
  EXPECT_EQ(box.DesignView, form_.get());
  // Over the sheet's area, in its bottom right corner: not over the tree,
  // the property pages or the tool bar, and no window above other programs.
  const QWidget* sheet = form_->sbDesign->viewport();
  const QRect area(sheet->mapToGlobal(QPoint(0, 0)), sheet->size());
  EXPECT_TRUE(area.contains(box.frameGeometry())) << box.x() << "," << box.y();
  EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
  for (const QWidget* other :
       std::initializer_list<const QWidget*>{form_->tvReport, form_->pcProps, form_->tbDesign}) {
    const QRect rect(other->mapToGlobal(QPoint(0, 0)), other->size());
    EXPECT_FALSE(rect.intersects(box.frameGeometry())) << other->objectName().toStdString();
  }
  EXPECT_FALSE(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(box.pos(), box.Place());
  // Its close button releases btToolBox; the button brings it back there.
  box.close();
  EXPECT_FALSE(form_->btToolBox->isChecked());
  form_->btToolBox->click();
  EXPECT_TRUE(box.isVisible());
  EXPECT_EQ(box.pos(), box.Place());
  // The align group passes the tag less the group's first.
  TReportField& client = Field("Detail", "Client");
  TReportField& command = Field("Detail", "Commande");
  form_->SelectList({&client, &command});
  box.Button("btAlignRight")->click();
  EXPECT_EQ(command.PX + command.GetPWidth(), client.PX + client.GetPWidth());
  EXPECT_EQ(component_->UndoDescription(0), "Aligner");
  form_->SelectList({&command});
  const std::int32_t x = command.PX;
  box.Button("btMoveLeft")->click();
  EXPECT_EQ(command.PX, x - 1);
  // Past the block's left edge: marked outside its block in the tree.
  command.PX = 0;
  box.Button("btMoveLeft")->click();
  EXPECT_EQ(command.PX, -1);
  EXPECT_NE(form_->NodeOf(&command)->data(0, Qt::UserRole + 2).toInt(), 0);
}

TEST_F(DesignView, SearchButtonsAndTheTreesRoot) {
  ui_->values = {std::string("nulle part"), std::string("montant")};
  form_->btSearch->click();  // not found: the button goes up, 1386
  EXPECT_FALSE(form_->btSearch->isChecked());
  ASSERT_FALSE(ui_->asked.empty());
  EXPECT_EQ(ui_->asked.back().text.rfind(LangStr(Msg::SearchValueNotFound), 0), 0u);
  form_->btSearch->click();
  EXPECT_TRUE(form_->btSearch->isChecked());
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("PageHeader", "TMontant"));
  form_->btSearchNext->click();  // on after the last hit
  EXPECT_EQ(form_->Selection().AnchorField(), &Field("Detail", "Montant"));
  for (int i = 0; i < 50 && form_->btSearch->isChecked(); ++i) form_->btSearchNext->click();
  EXPECT_EQ(ui_->asked.back().text.rfind(LangStr(Msg::SearchEnded), 0), 0u);
  // Collapsing the root closes its children and leaves it open.
  QTreeWidgetItem* root = form_->tvReport->topLevelItem(0);
  form_->tvReport->collapseItem(root);
  EXPECT_TRUE(root->isExpanded());
  for (int i = 0; i < root->childCount(); ++i) EXPECT_FALSE(root->child(i)->isExpanded());
}

// Under Xvfb: the bands with "Client" selected, the same zoomed, and in
// translation mode, kept in screenshots/ to be looked at.
class DesignScreenshot : public DesignView {};

TEST_F(DesignScreenshot, BandsWithAFieldsHandlesZoomedAndTranslated) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (design_view_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 1280, 1024);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {},
                    Middle(Field("Detail", "Client")));
  const auto shoot = [&](const char* name) {
    QTest::qWait(200);
    const QImage shot = form_->screen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  };
  EXPECT_TRUE(form_->Handles[0]->isVisible());
  shoot("design.png");
  form_->btZoom->click();
  EXPECT_GT(form_->ZoomFactor(), 1.0L);
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {},
                    Middle(Field("Detail", "Client")));
  shoot("design_zoomed.png");
  form_->btZoom->click();
  form_->btTranslationMode->click();
  shoot("design_translation.png");
}

// The demo's SalesChart: its two chart bands draw their charts (bars with
// their trend, and a pie) over the view's sample values.
TEST_F(DesignScreenshot, ChartBandsDrawTheirCharts) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (design_view_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  form_.reset();
  TDesignReport charts(nullptr);
  charts.Repository = component_->Repository;
  charts.ReportDir = demo_.string();
  charts.SetReportName("SalesChart.qnd");
  charts.LoadDesign();
  TDesignViewerForm view(charts);
  view.setWindowFlags(Qt::FramelessWindowHint);
  view.setGeometry(0, 0, 1280, 1024);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.LoadReport();
  TBlockViewer* bars = view.BandNamed("Ventes");
  ASSERT_NE(bars, nullptr);
  ASSERT_NE(view.BandNamed("Parts"), nullptr);
  view.sbDesign->ensureWidgetVisible(bars->Panel(), 0, 0);
  QTest::qWait(300);
  const QImage shot = view.screen()->grabWindow(0).toImage();
  ASSERT_TRUE(shot.save(QString::fromStdString((out / "design_chart_bands.png").string())));
}

// The tool bar and its ruler, zoomed too, the tool box beside, the pop-up
// menu, and the style lists with the page sample.
TEST_F(DesignScreenshot, ToolBarToolBoxPopUpMenuAndStyleLists) {
  const char* run = std::getenv("LUMI_SCREENSHOT_RUN");
  if (!run) GTEST_SKIP() << "runs under Xvfb (design_view_screenshots test)";
  const fs::path out = fs::path(LUMI_TEST_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  form_->setWindowFlags(Qt::FramelessWindowHint);
  form_->setGeometry(0, 0, 1280, 1024);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  TDesignToolBoxForm box(form_.get());
  form_->ToolBox = &box;
  form_->LoadReport();
  const auto shoot = [&](const char* name) {
    QTest::qWait(300);
    const QImage shot = form_->screen()->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(QString::fromStdString((out / name).string())));
  };
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {},
                    Middle(Field("Detail", "Client")));
  ASSERT_TRUE(box.isVisible());
  shoot("design_toolbar_toolbox.png");
  form_->btZoom->click();
  shoot("design_toolbar_zoomed.png");
  form_->btZoom->click();
  form_->PopupDesignMenu(form_->mapToGlobal(QPoint(400, 300)));
  QMenu* align = form_->popDesign->findChild<QMenu*>("popAlign");
  ASSERT_NE(align, nullptr);
  QTest::qWait(200);
  form_->popDesign->setActiveAction(align->menuAction());
  align->popup(form_->popDesign->geometry().topRight() + QPoint(0, 300));
  shoot("design_popup.png");
  align->close();
  form_->popDesign->close();
  box.close();
  // The style lists as their combo boxes show them, and a page sample.
  QWidget lists;
  lists.setWindowFlags(Qt::FramelessWindowHint);
  lists.setAutoFillBackground(true);
  lists.setGeometry(0, 0, 640, 400);
  auto* borders = new QListWidget(&lists);
  borders->setGeometry(10, 10, 150, 7 * 22 + 4);
  borders->setItemDelegate(new TBorderStyleDelegate(borders));
  auto* fills = new QListWidget(&lists);
  fills->setGeometry(180, 10, 180, 12 * 22 + 4);
  fills->setItemDelegate(new TFillStyleDelegate(3, fills));
  for (int i = 0; i < 7; ++i) (new QListWidgetItem(borders))->setSizeHint(QSize(140, 22));
  for (int i = 0; i < 12; ++i) (new QListWidgetItem(fills))->setSizeHint(QSize(170, 22));
  borders->setCurrentRow(2);
  fills->setCurrentRow(5);
  struct TSample : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      design::TPageSampleInput in;
      in.BoxWidth = width(), in.BoxHeight = height(), in.PageWidth = 21;
      in.Margins = {1.5L, 1.5L, 1.5L, 2};
      in.Unprintable = {0.4L, 0.4L, 0.4L, 0.4L};
      in.PaperSize = 9;
      PaintPageSample(painter, in, "A4");
    }
  };
  auto* sample = new TSample(&lists);
  sample->setGeometry(400, 10, 150, 212);
  lists.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists));
  shoot("design_style_lists.png");
}

// The clipboard is the X clipboard: another program (xclip, on the private
// display) reads the copied field statements and gives text to paste.
class DesignXclip : public DesignView {};

TEST_F(DesignXclip, AnotherProgramReadsTheCopyAndGivesTextToPaste) {
  if (!std::getenv("LUMI_SCREENSHOT_RUN")) GTEST_SKIP() << "runs under Xvfb";
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xclip";
  SetUIService(std::make_unique<QtUIService>());
  const auto xclip = [](const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    process.start("xclip", args);
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    // Qt answers xclip's request for the selection meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000));
    return process.readAllStandardOutput().toStdString();
  };
  QTest::mouseClick(Band("Detail").Surface(), Qt::LeftButton, {},
                    Middle(Field("Detail", "Client")));
  form_->CopySelection();
  const std::string copied = xclip({"-o", "-selection", "clipboard"});
  EXPECT_EQ(copied.rfind("\t\tField=Detail.Client, String, Data, Nom", 0), 0u) << copied;
  xclip({"-i", "-selection", "clipboard"},
        "\t\tField=Detail.Note, String, Const\n\t\t\tValue=FR, \"Vu\"\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QApplication::clipboard()->text().contains("Detail.Note"); }, 20000));
  TReportBlock& footer = *Band("GroupFooter1").Block();
  form_->ClearSelection();
  form_->SelectElement(footer);
  Band("GroupFooter1").FocusSurface();
  form_->PasteClipboard();
  ASSERT_NE(footer.FindField("Note"), nullptr);
  EXPECT_EQ(form_->Selection().AnchorField(), footer.FindField("Note"));
  form_->CopySelection();  // the pasted field, with its text, back to xclip
  const std::string again = xclip({"-o", "-selection", "clipboard"});
  EXPECT_EQ(again.rfind("\t\tField=GroupFooter1.Note, String, Const", 0), 0u) << again;
  EXPECT_NE(again.find("Value=FR, \"Vu\""), std::string::npos) << again;
  // Text that is no field script pastes nothing.
  xclip({"-i", "-selection", "clipboard"}, "Bonjour\n");
  ASSERT_TRUE(QTest::qWaitFor(
      [] { return QApplication::clipboard()->text().startsWith("Bonjour"); }, 20000));
  const int count = footer.FieldCount();
  form_->ClearSelection();
  form_->SelectElement(footer);
  EXPECT_EQ(ErrorOf([&] { form_->PasteClipboard(); }), Msg::InvalidSyntax);
  EXPECT_EQ(footer.FieldCount(), count);
}

}  // namespace
}  // namespace qy
