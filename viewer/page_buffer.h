// The preview's bounded page buffer: the most recently drawn pages, each
// with its picture, its document and the clickable areas made while it was
// drawn. Pages that left it are drawn again by a new run when asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/page/display_list.h"

namespace qy {

class TActiveArea;
class TDocument;

// How many pages the preview keeps, and above which page going back asks
// first: the user's "Preview" preference ("10,20").
struct TPreviewSettings {
  std::int32_t BufferSize = 10;
  std::int32_t ConfirmThreshold = 20;
  // A missing, zero or non-numeric first number gives a buffer of 1; a
  // second number present but not numeric gives 0 (every page behind but
  // page 1 asks).
  static TPreviewSettings Parse(const std::string& value);
  // The environment's user preference; the defaults without one.
  static TPreviewSettings FromEnvironment();
};

// One drawn page of the buffer. The page's picture is the buffer's
// MetaFiles()[i] (kept in one vector, as the component hands them out).
struct TBufferPage {
  std::int32_t Number = 0;                          // the page counter when it was drawn
  const TDocument* Document = nullptr;              // its size and margins; not owned
  std::vector<std::unique_ptr<TActiveArea>> Areas;  // in the order made
  TBufferPage();
  ~TBufferPage();
  TBufferPage(TBufferPage&&) noexcept;
  TBufferPage& operator=(TBufferPage&&) noexcept;
};

class PageBuffer {
 public:
  explicit PageBuffer(std::int32_t capacity = 10);
  std::int32_t Capacity() const { return capacity_; }
  // At least 1; a smaller buffer drops its oldest pages at once.
  void SetCapacity(std::int32_t capacity);

  // Appends page `number`, empty; the oldest page goes when the buffer is
  // then over capacity. A number already held is replaced (its entry goes).
  TBufferPage& Add(std::int32_t number, const TDocument* document);
  void Clear();

  std::int32_t Count() const { return std::int32_t(pages_.size()); }
  bool Empty() const { return pages_.empty(); }
  // The entry holding page `number`, or -1.
  std::int32_t IndexOf(std::int32_t number) const;
  TBufferPage& Page(std::int32_t index) { return pages_.at(std::size_t(index)); }
  const TBufferPage& Page(std::int32_t index) const { return pages_.at(std::size_t(index)); }
  page::PageDisplayList& MetaFile(std::int32_t index) { return metafiles_.at(std::size_t(index)); }
  const page::PageDisplayList& MetaFile(std::int32_t index) const {
    return metafiles_.at(std::size_t(index));
  }
  const std::vector<page::PageDisplayList>& MetaFiles() const { return metafiles_; }
  // The page drawn last (areas go there while it is drawn); none when empty.
  TBufferPage* Newest() { return pages_.empty() ? nullptr : &pages_.back(); }
  // Page numbers held, oldest first (tests and the window's status).
  std::vector<std::int32_t> Numbers() const;

 private:
  std::int32_t capacity_;
  std::vector<TBufferPage> pages_;
  std::vector<page::PageDisplayList> metafiles_;  // parallel to pages_
  void DropOldest();
};

}  // namespace qy
