/*
 * Reads a Word document once and writes it out again with other field texts for each merged row.
 * The constructor unzips it, parses the parts that can hold fields and rebuilds each recognised
 * field around one empty text node. Pointers to those nodes, and to the matching variables in the
 * settings part, are kept next to the parsed trees. WriteDocument fills these nodes in place and
 * zips the parts again, so the trees are shared by successive documents and each call overwrites
 * the texts of the one before.
 */
#include "report/run/devices/merge_template.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "lib/messages.h"
#include "lib/zip/zip.h"
#include "platform/dynlib.h"
#include "platform/utf8.h"

namespace qy {
namespace {

// libxml2, loaded at the first mail merge template: a run that merges none
// never maps it, nor the Unicode and compression libraries it brings along.
// The entry points keep the library's own names and types.
#define QY_XML_ENTRIES(X) \
  X(xmlAddChild)          \
  X(xmlAddNextSibling)    \
  X(xmlAddPrevSibling)    \
  X(xmlDocCopyNode)       \
  X(xmlDocDumpMemoryEnc)  \
  X(xmlDocGetRootElement) \
  X(xmlFreeDoc)           \
  X(xmlFreeNode)          \
  X(xmlGetNsProp)         \
  X(xmlNewChild)          \
  X(xmlNewDocNode)        \
  X(xmlNewNsProp)         \
  X(xmlNodeAddContentLen) \
  X(xmlNodeGetContent)    \
  X(xmlNodeSetContent)    \
  X(xmlReadMemory)        \
  X(xmlSearchNsByHref)    \
  X(xmlSetNsProp)         \
  X(xmlSetProp)           \
  X(xmlUnlinkNode)

// One pointer per entry of the list above, typed from the library's own header. The functions are
// named only inside decltype, which makes no call and needs no linked symbol; TXmlLibrary fills
// the pointers in.
struct TXmlApi {
#define QY_XML_ENTRY(name) decltype(&::name) name = nullptr;
  QY_XML_ENTRIES(QY_XML_ENTRY)
#undef QY_XML_ENTRY
  xmlFreeFunc* freeFunction = nullptr;  // the library's xmlFree, a variable
  // Because xmlFree is itself a pointer variable, the bound address is followed once more at each
  // call. Strings that libxml2 hands out must be released through it, not with free or delete.
  void Free(void* p) const { (*freeFunction)(p); }
};

class TXmlLibrary {
 public:
  TXmlLibrary() {
    constexpr const char* kLibrary = "libxml2.so.2";  // the headers' ABI
    if (!library_.LoadForProcess(kLibrary))
      RaiseError(Msg::SystemLibraryNotLoaded, library_.LastError());
#define QY_XML_BIND(name)               \
  if (!library_.Bind(api_.name, #name)) \
    RaiseError(Msg::SystemLibraryNotLoaded, std::string(kLibrary) + ": " #name);
    QY_XML_ENTRIES(QY_XML_BIND)
#undef QY_XML_BIND
    if (!library_.Bind(api_.freeFunction, "xmlFree"))
      RaiseError(Msg::SystemLibraryNotLoaded, std::string(kLibrary) + ": xmlFree");
  }
  const TXmlApi& Api() const { return api_; }

 private:
  DynLib library_;
  TXmlApi api_;
};

// Loaded at the first call (again at the next one when loading failed) and
// kept until the process ends.
const TXmlApi& Xml() {
  static const TXmlLibrary library;
  return library.Api();
}

constexpr const char* kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
// The constructor replaces this type with kDocumentType. The new text does not contain the old
// one, so the loop that searches from the start again comes to an end.
constexpr const char* kTemplateType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
constexpr const char* kDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// Compares the namespace address and not the prefix: a run counts whether the file writes it as
// "w:r" or binds another prefix to the same namespace. Text nodes and null give false.
bool IsWordElement(const xmlNode* node, const char* name) {
  return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kWordNs) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A missing attribute and an empty one both give an empty string. The attribute must carry the
// Word namespace; one without a prefix is not found.
std::string WordAttribute(xmlNode* node, const char* name) {
  xmlChar* value = Xml().xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name),
                                      reinterpret_cast<const xmlChar*>(kWordNs));
  if (!value) return {};
  std::string text = reinterpret_cast<const char*>(value);
  Xml().Free(value);
  return text;
}

std::string NodeText(xmlNode* node) {
  xmlChar* content = Xml().xmlNodeGetContent(node);
  if (!content) return {};
  std::string text = reinterpret_cast<const char*>(content);
  Xml().Free(content);
  return text;
}

// Looks at direct children only and takes the first match. A null node is allowed and gives null,
// which NewResultRun relies on when a field has no model run.
xmlNode* WordChild(xmlNode* node, const char* name) {
  for (xmlNode* child = node ? node->children : nullptr; child; child = child->next)
    if (IsWordElement(child, name)) return child;
  return nullptr;
}

const xmlChar* XmlName(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The characters of a value XML can carry.
std::string XmlCarried(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::Next(text, i);
    // Other code points are dropped, not replaced: "A", U+0001, "B" gives "AB". Characters such as
    // "<" pass, since escaping is left to libxml2.
    if (cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
        (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF))
      utf8::Append(out, cp);
  }
  return out;
}

// The parts whose fields a document shows: the body, headers, footers,
// notes.
bool HoldsFields(const std::string& name) {
  if (name.rfind("word/", 0) != 0 || name.size() < 4 ||
      name.compare(name.size() - 4, 4, ".xml") != 0)
    return false;
  const std::string base = name.substr(5);
  if (base.find('/') != std::string::npos) return false;
  // Matched by its beginning, because headers and footers are numbered: "word/header2.xml" counts.
  // "word/glossary/document.xml" has been refused above for its second slash.
  for (const char* kind : {"document", "header", "footer", "footnotes", "endnotes"})
    if (base.rfind(kind, 0) == 0) return true;
  return false;
}

}  // namespace

std::string DocVariableName(const std::string& instruction, bool orProperty) {
  std::istringstream words(instruction);
  std::string kind, name;
  // Needs a field kind and a name; switches after them are ignored. The instruction DOCVARIABLE
  // "Orders.Name" \* MERGEFORMAT gives Orders.Name once its quotes are cut. An empty result means
  // that the field is left alone.
  if (!(words >> kind >> name)) return {};
  if (!nocase::Equal(kind, "DOCVARIABLE") && !(orProperty && nocase::Equal(kind, "DOCPROPERTY")))
    return {};
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  return name;
}

// Owns its parsed tree. The node pointers in texts_ and variables_ point into these trees, so they
// are valid only while the parts live.
struct TMergeTemplate::TPart {
  std::string Name, Content;
  xmlDoc* Doc = nullptr;  // parsed parts only
  ~TPart() {
    if (Doc) Xml().xmlFreeDoc(Doc);
  }
};

// A node to fill and the key of its value. The name is upper-cased because WriteDocument looks it
// up exactly as it stands, and its callers upper-case their keys too.
struct TMergeTemplate::TFieldText {
  std::string Name;  // upper-cased
  xmlNode* Node;
};

TMergeTemplate::TMergeTemplate(const std::string& file, const std::string& shownName,
                               bool converted)
    : shownName_(shownName), converted_(converted) {
  auto entries = ZipReadEntries(file, kMaxSize);
  if (!entries) RaiseError(Msg::CantLoad, shownName_);
  TPart* settings = nullptr;
  bool hasDocument = false;
  for (auto& [name, content] : *entries) {
    auto part = std::make_unique<TPart>();
    part->Name = name;
    part->Content = std::move(content);
    if (name == "[Content_Types].xml") {
      // A template gives a document.
      for (std::size_t at; (at = part->Content.find(kTemplateType)) != std::string::npos;)
        part->Content.replace(at, std::strlen(kTemplateType), kDocumentType);
    }
    const bool fields = HoldsFields(name);
    if (fields || name == "word/settings.xml") {
      // No document type: its entities are never expanded, nor fetched.
      if (part->Content.find("<!DOCTYPE") != std::string::npos)
        RaiseError(Msg::CantLoad, shownName_);
      part->Doc =
          Xml().xmlReadMemory(part->Content.data(), int(part->Content.size()), name.c_str(),
                              nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
      if (!part->Doc || part->Doc->intSubset || !Xml().xmlDocGetRootElement(part->Doc))
        RaiseError(Msg::CantLoad, shownName_);
      // The settings pointer stays good after the push below, which moves the owning pointer and
      // not the part. Its variables must wait until the loop ends, as parts read later can still
      // add names.
      if (fields) ReadFields(*part);
      else settings = part.get();
      hasDocument = hasDocument || name == "word/document.xml";
    }
    parts_.push_back(std::move(part));
  }
  if (!hasDocument) RaiseError(Msg::CantLoad, shownName_);
  if (settings) BindVariables(*settings);
}

TMergeTemplate::~TMergeTemplate() = default;

namespace {

// The runs and simple fields of a part, in document order; a simple
// field's own runs are its result.
void CollectRuns(xmlNode* node, std::vector<xmlNode*>& out) {
  // A collected run or simple field is not entered, so its inner runs are not in the list.
  // ReadFields can therefore free the children of a simple field without leaving a dangling
  // pointer among the runs.
  for (xmlNode* child = node->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (IsWordElement(child, "r") || IsWordElement(child, "fldSimple")) out.push_back(child);
    else CollectRuns(child, out);
  }
}

// A run with the formatting of `model` (none: plain) and an empty text:
// the text node is what a merged row fills.
xmlNode* NewResultRun(xmlDoc* doc, xmlNs* ns, xmlNode* model, xmlNode** text) {
  // The new run belongs to no parent yet; the caller has to link it into the tree. Formatting is
  // copied, so the model may be freed afterwards.
  xmlNode* run = Xml().xmlNewDocNode(doc, ns, XmlName("r"), nullptr);
  if (xmlNode* format = WordChild(model, "rPr"))
    Xml().xmlAddChild(run, Xml().xmlDocCopyNode(format, doc, 1));
  xmlNode* t = Xml().xmlNewDocNode(doc, ns, XmlName("t"), nullptr);
  // Keeps blanks at the ends of a value, including the single blank that stands in for an empty
  // one.
  Xml().xmlSetProp(t, XmlName("xml:space"), XmlName("preserve"));
  Xml().xmlAddChild(run, t);
  *text = t;
  return run;
}

struct TOpenField {
  std::string Instruction;
  bool InResult = false;
  xmlNode *Begin = nullptr, *Separate = nullptr;
  std::vector<xmlNode*> Result;
};

}  // namespace

// Walks the runs as a small state machine: "begin" opens a field, "separate" switches from
// instruction to result, "end" closes it. Only outermost fields are rebuilt. A part that does not
// bind the Word namespace yields no fields.
void TMergeTemplate::ReadFields(TPart& part) {
  xmlNode* root = Xml().xmlDocGetRootElement(part.Doc);
  xmlNs* ns = Xml().xmlSearchNsByHref(part.Doc, root, XmlName(kWordNs));
  if (!ns) return;
  std::vector<xmlNode*> runs;
  CollectRuns(root, runs);
  std::vector<xmlNode*> dropped;
  std::vector<TOpenField> open;  // nested fields, innermost last
  auto addName = [this](const std::string& name) {
    for (const std::string& known : names_)
      if (nocase::Equal(known, name)) return;
    // The first spelling is kept. A field shown twice as "Name" and once as "NAME" gives one entry
    // here but three in texts_, as each place has its own node to fill.
    names_.push_back(name);
  };
  for (xmlNode* run : runs) {
    if (IsWordElement(run, "fldSimple")) {
      const std::string name = DocVariableName(WordAttribute(run, "instr"), converted_);
      if (name.empty() || !open.empty()) continue;
      // Its runs give way to one showing the value, formatted as the first.
      xmlNode* model = WordChild(run, "r");
      xmlNode* text = nullptr;
      // Built before the old children are freed, since the model is one of them.
      xmlNode* result = NewResultRun(part.Doc, ns, model, &text);
      while (run->children) {
        xmlNode* child = run->children;
        Xml().xmlUnlinkNode(child);
        Xml().xmlFreeNode(child);
      }
      Xml().xmlAddChild(run, result);
      addName(name);
      texts_.push_back({nocase::Upper(name), text});
      continue;
    }
    xmlNode* mark = WordChild(run, "fldChar");
    const std::string kind = mark ? WordAttribute(mark, "fldCharType") : std::string();
    if (kind == "begin") {
      open.push_back({});
      open.back().Begin = run;
    } else if (kind == "separate" && !open.empty()) {
      open.back().InResult = true;
      open.back().Separate = run;
    } else if (kind == "end" && !open.empty()) {
      TOpenField field = std::move(open.back());
      open.pop_back();
      const std::string name = DocVariableName(field.Instruction, converted_);
      // The field has just been popped, so anything still open means that it was nested; it then
      // stays as it is.
      if (name.empty() || !open.empty()) continue;
      xmlNode* model = field.Result.empty() ? field.Begin : field.Result.front();
      xmlNode* text = nullptr;
      xmlNode* result = NewResultRun(part.Doc, ns, model, &text);
      // An existing separator is followed directly by the new run. A field without a result gets
      // both inserted before its end run, which gives the order begin, instruction, separate,
      // result, end.
      if (field.Separate) {
        Xml().xmlAddNextSibling(field.Separate, result);
      } else {
        xmlNode* separate = Xml().xmlNewDocNode(part.Doc, ns, XmlName("r"), nullptr);
        Xml().xmlNewNsProp(Xml().xmlNewChild(separate, ns, XmlName("fldChar"), nullptr), ns,
                           XmlName("fldCharType"), XmlName("separate"));
        Xml().xmlAddPrevSibling(run, separate);
        Xml().xmlAddPrevSibling(run, result);
      }
      dropped.insert(dropped.end(), field.Result.begin(), field.Result.end());
      addName(name);
      texts_.push_back({nocase::Upper(name), text});
    } else if (!open.empty()) {
      TOpenField& field = open.back();
      // Word may split an instruction over several runs, so the pieces are joined: "DOCVARIABLE
      // Ord" and "ers.Name" read as one. They go to the innermost open field.
      if (!field.InResult) {
        for (xmlNode* child = run->children; child; child = child->next)
          if (IsWordElement(child, "instrText")) field.Instruction += NodeText(child);
      } else if (open.size() == 1) {
        field.Result.push_back(run);
      }
    }
  }
  for (xmlNode* run : dropped) {
    // Unlinked first, because xmlFreeNode does not take a node out of its parent's list and would
    // leave the neighbours pointing at freed memory.
    Xml().xmlUnlinkNode(run);
    Xml().xmlFreeNode(run);
  }
}

void TMergeTemplate::BindVariables(TPart& settings) {
  xmlNode* root = Xml().xmlDocGetRootElement(settings.Doc);
  xmlNs* ns = Xml().xmlSearchNsByHref(settings.Doc, root, XmlName(kWordNs));
  if (!ns || !IsWordElement(root, "settings")) return;
  xmlNode* vars = WordChild(root, "docVars");
  if (!vars) vars = Xml().xmlNewChild(root, ns, XmlName("docVars"), nullptr);
  for (const std::string& name : names_) {
    xmlNode* found = nullptr;
    // A variable that the settings already hold is reused, whatever its case, so that no second
    // entry of the same name arises. A missing one is created here without a value, which
    // WriteDocument sets for each document.
    for (xmlNode* var = vars->children; var && !found; var = var->next)
      if (IsWordElement(var, "docVar") && nocase::Equal(WordAttribute(var, "name"), name))
        found = var;
    if (!found) {
      found = Xml().xmlNewChild(vars, ns, XmlName("docVar"), nullptr);
      Xml().xmlNewNsProp(found, ns, XmlName("name"), XmlName(name.c_str()));
    }
    variables_.push_back({nocase::Upper(name), found});
  }
}

void TMergeTemplate::WriteDocument(const std::map<std::string, std::string>& values,
                                   const std::string& file) {
  auto valueOf = [&values](const std::string& name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : XmlCarried(it->second);
  };
  for (const TFieldText& field : texts_) {
    // Emptied first, as the next call appends and would otherwise put this row's text after that
    // of the previous row. A name without a value leaves the node empty.
    Xml().xmlNodeSetContent(field.Node, nullptr);
    // Added as text: nothing in the value is read as markup.
    const std::string value = valueOf(field.Name);
    Xml().xmlNodeAddContentLen(field.Node, XmlName(value.c_str()), int(value.size()));
  }
  // Setting the attribute replaces the value of the previous document. When the file has no
  // settings part this list is empty, and only the field results change.
  for (const TFieldText& variable : variables_)
    Xml().xmlSetNsProp(variable.Node, variable.Node->ns, XmlName("val"),
                       XmlName(valueOf(variable.Name).c_str()));
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& part : parts_) {
    // Parts that were not parsed go out with the content held since loading. Parsed ones are
    // written from their trees, because their stored content is still the text before the merge.
    if (!part->Doc) {
      entries.emplace_back(part->Name, part->Content);
      continue;
    }
    xmlChar* text = nullptr;
    int size = 0;
    Xml().xmlDocDumpMemoryEnc(part->Doc, &text, &size, "UTF-8");
    entries.emplace_back(part->Name, std::string(reinterpret_cast<const char*>(text),
                                                 std::size_t(std::max(size, 0))));
    // The dump allocates a new buffer for each part, which the caller owns; it has been copied
    // into the entry by now.
    Xml().Free(text);
  }
  if (!ZipWriteEntries(file, entries)) RaiseError(Msg::CantCreateFile, file);
}

}  // namespace qy
