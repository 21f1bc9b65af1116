/*
 * Shows the rows read for a link value in a new balloon and picks the layout by their number.
 * Values are matched to descriptions by position, so each row needs a value for every description.
 */
#include "env/gui/view_bubble_form.h"

#include <QTableWidget>
#include <algorithm>

#include "env/dictionary/view_bubble.h"
#include "lib/gui/bubble_form.h"
#include "lib/net/internet.h"
#include "lib/system/screen.h"

namespace qy {
namespace {

constexpr int kBubbleSeconds = 30;

// A value that is an internet link is drawn as one.
void SetCell(TBubbleForm& form, int column, int row, const std::string& text, bool value) {
  // SetCell takes the column first, but setItem takes the row first. The grid owns the new item.
  form.Grid()->setItem(row, column, new QTableWidgetItem(QString::fromStdString(text)));
  if (value && IsInternetLink(text)) form.SetLinkCell(column, row);
}

}  // namespace

void ShowViewBubble(TMetaView& view, const std::string& linkValue, QWidget* control, QRect rect) {
  const TViewBubbleRows rows = ReadViewBubbleRows(view, linkValue);
  CloseBubble();
  auto* form = new TBubbleForm;
  const int fields = int(rows.Descriptions.size());
  int gridRows;
  // With no row at all the descriptions still show, beside empty values.
  if (rows.Rows.size() <= 1) {
    form->Init(rows.Title, RealPixels(300));
    gridRows = fields;
    form->SetGrid(2, gridRows, false);
    for (int f = 0; f < fields; ++f) {
      SetCell(*form, 0, f, rows.Descriptions[std::size_t(f)], false);
      if (!rows.Rows.empty()) SetCell(*form, 1, f, rows.Rows[0][std::size_t(f)], true);
    }
  } else {
    form->Init(rows.Title, RealPixels(400));
    // The header takes grid row 0, so data row r goes to r + 1.
    gridRows = int(rows.Rows.size()) + 1;
    form->SetGrid(fields, gridRows, true);
    for (int f = 0; f < fields; ++f) {
      form->Grid()->setColumnWidth(f, RealPixels(100));
      SetCell(*form, f, 0, rows.Descriptions[std::size_t(f)], false);
      for (std::size_t r = 0; r < rows.Rows.size(); ++r)
        SetCell(*form, f, int(r) + 1, rows.Rows[r][std::size_t(f)], true);
    }
  }
  form->SetPosition(control, rect);
  // The header counts too: 40 rows make 41 grid rows and so 41 seconds.
  form->Show(std::max(kBubbleSeconds, gridRows));
}

}  // namespace qy
