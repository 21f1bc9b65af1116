// The print sequence dialog: one block's print-before or print-after
// sequence as a stack of item panels (a block, a sub-report, a table of
// contents entry or the table of contents, repeated, after a page break),
// added, deleted and moved. The codec is designer/print_sequence.h's.
#pragma once

#include <QDialog>
#include <QFrame>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/print_sequence.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace qy {

class TDeviceReport;
class TDlgPrintSequenceForm;

// One item of the sequence.
class TBlockPanel : public QFrame {
 public:
  TBlockPanel(TDlgPrintSequenceForm& form, const std::vector<std::string>& blockNames);

  std::string ItemText;
  std::string Target;
  bool Loaded = false;
  QRadioButton *rbBlock, *rbSubReport, *rbTocEntry, *rbToc;
  QLabel *laBlock, *laSubReport;
  QComboBox* cbBlock;
  QLineEdit* eSubReport;
  QPushButton* btBrowse;
  QWidget* pnOptions;
  QSpinBox* seCount;
  QCheckBox *chNewPage, *chResetPaging, *chForceFirstHeader, *chNewSection;
  QLabel* imCurrent;

  // ItemText into the controls.
  void Decode();
  // The controls into ItemText (then shown again as stored).
  void Encode();
  // The item the controls show.
  design::TSequenceItem Shown() const;
  void UpdateControls();

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void ControlChanged();
  TDlgPrintSequenceForm& form_;
};

class TDlgPrintSequenceForm : public QDialog {
 public:
  // `report`: the report of the block; `blockNames`: the user blocks the
  // panels offer.
  TDlgPrintSequenceForm(TDeviceReport& report, std::vector<std::string> blockNames,
                        QWidget* parent = nullptr);

  int Current = -1;
  std::vector<TBlockPanel*> Items;
  std::vector<std::string> BlockNames;
  bool SectionOpened = false;
  std::string Sequence;

  QScrollArea* sbPanels;
  QToolButton *btAdd, *btDelete, *btMoveUp, *btMoveDown;
  QPushButton *btOK, *btCancel;

  // Builds the panels from Sequence (done when shown).
  void LoadSequence();
  void SetCurrent(TBlockPanel* panel);
  void UpdateButtons();
  void AddItem();
  void DeleteItem();
  void MoveItem(int step);
  // A sub-report name as stored: completed and made relative to the
  // report's folder.
  std::string PortableName(const std::string& name) const;
  void BrowseSubReport(TBlockPanel& panel);
  TDeviceReport& Report() const { return report_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TBlockPanel& NewPanel(const std::string& text);
  bool EncodeAll(bool check);

  TDeviceReport& report_;
  QWidget* panelHost_;
  QVBoxLayout* panelLayout_;
  bool loaded_ = false;
};

// Edits the sequence of a block (`after`: the print-after one); the new
// text on OK, none on Cancel. A sequence opening a section switches the
// report's sharing options as it requires, with a warning each.
std::optional<std::string> EditPrintSequence(TDeviceReport& report, const std::string& blockName,
                                             bool after, const std::string& sequence,
                                             QWidget* parent = nullptr);

}  // namespace qy
