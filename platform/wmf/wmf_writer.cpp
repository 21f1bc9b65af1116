/*
 * Turns canvas calls into metafile records, collected as 16-bit words until Finish puts a header
 * before them. The constructor fills three object slots; later a brush or font is replaced in its
 * own slot when the drawing needs a different one. Brush, font, text colour and alignment are
 * remembered, so an unchanged setting is not recorded again. Those remembered values must follow
 * what has been recorded, or playback would draw with stale settings.
 */
#include "platform/wmf/wmf_writer.h"

#include <algorithm>

#include "platform/wmf/wmf_format.h"

namespace qy::wmf {

namespace {

// Object slots: the null pen stays in 0, the brush takes 1, the font 2.
constexpr int kBrushSlot = 1, kFontSlot = 2, kObjectCount = 3;

// Keeps the low 16 bits: -1 becomes 0xFFFF, which PlayWmf reads back as -1. Values outside the
// signed 16-bit range do not survive.
std::uint16_t W(int v) { return static_cast<std::uint16_t>(v); }

// The low word goes first: 0x00BBGGRR is stored as GGRR, then 00BB.
void AddColor(std::vector<std::uint16_t>& w, std::uint32_t color) {
  w.push_back(W(color & 0xFFFF));
  w.push_back(W(color >> 16));
}

// Bytes as little-endian words, padded to an even count.
void AddBytes(std::vector<std::uint16_t>& w, const std::string& bytes) {
  // "abc" becomes 0x6261 and 0x0063.
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[i]);
    const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
    w.push_back(W(lo | (hi << 8)));
  }
}

}  // namespace

// The order of creation fixes the slot numbers, since each object takes the lowest free slot;
// kBrushSlot and kFontSlot depend on it.
WmfWriter::WmfWriter() {
  Record(META_SETMAPMODE, {kMmAnisotropic});
  Record(META_SETBKMODE, {kTransparent});
  // Three objects from the start, replaced as drawing needs: the null pen
  // (slot 0), a brush (1, hollow until the first fill) and a font (2).
  Record(META_CREATEPENINDIRECT, {5, 0, 0, 0, 0});  // PS_NULL
  Record(META_SELECTOBJECT, {0});
  Record(META_CREATEBRUSHINDIRECT, {1, 0, 0, 0});  // BS_NULL
  Record(META_SELECTOBJECT, {W(kBrushSlot)});
  // Nine words of font fields come before the face name; word 4 is the weight.
  std::vector<std::uint16_t> font(9, 0);
  font[4] = 400;
  AddBytes(font, std::string("Arial") + '\0');
  Record(META_CREATEFONTINDIRECT, font);
  Record(META_SELECTOBJECT, {W(kFontSlot)});
}

// The size counts words, including its own two and the function: selecting an object makes 4. The
// largest size is kept for the header.
void WmfWriter::Record(std::uint16_t function, const std::vector<std::uint16_t>& words) {
  const std::uint32_t size = 3 + static_cast<std::uint32_t>(words.size());
  records_.push_back(W(size & 0xFFFF));
  records_.push_back(W(size >> 16));
  records_.push_back(function);
  records_.insert(records_.end(), words.begin(), words.end());
  maxRecord_ = std::max(maxRecord_, size);
}

// Slots below the replaced one must be occupied, which the constructor ensures. Selecting again is
// needed because drawing uses the selected object.
void WmfWriter::ReplaceObject(int slot, std::uint16_t function,
                              const std::vector<std::uint16_t>& words) {
  // A deleted slot is the lowest free one, so the new object takes it again.
  Record(META_DELETEOBJECT, {W(slot)});
  Record(function, words);
  Record(META_SELECTOBJECT, {W(slot)});
}

void WmfWriter::SetWindow(int orgX, int orgY, int extX, int extY) {
  // Origin and extent both go y first, the order PlayWmf reads them in.
  Record(META_SETWINDOWORG, {W(orgY), W(orgX)});
  Record(META_SETWINDOWEXT, {W(extY), W(extX)});
}

void WmfWriter::FillRect(const Rect& r, std::uint32_t color) {
  // brushColor_ starts at 0, which is also black; without hasBrush_ a first black fill would be
  // drawn with the hollow brush.
  if (!hasBrush_ || color != brushColor_) {
    std::vector<std::uint16_t> brush = {0};  // BS_SOLID
    AddColor(brush, color);
    brush.push_back(0);
    ReplaceObject(kBrushSlot, META_CREATEBRUSHINDIRECT, brush);
    hasBrush_ = true;
    brushColor_ = color;
  }
  // With the null pen a rectangle fills up to, not including, its right and
  // bottom edges: one more unit on each side makes it a FillRect.
  Record(META_RECTANGLE, {W(r.bottom + 1), W(r.right + 1), W(r.top), W(r.left)});
}

void WmfWriter::TextOut(int x, int y, const std::string& text, const Font& font,
                        std::uint32_t color, int align, const std::optional<Rect>& clip) {
  // The escapement is written twice, the second time as the orientation of the characters.
  std::vector<std::uint16_t> f = {W(font.height), W(font.width), W(font.escapement),
                                  W(font.escapement), W(font.weight)};
  // From here two byte fields share a word, the first in the low byte: italic and underlined
  // together give 0x0101.
  f.push_back(W((font.italic ? 1 : 0) | ((font.underline ? 1 : 0) << 8)));
  f.push_back(W((font.strikeOut ? 1 : 0) | (font.charSet << 8)));
  f.push_back(W(font.outPrecision | (font.clipPrecision << 8)));
  f.push_back(W(font.quality | (font.pitchAndFamily << 8)));
  // The face name field holds 32 bytes, so 31 characters leave room for the closing zero.
  std::string face = font.faceName.substr(0, 31);
  face.push_back('\0');
  AddBytes(f, face);
  // Fonts are compared as encoded words, so two that record alike share one object. The
  // constructor's Arial is not remembered, and the first text records its own font.
  if (!hasFont_ || f != fontWords_) {
    ReplaceObject(kFontSlot, META_CREATEFONTINDIRECT, f);
    hasFont_ = true;
    fontWords_ = f;
  }
  // The starting colour 0xFFFFFFFF and alignment -1 lie outside the normal values, so the first
  // text records both.
  if (color != textColor_) {
    std::vector<std::uint16_t> c;
    AddColor(c, color);
    Record(META_SETTEXTCOLOR, c);
    textColor_ = color;
  }
  if (align != textAlign_) {
    Record(META_SETTEXTALIGN, {W(align)});
    textAlign_ = align;
  }
  // The count is the true byte length without padding: a text of 3 bytes counts 3 and fills two
  // words.
  std::vector<std::uint16_t> t = {W(y), W(x), W(static_cast<int>(text.size())),
                                  W(clip ? kEtoClipped : 0)};
  if (clip) {
    t.push_back(W(clip->left));
    t.push_back(W(clip->top));
    t.push_back(W(clip->right));
    t.push_back(W(clip->bottom));
  }
  AddBytes(t, text);
  Record(META_EXTTEXTOUT, t);
}

std::vector<std::uint8_t> WmfWriter::Finish() {
  Record(META_EOF, {});
  // The total is in words, the nine of the header included.
  const std::uint32_t total = 9 + static_cast<std::uint32_t>(records_.size());
  std::vector<std::uint16_t> words = {1,
                                      9,
                                      0x0300,
                                      W(total & 0xFFFF),
                                      W(total >> 16),
                                      kObjectCount,
                                      W(maxRecord_ & 0xFFFF),
                                      W(maxRecord_ >> 16),
                                      0};
  words.insert(words.end(), records_.begin(), records_.end());
  // Dropping the three words of the end record also lets drawing continue after a Finish.
  records_.resize(records_.size() - 3);  // the end record again on a later Finish
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

// The checksum is the exclusive or of the ten words before it. Those 20 bytes and the checksum
// make the 22 that PlayWmf skips.
std::vector<std::uint8_t> PlaceableHeader(int width, int height, int unitsPerInch) {
  const std::uint16_t words[10] = {0xCDD7,    0x9AC6,          0, 0, 0, W(width),
                                   W(height), W(unitsPerInch), 0, 0};
  std::uint16_t checksum = 0;
  for (std::uint16_t w : words) checksum ^= w;
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  bytes.push_back(static_cast<std::uint8_t>(checksum & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(checksum >> 8));
  return bytes;
}

}  // namespace qy::wmf
