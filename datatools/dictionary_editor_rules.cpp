/*
 * Keeps the dictionary's objects and their tree nodes in step and decides what the editor shows
 * and allows for the current object. The scope names the edited dictionary, which is the loaded
 * database's or else the repository's global one; styles, origin texts and the delete and rename
 * rules compare an object's own dictionaries with it. Nodes belong to their objects and report to
 * the tree, whose hooks inform the window. Commands on joins, hidden items and field models change
 * the metadata first, mark it modified, and then relink it or refresh its nodes.
 */
#include "datatools/dictionary_editor_rules.h"

#include <algorithm>

#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/meta_table.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "lib/strings/characters.h"
#include "lib/strings/collation.h"
#include "lib/strings/text_routines.h"
#include "lib/system/screen.h"

namespace qy::dicted {

// ----- Nodes

TDictionaryNode::TDictionaryNode(TDictionaryTree& tree, TMetaObject& object,
                                 TDictionaryNode* parent)
    : Object(&object), ParentNode(parent), tree_(tree) {
  // Paired with the decrement in the destructor, so the count follows the nodes that are alive.
  ++tree_.nodes_;
}

TDictionaryNode::~TDictionaryNode() {
  --tree_.nodes_;
  // Silent while ForgetAll runs, though the count above still falls.
  if (!tree_.forgetting_ && tree_.OnReleased) tree_.OnReleased(*this);
}

// The unchecked cast relies on TreeNode holding only nodes made by TDictionaryTree::Show. A null
// object or one without a node gives null.
TDictionaryNode* NodeOf(const TMetaObject* object) {
  return object ? static_cast<TDictionaryNode*>(object->TreeNode.get()) : nullptr;
}

// ----- Scope

TDictionary* TEditorScope::EditedDictionary() const {
  if (LoadedDatabase) return LoadedDatabase->Dictionary;
  return Repository ? Repository->GlobalDictionary : nullptr;
}

bool TEditorScope::Writable() const {
  const TDictionary* edited = EditedDictionary();
  return edited && !edited->IsShared();
}

TMetaObject* TEditorScope::Top() const {
  if (LoadedDatabase) return LoadedDatabase;
  return Repository ? Repository->Root.get() : nullptr;
}

TMetaObject* TEditorScope::CurrentFor(TMetaObject* nodeObject) const {
  // With a database loaded, the root's node stands for that database; other objects stand for
  // themselves.
  if (Repository && nodeObject == Repository->Root.get() && LoadedDatabase) return LoadedDatabase;
  return nodeObject;
}

// ----- Tree

TDictionaryTree::~TDictionaryTree() {
  // The repository's hook captures this tree, so it has to be taken out before the tree dies.
  Uninstall();
  ForgetAll();  // the nodes must not call back into a tree that is gone
}

// Needs a repository in the scope, which is dereferenced without a check. The flag and both hooks
// stay until Uninstall.
void TDictionaryTree::Install(std::function<void()> onModified) {
  TRepository& repository = *scope_.Repository;
  repository.OnShowVisualObject = [this](TMetaObject* object) {
    if (object) Show(*object);
  };
  repository.OnModified = std::move(onModified);
  repository.Flags |= RepEditing;
  installed_ = true;
}

void TDictionaryTree::Uninstall() {
  // Lets the destructor run after an explicit Uninstall, and keeps a tree that was not installed
  // from clearing hooks it did not set.
  if (!installed_) return;
  installed_ = false;
  TRepository& repository = *scope_.Repository;
  repository.OnShowVisualObject = nullptr;
  repository.OnModified = nullptr;
  repository.Flags &= static_cast<std::uint8_t>(~RepEditing);
}

void TDictionaryTree::ForgetAll() {
  forgetting_ = true;
  if (scope_.Repository && scope_.Repository->Root)
    scope_.Repository->Root->ClearVisualObject(false);
  forgetting_ = false;
}

std::string TDictionaryTree::NodeText(const TMetaObject& object, const TEditorScope& scope) {
  if (scope.Repository && &object == scope.Repository->Root.get())
    return LangStr(Msg::DictionaryGlobalCaption);
  if (dynamic_cast<const TVirtualObject*>(&object)) return object.GetDescription();
  return object.Name;
}

// Creates the object's node on the first call and refreshes it on later ones. Null means that the
// object lies outside the branch shown, and then no node is made.
TDictionaryNode* TDictionaryTree::Show(TMetaObject& object) {
  if (!object.TreeNode) {
    TDictionaryNode* parent = nullptr;
    const bool top = &object == scope_.Top();
    if (!top && object.Parent) {
      parent = NodeOf(object.Parent);
      // A parent without a node of its own is bridged by the grandparent; the search goes no
      // higher.
      if (!parent && object.Parent->Parent) parent = NodeOf(object.Parent->Parent);
    }
    // With a database loaded only its branch is shown.
    if (!top && !parent) return nullptr;
    object.TreeNode = std::make_unique<TDictionaryNode>(*this, object, parent);
    NodeOf(&object)->Expandable = !object.Children.empty();
    // Expandable is already set when OnCreated runs, but Text is filled in only below. OnChanged
    // follows in the same call if the node has an Item by then.
    if (OnCreated) OnCreated(*NodeOf(&object));
  }
  TDictionaryNode& node = *NodeOf(&object);
  node.Expandable = !object.Children.empty();
  node.Text = NodeText(object, scope_);
  if (OnChanged && node.Item) OnChanged(node);
  return &node;
}

// ----- Drawing and status

namespace {

const TRealObject* AsReal(const TMetaObject* object) {
  return dynamic_cast<const TRealObject*>(object);
}

}  // namespace

// The first flag says the object belongs to the edited dictionary, the second that it came from
// another one and is overridden there. With D edited, an object of D first defined in P gives
// {true, true}, one defined in D gives {true, false}, and one still belonging to P gives neither.
TNodeStyle NodeStyle(const TMetaObject& object, const TEditorScope& scope) {
  const TDictionary* edited = scope.EditedDictionary();
  if (&object == scope.Top()) {
    const bool overridden =
        scope.LoadedDatabase && scope.LoadedDatabase->InitialDictionary != edited;
    return {true, overridden};
  }
  const TRealObject* real = AsReal(&object);
  // The test for a null edited dictionary matters because an object without a dictionary would
  // otherwise compare equal to it.
  if (!real || real->Dictionary != edited || !edited) return {};
  return {true, real->InitialDictionary && real->InitialDictionary != real->Dictionary};
}

// The panels hold, in order, where the object comes from, whether it is overridden and whether it
// is modified. A null or grouping object leaves all three empty.
std::array<std::string, 3> OriginTexts(const TMetaObject* current, const TEditorScope& scope) {
  std::array<std::string, 3> panels;
  const TRealObject* real = AsReal(current);
  if (!real) return panels;
  const TDictionary* edited = scope.EditedDictionary();
  // An object with no initial dictionary still counts as defined here when its present dictionary
  // is the edited one; failing that it is shown as native.
  if (real->InitialDictionary == edited ||
      (!real->InitialDictionary && real->Dictionary == edited)) {
    panels[0] = LangStr(Msg::DefinedInCurrentDictionary);
  } else if (real->InitialDictionary) {
    panels[0] = LangStr(Msg::InheritedFromDictionary) + " " + real->InitialDictionary->Name;
    if (real->Dictionary == edited) panels[1] = LangStr(Msg::OverriddenObject);
  } else {
    panels[0] = LangStr(Msg::NativeObject);
  }
  if (real->Modified) panels[2] = LangStr(Msg::ModifiedObject);
  return panels;
}

// ----- Commands

bool InsertEnabled(const TMetaObject* current, const TEditorScope& scope) {
  if (!current) return false;
  // A field inside a dataset allows no insertion beside it, while one without a dataset, such as a
  // field model, does.
  if (const auto* field = dynamic_cast<const TMetaField*>(current)) return !field->Dataset();
  if (dynamic_cast<const TMetaDatabase*>(current) || dynamic_cast<const TMetaTable*>(current) ||
      dynamic_cast<const TMetaView*>(current) || dynamic_cast<const TMetaModels*>(current))
    return false;
  if (scope.LoadedDatabase && current == scope.LoadedDatabase->Tables) return false;
  return !(scope.Repository && current == scope.Repository->Root.get());
}

bool DeleteEnabled(const TMetaObject* current, const TEditorScope& scope) {
  if (!current) return false;
  const TRealObject* real = AsReal(current);
  if (!real) return false;  // a grouping object
  // Only what the edited dictionary defined first can go; an inherited object stays, even when it
  // is overridden here.
  if (real->InitialDictionary != scope.EditedDictionary()) return false;
  if (const auto* field = dynamic_cast<const TMetaField*>(current)) return !field->Dataset();
  if (dynamic_cast<const TMetaDatabase*>(current)) return false;
  if (const auto* table = dynamic_cast<const TMetaTable*>(current)) return table->IsExtraTable();
  return true;
}

bool ModelEnabled(const TMetaObject* current) {
  const TRealObject* real = AsReal(current);
  return real && real->Model;
}

// Splits at the first semicolon only: "Yes;No;Maybe" gives "Yes" and "No;Maybe". The second part
// is cut at 255 characters, and a closing semicolon leaves it empty.
std::pair<std::string, std::string> SplitLanguageText(const std::string& text) {
  const auto semicolon = text.find(';');
  if (semicolon == std::string::npos) return {text, {}};
  return {text.substr(0, semicolon), text.substr(semicolon + 1, 255)};
}

// Returns whether the name changed, not whether anything was stored: a new comment alone gives
// false. Objects not marked Modified are left untouched.
bool CommitPendingEdits(TMetaObject* current, const std::string& typedName,
                        const TStringList& comment) {
  auto* real = dynamic_cast<TRealObject*>(current);
  if (!real || !real->Modified) return false;
  const std::string name = typedName.substr(0, 255);
  // The dictionary file holds one name a line.
  if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < ' '; }))
    RaiseError(Msg::ForbiddenCharacter, name);
  bool renamed = false;
  if (name != real->Name) {
    real->SetName(name);
    renamed = true;
  }
  // Checked on the object after SetName, so an unnamed object whose name was left empty is caught
  // too. The comment is not stored then.
  if (real->Name.empty()) RaiseError(Msg::ObjectNameMissing);
  real->Comment = comment;
  return renamed;
}

// ----- Search

void TSearchResults::Run(TMetaObject& root, const std::string& text) {
  Clear();
  root.Search(text, list_);
}

// position_ is the index of the result handed out last, so it moves before it is read. Past the
// end the list is cleared, and null tells the caller that the search is over.
TRealObject* TSearchResults::Next() {
  ++position_;
  if (position_ < static_cast<int>(list_.size())) return list_[static_cast<std::size_t>(position_)];
  Clear();
  return nullptr;
}

void TSearchResults::Remove(const TMetaObject* object) {
  const auto at = std::find(list_.begin(), list_.end(), object);
  if (at == list_.end()) return;
  // Keeps Next from skipping a result. With a, b, c, d and position_ at c (2), removing b moves it
  // to 1, and Next then returns d at index 2.
  if (at - list_.begin() <= position_) --position_;
  list_.erase(at);
}

// ----- Insert

TMetaObject* InsertParent(TMetaObject& current) {
  if (dynamic_cast<TVirtualObject*>(&current)) return &current;
  return current.Parent;
}

TRealObject* InsertObject(TMetaObject& current) {
  TMetaObject* parent = InsertParent(current);
  if (!parent || !parent->ChildClass) RaiseError(Msg::InternalError, "TDlgDictionaryForm.Insert");
  const TRepository* repository = parent->Repository();
  // A new report language starts with an empty name, other objects with the untitled text.
  const bool language = repository && parent == repository->Root->ReportLanguages;
  TRealObject* object = parent->ChildClass(language ? "" : LangStr(Msg::Untitled), parent);
  object->ShowVisualObject(true);
  return object;
}

// ----- Property pages

std::string BodyPageName(const TRealObject& object) {
  // The most derived class that has a page.
  if (dynamic_cast<const TTempDatabase*>(&object)) return {};
  if (dynamic_cast<const TMetaDatabase*>(&object)) return "TMetaDatabase";
  if (dynamic_cast<const TMetaField*>(&object)) return "TMetaField";
  if (dynamic_cast<const TMetaView*>(&object)) return "TMetaView";
  if (dynamic_cast<const TMetaTable*>(&object)) return "TMetaTable";
  if (dynamic_cast<const TMetaParameter*>(&object)) return "TMetaParameter";
  return {};
}

std::string TitleText(const TRealObject& object) {
  std::string title;
  // The title is the message numbered right after the group's own description, so the two messages
  // must stay adjacent.
  if (const auto* group = dynamic_cast<const TVirtualObject*>(object.Parent))
    title = LangStr(static_cast<std::uint16_t>(group->DescriptionNumber + 1));
  return title + ": " + object.Name;
}

bool NameEditable(const TRealObject& object, const TEditorScope& scope) {
  if (dynamic_cast<const TMetaView*>(&object) || dynamic_cast<const TMetaParameter*>(&object))
    return true;
  // Models and terms can be renamed only in the dictionary that defined them, and not when the
  // name begins with an underscore.
  if (object.IsModel() || dynamic_cast<const TMetaTerm*>(&object))
    return object.InitialDictionary == scope.EditedDictionary() && !(object.Name.starts_with("_"));
  if (dynamic_cast<const TMetaLanguage*>(&object))
    return object.InitialDictionary == scope.EditedDictionary();
  return false;
}

TModelPage ModelPage(const TRealObject& object) {
  if (!object.ModelRoot()) return mpNone;
  // A field of a view gets its own page; a field without a dataset falls through to mpField, since
  // the cast of null is null.
  if (const auto* field = dynamic_cast<const TMetaField*>(&object))
    if (dynamic_cast<const TMetaView*>(field->Dataset())) return mpTableField;
  return mpField;
}

bool TotalizableShown(TDataType type) { return type == dtInteger || type == dtFloat; }

bool AnalyzableShown(TDataType type) {
  return type == dtString || type == dtInteger || type == dtDateTime || type == dtBoolean;
}

// The other string fields of the same dataset, in its order; the field itself is left out.
std::vector<TMetaField*> ExplanatoryCandidates(const TMetaField& field) {
  std::vector<TMetaField*> list;
  const TMetaDataset* dataset = field.Dataset();
  if (!dataset) return list;
  for (int i = 0; i < dataset->FieldCount(); ++i) {
    TMetaField* other = dataset->GetFields(i);
    if (other != &field && other->DataType == dtString) list.push_back(other);
  }
  return list;
}

// ----- Joins

std::vector<std::pair<std::string, TMetaJoin*>> TableJoins(const TMetaTable& table) {
  // Lists the joins from either side under the other table's name. Joins with only one table set
  // are passed over, and a join of the table with itself appears once. The stable sort keeps
  // database order among joins to the same table.
  std::vector<std::pair<std::string, TMetaJoin*>> list;
  if (!table.Database) return list;
  for (int i = 0; i < table.Database->JoinCount(); ++i) {
    TMetaJoin* join = table.Database->GetJoins(i);
    if (join->Table1 == &table && join->Table2) list.emplace_back(join->Table2->Name, join);
    else if (join->Table2 == &table && join->Table1) list.emplace_back(join->Table1->Name, join);
  }
  std::stable_sort(list.begin(), list.end(),
                   [collator = TTextCollator()](const auto& a, const auto& b) {
                     return collator(a.first, b.first);
                   });
  return list;
}

// The editor works on a temporary copy turned so that this table is the first side, and the result
// is turned back on acceptance. Cancelling or an exception leaves the join as it was, and the copy
// is deleted on each path.
bool EditJoinFromTable(TMetaTable& table, TMetaJoin& join,
                       const std::function<bool(TMetaJoin&)>& edit) {
  TVirtualObject* joins = table.Database->Joins;
  auto* copy = new TMetaJoin("", joins);
  copy->SetTemporary();
  const bool first = join.Table1 == &table;
  bool ok = false;
  try {
    if (first) copy->Assign(join);
    else copy->AssignReverse(join);
    ok = edit(*copy);
    if (ok) {
      // Saved around the assignment, because the copy was created with an empty name and the join
      // has to keep its own.
      const std::string name = join.Name;
      if (first) {
        join.Assign(*copy);
      } else {
        join.AssignReverse(*copy);
      }
      join.Name = name;
      join.SetPermanent();
      join.SetModified();
    }
  } catch (...) {
    copy->Delete();
    throw;
  }
  copy->Delete();
  return ok;
}

TMetaJoin* AddJoinFromTable(TMetaTable& table, const std::function<bool(TMetaJoin&)>& edit) {
  auto* join = static_cast<TMetaJoin*>(TMetaJoin::New("", table.Database->Joins));
  join->SetTable1(&table);
  bool keep = false;
  try {
    // A new join survives only if it was accepted, has at least one item and has a second table.
    // The automatic name below reads Table2, so it has to come after this test.
    keep = edit(*join) && join->ItemCount() > 0 && join->Table2;
  } catch (...) {
    join->DeleteAndNotify();
    throw;
  }
  if (!keep) {
    join->DeleteAndNotify();
    return nullptr;
  }
  join->AssignAutomaticName(table.Name + "-" + join->Table2->Name, true);
  join->SetPermanent();
  join->SetModified();
  return join;
}

// ----- Hidden tables and columns

void HideFields(TMetaTable& table, const std::vector<TMetaField*>& fields) {
  for (TMetaField* field : fields) {
    // The name is recorded first, as the field may not be read once it is deleted.
    table.Fields->AddHidden(field->Name);
    field->DeleteAndNotify();
  }
  table.SetModified();
  if (table.Database) table.Database->AssignLinkedObjects();
}

void UnmaskFields(TMetaTable& table, const std::vector<std::string>& names) {
  for (const std::string& name : names) table.Fields->RemoveHidden(name);
  table.Fields->ClearVisualObject(true);
  table.SetModified();
  // Dropped before Synchronize, so that the call does not meet a table still marked as
  // synchronized. The old nodes are cleared beforehand and shown anew afterwards.
  table.FieldsSynchronized = false;
  table.Synchronize();
  table.ShowVisualObject(true);
}

void HideTables(TMetaDatabase& database, const std::vector<TMetaTable*>& tables) {
  for (TMetaTable* table : tables) {
    database.Tables->AddHidden(table->Name);
    table->DeleteAndNotify();
  }
  database.SetModified();
  for (TMetaObject* table : database.Tables->Children) table->ShowVisualObject(false);
  database.Joins->AssignLinkedObjects();
  database.Views->AssignLinkedObjects();
}

void UnmaskTables(TMetaDatabase& database, const std::vector<std::string>& names) {
  // This setting covers the whole database, not just the tables named.
  database.SetHideNonDescriptedTables(false);
  for (const std::string& name : names) database.Tables->RemoveHidden(name);
  database.SetModified();
  for (TMetaObject* table : database.Tables->Children) table->ClearVisualObject(true);
  database.Synchronize();
  // Walks the list afresh, since Synchronize may have changed which tables it holds.
  for (TMetaObject* table : database.Tables->Children) table->ShowVisualObject(true);
}

// ----- Field models

namespace {

// Searches by name, that of the linked model or else of the field, so the result need not be the
// object field.Model points to.
TMetaField* FindFieldModel(const TMetaField& field) {
  const TRepository* repository = field.Repository();
  if (!repository) return nullptr;
  const std::string name = field.Model ? field.Model->Name : field.Name;
  return dynamic_cast<TMetaField*>(repository->GetModels().Fields->FindChild(name));
}

}  // namespace

// A field without a model is no update, even if a model of the same name exists.
bool FieldModelIsUpdate(const TMetaField& field) { return field.Model && FindFieldModel(field); }

TMetaField& MakeFieldModel(TMetaField& field) {
  // The existing model and the base name are both found through field.Model, so they are read
  // before the link is cut. The field is linked again only once the model is filled.
  TMetaField* model = FieldModelIsUpdate(field) ? FindFieldModel(field) : nullptr;
  const std::string base = field.Model ? field.Model->Name : field.Name;
  field.SetModel(nullptr);
  TVirtualObject* models = field.Repository()->GetModels().Fields;
  if (!model) {
    model = static_cast<TMetaField*>(TMetaField::New("", models));
    model->AssignAutomaticName(base, true);
    models->SortChildren();
  }
  // Kept across Assign, which takes the field as its source, so the model retains the name it had
  // or was just given.
  const std::string name = model->Name;
  model->SetDataType(field.DataType);
  model->Assign(field);
  model->Name = name;
  model->SetExplanatoryField(nullptr);
  model->SetPopUpView(nullptr);
  model->SetModified();
  model->ShowVisualObject(false);
  field.SetModel(model);
  return *model;
}

// ----- Ancestors

int DescriptionRowHeight() { return RealPixels(20); }

// Places three columns: label, name with description, and model. With width 500, title height 20,
// edit height 24 and labels of 100, the room is 400 and the name 240 wide. The name then starts at
// 24, the description at 52 and the model at 348, leaving it 152. Too small a width gives zero
// instead of negative widths for name and model.
THeaderPlacement PlaceHeader(int width, int titleHeight, int editHeight, int labelWidth,
                             bool grid) {
  constexpr int kGap = 4;  // between rows and columns
  THeaderPlacement p;
  p.Title = {0, 0, width, titleHeight};
  const int room = std::max(0, width - labelWidth);
  // The name and description take three fifths of the room, the model the rest.
  const int nameWidth = room * 3 / 5;
  const int nameTop = titleHeight + kGap;
  p.NameLabel = {0, nameTop, labelWidth - kGap, editHeight};
  p.Name = {labelWidth, nameTop, nameWidth, editHeight};
  const int descriptionTop = nameTop + editHeight + kGap;
  const int descriptionHeight = grid ? 4 * DescriptionRowHeight() + 4 + RealPixels(4) : editHeight;
  p.DescriptionLabel = {0, descriptionTop, labelWidth - kGap, editHeight};
  p.Description = {labelWidth, descriptionTop, nameWidth, descriptionHeight};
  const int modelLeft = labelWidth + nameWidth + 2 * kGap;
  p.Model = {modelLeft, nameTop, std::max(0, width - modelLeft), 2 * editHeight + kGap};
  p.Height = p.Description.Bottom() + RealPixels(grid ? 24 : 25);
  return p;
}

// A negative room gives zero, and a large one stops at the scaled 150 pixels.
int CommentHeight(int room) { return std::clamp(room, 0, RealPixels(150)); }

// Case is ignored, so choosing "SALES" over "sales" is no change.
bool AncestorChanged(const std::string& current, const std::string& chosen) {
  return QyUppercase(current) != QyUppercase(chosen);
}

std::vector<std::string> AncestorChoices(const TRepository& repository,
                                         const std::string& editedName,
                                         const std::string& noneText) {
  // The text for no ancestor comes first, at index 0, and the edited dictionary is left out so
  // that it cannot be chosen as its own ancestor.
  std::vector<std::string> list{noneText};
  for (const std::string& name : repository.DisplayDictionaryNames())
    if (QyUppercase(name) != QyUppercase(editedName)) list.push_back(name);
  return list;
}

}  // namespace qy::dicted
