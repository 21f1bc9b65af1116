// The report's side of the framework pop-up view: the dictionary view named
// "_FrameworkPopup" that lists the items of the first key's framework for
// picking a value. The report document holds the view among its own views;
// the engine only asks that side to drop it and to make it again.
#pragma once

#include <string>

namespace qy {

class TEngineDatabase;
class TMetaView;

inline constexpr const char* kFrameworkPopupViewName = "_FrameworkPopup";

class TFrameworkPopupViews {
 public:
  virtual ~TFrameworkPopupViews() = default;
  // The report document's view `name`; none when it has none.
  virtual TMetaView* FindDocumentView(const std::string& name) const = 0;
  // Deletes the report document's view `name` when it has one.
  virtual void DeleteDocumentView(const std::string& name) = 0;
  // Makes the framework pop-up view `name` for the report, among the views
  // of `database`.
  virtual void CreateFrameworkPopupView(const std::string& name, TEngineDatabase& database) = 0;
};

}  // namespace qy
