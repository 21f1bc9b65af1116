/*
 * Recognises a workbook by its first bytes and hands it to the matching reader, and turns column
 * letters and ISO date texts into numbers.
 */
#include "connectors/file/workbook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "connectors/file/xls_sheet.h"
#include "connectors/file/xlsx_sheet.h"
#include "lib/dates.h"
#include "platform/fd.h"

namespace qy {

std::unique_ptr<TWorkbook> OpenWorkbook(const std::string& path) {
  // The form is told by the first bytes: a zip archive, or the compound
  // document that holds the binary form.
  unsigned char head[8] = {};
  {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A file shorter than eight bytes gives a short read and so counts as no workbook.
    if (!fd.IsOpen() || ::pread(fd.Get(), head, sizeof head, 0) != ssize_t(sizeof head))
      return nullptr;
  }
  constexpr unsigned char kCompound[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (head[0] == 'P' && head[1] == 'K') return OpenXlsxWorkbook(path);
  if (std::memcmp(head, kCompound, sizeof head) == 0) return OpenXlsWorkbook(path);
  return nullptr;
}

int ColumnOfReference(const std::string& reference) {
  int column = 0;
  std::size_t i = 0;
  for (; i < reference.size() && std::isalpha(static_cast<unsigned char>(reference[i])); ++i) {
    // Letters act as base-26 digits from 1 to 26, with no zero: "AB" gives 1 * 26 + 2 = 28.
    column = column * 26 + (std::toupper(static_cast<unsigned char>(reference[i])) - 'A' + 1);
    // Tested after each letter, so a long run of letters ends here before the int can overflow.
    if (column > 16384) return 0;
  }
  return column;
}

std::optional<double> ParseIsoDate(const std::string& s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  double date = 0, time = 0;
  const char* p = s.c_str();
  bool hasDate = false;
  if (std::sscanf(p, "%4d-%2d-%2d", &y, &mo, &d) == 3) {
    if (!TryEncodeDate(y, mo, d, date)) return std::nullopt;
    hasDate = true;
    const auto t = s.find_first_of("T ");
    if (t == std::string::npos) return date;
    p += t + 1;
  }
  // Two fields are enough, so "10:20" passes with zero seconds. After a valid date, a time that
  // does not parse is dropped and the date stands alone.
  if (std::sscanf(p, "%2d:%2d:%2d", &h, &mi, &sec) >= 2 && TryEncodeTime(h, mi, sec, 0, time))
    return date + time;
  return hasDate ? std::optional<double>(date) : std::nullopt;
}

}  // namespace qy
