/*
 * Implements the tree of dictionary objects, in which each node sits in its parent's Children and
 * the root leads to the repository. Group nodes are virtual objects, which write no script header
 * of their own; real objects carry a description, a comment, an optional model and the dictionary
 * they are saved in. Changes go through SetModified, which picks the dictionary that receives
 * them, moves the object there and marks it for saving. Deletion works from the children up, and
 * each object is unlinked from its parent before it is freed. DeleteAndNotify also tells the whole
 * tree, so that objects referring to the deleted one can react.
 */
#include "env/dictionary/meta_object.h"

#include <algorithm>
#include <typeinfo>

#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_parameter.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/script.h"
#include "lib/strings/collation.h"

namespace qy {

namespace {

TLangManager* ReportLanguagesOf(TMetaObject* parent) {
  TRepository* repository = parent ? parent->Repository() : nullptr;
  return repository ? &repository->ReportLangManager : nullptr;
}

std::string SortKey(const TMetaObject* object) {
  const auto* real = dynamic_cast<const TRealObject*>(object);
  return real ? real->Key() : object->Name;
}

bool IsDatasetNode(const TMetaObject* object) {
  return dynamic_cast<const TMetaDataset*>(object) != nullptr;
}

}  // namespace

// ----- TMetaObject ------------------------------------------------------------

TMetaObject::TMetaObject(const std::string& name, TMetaObject* parent)
    : Name(name), Parent(parent) {
  if (!parent) return;
  parent->Children.push_back(this);
  // A node created below a temporary one is temporary too, so SetModified ignores it.
  if (!Temporary) Temporary = parent->Temporary;
}

// Each child leaves the list before it is destroyed. The destructor does not touch the parent's
// list, so a node deleted directly has to be unlinked first.
TMetaObject::~TMetaObject() {
  while (!Children.empty()) {
    TMetaObject* child = Children.back();
    Children.pop_back();
    delete child;
  }
}

// Climbs to the top of the tree; a branch not attached to a repository root gives null, which
// callers must expect.
TRepository* TMetaObject::Repository() const {
  const TMetaObject* top = this;
  while (top->Parent) top = top->Parent;
  const auto* root = dynamic_cast<const TRepositoryRoot*>(top);
  return root ? &root->Owner : nullptr;
}

// Passes the call upwards, and the real objects on the way take the dictionary too. This matters
// for saving: TRealObject::SaveToScript skips an object of another dictionary together with its
// children, so a changed child needs its ancestors in the same dictionary.
void TMetaObject::AssignBranchDictionary(TDictionary* dictionary) {
  if (Parent) Parent->AssignBranchDictionary(dictionary);
}

TMetaDatabase* TMetaObject::FindParentDatabase() const {
  return Parent ? Parent->FindParentDatabase() : nullptr;
}

void TMetaObject::NotifyDeletion(TMetaObject* object) {
  // A child may delete itself (a join that loses its table): walk by index.
  for (std::size_t i = Children.size(); i-- > 0;)
    if (i < Children.size()) Children[i]->NotifyDeletion(object);
}

// FindChild ignores ASCII case, so "Sales" and "SALES" clash between siblings. Changing only the
// case of an object's own name finds the object itself and is allowed.
void TMetaObject::SetName(const std::string& name) {
  if (name == Name) return;
  if (Parent) {
    const TMetaObject* other = Parent->FindChild(name);
    if (other && other != this) RaiseError(Msg::NameAlreadyExists, name);
  }
  Name = name;
}

void TMetaObject::DeleteLanguage(const std::string& code) {
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->DeleteLanguage(code);
}

void TMetaObject::RenameLanguage(const std::string& oldCode, const std::string& newCode) {
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->RenameLanguage(oldCode, newCode);
}

void TMetaObject::SaveHeaderToScript(TScript& script) const {
  script.WriteString(ClassKeyword(), Name);
}

void TMetaObject::SavePropsToScript(TScript&) const {}

void TMetaObject::AssignLinkedObjects() {
  for (std::size_t i = Children.size(); i-- > 0;)
    if (i < Children.size()) Children[i]->AssignLinkedObjects();
}

void TMetaObject::Unlink() {
  if (!Parent) return;
  auto& siblings = Parent->Children;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  if (it == siblings.end()) RaiseError(Msg::InternalError, "TMetaObject.Delete: " + Name);
  siblings.erase(it);
}

void TMetaObject::FreeSelf() {
  TreeNode.reset();
  delete this;
}

// The link to the parent is checked before any child is deleted, so a broken link raises with the
// branch intact. The loop ends because each child's Delete takes it out of Children.
void TMetaObject::Delete() {
  if (Parent) {
    const auto& siblings = Parent->Children;
    if (std::find(siblings.begin(), siblings.end(), this) == siblings.end())
      RaiseError(Msg::InternalError, "TMetaObject.Delete: " + Name);
  }
  while (!Children.empty()) Children.back()->Delete();
  Unlink();
  FreeSelf();
}

void TMetaObject::DeleteAndNotify() {
  while (!Children.empty()) Children.back()->DeleteAndNotify();
  Unlink();
  FreeSelf();
}

void TMetaObject::Search(const std::string& text, std::vector<TRealObject*>& list) {
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->Search(text, list);
}

void TMetaObject::SetPermanent() {
  if (!Temporary) return;
  Temporary = false;
  for (TMetaObject* child : Children) child->SetPermanent();
}

void TMetaObject::SetTemporary() {
  if (Temporary) return;
  Temporary = true;
  for (TMetaObject* child : Children) child->SetTemporary();
}

void TMetaObject::ShowVisualObject(bool) {}

// Frees the object through its destructor, without notifying the tree or checking Deletable.
void TMetaObject::FreeChild(TQyPersistent* child) {
  auto* object = dynamic_cast<TMetaObject*>(child);
  if (!object) RaiseError(Msg::InternalError, "TMetaObject.FreeChild");
  if (object->Parent) {
    auto& siblings = object->Parent->Children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), object), siblings.end());
  }
  object->FreeSelf();
}

void TMetaObject::Clear() {
  for (TMetaObject* child : Children) child->Clear();
  Children.clear();
}

void TMetaObject::ClearVisualObject(bool freeNodes) {
  for (TMetaObject* child : Children) child->ClearVisualObject(freeNodes);
  // The link object goes either way; whether it takes the editor's node
  // with it is the link's business.
  (void)freeNodes;
  TreeNode.reset();
}

// Temporary children are left out. The groups of a dataset keep their stored order, so columns
// appear as the table has them; other lists are sorted by the text shown. The pointers still
// belong to the tree.
std::vector<std::pair<std::string, TMetaObject*>> TMetaObject::DisplayChildren(
    bool useDescriptions) const {
  std::vector<std::pair<std::string, TMetaObject*>> list;
  for (TMetaObject* child : Children)
    if (!child->Temporary) list.emplace_back(child->Identifier(useDescriptions), child);
  if (!IsDatasetNode(Parent))
    std::stable_sort(list.begin(), list.end(),
                     [collator = TTextCollator()](const auto& a, const auto& b) {
                       return collator(a.first, b.first);
                     });
  return list;
}

TMetaObject* TMetaObject::FindChild(const std::string& name) const {
  for (TMetaObject* child : Children)
    if (SameTextAscii(child->Name, name)) return child;
  return nullptr;
}

std::string TMetaObject::Identifier(bool useDescription) const {
  if (useDescription) {
    const std::string description = GetDescription();
    if (!description.empty()) return description;
  }
  return Name;
}

// A model sits two levels below the models node, inside its Fields or Parameters group.
bool TMetaObject::IsModel() const {
  const TRepository* repository = Repository();
  return repository && repository->Root && Parent && Parent->Parent == repository->Root->Models;
}

// ----- TVirtualObject ---------------------------------------------------------

TVirtualObject::TVirtualObject(const std::string& name, TMetaObject* parent,
                               TMetaChildFactory childClass, std::int32_t descriptionNumber)
    : TMetaObject(name, parent), DescriptionNumber(descriptionNumber) {
  ChildClass = childClass;
}

// Children are written at the current level, as the group adds none. Temporary children are left
// out only while the repository is being saved, so other scripts, such as copies, can include
// them.
void TVirtualObject::SaveToScript(TScript& script) const {
  const TRepository* repository = Repository();
  const bool saving = repository && repository->Saving;
  for (const TMetaObject* child : Children)
    if (!(saving && child->Temporary)) child->SaveToScript(script);
}

std::string TVirtualObject::GetDescription() const {
  return LangStr(static_cast<std::uint16_t>(DescriptionNumber));
}

void TVirtualObject::SetDescription(const std::string&) {
  RaiseError(Msg::InternalError, "TVirtualObject.SetDescription");
}

// The joins group is passed over with everything below it. A dataset's field group is not shown
// itself, but its children are still visited and each field decides for itself.
void TVirtualObject::ShowVisualObject(bool recursive) {
  TRepository* repository = Repository();
  const bool fieldsGroup = IsDatasetNode(Parent);
  const bool joinsGroup =
      dynamic_cast<TMetaDatabase*>(Parent) && static_cast<TMetaDatabase*>(Parent)->Joins == this;
  if (joinsGroup) return;
  if (!fieldsGroup && repository && repository->OnShowVisualObject)
    repository->OnShowVisualObject(this);
  if (!recursive) return;
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->ShowVisualObject(true);
}

// A group without a child factory, such as the models node, keeps its order of creation. Fields
// sort by their padded column number through Key.
void TVirtualObject::SortChildren() {
  if (!ChildClass) return;
  const TTextCollator collator;
  std::stable_sort(
      Children.begin(), Children.end(),
      [&](const TMetaObject* a, const TMetaObject* b) { return collator(SortKey(a), SortKey(b)); });
}

bool TVirtualObject::IsHidden(const std::string& name) const {
  return std::any_of(HiddenNames.begin(), HiddenNames.end(),
                     [&](const std::string& n) { return SameTextAscii(n, name); });
}

// Keeps the list sorted without regard to ASCII case and free of duplicates: adding "beta" to
// "Alpha" and "Gamma" puts it between them.
void TVirtualObject::AddHidden(const std::string& name) {
  if (IsHidden(name)) return;
  const auto at = std::lower_bound(HiddenNames.begin(), HiddenNames.end(), name,
                                   [](const std::string& a, const std::string& b) {
                                     return AsciiUpperCase(a) < AsciiUpperCase(b);
                                   });
  HiddenNames.insert(at, name);
}

void TVirtualObject::RemoveHidden(const std::string& name) {
  std::erase_if(HiddenNames, [&](const std::string& n) { return SameTextAscii(n, name); });
}

// Both groups are created with this node as parent, which puts them in its Children. Fields and
// Parameters are shortcuts and must not be deleted separately.
TMetaModels::TMetaModels(const std::string& name, TMetaObject* parent,
                         std::int32_t descriptionNumber)
    : TVirtualObject(name, parent, nullptr, descriptionNumber),
      Fields(new TVirtualObject("Fields", this, TMetaField::New, Msg::ColumnsCaption)),
      Parameters(
          new TVirtualObject("Parameters", this, TMetaParameter::New, Msg::ParametersCaption)) {}

TDatabases::TDatabases(TMetaObject* parent)
    : TVirtualObject("Databases", parent, TMetaDatabase::New, Msg::DatabasesCaption) {}

void TDatabases::ShowVisualObject(bool recursive) {
  if (!recursive) return;
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->ShowVisualObject(true);
}

// ----- TRealObject ------------------------------------------------------------

TRealObject::TRealObject(const std::string& name, TMetaObject* parent)
    : TMetaObject(name, parent), Description(ReportLanguagesOf(parent)) {
  if (parent) Database = FindParentDatabase();
  TRepository* repository = Repository();
  // In the editor SetModified places the new object in the current dictionary and marks that
  // dictionary. With no flag set, the object belongs to the dictionary of its database, or to the
  // global one outside a database.
  if (repository) {
    if (repository->Flags & RepEditing) SetModified();
    else if (repository->Flags == 0)
      Dictionary = Database ? Database->Dictionary : repository->GlobalDictionary;
  }
  InitialDictionary = Dictionary;
  // Only the object's own flag is cleared, so that its first later change is not stopped by the
  // early return in SetModified.
  Modified = false;
}

bool TRealObject::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Description")) {
    Description.SetTranslation(script.SegmentAsString(0), script.SegmentAsPossibleString(1));
  } else if (SameTextAscii(script.ParamName, "Model")) {
    SetModelName(script.SegmentAsString(0));
  } else if (SameTextAscii(script.ParamName, "Comment")) {
    // Each Comment parameter adds one line, so the order in the script is the order of the text.
    Comment.push_back(script.SegmentAsPossibleString(0));
  } else {
    return TMetaObject::AnalyseScriptParam(script);
  }
  return true;
}

// Unless a full copy is made, an object of another dictionary is skipped along with its whole
// branch. The level is restored at the end so that siblings line up.
void TRealObject::SaveToScript(TScript& script) const {
  const TDictionary* context = ContextDictionary(script);
  if (!script.FullCopy && !(context && Dictionary == context)) return;
  SaveHeaderToScript(script);
  const int level = script.GetLevel();
  script.SetLevel(level + 1);
  SavePropsToScript(script);
  for (const TMetaObject* child : Children) child->SaveToScript(script);
  script.SetLevel(level);
}

// A full copy leaves out the model's name and writes description and comment even where they equal
// the model's. Otherwise only differences from the model are written.
void TRealObject::SavePropsToScript(TScript& script) const {
  if (Model && !script.FullCopy) script.WriteString("Model", GetModelName());
  if (script.FullCopy || (!Model && !Description.IsNull()) ||
      (Model && !Description.IsEqualTo(Model->Description)))
    script.WriteLangString("Description", Description);
  if (script.FullCopy || (!Model && !Comment.empty()) ||
      (Model && !StringsEqual(Comment, Model->Comment)))
    script.WriteList("Comment", Comment);
}

void TRealObject::AssignBranchDictionary(TDictionary* dictionary) {
  Dictionary = dictionary;
  // The first dictionary assigned is remembered as the initial one; later moves leave it alone, so
  // RestoreInitialDictionary can go back to it.
  if (!InitialDictionary) InitialDictionary = dictionary;
  TMetaObject::AssignBranchDictionary(dictionary);
}

void TRealObject::NotifyDeletion(TMetaObject* object) {
  // The link is dropped before the model is freed. Values taken from the model stay with the
  // object.
  if (object == Model) SetModel(nullptr);
  TMetaObject::NotifyDeletion(object);
}

std::string TRealObject::GetDescription() const {
  const bool any = std::any_of(Description.Values().begin(), Description.Values().end(),
                               [](const TLangString::Entry& e) { return !e.second.empty(); });
  return any ? Description.GetValue() : Name;
}

void TRealObject::SetDescription(const std::string& text) {
  // GetDescription falls back to the name, so giving an undescribed object its own name as text
  // stores nothing.
  if (text == GetDescription()) return;
  Description.SetValue(text);
  SetModified();
}

void TRealObject::DeleteLanguage(const std::string& code) {
  TMetaObject::DeleteLanguage(code);
  Description.DeleteLanguage(code);
  SetModified();
}

void TRealObject::RenameLanguage(const std::string& oldCode, const std::string& newCode) {
  TMetaObject::RenameLanguage(oldCode, newCode);
  Description.RenameLanguage(oldCode, newCode);
  SetModified();
}

void TRealObject::Delete() {
  if (!Deletable) RaiseError(Msg::CantDelete, Name);
  // Must come before the deletion, while the object can still reach its repository and the
  // dictionary that has to be saved.
  SetModified();
  TMetaObject::Delete();
}

void TRealObject::DeleteAndNotify() {
  SetModified();
  // The tree is told while this object is still whole, because receivers compare its address with
  // their models and tables. The base method then repeats this for each child before freeing it.
  if (TRepository* repository = Repository(); repository && repository->Root)
    repository->Root->NotifyDeletion(this);
  TMetaObject::DeleteAndNotify();
}

// Only objects with a tree node can match, by name or by description in any language of the
// manager, without regard to case. Children are searched either way.
void TRealObject::Search(const std::string& text, std::vector<TRealObject*>& list) {
  const std::string wanted = QyUppercase(text);
  if (TreeNode) {
    bool match = QyUppercase(Name).find(wanted) != std::string::npos;
    if (!match && Description.Manager())
      for (const std::string& code : Description.Manager()->Codes)
        if (QyUppercase(Description.GetTranslation(code)).find(wanted) != std::string::npos) {
          match = true;
          break;
        }
    if (match && std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
  }
  TMetaObject::Search(text, list);
}

void TRealObject::SetPermanent() {
  if (!Temporary) return;
  // The flag must be cleared first, since SetModified does nothing for a temporary object.
  TMetaObject::SetPermanent();
  SetModified();
}

void TRealObject::SetTemporary() {
  if (Temporary) return;
  TMetaObject::SetTemporary();
  Modified = false;
}

void TRealObject::ShowVisualObject(bool recursive) {
  if (TRepository* repository = Repository(); repository && repository->OnShowVisualObject)
    repository->OnShowVisualObject(this);
  if (!recursive) return;
  for (std::size_t i = 0; i < Children.size(); ++i) Children[i]->ShowVisualObject(true);
}

std::string TRealObject::GetModelName() const { return Model ? Model->Name : std::string(); }

void TRealObject::SetModelName(const std::string& name) {
  if (!name.empty()) RaiseError(Msg::ObjectTakesNoModel, name);
}

// Takes the bare name if allowed and free, otherwise the first free number: with "Join" and
// "Join1" taken, the result is "Join2". The object's own present name does not count as taken.
void TRealObject::AssignAutomaticName(const std::string& base, bool tryBare) {
  auto taken = [&](const std::string& candidate) {
    if (!Parent) return false;
    const TMetaObject* other = Parent->FindChild(candidate);
    return other && other != this;
  };
  std::string name = base;
  if (!tryBare || taken(name))
    for (int n = 1;; ++n) {
      name = base + std::to_string(n);
      if (!taken(name)) break;
    }
  SetName(name);
}

int TRealObject::Index() const {
  if (!Parent) return -1;
  const auto& siblings = Parent->Children;
  const auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void TRealObject::ReplaceObject(TRealObject* other) {
  if (other == this) return;
  if (!other || other->Parent != Parent || !Parent)
    RaiseError(Msg::InternalError, "TMetaObject.ReplaceChild");
  TreeNode = std::move(other->TreeNode);
  // Assigned directly because SetName would refuse the name while the other object is still in the
  // list.
  Name = other->Name;
  Dictionary = other->Dictionary;
  if (other->Temporary) SetTemporary();
  else SetPermanent();
  SetModified();
  auto& siblings = Parent->Children;
  const auto mine = std::find(siblings.begin(), siblings.end(), this);
  const auto theirs = std::find(siblings.begin(), siblings.end(), other);
  // Puts this object in the other's position: with children A, old, B, new, the swap gives A, new,
  // B, old, and deleting the other leaves A, new, B.
  if (mine != siblings.end() && theirs != siblings.end()) std::iter_swap(mine, theirs);
  other->ClearVisualObject(true);
  other->Delete();
}

void TRealObject::RestoreInitialDictionary() {
  if (Dictionary == InitialDictionary) return;
  // Runs before the switch, so that the dictionary losing the object can be marked for saving.
  // Clearing Modified afterwards lets the next change be recorded again.
  SetModified();
  Dictionary = InitialDictionary;
  Modified = false;
}

// The model must be of exactly the same class. The object is first filled with the model's values
// and its links are resolved, and only then is the model itself attached; from then on saving
// writes just the differences. A null model only cuts the link.
void TRealObject::SetModel(TRealObject* model) {
  if (model == Model) return;
  if (model && typeid(*model) != typeid(*this))
    RaiseError(Msg::IncompatibleModel, "TMeta" + model->ClassKeyword());
  if (model) {
    Comment.clear();
    Model = model->Model;
    Assign(*model);
    AssignLinkedObjects();
  }
  Model = model;
  SetModified();
}

// Returns at once for an object already marked, so OnModified is not called for each further
// change until the flag is cleared. Without a repository only the object's own flag is set, and
// changes made during loading or building are not counted.
void TRealObject::SetModified() {
  if (Modified || Temporary) return;
  TRepository* repository = Repository();
  if (!repository) {
    Modified = true;
    return;
  }
  if (repository->Flags & (RepLoading | RepBuilding)) return;
  // In the editor the change belongs to the database being edited, not necessarily the one the
  // object came from. An object inherited from the global dictionary thus moves to the current
  // database's dictionary; without a database the global one is the target.
  TMetaDatabase* database =
      (repository->Flags & RepEditing) ? repository->CurrentDatabase : Database;
  TDictionary* target = database ? database->Dictionary : repository->GlobalDictionary;
  if (target && target != Dictionary) {
    // An inherited object changed in the editor: the change goes to the
    // current dictionary only, and the user is told so once.
    if (InitialDictionary && TreeNode && !(repository->Flags & RepMerging))
      MsgWarning(Msg::ChangingInheritedObject);
    AssignBranchDictionary(target);
  }
  Modified = true;
  if (Dictionary) Dictionary->Modified = true;
  if (repository->OnModified) repository->OnModified();
}

// ----- TMetaTerm --------------------------------------------------------------

TMetaTerm::TMetaTerm(const std::string& name, TMetaObject* parent) : TRealObject(name, parent) {}

// Has the same form as the other New functions, which serve groups as child factories; a given
// parent lists and frees the new object.
TRealObject* TMetaTerm::New(const std::string& name, TMetaObject* parent) {
  return new TMetaTerm(name, parent);
}

}  // namespace qy
