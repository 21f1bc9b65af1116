// The retouch panel of a preview window: a column docked in the window's
// retouch bar with the sections of the selection (identification, position
// and size, value, font, background, border) or, with nothing selected, the
// document's title and margins; its pop-up menu hides, unmasks and inserts
// fields. The rules are TRetouchController's; this form fills its controls
// from the report model and calls it. TDlgSelectHiddenFieldsForm picks
// hidden fields to show again.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

#include "viewer/retouch_controller.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qy {

class TMetaField;
class TPreviewDevice;
class TPreviewForm;
class TQyColorCombo;
class TRetouchForm;

// The border sample: the current element's border drawn small; a click on
// a side, a corner or the middle toggles that side, the rounding or the
// whole border.
class TBorderSample : public QWidget {
 public:
  TBorderSample(TRetouchForm& form, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TRetouchForm& form_;
};

class TRetouchForm : public QWidget, public TRetouchHost {
 public:
  // The panel of `preview` over `device`'s report; it is the device's retouch panel
  // while it lives.
  TRetouchForm(TPreviewForm& preview, TPreviewDevice& device, QWidget* parent);
  ~TRetouchForm() override;

  TRetouchController& Controller() { return controller_; }
  // Fills the sections for the device's report and shows the selection.
  void InitializePanel();

  // ----- TRetouchHost
  std::int32_t RetouchLevel() const override;
  TDocument& MainDocument() override;
  TReportBlock* MainDetailBlock() override;
  bool HasBuilder() const override;
  TDocumentStyle BuilderStyle() const override;
  void ResizeBody() override;
  bool HasData() const override;
  std::pair<std::string, TDataType> FirstDataField() const override;
  void SetReportModified() override;
  std::int32_t DataContextCount() const override;
  void SetDummyCanvas(bool on) override;
  void InitPrintOut() override;
  bool CanRetouch(const TReportElement& element) const override;
  std::string LocalModelPath() const override;
  std::string SharedModelPath() const override;
  std::string ExpandPortableFileName(const std::string& name) const override;
  void RefreshRetouches() override;
  void MoveRetouchAreas(const TReportElement& element, std::int32_t dWidth,
                        std::int32_t dHeight) override;
  void ShowSizeableArea(bool width, bool height) override;
  void HideRetouchAreas() override;
  void SelectSizeableArea(TReportElement& element) override;
  void SelectionDisplayed() override;
  void PopupMenu(std::int32_t x, std::int32_t y) override;
  void StartRefreshTimer() override { tmRefresh.start(); }
  void StopRefreshTimer() override { tmRefresh.stop(); }

  // ----- Controls, as the form names them
  QLabel* pnIdentificationTitle;
  QWidget *pnBounds, *pnValue, *pnDisplay, *pnHyperlink, *pnFont, *pnBrush, *pnBorder, *pnDocument;
  QLineEdit *eFieldWidth, *eFieldHeight;
  // The value section's pages: "Standard", "Boolean", "Memo", "Image" (also
  // a block's background picture) and "Source" (a data field's column).
  QStackedWidget* nbFieldValue;
  QLabel* pnValueTitle;
  QLineEdit *eFieldValue, *eFieldMemoValue, *eFieldImageValue;
  QCheckBox* chFieldValue;
  QPushButton *btFieldMemoBrowse, *btFieldImageBrowse;
  // Picks the report, program or file a link opens.
  QPushButton* btHyperlinkBrowse;
  QCheckBox* chFieldHidden;
  QToolButton *btMoveLeft, *btMoveUp, *btMoveRight, *btMoveDown;
  QWidget *pnMoveToBorders, *pnSpacing, *pnAnchorLength;
  QLineEdit *eBlockTopSpacing, *eBlockBottomSpacing, *eAnchorLength;
  QToolButton *btMoveToLeftBorder, *btMoveToCenter, *btMoveToRightBorder;
  QComboBox *cbDbField, *cbFormat;
  QSpinBox* eFontAngle;
  QToolButton *btAlignLeft, *btAlignCenter, *btAlignRight, *btVertAlignTop, *btVertAlignCenter,
      *btVertAlignBottom;
  QRadioButton *rbHyperlinkNone, *rbHyperlinkInternet, *rbHyperlinkReport, *rbHyperlinkView,
      *rbHyperlinkProgram, *rbHyperlinkFile;
  QButtonGroup* gbHyperlink;
  QLabel* laHyperlinkPrompt;
  QLineEdit* eHyperlink;
  QComboBox* cbHyperlinkView;
  QComboBox *cbFontName, *cbFontSize;
  TQyColorCombo *cbFontColor, *cbBrushColor, *cbBorderColor;
  QComboBox *cbBrushStyle, *cbBorderStyle;
  TBorderSample* pbBorderSample;
  QCheckBox* chBordersEqual;
  QSpinBox *eBorderLeftWidth, *eBorderUpperWidth, *eBorderRightWidth, *eBorderLowerWidth;
  QLineEdit* eBorderRadius;
  QToolButton *btFontSizePlus, *btFontSizeMinus, *btFontBold, *btFontItalic, *btFontUnderline,
      *btFontStrikeOut;
  QLineEdit *meTitle, *meSubTitle, *eLeftMargin, *eTopMargin, *eRightMargin, *eBottomMargin;
  QWidget* pnModelName;
  QComboBox* cbModelName;
  QMenu* puRetouch;
  QAction *popShowMargins, *popHideSelectedFields, *popSelectHiddenFields, *popSelectParentBlock,
      *popSelectAllFieldsOfBlock, *popDeleteField, *popImmediateRefresh;
  QMenu* popCreateField;
  QTimer tmRefresh;
  // The hidden-fields dialog is open (tests answer it).
  std::function<void(class TDlgSelectHiddenFieldsForm&)> OnHiddenFieldsDialog;

  // ----- Commands of the pop-up menu
  void SelectHiddenFields();
  void UpdateMenuItems();

 private:
  QWidget* Section(QVBoxLayout* column, const char* name, std::int32_t heading);
  void BuildBounds(QVBoxLayout* column);
  void BuildValue(QVBoxLayout* column);
  void BuildDisplay(QVBoxLayout* column);
  void BuildHyperlink(QVBoxLayout* column);
  void BuildFont(QVBoxLayout* column);
  void BuildBrush(QVBoxLayout* column);
  void BuildBorder(QVBoxLayout* column);
  void FillField(TReportField& field);
  void ShowValuePage(const char* name);
  void FillLook(TReportElement& element);
  void BorderWidthsEdited();
  QString IdentificationHint(TReportElement& element) const;
  void BuildDocument(QVBoxLayout* column);
  void BuildMenu();
  void FillDocument();
  void MarginEdited(QLineEdit* box, TAnchorSide side);
  // Runs a command; its error shows in a box and the panel stays usable.
  void Guarded(const std::function<void()>& command);

  void FillFormats(TReportField& field);
  // The browse buttons' question; the chosen file in its portable form.
  std::optional<std::string> Browse(const QLineEdit& box, std::int32_t title, std::int32_t filter);
  void FillViews(TReportField& field);
  // The field's column's dictionary entry, when it has a lasting one.
  TMetaField* DictionaryEntry(const TReportField& field) const;
  // The entry, when the user (or the feed mode) agrees to store a change in it.
  TMetaField* EntryToStoreIn(const TReportField& field);

  TPreviewForm& preview_;
  TPreviewDevice& device_;
  TRetouchController controller_{*this};
  TFormatLists formatLists_;
  bool formatEdited_ = false;
};

class TDlgSelectHiddenFieldsForm : public QDialog {
 public:
  TDlgSelectHiddenFieldsForm(TRetouchForm& panel, QWidget* parent);
  TRetouchForm& RetouchPanel;
  QListWidget* lbFields;
  QCheckBox* chUnmaskSelectedFields;
  QPushButton *btOK, *btCancel;
  // The fields of the items selected.
  std::vector<TReportField*> Chosen() const;
};

}  // namespace qy
