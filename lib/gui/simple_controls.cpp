#include "lib/gui/simple_controls.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>
#include <memory>

namespace qy {

TQyListBox::TQyListBox(QWidget* parent) : QListWidget(parent) {
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    if (OnScroll) OnScroll(this);
  });
}

void TQyRichEdit::ReplaceParams() {
  for (const std::string& line : Params) {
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

int TQyRichEdit::TextHeight(int ppiY, int width, int height, int firstChar) {
  ReplaceParams();
  if (document()->isEmpty()) return 0;
  std::unique_ptr<QTextDocument> rest(document()->clone());
  if (firstChar > 0) {
    QTextCursor head(rest.get());
    head.setPosition(std::min(firstChar, rest->characterCount() - 1), QTextCursor::KeepAnchor);
    head.removeSelectedText();
  }
  rest->setTextWidth(width);
  const int needed = static_cast<int>(std::ceil(rest->documentLayout()->documentSize().height() * ppiY / 96.0));
  return needed > height ? -1 : needed;
}

}  // namespace qy
