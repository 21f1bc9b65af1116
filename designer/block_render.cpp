#include "designer/block_render.h"

#include <algorithm>

#include "designer/field_sample.h"
#include "report/model/document.h"
#include "report/model/graphic_block.h"
#include "report/run/report_device.h"

namespace qy::design {

namespace {

// Where the device stands on its page, as the float blocks move it.
struct PagePlace {
  std::int32_t X, Y, LastHeight;
  TPageStatus Status;
  TReportBlock *Last, *LastFloat;
};

PagePlace PlaceOf(const TReportDevice& device) {
  return {device.CurrentX,   device.CurrentY,  device.LastBlockHeight,
          device.PageStatus, device.LastBlock, device.LastFloatBlock};
}

void Restore(TReportDevice& device, const PagePlace& place) {
  device.CurrentX = place.X;
  device.CurrentY = place.Y;
  device.LastBlockHeight = place.LastHeight;
  device.PageStatus = place.Status;
  device.LastBlock = place.Last;
  device.LastFloatBlock = place.LastFloat;
}

}  // namespace

page::PageDisplayList RenderBlock(TReportDevice& device, TReportBlock& block,
                                  TDesignOptions options, const TChartSample* chartSample) {
  // A chart block draws the sample's series in place of its own, which a
  // run fills (a trend line of a run's left in them keeps them as they are).
  auto* graphic = chartSample ? dynamic_cast<TGraphicBlock*>(&block) : nullptr;
  if (graphic && graphic->TrendSeriesIndex() >= 0) graphic = nullptr;
  std::vector<chart::TSeries> own;
  if (graphic) {
    own.swap(graphic->Chart.Series);
    graphic->Chart.Series = SampleChart(*graphic, *chartSample).Series;
    // The sample's trend line is no value field's: its marks are rounded.
    for (chart::TSeries& series : graphic->Chart.Series)
      if (series.ValueFormat.empty()) series.ValueFormat = "#,##0.##";
  }
  page::PageDisplayList list;
  // The drawing starts at the block's place on the sheet.
  list.Width = std::max(block.Document().GetPWidth(), block.CanvasPX() + block.GetPWidth() + 1);
  list.Height = block.GetPHeight();
  list.PixelsPerInchX = device.PixelsPerInchX;
  list.PixelsPerInchY = device.PixelsPerInchY;
  page::DisplayListCanvas canvas(list);
  page::TCanvas* const savedCanvas = device.Canvas;
  const TDesignOptions savedOptions = device.DesignFlags;
  // The block prints alone at the top of a blank page: a float block moves
  // the device's place down the page as it prints, and drawn again and
  // again from there it would at last ask for a new page and draw nothing.
  // The place is the device's own again afterwards.
  const PagePlace savedPlace = PlaceOf(device);
  device.CurrentX = device.Document().LeftMarginPx();
  device.CurrentY = device.Document().TopMarginPx();
  device.LastBlockHeight = 0;
  device.PageStatus = psBlank;
  device.Canvas = &canvas;
  device.DesignFlags = options;
  try {
    if (block.PreparePrint()) block.Print();
  } catch (const std::exception&) {
    // A field the model cannot draw leaves the rest of the drawing.
  }
  device.Canvas = savedCanvas;
  device.DesignFlags = savedOptions;
  Restore(device, savedPlace);
  if (graphic) graphic->Chart.Series = std::move(own);
  return list;
}

bool IsLinguistic(const TReportBlock& block) {
  if (block.GetIsLinguistic()) return true;
  for (int i = 0; i < block.FieldCount(); ++i)
    if (block.Fields(i).GetIsLinguistic()) return true;
  return false;
}

TMeasuringCanvas::TMeasuringCanvas(TReportDevice& device)
    : device_(device), canvas_(list_), saved_(device.Canvas) {
  list_.PixelsPerInchX = device.PixelsPerInchX;
  list_.PixelsPerInchY = device.PixelsPerInchY;
  if (!saved_) device.Canvas = &canvas_;
}

TMeasuringCanvas::~TMeasuringCanvas() { device_.Canvas = saved_; }

}  // namespace qy::design
