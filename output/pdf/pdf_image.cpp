#include "output/pdf/pdf_image.h"

#include "output/pdf/pdf_box.h"
#include "output/pdf/pdf_canvas.h"
#include "output/pdf/pdf_filters.h"
#include "platform/picture/picture.h"

namespace qy {

TPdfImage::TPdfImage(TPdfCanvas& canvas, int position)
    : canvas_(canvas), name_("Im" + std::to_string(position)) {}

void TPdfImage::Encode(const Picture& picture) {
  sourceHandle_ = picture.Handle();
  switch (picture.Format()) {
    case Picture::PixelFormat::pf1bit: bits_ = 1; break;
    case Picture::PixelFormat::pf4bit: bits_ = 2; break;
    case Picture::PixelFormat::pf8bit: bits_ = 4; break;
    default: bits_ = 8; break;
  }
  width_ = picture.Width();
  height_ = picture.Height();
  compression_ = canvas_.Box().ImageCompressMode();
  if (bits_ < 8 && compression_ != cpNone) compression_ = cpZlib;
  data_.clear();
  switch (compression_) {
    case cpNone: CompressNone(picture); break;
    case cpZlib: CompressZlib(picture); break;
    case cpJpeg: CompressJpeg(picture); break;
  }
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
    jpeg = picture.EncodeJpeg(canvas_.Box().JpegQuality());
  } catch (const std::exception&) {
    canvas_.Box().RaiseError("Image too big for Jpeg compression");
  }
  Ascii85EncodeStream(jpeg, data_);
}

void TPdfImage::Write() {
  objectNumber_ = canvas_.BeginDic();
  canvas_.WriteFile("/Type/XObject");
  canvas_.WriteFile("/Subtype/Image");
  canvas_.WriteFile("/Width " + std::to_string(width_));
  canvas_.WriteFile("/Height " + std::to_string(height_));
  canvas_.WriteFile(MonoChrome() ? "/ColorSpace/DeviceGray" : "/ColorSpace/DeviceRGB");
  canvas_.WriteFile("/BitsPerComponent " + std::to_string(bits_));
  canvas_.WriteFile("/Length " + std::to_string(data_.size()));
  canvas_.WriteFile(std::string("/Filter[/ASCII85Decode") +
                    (compression_ == cpZlib ? "/FlateDecode" : compression_ == cpJpeg ? "/DCTDecode" : "") +
                    "]");
  canvas_.WriteFile(">>");
  canvas_.WriteFile("stream");
  canvas_.WriteStreamBody(data_, objectNumber_);
  data_.clear();
  data_.shrink_to_fit();
}

}  // namespace qy
