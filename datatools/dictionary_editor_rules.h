// The dictionary editor without widgets: the links between the repository's
// objects and the tree's nodes, which commands each object allows, where an
// object comes from, the commit of a rename, the search through the shown
// objects, and the insert, delete, hide and join operations the window runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "lib/datatypes.h"

namespace qy {

class TMetaDatabase;
class TMetaField;
class TMetaJoin;
class TMetaTable;

namespace dicted {

// The module type of the data browsing program: no ancestor, no merge, no
// parameters.
inline constexpr std::uint8_t kBrowsingModuleType = 14;

class TDictionaryTree;

// The node of one shown object; the object owns it and frees it when it goes
// or forgets its node, and the tree then drops the window's item.
class TDictionaryNode : public TMetaTreeNode {
 public:
  TDictionaryNode(TDictionaryTree& tree, TMetaObject& object, TDictionaryNode* parent);
  ~TDictionaryNode() override;

  TMetaObject* Object;  // follows a view replaced by its edited copy
  TDictionaryNode* ParentNode;
  std::string Text;
  bool Expandable = false;
  void* Item = nullptr;  // the window's item

 private:
  TDictionaryTree& tree_;
};

TDictionaryNode* NodeOf(const TMetaObject* object);

// What the editor works on: the repository, the database loaded for a
// favourite's connection (or none) and the dictionary edited.
struct TEditorScope {
  TRepository* Repository = nullptr;
  TMetaDatabase* LoadedDatabase = nullptr;

  TDictionary* EditedDictionary() const;
  bool Writable() const;
  // The top object: the loaded database, else the repository's root.
  TMetaObject* Top() const;
  // The object the editor works on for a selected node's object: the root
  // stands for the loaded database when there is one.
  TMetaObject* CurrentFor(TMetaObject* nodeObject) const;
};

// The show-object callback's work: creates the node of an object shown for
// the first time under its parent's (or grandparent's) node, then sets its
// text. The window's hooks create, refresh and drop its items.
class TDictionaryTree {
 public:
  explicit TDictionaryTree(TEditorScope& scope) : scope_(scope) {}
  ~TDictionaryTree();

  std::function<void(TDictionaryNode&)> OnCreated;
  std::function<void(TDictionaryNode&)> OnChanged;
  std::function<void(TDictionaryNode&)> OnReleased;

  // Installs the two repository callbacks and the editing flag; Uninstall
  // clears them.
  void Install(std::function<void()> onModified);
  void Uninstall();
  // Forgets every node without asking the window to drop items (it clears
  // its whole tree itself).
  void ForgetAll();
  // The object's node, made when the object has none; none for an object
  // outside the shown branch.
  TDictionaryNode* Show(TMetaObject& object);
  static std::string NodeText(const TMetaObject& object, const TEditorScope& scope);

  bool Forgetting() const { return forgetting_; }
  int NodeCount() const { return nodes_; }

 private:
  friend class TDictionaryNode;
  TEditorScope& scope_;
  bool forgetting_ = false;
  bool installed_ = false;
  int nodes_ = 0;
};

// How a node is drawn: blue for the edited dictionary's objects, bold for
// an inherited object overridden there.
struct TNodeStyle {
  bool Blue = false;
  bool Bold = false;
  bool operator==(const TNodeStyle&) const = default;
};
TNodeStyle NodeStyle(const TMetaObject& object, const TEditorScope& scope);

// The three status panels for the current object (all empty for a group).
std::array<std::string, 3> OriginTexts(const TMetaObject* current, const TEditorScope& scope);

// The enabled state of the commands that depend on the current object.
bool InsertEnabled(const TMetaObject* current, const TEditorScope& scope);
bool DeleteEnabled(const TMetaObject* current, const TEditorScope& scope);
bool ModelEnabled(const TMetaObject* current);

// A language text of the fixed list ("aa;Afar"): its code and its name.
std::pair<std::string, std::string> SplitLanguageText(const std::string& text);

// Writes the name and comment typed for a modified described object: the
// rename (at most 255 characters; 43 for a control character such as a line
// break, 34 when a sibling has the name), then 13838 for an empty name.
// True when the name changed.
bool CommitPendingEdits(TMetaObject* current, const std::string& typedName,
                        const TStringList& comment);

// The results of the last search and the position reached in them.
class TSearchResults {
 public:
  // Collects the shown objects whose name or description in any report
  // language holds `text`, ignoring case; the position goes back before the
  // first result.
  void Run(TMetaObject& root, const std::string& text);
  // The next result, or none at the end (the list is then cleared).
  TRealObject* Next();
  bool HasNext() const { return position_ + 1 < static_cast<int>(list_.size()); }
  bool Empty() const { return list_.empty(); }
  void Remove(const TMetaObject* object);
  void Clear() {
    list_.clear();
    position_ = -1;
  }

 private:
  std::vector<TRealObject*> list_;
  int position_ = -1;
};

// The group a new object goes into, and the new object itself (named
// "Sans nom", empty for a report language).
TMetaObject* InsertParent(TMetaObject& current);
TRealObject* InsertObject(TMetaObject& current);

// The body page for an object: its class's page name, empty for none.
std::string BodyPageName(const TRealObject& object);
// "Table: customers": the text after the group's, ": " and the name.
std::string TitleText(const TRealObject& object);
bool NameEditable(const TRealObject& object, const TEditorScope& scope);
enum TModelPage { mpNone, mpField, mpTableField };
TModelPage ModelPage(const TRealObject& object);

// What the field page shows for a data type.
bool TotalizableShown(TDataType type);
bool AnalyzableShown(TDataType type);
// The explanatory field list: the other string fields of the field's dataset.
std::vector<TMetaField*> ExplanatoryCandidates(const TMetaField& field);

// The joins of a table's database that use it, as (other table's name, join).
std::vector<std::pair<std::string, TMetaJoin*>> TableJoins(const TMetaTable& table);
// Edits a join from a table's page: the editor sees a copy with this table
// on the left; the copy goes back with the tables as they were. `edit`
// answers OK.
bool EditJoinFromTable(TMetaTable& table, TMetaJoin& join,
                       const std::function<bool(TMetaJoin&)>& edit);
// A new join of the table; kept, named "table-other", when `edit` answers
// OK with a field pair, else deleted. The join kept or none.
TMetaJoin* AddJoinFromTable(TMetaTable& table, const std::function<bool(TMetaJoin&)>& edit);

// Hides columns of a table (their descriptions go) and brings them back.
void HideFields(TMetaTable& table, const std::vector<TMetaField*>& fields);
void UnmaskFields(TMetaTable& table, const std::vector<std::string>& names);
void HideTables(TMetaDatabase& database, const std::vector<TMetaTable*>& tables);
void UnmaskTables(TMetaDatabase& database, const std::vector<std::string>& names);

// Makes a model of a field or updates its model; true for a new model.
bool FieldModelIsUpdate(const TMetaField& field);
TMetaField& MakeFieldModel(TMetaField& field);

// The header's placement (screen pixels) in a panel `width` wide: the title
// across the top, the name and under it the description beside their labels,
// the model's lists on their right. The description notebook is the edit's
// own height in its one-line form and four grid rows of 20 design units plus
// 4 pixels plus 4 design units in its grid form; the header ends 25 design
// units below it (24 in the grid form).
struct THeaderPlacement {
  struct TBox {
    int X = 0, Y = 0, Width = 0, Height = 0;
    int Bottom() const { return Y + Height; }
  };
  TBox Title, NameLabel, Name, DescriptionLabel, Description, Model;
  int Height = 0;  // the header panel's
};
int DescriptionRowHeight();
THeaderPlacement PlaceHeader(int width, int titleHeight, int editHeight, int labelWidth, bool grid);
// The comment memo takes the room its footer leaves it, at most 150 design
// units.
int CommentHeight(int room);

// Whether choosing `chosen` as ancestor changes anything (names compared
// upper-cased; empty for none).
bool AncestorChanged(const std::string& current, const std::string& chosen);
// The ancestor dialog's list: "[Néant]" first, the edited dictionary left out.
std::vector<std::string> AncestorChoices(const TRepository& repository,
                                         const std::string& editedName,
                                         const std::string& noneText);

}  // namespace dicted
}  // namespace qy
