/*
 * Shows a report's hypercube as a drawn three-dimensional block of cells, with keys on X, Y and Z
 * and one page of Z in front. A model adapter turns the view's requests into calls on the engine's
 * cube and computes the pending steps after each change. User actions change the model or the
 * value settings, then go through LayoutCube when the geometry or page changes, or straight to
 * Paint when the look alone does. Paint renders into a back buffer that the paint box copies to
 * the screen. The axes must be initialised before the form's lists are filled, and the ready_ flag
 * stays down while a layout is in progress. The front face can also be printed, sent or saved
 * through a temporary report object.
 */
#include "app/cube_viewer_form.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/cube_detail_panel.h"
#include "app/cube_front_face.h"
#include "app/data_export.h"
#include "dataengine/engine/cube/hypercube.h"
#include "dataengine/engine/data_engine.h"
#include "dataengine/engine/engine_services.h"
#include "dataengine/engine/gfield.h"
#include "env/environment.h"
#include "lib/gui/bubble_form.h"
#include "lib/gui/qy_combo.h"
#include "lib/gui/suite_icons.h"
#include "lib/gui/translate.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/document.h"
#include "report/run/quillory.h"
#include "viewer/gui/cube_font_colors_dialog.h"

namespace qy {
namespace {

// Red sits in the low byte, green in the next and blue above: 0x00FF8000 gives red 0, green 128,
// blue 255.
QColor CubeQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16)); }
// The user's number format when the program has its environment.
TFormatSettings CubeNumberFormat() {
  // French settings stand in when no environment is loaded, so the cells can still be formatted.
  return Process().Env ? Process().Env->UserFormat : TFormatSettings::French();
}

// The save dialog: the filter's "text|pattern" pairs as Qt's, the
// overwrite question Qt's own.
std::string AskSaveFile(const std::string& title, const std::string& proposed,
                        const std::string& filter) {
  // "Text|*.txt|All|*.*" becomes "Text (*.txt);;All (*.*)". A pair with an empty text is skipped,
  // and a last piece without a partner is dropped by the i + 1 test.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].isEmpty()) filters << parts[i] + " (" + parts[i + 1] + ")";
  // Cancelling yields an empty string, which the caller takes as "do not save".
  return QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title),
                                      QString::fromStdString(proposed), filters.join(";;"))
      .toStdString();
}

// Right and Bottom lie one past the box, so the width is a plain difference: Left 10 and Right 110
// give 100 pixels, and QRect::right() then answers 109.
QRect ToQRect(const TCubeRect& r) {
  return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The three faces of a cell box: front, top and right.
void DrawBox(QPainter& p, const QRect& box, const TCubePalette& palette, int kind) {
  const int d = CubeLayout::kFaceDepth, h = CubeLayout::kFaceRise;
  // QRect's right() and bottom() are the last pixels inside the box. Adding 1 puts the corners on
  // the outer edge, where the top and side faces join the front.
  const QPoint tl = box.topLeft(), tr(box.right() + 1, box.top()),
               br(box.right() + 1, box.bottom() + 1);
  p.setBrush(CubeQColor(palette.TopFaces[std::size_t(kind)]));
  // The top edge copied d pixels right and h pixels up gives the slanted face; the side face below
  // is the right edge moved the same way.
  p.drawPolygon(QPolygon({tl, tl + QPoint(d, -h), tr + QPoint(d, -h), tr}));
  p.setBrush(CubeQColor(palette.SideFaces[std::size_t(kind)]));
  p.drawPolygon(QPolygon({tr, tr + QPoint(d, -h), br + QPoint(d, -h), br}));
  p.setBrush(CubeQColor(palette.Cells[std::size_t(kind)]));
  // A one-pixel pen draws a rectangle's outline one pixel past its width and height, so the shrink
  // keeps the outline inside the box.
  p.drawRect(box.adjusted(0, 0, -1, -1));
}

// The hypercube of the report's engine, as the view reads and moves it.
class THypercubeModel : public TCubeModel {
 public:
  // Keeps a reference and owns nothing: the cube has to outlive this model.
  explicit THypercubeModel(THypercube& cube) : cube_(cube) {}
  int KeyCount() const override { return int(cube_.AxisChoices.size()); }
  std::string KeyText(int key) const override { return cube_.AxisChoices[std::size_t(key)].Text; }
  int KeyAxis(int key) const override {
    TGField* f = Key(key);
    // Axes are numbered 0, 1 and 2 for X, Y and Z. A key whose field is on none of them answers
    // -1, which the form uses to leave its name unbolded.
    return f == cube_.XGField() ? 0 : f == cube_.YGField() ? 1 : f == cube_.ZGField() ? 2 : -1;
  }
  int ValueFieldCount() const override { return int(cube_.ValueChoices.size()); }
  std::string ValueFieldText(int field) const override {
    return cube_.ValueChoices[std::size_t(field)].Text;
  }
  std::string ValueFieldFormat(int field) const override {
    const TGField* f = cube_.ValueChoices[std::size_t(field)].Field;
    // A choice without a field, or whose field has no metadata, has an empty format.
    return f && f->MetaField ? f->MetaField->Format() : "";
  }
  void SetValueField(int field) override {
    cube_.SetValueGField(cube_.ValueChoices[std::size_t(field)].Field);
    Compute();
  }
  // Applies one planned move. The pending steps are computed once at the end, after both setters
  // of a two-step move, so no computation runs on a half-changed set of axes.
  void Move(TCubeAxisMove move, int key) override {
    using M = TCubeAxisMove;
    switch (move) {
      case M::SetX: cube_.SetXGField(Key(key)); break;
      case M::SetY: cube_.SetYGField(Key(key)); break;
      case M::SetZ: cube_.SetZGField(Key(key)); break;
      case M::ExchangeXAndY: cube_.ExchangeXAndY(); break;
      case M::ExchangeYAndZ: cube_.ExchangeYAndZ(); break;
      case M::ExchangeZAndX: cube_.ExchangeZAndX(); break;
      case M::XToThirdKey:
        // The key leaves X for Z, so X first takes a choice that is neither this key nor the one
        // on Y. With A on X, B on Y and C free, X becomes C and then Z becomes A.
        cube_.SetXGField(OtherDimension(Key(key), cube_.YGField()));
        cube_.SetZGField(Key(key));
        break;
      case M::YToThirdKey:
        cube_.SetYGField(OtherDimension(Key(key), cube_.XGField()));
        cube_.SetZGField(Key(key));
        break;
    }
    // These moves put another field on Z, so a page position counted on the former field means
    // nothing; -1 returns to the total page.
    if (move == M::SetZ || move == M::XToThirdKey || move == M::YToThirdKey) cube_.SetPage(-1);
    Compute();
  }
  std::int64_t Count(int axis) const override {
    return axis == 0 ? cube_.XCount() : axis == 1 ? cube_.YCount() : cube_.ZCount();
  }
  std::string AxisValue(int axis, std::int64_t position) const override {
    return axis == 0   ? cube_.XValueText(position)
           : axis == 1 ? cube_.YValueText(position)
                       : cube_.ZValueText(position);
  }
  long double Cell(std::int64_t x, std::int64_t y, std::int64_t z) override {
    return cube_.GetCellValue(x, y, z);
  }
  std::int64_t Page() const override { return cube_.Page(); }
  void SetPage(std::int64_t page) override {
    cube_.SetPage(page);
    Compute();
  }
  // Public because Init and each change end with it; the setters on the cube are not followed by
  // any other computation here.
  void Compute() { cube_.ComputePendingSteps(); }
  // The cube's default axes: the first keys on X, Y and Z, the first value, all pages.
  void Init() {
    cube_.InitAxes();
    Compute();
  }

 private:
  TGField* Key(int key) const { return cube_.AxisChoices[std::size_t(key)].Field; }
  // Returns the first choice that is neither field. It needs a third key: with two keys the loop
  // finds nothing and the internal error is raised.
  TGField* OtherDimension(TGField* a, TGField* b) const {
    for (const auto& choice : cube_.AxisChoices)
      if (choice.Field != a && choice.Field != b) return choice.Field;
    RaiseError(Msg::InternalError, "TCubeViewerForm.cbZAxisChange");
  }
  THypercube& cube_;
};

}  // namespace

// ----- Paint box

void TCubePaintBox::paintEvent(QPaintEvent*) {
  // Qt allows painting on a widget during its paint event, so the painter is opened here and lent
  // to the handler for the length of the call.
  QPainter p(this);
  if (OnPaint) OnPaint(p);
}
void TCubePaintBox::mousePressEvent(QMouseEvent* e) {
  if (OnPress) OnPress(e);
}
void TCubePaintBox::mouseMoveEvent(QMouseEvent* e) {
  if (OnMove) OnMove(e);
}
void TCubePaintBox::mouseReleaseEvent(QMouseEvent* e) {
  if (OnRelease) OnRelease(e);
}

// ----- Form

TCubeViewerForm::TCubeViewerForm(TCubeModel& model, std::string totalWord, QWidget* parent)
    : QWidget(parent), model_(model), totalWord_(std::move(totalWord)) {
  setObjectName("CubeViewerForm");
  SetTextNumber(this, Msg::CubeViewCaption);
  palette_ = TCubePalette::Make();
  pnCubeViewer = new QWidget(this);
  pnCubeViewer->setObjectName("pnCubeViewer");
  // The filter catches the panel's resize events, which is how the cube is laid out again when the
  // window changes size.
  pnCubeViewer->installEventFilter(this);
  pbCubeViewer = new TCubePaintBox(pnCubeViewer);
  pbCubeViewer->setObjectName("pbCubeViewer");
  // An exposed window costs just an image copy and no cell reads. Any change of state must
  // therefore call Paint to become visible.
  pbCubeViewer->OnPaint = [this](QPainter& p) { p.drawImage(0, 0, backBuffer_); };
  pbCubeViewer->OnPress = [this](QMouseEvent* e) { CubeMousePress(e); };
  pbCubeViewer->OnMove = [this](QMouseEvent* e) { CubeMouseMove(e); };
  pbCubeViewer->OnRelease = [this](QMouseEvent* e) { CubeMouseRelease(e); };
  cbZValues = new QComboBox(pnCubeViewer);
  cbZValues->setObjectName("cbZValues");
  cbZValues->setMaxVisibleItems(20);
  cbZValues->hide();
  // The activated signal comes from a user's choice and not from setCurrentIndex, so LayoutCube
  // can refill this list without coming back here. Entry 0 is the total and gives page -1; entry 3
  // gives page 2.
  connect(cbZValues, &QComboBox::activated, this, [this](int index) {
    CloseBubble();
    model_.SetPage(index - 1);
    LayoutCube(true, true);
  });
  // The values scrolled into view when they do not all fit.
  scHorz = new QScrollBar(Qt::Horizontal, pnCubeViewer);
  scHorz->setObjectName("scHorz");
  scVert = new QScrollBar(Qt::Vertical, pnCubeViewer);
  scVert->setObjectName("scVert");
  for (QScrollBar* bar : {scHorz, scVert}) {
    bar->hide();
    // Scrolling stores both offsets and repaints. It does not call LayoutCube, which would put the
    // offsets back to zero.
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      xScroll_ = scHorz->value();
      yScroll_ = scVert->value();
      Paint();
    });
  }
  BuildAxesPanel();
  BuildToolBar();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar);  // until the main window docks it
  layout->addWidget(pnCubeViewer, 1);
  TranslateForm(this);
}

// The detail panel may be in the balloon: it comes back before it goes.
TCubeViewerForm::~TCubeViewerForm() {
  if (pnCellDetail && ShowingBubble()) CloseBubble();
}

void TCubeViewerForm::BuildAxesPanel() {
  pnAxes = new QWidget(pnCubeViewer);
  pnAxes->setObjectName("pnAxes");
  pnAxes->setAutoFillBackground(true);
  pnAxes->move(8, 8);
  auto* box = new QVBoxLayout(pnAxes);
  box->setContentsMargins(2, 2, 2, 2);
  auto* heading = new QLabel(pnAxes);
  heading->setObjectName("Panel1");
  SetTextNumber(heading, Msg::CubeAxesHeading);
  lbAxes = new QListWidget(pnAxes);
  lbAxes->setObjectName("lbAxes");
  SetTextNumber(lbAxes, Msg::CubeAxesHint);
  lbAxes->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse events of a list widget arrive at its viewport, so the filter that follows a dragged key
  // has to be installed there.
  lbAxes->viewport()->installEventFilter(this);
  connect(lbAxes, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AxesContextMenu(at); });
  box->addWidget(heading);
  box->addWidget(lbAxes);
  pnAxes->resize(170, 130);
  popAxes = new QMenu(this);
  popAxes->setObjectName("popAxes");
  const int texts[] = {Msg::CubeAxisXItem, Msg::CubeAxisYItem, Msg::CubeAxisZItem};
  for (int axis = 0; axis < 3; ++axis) {
    QAction* item = popAxes->addAction(QString());
    // The loop numbers 0, 1 and 2 give the names popAxes_X, popAxes_Y and popAxes_Z, and the same
    // number is the axis passed to SetAxis. AxesContextMenu relies on this order too.
    item->setObjectName(QString("popAxes_") + QChar('X' + axis));
    SetTextNumber(item, texts[axis]);
    connect(item, &QAction::triggered, this, [this, axis] {
      if (lbAxes->currentRow() >= 0) SetAxis(axis, lbAxes->currentRow());
    });
  }
}

void TCubeViewerForm::BuildToolBar() {
  ToolBar = new QToolBar(this);
  ToolBar->setObjectName("ToolBar");
  cbCubeField = new QComboBox(ToolBar);
  cbCubeField->setObjectName("cbCubeField");
  ToolBar->addWidget(cbCubeField);
  connect(cbCubeField, &QComboBox::activated, this, [this](int field) {
    model_.SetValueField(field);
    // The new field's format goes in first, then the current rounding is set again so that it is
    // applied with that format in place.
    values_.ValueFormatText = model_.ValueFieldFormat(field);
    values_.SetRounding(values_.RoundDigits);
    Paint();
  });
  ToolBar->setIconSize(QSize(22, 22));
  auto button = [this](const char* name, int text, const char* icon, bool checkable) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(name);
    b->setCheckable(checkable);
    b->setText(QString::fromStdString(LangStr(text)));
    b->setToolTip(b->text());
    SetToolIcon(*b, icon);
    ToolBar->addWidget(b);
    return b;
  };
  btVertPercent = button("btVertPercent", Msg::CubeVertPercent, "vert-percent", true);
  btHorzPercent = button("btHorzPercent", Msg::CubeHorzPercent, "horz-percent", true);
  btDivideBy1000 = button("btDivideBy1000", Msg::CubeDivideBy1000, "divide-by-1000", true);
  btRound = button("btRound", Msg::CubeRound, "round", false);
  btCellFontColor = button("btCellFontColor", Msg::CubeFontColors, "font-colors", false);
  btShowNullValues = button("btShowNullValues", Msg::CubeShowNullValues, "show-null", true);
  // Mode 2 is the vertical percentage, 1 the horizontal one and 0 none.
  connect(btVertPercent, &QToolButton::clicked, this, [this] { PercentClicked(btVertPercent, 2); });
  connect(btHorzPercent, &QToolButton::clicked, this, [this] { PercentClicked(btHorzPercent, 1); });
  connect(btDivideBy1000, &QToolButton::clicked, this, [this](bool down) {
    values_.DivideBy1000 = down;
    Paint();
  });
  // The handler stores nothing: DrawValueCell reads the button's checked state for each cell it
  // draws.
  connect(btShowNullValues, &QToolButton::clicked, this, [this] { Paint(); });
  connect(btCellFontColor, &QToolButton::clicked, this, [this] { EditThresholds(); });
  // The rounding menu: 3 decimals down to thousands, then none.
  auto* popRound = new QMenu(btRound);
  popRound->setObjectName("popRound");
  auto* group = new QActionGroup(popRound);
  // Captures by reference are fine for the lambda itself, which is used up inside this function.
  // The triggered handler lives on with the menu, so it takes its own copy of the digits.
  auto addRounding = [&](int text, std::int8_t digits) {
    QAction* item = popRound->addAction(QString::fromStdString(LangStr(text)));
    item->setCheckable(true);
    // The "none" entry starts checked, and the action group, exclusive by default, then keeps one
    // entry checked at a time.
    item->setChecked(digits == CubeValues::kNoRounding);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, digits] {
      values_.SetRounding(digits);
      Paint();
    });
    return item;
  };
  for (int digits = 3; digits >= -3; --digits)
    addRounding(Msg::CubeRoundUnit + digits, std::int8_t(digits));
  popRound->addSeparator();
  QAction* none = addRounding(Msg::CubeRoundNone, CubeValues::kNoRounding);
  btRound->setMenu(popRound);
  btRound->setPopupMode(QToolButton::MenuButtonPopup);
  // A click on the button itself, beside its menu arrow, triggers the "none" entry, so the check
  // mark and the rounding change together.
  connect(btRound, &QToolButton::clicked, none, &QAction::trigger);
  BuildFrontFaceButtons();
}

void TCubeViewerForm::BuildFrontFaceButtons() {
  auto button = [this](const char* name, int text, const char* icon) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(name);
    b->setText(QString::fromStdString(LangStr(std::uint16_t(text))));
    b->setToolTip(b->text());
    SetToolIcon(*b, icon);
    ToolBar->addWidget(b);
    return b;
  };
  ToolBar->addSeparator();
  btPrintFrontFace = button("btPrintFrontFace", Msg::CubePrintFrontFace, "print");
  btSend = button("btSend", Msg::CubeSendFrontFace, "send");
  btPrintToFile = button("btPrintToFile", Msg::CubePrintFrontFaceToFile, "print-to-file");
  btSaveData = button("btSaveData", Msg::CubeSaveFrontFaceData, "save-data");
  popSaveData = new QMenu(btSaveData);
  popSaveData->setObjectName("popSaveData");
  // The position in this array is the item number given to SaveDataKind and SaveDataItem, so the
  // order has to match theirs.
  const int items[] = {Msg::CubeSaveFrontFaceText, Msg::CubeSaveFrontFaceExcel,
                       Msg::CubeSaveFrontFaceWord, Msg::CubeSaveFrontFaceXml};
  for (int i = 0; i < 4; ++i)
    connect(popSaveData->addAction(QString::fromStdString(LangStr(std::uint16_t(items[i])))),
            &QAction::triggered, this, [this, i] { SaveFrontFace(i); });
  btSaveData->setMenu(popSaveData);
  btSaveData->setPopupMode(QToolButton::MenuButtonPopup);
  // The button without its menu saves item 1, the Excel entry.
  connect(btSaveData, &QToolButton::clicked, this, [this] { SaveFrontFace(1); });
  connect(btPrintFrontFace, &QToolButton::clicked, this, [this] { PrintFrontFace(); });
  connect(btPrintToFile, &QToolButton::clicked, this, [this] { PrintFrontFaceToFile(false); });
  connect(btSend, &QToolButton::clicked, this, [this] { PrintFrontFaceToFile(true); });
}

// ----- The front face as a report

std::string TCubeViewerForm::TotalWordAndKey(std::string& yCaption) const {
  for (int k = 0; k < model_.KeyCount(); ++k)
    if (model_.KeyAxis(k) == 1) yCaption = model_.KeyText(k);
  return totalWord_;
}

void TCubeViewerForm::PrintFrontFace() {
  // The report is set after construction, by whoever creates the view. Until then the print, send
  // and save commands do nothing.
  if (!ViewedReport) return;
  std::string y;
  const std::string total = TotalWordAndKey(y);
  // The face is built from the live model and value settings, so it takes the page, rounding and
  // percentages as they are at this moment. It lasts for this one call.
  TCubeFrontFace face(*ViewedReport, model_, values_, y, total);
  face.Run(chPrinter, {});
}

void TCubeViewerForm::PrintFrontFaceToFile(bool send) {
  if (!ViewedReport) return;
  std::string y;
  const std::string total = TotalWordAndKey(y);
  TCubeFrontFace face(*ViewedReport, model_, values_, y, total);
  face.RunToFile(send);
}

void TCubeViewerForm::SaveFrontFace(int item) {
  if (!ViewedReport) return;
  const auto [filterText, extension] = TCubeFrontFace::SaveDataKind(item);
  // Swaps the report name's own extension for that of the chosen kind: "sales.abc" with ".txt" is
  // proposed as "sales.txt".
  const std::string proposed =
      std::filesystem::path(ViewedReport->ReportName()).replace_extension(extension).string();
  const std::string filter = LangStr(std::uint16_t(filterText));
  // A caller can set ChooseSaveFile to supply the name without the dialog; it receives the same
  // title, proposal and filter.
  const std::string file = ChooseSaveFile
                               ? ChooseSaveFile(LangStr(Msg::SaveReportDataTitle), proposed, filter)
                               : AskSaveFile(LangStr(Msg::SaveReportDataTitle), proposed, filter);
  if (file.empty()) return;
  std::string y;
  const std::string total = TotalWordAndKey(y);
  TCubeFrontFace face(*ViewedReport, model_, values_, y, total);
  face.SaveDataItem(item, file, OpenSavedFile);
}

// The two percentage buttons exclude each other, but both may be up, which is why they are not in
// a button group. Changing a button with setChecked emits no clicked signal, so the other button's
// handler does not run in turn.
void TCubeViewerForm::PercentClicked(QToolButton* button, std::uint8_t mode) {
  QToolButton* other = button == btVertPercent ? btHorzPercent : btVertPercent;
  if (button->isChecked()) {
    other->setChecked(false);
    btDivideBy1000->setChecked(false);
    values_.SetPercentMode(mode);
  } else {
    values_.SetPercentMode(0);
  }
  // Dividing by 1000 and rounding are out of reach while percentages are shown and come back when
  // the last percentage button is released.
  const bool percent = values_.PercentMode != 0;
  btDivideBy1000->setEnabled(!percent);
  btRound->setEnabled(!percent);
  Paint();
}

// With an accept function the dialog is shown without blocking and handed to that function, which
// must accept it before returning. Otherwise the result is still "rejected" and nothing is stored.
void TCubeViewerForm::EditThresholds(const std::function<void(QDialog&)>& accept) {
  TDlgCubeFontColorsForm dialog(this);
  dialog.eLowerBoundary->setText(QString::fromStdString(QyFloatToStr(values_.LowerBound)));
  dialog.eUpperBoundary->setText(QString::fromStdString(QyFloatToStr(values_.UpperBound)));
  dialog.cbLowValueColor->SetSelectedColor(values_.LowColor);
  dialog.cbNormalValueColor->SetSelectedColor(values_.NormalColor);
  dialog.cbHighValueColor->SetSelectedColor(values_.HighColor);
  if (accept) {
    dialog.show();
    accept(dialog);
  } else {
    dialog.exec();
  }
  // The settings are written after this test, so cancelling leaves bounds and colours untouched.
  if (dialog.result() != QDialog::Accepted) return;
  values_.LowerBound = QyStrToFloat(dialog.eLowerBoundary->text().toStdString(), false);
  values_.UpperBound = QyStrToFloat(dialog.eUpperBoundary->text().toStdString(), false);
  values_.LowColor = dialog.cbLowValueColor->GetSelectedColor();
  values_.NormalColor = dialog.cbNormalValueColor->GetSelectedColor();
  values_.HighColor = dialog.cbHighValueColor->GetSelectedColor();
  Paint();
}

// Fills the lists from a model whose axes are already set. Row k of lbAxes is key k, and entry f
// of cbCubeField is value field f; other methods use those row numbers directly as keys.
void TCubeViewerForm::InitCube() {
  ready_ = false;
  lbAxes->clear();
  for (int k = 0; k < model_.KeyCount(); ++k)
    lbAxes->addItem(QString::fromStdString(model_.KeyText(k)));
  cbCubeField->clear();
  for (int f = 0; f < model_.ValueFieldCount(); ++f)
    cbCubeField->addItem(QString::fromStdString(model_.ValueFieldText(f)));
  if (model_.ValueFieldCount() > 0) {
    cbCubeField->setCurrentIndex(0);
    // Setting the index by program does not emit activated, so the format of the first field has
    // to be copied here.
    values_.ValueFormatText = model_.ValueFieldFormat(0);
  }
  LayoutCube(false, false);
}

// Gives the Z position shown on layer k, where -1 is the total. On the total page (-1), layers 0,
// 1, 2 are -1, 0, 1; on page 2 they are 2, 3, 4. The front layer is thus the current page.
std::int64_t TCubeViewerForm::LayerToZ(int k) const {
  return std::max<std::int64_t>(0, model_.Page() + 1) + k - 1;
}

// Recomputes the whole geometry from the model and the panel's size, then repaints. Call it after
// any change of axes, page, size or column width. keepOrigin goes to Fit; keepSelection spares a
// selected whole column or row.
void TCubeViewerForm::LayoutCube(bool keepOrigin, bool keepSelection) {
  // While this is down, a resize event does not start a second layout and mouse presses are
  // ignored.
  ready_ = false;
  layout_.KeyCount = model_.KeyCount();
  if (!model_.HasZAxis()) layout_.KeyCount = std::min(layout_.KeyCount, 2);
  layout_.TotalPage = model_.Page() < 0;
  const QSize size = pnCubeViewer->size();
  pbCubeViewer->setGeometry(0, 0, size.width(), size.height());
  pnAxes->raise();
  layout_.Fit(size.width(), size.height(), int(model_.Count(0)), int(model_.Count(1)),
              int(model_.Count(2)), model_.Page(), keepOrigin);
  // Each layout starts from the first values again, matching the zero that PlaceScrollBars gives
  // both bars.
  xScroll_ = yScroll_ = 0;
  PlaceScrollBars();
  // A single selected cell is dropped even when the selection is to be kept. Column 3 with row -1
  // survives a resize; column 3 with row 4 does not.
  if (!keepSelection || (layout_.SelectedColumn > 0 && layout_.SelectedRow > 0))
    layout_.SelectedColumn = layout_.SelectedRow = -1;
  lbAxes->setCurrentRow(-1);
  if (layout_.HasZAxis()) {
    cbZValues->clear();
    // The total comes first, so an entry's index is its page plus 1: page -1 selects entry 0 and
    // page 4 entry 5.
    cbZValues->addItem(QString::fromStdString("[" + totalWord_ + "]"));
    for (std::int64_t z = 0; z < model_.Count(2); ++z)
      cbZValues->addItem(QString::fromStdString(model_.AxisValue(2, z)));
    cbZValues->setCurrentIndex(int(model_.Page() + 1));
    const TCubeRect corner = layout_.CellRect(0, 0, 0);
    cbZValues->setGeometry(corner.Left + 20, corner.Top - 19, 108, 20);
    cbZValues->show();
  } else {
    cbZValues->hide();
  }
  for (int k = 0; k < lbAxes->count(); ++k) {
    QFont font = lbAxes->item(k)->font();
    // Bold names are the keys now on an axis; the others are free to be placed.
    font.setBold(model_.KeyAxis(k) >= 0);
    lbAxes->item(k)->setFont(font);
  }
  ready_ = true;
  Paint();
}

void TCubeViewerForm::PlaceScrollBars() {
  const int w = layout_.CellWidth;
  // Changing range or value would emit valueChanged and paint in the middle of the layout.
  // LayoutCube paints once at its end instead.
  const QSignalBlocker blockH(scHorz), blockV(scVert);
  scHorz->setVisible(layout_.XScrolls);
  if (layout_.XScrolls) {
    const TCubeRect cell = layout_.CellRect(2, layout_.LastRow + 1, 0);
    // Column 0 holds the headers and column 1 the totals, so data runs from 2 to LastColumn. With
    // LastColumn 6, five values are visible, and 20 values give a range of 0 to 15.
    const int visible = layout_.LastColumn - 1;
    // Columns are w pixels wide with gaps of 10, and the last gap is taken off: five columns of
    // 100 give 540.
    scHorz->setGeometry(cell.Left, cell.Top + 2, visible * (w + 10) - 10, 19);
    scHorz->setRange(0, int(model_.Count(0)) - visible);
    scHorz->setPageStep(visible);
    scHorz->setValue(0);
  }
  scVert->setVisible(layout_.YScrolls);
  if (layout_.YScrolls) {
    const TCubeRect cell = layout_.CellRect(layout_.LastColumn + 1, 2, 0);
    const int visible = layout_.LastRow - 1;
    // Rows repeat every 30 pixels, with the last 5 taken off: four visible rows give a bar 115
    // high.
    scVert->setGeometry(cell.Left + 2, cell.Top + 2, 19, visible * 30 - 5);
    scVert->setRange(0, int(model_.Count(1)) - visible);
    scVert->setPageStep(visible);
    scVert->setValue(0);
  }
}

// Puts a key on axis 0, 1 or 2 for both the menu and the drag, and answers false when refused. The
// plan depends on where the key is now, so KeyAxis is read before the move.
bool TCubeViewerForm::SetAxis(int axis, int key) {
  // Without a third key there is no Z axis to trade with.
  if (axis == 2 && model_.KeyCount() < 3) return false;
  CloseBubble();
  model_.Move(PlanAxisMove(axis, model_.KeyAxis(key), model_.HasZAxis()), key);
  // The selection is not kept, since the same column or row now stands for a value of another key.
  LayoutCube(false, false);
  return true;
}

void TCubeViewerForm::AxesContextMenu(const QPoint& at) {
  if (lbAxes->currentRow() < 0) return;
  popAxes->actions()[2]->setEnabled(model_.KeyCount() >= 3);
  popAxes->popup(lbAxes->viewport()->mapToGlobal(at));
}

// Only watches: it returns false on every path, so the list still handles its own clicks and
// selection.
bool TCubeViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnCubeViewer && event->type() == QEvent::Resize) {
    // Before InitCube has run there is nothing to lay out, and during LayoutCube the layout is
    // already being made.
    if (ready_) LayoutCube(false, true);
    return false;
  }
  if (!lbAxes || watched != lbAxes->viewport()) return false;
  // A key is dragged by a tracked press: the list keeps the mouse while the
  // button is down, the drop falls where it is released over the cube.
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* e = static_cast<QMouseEvent*>(event);
  switch (type) {
    case QEvent::MouseButtonPress:
      if (e->button() == Qt::LeftButton) {
        QListWidgetItem* item = lbAxes->itemAt(e->position().toPoint());
        // A press below the last key finds no item and leaves -1, so the moves that follow are not
        // taken as a drag.
        dragKey_ = item ? lbAxes->row(item) : -1;
      }
      break;
    case QEvent::MouseMove:
      if (dragKey_ >= 0 && (e->buttons() & Qt::LeftButton)) {
        // The list receives the events even when the pointer is over the cube, so the point goes
        // through screen coordinates to reach those of the paint box.
        const QPoint at = pbCubeViewer->mapFromGlobal(e->globalPosition().toPoint());
        const bool inList = lbAxes->viewport()->rect().contains(e->position().toPoint());
        lbAxes->viewport()->setCursor(inList ? Qt::ArrowCursor
                                      : layout_.AxisDropZone(at.x(), at.y()) >= 0
                                          ? Qt::DragCopyCursor
                                          : Qt::ForbiddenCursor);
      }
      break;
    case QEvent::MouseButtonRelease:
      if (dragKey_ >= 0 && e->button() == Qt::LeftButton) {
        const int key = dragKey_;
        // The drag is ended before SetAxis lays everything out, so nothing later can still see a
        // key in hand.
        dragKey_ = -1;
        lbAxes->viewport()->unsetCursor();
        const QPoint at = pbCubeViewer->mapFromGlobal(e->globalPosition().toPoint());
        const int axis = layout_.AxisDropZone(at.x(), at.y());
        // The axes panel lies over the cube, so a point inside the list may also fall in a drop
        // zone. Releasing there cancels the drag.
        if (axis >= 0 && !lbAxes->viewport()->rect().contains(e->position().toPoint()))
          SetAxis(axis, key);
      }
      break;
    default: break;
  }
  return false;
}

void TCubeViewerForm::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

// ----- Drawing

void TCubeViewerForm::Paint() {
  const QSize size = pbCubeViewer->size();
  if (size.isEmpty()) return;
  backBuffer_ = QImage(size, QImage::Format_RGB32);
  QPainter p(&backBuffer_);
  const int w = size.width(), h = size.height();
  const QPoint corner(layout_.CornerX, layout_.CornerY);
  p.fillRect(backBuffer_.rect(), CubeQColor(palette_.Cells[6]));
  // The two back planes as polygons: left of the rising edge and under
  // the edge running down to the left.
  QPoint diagonal;
  // The floor's edge goes 34 pixels left for every 25 down, and t counts those steps to the
  // bottom. From corner (200, 100) with height 200, t is 4 and the edge ends at (64, 200). With
  // height 350, x would be negative, so it stops on the left side at (0, 247).
  const double t = double(h - corner.y()) / 25;
  if (corner.x() - 34 * t >= 0) diagonal = QPoint(int(std::lround(corner.x() - 34 * t)), h);
  else diagonal = QPoint(0, int(std::lround(corner.y() + 25.0 * corner.x() / 34)));
  const bool onBottom = diagonal.y() >= h;
  QPolygon left({corner, QPoint(corner.x(), 0), QPoint(0, 0)});
  // The bottom left corner of the picture belongs to the left plane when the edge reaches the
  // bottom, and to the floor when it reaches the left side. Exactly one polygon receives it.
  if (onBottom) left << QPoint(0, h);
  left << diagonal;
  QPolygon floor({corner, QPoint(w, corner.y()), QPoint(w, h)});
  if (!onBottom) floor << QPoint(0, h);
  floor << diagonal;
  p.setPen(Qt::NoPen);
  p.setBrush(CubeQColor(palette_.SideFaces[6]));
  p.drawPolygon(left);
  p.setBrush(CubeQColor(palette_.Floor));
  p.drawPolygon(floor);
  p.setPen(Qt::white);
  p.drawLine(corner, QPoint(corner.x(), 0));
  p.drawLine(corner, QPoint(w, corner.y()));
  p.drawLine(corner, diagonal);
  if (!ready_) return;
  // Boxes are painted from the back to the front, left to right and bottom to top. Each one's side
  // and top faces stick out to the right and upwards, so a later neighbour must cover them;
  // another order would leave faces lying over cells.
  for (int k = layout_.LayerCount - 1; k >= 0; --k)
    for (int c = 0; c < layout_.ColumnCount; ++c)
      for (int r = layout_.RowCount - 1; r >= 0; --r)
        if (layout_.DrawnOnLayer(c, r, k)) DrawCell(p, c, r, k);
  // The painter is closed before the update, so the image is complete when the paint box copies
  // it.
  p.end();
  pbCubeViewer->update();
}

// Draws one box and its text. Layers behind the front get a box and, on their corner cell, the
// page name; headers and values are written on layer 0 alone.
void TCubeViewerForm::DrawCell(QPainter& p, int c, int r, int k) {
  const int kind = layout_.CellColorKind(c, r, k);
  const QRect box = ToQRect(layout_.CellRect(c, r, k));
  p.setPen(Qt::white);
  DrawBox(p, box, palette_, kind);
  const QFontMetrics metrics(p.font());
  const int top = int(std::lround((box.top() + box.bottom() - metrics.height()) / 2.0)) - 2;
  QRect text(QPoint(box.left() + 2, top), QPoint(box.right() - 2, box.bottom() - 2));
  const bool selected = kind == 5;
  p.setPen(selected ? Qt::white : Qt::black);
  QFont font = p.font();
  font.setBold(false);
  p.setFont(font);
  if (k > 0) {
    if (c == 0 && r == 0 && layout_.HasZAxis()) {
      const std::int64_t z = LayerToZ(k);
      // The name goes in the strip above the corner cell, the part of a rear layer that
      // CubeMousePress also takes as its page band.
      p.drawText(QRect(box.left() + 22, box.top() - 18, box.width(), 16), Qt::AlignLeft,
                 QString::fromStdString(z < 0 ? totalWord_ : model_.AxisValue(2, z)));
    }
    return;
  }
  // Boxes past the last filled column or row are drawn blank, as is the corner cell.
  if (c > layout_.LastColumn || r > layout_.LastRow || (c == 0 && r == 0)) return;
  auto header = [&](const std::string& s, int align, bool bold) {
    font.setBold(bold);
    p.setFont(font);
    p.drawText(text, align | Qt::AlignVCenter, QString::fromStdString(s));
  };
  if (r == 0) {
    header(c == 1 ? totalWord_ : model_.AxisValue(0, ColumnToX(c)), Qt::AlignHCenter, c == 1);
  } else if (c == 0) {
    // Value names are indented by 8 pixels so that the total's name stands out at the left.
    if (r > 1) text.setLeft(text.left() + 8);
    header(r == 1 ? totalWord_ : model_.AxisValue(1, RowToY(r)), Qt::AlignLeft, r == 1);
  } else {
    DrawValueCell(p, text, c, r, k, selected);
  }
}

void TCubeViewerForm::DrawValueCell(QPainter& p, const QRect& rect, int c, int r, int k,
                                    bool selected) {
  // The values object receives a cell reader rather than one number, so it can fetch other cells
  // of the model as well when it works out what to display.
  const long double v = values_.DisplayedCellValue(
      [this](std::int64_t x, std::int64_t y, std::int64_t z) { return model_.Cell(x, y, z); },
      ColumnToX(c), RowToY(r), LayerToZ(k));
  // Anything within 1e-8 of zero counts as null, which also hides tiny remainders of sums such as
  // 0.000000001.
  if (std::fabs(double(v)) <= 1e-8 && !btShowNullValues->isChecked()) return;
  const bool total = c == 1 || r == 1;
  std::string s;
  try {
    s = FormatNum(values_.ValueFormat(false), v, CubeNumberFormat());
  } catch (const std::exception&) {
    return;  // a value that does not format leaves its cell empty
  }
  QRect text = rect;
  // In percentage mode ordinary cells end 10 pixels further left than the totals, which sets the
  // two apart.
  if (values_.PercentMode != 0 && !total) text.setRight(text.right() - 10);
  QFont font = p.font();
  font.setBold(total);
  p.setFont(font);
  // Selection wins over the total's black, and the threshold colours apply to ordinary cells only.
  p.setPen(selected ? QColor(Qt::white)
           : total  ? QColor(Qt::black)
                    : CubeQColor(values_.TextColor(v)));
  p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(s));
}

// ----- Mouse on the cube

void TCubeViewerForm::CubeMousePress(QMouseEvent* e) {
  CloseBubble();
  if (!ready_) return;
  const QPoint at = e->position().toPoint();
  // The 10-pixel gap right of a data column's header resizes every column.
  const int w = layout_.CellWidth;
  for (int i = 1; i < layout_.LastColumn; ++i) {
    // Gap i lies right of data column i + 1. With OriginX 0 and a width of 100, the first spans x
    // 360 to 369 and the second 470 to 479. CubeMouseMove repeats this test for its cursor, so the
    // two must change together.
    const int gap = layout_.OriginX + i * (w + 10) + 250;
    if (at.y() >= layout_.OriginY && at.y() < layout_.OriginY + 25 && at.x() >= gap &&
        at.x() < gap + 10) {
      // Just the starting point is noted; the new width is worked out when the button is released.
      resizeStartX_ = at.x();
      return;
    }
  }
  // A layer's page band brings its page to the front; layer 0 the total page.
  for (int k = 1; layout_.HasZAxis() && k < layout_.LayerCount; ++k) {
    const TCubeRect cell = layout_.CellRect(0, 0, k);
    const TCubeRect band{cell.Left, cell.Top - CubeLayout::kFaceRise,
                         cell.Right + CubeLayout::kFaceDepth, cell.Top};
    if (!band.Contains(at.x(), at.y())) continue;
    // Layer k is k entries after the current one. At entry 1 (page 0), layer 2 gives entry 3,
    // hence page 2, the same as LayerToZ(2). The minimum stops at the last entry.
    const int index = std::min(cbZValues->count() - 1, cbZValues->currentIndex() + k);
    cbZValues->setCurrentIndex(index);
    model_.SetPage(index - 1);
    LayoutCube(true, true);
    return;
  }
  int c = -1, r = -1;
  // Indexes from 2 up are data cells, headers and totals being 0 and 1. Without a Z axis a click
  // on a cell opens no detail.
  if (FrontCellAt(layout_, at.x(), at.y(), c, r) && c >= 2 && r >= 2 && layout_.HasZAxis()) {
    ShowCellDetail(c, r, at);
    return;
  }
  if (const int column = ColumnDetailHandleAt(layout_, at.x(), at.y()); column > 0) {
    ShowCellDetail(column, -1, at);
    return;
  }
  if (const int row = RowDetailHandleAt(layout_, at.x(), at.y()); row > 0) {
    ShowCellDetail(-1, row, at);
    return;
  }
  if (layout_.SelectedColumn >= 0 || layout_.SelectedRow >= 0) {
    layout_.SelectedColumn = layout_.SelectedRow = -1;
    Paint();
  }
}

// Selects a cell, a whole column (row -1) or a whole row (column -1), and shows its breakdown in a
// balloon at the clicked point.
void TCubeViewerForm::ShowCellDetail(int column, int row, QPoint at) {
  if (!ready_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  layout_.SelectedColumn = column;
  layout_.SelectedRow = row;
  Paint();
  // Lets the selection and the wait cursor appear before the detail is computed, which may read
  // many cells.
  QApplication::processEvents();
  const CubeDetail detail =
      MakeCubeDetail(model_, column, row, ColumnToX(column), RowToY(row), LayerToZ(0));
  // Finds the key on the axis that the detail runs along; if there is none, the caption stays
  // empty.
  int key = -1;
  for (int k = 0; k < model_.KeyCount(); ++k)
    if (model_.KeyAxis(k) == detail.Axis) key = k;
  const std::string caption = key >= 0 ? model_.KeyText(key) : std::string();
  const bool texts = LangTextsBound();
  // The panel is created at the first request and reused afterwards, so its page handler is
  // connected once.
  if (!pnCellDetail) {
    pnCellDetail = new TCubeDetailPanel(this);
    pnCellDetail->hide();
    pnCellDetail->OnPageChosen = [this](std::int64_t page) {
      // The balloon is closed before the layout changes under it. The combo's index is then set by
      // hand, as for a page band, because setCurrentIndex does not set the model's page.
      CloseBubble();
      cbZValues->setCurrentIndex(int(page) + 1);
      model_.SetPage(page);
      LayoutCube(true, false);
    };
  }
  pnCellDetail->Fill(detail, DetailGridRows(detail, model_, values_, caption,
                                            texts ? LangStr(Msg::CubeDetailValue) : "Valeur",
                                            totalWord_, CubeNumberFormat()));
  // Override cursors form a stack, so this must match the one set at the start.
  QApplication::restoreOverrideCursor();
  DisplayCustomBubble(
      (texts ? LangStr(Msg::CubeDetailBy) : std::string("Détail par")) + " " + caption,
      pnCellDetail, pbCubeViewer, QRect(at, QSize(0, 0)));
}

void TCubeViewerForm::CubeMouseMove(QMouseEvent* e) {
  // During a column drag the cursor is left alone, so it keeps its resize shape outside the gap as
  // well.
  if (!ready_ || resizeStartX_ >= 0) return;
  const QPoint at = e->position().toPoint();
  const int w = layout_.CellWidth;
  bool gap = false;
  for (int i = 1; i < layout_.LastColumn && !gap; ++i) {
    const int x = layout_.OriginX + i * (w + 10) + 250;
    gap = at.y() >= layout_.OriginY && at.y() < layout_.OriginY + 25 && at.x() >= x &&
          at.x() < x + 10;
  }
  pbCubeViewer->setCursor(gap ? Qt::SplitHCursor : Qt::ArrowCursor);
}

// Ends a column drag; a negative start means none is under way. One width serves all the columns,
// and the full layout is needed because the number that fit may change.
void TCubeViewerForm::CubeMouseRelease(QMouseEvent* e) {
  if (resizeStartX_ < 0) return;
  layout_.CellWidth = layout_.DraggedCellWidth(resizeStartX_, int(e->position().x()));
  resizeStartX_ = -1;
  LayoutCube(false, true);
}

// ----- The Cube tab

TCubeTabView::TCubeTabView(TDataEngine& engine, std::string totalWord) {
  // The model is made before the form, which keeps a reference to it. The engine's cube is used in
  // place and must remain alive as long as this view.
  THypercube* cube = engine.GetHypercube();
  if (!cube) RaiseError(Msg::InternalError, "TCubeViewerForm.InitCube");
  model_ = std::make_unique<THypercubeModel>(*cube);
  form_ = std::make_unique<TCubeViewerForm>(*model_, std::move(totalWord));
}

TCubeTabView::~TCubeTabView() = default;

// The first entry sets the default axes and fills the form. Later ones lay it out again, so the
// axes and page the user chose are still there on return.
void TCubeTabView::Enter() {
  if (started_) {
    form_->LayoutCube(false, true);
    return;
  }
  started_ = true;
  // The cast holds because the constructor makes no other kind of model. Init comes before
  // InitCube, which reads the keys, axes and counts.
  static_cast<THypercubeModel&>(*model_).Init();
  form_->InitCube();
}

// Registers the maker of the Cube tab; it has to run before a window asks for that tab. A report
// without an engine raises an internal error instead of giving an empty view.
void RegisterCubeTab() {
  TLiveViewerForm::SetViewFactory(
      docwin::tabCube, [](TLiveViewerForm& window) -> std::unique_ptr<TViewerView> {
        TQuillory& report = window.CurrentReport();
        TDataEngine* engine = report.ReportEngine();
        if (!engine) RaiseError(Msg::InternalError, "TLiveViewerForm.CubeView");
        auto view = std::make_unique<TCubeTabView>(
            *engine, report.LoadedDocument().GlossaryTermValue("_Total"));
        // Enables printing, sending and saving. The pointer is borrowed from the window's current
        // report, which must stay alive while the view uses it.
        view->Form().ViewedReport = &report;
        return view;
      });
}

}  // namespace qy
