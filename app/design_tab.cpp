#include "app/design_tab.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>
#include <QWhatsThis>
#include <iterator>

#include "app/main_form.h"
#include "app/main_menus.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "designer/gui/design_toolbox.h"
#include "lib/messages.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"
#include "viewer/gui/preview_form.h"
#include "viewer/gui/preview_source.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {

TDesignTabView::TDesignTabView(TMainForm& main, TLiveViewerForm& window, TDesignReport& component)
    : main_(main), window_(window), component_(component) {
  // The report opened for its preview is read again as the one being
  // designed; its first undo state is the file as opened.
  if (!component_.HasDesign()) component_.LoadDesign();
  component_.InitUndo();
  form_ = new TDesignViewerForm(component_);
  // A data field takes the report's first column; arrays list them all.
  TDesignReport* report = &component_;
  form_->Commands().Hooks.DataColumns = [report] {
    std::vector<design::TDataColumn> columns;
    if (const TDataEngine* engine = report->DataEngine())
      for (const TGField* g : engine->FinalGFields)
        columns.push_back({g->Name, g->DataType(), g->Description()});
    return columns;
  };
  // Every change makes the held design differ from its file, whichever
  // device the report's marks go to (a document property marks the
  // preview's run): saving and the question on closing read the design's.
  auto mark = form_->Cycle().MarkChanged;
  form_->Cycle().MarkChanged = [mark, report] {
    if (mark) mark();
    report->Design().Device().Modified = true;
  };
  // Every commit, undo and redo changes the Edit menu's captions: the menus
  // follow at once so that their shortcuts see the new states.
  auto update = form_->Cycle().UpdateActions;
  QPointer<TMainForm> menus = &main_;
  form_->Cycle().UpdateActions = [update, menus] {
    if (update) update();
    if (menus && menus->FStarted) menus->UpdateMenus(true);
  };
  // One tool box for the main window, placed by this document window.
  auto* box = main_.findChild<TDesignToolBoxForm*>();
  if (!box) box = new TDesignToolBoxForm(&main_);
  form_->ToolBox = box;
  form_->DocumentWindow = &window_;
  form_->ToolBoxShown = [menus](bool) {
    if (menus && menus->FStarted) menus->UpdateMenus(true);
  };
  // Translators read the elements' descriptions in the hints.
  form_->TranslationModeSwitched = [menus](bool on) {
    if (!menus) return;
    if (on && !menus->Display_Hints->isChecked()) menus->Display_Hints->trigger();
    if (menus->FStarted) menus->UpdateMenus(true);
  };
  QPointer<TLiveViewerForm> document = &window_;
  form_->MainCommand = [menus, document](const std::string& command) {
    if (command == "Close") {
      if (document) document->CloseLater();
    } else if (command == "WhatIsThis") {
      QWhatsThis::enterWhatsThisMode();
    } else if (QAction* item = menus && menus->Menus ? menus->Menus->Action(command) : nullptr) {
      item->trigger();
    }
  };
}

TDesignTabView::~TDesignTabView() { delete form_.data(); }

QWidget* TDesignTabView::Panel() { return form_; }

void TDesignTabView::Enter() {
  if (window_.RebuildPending()) form_->MarkTreeStale();
  form_->LoadReport(window_.DesignTarget());
  form_->UpdateActions();
}

bool TDesignTabView::Leave() {
  if (!form_->ValidateDesign()) return false;
  // The design measured text without a page; the runs draw on pages.
  component_.Design().Device().SetDummyCanvas(false);
  // The pages shown were laid out before the design changed: the preview
  // runs the changed report again, at the page it showed.
  if (form_->DesignModified()) RunPreviewAgain();
  if (form_->ToolBox) form_->ToolBox->hide();  // back with the design page
  return true;
}

void TDesignTabView::RunPreviewAgain() {
  TPreviewForm* preview = window_.PreviewForm();
  TPreviewDevice* device = preview ? preview->Source().PreviewDevice() : nullptr;
  if (!device || !device->LoadedReport) return;
  try {
    // The run reads its own copy of the report: it takes the design, the
    // rows it reads staying as they are.
    if (device->LoadedReport != &component_.Design()) {
      device->Areas().SetCurrentRetouchArea(nullptr);
      component_.RestoreLayoutInto(*device->LoadedReport);
    }
    preview::RefreshRetouches(*device);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

// A value still waiting for its typing's delay is applied first: the
// window's question to save then sees it.
bool TDesignTabView::CloseQuery() {
  return form_->EndMouseAction() && form_->SettlePendingEdit(true, false);
}

void TDesignTabView::DescribeMenus(menus::MenuContext& c) const {
  c.kind = menus::kViewDesign;
  c.hasReport = c.hasDocument = true;
  c.scriptErrors = component_.ScriptErrorCount();
  c.hasBuilder = component_.GetBuilder() != nullptr;
  c.unsavedChanges = form_->DesignModified();
  if (form_->btToolBox->isChecked()) c.viewChecked.insert("Display_ToolBox");
  c.viewEnabled.insert("Display_TranslationMode");
  if (form_->InTranslationMode()) c.viewChecked.insert("Display_TranslationMode");
  if (component_.CanUndo()) c.undoName = component_.UndoDescription(0);
  if (component_.CanRedo()) c.redoName = component_.RedoDescription(0);
}

bool TDesignTabView::RunMenuCommand(const std::string& item) {
  if (item == "Display_ToolBox") {
    form_->btToolBox->click();
    return true;
  }
  if (item == "Display_TranslationMode") {
    form_->btTranslationMode->click();
    return true;
  }
  if (item == "Edit_Undo" && component_.CanUndo()) {
    form_->Undo(0);
    return true;
  }
  if (item == "Edit_Redo" && component_.CanRedo()) {
    form_->Redo(0);
    return true;
  }
  return RunInsertCommand(item);
}

// The Insertion menu runs the design view's commands; a field goes where
// the next click on a band falls.
bool TDesignTabView::RunInsertCommand(const std::string& item) {
  static const char* const kCustomFields[] = {
      "RMInsert_CustomField_Data",       "RMInsert_CustomField_Label",
      "RMInsert_CustomField_Image",      "RMInsert_CustomField_Memo",
      "RMInsert_CustomField_Date",       "RMInsert_CustomField_DateTime",
      "RMInsert_CustomField_PageNumber", "RMInsert_CustomField_NumberOfPages",
      "RMInsert_CustomField_Title",      "RMInsert_CustomField_SubTitle",
      "RMInsert_CustomField_Frame"};
  if (item == "RMInsert_Field") {
    form_->BeginFieldInsertion(design::fkField);
    return true;
  }
  for (int i = 0; i < int(std::size(kCustomFields)); ++i)
    if (item == kCustomFields[i]) {
      form_->BeginFieldInsertion(design::fkData + i);
      return true;
    }
  if (item == "RMInsert_Block") form_->CreateBlock();
  else if (item == "RMInsert_HorzArray") form_->CreateArray(design::aoHorizontal);
  else if (item == "RMInsert_VertArray") form_->CreateArray(design::aoVertical);
  else if (item == "RMInsert_ColHeaderFields") form_->CreateColHeaderFields();
  else if (item == "RMInsert_Totals") form_->CreateTotalsForSelection();
  else if (item == "RMInsert_ImportBlocks") form_->ImportBlocks();
  else return false;
  return true;
}

void RegisterDesignTab(TMainForm& main) {
  QPointer<TMainForm> owner = &main;
  TLiveViewerForm::SetViewFactory(
      docwin::tabDesign, [owner](TLiveViewerForm& window) -> std::unique_ptr<TViewerView> {
        auto* component = dynamic_cast<TDesignReport*>(&window.CurrentReport());
        if (!owner || !component) RaiseError(Msg::InternalError, "TLiveViewerForm.DesignView");
        return std::make_unique<TDesignTabView>(*owner, window, *component);
      });
}

}  // namespace qy
