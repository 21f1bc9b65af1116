/*
 * Keeps the joins between two tables, both as names, which survive when the database cannot be
 * reached, and as pointers, which the rest of the code works with. Parsing a script fills in the
 * names only; AssignLinkedObjects then finds the tables and fields in the database that holds the
 * join. Joins built in code set the tables first and then add items, because changing a table
 * empties the item list. Pairs of fields given as pointers are checked for comparable types.
 */
#include "env/dictionary/meta_join.h"

#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/script.h"

namespace qy {

// Indexed by TJoinKind, so the order must follow the enum. JoinOperatorNames depends on
// TJoinOperator in the same way.
const std::vector<std::string>& JoinKindNames() {
  static const std::vector<std::string> names = {"Inner", "LeftOuter", "RightOuter", "FullOuter",
                                                 ""};
  return names;
}

const std::vector<std::string>& JoinOperatorNames() {
  static const std::vector<std::string> names = {"=", "<>", ">=", ">", "<=", "<"};
  return names;
}

// ----- TMetaJoinItem -----------------------------------------------------------

void TMetaJoinItem::CheckCompatibility(const TMetaField* a, const TMetaField* b) {
  // A missing side counts as compatible, so a pair can be filled one field at a time. Integer and
  // float may be mixed; other types must be equal.
  if (!a || !b || a->DataType == b->DataType) return;
  const auto numeric = [](const TMetaField* f) {
    return f->DataType == dtInteger || f->DataType == dtFloat;
  };
  if (numeric(a) && numeric(b)) return;
  RaiseError(Msg::IncompatibleFieldTypes, a->Name + ", " + b->Name);
}

void TMetaJoinItem::SetField1(TMetaField* field) {
  // Checked before the assignment, so a raise leaves the item unchanged. The test is against the
  // other field as it stands now, not one about to be set.
  CheckCompatibility(field, Field2);
  Field1 = field;
  if (field) Field1Name = field->Name;
}

void TMetaJoinItem::SetField2(TMetaField* field) {
  CheckCompatibility(Field1, field);
  Field2 = field;
  if (field) Field2Name = field->Name;
}

// ----- TMetaJoin ---------------------------------------------------------------

TMetaJoin::TMetaJoin(const std::string& name, TMetaObject* parent) : TRealObject(name, parent) {}

TRealObject* TMetaJoin::New(const std::string& name, TMetaObject* parent) {
  return new TMetaJoin(name, parent);
}

bool TMetaJoin::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "Tables")) {
    // Items compare fields of the previous tables, so they are dropped along with the pointers.
    // The Tables parameter must therefore come before the Item parameters, as SavePropsToScript
    // writes it.
    Table1Name = script.SegmentAsString(0);
    Table2Name = script.SegmentAsString(1);
    Table1 = Table2 = nullptr;
    ClearItems();
  } else if (SameTextAscii(script.ParamName, "Kind")) {
    SetKind(static_cast<TJoinKind>(script.SegmentItemIndex(0, JoinKindNames())));
  } else if (SameTextAscii(script.ParamName, "Item")) {
    auto item = std::make_unique<TMetaJoinItem>(*this);
    item->Field1Name = script.SegmentAsString(0);
    item->Operator = static_cast<TJoinOperator>(script.SegmentItemIndex(1, JoinOperatorNames()));
    item->Field2Name = script.SegmentAsString(2);
    Items.push_back(std::move(item));
  } else {
    return TRealObject::AnalyseScriptParam(script);
  }
  return true;
}

void TMetaJoin::NotifyDeletion(TMetaObject* object) {
  TRealObject::NotifyDeletion(object);
  // A join cannot outlive either of its tables. Delete frees this object, so nothing may follow it
  // here.
  if (object && (object == Table1 || object == Table2)) Delete();
}

void TMetaJoin::SavePropsToScript(TScript& script) const {
  TRealObject::SavePropsToScript(script);
  // Names stand for tables and fields not resolved (a database out of
  // reach): the join is written back as it was read.
  if (Table1Name.empty() || Table2Name.empty()) return;
  // The first table goes out without a keyword and the second under "Tables", matching segments 0
  // and 1 in AnalyseScriptParam. Items use the same pattern with three segments.
  script.WriteString({}, Table1Name);
  script.WriteString("Tables", Table2Name);
  script.WriteString("Kind", JoinKindNames()[Kind]);
  for (const auto& item : Items) {
    if (item->Field1Name.empty() || item->Field2Name.empty()) continue;
    script.WriteString({}, item->Field1Name);
    script.WriteString({}, JoinOperatorNames()[item->Operator]);
    script.WriteString("Item", item->Field2Name);
  }
}

void TMetaJoin::AssignLinkedObjects() {
  TMetaDatabase* database = JoinDatabase();
  if (!database || Table1Name.empty() || Table2Name.empty()) return;
  try {
    Table1 = &database->TableByName(Table1Name);
    Table2 = &database->TableByName(Table2Name);
    for (const auto& item : Items) {
      item->Field1 = &Table1->FieldByName(item->Field1Name);
      item->Field2 = &Table2->FieldByName(item->Field2Name);
    }
  } catch (const ECorvalenError& e) {
    // During loading a table or field that is not found becomes a warning, and the join stays with
    // its names and whatever pointers were set before the failure. At other times the error goes
    // on to the caller.
    TRepository* repository = Repository();
    if (!repository || !(repository->Flags & RepLoading)) throw;
    repository->MuteWarning(e.Number(), e.Detail());
  } catch (const std::exception&) {
    RaiseError(Msg::InternalError, "TMetaJoin.AssignLinkedObjects");
  }
}

void TMetaJoin::Assign(const TQyPersistent& source) {
  TRealObject::Assign(source);
  AssignLinkedObjects();
}

TMetaDatabase* TMetaJoin::JoinDatabase() const {
  return Parent ? dynamic_cast<TMetaDatabase*>(Parent->Parent) : nullptr;
}

// The type check runs while the item is still local, so a raise leaves the list unchanged. The
// returned reference survives later additions, because the vector holds pointers to the items.
TMetaJoinItem& TMetaJoin::AddItem(TMetaField* field1, TJoinOperator op, TMetaField* field2) {
  auto item = std::make_unique<TMetaJoinItem>(*this);
  item->SetField1(field1);
  item->SetField2(field2);
  item->Operator = op;
  Items.push_back(std::move(item));
  return *Items.back();
}

void TMetaJoin::DeleteItem(int index) { Items.erase(Items.begin() + index); }

void TMetaJoin::ClearItems() { Items.clear(); }

void TMetaJoin::SetKind(TJoinKind kind) {
  if (kind > jkNone) kind = jkNone;
  if (kind == Kind) return;
  Kind = kind;
  SetModified();
}

void TMetaJoin::SetTable1(TMetaTable* table) {
  if (table == Table1) return;
  Table1 = table;
  if (table) Table1Name = table->Name;
  // The old items refer to fields of the table just replaced. Setting the same table again returns
  // earlier and keeps them.
  ClearItems();
  SetModified();
}

void TMetaJoin::SetTable2(TMetaTable* table) {
  if (table == Table2) return;
  Table2 = table;
  if (table) Table2Name = table->Name;
  ClearItems();
  SetModified();
}

TMetaTable* TMetaJoin::JoinedTable(const TMetaTable* table) const {
  if (table == Table1) return Table2;
  if (table == Table2) return Table1;
  return nullptr;
}

// Only equality items count, since other operators do not tie a field to one counterpart. The
// first match wins.
TMetaField* TMetaJoin::JoinedField(const TMetaField* field) const {
  for (const auto& item : Items) {
    if (item->Operator != joEqual) continue;
    if (item->Field1 == field) return item->Field2;
    if (item->Field2 == field) return item->Field1;
  }
  return nullptr;
}

void TMetaJoin::AssignReverse(const TMetaJoin& join) {
  SetTable1(join.Table2);
  SetTable2(join.Table1);
  // The setters take a name only from a table that is not null, so the names are copied as well to
  // carry over unresolved tables. The item names below are copied for the same reason.
  Table1Name = join.Table2Name;
  Table2Name = join.Table1Name;
  if (join.Kind == jkLeftOuter) SetKind(jkRightOuter);
  else if (join.Kind == jkRightOuter) SetKind(jkLeftOuter);
  else if (join.Kind != jkNone) SetKind(join.Kind);
  // Still needed after the setters, which return early and keep the items when the tables are
  // already the right ones.
  ClearItems();
  for (const auto& item : join.Items) {
    TMetaJoinItem& reversed =
        AddItem(item->Field2, ReverseJoinOperator(item->Operator), item->Field1);
    reversed.Field1Name = item->Field2Name;
    reversed.Field2Name = item->Field1Name;
  }
  SetModified();
}

// The search for fields comes first, so a failure raises with the join unchanged. A null table
// makes the call do nothing, and Kind keeps its value on success.
void TMetaJoin::AssignBestBetween(TMetaTable* table1, TMetaTable* table2) {
  if (!table1 || !table2) return;
  TMetaField* field1 = nullptr;
  TMetaField* field2 = nullptr;
  if (!table1->FindBestJoinedFields(*table2, field1, field2))
    RaiseError(Msg::CantJoinTables, table1->Name + ", " + table2->Name);
  SetTable1(table1);
  SetTable2(table2);
  ClearItems();
  AddItem(field1, joEqual, field2);
}

// Compares pointers, so an item whose fields have not been resolved does not match by name.
bool TMetaJoin::UsesField(const TMetaField* field) const {
  for (const auto& item : Items)
    if (item->Field1 == field || item->Field2 == field) return true;
  return false;
}

}  // namespace qy
