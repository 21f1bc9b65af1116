// The two kinds of dataset description: a table of the database (possibly a
// second description of one real table, "Name#n") and a view, a named query
// over the database that may take a link value.
#pragma once

#include <string>

#include "env/dictionary/meta_database.h"
#include "lib/records.h"

namespace qy {

struct TViewBubbleRows;

class TMetaTable : public TMetaDataset {
 public:
  // An empty name makes the table temporary.
  TMetaTable(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "Table"; }

  bool Large = false;

  bool AnalyseScriptParam(TScript& script) override;
  void EndLoad(TScript& script, bool& discard) override;
  void SavePropsToScript(TScript& script) const override;
  void Delete() override;
  void GetRealFieldDefs(TQyFieldDefs& defs) override;
  std::string RealName() const override;

  TMetaTable* CreateExtraTable();
  TMetaJoin* FindJoinTo(const TMetaTable* other) const;
  bool IsExtraTable() const { return Name.find('#') != std::string::npos; }
  void SetLarge(bool large);
  // The real table's name as SQL takes it: quoted with `delimiter` when it
  // holds other characters than letters, digits and "_", an embedded
  // closing delimiter doubled.
  std::string SqlName(const std::string& delimiter) const;
};

// What a view needs of a dataset that runs its query: the fields and the
// type of the parameter "Link" (dtUnknown when the query has none). The
// dictionary's own runner opens the query through a data cursor; a program
// with datasets may put its own in the repository.
class TViewQueryRunner {
 public:
  virtual ~TViewQueryRunner() = default;
  virtual void Describe(TMetaView& view, TQyFieldDefs& defs, TDataType& linkType) = 0;
};

// Opens the view's query on the view's database through a data cursor.
class TCursorViewQueryRunner : public TViewQueryRunner {
 public:
  void Describe(TMetaView& view, TQyFieldDefs& defs, TDataType& linkType) override;
};

class TMetaView : public TMetaDataset {
 public:
  // An empty name makes the view temporary and gives it the database's
  // default view name.
  TMetaView(const std::string& name, TMetaObject* parent);
  static TRealObject* New(const std::string& name, TMetaObject* parent);
  std::string ClassKeyword() const override { return "View"; }

  TDataType LinkType = dtUnknown;
  bool Initialising = false;
  TStringList Sql;
  bool VisibleInWizard = true;

  bool AnalyseScriptParam(TScript& script) override;
  void BeginLoad(TScript& script) override;
  void SavePropsToScript(TScript& script) const override;
  void GetRealFieldDefs(TQyFieldDefs& defs) override;
  void Open() override;
  bool Synchronize() override;

  // What its balloon shows for a link value (env/dictionary/view_bubble.h):
  // the rows of its query with "Link" at that value.
  virtual void ReadBubbleRows(const std::string& linkValue, TViewBubbleRows& rows);

  TMetaView* CreateClone() const;
  void SetSql(const TStringList& lines);
  void SetVisibleInWizard(bool visible);
  // Gives each field of the view the field of the same name of the tables
  // its query reads as model; true when every field got one.
  bool AssignDefaultFieldModels();
  // The tables a query reads, in order.
  static TStringList ExtractTableNamesFromQuery(const TStringList& lines);

 private:
  TDataType lastLinkType_ = dtUnknown;
};

}  // namespace qy
