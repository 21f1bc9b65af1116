// The report functions: what report formulas may call besides the built-in
// functions of the formula language. They read the state of the run (pages,
// rows, the current position, blocks, margins, the channel) and define
// values while the report runs (common parameters, colours, formats, the
// page number, field values), and write text files. Each descriptor comes
// from the compiled-in name and code tables; its description and argument
// names are the language library's text 800 + its identifier.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "env/formula/function.h"

namespace qy {

class TFunctionList;

enum TQyFunctionID : std::uint8_t {
  qfBlockHeight,
  qfBlockWidth,
  qfBlockX,
  qfBlockY,
  qfChannel,
  qfCm,
  qfCurrentX,
  qfCurrentY,
  qfHeight,
  qfInch,
  qfLeftMargin,
  qfLowerMargin,
  qfModelName,
  qfPageNumber,
  qfBlockExists,
  qfReportName,
  qfReportPath,
  qfRightMargin,
  qfRowIndex,
  qfRowIndexInGroup,
  qfUpperMargin,
  qfWantBackground,
  qfWidth,
  qfDefineColor,
  qfDefineFormat,
  qfDefineModel,
  qfDefineReportLanguage,
  qfDefineUserLanguage,
  qfDefinePage,
  qfDefineValue,
  qfBlockRepeated,
  qfSqlExec,
  qfSqlLookUp,
  qfInteractiveLinkSubtitle,
  qfDefineBoolParam,
  qfDefineDateParam,
  qfDefineNumParam,
  qfDefineStrParam,
  qfRealPageNumber,
  qfSqlQuotes,
  qfSqlDate,
  qfPublishReport,
  qfMessage,
  qfQuestion,
  qfNil,
  qfLastPrintedValue,
  qfInWebSite,
  qfCrosstabKeyValue,
  qfSubTitle,
  qfTruncateInfo,
  qfWriteTextFile,
  qfTopMargin,
  qfBottomMargin,
  qfDatasetLimitationInfo,
  qfCopyIndex,
};
inline constexpr int kReportFunctionCount = 55;
inline constexpr std::uint16_t kFirstReportFunctionText = 800;

class TQyFunction final : public TFunction {
 public:
  explicit TQyFunction(TQyFunctionID id);
  TQyFunctionID ID;

  std::string Description() const override;
  std::string ArgNames() const override;
  std::int32_t HelpContext() const override { return kFirstReportFunctionText + ID; }
  // The action functions, and those that ask, show, publish, write a file
  // or run SQL.
  bool HasSideEffects() const override;
  // Only in a report formula: elsewhere the call fails.
  void Compute(TCustomFormula& formula, int pos) const override;

  // Whether the run computes it; the others are not offered to formulas.
  static bool Available(TQyFunctionID id);
};

// The functions of report formulas: those of `base`, then the report
// functions the run computes.
std::unique_ptr<const TFunctionList> ReportFunctionList(const TFunctionList& base);

}  // namespace qy
