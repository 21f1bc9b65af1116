/*
 * Walks the records of a metafile and turns them into canvas calls. Window, brush, font, text
 * colour and alignment are kept as current state, which later drawing records use, so record order
 * matters. Created objects go into numbered slots and take effect when selected. The state belongs
 * to one call of PlayWmf, and parameters missing from a short record read as zero.
 */
#include "platform/wmf/wmf_player.h"

#include <map>
#include <variant>

#include "platform/wmf/wmf_format.h"

namespace qy::wmf {

namespace {

// A bounded view of one record's parameters. It refers to the caller's bytes and must not outlive
// them.
struct Reader {
  const std::vector<std::uint8_t>& b;
  std::size_t pos;  // of the record's first parameter word
  std::size_t end;
  int Word(std::size_t i) const {  // signed parameter word i
    const std::size_t at = pos + 2 * i;
    if (at + 1 >= end) return 0;
    // The 16-bit cast restores the sign: bytes FF FF read as -1.
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
  }
  std::uint32_t Color(std::size_t i) const {
    // Word extends the sign, so both halves are cut back to 16 bits first; otherwise the low word
    // 0xFF00 would fill the upper half with ones.
    return static_cast<std::uint16_t>(Word(i)) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(Word(i + 1))) << 16);
  }
  std::uint8_t Byte(std::size_t i) const {
    const std::size_t at = pos + i;
    return at < end ? b[at] : 0;
  }
};

struct Brush {
  bool solid = false;
  std::uint32_t color = 0;
};
using Object = std::variant<std::monostate, Brush, Font>;

// Word 3 is passed over; WmfWriter repeats the escapement there. The face name starts at byte 18
// and ends at a zero, after 32 bytes or at the record's end.
Font ReadFont(const Reader& r) {
  Font f;
  f.height = r.Word(0);
  f.width = r.Word(1);
  f.escapement = r.Word(2);
  f.weight = r.Word(4);
  f.italic = r.Byte(10);
  f.underline = r.Byte(11);
  f.strikeOut = r.Byte(12);
  f.charSet = r.Byte(13);
  f.outPrecision = r.Byte(14);
  f.clipPrecision = r.Byte(15);
  f.quality = r.Byte(16);
  f.pitchAndFamily = r.Byte(17);
  for (std::size_t i = 18; i < 18 + 32 && r.Byte(i); ++i)
    f.faceName += static_cast<char>(r.Byte(i));
  return f;
}

}  // namespace

bool PlayWmf(const std::vector<std::uint8_t>& bits, Canvas& canvas) {
  std::size_t pos = 0;
  if (bits.size() >= 22 && bits[0] == 0xD7 && bits[1] == 0xCD && bits[2] == 0xC6 && bits[3] == 0x9A)
    pos = 22;
  // The standard header gives its own size as 9 words, the 18 bytes skipped below.
  if (bits.size() < pos + 18 || bits[pos + 2] != 9) return false;
  pos += 18;
  std::map<int, Object> objects;
  // Creation records name no slot: the new object takes the lowest free one. With 0, 1 and 2 in
  // use and 1 deleted, the next object becomes 1.
  auto freeSlot = [&] {
    int slot = 0;
    while (objects.count(slot)) ++slot;
    return slot;
  };
  Brush brush;
  Font font;
  std::uint32_t textColor = 0;
  int align = 0, orgX = 0, orgY = 0, extX = 1, extY = 1;
  while (pos + 6 <= bits.size()) {
    const std::uint32_t size = bits[pos] | (bits[pos + 1] << 8) | (bits[pos + 2] << 16) |
                               (static_cast<std::uint32_t>(bits[pos + 3]) << 24);
    const int function = bits[pos + 4] | (bits[pos + 5] << 8);
    // A record's size includes its own three header words. A size of zero would never move the
    // loop on.
    if (size < 3 || function == 0) break;
    // A last record cut short is read up to the end of the bytes.
    const std::size_t end = std::min(bits.size(), pos + 2 * static_cast<std::size_t>(size));
    const Reader r{bits, pos + 6, end};
    switch (function) {
      case META_SETWINDOWORG:
        // Parameters are stored in reverse order of the call, so y comes before x.
        orgY = r.Word(0);
        orgX = r.Word(1);
        canvas.SetWindow(orgX, orgY, extX, extY);
        break;
      case META_SETWINDOWEXT:
        extY = r.Word(0);
        extX = r.Word(1);
        canvas.SetWindow(orgX, orgY, extX, extY);
        break;
      case META_CREATEPENINDIRECT:
        // The empty object still takes its slot; without it later brushes and fonts would be
        // numbered one too low.
        objects[freeSlot()] = std::monostate{};
        break;  // pens draw nothing here
      case META_CREATEBRUSHINDIRECT: objects[freeSlot()] = Brush{r.Word(0) == 0, r.Color(1)}; break;
      case META_CREATEFONTINDIRECT: objects[freeSlot()] = ReadFont(r); break;
      case META_DELETEOBJECT: objects.erase(r.Word(0)); break;
      case META_SELECTOBJECT: {
        auto it = objects.find(r.Word(0));
        if (it == objects.end()) break;
        // The selected object is copied, so deleting its slot leaves the current brush or font
        // usable.
        if (auto* b = std::get_if<Brush>(&it->second)) brush = *b;
        if (auto* f = std::get_if<Font>(&it->second)) font = *f;
        break;
      }
      case META_SETTEXTCOLOR: textColor = r.Color(0); break;
      case META_SETTEXTALIGN: align = r.Word(0); break;
      case META_RECTANGLE:
        // The words are bottom, right, top, left. Taking 1 off undoes what WmfWriter::FillRect
        // adds: right 50 is recorded as 51 and played as 50.
        if (brush.solid)
          canvas.FillRect({r.Word(3), r.Word(2), r.Word(1) - 1, r.Word(0) - 1}, brush.color);
        break;
      case META_EXTTEXTOUT: {
        const int count = r.Word(2), options = r.Word(3);
        std::optional<Rect> clip;
        std::size_t text = 8;
        // With the opaque or clipped flag set, four rectangle words come before the string, moving
        // it from byte 8 to byte 16.
        if (options & 6) {
          clip = Rect{r.Word(4), r.Word(5), r.Word(6), r.Word(7)};
          text = 16;
        }
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(r.Byte(text + i));
        canvas.TextOut(r.Word(1), r.Word(0), s, font, textColor, align & 6, clip);
        break;
      }
      case META_TEXTOUT: {  // TextOut: count, string, y, x
        const int count = r.Word(0);
        std::string s;
        for (int i = 0; i < count; ++i) s += static_cast<char>(r.Byte(2 + i));
        // The string fills whole words: 5 characters take 3, so y is word 4 and x word 5.
        const std::size_t after = 1 + (count + 1) / 2;
        canvas.TextOut(r.Word(after + 1), r.Word(after), s, font, textColor, align & 6, {});
        break;
      }
      default: break;
    }
    pos += 2 * static_cast<std::size_t>(size);
  }
  return true;
}

}  // namespace qy::wmf
