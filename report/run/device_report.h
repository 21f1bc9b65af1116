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
#include "report/run/archive_report.h"
#include "report/run/report_data_section.h"
#include "report/run/report_device.h"

namespace qy {

class TQuillory;
class TModelReport;
class TLibrary;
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
  void SetBuilder(std::unique_ptr<TCustomBuilder> builder) { builder_ = std::move(builder); }

  // Wired by the owner: the data engine's section, the builder for a
  // "BUILDER" name (else the component's CreateBuilder), and the formula
  // evaluation.
  TReportDataSection* Data = nullptr;
  // The report's own data section (its data engine): it becomes `Data` and
  // lives as long as this report.
  void AdoptData(std::unique_ptr<TReportDataSection> data) {
    ownData_ = std::move(data);
    Data = ownData_.get();
  }
  TBuilderFactory MakeBuilder;
  TEvaluator Evaluate;
  bool InSubReportContext = false;
  TDocumentSettings ReportSettings;

  TReportBlock* FindBlock(std::string_view name) const { return blocks_->FindBlock(name); }
  TReportBlock& BlockByName(const std::string& name) const;  // 1040 when absent
  // A block of the class its name (or the kind given) calls for.
  TReportBlock& CreateBlock(const std::string& name, int kind = -1);
  TReportBlock& CreateStandardBlock(const std::string& name) { return CreateBlock(name); }
  // A program-fed field of a data type in a block.
  TReportField& CreateProgField(const std::string& name, TDataType type, TReportBlock& block);
  // Frees a block; the fields of the other blocks that refer to its fields
  // (totals, slaves, mirrors) let go of them first.
  void DeleteBlock(TReportBlock& block);
  // The fields and blocks other than `own` let go of a field about to be
  // freed (only its address is compared).
  void ReleaseField(const TReportField* gone, const TReportBlock* own) const;
  // Empties the report before another is read: blocks, builder, group
  // keys, and its data description.
  void Clear();
  // Clear but for the data, which a run goes on reading.
  void ClearLayout();

  // An empty report built in memory (while the device runs: 3719): with
  // `full`, a new document with the user's defaults, no data description
  // and one "Detail" block; without, every block but the first is deleted.
  void InitEmptyReport(bool full = true);

  // ----- Paged archive given as the report
  // Wired by the owner: the reader of archives (none: a file that is no
  // report script is refused).
  TArchiveReportFactory MakeArchiveReport;
  TArchiveReport* Archive() const { return archive_.get(); }
  void SetArchive(std::unique_ptr<TArchiveReport> archive) { archive_ = std::move(archive); }
  // The loaded file is an archive (or the report's name says one: ".rsl",
  // ".exe").
  bool IsArchive() const;

  // ----- Visual model
  TModelReport* Model() const { return model_.get(); }
  // A copy of a block of another report, read into this one (a block of
  // the same name is replaced); 1040 when the copy cannot be found.
  TReportBlock& ImportBlock(const TReportBlock& block);
  // The model's fixed blocks this report does not have, imported.
  void ImportModelFixedBlocks();
  // The fixed blocks this report takes from its model, deleted.
  void DeleteInheritedFixedBlocks();
  bool InheritedFromModel(const TReportBlock& block) const override;
  TReportBlock* ModelBlock(const std::string& name) const override;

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
  bool CrosstabMode() const override { return Data && Data->CrosstabMode(); }
  std::string ReportFileName() const override;
  std::vector<std::string>& NonInheritedFixedBlocks() override { return nonInherited_; }
  std::string ComponentModelName() const override;
  TDocument* ModelDocument() const override;
  // The component's model becomes `name`: its file is loaded (the model of
  // that name, else a replacement) when the program has an environment;
  // an empty name drops the model.
  void LoadModel(const std::string& name) override;
  void CheckModel(const std::string& name) override;
  void RegisterLibrary(const std::string& fileName) override;
  bool BriskPrinterInstalled() const override;
  std::string UserLanguage() const override;
  TQyPersistent* ParameterChild(const std::string& name, int dataType) override;
  TQyPersistent* ViewChild(const std::string& name) override;
  void SaveParameters(TScript& script) const override;
  void SaveViews(TScript& script) const override;
  std::optional<std::vector<std::string>> UserPreference(const std::string& name) const override;
  std::string DefaultReportLanguage() const override;
  std::string DefaultModelName() const override;
  std::vector<TReportField*> ReportFields() const override;
  void SetDeviceResolution(std::int32_t horizontal, std::int32_t vertical) override;
  TFormatSettings UserFormats() const override;
  std::vector<TFunctionLibrary*> EnvironmentLibraries() const override;
  TFunctionLibrary* LibraryByName(const std::string& name) const override;

  // ----- TBlockHost
  std::unique_ptr<TReportElement> CreateField(TReportBlock& block,
                                              const TFieldDeclaration& d) override;
  void RemoveFromQueue(const std::string& blockName) override;
  bool EvaluateBoolean(const TReportBlock& block, const std::string& script) override;
  bool HasData() const override { return Data && Data->HasData(); }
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
  std::unique_ptr<TReportDataSection> ownData_;
  std::unique_ptr<TModelReport> model_;
  std::unique_ptr<TArchiveReport> archive_;
  // The environment's libraries as the document sees them, made on demand.
  TFunctionLibrary* LibraryView(TLibrary& library) const;
  mutable std::map<const TLibrary*, std::unique_ptr<TFunctionLibrary>> libraryViews_;
  std::vector<std::string> nonInherited_;
  std::vector<TReportField*> groupKeys_, calcFields_;
  std::map<std::pair<const TReportBlock*, std::string>, std::unique_ptr<TQyFormula>> formulas_;
};

}  // namespace qy
