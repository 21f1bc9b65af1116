/*
 * Gives the outline items their object numbers, then writes them as dictionaries that refer to
 * each other by those numbers. Both passes visit an item before its children, in list order, so
 * the numbers BeginDic hands out during Write must run in step with those from AssignObjNo. The
 * tree must not change between the two passes.
 */
#include "output/pdf/pdf_outline.h"

#include "output/pdf/pdf_canvas.h"

namespace qy {

TBookmark& TBookmark::AddChild() {
  children_.push_back(std::make_unique<TBookmark>(canvas_, this));
  return *children_.back();
}

void TBookmark::AssignObjNo(int& counter) {
  objectNumber_ = ++counter;
  for (const auto& child : children_) child->AssignObjNo(counter);
}

int TBookmark::OpenDescendantCount() const {
  int count = 0;
  // An open child with three leaves adds 1 + 3 = 4; the same child closed adds 1.
  for (const auto& child : children_) count += 1 + (child->Open ? child->OpenDescendantCount() : 0);
  return count;
}

void TBookmark::Write() {
  const int n = canvas_.BeginDic();
  const int count = OpenDescendantCount();
  if (parent_) {
    canvas_.WriteFile("/Title " + canvas_.EncodeDocText(Title, n));
    canvas_.WriteFile("/Dest[" + TPdfCanvas::Ref(canvas_.PageObject(Page)) + " " + Dest + "]");
    canvas_.WriteFile("/Parent " + TPdfCanvas::Ref(parent_->objectNumber_));
    const auto& siblings = parent_->children_;
    // The search has no end test: it relies on this item being in its parent's list, where
    // AddChild puts it.
    std::size_t at = 0;
    while (siblings[at].get() != this) ++at;
    if (at > 0) canvas_.WriteFile("/Prev " + TPdfCanvas::Ref(siblings[at - 1]->objectNumber_));
    if (at + 1 < siblings.size())
      canvas_.WriteFile("/Next " + TPdfCanvas::Ref(siblings[at + 1]->objectNumber_));
    canvas_.WriteFile("/Count " + std::to_string(Open ? count : -count));
  } else if (count > 0) {
    canvas_.WriteFile("/Count " + std::to_string(count));
  }
  if (!children_.empty()) {
    canvas_.WriteFile("/First " + TPdfCanvas::Ref(children_.front()->objectNumber_));
    canvas_.WriteFile("/Last " + TPdfCanvas::Ref(children_.back()->objectNumber_));
  }
  canvas_.EndDic();
  for (const auto& child : children_) child->Write();
}

}  // namespace qy
