// The Design tab of the document window: the design view over the window's
// report component (a TDesignReport), driven as a tab's view and taking the
// menus' commands while its tab is shown.
#pragma once

#include <QPointer>
#include <string>

#include "app/live_viewer_form.h"
#include "app/main_menus.h"
#include "designer/gui/design_viewer_form.h"

namespace qy {

class TDesignReport;
class TMainForm;

class TDesignTabView : public TViewerView, public TMenuView {
 public:
  TDesignTabView(TMainForm& main, TLiveViewerForm& window, TDesignReport& component);
  ~TDesignTabView() override;

  TDesignViewerForm& Form() const { return *form_; }

  QWidget* Panel() override;
  // The view's undo, redo, zoom and mode buttons stay in its own strip.
  QWidget* ToolBar() override { return nullptr; }
  void Enter() override;
  bool Leave() override;
  bool CloseQuery() override;

  void DescribeMenus(menus::MenuContext& c) const override;
  bool RunMenuCommand(const std::string& item) override;

 private:
  void RunPreviewAgain();
  bool RunInsertCommand(const std::string& item);

  TMainForm& main_;
  TLiveViewerForm& window_;
  TDesignReport& component_;
  // Docked on the tab's page, which may go first when the window does.
  QPointer<TDesignViewerForm> form_;
};

// Makes the design view the Design tab's view of every document window
// opened afterwards.
void RegisterDesignTab(TMainForm& main);

}  // namespace qy
