#include "designer/field_properties.h"

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "lib/strings/text_routines.h"

namespace qy::design {

namespace {

// The field is checked again for its height after its font grew, and its
// block for the field.
void CheckHeights(TReportField& field) {
  field.CheckMinimumHeight();
  field.Block().CheckMinimumHeight();
}

bool IsConstantFormula(const std::string& formula) {
  return formula.empty() || formula.front() != '(';
}

}  // namespace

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

void TFieldProperties::ForEachField(std::uint16_t caption,
                                    const std::function<void(TReportField&)>& change) {
  if (!Shown()) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  for (TReportElement* e : selection_.Elements())
    if (TReportField* f = e->AsField()) change(*f);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(caption));
}

void TFieldProperties::Typed(int delayMs, std::uint16_t caption,
                             const std::function<bool()>& change) {
  if (!Shown()) return;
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
    if (name.empty()) return false;
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        f->Font.Name = name;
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
    if (!size) return false;
    for (TReportElement* e : selection_.Elements()) {
      if (TReportField* f = e->AsField()) {
        f->Font.Size = *size;
        CheckHeights(*f);
      }
    }
    return true;
  });
}

void TFieldProperties::StepFontSize(int step) {
  ForEachField(step > 0 ? Msg::FontBiggerHint : Msg::FontSmallerHint, [step](TReportField& f) {
    f.Font.Size = SteppedFontSize(f.Font.Size, step);
    if (step > 0) CheckHeights(f);
  });
}

void TFieldProperties::SetFontStyle(page::TFontStyle style, bool on) {
  std::uint16_t caption = Msg::FontBoldHint;
  if (style == page::fsItalic) caption = Msg::FontItalicHint;
  if (style == page::fsUnderline) caption = Msg::FontUnderlineHint;
  if (style == page::fsStrikeOut) caption = Msg::FontStrikeOutHint;
  ForEachField(caption, [style, on](TReportField& f) {
    if (on) f.Font.Style |= style;
    else f.Font.Style &= page::TFontStyles(~style);
    if (on && style == page::fsBold) CheckHeights(f);
  });
}

// ----- Content page -------------------------------------------------------------

void TFieldProperties::DisplayAsBarcode() {
  if (!Shown() || Shown()->GetDataType() >= dtBoolean) return;
  ForEachField(Msg::BarcodeDisplayCaption, [](TReportField& f) {
    f.SetCompactable(false);
    f.SetDisplayMode(dmBarcode);
    f.SetExtendable(false);
    f.SetWantDistinctValues(false);
    f.SetFontAngle(0);
    f.SetFormat(kDefaultBarcodeFormat);
    f.LeftMargin = f.TopMargin = 0;
  });
  if (Hooks.RefreshPages) Hooks.RefreshPages();
}

void TFieldProperties::SetBarcodeFormat(const TBarcodeFormat& format) {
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

void TFieldProperties::SetInnerMargin(int side, std::int32_t pixels) {
  Typed(kTypedDelayMs, side == 0 ? Msg::FieldLeftMarginCaption : Msg::FieldTopMarginCaption, [&] {
    TReportField& f = *Shown();
    (side == 0 ? f.LeftMargin : f.TopMargin) = std::max(0, pixels);
    return true;
  });
}

// ----- General page -------------------------------------------------------------

void TFieldProperties::RenameField(const std::string& name) {
  TReportField* field = Shown();
  if (!field || field->Name() == name) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  CheckNoChars(name, kForbiddenNameChars);
  field->SetName(name);
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(Msg::FieldNameCaption));
}

void TFieldProperties::ApplyCalc(const TCalcChoice& choice) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  const std::optional<TCalcSetting> setting = CalcApplication(choice);
  if (!setting) {
    cycle_.SetPendingOperation(Msg::PendingCalcMode);
    return;
  }
  field->DefineSource(srCalc, setting->Mode, setting->Base, setting->Level);
  if (Hooks.RepaintSelection) Hooks.RepaintSelection();
  command.Commit(LangStr(Msg::CalcModeCaption));
}

// ----- Hyperlink page -----------------------------------------------------------

void TFieldProperties::SetInteractivity(TInteractivity interactivity) {
  TReportField* field = Shown();
  if (!field || interactivity == inOnCondition) return;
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

void TFieldProperties::EditInteractiveCondition(
    const std::function<bool(std::string& formula, int type)>& edit) {
  TReportField* field = Shown();
  if (!field) return;
  TCommandGuard command(cycle_);
  if (!command.Taken()) return;
  if (!field->IsInteractive()) field->SetInteractive(true);
  std::string formula = field->InteractiveFormula;
  // Type 4: a condition.
  if (edit && edit(formula, 4)) field->InteractiveFormula = formula;
  if (Hooks.RefreshPages) Hooks.RefreshPages();
  command.Commit(LangStr(Msg::HyperlinkConditionCaption));
}

}  // namespace qy::design
