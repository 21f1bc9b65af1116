// What the report component needs of the reader of a paged archive (a file
// of finished pages): a file given as a report that is no report script is
// opened as an archive, then previewed or printed. The archive viewer
// implements it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qy {

class TArchiveReport {
 public:
  virtual ~TArchiveReport() = default;
  // Raises 1206 for a damaged archive, other numbers for other failures.
  virtual void Open(const std::string& fileName) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void Preview() = 0;
  virtual void Print() = 0;
  // name=value lines read by Preview and Print: "StartPage", "EndPage",
  // "PageParity" ("All", "Odd", "Even"), "Copies", "Printer".
  std::vector<std::string> Options;
};

using TArchiveReportFactory = std::function<std::unique_ptr<TArchiveReport>()>;

}  // namespace qy
