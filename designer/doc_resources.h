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
#include "lib/datatypes.h"

namespace qy {
class TDataParam;
class TDeviceReport;
class TMetaObject;
class TMetaParameter;
class TMetaView;
class TRepository;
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

// What the details of a leaf show.
struct TResDetails {
  // A term's value, a format's text, a view's or a parameter's
  // description, a library's file.
  std::string Value;
  // In translation mode: the value in the report's usual language.
  std::string Hint;
  TDataType Type = dtString;  // a format's or a parameter's
  std::string LanguageName;   // a language's name in the user's language
  std::string Connector, Database;
  std::vector<std::string> Sql;  // a view's query
};

// Which controls of the details work for a kind.
struct TResControls {
  bool Group = false;     // the details group at all
  bool Name = false;      // the name edit (and a parameter's type)
  bool Value = false;     // a format's text and type
  bool Pick = false;      // copying from the dictionary
  bool SqlShown = false;  // a view's query, its label and edit button
};
TResControls ResourceControls(TResKind kind, bool translationMode);

// What a dictionary pick gave: the chosen row's object and second column.
struct TPicked {
  TMetaObject* Object = nullptr;
  std::string Text;
};

class TDocResources {
 public:
  TDocResources(std::function<TDeviceReport&()> report, TEditCycle& cycle);
  // How a typed value waits (the view's timer); the cycle's own deferred
  // commit when not given.
  std::function<void(std::function<void()> apply, const std::string& caption)> Defer;

  // The repository dictionary picks and views look in (none: no picks).
  std::function<TRepository*()> Repository;
  // Whether the page is in translation mode (hints and what may be typed).
  std::function<bool()> Translating;
  // Told when the report's named resources changed (a rename, a deletion,
  // a colour applied): the pages' lists of colours and formats follow.
  std::function<void()> ListsChanged;

  TResDetails Details(TResKind kind, const std::string& name) const;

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
  // A language's code chosen for it: 34 when another language of the report
  // has it; one undo state.
  bool NameLanguage(const std::string& oldCode, const std::string& newCode);
  // Typed values: set at once, one undo state when the typing stops.
  void TypeTermValue(const std::string& name, const std::string& value);
  void TypeFormat(const std::string& name, const std::string& text);
  void TypeDescription(TResKind kind, const std::string& name, const std::string& text);
  // Chosen in a list: one undo state each.
  void SetFormatType(const std::string& name, TDataType type);
  void SetParamType(const std::string& name, TDataType type);
  void SetViewDatabase(const std::string& name, const std::string& database);
  // The view's connector (no undo state: the database chosen next records
  // one); the connector's databases.
  std::vector<std::string> SetViewConnector(const std::string& name, const std::string& connector);
  static std::vector<std::string> ConnectorChoices();
  static std::vector<std::string> DatabaseNames(const std::string& connector);
  // The SQL editor on a local view: the edited copy, or none when
  // cancelled. Until it is given: cancelled.
  std::function<TMetaView*(TMetaView& view)> EditSql;
  bool EditViewSql(const std::string& name);

  // The dictionary pick dialog over a group's children (none when
  // cancelled). Until it is given: cancelled.
  std::function<std::optional<TPicked>(int kind, const TMetaObject* parent, TDataType type)> Pick;
  // A resource copied from the dictionary: 15999 when there is nothing to
  // pick; one undo state on OK.
  bool PickFromDictionary(TResKind kind, const std::string& name);

  // A colour typed in the R, G, B boxes: clamped and waiting for the
  // deferred commit; the report's uses of the old value follow.
  void TypeColor(const std::string& name, int r, int g, int b);
  // A colour chosen in the colour dialog: applied at once, one undo state.
  void ChooseColor(const std::string& name, int r, int g, int b);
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
  // A typed value waiting for the deferred commit under `key`: a value of
  // another control still waiting is committed first.
  void Settle(const std::string& key);
  void Wait(const std::string& key, std::function<void()> apply, const std::string& caption);
  TDataParam* FindParam(const std::string& name) const;
  void ApplyColor(const std::string& name, std::uint8_t r, std::uint8_t g, std::uint8_t b);
  void ApplyLibraryFile(const std::string& name, const std::string& file);

  std::function<TDeviceReport&()> report_;
  TEditCycle& cycle_;
  std::string waitingKey_;
};

}  // namespace qy::design
