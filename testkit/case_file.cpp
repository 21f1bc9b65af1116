/*
 * Parses a case file in one pass over its lines into TestCase records, which the accessors then
 * query without changing them. Blank lines close a record, and the next line with content becomes
 * a header, split on spaces into kind and options. Body and expected lines are stored trimmed and
 * separately, and joined only on request.
 */
#include "testkit/case_file.h"

#include <stdexcept>

#include "platform/fd.h"
#include "platform/text.h"

namespace qy::testkit {

namespace {

constexpr std::string_view kSeparator = "----";

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < line.size();) {
    const auto start = line.find_first_not_of(' ', i);
    if (start == std::string_view::npos) break;
    // find gives npos for the last word, so the minimum ends it at the line's size.
    const auto end = std::min(line.find(' ', start), line.size());
    words.emplace_back(line.substr(start, end - start));
    i = end;
  }
  return words;
}

std::string Joined(const std::vector<std::string>& lines, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += separator;
    text += lines[i];
  }
  return text;
}

}  // namespace

std::string TestCase::Where() const { return file + ":" + std::to_string(line); }

bool TestCase::Has(std::string_view flag) const {
  for (const auto& o : options)
    if (o == flag) return true;
  return false;
}

std::vector<std::string> TestCase::Values(std::string_view name) const {
  std::vector<std::string> values;
  // The '=' must follow the name directly: for "param", "param=5" gives "5" while "params=5" is
  // passed over. "param=" gives an empty value.
  for (const auto& o : options)
    if (o.size() > name.size() && o.compare(0, name.size(), name) == 0 && o[name.size()] == '=')
      values.push_back(o.substr(name.size() + 1));
  return values;
}

std::string TestCase::Body(std::string_view separator) const { return Joined(body, separator); }
std::string TestCase::Expected(std::string_view separator) const {
  return Joined(expected, separator);
}

std::vector<TestCase> ReadCaseFile(const std::string& path) {
  const auto text = ReadWholeFile(path);
  if (!text) throw std::runtime_error("cannot read the case file " + path);
  std::vector<TestCase> cases;
  TestCase* current = nullptr;
  bool inExpected = false;
  int number = 0;
  for (const std::string& raw : SplitLines(*text)) {
    ++number;
    const std::string_view line = TrimView(raw, " \t");
    // Tested before the blank line, so a comment inside a record does not end it.
    if (!line.empty() && line.front() == '#') continue;
    if (line.empty()) {
      current = nullptr;
      continue;
    }
    if (!current) {
      std::vector<std::string> words = Words(line);
      // The trimmed line is not empty, so there is a first word.
      cases.push_back({path, number, words.front(), {words.begin() + 1, words.end()}, {}, {}});
      // Adding a record may move the vector's elements, so the pointer is taken anew after each
      // push.
      current = &cases.back();
      inExpected = false;
    } else if (line == kSeparator) {
      if (inExpected)
        throw std::runtime_error(path + ":" + std::to_string(number) + ": a second ----");
      inExpected = true;
    } else {
      (inExpected ? current->expected : current->body).emplace_back(line);
    }
  }
  // Only the body is required; expected lines may be absent.
  for (const TestCase& c : cases)
    if (c.body.empty()) throw std::runtime_error(c.Where() + ": a record without a body");
  return cases;
}

}  // namespace qy::testkit
