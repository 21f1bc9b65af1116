// A Word document or template (".docx", ".dotx") read into memory for a
// mail merge: its DOCVARIABLE fields, simple ("w:fldSimple") or complex
// (begin, instruction runs, separator, result, end), and the documents made
// from it, one per set of values: each field shows its value and the
// document's variables ("w:docVar" in the settings part) hold them. A
// template becomes a document.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/nocase.h"

namespace qy {

class TMergeTemplate {
 public:
  // The most the parts of a template may inflate to together.
  static constexpr std::size_t kMaxSize = 64u << 20;

  // Reads `file`; `shownName` names it in errors: 12 when it is no Word
  // document (no zip, no main part, XML that does not parse or declares a
  // document type, with its entities), or inflates beyond kMaxSize.
  // `converted`: the file is LibreOffice's conversion of an older document,
  // where its DOCVARIABLE fields come out as DOCPROPERTY fields.
  TMergeTemplate(const std::string& file, const std::string& shownName, bool converted = false);
  ~TMergeTemplate();
  TMergeTemplate(const TMergeTemplate&) = delete;
  TMergeTemplate& operator=(const TMergeTemplate&) = delete;

  // The variables the fields name ("block.field" or "field"), in the order
  // met, each once (letter case ignored).
  const std::vector<std::string>& VariableNames() const { return names_; }

  // Writes a document whose fields and variables show the values, keyed by
  // the upper-cased variable name (a missing one shows nothing); 9 when the
  // file cannot be written.
  void WriteDocument(const std::map<std::string, std::string>& values, const std::string& file);

 private:
  struct TPart;
  struct TFieldText;
  void ReadFields(TPart& part);
  void BindVariables(TPart& settings);

  std::string shownName_;
  bool converted_ = false;
  std::vector<std::unique_ptr<TPart>> parts_;  // every entry of the archive, in order
  std::vector<std::string> names_;
  std::vector<TFieldText> texts_;      // the text node showing each field's result
  std::vector<TFieldText> variables_;  // the "w:docVar" element of each variable
};

// The name a field instruction gives when it is "DOCVARIABLE name ..."
// (or "DOCPROPERTY name ..." with `orProperty`; quotes around the name
// dropped); empty for any other instruction.
std::string DocVariableName(const std::string& instruction, bool orProperty = false);

}  // namespace qy
