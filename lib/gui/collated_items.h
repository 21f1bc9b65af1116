// List and tree items that a sorted widget orders as the language orders
// names (lib/strings/collation.h), where Qt's own items compare character
// codes and put "Été" after "Zone".
#pragma once

#include <QListWidgetItem>
#include <QTreeWidgetItem>

namespace qy {

class TCollatedListItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override;
};

class TCollatedTreeItem : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override;
};

}  // namespace qy
