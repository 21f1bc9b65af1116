// The nodes of the dictionary tree. TMetaObject carries the tree's mechanics
// (children, names, deletion, language changes); TVirtualObject is a grouping
// node that holds objects of one class and is never written itself;
// TRealObject is a named, described object stored in one dictionary file,
// which may take its settings from a model and writes only what differs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang_string.h"
#include "lib/persistent.h"
#include "lib/strings.h"

namespace qy {

class TDictionary;
class TMetaDatabase;
class TRealObject;
class TRepository;
class TScript;

// The dictionary editor's visual node of an object; the object frees it when
// it goes.
class TMetaTreeNode {
 public:
  virtual ~TMetaTreeNode() = default;
};

class TMetaObject;
// Creates a child of a group when a file names a new one.
using TMetaChildFactory = TRealObject* (*)(const std::string& name, TMetaObject* parent);

class TMetaObject : public TQyPersistent {
 public:
  // With a parent the object joins the parent's children and is temporary
  // when the parent is.
  TMetaObject(const std::string& name, TMetaObject* parent);
  ~TMetaObject() override;
  TMetaObject(const TMetaObject&) = delete;
  TMetaObject& operator=(const TMetaObject&) = delete;

  std::vector<TMetaObject*> Children;  // owned, in order
  TMetaChildFactory ChildClass = nullptr;
  std::string Name;
  TMetaObject* Parent = nullptr;
  bool Temporary = false;
  std::unique_ptr<TMetaTreeNode> TreeNode;

  // The repository whose tree holds the object; nullptr outside a tree.
  TRepository* Repository() const;

  virtual void AssignBranchDictionary(TDictionary* dictionary);
  virtual TMetaDatabase* FindParentDatabase() const;
  TMetaObject* GetChildren(int index) const { return Children.at(static_cast<std::size_t>(index)); }
  int ChildrenCount() const { return static_cast<int>(Children.size()); }
  virtual std::string GetDescription() const = 0;
  virtual void NotifyDeletion(TMetaObject* object);
  virtual void SetDescription(const std::string& text) = 0;
  // Raises 34 when a sibling has the name (ignoring case).
  virtual void SetName(const std::string& name);
  virtual void DeleteLanguage(const std::string& code);
  virtual void RenameLanguage(const std::string& oldCode, const std::string& newCode);
  // The object's line: its class keyword and its name.
  virtual void SaveHeaderToScript(TScript& script) const;
  virtual void SavePropsToScript(TScript& script) const;
  // Resolves the names read from a file into links.
  virtual void AssignLinkedObjects();
  // Removes the object (and its children) from the tree and frees it.
  virtual void Delete();
  // Tells the whole tree first, so that links to the object go too.
  virtual void DeleteAndNotify();
  virtual void Search(const std::string& text, std::vector<TRealObject*>& list);
  virtual void SetPermanent();
  virtual void SetTemporary();
  virtual void ShowVisualObject(bool recursive);
  // The keyword of the object's line.
  virtual std::string ClassKeyword() const = 0;

  void FreeChild(TQyPersistent* child) override;

  // Empties the children lists of the branch without freeing anything.
  void Clear();
  void ClearVisualObject(bool freeNodes);
  // The non-temporary children as (identifier, object), sorted unless the
  // children are the fields of a dataset.
  std::vector<std::pair<std::string, TMetaObject*>> DisplayChildren(bool useDescriptions) const;
  TMetaObject* FindChild(const std::string& name) const;
  std::string Identifier(bool useDescription) const;
  bool IsModel() const;

 protected:
  // Takes the object out of its parent's children (2 when absent there).
  void Unlink();
  // Frees the visual node and the object itself.
  void FreeSelf();
};

class TVirtualObject : public TMetaObject {
 public:
  TVirtualObject(const std::string& name, TMetaObject* parent, TMetaChildFactory childClass,
                 std::int32_t descriptionNumber);

  std::int32_t DescriptionNumber;
  // Names the real database or dataset has but that are hidden (sorted,
  // unique, ignoring case).
  TStringList HiddenNames;

  void SaveToScript(TScript& script) const override;
  std::string GetDescription() const override;
  void SetDescription(const std::string& text) override;
  void ShowVisualObject(bool recursive) override;
  std::string ClassKeyword() const override { return {}; }

  // Orders the children by their key (a group without child class keeps its order).
  void SortChildren();
  bool IsHidden(const std::string& name) const;
  void AddHidden(const std::string& name);
  void RemoveHidden(const std::string& name);
};

class TMetaModels : public TVirtualObject {
 public:
  TMetaModels(const std::string& name, TMetaObject* parent, std::int32_t descriptionNumber);
  TVirtualObject* Fields;
  TVirtualObject* Parameters;
};

class TDatabases : public TVirtualObject {
 public:
  TDatabases(TMetaObject* parent);
  void ShowVisualObject(bool recursive) override;
};

class TRepositoryRoot : public TVirtualObject {
 public:
  explicit TRepositoryRoot(TRepository& repository);

  TRepository& Owner;
  TVirtualObject* ReportLanguages;
  TVirtualObject* Glossary;
  TMetaModels* Models;
  TDatabases* Databases;

  bool AnalyseScriptParam(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  void SaveToScript(TScript& script) const override;
  TMetaDatabase* FindParentDatabase() const override { return nullptr; }
  void AssignBranchDictionary(TDictionary*) override {}
};

class TRealObject : public TMetaObject {
 public:
  TRealObject(const std::string& name, TMetaObject* parent);

  bool Deletable = true;
  TStringList Comment;
  TMetaDatabase* Database = nullptr;
  TDictionary* Dictionary = nullptr;
  TDictionary* InitialDictionary = nullptr;
  TLangString Description;
  TRealObject* Model = nullptr;
  bool Modified = false;
  std::int32_t Tag = 0;  // the editors' own; never stored

  bool AnalyseScriptParam(TScript& script) override;
  void SaveToScript(TScript& script) const override;
  void AssignBranchDictionary(TDictionary* dictionary) override;
  void NotifyDeletion(TMetaObject* object) override;
  std::string GetDescription() const override;
  void SetDescription(const std::string& text) override;
  void DeleteLanguage(const std::string& code) override;
  void RenameLanguage(const std::string& oldCode, const std::string& newCode) override;
  void SavePropsToScript(TScript& script) const override;
  void Delete() override;
  void DeleteAndNotify() override;
  void Search(const std::string& text, std::vector<TRealObject*>& list) override;
  void SetPermanent() override;
  void SetTemporary() override;
  void ShowVisualObject(bool recursive) override;

  virtual std::string GetModelName() const;
  virtual void SetModelName(const std::string& name);
  // The group of models suitable for this object; nullptr when it takes none.
  virtual TVirtualObject* ModelRoot() const { return nullptr; }
  virtual std::string Key() const { return Name; }

  // A name free among the parent's children: `base` itself (with tryBare),
  // else base + 1, base + 2...
  void AssignAutomaticName(const std::string& base, bool tryBare);
  int Index() const;
  // This object (an edited copy) takes the place of `other`, which is deleted.
  void ReplaceObject(TRealObject* other);
  void RestoreInitialDictionary();
  void SetModel(TRealObject* model);
  // Marks the object changed in the dictionary it is edited in (see the .cpp).
  void SetModified();
};

// A glossary term: its description holds its text in each report language.
class TMetaTerm : public TRealObject {
 public:
  TMetaTerm(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Term"; }
  static TRealObject* New(const std::string& name, TMetaObject* parent);
};

}  // namespace qy
