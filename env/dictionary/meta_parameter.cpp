/*
 * Loads, stores and interprets the data type and entry control properties of a query parameter or
 * parameter model. AnalyseScriptParam fills DataType and EntryProps from script lines and
 * SavePropsToScript writes them back; other lines go to TRealObject. The kind of control has no
 * field of its own: GetEntryKind works it out on demand from the "Kind" line, the data type and
 * the presence of a database. CopyRealEntryProps uses that answer when it prepares the properties
 * for a real query.
 */
#include "env/dictionary/meta_parameter.h"

#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "lib/messages.h"
#include "lib/script.h"
#include "platform/utf8.h"

namespace qy {

// GetEntryKind casts a position in this list to TParamEntryKind, so the order must match that
// enumeration.
const std::vector<std::string>& EntryKindNames() {
  static const std::vector<std::string> names = {"EditBox",         "MaskEditBox", "SpinEditBox",
                                                 "CalendarEditBox", "CheckBox",    "RadioButtons",
                                                 "ComboBox",        "SqlComboBox"};
  return names;
}

TMetaParameter::TMetaParameter(const std::string& name, TMetaObject* parent)
    : TRealObject(name, parent) {}

TRealObject* TMetaParameter::New(const std::string& name, TMetaObject* parent) {
  return new TMetaParameter(name, parent);
}

bool TMetaParameter::AnalyseScriptParam(TScript& script) {
  if (SameTextAscii(script.ParamName, "DataType")) {
    SetDataType(SegmentDataType(script, 0));
  } else if (SameTextAscii(script.ParamName, "EntryProps")) {
    EntryProps.push_back(script.SegmentAsPossibleString(0));
  } else {
    return TRealObject::AnalyseScriptParam(script);
  }
  return true;
}

void TMetaParameter::BeginLoad(TScript& script) {
  // A copy replaces the entry properties instead of adding to them.
  if (script.FullCopy) EntryProps.clear();
  TRealObject::BeginLoad(script);
}

// Refuses bytes above 'z': '{', '|', '}', '~' and every byte of a multi-byte UTF-8 character. The
// cast matters where char is signed, since 0xC3 would be negative there and pass. The first such
// byte in valid UTF-8 starts its character, so the message shows it whole.
void TMetaParameter::SetName(const std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i)
    if (static_cast<unsigned char>(name[i]) > 'z')
      RaiseError(Msg::ForbiddenCharacter, utf8::Left(name.substr(i), 1));
  TRealObject::SetName(name);
}

void TMetaParameter::SavePropsToScript(TScript& script) const {
  TRealObject::SavePropsToScript(script);
  script.WriteString("DataType", DataTypeNames()[DataType & 7]);
  script.WriteList("EntryProps", EntryProps);
}

// An empty name removes the model. An unknown name raises an error, except while the repository is
// loading: then it becomes a warning and the parameter is left without a model.
void TMetaParameter::SetModelName(const std::string& name) {
  if (name.empty()) return SetModel(nullptr);
  TRepository* repository = Repository();
  TRealObject* model = nullptr;
  if (repository && repository->Root)
    model = static_cast<TRealObject*>(repository->Root->Models->Parameters->FindChild(name));
  if (!model) {
    if (!repository || !(repository->Flags & RepLoading)) RaiseError(Msg::UnknownName, name);
    repository->MuteWarning(Msg::UnknownName, name);
  }
  SetModel(model);
}

TVirtualObject* TMetaParameter::ModelRoot() const {
  if (IsModel()) return nullptr;
  const TRepository* repository = Repository();
  return repository && repository->Root ? repository->Root->Models->Parameters : nullptr;
}

void TMetaParameter::SetDataType(TDataType type) {
  if (type > dtUnknown) type = dtUnknown;
  if (type == DataType) return;
  DataType = type;
  SetModified();
}

bool TMetaParameter::EntryKindAllowed(TDataType type, TParamEntryKind kind) const {
  if (kind == peSqlCombo && !Database) return false;
  switch (type) {
    case dtString:
      return kind == peEdit || kind == peMaskEdit || kind == peRadio || kind == peCombo ||
             kind == peSqlCombo;
    case dtInteger:
    case dtFloat:
      return kind == peEdit || kind == peSpinEdit || kind == peRadio || kind == peCombo ||
             kind == peSqlCombo;
    case dtDateTime:
      return kind == peEdit || kind == pePeriodEdit || kind == peRadio || kind == peCombo ||
             kind == peSqlCombo;
    case dtBoolean: return kind == peCheck;
    default: return false;
  }
}

// A Kind that matches no name gives the default control of the data type. A known Kind that the
// type forbids gives the first allowed one in enumeration order: "SpinEditBox" on a string
// parameter becomes peEdit. A dtUnknown type allows no kind, so it ends at the last return.
TParamEntryKind TMetaParameter::GetEntryKind() const {
  const std::string value = ValueOf(EntryProps, "Kind");
  const auto& names = EntryKindNames();
  int found = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SameTextAscii(names[i], value)) found = static_cast<int>(i);
  if (found < 0) {
    switch (DataType) {
      case dtInteger:
      case dtFloat: return peSpinEdit;
      case dtDateTime: return pePeriodEdit;
      case dtBoolean: return peCheck;
      default: return peEdit;
    }
  }
  const auto kind = static_cast<TParamEntryKind>(found);
  if (EntryKindAllowed(DataType, kind)) return kind;
  for (int k = peEdit; k <= peSqlCombo; ++k)
    if (EntryKindAllowed(DataType, static_cast<TParamEntryKind>(k)))
      return static_cast<TParamEntryKind>(k);
  return peEdit;
}

TStringList TMetaParameter::CopyRealEntryProps(const TStringList* source) const {
  TStringList target = source ? *source : EntryProps;
  if (!Database) return target;
  // The old connection lines must go before the new ones are appended, or both would remain. They
  // go for every kind of control but are rebuilt just for an SQL combo box.
  std::erase_if(target, [](const std::string& line) {
    const std::string name = line.substr(0, line.find('='));
    return SameTextAscii(name, "Connector") || SameTextAscii(name, "Database") ||
           SameTextAscii(name, "Table") || SameTextAscii(name, "Sql");
  });
  if (GetEntryKind() != peSqlCombo) return target;
  target.push_back("Connector=" + Database->GetConnectorName());
  target.push_back("Database=" + Database->Name);
  // If no dataset is found, both casts yield null and neither a "Table" nor an "Sql" line is
  // added.
  TMetaDataset* dataset = Database->FindDataset(ValueOf(target, "Dataset"));
  if (auto* table = dynamic_cast<TMetaTable*>(dataset)) {
    target.push_back("Table=" + table->Name);
  } else if (auto* view = dynamic_cast<TMetaView*>(dataset)) {
    // One "Sql" line per line of the query, as the value list reads them back.
    for (const std::string& line : view->Sql)
      target.push_back("Sql=" + ProtectedString(line, "\"", false));
  }
  return target;
}

}  // namespace qy
