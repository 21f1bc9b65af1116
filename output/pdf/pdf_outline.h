// TBookmark: an item of the document's outline tree. The canvas owns the
// root, which has no title or destination; items are written at the end of
// the document, the numbers given first in pre-order so that each item can
// name its siblings and children before they are written.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qy {

class TPdfCanvas;

class TBookmark {
 public:
  TBookmark(TPdfCanvas& canvas, TBookmark* parent) : canvas_(canvas), parent_(parent) {}

  // A new last child.
  TBookmark& AddChild();
  const std::vector<std::unique_ptr<TBookmark>>& Children() const { return children_; }
  TBookmark* Parent() const { return parent_; }

  bool Open = true;
  int Page = 1;      // 1 for the first page
  std::string Dest;  // "/XYZ x y 0" in points
  std::string Title;
  int ObjectNumber() const { return objectNumber_; }

  // Numbers this item, then its children in order, from `counter` + 1 on.
  void AssignObjNo(int& counter);
  // The items shown below this one when it is open: each child, and the
  // children's own shown items when the child is open. Written as the
  // item's count, negated when the item is closed.
  int OpenDescendantCount() const;
  // Writes this item and, after it, its children in order.
  void Write();
  void Clear() { children_.clear(); }

 private:
  TPdfCanvas& canvas_;
  TBookmark* parent_;
  std::vector<std::unique_ptr<TBookmark>> children_;
  int objectNumber_ = 0;
};

}  // namespace qy
