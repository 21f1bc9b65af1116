/*
 * Holds the options of a report under design, reads and writes them as script parameters, and
 * turns them into blocks and fields. BuildReport only prepares an empty report and hooks the start
 * event; when the run starts, Build picks the routine for the style, or the assembly, and the
 * result is handed to the held report through a script in memory. RefreshReport goes through the
 * same Build on an opened device, first removing blocks that no longer suit the data. The Built
 * flag guards both ways in, so options that change must reset it before another build can happen.
 * The last part measures rows and fits the detail's columns to the page.
 */
#include "report/run/design/report_builder.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gdataset.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/memory/memory_table.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "lib/script.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "report/model/document.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field.h"
#include "report/model/report_field_kinds.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"
#include "report/run/files/report_file.h"
#include "report/run/model_report.h"

namespace qy {

namespace {

// A word's index is its bit in the option set, so the words must stand in the order of the option
// values. Moving one would change the meaning of scripts as they are read and written.
const std::vector<std::string> kAssemblyWords{"NewPage", "ReportHeader", "Cover", "TOC"};
const std::vector<std::string> kLayoutWords{"Paragraph", "Chapter", "NewPage"};

// The set of the words the statement gives (unknown words are ignored).
TOptionSet ReadOptionSet(const TScript& script, const std::vector<std::string>& words) {
  TOptionSet set = 0;
  for (const std::string& segment : script.Segments)
    for (std::size_t i = 0; i < words.size(); ++i)
      if (nocase::Equal(segment, words[i])) set |= OptionBit(int(i));
  return set;
}

// The reverse of ReadOptionSet. Words come out in the table's order, so options read as TOC,
// NewPage are written as NewPage, TOC.
std::vector<std::string> WordsOfSet(TOptionSet set, const std::vector<std::string>& words) {
  std::vector<std::string> given;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (set & OptionBit(int(i))) given.push_back(words[i]);
  return given;
}

}  // namespace

// Finds the factor that makes the columns fit when only string columns may shrink. A string column
// of 100 and a number of 50 in 120 give 1 - 30 / 100 = 0.7, so the string becomes 70. If there is
// room the result is 1, or with stretch the factor for the full width: 300 for the same columns
// gives 2. Without strings to shrink it is 0, and it turns negative when the other columns alone
// are too wide.
long double DetailWidthFactor(const std::vector<std::int32_t>& widths,
                              const std::vector<bool>& strings, std::int32_t available,
                              bool stretch) {
  long double total = 0, stringWidth = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    total += widths[i];
    // The two lists may differ in length: ResizeBody passes a shortened list of widths with the
    // full list of flags.
    if (i < strings.size() && strings[i]) stringWidth += widths[i];
  }
  if (available >= total) return stretch && total > 0 ? available / total : 1;
  if (stringWidth == 0) return 0;
  return 1 - (total - available) / stringWidth;
}

TReportBuilder::TReportBuilder(TDesignReport& report) : report_(report) {}
TReportBuilder::~TReportBuilder() = default;

// Paragraph and chapter count one level each, in whichever combination. The NewPage option adds no
// level.
int TReportBuilder::GroupLevels() const {
  const bool paragraph = Layout & OptionBit(loParagraph), chapter = Layout & OptionBit(loChapter);
  return paragraph && chapter ? 2 : paragraph || chapter ? 1 : 0;
}

// Everything that touches blocks or the document comes through here, so those methods need a
// current device with a loaded report and otherwise end in an internal error.
TDeviceReport& TReportBuilder::Holder() const {
  TReportDevice* device = report_.CurrentDevice();
  if (!device || !device->LoadedReport) RaiseError(Msg::InternalError, "TReportBuilder");
  return *device->LoadedReport;
}

TDocument& TReportBuilder::Document() const { return Holder().Document(); }
TReportDevice& TReportBuilder::Device() const { return Holder().Device(); }

// Prefers the engine of the running report and falls back on the design's own. The result may be
// null, which is why the callers test it.
TDataEngine* TReportBuilder::GetDataEngine() const {
  TReportDevice* device = report_.CurrentDevice();
  if (device && device->LoadedReport)
    if (auto* engine = report_.ReportEngine()) return engine;
  return report_.DataEngine();
}

bool TReportBuilder::AssemblySource() const {
  const TDataEngine* engine = GetDataEngine();
  return engine && engine->DataSourceType == dsAssembly;
}

// ----- Script section --------------------------------------------------------------

bool TReportBuilder::AnalyseScriptParam(TScript& script) {
  // Returns true when the parameter belongs to the builder, even where its value is deliberately
  // ignored; false leaves it to others. Inside a sub-report the style parameters are consumed
  // without effect, so the sub-report cannot change the main report's style.
  const auto subReport = [this] {
    TReportDevice* device = report_.CurrentDevice();
    return device && device->LoadedReport && device->LoadedReport->InSubReport();
  };
  if (script.ParamIs({"Style"})) {
    if (subReport()) return true;
    // In an assembly the Style parameter holds a set of assembly words instead of one document
    // style.
    if (AssemblySource()) {
      AssemblyStyle = ReadOptionSet(script, kAssemblyWords);
      return true;
    }
    const std::string word = script.SegmentAsString(0);
    const auto& words = DocumentStyleWords();
    for (std::size_t i = 0; i < words.size(); ++i)
      if (nocase::Equal(words[i], word)) {
        // The position in the word list is the enumeration value, and SaveToScript indexes the
        // same list the other way round.
        Style = TDocumentStyle(i);
        return true;
      }
    // The older words, only alone in their statement.
    if (script.Segments.size() == 1 && nocase::Equal(word, "Records")) Style = dsForms;
    else if (script.Segments.size() == 1 && nocase::Equal(word, "None")) Style = dsBlank;
    else  // the reader's error for the word, recorded when the load records errors
      script.RecordingErrors([&] { script.SegmentItemIndex(0, words); });
    return true;
  }
  if (script.ParamIs({"AssemblyStyle"})) {
    if (AssemblySource() && !subReport()) AssemblyStyle = ReadOptionSet(script, kAssemblyWords);
    return true;
  }
  if (script.ParamIs({"Layout"})) {
    Layout = ReadOptionSet(script, kLayoutWords);
    return true;
  }
  if (script.ParamIs({"Data"})) {
    Data = script.SegmentAsBoolean(0);
    return true;
  }
  if (script.ParamIs({"Chart"})) {
    Chart = script.SegmentAsBoolean(0);
    return true;
  }
  // The three field lists share one path. The statement replaces the whole list, so an empty one
  // clears it.
  std::vector<std::string>* list = script.ParamIs({"BodyFields"})       ? &BodyFields
                                   : script.ParamIs({"AddressFields"})  ? &AddressFields
                                   : script.ParamIs({"BusinessFields"}) ? &BusinessFields
                                                                        : nullptr;
  if (!list) return false;
  *list = script.Segments;
  return true;
}

void TReportBuilder::SaveToScript(TScript& script) const {
  TReportDevice* device = report_.CurrentDevice();
  // A report saved as a model carries no builder section.
  if (device && device->IoMode == dvSaveAsModel) return;
  script.SetLevel(0);
  script.WriteString("BUILDER", ProgramKindName(report_.ProgramKind()));
  script.SetLevel(1);
  // The data source decides which of the two style parameters is written, as it does when they are
  // read.
  if (AssemblySource()) {
    script.WriteListToSingleParam("AssemblyStyle", WordsOfSet(AssemblyStyle, kAssemblyWords));
  } else {
    script.WriteString("Style", DocumentStyleWords()[Style]);
  }
  if (Style != dsNoDocument) {
    script.WriteListToSingleParam("Layout", WordsOfSet(Layout, kLayoutWords));
    script.WriteBoolean("Data", Data);
    script.WriteBoolean("Chart", Chart);
  }
  // The field lists are written for invoices alone; saving under another style leaves them out of
  // the script.
  if (Style == dsInvoices) {
    script.WriteListToSingleParam("BodyFields", BodyFields);
    script.WriteListToSingleParam("AddressFields", AddressFields);
    script.WriteListToSingleParam("BusinessFields", BusinessFields);
  }
  script.SetLevel(0);
}

void TReportBuilder::Validate(TScript& script) {
  // Reports of the third generation kept no options worth reading.
  if (report_.ReportVersion < "4" && !Validated) {
    Style = dsBlank;
    AssemblyStyle = 0;
    Chart = false;
    Data = true;
    Layout = 0;
    WasCrossTab = false;
  }
  // A validated report counts as built, so BuildReport and RefreshReport leave its blocks alone
  // while the flag stands.
  Built = true;
  TCustomBuilder::Validate(script);
}

// ----- Shared operations ---------------------------------------------------------

void TReportBuilder::DeleteBlocks(const std::vector<std::string>& names) {
  // A name that ends in an asterisk is a prefix compared without regard to case, so GroupHeader*
  // takes GroupHeader1 and GroupHeader2. Names without a matching block are passed over.
  TDeviceReport& holder = Holder();
  TReportBlockList& blocks = holder.BlockList();
  for (const std::string& name : names) {
    if (!name.empty() && name.back() == '*') {
      const std::string prefix = name.substr(0, name.size() - 1);
      // Runs backwards, so that a deletion does not shift the blocks still to be looked at.
      for (int b = blocks.BlockCount(); b-- > 0;)
        if (nocase::StartsWith(blocks.Blocks(b).Name(), prefix))
          holder.DeleteBlock(blocks.Blocks(b));
    } else if (TReportBlock* block = holder.FindBlock(name)) {
      holder.DeleteBlock(*block);
    }
  }
}

// Depends on the model in force at the time of the call, so the build routines ask for it after
// LoadModel. Without a model the name is empty.
std::string TReportBuilder::NewBlockModelName() const {
  TDeviceReport& holder = Holder();
  if (!holder.Model()) return {};
  return holder.Model()->Report().FindBlock("Standard") ? "Standard" : "Detail";
}

// Takes the grouping off the key fields, last key first, and then forgets the pointers. The fields
// themselves stay in their blocks.
void TReportBuilder::ResetGroupFields() {
  std::vector<TReportField*>& keys = Holder().GroupKeyFields();
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) (*it)->SetGroupLevel(0);
  keys.clear();
}

std::int32_t TReportBuilder::BlockPHeight(const std::string& name) const {
  TReportBlock* block = Holder().FindBlock(name);
  return block ? block->GetPHeight() : 0;
}

// Searches in up to three rounds, in the engine's order and among data fields only: first outside
// master datasets, then anywhere, then any number if the caller allows it. With no match the name
// is empty, which callers test for.
std::string TReportBuilder::FirstFieldOfType(const std::vector<int>& types,
                                             bool numericFallback) const {
  TDataEngine* engine = GetDataEngine();
  if (!engine) return {};
  const auto fromData = [](const TGField& field) { return field.Origin == orData; };
  const auto find = [&](const auto& accept) -> std::string {
    for (int i = 0; i < engine->FinalGFieldCount(); ++i) {
      const TGField& field = *engine->GetFinalGFields(i);
      if (fromData(field) && accept(field)) return field.Name;
    }
    return {};
  };
  const auto ofType = [&](const TGField& field) {
    return std::find(types.begin(), types.end(), int(field.DataType())) != types.end();
  };
  std::string name =
      find([&](const TGField& f) { return ofType(f) && !(f.GDataset && f.GDataset->Master); });
  if (name.empty()) name = find(ofType);
  if (name.empty() && numericFallback)
    name =
        find([](const TGField& f) { return f.DataType() == dtInteger || f.DataType() == dtFloat; });
  return name;
}

// A field that has an explanatory field points to the better title, provided that the explanatory
// field is in the engine too; its name is returned, not that of the field it explains. Failing
// that, the first string serves, and then the first number.
std::string TReportBuilder::TitleFieldName() const {
  TDataEngine* engine = GetDataEngine();
  if (engine)
    for (int i = 0; i < engine->FinalGFieldCount(); ++i) {
      const TGField& field = *engine->GetFinalGFields(i);
      if (!field.MetaField || !field.MetaField->ExplanatoryField()) continue;
      for (int j = 0; j < engine->FinalGFieldCount(); ++j)
        if (engine->GetFinalGFields(j)->MetaField == field.MetaField->ExplanatoryField())
          return engine->GetFinalGFields(j)->Name;
    }
  return FirstFieldOfType({dtString}, true);
}

// On false the text is left as it was. A term with an empty value still returns true, so a caller
// that needs a word must also test for emptiness.
bool TReportBuilder::FindTermText(std::string& text, const std::string& termName) const {
  if (TGlossaryTerm* term = Document().FindGlossaryTerm(termName)) {
    text = term->Value.GetValue();
    return true;
  }
  return false;
}

// Opens the other report in an instance of its own and reads its title; the file's stem stands in
// for an empty one. False means that the file does not exist, and the text is then untouched.
bool TReportBuilder::LoadReportTitle(std::string& text, const std::string& fileName,
                                     bool keepLineBreaks) {
  std::filesystem::path path(fileName);
  if (!path.has_extension()) path += ".qnd";
  if (!std::filesystem::exists(path)) return false;
  TQuillory other(nullptr);
  other.SetReportName(path.string());
  TDeviceReport& loaded = other.LaidOutReport(dvLoadDocument);
  text = loaded.Document().GetTitle();
  if (text.empty()) text = path.stem().string();
  // Every replacement removes one line break and inserts none, so the search ends. Only the pair
  // of carriage return and line feed is replaced.
  if (!keepLineBreaks)
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, " ");
  return true;
}

// ----- Building ----------------------------------------------------------------------

void TReportBuilder::BuildReport() {
  // Builds nothing yet: the blocks are made in BuildOnStart, once the run has started. The handler
  // captures this builder, which must therefore live until the event fires.
  if (Built) return;
  LogInfo("Build Report");
  TDeviceReport& holder = report_.Design();
  holder.InitEmptyReport(false);
  if (report_.ModelName().empty() && Style != dsBlank && Process().Env) {
    // Without any visual model installed the report is built without one.
    TStringList models;
    Environment().GetModelNames(models, "4", true, false);
    if (!models.empty()) report_.SetModelName(Environment().DefaultModelName());
  }
  holder.ReportSettings.ModelName = report_.ModelName();
  report_.SetChannel(chPreview);
  holder.Document().Retouches = rtAll;
  report_.OnStart = [this] { BuildOnStart(); };
  holder.Document().NewDimensionsPending = true;
}

void TReportBuilder::BuildOnStart() {
  Build();
  KeepBuiltReport();
  report_.SetModified();
  report_.OnStart = nullptr;  // last: this handler is the event being fired
}

// A run prints the report just built; the component holds it after.
void TReportBuilder::KeepBuiltReport() {
  if (&Device() == &report_.DefaultDevice()) return;  // built in the held report itself
  // The script takes the built report across as text, and its ownership passes to the component.
  auto built = std::make_unique<TMemScript>(smCreate);
  Holder().SaveToScript(*built);
  report_.KeepBuiltReport(std::move(built));
}

// Sets the ground common to all styles before one is chosen. The centimetre in document units must
// be known first, since the style routines size their fields with it, and the sharing settings
// come first because BuildAssembly changes them. Built is set at the end, so a build broken off by
// an error does not count as done.
void TReportBuilder::Build() {
  TDocument& document = Document();
  document.NewDimensionsPending = true;
  cm_ = document.CmToUnit(1);
  Holder().NonInheritedFixedBlocks().clear();
  Holder().ReportSettings.ModelFixedBlocks = true;
  Holder().ReportSettings.ShareModel = false;
  if (AssemblySource()) {
    BuildAssembly();
  } else {
    report_.UpdateFieldRoles();
    switch (Style) {
      case dsList: BuildList(); break;
      case dsForms: BuildForms(); break;
      case dsLabels: BuildLabels(); break;
      case dsEnvelopes: BuildEnvelopes(); break;
      case dsInvoices: BuildInvoices(); break;
      case dsBlank: BuildBlank(); break;
      case dsNoDocument: break;
    }
  }
  Built = true;
}

void TReportBuilder::BuildFromCube(const std::string& numberFormat) {
  Style = dsList;
  Layout = 0;
  Chart = false;
  cubeFormat_ = numberFormat;
  // The number format holds for this build only. The destructor clears it even when Build raises
  // an error.
  struct Reset {
    std::string& format;
    ~Reset() { format.clear(); }
  } reset{cubeFormat_};
  Build();
  // The last detail column holds the totals, so its header becomes a constant caption. Every step
  // is tested, as the header or its field may be absent.
  TReportBlock* header = Holder().FindBlock("ColHeader");
  if (header && !detailOrder_.empty()) {
    const std::string last = detailOrder_.back()->Name();
    if (TReportElement* h = header->FindField("Header_" + last))
      if (TReportField* caption = h->AsField())
        caption->DefineSource(srConst, cmNone, TermText("_Total"), "");
  }
  // Not kept as the held report: a cube's report lives for one run, and
  // its pipe's fields are no dictionary table a reload could find.
}

// Unlike ClearedDetail this keeps the fields that are in the detail; it only makes sure that the
// block exists, shows and has its default height.
void TReportBuilder::BuildBlank() {
  TDeviceReport& holder = Holder();
  if (!report_.ModelName().empty()) holder.LoadModel(report_.ModelName());
  TReportBlock& detail =
      holder.MainDetailBlock() ? *holder.MainDetailBlock() : holder.CreateStandardBlock("Detail");
  detail.SetModelName(NewBlockModelName());
  detail.SetVisible(true);
  detail.SetPHeight(detail.DefaultPHeight());
}

void TReportBuilder::RefreshReport() {
  TReportDevice* device = report_.CurrentDevice();
  if (!device || !device->Opened) RaiseError(Msg::InternalError, "TReportBuilder.RefreshReport");
  if (Built) return;
  LogInfo("Refresh Report");
  Document().Retouches = rtAll;
  Holder().ReportSettings.ModelName = report_.ModelName();
  TDataEngine* engine = GetDataEngine();
  // A crosstab or framework source has columns that follow its data, so the detail and its groups
  // are emptied and built afresh. After a crosstab, or with a parallel join, only the column
  // header and truncate footer go, and the detail's fields remain for Build.
  if (engine && (engine->CrosstabMode() != crNone || engine->BuiltOnFramework())) {
    if (TReportBlock* detail = Holder().MainDetailBlock()) detail->Clear();
    ResetGroupFields();
    DeleteBlocks({"ColHeader", "GroupHeader*", "GroupFooter*", "TruncateFooter"});
  } else if (WasCrossTab || (engine && engine->ReportJoinMode == rjParallel)) {
    DeleteBlocks({"ColHeader", "TruncateFooter"});
  }
  Build();
  KeepBuiltReport();
  report_.SetModified();
}

}  // namespace qy

namespace qy {

namespace {

bool IsStringField(const TReportField& field) { return field.GetDataType() == dtString; }

}  // namespace

// Widens each totalled numeric column of the detail to the grand total the
// engine's total record holds; gives back those it holds none for (they
// are summed over the rows).
std::vector<TReportNumField*> TReportBuilder::WidenToKnownTotals(
    const std::vector<TReportField*>& fields) const {
  // Styles other than the list get an empty result, which also spares ResizeBody from reading all
  // rows for them.
  std::vector<TReportNumField*> numbers;
  TDataEngine* engine = GetDataEngine();
  if (!engine || Style != dsList) return numbers;
  const TMemoryTable* table = engine->MemTable();
  const TDataRecord* totals = table ? table->TotalRecord.get() : nullptr;
  for (TReportField* field : fields) {
    auto* number = dynamic_cast<TReportNumField*>(field);
    const TGField* g = number ? engine->FindGField(field->DbFieldName) : nullptr;
    if (!g || !g->Totalized || !field->GetVisible()) continue;
    // The two added zeros leave room for two more digits than the total needs. A field without a
    // place in the total record goes to the caller to be summed.
    if (totals && g->MemFieldIndex >= 0 && g->MemFieldIndex < totals->Count())
      number->WidenToText(number->FormatNumber(totals->Value(g->MemFieldIndex).AsFloat()) + "00");
    else numbers.push_back(number);
  }
  return numbers;
}

// The total lines' labels stand in the label column: it widens to the
// longest of them.
void TReportBuilder::WidenForTotals(const std::vector<TReportField*>& fields) {
  // LabelColumn may be negative or point past the fields, and then nothing is widened. The
  // document's glossary comes first; the host's text stands in for a missing or empty term.
  TDataEngine* engine = GetDataEngine();
  if (!engine || Style != dsList || LabelColumn < 0 || LabelColumn >= int(fields.size())) return;
  std::string longest;
  for (const char* term : {"_Total", "_Subtotal", "_GrandTotal"}) {
    std::string text;
    if (!FindTermText(text, term) || text.empty()) text = engine->Host.GlossaryText(term);
    if (text.size() > longest.size()) longest = text;
  }
  fields[std::size_t(LabelColumn)]->WidenToText(longest + ":");
}

// Measures the columns against real rows, then fits them to the page by shrinking strings, hiding
// columns from the right or stretching. It moves the report's cursor and puts it back on the first
// row.
void TReportBuilder::ResizeBody(bool allFields, bool stretch) {
  if (Style != dsList && Style != dsInvoices && Style != dsBlank) return;
  TDeviceReport& holder = Holder();
  TReportBlock* detail = holder.MainDetailBlock();
  if (!detail) return;
  TDocument& document = Document();
  cm_ = document.CmToUnit(1);
  std::vector<TReportField*> fields;
  for (int f = 0; f < detail->FieldCount(); ++f)
    if (TReportField* field = detail->Fields(f).AsField()) fields.push_back(field);
  // The group headers' fields widen with their values too.
  std::vector<TReportField*> measured = fields;
  TDataEngine* engine = GetDataEngine();
  for (int level = 1; engine && level <= GroupLevels() && level <= engine->SortCount(); ++level)
    if (TReportBlock* header = holder.FindBlock("GroupHeader" + std::to_string(level)))
      for (int f = 0; f < header->FieldCount(); ++f)
        if (TReportField* field = header->Fields(f).AsField();
            field && nocase::Equal(field->Name(), engine->GetSortGFields(level - 1)->Name))
          measured.push_back(field);
  // Columns hidden by an earlier fit get another chance, because the available width may have
  // changed.
  if (allFields)
    for (TReportField* field : fields) {
      field->SetVisible(true);
      field->SetCompactable(false);
    }
  // Start widths, then the first rows widen them to their values.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const TDataType type = fields[i]->GetDataType();
    const long double cm = type == dtMemo || type == dtImage ? 5 : int(i) == LabelColumn ? 2 : 1;
    fields[i]->SetWidth(cm * cm_);
  }
  // Without a canvas (a preview not yet shown) the fields measure on a
  // stand-in.
  const bool dummy = !Device().Canvas;
  if (dummy) Device().SetDummyCanvas(true);
  measuredRows_ = 0;
  // The totalled numbers are summed over every row when the engine keeps no
  // total record: their grand totals are wider than the rows.
  std::vector<TReportNumField*> summed = WidenToKnownTotals(fields);
  std::vector<long double> sums(summed.size(), 0);
  if (report_.GetActive()) {
    report_.First();
    // Stops after kMeasuredRows unless totals have to be summed, in which case it reads to the
    // end. Widths are still taken from the first rows alone, so later rows cost only the addition.
    for (int row = 0; !report_.GetEOF() && (row < kMeasuredRows || !summed.empty()); ++row) {
      if (row < kMeasuredRows) {
        for (TReportField* field : measured) field->AdjustWidth();
        ++measuredRows_;
      }
      for (std::size_t i = 0; i < summed.size(); ++i) sums[i] += summed[i]->GetAsFloat();
      report_.Next();
    }
    report_.First();
  }
  for (std::size_t i = 0; i < summed.size(); ++i)
    summed[i]->WidenToText(summed[i]->FormatNumber(sums[i]) + "00");
  WidenForTotals(fields);
  if (dummy) Device().SetDummyCanvas(false);
  // A crosstab is not fitted to the page: the block becomes as wide as its columns together.
  if (auto* list = dynamic_cast<TDetailBlock*>(detail); list && list->Crosstab()) {
    std::int32_t width = 0;
    for (TReportField* field : fields) width += field->GetPWidth();
    detail->SetPWidth(width);
    return;
  }
  // The page's width less the gaps between the columns.
  std::int32_t gaps = 0;
  for (const TReportField* field : fields)
    if (field->GetVisible() && field->PosMode == pmAnchored) gaps += field->AnchorLength;
  const std::int32_t available =
      document.GetNewPWidth() - document.PLeftMargin - document.PRightMargin - gaps;
  std::vector<std::int32_t> widths;
  std::vector<bool> strings;
  std::vector<TReportField*> visible;
  for (TReportField* field : fields)
    if (field->GetVisible()) {
      visible.push_back(field);
      widths.push_back(field->GetPWidth());
      strings.push_back(IsStringField(*field));
    }
  // The most fields, from the first, whose strings can shrink to fit.
  std::size_t kept = visible.size();
  long double factor = 1;
  // Drops columns from the right until strings need no more than half their width taken away. With
  // a string of 100 and numbers of 50 and 50 in 120, three columns give 0.2 and two give 0.7, so
  // the third is hidden.
  for (; kept > 0; --kept) {
    const std::vector<std::int32_t> head(widths.begin(), widths.begin() + long(kept));
    factor = DetailWidthFactor(head, strings, available, false);
    if (factor >= 0.5L) break;
  }
  // Stretching makes sense only when no column was dropped; otherwise the factor found above
  // stands.
  if (stretch && kept == visible.size())
    factor = DetailWidthFactor(widths, strings, available, true);
  else stretch = false;
  for (std::size_t i = 0; i < visible.size(); ++i) {
    TReportField& field = *visible[i];
    if (i >= kept) {
      field.SetVisible(false);
      field.SetCompactable(true);
      // The engine's field is hidden with its column, so code that tests Visible passes over it as
      // well.
      if (engine)
        if (TGField* data = engine->FindGField(field.Name())) data->Visible = false;
    } else if (IsStringField(field) || stretch) {
      field.SetPWidth(std::int32_t(std::lround(double(field.GetPWidth() * factor))));
    }
  }
  detail->InitPrintOut(true);
  // Bounds are renewed in all blocks, not just the detail, since the widths have changed.
  for (int b = 0; b < holder.BlockList().BlockCount(); ++b) {
    TReportBlock& block = holder.BlockList().Blocks(b);
    for (int f = 0; f < block.FieldCount(); ++f)
      if (TReportField* field = block.Fields(f).AsField()) field->SetPrintBounds(false);
  }
  detail->PX = document.PLeftMargin;
}

}  // namespace qy
