// The report builder: turns a document style and the fields chosen in the
// data engine into the blocks and fields of a report, on top of its visual
// model, and rebuilds the generated parts when the query changes. Its
// options are saved with the report (the "BUILDER" section) so that a
// report can be refreshed later. A new report is built by its first run,
// with the data open (the component's OnStart).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/model/custom_builder.h"

namespace qy {

class TDataEngine;
class TDesignReport;
class TGField;
class TReportField;
class TReportNumField;
class TDeviceReport;
class TDocument;
class TGraphicBlock;
class TKeyInfo;
class TReportBlock;
class TReportDevice;

// Options of a report assembly and of a list's grouping, as bit sets.
enum TAssemblyOption : std::uint8_t { asNewPage, asReportHeader, asCover, asTOC };
enum TLayoutOption : std::uint8_t { loParagraph, loChapter, loNewPage };
using TOptionSet = std::uint8_t;
constexpr TOptionSet OptionBit(int option) { return TOptionSet(1u << option); }

// The share of its width each string field of a row keeps so that the row
// fits `available` pixels: `widths` of the fields, `strings` true for string
// fields. With `stretch` a row narrower than the room widens to fill it.
long double DetailWidthFactor(const std::vector<std::int32_t>& widths,
                              const std::vector<bool>& strings, std::int32_t available,
                              bool stretch);

// The print-after chain of an assembly of `reports`: each report, a page
// feed before it ("/", or "///" to print its first-page header too) and its
// table-of-contents entry ("%TOC<n>") as the options ask.
std::string AssemblyChain(const std::vector<std::string>& reports, TOptionSet style);
// An envelope's X or Y formula: the position with two decimals and a point.
std::string EnvelopeFormula(long double position);

class TReportBuilder : public TCustomBuilder {
 public:
  explicit TReportBuilder(TDesignReport& report);
  ~TReportBuilder() override;

  TOptionSet AssemblyStyle = 0;
  bool Built = false;
  bool Chart = false;
  bool Data = true;
  long double EnvelopeX = 0, EnvelopeY = 0;
  std::int32_t FirstTotalIndex = 0;
  std::vector<std::string> AddressFields, BodyFields, BusinessFields;
  TOptionSet Layout = 0;
  bool WasCrossTab = false;
  std::vector<std::string> TotalFields;
  std::int32_t LabelColumn = -1;

  // The list groups its rows (one level or two).
  bool Groups() const { return (Layout & (OptionBit(loParagraph) | OptionBit(loChapter))) != 0; }
  int GroupLevels() const;

  // ----- Script section
  bool AnalyseScriptParam(TScript& script) override;
  void SaveToScript(TScript& script) const override;
  void Validate(TScript& script) override;

  // ----- Operations
  void BuildReport() override;
  bool CanBuildReport() const override { return true; }
  // With the data open: a list of the result's rows without groups (a
  // cube's front face: its Y values down, one column per X value and the
  // row totals last); every field but the first totalled in
  // `numberFormat`, the last column captioned with the glossary's total.
  // The run prints it; the report held stays as it was.
  void BuildFromCube(const std::string& numberFormat);
  // With the device open (in a run: the component holds the refreshed
  // report after it).
  void RefreshReport() override;
  void ResizeBody(bool allFields, bool stretch) override;
  // The chart block "Chart" between "ChartHeader" and "ChartFooter",
  // printed after "GroupFooter0", from the report's chart kind, settings
  // and field roles; without `Chart`, none of them. With the device open.
  void BuildChartBlocks();
  void ClearBuilt() { Built = false; }
  TDesignReport& GetReport() const { return report_; }
  TDataEngine* GetDataEngine() const;
  // The title of another report file (its name when it has none); blanks
  // for line breaks unless `keepLineBreaks`. False when there is no file.
  bool LoadReportTitle(std::string& text, const std::string& fileName, bool keepLineBreaks);
  // The glossary term of that name of the document, else of the dictionary.
  bool FindTermText(std::string& text, const std::string& termName) const;

  // ----- Shared by the styles
  // Deletes the named blocks; "Name*" deletes every block whose name
  // starts with "Name".
  void DeleteBlocks(const std::vector<std::string>& names);
  std::string NewBlockModelName() const;
  void ResetGroupFields();
  std::int32_t BlockPHeight(const std::string& name) const;
  // The name of the first final data field of one of `types` (fields of
  // datasets not joined to a master first); with `numericFallback`, else
  // the first integer or float field.
  std::string FirstFieldOfType(const std::vector<int>& types, bool numericFallback) const;
  std::string TitleFieldName() const;

  // The number of rows ResizeBody measures at most.
  static constexpr int kMeasuredRows = 100;
  // The room between two columns of a list, in cm.
  static constexpr long double kColumnGapCm = 0.2L;
  // Rows measured by the last ResizeBody.
  int MeasuredRows() const { return measuredRows_; }

 private:
  TDeviceReport& Holder() const;
  TDocument& Document() const;
  TReportDevice& Device() const;
  bool AssemblySource() const;
  // The build proper, with the data open.
  void Build();
  void BuildOnStart();
  void KeepBuiltReport();
  void BuildBlank();

  // ----- The list (list_layout.cpp)
  void BuildList();
  void RefreshListGroupHeader(int level);
  void RefreshListColHeader();
  void RefreshListDetail();
  void AddDetailFields(TDataEngine& engine);
  TReportField& AddDetailField(TGField& engineField, const std::string& name);
  bool FrameworkColumn(const TGField& field) const;
  static std::string PeriodHeaderFormat(const TKeyInfo* key);
  std::string ComparisonHeaderText(int state);
  bool ParagraphModel(int level, const std::string& prefix) const;
  void RefreshListTruncateFooterBlock();
  void WidenForTotals(const std::vector<TReportField*>& fields);
  std::vector<TReportNumField*> WidenToKnownTotals(const std::vector<TReportField*>& fields) const;
  void RefreshListPageSkip();
  void RefreshListGroupFooter(int level);
  void MakeChartFrame(const std::string& name, bool header);
  void FillChartBlock(TGraphicBlock& chart);
  void TotalForChart(const TGField& value);
  void UpdateGroupFooter0Chain();
  TReportField& MakeDetailField(TGField& engineField, const std::string& name);
  TReportField& MakeColHeaderField(TGField* engineField, const std::string& name,
                                   TReportField* master1, TReportField* master2, int firstLevel,
                                   int lastLevel);
  TReportField& MakeTotalField(TReportBlock& block, TReportField& detailField, int level,
                               const std::string& name);
  void MakeTotalLabel(TReportBlock& block, const std::string& termName, int level);
  void DeleteDetailField(TReportField& field);
  // A new field of the block, at its end.
  TReportField& NewField(TReportBlock& block, const std::string& name, int dataType, int source,
                         int calcMode, const std::string& sourceText,
                         const std::string& secondText);
  // ----- The other styles (other_styles.cpp)
  void BuildForms();
  void BuildLabels();
  void BuildEnvelopes();
  void BuildInvoices();
  void BuildAddressBlock();
  void BuildBusinessInfos();
  void RefreshInvoiceGroupFooter1();
  void BuildAssembly();
  TReportField& DataField(TReportBlock& block, const TGField& engineField);
  void ChainBelow(TReportBlock& block);
  void CheckDetailHeight(std::int32_t available);
  TReportBlock& ClearedDetail();
  void RejectModelBlocks(const std::vector<std::string>& names);
  void FitBlockHeight(TReportBlock& block);

  // The text of a glossary term, the document keeping the term.
  std::string TermText(const std::string& termName);
  TReportBlock& StandardBlock(const std::string& name);

  // The detail fields of this build in their order, and the totalled ones
  // (parallel to TotalFields).
  std::vector<TReportField*> detailOrder_, totalFieldRefs_;
  int fieldCounter_ = -1;
  // -1 outside a parallel comparison, then 0 to 3: current, reference,
  // difference and difference in percent.
  int comparisonState_ = -1;

  TDesignReport& report_;
  long double cm_ = 1;  // 1 cm in the document's unit
  int measuredRows_ = 0;
  std::string cubeFormat_;  // the number format of a cube's columns while building one
};

}  // namespace qy
