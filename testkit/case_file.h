// Tables of test cases kept as data files that one runner reads, so that a
// long table grows by lines of data instead of lines of C++.
//
// A case file holds records separated by blank lines; lines starting with
// '#' are comments. A record is a header line (a kind word, then options:
// single words or name=value, separated by spaces), the body lines (a
// statement, a formula...) and, after a line "----", the expected lines
// (rows, a result, or the same statement for another engine):
//
//   query ordered param=5 columns=text,float
//   SELECT Id, Amount FROM orders
//   WHERE Qty = :Q ORDER BY Amount
//   ----
//   SELECT Id, Amount FROM orders WHERE Qty = 5 ORDER BY Amount
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qy::testkit {

struct TestCase {
  std::string file;
  int line = 0;  // of the header
  std::string kind;
  std::vector<std::string> options;
  std::vector<std::string> body;
  std::vector<std::string> expected;

  // "file:line", for failure messages.
  std::string Where() const;
  // Whether the single-word option is given.
  bool Has(std::string_view flag) const;
  // The values of every "name=value" option with this name, in order.
  std::vector<std::string> Values(std::string_view name) const;
  // The body lines joined with `separator`.
  std::string Body(std::string_view separator = " ") const;
  std::string Expected(std::string_view separator = " ") const;
};

// Every record of a case file; std::runtime_error (with file and line) when
// the file cannot be read or a record is malformed.
std::vector<TestCase> ReadCaseFile(const std::string& path);

}  // namespace qy::testkit
