// Draws one block as the designer shows it, into a display list: the
// report model prints the block with the device's design options (fields
// at their design places, their look, constant values or translations as
// asked) onto a recording canvas. The band replays the list with cairo.
#pragma once

#include "designer/band_layout.h"
#include "output/page/display_list.h"
#include "report/model/model_device.h"
#include "report/model/report_block.h"

namespace qy {
class TReportDevice;
}

namespace qy::design {

// The block's drawing at its own origin; an error of the rendering leaves
// what was drawn until then. A chart block given `chartSample` draws its
// chart over those values (as the chart page's sample does: it has no
// data of its own outside a run); its own series are left as they were.
page::PageDisplayList RenderBlock(TReportDevice& device, TReportBlock& block,
                                  TDesignOptions options,
                                  const TChartSample* chartSample = nullptr);

// Whether translation mode shows the block: it, or one of its fields, has
// texts by language.
bool IsLinguistic(const TReportBlock& block);

// The design device has a canvas only while it draws; the commands measure
// text (default heights, adjusted widths) on this one meanwhile.
class TMeasuringCanvas {
 public:
  explicit TMeasuringCanvas(TReportDevice& device);
  ~TMeasuringCanvas();
  TMeasuringCanvas(const TMeasuringCanvas&) = delete;
  TMeasuringCanvas& operator=(const TMeasuringCanvas&) = delete;

 private:
  TReportDevice& device_;
  page::PageDisplayList list_;
  page::DisplayListCanvas canvas_;
  page::TCanvas* saved_;
};

}  // namespace qy::design
