// Build step: turns a language's text catalogue into the sorted C++ table the
// language library looks texts up in.
//
// Catalogue format (UTF-8): one text a line, "<number><TAB><text>", the text
// running to the end of the line; the number from 0 to 65535, each at most
// once; a text holds at most 1023 characters. Blank lines and lines that begin
// with "#" are skipped. Line ends may be LF or CR LF.
//
// Usage: qylang_make_table <catalogue> <output.cpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "platform/utf8.h"

namespace {

constexpr std::size_t kLongestText = 1023;

// The text as the body of a C++ string literal: UTF-8 stays as it is; quotes,
// backslashes and control characters are escaped (octal, so that no following
// character can extend the escape).
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ParseNumber(const std::string& s, unsigned& number) {
  if (s.empty() || s.size() > 5) return false;
  number = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qylang_make_table <catalogue> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot open\n";
    return 1;
  }
  std::map<unsigned, std::string> texts;
  std::string line;
  int lineNumber = 0;
  bool ok = true;
  auto fail = [&](const std::string& why) {
    std::cerr << argv[1] << ":" << lineNumber << ": " << why << "\n";
    ok = false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    unsigned number = 0;
    if (tab == std::string::npos || !ParseNumber(line.substr(0, tab), number)) {
      fail("expected <number 0-65535><TAB><text>");
      continue;
    }
    const std::string text = line.substr(tab + 1);
    if (!qy::utf8::IsValid(text)) {
      fail("text is not valid UTF-8");
    } else if (qy::utf8::Length(text) > kLongestText) {
      fail("text longer than 1023 characters");
    } else if (!texts.emplace(number, text).second) {
      fail("number " + std::to_string(number) + " given twice");
    }
  }
  if (!ok) return 1;

  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by qylang_make_table: do not edit.\n"
      << "#include \"support/lang/src/text_table.h\"\n\n"
      << "namespace qy::lang {\n\n"
      << "const TextEntry kTexts[] = {\n";
  for (const auto& [number, text] : texts)
    out << "    {" << number << ", \"" << Escaped(text) << "\"},\n";
  if (texts.empty()) out << "    {0, \"\"},\n";
  out << "};\n"
      << "const std::size_t kTextCount = " << texts.size() << ";\n\n"
      << "}  // namespace qy::lang\n";

  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
