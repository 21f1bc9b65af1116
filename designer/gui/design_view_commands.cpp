// The design view's tool bar, its pop-up menu and the commands they and the
// tool box run: each forwards to the Qt-free commands of designer/, which
// keep the edit cycle.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "datatools/gui/small_dialogs.h"
#include "designer/gui/block_dialogs_form.h"
#include "designer/gui/block_viewer.h"
#include "designer/gui/design_toolbox.h"
#include "designer/gui/design_viewer_form.h"
#include "designer/gui/property_pages.h"
#include "lib/gui/control_routines.h"
#include "lib/gui/suite_icons.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"

namespace qy {

using namespace design;

namespace {

// The hint of a tool bar text: what follows its ";" (an empty caption).
QString HintText(std::int32_t number) {
  std::string text = LangStr(std::uint16_t(number));
  // Only a ";" at the very front goes, so a text without one is used whole. The empty test comes
  // first because front() needs at least one character.
  if (!text.empty() && text.front() == ';') text.erase(0, 1);
  return QString::fromStdString(text);
}

QString MenuText(std::int32_t number) {
  return QString::fromStdString(LangStr(std::uint16_t(number)));
}

}  // namespace

// ----- Tool bar ----------------------------------------------------------------------------

void TDesignViewerForm::BuildToolBar() {
  tbDesign = new QToolBar(this);
  tbDesign->setObjectName("tbDesign");
  tbDesign->setFixedHeight(35);
  tbDesign->setIconSize(QSize(20, 20));
  // Button is a reference to the form's own member, so the loop below can fill the member while it
  // walks a constant table. The handlers and the setChecked calls further down rely on that loop
  // having run.
  struct TButtonDef {
    QToolButton*& Button;
    const char* Name;
    std::int32_t Hint;  // 0: set at run time
    const char* Icon;
    bool Toggle;
  };
  const TButtonDef defs[] = {
      {btUndo, "btUndo", Msg::UndoCaption, "undo", false},
      {btRedo, "btRedo", Msg::RedoCaption, "redo", false},
      {btSearch, "btSearch", Msg::SearchBlockOrFieldHint, "search", true},
      {btSearchNext, "btSearchNext", Msg::SearchNextHint, "search-next", false},
      {btZoom, "btZoom", 0, "zoom", true},
      {btHideBlocks, "btHideBlocks", Msg::HideBlocksHint, "hide-blocks", false},
      {btArrangeBlocks, "btArrangeBlocks", Msg::ArrangeBlocksHint, "arrange-blocks", false},
      {btBlockUp, "btBlockUp", Msg::BlockUpHint, "up", false},
      {btBlockDown, "btBlockDown", Msg::BlockDownHint, "down", false},
      {btToolBox, "btToolBox", Msg::ShowToolBoxHint, "toolbox", true},
      {btProps, "btProps", Msg::ShowPropertiesHint, "properties", true},
      {btConstantValues, "btConstantValues", Msg::ConstantValuesHint, "constant-values", true},
      {btTranslationMode, "btTranslationMode", Msg::TranslationModeHint, "translation-mode", true},
      {btQuery, "btQuery", Msg::PreviewQueryHint, "query", false},
      {btWizard, "btWizard", Msg::DesignWizardHint, "wizard", false},
      {btSave, "btSave", Msg::SaveHint, "save", false},
      {btSaveAs, "btSaveAs", Msg::SaveAsHint, "save-as", false},
      {btWhatIsThis, "btWhatIsThis", Msg::WhatIsThisHint, "whats-this", false},
      {btClose, "btClose", Msg::QuitHint, "close", false},
  };
  for (const TButtonDef& def : defs) {
    auto* b = new QToolButton(tbDesign);
    b->setObjectName(def.Name);
    b->setCheckable(def.Toggle);
    b->setAutoRaise(true);
    b->setMinimumSize(35, 28);
    // btZoom has 0 here because its hint depends on its state; it gets the first one below and
    // later ones from ZoomClicked.
    if (def.Hint) b->setToolTip(HintText(def.Hint));
    SetToolIcon(*b, def.Icon);
    tbDesign->addWidget(b);
    def.Button = b;
  }
  // The arrow beside the button opens the menu, which is created empty here, while a click on the
  // button itself calls Undo(0) or Redo(0).
  for (QToolButton* b : {btUndo, btRedo}) {
    b->setMenu(new QMenu(b));
    b->setPopupMode(QToolButton::MenuButtonPopup);
  }
  // The tool box and the constant values start shown, without their handlers.
  btToolBox->setChecked(true);
  btConstantValues->setChecked(true);
  btProps->setChecked(true);
  btZoom->setToolTip(HintText(Msg::ZoomOnHint));
  // Connects to clicked and not to toggled. A setChecked in code therefore does not run the
  // handler, while click() does, which TranslationModeClicked uses to put the tool box away.
  // ShowingErrors wraps each handler run.
  const auto on = [this](QToolButton* b, auto handle) {
    connect(b, &QToolButton::clicked, this, [handle] { ShowingErrors(handle); });
  };
  connect(btUndo, &QToolButton::clicked, this, [this] { Undo(0); });
  connect(btRedo, &QToolButton::clicked, this, [this] { Redo(0); });
  on(btSearch, [this] { SearchClicked(); });
  on(btSearchNext, [this] { SearchNextClicked(); });
  on(btZoom, [this] { ZoomClicked(); });
  on(btHideBlocks, [this] { HideBlockViewers(); });
  on(btArrangeBlocks, [this] { ArrangeBlockViewers(nullptr); });
  on(btBlockUp, [this] { MoveBand(-1); });
  on(btBlockDown, [this] { MoveBand(1); });
  // By the time the handler runs the click has already changed the checked state, so isChecked()
  // is the wanted state. The palette follows first, then the listener is told.
  on(btToolBox, [this] {
    ApplyToolBoxButton();
    if (ToolBoxShown) ToolBoxShown(btToolBox->isChecked());
  });
  // The surface is laid out last, when the panel's visibility and contents are settled.
  on(btProps, [this] {
    pnProps->setVisible(btProps->isChecked());
    ShowProperties();
    LayoutSurface();
  });
  on(btConstantValues, [this] { RepaintAll(); });
  on(btTranslationMode, [this] { TranslationModeClicked(); });
  const std::pair<QToolButton*, const char*> main[] = {
      {btQuery, "Data_Query"},   {btWizard, "Data_Wizard"},    {btSave, "File_Save"},
      {btSaveAs, "File_SaveAs"}, {btWhatIsThis, "WhatIsThis"}, {btClose, "Close"}};
  // These commands belong to the main window: the view passes on just the name, and nothing
  // happens while MainCommand is unset.
  for (const auto& [button, command] : main) {
    const std::string name = command;
    on(button, [this, name] {
      if (MainCommand) MainCommand(name);
    });
  }
}

// The button stays down while a search is active. Pressing it asks for a text, and an empty answer
// or one without a match lets it up again; releasing it by hand drops the held text. The
// setChecked calls do not come back here, since the handler hangs on clicked.
void TDesignViewerForm::SearchClicked() {
  if (btSearch->isChecked()) {
    const std::string value = EnterValue(LangStr(Msg::SearchBlockOrFieldTitle),
                                         LangStr(Msg::SearchBlockOrFieldPrompt), "", 340);
    if (value.empty()) {
      btSearch->setChecked(false);
    } else if (!SearchSuccess(value)) {
      btSearch->setChecked(false);
      MsgInformation(Msg::SearchValueNotFound);
    }
  } else {
    searchText_.clear();
  }
  UpdateActions();
}

void TDesignViewerForm::SearchNextClicked() {
  // Without a held text the test stops before SearchSuccess. In both cases the search is over: the
  // button comes up and the text is cleared, so a further click ends here again until a new search
  // is started.
  if (searchText_.empty() || !SearchSuccess("")) {
    btSearch->setChecked(false);
    MsgInformation(Msg::SearchEnded);
    searchText_.clear();
  }
  UpdateActions();
}

void TDesignViewerForm::ZoomClicked() {
  // The hint names what the next click will do, so a pressed button shows the text for switching
  // zoom off.
  btZoom->setToolTip(HintText(btZoom->isChecked() ? Msg::ZoomOffHint : Msg::ZoomOnHint));
  LayoutSurface();
}

void TDesignViewerForm::TranslationModeClicked() {
  const bool wanted = btTranslationMode->isChecked();
  {
    // Refused while a group has no criterion: the button goes back.
    const QSignalBlocker blocker(btTranslationMode);
    // The click has already switched the button, so it is put back while the design is validated
    // and set again only on success. Switching on with a design that fails leaves wanted true but
    // the button up, and the early return changes nothing else. The blocker keeps the listeners of
    // toggled from seeing this back and forth.
    btTranslationMode->setChecked(!wanted);
    if (!ValidateDesign()) return;
    btTranslationMode->setChecked(wanted);
  }
  // Translators work without the tool box.
  if (wanted && btToolBox->isChecked()) btToolBox->click();
  // The listener learns of the new mode before the report is loaded again. The selection is
  // emptied first as well, so no selected element is carried over the load.
  if (TranslationModeSwitched) TranslationModeSwitched(wanted);
  ClearSelection();
  MarkTreeStale();
  LoadReport();
  UpdateActions();
}

// Swaps the selected block's band with its neighbour, -1 for up and 1 for down, and moves its tree
// node the same way. It opens no edit command, unlike CreateBlock or CreateArray.
void TDesignViewerForm::MoveBand(int step) {
  TReportBlock* block = selection_.Kind() == skBlock ? selection_.SelectedBlock() : nullptr;
  TBlockViewer* band = BandOf(block);
  if (!band) return;
  const auto at =
      std::find_if(bands_.begin(), bands_.end(), [band](const auto& b) { return b.get() == band; });
  const int i = int(at - bands_.begin()), j = i + step;
  // The outermost bands stay put: with three bands, the last one at 2 and step 1 give j = 3, and
  // the first one with step -1 gives -1.
  if (j < 0 || j >= int(bands_.size())) return;
  std::swap(bands_[std::size_t(i)], bands_[std::size_t(j)]);
  // The tree's block nodes follow the surface.
  if (QTreeWidgetItem* node = band->Node(); node && node->parent()) {
    QTreeWidgetItem* parent = node->parent();
    // Taking the node out and putting it back can change the tree's current item, and the tree's
    // handlers must not take that for a choice by the user.
    const QSignalBlocker blocker(tvReport);
    // The expanded state belongs to the view and is lost when the node is taken out, so it is
    // saved here and set again afterwards.
    const bool expanded = node->isExpanded();
    const int index = parent->indexOfChild(node);
    // The child is taken out before insertChild runs, so the new index counts the list without it.
    // From A, B, C, moving B down takes it from 1 and inserts it at 2 in A, C, which gives A, C,
    // B; moving it up inserts it at 0.
    parent->insertChild(index + step, parent->takeChild(index));
    node->setExpanded(expanded);
    tvReport->setCurrentItem(node);
  }
  UpdateActions();
  PlaceBlockViewers();
}

void TDesignViewerForm::ApplyToolBoxButton() {
  if (!ToolBox) return;
  // Set before the palette becomes visible, because its show event asks DesignView for the sheet
  // to place itself over. This also directs its buttons to this view.
  ToolBox->DesignView = this;
  ToolBox->setVisible(btToolBox->isChecked());
}

// ----- Pop-up menu -------------------------------------------------------------------------

void TDesignViewerForm::BuildDesignMenu() {
  popDesign = new QMenu(this);
  popDesign->setObjectName("popDesign");
  // Adds one entry with its object name and runs its handler inside ShowingErrors. The handler is
  // copied into the connection, so the lambdas below may capture loop variables by value.
  const auto item = [this](QMenu* menu, const char* name, std::int32_t text, auto handle) {
    QAction* a = menu->addAction(MenuText(text));
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [handle] { ShowingErrors(handle); });
    return a;
  };
  // The menu and the action that opens it get the same object name, so either can be found by it.
  const auto sub = [this](const char* name, std::int32_t text) {
    QMenu* menu = popDesign->addMenu(MenuText(text));
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
  };
  item(popDesign, "popCut", Msg::CutCaption, [this] { CutSelection(); });
  item(popDesign, "popCopy", Msg::CopyCaption, [this] { CopySelection(); });
  item(popDesign, "popPaste", Msg::PasteCaption, [this] { PasteClipboard(); });
  popDesign->addSeparator();
  item(popDesign, "popDelete", Msg::DeleteCaption, [this] { DeleteSelection(); });
  popDesign->addSeparator();
  item(popDesign, "popSelectParentBlock", Msg::SelectParentBlockCaption,
       [this] { SelectParentBlock(); });
  item(popDesign, "popSelectAllFieldsOfBlock", Msg::SelectAllFieldsCaption,
       [this] { SelectAllFieldsOfBlock(nullptr); });
  popDesign->addSeparator();
  item(popDesign, "popCreateBlock", Msg::CreateBlockCaption, [this] { CreateBlock(); });
  item(popDesign, "popCreateField", Msg::CreateFieldCaption,
       [this] { BeginFieldInsertion(fkField); });
  QMenu* custom = sub("popCreateCustomFields", Msg::CreateCustomFieldCaption);
  static const char* const kCustom[] = {
      "popCreateCustomFields_Data",  "popCreateCustomFields_Label",
      "popCreateCustomFields_Image", "popCreateCustomFields_Memo",
      "popCreateCustomFields_Date",  "popCreateCustomFields_DateTime",
      "popCreateCustomFields_Page",  "popCreateCustomFields_PageCount",
      "popCreateCustomFields_Title", "popCreateCustomFields_Subtitle",
      "popCreateCustomFields_Frame"};
  // Kind 0 is left out, and kind k takes entry k - 1 of the names and texts: k = 3 gives
  // popCreateCustomFields_Image and CustomFieldFirstCaption + 2. A new kind needs a name in the
  // table too, or the index runs past its end.
  for (int k = 1; k < kFieldInsertKinds; ++k) {
    item(custom, kCustom[k - 1], Msg::CustomFieldFirstCaption + k - 1,
         [this, k] { BeginFieldInsertion(k); });
    if (k == fkMemo || k == fkSubtitle) custom->addSeparator();
  }
  item(popDesign, "popCreateHorzArray", Msg::CreateHorzArrayCaption,
       [this] { CreateArray(aoHorizontal); });
  item(popDesign, "popCreateVertArray", Msg::CreateVertArrayCaption,
       [this] { CreateArray(aoVertical); });
  item(popDesign, "popCreateColHeaderFields", Msg::CreateColHeaderCaption,
       [this] { CreateColHeaderFields(); });
  item(popDesign, "popCreateTotals", Msg::CreateTotalsCaption,
       [this] { CreateTotalsForSelection(); });
  popDesign->addSeparator();
  QMenu* nest = sub("popNest", Msg::NestCaption);
  // Names, captions and modes run in step: i = 2 is popNest_Right, NestLeftCaption + 2 and nsLeft
  // + 2.
  const char* const nestNames[] = {"popNest_Left", "popNest_Middle", "popNest_Right"};
  for (int i = 0; i < 3; ++i)
    item(nest, nestNames[i], Msg::NestLeftCaption + i,
         [this, i] { NestSelection(TNestMode(nsLeft + i)); });
  QMenu* align = sub("popAlign", Msg::AlignCaption);
  // The order must match the kinds of AlignSelection, which the tool box also counts from 0 to 5.
  // The separator after the third entry divides horizontal from vertical alignment.
  const char* const alignNames[] = {"popAlign_Left", "popAlign_HorzMiddle", "popAlign_Right",
                                    "popAlign_Top",  "popAlign_VertMiddle", "popAlign_Bottom"};
  for (int i = 0; i < 6; ++i) {
    item(align, alignNames[i], Msg::AlignLeftCaption + i, [this, i] { AlignSelection(i); });
    if (i == 2) align->addSeparator();
  }
  QMenu* equalize = sub("popEqualize", Msg::EqualizeCaption);
  const char* const equalizeNames[] = {"popEqualize_Widths", "popEqualize_Heights",
                                       "popEqualize_Bounds"};
  for (int i = 0; i < 3; ++i)
    item(equalize, equalizeNames[i], Msg::EqualizeWidthsCaption + i,
         [this, i] { EqualizeSelection(i); });
  QMenu* adjust = sub("popAdjust", Msg::AdjustCaption);
  // These captions are listed one by one instead of being counted up from the first, as in the
  // groups above.
  const std::int32_t adjustTexts[] = {Msg::AdjustWidthCaption, Msg::AdjustHeightCaption,
                                      Msg::WidthsAndHeightsCaption};
  const char* const adjustNames[] = {"popAdjust_Width", "popAdjust_Height", "popAdjust_Bounds"};
  for (int i = 0; i < 3; ++i)
    item(adjust, adjustNames[i], adjustTexts[i], [this, i] { AdjustSelection(i); });
  item(popDesign, "popOptimizeFields", Msg::OptimizeFieldWidthsCaption, [this] {
    try {
      // Without a builder the command does nothing. An exception is reported by the handler's own
      // catch and so does not reach ShowingErrors.
      if (TReportBuilder* builder = component_.GetBuilder()) layout_.OptimizeFieldWidths(*builder);
    } catch (const std::exception& e) {
      UnRaiseError(e);
    }
  });
  popDesign->addSeparator();
  item(popDesign, "popBringToFront", Msg::BringToFrontCaption, [this] { BringSelectionToFront(); });
  item(popDesign, "popSendToBack", Msg::SendToBackCaption, [this] { SendSelectionToBack(); });
}

void TDesignViewerForm::PopupDesignMenu(QPoint global) { popDesign->popup(global); }

void TDesignViewerForm::SurfaceContextMenu(TBlockViewer& band, QMouseEvent& event) {
  // A band without a block has nothing to select, and a running mouse action, such as placing a
  // new field, must not be cut into by a menu.
  if (!band.Block() || mouseMode_ != mmNone) return;
  // An edit that cannot be settled keeps the menu closed, so no command starts on top of it.
  if (!cycle_.SettlePendingEdit(true, true)) return;
  const QPoint local = event.position().toPoint();
  // Screen pixels become block units: the title's height comes off y first, since the title is not
  // zoomed, then both are divided by the zoom and rounded. At zoom 2, a press 50 pixels from the
  // left and 40 below the title is (25, 20).
  const std::int32_t x = std::int32_t(std::lround(local.x() / zoom_));
  const std::int32_t y = std::int32_t(std::lround((local.y() - kTitleHeight) / zoom_));
  // Fields that Listed turns down are passed over, so a click on one counts as a click on what
  // lies beneath it.
  TReportField* hit =
      HitField(*band.Block(), x, y, [this](const TReportField& f) { return Listed(f); });
  // Cut, copy and paste look at the focused control to tell the surface from an edit field, so the
  // band gets the focus before the menu opens.
  band.FocusSurface();
  // A click beside the fields selects the block, and one on an unselected field selects that field
  // alone. A click on a field already selected leaves the selection as it is, so a command can
  // apply to several fields.
  if (!hit) {
    ClearSelection();
    SelectElement(*band.Block());
  } else if (!selection_.IsSelected(*hit)) {
    ClearSelection();
    SelectElement(*hit);
  }
  PopupDesignMenu(event.globalPosition().toPoint());
}

// ----- Commands ----------------------------------------------------------------------------

void TDesignViewerForm::WireCommands() {
  // The commands know nothing of Qt and reach the view through these hooks. They capture this, so
  // they may be called only while the form lives.
  commands_.Hooks.RebuildStructure = [this](bool reset) { RebuildStructure(reset); };
  commands_.Hooks.SelectionChanged = [this] { SelectionChanged(); };
  commands_.Hooks.Forget = [this](TReportElement& e) { ForgetElement(e); };
  // With a block selected, only that block is redrawn; without one the whole surface is. The
  // handles come after the repaint, at the shown element's new bounds.
  layout_.Hooks.RepaintSelection = [this] {
    if (TReportBlock* block = selection_.SelectedBlock()) {
      RepaintBlock(block);
      // A field moved past the block's edge is marked so in the tree.
      if (TBlockViewer* band = BandOf(block)) band->UpdateFieldIcons();
    } else {
      RepaintAll();
    }
    if (TReportElement* shown = selection_.Shown()) DisplayActiveHandles(*shown);
  };
  layout_.Hooks.SelectionChanged = [this] { SelectionChanged(); };
  // Data fields adjust to the held report's first rows, the builder's widths too.
  layout_.Hooks.Rows = design::DesignRows(component_);
  layout_.Hooks.RefreshBoundsPage = [this] { pcProps->Fill(); };
  // The level number is ignored; the hook just brings the page of the document's groups to the
  // front.
  layout_.Hooks.ShowGroupLevel = [this](int) {
    frontPage_ = "tabDocGroups";
    ShowProperties();
  };
  // The dialogs are held as replaceable functions, so the commands do not depend on the forms. A
  // null result means that no block was created.
  BlockDialog = [this] {
    TReportBlock* created = nullptr;
    return RunCreateBlockDialog(Report(), this, &created) ? created : nullptr;
  };
  ImportDialog = [this] { return RunImportBlocksDialog(component_, Report(), this); };
  ArrayDialog = [this](int orientation) -> std::optional<TArrayChoice> {
    const std::vector<design::TDataColumn> columns = commands_.Hooks.DataColumns
                                                         ? commands_.Hooks.DataColumns()
                                                         : std::vector<design::TDataColumn>{};
    // The form is made at first use and then kept, so its fields and direction are set anew each
    // time, before Prepare.
    if (!arrayForm_) arrayForm_ = new TDlgCreateArrayForm(this);
    arrayForm_->Fields.clear();
    for (const design::TDataColumn& c : columns) arrayForm_->Fields.push_back({c.Name, c.Type});
    arrayForm_->Direction = orientation;
    arrayForm_->Prepare();
    if (arrayForm_->exec() != QDialog::Accepted) return std::nullopt;
    TArrayChoice choice;
    choice.Labels = arrayForm_->WantLabels;
    // The outer loop runs over the chosen names, so the columns keep the order of the choice: from
    // columns A, B, C a choice of C, A gives C, A. If two columns share a name the first is taken,
    // and a name without a column is dropped.
    for (const std::string& name : arrayForm_->ChosenFields)
      for (const design::TDataColumn& c : columns)
        if (c.Name == name) {
          choice.Columns.push_back(c);
          break;
        }
    return choice;
  };
}

// Clears the view of what points at the element: its handles, its tree node and, for a block, its
// band. Deleting the item also removes it from the tree; the document's node is kept.
void TDesignViewerForm::ForgetElement(TReportElement& element) {
  HideHandles();
  if (QTreeWidgetItem* node = NodeOf(&element); node && node != documentNode_) delete node;
  if (element.IsBlock())
    if (TBlockViewer* band = BandOf(static_cast<TReportBlock*>(&element))) ReleaseBand(*band);
}

// The document window's active control: the one that has the focus, or
// had it last while the window was not active.
QWidget* TDesignViewerForm::ActiveControl() const { return window()->focusWidget(); }

bool TDesignViewerForm::BandHasFocus() const {
  // The cast of a null pointer gives null, so a window without a focused control counts as not
  // having the focus on a band.
  return dynamic_cast<TFocusControl*>(ActiveControl()) != nullptr;
}

void TDesignViewerForm::BeginFieldInsertion(int kind) {
  // A mouse action in progress must end first, and the command itself may refuse. Only after both
  // does the mode change, so a refusal leaves the mouse as it was.
  if (!EndMouseAction()) return;
  if (!commands_.BeginFieldInsertion(kind)) return;
  // No band is chosen yet; the field's place is still to be given with the mouse.
  mouseBand_ = nullptr;
  mouseMode_ = mmInsertField;
  for (auto& band : bands_) band->UpdateCursor();
}

void TDesignViewerForm::CreateArray(int orientation) {
  if (!EndMouseAction() || !cycle_.SettlePendingEdit(true, true)) return;
  // The command is opened before the dialog. Cancelling or choosing no column ends it, but a
  // successful choice leaves it open on return, while mmInsertArray waits for the place of the
  // array.
  if (!cycle_.BeginCommand()) return;
  std::optional<TArrayChoice> choice = ArrayDialog ? ArrayDialog(orientation) : std::nullopt;
  if (!choice || choice->Columns.empty()) return cycle_.EndCommand();
  // The choice and the orientation are kept in the form, because the array is not created here but
  // in the mouse mode set below.
  arrayChoice_ = std::move(choice);
  arrayOrientation_ = TArrayOrientation(orientation);
  mouseBand_ = nullptr;
  mouseMode_ = mmInsertArray;
  ClearSelection();
  SelectionChanged();
}

void TDesignViewerForm::CreateBlock() {
  // Once BeginCommand has succeeded, each normal path must close it: EndCommand when no block was
  // made, CommitChange when one was.
  if (!cycle_.SettlePendingEdit(true, true) || !cycle_.BeginCommand()) return;
  TReportBlock* created = BlockDialog ? BlockDialog() : nullptr;
  if (!created) return cycle_.EndCommand();
  ClearSelection();
  cycle_.CommitChange(LangStr(Msg::CreateBlockCaption));
  // The rebuild comes before the selection and the scrolling, because both need the new block's
  // tree node and band to exist.
  RebuildStructure(false);
  // The new block is the one the user works on next.
  SelectElement(*created);
  if (TBlockViewer* band = BandOf(created)) sbDesign->ensureWidgetVisible(band->Panel());
}

void TDesignViewerForm::ImportBlocks() {
  if (!cycle_.BeginCommand()) return;
  // The dialog replaces blocks while its own event loop runs: the bands
  // still showing the replaced ones must not paint until they are built
  // again.
  setUpdatesEnabled(false);
  // Its destructor turns painting on again on each way out, a cancelled dialog or an exception
  // included. On success it runs after RebuildStructure, when the bands show the new blocks.
  struct Resume {
    QWidget* form;
    ~Resume() { form->setUpdatesEnabled(true); }
  } resume{this};
  if (!ImportDialog || !ImportDialog()) return cycle_.EndCommand();
  cycle_.CommitChange(LangStr(Msg::ImportBlocksCaption));
  RebuildStructure(false);
}

void TDesignViewerForm::CopySelection() {
  // Outside a band the command acts on the focused control, such as an edit field. Copying does so
  // too when the document is selected, even if a band has the focus.
  if (!BandHasFocus() || selection_.Kind() == skDocument)
    return CopyControlToClipboard(ActiveControl());
  commands_.CopySelection();
}

void TDesignViewerForm::CutSelection() {
  // The same focus test as in CopySelection, but without the case for the document.
  if (!BandHasFocus()) return CutControlToClipboard(ActiveControl());
  commands_.CutSelection();
}

void TDesignViewerForm::PasteClipboard() {
  // The focus decides the target here too: an edit field receives the clipboard itself, and a band
  // leaves it to the design commands.
  if (!BandHasFocus()) return PasteControlFromClipboard(ActiveControl());
  commands_.PasteClipboard();
}

}  // namespace qy
