// Animated pictures in the GIF format (87a and 89a), decoded once into
// frames of the whole logical screen that a control then plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qy {

// One frame as it is shown: the logical screen after this image, in
// 0xAARRGGBB pixels (alpha 0 or 255), rows from the top.
struct TPictFrame {
  std::uint16_t Delay = 0;   // hundredths of a second
  bool Transparent = false;  // some pixels may be see-through
  std::vector<std::uint32_t> Pixels;
};

// Decodes one GIF held in memory, frame by frame. Damaged data raises
// message 3 (FileCorrupted) with what is wrong; the decoder reads nothing
// outside the data or its tables.
class TPictReader {
 public:
  // Largest logical screen, and most pixels of all frames together, that a
  // picture may decode to.
  static constexpr std::size_t kMaxScreenPixels = std::size_t{1} << 24;
  static constexpr std::size_t kMaxTotalPixels = std::size_t{1} << 26;

  // Reads the header and the global colour table. With `transparencyRequested`,
  // a picture that declares no transparent colour takes the colour of the
  // bottom-left pixel after its first image as one.
  explicit TPictReader(std::span<const std::uint8_t> data, bool transparencyRequested = false);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Some image asked to restore the background or the previous picture:
  // the control must erase its background when it steps.
  bool RestoreSeen() const { return restoreSeen_; }

  // The next frame; false at the end of the picture (end of the data, its
  // trailer, or a block it does not know).
  bool NextFrame(TPictFrame& frame);

 private:
  struct ImageBox {
    int left = 0, top = 0, width = 0, height = 0;
  };
  struct Palette {
    std::uint32_t colours[256] = {};
  };

  std::uint8_t ReadByte();
  std::uint16_t ReadWord();
  bool AtEnd() const { return pos_ >= data_.size(); }
  void ReadColourTable(Palette& palette, int count);
  void ReadExtension();
  void SkipSubBlocks();
  void DecodeImage();
  void Dispose();
  void FillBox(const ImageBox& box, std::uint32_t colour);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  int width_ = 0, height_ = 0;
  Palette global_;
  std::uint8_t backgroundIndex_ = 0;
  bool transparencyRequested_ = false;
  bool hasTransparency_ = false;
  std::uint8_t transparentIndex_ = 0;
  std::uint16_t delay_ = 0;
  int pendingDisposal_ = 0;  // of the next image
  bool restoreSeen_ = false;
  bool firstImageDone_ = false;
  std::size_t pixelsDecoded_ = 0;

  std::vector<std::uint32_t> canvas_;
  // After the image just decoded: what to do with its box before the next.
  int disposal_ = 0;
  ImageBox lastBox_;
  std::vector<std::uint32_t> saved_;  // the box's pixels before it, for disposal 3
};

// Every frame of the picture into `frames` (emptied first). When the data
// is damaged, the frames decoded before the damage stay in `frames` and the
// error is raised.
void ReadPictFrames(std::span<const std::uint8_t> data, bool transparencyRequested,
                    std::vector<TPictFrame>& frames, int* width = nullptr, int* height = nullptr,
                    bool* restoreSeen = nullptr);

}  // namespace qy
