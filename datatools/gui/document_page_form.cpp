/*
 * Builds the wizard page that picks a report's document style, paper, languages, titles, breaks,
 * label or envelope geometry and invoice columns. The constructor creates and wires the widgets,
 * Init fills the lists and formats, and Enter applies the default breaks and shows the result. The
 * report, its document and its builder hold the real state: most handlers change them through
 * Guarded, then Refresh redraws the controls from them. The updating_ flag is up while controls
 * are being filled, so that their signals do not write back. Validate moves the checked languages
 * and invoice columns, which live in the lists until then, into the report.
 */
#include "datatools/gui/document_page_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <algorithm>
#include <cmath>

#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/gfield.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_object.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/config.h"
#include "lib/conversions.h"
#include "lib/gui/dialogs.h"
#include "lib/gui/repeat_button.h"
#include "lib/gui/spin_edit.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "lib/worklog.h"
#include "platform/nocase.h"
#include "platform/text.h"
#include "report/model/document.h"
#include "report/model/float_block.h"
#include "report/run/design/design_report.h"
#include "report/run/device_report.h"

namespace qy {

namespace {

// The message number is narrowed to 16 bits, so it must lie between 0 and 65535.
QString DocText(int number) { return Q(LangStr(std::uint16_t(number))); }

// The page's columns: the style and the paper on the left; on the right the
// languages, the options box beside the right notebook, the bottom notebook.
constexpr int kRightAreaX = 160, kRightAreaWidth = 540;
// The top notebook ends at 4 + 84 = 88, so the options box starts 4 pixels below it.
constexpr int kOptionsTop = 92, kOptionsWidth = 250;
// This gives 160 + 250 + 4 = 414 and 540 - 250 - 4 = 286, so the right notebook ends at 700, the
// same edge as the whole right area.
constexpr int kRightX = kRightAreaX + kOptionsWidth + 4,
              kRightWidth = kRightAreaWidth - kOptionsWidth - 4;

// The place is relative to the parent. A text of 0 is passed for widgets that have no caption of
// their own.
template <typename W>
W* DocPlaced(QWidget* parent, const char* name, int text, int x, int y, int w, int h) {
  W* widget = Named<W>(parent, name, text);
  widget->setGeometry(x, y, w, h);
  return widget;
}

// A caption at its place, as wide as its text when the design's width is
// too small for it.
QLabel* DocCaption(QWidget* parent, int text, int x, int y, int w) {
  // The text must be set before the width is computed, because sizeHint measures it. A translation
  // longer than the design's width then widens the label instead of being cut.
  auto* label = new QLabel(DocText(text), parent);
  label->setGeometry(x, y, std::max(w, label->sizeHint().width()), 18);
  return label;
}

// A length in the document's unit: the user's number settings, at most
// 10000, a step of 0.1; the format and the unit come at Init.
TQySpinEdit* LengthEdit(QWidget* parent, const char* name, int x, int y, int w = 70) {
  auto* edit = DocPlaced<TQySpinEdit>(parent, name, 0, x, y, w, 22);
  // The edit takes the user's number settings as they are when the page is built.
  edit->Rules().Formats = Environment().UserFormat;
  edit->SetFormat("0.00");
  edit->SetMaxValue(kMaxPaperSide);
  // The move cross of the envelope reads this same step, so one click there moves the address by
  // 0.1 of the document's unit.
  edit->Rules().Step = 0.1L;
  return edit;
}

// The unit symbol's label on the right of a length edit.
QLabel* UnitLabel(QWidget* edit, int number) {
  // The label is placed from the edit's geometry, so the edit must already be at its place. For
  // the paper width edit at 66, 62 and 58 wide, the label lands at 66 + 58 + 2 = 126 and 64.
  auto* label = new QLabel(edit->parentWidget());
  label->setObjectName(QString("laUnit%1").arg(number));
  label->setGeometry(edit->x() + edit->width() + 2, edit->y() + 2, 22, 18);
  return label;
}

// Returns the names in the order of the rows. The name comes from the user data and not from the
// row's text, since the invoice lists show a field's description but keep its name in the data.
std::vector<std::string> CheckedNames(const QListWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->checkState() == Qt::Checked)
      names.push_back(list->item(i)->data(Qt::UserRole).toString().toStdString());
  return names;
}

// The comparison is exact, so names that differ in case count as different.
bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

// Everything is created once with fixed places; the parts that depend on the document (texts,
// formats, tops and heights) come later from Init, Refresh and PlaceByStyle. Arrays used side by
// side in the loops below must keep the same order.
TDlgWizardDocumentForm::TDlgWizardDocumentForm(QWidget* parent)
    : TWizardPageForm(Msg::DocumentPageCaption, 13500, parent) {
  PageNumber = pgDocument;
  QWidget* main = MainPanel();
  rgDocumentStyle =
      DocPlaced<QGroupBox>(main, "rgDocumentStyle", Msg::DocumentStyleGroup, 4, 4, 150, 176);
  rgDocumentStyle->setProperty(kRadioGroupProperty, true);
  auto* styles = new QButtonGroup(this);
  // The button's id and its index in styleButtons are both the numeric value of TDocumentStyle.
  // StyleClicked casts the id back and Refresh indexes the vector with the style, so the three
  // must stay in step.
  for (int i = 0; i < 7; ++i) {
    auto* b = new QRadioButton(rgDocumentStyle);
    b->setObjectName(QString("rbStyle%1").arg(i));
    b->setGeometry(8, 20 + i * 21, 136, 20);
    styles->addButton(b, i);
    styleButtons.push_back(b);
  }
  // idClicked comes from a user's click and not from setChecked, so Refresh can check a style
  // button without starting a style change.
  connect(styles, &QButtonGroup::idClicked, this, &TDlgWizardDocumentForm::StyleClicked);

  gbPaperSheet = DocPlaced<QGroupBox>(main, "gbPaperSheet", Msg::PaperSheetGroup, 4, 184, 150, 196);
  DocCaption(gbPaperSheet, Msg::PaperFormatLabel, 8, 18, 130);
  cbPaperSize = DocPlaced<QComboBox>(gbPaperSheet, "cbPaperSize", 0, 8, 36, 134, 22);
  cbPaperSize->setMaxVisibleItems(20);
  DocCaption(gbPaperSheet, Msg::PaperWidthLabel, 8, 64, 60);
  ePaperWidth = LengthEdit(gbPaperSheet, "ePaperWidth", 66, 62, 58);
  DocCaption(gbPaperSheet, Msg::PaperHeightLabel, 8, 90, 58);
  ePaperHeight = LengthEdit(gbPaperSheet, "ePaperHeight", 66, 88, 58);
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight}) {
    // The paper's sides get a lower bound here; the label and envelope edits made by the same
    // helper do not.
    e->SetMinValue(kMinPaperSide);
    // The labels are numbered from their place in unitLabels: 1 and 2 for the paper, 3 to 8 for
    // the label sizes, 9 to 12 for the envelope. Init writes the unit symbol into each of them.
    unitLabels.push_back(UnitLabel(e, int(unitLabels.size()) + 1));
  }
  auto* orientation = new QButtonGroup(this);
  rbPortrait =
      DocPlaced<QRadioButton>(gbPaperSheet, "rbPortrait", Msg::PortraitButton, 8, 116, 130, 20);
  rbLandscape =
      DocPlaced<QRadioButton>(gbPaperSheet, "rbLandscape", Msg::LandscapeButton, 8, 138, 130, 20);
  orientation->addButton(rbPortrait);
  orientation->addButton(rbLandscape);
  DocCaption(gbPaperSheet, Msg::SliceCountLabel, 8, 166, 70);
  ePaperSliceCount = DocPlaced<TQySpinEdit>(gbPaperSheet, "ePaperSliceCount", 0, 82, 164, 60, 22);
  ePaperSliceCount->Rules().Formats = Environment().UserFormat;
  ePaperSliceCount->SetFormat("0");
  // A document has at least one slice, and LoadPaper falls back to 1 when slices do not apply.
  ePaperSliceCount->SetMinValue(1);

  // On the right of the style and the paper: the languages above, the
  // options box and the right notebook side by side (placed by style), the
  // bottom notebook under them.
  nbTop = DocPlaced<QStackedWidget>(main, "nbTop", 0, kRightAreaX, 4, kRightAreaWidth, 84);
  // Page 0 holds the languages and page 1 is blank; Refresh shows the blank one when the style is
  // dsNoDocument.
  auto* normal = new QWidget;
  DocCaption(normal, Msg::LanguagesLabel, 0, 0, 160);
  lbLanguages = DocPlaced<QListWidget>(normal, "lbLanguages", 0, 0, 18, kRightAreaWidth, 64);
  nbTop->addWidget(normal);
  nbTop->addWidget(new QWidget);

  gbOptions = DocPlaced<QGroupBox>(main, "gbOptions", Msg::DocOptionsGroup, kRightAreaX,
                                   kOptionsTop, kOptionsWidth, 177);
  laModel = DocCaption(gbOptions, Msg::VisualModelLabel, 8, 19, kOptionsWidth - 16);
  laModel->setObjectName("laModel");
  cbModelName = DocPlaced<QComboBox>(gbOptions, "cbModelName", 0, 8, 34, kOptionsWidth - 118, 22);
  btShowGallery = DocPlaced<QPushButton>(gbOptions, "btShowGallery", Msg::ShowGalleryButton,
                                         kOptionsWidth - 106, 32, 98, 26);
  laTitle = DocCaption(gbOptions, Msg::DocTitleLabel, 8, 64, kOptionsWidth - 16);
  laTitle->setObjectName("laTitle");
  meTitle = DocPlaced<QPlainTextEdit>(gbOptions, "meTitle", 0, 8, 79, kOptionsWidth - 16, 33);
  laSubTitle = DocCaption(gbOptions, Msg::DocSubTitleLabel, 8, 121, kOptionsWidth - 16);
  laSubTitle->setObjectName("laSubTitle");
  meSubTitle =
      DocPlaced<QPlainTextEdit>(gbOptions, "meSubTitle", 0, 8, 136, kOptionsWidth - 16, 33);
  for (QPlainTextEdit* edit : {meTitle, meSubTitle}) edit->setContentsMargins(0, 0, 0, 0);

  // The right notebook: blank, breaks, labels, envelopes.
  nbRight = DocPlaced<QStackedWidget>(main, "nbRight", 0, kRightX, kOptionsTop, kRightWidth, 177);
  // Refresh turns the chosen panel into a page index with a plain cast, so the order of the
  // addWidget calls must follow the values of that enumeration. The same holds for the bottom
  // notebook.
  nbRight->addWidget(new QWidget);
  // The group starts without a parent and belongs to the notebook once addWidget has been called
  // on it.
  auto* breaks = new QGroupBox(DocText(Msg::ListBreaksGroup));
  breaks->setObjectName("gbBreaks");
  pnBreak0 = DocPlaced<QWidget>(breaks, "pnBreak0", 0, 0, 16, kRightWidth, 106);
  laSort0 = DocPlaced<QLabel>(pnBreak0, "laSort0", 0, 8, 0, 110, 18);
  laSortDescription0 = DocPlaced<QLabel>(pnBreak0, "laSortDescription0", 0, 120, 0, 110, 18);
  rbSort0Chapter =
      DocPlaced<QRadioButton>(pnBreak0, "rbSort0Chapter", Msg::ChapterHeadButton, 8, 18, 220, 18);
  rbSort0Paragraph = DocPlaced<QRadioButton>(pnBreak0, "rbSort0Paragraph", Msg::ParagraphHeadButton,
                                             8, 36, 220, 18);
  rbSort0NoBreak =
      DocPlaced<QRadioButton>(pnBreak0, "rbSort0NoBreak", Msg::NoBreakButton, 8, 54, 220, 18);
  chNewPageOnChapters = DocPlaced<QCheckBox>(
      pnBreak0, "chNewPageOnChapters", Msg::NewPageOnChaptersBox, 8, 76, kRightWidth - 10, 20);
  // The three choices of the first criterion exclude each other. The new page box stays out of the
  // group, because it is switched independently of them.
  auto* sort0 = new QButtonGroup(this);
  for (QRadioButton* b : {rbSort0Chapter, rbSort0Paragraph, rbSort0NoBreak}) sort0->addButton(b);
  pnBreak1 = DocPlaced<QWidget>(breaks, "pnBreak1", 0, 0, 122, kRightWidth, 53);
  laSort1 = DocPlaced<QLabel>(pnBreak1, "laSort1", Msg::SecondSortCriterion, 8, 0, 110, 18);
  laSortDescription1 = DocPlaced<QLabel>(pnBreak1, "laSortDescription1", 0, 120, 0, 110, 18);
  rbSort1Paragraph = DocPlaced<QRadioButton>(pnBreak1, "rbSort1Paragraph", Msg::ParagraphHeadButton,
                                             8, 17, 220, 18);
  rbSort1NoBreak =
      DocPlaced<QRadioButton>(pnBreak1, "rbSort1NoBreak", Msg::NoBreakButton, 8, 33, 220, 18);
  auto* sort1 = new QButtonGroup(this);
  for (QRadioButton* b : {rbSort1Paragraph, rbSort1NoBreak}) sort1->addButton(b);
  nbRight->addWidget(breaks);
  auto* labels = new QWidget;
  DocCaption(labels, Msg::LabelRefsLabel, 0, 0, kRightWidth);
  lbLabelRefs = DocPlaced<QListWidget>(labels, "lbLabelRefs", 0, 0, 18, 130, 156);
  btAddLabelParams =
      DocPlaced<QPushButton>(labels, "btAddLabelParams", Msg::SaveButton, 134, 18, 106, 26);
  btDeleteLabelParams =
      DocPlaced<QPushButton>(labels, "btDeleteLabelParams", Msg::DeleteAmpButton, 134, 48, 106, 26);
  nbRight->addWidget(labels);
  auto* envelopes = new QWidget;
  btEnvAddressSave = DocPlaced<QPushButton>(envelopes, "btEnvAddressSave",
                                            Msg::SaveEnvelopeDefaultsButton, 0, 0, kRightWidth, 26);
  nbRight->addWidget(envelopes);

  // The bottom notebook: blank, list, labels, envelopes, invoices.
  nbBottom = DocPlaced<QStackedWidget>(main, "nbBottom", 0, kRightAreaX, kOptionsTop + 181,
                                       kRightAreaWidth, 91);
  nbBottom->addWidget(new QWidget);
  // No parent is given here; the notebook takes the box over a few lines below.
  gbListComponents = DocPlaced<QGroupBox>(nullptr, "gbListComponents", Msg::ListContentsGroup, 0, 0,
                                          kRightAreaWidth, 91);
  rbShowData = DocPlaced<QRadioButton>(gbListComponents, "rbShowData", Msg::ShowDataOnlyButton, 8,
                                       18, 300, 20);
  rbShowChart = DocPlaced<QRadioButton>(gbListComponents, "rbShowChart", Msg::ShowChartOnlyButton,
                                        8, 40, 300, 20);
  rbShowDataAndChart = DocPlaced<QRadioButton>(gbListComponents, "rbShowDataAndChart",
                                               Msg::ShowDataAndChartButton, 8, 62, 300, 20);
  nbBottom->addWidget(gbListComponents);
  // Labels: their size, their spacing and the sheet's margins, side by side.
  auto* labelSizes = new QWidget;
  // The order is width, height, left margin, top margin, right spacing, bottom spacing.
  // ShowLabels, LabelEdited and SaveLabelRef all address labelEdits by these indexes, so a change
  // of order must be made in each of them.
  const int labelTexts[] = {Msg::LabelWidthLabel, Msg::LabelHeightLabel, Msg::LabelLeftLabel,
                            Msg::LabelTopLabel,   Msg::LabelAcrossLabel, Msg::LabelDownLabel};
  const char* labelNames[] = {"eLabelWidth",     "eLabelHeight",       "eLabelLeftMargin",
                              "eLabelTopMargin", "eLabelRightSpacing", "eLabelBottomSpacing"};
  // (540 - 8) / 3 gives 177, so the three groups start at 0, 181 and 362 and the last one ends at
  // 539, inside the area.
  const int groupWidth = (kRightAreaWidth - 8) / 3;
  gbLabelSize =
      DocPlaced<QGroupBox>(labelSizes, "gbLabelSize", Msg::LabelSizeGroup, 0, 0, groupWidth, 86);
  gbMargins = DocPlaced<QGroupBox>(labelSizes, "gbMargins", Msg::LabelSheetMarginsGroup,
                                   groupWidth + 4, 0, groupWidth, 86);
  gbLabelSpacing = DocPlaced<QGroupBox>(labelSizes, "gbLabelSpacing", Msg::LabelSpacingGroup,
                                        2 * (groupWidth + 4), 0, groupWidth, 86);
  QGroupBox* labelGroups[] = {gbLabelSize, gbMargins, gbLabelSpacing};
  for (int i = 0; i < 6; ++i) {
    // Two edits share each group: i / 2 picks the group and i % 2 the row. For i = 3 this is
    // gbMargins and its second row, at y = 52.
    QGroupBox* group = labelGroups[i / 2];
    const int y = 22 + (i % 2) * 30;
    DocCaption(group, labelTexts[i], 6, y + 2, groupWidth - 92);
    // With a group 177 wide the edit starts at 91 and is 62 wide, so its unit label takes 155 to
    // 177 and just fits.
    labelEdits[std::size_t(i)] = LengthEdit(group, labelNames[i], groupWidth - 86, y, 62);
    unitLabels.push_back(UnitLabel(labelEdits[std::size_t(i)], int(unitLabels.size()) + 1));
  }
  nbBottom->addWidget(labelSizes);
  // The envelope's address: its size, and its position with the move cross.
  auto* address = new QWidget;
  gbEnvAddressSize = DocPlaced<QGroupBox>(address, "gbEnvAddressSize",
                                          Msg::EnvelopeAddressSizeGroup, 0, 0, 200, 86);
  gbEnvAddressPos = DocPlaced<QGroupBox>(address, "gbEnvAddressPos", Msg::EnvelopePositionGroup,
                                         204, 0, kRightAreaWidth - 204, 86);
  const char* envelopeNames[] = {"eEnvAddressWidth", "eEnvAddressHeight", "eEnvAddressX",
                                 "eEnvAddressY"};
  const int envelopeTexts[] = {Msg::LabelWidthLabel, Msg::LabelHeightLabel, Msg::EnvelopeXLabel,
                               Msg::EnvelopeYLabel};
  for (int i = 0; i < 4; ++i) {
    // Indexes 0 and 1 are the width and height in the size group, 2 and 3 the horizontal and
    // vertical position in the other one. ShowEnvelopes and EnvelopeEdited rely on this order.
    QGroupBox* group = i < 2 ? gbEnvAddressSize : gbEnvAddressPos;
    const int y = 22 + (i % 2) * 30;
    DocCaption(group, envelopeTexts[i], 6, y + 2, i < 2 ? 96 : 30);
    envelopeEdits[std::size_t(i)] = LengthEdit(group, envelopeNames[i], i < 2 ? 104 : 40, y, 64);
    unitLabels.push_back(UnitLabel(envelopeEdits[std::size_t(i)], int(unitLabels.size()) + 1));
  }
  const char* moves[] = {"btEnvMoveLeft", "btEnvMoveUp", "btEnvMoveRight", "btEnvMoveDown"};
  const char* glyphs[] = {"◀", "▲", "▶", "▼"};
  // A cross beside the position's edits.
  const int moveX[] = {150, 170, 190, 170}, moveY[] = {40, 20, 40, 60};
  for (int i = 0; i < 4; ++i) {
    auto* b = new TRepeatButton(gbEnvAddressPos);
    b->setObjectName(moves[i]);
    b->setText(QString::fromUtf8(glyphs[i]));
    b->setGeometry(moveX[i], moveY[i], 20, 20);
    // The buttons run left, up, right, down: even ones act on the horizontal edit (index 2), odd
    // ones on the vertical edit (index 3). The first two subtract a step and the last two add one,
    // so "up" lowers the vertical offset.
    TQySpinEdit* edit = envelopeEdits[i % 2 == 0 ? 2u : 3u];
    const int direction = i < 2 ? -1 : 1;
    // The edit and the direction are captured by value, because both are locals of the loop and
    // the handler outlives it.
    b->OnClick = [this, edit, direction](QObject*) {
      if (!Initialized()) return;
      edit->SetValue(MoveEnvelope(edit->Value(), edit->Rules().Step, direction));
    };
    envelopeMoves[std::size_t(i)] = b;
  }
  nbBottom->addWidget(address);
  auto* invoices = new QWidget;
  DocCaption(invoices, Msg::InvoiceColumnsLabel, 0, 0, kRightAreaWidth);
  const int invoiceTexts[] = {Msg::InvoiceBodyList, Msg::InvoiceAddressList,
                              Msg::InvoiceBusinessList};
  // Pointers to the member pointers let the loop below store each list it creates in its own
  // member.
  QListWidget** invoiceLists[] = {&lbBodyFields, &lbAddressFields, &lbBusinessFields};
  const char* invoiceNames[] = {"lbBodyFields", "lbAddressFields", "lbBusinessFields"};
  const int listWidth = (kRightAreaWidth - 8) / 3;
  for (int i = 0; i < 3; ++i) {
    DocCaption(invoices, invoiceTexts[i], i * (listWidth + 4), 18, listWidth);
    *invoiceLists[i] = DocPlaced<QListWidget>(invoices, invoiceNames[i], 0, i * (listWidth + 4), 36,
                                              listWidth, 98);
  }
  nbBottom->addWidget(invoices);
  // The width is 160 + 540 + 4 = 704, which leaves a margin of 4 pixels on the right.
  main->setMinimumSize(kRightAreaX + kRightAreaWidth + 4, 384);
  // The mouse enters a list's viewport rather than the list itself, so the filter goes there. The
  // notebook and the main panel are watched as well, so that leaving a list for the space around
  // it clears the highlighted zone.
  for (QWidget* w : {lbBodyFields->viewport(), lbAddressFields->viewport(),
                     lbBusinessFields->viewport(), static_cast<QWidget*>(nbBottom), MainPanel()})
    w->installEventFilter(this);

  // Handlers.
  connect(cbPaperSize, &QComboBox::activated, this, [this](int index) {
    // Each item's data is the paper's code, set in Init. The activated signal comes from the
    // user's choice, so refilling the list or setting its index does not come through here.
    Guarded([&] { Doc().SetPaperSize(cbPaperSize->itemData(index).toInt()); });
    Wizard->ShowSheetThumbnail(true);
  });
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight})
    e->OnChange = [this](QObject*) {
      // The sides can be typed for the custom paper; for a named paper the values are just shown
      // by LoadPaper and must not be written back.
      if (!Initialized() || Doc().PaperSize() != kCustomPaper) return;
      const auto width = TypedPaperSide(ePaperWidth->Value());
      const auto height = TypedPaperSide(ePaperHeight->Value());
      // While one side is not yet usable the document keeps its former size. Both sides are then
      // assigned in one call, so it does not see a new width with an old height.
      if (!width || !height) return;
      Guarded([&] { Doc().AssignPaperSize(kCustomPaper, *width, *height); });
      Wizard->ShowSheetThumbnail(true);
    };
  connect(rbPortrait, &QRadioButton::clicked, this, [this] {
    // The clicked signal is not sent by setChecked, so LoadPaper can show the orientation without
    // changing the document.
    Guarded([&] { Doc().SetOrientation(poPortrait); });
    Wizard->ShowSheetThumbnail(true);
  });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] {
    Guarded([&] { Doc().SetOrientation(poLandscape); });
    Wizard->ShowSheetThumbnail(true);
  });
  ePaperSliceCount->OnChange = [this](QObject*) {
    // LoadPaper also sets this edit; Guarded drops the call in that case because updating_ is up.
    Guarded([&] { Doc().SetPaperSliceCount(ePaperSliceCount->Rules().IntValue()); });
  };
  // Pairs each control with the kind of click that LayoutAfterClick understands, so that one
  // handler serves all six.
  const std::pair<QAbstractButton*, TBreakButton> breakButtons[] = {
      {rbSort0Chapter, bbSort0Chapter},     {rbSort0Paragraph, bbSort0Paragraph},
      {rbSort0NoBreak, bbSort0NoBreak},     {chNewPageOnChapters, bbNewPageOnChapters},
      {rbSort1Paragraph, bbSort1Paragraph}, {rbSort1NoBreak, bbSort1NoBreak}};
  for (const auto& [button, kind] : breakButtons)
    connect(button, &QAbstractButton::clicked, this, [this, kind, button](bool checked) {
      if (updating_) return;
      (void)button;
      // The click is turned into a whole new layout computed from the old one. Refresh then
      // redraws the buttons from it, so a choice that affects other buttons shows at once; the
      // thumbnail is left alone.
      Builder().Layout = LayoutAfterClick(Builder().Layout, kind, checked);
      Refresh(false);
    });
  for (QRadioButton* b : {rbShowData, rbShowChart, rbShowDataAndChart})
    connect(b, &QRadioButton::clicked, this, [this] {
      if (updating_) return;
      // The two flags are independent, and the third button stands for both. "Chart only" gives
      // Chart true and Data false; "data and chart" gives true for both.
      Builder().Chart = rbShowChart->isChecked() || rbShowDataAndChart->isChecked();
      Builder().Data = rbShowData->isChecked() || rbShowDataAndChart->isChecked();
    });
  connect(cbModelName, &QComboBox::activated, this, [this](int index) {
    // The "none" item is recognized by the value true in its data and not by its text. The model
    // items carry no data, which reads as false.
    const QVariant none = cbModelName->itemData(index);
    Guarded(
        [&] {
          Report().SetModelName(none.toBool() ? "" : cbModelName->itemText(index).toStdString());
        },
        false);
  });
  connect(btShowGallery, &QPushButton::clicked, this, [this] {
    // The gallery is a replaceable function: without one the button does nothing, and when it
    // returns no choice the current model stays.
    if (!ShowModelGallery) return;
    if (auto chosen = ShowModelGallery(Report().ModelName()))
      Guarded([&] { Report().SetModelName(*chosen); }, false);
  });
  connect(meTitle, &QPlainTextEdit::textChanged, this, [this] {
    // textChanged is also sent when Refresh sets the text, hence the test. The handler does not
    // call Refresh, so typing goes on undisturbed.
    if (!updating_) SetTypedText(Doc().Title, meTitle->toPlainText().toStdString());
  });
  connect(meSubTitle, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) SetTypedText(Doc().SubTitle, meSubTitle->toPlainText().toStdString());
  });
  connect(lbLabelRefs, &QListWidget::itemClicked, this, [this] {
    if (updating_) return;
    if (!lbLabelRefs->currentItem()) lbLabelRefs->setCurrentRow(0);
    const std::string name = lbLabelRefs->currentItem()->text().toStdString();
    // The entry for a specific label has no stored sizes behind it, so choosing it leaves the
    // geometry as it is. Any other name is applied to the detail block, and the refresh that
    // follows shows its sizes.
    if (name != LangStr(Msg::SpecificLabelRef)) Guarded([&] { Detail()->ConfigureForLabel(name); });
  });
  // Each label edit leads to the same handler, which reads all six edits again whichever one
  // changed.
  for (TQySpinEdit* e : labelEdits) e->OnChange = [this](QObject*) { LabelEdited(); };
  for (TQySpinEdit* e : envelopeEdits) e->OnChange = [this](QObject*) { EnvelopeEdited(); };
  connect(btAddLabelParams, &QPushButton::clicked, this, [this] { SaveLabelRef(); });
  connect(btDeleteLabelParams, &QPushButton::clicked, this, [this] { DeleteLabelRef(); });
  connect(btEnvAddressSave, &QPushButton::clicked, this, [this] {
    // The fields are the paper's name, 1 for landscape or 0 for portrait, the width, the height
    // and the two offsets. ApplyDefaultEnvelope tests the orientation against the same 1.
    const TEnvelope e{Doc().GetPaperSizeName(),  Doc().Orientation() == poLandscape ? 1 : 0,
                      envelopeEdits[0]->Value(), envelopeEdits[1]->Value(),
                      envelopeEdits[2]->Value(), envelopeEdits[3]->Value()};
    const std::string text = EncodeEnvelope(e);
    TLines& prefs = Environment().UserPrefs;
    // The preferences in memory are updated along with the configuration, because
    // ApplyDefaultEnvelope reads them from memory. An existing entry is replaced in place, so the
    // name does not appear twice.
    const int at = IndexOfName(prefs, "DefaultEnvelope");
    if (at >= 0) prefs[std::size_t(at)] = "DefaultEnvelope=" + text;
    else prefs.push_back("DefaultEnvelope=" + text);
    Guarded([&] {
      // Declared before the configuration is opened, so its destructor also runs when opening or
      // writing throws.
      TConfigCloser closer;
      OpenConfig(crUser, ModuleName(), false);
      WriteStringConfig("DefaultEnvelope", text);
    });
    MsgInformation(Msg::EnvelopeDefaultsSaved);
  });
  // This comes last so that every widget of the page already exists.
  TranslateForm(this);
}

// Raises an internal error when the report has no builder, so callers can use the reference
// without a test of their own.
TReportBuilder& TDlgWizardDocumentForm::Builder() const {
  TReportBuilder* b = Report().GetBuilder();
  if (!b) RaiseError(Msg::InternalError, "TDlgWizardDocumentForm.Builder");
  return *b;
}

TDocument& TDlgWizardDocumentForm::Doc() const { return Report().Design().Document(); }

// Gives null when there is no main detail block or when it is not a float block. Code that sets
// sizes has to allow for that, as ShowLabels, ShowEnvelopes and DrawThumbnail do.
TFloatBlock* TDlgWizardDocumentForm::Detail() const {
  return dynamic_cast<TFloatBlock*>(Report().Design().MainDetailBlock());
}

// Without a data engine the answer is false, and likewise Crosstab gives false and SortCount gives
// 0, so the layout rules can be asked before there is any data.
bool TDlgWizardDocumentForm::Framework() const {
  return DataEngine() && DataEngine()->BuiltOnFramework();
}

bool TDlgWizardDocumentForm::Crosstab() const {
  return DataEngine() && DataEngine()->CrosstabMode() != crNone;
}

int TDlgWizardDocumentForm::SortCount() const {
  return DataEngine() ? DataEngine()->SortCount() : 0;
}

// The common path for a user's change: ignored while controls are being filled, otherwise run and
// followed by a refresh. Since the refresh reads the report again, a control whose change did not
// go through returns to the value really held. Pass false for thumbnail when the change does not
// alter the sheet's drawing.
void TDlgWizardDocumentForm::Guarded(const std::function<void()>& change, bool thumbnail) {
  if (updating_) return;
  Wizard->StopBlinking();
  RunShowingRefusal(change);
  Refresh(thumbnail);
}

// Fills what stays the same while the page is open; the rest is left to Refresh. The flag is
// lowered before the default breaks are applied, and the base class's Init comes last, once the
// page's own data is ready.
void TDlgWizardDocumentForm::Init() {
  updating_ = true;
  if (Wizard->NewReport()) styleButtons[dsBlank]->setText(DocText(Msg::BlankDocumentItem));
  cbPaperSize->clear();
  // The code goes into the item's data, where both the choice handler and LoadPaper look for it.
  for (const TPaperChoice& p : PaperChoices()) cbPaperSize->addItem(Q(p.name), p.code);
  // The lengths in the document's unit and number format.
  const std::string format = Doc().UnitFormat();
  for (TQySpinEdit* e : {ePaperWidth, ePaperHeight}) e->SetFormat(format);
  for (TQySpinEdit* e : labelEdits) e->SetFormat(format);
  for (TQySpinEdit* e : envelopeEdits) e->SetFormat(format);
  for (QLabel* unit : unitLabels) unit->setText(Q(Wizard->UnitSymbol()));
  lbLanguages->clear();
  // A reference to the report's own list, not a copy; nothing in this method changes that list.
  const std::vector<std::string>& codes = Report().Languages.Codes;
  if (TRepository* repo = Report().Repository; repo && repo->Root) {
    // The loop ends after the last child, or earlier at the first one that comes back null.
    for (int i = 0; TMetaLanguage* l = i < repo->Root->ReportLanguages->ChildrenCount()
                                           ? repo->GetReportLanguages(i)
                                           : nullptr;
         ++i) {
      auto* item = new QListWidgetItem(Q(l->Name), lbLanguages);
      item->setData(Qt::UserRole, Q(l->Name));
      item->setCheckState(Contains(codes, l->Name) ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Without these rows Validate would drop such languages, because it clears the report's list and
  // rebuilds it from the checked rows.
  for (const std::string& code : codes)  // languages the dictionary does not list
    if (lbLanguages->findItems(Q(code), Qt::MatchExactly).isEmpty()) {
      auto* item = new QListWidgetItem(Q(code), lbLanguages);
      item->setData(Qt::UserRole, Q(code));
      item->setCheckState(Qt::Checked);
    }
  // The names are read once and kept, because Refresh rebuilds the combo box from them on each
  // call.
  models_.clear();
  Environment().GetModelNames(models_, "4", true, false);
  // Called while updating_ is still up, like the other lists.
  LoadInvoiceLists();
  zone_ = izNone;
  updating_ = false;
  ApplyDefaultBreaks(Builder(), *DataEngine(), Wizard->BreaksDecided);
  TWizardPageForm::Init();
}

void TDlgWizardDocumentForm::Enter() {
  Wizard->StopBlinking();
  // The breaks must be settled before Refresh, which draws the break panel from the builder's
  // layout. The data engine is dereferenced here, so it must exist when the page is entered.
  ApplyDefaultBreaks(Builder(), *DataEngine(), Wizard->BreaksDecided);
  TWizardPageForm::Enter();
  Refresh(true);
}

// Redraws the page from the report and the builder. It is not a pure display: LoadPaper may put
// the slice count back to 1, ShowBreaks stores the adjusted layout, and ShowLabels may apply the
// first reference to a new report. The flag is simply set and lowered, not counted, so this must
// not be called from inside another filling that still needs it.
void TDlgWizardDocumentForm::Refresh(bool thumbnail) {
  updating_ = true;
  const TDocumentStyle style = Builder().Style;
  // The style, the number of sort criteria and the two engine modes together decide which panels
  // are shown and enabled.
  const TStylePanels panels = StylePanels(style, SortCount(), Framework(), Crosstab());
  rgDocumentStyle->setEnabled(panels.styleEnabled);
  styleButtons[style]->setChecked(true);
  gbPaperSheet->setVisible(panels.paperVisible);
  LoadPaper();
  nbTop->setCurrentIndex(style == dsNoDocument ? 1 : 0);
  cbModelName->clear();
  // A blank document is the one style that may have no visual model, so the "none" item is offered
  // there alone. It must be added first, since row 0 is selected for it below.
  if (style == dsBlank) cbModelName->addItem(DocText(Msg::NoneItem), true);
  for (const std::string& m : models_) cbModelName->addItem(Q(m));
  const int model = cbModelName->findText(Q(Report().ModelName()));
  // A model name that is not in the list gives -1, which leaves the combo box without a selection.
  // A blank document with no model name selects row 0, the "none" item.
  cbModelName->setCurrentIndex(style == dsBlank && Report().ModelName().empty() ? 0 : model);
  for (QWidget* w : std::initializer_list<QWidget*>{laModel, cbModelName, btShowGallery})
    w->setVisible(style != dsNoDocument);
  const QString title = Doc().Title.IsNull() ? QString() : Q(Doc().Title.GetValue());
  // The text is replaced only when it differs, because setPlainText moves the cursor to the start
  // and clears the undo history.
  if (meTitle->toPlainText() != title) meTitle->setPlainText(title);
  const QString subtitle = Q(Doc().SubTitle.GetValue());
  if (meSubTitle->toPlainText() != subtitle) meSubTitle->setPlainText(subtitle);
  PlaceByStyle(style);
  nbRight->setCurrentIndex(int(panels.right));
  nbBottom->setCurrentIndex(int(panels.bottom));
  if (panels.right == rpBreaks) ShowBreaks();
  if (style == dsLabels) ShowLabels();
  if (style == dsEnvelopes) ShowEnvelopes();
  // Styles that do not keep the label selection lose it here, after ShowLabels has had its chance
  // to set it.
  if (!panels.keepLabelSelection) lbLabelRefs->clearSelection();
  const bool chart = DataEngine() && DataEngine()->CanShowChart();
  for (QRadioButton* b : {rbShowData, rbShowChart, rbShowDataAndChart}) b->setEnabled(chart);
  // Data without chart, chart without data, and both: each button is checked for exactly one
  // combination of the two flags.
  rbShowData->setChecked(Builder().Data && !Builder().Chart);
  rbShowChart->setChecked(Builder().Chart && !Builder().Data);
  rbShowDataAndChart->setChecked(Builder().Chart && Builder().Data);
  // Lowered before the thumbnail is asked for, once the last control has been set.
  updating_ = false;
  if (thumbnail) Wizard->ShowSheetThumbnail(style != dsNoDocument);
}

// Moves tops and heights only; the horizontal places and the widths stay as the constructor set
// them. The figures come from OptionsPlaces and BreakPlaces.
void TDlgWizardDocumentForm::PlaceByStyle(TDocumentStyle style) {
  const TOptionsPlaces o = OptionsPlaces(style);
  laModel->move(laModel->x(), o.modelTop);
  cbModelName->move(cbModelName->x(), o.comboTop);
  btShowGallery->move(btShowGallery->x(), o.galleryTop);
  laTitle->move(laTitle->x(), o.titleTop);
  meTitle->setGeometry(meTitle->x(), o.titleEditTop, meTitle->width(), o.titleHeight);
  laSubTitle->move(laSubTitle->x(), o.subTitleTop);
  meSubTitle->setGeometry(meSubTitle->x(), o.subTitleEditTop, meSubTitle->width(),
                          o.subTitleHeight);
  // A one-line edit scrolls by its keys, without a bar.
  for (QPlainTextEdit* edit : {meTitle, meSubTitle})
    edit->setVerticalScrollBarPolicy(edit->height() < 30 ? Qt::ScrollBarAlwaysOff
                                                         : Qt::ScrollBarAsNeeded);
  gbOptions->resize(gbOptions->width(), o.boxHeight);
  nbRight->resize(nbRight->width(), o.rightHeight);
  // The bottom notebook follows the options box with a gap of 4 pixels. With the constructor's box
  // height of 177 this gives 92 + 177 + 4 = 273.
  nbBottom->setGeometry(nbBottom->x(), gbOptions->y() + o.boxHeight + 4, nbBottom->width(),
                        o.bottomHeight);
  gbListComponents->resize(gbListComponents->width(), o.bottomHeight);
  const TBreakPlaces b = BreakPlaces(style);
  chNewPageOnChapters->move(chNewPageOnChapters->x(), b.newPageTop);
  rbSort1NoBreak->move(rbSort1NoBreak->x(), b.sort1NoBreakTop);
  pnBreak0->resize(pnBreak0->width(), b.break0Height);
  // The second panel starts where the first one ends: with a first height of 106 it is at 16 + 106
  // = 122, its place in the constructor.
  pnBreak1->setGeometry(pnBreak1->x(), pnBreak0->y() + b.break0Height, pnBreak1->width(),
                        b.break1Height);
}

void TDlgWizardDocumentForm::LoadPaper() {
  TDocument& d = Doc();
  // A paper code missing from the list gives -1 and so an empty selection, while the sides below
  // still show the document's real size.
  cbPaperSize->setCurrentIndex(cbPaperSize->findData(d.PaperSize()));
  const bool custom = d.PaperSize() == kCustomPaper;
  ePaperWidth->setEnabled(custom);
  ePaperHeight->setEnabled(custom);
  ePaperWidth->SetValue(d.GetPaperWidth());
  ePaperHeight->SetValue(d.GetPaperHeight());
  const bool slices = SliceCountEnabled(Builder().Style, Crosstab());
  ePaperSliceCount->setEnabled(slices);
  // A style that does not allow slices would otherwise keep a count set under another style, with
  // the edit disabled and no way to change it. A document with 3 slices is brought back to 1 here.
  if (!slices && d.PaperSliceCount() != 1) d.SetPaperSliceCount(1);
  ePaperSliceCount->SetValue(d.PaperSliceCount());
  (d.Orientation() == poLandscape ? rbLandscape : rbPortrait)->setChecked(true);
}

// Shows the choices for one or two sort criteria. The first descriptions and captions must be set
// before the labels are measured at the end.
void TDlgWizardDocumentForm::ShowBreaks() {
  TReportBuilder& b = Builder();
  const TBreakPanel p = BreakPanel(b.Layout, SortCount(), Framework(), b.Style);
  // The layout adjusted to the current sort and style is stored back, so the builder holds exactly
  // what the buttons show.
  b.Layout = p.layout;
  TDataEngine* e = DataEngine();
  // A sort field is fetched only after the count shows that it exists; with no criterion the
  // description is empty. The second description below needs a count above 1 for the same reason.
  laSortDescription0->setText(e && e->SortCount() > 0 ? Q(e->GetSortGFields(0)->Description())
                                                      : QString());
  rbSort0Chapter->setChecked(p.sort0Chapter);
  rbSort0Paragraph->setChecked(p.sort0Paragraph);
  rbSort0NoBreak->setChecked(p.sort0NoBreak);
  for (QRadioButton* r : {rbSort0Chapter, rbSort0Paragraph, rbSort0NoBreak})
    r->setEnabled(p.sort0Enabled);
  rbSort0Paragraph->setVisible(p.sort0OthersVisible);
  rbSort0NoBreak->setVisible(p.sort0OthersVisible);
  chNewPageOnChapters->setEnabled(p.newPageEnabled);
  chNewPageOnChapters->setChecked(p.newPageChecked);
  pnBreak1->setVisible(p.break1Visible);
  laSortDescription1->setText(!p.sort1DescriptionEmpty && e && e->SortCount() > 1
                                  ? Q(e->GetSortGFields(1)->Description())
                                  : QString());
  rbSort1Paragraph->setEnabled(p.sort1Enabled);
  rbSort1NoBreak->setEnabled(p.sort1Enabled);
  rbSort1Paragraph->setChecked(p.sort1Paragraph);
  // The second criterion has two choices, so this button is the exact opposite of the paragraph
  // one.
  rbSort1NoBreak->setChecked(!p.sort1Paragraph);
  rbSort1Paragraph->setVisible(p.sort1ParagraphVisible);
  laSort0->setText(DocText(p.sort0Caption));
  // Each description starts 8 pixels after its label's text.
  for (auto [label, description] :
       {std::pair{laSort0, laSortDescription0}, std::pair{laSort1, laSortDescription1}}) {
    label->resize(label->sizeHint().width(), label->height());
    // For a label at 8 whose text is 50 wide, in a panel of 286, the description starts at 66 and
    // is 286 - 50 - 16 = 220 wide, so it ends at the panel's right edge.
    description->setGeometry(label->x() + label->width() + 8, description->y(),
                             description->parentWidget()->width() - label->width() - 16,
                             description->height());
  }
}

// Rebuilds the list of references, selects a row, then loads the six edits. The list is rebuilt on
// each refresh because the names are asked for the document's current paper.
void TDlgWizardDocumentForm::ShowLabels() {
  lbLabelRefs->clear();
  for (const std::string& name :
       LabelRefNames(ReadLabelRefs(), Doc().GetPaperSizeName(), LangStr(Msg::SpecificLabelRef)))
    lbLabelRefs->addItem(Q(name));
  TFloatBlock* detail = Detail();
  if (!detail) return;
  const std::string current = detail->FindCurrentLabelID();
  auto found = lbLabelRefs->findItems(Q(current), Qt::MatchExactly);
  // A reference that the block already matches is selected without being applied again.
  if (!current.empty() && !found.isEmpty()) {
    lbLabelRefs->setCurrentItem(found.front());
  } else if (Wizard->NewReport() && lbLabelRefs->count() > 1) {
    // A new report with at least one reference besides the last row starts from the first one. Its
    // sizes are applied to the block right away, before the edits are loaded below.
    lbLabelRefs->setCurrentRow(0);
    try {
      detail->ConfigureForLabel(lbLabelRefs->item(0)->text().toStdString());
    } catch (const ECorvalenError&) {
      // A reference that no longer reads leaves the geometry as it is.
    }
  } else {
    // No reference matches, so the last row is selected, the same one that LabelEdited picks after
    // a size is typed.
    lbLabelRefs->setCurrentRow(lbLabelRefs->count() - 1);
  }
  const TModelDevice& device = *detail->Device();
  // Read after the selection above, so that the edits show the sizes just applied. The block's
  // width and height are lengths already, whereas margins and spacings are kept in device pixels
  // and have to be converted.
  const double values[] = {double(detail->GetWidth()),
                           double(detail->GetHeight()),
                           double(device.PXToX(Doc().PLeftMargin)),
                           double(device.PYToY(Doc().PTopMargin)),
                           double(device.PXToX(detail->RightSpacing)),
                           double(device.PYToY(detail->BottomSpacing))};
  for (int i = 0; i < 6; ++i) labelEdits[std::size_t(i)]->SetValue(values[i]);
}

// Writes all six edits to the document and the block. It does not go through Guarded, so no
// refresh rewrites the edits while the user is typing.
void TDlgWizardDocumentForm::LabelEdited() {
  if (updating_ || !Initialized() || !Detail()) return;
  // A typed size no longer corresponds to the selected reference, so the last row is selected.
  // When the list has the focus the change came from choosing a reference there, and that
  // selection is kept.
  if (!lbLabelRefs->hasFocus() && lbLabelRefs->count() > 0)
    lbLabelRefs->setCurrentRow(lbLabelRefs->count() - 1);
  TFloatBlock& detail = *Detail();
  TDocument& d = Doc();
  const TModelDevice& device = *detail.Device();
  d.PLeftMargin = device.XToPx(labelEdits[2]->Value());
  // A left margin that comes to 0 pixels also turns off the document's margin check; a later
  // margin above 0 does not turn it on again here.
  if (d.PLeftMargin == 0) d.CheckMargins = false;
  d.PTopMargin = device.YToPy(labelEdits[3]->Value());
  detail.SetWidth(labelEdits[0]->Value());
  detail.SetHeight(labelEdits[1]->Value());
  // Spacings are stored in pixels, so they go through the device, unlike the width and height just
  // above.
  detail.RightSpacing = device.XToPx(labelEdits[4]->Value());
  detail.BottomSpacing = device.YToPy(labelEdits[5]->Value());
  Wizard->ShowSheetThumbnail(true);
}

void TDlgWizardDocumentForm::SaveLabelRef() {
  const std::string name =
      EnterValue(LangStr(Msg::SaveLabelRefCaption), LangStr(Msg::LabelRefPrompt), "", 340);
  // An empty name ends the command without saving anything.
  if (name.empty()) return;
  // Confirmation is asked when the name is already in the list shown, since saving then replaces
  // that reference.
  const bool listed = !lbLabelRefs->findItems(Q(name), Qt::MatchExactly).isEmpty();
  if (listed && !MsgConfirmation(Msg::ChangeLabelRefQuestion, name)) return;
  TLabelRef ref{Doc().GetPaperSizeName(), {}};
  // The sizes are stored in the order of labelEdits, in the document's unit.
  for (std::size_t i = 0; i < 6; ++i) ref.sizes[i] = labelEdits[i]->Value();
  Guarded([&] { WriteLabelRef(name, EncodeLabelRef(ref)); });
  // The refresh inside Guarded has rebuilt the list, so the item must be looked up again by name
  // before it can be selected.
  if (auto found = lbLabelRefs->findItems(Q(name), Qt::MatchExactly); !found.isEmpty())
    lbLabelRefs->setCurrentItem(found.front());
  Wizard->StartBlinking();
}

// The entry for a specific label cannot be deleted, and the deletion is written as an empty value.
// The item's name has to be read inside the change: the refresh that follows clears the list and
// destroys the item.
void TDlgWizardDocumentForm::DeleteLabelRef() {
  const QListWidgetItem* item = lbLabelRefs->currentItem();
  if (item && item->text().toStdString() != LangStr(Msg::SpecificLabelRef) &&
      MsgConfirmation(Msg::DeleteLabelRefQuestion, item->text().toStdString()))
    Guarded([&] { WriteLabelRef(item->text().toStdString(), ""); });
  Wizard->StartBlinking();
}

// The size of the address belongs to the detail block, but its position belongs to the builder;
// EnvelopeEdited writes them back to the same two places.
void TDlgWizardDocumentForm::ShowEnvelopes() {
  TFloatBlock* detail = Detail();
  if (!detail) return;
  const double values[] = {double(detail->GetWidth()), double(detail->GetHeight()),
                           double(Builder().EnvelopeX), double(Builder().EnvelopeY)};
  for (int i = 0; i < 4; ++i) envelopeEdits[std::size_t(i)]->SetValue(values[i]);
}

void TDlgWizardDocumentForm::EnvelopeEdited() {
  // Besides user edits this also stops calls made while ShowEnvelopes sets the values one by one,
  // when the edits hold a mix of new and old figures.
  if (updating_ || !Initialized() || !Detail()) return;
  Detail()->SetWidth(envelopeEdits[0]->Value());
  Detail()->SetHeight(envelopeEdits[1]->Value());
  Builder().EnvelopeX = envelopeEdits[2]->Value();
  Builder().EnvelopeY = envelopeEdits[3]->Value();
  Wizard->ShowSheetThumbnail(true);
}

// Applies the envelope kept in the user's preferences. The function passed to the decoder converts
// centimetres to the document's unit. The offsets are stored in the builder even when there is no
// detail block to receive the size.
void TDlgWizardDocumentForm::ApplyDefaultEnvelope() {
  TDocument& d = Doc();
  const TEnvelope e = DecodeEnvelope(ValueOf(Environment().UserPrefs, "DefaultEnvelope"),
                                     [&d](long double cm) { return d.CmToUnit(cm); });
  d.SetPaperSizeName(e.paper);
  d.SetOrientation(e.orientation == 1 ? poLandscape : poPortrait);
  if (TFloatBlock* detail = Detail()) {
    detail->SetWidth(e.width);
    detail->SetHeight(e.height);
  }
  Builder().EnvelopeX = e.x;
  Builder().EnvelopeY = e.y;
}

void TDlgWizardDocumentForm::LoadInvoiceLists() {
  TDataEngine* e = DataEngine();
  TReportBuilder& b = Builder();
  for (QListWidget* l : {lbBodyFields, lbAddressFields, lbBusinessFields}) l->clear();
  if (!e) return;
  const TGField* first = e->SortCount() > 0 ? e->GetSortGFields(0) : nullptr;
  // The first sort field is added to the business columns when it is missing there, before the
  // check marks are computed from that list.
  if (first && !Contains(b.BusinessFields, first->Name)) b.BusinessFields.push_back(first->Name);
  for (TGField* g : e->FinalGFields) {
    // The lists and the widgets stand in the same order, so index 2 means the business columns in
    // both.
    const std::vector<std::string>* lists[] = {&b.BodyFields, &b.AddressFields, &b.BusinessFields};
    QListWidget* widgets[] = {lbBodyFields, lbAddressFields, lbBusinessFields};
    for (int i = 0; i < 3; ++i) {
      auto* item = new QListWidgetItem(Q(g->Description()), widgets[i]);
      item->setData(Qt::UserRole, Q(g->Name));
      item->setCheckState(Contains(*lists[i], g->Name) ? Qt::Checked : Qt::Unchecked);
      // The first sort field must stay among the business columns, so its row is checked but
      // disabled. CheckedNames does not look at that flag, so Validate still collects it.
      if (i == 2 && g == first) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
  }
}

// Follows the mouse over the three invoice lists. Any other watched widget clears the zone, and
// the event is then passed on to the base class in every case.
bool TDlgWizardDocumentForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    if (watched == lbBodyFields->viewport()) HighlightZone(izBody);
    else if (watched == lbAddressFields->viewport()) HighlightZone(izAddress);
    else if (watched == lbBusinessFields->viewport()) HighlightZone(izBusiness);
    else HighlightZone(izNone);
  }
  return TWizardPageForm::eventFilter(watched, event);
}

void TDlgWizardDocumentForm::HighlightZone(TInvoiceZone zone) {
  // Entering the same zone again must not redraw the thumbnail or stop the blinking.
  if (zone == zone_) return;
  Wizard->StopBlinking();
  // Set before the thumbnail is shown, because DrawThumbnail reads zone_ to choose the rectangle.
  zone_ = zone;
  Wizard->ShowSheetThumbnail(Builder().Style != dsNoDocument);
}

// The clicked button is already checked when this runs, so a refusal has to check another one. On
// success the order matters: paper and margins first, then the style and its own defaults, and the
// other pages and the display last.
void TDlgWizardDocumentForm::StyleClicked(int index) {
  Wizard->StopBlinking();
  const auto style = TDocumentStyle(index);
  TReportBuilder& b = Builder();
  try {
    CheckStyleChange(style, SortCount(), Crosstab());
    // Every style but the blank one needs a visual model, so the default one is taken when the
    // report has none.
    if (style != dsBlank && Report().ModelName().empty())
      Report().SetModelName(Environment().DefaultModelName());
  } catch (const ECorvalenError& e) {
    // This does not send idClicked, so the handler is not entered again. A refusal with number 0
    // ends without a message.
    styleButtons[StyleAfterRefusal(b.Style, style)]->setChecked(true);
    if (e.Number() != 0) MsgError(e.Number(), e.Detail());
    return;
  }
  // Clicking the current style again keeps the paper and margins already set.
  if (style != b.Style) {
    // Another style starts again from the user's paper and margins.
    try {
      Doc().AssignDefaultPaperSize();
      Doc().AssignDefaultMargins();
    } catch (const ECorvalenError& e) {
      MsgError(e.Number(), e.Detail());
    }
    // The label panel has edits for the left and top margins but none for these two, so the
    // defaults just assigned must not remain.
    if (style == dsLabels) Doc().PRightMargin = Doc().PBottomMargin = 0;
  }
  b.Style = style;
  // Clears the height left by the former style. This has to come before the envelope's defaults,
  // which set their own height; for labels, DrawThumbnail replaces a height of 0.
  if (TFloatBlock* detail = Detail()) detail->SetHeight(0);
  // The choice between data and chart belongs to the list style, so any other style goes back to
  // data alone.
  if (style != dsList) {
    b.Data = true;
    b.Chart = false;
  }
  if (style == dsEnvelopes) ApplyDefaultEnvelope();
  if (style == dsInvoices) {
    // An invoice starts a chapter on a new page, whatever breaks were chosen before.
    b.Layout = OptionBit(loChapter) | OptionBit(loNewPage);
    const std::string model =
        InvoiceModelName(Report().ModelName(), Environment().DefaultModelName(),
                         {Environment().LocalModelPath(), Environment().SharedModelPath});
    if (model != Report().ModelName()) Report().SetModelName(model);
    // The standard subtitle is given when the subtitle is null. One that was set, even to an empty
    // text, is kept.
    if (Doc().SubTitle.IsNull()) SetTypedText(Doc().SubTitle, LangStr(Msg::InvoiceSubtitle));
  }
  ChoicesChanged();
  ResetFollowingPages();
  Refresh(true);
  Wizard->UpdateButtons();
}

// Copies into the report and the builder what the page keeps in its lists until now, then lets the
// base class finish. The languages are cleared and registered again, so they end up in the order
// of the rows.
void TDlgWizardDocumentForm::Validate(bool reportToTraining) {
  const std::vector<std::string> checked = CheckedNames(lbLanguages);
  Report().Languages.Clear();
  for (const std::string& code : checked) Doc().RegisterReportLanguage(code);
  const std::string language = ChooseReportLanguage(checked, Environment().DefaultReportLanguage());
  // An existing report keeps its current language; the choice among the checked ones applies to a
  // new report.
  if (Wizard->NewReport()) Report().SetReportLanguage(language);
  TReportBuilder& b = Builder();
  if (b.Style == dsInvoices) {
    b.BodyFields = CheckedNames(lbBodyFields);
    b.AddressFields = CheckedNames(lbAddressFields);
    b.BusinessFields = CheckedNames(lbBusinessFields);
    // The three lists are checked together, after they have been stored in the builder.
    CheckInvoiceLists(b.BodyFields, b.AddressFields, b.BusinessFields);
  }
  // The chart settings are reset at the first validation without a decision; the flag then
  // protects them from being reset when the page is validated again.
  if (!Wizard->ChartDecided) {
    Report().ResetChartSettings();
    Wizard->ChartDecided = true;
  }
  TWizardPageForm::Validate(reportToTraining);
}

void TDlgWizardDocumentForm::LogChoices() {
  LogInfo("Design Wizard Document");
  LogInfo("Document Style: " + DocumentStyleWords()[Builder().Style]);
}

// Adds lines of the form "caption=value", using the captions in the current language. For
// dsNoDocument just the style's line follows those of the base class, since the other choices do
// not apply.
void TDlgWizardDocumentForm::GetTrainingInfo(std::vector<std::string>& lines) const {
  TWizardPageForm::GetTrainingInfo(lines);
  const TDocumentStyle style = Builder().Style;
  lines.push_back(rgDocumentStyle->title().toStdString() + "=" + std::to_string(int(style)));
  if (style == dsNoDocument) return;
  lines.push_back(LangStr(Msg::PaperFormatLabel) + "=" +
                  std::to_string(std::max(0, cbPaperSize->currentIndex())));
  lines.push_back((rbLandscape->isChecked() ? rbLandscape : rbPortrait)->text().toStdString() +
                  "=1");
  lines.push_back(LangStr(Msg::VisualModelLabel) + "=" + Report().ModelName());
  // Checked buttons alone give a line. The data only button is not in the list, so that choice is
  // seen from the absence of the two chart lines.
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           rbSort0Chapter, rbSort0Paragraph, rbSort0NoBreak, chNewPageOnChapters, rbSort1Paragraph,
           rbSort1NoBreak, rbShowChart, rbShowDataAndChart})
    if (b->isChecked()) lines.push_back(b->text().toStdString() + "=1");
  if (rbShowChart->isChecked() || rbShowDataAndChart->isChecked()) {
    std::string settings;
    // The settings are joined with semicolons and none at the ends: "a" and "b" give "a;b", and no
    // settings give an empty text.
    for (const std::string& s : Report().ChartSettings)
      settings += (settings.empty() ? "" : ";") + s;
    lines.push_back(LangStr(Msg::ChartTypeLabel) + "=" + std::to_string(Report().ChartKind));
    lines.push_back(LangStr(Msg::ChartOptionsLabel) + "=" + settings);
  }
}

// Draws over the sheet what belongs to the style: the highlighted zone for invoices, the address
// for envelopes, the grid of labels for labels. Other styles draw nothing here.
void TDlgWizardDocumentForm::DrawThumbnail(QPainter& canvas, Qt::PenStyle /*style*/) {
  const TDocumentStyle style = Builder().Style;
  if (style == dsInvoices && zone_ != izNone) {
    const TThumbRect r = InvoiceZoneRect(zone_);
    canvas.setPen(QPen(Qt::red, 2));
    canvas.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    return;
  }
  if (style == dsEnvelopes && Detail()) {
    // The address zone at its offsets.
    const double scale = Wizard->ThumbnailScale();
    canvas.setPen(QPen(Qt::black, 1));
    // Each length is scaled and rounded on its own: at a scale of 10, an offset of 2.26 gives 22.6
    // and is drawn at 23.
    canvas.drawRect(int(std::lround(double(Builder().EnvelopeX) * scale)),
                    int(std::lround(double(Builder().EnvelopeY) * scale)),
                    int(std::lround(double(Detail()->GetWidth()) * scale)),
                    int(std::lround(double(Detail()->GetHeight()) * scale)));
    return;
  }
  if (style != dsLabels || !Detail()) return;
  TFloatBlock& b = *Detail();
  TDocument& d = Doc();
  const TModelDevice& device = *b.Device();
  // A style change leaves the height at 0, which gives no label to draw, so the block receives 3
  // cm converted to the document's unit. This changes the block itself, not just the drawing.
  if (b.GetHeight() == 0) b.SetHeight(d.CmToUnit(3));
  // The grid is computed with all lengths in the document's unit, so the margins and spacings kept
  // in pixels are converted while the sheet is filled.
  TLabelSheet sheet;
  sheet.paperWidth = d.GetPaperWidth();
  sheet.paperHeight = d.GetPaperHeight();
  sheet.left = device.PXToX(d.PLeftMargin);
  sheet.top = device.PYToY(d.PTopMargin);
  sheet.right = device.PXToX(d.PRightMargin);
  sheet.bottom = device.PYToY(d.PBottomMargin);
  sheet.width = b.GetWidth();
  sheet.height = b.GetHeight();
  sheet.leftSpacing = device.PXToX(b.LeftSpacing);
  sheet.topSpacing = device.PYToY(b.TopSpacing);
  sheet.rightSpacing = device.PXToX(b.RightSpacing);
  sheet.bottomSpacing = device.PYToY(b.BottomSpacing);
  const auto grid = LabelGrid(sheet, Wizard->ThumbnailScale());
  // When no grid can be made from these sizes, the thumbnail stays without labels.
  if (!grid) return;
  canvas.setPen(QPen(Qt::black, 1));
  for (const TThumbRect& r : grid->cells)
    canvas.drawRect(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
}

}  // namespace qy
