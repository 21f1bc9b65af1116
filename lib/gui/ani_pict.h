// A control that plays an animated GIF picture, stored with its form or
// loaded from a file. The picture is decoded once into frames (TPictReader);
// a timer steps through them with their delays. Interface thread only.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/gui/controls.h"
#include "lib/pict_reader.h"

namespace qy {

class TQyAniPict : public QWidget {
 public:
  explicit TQyAniPict(QWidget* parent = nullptr);

  // Loads the file's picture and decodes it; an empty name only clears the
  // name. Errors of the file or the picture are raised.
  void LoadFromFile(const std::string& name);
  const std::string& FileName() const { return fileName_; }
  // The picture stored with the form (its stored form, see pict_stream.h).
  void ReadPictStream(std::span<const std::uint8_t> block);
  std::vector<std::uint8_t> WritePictStream() const;
  // The form has been read: the stored picture is decoded, else FileName's.
  void Loaded();

  // Decodes the picture stream again. A damaged picture keeps the frames
  // decoded before the damage and raises its error.
  void LoadStream();

  int FrameCount() const { return static_cast<int>(frames_.size()); }
  int Step() const { return step_; }
  // Shows frame `step`; out-of-range steps change nothing.
  void SetStep(int step);

  bool AutoSize = false;
  bool Loop = false;
  int DefaultDelay = 10;  // hundredths of a second, for frames with no delay of their own
  TNotifyEvent OnLoop;

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool transparent);
  bool Play() const { return play_; }
  void SetPlay(bool play);

  // Milliseconds until the next step; 0 while the animation stands still.
  int Interval() const { return timer_.isActive() ? timer_.interval() : 0; }
  // The timer's tick: the next frame, or the end of a round.
  void DoOnTimer();

  // The frame shown, as an image of the logical screen.
  QImage FrameImage(int step) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void FreeBitmaps();
  void SetInterval(int milliseconds);
  void UpdateInterval();

  std::string fileName_;
  std::vector<std::uint8_t> stream_;
  std::vector<TPictFrame> frames_;
  int screenWidth_ = 0, screenHeight_ = 0;
  bool needsRepaint_ = false;
  bool transparent_ = false;
  bool play_ = false;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace qy
