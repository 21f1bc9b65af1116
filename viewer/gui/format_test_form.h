// The format-test window: a small stay-on-top tool window under (or above)
// the edit or combo box that holds a display format, showing a sample value
// of a data type formatted by the box's text after every keystroke. While
// it is open the box's changes reach only the window; at close the owner
// is told once, when the text changed. The rules are viewer/format_test.h's.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

#include "lib/datatypes.h"
#include "lib/formats.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qy {

class TDocument;
class TQyPeriodEdit;

// The owner's change handling of a format box goes through this relay, so
// the test window can hold it back while it is open.
void ConnectFormatChange(QWidget* control, std::function<void()> handler);

class TDlgFormatTestForm : public QWidget {
 public:
  TDlgFormatTestForm(QWidget* control, const TDocument* document, const TFormatSettings& fs);
  ~TDlgFormatTestForm() override;

  QLabel *laValue, *laResult;
  QLineEdit *eValue, *eResult;
  TQyPeriodEdit* eDateValue;  // a date typed or picked, no periodicity
  QCheckBox* chValue;
  QPushButton *btClose, *btHelp;

  QWidget* Control() const { return control_; }
  TDataType DataType() const { return dataType_; }
  const std::string& InitialFormat() const { return initialFormat_; }
  void SetDataType(TDataType type);
  void Evaluate();
  // Places the window under the control (above it at the screen's bottom).
  void PlaceUnderControl();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string ControlText() const;
  void GiveBack();

  QPointer<QWidget> control_;
  const TDocument* document_;
  TFormatSettings fs_;
  TDataType dataType_ = TDataType(7);
  std::string initialFormat_, value_;
  QMetaObject::Connection watch_;
  bool givenBack_ = false;
};

// Opens the test window on a control (an edit, a spin edit or a combo box;
// internal error 2 "TestFormat" for any other), closing any open one first.
// `document` resolves named formats; `fs`: the user's formats.
void TestFormat(QWidget* control, TDataType type, const TDocument* document,
                const TFormatSettings& fs = TFormatSettings::French());
void CloseTestFormat();
bool TestFormatActive();
TDlgFormatTestForm* TestFormatWindow();

}  // namespace qy
