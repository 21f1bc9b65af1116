// The text export dialog: what the text channel exports (the report's data
// list or the document's printed fields), the separator or fixed width, the
// header line, replace or append, a document export's inclusions and the
// output file; option sets saved to and loaded from text files. Its rules
// are TExportDialogRules; the form shows them and forwards the gestures.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "report/gui/export_dialog_rules.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class TQuillory;
class TQySpinEdit;

class TExportDialogForm : public QDialog {
 public:
  explicit TExportDialogForm(QWidget* parent = nullptr);
  ~TExportDialogForm() override;

  // The edited options: set before showing, read after OK.
  std::vector<std::string>& Options() { return rules_.Options; }
  // Document exports and fixed width may be configured (set before showing).
  bool DocumentExport = false;
  const TExportDialogRules& Rules() const { return rules_; }

  // The controls, by their form names.
  QGroupBox *rgSeparator, *rgHeader, *rgWriteMode, *gbSpecial, *gbFileName, *gbSource;
  QRadioButton *rbSeparator[5], *rbHeader[3], *rbWriteMode[2];
  QRadioButton *rbSourceDataset, *rbSourceDocument;
  QCheckBox *chWantGroupBlocks, *chWantConstantFields, *chWantMemoFields, *chWantUserBlocks,
      *chWantColHeaderBlocks;
  QPushButton *btLoad, *btSave, *btBrowse, *btOK, *btCancel;
  TQySpinEdit* eFieldWidth;
  QLineEdit* eFileName;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  QCheckBox* Inclusion(int i) const;
  void DisplayOptions();
  // The controls' state into the rules.
  void Collect();
  void SeparatorClicked(int item);
  void SourceClicked();
  void BrowseClicked();
  void LoadClicked();
  void SaveClicked();

  TExportDialogRules rules_;
  bool shown_ = false;
};

// Makes the form the component's export dialog.
void InstallExportDialog(TQuillory& report);

}  // namespace qy
