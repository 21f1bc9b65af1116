// Applies the numbered texts of the language library to a form's widgets and
// actions. Each translatable object carries its text number in the integer
// property "textNumber" (negative: keep the designed caption, take the rest).
#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QWidget>
#include <optional>

namespace qy {

inline constexpr const char* kTextNumberProperty = "textNumber";
// A QGroupBox with this property set true is a radio group: its radio
// buttons take one segment each, in order.
inline constexpr const char* kRadioGroupProperty = "radioGroup";

// Gives `object` its text number.
void SetTextNumber(QObject* object, int number);

// A new child widget of `parent` with its object name and, when given, its
// text number (forms find their controls by name, as the tests do).
template <typename W>
W* Named(QWidget* parent, const char* name, int textNumber = 0) {
  auto* widget = new W(parent);
  widget->setObjectName(name);
  if (textNumber) SetTextNumber(widget, textNumber);
  return widget;
}

// Translates the form's caption (text number 500 or more) and then every
// object the form owns that has a text number of 500 or more.
void TranslateForm(QWidget* form);

// The property of that name, ignoring case, or none.
std::optional<QMetaProperty> FindPropInfo(const QObject* component, const char* name);

// A stored menu shortcut (virtual key in the low byte, 0x2000 Shift, 0x4000
// Ctrl, 0x8000 Alt) as a Qt key sequence; empty when it has no key.
QKeySequence ShortCutToKeySequence(int shortCut);

}  // namespace qy
