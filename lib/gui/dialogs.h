// The foundation's own small dialogs, built with the sizes of their design
// (design units are pixels of the fixed 96-dpi screen).
#pragma once

#include <QDialog>
#include <memory>

#include "platform/ui_service.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qy {

// A UTF-8 text as Qt's string.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The question box with a "don't ask again" check box.
class TDontAskAgainDialog : public QDialog {
 public:
  explicit TDontAskAgainDialog(const DontAskAgainBox& box, QWidget* parent = nullptr);
  QCheckBox* CheckBox() const { return check_; }

 private:
  QCheckBox* check_;
};

// The one-value prompt: a drop-down list when the initial value holds "|",
// a hidden entry when it is "*", otherwise a plain edit box. A width of 0,
// or one too small for the prompt, gives the box the width its content
// needs; it opens centred above its owner, inside the owner's screen.
class TEnterValueDialog : public QDialog {
 public:
  explicit TEnterValueDialog(const EnterValueBox& box, QWidget* parent = nullptr);
  QString Value() const;
  QLineEdit* Edit() const { return edit_; }
  QComboBox* Combo() const { return combo_; }

 private:
  QLineEdit* edit_ = nullptr;
  QComboBox* combo_ = nullptr;
};

}  // namespace qy
