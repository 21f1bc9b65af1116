/*
 * Puts the texts of the bound language into a form's widgets and actions. Each object carries a
 * text number as a property; TranslateForm walks the form, looks up the text of each number from
 * 500 up, and TranslateObject deals out its ";"-separated segments in a fixed order: caption,
 * hint, then shortcut or radio items. One reader is shared through these steps, so each must take
 * its own segment before the next runs. The file also holds a property lookup that ignores case
 * and the decoding of numeric shortcut codes.
 */
#include "lib/gui/translate.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {

namespace {

// Reads a text one ";"-separated segment at a time.
class Segments {
 public:
  explicit Segments(std::string text) : text_(std::move(text)) {}
  // `pos_` may equal the size: after a trailing ";" one empty segment is still due. An empty text
  // likewise counts as one empty segment.
  bool Left() const { return pos_ <= text_.size() && !done_; }
  // "Titre;Bulle" gives "Titre" and moves `pos_` to 6, then gives "Bulle" and sets `done_`.
  // Further calls return an empty string, so callers may ask for more segments than there are.
  QString Next() {
    if (done_) return {};
    const auto end = text_.find(';', pos_);
    std::string segment;
    if (end == std::string::npos) {
      segment = text_.substr(pos_);
      done_ = true;
    } else {
      segment = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
    }
    return QString::fromStdString(segment);
  }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  bool done_ = false;
};

// An object without the property gives 0, which is below the 500 that TranslateForm asks for. A
// tag of -600 gives 600, the same text as its positive twin.
int TextNumberOf(const QObject* object) {
  const QVariant v = object->property(kTextNumberProperty);
  if (!v.isValid()) return 0;
  // The absolute value of the tag, taken as 16 bits.
  return static_cast<std::uint16_t>(std::abs(v.toInt()));
}

bool KeepsCaption(const QObject* object) {
  return object->property(kTextNumberProperty).toInt() < 0;
}

// Sets the caption of the objects that have one; false when it has none.
bool SetCaption(QObject* object, const QString& text, bool assign) {
  // With `assign` false nothing is changed, but the result still tells whether the object has a
  // caption. TranslateObject needs that to know if the first segment is a caption or a hint.
  if (auto* b = qobject_cast<QAbstractButton*>(object)) {
    if (assign) b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(object)) {
    if (assign) l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(object)) {
    if (assign) g->setTitle(text);
  } else if (auto* a = qobject_cast<QAction*>(object)) {
    if (assign) a->setText(text);
  } else if (auto* m = qobject_cast<QMenu*>(object)) {
    if (assign) m->setTitle(text);
  } else {
    return false;
  }
  return true;
}

void SetHint(QObject* object, const QString& hint) {
  if (auto* w = qobject_cast<QWidget*>(object)) w->setToolTip(hint);
  else if (auto* a = qobject_cast<QAction*>(object)) a->setToolTip(hint);
}

bool HasHint(const QObject* object) {
  return qobject_cast<const QWidget*>(object) || qobject_cast<const QAction*>(object);
}

// Only the first associated object counts: an action added to a toolbar before a menu is not taken
// for a menu item.
bool IsMenuItem(const QObject* object) {
  const auto* a = qobject_cast<const QAction*>(object);
  return a && !a->associatedObjects().isEmpty() &&
         qobject_cast<QMenu*>(a->associatedObjects().first());
}

// A button's or action's caption may carry its hint after a "|"
// ("&Enregistrer comme vue...|Enregistrer la requête..."): the caption is
// the part before it; the part after is the hint unless a hint segment
// follows.
QString CaptionHint(const QObject* object, QString& caption) {
  if (!qobject_cast<const QAbstractButton*>(object) && !qobject_cast<const QAction*>(object))
    return {};
  // Only the first bar splits, and `caption` is shortened in place: "a|b|c" leaves "a" and returns
  // "b|c". Labels and group titles never get here and keep their bars.
  const auto bar = caption.indexOf('|');
  if (bar < 0) return {};
  QString hint = caption.mid(bar + 1);
  caption.truncate(bar);
  return hint;
}

void TranslateObject(QObject* object, int number) {
  Segments text(LangStr(static_cast<std::uint16_t>(number)));
  if (text.Left()) {
    QString caption = text.Next();
    const QString captionHint = CaptionHint(object, caption);
    if (!SetCaption(object, caption, !KeepsCaption(object))) {
      // No caption: this segment is the hint.
      if (HasHint(object)) SetHint(object, caption);
    } else if (HasHint(object)) {
      // The segment is taken even when empty, so that a shortcut or the radio items after it stay
      // in their places. If the caption had no hint either, the tooltip is cleared.
      const QString hint = text.Next();
      SetHint(object, hint.isEmpty() ? captionHint : hint);
    }
  }
  if (IsMenuItem(object) && text.Left()) {
    bool ok = false;
    const int shortCut = text.Next().toInt(&ok);
    // A segment that is not a number counts as 0, which gives an empty sequence and so removes the
    // shortcut. If no segment is left, the existing shortcut stays.
    static_cast<QAction*>(object)->setShortcut(ShortCutToKeySequence(ok ? shortCut : 0));
  }
  if (object->property(kRadioGroupProperty).toBool()) {
    // Only direct children are filled, so radio buttons in a nested group keep their texts.
    // Buttons beyond the last segment get an empty caption.
    for (auto* radio : object->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
      radio->setText(text.Next());
  }
}

}  // namespace

// This only stores the number. The text changes when TranslateForm next runs over the form.
void SetTextNumber(QObject* object, int number) {
  object->setProperty(kTextNumberProperty, number);
}

void TranslateForm(QWidget* form) {
  if (!form || !LangTextsBound()) return;
  // The form's own number is read with its sign, unlike those of its children, so a negative tag
  // leaves the title as designed.
  const int formNumber = form->property(kTextNumberProperty).toInt();
  if (formNumber >= 500)
    form->setWindowTitle(QString::fromStdString(LangStr(static_cast<std::uint16_t>(formNumber))));
  for (QObject* object : form->findChildren<QObject*>()) {
    const int number = TextNumberOf(object);
    if (number >= 500) TranslateObject(object, number);
  }
}

// The search includes inherited properties, starting with those of the base classes. A null
// component or an unknown name gives nullopt.
std::optional<QMetaProperty> FindPropInfo(const QObject* component, const char* name) {
  if (!component) return std::nullopt;
  const QMetaObject* meta = component->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty p = meta->property(i);
    if (qstricmp(p.name(), name) == 0) return p;
  }
  return std::nullopt;
}

QKeySequence ShortCutToKeySequence(int shortCut) {
  // The low byte is the key and the higher bits are modifiers. For 0x404F the key is 0x4F, "O",
  // and 0x4000 adds Ctrl. Digits and capital letters have the same codes in Qt, so they pass
  // unchanged.
  const int vk = shortCut & 0xFF;
  // The two ranges below are mapped by offset: 0x75 is 5 past 0x70 and gives F6, while 0x60 to
  // 0x69 give the plain digits 0 to 9.
  int key = 0;
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) key = vk;
  else if (vk >= 0x70 && vk <= 0x87) key = Qt::Key_F1 + (vk - 0x70);
  else if (vk >= 0x60 && vk <= 0x69) key = Qt::Key_0 + (vk - 0x60);
  else {
    switch (vk) {
      case 0x08: key = Qt::Key_Backspace; break;
      case 0x09: key = Qt::Key_Tab; break;
      case 0x0D: key = Qt::Key_Return; break;
      case 0x1B: key = Qt::Key_Escape; break;
      case 0x20: key = Qt::Key_Space; break;
      case 0x21: key = Qt::Key_PageUp; break;
      case 0x22: key = Qt::Key_PageDown; break;
      case 0x23: key = Qt::Key_End; break;
      case 0x24: key = Qt::Key_Home; break;
      case 0x25: key = Qt::Key_Left; break;
      case 0x26: key = Qt::Key_Up; break;
      case 0x27: key = Qt::Key_Right; break;
      case 0x28: key = Qt::Key_Down; break;
      case 0x2D: key = Qt::Key_Insert; break;
      case 0x2E: key = Qt::Key_Delete; break;
      // A key not listed gives an empty sequence whatever its modifiers, so a modifier never
      // stands alone. Code 0 ends here too.
      default: return {};
    }
  }
  int modifiers = 0;
  if (shortCut & 0x2000) modifiers |= Qt::SHIFT;
  if (shortCut & 0x4000) modifiers |= Qt::CTRL;
  if (shortCut & 0x8000) modifiers |= Qt::ALT;
  // Qt keeps its modifier bits clear of the key codes, so the two can be joined with a bitwise or.
  return QKeySequence(key | modifiers);
}

}  // namespace qy
