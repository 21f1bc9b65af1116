/*
 * Both item classes compare their displayed texts through CollateTexts; a negative result sorts
 * this item first.
 */
#include "lib/gui/collated_items.h"

#include <algorithm>

#include "lib/strings/collation.h"

namespace qy {

bool TCollatedListItem::operator<(const QListWidgetItem& other) const {
  return CollateTexts(text().toStdString(), other.text().toStdString()) < 0;
}

bool TCollatedTreeItem::operator<(const QTreeWidgetItem& other) const {
  // Outside a tree, or with sort column -1, column 0 decides.
  const int column = treeWidget() ? std::max(0, treeWidget()->sortColumn()) : 0;
  return CollateTexts(text(column).toStdString(), other.text(column).toStdString()) < 0;
}

}  // namespace qy
