// The document's resources page without a window: the tree of named
// resources (native, inherited from the visual model, the report's own) by
// kind, the texts a kind shows, and the changes the page makes (adding with
// the first free name, deleting, renaming, a colour's components, a
// library's file). Typed values wait for the deferred commit, so typing a
// word records one undo state, not one a keystroke.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/edit_cycle.h"

namespace qy {
class TDeviceReport;
class TMetaParameter;
}  // namespace qy

namespace qy::design {

// A node's kind: roots and the parameters group carry rkRoot; a group and
// its leaves carry the kind of what it lists.
enum TResKind : std::uint8_t {
  rkRoot,
  rkLanguage,
  rkModelTerm,
  rkTerm,
  rkModelFormat,
  rkFormat,
  rkNativeColor,
  rkModelColor,
  rkColor,
  rkView,
  rkSqlParam,
  rkUserParam,
  rkNativeLibrary,
  rkModelLibrary,
  rkLibrary,
  rkKindCount
};

struct TResNode {
  std::string Text;
  TResKind Kind = rkRoot;
  int Image = -1;  // groups only; leaves have none
  std::vector<TResNode> Children;
  bool IsGroup() const { return Image >= 0; }
};

// The names listed under each kind; HasModel adds the inherited root.
struct TResourceLists {
  std::array<std::vector<std::string>, rkKindCount> Names;
  bool HasModel = false;
};
TResourceLists ResourceListsOf(const TDeviceReport& report);
// The three roots (two without a model) in the page's order.
std::vector<TResNode> BuildResourceTree(const TResourceLists& lists);

// The text numbers a leaf of that kind shows: its status line and the
// caption of its details group.
std::int32_t ResourceStatusText(TResKind kind);
std::int32_t ResourceCaptionText(TResKind kind);
// Whether the add button (and, on a leaf, the delete button) works for it.
bool ResourceAddable(TResKind kind, bool translationMode);
// Whether the details of that kind may be edited at all.
bool ResourceEditable(TResKind kind);
// prefix followed by the smallest n from 1 that no name has (no case).
std::string FirstFreeName(const std::string& prefix, const std::vector<std::string>& names);

class TDocResources {
 public:
  TDocResources(std::function<TDeviceReport&()> report, TEditCycle& cycle);
  // How a typed value waits (the view's timer); the cycle's own deferred
  // commit when not given.
  std::function<void(std::function<void()> apply, const std::string& caption)> Defer;

  // Adds a resource of the kind and commits it under the add hint; the new
  // leaf's name ("" for a language, "?" for a library).
  std::string Add(TResKind kind);
  // Asks first; false on No or when the resource may not go (the report's
  // usual language raises 119). A colour's uses turn black in the same
  // undo state.
  bool Delete(TResKind kind, const std::string& name);
  // False (with 34) when another resource of that kind has the name; the
  // undo state waits for the deferred commit, one for a typed word.
  bool Rename(TResKind kind, const std::string& oldName, const std::string& newName);
  // A colour typed in the R, G, B boxes: clamped and waiting for the
  // deferred commit; the report's uses of the old value follow.
  void TypeColor(const std::string& name, int r, int g, int b);
  // The entry dialog of a report parameter, given the views the report
  // offers its lists; false when cancelled. Until it is given: cancelled.
  std::function<bool(TMetaParameter& entry, const std::vector<std::string>& views)> EditEntryProps;
  // Opens the entry dialog on a dictionary parameter named like the report's
  // one, of its type and description, holding a copy of its entry
  // properties; on OK the report's parameter takes them (one undo state).
  bool EditParamEntry(const std::string& name);
  // The file chooser over libraries (".so"), starting on the current file
  // unless it is "?" or empty; the chosen file, nothing when cancelled.
  static std::optional<std::string> BrowseLibrary(const std::string& current);
  // A library's file typed in its box: waits for the deferred commit; a file
  // another library has raises 15850 when it fires.
  void TypeLibraryFile(const std::string& name, const std::string& file);

 private:
  TDeviceReport& Report() { return report_(); }
  void Wait(std::function<void()> apply, const std::string& caption);
  void ApplyColor(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void ApplyLibraryFile(const std::string& name, const std::string& file);

  std::function<TDeviceReport&()> report_;
  TEditCycle& cycle_;
};

}  // namespace qy::design
