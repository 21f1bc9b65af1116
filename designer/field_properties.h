// What the field pages of the design view write into the selected fields,
// without a window: the font (typed size, steps, styles), the barcode
// display and its format, the display format and inner margins, the name,
// the interactivity and link of the hyperlink page, and the calculation.
// Every change takes the command token first and records one undo state:
// at once under its caption, or, for typed values, once the typing stops
// (the view's timer, through Hooks.Defer).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/design_commands.h"
#include "designer/design_selection.h"
#include "designer/edit_cycle.h"
#include "designer/property_rules.h"

namespace qy {
class TDocument;
class TQuillory;
class TRepository;
}  // namespace qy

namespace qy::design {

// Delays of the deferred commits: typed texts, and the quick ones (font
// name and size, paper size).
inline constexpr int kTypedDelayMs = 1500;
inline constexpr int kQuickDelayMs = 500;

struct TPropertyHooks {
  // Records the undo state under the caption `delayMs` after the last
  // change (the view's timer); without it the cycle waits for FireDeferred.
  std::function<void(int delayMs, const std::string& caption)> Defer;
  std::function<void()> RefreshPages;
  std::function<void()> RepaintSelection;
  // A field was replaced by one of another type (the old one is freed):
  // the report tree's node takes the new one.
  std::function<void(const TReportObject* old, TReportField& made)> FieldReplaced;
};

// The interactivity radio buttons of the hyperlink page.
enum TInteractivity : std::uint8_t { inOnProtocol, inYes, inOnCondition, inNo };
// What the page shows for the field.
TInteractivity ShownInteractivity(const TReportField& field);

// What the field position page holds when a control changed.
struct TFieldPosChoice {
  TFieldPosMode Mode = pmFree;
  TReportField* Base = nullptr;  // anchored
  std::optional<TAnchorSide> Side;
  long double Length = 0;  // document units
  std::optional<TAnchorAlignment> Alignment;
  TReportField *LeftMaster = nullptr, *RightMaster = nullptr;  // slave
  bool Levels = false;                                         // "Etagé"
  TSlaveLevels SlaveLevels{0, 0};
  std::optional<TNestMode> Nest;  // nested
};

class TFieldProperties {
 public:
  TFieldProperties(TDesignSelection& selection, TEditCycle& cycle)
      : selection_(selection), cycle_(cycle) {}
  TPropertyHooks Hooks;
  // The report's number of group levels (its group blocks); by default the
  // criteria list's size.
  std::function<int()> Levels;
  // Whether the document offers a view for the field's pop-up link.
  std::function<bool(const TReportField&)> ViewsAvailable;

  // ----- Font group
  void SetFontName(const std::string& name);
  // A text that is not a whole number changes nothing; sizes below 4 are 4.
  void SetFontSizeText(const std::string& text);
  // +2 or -2 points, never below 4.
  void StepFontSize(int step);
  void SetFontStyle(page::TFontStyle style, bool on);
  void SetFontColor(TColor color);

  // ----- Content page
  void DisplayAsBarcode();
  void SetBarcodeFormat(const TBarcodeFormat& format);
  void SetFormatText(const std::string& text);
  // Side 0 left, 1 top; the length in pixels.
  void SetInnerMargin(int side, std::int32_t pixels);
  // "Standard" or "Spécifique" (a barcode goes through DisplayAsBarcode),
  // recorded under the radio button's caption; the pages are refilled.
  void SetDisplayMode(TFieldDisplayMode mode);
  // The custom displayer chosen for every selected field.
  void SetDisplayer(const std::string& name);
  // Font angle (-90 to 90), values that change only, text alignments
  // (recorded under the button's hint) and the image display mode of the
  // selected image fields.
  void SetFontAngle(std::int32_t degrees);
  void SetWantDistinctValues(bool on);
  void SetAlignment(TFieldAlignment alignment, std::uint16_t hint);
  void SetVertAlignment(TVertAlignment alignment, std::uint16_t hint);
  void SetImageDisplayMode(TImageDisplayMode mode);

  // ----- General page: false (and the old name kept) on a refused name.
  void RenameField(const std::string& name);
  // Complete: the calculation is set and committed; else the operation is
  // left pending.
  void ApplyCalc(const TCalcChoice& choice);
  // "Calcul par formule" chosen: the shown field's calc formula is emptied
  // (it is typed anew through "Formule..."); nothing is recorded.
  void ClearCalcFormula();
  // "Formule..." of the calculation: the editor on the calc formula, the
  // field's data type expected (0 for memos and pictures); a formula left
  // empty makes the field a constant and leaves the operation pending;
  // otherwise the formula calculation is applied.
  void EditCalcFormula(const std::function<bool(std::string& formula, int type)>& edit);
  // The auto-increment's reset condition (type 4) through the editor,
  // recorded under `caption` even when the editor is cancelled.
  void EditAutoIncReset(const std::function<bool(std::string& formula, int type)>& edit,
                        const std::string& caption);

  // ----- Source
  void SetConstSource();
  void SetProgSource();
  // The data column chosen (none: the choice waits, left pending); the
  // field takes the column's name when no other field of its block has it.
  void ChooseDataColumn(const std::optional<std::string>& column);
  // The same, the field first taking the column's type when the two do not
  // fit, and the column's dictionary description with its name.
  void ChooseDataColumn(const TDataColumn& column);
  // The value type of the radio group: the field is replaced by one of
  // that type.
  void SetDataType(TDataType type);
  // The primary field chosen (none: left pending).
  void ApplyMirror(TReportField* primary);
  // On: the field becomes the criterion of its group header's level, or of
  // the first level without one; off: no longer a criterion.
  void SetGroupCriterion(bool on);
  // None: no rounding (127).
  void SetDecimalPlaces(std::optional<int> places);
  // Typed description and constant of the shown field, recorded once the
  // typing stops; the constant under its label's caption.
  void TypeDescription(const std::string& text);
  void TypeConstant(const std::string& text, std::uint16_t caption);
  // A boolean constant ("Valeur VRAI" or "Valeur FAUX").
  void SetConstantBool(bool value);

  // ----- Box page: visibility of every selected field
  enum TFieldVisibility : std::uint8_t { fvVisible, fvInvisible, fvHiddenAtDesignTime };
  // A visible field that is compactable and the master of a slaved field
  // stops being compactable.
  void SetVisibility(TFieldVisibility visibility);
  // The formula editor on the visible condition; every selected field takes
  // it; recorded also when the editor is cancelled.
  void EditVisibleCondition(const std::function<bool(std::string& formula, int type)>& edit);

  // ----- Box page: visual model of every selected field
  // "Néant" (empty name) or a block of the model chosen in the list.
  void SetModelName(const std::string& name);
  // "Modèle permanent": the list is shown, nothing is written yet.
  void ChooseStaticModel();
  // The formula editor on the model formula (first the model name quoted,
  // when the field has a name and no formula); every selected field takes
  // it; recorded also when the editor is cancelled.
  void EditModelFormula(const std::function<bool(std::string& formula, int type)>& edit);

  // ----- Position page
  // Complete: the position is set and recorded; else left pending. A
  // circular anchor is reported (1342) and left pending.
  void ApplyPosition(const TFieldPosChoice& choice);
  // Typed width or height (document units) of every selected field.
  void TypeSize(bool height, long double units);
  void TypePosition(bool y, long double units);
  enum TFieldFlag : std::uint8_t { ffWantMaxWidth, ffCompactable, ffExtendable };
  void SetFieldFlag(TFieldFlag flag, bool on);

  // ----- Hyperlink page
  void SetInteractivity(TInteractivity interactivity);
  void SetHyperlinkText(const std::string& text);
  // The formula editor on the interactive condition (made first when the
  // field has none); recorded also when the editor is cancelled.
  void EditInteractiveCondition(const std::function<bool(std::string& formula, int type)>& edit);
  // The kind of link; the link typed so far is emptied. A pop-up view
  // without any view to show is refused (12871).
  void SetHyperlinkKind(THyperlinkKind kind);
  // The pop-up view the link names; none makes the field not interactive.
  void ChooseView(const std::string& name);
  // The formula editor on the link (0), the filter (1) or the subtitle (2);
  // recorded also when the editor is cancelled.
  void EditLinkFormula(int which, const std::function<bool(std::string& formula, int type)>& edit);

 private:
  TReportField* Shown() const { return selection_.AnchorField(); }
  // Runs `change` on every selected field under the token, then commits.
  void ForEachField(std::uint16_t caption, const std::function<void(TReportField&)>& change);
  // Runs `change` under the token, then leaves the commit to the timer.
  void Typed(int delayMs, std::uint16_t caption, const std::function<bool()>& change);
  void Done(std::uint16_t caption);
  // The field replaced by one of the type, in the selection and the tree;
  // memo and image fields become 5 cm square.
  TReportField& ChangeType(TReportField& field, TDataType type);
  // The level the field becomes the criterion of; raises when it cannot.
  int CriterionLevel(const TReportField& field) const;

  TDesignSelection& selection_;
  TEditCycle& cycle_;
};

// The display formats offered for a field of `type`: the dictionary's model
// formats (none without a dictionary), then ":" and the name of each format
// the document defines for that type that is not listed yet.
std::vector<std::string> FormatChoices(const TRepository* repository, const TDocument& document,
                                       TDataType type);

}  // namespace qy::design
