// A device for the fields' printing tests: the block host at 96 dpi whose
// canvas records a page display list, with the field services answered from
// tables the test fills (data values, formulas, the room on the page, how
// each block lets its fields grow).
#pragma once

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <variant>

#include "lib/formats.h"
#include "lib/messages.h"
#include "report/model/field_device.h"
#include "report/model/report_field_kinds.h"
#include "report/model/tests/block_test_host.h"

namespace qy::testing {

class FieldHost : public BlockHost, public TFieldDevice {
 public:
  FieldHost() : BlockHost(96) {}

  std::map<std::string, TFieldBlockFlow> flows;  // by block name
  std::map<std::string, TValue> data;            // by data field name
  std::map<std::string, TValue> formulas;        // by formula text
  std::int32_t maxCurrentPy = 0, currentPy = 0;
  std::vector<TBlockPrintStatus> statuses;
  std::string fileFolder = "/tmp";
  TFieldFileRules rules;
  TFormatSettings formats = TFormatSettings::French();
  std::function<std::unique_ptr<TRichTextControl>()> richText;
  bool richDevice = true;
  std::optional<TBarcodeInfo> barcodeInfo;  // none: no barcode library
  std::vector<TFieldBarcode> barcodes;      // what the fields asked to draw
  bool crosstab = false, interleaved = false;
  std::int32_t crosstabColumn = 0, collectiveCount = 1;
  std::vector<TValue> crosstabTotals;               // none when empty
  std::map<std::string, std::int32_t> dataIndexes;  // by data field name
  std::string browseAnswer;                         // the file the user picks when asked
  int browsed = 0;

  // ----- Drawing
  bool PrintEnabled() const override { return true; }
  std::int32_t TextWidth(const std::string& text) const override { return canvas->TextWidth(text); }
  std::int32_t TextHeight() const override { return canvas->TextHeight("A"); }
  void PrintBorder(TReportElement& e, std::int32_t l, std::int32_t t, std::int32_t r,
                   std::int32_t b) override {
    AssignCanvasProps(e);
    e.Border().Print(l, t, r, b);
  }
  void PrintLine(TReportElement& field, std::int32_t x, std::int32_t y,
                 const std::string& text) override {
    canvas->Brush.Style = page::TBrushStyle::bsClear;
    canvas->TextOut(x, y, text, field.InnerRect());
  }
  void PrintElementImage(TReportElement& e) override {
    if (e.Image()) canvas->StretchDraw(e.ImageRect, e.Image());
  }
  struct Gradient {
    page::TRect rect;
    std::int32_t bandHeight, steps, firstStep;
    bool fromWhite;
  };
  std::vector<Gradient> gradients;
  void FillColorGradientRect(const page::TRect& r, TColor, std::int32_t bandHeight,
                             std::int32_t steps, std::int32_t firstStep, bool fromWhite) override {
    gradients.push_back({r, bandHeight, steps, firstStep, fromWhite});
  }

  // ----- Page and queue
  std::int32_t MaxCurrentPy() const override { return maxCurrentPy; }
  std::int32_t CurrentPy() const override { return currentPy; }
  std::int32_t PageTopMargin() const override { return 0; }
  void SetPrintStatus(TBlockPrintStatus status) override { statuses.push_back(status); }
  TFieldBlockFlow BlockFlow(const TReportBlock& block) const override {
    const auto it = flows.find(block.Name());
    return it == flows.end() ? TFieldBlockFlow{} : it->second;
  }

  // ----- Run values
  double RunStart() const override { return 46000.75; }
  std::int32_t PageNumber() const override { return 1; }
  std::int32_t NumberOfPages() const override { return 1; }
  const TFormatSettings& UserFormat() const override { return formats; }
  std::string LanguageText(std::uint16_t number) const override {
    return number == 604 ? "Oui;Non" : std::string();
  }

  // ----- Services
  std::optional<TBarcodeInfo> BarcodeInfo(std::int32_t) override { return barcodeInfo; }
  std::optional<std::shared_ptr<const Picture>> MakeBarcode(const TFieldBarcode& b) override {
    if (!barcodeInfo) return std::nullopt;
    barcodes.push_back(b);
    return std::make_shared<const Picture>(10, 5, Picture::PixelFormat::pf1bit, 0);
  }
  bool CrosstabReport() const override { return crosstab; }
  bool IsCrosstabColumn(const TReportField& field) const override {
    return crosstab && field.SourceKind() == srData;
  }
  void SetCrosstabColumn(std::int32_t column) override { crosstabColumn = column; }
  bool InterleavedCrosstab() const override { return interleaved; }
  const std::vector<TValue>* CrosstabTotals() const override {
    return crosstabTotals.empty() ? nullptr : &crosstabTotals;
  }
  std::int32_t DataFieldIndex(const TReportField& field) const override {
    const auto it = dataIndexes.find(field.DbFieldName);
    return it == dataIndexes.end() ? -1 : it->second;
  }
  std::int32_t CurrentCrosstabColumn() const override { return crosstabColumn; }
  std::int32_t CollectiveFieldsPerColumn() const override { return collectiveCount; }
  // A data field of a crosstab column reads "name:column".
  const TValue* DataValue(const TReportField& field) override {
    const bool column = crosstab && field.SourceKind() == srData;
    const auto it = data.find(column ? field.DbFieldName + ":" + std::to_string(crosstabColumn)
                                     : field.DbFieldName);
    if (it == data.end()) return nullptr;
    if (!throughCache) return &it->second;
    // As the run's readers of rows do: the field's kept value.
    field.DataCache().Value = it->second;
    return &field.DataCache().Value;
  }
  bool throughCache = false;  // DataValue answers in the field's kept value
  TValue PrecalcValue(const TReportField&) override { return TValue::Float(0); }
  TValue EvaluateFormula(TReportField&, const std::string& script) override {
    const auto it = formulas.find(script);
    return it == formulas.end() ? TValue() : it->second;
  }
  std::string ExpandPortableFileName(const std::string& name,
                                     const std::string& ext) const override {
    const std::string full = name.front() == '/' ? name : fileFolder + "/" + name;
    return full.find('.', full.rfind('/')) == std::string::npos ? full + ext : full;
  }
  TFieldFileRules FileRules() const override { return rules; }
  std::string BrowseFile(const std::string&, const std::string&) override {
    ++browsed;
    return browseAnswer;
  }
  std::unique_ptr<TRichTextControl> CreateRichText() override {
    return richText ? richText() : TFieldDevice::CreateRichText();
  }
  bool SupportsRichText() const override { return richDevice; }
  std::shared_ptr<const Picture> Display(const std::string&, std::int32_t, std::int32_t,
                                         const std::string&, const std::string&,
                                         TDataType) override {
    return nullptr;
  }

  // The block of that name, at a place on the page.
  TReportBlock& Block(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t w,
                      std::int32_t h) {
    TReportBlock& b = *list.FindBlock(name);
    b.PX = x, b.SetPY(y), b.SetPWidth(w), b.SetPHeight(h);
    return b;
  }
};

// A field placed in pixels.
template <typename F>
F& Place(TReportElement& element, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  auto& f = dynamic_cast<F&>(element);
  f.PX = x, f.SetPY(y), f.SetPWidth(w), f.SetPHeight(h);
  return f;
}

// The message number `f` raises; 0 when it raises none.
inline int RaisedNumber(const std::function<void()>& f) {
  try {
    f();
  } catch (const ECorvalenError& e) {
    return e.Number();
  }
  return 0;
}

// The display list as text, one record a line: lines and shapes with their
// corners, texts with their origin, clip, font size and angle.
inline std::string Dump(const page::PageDisplayList& page) {
  std::ostringstream out;
  const auto rect = [&](const page::TRect& r) {
    out << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
  };
  for (const page::PageRecord& record : page.Records) {
    if (const auto* l = std::get_if<page::LineRecord>(&record)) {
      out << "line " << l->From.X << "," << l->From.Y << " " << l->To.X << "," << l->To.Y;
    } else if (const auto* s = std::get_if<page::ShapeRecord>(&record)) {
      out << "rect ";
      rect(s->Rect);
    } else if (const auto* t = std::get_if<page::TextRecord>(&record)) {
      out << "text " << t->Origin.X << "," << t->Origin.Y << " \"" << t->Text << "\"";
      if (t->Font.Escapement) out << " angle " << t->Font.Escapement / 10;
      if (t->Clip) out << " clip ", rect(*t->Clip);
    } else if (const auto* p = std::get_if<page::PictureRecord>(&record)) {
      out << "picture ";
      rect(p->Dest);
    } else {
      out << "clip";
    }
    out << "\n";
  }
  return out.str();
}

}  // namespace qy::testing
