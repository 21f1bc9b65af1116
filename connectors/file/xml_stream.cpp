/*
 * Locates elements in large XML files by byte offset and parses them one at a time with libxml2.
 * Scan feeds the file in chunks to a state machine that keeps only the open elements and the
 * current tag, and reports each element's span as it closes. ElementText then reads one span back,
 * wrapped in the root's tags, and TXmlNodes walks its nodes. The scanner must have completed the
 * root's start tag before ElementText can wrap anything. A reader cache may be shared by
 * successive TXmlNodes objects, one at a time, and must outlive them.
 */
#include "connectors/file/xml_stream.h"

#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "connectors/file/disk_index.h"
#include "platform/fd.h"

namespace qy {

namespace {

// No network, no DTD loaded, entities left as references (never expanded).
constexpr int kReaderOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
// Bounds tag_, which buffers a tag's whole text: a tag that never closes stops the scan at 1 MiB
// instead of filling memory.
constexpr std::size_t kMaxTagBytes = 1u << 20;

// Drops the prefix up to the first colon: "x:row" gives "row", and "row" stays as it is.
std::string LocalPart(std::string_view qualified) {
  const auto colon = qualified.find(':');
  return std::string(colon == std::string_view::npos ? qualified : qualified.substr(colon + 1));
}

// The qualified name at the start of a tag's text (after "<" or "</").
std::string_view TagName(std::string_view tag) {
  std::size_t n = 0;
  while (n < tag.size() && !std::strchr(" \t\r\n/>", tag[n])) ++n;
  return tag.substr(0, n);
}

// An element whose end tag has not been seen yet. Qualified keeps the prefix, because the end tag
// must repeat it exactly.
struct TOpenElement {
  std::int64_t Start;
  std::string Qualified;
  int ChildCount;
};

// The scanner's state between two chunks of the file.
class TScanState {
 public:
  // Owner and callback are held by reference and must outlive this object.
  TScanState(TXmlScanner& owner, int maxDepth, const std::function<void(const TXmlSpan&)>& found)
      : owner_(owner), maxDepth_(maxDepth), found_(found) {}

  // Offset is the file position of data[0]. All state lives in members, so a tag, comment or
  // quoted value may be split between two chunks.
  bool Feed(const char* data, std::size_t size, std::int64_t offset) {
    for (std::size_t i = 0; i < size; ++i)
      if (!Step(data[i], offset + std::int64_t(i))) return false;
    return true;
  }
  // A complete document has had a root, has closed it, and does not end inside a tag, comment,
  // CDATA section or instruction.
  bool Finished() const { return mode_ == kText && stack_.empty() && rootSeen_; }

 private:
  enum Mode { kText, kMarkup, kComment, kCData, kInstruction };

  // Takes one character at file offset `at`; false refuses the document and ends the scan.
  bool Step(char c, std::int64_t at) {
    switch (mode_) {
      case kText:
        if (c == '<') {
          mode_ = kMarkup;
          tag_.clear();
          quote_ = 0;
          tagStart_ = at;
        } else if (stack_.empty() && !std::strchr(" \t\r\n", c)) {
          return false;  // text outside the document element
        }
        return true;
      case kComment: return Closing(c, "-->");
      case kCData: return Closing(c, "]]>");
      case kInstruction: return Closing(c, "?>");
      case kMarkup: break;
    }
    if (tag_.size() >= kMaxTagBytes) return false;
    // Within a quoted attribute value ">" is plain text, so the tag <a b="x>y"> ends at its second
    // ">".
    if (quote_) {
      if (c == quote_) quote_ = 0;
      tag_ += c;
      return true;
    }
    if (c != '>') {
      tag_ += c;
      // A tag starting with "!" is accepted only while it can still become "!--" or "![CDATA[".
      // After "!-" a comment remains possible; "!D" fits neither and is refused at once. Quotes
      // count in start tags only.
      if (tag_ == "!--") Enter(kComment);
      else if (tag_ == "![CDATA[") Enter(kCData);
      else if (tag_ == "?") Enter(kInstruction);
      else if (tag_[0] == '!' && std::string_view("![CDATA[").substr(0, tag_.size()) != tag_ &&
               std::string_view("!--").substr(0, tag_.size()) != tag_)
        return false;  // a document type or other declaration: refused
      else if ((c == '"' || c == '\'') && tag_[0] != '/') quote_ = c;
      return true;
    }
    // Here ">" closes the tag. It is not in tag_, and at + 1 is the offset just after it, the
    // element's End when this tag closes one.
    mode_ = kText;
    if (tag_.empty()) return false;  // "<>"
    return tag_[0] == '/' ? EndTag(at + 1) : StartTag(at + 1);
  }

  void Enter(Mode mode) {
    mode_ = mode;
    tail_.clear();
  }

  // Keeps the last characters in tail_, as many as the terminator has, and compares them. The tail
  // starts empty, so the dashes that opened a comment cannot also help to close it.
  bool Closing(char c, std::string_view end) {
    tail_ += c;
    if (tail_.size() > end.size()) tail_.erase(0, 1);
    if (tail_ == end) mode_ = kText;
    // CDATA is character data, which is not allowed outside the document element.
    if (mode_ == kCData && stack_.empty()) return false;
    return true;
  }

  bool StartTag(std::int64_t end) {
    // For "<a/>" the buffered text is "a/", so a final slash marks an empty element, which is
    // opened and closed in one step.
    const bool empty = tag_.back() == '/';
    const std::string qualified(TagName(tag_));
    if (qualified.empty()) return false;
    if (stack_.empty()) {
      if (rootSeen_) return false;  // a second document element
      rootSeen_ = true;
      owner_.RootName = qualified;
      // The slash of an empty root is removed, so that "<r/>" is kept as "<r>" and can still be
      // paired with an end tag.
      owner_.RootStartTag = "<" + (empty ? tag_.substr(0, tag_.size() - 1) : tag_) + ">";
    } else {
      ++stack_.back().ChildCount;
    }
    // Checked before the push: the root has depth 0, so depths 0 to 63 are accepted.
    if (int(stack_.size()) >= kMaxXmlDepth) return false;
    stack_.push_back({tagStart_, qualified, 0});
    return empty ? Close(end) : true;
  }

  bool EndTag(std::int64_t end) {
    if (stack_.empty() || TagName(std::string_view(tag_).substr(1)) != stack_.back().Qualified)
      return false;
    return Close(end);
  }

  bool Close(std::int64_t end) {
    // Spans are reported on closing, so children come before their parent and the root comes last.
    // Deeper elements are still checked for nesting and counted in their parent, but not reported.
    const int depth = int(stack_.size()) - 1;
    if (depth <= maxDepth_) {
      TXmlSpan span;
      span.Start = stack_.back().Start;
      span.End = end;
      span.Depth = depth;
      span.ChildCount = stack_.back().ChildCount;
      span.Name = LocalPart(stack_.back().Qualified);
      if (depth > 0) span.Parent = LocalPart(stack_[stack_.size() - 2].Qualified);
      found_(span);
    }
    stack_.pop_back();
    return true;
  }

  TXmlScanner& owner_;
  const int maxDepth_;
  const std::function<void(const TXmlSpan&)>& found_;
  Mode mode_ = kText;
  std::string tag_, tail_;
  char quote_ = 0;
  std::int64_t tagStart_ = 0;
  bool rootSeen_ = false;
  std::vector<TOpenElement> stack_;
};

// Sets the failed_ flag whose address was registered with the reader; whatever libxml2 reports,
// warnings included, counts as a failure.
void IgnoreXmlError(void* arg, xmlErrorPtr) { *static_cast<bool*>(arg) = true; }
}  // namespace

bool TXmlScanner::Scan(int fd, int maxDepth, const std::function<void(const TXmlSpan&)>& found) {
  RootStartTag.clear();
  RootName.clear();
  TScanState state(*this, maxDepth, found);
  std::vector<char> buffer(1 << 16);
  std::int64_t offset = 0;
  for (;;) {
    // Reading by offset ignores and preserves the descriptor's own file position.
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (n < 0) return false;
    if (n == 0) break;
    if (!state.Feed(buffer.data(), std::size_t(n), offset)) return false;
    offset += n;
  }
  return state.Finished();
}

std::string ElementText(int fd, const TXmlSpan& span, const TXmlScanner& scanner) {
  const std::int64_t length = span.End - span.Start;
  if (length <= 0 || std::size_t(length) > kMaxXmlElementBytes) return {};
  // The root already is a whole document and is returned as it stands. Any other element is placed
  // inside the root's tags and so appears at depth 1 when parsed.
  if (span.Depth == 0) {
    std::string text(std::size_t(length), '\0');
    return ReadAllAt(fd, text.data(), text.size(), span.Start) ? text : std::string();
  }
  std::string text = scanner.RootStartTag;
  const std::size_t head = text.size();
  text.resize(head + std::size_t(length));
  if (!ReadAllAt(fd, text.data() + head, std::size_t(length), span.Start)) return {};
  return text + "</" + scanner.RootName + ">";
}

TXmlReaderCache::~TXmlReaderCache() {
  if (reader_) xmlFreeTextReader(reader_);
}

// The object keeps the text itself, since the reader works on that memory until the destructor
// releases it.
TXmlNodes::TXmlNodes(std::string text, TXmlReaderCache* cache) : text_(std::move(text)) {
  // A document type is refused before libxml2 sees it: nothing of it is read.
  if (text_.empty() || text_.size() > kMaxXmlElementBytes ||
      text_.find("<!DOCTYPE") != std::string::npos) {
    failed_ = true;
    return;
  }
  // A free cached reader is reset to the new text. If there is none, it is busy or the reset
  // fails, a separate reader is made.
  if (cache && !cache->inUse_ && cache->reader_ &&
      xmlReaderNewMemory(cache->reader_, text_.data(), int(text_.size()), nullptr, "UTF-8",
                         kReaderOptions) == 0) {
    reader_ = cache->reader_;
  } else {
    reader_ = xmlReaderForMemory(text_.data(), int(text_.size()), nullptr, "UTF-8", kReaderOptions);
  }
  if (!reader_) {
    failed_ = true;
    return;
  }
  if (cache && !cache->inUse_) {
    // A newly made reader replaces the cached one, which happens on first use or after a failed
    // reset. While inUse_ is set, nested users of the cache get readers of their own.
    if (cache->reader_ != reader_) {
      if (cache->reader_) xmlFreeTextReader(cache->reader_);
      cache->reader_ = reader_;
    }
    cache->inUse_ = true;
    cache_ = cache;
  }
  xmlTextReaderSetStructuredErrorHandler(reader_, &IgnoreXmlError, &failed_);
}

TXmlNodes::~TXmlNodes() {
  if (!reader_) return;
  if (cache_) {
    // Kept for the next text, with nothing left of this one.
    xmlTextReaderSetStructuredErrorHandler(reader_, nullptr, nullptr);
    // The handler is removed first, because it points at failed_ in this object, which is about to
    // go while the reader lives on.
    xmlTextReaderClose(reader_);
    cache_->inUse_ = false;
  } else {
    xmlFreeTextReader(reader_);
  }
}

bool TXmlNodes::Next() {
  if (failed_ || !reader_) return false;
  // The result is 1 for a node, 0 at the end and negative on an error; only the last marks a
  // failure, so callers check Failed() after the loop.
  const int r = xmlTextReaderRead(reader_);
  if (r != 1) {
    if (r < 0) failed_ = true;
    return false;
  }
  const int type = xmlTextReaderNodeType(reader_);
  // Character references and predefined entities such as &amp; arrive as ordinary text; a
  // reference to any other entity ends the reading.
  if (type == XML_READER_TYPE_DOCUMENT_TYPE || type == XML_READER_TYPE_ENTITY_REFERENCE ||
      type == XML_READER_TYPE_ENTITY || xmlTextReaderDepth(reader_) > kMaxXmlDepth) {
    failed_ = true;
    return false;
  }
  // An error may be reported through the handler although a node was delivered, so the flag is
  // checked again.
  return !failed_;
}

bool TXmlNodes::IsStart() const {
  return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT;
}
bool TXmlNodes::IsEnd() const {
  return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT;
}
bool TXmlNodes::IsText() const {
  const int type = xmlTextReaderNodeType(reader_);
  return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
         type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE;
}
bool TXmlNodes::IsEmptyElement() const { return xmlTextReaderIsEmptyElement(reader_) == 1; }
int TXmlNodes::Depth() const { return xmlTextReaderDepth(reader_); }

std::string_view TXmlNodes::LocalName() const {
  const xmlChar* name = xmlTextReaderConstLocalName(reader_);
  return name ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
}

// The view points into the reader's memory: copy the text before calling Next.
std::string_view TXmlNodes::Value() const {
  const xmlChar* value = xmlTextReaderConstValue(reader_);
  return value ? std::string_view(reinterpret_cast<const char*>(value)) : std::string_view();
}

std::string TXmlNodes::Attribute(const char* name) const {
  std::string out;
  Attributes([&](std::string_view qualified, std::string_view value) {
    // The search runs through all attributes, so if two share a local name under different
    // prefixes, the later one wins.
    if (LocalPart(qualified) == name) out = value;
  });
  return out;
}

// Tells an absent attribute from one with an empty value, which Attribute cannot.
bool TXmlNodes::HasAttribute(const char* name) const {
  bool has = false;
  Attributes([&](std::string_view qualified, std::string_view) {
    if (LocalPart(qualified) == name) has = true;
  });
  return has;
}

void TXmlNodes::Attributes(
    const std::function<void(std::string_view, std::string_view)>& each) const {
  xmlTextReaderPtr r = reader_;
  if (xmlTextReaderHasAttributes(r) != 1) return;
  for (int ok = xmlTextReaderMoveToFirstAttribute(r); ok == 1;
       ok = xmlTextReaderMoveToNextAttribute(r)) {
    const xmlChar* name = xmlTextReaderConstName(r);
    const xmlChar* value = xmlTextReaderConstValue(r);
    if (name)
      each(reinterpret_cast<const char*>(name), value ? reinterpret_cast<const char*>(value) : "");
  }
  // The loop moves the reader onto the attributes. Without this step back, LocalName, Value and
  // Depth would describe the last attribute instead of the element.
  xmlTextReaderMoveToElement(r);
}

int NewScratchFile() {
  const std::string& folder = PrivateTempFolder();
  // O_TMPFILE creates a file without a name. Where that fails, a named file is made and unlinked
  // while its descriptor stays open. The caller owns the descriptor, which is negative on failure.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = folder + "/scratchXXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace qy
