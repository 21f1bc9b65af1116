// TCustomFormula: the analyser and evaluator of the formula language. A
// formula is one line of text cut into segments, typed, and reduced by
// operator priority to one value. Data objects come from the subclass (or a
// data-object source), functions from the function list it is given.
//
// A formula object belongs to the thread that evaluates it; many formulas
// share one immutable function list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "env/formula/data_object.h"
#include "env/formula/segment.h"
#include "lib/dates.h"
#include "lib/formats.h"

namespace qy {

class TFunctionList;

class TCustomFormula {
 public:
  // A constant with the environment's function list (the built-in one
  // without environment or before the list is built) and no report.
  TCustomFormula();
  virtual ~TCustomFormula();
  TCustomFormula(const TCustomFormula&) = delete;
  TCustomFormula& operator=(const TCustomFormula&) = delete;

  // Parentheses nest at most this deep (1069 past it; the message says so).
  static constexpr int kMaxDepth = 10000;

  bool Constant = true;     // the text is a plain value
  bool Evaluating = false;  // guards against circular references
  bool EditMode = false;    // open in the formula editor
  bool WantSyntaxColors = false;
  // The formula editor's evaluation: functions with side effects are not
  // run; their results are the empty value of their type.
  bool DryRun = false;
  std::string Text;
  std::int32_t ErrorStart = 0, ErrorLength = 0;  // in characters
  std::vector<TSyntaxColor> SyntaxColors;
  std::vector<std::unique_ptr<TSegment>> Segments;
  std::vector<TSegment*> WorkList;
  const TFunctionList* FunctionList;    // not owned
  TFormulaReport* Report = nullptr;     // not owned
  TDataObjectSource* Fields = nullptr;  // not owned; what FindField looks in
  // The user's settings for numbers, dates and booleans (French by default).
  const TFormatSettings* Settings = nullptr;

  const TFormatSettings& FormatSettings() const;

  void SetText(const std::string& s);
  void SetScript(const std::string& s);
  std::string GetScript() const { return Constant ? Text : "(" + Text + ")"; }
  void Analyse();
  bool Analysed() const { return !Segments.empty(); }
  void Reset();
  virtual void Evaluate();
  void Exec();
  void CheckType(TDataType type);
  void DisableCircRef();
  void ClearSyntaxColors() { SyntaxColors.clear(); }
  void UpdateText();

  std::string AsString();
  long double AsFloat();
  std::int32_t AsInteger();
  TDateTime AsDateTime();
  bool AsBoolean();

  int GetSegmentCount() const { return static_cast<int>(WorkList.size()); }
  // 1051 below 0, 1053 at or beyond the end.
  TSegment& GetSegments(int i) {
    if (i < 0 || i >= GetSegmentCount()) RaiseSegmentIndexError(i);
    return *WorkList[i];
  }
  TSegment* LastSegment0() const { return Segments.empty() ? nullptr : Segments.back().get(); }
  // Makes the argument `k` places after the function segment at `pos` the
  // call's result, in the function segment's place.
  void ChooseArgument(int pos, int k);
  [[noreturn]] void RaiseSegmentError(std::int32_t number, const TSegment* segment);
  [[noreturn]] void RaiseSegmentIndexError(int i);

  // Data objects: the parameters here, the fields of the subclass.
  virtual bool DataObjectAsBoolean(TDataObject& obj);
  virtual long double DataObjectAsFloat(TDataObject& obj);
  virtual std::string DataObjectAsString(TDataObject& obj);
  virtual bool DataObjectIsNull(TDataObject& obj);
  // By default the data-object source's object of that name.
  virtual TDataObject* FindField(const std::string& name, TDataType& type, std::string& realName);
  virtual std::string DataObjectDescription(TDataObject& obj);
  virtual std::string DataObjectName(TDataObject& obj);
  virtual std::string DataObjectNewName(TDataObject& obj);
  virtual void DisplayFields(std::uint8_t kind, TFormulaList& list, bool descriptive);
  // The file a function may read under `name` (ReadTextFile): a run inside
  // a web site reads only below its root (9301 with the name, as for a name
  // with a ".." part); a report's formula reads in its report's folders.
  virtual std::string ReadableFile(const std::string& name) const;

  // Parameters: Kind 1 the report's, Kind 2 the global ones.
  void DisplayParams(std::uint8_t kind, TFormulaList& list, bool descriptive);
  TDataObject* FindLocalParam(const std::string& name, TDataType& type);
  TDataObject* FindCommonParam(const std::string& name, TDataType& type);
  // A global parameter, held by `holder` for as long as it is named.
  TDataObject* FindGlobalParam(const std::string& name, TDataType& type,
                               std::unique_ptr<TDataObject>& holder);
  bool ParamAsBoolean(const std::string& name);
  long double ParamAsFloat(const std::string& name);
  // Booleans in the words of `settings` (the formula's when none).
  std::string ParamAsString(const std::string& name, const TFormatSettings* settings = nullptr);
  std::string ParamDescription(const std::string& name);

 private:
  void EmitToken(std::size_t& start, std::size_t end, std::int32_t position);
  void AddOperator(TOperator op, std::size_t offset, std::int32_t position, int& depth);
  void RegisterParenthesis(const TSegment& segment, int depth);
  void EvaluateWorkList();
  void EvaluateGroup(int end);
  int ComputeOperation(int pos);
  int ComputeFunction(int pos);
  int ComputeCase(int pos);
  void CallCompute(TSegment& function, int pos);
  void RemoveSegments(int from, int count);
  void ComputeNumeric(int pos, bool binary);
  void ComputeComparison(int pos);
  void ComputeLogical(int pos);
  // The parameter's value: report, common, then global; else added to the
  // report with a warning.
  TValue ParamValue(const std::string& name);
  void CheckResult();

  bool resetPending_ = false;  // a syntax error met while evaluating
  std::uint64_t changes_ = 0;  // segments removed or computed so far
};

}  // namespace qy
