// What report blocks need of the output device that owns them: the report's
// document and block list, field creation by data type, the print queue and
// the design state. The run engine's device implements it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/datatypes.h"
#include "report/model/report_element.h"

namespace qy {

class TDocument;
class TReportBlock;
class TReportField;
class TReportBlockList;
class TBlockPrinter;

// Source kinds and calculation modes of a field, as "Field" statements name them.
enum TSourceKind : std::uint8_t { srData, srConst, srCalc, srProg, srMirror, srNone };
enum TCalcMode : std::uint8_t {
  cmNone,
  cmFormula,
  cmDate,
  cmTime,
  cmNow,
  cmAverage,
  cmMax,
  cmMin,
  cmSum,
  cmSumOfPage,
  cmCount,
  cmNumberOfPages,
  cmAutoInc,
  cmPageNumber,
  cmConcat,
  cmTitle,
  cmPrecalcAverage,
  cmPrecalcMax,
  cmPrecalcMin,
  cmPrecalcSum,
  cmPrecalcCount,
  cmPrecalcConcat
};

// A field as a "Field" statement declares it.
struct TFieldDeclaration {
  std::string name;
  TDataType dataType = dtString;
  TSourceKind source = srConst;
  TCalcMode calcMode = cmNone;
  std::string sourceText;  // data field, constant, operand field or mirrored block
  std::string secondText;  // calculation level or mirrored field
  // Read from a script: the field's own statements follow, among them
  // perhaps a model of its own.
  bool fromScript = false;
};

class TBlockHost {
 public:
  virtual ~TBlockHost() = default;
  virtual TDocument& Document() const = 0;
  virtual TReportBlockList& BlockList() const = 0;
  // A field of the class the data type calls for, in the block, with its source.
  virtual std::unique_ptr<TReportElement> CreateField(TReportBlock& block,
                                                      const TFieldDeclaration& declaration) = 0;
  // Removes one queue entry of that block name.
  virtual void RemoveFromQueue(const std::string& blockName) = 0;
  // The component's design mode (a designer shows the report).
  virtual bool DesignMode() const = 0;
  // A formula text that is not a plain constant, evaluated for the block.
  virtual bool EvaluateBoolean(const TReportBlock& block, const std::string& script) = 0;

  // Of the fields: whether the component has data, the main detail block
  // (running and pre-calculated fields register with it), the group key
  // fields by level (slot 0 unused), and the counting pass a field showing
  // the number of pages asks for.
  virtual bool HasData() const = 0;
  virtual TReportBlock* MainDetailBlock() const = 0;
  virtual void RegisterCalcField(TReportField& field, bool registered) = 0;
  virtual std::vector<TReportField*>& GroupKeyFields() = 0;
  virtual void RequireNumberOfPages() = 0;

  // A fixed block the report takes from its visual model: drawn and
  // printed like the others, never saved with the report.
  virtual bool InheritedFromModel(const TReportBlock& /*block*/) const { return false; }
  // The block of that name in the report's visual model, whose look blocks
  // and fields of that model name take; none without a model or such a block.
  virtual TReportBlock* ModelBlock(const std::string& /*name*/) const { return nullptr; }

  // The run engine blocks print through; none outside a run engine.
  virtual TBlockPrinter* Printer() const { return nullptr; }
};

}  // namespace qy
