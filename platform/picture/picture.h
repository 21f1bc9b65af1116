// A picture held as pixels in memory: loaded from and saved to PNG and JPEG.
// Pixels are kept as 8-bit red, green, blue; the pixel format records how
// few colours the picture was made with, which writers use to choose a
// compact encoding.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qy {

class Picture {
 public:
  enum class PixelFormat { pf1bit, pf4bit, pf8bit, pf24bit };

  Picture() = default;
  // A picture of the given size filled with `fill` (0xRRGGBB).
  Picture(int width, int height, PixelFormat format = PixelFormat::pf24bit,
          std::uint32_t fill = 0xFFFFFF);
  Picture(const Picture& other);
  Picture& operator=(const Picture& other);
  Picture(Picture&&) = default;
  Picture& operator=(Picture&&) = default;

  // Reads a PNG or JPEG file (told apart by their signatures). Transparent
  // pixels are laid on white. Throws std::runtime_error, also for a picture
  // of more than 2^28 pixels.
  static Picture LoadFromFile(const std::string& path);
  // The same from a file's bytes held in memory; `name` goes into the errors.
  static Picture FromFileData(const std::string& data, const std::string& name);

  void SaveToPng(const std::string& path) const;
  void SaveToJpeg(const std::string& path, int quality) const;
  // The picture as a baseline JPEG file in memory. Throws std::runtime_error.
  std::string EncodeJpeg(int quality) const;
  // The picture as a PNG file in memory. Throws std::runtime_error.
  std::string EncodePng() const;

  bool Empty() const { return width_ == 0 || height_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  void SetFormat(PixelFormat f) { format_ = f; }

  // Identifies this picture object: drawing the same picture twice can share
  // one encoded copy. A copy gets a handle of its own.
  std::uint64_t Handle() const { return handle_; }

  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t rgb);
  void FillRect(int x1, int y1, int x2, int y2, std::uint32_t rgb);  // x2, y2 excluded
  // Three bytes (red, green, blue) per pixel. Writable rows, like SetPixel
  // and FillRect, let go of the CMYK file: the pixels may then differ from it.
  const std::uint8_t* Row(int y) const { return pixels_.data() + std::size_t(y) * width_ * 3; }
  std::uint8_t* Row(int y) {
    cmykJpeg_.reset();
    return pixels_.data() + std::size_t(y) * width_ * 3;
  }

  // A CMYK JPEG keeps its file beside the screen colours made from it, so that
  // a writer that holds CMYK (PDF) embeds the inks as they are. Empty for any
  // other picture. Inverted: the file stores its inks as Adobe's programs do,
  // 255 for no ink.
  const std::string& CmykJpeg() const;
  bool CmykInverted() const { return cmykInverted_; }
  void SetCmykJpeg(const std::string& file, bool inverted);

 private:
  static std::uint64_t NewHandle();

  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::pf24bit;
  std::vector<std::uint8_t> pixels_;
  std::shared_ptr<const std::string> cmykJpeg_;  // shared by copies: never changed
  bool cmykInverted_ = false;
  std::uint64_t handle_ = NewHandle();
};

}  // namespace qy
