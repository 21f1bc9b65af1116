/*
 * Ties a report's blocks, document, data and visual model to the device that runs them. The
 * constructor makes the object the device's loaded report and hands the device a view of its
 * document. When a script is read, InitChild passes each section to the document, data, builder or
 * block list, and EndLoad then links mirror fields and imports the model's fixed blocks. The
 * device's IoMode steers these steps, so code that changes it has to put it back. Formulas are
 * cached under block pointers and fields may refer to fields of other blocks, hence the fixed
 * order in which blocks are taken down.
 */
#include "report/run/device_report.h"

#include <algorithm>
#include <array>
#include <utility>

#include "env/addin_libraries.h"
#include "env/data_params.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/process_state.h"
#include "lib/run_context.h"
#include "lib/strings.h"
#include "platform/fonts/font_service.h"
#include "platform/nocase.h"
#include "report/model/fixed_blocks.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field_kinds.h"
#include "report/run/model_report.h"
#include "report/run/quillory.h"
#include "report/run/report_formula.h"

namespace qy {

namespace {

int LeadingTabs(const std::string& line) {
  return int(std::find_if(line.begin(), line.end(), [](char c) { return c != '\t'; }) -
             line.begin());
}

// A section or child read past: takes every statement indented deeper than
// the line that opened it.
class TSkippedSection : public TQyPersistent {
 public:
  explicit TSkippedSection(int level) : level_(level) {}
  // If the opening line has one tab, level_ is 1: lines with two tabs or more are taken, and a
  // line with one tab or none is refused, which ends the section.
  bool AnalyseScriptParam(TScript& script) override { return LeadingTabs(script.Line) > level_; }

 private:
  int level_;
};

// A formula add-in library as the document sees it: its displayers.
class TAddinFunctionLibrary : public TFunctionLibrary {
 public:
  explicit TAddinFunctionLibrary(TLibrary& library) : library_(library) {}
  std::string Name() const override { return library_.Name; }
  std::int32_t DisplayerCount() const override {
    // The entry point is optional; a library without it counts as having no displayers.
    return library_.GetDisplayerCount ? library_.Call(library_.GetDisplayerCount()) : 0;
  }
  std::string DisplayerDef(std::int32_t index) const override {
    if (!library_.GetDisplayerDef) return {};
    // Zero-filled, so a library that writes nothing yields an empty description.
    std::array<char, 256> text{};
    library_.Call(library_.GetDisplayerDef(index, text.data()));
    text.back() = '\0';  // a description holds 255 characters at most
    return text.data();
  }

 private:
  // Not owned: the library has to outlive this view.
  TLibrary& library_;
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
    // A negative default margin reaches the device as 0.
    return std::max(0, d_.PDefaultFieldTopMargin());
  }
  std::optional<TColor> ColorByName(const std::string& name) const override {
    return d_.FindColor(name);
  }
  std::optional<std::string> ColorName(TColor color) const override { return d_.ColorName(color); }
  std::string Title() const override { return d_.GetTitle(); }
  std::int32_t PageWidthPx() const override { return d_.GetPWidth(); }
  std::int32_t PageHeightPx() const override { return d_.GetPHeight(); }
  bool Landscape() const override { return d_.Orientation() == poLandscape; }
  void ApplyNewDimensions() override { d_.ApplyNewDimensions(); }

 private:
  // Not owned. Whoever replaces the report's document must also give the device a new view, as
  // InitEmptyReport does.
  TDocument& d_;
};

// The index of a name is its block kind: IdentifyBlockName stores it as the kind, and CreateBlock
// uses that kind as an index into the spelling table. Both tables must keep the same order, and
// that order must match TBlockKind.
const char* const kStandardBlockNames[] = {
    "BACKGROUND",      "COLHEADER",       "DETAIL",     "FIRSTPAGEBACKGROUND",
    "FIRSTPAGEFOOTER", "FIRSTPAGEHEADER", "PAGEFOOTER", "PAGEHEADER",
    "PAGESKIP",        "GROUPFOOTER",     "GROUPHEADER"};
// The spelling CreateBlock gives to standard blocks, so that "pageheader" is stored as
// "PageHeader".
const char* const kStandardBlockSpelling[] = {
    "BackGround",      "ColHeader",       "Detail",     "FirstPageBackGround",
    "FirstPageFooter", "FirstPageHeader", "PageFooter", "PageHeader",
    "PageSkip",        "GroupFooter",     "GroupHeader"};

// A block of the class its kind calls for.
std::unique_ptr<TReportBlock> MakeKindBlock(const std::string& name, TBlockHost& host,
                                            const TBlockIdentity& id) {
  // Switches on kindCode rather than kind: a group header of level 0 arrives here as
  // bkReportHeader, yet gets the same class as the other group headers.
  const TBlockKind kind = TBlockKind(id.kindCode);
  switch (kind) {
    case bkBackground:
    case bkFirstPageBackground: return std::make_unique<TBackgroundBlock>(name, host, kind);
    case bkPageHeader:
    case bkFirstPageHeader: return std::make_unique<TPageHeaderBlock>(name, host, kind);
    case bkPageFooter:
    case bkFirstPageFooter: return std::make_unique<TPageFooterBlock>(name, host, kind);
    case bkDetail: return std::make_unique<TDetailBlock>(name, host, kind);
    case bkColHeader: return std::make_unique<TColHeaderBlock>(name, host, kind);
    case bkPageSkip: return std::make_unique<TPageSkipBlock>(name, host, kind);
    case bkGroupHeader:
    case bkReportHeader:
      return std::make_unique<TGroupHeaderBlock>(name, host, kind, std::uint8_t(id.level));
    case bkGroupFooter:
    case bkReportFooter:
      return std::make_unique<TGroupFooterBlock>(name, host, kind, std::uint8_t(id.level));
    case bkGraphic: return std::make_unique<TGraphicBlock>(name, host);
    case bkUser: return std::make_unique<TUserBlock>(name, host);
    default: return std::make_unique<TFloatBlock>(name, host, kind);
  }
}

}  // namespace

// Splits a block name into kind and level. "GroupFooter2" is cut after 11 characters into
// "GROUPFOOTER" and "2", giving bkGroupFooter with level 2. A standard name overrides the kind
// passed in. Other names keep that kind, and -1 then becomes bkUser.
TBlockIdentity IdentifyBlockName(const std::string& name, int kind) {
  TBlockIdentity id;
  std::string upper = AsciiUpperCase(name);
  const std::string prefix = upper.substr(0, 11);
  if (prefix == "GROUPHEADER" || prefix == "GROUPFOOTER") {
    const std::string digits = upper.substr(11);
    // Three digits at most keep the number well within stoi's range. A longer or non-numeric tail,
    // as in "GroupHeader1234" or "GroupHeaderX", leaves the full text in place, which then matches
    // no standard name.
    if (!digits.empty() && digits.size() <= 3 &&
        std::all_of(digits.begin(), digits.end(), ::isdigit)) {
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
  // Level 0 stands for the report's own footer and header. Only kindCode changes: kind stays a
  // group kind, so CreateBlock can still build the name "GroupFooter0" from it.
  if (id.level == 0 && id.kind == bkGroupFooter) id.kindCode = bkReportFooter;
  if (id.level == 0 && id.kind == bkGroupHeader) id.kindCode = bkReportHeader;
  return id;
}

TDeviceReport::TDeviceReport(TReportDevice& device, TQuillory& report)
    : device_(device), report_(report) {
  // The document is created first because the device's view, set below, holds a reference to it.
  document_ = std::make_unique<TDocument>(&device_, *this);
  blocks_ = std::make_unique<TReportBlockList>(device_, [this](const std::string& name,
                                                               const std::string& kind) {
    // The declared kind counts only for names that are not standard ones: none gives -1, "Graphic"
    // gives bkGraphic and other words give bkUser. For a name such as "Detail", IdentifyBlockName
    // puts the standard kind in its place.
    const int k = kind.empty() ? -1 : nocase::Equal(kind, "Graphic") ? int(bkGraphic) : int(bkUser);
    return MakeKindBlock(name, *this, IdentifyBlockName(name, k));
  });
  device_.SetDocument(std::make_unique<TReportDocumentView>(*document_));
  device_.LoadedReport = this;
}

TDeviceReport::~TDeviceReport() {
  // Another report may have been installed on the device since; its pointer and view must then
  // stay. Otherwise a plain document replaces the view, which would be left referring to the
  // document freed with this object.
  if (device_.LoadedReport == this) {
    device_.LoadedReport = nullptr;
    device_.SetDocument(std::make_unique<TPlainDocument>());
  }
  formulas_.clear();
  blocks_->Clear();  // blocks leave the list through this object while it still has one
}

// Repeats the constructor's last two steps, for a report whose place on the device another one has
// taken.
void TDeviceReport::Install() {
  device_.LoadedReport = this;
  device_.SetDocument(std::make_unique<TReportDocumentView>(*document_));
}

// Creates the formula for a block and script text at the first request and returns the same one
// afterwards. The map lookup inserts an empty pointer for a new key, which is filled in place
// through the reference. The result lasts until its block is deleted or the layout is cleared.
TQyFormula& TDeviceReport::Formula(const TReportBlock* block, const std::string& script) {
  std::unique_ptr<TQyFormula>& formula = formulas_[{block, script}];
  if (!formula) {
    formula = std::make_unique<TQyFormula>(block, device_);
    formula->SetScript(script);
  }
  return *formula;
}

// Raises an error for an unknown name, so callers need no null check; use FindBlock where a
// missing block is acceptable.
TReportBlock& TDeviceReport::BlockByName(const std::string& name) const {
  TReportBlock* block = FindBlock(name);
  if (!block) RaiseError(Msg::UnknownBlock, name);
  return *block;
}

TReportBlock& TDeviceReport::CreateBlock(const std::string& name, int kind) {
  const TBlockIdentity id = IdentifyBlockName(name, kind);
  std::string given = name;
  // A standard kind replaces the given name by its own spelling, so a different name passed with
  // bkDetail becomes "Detail". Group kinds also get their level: "groupheader1" becomes
  // "GroupHeader1". Both comparisons rely on the two group kinds coming last among the standard
  // ones.
  if (id.kind <= bkGroupHeader)
    given = kStandardBlockSpelling[id.kind] +
            (id.kind >= bkGroupFooter ? std::to_string(id.level) : std::string());
  return blocks_->Adopt(MakeKindBlock(given, *this, id));
}

TReportField& TDeviceReport::CreateProgField(const std::string& name, TDataType type,
                                             TReportBlock& block) {
  auto field = CreateReportField(block, {name, type, srProg, cmNone, {}, {}});
  // Taken before the pointer moves into the block: the field object stays where it is, but `field`
  // must not be used after the move.
  TReportField& result = *field;
  block.AddField(std::move(field));
  return result;
}

// The order matters: cached formulas go first, then the other blocks are told about each field
// while it still exists, and only then are the fields and the block itself freed.
void TDeviceReport::DeleteBlock(TReportBlock& block) {
  // A later block could be allocated at the same address and would then find formulas left under
  // this key.
  std::erase_if(formulas_, [&block](const auto& entry) { return entry.first.first == &block; });
  for (int i = 0; i < block.FieldCount(); ++i)
    if (const TReportField* gone = block.Fields(i).AsField()) ReleaseField(gone, &block);
  block.Clear();
  blocks_->Free(block);
}

// Announces the end of a field to the fields of the other blocks and to those blocks themselves.
// `own`, the block being deleted, is passed over because its fields all go together; with a null
// `own` every block is told.
void TDeviceReport::ReleaseField(const TReportField* gone, const TReportBlock* own) const {
  TReportField* field = const_cast<TReportField*>(gone);
  for (int b = 0; b < blocks_->BlockCount(); ++b) {
    TReportBlock& other = blocks_->Blocks(b);
    if (&other == own) continue;
    for (int i = 0; i < other.FieldCount(); ++i)
      if (TReportField* f = other.Fields(i).AsField()) f->NotifyFieldDelete(field);
    other.NotifyFieldDelete(field);
  }
}

// Also empties the data, which ClearLayout leaves alone. Data may be null.
void TDeviceReport::Clear() {
  ClearLayout();
  if (Data) Data->ClearData();
}

// Drops the blocks and what depends on them but keeps the document, the model and the data.
// Formulas are built on block pointers, so they go before the blocks. calcFields_ holds plain
// pointers to fields and must not survive them.
void TDeviceReport::ClearLayout() {
  formulas_.clear();
  blocks_->Clear();
  builder_.reset();
  groupKeys_.clear();
  calcFields_.clear();
  nonInherited_.clear();
}

// Starts a new report held in memory; refused while the device is open. With `full`, blocks, data,
// settings and document are all reset. Without it, the first block, the document, the settings and
// the data stay.
void TDeviceReport::InitEmptyReport(bool full) {
  if (device_.Opened) RaiseError(Msg::ReportAlreadyRunning, report_.ReportName());
  report_.HeldInMemory = true;
  if (report_.ReportName().empty() && Process().Env) {
    const std::string name = Environment().DefaultReportName();
    report_.ReportDir = Environment().DefaultReportDir;
    // Keeps the part after the last folder separator: "a/b" gives "b". Without a separator, npos +
    // 1 wraps to 0 and the whole name is kept.
    report_.SetReportName(name.substr(name.find_last_of("/\\") + 1));
  }
  device_.IoMode = dvNone;
  if (!full) {
    // Counts down so that a deletion does not shift blocks still to be visited, and stops before
    // block 0. Of three blocks, number 2 and then number 1 are deleted.
    for (int b = blocks_->BlockCount(); b-- > 1;) DeleteBlock(blocks_->Blocks(b));
  } else {
    Clear();
    // The screen's resolution first, so that the defaults' pixels are its own.
    device_.PixelsPerInchX = device_.PixelsPerInchY = fonts::kScreenDpi;
    ReportSettings = {};
    document_ = std::make_unique<TDocument>(&device_, *this);
    // The former view refers to the document just freed, so it is replaced before AssignDefaults
    // runs.
    device_.SetDocument(std::make_unique<TReportDocumentView>(*document_));
    document_->AssignDefaults();
  }
  const std::string& language = ReportSettings.DefaultLanguage;
  if (!language.empty()) report_.SetReportLanguage(language);
  // The full path has already set this; here it covers the reduced one too.
  device_.PixelsPerInchX = device_.PixelsPerInchY = fonts::kScreenDpi;
  // Clear has left no blocks, so a full start needs a detail block. The reduced path has kept its
  // first block instead.
  if (full) CreateStandardBlock("Detail");
}

// ----- Loading and saving -------------------------------------------------------

TQyPersistent* TDeviceReport::InitChild(TScript& script) {
  // The lines of a section that could not be read are skipped.
  const auto skip = [&] {
    // Held in a member because the reader goes on using the returned pointer after this method has
    // ended.
    skipper_ = std::make_unique<TSkippedSection>(LeadingTabs(script.Line));
    return skipper_.get();
  };
  return script.RecordingErrors([&] { return SectionChild(script); }, skip);
}

// Picks the object that reads a section's lines. IoMode decides what is passed over:
// dvLoadDocument skips both DATA and REPORT, while dvLoadDocumentAndData skips only REPORT. An
// unknown keyword raises an error, which InitChild handles.
TQyPersistent* TDeviceReport::SectionChild(TScript& script) {
  const std::string& name = script.ParamName;
  // For sections that take no value: "DATA" is accepted, "DATA=x" is a syntax error.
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
    // A visual model carries no data section, so finding one means the file is not a model.
    if (report_.IsModel()) RaiseError(Msg::NotAModelFile, report_.ReportName());
    if (io == dvLoadDocument || !Data) return skip();
    return &Data->DataReader();
  }
  if (nocase::Equal(name, "BUILDER")) {
    if (script.Segments.size() != 1) RaiseError(Msg::InvalidSyntax, name + "=" + script.ParamValue);
    // The single value selects the builder to create. The MakeBuilder hook, when set, takes
    // precedence over the component's own factory, and the result replaces the former builder.
    builder_ =
        MakeBuilder ? MakeBuilder(script.Segments[0]) : report_.CreateBuilder(script.Segments[0]);
    return builder_.get();
  }
  if (nocase::Equal(name, "REPORT")) {
    bare();
    if (io == dvLoadDocument || io == dvLoadDocumentAndData) return skip();
    return blocks_.get();
  }
  // A block outside REPORT goes to the block list only if the script has an error list; otherwise
  // null is returned.
  if (nocase::Equal(name, "BLOCK")) return script.ErrorList ? blocks_->InitChild(script) : nullptr;
  RaiseError(Msg::InvalidKeyword, name + "=" + script.ParamValue);
}

void TDeviceReport::EndLoad(TScript& script, bool&) {
  for (int b = 0; b < blocks_->BlockCount(); ++b) {
    TReportBlock& block = blocks_->Blocks(b);
    for (int f = 0; f < block.FieldCount(); ++f) {
      auto* field = dynamic_cast<TReportField*>(&block.Fields(f));
      // A mirror may be read before the field it repeats, so the links are made only now that the
      // blocks are there. Each lookup is wrapped separately, so a recorded error leaves the
      // remaining mirrors to be resolved.
      if (!field || field->SourceKind() != srMirror) continue;
      script.RecordingErrors([&] { field->FindPrimaryField(); });
    }
  }
  const TDeviceIoMode io = device_.IoMode;
  // dvImport is absent on purpose: ImportBlock loads in that mode, and its nested load must not
  // start another import of the model's blocks.
  if ((io == dvLoad || io == dvLoadScript || io == dvRestore) && ReportSettings.ModelFixedBlocks &&
      model_)
    ImportModelFixedBlocks();
  report_.DoOnLoaded();
}

void TDeviceReport::SaveToScript(TScript& script) const {
  script.Clear();
  document_->SaveToScript(script);
  if (Data) Data->SaveDataSection(script);
  // Reports saved for versions below 4 leave out the builder section even when a builder exists.
  if (builder_ && !(device_.ReportVersion() < "4")) builder_->SaveToScript(script);
  blocks_->SaveToScript(script);
}

// ----- Of the component -----------------------------------------------------------

TLangManager& TDeviceReport::Languages() { return report_.Languages; }
bool TDeviceReport::IsModel() const { return report_.IsModel(); }
bool TDeviceReport::DesignMode() const { return report_.DesignMode; }
std::string TDeviceReport::ComponentModelName() const { return report_.ModelName(); }
// A document may keep its fast-printer status only where one is installed.
bool TDeviceReport::BriskPrinterInstalled() const {
  return Process().Env && Environment().BriskPrinterInstalled();
}

// Besides the archive_ flag, the extension decides, in upper or lower case. The last dot counts,
// so "list.2.RSL" gives ".RSL"; a name without a dot has an empty extension.
bool TDeviceReport::IsArchive() const {
  if (archive_) return true;
  const std::string& name = report_.ReportName();
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  return nocase::Equal(extension, ".rsl") || nocase::Equal(extension, ".exe");
}

TDocument* TDeviceReport::ModelDocument() const { return model_ ? &model_->Document() : nullptr; }

void TDeviceReport::LoadModel(const std::string& name) {
  // The new model is read before anything changes: a name with a folder or
  // a model that cannot be read leaves the report with its former model.
  // Without an environment there is no model folder: the name alone is kept.
  const std::string former = report_.ModelName();
  report_.SetModelName(name);
  std::unique_ptr<TModelReport> fresh;
  try {
    if (!name.empty() && Process().Env)
      fresh = std::make_unique<TModelReport>(FindOrReplaceModelName(name), report_.ReportLanguage(),
                                             device_.PixelsPerInchX, device_.PixelsPerInchY);
  } catch (...) {
    report_.SetModelName(former);
    throw;
  }
  // Must come before the exchange: whether a block is inherited is judged by looking it up in
  // model_, which still has to be the former model. `old` then keeps that model alive until the
  // method returns.
  if (ReportSettings.ModelFixedBlocks && model_) DeleteInheritedFixedBlocks();
  const std::unique_ptr<TModelReport> old = std::exchange(model_, std::move(fresh));
  if (name.empty()) ReportSettings.ModelFixedBlocks = false;
  ReportSettings.ModelName = name;  // the model the report's "Model" statement names
  document_->SetModelName(name);
  // Every block and field takes its look from the new model's blocks (none
  // left pointing into the former model, freed below).
  for (int b = 0; b < blocks_->BlockCount(); ++b) blocks_->Blocks(b).ApplyModel();
  // While a report is read, its end imports the fixed blocks (the report's
  // own blocks come first).
  if (ReportSettings.ModelFixedBlocks && model_ && device_.IoMode == dvNone)
    ImportModelFixedBlocks();
}

void TDeviceReport::CheckModel(const std::string& name) {
  if (model_ || name.empty() || !Process().Env) return;
  // The report keeps the name its file gives.
  const std::string named = ReportSettings.ModelName;
  // LoadModel overwrites ReportSettings.ModelName with `name`, hence the copy taken before and put
  // back after.
  LoadModel(name);
  ReportSettings.ModelName = named;
}

TReportBlock* TDeviceReport::ModelBlock(const std::string& name) const {
  return model_ ? model_->Report().FindBlock(name) : nullptr;
}

namespace {

// The kinds a report can take over from its model: page headers, footers and backgrounds, with
// their first-page forms.
bool IsFixedBlockKind(int kind) {
  return kind == bkBackground || kind == bkFirstPageBackground || kind == bkFirstPageFooter ||
         kind == bkFirstPageHeader || kind == bkPageFooter || kind == bkPageHeader;
}

}  // namespace

// Judged by kind and name alone; the contents are not compared. The block must be of a fixed kind,
// have a namesake in the model and not be listed in nonInherited_, with the option switched on.
bool TDeviceReport::InheritedFromModel(const TReportBlock& block) const {
  if (!ReportSettings.ModelFixedBlocks || !model_ || !IsFixedBlockKind(block.Kind)) return false;
  if (!model_->Report().FindBlock(block.Name())) return false;
  return std::none_of(nonInherited_.begin(), nonInherited_.end(),
                      [&](const std::string& n) { return nocase::Equal(n, block.Name()); });
}

// Copies a block by writing it to a script in memory and reading that back into this report. A
// namesake here is deleted first, so `block` must belong to another report: otherwise it would be
// freed before it is saved.
TReportBlock& TDeviceReport::ImportBlock(const TReportBlock& block) {
  const std::string name = block.Name();
  if (TReportBlock* existing = FindBlock(name)) DeleteBlock(*existing);
  TMemScript script(smCreate);
  script.Version = device_.ReportVersion();
  // The heading makes SectionChild route the block that follows to the block list.
  script.WriteParam("REPORT");
  block.SaveToScript(script);
  script.OpenMode = smRead;
  script.SetBof();
  const TDeviceIoMode mode = device_.IoMode;
  // In this mode SectionChild reads the REPORT section and EndLoad imports nothing. The former
  // mode is restored after a failure too, since later loads depend on it.
  device_.IoMode = dvImport;
  try {
    script.Load(this, true);
  } catch (...) {
    device_.IoMode = mode;
    throw;
  }
  device_.IoMode = mode;
  return BlockByName(name);
}

// Adds only the fixed blocks the report lacks, so its own block wins over a namesake in the model.
// For that reason the import runs after the report's blocks have been read.
void TDeviceReport::ImportModelFixedBlocks() {
  if (!model_) return;
  document_->UpdateSharedResources();
  TDocument& modelDocument = model_->Document();
  // Blocks travel as script text, so both documents need the same unit; otherwise a length written
  // as 1 inch could be read as 1 cm.
  if (modelDocument.LengthUnit() != document_->LengthUnit())
    modelDocument.SetLengthUnit(document_->LengthUnit());
  TReportBlockList& modelBlocks = model_->Report().BlockList();
  for (int b = 0; b < modelBlocks.BlockCount(); ++b) {
    const TReportBlock& block = modelBlocks.Blocks(b);
    if (IsFixedBlockKind(block.Kind) && !FindBlock(block.Name())) ImportBlock(block);
  }
}

void TDeviceReport::DeleteInheritedFixedBlocks() {
  // Counts down because each deletion moves the later blocks up.
  for (int b = blocks_->BlockCount(); b-- > 0;) {
    TReportBlock& block = blocks_->Blocks(b);
    if (InheritedFromModel(block)) DeleteBlock(block);
  }
}

std::string TDeviceReport::ReportFileName() const {
  if (report_.ReportDir.empty()) return report_.ReportName();
  return report_.ReportDir + "/" + report_.ReportName();
}

void TDeviceReport::RegisterLibrary(const std::string& fileName) {
  // A library in the installation's or the configured library folders loads
  // as it is; one elsewhere runs code the report brought along: the user is
  // asked first, with its full path, and a run nobody watches (batch, web)
  // never loads it.
  if (!Process().Env) RaiseError(Msg::FileNotFound, fileName);
  Environment().SecondaryLibraries.AddReportLibrary(
      fileName, report_.ReportDir, [](const std::string& path) {
        if (CurrentRun().qyMuteMode) RaiseError(Msg::LibraryOutsideFoldersRefused, path);
        return MsgConfirmationDefaultNo(Msg::LibraryOutsideFoldersQuestion, path);
      });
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

std::optional<std::vector<std::string>> TDeviceReport::UserPreference(
    const std::string& name) const {
  // DecodeUserPref leaves its result in the environment's UserPrefSegments, so the segments are
  // read right after a successful call. nullopt tells an unknown preference from one without
  // segments.
  if (!Process().Env || !Environment().DecodeUserPref(name)) return std::nullopt;
  return Environment().UserPrefSegments;
}

std::string TDeviceReport::DefaultReportLanguage() const {
  return Process().Env ? Environment().DefaultReportLanguage() : UserLanguage();
}

std::string TDeviceReport::DefaultModelName() const {
  return Process().Env ? Environment().DefaultModelName() : std::string();
}

// Gathers the report fields in block order, leaving out elements of other classes. The blocks keep
// ownership, so the pointers become invalid when a block is deleted.
std::vector<TReportField*> TDeviceReport::ReportFields() const {
  std::vector<TReportField*> fields;
  for (int b = 0; b < blocks_->BlockCount(); ++b) {
    TReportBlock& block = blocks_->Blocks(b);
    for (int f = 0; f < block.FieldCount(); ++f)
      if (auto* field = dynamic_cast<TReportField*>(&block.Fields(f))) fields.push_back(field);
  }
  return fields;
}

void TDeviceReport::SetDeviceResolution(std::int32_t horizontal, std::int32_t vertical) {
  device_.PixelsPerInchX = horizontal;
  device_.PixelsPerInchY = vertical;
}

TFormatSettings TDeviceReport::UserFormats() const { return EnvironmentFormats(); }

// Keeps one view per library, found by the library's address, so repeated calls return the same
// pointer. The map owns the views; callers must not delete them.
TFunctionLibrary* TDeviceReport::LibraryView(TLibrary& library) const {
  auto& view = libraryViews_[&library];
  if (!view) view = std::make_unique<TAddinFunctionLibrary>(library);
  return view.get();
}

std::vector<TFunctionLibrary*> TDeviceReport::EnvironmentLibraries() const {
  std::vector<TFunctionLibrary*> libraries;
  if (!Process().Env) return libraries;
  const TMainLibraries& main = Environment().MainLibraries;
  for (int i = 0; i < main.Count(); ++i)
    if (!main.LibraryAt(i).IsPlaceholder()) libraries.push_back(LibraryView(main.LibraryAt(i)));
  return libraries;
}

// Searches the secondary libraries, whereas EnvironmentLibraries lists the main ones. The name is
// first turned into the key under which they are indexed; a name not found and a placeholder both
// give null.
TFunctionLibrary* TDeviceReport::LibraryByName(const std::string& name) const {
  if (!Process().Env) return nullptr;
  const TSecondaryLibraries& loaded = Environment().SecondaryLibraries;
  const int index = loaded.IndexOf(TLibraries::KeyOf(name));
  return index < 0 || loaded.LibraryAt(index).IsPlaceholder()
             ? nullptr
             : LibraryView(loaded.LibraryAt(index));
}

// ----- Of the blocks ---------------------------------------------------------------

std::unique_ptr<TReportElement> TDeviceReport::CreateField(TReportBlock& block,
                                                           const TFieldDeclaration& d) {
  return CreateReportField(block, d);
}

// Removes the first matching entry only: a block queued twice stays queued once. The comparison is
// case-sensitive, and a name that is not queued is ignored.
void TDeviceReport::RemoveFromQueue(const std::string& blockName) {
  auto& queue = device_.Queue;
  const auto it = std::find_if(queue.begin(), queue.end(),
                               [&](const TQueueEntry& e) { return e.Text == blockName; });
  if (it != queue.end()) queue.erase(it);
}

bool TDeviceReport::EvaluateBoolean(const TReportBlock& block, const std::string& script) {
  // The Evaluate hook, when set, fully replaces the device's evaluation.
  if (Evaluate) return Evaluate(block, script);
  return device_.EvaluateBoolean(block, script);
}

// Erasing first in both cases prevents duplicates. Registering a field again moves it to the end:
// with A and B listed, registering A gives B, A.
void TDeviceReport::RegisterCalcField(TReportField& field, bool registered) {
  std::erase(calcFields_, &field);
  if (registered) calcFields_.push_back(&field);
}

}  // namespace qy
