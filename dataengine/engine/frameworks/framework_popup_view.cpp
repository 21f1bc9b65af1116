/*
 * Answers a bubble request by reading the engine's primary dataset again and collecting the
 * formatted values of the rows that one framework item takes. The view keeps a reference to the
 * engine and looks up the framework, dataset and key at each request. The framework must have been
 * prepared on its fields beforehand. A request moves the dataset's cursor to the end and changes
 * RowTaken, and possibly ErrorLog, which the loading uses as well.
 */
#include "dataengine/engine/frameworks/framework_popup_view.h"

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/frameworks/framework.h"
#include "dataengine/engine/gfield.h"
#include "env/db_fields.h"
#include "env/dictionary/view_bubble.h"
#include "env/real_dataset.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"

namespace qy {

TFrameworkPopupView::TFrameworkPopupView(const std::string& name, TDataEngine& engine)
    : TMetaView(name, nullptr), Engine(engine) {
  LinkType = dtString;
}

std::string TFrameworkPopupView::GetDescription() const {
  return LangStr(Msg::FrameworkPopupDescription);
}

void TFrameworkPopupView::ReadBubbleRows(const std::string& linkValue, TViewBubbleRows& rows) {
  TFramework* framework = Engine.Framework();
  TRealDataset* data = Engine.KeyCount > 0 ? Engine.PrimaryDataset().Real() : nullptr;
  const TGField* key = Engine.KeyCount > 0 ? Engine.Key(0).PrimaryGField : nullptr;
  // The framework's filters read the fields it was prepared on.
  if (!framework || !data || !key || framework->FieldList.empty())
    RaiseError(Msg::InternalError, "TFrameworkPopupView.InitRealDataset");
  const std::string language = framework->GetCurrentLanguage();
  // The first item with exactly this description wins, whatever its level. A chapter or paragraph
  // title yields column heads without rows, because such items accept nothing.
  std::size_t k = 0;
  while (k < framework->Items.size() && framework->Items[k]->GetDescription(language) != linkValue)
    ++k;
  if (k == framework->Items.size()) RaiseError(Msg::SearchValueNotFound, linkValue);

  // The key first, the primary columns, then the summarized ones.
  std::vector<const TGField*> columns{key};
  for (int pass = 0; pass < 2; ++pass)
    for (const TGField* g : Engine.PrimaryGFields)
      if (g != key && g->GetPrimaryIndex() >= 0 && g->Summarized == (pass == 1))
        columns.push_back(g);
  rows = {};
  rows.Title = GetDescription() + ": " + linkValue;
  std::vector<std::pair<TDbField*, std::string>> shown;  // field and format
  for (const TGField* g : columns) {
    TDbField& field = data->GetFields(g->GetPrimaryIndex());
    // Skipped before either list grows, so Descriptions and shown keep the same columns in the
    // same order.
    if (field.DataType > dtBoolean) continue;
    rows.Descriptions.push_back(g->Description());
    shown.emplace_back(&field, g->MetaField ? g->MetaField->Format() : std::string());
  }
  for (data->First(); !data->GetEOF(); data->Next()) {
    framework->RowTaken = false;
    bool taken = false;
    // The items above the wanted one are asked for their effect on RowTaken. If item 0 takes the
    // row, a remainder filter in item 2 must refuse it. Items below k cannot change the answer.
    for (std::size_t i = 0; i <= k; ++i) {
      const bool accepts = framework->ItemAccepts(*framework->Items[i]);
      if (i == k) taken = accepts;
    }
    if (!taken) continue;
    std::vector<std::string>& values = rows.Rows.emplace_back();
    for (auto& [field, format] : shown) values.push_back(field->AsFormatted(format));
  }
}

}  // namespace qy
