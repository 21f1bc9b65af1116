#include "report/run/device_report.h"

#include <algorithm>

#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/strings.h"
#include "platform/nocase.h"
#include "report/model/report_field_kinds.h"
#include "report/run/quillory.h"

namespace qy {

namespace {

int LeadingTabs(const std::string& line) {
  return int(std::find_if(line.begin(), line.end(), [](char c) { return c != '\t'; }) - line.begin());
}

// A section or child read past: takes every statement indented deeper than
// the line that opened it.
class TSkippedSection : public TQyPersistent {
 public:
  explicit TSkippedSection(int level) : level_(level) {}
  bool AnalyseScriptParam(TScript& script) override { return LeadingTabs(script.Line) > level_; }

 private:
  int level_;
};

// The device's view of the loaded document: unit, margins, colours, title.
class TReportDocumentView : public TDeviceDocument {
 public:
  explicit TReportDocumentView(TDocument& document) : d_(document) {}
  long double InchesPerUnit() const override { return d_.InchesPerUnit(); }
  bool CheckMargins() const override { return d_.CheckMargins; }
  std::int32_t LeftMarginPx() const override { return d_.PLeftMargin; }
  std::int32_t TopMarginPx() const override { return d_.PTopMargin; }
  std::int32_t DefaultTopFieldMarginPx() const override {
    return std::max(0, d_.PDefaultFieldTopMargin());
  }
  std::optional<TColor> ColorByName(const std::string& name) const override { return d_.FindColor(name); }
  std::optional<std::string> ColorName(TColor color) const override { return d_.ColorName(color); }
  std::string Title() const override { return d_.GetTitle(); }
  std::int32_t PageWidthPx() const override { return d_.GetPWidth(); }
  std::int32_t PageHeightPx() const override { return d_.GetPHeight(); }
  bool Landscape() const override { return d_.Orientation() == poLandscape; }
  void ApplyNewDimensions() override { d_.ApplyNewDimensions(); }

 private:
  TDocument& d_;
};

const char* const kStandardBlockNames[] = {
    "BACKGROUND", "COLHEADER", "DETAIL", "FIRSTPAGEBACKGROUND", "FIRSTPAGEFOOTER",
    "FIRSTPAGEHEADER", "PAGEFOOTER", "PAGEHEADER", "PAGESKIP", "GROUPFOOTER", "GROUPHEADER"};
const char* const kStandardBlockSpelling[] = {
    "BackGround", "ColHeader", "Detail", "FirstPageBackGround", "FirstPageFooter",
    "FirstPageHeader", "PageFooter", "PageHeader", "PageSkip", "GroupFooter", "GroupHeader"};

}  // namespace

TBlockIdentity IdentifyBlockName(const std::string& name, int kind) {
  TBlockIdentity id;
  std::string upper = AsciiUpperCase(name);
  const std::string prefix = upper.substr(0, 11);
  if (prefix == "GROUPHEADER" || prefix == "GROUPFOOTER") {
    const std::string digits = upper.substr(11);
    if (!digits.empty() && digits.size() <= 3 && std::all_of(digits.begin(), digits.end(), ::isdigit)) {
      id.level = std::stoi(digits);
      upper = prefix;
    } else if (digits.empty()) {
      upper = prefix;
    }
  }
  id.kind = kind;
  for (int i = 0; i < 11; ++i)
    if (upper == kStandardBlockNames[i]) id.kind = i;
  if (id.kind == -1) id.kind = bkUser;
  id.kindCode = id.kind;
  if (id.level == 0 && id.kind == bkGroupFooter) id.kindCode = bkReportFooter;
  if (id.level == 0 && id.kind == bkGroupHeader) id.kindCode = bkReportHeader;
  return id;
}

TDeviceReport::TDeviceReport(TReportDevice& device, TQuillory& report)
    : device_(device), report_(report) {
  document_ = std::make_unique<TDocument>(&device_, *this);
  blocks_ = std::make_unique<TReportBlockList>(
      device_, [this](const std::string& name, const std::string& kind) {
        const int k = kind.empty() ? -1 : nocase::Equal(kind, "Graphic") ? int(bkGraphic) : int(bkUser);
        const TBlockIdentity id = IdentifyBlockName(name, k);
        return std::make_unique<TReportBlock>(name, *this, TBlockKind(id.kindCode));
      });
  device_.SetDocument(std::make_unique<TReportDocumentView>(*document_));
}

TDeviceReport::~TDeviceReport() {
  device_.SetDocument(std::make_unique<TPlainDocument>());
  blocks_->Clear();  // blocks leave the list through this object while it still has one
}

TReportBlock& TDeviceReport::BlockByName(const std::string& name) const {
  TReportBlock* block = FindBlock(name);
  if (!block) RaiseError(Msg::UnknownBlock, name);
  return *block;
}

TReportBlock& TDeviceReport::CreateBlock(const std::string& name, int kind) {
  const TBlockIdentity id = IdentifyBlockName(name, kind);
  std::string given = name;
  if (id.kind <= bkGroupHeader)
    given = kStandardBlockSpelling[id.kind] +
            (id.kind >= bkGroupFooter ? std::to_string(id.level) : std::string());
  return blocks_->Adopt(std::make_unique<TReportBlock>(given, *this, TBlockKind(id.kindCode)));
}

TReportField& TDeviceReport::CreateProgField(const std::string& name, TDataType type, TReportBlock& block) {
  auto field = CreateReportField(block, {name, type, srProg, cmNone, {}, {}});
  TReportField& result = *field;
  block.AddField(std::move(field));
  return result;
}

void TDeviceReport::DeleteBlock(TReportBlock& block) {
  block.Clear();
  blocks_->Free(block);
}

void TDeviceReport::Clear() {
  blocks_->Clear();
  builder_.reset();
  groupKeys_.clear();
  calcFields_.clear();
  nonInherited_.clear();
}

// ----- Loading and saving -------------------------------------------------------

TQyPersistent* TDeviceReport::InitChild(TScript& script) {
  try {
    return SectionChild(script);
  } catch (const std::exception& e) {
    if (!script.RegisterError(e)) throw;
    skipper_ = std::make_unique<TSkippedSection>(LeadingTabs(script.Line));
    return skipper_.get();
  }
}

TQyPersistent* TDeviceReport::SectionChild(TScript& script) {
  const std::string& name = script.ParamName;
  const auto bare = [&] {
    if (!script.ParamValue.empty()) RaiseError(Msg::InvalidSyntax, name + "=" + script.ParamValue);
  };
  const auto skip = [&] {
    skipper_ = std::make_unique<TSkippedSection>(LeadingTabs(script.Line));
    return skipper_.get();
  };
  const TDeviceIoMode io = device_.IoMode;
  if (nocase::Equal(name, "RESOURCES") || nocase::Equal(name, "DOCUMENT")) {
    bare();
    return document_.get();
  }
  if (nocase::Equal(name, "DATA")) {
    bare();
    if (report_.IsModel()) RaiseError(Msg::NotAModelFile, report_.ReportName());
    if (io == dvLoadDocument || !Data) return skip();
    return &Data->DataReader();
  }
  if (nocase::Equal(name, "BUILDER")) {
    if (script.Segments.size() != 1) RaiseError(Msg::InvalidSyntax, name + "=" + script.ParamValue);
    builder_ = MakeBuilder ? MakeBuilder(script.Segments[0]) : std::make_unique<TCustomBuilder>();
    return builder_.get();
  }
  if (nocase::Equal(name, "REPORT")) {
    bare();
    if (io == dvLoadDocument || io == dvLoadDocumentAndData) return skip();
    return blocks_.get();
  }
  if (nocase::Equal(name, "BLOCK")) return script.ErrorList ? blocks_->InitChild(script) : nullptr;
  RaiseError(Msg::InvalidKeyword, name + "=" + script.ParamValue);
}

void TDeviceReport::EndLoad(TScript& script, bool&) {
  for (int b = 0; b < blocks_->BlockCount(); ++b) {
    TReportBlock& block = blocks_->Blocks(b);
    for (int f = 0; f < block.FieldCount(); ++f) {
      auto* field = dynamic_cast<TReportField*>(&block.Fields(f));
      if (!field || field->SourceKind() != srMirror) continue;
      try {
        field->FindPrimaryField();
      } catch (const std::exception& e) {
        if (!script.RegisterError(e)) throw;
      }
    }
  }
  report_.DoOnLoaded();
}

void TDeviceReport::SaveToScript(TScript& script) const {
  script.Clear();
  document_->SaveToScript(script);
  if (Data) Data->SaveDataSection(script);
  if (builder_ && !(device_.ReportVersion() < "4")) builder_->SaveToScript(script);
  blocks_->SaveToScript(script);
}

// ----- Of the component -----------------------------------------------------------

TLangManager& TDeviceReport::Languages() { return report_.Languages; }
bool TDeviceReport::IsModel() const { return report_.IsModel(); }
bool TDeviceReport::DesignMode() const { return report_.DesignMode; }
std::string TDeviceReport::ComponentModelName() const { return report_.ModelName(); }
void TDeviceReport::LoadModel(const std::string& name) { report_.SetModelName(name); }

std::string TDeviceReport::ReportFileName() const {
  if (report_.ReportDir.empty()) return report_.ReportName();
  return report_.ReportDir + "/" + report_.ReportName();
}

void TDeviceReport::RegisterLibrary(const std::string& fileName) {
  // The landed add-in loading takes the plain file name and looks for it in
  // the configured library folders only.
  if (!Process().Env) RaiseError(Msg::FileNotFound, fileName);
  Environment().SecondaryLibraries.AddLibrary(fileName, report_.ReportDir);
}

std::string TDeviceReport::UserLanguage() const {
  const std::string& code = Process().qyDefaultReportLanguage;
  return code.empty() ? "FR" : code;
}

TQyPersistent* TDeviceReport::ParameterChild(const std::string& name, int dataType) {
  if (Data) return Data->ParameterChild(name, dataType);
  return nullptr;
}

TQyPersistent* TDeviceReport::ViewChild(const std::string& name) {
  return Data ? Data->ViewChild(name) : nullptr;
}

void TDeviceReport::SaveParameters(TScript& script) const {
  if (Data) Data->SaveParameters(script);
}

void TDeviceReport::SaveViews(TScript& script) const {
  if (Data) Data->SaveViews(script);
}

// ----- Of the blocks ---------------------------------------------------------------

std::unique_ptr<TReportElement> TDeviceReport::CreateField(TReportBlock& block,
                                                           const TFieldDeclaration& d) {
  return CreateReportField(block, d);
}

void TDeviceReport::RemoveFromQueue(const std::string& blockName) {
  auto& queue = device_.Queue;
  const auto it = std::find(queue.begin(), queue.end(), blockName);
  if (it != queue.end()) queue.erase(it);
}

bool TDeviceReport::EvaluateBoolean(const TReportBlock& block, const std::string& script) {
  if (!Evaluate) RaiseError(Msg::InternalError, "TDeviceReport.EvaluateBoolean");
  return Evaluate(block, script);
}

void TDeviceReport::RegisterCalcField(TReportField& field, bool registered) {
  std::erase(calcFields_, &field);
  if (registered) calcFields_.push_back(&field);
}

}  // namespace qy
