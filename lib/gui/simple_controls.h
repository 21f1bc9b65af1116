// Small controls of the suite: a push button with a multi-line caption, a
// list box that reports vertical scrolling, and a rich edit that replaces
// "{name}" placeholders and measures its text.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <string>
#include <vector>

#include "lib/gui/controls.h"

namespace qy {

// Line breaks in the caption start new lines.
class TMultilineButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};

class TQyListBox : public QListWidget {
 public:
  explicit TQyListBox(QWidget* parent = nullptr);
  // Runs after every vertical scroll.
  TNotifyEvent OnScroll;
};

class TQyRichEdit : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;

  // "name=value" lines.
  std::vector<std::string> Params;
  // ReplaceParam for every line of Params holding "=", first to last.
  void ReplaceParams();
  // Replaces every "{name}", ignoring case, by `value`, which takes the
  // placeholder's formatting; the search goes on after the inserted text.
  void ReplaceParam(const std::string& name, const std::string& value);
  // The height in pixels the text from `firstChar` on needs at `width`
  // pixels (at ppiY dots per inch down); -1 when more than `height`, 0 for
  // an empty text.
  int TextHeight(int ppiY, int width, int height, int firstChar);
};

}  // namespace qy
