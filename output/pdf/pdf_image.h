// TPdfImage: a picture as an image object of the PDF file, encoded once when
// first drawn and written at the end of that page.
#pragma once

#include <cstdint>
#include <string>

#include "output/pdf/pdf_types.h"

namespace qy {

class Picture;
class TPdfCanvas;

class TPdfImage {
 public:
  // Named "Im" + the number of pictures the canvas held before it.
  TPdfImage(TPdfCanvas& canvas, int position);

  void Encode(const Picture& picture);
  // The samples of `picture`, row by row from the top, at `bits` per component.
  static std::string EncodeStream(const Picture& picture, int bits);
  // The colours of a picture made with few colours (red, green, blue bytes, in
  // order of first use); empty when it has more than `maximum`.
  static std::string Palette(const Picture& picture, int maximum);
  // The picture's pixels as indexes into `palette`, `bits` each, row by row
  // from the top, each row padded to a whole byte.
  static std::string EncodeIndexes(const Picture& picture, const std::string& palette, int bits);
  bool MonoChrome() const { return bits_ == 1 && palette_.empty() && !cmyk_; }
  bool Waiting() const { return !data_.empty(); }
  void Write();

  const std::string& Name() const { return name_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerComponent() const { return bits_; }
  TPdfCompressMode Compression() const { return compression_; }
  int ObjectNumber() const { return objectNumber_; }
  std::uint64_t SourceHandle() const { return sourceHandle_; }

 private:
  void CompressNone(const Picture& picture);
  void CompressZlib(const Picture& picture);
  void CompressJpeg(const Picture& picture);
  // A palette picture keeps its colours as indexes; false when it has too
  // many colours for its format.
  bool EncodeIndexed(const Picture& picture);
  // The colour space entries; `lookup` is the object of an indexed picture's colours.
  void WriteColorSpace(int lookup);

  TPdfCanvas& canvas_;
  std::string name_;
  int width_ = 0, height_ = 0, bits_ = 8;
  TPdfCompressMode compression_ = cpNone;
  std::string data_;                          // ASCII85 text waiting to be written
  std::string palette_;                       // the colours of an indexed picture
  bool cmyk_ = false, cmykInverted_ = false;  // a CMYK JPEG embedded as it is
  int objectNumber_ = 0;
  std::uint64_t sourceHandle_ = 0;
};

}  // namespace qy
