// The fast printer's driver editor (one ".bpr" driver file of the fast
// printer folder) and its test window, which sends a text with sequence
// names in angle brackets to the port being edited, before saving. The
// rules are in brisk_conf_rules.h; the forms show them and forward events.
#pragma once

#include <QDialog>
#include <array>
#include <memory>
#include <string>

#include "report/gui/brisk_conf_rules.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace qy {

class TBriskPrinter;
class TBriskConfForm;

class TBriskConfTestForm : public QDialog {
 public:
  explicit TBriskConfTestForm(TBriskConfForm* editor);
  TBriskConfForm* Editor;
  QPlainTextEdit* meTest;
  QPushButton *btPrint, *btRestore, *btClose;

  void btPrintClick();
  void btRestoreClick();
};

class TBriskConfForm : public QDialog {
 public:
  // The driver folder (with "/") and the printer the test prints with.
  TBriskConfForm(std::string folder, std::unique_ptr<TBriskPrinter> printer,
                 QWidget* parent = nullptr);
  ~TBriskConfForm() override;

  std::string DriverName;
  bool AllowRename = false;
  TBriskConfRules Rules;
  TBriskPrinter& Printer() { return *printer_; }

  QTabWidget* tabs;
  QLineEdit *eDriverName, *eDescription, *eFileName;
  QSpinBox *eCPI, *eLPI, *eThickLineWidth, *eByteSize;
  QCheckBox *chWantFonts, *chWantStyles, *chWantBorders, *chWantDirectMode;
  std::array<QRadioButton*, 8> rbPorts{};  // LPT1, LPT2, COM1-COM4, NET, FILE
  QLabel* laFileName;
  QWidget* pnComOptions;
  QComboBox *cbBaudRate, *cbParity, *cbStopBits;
  std::array<QLineEdit*, 81> eSeq{};
  std::array<QSpinBox*, 5> eDensity{};
  std::array<QLineEdit*, 20> eChar{};
  QToolButton *btDecimal, *btHexadecimal, *btCharacter;
  QPushButton *btOk, *btCancel, *btTest;
  TBriskConfTestForm* TestForm;

  void FormShow();
  void btDecimalClick(int mode);
  void btOkClick();
  void eDriverNameExit();
  void eSeqDblClick(int slot);
  void PortClick(int port);
  // The controls into the rules' fields and slot texts.
  void ReadControls();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowSlots();
  std::string folder_;
  std::unique_ptr<TBriskPrinter> printer_;
  QButtonGroup* notation_;
  bool shown_ = false;
};

// The editor as TBriskPrinter::Configure opens it, on the printer's current
// driver.
void SetBriskDriverEditor(TBriskPrinter& printer);

}  // namespace qy
