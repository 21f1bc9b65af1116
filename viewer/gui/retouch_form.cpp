/*
 * Builds the side panel that edits the selected report elements, and carries the edits to
 * controller_. The constructor makes one section for each group of properties and connects its
 * widgets; a handler passes an edit to the controller inside Guarded, or changes the elements
 * itself under a Latch. In the other direction SelectionDisplayed reads the current element and
 * refills the sections. InitializePanel supplies colours and formats and needs a loaded document.
 * Further methods answer from the preview device about its document, builder, data and areas, and
 * a small dialog picks among the hidden fields.
 */
#include "viewer/gui/retouch_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "dataengine/engine/data_engine.h"
#include "env/db_fields.h"
#include "env/dictionary/meta_database.h"
#include "env/dictionary/meta_field.h"
#include "env/dictionary/repository.h"
#include "env/environment.h"
#include "lib/conversions.h"
#include "lib/gui/collated_items.h"
#include "lib/gui/qy_combo.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/run_context.h"
#include "report/model/block_list.h"
#include "report/model/float_block.h"
#include "report/model/report_block.h"
#include "report/model/report_field_kinds.h"
#include "report/run/data/report_data.h"
#include "report/run/device_report.h"
#include "report/run/quillory.h"
#include "viewer/gui/preview_form.h"
#include "viewer/preview_commands.h"
#include "viewer/preview_device.h"

namespace qy {
namespace {

QString Text(std::int32_t number) {
  // Menu texts carry their accelerator after "&"; a hint after ";".
  std::string text = LangStr(std::uint16_t(number));
  // Keeps the part before the first semicolon: "&Save;Saves the file" gives "&Save". The "&" stays
  // in, since Qt reads it as the shortcut mark in menus and buttons.
  if (const auto semicolon = text.find(';'); semicolon != std::string::npos)
    text = text.substr(0, semicolon);
  return QString::fromStdString(text);
}

// A length in the document's unit, with its unit's decimals.
QString Units(const TDocument& doc, long double value) {
  // A length of 2.54 shows as 2.5 in centimetres and as 2.54 otherwise. QString::number writes a
  // decimal point whatever the locale.
  return QString::number(double(value), 'f', doc.LengthUnit() == utCm ? 1 : 2);
}

// The background list's items drawn as samples: plain and gradient fills
// with their captions, "Transparent", then the hatches. `gradients` gives
// the number of gradient items of the list shown.
class TBrushSampleDelegate : public QStyledItemDelegate {
 public:
  // The number of gradients comes as a function, because it is asked again at each paint and can
  // differ from one selected element to the next.
  TBrushSampleDelegate(std::function<int()> gradients, QObject* parent)
      : QStyledItemDelegate(parent), gradients_(std::move(gradients)) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(60, 24));
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The row alone decides what is drawn; the item's text is not read. Row 0 is plain, 1 to n are
    // gradients, n + 1 is transparent and the hatches follow. With n = 4, row 5 is transparent and
    // row 6 gives hatch 6 - 4 - 2 = 0. FillLook must therefore add its items in exactly this order
    // and with the same n.
    const int n = gradients_(), i = index.row();
    const bool selected = option.state & QStyle::State_Selected;
    const QColor highlight = option.palette.color(QPalette::Highlight);
    const QColor highlightText = option.palette.color(QPalette::HighlightedText);
    // The painter belongs to the view and goes on to other rows, so the pen, brush and font set
    // here are undone by the restore at the end.
    p->save();
    p->fillRect(option.rect, selected ? highlight : QColor(Qt::white));
    const QRect r = option.rect.adjusted(1, 1, -1, -1);
    p->setPen(Qt::black);
    if (i == 0) {
      p->setBrush(selected ? highlight : QColor(Qt::lightGray));
      p->drawRect(r.adjusted(0, 0, -1, -1));
    } else if (i <= n) {
      const QColor colour = selected ? highlight : QColor(Qt::gray);
      // Descending means the colour at the top fading to white at the bottom; otherwise white is
      // at the top.
      auto fill = [&](const QRect& part, bool descending) {
        QLinearGradient gradient(part.topLeft(), part.bottomLeft());
        gradient.setColorAt(descending ? 0 : 1, colour);
        gradient.setColorAt(descending ? 1 : 0, Qt::white);
        p->fillRect(part, gradient);
      };
      // Row 3 shows both directions side by side. The right half takes what the left one leaves,
      // so an odd width has no gap: 61 splits into 30 and 31.
      if (i == 3) {
        fill(QRect(r.left(), r.top(), r.width() / 2, r.height()), true);
        fill(QRect(r.left() + r.width() / 2, r.top(), r.width() - r.width() / 2, r.height()),
             false);
      } else {
        fill(r, i == 1);
      }
    } else if (i > n + 1) {
      static constexpr Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                    Qt::FDiagPattern, Qt::BDiagPattern,
                                                    Qt::CrossPattern, Qt::DiagCrossPattern};
      // The clamp keeps the index within the six patterns should the list ever hold more rows than
      // expected.
      const int hatch = std::clamp(i - n - 2, 0, 5);
      p->fillRect(r, QBrush(selected ? highlightText : QColor(Qt::black), kHatches[hatch]));
    }
    if (i <= n + 1) {
      QFont font = p->font();
      font.setBold(selected);
      p->setFont(font);
      p->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
      // Captions are found by adding the row to FillStyleFirstText, so those messages must be
      // numbered without gaps and in the order of the rows.
      const QString caption = Text(i <= n ? Msg::FillStyleFirstText + i : Msg::TransparentText);
      p->drawText(r.adjusted(0, 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop, caption);
    }
    p->restore();
  }

 private:
  std::function<int()> gradients_;
};

// The border list's items drawn as samples: a line in each pen style, and
// "Transparent" for the clear pen.
class TPenSampleDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index).expandedTo(QSize(60, 20));
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // Indexed by row. BuildBorder casts the same row to a TPenStyle, so this table, the items of
    // the list and that enumeration must keep one order. The sixth entry only holds its place,
    // since row 5 is drawn as text below.
    static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                               Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                               Qt::SolidLine};
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : Qt::black;
    p->save();
    p->fillRect(option.rect,
                selected ? option.palette.color(QPalette::Highlight) : QColor(Qt::white));
    const int i = std::clamp(index.row(), 0, 6);
    const QRect& r = option.rect;
    p->setPen(ink);
    if (i == 5) {
      p->drawText(r.adjusted(0, 6, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                  Text(Msg::TransparentText));
    } else {
      p->setPen(QPen(ink, 1, kStyles[i]));
      const int middle = r.top() + r.height() / 2;
      p->drawLine(r.left() + 1, middle, r.right() - 1, middle);
    }
    p->restore();
  }
};

// Makes a small button with a glyph for its text. The parent owns it and deletes it; a hint of 0
// leaves it without a tool tip.
QToolButton* Tool(QWidget* parent, const char* name, const char* glyph, std::int32_t hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(glyph);
  if (hint) button->setToolTip(Text(hint));
  return button;
}

}  // namespace

TRetouchForm::TRetouchForm(TPreviewForm& preview, TPreviewDevice& device, QWidget* parent)
    : QWidget(parent), preview_(preview), device_(device) {
  setObjectName("pnRetouch");
  // Single shot, so each start gives one refresh at most. Starting a QTimer that is already
  // running begins its delay again, which lets a burst of edits end in one run.
  tmRefresh.setSingleShot(true);
  tmRefresh.setInterval(TRetouchController::kRefreshDelayMs);
  connect(&tmRefresh, &QTimer::timeout, this,
          [this] { Guarded([this] { controller_.RefreshTimer(); }); });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnIdentificationTitle = new QLabel(this);
  pnIdentificationTitle->setObjectName("pnIdentificationTitle");
  pnIdentificationTitle->setWordWrap(true);
  pnIdentificationTitle->setContextMenuPolicy(Qt::CustomContextMenu);
  outer->addWidget(pnIdentificationTitle);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  outer->addWidget(scroll, 1);
  auto* box = new QWidget(scroll);
  auto* column = new QVBoxLayout(box);
  // The order of these calls is the order of the sections from top to bottom. All of them must
  // come before the loops below, which search box for the controls to adjust.
  BuildBounds(column);
  BuildValue(column);
  BuildDisplay(column);
  BuildHyperlink(column);
  BuildFont(column);
  BuildBrush(column);
  BuildBorder(column);
  BuildDocument(column);
  column->addStretch(1);
  scroll->setWidget(box);
  // The column keeps the bar's width: long controls shrink rather than
  // push the sections out of sight.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the Ignored policy the layout may squeeze a control below its size hint. Tool buttons are
  // left out and keep the width of their glyphs. The vertical policy is carried over unchanged.
  for (QWidget* control : box->findChildren<QWidget*>())
    if (qobject_cast<QComboBox*>(control) || qobject_cast<QLineEdit*>(control) ||
        (qobject_cast<QAbstractButton*>(control) && !qobject_cast<QToolButton*>(control)))
      control->setSizePolicy(QSizePolicy::Ignored, control->sizePolicy().verticalPolicy());
  for (QSpinBox* spin : box->findChildren<QSpinBox*>()) spin->setMaximumWidth(64);
  BuildMenu();
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { puRetouch->popup(mapToGlobal(at)); });
  // Done last, so that whoever reaches the controller through the device's services finds a panel
  // whose widgets all exist.
  device_.Services().Retouch = &controller_;
}

TRetouchForm::~TRetouchForm() {
  // Cleared only while the entry is still ours. Another panel may have registered its controller
  // since, and that one must stay; our own address must not outlive this object.
  if (device_.Services().Retouch == &controller_) device_.Services().Retouch = nullptr;
}

// Makes a section with its heading and returns it, ready for the Build methods to add rows
// beneath. The heading is the first label of the section, which BuildValue counts on, and the
// layout is a QVBoxLayout, which the casts in the Build methods count on. Adding the section to
// the column also moves it from this widget to the one that owns the column.
QWidget* TRetouchForm::Section(QVBoxLayout* column, const char* name, std::int32_t heading) {
  auto* section = new QWidget(this);
  section->setObjectName(name);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* title = new QLabel(Text(heading), section);
  title->setAlignment(Qt::AlignCenter);
  title->setAutoFillBackground(true);
  title->setBackgroundRole(QPalette::Highlight);
  title->setForegroundRole(QPalette::HighlightedText);
  layout->addWidget(title);
  column->addWidget(section);
  return section;
}

// Runs a command and reports a std::exception instead of passing it on, because Qt does not
// support exceptions that leave a slot and travel through its event loop. A Latch taken inside the
// command is released while the stack unwinds, so it is already free when the message appears.
// Exceptions of other types are not caught.
void TRetouchForm::Guarded(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
}

void TRetouchForm::BuildBounds(QVBoxLayout* column) {
  pnBounds = Section(column, "pnBounds", Msg::RetouchBoundsHeading);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnBounds->layout())->addLayout(grid);
  eFieldWidth = new QLineEdit(pnBounds);
  eFieldWidth->setObjectName("eFieldWidth");
  eFieldHeight = new QLineEdit(pnBounds);
  eFieldHeight->setObjectName("eFieldHeight");
  grid->addWidget(new QLabel(Text(Msg::RetouchWidth), pnBounds), 0, 0);
  grid->addWidget(eFieldWidth, 0, 1);
  grid->addWidget(new QLabel(Text(Msg::RetouchHeight), pnBounds), 1, 0);
  grid->addWidget(eFieldHeight, 1, 1);
  chFieldHidden = new QCheckBox(Text(Msg::RetouchHiddenField), pnBounds);
  chFieldHidden->setObjectName("chFieldHidden");
  grid->addWidget(chFieldHidden, 2, 0, 1, 2);
  auto* arrows = new QHBoxLayout;
  btMoveLeft = Tool(pnBounds, "btMoveLeft", "\u2190", Msg::MoveFieldLeftHint);
  btMoveUp = Tool(pnBounds, "btMoveUp", "\u2191", Msg::MoveFieldUpHint);
  btMoveRight = Tool(pnBounds, "btMoveRight", "\u2192", Msg::MoveFieldRightHint);
  btMoveDown = Tool(pnBounds, "btMoveDown", "\u2193", Msg::MoveFieldDownHint);
  for (QToolButton* b : {btMoveLeft, btMoveUp, btMoveRight, btMoveDown}) arrows->addWidget(b);
  grid->addLayout(arrows, 3, 0, 1, 2);
  // An isolated field, or the body of a generated list, form or invoice,
  // goes to the left, the middle or the right at once.
  pnMoveToBorders = new QWidget(pnBounds);
  auto* borders = new QHBoxLayout(pnMoveToBorders);
  borders->setContentsMargins(0, 0, 0, 0);
  btMoveToLeftBorder = Tool(pnMoveToBorders, "btMoveToLeftBorder", "|\u2190", Msg::RetouchToLeft);
  btMoveToCenter = Tool(pnMoveToBorders, "btMoveToCenter", "\u2194", Msg::RetouchToCenter);
  btMoveToRightBorder =
      Tool(pnMoveToBorders, "btMoveToRightBorder", "\u2192|", Msg::RetouchToRight);
  // The controller receives 0 for the left, 1 for the middle and 2 for the right, following the
  // order of the list. Each lambda copies the number, since the variable changes on the next turn.
  int where = 0;
  for (QToolButton* b : {btMoveToLeftBorder, btMoveToCenter, btMoveToRightBorder}) {
    borders->addWidget(b);
    connect(b, &QToolButton::clicked, this,
            [this, where] { Guarded([&] { controller_.MoveToBorder(where); }); });
    ++where;
  }
  borders->addStretch(1);
  grid->addWidget(pnMoveToBorders, 4, 0, 1, 2);
  // A floating block's space before and after it; an anchored field's
  // distance to its base.
  auto unitBox = [this](QWidget* parent, const char* name, std::int32_t label, QGridLayout* rows) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    // The grid's row count grows with each box, so the boxes stack in the order of the calls.
    const int row = rows->rowCount();
    rows->addWidget(new QLabel(Text(label), parent), row, 0);
    rows->addWidget(box, row, 1);
    return box;
  };
  pnSpacing = new QWidget(pnBounds);
  auto* spacing = new QGridLayout(pnSpacing);
  spacing->setContentsMargins(0, 0, 0, 0);
  eBlockTopSpacing = unitBox(pnSpacing, "eBlockTopSpacing", Msg::RetouchSpaceBefore, spacing);
  eBlockBottomSpacing = unitBox(pnSpacing, "eBlockBottomSpacing", Msg::RetouchSpaceAfter, spacing);
  grid->addWidget(pnSpacing, 5, 0, 1, 2);
  pnAnchorLength = new QWidget(pnBounds);
  auto* anchor = new QGridLayout(pnAnchorLength);
  anchor->setContentsMargins(0, 0, 0, 0);
  eAnchorLength = unitBox(pnAnchorLength, "eAnchorLength", Msg::RetouchAnchorLength, anchor);
  grid->addWidget(pnAnchorLength, 6, 0, 1, 2);
  // textEdited fires for typing but not for setText. SelectionDisplayed can therefore refill these
  // boxes without the text coming back as an edit.
  connect(eBlockTopSpacing, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeBlockSpacing(true, text.toStdString()); });
  });
  connect(eBlockBottomSpacing, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeBlockSpacing(false, text.toStdString()); });
  });
  connect(eAnchorLength, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeAnchorLength(text.toStdString()); });
  });
  connect(eFieldWidth, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeWidth(text.toStdString()); });
  });
  connect(eFieldHeight, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.TypeHeight(text.toStdString()); });
  });
  connect(chFieldHidden, &QCheckBox::clicked, this, [this](bool checked) {
    Guarded([&] {
      // The latch is tested before anything is changed: if it is refused, because a display or
      // another edit is under way, the click does nothing.
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      if (checked) controller_.HideSelectedFields();
      else controller_.UnmaskSelectedFields();
    });
  });
  const std::pair<QToolButton*, TAnchorSide> moves[] = {
      {btMoveLeft, asLeft}, {btMoveUp, asTop}, {btMoveRight, asRight}, {btMoveDown, asBottom}};
  for (const auto& [button, side] : moves)
    connect(button, &QToolButton::clicked, this,
            [this, side] { Guarded([&] { controller_.MoveByArrow(side); }); });
}

void TRetouchForm::BuildValue(QVBoxLayout* column) {
  pnValue = Section(column, "pnValue", Msg::RetouchValueHeading);
  // This search must stay ahead of the pages built below. The section holds nothing but its
  // heading now, while later it has other labels that could be found instead. The text is changed
  // when a block is shown, whose value is a background picture.
  pnValueTitle = pnValue->findChild<QLabel*>();
  nbFieldValue = new QStackedWidget(pnValue);
  nbFieldValue->setObjectName("nbFieldValue");
  pnValue->layout()->addWidget(nbFieldValue);
  // One page a kind of value: text, check box, memo file, picture file,
  // data column.
  const auto page = [this](const char* name) {
    auto* widget = new QWidget(nbFieldValue);
    // ShowValuePage looks a page up by this name, so the names given here and those asked for
    // there must match letter for letter.
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    nbFieldValue->addWidget(widget);
    return layout;
  };
  // Fills a page with a label, a path box and a browse button, and hands the last two back through
  // the references. They are made without a parent and get one when the layout takes them in.
  const auto fileRow = [this](QVBoxLayout* layout, std::int32_t label, std::int32_t hint,
                              const char* edit, const char* button, QLineEdit*& box,
                              QPushButton*& browse) {
    layout->addWidget(new QLabel(Text(label)));
    box = new QLineEdit;
    box->setObjectName(edit);
    box->setToolTip(Text(hint));
    browse = new QPushButton(Text(Msg::BrowseButton));
    browse->setObjectName(button);
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(browse);
    layout->addLayout(row);
  };
  eFieldValue = new QLineEdit;
  eFieldValue->setObjectName("eFieldValue");
  page("Standard")->addWidget(eFieldValue);
  chFieldValue = new QCheckBox(Text(Msg::RetouchFieldValueCheck));
  chFieldValue->setObjectName("chFieldValue");
  page("Boolean")->addWidget(chFieldValue);
  fileRow(page("Memo"), Msg::RetouchMemoFileLabel, Msg::RetouchMemoFileHint, "eFieldMemoValue",
          "btFieldMemoBrowse", eFieldMemoValue, btFieldMemoBrowse);
  fileRow(page("Image"), Msg::RetouchImageFileLabel, Msg::RetouchImageFileHint, "eFieldImageValue",
          "btFieldImageBrowse", eFieldImageValue, btFieldImageBrowse);
  QVBoxLayout* source = page("Source");
  source->addWidget(new QLabel(Text(Msg::RetouchDataColumnLabel)));
  cbDbField = new QComboBox;
  cbDbField->setObjectName("cbDbField");
  source->addWidget(cbDbField);
  // The three boxes feed one value. ShowValuePage shows one page at a time, so the user can type
  // in only one of them.
  for (QLineEdit* box : {eFieldValue, eFieldMemoValue, eFieldImageValue})
    connect(box, &QLineEdit::textEdited, this, [this](const QString& text) {
      Guarded([&] { controller_.SetValueText(text.toStdString()); });
    });
  // A memo's font section follows its rich text: a file name that turns
  // it on or off applies at once, and the panel shows again.
  connect(eFieldMemoValue, &QLineEdit::textEdited, this, [this](const QString& text) {
    // Qt calls slots in the order they were connected, so the connection above has already given
    // the new name to the controller when this one runs.
    const TReportField* field = controller_.CurrentField();
    if (!field || field->GetDataType() != dtMemo) return;
    const bool rtf = QFileInfo(text).suffix().toUpper() == "RTF";
    // Returns while the panel already suits the name. For "notes.rtf" with the font section
    // hidden, true differs from false and nothing is done. With the section still visible both are
    // true, so the change is applied without waiting for the timer and the selection is shown
    // again.
    if (rtf != pnFont->isVisible()) return;
    Guarded([&] { controller_.RefreshTimer(); });
    controller_.DisplaySelection();
  });
  connect(chFieldValue, &QCheckBox::clicked, this,
          [this](bool checked) { Guarded([&] { controller_.SetValueBoolean(checked); }); });
  // The chosen file goes into its box, then to every field changed.
  const auto browse = [this](QLineEdit* box, std::int32_t title, std::int32_t filter) {
    HideRetouchAreas();
    Guarded([&] {
      const auto file = Browse(*box, title, filter);
      if (!file) return;
      // setText emits no textEdited, so the controller has to be given the name separately on the
      // next line.
      box->setText(QString::fromStdString(*file));
      controller_.SetValueText(*file);
    });
  };
  connect(btFieldMemoBrowse, &QPushButton::clicked, this, [this, browse] {
    browse(eFieldMemoValue, Msg::RetouchPickText, Msg::TextRtfFilesFilter);
  });
  connect(btFieldImageBrowse, &QPushButton::clicked, this, [this, browse] {
    browse(eFieldImageValue, Msg::RetouchPickPicture, Msg::PictureFilesFilter);
  });
  // Reads back the two values FillField stored with the item: the column's name and, one role
  // higher, its data type. The text the user sees is a description and does not identify the
  // column.
  connect(cbDbField, &QComboBox::activated, this, [this](int item) {
    const QString column = cbDbField->itemData(item, Qt::UserRole).toString();
    const auto type = TDataType(cbDbField->itemData(item, Qt::UserRole + 1).toInt());
    Guarded([&] { controller_.ChooseDataColumn(column.toStdString(), type); });
  });
}

void TRetouchForm::BuildFont(QVBoxLayout* column) {
  pnFont = Section(column, "pnFont", Msg::RetouchFontHeading);
  auto* row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(pnFont->layout())->addLayout(row);
  cbFontName = new QComboBox(pnFont);
  cbFontName->setObjectName("cbFontName");
  cbFontName->setMaxVisibleItems(16);
  // The fonts fontconfig knows: the printers' own cannot be listed.
  for (const QString& family : QFontDatabase::families()) cbFontName->addItem(family);
  cbFontColor = new TQyColorCombo(pnFont);
  cbFontColor->setObjectName("cbFontColor");
  cbFontColor->WantNewColor = true;
  auto* names = new QHBoxLayout;
  // Position 1 is just under the heading. It puts the name and colour above the size row, although
  // that row was added to the section first.
  static_cast<QVBoxLayout*>(pnFont->layout())->insertLayout(1, names);
  names->addWidget(cbFontName, 2);
  names->addWidget(cbFontColor, 1);
  // Connected only after the families are in. The first item added to an empty combo box becomes
  // the current one, and that would reach the controller as a choice of font.
  connect(cbFontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    Guarded([&] { controller_.SetFontName(name.toStdString()); });
  });
  cbFontColor->OnChange = [this](QObject*) {
    HideRetouchAreas();
    Guarded([&] { controller_.SetFontColor(cbFontColor->GetSelectedColor()); });
  };
  cbFontSize = new QComboBox(pnFont);
  cbFontSize->setObjectName("cbFontSize");
  cbFontSize->setEditable(true);
  for (int size : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 32, 36, 48, 72, 96})
    cbFontSize->addItem(QString::number(size));
  btFontSizePlus = Tool(pnFont, "btFontSizePlus", "A+", Msg::RetouchFontBigger);
  btFontSizeMinus = Tool(pnFont, "btFontSizeMinus", "A-", Msg::RetouchFontSmaller);
  btFontBold = Tool(pnFont, "btFontBold", "G", Msg::RetouchBold);
  btFontItalic = Tool(pnFont, "btFontItalic", "I", Msg::RetouchItalic);
  btFontUnderline = Tool(pnFont, "btFontUnderline", "S", Msg::RetouchUnderline);
  btFontStrikeOut = Tool(pnFont, "btFontStrikeOut", "B", Msg::RetouchStrikeOut);
  // Size and its steps on one row, the four styles on the next.
  auto* styleRow = new QHBoxLayout;
  static_cast<QVBoxLayout*>(pnFont->layout())->addLayout(styleRow);
  row->addWidget(cbFontSize, 1);
  row->addWidget(btFontSizePlus);
  row->addWidget(btFontSizeMinus);
  for (QToolButton* b : {btFontBold, btFontItalic, btFontUnderline, btFontStrikeOut})
    styleRow->addWidget(b);
  styleRow->addStretch(1);
  // The step changes the size behind the box's back, so the panel is filled again to show the new
  // figure. This happens outside the guarded command, and so also after a step that failed.
  connect(btFontSizePlus, &QToolButton::clicked, this, [this] {
    Guarded([&] { controller_.StepFontSize(true); });
    SelectionDisplayed();
  });
  connect(btFontSizeMinus, &QToolButton::clicked, this, [this] {
    Guarded([&] { controller_.StepFontSize(false); });
    SelectionDisplayed();
  });
  const std::pair<QToolButton*, std::uint8_t> styles[] = {{btFontBold, page::fsBold},
                                                          {btFontItalic, page::fsItalic},
                                                          {btFontUnderline, page::fsUnderline},
                                                          {btFontStrikeOut, page::fsStrikeOut}};
  for (const auto& [button, style] : styles) {
    // A checkable button has already changed its state when clicked arrives, so the argument is
    // the new state and not the old one.
    button->setCheckable(true);
    connect(button, &QToolButton::clicked, this,
            [this, style](bool down) { Guarded([&] { controller_.SetFontStyle(style, down); }); });
  }
  // Also connected after its list is filled. The box is editable and reports every keystroke, so
  // the controller sees "1" on the way to "12".
  connect(cbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    Guarded([&] { controller_.SetFontSizeText(text.toStdString()); });
  });
}

void TRetouchForm::BuildDisplay(QVBoxLayout* column) {
  pnDisplay = Section(column, "pnDisplay", Msg::RetouchDisplayHeading);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnDisplay->layout())->addLayout(grid);
  cbFormat = new QComboBox(pnDisplay);
  cbFormat->setObjectName("cbFormat");
  cbFormat->setEditable(true);
  eFontAngle = new QSpinBox(pnDisplay);
  eFontAngle->setObjectName("eFontAngle");
  eFontAngle->setRange(-90, 90);
  grid->addWidget(new QLabel(Text(Msg::RetouchFormat), pnDisplay), 0, 0);
  grid->addWidget(cbFormat, 0, 1);
  grid->addWidget(new QLabel(Text(Msg::RetouchAngle), pnDisplay), 1, 0);
  grid->addWidget(eFontAngle, 1, 1);
  auto* row = new QHBoxLayout;
  btAlignLeft = Tool(pnDisplay, "btAlignLeft", "\u2261<", Msg::RetouchAlignLeft);
  btAlignCenter = Tool(pnDisplay, "btAlignCenter", "\u2261", Msg::RetouchAlignCenter);
  btAlignRight = Tool(pnDisplay, "btAlignRight", ">\u2261", Msg::RetouchAlignRight);
  btVertAlignTop = Tool(pnDisplay, "btVertAlignTop", "\u22A4", Msg::RetouchAlignTop);
  btVertAlignCenter = Tool(pnDisplay, "btVertAlignCenter", "\u2212", Msg::RetouchAlignMiddle);
  btVertAlignBottom = Tool(pnDisplay, "btVertAlignBottom", "\u22A5", Msg::RetouchAlignBottom);
  // A button group is exclusive by default, so checking one button releases the others of its
  // group. Two groups are needed because all six buttons share one parent and one row, yet a
  // horizontal and a vertical choice must hold together.
  auto* horizontal = new QButtonGroup(pnDisplay);
  auto* vertical = new QButtonGroup(pnDisplay);
  for (QToolButton* b : {btAlignLeft, btAlignCenter, btAlignRight}) horizontal->addButton(b);
  for (QToolButton* b : {btVertAlignTop, btVertAlignCenter, btVertAlignBottom})
    vertical->addButton(b);
  for (QToolButton* b : {btAlignLeft, btAlignCenter, btAlignRight, btVertAlignTop,
                         btVertAlignCenter, btVertAlignBottom}) {
    b->setCheckable(true);
    row->addWidget(b);
    if (b == btAlignRight) row->addSpacing(8);
  }
  row->addStretch(1);
  grid->addLayout(row, 2, 0, 1, 2);
  const std::pair<QToolButton*, TFieldAlignment> aligns[] = {
      {btAlignLeft, faLeft}, {btAlignCenter, faCenter}, {btAlignRight, faRight}};
  for (const auto& [button, alignment] : aligns)
    connect(button, &QToolButton::clicked, this, [this, a = alignment] {
      Guarded([&] {
        // Returning here skips the dictionary question further down as well, which a refusal
        // inside SetAlignment alone would not do.
        if (!controller_.EventsEnabled()) return;
        // The report is changed first, whatever becomes of the dictionary. EntryToStoreIn gives an
        // entry only for a data column, and only when the change is to be stored there too.
        controller_.SetAlignment(a);
        if (TReportField* field = controller_.CurrentField())
          if (TMetaField* entry = EntryToStoreIn(*field)) entry->SetAlignment(TAlignment(a));
      });
    });
  const std::pair<QToolButton*, TVertAlignment> valigns[] = {
      {btVertAlignTop, vaTop}, {btVertAlignCenter, vaCenter}, {btVertAlignBottom, vaBottom}};
  for (const auto& [button, alignment] : valigns)
    connect(button, &QToolButton::clicked, this,
            [this, a = alignment] { Guarded([&] { controller_.SetVertAlignment(a); }); });
  connect(cbFormat, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    Guarded([&] {
      // FillFormats changes this box too and raises the same signal. Without this test, merely
      // showing a field would set formatEdited_, and leaving the box would offer the dictionary a
      // format nobody had edited.
      if (!controller_.EventsEnabled()) return;
      controller_.SetFormat(text.toStdString());
      formatEdited_ = true;
    });
  });
  // Leaving the box after a change offers the format to the dictionary.
  connect(cbFormat->lineEdit(), &QLineEdit::editingFinished, this, [this] {
    // editingFinished comes with Enter and again when the focus leaves. Clearing the mark before
    // the question asks it once for each edit, even if the question itself takes the focus from
    // the box.
    if (!std::exchange(formatEdited_, false)) return;
    Guarded([&] {
      if (TReportField* field = controller_.CurrentField())
        if (TMetaField* entry = EntryToStoreIn(*field)) entry->SetFormat(field->Format());
    });
  });
  connect(eFontAngle, &QSpinBox::valueChanged, this, [this](int degrees) {
    Guarded([&] {
      // FillField sets this box with setValue, which raises valueChanged just as the user does.
      // SelectionDisplayed holds a latch meanwhile, and testing for one here keeps the displayed
      // angle from being written to the fields.
      TRetouchController::Latch latch(controller_);
      TReportField* field = controller_.CurrentField();
      if (!latch || !field) return;
      // The angle goes to each field among the targets. AsField gives null for other elements,
      // such as a block, and those are passed over.
      for (TReportElement* e : controller_.ChangeTargets())
        if (TReportField* f = e->AsField()) f->SetFontAngle(degrees);
      controller_.ScheduleRefresh();
    });
  });
}

void TRetouchForm::BuildHyperlink(QVBoxLayout* column) {
  pnHyperlink = Section(column, "pnHyperlink", Msg::RetouchLinkHeading);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnHyperlink->layout())->addLayout(grid);
  gbHyperlink = new QButtonGroup(pnHyperlink);
  const std::pair<QRadioButton**, std::pair<const char*, std::int32_t>> radios[] = {
      {&rbHyperlinkNone, {"rbHyperlinkNone", Msg::RetouchLinkNone}},
      {&rbHyperlinkInternet, {"rbHyperlinkInternet", Msg::RetouchLinkInternet}},
      {&rbHyperlinkReport, {"rbHyperlinkReport", Msg::RetouchLinkReport}},
      {&rbHyperlinkView, {"rbHyperlinkView", Msg::RetouchLinkView}},
      {&rbHyperlinkProgram, {"rbHyperlinkProgram", Msg::RetouchLinkProgram}},
      {&rbHyperlinkFile, {"rbHyperlinkFile", Msg::RetouchLinkFile}}};
  // Button 0: no explicit link; button k: the link kind k - 1.
  int id = 0;
  for (const auto& [radio, named] : radios) {
    *radio = new QRadioButton(Text(named.second), pnHyperlink);
    (*radio)->setObjectName(named.first);
    gbHyperlink->addButton(*radio, id);
    // Two buttons to a row: id 5 lands in row 5 / 2 = 2 and column 5 % 2 = 1. The six fill rows 0
    // to 2, which is why the prompt below starts at row 3.
    grid->addWidget(*radio, id / 2, id % 2);
    ++id;
  }
  laHyperlinkPrompt = new QLabel(pnHyperlink);
  laHyperlinkPrompt->setWordWrap(true);
  eHyperlink = new QLineEdit(pnHyperlink);
  eHyperlink->setObjectName("eHyperlink");
  cbHyperlinkView = new QComboBox(pnHyperlink);
  cbHyperlinkView->setObjectName("cbHyperlinkView");
  grid->addWidget(laHyperlinkPrompt, 3, 0, 1, 2);
  grid->addWidget(eHyperlink, 4, 0, 1, 2);
  grid->addWidget(cbHyperlinkView, 5, 0, 1, 2);
  btHyperlinkBrowse = new QPushButton(Text(Msg::BrowseButton), pnHyperlink);
  btHyperlinkBrowse->setObjectName("btHyperlinkBrowse");
  grid->addWidget(btHyperlinkBrowse, 6, 1);
  connect(btHyperlinkBrowse, &QPushButton::clicked, this, [this] {
    HideRetouchAreas();
    Guarded([&] {
      const TReportField* field = controller_.CurrentField();
      if (!field) return;
      // The link kind of the current field picks the dialog's title and its file filter: reports,
      // programs, or any file for the remaining kinds.
      const bool report = field->HyperlinkKind == lkReport;
      const auto file = Browse(*eHyperlink, report ? Msg::RetouchPickReport : Msg::RetouchPickFile,
                               report                              ? Msg::ReportTextFilesFilter
                               : field->HyperlinkKind == lkProgram ? Msg::ProgramFilesFilter
                                                                   : Msg::AnyFileFilter);
      if (!file) return;
      eHyperlink->setText(QString::fromStdString(*file));
      // Taken only after the file dialog has closed, so it is not held while the user browses. If
      // it is refused, the box shows the new name but the fields are left as they were.
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      for (TReportElement* e : controller_.ChangeTargets())
        if (TReportField* f = e->AsField()) f->SetHyperlink(*file);
      controller_.ApplyChanges();
    });
  });
  connect(cbHyperlinkView, &QComboBox::activated, this, [this](int item) {
    Guarded([&] {
      TReportField* field = controller_.CurrentField();
      if (!field || !controller_.EventsEnabled()) return;
      // Item 0 is "[Néant]".
      const std::string view = item > 0 ? cbHyperlinkView->itemText(item).toStdString() : "";
      // A dictionary view chosen is copied into the report, which then
      // shows as it is wherever the report goes.
      LocalizePopUpView(device_, view);
      TMetaField* entry = DictionaryEntry(*field);
      // The names are compared before EntryToStoreIn is called, so the user is not asked about a
      // view the dictionary already holds. The entry's linked objects are assigned anew after the
      // name, on which they depend.
      if (entry && entry->PopUpViewName != view && EntryToStoreIn(*field)) {
        entry->PopUpViewName = view;
        entry->AssignLinkedObjects();
      }
      controller_.ChoosePopUpView(view);
    });
  });
  connect(gbHyperlink, &QButtonGroup::idClicked, this, [this](int kind) {
    Guarded([&] {
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      // Button ids are one above the link kinds. Button 3 gives true and kind 2; button 0 gives
      // false, and max keeps the cast from receiving -1 there.
      controller_.SetLinkKind(kind > 0, THyperlinkKind(std::max(0, kind - 1)));
    });
    // The latch above is gone once the guarded command has ended, so SelectionDisplayed can take
    // its own. It swaps the prompt, the text box, the list of views and the browse button to suit
    // the new kind.
    SelectionDisplayed();
  });
  connect(eHyperlink, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.SetHyperlink(text.toStdString()); });
  });
  connect(eHyperlink, &QLineEdit::editingFinished, this, [this] {
    // Leaving the box checks the link at once: the timer's run finds
    // nothing left to check.
    Guarded([&] {
      try {
        controller_.CheckHyperlink();
      } catch (...) {
        // A refused link is removed and the cursor returns to the box; the exception then goes on
        // to Guarded, which reports it. clear emits no textEdited, so SetHyperlink is not called
        // with an empty text.
        eHyperlink->clear();
        eHyperlink->setFocus();
        throw;
      }
    });
  });
}

void TRetouchForm::BuildBrush(QVBoxLayout* column) {
  pnBrush = Section(column, "pnBrush", Msg::RetouchBrushHeading);
  auto* row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(pnBrush->layout())->addLayout(row);
  cbBrushStyle = new QComboBox(pnBrush);
  cbBrushStyle->setItemDelegate(new TBrushSampleDelegate(
      [this] { return int(controller_.GradientItemCount()); }, cbBrushStyle));
  cbBrushStyle->setObjectName("cbBrushStyle");
  cbBrushColor = new TQyColorCombo(pnBrush);
  cbBrushColor->setObjectName("cbBrushColor");
  cbBrushColor->WantNewColor = true;
  row->addWidget(cbBrushStyle, 1);
  row->addWidget(cbBrushColor, 1);
  // currentIndexChanged is raised by code as well as by the user: when FillLook clears the list it
  // arrives with -1, and again as the items come back. All of that happens while
  // SelectionDisplayed holds its latch.
  connect(cbBrushStyle, &QComboBox::currentIndexChanged, this, [this](int item) {
    Guarded([&] { controller_.SetBrushItem(item); });
    pbBorderSample->update();
  });
  cbBrushColor->OnChange = [this](QObject*) {
    HideRetouchAreas();
    Guarded([&] { controller_.SetBrushColor(cbBrushColor->GetSelectedColor()); });
  };
}

void TRetouchForm::BuildBorder(QVBoxLayout* column) {
  pnBorder = Section(column, "pnBorder", Msg::RetouchBorderHeading);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnBorder->layout())->addLayout(grid);
  pbBorderSample = new TBorderSample(*this, pnBorder);
  pbBorderSample->setObjectName("pbBorderSample");
  pbBorderSample->setFixedSize(96, 64);
  cbBorderStyle = new QComboBox(pnBorder);
  cbBorderStyle->setItemDelegate(new TPenSampleDelegate(cbBorderStyle));
  cbBorderStyle->setObjectName("cbBorderStyle");
  // One item for each row of TPenSampleDelegate. The empty sixth text is replaced by the word for
  // transparent just below, and the connection comes later so that filling the list chooses no
  // style.
  for (const char* style : {"\u2500\u2500\u2500", "- - - -", "\u00B7 \u00B7 \u00B7 \u00B7",
                            "- \u00B7 - \u00B7", "- \u00B7 \u00B7 -", "", "\u2501\u2501\u2501"})
    cbBorderStyle->addItem(QString::fromUtf8(style));
  cbBorderStyle->setItemText(5, Text(Msg::TransparentText));
  cbBorderColor = new TQyColorCombo(pnBorder);
  cbBorderColor->setObjectName("cbBorderColor");
  cbBorderColor->WantNewColor = true;
  chBordersEqual = new QCheckBox(Text(Msg::RetouchBordersEqual), pnBorder);
  chBordersEqual->setObjectName("chBordersEqual");
  // Left, upper, right, lower: the order of the border sides 1 to 4, and the order in which
  // BorderWidthsEdited passes the values on.
  const std::pair<QSpinBox**, const char*> boxes[] = {{&eBorderLeftWidth, "eBorderLeftWidth"},
                                                      {&eBorderUpperWidth, "eBorderUpperWidth"},
                                                      {&eBorderRightWidth, "eBorderRightWidth"},
                                                      {&eBorderLowerWidth, "eBorderLowerWidth"}};
  for (const auto& [box, name] : boxes) {
    *box = new QSpinBox(pnBorder);
    (*box)->setObjectName(name);
    (*box)->setRange(0, 255);
    (*box)->setToolTip(Text(Msg::RetouchBorderWidthHint));
    // No value may be set inside this loop once a box is connected. BorderWidthsEdited reads all
    // four boxes and the radius, and some of them are created only later.
    connect(*box, &QSpinBox::valueChanged, this, [this] { BorderWidthsEdited(); });
  }
  eBorderRadius = new QLineEdit(pnBorder);
  eBorderRadius->setObjectName("eBorderRadius");
  connect(eBorderRadius, &QLineEdit::textEdited, this, [this] { BorderWidthsEdited(); });
  grid->addWidget(pbBorderSample, 0, 0, 3, 1);
  grid->addWidget(eBorderUpperWidth, 0, 1);
  grid->addWidget(eBorderLeftWidth, 1, 1);
  grid->addWidget(eBorderRightWidth, 1, 2);
  grid->addWidget(eBorderLowerWidth, 2, 1);
  grid->addWidget(eBorderRadius, 2, 2);
  grid->addWidget(chBordersEqual, 3, 0, 1, 3);
  grid->addWidget(cbBorderStyle, 4, 0, 1, 2);
  grid->addWidget(cbBorderColor, 4, 2);
  connect(cbBorderStyle, &QComboBox::currentIndexChanged, this, [this](int item) {
    Guarded([&] { controller_.SetBorderStyle(page::TPenStyle(item)); });
  });
  cbBorderColor->OnChange = [this](QObject*) {
    HideRetouchAreas();
    Guarded([&] { controller_.SetBorderColor(cbBorderColor->GetSelectedColor()); });
  };
  connect(chBordersEqual, &QCheckBox::clicked, this, [this](bool equal) {
    TReportElement* element = controller_.CurrentElement();
    if (!element) return;
    // One width for all sides: the largest of the four; separate sides: no rounding.
    const TReportBorder& b = element->Border();
    // The largest width is put in the upper slot, because the upper box is the one that stays
    // visible when the sides are equal. Sides of 4, 1, 2 and 3 are passed as 4, 4, 2 and 3 with
    // the equal flag set.
    const int largest = std::max({b.GetWidths(1), b.GetWidths(2), b.GetWidths(3), b.GetWidths(4)});
    Guarded([&] {
      controller_.SetBorderWidths(
          equal, {b.GetWidths(1), equal ? largest : b.GetWidths(2), b.GetWidths(3), b.GetWidths(4)},
          0);
    });
    SelectionDisplayed();
  });
}

void TRetouchForm::BorderWidthsEdited() {
  // FillLook sets the boxes one after another, and each setValue arrives here. Writing back at
  // that point would mix the first widths of the element being shown with values still left from
  // the previous one.
  if (!controller_.EventsEnabled()) return;
  bool number = false;
  // An empty or unreadable radius counts as 0, which means square corners.
  const double radius = eBorderRadius->text().toDouble(&number);
  Guarded([&] {
    // All four values are passed even with equal sides, when only the upper box can be seen; the
    // flag tells the controller how to read them.
    controller_.SetBorderWidths(chBordersEqual->isChecked(),
                                {eBorderLeftWidth->value(), eBorderUpperWidth->value(),
                                 eBorderRightWidth->value(), eBorderLowerWidth->value()},
                                number ? radius : 0);
  });
  pbBorderSample->update();
}

TBorderSample::TBorderSample(TRetouchForm& form, QWidget* parent) : QWidget(parent), form_(form) {}

void TBorderSample::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  const TReportElement* element = form_.Controller().CurrentElement();
  if (!element) return;
  const TReportBorder& border = element->Border();
  const TColor c = element->GetBorderColor();
  // A TColor keeps red in its lowest byte, then green, then blue, so 0x0000FF is pure red.
  const QColor color(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  // The margin of 12 pixels leaves room for thick lines, which are drawn centred on the frame. In
  // the fixed size of 96 by 64 the frame measures 72 by 40.
  const QRect r = rect().adjusted(12, 12, -12, -12);
  // Each side drawn as thick as its width (tenths of a millimetre, at least a pixel).
  auto side = [&](int index, QLine line) {
    // A width of 0 draws nothing. Otherwise the pen is half the width in whole pixels: 5 gives 2,
    // and 1 would give 0 but is raised to 1.
    if (const int w = border.GetWidths(index)) {
      painter.setPen(QPen(color, std::max(1, w / 2)));
      painter.drawLine(line);
    }
  };
  // Index 0 is read as the width common to all sides, as in FillLook. Rounded corners need both
  // that width and a radius; otherwise the sides are drawn one by one. The corner in the sample is
  // a fixed 8 pixels and does not grow with the radius.
  if (border.GetRadius() > 0 && border.GetWidths(0)) {
    painter.setPen(QPen(color, std::max(1, border.GetWidths(0) / 2)));
    painter.drawRoundedRect(r, 8, 8);
    return;
  }
  side(1, QLine(r.topLeft(), r.bottomLeft()));
  side(2, QLine(r.topLeft(), r.topRight()));
  side(3, QLine(r.topRight(), r.bottomRight()));
  side(4, QLine(r.bottomLeft(), r.bottomRight()));
}

void TBorderSample::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // The zone depends only on where the click falls within the widget's present size, so changing
  // the fixed size needs no change here.
  const auto zone = TRetouchController::SampleZone(at.x(), at.y(), width(), height(), 16);
  // Handled as in Guarded, since an exception must not leave an event handler either.
  try {
    form_.Controller().ClickBorderSample(zone);
  } catch (const std::exception& e) {
    UnRaiseError(e);
  }
  // Runs after a failure as well, so that the width boxes and the sample show the border as it now
  // stands.
  form_.SelectionDisplayed();
}

void TRetouchForm::BuildDocument(QVBoxLayout* column) {
  pnDocument = Section(column, "pnDocument", Msg::RetouchDocumentHeading);
  auto* grid = new QGridLayout;
  static_cast<QVBoxLayout*>(pnDocument->layout())->addLayout(grid);
  meTitle = new QLineEdit(pnDocument);
  meTitle->setObjectName("meTitle");
  grid->addWidget(new QLabel(Text(Msg::RetouchTitle), pnDocument), 0, 0);
  grid->addWidget(meTitle, 0, 1);
  meSubTitle = new QLineEdit(pnDocument);
  meSubTitle->setObjectName("meSubTitle");
  grid->addWidget(new QLabel(Text(Msg::RetouchSubTitle), pnDocument), 1, 0);
  grid->addWidget(meSubTitle, 1, 1);
  grid->addWidget(new QLabel(Text(Msg::RetouchMargins), pnDocument), 2, 0, 1, 2);
  const std::pair<QLineEdit**, std::pair<const char*, std::int32_t>> boxes[] = {
      {&eTopMargin, {"eTopMargin", Msg::RetouchTopMargin}},
      {&eLeftMargin, {"eLeftMargin", Msg::RetouchLeftMargin}},
      {&eRightMargin, {"eRightMargin", Msg::RetouchRightMargin}},
      {&eBottomMargin, {"eBottomMargin", Msg::RetouchBottomMargin}}};
  // Row 2 holds the heading of the margins. The four boxes take rows 3 to 6, and the counter is
  // left at 7 for the list of models.
  int row = 3;
  for (const auto& [box, named] : boxes) {
    *box = new QLineEdit(pnDocument);
    (*box)->setObjectName(named.first);
    grid->addWidget(new QLabel(Text(named.second), pnDocument), row, 0);
    grid->addWidget(*box, row++, 1);
  }
  pnModelName = new QWidget(pnDocument);
  auto* model = new QHBoxLayout(pnModelName);
  model->setContentsMargins(0, 0, 0, 0);
  cbModelName = new QComboBox(pnModelName);
  cbModelName->setObjectName("cbModelName");
  cbModelName->setMaxVisibleItems(12);
  model->addWidget(new QLabel(Text(Msg::RetouchModel), pnModelName));
  model->addWidget(cbModelName, 1);
  grid->addWidget(pnModelName, row, 0, 1, 2);
  connect(meTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] { controller_.SetTitle(text.toStdString()); });
  });
  connect(meSubTitle, &QLineEdit::textEdited, this, [this](const QString& text) {
    Guarded([&] {
      // The subtitle is written straight into the document, so this handler takes the latch and
      // schedules the refresh itself. The title above leaves both to SetTitle.
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      MainDocument().SubTitle.SetValue(text.toStdString());
      controller_.ScheduleRefresh();
    });
  });
  // activated reports the user's choices only, so FillDocument can clear and refill this list
  // without changing the model.
  connect(cbModelName, &QComboBox::activated, this, [this] {
    Guarded([&] {
      TRetouchController::Latch latch(controller_);
      if (!latch) return;
      // The report takes its look from the model chosen: a change of the
      // whole document, even when the name is refused.
      try {
        device_.Report().SetModelName(cbModelName->currentText().toStdString());
      } catch (...) {
        controller_.ApplyDocumentChange();
        throw;
      }
      controller_.ApplyDocumentChange();
    });
  });
  // Margins wait for editingFinished rather than following each keystroke: on the way to 25, a
  // margin of 2 is not tried.
  const std::pair<QLineEdit*, TAnchorSide> sides[] = {{eLeftMargin, asLeft},
                                                      {eTopMargin, asTop},
                                                      {eRightMargin, asRight},
                                                      {eBottomMargin, asBottom}};
  for (const auto& [box, side] : sides)
    connect(box, &QLineEdit::editingFinished, this, [this, box, side] { MarginEdited(box, side); });
}

void TRetouchForm::MarginEdited(QLineEdit* box, TAnchorSide side) {
  Guarded([&] {
    TRetouchController::Latch latch(controller_);
    if (!latch) return;
    bool number = false;
    const double value = box->text().toDouble(&number);
    if (!number || !controller_.SetMargin(side, value)) {
      FillDocument();  // the box returns to the margin in force
      return;
    }
    controller_.ScheduleRefresh();
  });
}

void TRetouchForm::BuildMenu() {
  puRetouch = new QMenu(this);
  puRetouch->setObjectName("puRetouch");
  // The items follow the hidden fields a run registered since the last
  // selection change.
  connect(puRetouch, &QMenu::aboutToShow, this, [this] { UpdateMenuItems(); });
  popShowMargins = puRetouch->addAction(Text(Msg::RetouchShowMargins));
  puRetouch->addSeparator();
  popHideSelectedFields = puRetouch->addAction(Text(Msg::RetouchHideFields));
  popSelectHiddenFields = puRetouch->addAction(Text(Msg::RetouchUnmaskFields));
  popSelectParentBlock = puRetouch->addAction(Text(Msg::RetouchSelectBlock));
  popSelectAllFieldsOfBlock = puRetouch->addAction(Text(Msg::RetouchSelectAllFields));
  puRetouch->addSeparator();
  popCreateField = puRetouch->addMenu(Text(Msg::RetouchCreateField));
  // The captions are numbered in step with the kinds, kind 1 taking CustomFieldFirstCaption
  // itself. ikData must stay the first one added, because UpdateMenuItems finds its item by
  // position.
  for (std::int32_t kind = ikData; kind <= ikFrame; ++kind) {
    QAction* item = popCreateField->addAction(Text(Msg::CustomFieldFirstCaption + kind - 1));
    item->setObjectName(QString("popCreateField_%1").arg(kind));
    connect(item, &QAction::triggered, this,
            [this, kind] { Guarded([&] { controller_.BeginFieldInsertion(kind); }); });
    if (kind == ikMemo || kind == ikSubTitle) popCreateField->addSeparator();
  }
  popDeleteField = puRetouch->addAction(Text(Msg::RetouchDeleteField));
  puRetouch->addSeparator();
  popImmediateRefresh = puRetouch->addAction(Text(Msg::RetouchImmediate));
  popImmediateRefresh->setCheckable(true);
  // Ticked before toggled is connected, so that building the menu does not call
  // SetImmediateRefresh.
  popImmediateRefresh->setChecked(true);
  connect(popShowMargins, &QAction::triggered, this, [this] {
    device_.Areas().ShowDocumentArea(MainDocument());
    controller_.DisplaySelection();
    preview_.RefreshDisplay();
  });
  connect(popHideSelectedFields, &QAction::triggered, this, [this] {
    Guarded([&] { controller_.HideSelectedFields(); });
    UpdateMenuItems();
  });
  connect(popSelectHiddenFields, &QAction::triggered, this, [this] { SelectHiddenFields(); });
  connect(popSelectParentBlock, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.SelectParentBlock(); }); });
  connect(popSelectAllFieldsOfBlock, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.SelectAllFieldsOfBlock(); }); });
  connect(popDeleteField, &QAction::triggered, this,
          [this] { Guarded([&] { controller_.DeleteField(); }); });
  connect(popImmediateRefresh, &QAction::toggled, this,
          [this](bool on) { Guarded([&] { controller_.SetImmediateRefresh(on); }); });
}

void TRetouchForm::UpdateMenuItems() {
  // Level 3 is required for what changes which fields the report shows: hiding, unmasking and
  // creating. Selecting a block or its fields depends on the selection alone, and for deleting the
  // controller is asked.
  const bool level3 = RetouchLevel() >= 3;
  const auto& selection = controller_.Selection();
  popHideSelectedFields->setEnabled(controller_.CurrentField() && level3);
  popSelectHiddenFields->setEnabled(!controller_.HiddenFields().empty() && level3);
  popSelectParentBlock->setEnabled(selection.size() == 1 && controller_.CurrentField());
  popSelectAllFieldsOfBlock->setEnabled(!selection.empty());
  popCreateField->setEnabled(level3);
  // The first entry creates a data field, which needs a column to show, so it is disabled while
  // the report has no data even if the other kinds are allowed.
  popCreateField->actions().front()->setEnabled(HasData());
  popDeleteField->setEnabled(controller_.CanDeleteField());
}

void TRetouchForm::SelectHiddenFields() {
  TDlgSelectHiddenFieldsForm dialog(*this, window());
  // The zero timer fires inside the event loop that exec starts on the next line, so the callback
  // meets the dialog already open. Capturing the dialog by reference works because exec does not
  // return before it is closed.
  if (OnHiddenFieldsDialog) QTimer::singleShot(0, this, [&] { OnHiddenFieldsDialog(dialog); });
  const bool ok = dialog.exec() == QDialog::Accepted;
  Guarded([&] {
    // Called after Cancel too, with ok false, so the controller learns of either outcome and
    // decides what to do with the fields chosen.
    controller_.ChooseHiddenFields(dialog.Chosen(), dialog.chUnmaskSelectedFields->isChecked(), ok);
  });
  UpdateMenuItems();
}

void TRetouchForm::InitializePanel() {
  // The basic colours, then the report's own, in the three lists.
  std::vector<TQyColorCombo::TColorItem> colors;
  for (const TNamedColor& basic : BasicColors()) colors.push_back({basic.name, basic.color});
  if (const TDocument* doc = device_.ReportDocument())
    for (const auto& [name, color] : doc->LocalColors()) colors.push_back({name, color});
  for (TQyColorCombo* combo : {cbFontColor, cbBrushColor, cbBorderColor}) {
    combo->AssignColors(colors);
    // A colour defined in a list becomes one of the document's.
    combo->OnNewColor = [this, combo](QObject*) {
      const TColor c = combo->GetSelectedColor();
      MainDocument().DefineColor(combo->GetSelectedColorName(), std::uint8_t(c & 0xFF),
                                 std::uint8_t((c >> 8) & 0xFF), std::uint8_t((c >> 16) & 0xFF));
    };
  }
  const TRepository* repository = device_.Report().Repository;
  // Without a repository each type adds an empty list, and the document's formats are still
  // passed. MainDocument raises an error when nothing is loaded, so the panel can be initialised
  // only once there is a document.
  formatLists_ = LoadFormatLists(
      [repository](TDataType type) {
        return repository ? repository->DisplayModelFormats(type) : TStringList{};
      },
      MainDocument().Formats());
  // Comes last, because showing a field draws on formatLists_ and on the colours just assigned.
  controller_.DisplaySelection();
}

// ----- What the sections show

void TRetouchForm::SelectionDisplayed() {
  // Held until the panel is filled. Spin boxes and combo boxes raise their change signals when
  // code sets them, and the handlers that test the latch or EventsEnabled would otherwise take the
  // display for an edit. The result is not tested here: the display goes ahead in any case.
  TRetouchController::Latch latch(controller_);
  const std::uint16_t sections = controller_.Sections();
  TReportElement* element = controller_.CurrentElement();
  // Sections returns a set of bits, one for each section. Visibility is settled first, for an
  // empty selection as well, and the contents follow.
  pnBounds->setVisible(sections & rsBounds);
  pnValue->setVisible(sections & rsValue);
  pnDisplay->setVisible(sections & rsDisplay);
  pnHyperlink->setVisible(sections & rsHyperlink);
  pnFont->setVisible(sections & rsFont);
  pnBrush->setVisible(sections & rsBrush);
  pnBorder->setVisible(sections & rsBorder);
  pnDocument->setVisible(sections & rsDocument);
  // With nothing selected there is no element to read, so only the document section is filled. The
  // menu is still updated, since its items depend on the selection too.
  if (!element) {
    pnIdentificationTitle->setStyleSheet("color: black");
    pnIdentificationTitle->setText(Text(Msg::RetouchNothingSelected));
    pnIdentificationTitle->setToolTip({});
    FillDocument();
    UpdateMenuItems();
    return;
  }
  TReportField* field = controller_.CurrentField();
  pnIdentificationTitle->setStyleSheet(field ? "color: blue" : "color: red");
  pnIdentificationTitle->setText(controller_.Selection().size() > 1
                                     ? Text(Msg::RetouchMultipleSelection)
                                     : QString::fromStdString(element->GetDescription()));
  pnIdentificationTitle->setToolTip(IdentificationHint(*element));
  const TModelDevice& unit = *element->Device();
  const TDocument& doc = MainDocument();
  // Widths go through PXToX and heights through PYToY, because the device converts each direction
  // by itself. The element's own device is used, and the unit's decimals come from the main
  // document.
  eFieldWidth->setText(Units(doc, unit.PXToX(element->GetPWidth())));
  eFieldHeight->setText(Units(doc, unit.PYToY(element->GetPHeight())));
  eFieldWidth->setEnabled(controller_.WidthEditable());
  eFieldHeight->setEnabled(controller_.HeightEditable());
  chFieldHidden->setVisible(field != nullptr);
  // The box says the opposite of the property: a tick means the field is not visible. It is
  // disabled for a field whose visibility formula contains "(", for a slave field and for a
  // collective one.
  chFieldHidden->setChecked(field && !field->GetVisible());
  chFieldHidden->setEnabled(field && field->VisibleFormula.find('(') == std::string::npos &&
                            field->PosMode != pmSlave && !field->GetIsCollective());
  // Each arrow asks the controller separately, so an element may be movable to the left yet not
  // upwards.
  btMoveLeft->setEnabled(controller_.MoveKindTowards(asLeft) != mkNone);
  btMoveUp->setEnabled(controller_.MoveKindTowards(asTop) != mkNone);
  btMoveRight->setEnabled(controller_.MoveKindTowards(asRight) != mkNone);
  btMoveDown->setEnabled(controller_.MoveKindTowards(asBottom) != mkNone);
  const TDocumentStyle style = BuilderStyle();
  const auto* block = dynamic_cast<const TReportBlock*>(element);
  pnMoveToBorders->setVisible(
      field ? field->PosMode == pmIsolated
            : block && block->Kind == bkDetail && HasBuilder() &&
                  (style == dsList || style == dsForms || style == dsInvoices));
  const auto* floating = dynamic_cast<const TFloatBlock*>(element);
  pnSpacing->setVisible(floating != nullptr);
  if (floating) {
    eBlockTopSpacing->setText(Units(doc, unit.PYToY(floating->TopSpacing)));
    eBlockBottomSpacing->setText(Units(doc, unit.PYToY(floating->BottomSpacing)));
  }
  pnAnchorLength->setVisible(field && field->PosMode == pmAnchored);
  if (field) eAnchorLength->setText(Units(doc, unit.PXToX(field->AnchorLength)));
  for (QLineEdit* box : {eBlockTopSpacing, eBlockBottomSpacing, eAnchorLength})
    box->setEnabled(RetouchLevel() >= 3);
  if (field) {
    FillField(*field);
  } else if (auto* block = dynamic_cast<TReportBlock*>(element)) {
    // A block has no value of its own. The page for picture files is borrowed for the name of its
    // background image, and the heading changes to say so; FillField puts the usual heading back.
    pnValueTitle->setText(Text(Msg::RetouchBackgroundImageHeading));
    ShowValuePage("Image");
    eFieldImageValue->setText(QString::fromStdString(block->ImageName));
  }
  FillLook(*element);
  UpdateMenuItems();
}

// Finds the page by the object name BuildValue gave it. With an unknown name the current page
// stays.
void TRetouchForm::ShowValuePage(const char* name) {
  if (auto* page = nbFieldValue->findChild<QWidget*>(name)) nbFieldValue->setCurrentWidget(page);
}

void TRetouchForm::FillField(TReportField& field) {
  pnValueTitle->setText(Text(Msg::RetouchValueHeading));
  // A constant shows by its type; a data field chooses its column among the
  // report's data; a title shows the main document's.
  const bool data = field.SourceKind() == srData;
  const QString value = QString::fromStdString(
      field.CalcMode() == cmTitle ? MainDocument().GetTitle() : field.GetAsString());
  if (data) {
    ShowValuePage("Source");
  } else if (field.SourceKind() == srConst && field.GetDataType() == dtBoolean) {
    ShowValuePage("Boolean");
    // The static cast relies on a constant field of type dtBoolean being a TReportBooleanField.
    // Both conditions were tested just above, and nothing is checked at run time.
    chFieldValue->setChecked(static_cast<const TReportBooleanField&>(field).GetAsBoolean());
  } else if (field.SourceKind() == srConst && field.GetDataType() == dtMemo) {
    ShowValuePage("Memo");
    eFieldMemoValue->setText(value);
  } else if (field.SourceKind() == srConst && field.GetDataType() == dtImage) {
    ShowValuePage("Image");
    eFieldImageValue->setText(value);
  } else {
    ShowValuePage("Standard");
    eFieldValue->setText(value);
  }
  if (data) {
    cbDbField->clear();
    const std::int32_t count = device_.Report().GetDbFieldCount();
    for (std::int32_t i = 0; i < count; ++i) {
      const TDbField& column = device_.Report().GetDbFields(i);
      cbDbField->addItem(QString::fromStdString(column.Description()));
      // The list was cleared first and grows by one item a turn, so the item just added has index
      // i. Adding anything before the loop would put the names and types on the wrong rows.
      cbDbField->setItemData(i, QString::fromStdString(column.Name), Qt::UserRole);
      cbDbField->setItemData(i, int(column.DataType), Qt::UserRole + 1);
    }
    // findData gives -1 when the report's data no longer has the column; the first item is then
    // shown instead of an empty box. This changes nothing in the field, as the list reacts only to
    // activated.
    cbDbField->setCurrentIndex(
        std::max(0, cbDbField->findData(QString::fromStdString(field.DbFieldName), Qt::UserRole)));
  }
  FillFormats(field);
  const bool standard = field.DisplayMode() == dmStandard;
  const bool memo = field.GetDataType() == dtMemo;
  cbFormat->setVisible(!memo);
  // The angle is offered only for a field in standard display that is neither a memo nor
  // collective. The value is set even when the box is hidden, so it never keeps the previous
  // field's angle.
  eFontAngle->setVisible(!memo && standard && !field.GetIsCollective());
  eFontAngle->setValue(field.FontAngle());
  for (QToolButton* b : {btAlignLeft, btAlignCenter, btAlignRight}) b->setVisible(standard);
  for (QToolButton* b : {btVertAlignTop, btVertAlignCenter, btVertAlignBottom})
    b->setVisible(standard);
  btAlignLeft->setChecked(field.Alignment() == faLeft);
  btAlignCenter->setChecked(field.Alignment() == faCenter);
  btAlignRight->setChecked(field.Alignment() == faRight);
  btVertAlignTop->setChecked(field.VertAlignment() == vaTop);
  btVertAlignCenter->setChecked(field.VertAlignment() == vaCenter);
  btVertAlignBottom->setChecked(field.VertAlignment() == vaBottom);
  // A text that is itself a web or mail address links by itself.
  rbHyperlinkNone->setText(
      Text(field.GetDataType() == dtString ? Msg::RetouchLinkAutomatic : Msg::RetouchLinkNone));
  const bool linked = field.IsInteractive();
  // The ids are one above the kinds, so kind 2 checks button 3 and id 0 stands for no link.
  // setChecked does not raise idClicked, so showing a field leaves its link alone.
  gbHyperlink->button(linked ? int(field.HyperlinkKind) + 1 : 0)->setChecked(true);
  laHyperlinkPrompt->setVisible(linked);
  // A link to a view is chosen from the list and the other kinds are typed, so at most one of the
  // two controls is visible. Without a link both are hidden, along with the prompt and the browse
  // button.
  eHyperlink->setVisible(linked && field.HyperlinkKind != lkView);
  cbHyperlinkView->setVisible(linked && field.HyperlinkKind == lkView);
  btHyperlinkBrowse->setVisible(linked && (field.HyperlinkKind == lkReport ||
                                           field.HyperlinkKind == lkProgram ||
                                           field.HyperlinkKind == lkFile));
  if (linked && field.HyperlinkKind == lkView) FillViews(field);
  // Each kind has its own prompt, numbered from RetouchLinkPrompt in the order of the kinds.
  // Adding a kind means adding its message at the matching place.
  laHyperlinkPrompt->setText(Text(Msg::RetouchLinkPrompt + field.HyperlinkKind));
  eHyperlink->setText(QString::fromStdString(field.Hyperlink));
  // This box is not editable, so setCurrentText can only pick an item that exists. A font this
  // machine lacks is first put at the top of the list; otherwise the box would go on showing the
  // previous field's font.
  if (cbFontName->findText(QString::fromStdString(field.GetFontName())) < 0)
    cbFontName->insertItem(0, QString::fromStdString(field.GetFontName()));
  cbFontName->setCurrentText(QString::fromStdString(field.GetFontName()));
  // The size box is editable and takes a size outside its list as it is, so it needs no such step.
  cbFontSize->setCurrentText(QString::number(field.GetFontSize()));
  cbFontColor->SetSelectedColor(field.GetFontColor());
  btFontBold->setChecked(field.GetFontBold());
  btFontItalic->setChecked(field.GetFontItalic());
  btFontUnderline->setChecked(field.GetFontUnderline());
  btFontStrikeOut->setChecked(field.GetFontStrikeOut());
}

void TRetouchForm::FillFormats(TReportField& field) {
  // A number formats as an integer when its column's dictionary entry
  // says so.
  const TDbField* column =
      field.SourceKind() == srData ? device_.Report().FindDbField(field.DbFieldName) : nullptr;
  const auto* entry = column ? dynamic_cast<const TMetaField*>(column->MetaField) : nullptr;
  const std::vector<std::string>* list =
      FormatListFor(formatLists_, field.GetDataType(), entry && entry->DataType == dtInteger);
  const QString current = QString::fromStdString(field.Format());
  // With a list for the type, the box is rebuilt. Without one the earlier items stay, and only the
  // top entry is dropped, provided it is still the text shown: it was the previous field's own
  // format, put there by the lines below.
  if (list) {
    cbFormat->clear();
    for (const std::string& format : *list) cbFormat->addItem(QString::fromStdString(format));
  } else if (cbFormat->count() > 0 && cbFormat->itemText(0) == cbFormat->currentText()) {
    cbFormat->removeItem(0);  // the previous field's own format
  }
  // The field's format goes in at the top even if the list holds it too. Index 0 thus shows
  // exactly what the field has, including an empty format. The signals this raises are held off by
  // the latch in SelectionDisplayed.
  cbFormat->insertItem(0, current);
  cbFormat->setCurrentIndex(0);
}

// Lets the user pick a file, starting from the text in the box, and gives nothing when no file
// results. With an environment the starting folder is its default report folder and the chosen
// name is made portable relative to the report's folder. Without one the report's folder is used
// and the name stays as chosen. Storing the result is left to the caller.
std::optional<std::string> TRetouchForm::Browse(const QLineEdit& box, std::int32_t title,
                                                std::int32_t filter) {
  const bool env = Process().Env != nullptr;
  const std::string folder = device_.Report().ReportDir;
  return BrowseForFile(
      box.text().toStdString(), env ? Environment().DefaultReportDir : folder, title, filter,
      [this](const std::string& name) { return ExpandPortableFileName(name); },
      [&](const std::string& file) {
        return env ? Environment().ExtractPortableFileName(file, folder) : file;
      });
}

TMetaField* TRetouchForm::DictionaryEntry(const TReportField& field) const {
  // Gives null for a field that shows no data column, for a column the report does not know, for a
  // column without a dictionary entry and for a temporary entry. Callers have to test the result.
  if (field.SourceKind() != srData) return nullptr;
  const TDbField* column = device_.Report().FindDbField(field.DbFieldName);
  // The column reads its entry; the dictionary owns it and may change it.
  auto* entry = column ? const_cast<TMetaField*>(dynamic_cast<const TMetaField*>(column->MetaField))
                       : nullptr;
  return entry && !entry->Temporary ? entry : nullptr;
}

// Decides whether a change made to a field should also go to the dictionary, and returns the entry
// to write to, or null. It writes nothing to the entry itself. The field must be a data field with
// a lasting entry, and the process needs an environment, which holds the feed mode.
TMetaField* TRetouchForm::EntryToStoreIn(const TReportField& field) {
  TMetaField* entry = DictionaryEntry(field);
  if (!entry || !Process().Env) return nullptr;
  TRepositoryFeedMode mode = Environment().RepositoryFeedMode;
  // mode is a local copy that the question may change, for instance when the user settles how
  // later changes are to be treated.
  const bool store = AskStoreInDictionary(mode, field.GetDescription());
  // A changed mode is kept whether or not this change is to be stored, and the environment is
  // written only when there is a difference.
  if (mode != Environment().RepositoryFeedMode) Environment().SetRepositoryFeedMode(mode);
  return store ? entry : nullptr;
}

void TRetouchForm::FillViews(TReportField& field) {
  const std::vector<std::string> views = PopUpViewNames(device_, field);
  // The list is rebuilt each time a field linked to a view is shown, as the suitable views depend
  // on the field. Item 0 is added first and means no view, which the handler in BuildHyperlink
  // counts on.
  cbHyperlinkView->clear();
  cbHyperlinkView->addItem(Text(Msg::NoneItem));
  for (const std::string& name : views) cbHyperlinkView->addItem(QString::fromStdString(name));
  // A view that is not among the suitable ones gives -1, which becomes 0, so the item for no view
  // is shown while the field keeps its link.
  cbHyperlinkView->setCurrentIndex(
      std::max(0, cbHyperlinkView->findText(QString::fromStdString(field.Hyperlink))));
  if (views.empty()) MsgWarning(Msg::NoSuitableView);
}

void TRetouchForm::FillLook(TReportElement& element) {
  // The background list: plain, the gradients (a block has no alternate
  // one), transparent, then the six hatches.
  const std::int32_t n = controller_.GradientItemCount();
  cbBrushStyle->clear();
  // Rows 0 to n come from consecutive messages, then one transparent row and six hatches: with n =
  // 4 that makes 5 + 1 + 6 = 12. BrushItem counts in the same rows, so it must be applied after
  // all of them are in.
  for (std::int32_t i = 0; i <= n; ++i) cbBrushStyle->addItem(Text(Msg::FillStyleFirstText + i));
  cbBrushStyle->addItem(Text(Msg::TransparentText));
  for (const char* hatch : {"\u2550", "\u2551", "\u2571", "\u2572", "\u256C", "\u2573"})
    cbBrushStyle->addItem(QString::fromUtf8(hatch).repeated(6));
  cbBrushStyle->setCurrentIndex(controller_.BrushItem());
  // A clear brush shows white in the list whatever colour it holds; the element's colour is only
  // read here. The border's colour is treated in the same way for a clear pen.
  cbBrushColor->SetSelectedColor(
      element.Brush.Style == page::TBrushStyle::bsClear ? RGB(255, 255, 255) : element.Brush.Color);
  cbBorderStyle->setCurrentIndex(int(element.GetBorderStyle()));
  cbBorderColor->SetSelectedColor(element.GetBorderStyle() == page::TPenStyle::psClear
                                      ? RGB(255, 255, 255)
                                      : element.GetBorderColor());
  const TReportBorder& border = element.Border();
  // A common width other than 0 at index 0 marks the sides as equal. An element without a border
  // counts as having separate sides, and so shows four boxes.
  const bool equal = border.Exists() && border.GetWidths(0) != 0;
  chBordersEqual->setChecked(equal);
  eBorderLeftWidth->setValue(border.GetWidths(1));
  eBorderUpperWidth->setValue(border.GetWidths(2));
  eBorderRightWidth->setValue(border.GetWidths(3));
  eBorderLowerWidth->setValue(border.GetWidths(4));
  // With equal sides the upper box stands for all four and the radius takes the place of the
  // others. With separate sides it is the reverse, since rounding goes only with one common width.
  for (QSpinBox* b : {eBorderLeftWidth, eBorderRightWidth, eBorderLowerWidth})
    b->setVisible(!equal);
  eBorderRadius->setVisible(equal);
  eBorderRadius->setText(Units(MainDocument(), border.GetRadius()));
  eBorderRadius->setToolTip(
      Text(MainDocument().LengthUnit() == utCm ? Msg::RetouchRadiusCm : Msg::RetouchRadiusInch));
  pbBorderSample->update();
}

QString TRetouchForm::IdentificationHint(TReportElement& element) const {
  std::string hint;
  const std::string description = element.GetDescription();
  TReportField* field = element.AsField();
  hint = field ? description : LangStr(Msg::RetouchBlockHint) + " " + description;
  // The name is added in brackets only where it differs from the description, so an element
  // described by its name is not named twice.
  if (description != element.Name()) hint += "\n(" + element.Name() + ")";
  if (field) hint += "\n" + LangStr(Msg::RetouchInBlock) + " " + field->Block().GetDescription();
  if (element.BelongsToModel())
    hint += "\n" + LangStr(Msg::RetouchOfModelHint) + " " + device_.Report().ModelName();
  if (device_.InSubReport())
    hint += "\n" + LangStr(Msg::RetouchInSubReport) + " " + device_.Report().GetSubReportName();
  const auto& selection = controller_.Selection();
  if (selection.size() > 1) {
    hint += "\n\n" + LangStr(Msg::RetouchOtherSelected);
    // Starts at 1 because the first element selected is the one already described at the top of
    // the hint.
    for (std::size_t i = 1; i < selection.size(); ++i)
      hint += "\n   " + selection[i]->GetDescription();
  }
  return QString::fromStdString(hint);
}

void TRetouchForm::FillDocument() {
  TDocument& doc = MainDocument();
  const TModelDevice& unit = *doc.Device();
  meTitle->setText(QString::fromStdString(doc.GetTitle()));
  // The title and subtitle can be edited from level 2, while the model and the margins need level
  // 3. Below that the values still show, but are disabled.
  meTitle->setEnabled(RetouchLevel() >= 2);
  meSubTitle->setText(QString::fromStdString(doc.SubTitle.GetValue()));
  meSubTitle->setEnabled(RetouchLevel() >= 2);
  // A model is not chosen for a model, nor inside a sub-report.
  const std::string file = device_.Report().ReportName();
  // The test for an empty path has to come first: every string starts with the empty one, so
  // without it any report would pass for a model whenever no model folder is set.
  const bool isModel = (!LocalModelPath().empty() && file.starts_with(LocalModelPath())) ||
                       (!SharedModelPath().empty() && file.starts_with(SharedModelPath()));
  pnModelName->setVisible(!isModel && device_.ContextStatus == dcMainReport);
  std::vector<std::string> models;
  TQuillory::GetModelNames(models);
  cbModelName->clear();
  for (const std::string& name : models) cbModelName->addItem(QString::fromStdString(name));
  cbModelName->setCurrentText(QString::fromStdString(device_.Report().ModelName()));
  cbModelName->setEnabled(RetouchLevel() >= 3);
  // Horizontal margins use the horizontal conversion and vertical ones the vertical. MarginEdited
  // calls this method to put the boxes back after an entry is refused.
  eLeftMargin->setText(Units(doc, unit.PXToX(doc.PLeftMargin)));
  eRightMargin->setText(Units(doc, unit.PXToX(doc.PRightMargin)));
  eTopMargin->setText(Units(doc, unit.PYToY(doc.PTopMargin)));
  eBottomMargin->setText(Units(doc, unit.PYToY(doc.PBottomMargin)));
  for (QLineEdit* box : {eLeftMargin, eTopMargin, eRightMargin, eBottomMargin})
    box->setEnabled(RetouchLevel() >= 3);
}

// ----- TRetouchHost over the preview device

std::int32_t TRetouchForm::RetouchLevel() const {
  // Without a document the level is 0, which leaves the controls that need a level disabled
  // instead of failing. With one, both its retouch setting and its protection count.
  const TDocument* doc = device_.ReportDocument();
  return doc ? RetouchLevelOf(doc->Retouches, doc->IsProtected()) : 0;
}

// Hands out a reference, so callers need no test for null. This rests on RaiseError not returning,
// since the pointer is followed right after it.
TDocument& TRetouchForm::MainDocument() {
  TDocument* doc = device_.ReportDocument();
  if (!doc) RaiseError(Msg::InternalError, "TRetouchForm.MainDocument");
  return *doc;
}

TReportBlock* TRetouchForm::MainDetailBlock() { return device_.MainDetailBlock(); }

// Follows the chain from report to builder one pointer at a time, testing each. BuilderStyle and
// ResizeBody use the builder without further tests once this has answered true.
bool TRetouchForm::HasBuilder() const {
  return device_.LoadedReport && device_.LoadedReport->Builder() &&
         device_.LoadedReport->Builder()->CanBuildReport();
}

TDocumentStyle TRetouchForm::BuilderStyle() const {
  return HasBuilder() ? device_.LoadedReport->Builder()->Style : dsBlank;
}

void TRetouchForm::ResizeBody() {
  if (HasBuilder()) device_.LoadedReport->Builder()->ResizeBody(false, false);
}

bool TRetouchForm::HasData() const { return device_.Report().HasData(); }

std::pair<std::string, TDataType> TRetouchForm::FirstDataField() const {
  // Without data the name is empty and the type has its zero value. The test must come first,
  // since column 0 exists only when the report has data.
  if (!HasData()) return {};
  const TDbField& field = device_.Report().GetDbFields(0);
  return {field.Name, field.DataType};
}

void TRetouchForm::SetReportModified() { device_.Report().SetModified(); }

std::int32_t TRetouchForm::DataContextCount() const {
  return std::int32_t(device_.DataContexts().size());
}

void TRetouchForm::SetDummyCanvas(bool on) { device_.SetDummyCanvas(on); }

void TRetouchForm::InitPrintOut() {
  // Before a report is loaded there are no blocks to prepare, so the call does nothing.
  if (!device_.LoadedReport) return;
  const TReportBlockList& blocks = device_.LoadedReport->BlockList();
  for (int b = 0; b < blocks.BlockCount(); ++b) blocks.Blocks(b).InitPrintOut(true);
}

std::string TRetouchForm::LocalModelPath() const {
  // An empty path stands for no environment here and in SharedModelPath; FillDocument treats it as
  // no folder at all.
  return Process().Env ? Environment().LocalModelPath() : std::string();
}

std::string TRetouchForm::SharedModelPath() const {
  return Process().Env ? Environment().SharedModelPath : std::string();
}

std::string TRetouchForm::ExpandPortableFileName(const std::string& name) const {
  return device_.ExpandPortableFileName(name, "");
}

bool TRetouchForm::CanRetouch(const TReportElement& element) const {
  return device_.CanRetouch(element);
}

void TRetouchForm::RefreshRetouches() {
  // The order counts: the device takes the changes in first, then the preview's picture of the
  // page is given up, and only then is the display refreshed, so that it does not show the picture
  // from before the edit.
  preview::RefreshRetouches(device_);
  preview_.InvalidatePageImage();
  preview_.RefreshDisplay();
}

void TRetouchForm::MoveRetouchAreas(const TReportElement& element, std::int32_t dWidth,
                                    std::int32_t dHeight) {
  // Only the change in size is passed on, with 0 for both shifts.
  device_.Areas().MoveRetouchAreas(&element, 0, 0, dWidth, dHeight);
}

void TRetouchForm::ShowSizeableArea(bool width, bool height) {
  preview_.ShowSizeableArea(width, height);
}

void TRetouchForm::HideRetouchAreas() { device_.Areas().SetCurrentRetouchArea(nullptr); }

void TRetouchForm::SelectSizeableArea(TReportElement& element) {
  device_.Areas().SelectSizeableArea(&element, 0);
  preview_.RefreshDisplay();
  // A field just inserted: its value is typed at once.
  if (&element == controller_.InsertedField() && pnValue->isVisible()) eFieldValue->setFocus();
}

// The coordinates passed in are not used. The menu opens at the mouse pointer, which QCursor
// already gives in screen coordinates, as popup expects.
void TRetouchForm::PopupMenu(std::int32_t, std::int32_t) { puRetouch->popup(QCursor::pos()); }

// ----- The hidden-fields dialog

TDlgSelectHiddenFieldsForm::TDlgSelectHiddenFieldsForm(TRetouchForm& panel, QWidget* parent)
    : QDialog(parent), RetouchPanel(panel) {
  setObjectName("DlgSelectHiddenFieldsForm");
  setWindowTitle(Text(Msg::HiddenFieldsCaption));
  resize(431, 426);
  auto* column = new QVBoxLayout(this);
  lbFields = new QListWidget(this);
  lbFields->setObjectName("lbFields");
  lbFields->setSelectionMode(QAbstractItemView::MultiSelection);
  // With sorting on, an item's row does not match its place in HiddenFields. Each item therefore
  // carries a pointer to its field.
  lbFields->setSortingEnabled(true);
  column->addWidget(lbFields, 1);
  chUnmaskSelectedFields = new QCheckBox(Text(Msg::HiddenFieldsUnmask), this);
  chUnmaskSelectedFields->setChecked(true);
  column->addWidget(chUnmaskSelectedFields);
  auto* buttons = new QDialogButtonBox(this);
  btOK = buttons->addButton(Text(Msg::OkButton).remove('&'), QDialogButtonBox::AcceptRole);
  btCancel = buttons->addButton(Text(Msg::CancelButton), QDialogButtonBox::RejectRole);
  btOK->setDefault(true);
  // Nothing is selected when the dialog opens, so OK starts disabled; the selection handler below
  // then enables it as long as at least one field is chosen.
  btOK->setEnabled(false);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  for (TReportField* field : panel.Controller().HiddenFields()) {
    auto* item = new TCollatedListItem(
        QString::fromStdString(panel.Controller().HiddenFieldCaption(*field)), lbFields);
    // Stored as a plain void pointer, which QVariant holds without registering a type. Chosen must
    // cast it back to the same TReportField pointer type it was made from.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(field)));
  }
  connect(lbFields, &QListWidget::itemSelectionChanged, this,
          [this] { btOK->setEnabled(!lbFields->selectedItems().isEmpty()); });
  connect(lbFields, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// Collects the fields of the selected items. The dialog does not own them, so the pointers are
// good only as long as the report keeps those fields. SelectHiddenFields reads them while the
// dialog still exists, whichever way it was closed.
std::vector<TReportField*> TDlgSelectHiddenFieldsForm::Chosen() const {
  std::vector<TReportField*> chosen;
  for (QListWidgetItem* item : lbFields->selectedItems())
    chosen.push_back(static_cast<TReportField*>(item->data(Qt::UserRole).value<void*>()));
  return chosen;
}

}  // namespace qy
