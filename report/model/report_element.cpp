/*
 * Holds what placed report objects share: border, background picture, colour gradient, position,
 * nesting mode and the max-width switch. Script statements go through the same setters as calls
 * from code, so both meet the same checks. A model's border and gradient are copied while their
 * model-driven bits are set, and a gradient that differs from the model's takes its bit away.
 * Saving compares border and gradient with the model and writes them where they differ. Layout
 * must have filled PrintWidth and PrintHeight before InnerRect and ComputeImageRect give useful
 * results.
 */
#include "report/model/report_element.h"

#include <cmath>

#include "lib/messages.h"
#include "platform/nocase.h"

namespace qy {
namespace {

// The order must follow TColorGradientMode: ReadStatement casts a word's index to the enum and
// SavePropsToScript uses the mode as an index, so "Ascending" at index 2 stands for grAscending.
const std::vector<std::string>& GradientWords() {
  static const std::vector<std::string> words{"None", "Descending", "Ascending", "Alternate"};
  return words;
}

bool CentresHorizontally(TNestMode mode) {
  return mode == nsMiddleTop || mode == nsMiddleBottom || mode == nsHorzMiddle || mode == nsCenter;
}

// The left-anchored form of a horizontally centred mode.
TNestMode LeftFormOf(TNestMode mode) {
  // SetNest comes here only with the four modes that CentresHorizontally accepts. A top or bottom
  // anchor is kept, so nsMiddleBottom becomes nsLeftBottom, while nsCenter also gives up its
  // vertical centring.
  switch (mode) {
    case nsMiddleTop: return nsLeftTop;
    case nsMiddleBottom: return nsLeftBottom;
    case nsHorzMiddle: return nsLeft;
    default: return nsLeftTop;  // nsCenter
  }
}

// nearbyint follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives
// 4.
std::int32_t RoundToEven(double v) { return std::int32_t(std::nearbyint(v)); }

}  // namespace

TReportElement::TReportElement(const std::string& name, const TReportObject& owner)
    : TReportObject(owner.Device()), border_(std::make_unique<TReportBorder>(*this)), name_(name) {
  // While a constructor runs, a virtual call does not reach a subclass, so TReportField calls its
  // own version again in its constructor.
  TReportElement::ResetModelDrivenProperties();
  Font = owner.Font;
  Pen = owner.Pen;
}

TReportElement::~TReportElement() = default;

void TReportElement::ResetModelDrivenProperties() {
  TReportObject::ResetModelDrivenProperties();
  modelDriven_ |= ModelBit(mdBorder) | ModelBit(mdColorGradientMode);
}

void TReportElement::SetModel(TReportObject* model) {
  TReportObject::SetModel(model);
  const auto* element = dynamic_cast<const TReportElement*>(model);
  // No model, or one that is not an element, has no border or gradient to give.
  if (!element) return;
  if (IsModelDriven(mdBorder)) border_->Assign(element->Border());
  // Comes after the border, because a gradient other than grNone clears the corner radius just
  // copied.
  if (IsModelDriven(mdColorGradientMode)) SetColorGradientMode(element->ColorGradientMode());
}

bool TReportElement::ReadStatement(TScript& script) {
  const std::string& key = script.ParamName;
  if (nocase::Equal(key, "X")) {
    SetX(script.SegmentAsFloat(0));
  } else if (nocase::Equal(key, "Y")) {
    SetY(script.SegmentAsFloat(0));
  } else if (nocase::Equal(key, "Border")) {
    // One width for the four sides, or left, top, right and bottom.
    if (script.Segments.size() == 1) {
      const std::int32_t w = script.SegmentAsInteger(0);
      border_->SetValues(w, w, w, w, 0);
    } else if (script.Segments.size() == 4) {
      for (int side = 1; side <= 4; ++side)
        border_->SetWidths(side, script.SegmentAsInteger(side - 1));
      // SetWidths changes one side at a time and takes no radius, so a round corner from an
      // earlier statement is removed here.
      border_->SetRadius(0);
    } else {
      // A wrong segment count is a bad parameter (1134), as for "Spacing"; 134 is
      // the "enlarge the block" question and would show as such.
      RaiseError(Msg::UnknownParameter, key + "=" + script.ParamValue);
    }
    // A border stated by the element itself must not be overwritten when SetModel runs again.
    if (Model()) ExcludeModelDrivenProperty(mdBorder);
  } else if (nocase::Equal(key, "RoundBorder")) {
    if (script.Segments.size() != 2)
      RaiseError(Msg::UnknownParameter, key + "=" + script.ParamValue);
    const std::int32_t w = script.SegmentAsInteger(0);
    // A negative radius in the script counts as 0, which means square corners.
    border_->SetValues(w, w, w, w, std::max<long double>(0, script.SegmentAsFloat(1)));
  } else if (nocase::Equal(key, "HtmlBorder")) {
    HtmlBorder = script.SegmentAsBoolean(0);
  } else if (nocase::Equal(key, "MaxWidth")) {
    SetWantMaxWidth(script.SegmentAsBoolean(0));
  } else if (nocase::Equal(key, "ColorGradation") || nocase::Equal(key, "ColorGradient")) {
    SetColorGradientMode(TColorGradientMode(script.SegmentItemIndex(0, GradientWords())));
  } else if (nocase::Equal(key, "ImageTransparent")) {
    ImageTransparent = script.SegmentAsBoolean(0);
  } else {
    return TReportObject::ReadStatement(script);
  }
  return true;
}

void TReportElement::SavePropsToScript(TScript& script, const TReportObject* defaultModel,
                                       bool saveWidth, bool saveHeight) const {
  TReportObject::SavePropsToScript(script, defaultModel, saveWidth, saveHeight);
  if (wantMaxWidth_) script.WriteInteger("MaxWidth", 1);
  const auto* model = dynamic_cast<const TReportElement*>(Model());
  // The second argument is true even if the model is no TReportElement: the border then writes
  // "Border=0", without which the model's border would come back on loading.
  if (!model || !HasSameBorderThan(*model)) border_->SavePropsToScript(script, Model() != nullptr);
  if (!HtmlBorder) script.WriteInteger("HtmlBorder", 0);
  // Without an element as model, grNone is the default and goes unwritten. With one, grNone is
  // written too if the model has a gradient.
  if ((!model && gradient_ != grNone) || (model && model->ColorGradientMode() != gradient_))
    script.WriteString(ReportVersionBelow4() ? "ColorGradation" : "ColorGradient",
                       GradientWords()[gradient_]);
  if (ImageTransparent) script.WriteInteger("ImageTransparent", 1);
}

page::TRect TReportElement::InnerRect() const {
  // Half of each border line lies inside the element. Left and top round up, right and bottom
  // round half to even, so a line of 1 pixel takes 1 pixel at the left and 0 at the right.
  return {CanvasPX() + border_->HalfWidth2(1), CanvasPY() + border_->HalfWidth2(2),
          CanvasPX() + PrintWidth - border_->HalfWidth1(3),
          CanvasPY() + PrintHeight - border_->HalfWidth1(4)};
}

void TReportElement::PrintBackgroundImage() {
  if (picture_) Device()->PrintElementImage(*this);
}

void TReportElement::SetColorGradientMode(TColorGradientMode mode) {
  gradient_ = mode;
  // A gradient and a round corner exclude each other; the gradient set last wins.
  if (mode != grNone) border_->SetRadius(0);
  const auto* model = dynamic_cast<const TReportElement*>(Model());
  if (model && model->ColorGradientMode() != mode) ExcludeModelDrivenProperty(mdColorGradientMode);
}

void TReportElement::SetGroupLevel(std::uint8_t) {
  RaiseError(Msg::BadPropertyAssignment, "GroupLevel");
}

void TReportElement::SetWantMaxWidth(bool flag) {
  wantMaxWidth_ = flag;
  // Must follow the assignment, so that the subclass lays itself out by the new flag.
  UpdateForMaxWidth();
}

void TReportElement::SetX(long double units) { PX = x_.GiveX(*Device(), units); }

void TReportElement::SetY(long double units) { SetPY(y_.GiveY(*Device(), units)); }

void TReportElement::SetNest(TNestMode mode) {
  if (CentresHorizontally(mode) && wantMaxWidth_) {
    const TDeviceIoMode io = Device()->GetIoMode();
    // Only loading converts the mode silently; in the other device modes the caller gets an error
    // and nest_ keeps its value.
    if (io != dvLoad && io != dvLoadModel) RaiseError(Msg::MaxWidthWithCenteredNest, name_);
    mode = LeftFormOf(mode);
  }
  nest_ = mode;
}

void TReportElement::AdjustBounds() {
  AdjustWidth();
  AdjustHeight();
}

void TReportElement::AssignImage(std::shared_ptr<const Picture> picture) {
  picture_.reset();
  // An empty picture is stored as none, so picture_ alone tells whether there is something to
  // draw.
  if (picture && !picture->Empty()) picture_ = std::move(picture);
}

page::TRect TReportElement::CanvasRect(std::int32_t dx, std::int32_t dy,
                                       TDesignOptions options) const {
  TModelDevice& device = *Device();
  const TDesignOptions saved = device.GetDesignOptions();
  // CanvasPX and CanvasPY are asked under the caller's design options, and the device gets its own
  // back before the size is added.
  device.SetDesignOptions(options);
  const std::int32_t left = CanvasPX() + dx, top = CanvasPY() + dy;
  device.SetDesignOptions(saved);
  return {left, top, left + GetPWidth(), top + GetPHeight()};
}

void TReportElement::ComputeImageRect(bool noCentring) {
  if (!picture_) return;
  page::TRect r = InnerRect();
  const double w = r.Width(), h = r.Height();
  const double pw = picture_->Width(), ph = picture_->Height();
  std::int32_t drawnW = 0, drawnH = 0;
  switch (ImageDisplayMode) {
    case dsSmartStretch: {
      const double sx = w / pw, sy = h / ph;
      // The smaller scale wins, so the whole picture fits with its proportions kept. A 100 x 100
      // picture in 200 x 100 has scales 2 and 1 and is drawn 100 x 100.
      if (sy >= sx) drawnW = std::int32_t(w), drawnH = RoundToEven(ph * sx);
      else drawnW = RoundToEven(pw * sy), drawnH = std::int32_t(h);
      break;
    }
    case dsFullStretch: drawnW = std::int32_t(w), drawnH = std::int32_t(h); break;
    case dsDirect: drawnW = std::int32_t(pw), drawnH = std::int32_t(ph); break;
    case dsMosaic:
      // Integer division keeps whole tiles only: a width of 250 with a picture of 100 gives 200,
      // and a width below 100 gives 0.
      drawnW = std::int32_t(w) / std::int32_t(pw) * std::int32_t(pw);
      drawnH = std::int32_t(h) / std::int32_t(ph) * std::int32_t(ph);
      break;
  }
  if (!noCentring) {
    // The offset is negative for a dsDirect picture larger than the element: 300 in 200 starts 50
    // pixels further left.
    r.Left += RoundToEven((w - drawnW) / 2);
    r.Top += RoundToEven((h - drawnH) / 2);
  }
  ImageRect = {r.Left, r.Top, r.Left + drawnW, r.Top + drawnH};
}

bool TReportElement::HasSameBorderThan(const TReportElement& other) const {
  // Compares pixel widths, so two widths in tenths of a millimetre that come to the same pixels on
  // this device count as equal.
  for (int i = 0; i <= 4; ++i)
    if (border_->GetPWidths(i) != other.Border().GetPWidths(i)) return false;
  return border_->RadiusX() == other.Border().RadiusX();
}

std::int32_t TReportElement::PRight() const {
  // On a character device this is the last column the element occupies, not the one after it: PX
  // 10 and width 5 give 14 there, 15 elsewhere.
  return PX + GetPWidth() - (Device()->IsCharDevice() ? 1 : 0);
}

std::int32_t TReportElement::PBottom() const {
  return py_ + GetPHeight() - (Device()->IsCharDevice() ? 1 : 0);
}

}  // namespace qy

namespace qy {

long double TReportElement::GetBorderRadius() const { return border_->GetRadius(); }
void TReportElement::SetBorderRadius(long double units) { border_->SetRadius(units); }

}  // namespace qy
