#include "lib/pict_reader.h"

#include <algorithm>
#include <string>

#include "lib/messages.h"

namespace qy {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr int kLzwTableSize = 4096;

[[noreturn]] void RaiseDamagedPict(const std::string& what) {
  RaiseError(Msg::FileCorrupted, "GIF: " + what);
}

// The variable-width codes of one image, least significant bit first across
// its data sub-blocks. An empty sub-block or the end of the data ends them.
class GifCodeReader {
 public:
  GifCodeReader(std::span<const std::uint8_t> data, std::size_t& pos) : data_(data), pos_(pos) {}

  // The next code of `size` bits, or -1 once the data has ended.
  int Next(int size) {
    while (bitCount_ < size) {
      if (ended_ || !LoadByte()) return -1;
    }
    const int code = static_cast<int>(bits_ & ((1u << size) - 1));
    bits_ >>= size;
    bitCount_ -= size;
    return code;
  }

  // Skips what is left of the image's data, up to its terminator.
  void SkipRest() {
    if (ended_) return;
    pos_ = std::min(data_.size(), pos_ + blockLeft_);
    blockLeft_ = 0;
    while (pos_ < data_.size()) {
      const std::size_t length = data_[pos_++];
      if (length == 0) break;
      pos_ = std::min(data_.size(), pos_ + length);
    }
    ended_ = true;
  }

 private:
  bool LoadByte() {
    if (blockLeft_ == 0) {
      if (pos_ >= data_.size() || data_[pos_] == 0) {
        if (pos_ < data_.size()) ++pos_;  // the terminator
        ended_ = true;
        return false;
      }
      blockLeft_ = data_[pos_++];
    }
    if (pos_ >= data_.size()) {
      ended_ = true;
      return false;
    }
    bits_ |= static_cast<std::uint32_t>(data_[pos_++]) << bitCount_;
    bitCount_ += 8;
    --blockLeft_;
    return true;
  }

  std::span<const std::uint8_t> data_;
  std::size_t& pos_;
  std::uint32_t bits_ = 0;
  int bitCount_ = 0;
  std::size_t blockLeft_ = 0;
  bool ended_ = false;
};

// Where each decoded pixel of an image goes: rows in file order, or the four
// passes of an interlaced image (every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1).
class GifPixelCursor {
 public:
  GifPixelCursor(int width, int height, bool interlaced)
      : width_(width), height_(height), interlaced_(interlaced), done_(width <= 0 || height <= 0) {}

  bool Done() const { return done_; }
  int X() const { return x_; }
  int Row() const { return row_; }

  void Advance() {
    if (++x_ < width_) return;
    x_ = 0;
    if (!interlaced_) {
      done_ = ++row_ >= height_;
      return;
    }
    static constexpr int kStep[4] = {8, 8, 4, 2};
    static constexpr int kStart[4] = {0, 4, 2, 1};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
    done_ = row_ >= height_;
  }

 private:
  int width_, height_;
  bool interlaced_;
  bool done_;
  int x_ = 0, row_ = 0, pass_ = 0;
};

}  // namespace

TPictReader::TPictReader(std::span<const std::uint8_t> data, bool transparencyRequested)
    : data_(data), transparencyRequested_(transparencyRequested) {
  if (data_.size() < 3 || data_[0] != 'G' || data_[1] != 'I' || data_[2] != 'F')
    RaiseError(Msg::FileCorrupted, "Not a GIF file");
  pos_ = 6;  // the version is not examined
  width_ = ReadWord();
  height_ = ReadWord();
  const std::uint8_t packed = ReadByte();
  backgroundIndex_ = ReadByte();
  ReadByte();  // pixel aspect ratio
  if (static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) > kMaxScreenPixels)
    RaiseDamagedPict("logical screen " + std::to_string(width_) + " x " + std::to_string(height_) +
                     " too large");
  if (packed & 0x80) ReadColourTable(global_, 2 << (packed & 7));
  canvas_.assign(static_cast<std::size_t>(width_) * height_, global_.colours[backgroundIndex_]);
}

std::uint8_t TPictReader::ReadByte() {
  if (AtEnd()) RaiseDamagedPict("data ends too early");
  return data_[pos_++];
}

std::uint16_t TPictReader::ReadWord() {
  const std::uint8_t low = ReadByte();
  return static_cast<std::uint16_t>(low | (ReadByte() << 8));
}

void TPictReader::ReadColourTable(Palette& palette, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t red = ReadByte(), green = ReadByte(), blue = ReadByte();
    palette.colours[i] = kOpaque | red << 16 | green << 8 | blue;
  }
  for (int i = count; i < 256; ++i) palette.colours[i] = kOpaque;  // black
}

void TPictReader::SkipSubBlocks() {
  while (!AtEnd()) {
    const std::size_t length = data_[pos_++];
    if (length == 0) return;
    pos_ = std::min(data_.size(), pos_ + length);
  }
}

// A graphic control extension sets the delay, the transparent colour and what
// becomes of the next image once shown; the delay and the transparency stay
// in force for later images until another one changes them.
void TPictReader::ReadExtension() {
  const std::uint8_t label = ReadByte();
  if (label != 0xF9) {
    SkipSubBlocks();
    return;
  }
  const std::uint8_t size = ReadByte();
  if (size < 4) {
    pos_ = std::min(data_.size(), pos_ + size);
    SkipSubBlocks();
    return;
  }
  const std::uint8_t packed = ReadByte();
  delay_ = ReadWord();
  const std::uint8_t transparentIndex = ReadByte();
  pos_ = std::min(data_.size(), pos_ + (size - 4));
  SkipSubBlocks();
  if (packed & 1) {
    hasTransparency_ = true;
    transparentIndex_ = transparentIndex;
  }
  pendingDisposal_ = (packed >> 2) & 7;
  if (pendingDisposal_ == 2 || pendingDisposal_ == 3) restoreSeen_ = true;
}

void TPictReader::FillBox(const ImageBox& box, std::uint32_t colour) {
  const int right = std::min(width_, box.left + box.width);
  const int bottom = std::min(height_, box.top + box.height);
  for (int y = box.top; y < bottom; ++y)
    for (int x = box.left; x < right; ++x)
      canvas_[static_cast<std::size_t>(y) * width_ + x] = colour;
}

// What the image just shown leaves for the next one: its box restored to
// the background (see-through in a transparent picture) or to the picture
// before it.
void TPictReader::Dispose() {
  if (disposal_ == 2) {
    FillBox(lastBox_, hasTransparency_ ? 0u : global_.colours[backgroundIndex_]);
  } else if (disposal_ == 3) {
    const int right = std::min(width_, lastBox_.left + lastBox_.width);
    const int bottom = std::min(height_, lastBox_.top + lastBox_.height);
    std::size_t i = 0;
    for (int y = lastBox_.top; y < bottom; ++y)
      for (int x = lastBox_.left; x < right; ++x)
        canvas_[static_cast<std::size_t>(y) * width_ + x] = saved_[i++];
  }
  disposal_ = 0;
  saved_.clear();
}

void TPictReader::DecodeImage() {
  ImageBox box;
  box.left = ReadWord();
  box.top = ReadWord();
  box.width = ReadWord();
  box.height = ReadWord();
  const std::uint8_t packed = ReadByte();
  Palette local;
  const Palette* palette = &global_;
  if (packed & 0x80) {
    ReadColourTable(local, 2 << (packed & 7));
    palette = &local;
  }
  const bool interlaced = packed & 0x40;
  const int minCodeSize = ReadByte();
  if (minCodeSize < 1 || minCodeSize > 8)
    RaiseDamagedPict("bad LZW code size " + std::to_string(minCodeSize));

  // A transparent picture starts see-through rather than in the background.
  if (!firstImageDone_ && hasTransparency_) std::fill(canvas_.begin(), canvas_.end(), 0u);
  disposal_ = pendingDisposal_;
  pendingDisposal_ = 0;
  lastBox_ = box;
  if (disposal_ == 3) {
    const int right = std::min(width_, box.left + box.width);
    const int bottom = std::min(height_, box.top + box.height);
    for (int y = box.top; y < bottom; ++y)
      for (int x = box.left; x < right; ++x)
        saved_.push_back(canvas_[static_cast<std::size_t>(y) * width_ + x]);
  }

  GifPixelCursor cursor(box.width, box.height, interlaced);
  const bool transparent = hasTransparency_;
  const std::uint8_t transparentIndex = transparentIndex_;
  auto put = [&](std::uint8_t index) {
    const int x = box.left + cursor.X();
    const int y = box.top + cursor.Row();
    if (x < width_ && y < height_ && !(transparent && index == transparentIndex))
      canvas_[static_cast<std::size_t>(y) * width_ + x] = palette->colours[index];
    cursor.Advance();
  };

  // LZW, without recursion: each table entry knows its prefix, its last
  // pixel, its first pixel and its length, so a string is written back to
  // front into a buffer of the table's size.
  std::uint16_t prefix[kLzwTableSize];
  std::uint8_t suffix[kLzwTableSize];
  std::uint8_t first[kLzwTableSize];
  std::uint16_t length[kLzwTableSize];
  std::uint8_t string[kLzwTableSize];
  const int clearCode = 1 << minCodeSize;
  const int endCode = clearCode + 1;
  for (int code = 0; code < clearCode; ++code) {
    suffix[code] = first[code] = static_cast<std::uint8_t>(code);
    length[code] = 1;
  }
  int codeSize = minCodeSize + 1;
  int nextCode = endCode + 1;
  int previous = -1;
  GifCodeReader codes(data_, pos_);
  // Rows below the screen are not decoded further when no later pass comes
  // back up (a clipped image can be far larger than its data is worth).
  auto offScreen = [&] { return !interlaced && box.top + cursor.Row() >= height_; };
  while (!cursor.Done() && !offScreen()) {
    const int code = codes.Next(codeSize);
    if (code < 0 || code == endCode) break;
    if (code == clearCode) {
      codeSize = minCodeSize + 1;
      nextCode = endCode + 1;
      previous = -1;
      continue;
    }
    int stringCode = code;
    if (previous < 0) {
      if (code > clearCode)
        RaiseDamagedPict("LZW code " + std::to_string(code) + " before any string");
    } else if (code > nextCode || (code == nextCode && nextCode >= kLzwTableSize)) {
      RaiseDamagedPict("LZW code " + std::to_string(code) + " not in the table");
    } else if (nextCode < kLzwTableSize) {
      // The new entry: the previous string and the first pixel of this one
      // (of the previous one, when the code is the entry being made).
      prefix[nextCode] = static_cast<std::uint16_t>(previous);
      first[nextCode] = first[previous];
      suffix[nextCode] = code == nextCode ? first[previous] : first[code];
      length[nextCode] = static_cast<std::uint16_t>(length[previous] + 1);
      if (++nextCode == (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    int n = length[stringCode];
    for (int c = stringCode, i = n - 1; i >= 0; --i, c = prefix[c]) string[i] = suffix[c];
    for (int i = 0; i < n && !cursor.Done(); ++i) put(string[i]);
    previous = code;
  }
  codes.SkipRest();

  if (!firstImageDone_) {
    firstImageDone_ = true;
    if (transparencyRequested_ && !hasTransparency_ && width_ > 0 && height_ > 0) {
      // The colour of the bottom-left pixel becomes see-through.
      hasTransparency_ = true;
      const std::uint32_t key = canvas_[static_cast<std::size_t>(height_ - 1) * width_];
      transparentIndex_ = backgroundIndex_;
      for (int i = 0; i < 256; ++i)
        if (palette->colours[i] == key) {
          transparentIndex_ = static_cast<std::uint8_t>(i);
          break;
        }
      for (std::uint32_t& pixel : canvas_)
        if (pixel == key) pixel = 0;
    }
  }
}

bool TPictReader::NextFrame(TPictFrame& frame) {
  Dispose();
  for (;;) {
    if (AtEnd()) return false;
    const std::uint8_t introducer = data_[pos_++];
    if (introducer == 0x21) {
      ReadExtension();
      continue;
    }
    if (introducer != 0x2C) return false;  // the trailer, or a block this reader does not know
    DecodeImage();
    pixelsDecoded_ += canvas_.size();
    if (pixelsDecoded_ > kMaxTotalPixels)
      RaiseDamagedPict("too many frames for the picture's size");
    frame.Delay = delay_;
    frame.Transparent = hasTransparency_;
    frame.Pixels = canvas_;
    return true;
  }
}

void ReadPictFrames(std::span<const std::uint8_t> data, bool transparencyRequested,
                    std::vector<TPictFrame>& frames, int* width, int* height, bool* restoreSeen) {
  frames.clear();
  TPictReader reader(data, transparencyRequested);
  if (width) *width = reader.Width();
  if (height) *height = reader.Height();
  TPictFrame frame;
  while (reader.NextFrame(frame)) frames.push_back(std::move(frame));
  if (restoreSeen) *restoreSeen = reader.RestoreSeen();
}

}  // namespace qy
