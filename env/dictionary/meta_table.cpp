/*
 * Implements the two kinds of dataset a database holds, tables and views, and the runner that
 * opens a view's query to learn its fields. After its lines are read, a table checks itself
 * against the real database in EndLoad and leaves the tree if it is proved gone. A view has no
 * real table to ask: its GetRealFieldDefs passes the query to the repository's ViewQueries. The
 * link type found there travels through lastLinkType_, which Synchronize resets before the base
 * class does its work and copies into LinkType afterwards. Tables also keep the joins of their
 * database consistent when they are deleted or duplicated.
 */
#include "env/dictionary/meta_table.h"

#include <map>

#include "env/data_cursor.h"
#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "lib/worklog.h"

namespace qy {

// ----- TMetaTable ---------------------------------------------------------------

TMetaTable::TMetaTable(const std::string& name, TMetaObject* parent) : TMetaDataset(name, parent) {
  if (name.empty()) {
    Temporary = true;
    Modified = false;
  }
}

TRealObject* TMetaTable::New(const std::string& name, TMetaObject* parent) {
  return new TMetaTable(name, parent);
}

bool TMetaTable::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Large")) {
    SetLarge(script.SegmentAsBoolean(0));
  } else if (SameTextAscii(script.ParamName, "HiddenField")) {
    // Hidden names are kept by the Fields group, not by the table, and SavePropsToScript reads
    // them back from there.
    Fields->AddHidden(script.SegmentAsString(0));
  } else if (SameTextAscii(script.ParamName, "Sql") ||
             SameTextAscii(script.ParamName, "LinkType") ||
             SameTextAscii(script.ParamName, "VisibleInWizard")) {
    // Lines of views met under a table: accepted and ignored.
  } else {
    return TMetaDataset::AnalyseScriptParam(script);
  }
  return true;
}

// Decides whether a loaded table stays. If Synchronize fails, the list of real tables settles the
// case: when the listing fails too, the table is kept and the repository is told; when the listing
// does not prove the table absent, a warning is enough; when it does, the table is removed.
void TMetaTable::EndLoad(TScript& script, bool& discard) {
  // A table copied through a script (the root of its own load) is no file's.
  if (script.ObjectStack.size() <= 1) return;
  TRepository* repository = Repository();
  TMetaDatabase* database = Database;
  // Once the database is marked SyncFailed, its remaining tables are kept as read, without another
  // attempt for each.
  if (!repository || !database || database->SyncFailed) return;
  try {
    Synchronize();
  } catch (const ECorvalenError& e) {
    // Only a table listing that succeeded and lacks the table proves it is
    // gone; a connection down, a login refused or a connector missing must
    // not cost the user its description.
    try {
      database->ListRealTables();
    } catch (const ECorvalenError& listing) {
      repository->KeepUnsynchronised(*database, listing);
      return;
    }
    if (!database->KnownAbsent(RealName())) {
      // The table is there but its fields could not be read.
      repository->MuteWarning(e.Number(), e.Detail());
      return;
    }
    repository->MuteWarning(Msg::UnknownTableRemoved, Name);
    if (Dictionary) Dictionary->Modified = true;
    // Unlink takes the table out of its parent's children but does not free it, as this method is
    // still running on it; discard reports the removal to the caller.
    Unlink();
    discard = true;
  }
}

void TMetaTable::SavePropsToScript(TScript& script) const {
  TMetaDataset::SavePropsToScript(script);
  // A full copy writes the value even when it is false, because a missing line would leave a true
  // value in the receiving table unchanged.
  if (script.FullCopy || Large) script.WriteBoolean("Large", Large);
  for (const std::string& name : Fields->HiddenNames) script.WriteString("HiddenField", name);
}

// Removes the joins that use this table before the table itself goes, so that none keeps a pointer
// to it. Joins whose links are not resolved yet are matched by table name. The loop runs backwards
// because each deletion shortens the list, and the bounds check inside covers a deletion that
// takes out more than one entry.
void TMetaTable::Delete() {
  if (TVirtualObject* joins = Database ? Database->LiveJoins() : nullptr)
    for (std::size_t i = joins->Children.size(); i-- > 0;) {
      if (i >= joins->Children.size()) continue;
      auto* join = static_cast<TMetaJoin*>(joins->Children[i]);
      if (join->Table1 == this || join->Table2 == this ||
          (!join->Table1 && SameTextAscii(join->Table1Name, Name)) ||
          (!join->Table2 && SameTextAscii(join->Table2Name, Name)))
        join->Delete();
    }
  TMetaDataset::Delete();
}

void TMetaTable::GetRealFieldDefs(TQyFieldDefs& defs) {
  if (!Database) RaiseError(Msg::InternalError, "TMetaTable.GetRealFieldDefs");
  Database->CheckSyncDataset();
  Database->SyncDataset->GetTableFieldDefs(RealName(), defs);
}

// Cuts the suffix of an extra table: "Orders#2" gives "Orders". Without a '#', find returns npos
// and the whole name is kept.
std::string TMetaTable::RealName() const { return Name.substr(0, Name.find('#')); }

std::string TMetaTable::SqlName(const std::string& delimiter) const {
  return ProtectedString(RealName(), delimiter, false);
}

// Adds a second use of the same real table, with its own copies of the joins. Numbering starts
// from RealName, so a copy of "Orders#1" becomes "Orders#2" if that is free, not "Orders#1#1".
TMetaTable* TMetaTable::CreateExtraTable() {
  if (!Database || !Parent) RaiseError(Msg::InternalError, "TMetaTable.CreateExtraTable");
  std::string name;
  for (int n = 1;; ++n) {
    name = RealName() + "#" + std::to_string(n);
    if (!Database->TableExists(name)) break;
  }
  auto* extra = new TMetaTable(name, Parent);
  extra->Assign(*this);
  TVirtualObject* joins = Database->Joins;
  const std::size_t count = joins->Children.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto* join = static_cast<TMetaJoin*>(joins->Children[i]);
    // Both flags are set for a join of the table with itself; its copy then joins the extra table
    // with itself.
    const bool first = join->Table1 == this, second = join->Table2 == this;
    if (!first && !second) continue;
    auto* copy = new TMetaJoin("", joins);
    copy->AssignAutomaticName(extra->Name + "_" + join->Name, true);
    copy->SetKind(join->Kind);
    copy->SetTable1(first ? extra : join->Table1);
    copy->SetTable2(second ? extra : join->Table2);
    for (const auto& item : join->Items) {
      // Fields on the copied side are looked up by name in the extra table, so Assign must have
      // run before; the other side keeps its original field.
      TMetaField* f1 =
          first && item->Field1 ? &extra->FieldByName(item->Field1->Name) : item->Field1;
      TMetaField* f2 =
          second && item->Field2 ? &extra->FieldByName(item->Field2->Name) : item->Field2;
      copy->AddItem(f1, item->Operator, f2);
    }
  }
  return extra;
}

// The direction of the join does not matter for a match, so a caller that needs it must compare
// Table1 and Table2 itself.
TMetaJoin* TMetaTable::FindJoinTo(const TMetaTable* other) const {
  if (!Database) return nullptr;
  for (int i = 0; i < Database->JoinCount(); ++i) {
    TMetaJoin* join = Database->GetJoins(i);
    if ((join->Table1 == this && join->Table2 == other) ||
        (join->Table1 == other && join->Table2 == this))
      return join;
  }
  return nullptr;
}

void TMetaTable::SetLarge(bool large) {
  if (large == Large) return;
  Large = large;
  SetModified();
}

// ----- TMetaView ----------------------------------------------------------------

TMetaView::TMetaView(const std::string& name, TMetaObject* parent) : TMetaDataset(name, parent) {
  if (name.empty()) {
    Temporary = true;
    if (Database) Name = Database->DefaultViewName();
  }
  SetVisibleInWizard(true);
  // Cleared last, because SetVisibleInWizard can mark the new view as modified.
  Modified = false;
}

TRealObject* TMetaView::New(const std::string& name, TMetaObject* parent) {
  return new TMetaView(name, parent);
}

bool TMetaView::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Sql")) {
    Sql.push_back(script.SegmentAsPossibleString(0));
  } else if (SameTextAscii(script.ParamName, "LinkType")) {
    LinkType = SegmentDataType(script, 0);
  } else if (SameTextAscii(script.ParamName, "VisibleInWizard")) {
    SetVisibleInWizard(script.SegmentAsBoolean(0));
  } else {
    return TMetaDataset::AnalyseScriptParam(script);
  }
  return true;
}

void TMetaView::BeginLoad(TScript& script) {
  // A view defined again (in a descendant dictionary) replaces its query.
  Sql.clear();
  TMetaDataset::BeginLoad(script);
}

void TMetaView::SavePropsToScript(TScript& script) const {
  TMetaDataset::SavePropsToScript(script);
  script.WriteList("Sql", Sql);
  if (LinkType != dtUnknown) script.WriteString("LinkType", DataTypeNames()[LinkType]);
  if (!VisibleInWizard) script.WriteBoolean("VisibleInWizard", false);
}

void TMetaView::GetRealFieldDefs(TQyFieldDefs& defs) {
  TRepository* repository = Repository();
  if (!repository || !repository->ViewQueries)
    RaiseError(Msg::InternalError, "TMetaView.GetRealFieldDefs");
  Initialising = true;
  try {
    repository->ViewQueries->Describe(*this, defs, lastLinkType_);
  } catch (...) {
    Initialising = false;
    throw;
  }
  Initialising = false;
}

void TMetaView::Open() {
  try {
    TMetaDataset::Open();
  } catch (...) {
    Initialising = false;
    throw;
  }
  Initialising = false;
}

// A view without a query loses its fields and link type without asking the database, and reports a
// change even if it had no fields.
bool TMetaView::Synchronize() {
  if (Sql.empty()) {
    while (!Fields->Children.empty()) {
      TMetaObject* field = Fields->Children.back();
      Fields->Children.pop_back();
      delete field;
    }
    LinkType = dtUnknown;
    return true;
  }
  lastLinkType_ = dtUnknown;
  const bool changed = TMetaDataset::Synchronize();
  // LinkType is replaced only after the base call, since Describe reads the old value to keep the
  // type of the "Link" parameter. If the call throws, the old type stays.
  LinkType = lastLinkType_;
  return changed;
}

TMetaView* TMetaView::CreateClone() const {
  auto* clone = new TMetaView("", Parent);
  clone->Assign(*this);
  return clone;
}

void TMetaView::SetSql(const TStringList& lines) {
  Sql = lines;
  SetModified();
  FieldsSynchronized = false;
}

void TMetaView::SetVisibleInWizard(bool visible) {
  if (visible == VisibleInWizard) return;
  VisibleInWizard = visible;
  SetModified();
}

// Splits the query into words, quoted names and commas, then takes each token after "from", "join"
// or a comma within the from part. For "select a from Orders o, Clients where b" it returns Orders
// and Clients; the alias o is skipped because the token before it is Orders.
TStringList TMetaView::ExtractTableNamesFromQuery(const TStringList& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  TStringList tokens;
  std::string token;
  char quote = 0;
  auto flush = [&] {
    const std::string trimmed = Trim(token, " ");
    if (!trimmed.empty()) tokens.push_back(trimmed);
    token.clear();
  };
  for (char c : text) {
    // Blanks and commas inside quotes do not split a name. A doubled quote closes and reopens the
    // quoted part within one token, so "a""b" stays together and becomes a"b below.
    if (quote) {
      token += c;
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
      token += c;
    } else if (c == '\r' || c == '\n' || c == ' ') {
      flush();
    } else if (c == ',') {
      flush();
      tokens.push_back(",");
    } else {
      token += c;
    }
  }
  flush();
  TStringList names;
  bool inList = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    if (SameTextAscii(t, "from")) {
      inList = true;
      continue;
    }
    // Stopping here keeps the commas of a later "order by" list from being read as table
    // separators.
    if (SameTextAscii(t, "where") || SameTextAscii(t, "group") || SameTextAscii(t, "having") ||
        SameTextAscii(t, "order"))
      break;
    if (!inList || i == 0) continue;
    const std::string& before = tokens[i - 1];
    if (!SameTextAscii(before, "from") && before != "," && !SameTextAscii(before, "join")) continue;
    std::string name = t;
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) {
      const std::string q(1, name.front());
      // A quoted name from the catalogue has its closing quotes doubled.
      name = Replace(q + q, q, name.substr(1, name.size() - 2));
    }
    names.push_back(name);
  }
  return names;
}

// Links each view field to the table field of the same name, ignoring ASCII case. With Orders and
// Clients in the query, a City found just in Clients becomes the model, while an Id found in both
// is ambiguous and gets none. The result is true if every field received a model.
bool TMetaView::AssignDefaultFieldModels() {
  if (!Database) return false;
  std::map<std::string, std::pair<TMetaField*, int>> noted;  // upper-cased name
  for (const std::string& tableName : ExtractTableNamesFromQuery(Sql)) {
    TMetaTable* table = Database->FindTable(tableName);
    if (!table) continue;
    for (int i = 0; i < table->FieldCount(); ++i) {
      TMetaField* field = table->GetFields(i);
      auto& entry = noted[AsciiUpperCase(field->Name)];
      entry.first = field;
      ++entry.second;
    }
  }
  bool all = true;
  for (int i = 0; i < FieldCount(); ++i) {
    TMetaField* field = GetFields(i);
    const auto it = noted.find(AsciiUpperCase(field->Name));
    if (it != noted.end() && it->second.second % 2 == 1) field->SetModel(it->second.first);
    else all = false;
  }
  return all;
}

// ----- TCursorViewQueryRunner ---------------------------------------------------------

void TCursorViewQueryRunner::Describe(TMetaView& view, TQyFieldDefs& defs, TDataType& linkType) {
  if (!view.Database) RaiseError(Msg::InternalError, "TMetaView.InitRealDataset");
  std::string connector = view.Database->GetConnectorName();
  std::string database = view.Database->Name;
  // The router works on local copies, so a redirection affects this cursor and leaves the name of
  // the view's database as it is.
  view.Database->Router.RedirectDatabase(connector, database);
  TDataCursor cursor;
  cursor.SetConnectorName(connector);
  cursor.SetDatabaseName(database);
  TLines params;
  std::string sql;
  for (const std::string& line : view.Sql) sql += line + "\r\n";
  cursor.SetSqlText(sql, &params);
  // Without a "Link" parameter the result is dtUnknown, which clears the view's link type on
  // synchronising; with one, a type not yet set becomes dtString.
  const bool linked = std::any_of(params.begin(), params.end(),
                                  [](const std::string& p) { return SameTextAscii(p, "Link"); });
  // The query's parameter "Link" keeps the type the view gave it.
  linkType = linked ? (view.LinkType == dtUnknown ? dtString : view.LinkType) : dtUnknown;
  // The values are empty because the query is opened for its field definitions, not for its rows.
  for (std::size_t i = 0; i < params.size(); ++i)
    cursor.AssignParam(static_cast<std::uint16_t>(i),
                       SameTextAscii(params[i], "Link") ? linkType : dtString, "");
  cursor.Open();
  cursor.GetFieldDefs(defs);
  cursor.Close();
}

}  // namespace qy
