// Streaming access to large XML files (worksheets, shared strings, data
// packets): a scanner finds where the elements of the upper levels start and
// end without building a tree, and each element is parsed on its own, when
// it is needed, by libxml2's node reader. Memory grows with the number of
// elements kept, never with the text of the file.
//
// Outside files are untrusted: a document type declaration (and so every
// external or expanding entity) is refused, nothing is read from the
// network, nesting is limited, and so is the size of an element parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// libxml2's reader, declared as libxml/xmlreader.h names it: only the source
// file needs the library's headers.
struct _xmlTextReader;

namespace qy {

// Deepest nesting accepted; the largest element parsed at once.
constexpr int kMaxXmlDepth = 64;
constexpr std::size_t kMaxXmlElementBytes = 64u << 20;

// One element found by the scanner.
struct TXmlSpan {
  std::int64_t Start = 0;  // offset of its "<"
  std::int64_t End = 0;    // offset after its end tag or "/>"
  int Depth = 0;           // 0 for the document element
  int ChildCount = 0;      // child elements
  std::string Name;        // local name (no prefix)
  std::string Parent;      // local name of the parent element
};

// Finds the elements of a file down to a depth.
class TXmlScanner {
 public:
  // Reads the file from its start and calls `found` at the end of every
  // element whose depth is at most `maxDepth`. False when the file is no
  // well-formed-looking XML or holds what is refused (a document type,
  // nesting deeper than kMaxXmlDepth, a tag left open).
  bool Scan(int fd, int maxDepth, const std::function<void(const TXmlSpan&)>& found);

  // The document element's start tag, as written (namespace declarations
  // included), and its qualified name: an element parsed alone is wrapped
  // in them so that its prefixes keep their meaning.
  std::string RootStartTag;
  std::string RootName;
};

// The text of an element of the file, wrapped in the document element's
// start and end tags; empty when it cannot be read or is too large.
std::string ElementText(int fd, const TXmlSpan& span, const TXmlScanner& scanner);

// A libxml2 reader kept to parse many small texts one after the other
// (rows, strings): setting one up is what costs most for a short text.
class TXmlReaderCache {
 public:
  TXmlReaderCache() = default;
  ~TXmlReaderCache();
  TXmlReaderCache(const TXmlReaderCache&) = delete;
  TXmlReaderCache& operator=(const TXmlReaderCache&) = delete;

 private:
  friend class TXmlNodes;
  _xmlTextReader* reader_ = nullptr;
  bool inUse_ = false;
};

// Node-by-node reading of one XML text through libxml2's reader, the
// cache's when one is given and free.
class TXmlNodes {
 public:
  explicit TXmlNodes(std::string text, TXmlReaderCache* cache = nullptr);
  ~TXmlNodes();
  TXmlNodes(const TXmlNodes&) = delete;
  TXmlNodes& operator=(const TXmlNodes&) = delete;

  // Moves to the next node; false at the end and on a failure (Failed()).
  bool Next();
  bool Failed() const { return failed_; }
  bool IsStart() const;  // an element's start tag
  bool IsEnd() const;    // an element's end (never sent for an empty element)
  bool IsText() const;   // text or CDATA
  bool IsEmptyElement() const;
  int Depth() const;
  std::string_view LocalName() const;
  std::string_view Value() const;
  // An attribute of the current element by local name; empty when absent.
  std::string Attribute(const char* name) const;
  bool HasAttribute(const char* name) const;
  // Calls `each` with every attribute (qualified name, value) of the current element.
  void Attributes(const std::function<void(std::string_view, std::string_view)>& each) const;
  void Fail() { failed_ = true; }

 private:
  std::string text_;
  _xmlTextReader* reader_ = nullptr;
  TXmlReaderCache* cache_ = nullptr;  // the reader is the cache's
  bool failed_ = false;
};

// A private temporary file, unlinked at once: it goes when closed.
int NewScratchFile();

}  // namespace qy
