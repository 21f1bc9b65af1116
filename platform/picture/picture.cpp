#include "platform/picture/picture.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "platform/fd.h"

namespace qy {

namespace {

// Pictures of more pixels than this (768 MB in memory) are refused: no page
// or photograph comes near it, and a damaged header must not ask for
// terabytes.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

// The memory a JPEG decoder may take besides the picture (a progressive
// picture's coefficients: about 150 million pixels in colour).
constexpr long kMaxJpegDecoderMemory = 512L << 20;

bool SaneSize(std::uint64_t width, std::uint64_t height) { return width * height <= kMaxPixels; }

std::string ReadPictureFile(const std::string& path) {
  auto data = ReadWholeFile(path);
  if (!data) throw std::runtime_error("cannot open picture " + path);
  return std::move(*data);
}

// libjpeg reports errors by calling error_exit, which must not return: jump
// back to the caller, which turns it into an exception.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegSilent(j_common_ptr, int) {}

// The screen colour of CMYK inks (0 none, 255 full), each ink taking its share
// of the light the black ink leaves.
std::uint8_t InkToLight(unsigned ink, unsigned black) {
  return std::uint8_t((255 - ink) * (255 - black) / 255);
}

Picture LoadJpeg(const std::string& data, const std::string& path) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  Picture pic;
  std::vector<JSAMPLE> inks;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw std::runtime_error("bad JPEG picture " + path + ": " + err.message);
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Checked before decompressing: a progressive picture is decoded whole
  // into memory at the start, so a few hundred bytes declaring a huge size
  // would take gigabytes and seconds before any later check.
  if (!SaneSize(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    throw std::runtime_error("bad JPEG picture " + path + ": too large");
  }
  // The decoder's own buffers are capped too: past it, the picture is refused.
  cinfo.mem->max_memory_to_use = kMaxJpegDecoderMemory;
  // The decoder converts CMYK to no other space: its inks are read as they
  // are and turned into screen colours here.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (!SaneSize(cinfo.output_width, cinfo.output_height)) {
    jpeg_destroy_decompress(&cinfo);
    throw std::runtime_error("bad JPEG picture " + path + ": too large");
  }
  try {
    pic = Picture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    if (cmyk) inks.resize(std::size_t(cinfo.output_width) * 4);
  } catch (...) {
    jpeg_destroy_decompress(&cinfo);
    throw;
  }
  // Adobe's CMYK files store their inks inverted (255 no ink).
  const bool inverted = cinfo.saw_Adobe_marker;
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* out = pic.Row(static_cast<int>(cinfo.output_scanline));
    JSAMPROW row = cmyk ? inks.data() : out;
    jpeg_read_scanlines(&cinfo, &row, 1);
    if (!cmyk) continue;
    for (std::size_t x = 0; x < cinfo.output_width; ++x) {
      unsigned ink[4];
      for (int k = 0; k < 4; ++k) ink[k] = inverted ? 255u - inks[x * 4 + k] : inks[x * 4 + k];
      for (int k = 0; k < 3; ++k) out[x * 3 + k] = InkToLight(ink[k], ink[3]);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (cmyk) pic.SetCmykJpeg(data, inverted);
  return pic;
}

Picture LoadPng(const std::string& data, const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    throw std::runtime_error("bad PNG picture " + path + ": " + image.message);
  image.format = PNG_FORMAT_RGB;
  // 16-bit samples without a colour-space chunk are sRGB like 8-bit ones;
  // libpng would otherwise take them as linear light and brighten them.
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  if (!SaneSize(image.width, image.height)) {
    png_image_free(&image);
    throw std::runtime_error("bad PNG picture " + path + ": too large");
  }
  Picture pic;
  try {
    pic = Picture(static_cast<int>(image.width), static_cast<int>(image.height));
  } catch (...) {
    png_image_free(&image);
    throw;
  }
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, pic.Row(0), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("bad PNG picture " + path + ": " + image.message);
  }
  // The header's bit depth and colour type (IHDR always comes first) tell how
  // many colours the picture was made with.
  const int depth = static_cast<unsigned char>(data[24]);
  const int colorType = static_cast<unsigned char>(data[25]);
  if (colorType == 3 || colorType == 0) {
    if (depth == 1) {
      bool blackAndWhite = true;
      for (int y = 0; y < pic.Height() && blackAndWhite; ++y)
        for (int x = 0; x < pic.Width() && blackAndWhite; ++x) {
          const std::uint32_t p = pic.Pixel(x, y);
          blackAndWhite = p == 0 || p == 0xFFFFFF;
        }
      pic.SetFormat(blackAndWhite ? Picture::PixelFormat::pf1bit : Picture::PixelFormat::pf4bit);
    } else if (colorType == 3 && depth <= 4) {
      pic.SetFormat(Picture::PixelFormat::pf4bit);
    } else if (colorType == 3) {
      pic.SetFormat(Picture::PixelFormat::pf8bit);
    }
  }
  return pic;
}

}  // namespace

std::uint64_t Picture::NewHandle() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

Picture::Picture(int width, int height, PixelFormat format, std::uint32_t fill)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      format_(format),
      pixels_(std::size_t(width_) * height_ * 3) {
  FillRect(0, 0, width_, height_, fill);
}

Picture::Picture(const Picture& other)
    : width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      pixels_(other.pixels_),
      cmykJpeg_(other.cmykJpeg_),
      cmykInverted_(other.cmykInverted_) {}

Picture& Picture::operator=(const Picture& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    format_ = other.format_;
    pixels_ = other.pixels_;
    cmykJpeg_ = other.cmykJpeg_;
    cmykInverted_ = other.cmykInverted_;
    handle_ = NewHandle();
  }
  return *this;
}

Picture Picture::LoadFromFile(const std::string& path) {
  return FromFileData(ReadPictureFile(path), path);
}

Picture Picture::FromFileData(const std::string& data, const std::string& name) {
  if (data.size() > 26 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return LoadPng(data, name);
  if (data.size() > 3 && data.compare(0, 3, "\xFF\xD8\xFF") == 0) return LoadJpeg(data, name);
  throw std::runtime_error("unknown picture format " + name);
}

std::uint32_t Picture::Pixel(int x, int y) const {
  const std::uint8_t* p = Row(y) + x * 3;
  return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

const std::string& Picture::CmykJpeg() const {
  static const std::string none;
  return cmykJpeg_ ? *cmykJpeg_ : none;
}

void Picture::SetCmykJpeg(const std::string& file, bool inverted) {
  cmykJpeg_ = std::make_shared<const std::string>(file);
  cmykInverted_ = inverted;
}

void Picture::SetPixel(int x, int y, std::uint32_t rgb) {
  std::uint8_t* p = Row(y) + x * 3;
  p[0] = static_cast<std::uint8_t>(rgb >> 16);
  p[1] = static_cast<std::uint8_t>(rgb >> 8);
  p[2] = static_cast<std::uint8_t>(rgb);
}

void Picture::FillRect(int x1, int y1, int x2, int y2, std::uint32_t rgb) {
  x1 = std::clamp(x1, 0, width_);
  x2 = std::clamp(x2, 0, width_);
  y1 = std::clamp(y1, 0, height_);
  y2 = std::clamp(y2, 0, height_);
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) SetPixel(x, y, rgb);
}

namespace {

// The libpng description of a picture's RGB pixels.
png_image RgbImage(int width, int height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

void Picture::SaveToPng(const std::string& path) const {
  if (Empty()) throw std::runtime_error("cannot save an empty picture");
  png_image image = RgbImage(width_, height_);
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels_.data(), 0, nullptr))
    throw std::runtime_error("cannot write PNG picture " + path + ": " + image.message);
}

std::string Picture::EncodePng() const {
  if (Empty()) throw std::runtime_error("cannot encode an empty picture");
  png_image image = RgbImage(width_, height_);
  // Asked for its size first, then written into a buffer of that size.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels_.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  std::string data(size, '\0');
  if (!png_image_write_to_memory(&image, data.data(), &size, 0, pixels_.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG encoding failed: ") + image.message);
  data.resize(size);
  return data;
}

std::string Picture::EncodeJpeg(int quality) const {
  if (Empty()) throw std::runtime_error("cannot encode an empty picture");
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegErrorExit;
  err.mgr.emit_message = JpegSilent;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw std::runtime_error(std::string("JPEG encoding failed: ") + err.message);
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width_);
  cinfo.image_height = static_cast<JDIMENSION>(height_);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

void Picture::SaveToJpeg(const std::string& path, int quality) const {
  const std::string data = EncodeJpeg(quality);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out.flush()) throw std::runtime_error("cannot write JPEG picture " + path);
}

}  // namespace qy
