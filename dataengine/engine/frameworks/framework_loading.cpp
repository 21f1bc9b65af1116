// Grouped loading of the memory table on the rows of a framework.
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/memory/keyword_filter.h"
#include "dataengine/engine/memory/memory_table.h"
#include "lib/messages.h"
#include "lib/value.h"

namespace qy {

// Fills the memory table with one record per framework row, then makes a single pass over the
// primary dataset and cumulates each row into the records whose items accept it. Items of level 2
// and 1 create no record: they set the chapter and paragraph numbers and titles copied into the
// records after them. The framework is prepared on the engine's current fields before any filter
// is asked. position_ has to be set before each call that works on one record. Counts and averages
// are computed once the last primary row has been read.
void TMemoryTable::LoadDataWithFramework(TFramework& framework, const std::string& language) {
  if (engine_.KeyCount == 0 || engine_.Key(0).FrameworkName.empty())
    RaiseError(Msg::InternalError, "TMemoryTable.LoadDataWithFramework");
  const TGField* keyField = engine_.Key(0).PrimaryGField;
  // The key's field comes first because the error log quotes fields[0]. Filters address this list
  // by position: 0 is the key, 1 the first summarized field.
  std::vector<TDbField*> fields{&primary_.GetFields(keyField->GetPrimaryIndex())};
  for (TGField* g : engine_.PrimaryGFields)
    if (g->Summarized) fields.push_back(&primary_.GetFields(g->GetPrimaryIndex()));
  framework.Init(fields, keyField->DataType(), language);

  Status = lsLoading;
  Empty();
  std::int32_t chapter = 0, paragraph = 0;
  std::string chapterTitle, paragraphTitle;
  std::vector<std::pair<const TFrameworkItem*, std::int64_t>> rowItems;
  for (const auto& item : framework.Items) {
    if (item->Level == 2) {
      ++chapter;
      // Paragraphs are numbered within their chapter: a second chapter starts again at 2, 1. A row
      // placed directly under a chapter gets paragraph 0 and an empty paragraph title.
      paragraph = 0;
      chapterTitle = item->GetDescription(language);
      paragraphTitle.clear();
    } else if (item->Level == 1) {
      ++paragraph;
      paragraphTitle = item->GetDescription(language);
    } else {
      TDataRecord& r = NewRecord(std::int64_t(rows_.size()));
      // Fields 0 to 4 are written below. The summarized and count fields are allocated now, even
      // for a record that no primary row will reach.
      for (int i = 5; i < FieldDefs.Count(); ++i) {
        const TGField* g = FieldGFields[std::size_t(i)];
        if (g && (g->Summarized || (g->Origin == orCalc && g->CalcMode == caCount)) &&
            FieldDefs.GetFieldType(i) != dtString)
          r.AllocField(i);
      }
      r.SetValue(0, TValue::Integer(chapter));
      r.SetValue(1, TValue::Integer(paragraph));
      r.SetValue(2, TValue::Text(chapterTitle));
      r.SetValue(3, TValue::Text(paragraphTitle));
      r.SetValue(4, TValue::Text(item->GetDescription(language)));
      rowItems.emplace_back(item.get(), std::int64_t(rows_.size()) - 1);
    }
  }
  if (engine_.SummaryModeRequested(smMin) || engine_.SummaryModeRequested(smMax))
    for (const auto& [item, record] : rowItems) {
      position_ = record;
      InitializeRecordForMinMax();
    }
  const std::vector<std::string> keywords = SplitKeywords(engine_.KeywordFilter);
  std::int64_t row = 0;
  for (primary_.First(); !primary_.GetEOF(); primary_.Next()) {
    engine_.StepProgress(row++);
    if (!RowHoldsKeywords(primary_, keywords)) continue;
    // Cleared for each primary row, since a remainder filter accepts while no earlier item has
    // taken the row. The items must therefore be asked in framework order.
    framework.RowTaken = false;
    for (const auto& [item, record] : rowItems) {
      if (!framework.ItemAccepts(*item)) continue;
      position_ = record;
      CumulatePrimaryRecord(item->ToggleSign);
    }
    if (!framework.RowTaken && framework.Exhaustivity)
      framework.ErrorLog.push_back(MessageText(Msg::DataNotTaken) + " " + fields[0]->GetAsString());
  }
  bool counts = engine_.SummaryModeRequested(smAvg);
  for (TGField* g : engine_.FinalGFields)
    counts = counts || (g->Origin == orCalc && g->CalcMode == caCount);
  if (counts) ComputeCountAndAverage();
  EmptyUnreachedSeeds();
  ClearCounters();
  position_ = -1;
  Status = lsLoaded;
  primary_.First();
}

void TMemoryTable::LoadDataWithFramework() {
  // Tested here too, because LoadFramework runs before the other overload can check the key.
  if (engine_.KeyCount == 0 || engine_.Key(0).FrameworkName.empty())
    RaiseError(Msg::InternalError, "TMemoryTable.LoadDataWithFramework");
  engine_.LoadFramework();
  TFramework& framework = *engine_.Framework();
  LoadDataWithFramework(framework, framework.CurrentLanguage);
  framework.DisplayErrorLog();
}

}  // namespace qy
