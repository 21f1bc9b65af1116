// The texts a window cuts off, for the window tests of every folder: the
// labels, check and radio boxes, buttons, drop-down lists and group titles
// it shows that have less room than their text needs.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

namespace qy::testing {

// "name: \"text\" (width has < needs)" for each text shown in `window`
// (a window on screen: tests show each of its pages in turn) that does not
// fit its widget.
inline std::vector<std::string> CutTexts(const QWidget& window) {
  std::vector<std::string> cut;
  const auto report = [&](const QWidget& w, const QString& text, int has, int needs,
                          const char* what) {
    cut.push_back((w.objectName().isEmpty() ? std::string(w.metaObject()->className())
                                            : w.objectName().toStdString()) +
                  ": \"" + text.toStdString() + "\" (" + what + " " + std::to_string(has) + " < " +
                  std::to_string(needs) + ")");
  };
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      const QString text = label->text();
      if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
        continue;
      const QRect room = label->contentsRect();
      if (label->wordWrap()) {
        const int needs = label->heightForWidth(label->width());
        if (label->height() < needs) report(*label, text, label->height(), needs, "height");
        continue;
      }
      const QSize needs = label->fontMetrics().size(Qt::TextShowMnemonic, text);
      const int indent = label->indent() < 0 ? 0 : label->indent();
      if (room.width() - 2 * label->margin() - indent < needs.width())
        report(*label, text, room.width(), needs.width(), "width");
      else if (room.height() < needs.height())
        report(*label, text, room.height(), needs.height(), "height");
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      const QString text = button->text();
      if (text.isEmpty()) continue;
      // Check and radio boxes need their indicator besides the text; a push
      // button needs its text and a little of its frame.
      const int needs = qobject_cast<const QPushButton*>(w)
                            ? button->fontMetrics().horizontalAdvance(QString(text).remove('&')) + 6
                            : button->sizeHint().width();
      if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QCheckBox*>(w) ||
          qobject_cast<const QRadioButton*>(w))
        if (button->width() < needs) report(*button, text, button->width(), needs, "width");
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      // A list's box shows the chosen item: its text and the box's frame
      // and arrow, as the box's size for its longest item counts them.
      if (combo->count() == 0 || combo->currentText().isEmpty()) continue;
      int longest = 0;
      for (int i = 0; i < combo->count(); ++i)
        longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
      const int needs = combo->sizeHint().width() - longest +
                        combo->fontMetrics().horizontalAdvance(combo->currentText());
      if (combo->width() < needs)
        report(*combo, combo->currentText(), combo->width(), needs, "width");
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      const QString title = group->title();
      if (title.isEmpty()) continue;
      // The style's room for the title, as the box's least size without a
      // layout gives it.
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = title;
      option.lineWidth = 1;
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
      const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, group);
      const int needs =
          label.left() + group->fontMetrics().horizontalAdvance(QString(title).remove('&'));
      if (group->width() < needs) report(*group, title, group->width(), needs, "width");
    }
  }
  return cut;
}

}  // namespace qy::testing
