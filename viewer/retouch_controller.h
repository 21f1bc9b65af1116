// The retouch panel's rules, without widgets: what is selected and what
// every command changes (the selected elements, their model counterparts
// and the elements drawn with them), the events latch that keeps one
// handler from running inside another, the sections each retouch level
// offers, moving and sizing fields on the page, laying a block out again,
// hiding and unmasking fields, inserting and deleting fields, the page
// margins, and how a change is recorded: the report runs again at once, or
// at the next click on the page when immediate refresh is off. The panel's
// form (viewer/gui) fills its controls from this class and calls it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "env/environment.h"
#include "report/model/custom_builder.h"
#include "report/model/document.h"
#include "report/model/report_field.h"
#include "viewer/retouch_panel.h"

namespace qy {

// The retouch level of a document: 0 none, 1 look, 2 look and content, 3
// everything. A document that does not state it gets 3, or 0 when it is
// protected.
std::int32_t RetouchLevelOf(TRetouchRight right, bool isProtected);

// The panel's sections, as bits.
enum TRetouchSection : std::uint16_t {
  rsBounds = 1,
  rsValue = 2,
  rsDisplay = 4,
  rsHyperlink = 8,
  rsFont = 16,
  rsBrush = 32,
  rsBorder = 64,
  rsDocument = 128,
};

// Move kinds: how the selected field can move towards a side.
enum TMoveKind : std::uint8_t {
  mkNone,
  mkSwapHorizontal,  // exchanges places with anchored neighbours
  mkSwapVertical,
  mkFreeHorizontal,  // by pixels
  mkFreeVertical,
  mkFree,
};

// Field insertion kinds (the menu's order).
enum TInsertionKind : std::int32_t {
  ikNone = -1,
  ikData = 1,
  ikLabel,
  ikImage,
  ikMemo,
  ikDate,
  ikDateTime,
  ikPage,
  ikNumberOfPages,
  ikTitle,
  ikSubTitle,
  ikFrame,
};

// The formats the display section offers, one list per data type string,
// integer, float and date-time: the dictionary's model formats of the type,
// then the document's named formats of the type written ":" + name; each
// list sorted.
using TFormatLists = std::array<std::vector<std::string>, 4>;
TFormatLists LoadFormatLists(const std::function<std::vector<std::string>(TDataType)>& modelFormats,
                             const std::vector<TFormatEntry>& namedFormats);
// The list for a field whose true data type is `type`: a number takes the
// integer list when its data column's dictionary entry is an integer, else
// the float one. Other types have none (nullptr): a boolean field keeps the
// list it had.
const std::vector<std::string>* FormatListFor(const TFormatLists& lists, TDataType type,
                                              bool integerColumn);

// Whether a change to a property of a dictionary-bound column (described
// `description`) goes into the dictionary too, by the feed mode: never,
// always without asking, or asked with a box to stop asking; ticked, the
// mode becomes rfNone.
bool AskStoreInDictionary(TRepositoryFeedMode& mode, const std::string& description);

// A browse button's question to the UI service: the file of the box
// (`current`, expanded by `expand`) proposed in its folder, or in
// `defaultFolder` when it names none; the file chosen comes back in its
// portable form (`portable`); nothing when cancelled.
std::optional<std::string> BrowseForFile(
    const std::string& current, const std::string& defaultFolder, std::int32_t title,
    std::int32_t filter, const std::function<std::string(const std::string&)>& expand,
    const std::function<std::string(const std::string&)>& portable);

// What the panel needs of the report, its device and the preview window.
class TRetouchHost {
 public:
  virtual ~TRetouchHost() = default;
  virtual std::int32_t RetouchLevel() const = 0;
  virtual TDocument& MainDocument() = 0;
  virtual TReportBlock* MainDetailBlock() = 0;
  // ----- The report component
  // The builder's style; none when the report has no builder.
  virtual bool HasBuilder() const { return false; }
  virtual TDocumentStyle BuilderStyle() const { return dsBlank; }
  virtual void ResizeBody() {}
  virtual bool CrosstabMode() const { return false; }
  virtual bool HasData() const { return true; }
  // The report's first data field (insertion of a data field): its name
  // and type; empty name: none.
  virtual std::pair<std::string, TDataType> FirstDataField() const { return {}; }
  virtual void SetReportModified() = 0;
  // More than one data context: the report has sub-reports.
  virtual std::int32_t DataContextCount() const { return 1; }
  // ----- The model the report takes blocks from
  virtual TReportElement* ModelCounterpart(const TReportElement&) { return nullptr; }
  virtual std::string ModelName() const { return {}; }
  virtual bool ModelIsShared() const { return false; }
  // The report stops taking its fixed blocks from the model.
  virtual void KeepModelChangesLocal() {}
  // ----- The device
  virtual void SetDummyCanvas(bool) {}
  // Every block of the device prepared for print again.
  virtual void InitPrintOut() {}
  virtual bool CanRetouch(const TReportElement&) const { return true; }
  // The data-engine column of a body field shows, or not.
  virtual void SetColumnVisible(TReportField&, bool) {}
  // The local and shared models folders ("" when there is none).
  virtual std::string LocalModelPath() const { return {}; }
  virtual std::string SharedModelPath() const { return {}; }
  // A report or file link's full name.
  virtual std::string ExpandPortableFileName(const std::string& name) const { return name; }
  // ----- The preview window
  virtual void RefreshRetouches() = 0;
  virtual void MoveRetouchAreas(const TReportElement&, std::int32_t, std::int32_t) {}
  virtual void ShowSizeableArea(bool, bool) {}
  virtual void HideRetouchAreas() {}
  virtual void SelectSizeableArea(TReportElement&) {}
  // The panel's form fills its sections again.
  virtual void SelectionDisplayed() {}
  virtual void PopupMenu(std::int32_t, std::int32_t) {}
  // The deferred refresh's timer (1500 ms).
  virtual void StartRefreshTimer() {}
  virtual void StopRefreshTimer() {}
};

class TRetouchController : public TRetouchPanel {
 public:
  static constexpr std::int32_t kMinSize = 5;
  static constexpr std::int32_t kRefreshDelayMs = 1500;

  explicit TRetouchController(TRetouchHost& host) : host_(host) {}

  // ----- The events latch: a handler runs only when it takes it; the
  // guard gives it back when the handler ends, however it ends.
  class Latch {
   public:
    explicit Latch(TRetouchController& c) : c_(c), taken_(c.eventsEnabled_) {
      c_.eventsEnabled_ = false;
    }
    ~Latch() {
      if (taken_) c_.eventsEnabled_ = true;
    }
    Latch(const Latch&) = delete;
    Latch& operator=(const Latch&) = delete;
    explicit operator bool() const { return taken_; }

   private:
    TRetouchController& c_;
    bool taken_;
  };
  bool EventsEnabled() const { return eventsEnabled_; }

  // ----- Selection
  const std::vector<TReportElement*>& Selection() const { return selection_; }
  const std::vector<TReportElement*>& ChangeTargets() const { return targets_; }
  TReportElement* CurrentElement() const { return current_; }
  TReportField* CurrentField() const { return current_ ? current_->AsField() : nullptr; }
  void ClearSelection() override;
  void ToggleSelection(TReportObject& element, TReportElement* secondary) override;
  bool IsSelected(const TReportObject& element) const override;
  // Cancels a pending insertion, works out the move buttons and lets the
  // form fill its sections.
  void DisplaySelection() override;
  void PopupMenu(std::int32_t x, std::int32_t y) override { host_.PopupMenu(x, y); }
  // The sections shown for the selection at the host's retouch level.
  std::uint16_t Sections() const;
  // The width and height boxes (and their grips) are enabled.
  bool WidthEditable() const;
  bool HeightEditable() const;

  // ----- Moves
  TMoveKind MoveKindTowards(TAnchorSide side) const { return moveKinds_[side]; }
  TMoveKind MoveKind() const { return moveKind_; }
  TReportField* MovingField() const { return movingField_; }
  void UpdateMoveButtons();
  bool CanMoveSelection() const override;
  std::int32_t StartMove(std::int32_t dx, std::int32_t dy) override;
  bool EndMove(std::int32_t dx, std::int32_t dy) override;
  // The arrow buttons: one pixel, or past one neighbour.
  bool MoveByArrow(TAnchorSide side);
  // The move-to-border buttons: 0 left, 1 centre, 2 right.
  void MoveToBorder(int where);

  // ----- Sizes (pixels)
  void SetSelectionWidth(std::int32_t width) override;
  void SetSelectionHeight(std::int32_t height) override;
  // The boxes: a text in the document's unit; not a number: ignored.
  void TypeWidth(const std::string& text);
  void TypeHeight(const std::string& text);
  // The current floating block's space before (top) or after it, and the
  // anchor length of the anchored fields changed: document units; not a
  // number, or below 0: ignored.
  void TypeBlockSpacing(bool top, const std::string& text);
  void TypeAnchorLength(const std::string& text);

  // ----- Layout and applying
  void RecalcBlockLayout() override { RecalcBlockLayout(false, true); }
  void RecalcBlockLayout(bool adjust, bool checkBody);
  void ApplyChanges() override;
  void ApplyDocumentChange() override;
  bool ImmediateRefresh() const { return immediate_; }
  // Checked again: a re-run owed runs at once.
  void SetImmediateRefresh(bool on);
  bool RefreshPending() const { return refreshPending_; }
  // A click on the page settles an owed re-run.
  void PageClicked();
  // A box changed the model: the timer restarts; `exitHandler` runs first
  // when it fires (the box's own checks).
  void ScheduleRefresh(std::function<void()> exitHandler = {});
  // The timer fired, or the window forces it.
  void RefreshTimer();
  bool RefreshScheduled() const { return scheduled_; }
  bool ModelQuestionAsked() const { return modelQuestionAsked_; }
  // A change was applied since the last TakeChanged.
  bool TakeChanged() { return std::exchange(changed_, false); }
  bool TitleEdited = false;
  bool SkipModelQuestion = false;

  // ----- Margins (document units): false when less than 2 cm of page
  // would remain between the two opposite margins (nothing changes).
  void SetMarginEdits(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  bool SetMargin(TAnchorSide side, long double units);

  // ----- Hidden fields
  void TakeReportFields(const std::vector<TReportElement*>& fields) override;
  void RegisterHiddenField(TReportField& field);
  const std::vector<TReportField*>& HiddenFields() const { return hidden_; }
  void HideSelectedFields();
  // The fields the body had no room for, deselected; message 6646 lists them.
  std::vector<TReportField*> UnmaskSelectedFields();
  // The hidden-fields dialog: chosen fields become the selection, shown
  // again when `unmask`; cancelled: nothing chosen and the panel redisplays.
  void ChooseHiddenFields(const std::vector<TReportField*>& chosen, bool unmask, bool ok);
  // The dialog's line for a hidden field.
  std::string HiddenFieldCaption(const TReportField& field) const;

  // ----- Inserting and deleting
  std::int32_t InsertionKind() const override { return insertionKind_; }
  void LeaveInsertion() override { insertionKind_ = ikNone; }
  void BeginFieldInsertion(std::int32_t kind);
  void InsertField(TReportObject& clicked, std::int32_t x, std::int32_t y) override;
  // The field inserted last (its value box takes the focus).
  TReportField* InsertedField() const { return inserted_; }
  bool CanDeleteField() const;
  void DeleteField();
  void SelectParentBlock();
  void SelectAllFieldsOfBlock();
  // The picture of a new image field: "DefaultImage.bmp" from the local or
  // the shared models folder, written into the local one from the
  // built-in picture when neither holds it.
  std::string DefaultImageFile() const;

  // ----- Property commands on every change target
  void StepFontSize(bool up);
  // A size typed in the font size box (a text that is no number above 0
  // changes nothing); the run waits for the refresh timer.
  void SetFontSizeText(const std::string& text);
  void SetFontStyle(std::uint8_t style, bool on);
  void SetFontName(const std::string& name);
  void SetFontColor(TColor color);
  void SetValueText(const std::string& text);
  // Constant boolean fields take the value.
  void SetValueBoolean(bool value);
  // The current isolated data field shows another data column: bound to it
  // when the types agree, else replaced in place (same position, same
  // place in the block's list) by a new field of the column's type.
  void ChooseDataColumn(const std::string& column, TDataType type);
  void SetTitle(const std::string& text);
  void SetFormat(const std::string& format);
  void SetAlignment(TFieldAlignment alignment);
  void SetVertAlignment(TVertAlignment alignment);

  // Background: items 0..n plain and gradients (n = GradientItemCount()),
  // n + 1 transparent, then the hatches.
  std::int32_t GradientItemCount() const { return CurrentField() ? 3 : 2; }
  std::int32_t BrushItemCount() const { return GradientItemCount() + 8; }
  std::int32_t BrushItem() const;
  void SetBrushItem(std::int32_t item);
  // A colour makes a transparent background plain.
  void SetBrushColor(TColor color);
  void SetBorderStyle(page::TPenStyle style);
  // A colour makes a clear pen solid.
  void SetBorderColor(TColor color);
  // Widths in tenths of a millimetre: one for all sides (with a radius in
  // the document's unit), or left, top, right, bottom.
  void SetBorderWidths(bool equal, const std::array<int, 4>& widths, long double radius);
  // The sample's zones: the whole border, the corners (rounding), a side.
  enum TBorderZone : std::uint8_t { bzWhole, bzCorner, bzLeft, bzTop, bzRight, bzBottom };
  static TBorderZone SampleZone(std::int32_t x, std::int32_t y, std::int32_t width,
                                std::int32_t height, std::int32_t margin);
  void ClickBorderSample(TBorderZone zone);

  // Links of the current field: a kind (none: no explicit link), the text
  // typed, and its check when the box is left (12869 for a web address
  // without protocol, the file check for reports and files; the link goes).
  void SetLinkKind(bool interactive, THyperlinkKind kind);
  void SetHyperlink(const std::string& text);
  void CheckHyperlink();
  // The pop-up view the current field's link shows; empty ("[Néant]"):
  // the field loses its explicit link.
  void ChoosePopUpView(const std::string& view);

 private:
  struct Selected {
    TReportElement* element;
    TReportElement* counterpart;
    TReportElement* secondary;
  };
  void RebuildTargets();
  void ModelCheck();
  void Rerun();
  void HideOverflowingBodyFields();
  bool ListOrInvoiceBuilder() const;
  void HideField(TReportField& field);
  void ShowField(TReportField& field);
  bool MoveByExchange(bool horizontal, std::int32_t dx, std::int32_t dy);
  bool MoveByOffset(std::int32_t dx, std::int32_t dy);
  TReportField& CreateField(TReportBlock& block, std::int32_t kind);

  TRetouchHost& host_;
  bool eventsEnabled_ = true;
  std::vector<Selected> selected_;
  std::vector<TReportElement*> selection_, targets_;
  TReportElement* current_ = nullptr;
  std::vector<TReportField*> hidden_;
  std::int32_t insertionKind_ = ikNone;
  TReportField* inserted_ = nullptr;
  std::array<TMoveKind, 4> moveKinds_{};
  TMoveKind moveKind_ = mkNone;
  TReportField* movingField_ = nullptr;
  std::function<void()> pendingExit_;
  bool scheduled_ = false;
  bool immediate_ = true, refreshPending_ = false;
  bool modelQuestionAsked_ = false, subReportWarningShown_ = false;
  bool changed_ = false;
};

}  // namespace qy
