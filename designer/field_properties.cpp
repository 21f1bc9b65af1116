/*
 * Carries edits from the property pages into the selected report fields. A setter takes the
 * command token, changes the model, repaints and commits under a caption that names the undo
 * state. Immediate edits run through ForEachField or hold their own TCommandGuard, while typed
 * values go through Typed, which changes the model at once and leaves the recording to a delay. A
 * choice that is still incomplete sets a pending operation on the cycle and returns without a
 * commit. Some edits reach the whole selection and others just the field that Shown() returns, so
 * check which one a setter uses before changing it.
 */
#include "designer/field_properties.h"

#include <algorithm>

#include "dataengine/engine/data_engine.h"
#include "designer/document_properties.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/repository.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"
#include "platform/nocase.h"
#include "report/model/block_list.h"
#include "report/model/document.h"
#include "report/model/report_block.h"
#include "report/model/report_field_kinds.h"
#include "report/run/quillory.h"

namespace qy::design {

namespace {

// The field is checked again for its height after its font grew, and its
// block for the field.
void CheckHeights(TReportField& field) {
  field.CheckMinimumHeight();
  field.Block().CheckMinimumHeight();
}

// A formula counts as a constant unless it opens with a parenthesis: "0" and the empty text are
// constants, "(A > 1)" is a condition.
bool IsConstantFormula(const std::string& formula) {
  return formula.empty() || formula.front() != '(';
}

}  // namespace

// Derives the page's choice from the model. An interactive field with a real condition shows as
// inOnCondition; a constant is read as a Boolean, and text that cannot be read as one counts as
// no. A field that is not interactive shows as inOnProtocol when it holds text and as inNo
// otherwise.
TInteractivity ShownInteractivity(const TReportField& field) {
  if (field.IsInteractive()) {
    if (!IsConstantFormula(field.InteractiveFormula)) return inOnCondition;
    return TryQyStrToBool(field.InteractiveFormula).value_or(false) ? inYes : inNo;
  }
  return field.GetDataType() == dtString ? inOnProtocol : inNo;
}

void TFieldProperties::Done(std::uint16_t caption) {
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  cycle_.CommitChange(LangStr(caption));
}

// Runs one change over the selected fields as a single command with a single undo state. Nothing
// happens when no field is shown or the token is taken, and the caller is not told. If the change
// raises halfway, the guard returns the token and no commit is made, but fields already visited
// keep their new value.
void TFieldProperties::ForEachField(std::uint16_t caption,
                                    const std::function<void(TReportField&)>& change) {
  if (!Shown()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Selected elements that are not fields give null here and are skipped.
  for (TReportElement* e : selection_.Elements())
    if (TReportField* f = e->AsField()) change(*f);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(caption));
}

// Applies a typed value now and postpones its undo state. The change returns false to refuse the
// input, which gives the token back with no repaint and no deferral. Through DeferCommit, typing
// "1" and then "12" before the delay ends leaves one waiting commit, so the two steps share one
// undo state.
void TFieldProperties::Typed(int delayMs, std::uint16_t caption,
                             const std::function<bool()>& change) {
  if (!Shown()) return;
  // The token is taken by hand because a successful change does not end the command here:
  // DeferCommit gives the token back, and a Defer hook has to do the same, or later commands are
  // refused.
  if (!cycle_.BeginCommand()) return;
  bool changed = false;
  try {
    changed = change();
  } catch (...) {
    cycle_.EndCommand();
    throw;
  }
  if (!changed) {
    cycle_.EndCommand();
    return;
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  // The model already holds the value: the timer only records the state.
  if (Hooks.Defer) Hooks.Defer(delayMs, LangStr(caption));
  else cycle_.DeferCommit([] {}, LangStr(caption));
}

// ----- Font group ---------------------------------------------------------------

void TFieldProperties::SetFontName(const std::string& name) {
  Typed(kQuickDelayMs, Msg::FontNameCaption, [&] {
    // An empty name is refused, so clearing the box while typing leaves the fonts as they are.
    if (name.empty()) return false;
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        f->Font.Name = name;
        // Name, size and color are all excluded under mdFontFace; the style bits have their own
        // property, mdFontStyle.
        f->ExcludeModelDrivenProperty(mdFontFace);
        CheckHeights(*f);
      }
    }
    return true;
  });
}

void TFieldProperties::SetFontSizeText(const std::string& text) {
  Typed(kQuickDelayMs, Msg::FontSizeCaption, [&] {
    const std::optional<std::int32_t> size = TypedFontSize(text);
    // Text that yields no size changes nothing and starts no delay.
    if (!size) return false;
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        f->Font.Size = *size;
        f->ExcludeModelDrivenProperty(mdFontFace);
        CheckHeights(*f);
      }
    }
    return true;
  });
}

// The sign of the step picks the caption as well as the direction. Heights are checked only when
// the font grows, since a smaller font needs no more room than before.
void TFieldProperties::StepFontSize(int step) {
  ForEachField(step > 0 ? Msg::FontBiggerHint : Msg::FontSmallerHint, [step](TReportField& f) {
    f.Font.Size = SteppedFontSize(f.Font.Size, step);
    f.ExcludeModelDrivenProperty(mdFontFace);
    if (step > 0) CheckHeights(f);
  });
}

// Sets or clears one style bit and leaves the others alone: with bold and italic set, switching
// italic off keeps bold. Of the styles, only bold being switched on leads to a height check.
void TFieldProperties::SetFontStyle(page::TFontStyle style, bool on) {
  std::uint16_t caption = Msg::FontBoldHint;
  if (style == page::fsItalic) caption = Msg::FontItalicHint;
  if (style == page::fsUnderline) caption = Msg::FontUnderlineHint;
  if (style == page::fsStrikeOut) caption = Msg::FontStrikeOutHint;
  ForEachField(caption, [style, on](TReportField& f) {
    if (on) f.Font.Style |= style;
    else f.Font.Style &= page::TFontStyles(~style);
    f.ExcludeModelDrivenProperty(mdFontStyle);
    if (on && style == page::fsBold) CheckHeights(f);
  });
}

void TFieldProperties::SetFontColor(TColor color) {
  ForEachField(Msg::FontColorCaption, [color](TReportField& f) {
    f.Font.Color = color;
    f.ExcludeModelDrivenProperty(mdFontFace);
  });
}

// ----- Content page -------------------------------------------------------------

void TFieldProperties::DisplayAsBarcode() {
  // The comparison relies on the order of TDataType: dtBoolean and the types after it cannot be
  // shown as a barcode. A new type has to be placed in the enumeration with this in mind.
  if (!Shown() || Shown()->GetDataType() >= dtBoolean) return;
  ForEachField(Msg::BarcodeDisplayCaption, [](TReportField& f) {
    // The mode does not change alone. Compacting, extending, distinct values, rotation and inner
    // margins are reset with it, and the field's former format gives way to the default barcode
    // format.
    f.SetCompactable(false);
    f.SetDisplayMode(dmBarcode);
    f.SetExtendable(false);
    f.SetWantDistinctValues(false);
    f.SetFontAngle(0);
    f.SetFormat(kDefaultBarcodeFormat);
    f.LeftMargin = f.TopMargin = 0;
  });
  // ForEachField has returned the token by now, so the pages refill outside the command. The
  // refill also happens when the command was refused, which brings the pages back to the model's
  // values.
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetBarcodeFormat(const TBarcodeFormat& format) {
  // Encoded once, so the selected fields get the same text. The lambda may hold it by reference
  // because ForEachField runs it before returning.
  const std::string text = EncodeBarcodeFormat(format);
  ForEachField(Msg::BarcodeStandardCaption, [&text](TReportField& f) { f.SetFormat(text); });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetFormatText(const std::string& text) {
  Typed(kTypedDelayMs, Msg::DisplayFormatCaption, [&] {
    for (TReportElement* e : selection_.Elements())
      if (TReportField* f = e->AsField()) f->SetFormat(text);
    return true;
  });
}

// Side 0 is the left margin and any other value the top one. Unlike the format text, the margin
// goes to the shown field alone.
void TFieldProperties::SetInnerMargin(int side, std::int32_t pixels) {
  Typed(kTypedDelayMs, side == 0 ? Msg::FieldLeftMarginCaption : Msg::FieldTopMarginCaption, [&] {
    // Typed has already returned if no field is shown, so the pointer can be followed here. A
    // negative margin becomes 0: -3 pixels is stored as 0.
    TReportField& f = *Shown();
    (side == 0 ? f.LeftMargin : f.TopMargin) = std::max(0, pixels);
    return true;
  });
}

// Lists the formats offered for a data type: the repository's first, in its own order, then the
// document's formats of exactly that type. A document format called Price is listed as ":Price",
// and is left out if that same text is already there. Without a repository the list holds just the
// document's formats.
std::vector<std::string> FormatChoices(const TRepository* repository, const TDocument& document,
                                       TDataType type) {
  std::vector<std::string> choices;
  if (repository) choices = repository->DisplayModelFormats(type);
  for (const TFormatEntry& format : document.Formats()) {
    if (format.type != type) continue;
    const std::string named = ":" + format.name;
    if (std::find(choices.begin(), choices.end(), named) == choices.end()) choices.push_back(named);
  }
  return choices;
}

namespace {

// The captions of the content page's display options.
constexpr std::uint16_t kStandardDisplayCaption = 15623, kCustomDisplayCaption = 15625,
                        kDisplayerCaption = 15626, kFontAngleCaption = 15635,
                        kDistinctValuesCaption = 15636, kImageDisplayModeCaption = 15658;

}  // namespace

void TFieldProperties::SetDisplayMode(TFieldDisplayMode mode) {
  // Barcode needs the further resets and the type test of DisplayAsBarcode, so it must not reach
  // the plain mode change below.
  if (mode == dmBarcode) return DisplayAsBarcode();
  ForEachField(mode == dmCustom ? kCustomDisplayCaption : kStandardDisplayCaption,
               [mode](TReportField& f) { f.SetDisplayMode(mode); });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetDisplayer(const std::string& name) {
  ForEachField(kDisplayerCaption, [&name](TReportField& f) { f.SetDisplayerName(name); });
}

void TFieldProperties::SetFontAngle(std::int32_t degrees) {
  ForEachField(kFontAngleCaption, [degrees](TReportField& f) { f.SetFontAngle(degrees); });
}

void TFieldProperties::SetWantDistinctValues(bool on) {
  ForEachField(kDistinctValuesCaption, [on](TReportField& f) {
    // Fields in another display mode are passed over without an error, and the command still
    // commits.
    if (f.DisplayMode() == dmStandard) f.SetWantDistinctValues(on);
  });
}

// The hint is the text number of the caption that names the undo state, so it should match the
// alignment given.
void TFieldProperties::SetAlignment(TFieldAlignment alignment, std::uint16_t hint) {
  ForEachField(hint, [alignment](TReportField& f) { f.SetAlignment(alignment); });
}

void TFieldProperties::SetVertAlignment(TVertAlignment alignment, std::uint16_t hint) {
  ForEachField(hint, [alignment](TReportField& f) { f.SetVertAlignment(alignment); });
}

void TFieldProperties::SetImageDisplayMode(TImageDisplayMode mode) {
  ForEachField(kImageDisplayModeCaption, [mode](TReportField& f) {
    // The setting exists on image fields only, so other fields of a mixed selection stay as they
    // are.
    if (auto* image = dynamic_cast<TReportImageField*>(&f)) image->ImageDisplayMode = mode;
  });
}

// ----- General page -------------------------------------------------------------

void TFieldProperties::RenameField(const std::string& name) {
  TReportField* field = Shown();
  // Leaving the box with the same name is no edit and must not produce an undo state.
  if (!field || field->Name() == name) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Has to come before SetName: the check returns nothing, so a refusal can only arrive as an
  // exception, which leaves the old name in place while the guard returns the token.
  CheckNoChars(name, kForbiddenNameChars);
  field->SetName(name);
  // Refilled while the token is still held, so a setter that the refill sets off finds the token
  // taken and changes nothing.
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(Msg::FieldNameCaption));
}

void TFieldProperties::ApplyCalc(const TCalcChoice& choice) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // No setting means the choice is still incomplete. The field's source is then left alone and the
  // edit stays pending until a later commit clears it or the user abandons it.
  const std::optional<TCalcSetting> setting = CalcApplication(choice);
  if (!setting) {
    cycle_.SetPendingOperation(Msg::PendingCalcMode);
    return;
  }
  field->DefineSource(srCalc, setting->Mode, setting->Base, setting->Level);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::CalcModeCaption));
}

// Empties the formula as a step inside a larger edit: there is no commit, so neither an undo state
// nor the modified mark comes from here. The guard just keeps it from running within another
// command.
void TFieldProperties::ClearCalcFormula() {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (command.Taken()) field->Formula.clear();
}

// Lets the caller edit a copy of the formula, then either applies it as a calculation or, when it
// comes back empty, turns the field into a constant with a pending calculation. A cancelled edit
// leaves the field untouched.
void TFieldProperties::EditCalcFormula(
    const std::function<bool(std::string& formula, int type)>& edit) {
  TReportField* field = Shown();
  if (!field || !edit) return;
  std::string formula = field->Formula;
  const TDataType type = field->GetDataType();
  {
    // This guard has to end with its block. ApplyCalc takes the token itself, and if it were still
    // held there the call would return without applying anything.
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    // Memo and image fields ask for type 0; the other types pass their own number.
    if (!edit(formula, type == dtMemo || type == dtImage ? 0 : int(type))) return;
  }
  if (formula.empty()) {
    TCommandGuard command(cycle_);
    if (!command.Taken()) return;
    field->Formula.clear();
    field->SetSourceKind(srConst);
    // An emptied formula is an unfinished edit, not a finished one, so it is left pending and no
    // undo state is recorded.
    cycle_.SetPendingOperation(Msg::PendingCalcMode);
    if (Hooks.RefreshPages) Hooks.RefreshPages();
    return;
  }
  // Stored ahead of ApplyCalc, whose commit records the undo state and so finds the new formula in
  // the model.
  field->Formula = formula;
  TCalcChoice choice;
  choice.Category = ccFormula;
  choice.Mode = cmFormula;
  // Known to hold, because the empty formula returned above.
  choice.FormulaHasText = true;
  ApplyCalc(choice);
}

void TFieldProperties::EditAutoIncReset(
    const std::function<bool(std::string& formula, int type)>& edit, const std::string& caption) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  std::string formula = field->Formula;
  // The edit works on a copy, so a cancel keeps the old formula. The commit follows whichever way
  // the edit ends.
  if (edit && edit(formula, 4)) field->Formula = formula;
  command.Commit(caption);
}

// ----- Source -------------------------------------------------------------------

void TFieldProperties::SetConstSource() {
  ForEachField(Msg::ConstSourceCaption, [this](TReportField& f) {
    // The loop supplies the token, the repaint and the commit, but only the shown field changes
    // its source even when several are selected.
    if (&f == Shown()) f.SetSourceKind(srConst);
  });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetProgSource() {
  ForEachField(Msg::ProgSourceCaption, [this](TReportField& f) {
    if (&f == Shown()) f.SetSourceKind(srProg);
  });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::ChooseDataColumn(const std::optional<std::string>& column) {
  const TReportField* field = Shown();
  if (!field) return;
  // Having no column chosen is a half-made data source: it is marked pending and the field keeps
  // its present source.
  if (!column || column->empty()) {
    TCommandGuard command(cycle_);
    if (command.Taken()) cycle_.SetPendingOperation(Msg::PendingDataSource);
    return;
  }
  // Only a name is known here, so the field's own type is passed to keep the type comparison
  // between equals, and the empty description leaves the field's description alone.
  ChooseDataColumn(TDataColumn{*column, field->GetDataType(), ""});
}

void TFieldProperties::ChooseDataColumn(const TDataColumn& column) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  if (column.Name.empty()) {
    cycle_.SetPendingOperation(Msg::PendingDataSource);
    return;
  }
  // ChangeType destroys the old field and returns its replacement. The pointer must be rebound
  // before it is used again.
  if (!DataTypesCompatible(field->GetDataType(), column.Type))
    field = &ChangeType(*field, column.Type);
  field->DefineSource(srData, cmNone, column.Name, "");
  field->DbFieldName = column.Name;
  // The field takes the column's name only if the two differ by more than case and the block has
  // no such field yet. A field named Field1 bound to column Price becomes Price, or stays Field1
  // if the block already has a Price. The description comes along only with a rename.
  if (!nocase::Equal(field->Name(), column.Name) && !field->Block().FindField(column.Name)) {
    field->SetName(column.Name);
    if (!column.Description.empty()) field->SetDescription(column.Description);
  }
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  // Committed before the pages refill, so the refill sees a finished command and a free token.
  command.Commit(LangStr(Msg::DataColumnCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetDataType(TDataType type) {
  TReportField* field = Shown();
  if (!field || field->GetDataType() == type) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // The returned field is not needed, but the old pointer must not be used after this call.
  ChangeType(*field, type);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(CaptionPart(LangStr(Msg::DataTypeCaption)));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// Swaps the field for a new object of the given type and keeps the selection and the view in step.
// The old reference is dead on return, so callers go on with the returned one. The callers hold
// the token and commit afterwards; this method records nothing itself.
TReportField& TFieldProperties::ChangeType(TReportField& field, TDataType type) {
  const TReportField* old = &field;
  // Converted to the base pointer while the old field still exists; the hook receives it as an
  // identity to compare with.
  const TReportObject* oldObject = old;  // compared only, once freed
  // Fetched first, because the field can no longer be asked for its block after the change.
  TReportBlock& block = field.Block();
  TReportField& made = block.ChangeFieldType(field, type);
  // The list is copied, patched and set again, so the new field takes the old one's place in the
  // selection order.
  std::vector<TReportElement*> list = selection_.Elements();
  std::replace(list.begin(), list.end(),
               static_cast<TReportElement*>(const_cast<TReportField*>(old)),
               static_cast<TReportElement*>(&made));
  selection_.SelectList(list);
  if (Hooks.FieldReplaced) Hooks.FieldReplaced(oldObject, made);
  // Memo and image fields start as a square of 5 cm, converted to the document's unit, and the
  // block is then checked so that it is high enough for them.
  if (type == dtMemo || type == dtImage) {
    const long double side = block.Document().CmToUnit(5);
    made.SetWidth(side);
    made.SetHeight(side);
    block.CheckMinimumHeight();
  }
  return made;
}

void TFieldProperties::ApplyMirror(TReportField* primary) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Without a primary field the mirror is half made, so it stays pending and the source is not
  // touched.
  if (!primary) {
    cycle_.SetPendingOperation(Msg::PendingMirrorSource);
    return;
  }
  if (!DataTypesCompatible(field->GetDataType(), primary->GetDataType()))
    field = &ChangeType(*field, primary->GetDataType());
  // The former primary is dropped before the new source is defined, which identifies the primary
  // by its block name and field name and not by pointer.
  field->PrimaryField = nullptr;
  field->DefineSource(srMirror, cmNone, primary->Block().Name(), primary->Name());
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::PrimaryFieldCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetGroupCriterion(bool on) {
  TReportField* field = Shown();
  // Settled before the token is taken, since the question may refill the pages. If the user keeps
  // the pending edit, the criterion is not changed.
  if (!field || !cycle_.SettlePendingEdit(true, true)) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  try {
    // CriterionLevel raises when the field does not qualify, and it does so before the level is
    // written.
    if (on) field->SetGroupLevel(std::uint8_t(CriterionLevel(*field)));
    else field->SetGroupLevel(0);
  } catch (...) {
    if (Hooks.RefreshPages) Hooks.RefreshPages();  // the box shows the model again
    throw;
  }
  command.Commit(LangStr(Msg::GroupCriterionCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// Finds the group level at which the field may become the break criterion, or raises if there is
// none. In a group header it is the header's own level; elsewhere it is the lowest free one. With
// three levels of which 1 and 2 have a key, a data field outside a header gets 3.
int TFieldProperties::CriterionLevel(const TReportField& field) const {
  if (field.GetDataType() >= dtMemo) RaiseError(Msg::InternalError);
  std::vector<TReportField*>& keys = const_cast<TReportField&>(field).Host().GroupKeyFields();
  // Levels count from 1 and index the key list directly, so slot 0 is not a level: a list of four
  // entries means three levels. The callback, when set, overrides this count.
  const int levels = Levels ? Levels() : int(keys.size()) - 1;
  const auto taken = [&](int level) {
    // A level beyond the end of the list counts as free, just like an empty slot, so the callback
    // may report more levels than the list holds.
    return level < int(keys.size()) && keys[std::size_t(level)];
  };
  // Starts as false when there are no levels, so a report without groups is not mistaken for one
  // whose levels are all taken.
  bool all = levels > 0;
  for (int level = 1; level <= levels; ++level) all = all && taken(level);
  if (all) RaiseError(Msg::InternalError);
  // Values 0 and 255 do not count as a level already held; anything between means the field is a
  // criterion already.
  if (field.GroupLevel > 0 && field.GroupLevel != 255)
    RaiseError(Msg::AlreadyBreakCriterion, field.Name());
  const TReportBlock& block = field.Block();
  if (block.Kind == bkGroupHeader) {
    // A group header accepts a data column or a formula, while outside a header only a data column
    // will do.
    const bool fits = field.SourceKind() == srData ||
                      (field.SourceKind() == srCalc && field.CalcMode() == cmFormula);
    if (!fits) RaiseError(Msg::UnfitBreakCriterion, field.Name());
    const int level = block.GroupLevel;
    if (taken(level)) RaiseError(Msg::LevelCriterionTaken, std::to_string(level));
    return level;
  }
  if (field.SourceKind() != srData) RaiseError(Msg::UnfitBreakCriterion, field.Name());
  for (int level = 1; level <= levels; ++level)
    if (!taken(level)) return level;
  // Reached only when there are no levels at all: the case of every level being taken has raised
  // above, and otherwise the loop finds a free one.
  return 1;
}

void TFieldProperties::SetDecimalPlaces(std::optional<int> places) {
  ForEachField(
      places ? Msg::DecimalsCaption : Msg::DecimalPlacesCaption, [this, places](TReportField& f) {
        auto* number = dynamic_cast<TReportNumField*>(&f);
        // Of the selection, only the shown field is changed, and only if it is numeric.
        if (&f != Shown() || !number) return;
        // Limited to -10 through 10, so 12 is stored as 10 and -15 as -10. The limit also keeps
        // the value within the small integer it is cast to. No value given means no rounding.
        number->DecimalPlaces =
            places ? std::int8_t(std::clamp(*places, -10, 10)) : TReportNumField::kNoRounding;
      });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// ----- Position page ----------------------------------------------------------------

void TFieldProperties::ApplyPosition(const TFieldPosChoice& choice) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  bool complete = true;
  switch (choice.Mode) {
    case pmFree:
    case pmIsolated: field->SetPosMode(choice.Mode); break;
    case pmAnchored:
      // Tested as soon as a base is chosen, even if side and alignment are still missing, so a
      // circular anchor is reported early.
      if (choice.Base && !field->CanAnchorTo(choice.Base)) {
        // Set before the message, so the edit already counts as unfinished while the user reads
        // it.
        cycle_.SetPendingOperation(Msg::PendingFieldPosMode);
        MsgError(Msg::CircularAnchor);
        return;
      }
      complete = choice.Base && choice.Side && choice.Alignment;
      if (complete) field->SetAnchor(choice.Base, *choice.Side, *choice.Alignment, choice.Length);
      break;
    case pmSlave:
      complete = choice.LeftMaster && choice.RightMaster;
      if (complete) {
        field->SetMasters(choice.LeftMaster, choice.RightMaster);
        // Without a level range both ends are set to -1, which replaces any range left from an
        // earlier choice.
        field->FirstLevel = choice.Levels ? choice.SlaveLevels.Bottom : -1;
        field->LastLevel = choice.Levels ? choice.SlaveLevels.Top : -1;
      }
      break;
    case pmNested:
      complete = choice.Nest.has_value();
      if (complete) field->SetNest(*choice.Nest);
      break;
  }
  if (!complete) {
    cycle_.SetPendingOperation(Msg::PendingFieldPosMode);
    return;
  }
  // Bounds and block height are brought up to date before the commit, so the recorded undo state
  // includes them.
  field->SetBounds(true);
  field->Block().CheckMinimumHeight();
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(CaptionPart(LangStr(Msg::FieldPosModeCaption)));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// Gives the selected fields the same width or height. A negative size is raised to 0; the literal
// is a long double because std::max needs both arguments of one type.
void TFieldProperties::TypeSize(bool height, long double units) {
  Typed(kTypedDelayMs, height ? Msg::FieldHeightCaption : Msg::FieldWidthCaption, [&] {
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        if (height) f->SetHeight(std::max(0.0L, units));
        else f->SetWidth(std::max(0.0L, units));
      }
    }
    return true;
  });
}

void TFieldProperties::TypePosition(bool y, long double units) {
  Typed(kTypedDelayMs, y ? Msg::FieldYCaption : Msg::FieldXCaption, [&] {
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        // Fields that cannot move along this axis are passed over, and the others all receive the
        // same coordinate. Unlike a size, a negative position is passed on as typed.
        if (y && f->CanMoveVertically()) f->SetY(units);
        if (!y && f->CanMoveHorizontally()) f->SetX(units);
      }
    }
    return true;
  });
}

void TFieldProperties::SetFieldFlag(TFieldFlag flag, bool on) {
  // Indexed by the flag's value, so the captions must stay in the order of TFieldFlag.
  static constexpr std::uint16_t kCaptions[] = {
      Msg::FieldWantMaxWidthCaption, Msg::FieldCompactableCaption, Msg::FieldExtendableCaption};
  ForEachField(kCaptions[flag], [flag, on](TReportField& f) {
    if (flag == ffWantMaxWidth) f.SetWantMaxWidth(on);
    else if (flag == ffCompactable) f.SetCompactable(on);
    else f.SetExtendable(on);
  });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

// ----- Hyperlink page -----------------------------------------------------------

void TFieldProperties::SetInteractivity(TInteractivity interactivity) {
  TReportField* field = Shown();
  // A condition needs a formula, which EditInteractiveCondition asks for, so this choice is not
  // handled here.
  if (!field || interactivity == inOnCondition) return;
  // Linking by the field's own text makes sense for text fields alone; other types are turned away
  // before the token is taken.
  if (interactivity == inOnProtocol && field->GetDataType() != dtString) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  std::uint16_t caption = Msg::InteractiveCaption;
  if (interactivity == inYes) {
    field->SetInteractive(true);
  } else if (interactivity == inOnProtocol) {
    caption = Msg::InteractiveOnProtocolCaption;
    field->SetInteractive(false);
    field->HyperlinkKind = lkInternet;
  } else {
    caption = Msg::NotInteractiveCaption;
    // A text field without link formulas links by itself when its text is
    // an address: "never" is kept as formulas whose condition is false.
    if (field->GetDataType() == dtString) {
      field->SetInteractive(true);
      field->InteractiveFormula = "0";
    } else {
      field->SetInteractive(false);
    }
  }
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(caption));
}

void TFieldProperties::SetHyperlinkText(const std::string& text) {
  Typed(kTypedDelayMs, Msg::HyperlinkCaption, [&] {
    Shown()->SetHyperlink(text);
    return true;
  });
}

void TFieldProperties::TypeDescription(const std::string& text) {
  Typed(kTypedDelayMs, Msg::FieldDescriptionCaption, [&] {
    TLangString& description = Shown()->Description;
    // A report that declares no language keeps it under the empty one.
    description.SetTranslation(description.Manager()->CurrentLanguage, text);
    return true;
  });
}

void TFieldProperties::TypeConstant(const std::string& text, std::uint16_t caption) {
  Typed(kTypedDelayMs, caption, [&] {
    // A text constant is kept per language; the other kinds read the text.
    TReportField& field = *Shown();
    field.SetTranslation(field.Description.Manager()->CurrentLanguage, text);
    return true;
  });
}

void TFieldProperties::SetConstantBool(bool value) {
  ForEachField(Msg::ConstTrueCaption, [this, value](TReportField& f) {
    // Only the shown field is set, and only if it is a Boolean field; others in the selection keep
    // their value.
    if (auto* boolean = dynamic_cast<TReportBooleanField*>(&f); boolean && &f == Shown())
      boolean->Value = value;
  });
}

namespace {

// Whether a field of the report is slaved to the field.
bool MastersASlave(const TReportField& field) {
  // Searches the blocks of the whole report, since a slave need not be in the field's own block,
  // and stops at the first field that names this one as either master.
  const TReportBlockList& blocks = field.Host().BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) {
    const TReportBlock& block = blocks.Blocks(b);
    for (int i = 0; i < block.FieldCount(); ++i) {
      const TReportField* f = block.Fields(i).AsField();
      if (f && f->PosMode == pmSlave && (f->Master1 == &field || f->Master2 == &field)) return true;
    }
  }
  return false;
}

}  // namespace

void TFieldProperties::SetVisibility(TFieldVisibility visibility) {
  // Indexed by the visibility value, so the order must follow TFieldVisibility.
  static constexpr std::uint16_t kCaptions[] = {
      Msg::FieldVisibleCaption, Msg::FieldInvisibleCaption, Msg::FieldHiddenAtDesignCaption};
  ForEachField(kCaptions[visibility], [visibility](TReportField& f) {
    if (visibility == fvVisible) {
      f.SetVisible(true);
      // A field that masters a slave must not stay compactable once it is visible. The search is
      // run only for compactable fields, as it walks the whole report.
      if (f.Compactable && MastersASlave(f)) f.SetCompactable(false);
    } else {
      f.SetVisible(false);
      // Plain invisibility clears the design time flag, so going from hidden to invisible brings
      // the field back in the designer.
      f.SetHiddenAtDesignTime(visibility == fvHiddenAtDesignTime);
    }
  });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::EditVisibleCondition(
    const std::function<bool(std::string& formula, int type)>& edit) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // The edit starts from the shown field's condition, but an accepted formula overwrites that of
  // every selected field.
  std::string formula = field->VisibleFormula;
  // Type 4: a condition.
  if (edit && edit(formula, 4))
    for (TReportElement* e : selection_.Elements())
      if (TReportField* f = e->AsField()) f->VisibleFormula = formula;
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::FieldVisibleConditionCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetModelName(const std::string& name) {
  ForEachField(name.empty() ? Msg::FieldModelNoneCaption : Msg::FieldModelCaption,
               [&name](TReportField& f) { f.SetModelName(name); });
  // The fields have the model's look now: the pages show it.
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::ChooseStaticModel() {
  // No field is changed, yet the command still commits: it repaints, marks the report modified and
  // records an undo state.
  ForEachField(Msg::FieldModelStaticCaption, [](TReportField&) {});
}

void TFieldProperties::EditModelFormula(
    const std::function<bool(std::string& formula, int type)>& edit) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  std::string formula = field->ModelFormula;
  // A field with a fixed model starts from that name as a quoted text: model Total gives the
  // formula "Total" with its quotes. An existing formula takes precedence.
  if (formula.empty() && !field->ModelName().empty()) formula = "\"" + field->ModelName() + "\"";
  // Type 0: a text naming the model's block. Cancelled, the quoted name
  // stays as the formula.
  if (edit) edit(formula, 0);
  for (TReportElement* e : selection_.Elements())
    if (TReportField* f = e->AsField()) f->ModelFormula = formula;
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::FieldModelFormulaCaption));
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::EditInteractiveCondition(
    const std::function<bool(std::string& formula, int type)>& edit) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Done before the formula is read, so the edit starts from whatever the switch leaves in it. The
  // field stays interactive even if the edit is cancelled.
  if (!field->IsInteractive()) field->SetInteractive(true);
  std::string formula = field->InteractiveFormula;
  // Type 4: a condition.
  if (edit && edit(formula, 4)) field->InteractiveFormula = formula;
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(Msg::HyperlinkConditionCaption));
}

}  // namespace qy::design

namespace qy::design {

void TFieldProperties::SetHyperlinkKind(THyperlinkKind kind) {
  static constexpr std::uint16_t kCaptions[] = {Msg::InternetLinkCaption, Msg::ReportLinkCaption,
                                                Msg::ViewLinkCaption, Msg::ProgramLinkCaption,
                                                Msg::FileLinkCaption};
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  // Without the callback no view counts as available, so the kind is refused. The pages refill
  // before the error is raised, which puts the choice back to the field's present kind.
  if (kind == lkView && !(ViewsAvailable && ViewsAvailable(*field))) {
    if (Hooks.RefreshPages) Hooks.RefreshPages();
    RaiseError(Msg::NoSuitableView);
  }
  field->HyperlinkKind = kind;
  // The old target belonged to the former kind, so it is emptied and has to be chosen again.
  field->SetHyperlink("");
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(kCaptions[kind]));
}

void TFieldProperties::ChooseView(const std::string& name) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  field->SetHyperlink(name);
  // Choosing no view leaves nothing to link to, so the field stops being interactive.
  if (name.empty()) field->SetInteractive(false);
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(Msg::PopUpViewChoiceCaption));
}

// Edits one of three link texts, chosen by index: 0 the link itself, 1 its filter, 2 its subtitle.
// Another index returns before the token is taken. The field is made interactive first and stays
// so after a cancel.
void TFieldProperties::EditLinkFormula(
    int which, const std::function<bool(std::string& formula, int type)>& edit) {
  static constexpr std::uint16_t kCaptions[] = {
      Msg::FormulaButtonCaption, Msg::FilterFormulaCaption, Msg::SubTitleFormulaCaption};
  TReportField* field = Shown();
  if (!field || which < 0 || which > 2) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  if (!field->IsInteractive()) field->SetInteractive(true);
  // Must keep the same order as the captions above, as one index serves both arrays.
  std::string* formulas[] = {&field->Hyperlink, &field->HyperlinkFilter, &field->HyperlinkSubTitle};
  std::string formula = *formulas[which];
  // Type 0: a text.
  if (edit && edit(formula, 0)) *formulas[which] = formula;
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(CaptionPart(LangStr(kCaptions[which])));
}

}  // namespace qy::design
