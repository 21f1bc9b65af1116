/*
 * Folds only the letters a to z and never asks the locale, so a result is the same on every
 * machine and the bytes of accented UTF-8 letters must match exactly.
 */
#include "platform/nocase.h"

namespace qy::nocase {

namespace {
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

bool Equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Equal(s.substr(0, prefix.size()), prefix);
}

}  // namespace qy::nocase
