// A block: one horizontal band of a report. It owns the fields printed in
// it, reads and writes its statements and its fields' "Field" statements,
// and keeps the formulas naming the blocks printed before and after it.
// The block families (fixed, float, user, detail, group...) derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/model/block_host.h"
#include "report/model/block_printer.h"
#include "report/model/report_element.h"

namespace qy {

class TFloatBlock;
class TReportField;

enum TBlockPosMode : std::uint8_t { bpStandard, bpLabel, bpSlave, bpXY, bpNested };
enum TBlockPrintStatus : std::uint8_t {
  psNone,
  psChained,
  psEventDone,
  psPageSkipped,
  psRetry,
  psSuspended,
  psOk,
  psCanceled
};
// Standard block kinds; the description of a block is message 1910 + kind.
enum TBlockKind : std::uint8_t {
  bkBackground,
  bkColHeader,
  bkDetail,
  bkFirstPageBackground,
  bkFirstPageFooter,
  bkFirstPageHeader,
  bkPageFooter,
  bkPageHeader,
  bkPageSkip,
  bkGroupFooter,
  bkGroupHeader,
  bkReportFooter,
  bkReportHeader,
  bkGraphic = 14,
  bkUser = 15
};
// The kind of a standard block name (group levels read off the digits of
// "GroupHeader"/"GroupFooter"); a user block for any other name.
TBlockKind BlockKindOfName(const std::string& name, int* groupLevel = nullptr);

const std::vector<std::string>& NestWords();
const std::vector<std::string>& ImageDisplayModeWords();

class TReportBlock : public TReportElement {
 public:
  // Refuses a name the report already has (1016) or one holding any of
  // ".;:@\/+" (43); registers itself at the end of the block list.
  TReportBlock(const std::string& name, TBlockHost& host, TBlockKind kind);
  ~TReportBlock() override;
  // This block as a float block, or none (asked for every printed field).
  virtual const TFloatBlock* AsFloatBlock() const { return nullptr; }

  TBlockHost& Host() const { return host_; }
  TDocument& Document() const;
  TBlockKind Kind;

  // The formulas as script texts: a constant, or "(" expression ")".
  std::string PrintBeforeFormula, PrintAfterFormula, VisibleFormula = "1";
  bool GrantsContinuity = false;
  std::int32_t LevelHeight = 0;  // pixels
  long double ColorGradientTopMargin = 0, ColorGradientBottomMargin = 0;
  std::string ImageName;
  TBlockPosMode PosMode = bpStandard;
  TBlockPrintStatus PrintStatus = psNone;
  std::int32_t ResumeIndex = 0, PrintCount = 0;
  bool Cancelled = false, InEvent = false, MovedX = false, MovedY = false;
  bool SavedToTOC = false;  // copied into the contents report

  // Fields in print order; names compared without regard to case.
  int FieldCount() const { return int(fields_.size()); }
  TReportElement& Fields(int index) const { return *fields_.at(index); }
  TReportElement* FindField(const std::string& name) const;
  TReportElement& FieldByName(const std::string& name) const;  // 38 when absent
  void AddField(std::unique_ptr<TReportElement> field);
  // Frees the field at `index`.
  void RemoveField(int index);
  // Frees a field of the block (a group key field refuses, 1111).
  void DeleteField(TReportElement& field);
  // Moves the field at `from` to `to` in the print order.
  void MoveField(int from, int to);
  // Replaces a field of this block (else 2) by a field of another data
  // type that takes over its name, look, position, formulas and place;
  // its source becomes a constant (a mirror in a chart block). Every block
  // and field is told, the old field is freed; answers the new one.
  TReportField& ChangeFieldType(TReportField& field, TDataType type);
  // Counts the fields printed in the current row (-1 before the first).
  std::int32_t FieldPrintCounter = -1;
  // Frees every field.
  void Clear();
  // A field name free in this block, from a base name.
  std::string DefaultFieldName(const std::string& base) const;
  int Index() const;
  void Cancel() { Cancelled = true; }

  std::string GetDescription() const override;
  void SetDescription(const std::string& text) override;
  bool GetVisible() const override;
  void SetVisible(bool flag) override { VisibleFormula = flag ? "1" : "0"; }
  // Another block of that name: 1016. Formulas naming only the old name follow.
  void SetName(const std::string& name) override;
  void SetNest(TNestMode mode) override;
  void SetModified(bool flag) override;
  bool BelongsToModel() const override;
  // The block named so in the visual model becomes the model; the fields
  // that followed the former name follow the new one, the others look
  // their own model up again. An empty name drops the model and every
  // field's model name.
  void SetModelName(const std::string& name) override;
  // The block and its fields look their models up again by name (after the
  // visual model was loaded again or dropped: none is left pointing into a
  // model that is gone).
  void ApplyModel();
  bool CanResizeHorizontally() const override;
  bool CanResizeVertically() const override;
  std::int32_t SheetPX() const override { return PX; }
  std::int32_t SheetPY() const override { return PY(); }
  std::int32_t CanvasPX() const final;
  std::int32_t CanvasPY() const final;
  // {CanvasPX(), CanvasPY()} with one ask of the margins: a field asks for
  // both at each placing and each print.
  page::TPoint CanvasPos() const;
  void Delete() override {}
  void CheckMinimumWidth() override {}
  void PrintBackgroundColorGradient(std::int32_t, std::int32_t, std::int32_t,
                                    std::int32_t) override {}
  void SetCompactable(bool flag) override { Compactable = flag; }
  void UpdateForMaxWidth() override;
  void AdjustHeight() override {}
  void AdjustWidth() override {}

  // ----- Printing (through the run engine's printer)
  // 2 outside a run engine. In line: asked several times for every block
  // of every row.
  TBlockPrinter& Printer() const {
    if (TBlockPrinter* printer = host_.Printer()) return *printer;
    NoPrinter();
  }
  // A field of the report was replaced by another, or is being deleted.
  virtual void NotifyFieldChange(TReportField* /*oldField*/, TReportField* /*newField*/) {}
  virtual void NotifyFieldDelete(TReportField* /*field*/) {}
  // Spacing kept on a side (1 left, 2 top, 3 right, 4 bottom).
  virtual std::int32_t PSpacing(int) const { return 0; }
  // A group header printed again at the top of a page.
  virtual bool GetIsRepeated() const { return false; }
  // Runs the event when due; answers whether the block prints now, placed.
  virtual bool PreparePrint();
  virtual void ExecEvent();
  virtual void CallEvent();
  // Places the block (nest modes, page width) and its print size.
  virtual void SetPrintBounds(bool placeX, bool placeY, bool placeFields);
  virtual void InitPrintOut(bool first);
  // Every field placed by its position mode; fields anchored to fields
  // placed later settle in further passes.
  virtual void CheckFieldPos();
  // Stores the status in the block and in the queue entry being printed.
  void SetPrintStatus(TBlockPrintStatus status);
  // Draws the previous block's border, and its bottom fields' borders, down
  // to this block.
  void PrintContinuityWith(TReportBlock* previous);
  // The common print: border, background picture, the fields from
  // ResumeIndex, and the page break a suspended field asks for.
  void Print() override;

  TQyPersistent* InitChild(TScript& script) override;
  void Validate(TScript& script) override;
  // The "Block" statement, the block's own statements, then its fields.
  void SaveToScript(TScript& script) const override;
  void SavePropsToScript(TScript& script, const TReportObject* defaultModel, bool saveWidth,
                         bool saveHeight) const override;

 protected:
  bool ReadStatement(TScript& script) override;
  // The segments of the block's "Block" statement after its name.
  virtual std::vector<std::string> BlockStatementKind() const { return {}; }
  bool Below4() const { return Device()->ReportVersion() < "4"; }

 private:
  [[noreturn]] static void NoPrinter();
  TFieldDeclaration ReadFieldDeclaration(const TScript& script) const;
  // The fields of one print, by the crosstab mode: collective fields once
  // per column; false when a field was suspended by the page end.
  bool PrintFields();
  void PrintCrosstabFields(int mode);

  TBlockHost& host_;
  std::vector<std::unique_ptr<TReportElement>> fields_;
  TGivenLength givenLevelHeight_;
};

}  // namespace qy
