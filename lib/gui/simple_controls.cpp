/*
 * Adapts Qt widgets to the suite: number text is normalised before Qt parses it, a masked edit
 * turns its display into a value, and a rich edit is converted into a TRichDocument. Measuring and
 * printing both go through Memo, which first replaces the placeholders in the control's own text
 * and then rebuilds the memo's document from it, block by block and fragment by fragment.
 */
#include "lib/gui/simple_controls.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>
#include <memory>

namespace qy {

// In a comma locale "4.0" becomes "4,0". No thousands separator survives either: "1.234,5" turns
// into "1,234,5", with two decimal points.
QString TDecimalSpinBox::WithLocalePoint(const QString& text) const {
  const QString point = locale().decimalPoint();
  QString read = text;
  for (const QChar separator : {QChar(','), QChar('.')})
    if (point != separator) read.replace(separator, point);
  return read;
}

QValidator::State TDecimalSpinBox::validate(QString& text, int& pos) const {
  // The text stays as typed; the number it reads is checked.
  QString read = WithLocalePoint(text);
  return QDoubleSpinBox::validate(read, pos);
}

// Reads through the same substitution as validate, so that text accepted there gives the number
// that was checked.
double TDecimalSpinBox::valueFromText(const QString& text) const {
  return QDoubleSpinBox::valueFromText(WithLocalePoint(text));
}

TQyListBox::TQyListBox(QWidget* parent) : QListWidget(parent) {
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScroll) OnScroll(this);
  });
}

void TQyMaskEdit::SetEditMask(const std::string& mask) {
  editMask_ = mask;
  mask_ = ParseEditMask(mask);
  setInputMask(QString::fromStdString(mask_.QtMask));
}

std::string TQyMaskEdit::Text() const { return MaskedValue(mask_, displayText().toStdString()); }

void TQyMaskEdit::SetText(const std::string& text) { setText(QString::fromStdString(text)); }

void TQyRichEdit::ReplaceParams() {
  for (const std::string& line : Params) {
    // Only the first "=" splits the line, so "a=b=c" gives a the value "b=c".
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) ReplaceParam(line.substr(0, eq), line.substr(eq + 1));
  }
}

void TQyRichEdit::ReplaceParam(const std::string& name, const std::string& value) {
  const QString pattern = "{" + QString::fromStdString(name) + "}";
  const QString replacement = QString::fromStdString(value);
  QTextCursor from(document());
  for (;;) {
    QTextCursor found = document()->find(pattern, from);  // ignores case
    if (found.isNull()) return;
    found.insertText(replacement, found.charFormat());
    from = found;  // after the inserted text, so a value holding its own placeholder ends
  }
}

namespace {

// Qt's lengths are pixels of the 96 dpi screen; RTF's are twips.
std::int32_t RichTwipsOfPixels(double px) {
  // 1440 twips to the inch over 96 pixels make 15 twips a pixel.
  return static_cast<std::int32_t>(std::lround(px * 15));
}

rich::TRichFont RichFontOf(const QTextCharFormat& format, const QFont& documentFont) {
  // Attributes the run does not set itself come from the document's font.
  const QFont font = format.font().resolve(documentFont);
  rich::TRichFont f;
  f.Face = font.family().toStdString();
  // A font sized in pixels has no point size (Qt returns -1), so it is converted: 16 pixels give
  // 12 points.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
  f.Size = std::max(1, static_cast<int>(std::lround(points)));
  f.Bold = font.weight() >= QFont::DemiBold;
  f.Italic = font.italic();
  f.Underline = font.underline();
  f.StrikeOut = font.strikeOut();
  if (format.foreground().style() != Qt::NoBrush) {
    const QColor c = format.foreground().color();
    f.Color = RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()),
                  static_cast<unsigned>(c.blue()));
  }
  return f;
}

rich::TRichParagraphFormat RichFormatOf(const QTextBlockFormat& block) {
  rich::TRichParagraphFormat p;
  const Qt::Alignment a = block.alignment();
  if (a & Qt::AlignHCenter) p.Alignment = rich::TRichAlignment::raCenter;
  else if (a & Qt::AlignRight) p.Alignment = rich::TRichAlignment::raRight;
  else if (a & Qt::AlignJustify) p.Alignment = rich::TRichAlignment::raJustify;
  p.LeftIndent = RichTwipsOfPixels(block.leftMargin());
  p.RightIndent = RichTwipsOfPixels(block.rightMargin());
  p.FirstIndent = RichTwipsOfPixels(block.textIndent());
  p.SpaceBefore = RichTwipsOfPixels(block.topMargin());
  p.SpaceAfter = RichTwipsOfPixels(block.bottomMargin());
  return p;
}

}  // namespace

rich::TRichDocument TQyRichEdit::ToRichDocument() const {
  const QFont documentFont = document()->defaultFont();
  rich::TRichDocument doc(RichFontOf(QTextCharFormat(), documentFont));
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    // The previous paragraph is ended before the new one's format is set, so n blocks make n - 1
    // paragraph ends and the last stays open.
    if (block != document()->begin())
      doc.EndParagraph(RichFontOf(block.previous().charFormat(), documentFont));
    doc.SetParagraphFormat(RichFormatOf(block.blockFormat()));
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const rich::TRichFont font = RichFontOf(fragment.charFormat(), documentFont);
      // Going through UTF-32 hands over a character outside the basic plane as one code point, not
      // two surrogates. Qt's line separator, a break inside a block, becomes the memo's line
      // break.
      for (const char32_t c : fragment.text().toStdU32String())
        doc.Append(c == QChar::LineSeparator ? rich::kRichLineBreak : c, font);
    }
    doc.SetEndFont(RichFontOf(block.charFormat(), documentFont));
  }
  return doc;
}

// Rebuilt at each call, so the memo matches the current text. The replacement edits the control
// itself: a placeholder once replaced is gone, and a later change of its value in Params does not
// reach it.
rich::TQyRichEdit& TQyRichEdit::Memo() {
  ReplaceParams();
  memo_.Document() = ToRichDocument();
  return memo_;
}

int TQyRichEdit::TextHeight(int ppiX, int ppiY, int width, int height, int firstChar) {
  return Memo().TextHeight(ppiX, ppiY, width, height, firstChar);
}

int TQyRichEdit::Print(rich::TRichTextSurface* canvas, int ppiX, int ppiY,
                       const rich::TRichBox& rect, int& firstChar, bool render) {
  return Memo().Print(canvas, ppiX, ppiY, rect, firstChar, render);
}

}  // namespace qy
