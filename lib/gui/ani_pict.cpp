#include "lib/gui/ani_pict.h"

#include <QImage>
#include <QPainter>

#include "lib/messages.h"
#include "lib/pict_stream.h"
#include "platform/fd.h"

namespace qy {

TQyAniPict::TQyAniPict(QWidget* parent) : QWidget(parent) {
  connect(&timer_, &QTimer::timeout, this, [this] { DoOnTimer(); });
}

void TQyAniPict::LoadFromFile(const std::string& name) {
  fileName_ = name;
  if (name.empty()) return;
  const std::optional<std::string> bytes = ReadWholeFile(name);
  if (!bytes) RaiseError(Msg::FileNotFound, name);
  stream_.assign(bytes->begin(), bytes->end());
  LoadStream();
}

void TQyAniPict::ReadPictStream(std::span<const std::uint8_t> block) {
  qy::ReadPictStream(block, stream_);
}

std::vector<std::uint8_t> TQyAniPict::WritePictStream() const {
  return qy::WritePictStream(stream_);
}

void TQyAniPict::Loaded() {
  if (!stream_.empty()) LoadStream();
  else if (!fileName_.empty()) LoadFromFile(fileName_);
}

void TQyAniPict::LoadStream() {
  FreeBitmaps();
  ReadPictFrames(stream_, transparent_, frames_, &screenWidth_, &screenHeight_, &needsRepaint_);
  if (AutoSize) resize(screenWidth_, screenHeight_);
  SetStep(0);
}

void TQyAniPict::FreeBitmaps() {
  SetInterval(0);
  frames_.clear();
  step_ = 0;
}

void TQyAniPict::SetTransparent(bool transparent) {
  if (transparent == transparent_) return;
  transparent_ = transparent;
  if (!stream_.empty()) LoadStream();
}

void TQyAniPict::SetStep(int step) {
  if (step < 0 || step >= FrameCount()) return;
  step_ = step;
  // A picture that restores parts of itself repaints from an erased
  // background; Qt paints this widget over its parent's background anyway.
  if (needsRepaint_) repaint();
  else update();
  UpdateInterval();
}

void TQyAniPict::SetPlay(bool play) {
  if (play == play_) return;
  play_ = play;
  if (play) SetStep(0);
  else SetInterval(0);
}

void TQyAniPict::SetInterval(int milliseconds) {
  if (milliseconds == 0) {
    timer_.stop();
    return;
  }
  timer_.start(milliseconds);
}

// A single frame never animates. Otherwise, while playing, a frame waits its
// own delay; a frame without one waits DefaultDelay, except the last frame
// of a picture that does not loop, where the animation stops.
void TQyAniPict::UpdateInterval() {
  if (FrameCount() <= 1) {
    SetInterval(0);
    return;
  }
  if (!play_) return;
  const int delay = frames_[static_cast<std::size_t>(step_)].Delay;
  const bool last = step_ == FrameCount() - 1;
  if (delay == 0 && (!last || Loop)) SetInterval(DefaultDelay * 10);
  else SetInterval(delay * 10);
}

// At the end of a round OnLoop fires; a last frame with a delay of its own
// starts the next round whatever Loop says.
void TQyAniPict::DoOnTimer() {
  if (step_ < FrameCount() - 1) {
    SetStep(step_ + 1);
    return;
  }
  const int interval = Interval();
  timer_.stop();
  if (OnLoop) OnLoop(this);
  if (interval != 0) SetStep(0);
}

QImage TQyAniPict::FrameImage(int step) const {
  if (step < 0 || step >= FrameCount()) return {};
  const TPictFrame& frame = frames_[static_cast<std::size_t>(step)];
  QImage image(screenWidth_, screenHeight_, QImage::Format_ARGB32);
  for (int y = 0; y < screenHeight_; ++y)
    std::copy_n(frame.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * screenWidth_, screenWidth_,
                reinterpret_cast<QRgb*>(image.scanLine(y)));
  return image;
}

void TQyAniPict::paintEvent(QPaintEvent*) {
  if (frames_.empty()) return;
  QPainter painter(this);
  painter.drawImage(rect(), FrameImage(step_));
}

}  // namespace qy
