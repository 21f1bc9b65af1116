// The dictionary objects that describe what the connectors reach: report
// languages, databases (with their tables, views, joins and parameters), the
// temporary in-memory database, and the base of tables and views, which keeps
// its field descriptions in step with the real fields.
#pragma once

#include <memory>
#include <string>

#include "env/data_router.h"
#include "env/dictionary/meta_object.h"
#include "lib/datatypes.h"

namespace qy {

class TDataConnector;
class TDataCursor;
class TMetaField;
class TMetaJoin;
class TMetaParameter;
class TMetaTable;
class TMetaView;
class TQyFieldDefs;

class TMetaLanguage : public TRealObject {
 public:
  // Also registers the code with the repository's report languages.
  TMetaLanguage(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Language"; }

  void Validate(TScript& script) override;
  void SetName(const std::string& name) override;
  void Delete() override;
};

class TMetaDataset : public TRealObject {
 public:
  TMetaDataset(const std::string& name, TMetaObject* parent);

  TVirtualObject* Fields;
  // The field descriptions were compared with the real fields since the last Open.
  bool FieldsSynchronized = false;

  TQyPersistent* InitChild(TScript& script) override;

  // The real fields of the dataset.
  virtual void GetRealFieldDefs(TQyFieldDefs& defs) = 0;
  virtual void Open();
  virtual std::string RealName() const { return Name; }
  // Makes the field descriptions follow the real fields; true when anything changed.
  virtual bool Synchronize();

  int FieldCount() const { return Fields->ChildrenCount(); }
  TMetaField* GetFields(int index) const;
  TMetaField* FindField(const std::string& name) const;
  TMetaField& FieldByName(const std::string& name) const;
  int SmallFieldCount() const;
  // The fields as (identifier, field) in order, filtered by type (an empty
  // list takes every type) and by the two flags.
  std::vector<std::pair<std::string, TMetaField*>> DisplayFields(
      const std::vector<TDataType>& types, bool useDescriptions, bool analyzableOnly,
      bool totalizableOnly) const;
  // A copy of the description in the temporary database.
  TMetaTable* CreateCloneTempTable(const std::string& name) const;
  // The most similar pair of fields of the same standard type.
  bool FindBestJoinedFields(const TMetaDataset& other, TMetaField*& field1,
                            TMetaField*& field2) const;
};

class TMetaDatabase : public TRealObject {
 public:
  TMetaDatabase(const std::string& name, TMetaObject* parent);
  ~TMetaDatabase() override;
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Database"; }

  TDataConnector* Connector = nullptr;
  TDataRouter Router;
  bool Loaded = false;
  bool HideNonDescriptedTables = false;
  TVirtualObject* Tables;
  TVirtualObject* Views;
  TVirtualObject* Joins;
  TVirtualObject* Parameters;
  // The cursor that lists the real tables and their fields.
  std::unique_ptr<TDataCursor> SyncDataset;
  // The real tables' names as last listed; valid only while ListingValid.
  TStringList RealTableNames;
  bool ListingValid = false;
  // Set when a synchronisation of the load under way failed: the load keeps
  // every description and says so once.
  bool SyncFailed = false;
  // The number of the error that failed it (1203: the connector knows no
  // database of that name).
  std::int32_t SyncError = 0;

  bool AnalyseScriptParam(TScript& script) override;
  TQyPersistent* InitChild(TScript& script) override;
  TMetaDatabase* FindParentDatabase() const override;
  void SaveHeaderToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script) const override;

  std::string GetConnectorName() const;
  void SetConnector(TDataConnector* connector);
  void SetConnectorName(const std::string& name);
  void SetHideNonDescriptedTables(bool hide);
  TMetaTable* FindTable(const std::string& name);
  TMetaTable& TableByName(const std::string& name);
  bool TableExists(const std::string& name) const;
  TMetaView* FindView(const std::string& name) const;
  TMetaDataset* FindDataset(const std::string& name);
  TMetaDataset& DatasetByName(const std::string& name);
  TMetaParameter* FindParameter(const std::string& name) const;
  int TableCount() const { return Tables->ChildrenCount(); }
  TMetaTable* GetTables(int index) const;
  int ViewCount() const { return Views->ChildrenCount(); }
  TMetaView* GetViews(int index) const;
  int JoinCount() const { return Joins->ChildrenCount(); }
  TMetaJoin* GetJoins(int index) const;
  std::string DefaultViewName() const;
  std::vector<std::pair<std::string, TMetaObject*>> DisplayLinkableViews(
      TDataType type, bool useDescriptions) const;
  std::vector<std::pair<std::string, TMetaObject*>> DisplayVisibleViews(bool useDescriptions) const;
  void CheckSyncDataset();
  void FreeSyncDataset();
  // Lists the real tables (RealTableNames, ListingValid); raises the
  // connector's error, after which nothing is known of the real tables.
  void ListRealTables(TStringList* descriptions = nullptr);
  // Makes the table descriptions follow the real tables.
  virtual void Synchronize();
  void Sort();
  // Whether a successful listing of the real tables lacks `realName`.
  bool KnownAbsent(const std::string& realName) const;
  // The joins group while it is still in the tree (a database being deleted
  // frees it before its tables).
  TVirtualObject* LiveJoins() const;
};

// The in-memory database where temporary copies of tables live: never
// written, searched or shown.
class TTempDatabase : public TMetaDatabase {
 public:
  TTempDatabase(const std::string& name, TMetaObject* parent);
  void SaveToScript(TScript&) const override {}
  void Search(const std::string&, std::vector<TRealObject*>&) override {}
  void ShowVisualObject(bool) override {}
  void Synchronize() override {}
};

}  // namespace qy
