// The property notebook of the design view (pcProps): the document pages
// general (unit), layout (paper) and groups (levels), the block's general
// page (name), and the field pages general, inside (display mode, barcode,
// format, font) and hyperlink. The
// pages read the shown field at each fill, with the command token held so
// that their own change events write nothing; every control then writes
// through design::TFieldProperties, which records the undo states.
#pragma once

#include <QTabWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "designer/document_properties.h"
#include "designer/field_properties.h"

class QButtonGroup;
class QLabel;
class QListWidget;
class QSpinBox;
class QStackedWidget;
class QCheckBox;
class QDoubleSpinBox;
class QFormLayout;
class QTableWidget;
class QVBoxLayout;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QGroupBox;
class QGridLayout;

namespace qy {

class TDesignViewerForm;
class TFieldSampleBox;
class TChartSampleBox;
class TDocResourcesPage;

// The dialogs the pages open that another part of the designer provides.
// Until it is given, a hook answers "cancelled".
struct TPageDialogs {
  // Edits the formula text for the expected type; false when cancelled.
  std::function<bool(std::string& formula, int type)> EditFormula;
  // Edits the fixed sequence printed before or after (`after`) the named
  // block; false when cancelled.
  std::function<bool(std::string& sequence, const std::string& blockName, bool after)> EditSequence;
};

class TPropertyPages : public QTabWidget {
  Q_OBJECT
 public:
  TPropertyPages(TDesignViewerForm& view, QWidget* parent);
  // Shows the pages of the selection and fills them from the model.
  void Fill();
  // Fills what follows the report rather than the selection: the unit of
  // the length boxes, the colour and font lists, the visual model's blocks
  // with their pictures. Run when the view rebuilds its tree.
  void InitPropertyControls();
  design::TFieldProperties& Fields() { return fields_; }
  design::TDocumentProperties& DocumentPages() { return document_; }
  TPageDialogs Dialogs;
  // The installed printers and the default one's place (the print system's
  // by default).
  std::function<std::vector<std::string>(int& defaultIndex)> InstalledPrinters;
  // The margins a printer cannot print on (left, top, right, bottom, in
  // hundredths of millimetres; the print system's by default).
  std::function<std::array<std::int32_t, 4>(const std::string& printer)> PrinterMargins;
  // The environment's visual models (the component's list by default).
  std::function<std::vector<std::string>()> ModelNames;

  QWidget *tabDocGeneral = nullptr, *tabDocLayout = nullptr, *tabDocGroups = nullptr,
          *tabBlockGeneral = nullptr;
  TDocResourcesPage* tabDocResources = nullptr;
  // Document: general page
  QLineEdit *meDocTitle = nullptr, *meDocSubTitle = nullptr;
  QComboBox *cbDocReportLanguage = nullptr, *cbDocModelName = nullptr;
  QRadioButton *rbDocUnitCm = nullptr, *rbDocUnitInch = nullptr;
  std::array<QRadioButton*, 4> rbDocRetouchRight{};  // none, visual, content, all
  QDoubleSpinBox *eDocFieldLeftMargin = nullptr, *eDocFieldTopMargin = nullptr;
  QCheckBox *chDocWantModelFixedBlocks = nullptr, *chDocRepeatGroupHeaders = nullptr,
            *chDocEnableNumberOfPagesInPreview = nullptr, *chDocShareModel = nullptr,
            *chDocShareFixedBlocks = nullptr;
  QListWidget* lbAcceptedModelFixedBlocks = nullptr;
  // Layout page
  QSpinBox* eDocPaperSliceCount = nullptr;
  QRadioButton *rbDocPortrait = nullptr, *rbDocLandscape = nullptr;
  // Left, top, right, bottom.
  std::array<QDoubleSpinBox*, 4> eDocMargins{};
  QCheckBox* chDocCheckMargins = nullptr;
  QWidget* pbDocLayoutSample = nullptr;
  // Groups page
  QToolButton *btGroupDel = nullptr, *btGroupUp = nullptr, *btGroupDown = nullptr;
  QCheckBox* chDocGroupsWantMaxLength = nullptr;
  QSpinBox* eGroupMaxLines = nullptr;
  QLabel* laGroupMaxLines = nullptr;
  // Printer page
  std::array<QLabel*, 4> laDocNPM{};  // top, left, right, bottom
  std::array<QRadioButton*, 4> rbDocBrisk{};
  std::array<QRadioButton*, 3> rbDocColorMode{};  // current, monochrome, colour
  QComboBox *cbDocPaperBin = nullptr, *cbDocFirstPagePaperBin = nullptr;
  std::array<QRadioButton*, 4> rbDocDuplex{};
  QComboBox* cbDocPaperSize = nullptr;
  QDoubleSpinBox *eDocPaperWidth = nullptr, *eDocPaperHeight = nullptr;
  QTableWidget* grGroupFields = nullptr;
  QWidget* tabDocPrinter = nullptr;
  QRadioButton *rbDocPrinterCurrent = nullptr, *rbDocPrinterFixed = nullptr;
  QComboBox* cbDocPrinterName = nullptr;
  QToolButton* btGroupAdd = nullptr;
  // Block
  QLineEdit *eBlockName = nullptr, *eBlockDescription = nullptr;
  // Occurrence: a notebook of the pages "Standard" (a text), "ColHeader",
  // "DetailWithNoDataset" and "PageSkip", by design::TOccurrencePage.
  QGroupBox* gbBlockOccurrence = nullptr;
  QStackedWidget* nbBlockOccurrence = nullptr;
  QLabel* laBlockOccurrenceStd = nullptr;
  QRadioButton *rbColHeaderStandard = nullptr, *rbColHeaderGroupLevel = nullptr;
  QSpinBox* eColHeaderGroupLevel = nullptr;
  QCheckBox* chColHeaderShowOnlyIfBaseBlockVisible = nullptr;
  QRadioButton *rbBlockDetailOnce = nullptr, *rbBlockDetailAutoLoop = nullptr;
  QToolButton* btBlockStopCondition = nullptr;
  QRadioButton *rbPageSkipAlways = nullptr, *rbPageSkipAfterDetailOrUser = nullptr;
  QGroupBox *gbBlockBefore = nullptr, *gbBlockAfter = nullptr;
  QWidget* pnBlockAction = nullptr;
  QRadioButton *rbBlockActionNone = nullptr, *rbBlockActionRun = nullptr;
  QToolButton* btBlockActionFormula = nullptr;
  // Before, then after: none, single block, fixed sequence, variable one.
  std::array<std::array<QRadioButton*, 4>, 2> rbBlockPrintSequence{};
  std::array<QComboBox*, 2> cbPrintSequence{};
  std::array<QToolButton*, 2> btBlockPrintFixed{}, btBlockPrintVar{};
  QWidget* pnPageFeed = nullptr;
  std::array<QRadioButton*, 4> rbPageFeed{};  // auto, always, after first, on free space
  QCheckBox* chPageFeedReset = nullptr;
  QComboBox* cbPageFeedPaperBin = nullptr;  // with a feed "Systématique"
  QLabel* laBlockPaperBin = nullptr;
  QDoubleSpinBox* ePageFeedFreeSpaceAfter = nullptr;
  QWidget *tabBlockBounds = nullptr, *tabBlockBox = nullptr, *tabFieldBox = nullptr;
  std::array<QRadioButton*, 5> rbBlockPosMode{};
  QDoubleSpinBox *eBlockWidth = nullptr, *eBlockHeight = nullptr;
  QCheckBox *chBlockWantMaxWidth = nullptr, *chBlockCompactable = nullptr,
            *chBlockFitFieldsToBlock = nullptr;
  QGroupBox* gbSpacing = nullptr;
  std::array<QDoubleSpinBox*, 4> eBlockSpacing{};  // left, top, right, bottom
  QRadioButton *rbBlockUpstream = nullptr, *rbBlockDownstream = nullptr,
               *rbBlockKeepStream = nullptr, *rbBlockMoveStream = nullptr,
               *rbStartLabelTopLeft = nullptr, *rbStartLabelSelected = nullptr;
  QWidget *pnBlockFlow = nullptr, *pnBlockStream = nullptr, *pnStartLabel = nullptr,
          *pnBlockNest = nullptr;
  QComboBox* cbBlockNestMode = nullptr;
  // Inside page of a block other than a chart: its background image.
  QWidget* tabBlockInside = nullptr;
  QLineEdit* eBackgroundImageName = nullptr;
  QPushButton* btBackgroundImageBrowse = nullptr;
  std::array<QRadioButton*, 4> rbBlockImageDisplay{};       // smart, full, direct, mosaic
  QGroupBox *gbBlockImage = nullptr, *gbGraphic = nullptr;  // the one shown by the block
  // Chart: line, area, vertical bars, horizontal bars, pie, points.
  std::array<QToolButton*, 6> btGraphicType{};
  QComboBox *cbGraphicStartBlock = nullptr, *cbGraphicIncBlock = nullptr,
            *cbGraphicXField = nullptr, *cbGraphicLegendPosition = nullptr,
            *cbGraphicLegendText = nullptr;
  QLineEdit* eGraphicYFields = nullptr;
  QRadioButton *rbGraphic2D = nullptr, *rbGraphic3D = nullptr;
  QSpinBox* tbGraphicDepth = nullptr;
  QComboBox* cbGraphicWallColor = nullptr;  // shown with the walls
  TChartSampleBox* pbGraphicSample = nullptr;
  QCheckBox *chGraphicWantAxis = nullptr, *chGraphicWantWalls = nullptr,
            *chGraphicWantGrid = nullptr, *chGraphicWantMarks = nullptr,
            *chGraphicWantLegendShadow = nullptr, *chGraphicTrend = nullptr;
  QRadioButton *rbBlockVisible = nullptr, *rbBlockInvisible = nullptr,
               *rbBlockVisibleOnCondition = nullptr;
  QToolButton* btBlockVisibleCondition = nullptr;
  QGroupBox* gbBlockModel = nullptr;
  QRadioButton *rbBlockModelNone = nullptr, *rbBlockModelStatic = nullptr;
  QWidget* pnBlockModelName = nullptr;
  QComboBox* cbBlockModelName = nullptr;
  QCheckBox* chBlockWantContinuity = nullptr;
  QDoubleSpinBox *eColorGradientTopMargin = nullptr, *eColorGradientBottomMargin = nullptr;
  // Border and background group, on the block or field box page shown.
  QWidget* gbBorderAndBrush = nullptr;
  QComboBox *cbBorderStyle = nullptr, *cbBorderColor = nullptr, *cbBrushStyle = nullptr,
            *cbBrushColor = nullptr;
  std::array<QSpinBox*, 4> eBorderWidth{};  // left, top, right, bottom
  QSpinBox* eBorderEqualWidth = nullptr;
  QDoubleSpinBox* eBorderRadius = nullptr;
  QCheckBox* chBordersEqual = nullptr;
  std::array<QToolButton*, 8> btBorderTemplate{};
  QWidget *tabFieldGeneral = nullptr, *tabFieldInside = nullptr, *tabFieldHyperlink = nullptr;
  // General
  QLineEdit* eFieldName = nullptr;
  QLineEdit* eFieldDescription = nullptr;
  QGroupBox* rgDataType = nullptr;
  // Constant (source page "Const" or "ConstBool")
  QWidget *pnSourceConst = nullptr, *pnSourceConstBool = nullptr;
  QLabel* laFieldValue = nullptr;
  QLineEdit* eFieldValue = nullptr;
  QPushButton* btFieldValueBrowse = nullptr;  // memo and image constants
  QRadioButton *rbFieldValueTrue = nullptr, *rbFieldValueFalse = nullptr;
  // Visibility (box page): visible, on condition, invisible, hidden at design time
  QGroupBox* gbFieldVisibility = nullptr;
  QRadioButton *rbFieldVisible = nullptr, *rbFieldVisibleOnCondition = nullptr,
               *rbFieldInvisible = nullptr, *rbFieldInvisibleAtDesignTime = nullptr;
  QToolButton* btFieldVisibleCondition = nullptr;
  // Visual model (box page): none, permanent, defined by a formula
  QGroupBox* gbFieldModel = nullptr;
  QRadioButton *rbFieldModelNone = nullptr, *rbFieldModelStatic = nullptr,
               *rbFieldModelDynamic = nullptr;
  QWidget* pnFieldModelName = nullptr;
  QComboBox* cbFieldModelName = nullptr;  // the model's blocks, each with its picture
  QToolButton* btFieldModelFormula = nullptr;
  std::array<QRadioButton*, 7> rbDataType{};  // text, number, time, boolean, memo, image, none
  // Source (general page)
  QGroupBox* gbSource = nullptr;
  QRadioButton *rbSourceData = nullptr, *rbSourceConst = nullptr, *rbSourceCalc = nullptr,
               *rbSourceProg = nullptr, *rbSourceMirror = nullptr;
  QComboBox *cbDbField = nullptr, *cbPrimaryBlock = nullptr, *cbPrimaryField = nullptr;
  QWidget *pnSourceData = nullptr, *pnSourceMirror = nullptr;
  QCheckBox *chFieldGroupCriterion = nullptr, *chFieldDecimalPlaces = nullptr;
  QSpinBox* eFieldDecimalPlaces = nullptr;
  // Position page
  QWidget* tabFieldBounds = nullptr;
  std::array<QRadioButton*, 5> rbFieldPosMode{};
  QWidget *pnFieldAnchored = nullptr, *pnFieldSlave = nullptr, *pnFieldNested = nullptr;
  QComboBox *cbAnchorBaseField = nullptr, *cbLeftMaster = nullptr, *cbRightMaster = nullptr,
            *cbFieldNestMode = nullptr;
  std::array<QRadioButton*, 4> rbAnchorSide{};       // left, top, right, bottom
  std::array<QRadioButton*, 3> rbAnchorAlignment{};  // left or top, middle, right or bottom
  QDoubleSpinBox* eAnchorLength = nullptr;
  QRadioButton *rbFieldSlaveStd = nullptr, *rbFieldSlaveLevel = nullptr;
  QSpinBox *eFieldSlaveTopLevel = nullptr, *eFieldSlaveBottomLevel = nullptr;
  QDoubleSpinBox *eFieldWidth = nullptr, *eFieldHeight = nullptr, *eFieldX = nullptr,
                 *eFieldY = nullptr;
  QCheckBox *chFieldWantMaxWidth = nullptr, *chFieldCompactable = nullptr,
            *chFieldExtendable = nullptr;
  // Calculation (general page, calculated fields)
  QGroupBox* pnCalc = nullptr;
  QRadioButton *rbCalcInfo = nullptr, *rbCalcVert = nullptr, *rbCalcHorz = nullptr;
  QComboBox *cbCalcName = nullptr, *cbCalcBaseField = nullptr;
  // The level of a calculation over a base field, and the level of a count.
  QLineEdit *eCalcGroupLevel = nullptr, *eCountGroupLevel = nullptr;
  QLabel *laCalcGroupLevel = nullptr, *laCountGroupLevel = nullptr;
  QLabel *laCalcName = nullptr, *laCalcBaseField = nullptr;
  QToolButton *btCalcFormula = nullptr, *btCalcAutoIncResetFormula = nullptr;
  // Inside
  QRadioButton *rbFieldDisplayStandard = nullptr, *rbFieldDisplayBarcode = nullptr,
               *rbFieldDisplayCustom = nullptr;
  QComboBox* cbFormat = nullptr;
  // Standard options (format, angle, values that change, alignments), an
  // image's display mode, a custom displayer and its format, inner margins.
  QWidget *pnFieldDisplayStdOptions = nullptr, *pnFieldDisplayStdImage = nullptr,
          *pnFieldDisplayCustom = nullptr;
  QSpinBox* eFontAngle = nullptr;
  QCheckBox* chFieldWantDistinctValues = nullptr;
  std::array<QToolButton*, 3> btAlign{};               // left, centre, right
  std::array<QToolButton*, 3> btVertAlign{};           // top, centre, bottom
  std::array<QRadioButton*, 4> rbFieldImageDisplay{};  // smart, full, direct, mosaic
  QComboBox* cbFieldDisplayer = nullptr;
  QLineEdit* eFieldCustomFormat = nullptr;
  QDoubleSpinBox *eFieldLeftMargin = nullptr, *eFieldTopMargin = nullptr;
  QGroupBox* pnFieldDisplayBarcode = nullptr;
  QComboBox* cbBarcode = nullptr;
  QRadioButton *rbBarcodeHorizontal = nullptr, *rbBarcodeAscending = nullptr,
               *rbBarcodeDescending = nullptr;
  std::array<QCheckBox*, 6> chBarcode{};  // value, check, print check, nominal, margins, bearers
  QGroupBox* gbFieldFont = nullptr;
  QComboBox *cbFontName = nullptr, *cbFontSize = nullptr, *cbFontColor = nullptr;
  QToolButton *btFontBold = nullptr, *btFontItalic = nullptr, *btFontUnderline = nullptr,
              *btFontStrikeOut = nullptr, *btFontSizePlus = nullptr, *btFontSizeMinus = nullptr;
  // Sample panel of the inside page: the sample's value by type (pages
  // "Standard", "Boolean", "Memo", "Image") and the drawn sample.
  QGroupBox* pnFieldSample = nullptr;
  QStackedWidget* nbFieldSampleValue = nullptr;
  QLineEdit *eFieldSampleValue = nullptr, *eFieldSampleImageValue = nullptr;
  QRadioButton *rbFieldSampleValueTrue = nullptr, *rbFieldSampleValueFalse = nullptr;
  QPlainTextEdit* eFieldSampleMemoValue = nullptr;
  QPushButton* btFieldSampleImageBrowse = nullptr;
  TFieldSampleBox* pbFieldSample = nullptr;
  // Hyperlink
  QRadioButton *rbInteractiveOnProtocol = nullptr, *rbInteractiveYes = nullptr,
               *rbInteractiveOnCondition = nullptr, *rbInteractiveNo = nullptr;
  QToolButton* btHyperlinkCondition = nullptr;
  QGroupBox* gbFieldHyperlink = nullptr;  // shown while the field may link
  QLineEdit* eHyperlink = nullptr;
  QPushButton* btHyperlinkBrowse = nullptr;
  QComboBox* cbHyperlinkView = nullptr;            // "[Néant]", then the pop-up views
  std::array<QRadioButton*, 5> rbHyperlinkKind{};  // internet, report, view, program, file
  QRadioButton *rbHyperlinkConst = nullptr, *rbHyperlinkFormula = nullptr;
  QToolButton *btHyperlinkFormula = nullptr, *btHyperlinkFilterFormula = nullptr,
              *btHyperlinkSubtitleFormula = nullptr;
  QGroupBox* gbHyperlinkOptions = nullptr;
  QCheckBox *chHyperlinkFilter = nullptr, *chHyperlinkSubtitle = nullptr;

 private:
  void BuildDocument();
  void BuildDocGeneral();
  void BuildDocLayout();
  void BuildDocGroups();
  void FillDocGeneral();
  void FillDocLayout();
  void FillGroups();
  // The list of the model's fixed blocks the report inherits, written back.
  void InheritableBlocksChanged();
  void BuildPrinter();
  void BuildBlock();
  // The print-before (0) or print-after (1) controls in their group.
  void BuildPrintSequence(QGroupBox* group, int side);
  void BuildPageFeed(QGroupBox* group);
  void BuildOccurrence(QFormLayout* form);
  void FillOccurrence(const TReportBlock& block);
  // Which of a print sequence's controls show, by its checked mode.
  void ShowPrintSequenceMode(int side);
  void FillDocument();
  void FillPrinter();
  void FillBlock(const TReportBlock& block);
  void BuildBlockBounds();
  void BuildBlockBox();
  void BuildBlockInside();
  void FillBlockInside(const TReportBlock& block);
  void BuildGraphic(QVBoxLayout* page);
  void FillGraphic(const TReportBlock& block);
  // The options the chart controls show, written to the block at once.
  void GraphicOptionsChanged();
  // The file box of a browse button over `box`: a picture, or a text file;
  // the file chosen in its portable form.
  std::optional<std::string> BrowseFile(const QLineEdit& box, bool picture);
  void BuildBorderAndBrush();
  void FillBlockBounds(const TReportBlock& block);
  // The group on `page`, filled from the element; `gradients` entries.
  void FillBorderAndBrush(QWidget* page, const TReportElement& element, int gradients);
  // The position page's choice applied; `modeClicked` presets the options.
  void BlockPositionChanged(bool modeClicked);
  // The elements the box group acts on: the block, or the selected fields.
  std::vector<TReportElement*> BoxElements() const;
  int BoxGradients() const;
  void BuildGeneral();
  void BuildSource(QFormLayout* form);
  void BuildDataType(QFormLayout* form);
  void BuildConstant(QGridLayout* grid);
  void BuildFieldVisibility();
  void FillFieldVisibility(const TReportField& field);
  void BuildFieldModel();
  void FillFieldModel(const TReportField& field);
  void BuildFieldBounds();
  void FillSource(const TReportField& field);
  void FillFieldBounds(const TReportField& field);
  // The position page's choice applied; `modeClicked` clears the anchor.
  void FieldPositionChanged(bool modeClicked);
  void FillPrimaryFields(const TReportField& field);
  void BuildInside();
  void BuildFieldSample(QGridLayout* grid);
  void FillAlignmentButtons();
  void FillFieldSample(const TReportField& field);
  // The sample's value edited; the report is left alone.
  void SampleValueChanged();
  void BuildHyperlink();
  void FillField(const TReportField& field);
  // Which controls of the link group show, after every control of the page.
  void UpdateHyperlinkVisibility();
  // The calculation list and options for the mode (none: nothing chosen).
  void FillCalc(const TReportField& field, std::optional<TCalcMode> mode);
  void ApplyCalc();
  void FillBarcode(const TReportField& field);
  void BarcodeChanged();
  // Runs a control's handler with errors shown, never let out.
  void Handle(const std::function<void()>& handler);

  TDesignViewerForm& view_;
  design::TFieldProperties fields_;
  design::TDocumentProperties document_;
  bool paperTyped_ = false;
  int groupRow_ = 1;           // the groups grid's current level
  std::string warnedPrinter_;  // a missing printer is reported once
  bool filling_ = false;
};

}  // namespace qy
