#include "designer/block_render.h"

#include "report/run/report_device.h"

namespace qy::design {

page::PageDisplayList RenderBlock(TReportDevice& device, TReportBlock& block,
                                  TDesignOptions options) {
  page::PageDisplayList list;
  list.Width = block.GetPWidth();
  list.Height = block.GetPHeight();
  list.PixelsPerInchX = device.PixelsPerInchX;
  list.PixelsPerInchY = device.PixelsPerInchY;
  page::DisplayListCanvas canvas(list);
  page::TCanvas* const savedCanvas = device.Canvas;
  const TDesignOptions savedOptions = device.DesignFlags;
  device.Canvas = &canvas;
  device.DesignFlags = options;
  try {
    if (block.PreparePrint()) block.Print();
  } catch (const std::exception&) {
    // A field the model cannot draw leaves the rest of the drawing.
  }
  device.Canvas = savedCanvas;
  device.DesignFlags = savedOptions;
  return list;
}

}  // namespace qy::design
