// The barcode properties dialog of BarAsk: a symbology and four options.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

namespace qybar {

class TBarAskDialog : public QDialog {
 public:
  // Opens on symbology `index` with the options of `flags` checked.
  TBarAskDialog(int index, int flags);
  // The choice as BarAsk answers it: index x 256 + flags.
  int Choice() const;

  QComboBox* cbType;
  QCheckBox* chCheckDigit;
  QCheckBox* chShowText;
  QCheckBox* chExtra1;
  QCheckBox* chExtra2;
};

}  // namespace qybar
