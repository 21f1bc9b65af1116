// The list style: the chosen fields as columns of the detail band under a
// column header, inside up to two group levels with their headers and
// footers, with total lines under the totalled columns.
#include <climits>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/gfield.h"
#include "dataengine/engine/key_info.h"
#include "dataengine/engine/passes/computation_passes.h"
#include "lib/conversions.h"
#include "lib/messages.h"
#include "platform/nocase.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/model/graphic_block.h"
#include "report/model/list_blocks.h"
#include "report/model/report_field.h"
#include "report/run/design/design_report.h"
#include "report/run/design/report_builder.h"
#include "report/run/device_report.h"
#include "report/run/model_report.h"

namespace qy {

namespace {

// Fields are matched by address, so only the very object the report holds as a group key or group
// title counts. GroupTitleFields is read with the index of GroupFields and must be at least as
// long.
bool IsGroupRole(const TDesignReport& report, const TGField* field) {
  for (std::size_t i = 0; i < report.GroupFields.size(); ++i)
    if (report.GroupFields[i] == field || report.GroupTitleFields[i] == field) return true;
  return false;
}

// Falls back on the field's name when there is no meta field or its description is empty, so a
// column heading or chart label is not left blank.
std::string DescriptionOf(const TGField& field) {
  const std::string text = field.MetaField ? field.MetaField->Description() : std::string();
  return text.empty() ? field.Name : text;
}

}  // namespace

// The meaning of the two texts depends on the source: a data field's name for srData, the summed
// field and its reset level for cmSum, the block and the field to copy for srMirror. The block
// takes over the new field, so the reference is bound before `made` is moved from.
TReportField& TReportBuilder::NewField(TReportBlock& block, const std::string& name, int dataType,
                                       int source, int calcMode, const std::string& sourceText,
                                       const std::string& secondText) {
  auto made = CreateReportField(block, {name, TDataType(dataType), TSourceKind(source),
                                        TCalcMode(calcMode), sourceText, secondText});
  TReportField& field = *made;
  block.AddField(std::move(made));
  field.SetPHeight(field.DefaultPHeight());
  return field;
}

// Looks for a text already at hand first, then asks the engine's host, and without an engine uses
// the term's own name. A text obtained the second or third way is stored in the document's
// glossary, so calling this also prepares the term for formulas that read it.
std::string TReportBuilder::TermText(const std::string& termName) {
  std::string text;
  if (FindTermText(text, termName) && !text.empty()) return text;
  TDataEngine* engine = GetDataEngine();
  text = engine ? engine->Host.GlossaryText(termName) : termName;
  Document().GlossaryTermByName(termName).Value.SetValue(text);
  return text;
}

// Only a block created here gets the default height and the slave position. One that exists comes
// back untouched, so a rebuild does not reset its size or placement.
TReportBlock& TReportBuilder::StandardBlock(const std::string& name) {
  TDeviceReport& holder = Holder();
  if (TReportBlock* block = holder.FindBlock(name)) return *block;
  TReportBlock& block = holder.CreateStandardBlock(name);
  block.SetPHeight(block.DefaultPHeight());
  block.PosMode = bpSlave;
  return block;
}

// The order matters. The model is loaded before the steps that look into it, and the column header
// must exist before the detail, which adds headings to it. The footers read the totals, the label
// column and the column order that the detail pass collects; the truncation footer and the chart
// come after GroupFooter0, which prints them.
void TReportBuilder::BuildList() {
  DeleteBlocks(
      {"TOC*", "Image", "GroupHeader0", "FormHeader", "FormFooter", "Address", "GroupFooterBase"});
  if (!report_.ModelName().empty()) Holder().LoadModel(report_.ModelName());
  RefreshListGroupHeader(1);
  RefreshListGroupHeader(2);
  RefreshListColHeader();
  RefreshListDetail();
  ResizeBody(true, false);
  RefreshListPageSkip();
  RefreshListGroupFooter(2);
  RefreshListGroupFooter(1);
  RefreshListGroupFooter(0);
  RefreshListTruncateFooterBlock();
  BuildChartBlocks();
}

// `level` counts from 1 while GetGroupFields counts from 0. Without a group at this level the
// header is removed; with the same group as before its fields are kept; with another group the
// fields are built again.
void TReportBuilder::RefreshListGroupHeader(int level) {
  TDeviceReport& holder = Holder();
  const std::string name = "GroupHeader" + std::to_string(level);
  TGField* group = report_.GetGroupFields(level - 1);
  if (!group) {
    // The key fields from this level inward give up their level before the header goes, so none is
    // left registered for a group that no longer exists. The size test covers a list shorter than
    // the level.
    std::vector<TReportField*>& keys = holder.GroupKeyFields();
    for (std::size_t k = std::size_t(level); k < keys.size(); ++k)
      if (keys[k]) keys[k]->SetGroupLevel(0);
    if (TReportBlock* block = holder.FindBlock(name)) holder.DeleteBlock(*block);
    return;
  }
  // Has to be asked before StandardBlock, which creates the block. Repetition is switched on only
  // with a new header, so a later change of that setting outlives rebuilds.
  const bool created = !holder.FindBlock(name);
  TReportBlock& block = StandardBlock(name);
  if (created) Document().RepeatGroupHeaders = true;
  if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) {
    if (level == 1 && (Layout & OptionBit(loNewPage))) {
      floating->SetPageFeedMode(pfAfterFirst);
    } else {
      // The header asks for free space below it, 5 cm at level 1 and 2 cm at level 2, but at most
      // a third of the page height. On a page 12 cm high the third is 4 cm, so level 1 asks for 4
      // cm and level 2 still for 2 cm.
      floating->SetPageFeedMode(pfOnFreeSpace);
      std::int32_t space = Device().YToPy((level == 1 ? 5 : 2) * cm_);
      space = std::min(space, std::int32_t(std::lround(Document().GetNewPHeight() / 3.0)));
      floating->SetPFreeSpaceAfter(space);
    }
  }
  block.SetVisible(Data);
  block.SetModelName(ParagraphModel(level, "GroupHeader") ? "GroupHeader2" : name);
  if (block.FindField(group->Name)) return;  // the same group keeps its fields
  // Runs backwards because each deletion shifts the fields behind it. Isolated fields stay, and a
  // field gives up its group level before it is deleted so that it does not remain a group key.
  for (int f = block.FieldCount(); f-- > 0;) {
    TReportField* field = block.Fields(f).AsField();
    if (!field || field->PosMode == pmIsolated) continue;
    field->SetGroupLevel(0);
    block.DeleteField(*field);
  }
  TReportField& key =
      NewField(block, group->Name, group->DataType(), srData, cmNone, group->Name, "1");
  key.SetGroupLevel(std::uint8_t(level));
  key.SetCompactable(true);
  // On a framework the key still carries the group level but is hidden, because the framework's
  // title is printed in its place.
  key.SetVisible(!(GetDataEngine() && GetDataEngine()->BuiltOnFramework()));
  key.SetWidth(3 * cm_);
  TReportField* last = &key;
  // Builds a chain: each field is anchored to the one before it, takes that one's height and
  // becomes the anchor of the next. The calls must therefore come in reading order.
  const auto follow = [&](TReportField& field, long double width) {
    field.SetAnchor(last, asLeft);
    field.SetWidth(width);
    field.SetPHeight(last->GetPHeight());
    field.SetCompactable(true);
    last = &field;
  };
  TDataEngine* engine = GetDataEngine();
  if (engine && engine->BuiltOnFramework() && engine->Framework()) {
    // The chapter's or paragraph's title from the framework.
    const int levels = engine->Framework()->MaxItemLevel();
    // With one framework level the paragraph title serves whichever group level is being built.
    // With two, level 1 takes the chapter title and level 2 the paragraph title. Any other depth
    // is an internal error.
    std::string system;
    if (levels == 1) system = "_ParagraphTitle";
    else if (levels == 2) system = level == 1 ? "_ChapterTitle" : "_ParagraphTitle";
    else RaiseError(Msg::InternalError, "TReportBuilder.RefreshListGroupHeader");
    TReportField& title = NewField(block, system, dtString, srData, cmNone, system, "");
    if (const TEngineMetaField* meta = engine->Host.SystemMetafield(system))
      title.Description.SetValue(meta->Description());
    // The title takes the block's width less 2 cm, and at least 2 cm: 17 cm in a block of 19 cm, 2
    // cm in a block of 3 cm.
    follow(title, std::max(block.GetWidth() - 2 * cm_, 2 * cm_));
    title.SetExtendable(true);
  } else if (TGField* title = report_.GroupTitleFields[std::size_t(level - 1)]) {
    follow(NewField(block, "LeftSep_" + title->Name, dtString, srConst, cmNone, ":", ""),
           0.5L * cm_);
    // In a block 19 cm wide the title gets 19 - 3 - 3 = 13 cm. At 8 cm or less the minimum of 2 cm
    // applies, which also keeps the width from going negative.
    const long double room = block.GetWidth() - key.GetWidth() - 3 * cm_;
    follow(NewField(block, title->Name, title->DataType(), srData, cmNone, title->Name, ""),
           std::max(room, 2 * cm_));
    follow(NewField(block, "RightSep_" + title->Name, dtString, srConst, cmNone, " ", ""),
           0.5L * cm_);
  }
  // A group header printed again on the next page says it goes on.
  TermText("_Continued");
  TReportField& continued = NewField(block, block.DefaultFieldName("Label_" + group->Name),
                                     dtString, srCalc, cmFormula, "", "");
  // The formula looks the term up in the glossary when it is evaluated. That is why TermText is
  // called above with its result dropped: it stores the term if no usable text is found.
  continued.Formula = "(If( BlockRepeated, \"(\" & GlossaryTerm(\"_Continued\") & \")\" , \"\" ))";
  follow(continued, 3 * cm_);
  block.SetPHeight(std::max(block.GetPHeight(), key.GetPHeight()));
}

void TReportBuilder::RefreshListColHeader() {
  TReportBlock& block = StandardBlock("ColHeader");
  block.SetModelName("ColHeader");
  // Shown when the model shows its own column header.
  bool shown = true;
  // Only the first field of the model's header is asked, and a header without fields counts as
  // shown. With no model, or no such block in it, the column header depends on Data alone.
  if (TModelReport* model = Holder().Model())
    if (TReportBlock* modelHeader = model->Report().FindBlock("ColHeader"))
      shown = modelHeader->FieldCount() == 0 || modelHeader->Fields(0).GetVisible();
  block.SetVisible(Data && shown);
}

// Level 1 of a list grouped by paragraph only looks like a paragraph
// header when the model has one.
bool TReportBuilder::ParagraphModel(int level, const std::string& prefix) const {
  // Applies only at level 1, with the paragraph option set and the chapter option not set.
  // GroupHeader1 then takes the look of the model's GroupHeader2, and the footer likewise,
  // provided the model has that block.
  if (level != 1 || !(Layout & OptionBit(loParagraph)) || (Layout & OptionBit(loChapter)))
    return false;
  TModelReport* model = Holder().Model();
  return model && model->Report().FindBlock(prefix + "2");
}

// Columns that already exist are found by name and reused, so their settings survive a rebuild.
// AddDetailFields records the wanted columns in detailOrder_; afterwards the others are deleted
// and the rest are put in that order and chained together.
void TReportBuilder::RefreshListDetail() {
  TDeviceReport& holder = Holder();
  TReportBlock& detail = StandardBlock("Detail");
  detail.SetVisible(Data);
  if (auto* floating = dynamic_cast<TFloatBlock*>(&detail)) {
    floating->SetPageFeedMode(pfAuto);
    floating->FitFieldsToBlock = true;
  }
  detail.SetModelName("Detail");
  // State of the previous build must not leak into this one. INT_MAX lets the first totalled
  // column win the minimum, and the counter starts at -1 because it is raised before use, giving
  // the first column position 0. A comparison state of -1 means that no comparison group is open.
  TotalFields.clear();
  totalFieldRefs_.clear();
  FirstTotalIndex = INT_MAX;
  LabelColumn = -1;
  detailOrder_.clear();
  fieldCounter_ = -1;
  comparisonState_ = -1;
  if (TDataEngine* engine = GetDataEngine()) AddDetailFields(*engine);
  // Without totals there is nothing to label, and -1 makes MakeTotalLabel return at once.
  if (TotalFields.empty()) LabelColumn = -1;
  // What this build did not add goes, with its column header.
  for (int f = detail.FieldCount(); f-- > 0;) {
    TReportField* field = detail.Fields(f).AsField();
    if (field && std::find(detailOrder_.begin(), detailOrder_.end(), field) == detailOrder_.end())
      DeleteDetailField(*field);
  }
  // Also reached when there is no engine, since then no column was added.
  if (detailOrder_.empty()) RaiseError(Msg::NoFieldSelected);
  // After step i the first i + 1 fields stand in their final places, and later moves do not
  // disturb them. For a block holding B, A and a wanted order A, B, step 0 moves A from 1 to 0 and
  // step 1 finds B already at 1.
  for (std::size_t i = 0; i < detailOrder_.size(); ++i) {
    TReportField& field = *detailOrder_[i];
    const int at = field.GetIndex();
    if (at != int(i)) detail.MoveField(at, int(i));
    if (i == 0) {
      // The first column is placed freely at the origin, and every later one hangs on its
      // predecessor, so the whole row follows from this one position.
      field.SetPosMode(pmFree);
      field.PX = 0;
      field.SetPY(0);
    } else {
      // A gap keeps a right-aligned number off the text that follows it.
      field.SetAnchor(detailOrder_[i - 1], asLeft, alLeftOrTop, kColumnGapCm * cm_);
    }
  }
  // The band is set to its tallest column, so unlike the header blocks it can also shrink.
  std::int32_t height = 0;
  for (TReportField* field : detailOrder_) height = std::max(height, field->GetPHeight());
  detail.SetPHeight(height);
  (void)holder;
}

// The detail's columns by the cross-tab mode of the engine: plain columns
// (with the four columns of a parallel comparison), a value and a total
// column per collective field (standard and percent), or every collective
// field's values first and their totals after (interleaved).
void TReportBuilder::AddDetailFields(TDataEngine& engine) {
  const TCrosstabMode mode = engine.CrosstabMode();
  const bool framework = engine.BuiltOnFramework();
  // The field that holds the cross-tab key's value does not become a column in the cross-tab
  // branches below; the value is shown in the headings through CrosstabKeyValue.
  const TKeyInfo* crossKey = mode == crNone ? nullptr : CrossTabKeyInfo(engine);
  const TGField* keyMemory = crossKey ? crossKey->MemGField() : nullptr;
  // Without a framework a field with one of these names is an ordinary column, so the answer is
  // then no.
  const auto systemField = [&](const TGField& field) {
    if (!framework) return false;
    for (const char* name : {"_Chapter", "_Paragraph", "_ChapterTitle", "_ParagraphTitle"})
      if (field.MetaField && nocase::Equal(field.MetaField->Name(), name)) return true;
    return false;
  };
  const auto finals = [&] {
    std::vector<TGField*> fields;
    for (int i = 0; i < engine.FinalGFieldCount(); ++i)
      if (TGField* field = engine.GetFinalGFields(i); field->Visible) fields.push_back(field);
    return fields;
  }();
  if (mode == crNone) {
    TReportField* first = nullptr;
    TGField* firstEngineField = nullptr;
    for (TGField* field : finals) {
      // Fields already printed by the group headers are not repeated as columns. Invoices are
      // further limited to the fields named in BodyFields.
      if (IsGroupRole(report_, field)) continue;
      if (Style == dsInvoices &&
          std::find(BodyFields.begin(), BodyFields.end(), field->Name) == BodyFields.end())
        continue;
      if (framework && !FrameworkColumn(*field)) continue;
      // Steps through the four columns of a comparison. Totalled current, reference and difference
      // columns take the state from -1 to 0, 1 and 2; from 2 the next column counts even if it is
      // not totalled, which lets the percentage in as 3. The step comes before AddDetailField,
      // which picks the heading's text and level from the state.
      if ((engine.ReportJoinMode == rjParallel && field->Totalized) || comparisonState_ == 2)
        ++comparisonState_;
      TReportField& added = AddDetailField(*field, field->Name);
      if (comparisonState_ == 0) {
        first = &added;
        firstEngineField = field;
      } else if (comparisonState_ == 3) {
        // The title sits at heading level 0 and spans from the current to the percentage column,
        // whose own headings are at level 1. The state then returns to -1, ready for another group
        // of four.
        if (first)
          MakeColHeaderField(firstEngineField, "Title_" + first->Name(), first, &added, 0, 0);
        comparisonState_ = -1;
      }
    }
    return;
  }
  if (mode == crStandard || mode == crPercent) {
    for (TGField* field : finals) {
      if (field == keyMemory) continue;
      if (field->Collective()) {
        // The colon marks the column of values and the plain name its total column. AddDetailField
        // tests for that last character when it chooses the heading, so the two names must keep
        // this form.
        TReportField& values = AddDetailField(*field, field->Name + ":");
        values.SetFormat(field->CollectiveFieldFormat());
        TReportField& total = AddDetailField(*field, field->Name);
        total.Font.Style |= page::fsBold;
        // An existing title is kept, so changes made to it survive. If one of its end columns was
        // replaced, DeleteDetailField has removed the title and it is made again here.
        if (!Holder().FindBlock("ColHeader")->FindField("Title_" + field->Name))
          MakeColHeaderField(field, "Title_" + field->Name, &values, &total, 0, 0);
      } else if (!systemField(*field)) {
        AddDetailField(*field, field->Name);
      }
    }
    return;
  }
  if (mode != crInterleaved) return;
  // Two passes put all values before all totals. For the collective fields Qty and Amount the
  // columns are Qty:, Amount:, Qty, Amount, where the standard mode gives Qty:, Qty, Amount:,
  // Amount.
  std::vector<TGField*> collective;
  for (TGField* field : finals) {
    if (field == keyMemory || systemField(*field)) continue;
    if (field->Collective()) collective.push_back(field);
    else AddDetailField(*field, field->Name);
  }
  // The two spanning titles need a first and a last column, which exist only if there is at least
  // one collective field.
  if (collective.empty()) return;
  TReportField* firstValue = nullptr;
  TReportField* lastValue = nullptr;
  for (TGField* field : collective) {
    TReportField& values = AddDetailField(*field, field->Name + ":");
    values.SetFormat(field->CollectiveFieldFormat());
    if (!firstValue) firstValue = &values;
    lastValue = &values;
  }
  TReportBlock& header = *Holder().FindBlock("ColHeader");
  if (!header.FindField("Title:")) {
    TReportField& title = MakeColHeaderField(nullptr, "Title:", firstValue, lastValue, 0, 0);
    // The title is created with an empty constant text and then turned into a formula, because the
    // key value differs from one repeated group of columns to the next.
    title.DefineSource(srCalc, cmFormula, "", "");
    title.Formula = "(CrosstabKeyValue)";
    title.SetFormat(PeriodHeaderFormat(crossKey));
  }
  TReportField* firstTotal = nullptr;
  TReportField* lastTotal = nullptr;
  for (TGField* field : collective) {
    TReportField& total = AddDetailField(*field, field->Name);
    total.Font.Style |= page::fsBold;
    if (!firstTotal) firstTotal = &total;
    lastTotal = &total;
  }
  if (!header.FindField("TitleTotal")) {
    TReportField& title = MakeColHeaderField(nullptr, "TitleTotal", firstTotal, lastTotal, 0, 0);
    title.DefineSource(srConst, cmNone, TermText("_Total"), "");
    title.Font.Style |= page::fsBold;
  }
}

// On a framework the detail shows the row title, the summarized fields and
// the calculated ones.
bool TReportBuilder::FrameworkColumn(const TGField& field) const {
  // The row title is recognised by its meta field's name, in either case of letters. Other text
  // fields of the framework are left out of the detail.
  if (field.MetaField && nocase::Equal(field.MetaField->Name(), "_RowTitle")) return true;
  return field.Summarized || field.Origin == orCalc;
}

// The header's text of a period cross-tab column: its key value in the
// period's format (none without a period).
std::string TReportBuilder::PeriodHeaderFormat(const TKeyInfo* key) {
  // Indexed by the numeric value of the key's periodicity, so the entries must stay in the order
  // of that enumeration: value 2 picks "[Month]mm/yyyy". A value beyond the table gives an empty
  // format.
  static const char* const kFormats[] = {
      "[Day]dd/mm/yyyy",  "[Week]xx-yyyy",   "[Month]mm/yyyy",
      "[2Months]x-yyyy",  "[Quarter]x-yyyy", "[4Months]x-yyyy",
      "[Semester]x-yyyy", "[Year]yyyy",      "[10Days]mm/yyyy - z"};
  if (!key || key->Periodicity == prNone) return {};
  const auto period = std::size_t(key->Periodicity);
  return period < std::size(kFormats) ? kFormats[period] : std::string();
}

// A comparison column's header: current, reference, difference or the
// difference in percent; the last two fall back on the system fields' texts.
std::string TReportBuilder::ComparisonHeaderText(int state) {
  // `state` indexes this table directly and must be from 0 to 3, which AddDetailField checks
  // before calling.
  static const char* const kTerms[] = {"_Current", "_Reference", "_Difference", "_Diff%"};
  const std::string term = kTerms[state];
  std::string text;
  if (FindTermText(text, term) && !text.empty()) return text;
  TDataEngine* engine = GetDataEngine();
  // A description found here is returned without being stored, whereas the TermText fallback
  // writes its text to the glossary.
  if (state >= 2 && engine)
    if (const TEngineMetaField* system = engine->Host.SystemMetafield(term))
      if (!system->Description().empty()) return system->Description();
  return TermText(term);
}

// `name` can differ from the engine field's own name, as with the colon of a value column, and is
// the key for finding both the column and its heading. Each call appends one column to
// detailOrder_, whether it was reused or made.
TReportField& TReportBuilder::AddDetailField(TGField& engineField, const std::string& name) {
  TReportBlock& detail = *Holder().MainDetailBlock();
  const int position = ++fieldCounter_;
  TReportField* field = detail.FindField(name) ? detail.FindField(name)->AsField() : nullptr;
  // A column whose data type no longer fits is replaced rather than converted. Its heading and
  // totals go with it, so the heading is made afresh below.
  if (field && !DataTypesCompatible(field->GetDataType(), engineField.DataType())) {
    DeleteDetailField(*field);
    field = nullptr;
  }
  if (!field) field = &MakeDetailField(engineField, name);
  // The common format overrides a column's own, reused columns included, but leaves the first
  // column alone. Callers that set a collective format do so after this call and therefore win.
  if (!cubeFormat_.empty() && position > 0) field->SetFormat(cubeFormat_);
  TReportBlock& header = *Holder().FindBlock("ColHeader");
  // An existing heading is not touched, so a text changed in the design is kept.
  if (!header.FindField("Header_" + name)) {
    TDataEngine* engine = GetDataEngine();
    const TCrosstabMode mode = engine ? engine->CrosstabMode() : crNone;
    const bool parallel = engine && engine->ReportJoinMode == rjParallel;
    const bool collective = mode != crNone && engineField.Collective();
    // Headings can take two rows, levels 0 and 1. Where a spanning title occupies level 0, the
    // column's heading is confined to level 1; columns beside such groups stretch over 0 to 1. A
    // plain list uses level 0 only.
    int first = 0, last = 0;
    if (mode != crNone) {
      first = collective ? 1 : 0;
      last = 1;
    } else if (parallel) {
      first = comparisonState_ < 0 ? 0 : 1;
      last = 1;
    }
    TReportField& title =
        MakeColHeaderField(&engineField, "Header_" + name, field, field, first, last);
    // In these modes the title above already names the field, so the headings below it say which
    // key value it is, or that it is the total. The interleaved mode keeps the field's description
    // here, because there the spanning titles carry the key value and the total.
    if (collective && (mode == crStandard || mode == crPercent)) {
      if (!name.empty() && name.back() == ':') {
        title.DefineSource(srCalc, cmFormula, "", "");
        title.Formula = "(CrosstabKeyValue)";
        title.SetFormat(PeriodHeaderFormat(CrossTabKeyInfo(*engine)));
      } else {
        title.DefineSource(srConst, cmNone, TermText("_Total"), "");
        title.Font.Style |= page::fsBold;
      }
    } else if (mode == crNone && comparisonState_ >= 0 && comparisonState_ <= 3) {
      title.DefineSource(srConst, cmNone, ComparisonHeaderText(comparisonState_), "");
    }
  }
  // TotalFields and totalFieldRefs_ grow together, since the footers read them by the same index.
  // The first column without a total becomes the label column: with Name, City and a totalled
  // Amount, LabelColumn is 0 and FirstTotalIndex is 2.
  if (engineField.Totalized) {
    TotalFields.push_back(name);
    totalFieldRefs_.push_back(field);
    FirstTotalIndex = std::min(FirstTotalIndex, position);
  } else if (LabelColumn < 0) {
    LabelColumn = position;
  }
  detailOrder_.push_back(field);
  return *field;
}

// The name is also passed as the data source, so a cross-tab's value column is bound under its
// colon name and not under the engine field's name.
TReportField& TReportBuilder::MakeDetailField(TGField& engineField, const std::string& name) {
  TReportBlock& detail = *Holder().MainDetailBlock();
  const TDataType type = engineField.DataType();
  TReportField& field = NewField(detail, name, type, srData, cmNone, name, "");
  // Images start 5 cm high; other columns are at least as tall as the band already is, so a new
  // column lines up with those beside it.
  field.SetPHeight(type == dtImage ? Device().YToPy(5 * cm_)
                                   : std::max(detail.GetPHeight(), field.GetPHeight()));
  field.SetWidth(type == dtMemo || type == dtImage ? 5 * cm_ : cm_);
  if (engineField.MetaField) {
    if (!engineField.MetaField->Format().empty()) field.SetFormat(engineField.MetaField->Format());
    field.Description.SetValue(engineField.MetaField->Description());
  }
  // A memo column is added hidden, yet it still enters detailOrder_ and so counts as a chosen
  // column.
  if (type == dtMemo) {
    field.SetExtendable(true);
    field.SetVisible(false);
  }
  // On a framework the row title opens the framework's pop-up view.
  TDataEngine* engine = GetDataEngine();
  if (engine && engine->BuiltOnFramework() && engine->KeyCount > 0) {
    const TKeyInfo& key = engine->Key(0);
    // The fifth system field is compared by address, after the size test that makes index 4 valid.
    if (key.SystemGFields.size() > 4 && key.GetSystemGFields(4) == &engineField) {
      field.SetInteractive(true);
      field.SetHyperlink("_FrameworkPopup");
      field.HyperlinkKind = lkView;
    }
  }
  // Comes after the row title's step, so a key with a prefix length is not interactive even if
  // that step has just made it so.
  if (const TKeyInfo* key = engineField.KeyInfo(); key && key->PrefixLength > 0)
    field.SetInteractive(false);
  return field;
}

// The masters are the leftmost and rightmost detail columns that the heading covers, the same one
// twice for a single column. Without an engine field the text is empty and the caller defines the
// source.
TReportField& TReportBuilder::MakeColHeaderField(TGField* engineField, const std::string& name,
                                                 TReportField* master1, TReportField* master2,
                                                 int firstLevel, int lastLevel) {
  TReportBlock& header = *Holder().FindBlock("ColHeader");
  const std::string text = engineField ? DescriptionOf(*engineField) : std::string();
  TReportField& field = NewField(header, name, dtString, srConst, cmNone, text, "");
  field.FirstLevel = firstLevel;
  field.LastLevel = lastLevel;
  // A heading that stretches over more than one row is centred between them; one confined to a
  // single row keeps its default alignment.
  if (firstLevel >= 0 && firstLevel < lastLevel) field.SetVertAlignment(vaCenter);
  field.SetMasters(master1, master2);
  field.SetBounds(true);
  header.SetPHeight(std::max(header.GetPHeight(), field.GetPHeight()));
  return field;
}

// Everything that points at the field is deleted before the field itself, so no master or base
// field is left dangling.
void TReportBuilder::DeleteDetailField(TReportField& field) {
  if (TReportBlock* header = Holder().FindBlock("ColHeader"))
    for (int f = header->FieldCount(); f-- > 0;)
      if (TReportField* h = header->Fields(f).AsField();
          h && h->Master1 == &field && h->Master2 == &field)
        header->DeleteField(*h);
  // Totals under the field go with it.
  TDeviceReport& holder = Holder();
  // The column header is among these blocks, so a title that begins or ends at the field is
  // removed too, while one that merely passes over it stays. The field's own block is skipped.
  for (int b = 0; b < holder.BlockList().BlockCount(); ++b) {
    TReportBlock& block = holder.BlockList().Blocks(b);
    if (&block == &field.Block()) continue;
    for (int f = block.FieldCount(); f-- > 0;)
      if (TReportField* t = block.Fields(f).AsField();
          t && (t->Master1 == &field || t->Master2 == &field || t->BaseField == &field))
        block.DeleteField(*t);
  }
  if (field.GroupLevel != 255 && field.GroupLevel > 0) field.SetGroupLevel(0);
  // Has to come last: the reference is dead after this, and callers must not use it again.
  field.Block().DeleteField(field);
}

void TReportBuilder::RefreshListPageSkip() {
  TDeviceReport& holder = Holder();
  // An existing block is kept with its settings; the small height and the model apply only to a
  // new one.
  if (holder.FindBlock("PageSkip")) return;
  TReportBlock& block = holder.CreateStandardBlock("PageSkip");
  block.SetModelName("PageSkip");
  block.SetPHeight(10);
  block.PosMode = bpSlave;
  if (auto* skip = dynamic_cast<TPageSkipBlock*>(&block)) skip->SetShowOnlyAfterDetail(true);
}

// Unlike a header, a footer is always built again. Level 0 is the report's own footer and needs no
// group.
void TReportBuilder::RefreshListGroupFooter(int level) {
  TDeviceReport& holder = Holder();
  const std::string name = "GroupFooter" + std::to_string(level);
  // Deleted before the test for a group, so the footer of a level that is no longer grouped
  // disappears as well.
  if (TReportBlock* old = holder.FindBlock(name)) holder.DeleteBlock(*old);
  if (level > 0 && !report_.GetGroupFields(level - 1)) return;
  TReportBlock& block = StandardBlock(name);
  block.SetVisible(Data);
  block.SetModelName(ParagraphModel(level, "GroupFooter") ? "GroupFooter2" : name);
  TDataEngine* engine = GetDataEngine();
  const bool truncated = engine && engine->GetTruncateFooterRequested();
  // What the model brought: the label under the label column and the
  // totals still chosen stay.
  for (int f = block.FieldCount(); f-- > 0;) {
    TReportField* field = block.Fields(f).AsField();
    if (!field || field->PosMode != pmSlave) continue;
    if (field->SourceKind() == srConst) {
      const bool labelColumn = LabelColumn >= 0 && LabelColumn < int(detailOrder_.size()) &&
                               field->Master1 == detailOrder_[std::size_t(LabelColumn)];
      // A label is already in place, so clearing LabelColumn makes MakeTotalLabel skip this footer
      // instead of adding a second one.
      if (labelColumn) LabelColumn = -1;
      else block.DeleteField(*field);
    } else if (field->SourceKind() == srCalc && std::find(TotalFields.begin(), TotalFields.end(),
                                                          field->Name()) == TotalFields.end()) {
      block.DeleteField(*field);
    }
  }
  if (truncated)
    if (auto* floating = dynamic_cast<TFloatBlock*>(&block)) {
      // Asks for the height of two detail rows below the footer; the truncation block that
      // GroupFooter0 prints after itself has two lines.
      floating->SetPageFeedMode(pfOnFreeSpace);
      floating->SetPFreeSpaceAfter(2 * BlockPHeight("Detail"));
    }
  if (!TotalFields.empty()) {
    // A total that came with the model is kept, and only the missing ones are made.
    for (std::size_t t = 0; t < TotalFields.size(); ++t)
      if (!block.FindField(TotalFields[t]))
        MakeTotalField(block, *totalFieldRefs_[t], level, TotalFields[t]);
    // When rows were cut off, the report's footer is only a subtotal, since the remainder and the
    // full total follow it. Otherwise it is a grand total if there are groups, and a plain total
    // if not.
    const std::string term = level == 1                      ? "_Total"
                             : level == 2                    ? "_Subtotal"
                             : truncated                     ? "_Subtotal"
                             : report_.GroupFieldCount() > 0 ? "_GrandTotal"
                                                             : "_Total";
    MakeTotalLabel(block, term, 0);
  } else {
    // With no totals the footer loses its frame, except for the top line of the innermost one,
    // which closes the rows. With two groups GroupFooter2 keeps that line and levels 1 and 0 do
    // not; without groups level 0 keeps it.
    block.SetBorderLeftWidth(0);
    block.SetBorderRightWidth(0);
    block.SetBorderBottomWidth(0);
    if (level != report_.GroupFieldCount()) block.SetBorderTopWidth(0);
  }
  std::int32_t height = block.GetPHeight();
  for (int f = 0; f < block.FieldCount(); ++f)
    height = std::max(height, block.Fields(f).GetPHeight());
  block.SetPHeight(height);
  // The footer has just been created anew, so its list of blocks to print afterwards must be
  // written again.
  if (level == 0) UpdateGroupFooter0Chain();
}

// `level` goes in as the sum's reset level. Having the detail column as both masters ties the
// total to that column, and format and alignment are copied so the figures line up.
TReportField& TReportBuilder::MakeTotalField(TReportBlock& block, TReportField& detailField,
                                             int level, const std::string& name) {
  TReportField& field = NewField(block, name, detailField.GetDataType(), srCalc, cmSum,
                                 detailField.Name(), std::to_string(level));
  field.SetFormat(detailField.Format());
  field.SetAlignment(detailField.Alignment());
  field.SetMasters(&detailField, &detailField);
  field.FirstLevel = field.LastLevel = 0;
  TDataEngine* engine = GetDataEngine();
  // Cross-tab total columns are bold in the detail, and copying the style makes their footer sums
  // bold too.
  if (engine && engine->CrosstabMode() != crNone) field.Font.Style = detailField.Font.Style;
  return field;
}

// `level` is the line within the block, which lets the truncation footer carry two labels. No
// label is made without a label column.
void TReportBuilder::MakeTotalLabel(TReportBlock& block, const std::string& termName, int level) {
  if (LabelColumn < 0 || LabelColumn >= int(detailOrder_.size())) return;
  std::string text = TermText(termName);
  // The colon is added only when the label stands left of the first total and leads into it: label
  // column 0 with first total 2 gives "Total:", label column 3 with first total 0 gives "Total".
  if (LabelColumn < FirstTotalIndex) text += ":";
  TReportField& label = NewField(block, "Label" + termName, dtString, srConst, cmNone, text, "");
  TReportField* column = detailOrder_[std::size_t(LabelColumn)];
  label.SetMasters(column, column);
  label.FirstLevel = label.LastLevel = level;
}

// The rows a truncation left out, and all the rows, under the count and
// percentage columns, printed after the grand total.
void TReportBuilder::RefreshListTruncateFooterBlock() {
  TDataEngine* engine = GetDataEngine();
  TDeviceReport& holder = Holder();
  if (!engine || !engine->GetTruncateFooterRequested() || holder.FindBlock("TruncateFooter"))
    return;
  TReportBlock* footer0 = holder.FindBlock("GroupFooter0");
  if (!footer0) RaiseError(Msg::InternalError, "TReportBuilder.RefreshListTruncateFooterBlock");
  TReportBlock& block = holder.CreateBlock("TruncateFooter", bkUser);
  block.SetVisible(Data);
  block.PosMode = bpSlave;
  // Borrows the model of the report's footer so that the two blocks look alike.
  block.SetModelName(footer0->ModelName());
  const TGField* percent = TruncatePercentGField(*engine);
  if (!percent) RaiseError(Msg::InternalError, "TReportBuilder.RefreshListTruncateFooterBlock #1");
  const TGField* sorted = engine->LastSortGField();
  // Searches only the totalled columns, comparing names without regard to case. The sort field and
  // the percentage field must both be among them, otherwise the build stops with an internal
  // error.
  const auto column = [&](const TGField* bound) -> TReportField* {
    for (TReportField* field : totalFieldRefs_)
      if (bound && nocase::Equal(field->DbFieldName, bound->Name)) return field;
    return nullptr;
  };
  TReportField* count = column(sorted);
  if (!count) RaiseError(Msg::InternalError, "TReportBuilder.RefreshListTruncateFooterBlock #2");
  TReportField* share = column(percent);
  if (!share) RaiseError(Msg::InternalError, "TReportBuilder.RefreshListTruncateFooterBlock #3");
  // Adds a calculated field under the given column, with that column's format and alignment. Level
  // 0 is the remainder's line and level 1 the line for all rows.
  const auto line = [&](const std::string& name, TReportField& under, int level,
                        const std::string& formula, int type) {
    TReportField& field = NewField(block, name, type, srCalc, cmFormula, "", "");
    field.Formula = "(" + formula + ")";
    field.SetFormat(under.Format());
    field.SetAlignment(under.Alignment());
    field.SetMasters(&under, &under);
    field.FirstLevel = field.LastLevel = level;
  };
  line("_Remainder", *count, 0, "DatasetLimitationInfo(4)", count->GetDataType());
  // The remainder as a share of the whole: 50 out of 200 gives 25. A whole of 0 gives 0 instead of
  // a division by zero.
  line("_Remainder%", *share, 0,
       "If(DatasetLimitationInfo(3)=0,0,100*DatasetLimitationInfo(4)/DatasetLimitationInfo(3))",
       dtFloat);
  MakeTotalLabel(block, "_Remainder", 0);
  line("_Total", *count, 1, "DatasetLimitationInfo(3)", count->GetDataType());
  // The whole is 100 percent of itself, so a constant does without a formula.
  TReportField& hundred = NewField(block, "_Total%", dtFloat, srConst, cmNone, "100", "");
  hundred.SetMasters(share, share);
  hundred.FirstLevel = hundred.LastLevel = 1;
  MakeTotalLabel(block, "_Total", 1);
  FitBlockHeight(block);
}

// Lists the blocks to print after the report's footer, separated by semicolons and in printing
// order, as in "TruncateFooter;Chart". It is worked out afresh from the current settings, so
// repeated calls do not add a name twice. Without the footer it does nothing.
void TReportBuilder::UpdateGroupFooter0Chain() {
  TReportBlock* footer = Holder().FindBlock("GroupFooter0");
  if (!footer) return;
  std::string chain;
  TDataEngine* engine = GetDataEngine();
  if (engine && engine->TruncateMode != trNone && engine->GetTruncateFooterRequested())
    chain = "TruncateFooter";
  if (Chart) chain += std::string(chain.empty() ? "" : ";") + "Chart";
  footer->PrintAfterFormula = chain;
}

void TReportBuilder::BuildChartBlocks() {
  if (!Chart) {
    DeleteBlocks({"Chart", "ChartHeader", "ChartFooter"});
    // The chain is rewritten so that it does not go on naming the chart just deleted.
    return UpdateGroupFooter0Chain();
  }
  TDeviceReport& holder = Holder();
  TDocument& document = Document();
  auto* chart = dynamic_cast<TGraphicBlock*>(holder.FindBlock("Chart"));
  if (!chart) {
    // A block of this name that is not a graphic cannot be filled as a chart, so it is replaced.
    if (TReportBlock* other = holder.FindBlock("Chart")) holder.DeleteBlock(*other);
    chart = &dynamic_cast<TGraphicBlock&>(holder.CreateBlock("Chart", bkGraphic));
    // As wide as the page allows, across and down, and 0.6 times as tall.
    const std::int32_t across =
        document.GetNewPWidth() - document.PLeftMargin - document.PRightMargin;
    // The page skip, header and footer bands also take height from the chart. With 17 cm free
    // across and 24 cm down the chart becomes 17 cm wide and 10.2 cm tall. An existing chart keeps
    // its size.
    const std::int32_t down = document.GetNewPHeight() - document.PTopMargin -
                              document.PBottomMargin - BlockPHeight("PageSkip") -
                              BlockPHeight("PageHeader") - BlockPHeight("PageFooter");
    chart->SetPWidth(std::min(across, down));
    chart->SetPHeight(std::int32_t(std::lround(0.6 * chart->GetPWidth())));
    chart->PrintBeforeFormula = "ChartHeader";
    chart->PrintAfterFormula = "ChartFooter";
  }
  MakeChartFrame("ChartHeader", true);
  MakeChartFrame("ChartFooter", false);
  FillChartBlock(*chart);
  // The chart prints after the report's footer: a report written by hand
  // may have none, and gets an empty one to carry the chain.
  if (!holder.FindBlock("GroupFooter0")) {
    TReportBlock& footer = StandardBlock("GroupFooter0");
    footer.SetPHeight(0);
    footer.SetBorderLeftWidth(0);
    footer.SetBorderTopWidth(0);
    footer.SetBorderRightWidth(0);
    footer.SetBorderBottomWidth(0);
  }
  // Must follow the creation of the footer, because the chain is stored on it.
  UpdateGroupFooter0Chain();
}

// The user blocks printed before and after the chart.
void TReportBuilder::MakeChartFrame(const std::string& name, bool header) {
  if (Holder().FindBlock(name)) return;
  TReportBlock& block = Holder().CreateBlock(name, bkUser);
  // The 5 cm asked for below the heading keep it from being printed alone at the foot of a page,
  // away from its chart.
  if (header) {
    TFloatBlock& floating = dynamic_cast<TFloatBlock&>(block);
    floating.SetPageFeedMode(pfOnFreeSpace);
    floating.SetPFreeSpaceAfter(Device().YToPy(5 * cm_));
  }
  if (block.Host().DesignMode()) block.SetDescription(name);
  block.SetHeight(2 * cm_);
  block.SetNest(nsHorzMiddle);
}

namespace {

// The field of `block` that shows the data field: the field of its name (a
// built report names its fields so), else, in a report written by hand, the
// field bound to it, or in a group footer the sum of it over the group.
const TReportField* FieldShowing(const TReportBlock& block, const TGField& data, bool footer) {
  // A match by name wins without a look at what the field is bound to, so callers that need a data
  // field check its source themselves.
  if (TReportElement* named = block.FindField(data.Name)) return named->AsField();
  const auto boundTo = [&data](const TReportField* field) {
    return field && field->SourceKind() == srData && nocase::Equal(field->DbFieldName, data.Name);
  };
  for (int f = 0; f < block.FieldCount(); ++f) {
    const TReportField* field = block.Fields(f).AsField();
    if (!field) continue;
    if (!footer && boundTo(field)) return field;
    // In a footer only a sum that resets at level 1 will do, since the chart plots first-level
    // groups, and its base field must be bound to the data field.
    const bool sum = field->CalcMode() == cmSum || field->CalcMode() == cmPrecalcSum;
    if (footer && sum && field->ResetLevel == 1 && boundTo(field->BaseField)) return field;
  }
  return nullptr;
}

}  // namespace

// A value the chart sums by group that the group footer of a report
// written by hand does not total gets a hidden total there.
void TReportBuilder::TotalForChart(const TGField& value) {
  TReportBlock* footer = Holder().FindBlock("GroupFooter1");
  TReportBlock* detail = Holder().MainDetailBlock();
  if (!footer || !detail || FieldShowing(*footer, value, true)) return;
  // The sum needs a detail field that reads data directly; if the value is not shown there, or is
  // calculated, no total is made.
  const TReportField* shown = FieldShowing(*detail, value, false);
  if (!shown || shown->SourceKind() != srData) return;
  TReportField& total =
      NewField(*footer, value.Name, value.DataType(), srCalc, cmSum, shown->Name(), "1");
  // Hidden so that the printed footer does not change. The field bears the value's name, so
  // FieldShowing finds it for the mirror and again on the next build.
  total.SetVisible(false);
}

// The chart's look from the report's chart settings, and its fields: the
// label and the values mirror the group's fields (one point per first-level
// group) or the detail's (one point per row).
void TReportBuilder::FillChartBlock(TGraphicBlock& chart) {
  TDataEngine* engine = GetDataEngine();
  chart.GraphicType = TGraphicType(report_.ChartKind);
  chart.ChartParams = report_.ChartSettings;
  chart.Description.Assign(Document().Title);
  const bool periodic = engine && engine->Keys[0] && engine->Keys[0]->Periodicity != prNone;
  if (periodic) Document().GlossaryTermByName("_Trend");
  else
    std::erase_if(chart.ChartParams, [](const std::string& p) {
      // Compares the part before the equals sign, in any case of letters. For an entry without
      // one, find returns npos and the whole entry is compared.
      return nocase::Equal(p.substr(0, p.find('=')), "Trend");
    });
  const bool grouped = report_.GroupFieldCount() > 0;
  chart.IncLevel = grouped ? 1 : 0;
  chart.StartLevel = 0;
  // The chart lets go of its label field before the fields are deleted, so it does not keep a
  // pointer to a deleted one.
  chart.SetXField(nullptr);
  for (int f = chart.FieldCount(); f-- > 0;) chart.DeleteField(chart.Fields(f));
  // Gives null when the data field is not shown in the source block. A label is then simply
  // absent, and a value is left out of the chart.
  const auto mirror = [&](TGField* data, const std::string& blockName) -> TReportField* {
    TReportBlock* source = Holder().FindBlock(blockName);
    const bool footer = blockName == "GroupFooter1";
    const TReportField* shown = source && data ? FieldShowing(*source, *data, footer) : nullptr;
    if (!shown) return nullptr;
    // Named after the data field, whatever the name of the field it mirrors.
    TReportField& field =
        NewField(chart, data->Name, data->DataType(), srMirror, cmNone, blockName, shown->Name());
    field.SetDescription(DescriptionOf(*data));
    return &field;
  };
  chart.SetXField(mirror(report_.ChartLabelField, grouped ? "GroupHeader1" : "Detail"));
  for (TGField* value : report_.ChartValueFields) {
    // Must run before the mirror, which can only copy a total that is already in the group footer.
    if (grouped) TotalForChart(*value);
    mirror(value, grouped ? "GroupFooter1" : "Detail");
  }
  // Called last, when all the value fields are in the chart.
  chart.UpdateYFieldList();
}

}  // namespace qy
