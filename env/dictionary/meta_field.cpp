/*
 * Implements the columns of the dictionary tree: reading and writing their script parameters,
 * keeping type, format, alignment and flags consistent, and finding the objects they refer to by
 * name. Format, alignment and the two flags are parsed through setters, which ignore unchanged
 * values, check or correct new ones and then call SetModified. Explanatory field and pop-up view
 * are read as names, and AssignLinkedObjects turns them into pointers later. Changing the data
 * type resets the properties that depend on it, so the type has to be set before them.
 */
#include "env/dictionary/meta_field.h"

#include <cstdio>

#include "env/data_connector.h"
#include "env/data_cursor.h"
#include "env/dictionary/dictionary_script.h"
#include "env/dictionary/meta_join.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/periods.h"
#include "lib/script.h"

namespace qy {

namespace {

// Indexed by TAlignment when writing and searched when reading, so the order must follow the enum:
// 0 left, 1 right, 2 center.
const std::vector<std::string>& AlignmentNames() {
  static const std::vector<std::string> names = {"Left", "Right", "Center"};
  return names;
}

bool IsPeriodModelName(const std::string& name) {
  if (name.size() < 2 || name[0] != '_') return false;
  return FindPeriodicity(name.substr(1)) != prNone;
}

}  // namespace

// Matches only where case or a separator marks the two letters as a word of their own, so "Paid",
// "PAID", "Idaho" and "IDEA" are refused. The letter tests cover ASCII only.
bool IdentifierName(const std::string& name) {
  const std::size_t n = name.size();
  if (n < 2) return false;
  const auto isI = [](char c) { return c == 'I' || c == 'i'; };
  const auto isD = [](char c) { return c == 'D' || c == 'd'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (n == 2) return isI(name[0]) && isD(name[1]);
  // At the start: "ID_...", "ID..." in capitals before a separator, "Id" before a capital.
  if (isI(name[0]) && isD(name[1])) {
    const char next = name[2];
    if (next == '_' || next == ' ' || next == '-') return true;
    if (name[0] == 'I' && name[1] == 'd' && upper(next)) return true;
  }
  // At the end: "..._ID", "...Id" after a small letter, "...ID" after a small letter.
  if (isI(name[n - 2]) && isD(name[n - 1])) {
    const char before = name[n - 3];
    if (before == '_' || before == ' ' || before == '-') return true;
    if (name[n - 2] == 'I' && lower(before)) return true;
  }
  return false;
}

TMetaField::TMetaField(const std::string& name, TMetaObject* parent) : TRealObject(name, parent) {}

TRealObject* TMetaField::New(const std::string& name, TMetaObject* parent) {
  return new TMetaField(name, parent);
}

bool TMetaField::AnalyseScriptParam(TScript& script) {
  const std::string& key = script.ParamName;
  if (SameTextAscii(key, "Format")) {
    SetFormat(script.SegmentAsPossibleString(0));
  } else if (SameTextAscii(key, "Alignment")) {
    SetAlignment(static_cast<TAlignment>(script.SegmentItemIndex(0, AlignmentNames())));
  } else if (SameTextAscii(key, "Totalizable")) {
    SetTotalizable(script.SegmentAsBoolean(0));
  } else if (SameTextAscii(key, "Analyzable")) {
    SetAnalyzable(script.SegmentAsBoolean(0));
  } else if (SameTextAscii(key, "ExplanatoryField") || SameTextAscii(key, "Complement")) {
    // Only the name is kept here, because the other column may not have been read yet.
    ExplanatoryFieldName = script.SegmentAsPossibleString(0);
  } else if (SameTextAscii(key, "PopUpView")) {
    PopUpViewName = script.SegmentAsPossibleString(0);
  } else {
    return TRealObject::AnalyseScriptParam(script);
  }
  return true;
}

// The type goes first because SetDataType overwrites format, alignment and both flags with the
// defaults of the type, which would discard values copied earlier.
void TMetaField::Assign(const TQyPersistent& source) {
  if (const auto* field = dynamic_cast<const TMetaField*>(&source)) SetDataType(field->DataType);
  TRealObject::Assign(source);
}

void TMetaField::SaveHeaderToScript(TScript& script) const {
  script.WriteString({}, Name);
  script.WriteString("Field", DataTypeNames()[DataType & 7]);
}

const TMetaField* TMetaField::ModelField() const { return dynamic_cast<const TMetaField*>(Model); }

// Outside a full copy, a property is written when it differs from the model's or, without a model,
// from the default of the type. A right-aligned integer field therefore writes no Alignment on its
// own, but does so under a left-aligned model.
void TMetaField::SavePropsToScript(TScript& script) const {
  TRealObject::SavePropsToScript(script);
  const TMetaField* model = ModelField();
  const bool full = script.FullCopy;
  if (full ||
      (model ? Format != model->Format : !Format.empty() && Format != DefaultFormat(DataType)))
    script.WriteDQString("Format", Format);
  if (full || (model ? Alignment != model->Alignment : Alignment != DefaultAlignment(DataType)))
    script.WriteString("Alignment", AlignmentNames()[Alignment]);
  if (full ||
      (model ? Totalizable != model->Totalizable : Totalizable != DefaultTotalizable(DataType)))
    script.WriteBoolean("Totalizable", Totalizable);
  if (full || (model ? Analyzable != model->Analyzable : Analyzable != DefaultAnalyzable(DataType)))
    script.WriteBoolean("Analyzable", Analyzable);
  if (model ? ExplanatoryFieldName != model->ExplanatoryFieldName : !ExplanatoryFieldName.empty())
    script.WriteString("ExplanatoryField", ExplanatoryFieldName);
  if (model ? PopUpViewName != model->PopUpViewName : !PopUpViewName.empty())
    script.WriteString("PopUpView", PopUpViewName);
}

void TMetaField::AssignLinkedObjects() {
  TMetaDataset* dataset = Dataset();
  ExplanatoryField =
      dataset && !ExplanatoryFieldName.empty() ? dataset->FindField(ExplanatoryFieldName) : nullptr;
  PopUpView = dataset && dataset->Database && !PopUpViewName.empty()
                  ? dataset->Database->FindView(PopUpViewName)
                  : nullptr;
  TRealObject::AssignLinkedObjects();
}

// Joins that compare this field are deleted while it still exists, since their items hold raw
// pointers to it.
void TMetaField::Delete() {
  TMetaDataset* dataset = Dataset();
  if (TVirtualObject* joins =
          dataset && dataset->Database ? dataset->Database->LiveJoins() : nullptr) {
    // Each deletion shrinks the list. Walking down keeps the remaining indexes valid, and the
    // bounds test covers a deletion that removes more than one join.
    for (std::size_t i = joins->Children.size(); i-- > 0;) {
      if (i >= joins->Children.size()) continue;
      auto* join = static_cast<TMetaJoin*>(joins->Children[i]);
      if (join->UsesField(this)) join->Delete();
    }
  }
  TRealObject::Delete();
}

void TMetaField::ShowVisualObject(bool) {
  TRepository* repository = Repository();
  if (!repository || !repository->OnShowVisualObject) return;
  if (repository->ShowDatasetFields || IsModel()) repository->OnShowVisualObject(this);
}

std::string TMetaField::GetModelName() const {
  if (!Model) return {};
  if (const auto* field = ModelField(); field && field->Dataset())
    return field->Dataset()->Name + "." + field->Name;
  return Model->Name;
}

// Reads back what GetModelName returns. An empty name removes the model, and a field that is
// itself a model accepts no other name. For a column of a view, "SALES.AMOUNT" is cut at the first
// dot into table "SALES" and field "AMOUNT"; otherwise the whole name is sought among the
// repository's field models.
void TMetaField::SetModelName(const std::string& name) {
  if (name.empty()) return SetModel(nullptr);
  if (IsModel()) RaiseError(Msg::BadMethodCall, "TMetaField.SetModelName");
  TRepository* repository = Repository();
  TMetaField* model = nullptr;
  TMetaDataset* dataset = Dataset();
  const std::size_t dot = name.find('.');
  if (dot != std::string::npos && dynamic_cast<TMetaView*>(dataset) && dataset->Database) {
    try {
      model =
          &dataset->Database->TableByName(name.substr(0, dot)).FieldByName(name.substr(dot + 1));
    } catch (const ECorvalenError&) {
      model = nullptr;
    }
  } else if (repository && repository->Root) {
    model = static_cast<TMetaField*>(repository->Root->Models->Fields->FindChild(name));
  }
  if (!model) {
    // While the repository is loading, an unknown name only leaves a warning and the field goes on
    // without a model. At other times the call raises before the current model is touched.
    if (!repository || !(repository->Flags & RepLoading)) RaiseError(Msg::UnknownName, name);
    repository->MuteWarning(Msg::UnknownName, name);
  }
  SetModel(model);
}

// Padding to five digits makes text order equal column order: 2 gives "00002" and 10 gives
// "00010", whereas a plain "10" would sort before "2". Fields outside a dataset sort by name.
std::string TMetaField::Key() const {
  if (!Dataset()) return Name;
  char key[16];
  std::snprintf(key, sizeof key, "%05d", static_cast<int>(DataFieldNo));
  return key;
}

TVirtualObject* TMetaField::ModelRoot() const {
  if (IsModel()) return nullptr;
  const TRepository* repository = Repository();
  return repository && repository->Root ? repository->Root->Models->Fields : nullptr;
}

// The direct parent is the group node that holds the fields, so the dataset is two levels up. For
// a field model that place is taken by the models node and the result is null.
TMetaDataset* TMetaField::Dataset() const {
  return Parent ? dynamic_cast<TMetaDataset*>(Parent->Parent) : nullptr;
}

// Relies on the order of TDataType: what comes after dtBoolean cannot be an analysis key.
bool TMetaField::Standard() const { return DataType <= dtBoolean; }

TAlignment TMetaField::DefaultAlignment(TDataType type) {
  return type == dtInteger || type == dtFloat ? taRightJustify : taLeftJustify;
}

bool TMetaField::DefaultAnalyzable(TDataType type) {
  return type == dtString || type == dtInteger || type == dtDateTime || type == dtBoolean;
}

bool TMetaField::DefaultTotalizable(TDataType type) { return type == dtInteger || type == dtFloat; }

std::string TMetaField::DefaultFormat(TDataType type) const {
  const TRepository* repository = Repository();
  const TFormatSettings& formats = repository ? repository->Formats : InternalFormat();
  return formats.DefaultFormats[type & 7];
}

// Out-of-range types become dtUnknown. DataType must change before the other setters run, because
// SetFormat and SetAnalyzable check their new value against it.
void TMetaField::SetDataType(TDataType type) {
  if (type > dtUnknown) type = dtUnknown;
  if (type == DataType) return;
  DataType = type;
  SetAlignment(DefaultAlignment(type));
  SetFormat(DefaultFormat(type));
  SetAnalyzable(DefaultAnalyzable(type));
  SetTotalizable(DefaultTotalizable(type));
  SetModified();
}

// A date column accepts any format. An integer column refuses a period name only if its own name
// implies a different periodicity, and a float column refuses none, since Periodicity gives prNone
// for it. The remaining types refuse all period names. The check comes before the assignment, so a
// raise keeps the old format.
void TMetaField::SetFormat(const std::string& format) {
  if (format == Format) return;
  const TPeriodicity named = FindPeriodicity(format);
  if (DataType == dtInteger || DataType == dtFloat) {
    const TPeriodicity own = Periodicity();
    if (named != prNone && own != prNone && named != own)
      RaiseError(Msg::IncompatibleFormatPeriodicity, Name);
  } else if (DataType != dtDateTime && named != prNone) {
    RaiseError(Msg::IncompatibleFormatPeriodicity, Name);
  }
  Format = format;
  SetModified();
}

// Values arrive here as casts of script indexes and connector numbers, so anything above taCenter,
// such as 5, falls back to left.
void TMetaField::SetAlignment(TAlignment alignment) {
  if (alignment > taCenter) alignment = taLeftJustify;
  if (alignment == Alignment) return;
  Alignment = alignment;
  SetModified();
}

void TMetaField::SetAnalyzable(bool analyzable) {
  if (analyzable == Analyzable) return;
  if (analyzable && !Standard()) RaiseError(Msg::ColumnCantBeAnalysisKey, Name);
  Analyzable = analyzable;
  SetModified();
}

void TMetaField::SetTotalizable(bool totalizable) {
  if (totalizable == Totalizable) return;
  Totalizable = totalizable;
  SetModified();
}

void TMetaField::SetExplanatoryField(TMetaField* field) {
  if (field == ExplanatoryField) return;
  ExplanatoryField = field;
  if (field) ExplanatoryFieldName = field->Name;
  SetModified();
}

void TMetaField::SetPopUpView(TMetaView* view) {
  if (view == PopUpView) return;
  PopUpView = view;
  if (view) PopUpViewName = view->Name;
  SetModified();
}

// A date counts as daily. An integer counts as a period only if its name says so: an underscore
// and a period name, or the eight characters "PERIOD__" in any case and then a period name.
// SetFormat takes prNone as no restriction.
TPeriodicity TMetaField::Periodicity() const {
  if (DataType == dtDateTime) return prDay;
  if (DataType != dtInteger) return prNone;
  if (IsPeriodModelName(Name)) return FindPeriodicity(Name.substr(1));
  if (AsciiUpperCase(Name).rfind("PERIOD__", 0) == 0) return FindPeriodicity(Name.substr(8));
  return prNone;
}

// Applies only to a table whose sync cursor has a connector with RichDefs. Properties absent from
// the connector's lines keep their values. Those present go through the setters, so equal values
// do not mark the field as modified and an unsuitable format raises.
void TMetaField::RetrieveDbProps() {
  TMetaDataset* dataset = Dataset();
  auto* table = dynamic_cast<TMetaTable*>(dataset);
  if (!table || !table->Database || !table->Database->SyncDataset) return;
  TDataCursor& cursor = *table->Database->SyncDataset;
  if (!cursor.Connector() || !cursor.Connector()->RichDefs) return;
  TLines lines;
  cursor.GetTableRichFieldDefs(DataFieldNo, lines);
  if (const int i = IndexOfName(lines, "Description"); i >= 0)
    SetDescription(ValueOf(lines, "Description"));
  if (IndexOfName(lines, "Format") >= 0) SetFormat(ValueOf(lines, "Format"));
  if (IndexOfName(lines, "Alignment") >= 0)
    SetAlignment(static_cast<TAlignment>(QyStrToInt(ValueOf(lines, "Alignment"), false)));
}

}  // namespace qy
