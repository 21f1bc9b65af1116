// The wizard's document page (page 4): the document style, the list's
// breaks and contents, the paper sheet, the visual model, title and
// subtitle, the report languages, and the label, envelope and invoice panels
// with their part of the sheet thumbnail. Every choice is written into the
// builder, the document and the report at once; the rules are
// datatools/document_page_rules.h's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "datatools/document_page_rules.h"
#include "datatools/gui/wizard_form.h"
#include "viewer/gui/model_gallery_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace qy {

class TDocument;
class TFloatBlock;
class TRepeatButton;
class TQySpinEdit;

class TDlgWizardDocumentForm : public TWizardPageForm {
  Q_OBJECT
 public:
  explicit TDlgWizardDocumentForm(QWidget* parent = nullptr);

  bool CanGoNext() const override { return true; }
  void Init() override;
  void Enter() override;
  void Validate(bool reportToTraining) override;
  void LogChoices() override;
  void GetTrainingInfo(std::vector<std::string>& lines) const override;
  void DrawThumbnail(QPainter& canvas, Qt::PenStyle style) override;
  TInvoiceZone Zone() const { return zone_; }

  void StyleClicked(int index);
  void Refresh(bool thumbnail);
  // The model gallery: the name chosen, or none (the designer's hook).
  std::function<std::optional<std::string>(const std::string&)> ShowModelGallery =
      [](const std::string& name) { return qy::ShowModelGallery(name, 255, true); };

  QGroupBox* rgDocumentStyle;
  std::vector<QRadioButton*> styleButtons;
  QGroupBox* gbPaperSheet;
  QComboBox* cbPaperSize;
  TQySpinEdit* ePaperWidth;
  TQySpinEdit* ePaperHeight;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  TQySpinEdit* ePaperSliceCount;
  QStackedWidget* nbTop;
  QListWidget* lbLanguages;
  QGroupBox* gbOptions;
  QLabel* laModel;
  QComboBox* cbModelName;
  QPushButton* btShowGallery;
  QLabel* laTitle;
  QPlainTextEdit* meTitle;
  QLabel* laSubTitle;
  QPlainTextEdit* meSubTitle;
  QStackedWidget* nbRight;
  QWidget* pnBreak0;
  QLabel* laSort0;
  QLabel* laSortDescription0;
  QRadioButton* rbSort0Chapter;
  QRadioButton* rbSort0Paragraph;
  QRadioButton* rbSort0NoBreak;
  QCheckBox* chNewPageOnChapters;
  QWidget* pnBreak1;
  QLabel* laSort1;
  QLabel* laSortDescription1;
  QRadioButton* rbSort1Paragraph;
  QRadioButton* rbSort1NoBreak;
  QListWidget* lbLabelRefs;
  QPushButton* btAddLabelParams;
  QPushButton* btDeleteLabelParams;
  QPushButton* btEnvAddressSave;
  QStackedWidget* nbBottom;
  QGroupBox* gbListComponents;
  QRadioButton* rbShowData;
  QRadioButton* rbShowChart;
  QRadioButton* rbShowDataAndChart;
  // width, height, left margin, top margin, right spacing, bottom spacing
  std::array<TQySpinEdit*, 6> labelEdits{};
  QGroupBox *gbLabelSize, *gbLabelSpacing, *gbMargins;
  QGroupBox *gbEnvAddressSize, *gbEnvAddressPos;
  // width, height, x, y
  std::array<TQySpinEdit*, 4> envelopeEdits{};
  std::array<TRepeatButton*, 4> envelopeMoves{};  // left, up, right, down
  // The unit symbols beside the length edits (paper, labels, envelope).
  std::vector<QLabel*> unitLabels;
  QListWidget* lbBodyFields;
  QListWidget* lbAddressFields;
  QListWidget* lbBusinessFields;

 protected:
  // The mouse over an invoice list highlights its zone on the thumbnail.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HighlightZone(TInvoiceZone zone);
  // The options box, the right and bottom notebooks and the break panels
  // placed for the style.
  void PlaceByStyle(TDocumentStyle style);
  TReportBuilder& Builder() const;
  TDocument& Doc() const;
  TFloatBlock* Detail() const;
  bool Framework() const;
  bool Crosstab() const;
  int SortCount() const;
  void LoadPaper();
  void ShowBreaks();
  void ShowLabels();
  void ShowEnvelopes();
  void LoadInvoiceLists();
  void LabelEdited();
  void EnvelopeEdited();
  void ApplyDefaultEnvelope();
  void SaveLabelRef();
  void DeleteLabelRef();
  // Runs a change of the report, showing its refusal, and refreshes the page.
  void Guarded(const std::function<void()>& change, bool thumbnail = true);

  std::vector<std::string> models_;
  TInvoiceZone zone_ = izNone;
  bool updating_ = false;
};

}  // namespace qy
