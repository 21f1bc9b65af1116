// A report field: one printable item of a block (a text, a number, a date,
// a yes/no value, a memo, a picture, or a frame without value). It holds
// where its value comes from (data field, constant, calculation, program
// value, mirror of another field), its presentation settings, its links to
// other fields and its model, and reads and writes its statements. The
// typed subclasses hold the values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/lang_string.h"
#include "report/model/block_host.h"
#include "report/model/data_value_cache.h"
#include "report/model/field_device.h"
#include "report/model/report_block.h"

namespace qy {

class TDataRecord;

enum TAnchorSide : std::uint8_t { asLeft, asTop, asRight, asBottom };
enum TAnchorAlignment : std::uint8_t { alLeftOrTop, alMiddle, alRightOrBottom };
enum TFieldPosMode : std::uint8_t { pmFree, pmAnchored, pmSlave, pmNested, pmIsolated };
enum TVertAlignment : std::uint8_t { vaTop, vaBottom, vaCenter };
enum TFieldAlignment : std::uint8_t { faLeft, faRight, faCenter };
enum THyperlinkKind : std::uint8_t { lkInternet, lkReport, lkView, lkProgram, lkFile };
enum TFieldDisplayMode : std::uint8_t { dmStandard, dmBarcode, dmCustom };
enum TFieldStyle : std::uint8_t {
  fsCompactable,
  fsExtendable,
  fsDistinct,
  fsInvisible,
  fsBarcode,
  fsHiddenAtDesignTime
};
using TFieldStyles = std::uint8_t;  // bit n: member n

inline TAnchorSide OppositeAnchorSide(TAnchorSide side) { return TAnchorSide((side + 2) % 4); }

const std::vector<std::string>& SourceKindWords();
const std::vector<std::string>& CalcModeWords();

class TReportField : public TReportElement {
 public:
  TReportField* AsField() override { return this; }
  // Checks the name against the block (1017 while a report loads or
  // imports, else a free name is taken) and joins the block's field list.
  TReportField(const std::string& name, TReportBlock& block, TSourceKind kind);
  ~TReportField() override;

  TReportBlock& Block() const { return block_; }
  TBlockHost& Host() const { return block_.Host(); }

  // ----- Source
  TSourceKind SourceKind() const { return source_; }
  TCalcMode CalcMode() const { return calc_; }
  std::int32_t ResetLevel = -1;
  TReportField* BaseField = nullptr;
  std::string DbFieldName;  // a data field's name, or a mirror's "block.field"
  TReportField* PrimaryField = nullptr;
  std::string Formula;  // script text of the formula of cmFormula and cmAutoInc
  void DefineSource(TSourceKind kind, TCalcMode mode, const std::string& sourceText,
                    const std::string& levelText);
  void SetSourceKind(TSourceKind kind);
  bool IsLiveCalcField() const;
  bool IsPrecalcField() const;
  // The mirrored field, looked up from the path on first need (1260).
  TReportField* FindPrimaryField();

  // ----- Position
  TFieldPosMode PosMode = pmFree;
  TAnchorAlignment AnchorAlignment = alLeftOrTop;
  TAnchorSide AnchorSide = asLeft;
  TReportField* AnchorBase = nullptr;
  std::array<TReportField*, 4> AnchoredFields{};
  std::int32_t AnchorLength = 0;  // pixels
  TReportField* Master1 = nullptr;
  TReportField* Master2 = nullptr;
  std::int32_t FirstLevel = -1, LastLevel = -1;
  bool HasSlaves = false;
  // Horizontal position of the first crosstab column (the detail block's).
  std::int32_t CollectiveBaseX = 0;
  void SetPosMode(TFieldPosMode mode);
  // Length in document units: vertical for the top and bottom sides.
  void SetAnchor(TReportField* base, TAnchorSide side, TAnchorAlignment alignment,
                 long double length);
  void SetAnchor(TReportField* base, TAnchorSide side) { SetAnchor(base, side, alLeftOrTop, 0); }
  // SetAnchor that refuses a circle (1342) and frees the base's old neighbour.
  void InsertAnchor(TReportField* base, TAnchorSide side);
  bool CanAnchorTo(const TReportField* field) const;
  TReportField* AnchorNeighbor(TAnchorSide side, bool skipInvisible) const;
  void SetMasters(TReportField* m1, TReportField* m2);
  void GetSlaves(std::vector<TReportField*>& list) const;
  bool HasSlavesInBlock(const TReportBlock& block) const;
  void UpdateHasSlaves();
  void GetSharedSlaves(TAnchorSide side, std::vector<TReportField*>& list) const;
  void SetWantMaxWidth(bool flag) override;
  bool CanMoveHorizontally() const override;
  bool CanMoveVertically() const override;
  bool CanResizeHorizontally() const override;
  bool CanResizeVertically() const override;
  void BringToFront();
  void SendToBack();
  int GetIndex() const;
  // Swaps an anchored field with its base; false when column slaves would
  // lose their limits (nothing changes then).
  bool ExchangeWithAnchorBaseField();
  virtual bool IsPassive() const { return false; }
  // Whether the design rectangle moved by the offset overlaps the other field.
  virtual bool IntersectsAtOffset(const TReportField& other, page::TPoint offset) const;
  // The first field of the block that overlaps, and the side with the
  // smallest overlap; none when nothing overlaps.
  virtual TReportField* IntersectedFieldAtOffset(page::TPoint offset, TAnchorSide& side) const;
  bool IsMouseInField(std::int32_t x, std::int32_t y, TDesignOptions options);
  // The designer's marks of an anchor: a line from the base to the field.
  void DrawPositioningMarks();

  // ----- Placement from the links: false when an anchored field comes
  // before its base in the block (the base is not placed yet).
  bool SetBounds(bool takeSize);
  void UpdateAnchoredFieldPosition(bool position, bool alignment);
  bool CheckPos();
  std::int32_t AbsPX() const;
  std::int32_t AbsPY() const;
  page::TRect InnerRect() const override;
  bool OutsideOfBlock() const;
  bool HasDownstairsNeighbors() const;
  std::int32_t DefaultPHeight() override;

  // ----- Print state
  std::vector<std::string> PrintedLines;
  std::int32_t PreparedTextHeight = 0;  // pixels
  page::TRect PrintTextRect;
  std::int32_t ContinuationLine = 0;  // first line (rich text: position) left to print
  std::int32_t PrintIndex = 0;
  bool SearchHit = false;
  // Names written between "{" and "}" in the text, with their values.
  std::vector<std::pair<std::string, std::string>> Params;

  // ----- Printing: false when an extendable field does not fit the page.
  virtual bool SetPrintBounds(bool withValues);
  virtual std::int32_t PrepareText(bool withValues);
  std::int32_t MaxPrintTextHeight() const;
  void UpdatePrintTextRect();
  // The same with the field's canvas left edge and the device's kind
  // already known.
  void UpdatePrintTextRect(std::int32_t canvasX, bool chars);
  void SetPrintRect();
  virtual void PrintText();
  void PrintRotatedText();
  void PrintBarcode();
  void PrintCustom();
  // The barcode numbers of the "Format" ("8;0;1;0;0;0;0;0" when empty); 1076
  // for a part that is not an integer, a range error above 255.
  TFieldBarcode SetBarcodeParams() const;
  // A crosstab value field, printed once per crosstab column.
  virtual bool GetIsCollective() const;
  std::int32_t CollectivePX(std::int32_t index) const;
  // Prints the field for one crosstab column (188 unless it is placed for it).
  void PrintCollective(std::int32_t index);
  std::string GetHyperlink() const;
  // The value as text (GetAsString), asked of its source once while the
  // field prints: the device's link check, the distinct-value test and the
  // old value kept after printing all read that one text. Outside a print it
  // is asked at every call. A data text is the text of the field's kept data
  // value (DataCache), not copied: good until the value is asked again.
  const std::string& PrintValue() const;

  // ----- Presentation
  TFieldAlignment Alignment() const { return alignment_; }
  virtual TFieldAlignment DefaultAlignment() const { return faLeft; }
  void SetAlignment(TFieldAlignment a);
  TVertAlignment VertAlignment() const { return vertAlignment_; }
  void SetVertAlignment(TVertAlignment a);
  const std::string& Format() const { return format_; }
  void SetFormat(const std::string& text);
  std::int32_t FontAngle() const { return fontAngle_; }
  void SetFontAngle(std::int32_t degrees);  // kept within -90..90
  bool Extendable() const { return extendable_; }
  void SetExtendable(bool b);
  bool WantDistinctValues() const { return distinct_; }
  void SetWantDistinctValues(bool b);
  bool HiddenAtDesignTime() const { return hidden_; }
  void SetHiddenAtDesignTime(bool b);
  TFieldDisplayMode DisplayMode() const { return displayMode_; }
  const std::string& DisplayerName() const { return displayerName_; }
  void SetDisplayMode(TFieldDisplayMode mode);
  void SetDisplayerName(const std::string& name);
  TFieldStyles GetStyle() const;
  void SetStyle(TFieldStyles styles);
  std::int32_t LeftMargin, TopMargin;  // pixels
  TLangString Description;
  std::string ModelFormula;
  std::string VisibleFormula = "1";

  // ----- Hyperlinks: the four formulas exist together while interactive
  bool IsInteractive() const { return interactive_; }
  void SetInteractive(bool b);
  void SetHyperlink(const std::string& text);
  std::string InteractiveFormula, Hyperlink, HyperlinkFilter, HyperlinkSubTitle;
  THyperlinkKind HyperlinkKind = lkInternet;

  // ----- Values (the typed subclasses hold them)
  virtual TDataType GetDataType() const { return dtUnknown; }
  // The data type its "Field" statement declares (a number field may be
  // declared an integer).
  virtual TDataType DeclaredDataType() const { return GetDataType(); }
  // Whether a text constant is held per language, in "Value" statements,
  // rather than as the single text its "Field" statement gives.
  virtual bool HasConstantTranslations() const { return false; }
  virtual std::string GetAsString() const { return {}; }
  virtual void SetAsString(const std::string&) {}
  virtual std::string GetAsFormatted() const { return GetAsString(); }
  virtual long double GetAsFloat() const { return 0; }
  virtual bool GetIsNull() const { return GetAsString().empty(); }
  // The text the field prints (a memo's plain text).
  virtual std::string PlainAnsiText() { return GetAsFormatted(); }
  virtual bool Changed() const { return true; }
  virtual void SaveOldValue(bool) {}
  // The current value into column `index` of a typed record (texts whole);
  // a column the record lacks is a range error (9300).
  virtual void CopyToRecord(TDataRecord& record, int index) const;
  // Running calculations: once per detail row, and at group starts.
  virtual void Calculate();
  virtual void ResetValue() {}
  // The formula's value is computed again on the next read.
  void ResetEvaluated() { Evaluated = false; }
  bool Evaluated = false;
  // The bound data field's value as the device read it last (DataValue).
  TDataValueCache& DataCache() const { return dataCache_; }
  virtual void SetTranslation(const std::string&, const std::string& text) { SetAsString(text); }

  // ----- Element
  std::string GetDescription() const override;
  void SetDescription(const std::string& text) override { Description.SetValue(text); }
  bool GetVisible() const override;
  void SetVisible(bool flag) override;
  void SetCompactable(bool flag) override;  // 185 unless displayed as standard
  // Group key fields: one per level; a taken level raises 1019.
  void SetGroupLevel(std::uint8_t level) override;
  void SetName(const std::string& name) override;
  void SetModified(bool flag) override { Device()->SetModified(flag); }
  bool BelongsToModel() const override { return block_.BelongsToModel(); }
  std::int32_t CanvasPX() const final { return block_.CanvasPX() + PX; }
  std::int32_t SheetPX() const override { return block_.SheetPX() + PX; }
  std::int32_t SheetPY() const override { return block_.SheetPY() + PY(); }
  void SetNest(TNestMode mode) override;
  void Delete() override;
  std::int32_t CanvasPY() const final;
  // {CanvasPX(), CanvasPY()} in one ask of the block.
  page::TPoint CanvasPos() const;
  void Print() override;
  void PrintBackgroundColorGradient(std::int32_t left, std::int32_t top, std::int32_t right,
                                    std::int32_t bottom) override;
  void UpdateForMaxWidth() override;
  void AdjustHeight() override;
  void AdjustWidth() override;
  // Widens the field so that `text` fits in its font made bold, with
  // `factor` times the text's width for room.
  void WidenToText(const std::string& text, double factor = 1.1);
  void CheckMinimumWidth() override {}
  void ResetModelDrivenProperties() override;
  // The model is the first field of the visual model's block of that name
  // (none when the block is missing or empty, or without a model).
  void SetModelName(const std::string& name) override;
  // The element's look, then each field property still taken from the
  // model (alignment and format only from a model of the same data type).
  void SetModel(TReportObject* model) override;
  // The block's model name, looked up once the statements that follow show
  // whether the field names a model of its own.
  void AwaitModelStatement(const std::string& blockModelName);

  // Another field of the block went away or was replaced.
  void NotifyFieldChange(TReportField* oldField, TReportField* newField);
  void NotifyFieldDelete(TReportField* oldField);

  void Validate(TScript& script) override;
  // The "Field" statement, then the property statements.
  void SaveToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
  bool Below(const char* version) const { return Device()->ReportVersion() < version; }
  TFieldDevice* FieldDevice() const { return FieldDeviceOf(Device()); }
  bool Designing(TDesignOption option) const {
    return Device()->GetDesignOptions() & DesignBit(option);
  }
  // The field's text prepared into PrintedLines (parameters, word wrap).
  std::int32_t PreparePlainText(bool withValues);
  // GetAsString's text where it is the text of the kept data value
  // (DataCache().Value, just asked of the device); nullptr where it is not.
  virtual const std::string* KeptDataText() const { return nullptr; }
  // PlainAnsiText's text where it is the kept data value's (the text field's
  // KeptDataText); nullptr where it is made.
  virtual const std::string* KeptPlainText() const { return nullptr; }
  void PrintPlainText();
  // Suspends the block when the rest of an extendable field may go on the
  // next page; false when the field is simply cut.
  bool SuspendForContinuation();

 private:
  bool ReadPositionStatement(TScript& script);
  bool ReadLookStatement(TScript& script);
  bool ReadLinkStatement(TScript& script);
  void WriteFieldStatement(TScript& script) const;
  void WritePosition(TScript& script) const;
  void WriteSwitches(TScript& script, const TReportField* model) const;
  void WriteHyperlinks(TScript& script) const;
  void Unregister();
  TReportField* FieldOf(TReportElement* element) const;
  void PlaceSlave();
  void PlaceNested();
  bool CompactsToNothing() const;
  // Half the font's external leading at the device's resolution, rounded.
  std::int32_t HalfLeading();
  // The device's width of a prepared line and its line height: what
  // PreparePlainText measured is not measured again while the line and the
  // canvas font are unchanged (`fontMeasured`: CanvasFontMeasured()).
  std::int32_t PreparedLineWidth(const std::string& line, bool fontMeasured) const;
  std::int32_t PreparedLineHeight(bool fontMeasured) const;
  bool CanvasFontMeasured() const;
  bool MeasuredIn(const page::TCanvas& canvas, std::int32_t dpi) const {
    return measured_.canvas == &canvas && measured_.dpi == dpi &&
           measured_.fontStamp == canvas.FontStamp();
  }
  // The line height of the canvas font: asked of the device again only when
  // the canvas, its font or the resolution changed since it was measured.
  std::int32_t CanvasFontLineHeight(const page::TCanvas& canvas);
  // Whether the value is one line as it stands: rotated, or without line
  // end and within the width (measured into `textWidth`). Most values are:
  // they need no wrapping. Unless `wantWidth`, a text the device's bound
  // shows within the width is not measured (`textWidth` stays as it is).
  bool FitsOneLine(const std::string& text, std::int32_t width, bool wantWidth,
                   std::int32_t& textWidth) const;
  void WrapPreparedText(const std::string& text, std::int32_t width, std::int32_t& textWidth);

  TReportBlock& block_;
  // The anchor length and the margins (left, top) as read.
  TGivenLength givenAnchor_, givenMargins_[2];
  mutable TDataValueCache dataCache_;
  // PrintValue's text: known from its first ask within one Print until that
  // print ends; `kept`: the kept data value's own text, while that value
  // holds a text at that place.
  mutable struct {
    std::string text;
    const std::string* kept = nullptr;
    bool printing = false, known = false;
  } printValue_;
  TSourceKind source_;
  TCalcMode calc_ = cmNone;
  TFieldAlignment alignment_ = faLeft;
  TVertAlignment vertAlignment_ = vaTop;
  std::string format_;
  std::int32_t fontAngle_ = 0;
  bool extendable_ = false, distinct_ = false, hidden_ = false, interactive_ = false;
  TFieldDisplayMode displayMode_ = dmStandard;
  std::string displayerName_ = "Standard";
  bool registered_ = false;
  bool modelAwaited_ = false;  // the block's model name, not looked up yet
  // Looks the awaited model up, unless the statement is the field's
  // description or its own model.
  void TakeAwaitedModel(const TScript* statement);
  // The font and resolution HalfLeading last measured, and its result: a
  // field keeps its font from row to row.
  struct {
    page::TFont font;
    std::int32_t dpi = 0;
    std::int32_t halfLeading = 0;
    bool known = false;
  } leading_;
  // What PreparePlainText measured, and in which canvas, font (its stamp)
  // and resolution: the line height (kept from row to row while they stay), and
  // the one line of the last prepare measured whole with its width (-1:
  // none); a right-aligned or centred value is placed by it.
  struct {
    const page::TCanvas* canvas = nullptr;
    std::uint64_t fontStamp = 0;
    std::int32_t dpi = 0;
    std::int32_t lineHeight = -1;
    std::string line;
    std::int32_t width = -1;
  } measured_;
};

// The field class a data type calls for ("Integer" and "Float" both make a
// number field), made in the block with its source defined.
std::unique_ptr<TReportField> CreateReportField(TReportBlock& block, const TFieldDeclaration& d);

}  // namespace qy
