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
  bool MonoChrome() const { return bits_ == 1; }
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

  TPdfCanvas& canvas_;
  std::string name_;
  int width_ = 0, height_ = 0, bits_ = 8;
  TPdfCompressMode compression_ = cpNone;
  std::string data_;  // ASCII85 text waiting to be written
  int objectNumber_ = 0;
  std::uint64_t sourceHandle_ = 0;
};

}  // namespace qy
