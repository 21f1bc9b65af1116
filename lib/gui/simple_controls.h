// Small controls of the suite: a push button with a multi-line caption, a
// list box that reports vertical scrolling, and a rich edit that replaces
// "{name}" placeholders and measures its text.
#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <string>
#include <vector>

#include "lib/gui/controls.h"
#include "lib/gui/edit_mask.h"
#include "lib/rich_edit.h"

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

// A decimal number box (lengths, margins) that reads a comma or a dot as
// the decimal separator, whichever its locale uses: "4,0" and "4.0" are
// both 4, never 40 through a thousands separator. It shows its value in
// its locale.
class TDecimalSpinBox : public QDoubleSpinBox {
 public:
  using QDoubleSpinBox::QDoubleSpinBox;
  QValidator::State validate(QString& text, int& pos) const override;
  double valueFromText(const QString& text) const override;

 private:
  // The text with each comma or dot made the locale's decimal separator.
  QString WithLocalePoint(const QString& text) const;
};

// An edit box with a Windows edit mask (edit_mask.h).
class TQyMaskEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  void SetEditMask(const std::string& mask);
  const std::string& EditMask() const { return editMask_; }
  // The value: literals dropped when the mask does not save them.
  std::string Text() const;
  // Fills the mask's positions from `text` (with or without its literals).
  void SetText(const std::string& text);

 private:
  std::string editMask_;
  TEditMask mask_;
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
  // pixels (fonts at ppiY dots per inch, indents at ppiX); -1 when more than
  // `height`, 0 for an empty text. Measured as Print lays it out.
  int TextHeight(int ppiX, int ppiY, int width, int height, int firstChar);
  int TextHeight(int ppiY, int width, int height, int firstChar) {
    return TextHeight(ppiY, ppiY, width, height, firstChar);
  }
  // Prints the text from `firstChar` into `rect` on `canvas` (drawing only
  // when `render`), through the memo service the reports print with, so the
  // control prints as a report memo does: the bottom of what was laid out;
  // firstChar becomes the first character not laid out, or 0 when all was.
  int Print(rich::TRichTextSurface* canvas, int ppiX, int ppiY, const rich::TRichBox& rect,
            int& firstChar, bool render = true);
  // The text as styled runs: fonts at whole points, colours, paragraph
  // alignment, indents and spacing (twips).
  rich::TRichDocument ToRichDocument() const;

 private:
  // Placeholders replaced, the text handed to the memo service.
  rich::TQyRichEdit& Memo();
  rich::TQyRichEdit memo_;
};

}  // namespace qy
