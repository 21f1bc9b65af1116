/*
 * Implements the report field: where its value comes from, how it looks, and its ties to a model,
 * a group level and other fields. CreateReportField builds the object, gives it its model or
 * leaves it waiting for one, and then calls DefineSource, which sets up the data, constant,
 * calculated or mirror source. Calculated fields are registered with the host and group key fields
 * stand in the host's slot list, so both entries must be withdrawn before the field goes. The
 * presentation setters clear a model-driven bit when a value departs from the model's. When
 * another field is replaced or deleted, the notify methods mend the pointers to it.
 */
#include "report/model/report_field.h"

#include <algorithm>
#include <cstdlib>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_field_kinds.h"

namespace qy {

// Built at the first call and handed out by reference afterwards, so callers share one list.
const std::vector<std::string>& SourceKindWords() {
  static const std::vector<std::string> words{"Data", "Const", "Calc", "Prog", "Mirror", "None"};
  return words;
}

const std::vector<std::string>& CalcModeWords() {
  static const std::vector<std::string> words{"",
                                              "Formula",
                                              "Date",
                                              "Time",
                                              "Now",
                                              "Average",
                                              "Max",
                                              "Min",
                                              "Sum",
                                              "SumOfPage",
                                              "Count",
                                              "NumberOfPages",
                                              "AutoInc",
                                              "PageNumber",
                                              "Concat",
                                              "Title",
                                              "PrecalcAverage",
                                              "PrecalcMax",
                                              "PrecalcMin",
                                              "PrecalcSum",
                                              "PrecalcCount",
                                              "PrecalcConcat"};
  return words;
}

// Negative default margins of the document are taken as 0. The group level starts at 0 rather than
// the 255 of a plain element, and a data field reads the database field of its own name until
// DefineSource says otherwise.
TReportField::TReportField(const std::string& name, TReportBlock& block, TSourceKind kind)
    : TReportElement(name, block),
      LeftMargin(std::max(0, block.Document().PDefaultFieldLeftMargin())),
      TopMargin(std::max(0, block.Document().PDefaultFieldTopMargin())),
      Description(&block.Document().Host().Languages()),
      block_(block),
      source_(kind) {
  TReportField::ResetModelDrivenProperties();
  GroupLevel = 0;
  if (kind == srData) DbFieldName = name;
}

// The host must outlive the field, since both its calculation register and its key slots are
// updated here. The slot is only emptied, not removed, so the other levels keep their index.
TReportField::~TReportField() {
  Unregister();
  std::vector<TReportField*>& slots = Host().GroupKeyFields();
  for (TReportField*& slot : slots)
    if (slot == this) slot = nullptr;  // no key field left dangling
}

// Gives null for null and for an element that is not a field, so the result of a failed FindField
// can be passed straight in.
TReportField* TReportField::FieldOf(TReportElement* element) const {
  return dynamic_cast<TReportField*>(element);
}

void TReportField::ResetModelDrivenProperties() {
  TReportElement::ResetModelDrivenProperties();
  for (TModelDrivenProperty p :
       {mdCompactable, mdExtendable, mdWantDistinctValues, mdVisible, mdDisplayMode,
        mdHiddenAtDesignTime, mdAlignment, mdVertAlignment, mdFormat, mdFontAngle})
    modelDriven_ |= ModelBit(p);
}

// The model of a field is the first field of the named model block. An empty name, an unknown
// block or a block without fields passes null on to SetModel.
void TReportField::SetModelName(const std::string& name) {
  TReportElement::SetModelName(name);
  TReportField* model = nullptr;
  if (const TReportBlock* block = name.empty() ? nullptr : Host().ModelBlock(name);
      block && block->FieldCount() > 0)
    model = block->Fields(0).AsField();
  SetModel(model);
}

void TReportField::AwaitModelStatement(const std::string& blockModelName) {
  // The qualified call keeps the name without looking up the model, which this class's
  // SetModelName would do at once.
  TReportElement::SetModelName(blockModelName);
  modelAwaited_ = !blockModelName.empty();
}

void TReportField::TakeAwaitedModel(const TScript* statement) {
  // A null statement also ends the wait, so a field without further statements can still get its
  // model.
  if (!modelAwaited_ || (statement && statement->ParamIs({"Description"}))) return;
  // Cleared before the model is applied, so the model is taken once and later statements are not
  // overwritten by it.
  modelAwaited_ = false;
  if (!statement || !statement->ParamIs({"Model"})) SetModelName(ModelName());
}

// Values are copied straight into the members: the setters would compare with the model and could
// clear the very bits that let it through. Properties whose bit is gone keep the field's own
// value.
void TReportField::SetModel(TReportObject* model) {
  TReportElement::SetModel(model);
  const auto* m = dynamic_cast<const TReportField*>(model);
  if (!m || m == this) return;
  if (IsModelDriven(mdCompactable)) Compactable = m->Compactable && displayMode_ == dmStandard;
  if (IsModelDriven(mdExtendable)) extendable_ = m->extendable_;
  if (IsModelDriven(mdWantDistinctValues)) distinct_ = m->distinct_;
  // Only a constant visibility follows the model: a condition of the
  // field's own stays (the model's is not evaluated here either).
  const auto constant = [](const std::string& f) { return f.empty() || f.front() != '('; };
  if (IsModelDriven(mdVisible) && constant(VisibleFormula) && constant(m->VisibleFormula))
    VisibleFormula = m->GetVisible() ? "1" : "0";
  if (IsModelDriven(mdDisplayMode)) {
    displayMode_ = m->displayMode_;
    displayerName_ = m->displayerName_;
    // Compactable and distinct values belong to the standard display only, so another display mode
    // drops what was copied above.
    if (displayMode_ != dmStandard) Compactable = distinct_ = false;
  }
  if (IsModelDriven(mdHiddenAtDesignTime)) hidden_ = m->hidden_;
  if (IsModelDriven(mdVertAlignment)) vertAlignment_ = m->vertAlignment_;
  if (IsModelDriven(mdFontAngle)) fontAngle_ = m->fontAngle_;
  // Alignment and format depend on the kind of value: a date format would mean nothing on a
  // number, so a model of another data type gives neither.
  if (m->GetDataType() == GetDataType()) {
    if (IsModelDriven(mdAlignment)) alignment_ = m->alignment_;
    if (IsModelDriven(mdFormat)) format_ = m->format_;
  }
}

// ----- Source -----------------------------------------------------------------

bool TReportField::IsLiveCalcField() const {
  // These modes are registered with the host by DefineSource, together with the precalculated
  // ones. Modes such as cmDate, cmPageNumber or cmFormula need no registration.
  if (source_ != srCalc) return false;
  switch (calc_) {
    case cmAverage:
    case cmMax:
    case cmMin:
    case cmSum:
    case cmSumOfPage:
    case cmCount:
    case cmAutoInc:
    case cmConcat: return true;
    default: return false;
  }
}

bool TReportField::IsPrecalcField() const {
  // Relies on the enum keeping all precalculated modes in one unbroken run from cmPrecalcAverage
  // to cmPrecalcConcat; a mode added between them counts as precalculated.
  return source_ == srCalc && calc_ >= cmPrecalcAverage && calc_ <= cmPrecalcConcat;
}

void TReportField::Unregister() {
  // The flag makes repeated calls do nothing, which matters because DefineSource, SetSourceKind
  // and the destructor may each call this for the same field.
  if (!registered_) return;
  registered_ = false;
  Host().RegisterCalcField(*this, false);
}

void TReportField::SetSourceKind(TSourceKind kind) {
  // The cached primary field belongs to the old source and must not survive a change of kind.
  if (kind != source_) PrimaryField = nullptr;
  source_ = kind;
  if (kind == srCalc) {
    // -1 means that no reset level applies; a calculated field starts from 0.
    if (ResetLevel == -1) ResetLevel = 0;
  } else {
    Unregister();
    calc_ = cmNone;
  }
}

void TReportField::DefineSource(TSourceKind kind, TCalcMode mode, const std::string& sourceText,
                                const std::string& levelText) {
  ResetLevel = -1;
  Unregister();
  SetSourceKind(kind);
  // Set after SetSourceKind, which resets calc_ to cmNone for a kind other than srCalc. A mode
  // other than cmNone then forces the kind to srCalc, whatever kind was passed.
  calc_ = mode;
  if (mode != cmNone) SetSourceKind(srCalc);
  const auto level = [&] {
    // No text or unreadable text gives level 1, and the sign is dropped: "-2" gives 2.
    return levelText.empty() ? 1 : std::abs(TryQyStrToInt(levelText).value_or(1));
  };
  switch (source_) {
    case srData:
      // A data field needs a host with data; otherwise the definition stops before the field name
      // is stored.
      if (!Host().HasData()) RaiseError(Msg::DataFieldWithoutData, Name());
      DbFieldName = sourceText;
      break;
    case srConst:
      // An empty text leaves the present value as it is.
      if (!sourceText.empty()) {
        SetAsString(sourceText);
        if (GetIsLinguistic())
          SetTranslation(block_.Document().Host().Settings().DefaultLanguage, sourceText);
      }
      break;
    case srCalc:
      // The total is known only if the host is asked to work it out, so the need is announced when
      // the field is defined.
      if (calc_ == cmNumberOfPages) Host().RequireNumberOfPages();
      if (!IsLiveCalcField() && !IsPrecalcField()) break;
      // Registered before the base field is looked up. If an error follows, registered_ is already
      // set and the destructor or the next DefineSource takes the entry back.
      Host().RegisterCalcField(*this, true);
      registered_ = true;
      // A count needs no base field, only the level at which it starts again.
      if (calc_ == cmCount || calc_ == cmPrecalcCount) {
        ResetLevel = level();
      } else if (calc_ != cmAutoInc) {
        TReportBlock* detail = Host().MainDetailBlock();
        // The base field is looked for in the main detail block only; without that block there is
        // none.
        BaseField = detail ? FieldOf(detail->FindField(sourceText)) : nullptr;
        if (!BaseField) {
          const TDeviceIoMode io = Device()->GetIoMode();
          if (io != dvImport && io != dvPaste) RaiseError(Msg::MissingBaseField, Name());
          // While importing or pasting, a missing base turns the field into a constant instead of
          // raising an error. The nested call also withdraws the registration made above, and
          // nothing is left to do after it.
          DefineSource(srConst, cmNone, "", "");
          return;
        }
        // Precalculated results need a base field that reads data directly, so a constant or
        // another calculation is refused.
        if (IsPrecalcField() && BaseField->SourceKind() != srData)
          RaiseError(Msg::PrecalcBaseNotData, Name());
        // A page sum keeps the 0 that SetSourceKind put in place of -1, as does cmAutoInc, which
        // skips this branch; the level text is ignored for both.
        if (calc_ != cmSumOfPage) ResetLevel = level();
      }
      break;
    case srMirror:
      // For a mirror the two texts are block and field name, joined for FindPrimaryField to split
      // again.
      DbFieldName = sourceText + "." + levelText;
      // In the other device modes the lookup waits until FindPrimaryField is called, so a name
      // that cannot be resolved raises no error here.
      if (Device()->GetIoMode() == dvNone) FindPrimaryField();
      break;
    default: break;
  }
}

TReportField* TReportField::FindPrimaryField() {
  // The first successful lookup is kept; SetSourceKind and the notify methods clear it.
  if (PrimaryField) return PrimaryField;
  const std::size_t dot = DbFieldName.find('.');
  TReportBlock* block =
      dot == std::string::npos ? nullptr : Host().BlockList().FindBlock(DbFieldName.substr(0, dot));
  // Only the first dot divides the name: "A.B.C" means field "B.C" in block "A". A name without a
  // dot finds no block and ends in the error below.
  TReportField* primary = block ? FieldOf(block->FindField(DbFieldName.substr(dot + 1))) : nullptr;
  // A mirror must show a field of another block, so a primary in its own block is refused like a
  // missing one.
  if (!primary || block == &block_) RaiseError(Msg::BadMirrorField, DbFieldName);
  PrimaryField = primary;
  // Description and format are borrowed only where the mirror has none, so its own settings win.
  if (Description.IsNull()) Description.Assign(primary->Description);
  if (format_.empty()) format_ = primary->format_;
  return primary;
}

// ----- Position ---------------------------------------------------------------

// ----- Presentation -----------------------------------------------------------

namespace {

// A null model gives null, which lets the setters below test for a model and for its type in one
// step.
const TReportField* FieldModel(const TReportObject* model) {
  return dynamic_cast<const TReportField*>(model);
}

}  // namespace

// The setters that follow share this pattern: store the value, then clear the model-driven bit if
// it differs from the model's. Without that, the next SetModel would overwrite the field's own
// choice. Setting the model's value again does not restore the bit.
void TReportField::SetAlignment(TFieldAlignment a) {
  alignment_ = a;
  if (const auto* m = FieldModel(Model()); m && m->alignment_ != a)
    ExcludeModelDrivenProperty(mdAlignment);
}

void TReportField::SetVertAlignment(TVertAlignment a) {
  vertAlignment_ = a;
  if (const auto* m = FieldModel(Model()); m && m->vertAlignment_ != a)
    ExcludeModelDrivenProperty(mdVertAlignment);
}

void TReportField::SetFormat(const std::string& text) {
  format_ = text;
  if (const auto* m = FieldModel(Model()); m && m->format_ != text)
    ExcludeModelDrivenProperty(mdFormat);
}

void TReportField::SetFontAngle(std::int32_t degrees) {
  // The limited value is the one compared with the model: 120 becomes 90 and matches a model at
  // 90.
  fontAngle_ = std::clamp(degrees, -90, 90);
  if (const auto* m = FieldModel(Model()); m && m->fontAngle_ != fontAngle_)
    ExcludeModelDrivenProperty(mdFontAngle);
}

void TReportField::SetCompactable(bool flag) {
  // Refused before anything changes. Clearing the flag is allowed in every display mode.
  if (flag && displayMode_ != dmStandard) RaiseError(Msg::BadPropertyAssignment, "Compactable");
  Compactable = flag;
  if (const auto* m = FieldModel(Model()); m && m->Compactable != flag)
    ExcludeModelDrivenProperty(mdCompactable);
}

void TReportField::SetExtendable(bool b) {
  extendable_ = b;
  if (const auto* m = FieldModel(Model()); m && m->extendable_ != b)
    ExcludeModelDrivenProperty(mdExtendable);
}

void TReportField::SetWantDistinctValues(bool b) {
  distinct_ = b;
  if (const auto* m = FieldModel(Model()); m && m->distinct_ != b)
    ExcludeModelDrivenProperty(mdWantDistinctValues);
}

void TReportField::SetHiddenAtDesignTime(bool b) {
  hidden_ = b;
  // A field hidden at design time is also invisible in print. Taking the flag away leaves the
  // formula at "0"; SetVisible(true) resets both.
  if (b) VisibleFormula = "0";
  if (const auto* m = FieldModel(Model()); m && m->hidden_ != b)
    ExcludeModelDrivenProperty(mdHiddenAtDesignTime);
}

void TReportField::SetDisplayMode(TFieldDisplayMode mode) {
  displayMode_ = mode;
  if (mode == dmStandard) displayerName_ = "Standard";
  if (mode == dmBarcode) displayerName_ = "Barcode";
  // Keeps the rule that SetCompactable enforces from the other side: only the standard display may
  // be compactable.
  if (mode != dmStandard) Compactable = distinct_ = false;
  if (const auto* m = FieldModel(Model()); m && m->displayMode_ != mode)
    ExcludeModelDrivenProperty(mdDisplayMode);
}

void TReportField::SetDisplayerName(const std::string& name) {
  if (name.empty() || nocase::Equal(name, "Standard")) return SetDisplayMode(dmStandard);
  if (nocase::Equal(name, "Barcode")) return SetDisplayMode(dmBarcode);
  // The name is stored afterwards because SetDisplayMode does not touch it for dmCustom. An empty
  // name means the standard display, and the two built-in names match in any case.
  SetDisplayMode(dmCustom);
  displayerName_ = name;
}

TFieldStyles TReportField::GetStyle() const {
  TFieldStyles s = 0;
  if (Compactable) s |= 1u << fsCompactable;
  if (extendable_) s |= 1u << fsExtendable;
  if (distinct_) s |= 1u << fsDistinct;
  // Reflects the visibility at this moment: a condition is evaluated by the host for this bit.
  if (!GetVisible()) s |= 1u << fsInvisible;
  if (displayMode_ == dmBarcode) s |= 1u << fsBarcode;
  if (hidden_) s |= 1u << fsHiddenAtDesignTime;
  return s;
}

void TReportField::SetStyle(TFieldStyles s) {
  const auto has = [s](TFieldStyle f) { return (s >> f) & 1u; };
  // The display mode comes first, since it clears the compactable and distinct flags and
  // SetCompactable checks against it. Barcode and compactable together therefore raise an error.
  SetDisplayMode(has(fsBarcode) ? dmBarcode : dmStandard);
  SetCompactable(has(fsCompactable));
  SetExtendable(has(fsExtendable));
  SetWantDistinctValues(has(fsDistinct));
  // A formula already present is kept. The hidden flag has to come after this step, because
  // SetVisible(true) would clear it.
  if (VisibleFormula.empty()) SetVisible(!has(fsInvisible));
  SetHiddenAtDesignTime(has(fsHiddenAtDesignTime));
}

void TReportField::SetInteractive(bool b) {
  interactive_ = b;
  if (b) {
    InteractiveFormula = "1";
  } else {
    // Switching off also removes target, filter and subtitle, so no old link returns when the
    // field is made interactive again.
    HyperlinkKind = lkInternet;
    InteractiveFormula.clear(), Hyperlink.clear(), HyperlinkFilter.clear(),
        HyperlinkSubTitle.clear();
  }
}

void TReportField::SetHyperlink(const std::string& text) {
  // A link makes the field interactive on its own, but an empty text does not switch that off.
  if (!text.empty() && !interactive_) SetInteractive(true);
  Hyperlink = text;
}

// ----- Element ----------------------------------------------------------------

std::string TReportField::GetDescription() const {
  const std::string d = Description.GetValue();
  return d.empty() ? Name() : d;
}

bool TReportField::GetVisible() const {
  // Asked several times a row; almost every field holds "1".
  if (VisibleFormula.size() == 1 && VisibleFormula.front() == '1') return true;
  if (VisibleFormula.empty()) return true;
  // Only a text that begins with "(" is a condition for the host to evaluate. Other text is read
  // as a boolean, and what cannot be read counts as invisible.
  if (VisibleFormula.front() != '(') return TryQyStrToBool(VisibleFormula).value_or(false);
  return Host().EvaluateBoolean(block_, VisibleFormula);
}

void TReportField::SetVisible(bool flag) {
  VisibleFormula = flag ? "1" : "0";
  // A visible field cannot stay hidden at design time.
  if (flag) hidden_ = false;
  if (const auto* m = FieldModel(Model()); m && m->GetVisible() != flag)
    ExcludeModelDrivenProperty(mdVisible);
}

void TReportField::SetGroupLevel(std::uint8_t level) {
  std::vector<TReportField*>& slots = Host().GroupKeyFields();
  if (level > 0) {
    if (slots.size() <= level) slots.resize(level + 1u, nullptr);
    // Checked before the old slot is emptied, so a refused move leaves the field at its former
    // level.
    if (slots[level]) RaiseError(Msg::DuplicateGroupLevel, Name());
  }
  // The old slot is emptied first, so that a move from one level to another
  // leaves the field in one slot only.
  if (GroupLevel != 255 && GroupLevel > 0 && GroupLevel < slots.size() &&
      slots[GroupLevel] == this) {
    // Empty slots at the end are trimmed, so the list ends at the highest level in use; slot 0
    // stays because level 0 means no group.
    slots[GroupLevel] = nullptr;
    while (slots.size() > 1 && !slots.back()) slots.pop_back();
  }
  if (level > 0) {
    // The trimming may have undone the first resize. Moving the only key field from level 1 to 3
    // grows the list to 4, trims it to 1 and grows it to 4 again here.
    if (slots.size() <= level) slots.resize(level + 1u, nullptr);
    slots[level] = this;
  }
  GroupLevel = level;
}

void TReportField::SetName(const std::string& name) {
  // Names are unique within the block; giving a field its own name again is allowed.
  if (TReportElement* other = block_.FindField(name); other && other != this)
    RaiseError(Msg::DuplicateFieldName, name);
  SetNameValue(name);
}

void TReportField::Delete() {
  // A group key has to give up its level first, as the host's grouping still refers to it.
  if (GroupLevel != 255 && GroupLevel > 0) RaiseError(Msg::GroupKeyFieldNotDeletable, Name());
  for (int i = 0; i < block_.FieldCount(); ++i)
    if (TReportField* f = FieldOf(&block_.Fields(i)); f && f != this) f->NotifyFieldDelete(this);
  // Comes last, after the other fields of the block have let go of this one.
  block_.NotifyFieldDelete(this);
}

// Anchors and masters move over to the new field, but a calculation or mirror based on the old one
// does not follow: it becomes a constant.
void TReportField::NotifyFieldChange(TReportField* oldField, TReportField* newField) {
  if (PosMode == pmAnchored && AnchorBase == oldField) AnchorBase = newField;
  if (PosMode == pmSlave) {
    if (Master1 == oldField) Master1 = newField;
    if (Master2 == oldField) Master2 = newField;
  }
  for (auto& f : AnchoredFields)
    if (f == oldField) f = newField;
  if (source_ == srCalc && BaseField == oldField) {
    // Cleared before DefineSource, which does not reset BaseField when it turns the field into a
    // constant.
    BaseField = nullptr;
    DefineSource(srConst, cmNone, "", "");
  }
  if (source_ == srMirror && PrimaryField == oldField) {
    PrimaryField = nullptr;
    DefineSource(srConst, cmNone, "", "");  // the mirror goes: the device deletes it
  }
}

void TReportField::NotifyFieldDelete(TReportField* oldField) {
  if ((PosMode == pmAnchored && AnchorBase == oldField) ||
      (PosMode == pmSlave && (Master1 == oldField || Master2 == oldField))) {
    // Losing one of two masters is enough to free the field, and the other is dropped with it,
    // since a slave position is defined by both.
    PosMode = pmFree;
    AnchorBase = Master1 = Master2 = nullptr;
  }
  for (auto& f : AnchoredFields)
    if (f == oldField) f = nullptr;
  if ((source_ == srCalc && BaseField == oldField) ||
      (source_ == srMirror && PrimaryField == oldField)) {
    BaseField = PrimaryField = nullptr;
    DefineSource(srConst, cmNone, "", "");
  }
}

std::unique_ptr<TReportField> CreateReportField(TReportBlock& block, const TFieldDeclaration& d) {
  std::unique_ptr<TReportField> field;
  switch (d.dataType) {
    case dtString: field = std::make_unique<TReportStringField>(d.name, block, d.source); break;
    case dtInteger:
    case dtFloat: {
      auto number = std::make_unique<TReportNumField>(d.name, block, d.source);
      // Integers and floats share one class; the distinction is made before the model is applied,
      // which compares data types.
      number->DeclareInteger(d.dataType == dtInteger);
      field = std::move(number);
      break;
    }
    case dtDateTime: field = std::make_unique<TReportDateTimeField>(d.name, block, d.source); break;
    case dtBoolean: field = std::make_unique<TReportBooleanField>(d.name, block, d.source); break;
    case dtMemo: field = std::make_unique<TReportMemoField>(d.name, block, d.source); break;
    case dtImage: field = std::make_unique<TReportImageField>(d.name, block, d.source); break;
    default: field = std::make_unique<TReportPassiveField>(d.name, block, d.source); break;
  }
  // Made whole first: the look a model gives depends on the data type.
  // A field read from a script takes it at its first statement other than
  // its description, unless that statement names a model of its own: a
  // field saved without model keeps the look its statements give it.
  if (d.fromScript) field->AwaitModelStatement(block.ModelName());
  else field->SetModelName(block.ModelName());
  // If this raises an error, the unique_ptr destroys the field, and its destructor withdraws any
  // registration already made.
  field->DefineSource(d.source, d.calcMode, d.sourceText, d.secondText);
  return field;
}

}  // namespace qy
