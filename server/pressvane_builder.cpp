#include "server/pressvane_builder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>

#include "connectors/framework/line_lists.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "env/data_cursor.h"
#include "env/data_params.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/messages.h"
#include "lib/process_state.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/report_field.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "server/query_builder.h"

namespace qy::web {

long double QueryWidthFactor(const std::vector<std::int32_t>& widths,
                             const std::vector<bool>& strings, std::int32_t available, int n) {
  long double sum = 0, flexible = 0;
  for (int i = 0; i <= n && i < int(widths.size()); ++i) {
    sum += widths[std::size_t(i)];
    if (strings[std::size_t(i)]) flexible += widths[std::size_t(i)];
  }
  if (sum <= available || flexible == 0) return 1;
  return 1 - (sum - available) / flexible;
}

TColumnFit FitQueryColumns(const std::vector<std::int32_t>& widths,
                           const std::vector<bool>& strings, std::int32_t available) {
  TColumnFit fit;
  if (widths.empty()) return fit;
  int n = int(widths.size()) - 1;
  while (n > 0 && QueryWidthFactor(widths, strings, available, n) < 0.5L) --n;
  fit.kept = n + 1;
  fit.factor = QueryWidthFactor(widths, strings, available, n);
  return fit;
}

namespace {

// The fields' left and right margin when the page defines none.
constexpr long double kFieldMarginCm = 0.1L;

const char* ScriptTypeName(TDataType type) {
  static const char* const kNames[] = {"String",  "Integer", "Float", "DateTime",
                                       "Boolean", "Memo",    "Image"};
  return type < dtUnknown ? kNames[type] : "String";
}

// A text of the script: a quoted segment runs to the end of its line, so
// quotes inside stay as they are and line breaks become blanks.
std::string ScriptText(const std::string& text) {
  std::string quoted = "\"" + text + "\"";
  std::replace_if(
      quoted.begin(), quoted.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return quoted;
}

}  // namespace

std::string QueryScriptSql(const std::vector<std::string>& sql) {
  // The reader takes each "Sql" line as one line of the statement; one line
  // a line, so that a "--" comment ends where it ended in the view.
  std::string lines;
  for (const std::string& item : sql) {
    std::size_t start = 0;
    while (true) {
      const std::size_t end = item.find_first_of("\r\n", start);
      lines += "\tSql=\"" + item.substr(start, end - start) + "\"\r\n";
      if (end == std::string::npos) break;
      start = end + (item.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
  return lines;
}

namespace {

// How the view's connector writes constants: its main cursor's capabilities.
TDriverCapabilities CapabilitiesOf(const std::string& connector, const std::string& database) {
  TDataCursor cursor;
  cursor.SetConnectorName(connector);
  cursor.SetDatabaseName(database);
  return ReadCapabilities(cursor.DriverCapabilities);
}

// ----- The layout, in the report the run holds --------------------------------------

class TLayout {
 public:
  TLayout(TQuillory& report, const TQueryLayout& layout)
      : report_(report),
        layout_(layout),
        holder_(*report.CurrentDevice()->LoadedReport),
        document_(holder_.Document()),
        cm_(document_.CmToUnit(1)) {}

  void Build() {
    holder_.NonInheritedFixedBlocks().clear();
    holder_.ReportSettings.ModelFixedBlocks = true;
    holder_.ReportSettings.ShareModel = false;
    // The report's page is a new report's: the preferred paper (else A4,
    // which the devices print on when a document names none) and margins.
    if (holder_.UserPreference("DefaultPaperSize")) document_.AssignDefaultPaperSize();
    else document_.SetNewPaperSizeName("A4");
    document_.AssignDefaultMargins();
    document_.NewDimensionsPending = true;
    // Columns sized to their values need a margin in each field, or a
    // right-aligned number runs into the text after it.
    if (document_.PDefaultFieldLeftMargin() <= 0)
      document_.SetPDefaultFieldLeftMargin(holder_.Device().XToPx(kFieldMarginCm * cm_));
    if (!layout_.Model.empty()) holder_.LoadModel(layout_.Model);
    BuildGroupHeader(1);
    BuildDetail();
    BuildGroupFooter(1);
    BuildGroupFooter(0);
    PreparePrintOut();
  }

 private:
  const TBuilderSField* GroupField() const {
    return layout_.Group < 0 ? nullptr : &layout_.Fields[std::size_t(layout_.Group)];
  }

  TReportField& NewField(TReportBlock& block, const std::string& name, TDataType type,
                         TSourceKind source, TCalcMode calc, const std::string& sourceText,
                         const std::string& secondText) {
    auto made = CreateReportField(block, {name, type, source, calc, sourceText, secondText});
    TReportField& field = *made;
    block.AddField(std::move(made));
    field.SetPHeight(field.DefaultPHeight());
    return field;
  }

  TReportBlock& Block(const std::string& name) {
    TReportBlock* block = holder_.FindBlock(name);
    if (!block) {
      block = &holder_.CreateStandardBlock(name);
      block->SetPHeight(block->DefaultPHeight());
    }
    block->SetModelName(name);
    if (auto* floating = dynamic_cast<TFloatBlock*>(block)) floating->SetPosMode(bpSlave);
    else block->PosMode = bpSlave;
    return *block;
  }

  static void FitHeight(TReportBlock& block) {
    std::int32_t height = block.GetPHeight();
    for (int f = 0; f < block.FieldCount(); ++f)
      height = std::max(height, block.Fields(f).GetPHeight());
    block.SetPHeight(height);
  }

  // The glossary term's text in the report's language, kept in the document.
  std::string TermText(const std::string& name) {
    std::string text = document_.GlossaryTermValue(name);
    if (text.empty() || text == name) {
      TDataEngine* engine = report_.ReportEngine();
      text = engine ? engine->Host.GlossaryText(name) : name;
      document_.GlossaryTermByName(name).Value.SetValue(text);
    }
    return text;
  }

  void BuildGroupHeader(int level) {
    const TBuilderSField* group = GroupField();
    if (!group) return;
    TReportBlock& block = Block("GroupHeader" + std::to_string(level));
    document_.RepeatGroupHeaders = true;
    if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) {
      // A group starts on a new page when less than its header is left.
      const std::int32_t room = block.GetPHeight() + floating->TopSpacing + floating->BottomSpacing;
      floating->SetPageFeedMode(pfOnFreeSpace);
      floating->SetPFreeSpaceAfter(
          std::min(room, std::int32_t(std::lround(document_.GetNewPHeight() / 3.0))));
    }
    TReportField& key = NewField(block, group->Name, group->Type, srData, cmNone, group->Name, "");
    key.DbFieldName = group->Name;
    key.SetGroupLevel(std::uint8_t(level));
    key.SetCompactable(true);
    key.SetWidth(3 * cm_);
    groupKey_ = &key;
    // A group header printed again on the next page says it goes on.
    TermText("_Continued");
    TReportField& continued = NewField(block, block.DefaultFieldName("Label_" + group->Name),
                                       dtString, srCalc, cmFormula, "", "");
    continued.Formula =
        "(If( BlockRepeated, \"(\" & GlossaryTerm(\"_Continued\") & \")\" , \"\" ))";
    continued.SetAnchor(&key, asLeft);
    continued.SetWidth(3 * cm_);
    continued.SetPHeight(key.GetPHeight());
    continued.SetCompactable(true);
    FitHeight(block);
  }

  void BuildDetail() {
    TReportBlock* found = holder_.MainDetailBlock();
    TReportBlock& detail = found ? *found : holder_.CreateStandardBlock("Detail");
    detail.SetModelName("Detail");
    if (auto* floating = dynamic_cast<TFloatBlock*>(&detail)) floating->FitFieldsToBlock = true;
    TReportField* previous = nullptr;
    for (const TBuilderSField& query : layout_.Fields) {
      if (!query.Visible) continue;
      TReportField& field =
          NewField(detail, query.Name, query.Type, srData, cmNone, query.Name, "");
      field.DbFieldName = query.Name;
      field.SetPHeight(query.Type == dtImage ? holder_.Device().YToPy(5 * cm_)
                                             : std::max(detail.GetPHeight(), field.GetPHeight()));
      field.SetWidth(query.Type == dtMemo || query.Type == dtImage ? 5 * cm_ : cm_);
      if (previous) field.SetAnchor(previous, asLeft);
      if (!query.Format.empty()) field.SetFormat(query.Format);
      if (query.Alignment == taRightJustify) field.SetAlignment(faRight);
      else if (query.Alignment == taCenter) field.SetAlignment(faCenter);
      field.Description.SetValue(query.Caption);
      // Texts too: the columns are sized on the first rows only, and a
      // longer text further on wraps onto a second line instead of being cut.
      if (query.Type == dtMemo || query.Type == dtString) field.SetExtendable(true);
      const int column = int(detail_.size());
      if (query.Total && firstTotal_ < 0) firstTotal_ = column;
      if (query.Type == dtString && labelColumn_ < 0) labelColumn_ = column;
      detail_.push_back(&field);
      queries_.push_back(&query);
      previous = &field;
    }
    if (detail_.empty()) RaiseError(Msg::NoFieldSelected);
    FitHeight(detail);
    ArrangeColumns(detail);
    // The column header: each field's caption above it.
    TReportBlock& header = Block("ColHeader");
    for (std::size_t i = 0; i < detail_.size(); ++i) {
      TReportField& label = NewField(header, "Label_" + detail_[i]->Name(), dtString, srConst,
                                     cmNone, queries_[i]->Caption, "");
      label.SetMasters(detail_[i], detail_[i]);
      label.SetBounds(true);
    }
    FitHeight(header);
    TReportBlock& skip = Block("PageSkip");
    skip.SetPHeight(10);
  }

  // The needed width of the field's value in its font, with room for two
  // more digits under a total.
  void FitFieldWidth(TReportField& field, bool total) {
    page::TCanvas* canvas = holder_.Device().Canvas;
    if (!canvas) return;
    holder_.Device().AssignCanvasProps(field);
    std::string text = field.GetAsFormatted();
    const TDataType type = field.GetDataType();
    if (total && (type == dtInteger || type == dtFloat)) text += "00";
    const std::int32_t needed = std::int32_t(std::lround(canvas->TextWidth(text) * 1.05)) +
                                2 * std::max(0, document_.PDefaultFieldLeftMargin());
    if (field.GetPWidth() < needed) field.SetPWidth(needed);
  }

  void ArrangeColumns(TReportBlock& detail) {
    for (TReportField* field : detail_) {
      field->SetVisible(true);
      field->SetCompactable(false);
    }
    for (std::size_t i = 0; i < detail_.size(); ++i) {
      const TDataType type = detail_[i]->GetDataType();
      const long double cm = type == dtMemo || type == dtImage ? 5 : int(i) == labelColumn_ ? 2 : 1;
      detail_[i]->SetWidth(cm * cm_);
    }
    // The totals' labels stand in the label column.
    if (labelColumn_ >= 0 && layout_.HasTotals)
      for (const char* term : {"_Subtotal", "_Total"})
        detail_[std::size_t(labelColumn_)]->WidenToText(TermText(term) + ":", 1.05);
    TReportDevice& device = holder_.Device();
    const bool dummy = !device.Canvas;
    if (dummy) device.SetDummyCanvas(true);
    if (report_.GetActive()) {
      report_.First();
      for (int row = 0; row < 100 && !report_.GetEOF(); ++row) {
        for (std::size_t i = 0; i < detail_.size(); ++i)
          FitFieldWidth(*detail_[i], queries_[i]->Total);
        if (groupKey_) FitFieldWidth(*groupKey_, false);
        report_.Next();
      }
      report_.First();
    }
    // A heading wider than its column's values would run into the next one.
    for (std::size_t i = 0; i < detail_.size(); ++i)
      detail_[i]->WidenToText(queries_[i]->Caption, 1.05);
    if (dummy) device.SetDummyCanvas(false);
    // The fields that fit the page; the string fields among them narrowed.
    const std::int32_t available =
        document_.GetNewPWidth() - document_.PLeftMargin - document_.PRightMargin;
    std::vector<std::int32_t> widths;
    std::vector<bool> strings;
    for (TReportField* field : detail_) {
      widths.push_back(field->GetPWidth());
      strings.push_back(field->GetDataType() == dtString);
    }
    const TColumnFit fit = FitQueryColumns(widths, strings, available);
    for (std::size_t i = 0; i < detail_.size(); ++i) {
      TReportField& field = *detail_[i];
      if (int(i) >= fit.kept) {
        field.SetCompactable(true);
        field.SetVisible(false);
      } else if (strings[i]) {
        field.SetPWidth(std::int32_t(field.GetPWidth() * fit.factor));
      }
    }
    if (auto* floating = dynamic_cast<TFloatBlock*>(&detail)) floating->LeftSpacing = 0;
    // A group's name is no column: measured on the first rows only, a later
    // group's longer name would be cut. The field takes the header's room
    // before its continuation label and, compactable, prints as wide as
    // its value.
    if (groupKey_)
      groupKey_->SetPWidth(
          std::max(groupKey_->GetPWidth(), available - holder_.Device().XToPx(3 * cm_)));
  }

  // The print-out prepared once every block is there: the labels and totals
  // take their places from the detail's fields.
  void PreparePrintOut() {
    TReportBlock& detail = *holder_.MainDetailBlock();
    detail.InitPrintOut(true);
    for (int b = 0; b < holder_.BlockList().BlockCount(); ++b) {
      TReportBlock& block = holder_.BlockList().Blocks(b);
      for (int f = 0; f < block.FieldCount(); ++f)
        if (TReportField* field = block.Fields(f).AsField()) field->SetPrintBounds(false);
    }
    // At the left margin: the blocks that follow the detail take its place
    // from the first one printed on.
    detail.PX = document_.PLeftMargin;
  }

  void BuildGroupFooter(int level) {
    if (level == 1 && !GroupField()) return;
    if (level == 0 && !layout_.HasTotals) return;
    TReportBlock& block = Block("GroupFooter" + std::to_string(level));
    bool totals = false;
    for (std::size_t i = 0; i < detail_.size(); ++i) {
      if (!queries_[i]->Total) continue;
      TReportField& detail = *detail_[i];
      TReportField& total = NewField(block, detail.Name(), detail.GetDataType(), srCalc, cmSum,
                                     detail.Name(), std::to_string(level));
      total.SetFormat(detail.Format());
      total.SetAlignment(detail.Alignment());
      total.SetMasters(&detail, &detail);
      totals = true;
    }
    if (!totals) {
      block.SetBorderLeftWidth(0);
      block.SetBorderRightWidth(0);
      block.SetBorderBottomWidth(0);
      if (level == 0) block.SetBorderTopWidth(0);
    } else {
      // Under the first string column; without one, under the first column
      // when it holds no total.
      int column = labelColumn_;
      if (column < 0 && firstTotal_ > 0) column = 0;
      if (column >= 0) {
        std::string text = TermText(level == 1 ? "_Subtotal" : "_Total");
        if (column < firstTotal_) text += ":";
        TReportField& label = NewField(block, "Label_Total", dtString, srConst, cmNone, text, "");
        label.SetMasters(detail_[std::size_t(column)], detail_[std::size_t(column)]);
      }
    }
    FitHeight(block);
  }

  TQuillory& report_;
  const TQueryLayout& layout_;
  TDeviceReport& holder_;
  TDocument& document_;
  long double cm_;
  std::vector<TReportField*> detail_;
  std::vector<const TBuilderSField*> queries_;
  TReportField* groupKey_ = nullptr;
  int labelColumn_ = -1, firstTotal_ = -1;
};

}  // namespace

TPressvaneBuilder::TPressvaneBuilder(TRepository& repository) : repository_(repository) {}

void TPressvaneBuilder::BuildLayout(TQuillory& report, const TQueryLayout& layout) {
  TLayout(report, layout).Build();
}

std::unique_ptr<TQuillory> TPressvaneBuilder::MakeComponent(const TFields& params,
                                                            const std::string& folder) {
  auto report = std::make_unique<TQuillory>(nullptr);
  std::lock_guard lock(lock_);
  SetChoices(params);
  folder_ = folder;
  SetReport(report.get());
  struct Detach {
    TPressvaneBuilder& builder;
    ~Detach() { builder.SetReport(nullptr); }
  } detach{*this};
  BuildReport();
  return report;
}

void TPressvaneBuilder::BuildReport() {
  if (!Report) RaiseError(Msg::InternalError, "TBuilderSField.Create");
  // The report's language: the one asked for, else the user language; a
  // code of letters only, as it goes into the script.
  std::string language = FieldValue(params_, "Language");
  if (language.empty()) language = Process().qyDefaultReportLanguage;
  if (language.empty() || language.size() > 8 ||
      !std::all_of(language.begin(), language.end(),
                   [](unsigned char c) { return std::isalpha(c) != 0; }))
    language = "FR";
  std::vector<TQueryField> chosen;
  std::vector<std::string> viewLines;
  {
    std::lock_guard lock(repository_.Lock());
    TMetaDatabase& database = LoadQueryDatabase(repository_, FieldValue(params_, "Database"));
    TMetaView& view = LoadQueryView(database, FieldValue(params_, "View"));
    connector_ = database.GetConnectorName();
    database_ = database.Name;
    viewName_ = view.Name;
    viewTitle_ = DisplayNameOf(view);
    viewLines = view.Sql;
    viewSql_ = JoinLines(view.Sql);
    chosen = QueryFieldsOf(view, params_);
    layout_.Fields.clear();
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      TBuilderSField field;
      static_cast<TQueryField&>(field) = chosen[i];
      const TMetaField& meta = *view.GetFields(int(i));
      // The column's caption in the report's language when the dictionary has one.
      if (const std::string caption = meta.Description.GetTranslation(language); !caption.empty())
        field.Caption = caption;
      field.Format = meta.Format;
      field.Alignment = std::uint8_t(meta.Alignment);
      layout_.Fields.push_back(std::move(field));
    }
  }
  layout_.HasTotals = std::any_of(layout_.Fields.begin(), layout_.Fields.end(),
                                  [](const TBuilderSField& f) { return f.Total; });
  const int count = int(layout_.Fields.size());
  layout_.Group = ChosenFieldIndex(params_, "Group", count);
  sort_ = ChosenFieldIndex(params_, "Sort", count);
  if (sort_ == layout_.Group) sort_ = -1;
  filter_ = QueryFilterText(chosen, CapabilitiesOf(connector_, database_));

  // The report: a document over the view's query, its blocks laid out when
  // the run starts.
  std::string s =
      "Corvalen Report\r\nVersion=4.11\r\nRESOURCES\r\n\tLanguages=" + language +
      "\r\nDOCUMENT\r\n\tUnit=Cm\r\n\tDefaultLanguage=" + language + "\r\n\tTitle=" + language +
      ", " + ScriptText(viewTitle_) +
      "\r\n\tRepeatGroupHeaders=1\r\nDATA\r\n\tSourceType=Sql\r\n\tConnector=" + connector_ +
      "\r\n\tDatabase=" + database_ + "\r\n" + QueryScriptSql(viewLines);
  for (int i = 0; i < count; ++i) {
    const TBuilderSField& field = layout_.Fields[std::size_t(i)];
    s += "\tField=" + field.Name + ", " + ScriptTypeName(field.Type) + ", Data, " + field.Name +
         "\r\n\t\tStatus=Selected" + (field.Visible || i == layout_.Group ? ", Visible" : "") +
         "\r\n";
  }
  s += "REPORT\r\n\tBlock=Detail\r\n\t\tHeight=0.5\r\n";
  std::string name = viewName_ + ".qnd";
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
  {
    std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
    out << s;
    if (!out) RaiseError(Msg::CantOpenFile, folder_ + name);
  }
  TQuillory& report = *Report;
  report.Repository = &repository_;
  report.ReportDir = folder_.substr(0, folder_.size() - 1);
  report.SetReportName(name);
  // Without a model asked for, the default one when models are installed.
  layout_.Model = FieldValue(params_, "Model");
  if (layout_.Model.empty() && Process().Env) {
    TStringList models;
    Environment().GetModelNames(models, "4", true, false);
    if (!models.empty()) layout_.Model = Environment().DefaultModelName();
  }
  // The start event keeps its own copy of the choices: the next run may
  // change the builder's.
  auto layout = std::make_shared<const TQueryLayout>(layout_);
  report.OnStart = [&report, layout] {
    BuildLayout(report, *layout);
    report.OnStart = nullptr;  // last: this handler is the event being fired
  };
  PrepareQuery();
}

std::string TPressvaneBuilder::SortText() const {
  const auto at = [&](int i) { return i < 0 ? nullptr : &layout_.Fields[std::size_t(i)]; };
  return QuerySortText(at(layout_.Group), at(sort_));
}

void TPressvaneBuilder::PrepareQuery() {
  TQuillory& report = *Report;
  const std::string sort = SortText();
  // Data opened with other choices is closed, to be opened again with these.
  if (filter_ != lastFilter_ || sort != lastSort_ || viewSql_ != lastSql_) report.Close();
  // The run opens the data with them; they hold for that one opening.
  if (!filter_.empty()) report.CommonParams().ParamByName("_SqlFilter").SetAsString(filter_);
  if (!sort.empty()) report.CommonParams().ParamByName("_SqlSort").SetAsString(sort);
  lastFilter_ = filter_;
  lastSort_ = sort;
  lastSql_ = viewSql_;
}

}  // namespace qy::web
