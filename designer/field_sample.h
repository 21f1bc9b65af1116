// The drawn samples of the property pages. The sample of the field pages: a constant field named
// "Sample" of the shown field's data type, holding a sample value that the user may change without
// touching the report, drawn with the shown field's look by the report model itself (the same
// drawing the bands show). The sample never belongs to the report: it is made in a scratch block
// only while it is drawn, and the block leaves the report with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "designer/band_layout.h"
#include "lib/datatypes.h"
#include "output/chart/chart.h"
#include "output/page/display_list.h"

namespace qy {
class TDeviceReport;
class TGraphicBlock;
class TReportDevice;
class TReportField;
}  // namespace qy

namespace qy::design {

// The sample's value, kept between drawings.
struct TSampleField {
  TDataType Type = dtString;
  // The value as the field kind reads and writes it: a text, a number or a
  // date in the field's own form, a memo's text, a picture's file name.
  std::string Text;
  bool Flag = true;  // a yes/no sample
};

// The sample for the anchor field: the anchor's constant when it is a
// constant field with a text, else by type "ceci est un exemple", the
// current date and time, true, the memo example, `imageFile`, 12345.6789.
TSampleField MakeSampleField(const TReportField& anchor, const std::string& imageFile);
// DemoLogo.bmp of the local models folder, else of the shared one; empty
// when neither has it.
std::string SampleImageFile();

// The sample's size in design pixels, by the shown field's type and
// display mode: a memo 20 "A" wide and 4 high, a picture square, a barcode
// or displayer the box less 20 (a quarter of the box wide unless
// horizontal), anything else 1.5 times its formatted text plus its margins
// by the shown field's height.
struct TFieldSampleSize {
  std::int32_t Width, Height;
  bool operator==(const TFieldSampleSize&) const = default;
};

struct TSampleDrawing {
  page::PageDisplayList List;
  page::TRect Field;  // the sample's place in the list
  TFieldSampleSize Size;
};
// The sample with the look of `shown`, drawn by the model into a display
// list, for a paint box of that size.
TSampleDrawing RenderFieldSample(TReportDevice& device, const TReportField& shown,
                                 const TSampleField& sample, std::int32_t boxWidth,
                                 std::int32_t boxHeight, bool horizontalBarcode);

// ----- The visual model's blocks offered to a field or block, with their pictures.
// The model's floating blocks that hold fields, in its order (none without
// a model).
std::vector<std::string> ModelBlockNames(const TDeviceReport& report);
// A model block's look: a scratch block 180 x 26 holding two fields
// "Champ 0" and "Champ 1" of 80 x 26 side by side, styled by that block.
TSampleDrawing RenderModelSample(TDeviceReport& report, const std::string& modelBlock);

// ----- The chart page's sample: the block's settings over the view's
// random values (series n takes row n mod 5), one series per value field
// (one only for a pie), and the trend line of the first when asked.
chart::TChart SampleChart(const TGraphicBlock& block, const TChartSample& values);

}  // namespace qy::design
