/*
 * Turns a picture into a PDF image XObject in two stages. Encode picks the sample depth and the
 * compression and leaves the finished ASCII85 text in memory; Write later puts that text out with
 * a dictionary built from the same fields. Depth, compression, palette and the CMYK flags
 * therefore have to stay as Encode left them until Write has run. Pictures with few colours become
 * indexes into a palette, a CMYK JPEG passes through without being decoded, and the rest is packed
 * as black and white or RGB samples.
 */
#include "output/pdf/pdf_image.h"

#include <unordered_map>

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_filters.h"
#include "platform/picture/picture.h"

namespace qy {

TPdfImage::TPdfImage(TPdfCanvas& canvas, int position)
    : canvas_(canvas), name_("Im" + std::to_string(position)) {}

void TPdfImage::Encode(const Picture& picture) {
  sourceHandle_ = picture.Handle();
  width_ = picture.Width();
  height_ = picture.Height();
  // An object encoded again must not keep the earlier picture's palette or CMYK flag: Write and
  // WriteColorSpace choose the colour space from them.
  data_.clear();
  palette_.clear();
  cmyk_ = false;
  if (!picture.CmykJpeg().empty()) {
    // The inks go in as the file holds them, not through screen colours.
    cmyk_ = true;
    cmykInverted_ = picture.CmykInverted();
    bits_ = 8;
    compression_ = cpJpeg;
    Ascii85EncodeStream(picture.CmykJpeg(), data_);
    return;
  }
  compression_ = canvas_.Box().ImageCompressMode();
  const auto format = picture.Format();
  if (format == Picture::PixelFormat::pf1bit) {
    bits_ = 1;
  } else {
    const bool fewColours =
        format == Picture::PixelFormat::pf4bit || format == Picture::PixelFormat::pf8bit;
    // Falls through to 8 bits per component when the palette comes back empty, for example when a
    // pf4bit picture turns out to hold 17 colours.
    if (fewColours && EncodeIndexed(picture)) return;
    bits_ = 8;
  }
  // One-bit samples cannot go into a JPEG, so that setting becomes zlib here; cpNone is respected.
  if (bits_ < 8 && compression_ != cpNone) compression_ = cpZlib;
  switch (compression_) {
    case cpNone: CompressNone(picture); break;
    case cpZlib: CompressZlib(picture); break;
    case cpJpeg: CompressJpeg(picture); break;
  }
}

// Returns false with palette_ empty, which is also what tells Write that the image has no lookup
// object.
bool TPdfImage::EncodeIndexed(const Picture& picture) {
  palette_ = Palette(picture, picture.Format() == Picture::PixelFormat::pf4bit ? 16 : 256);
  if (palette_.empty()) return false;
  const std::size_t colours = palette_.size() / 3;
  // The smallest depth that holds the highest index: 3 colours take 2 bits, 5 take 4 and 17 take
  // 8.
  bits_ = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  // Indexes are no samples a JPEG could hold.
  if (compression_ != cpNone) compression_ = cpZlib;
  const std::string samples = EncodeIndexes(picture, palette_, bits_);
  Ascii85EncodeStream(compression_ == cpZlib ? Deflate(samples) : samples, data_);
  return true;
}

// Collects distinct colours as RGB triples in order of first appearance, row by row, so a colour's
// index is its byte offset divided by 3. Gives up with an empty string as soon as one colour more
// than `maximum` turns up.
std::string TPdfImage::Palette(const Picture& picture, int maximum) {
  std::unordered_map<std::uint32_t, int> seen;
  std::string palette;
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint8_t* p = row + x * 3;
      const std::uint32_t rgb = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
      if (!seen.emplace(rgb, int(seen.size())).second) continue;
      if (int(seen.size()) > maximum) return {};
      palette.append(reinterpret_cast<const char*>(p), 3);
    }
  }
  return palette;
}

std::string TPdfImage::EncodeIndexes(const Picture& picture, const std::string& palette, int bits) {
  std::unordered_map<std::uint32_t, unsigned> index;
  for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
    index.emplace((std::uint32_t(std::uint8_t(palette[i])) << 16) |
                      (std::uint32_t(std::uint8_t(palette[i + 1])) << 8) |
                      std::uint8_t(palette[i + 2]),
                  unsigned(i / 3));
  std::string out;
  for (int y = 0; y < picture.Height(); ++y) {
    unsigned acc = 0;
    int used = 0;
    for (int x = 0; x < picture.Width(); ++x) {
      const auto it = index.find(picture.Pixel(x, y));
      acc = (acc << bits) | (it == index.end() ? 0 : it->second);
      used += bits;
      // The depths 1, 2, 4 and 8 all divide 8, so a byte fills exactly and no index straddles two
      // bytes.
      if (used == 8) {
        out += static_cast<char>(acc);
        acc = 0;
        used = 0;
      }
    }
    // PDF rows start on a byte boundary. Three 2-bit indexes 1, 2, 3 give acc = 27 with 6 bits
    // used, and the shift by 2 stores 108.
    if (used > 0) out += static_cast<char>(acc << (8 - used));
  }
  return out;
}

std::string TPdfImage::EncodeStream(const Picture& picture, int bits) {
  std::string out;
  const int w = picture.Width();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* row = picture.Row(y);
    if (bits == 8) {
      out.append(reinterpret_cast<const char*>(row), std::size_t(w) * 3);
      continue;
    }
    // Samples packed from the most significant end; each row padded to a
    // whole byte.
    unsigned acc = 0;
    int used = 0;
    auto put = [&](unsigned value) {
      acc = (acc << bits) | value;
      used += bits;
      if (used == 8) {
        out += static_cast<char>(acc);
        acc = 0;
        used = 0;
      }
    };
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* p = row + x * 3;
      if (bits == 1) {
        // Only pure black becomes 0; every other colour, however dark, becomes 1.
        put(p[0] == 0 && p[1] == 0 && p[2] == 0 ? 0 : 1);
      } else {
        for (int k = 0; k < 3; ++k) put(p[k] >> (8 - bits));
      }
    }
    if (used > 0) out += static_cast<char>(acc << (8 - used));
  }
  return out;
}

void TPdfImage::CompressNone(const Picture& picture) {
  Ascii85EncodeStream(EncodeStream(picture, bits_), data_);
}

void TPdfImage::CompressZlib(const Picture& picture) {
  Ascii85EncodeStream(Deflate(EncodeStream(picture, bits_)), data_);
}

void TPdfImage::CompressJpeg(const Picture& picture) {
  std::string jpeg;
  try {
    // Any standard exception from the encoder is reported with the one message below, whatever its
    // cause.
    jpeg = picture.EncodeJpeg(canvas_.Box().JpegQuality());
  } catch (const std::exception&) {
    canvas_.Box().RaiseError("Image too big for Jpeg compression");
  }
  Ascii85EncodeStream(jpeg, data_);
}

void TPdfImage::WriteColorSpace(int lookup) {
  if (lookup) {
    // The number after the base space is the highest valid index, not the count: a 48-byte palette
    // has 16 colours and gives 15.
    canvas_.WriteFile("/ColorSpace[/Indexed/DeviceRGB " + std::to_string(palette_.size() / 3 - 1) +
                      " " + TPdfCanvas::Ref(lookup) + "]");
  } else if (cmyk_) {
    canvas_.WriteFile("/ColorSpace/DeviceCMYK");
    // Reverses each of the four components, so that a stored 0 reads as full ink.
    if (cmykInverted_) canvas_.WriteFile("/Decode[1 0 1 0 1 0 1 0]");
  } else {
    canvas_.WriteFile(MonoChrome() ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB");
  }
}

// Needs Encode to have run, and works once per Encode because the data is released at the end.
void TPdfImage::Write() {
  // The colours of an indexed picture: a stream object of their own, written first.
  int lookup = 0;
  if (!palette_.empty()) {
    std::string encoded;
    Ascii85EncodeStream(palette_, encoded);
    lookup = canvas_.BeginDic();
    canvas_.WriteFile("/Filter/ASCII85Decode");
    canvas_.WriteFile("/Length " + std::to_string(encoded.size()));
    canvas_.WriteFile(">>");
    canvas_.WriteFile("stream");
    canvas_.WriteStreamBody(encoded, lookup);
  }
  // Begun only after the lookup stream is complete, since one PDF object cannot be nested inside
  // another.
  objectNumber_ = canvas_.BeginDic();
  canvas_.WriteFile("/Type/XObject");
  canvas_.WriteFile("/Subtype/Image");
  canvas_.WriteFile("/Width " + std::to_string(width_));
  canvas_.WriteFile("/Height " + std::to_string(height_));
  WriteColorSpace(lookup);
  canvas_.WriteFile("/BitsPerComponent " + std::to_string(bits_));
  canvas_.WriteFile("/Length " + std::to_string(data_.size()));
  // Filters are listed in decoding order, the reverse of how Encode applied them: ASCII85 comes
  // off first, then Flate or DCT.
  canvas_.WriteFile(std::string("/Filter[/ASCII85Decode") +
                    (compression_ == cpZlib   ? "/FlateDecode"
                     : compression_ == cpJpeg ? "/DCTDecode"
                                              : "") +
                    "]");
  canvas_.WriteFile(">>");
  canvas_.WriteFile("stream");
  canvas_.WriteStreamBody(data_, objectNumber_);
  data_.clear();
  data_.shrink_to_fit();
}

}  // namespace qy
