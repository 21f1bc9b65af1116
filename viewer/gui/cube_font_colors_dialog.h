// The cube view's thresholds dialog: the text colours of low, middle and high
// values and the two boundaries between them. OK is refused while a
// boundary is not a number or the lower one exceeds the upper one.
#pragma once

#include <QDialog>
#include <string>
#include <utility>

#include "lib/conversions.h"

class QLineEdit;
class QPushButton;

namespace qy {

class TQyColorCombo;

class TDlgCubeFontColorsForm : public QDialog {
 public:
  explicit TDlgCubeFontColorsForm(QWidget* parent = nullptr);

  // The boundaries read with the internal number format; raises the
  // conversion error for a text that is not a number and 14606 when the
  // lower boundary passes the upper one (equal ones are fine).
  static std::pair<long double, long double> ReadBounds(const std::string& lower,
                                                        const std::string& upper);

  void done(int result) override;

  TQyColorCombo* cbLowValueColor;
  TQyColorCombo* cbNormalValueColor;
  TQyColorCombo* cbHighValueColor;
  QLineEdit* eLowerBoundary;
  QLineEdit* eUpperBoundary;
  QPushButton* btOk;
  QPushButton* btCancel;
};

}  // namespace qy
