// The visual export dialog: the page-faithful format (PDF, HTML, archive,
// self-displaying archive, one picture a page), the pages, zipping and the
// output file; in send mode the file goes to a fresh temporary folder and
// its name is not asked. Its rules are TVisualExportRules; the form shows
// them and forwards the gestures.
#pragma once

#include <QDialog>

#include "report/run/component/visual_export_rules.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qy {

class TQyAniPict;
class TQySpinEdit;

class TVisualExportDialogForm : public QDialog {
 public:
  // `choice` gives the caller's members and receives the answer on OK.
  explicit TVisualExportDialogForm(TVisualExportChoice& choice, QWidget* parent = nullptr);
  ~TVisualExportDialogForm() override;

  const TVisualExportRules& Rules() const { return rules_; }

  // The controls, by their form names.
  QGroupBox *rgFormat, *gbPages, *gbFileName;
  QRadioButton* rbFormat[TVisualExportRules::kFormats];
  QRadioButton *rbAll, *rbPages, *rbCurrentPage;
  TQySpinEdit *eStartPage, *eEndPage;
  QLabel* Label1;
  QCheckBox* chCompress;
  QLineEdit* eFileName;
  QPushButton *btBrowse, *btOK, *btCancel;
  TQyAniPict* pnImage;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  // Which controls hold the focus, for the page rules.
  void NoteFocus();
  void Display();
  void BrowseClicked();

  TVisualExportChoice& choice_;
  TVisualExportRules rules_;
  bool shown_ = false;
  bool updating_ = false;  // the controls are being set: their handlers wait
};

// Makes the form the component's visual export dialog.
void InstallVisualExportDialog(TQuillory& report);

}  // namespace qy
