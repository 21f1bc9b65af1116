/*
 * Runs a view's SQL on a dataset of its own and copies the result into plain strings. The free
 * function hands an empty result to the view's method, which opens the view for its field
 * descriptions, queries, then formats row by row.
 */
#include "env/dictionary/view_bubble.h"

#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/meta_table.h"
#include "env/real_dataset.h"
#include "lib/messages.h"

namespace qy {

TViewBubbleRows ReadViewBubbleRows(TMetaView& view, const std::string& linkValue) {
  TViewBubbleRows rows;
  view.ReadBubbleRows(linkValue, rows);
  return rows;
}

void TMetaView::ReadBubbleRows(const std::string& linkValue, TViewBubbleRows& rows) {
  TMetaView& view = *this;
  if (!view.Database) RaiseError(Msg::InternalError, "TMetaView.ShowBubble");
  // The field descriptions and the link's type follow the query.
  view.Open();
  TRealDataset data;
  data.DoLogin(view.Database->GetConnectorName(), view.Database->Name, &view.Database->Router);
  data.SetSQL(view.Sql);
  if (view.LinkType != dtUnknown) {
    TDataParam& link = data.ParamByName("Link");
    link.SetDataType(view.LinkType);
    // With an empty link value the parameter gets its type but no value.
    if (!linkValue.empty()) link.SetValue(linkValue);
  }
  data.Open();
  rows = {};
  rows.Title = view.GetDescription() + ": " + linkValue;
  std::vector<std::pair<TDbField*, std::string>> shown;  // field and format
  for (int i = 0; i < data.GetFieldCount(); ++i) {
    TDbField& field = data.GetFields(i);
    // Relies on the order of the type enumeration. A field skipped here is missing from
    // Descriptions and from every row alike, so their columns stay aligned.
    if (field.DataType > dtBoolean) continue;
    const TMetaField* meta = view.FindField(field.Name);
    rows.Descriptions.push_back(meta ? meta->GetDescription() : field.Name);
    shown.emplace_back(&field, meta ? meta->Format : std::string());
  }
  for (data.First(); !data.GetEOF(); data.Next()) {
    std::vector<std::string>& values = rows.Rows.emplace_back();
    for (auto& [field, format] : shown) values.push_back(field->AsFormatted(format));
  }
  data.Close();
}

}  // namespace qy
