// The report a device holds: its document, its blocks and its builder, read
// from a report script (the device is the root of the load and dispatches the
// sections RESOURCES, DOCUMENT, DATA, BUILDER and REPORT) and written back.
// It makes blocks by their standard names and fields by their data types.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/model/block_list.h"
#include "report/model/custom_builder.h"
#include "report/model/document.h"
#include "report/model/report_field.h"
#include "report/run/report_data_section.h"
#include "report/run/report_device.h"

namespace qy {

class TQuillory;
class TQyFormula;

// The kind, kind code and group level of a block name.
struct TBlockIdentity {
  int kind = -1, kindCode = -1, level = 0;
};
// Kind as given (-1: a user block when the name is no standard one).
TBlockIdentity IdentifyBlockName(const std::string& name, int kind = -1);

class TDeviceReport : public TQyPersistent, public TDocumentHost, public TBlockHost {
 public:
  using TBuilderFactory = std::function<std::unique_ptr<TCustomBuilder>(const std::string& name)>;
  // A formula text of a block or field, evaluated as a Boolean.
  using TEvaluator = std::function<bool(const TReportBlock&, const std::string& script)>;

  // Becomes the report the device runs.
  TDeviceReport(TReportDevice& device, TQuillory& report);
  ~TDeviceReport() override;
  // Makes this report (a data context's) the one the device runs.
  void Install();
  // The formula of a script text of a block, analysed once.
  TQyFormula& Formula(const TReportBlock* block, const std::string& script);

  TReportDevice& Device() const { return device_; }
  TDocument& Document() const override { return *document_; }
  TReportBlockList& BlockList() const override { return *blocks_; }
  TCustomBuilder* Builder() const { return builder_.get(); }

  // Wired by the owner: the data engine's section, the builder the component
  // makes for a "BUILDER" name, and the formula evaluation.
  TReportDataSection* Data = nullptr;
  TBuilderFactory MakeBuilder;
  TEvaluator Evaluate;
  bool InSubReportContext = false;
  TDocumentSettings ReportSettings;

  TReportBlock* FindBlock(const std::string& name) const { return blocks_->FindBlock(name); }
  TReportBlock& BlockByName(const std::string& name) const;  // 1040 when absent
  // A block of the class its name (or the kind given) calls for.
  TReportBlock& CreateBlock(const std::string& name, int kind = -1);
  TReportBlock& CreateStandardBlock(const std::string& name) { return CreateBlock(name); }
  // A program-fed field of a data type in a block.
  TReportField& CreateProgField(const std::string& name, TDataType type, TReportBlock& block);
  void DeleteBlock(TReportBlock& block);
  // Empties the report before another is read: blocks, builder, group keys.
  void Clear();

  TQyPersistent* InitChild(TScript& script) override;
  void EndLoad(TScript& script, bool& discard) override;
  void SaveToScript(TScript& script) const override;

  // ----- TDocumentHost
  TDocumentSettings& Settings() override { return ReportSettings; }
  TLangManager& Languages() override;
  bool IsModel() const override;
  bool InSubReport() const override { return InSubReportContext; }
  bool InMainDocumentSubReport() const override { return false; }
  bool DeviceOpen() const override { return device_.Opened; }
  bool DesignMode() const override;
  bool CrosstabMode() const override { return false; }
  std::string ReportFileName() const override;
  std::vector<std::string>& NonInheritedFixedBlocks() override { return nonInherited_; }
  std::string ComponentModelName() const override;
  TDocument* ModelDocument() const override { return nullptr; }
  void LoadModel(const std::string& name) override;
  void RegisterLibrary(const std::string& fileName) override;
  bool BriskPrinterInstalled() const override { return false; }
  std::string UserLanguage() const override;
  TQyPersistent* ParameterChild(const std::string& name, int dataType) override;
  TQyPersistent* ViewChild(const std::string& name) override;
  void SaveParameters(TScript& script) const override;
  void SaveViews(TScript& script) const override;

  // ----- TBlockHost
  std::unique_ptr<TReportElement> CreateField(TReportBlock& block, const TFieldDeclaration& d) override;
  void RemoveFromQueue(const std::string& blockName) override;
  bool EvaluateBoolean(const TReportBlock& block, const std::string& script) override;
  bool HasData() const override { return !Data || Data->HasData(); }
  TReportBlock* MainDetailBlock() const override { return FindBlock("Detail"); }
  void RegisterCalcField(TReportField& field, bool registered) override;
  std::vector<TReportField*>& GroupKeyFields() override { return groupKeys_; }
  void RequireNumberOfPages() override { device_.PagesRequired = true; }
  TBlockPrinter* Printer() const override { return &device_; }

  const std::vector<TReportField*>& CalcFields() const { return calcFields_; }

 private:
  TQyPersistent* SectionChild(TScript& script);

  TReportDevice& device_;
  TQuillory& report_;
  std::unique_ptr<TDocument> document_;
  std::unique_ptr<TReportBlockList> blocks_;
  std::unique_ptr<TCustomBuilder> builder_;
  std::unique_ptr<TQyPersistent> skipper_;
  std::vector<std::string> nonInherited_;
  std::vector<TReportField*> groupKeys_, calcFields_;
  std::map<std::pair<const TReportBlock*, std::string>, std::unique_ptr<TQyFormula>> formulas_;
};

}  // namespace qy
