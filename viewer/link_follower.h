// Follows the hyperlink of a clicked link area: web and mail addresses,
// other reports (a linked report in the same preview, or a run to a file
// that is then shown), explanatory views, programs and files, each under
// the link policy. The visited-link list is the root report's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui_service.h"
#include "viewer/link_policy.h"

namespace qy {

class TQuillory;
class TFieldArea;
class TMetaView;
class TReportField;
class UITimer;

class LinkFollower {
 public:
  // What following reaches outside the process; the defaults are the
  // platform's (xdg-open, a detached program); tests replace them.
  struct THooks {
    std::function<bool(const std::string& target)> OpenDocument;
    std::function<bool(const std::vector<std::string>& argv)> StartProgram;
    // Shows a linked report in the window (the window's report-link timer
    // calls TQuillory::Preview on it); none: previewed at once.
    std::function<void(TQuillory& linked)> PreviewLinked;
    // Repaints the page after a status changed.
    std::function<void()> Repaint;
    // Flashes the area before a program, a file or an export starts.
    std::function<void(TFieldArea& area)> Flash;
    // Shows the view's rows for the value in a balloon at the mouse.
    std::function<void(TMetaView& view, const std::string& value)> ShowViewBubble;
  };

  LinkFollower(TQuillory& report, TLinkPolicy policy, THooks hooks = {});
  ~LinkFollower();

  // The policy of the installation: mute as the run is, and the folders of
  // "TrustedLinkFolders" (";"-separated) of the administrator's machine
  // store, whose programs start without a question.
  static TLinkPolicy InstalledPolicy();

  TLinkPolicy& Policy() { return policy_; }
  THooks& Hooks() { return hooks_; }

  // Follows the area's link; errors are reported (not ECorvalenError 21)
  // and undo the visited entry and a linked report made by the click.
  void Follow(TFieldArea& area);
  // The linked reports this follower made (owned by the root report).
  const std::vector<TQuillory*>& LinkedReports() const { return linked_; }
  void CloseLinkedReports();
  // Frees the newest linked report this follower made.
  void CloseNewestLinkedReport();

  // The view a view link names: a view of the report's document (its local
  // views, its framework pop-up view), else, while the dictionary is open,
  // "database.view" or a view of the report's own database.
  TMetaView* PopUpView(const std::string& name) const;

  // The filter of a report link without one of its own: the field's
  // report's current row (BuildRowFilter with the engine's delimiter).
  static std::string RowFilterOf(TReportField& field);

 private:
  void FollowInternet(TFieldArea& area, const std::string& address);
  void FollowReport(TFieldArea& area, const std::string& connector, const std::string& database);
  void FollowView(TFieldArea& area);
  void FollowProgram(TFieldArea& area);
  void FollowFiles(TFieldArea& area);
  bool ChoseAnotherReport(TFieldArea& area, TReportLink& link);
  void ExportReport(const std::string& report, const std::string& format);
  // Asks the user, showing what would run; false when refused or when the
  // policy allows no question.
  bool Confirmed(std::int32_t message, const std::string& detail);
  bool Open(const std::string& target);
  bool Start(const std::vector<std::string>& argv);
  std::vector<std::string>& Visited();

  TQuillory& report_;
  TLinkPolicy policy_;
  THooks hooks_;
  std::vector<TQuillory*> linked_;
  // Refreshes the link states a while after a web link was followed.
  std::unique_ptr<UITimer> internetTimer_;
};

}  // namespace qy
