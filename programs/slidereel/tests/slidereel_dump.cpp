// Prints what the viewer's reader reads from an archive or a program, one
// JSON object a line, for make_programs.py to compare with what it wrote:
//   slidereel_dump FILE
// A reader error prints {"error": number} and exits 0.
#include <cstdio>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>

#include "lib/messages.h"
#include "programs/slidereel/leafcabinet.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\', out += char(c);
    else if (c < 0x20) {
      // Six characters and the terminating zero take seven of the eight bytes.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else out += char(c);
  }
  return out + "\"";
}

// Seventeen significant digits let a double be read back exactly: 0.1 prints as
// 0.10000000000000001. Digits a long double holds beyond a double are dropped first.
std::string Number(long double v) {
  std::ostringstream out;
  out.precision(17);
  out << double(v);
  return out.str();
}

// A group key as JSON: numbers as numbers, booleans as 0 or 1.
std::string KeyValue(const qy::TDataRecord& keys, int level, std::uint8_t type) {
  // Dates go out as their plain numeric value, and a type outside 1 to 4 is read as text.
  switch (type) {
    case 1: return std::to_string(keys.GetValueAsInteger(level));
    case 2: return Number(keys.GetValueAsFloat(level));
    case 3: return Number(keys.GetValueAsDateTime(level));
    case 4: return keys.GetValueAsBoolean(level) ? "1" : "0";
    default: return Quoted(keys.GetValueAsLongString(level));
  }
}

void Dump(qy::slidereel::TLeafcabinet& reader, std::ostream& out) {
  out << "{\"version\": " << int(reader.Version())
      << ", \"compressed\": " << (reader.Compressed() ? 1 : 0)
      << ", \"title\": " << Quoted(reader.GetTitle()) << ", \"pages\": [";
  for (std::int32_t n = 1; n <= reader.PageCount(); ++n) {
    // Pages count from 1. The read comes first because the text, orientation and areas below are
    // taken from the reader's current page.
    reader.ReadPage(n);
    std::string text;
    // Texts are joined in record order with nothing between them, so "Nord" followed by "2023"
    // gives "Nord2023"; other kinds of record are skipped.
    for (const auto& record : reader.Page().Records)
      if (const auto* t = std::get_if<qy::page::TextRecord>(&record)) text += t->Text;
    out << (n > 1 ? ", " : "") << "{\"text\": " << Quoted(text)
        << ", \"orientation\": " << int(reader.PageOrientation()) << ", \"areas\": [";
    bool first = true;
    for (const auto& a : reader.Areas()) {
      out << (first ? "" : ", ") << "[" << a.Left << ", " << a.Top << ", " << a.Right << ", "
          << a.Bottom << ", " << a.TextX << ", " << a.TextY << ", " << a.FontSize << ", "
          << int(a.FontStyle) << ", " << Quoted(a.FontName) << ", " << Quoted(a.Text) << ", "
          << Quoted(a.Link) << "]";
      first = false;
    }
    out << "]}";
  }
  out << "], \"keys\": [";
  for (int k = 0; k < reader.KeyCount(); ++k)
    out << (k ? ", " : "") << "[" << int(reader.KeyTypes()[std::size_t(k)]) << ", "
        << Quoted(reader.KeyNames()[std::size_t(k)]) << ", "
        << Quoted(reader.KeyFormats()[std::size_t(k)]) << "]";
  out << "], \"groups\": [";
  bool first = true;
  for (const auto& group : reader.Groups()) {
    out << (first ? "" : ", ") << "[[";
    // Values follow the order of the "keys" array above, whose type at the same index decides how
    // each is written.
    for (int k = 0; k < reader.KeyCount(); ++k)
      out << (k ? ", " : "") << KeyValue(*group.Keys, k, reader.KeyTypes()[std::size_t(k)]);
    out << "], " << group.Page << "]";
    first = false;
  }
  out << "], \"keywords\": [";
  first = true;
  for (const auto& word : reader.Keywords()) {
    out << (first ? "" : ", ") << "[" << Quoted(word.Word) << ", [";
    for (std::size_t i = 0; i < word.Pages.size(); ++i) out << (i ? ", " : "") << word.Pages[i];
    out << "]]";
    first = false;
  }
  out << "]}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: slidereel_dump FILE\n";
    return 2;
  }
  qy::slidereel::TLeafcabinet reader;
  try {
    // Nothing of a damaged archive is printed but its message.
    std::ostringstream out;
    reader.Open(argv[1]);
    Dump(reader, out);
    // Reached only once the whole dump has succeeded, so standard output holds either one complete
    // object or the error object alone.
    std::cout << out.str();
  } catch (const qy::ECorvalenError& e) {
    std::cout << "{\"error\": " << e.Number() << "}\n";
  }
  return 0;
}
