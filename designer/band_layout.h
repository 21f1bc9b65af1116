// The arithmetic of the design surface: the order of the bands, which are
// shown by default, where each one goes and how large the scroll ranges are,
// and the zoom factor. No window: the view feeds it sizes and places its
// panels where it says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/model/report_block.h"

namespace qy::design {

// Screen pixels of n unzoomed design pixels.
std::int32_t Zoomed(std::int32_t n, long double zoom);

// The zoom factor while the zoom button is down: the document's width fills
// the scroll box less the left column of the bands.
long double FitZoom(std::int32_t scrollClientWidth, std::int32_t documentWidthPx);

// One block as the band order sees it.
struct TBandBlock {
  std::string Name;
  TBlockKind Kind = bkUser;
};

// The blocks in band order, as indices into `blocks` (report order): the
// headers, the group headers 0 to N, the column header, Detail, the group
// footers N down to 1, the user blocks, the graphic blocks, the page skip,
// group footer 0, the footers and the backgrounds. N is never below 3.
// Blocks of no place in that order (a group level beyond N) are left out.
std::vector<int> BandOrder(const std::vector<TBandBlock>& blocks, int groupLevels);

// The highest group level that a block's name numbers.
int GroupLevelsOf(const std::vector<TBandBlock>& blocks);

// Whether a band is shown when no list of blocks is given: the selected
// block's and, in translation mode, every band; otherwise floating blocks
// are shown and fixed ones (headers, footers, backgrounds) collapsed.
bool ShownByDefault(TBlockKind kind, bool selected, bool translationMode);

// The height a band asks for: the zoomed block and its title and margin.
std::int32_t RequiredBandHeight(std::int32_t blockHeightPx, long double zoom);

struct TBandPlace {
  std::int32_t Top = 0, Width = 0, Height = 0;
  std::int32_t SplitterTop = 0;  // right below the panel
};

struct TSurfacePlacement {
  std::vector<TBandPlace> Bands;  // one per band; collapsed ones keep zeros
  std::int32_t SurfaceWidth = 0;  // every band's drawing width
  std::int32_t HorzRange = 0;
  std::int32_t ContainerHeight = 0;
};

struct TBandSize {
  bool Shown = false;
  std::int32_t RequiredHeight = 0;
};

constexpr std::int32_t kSplitterHeight = 8;
constexpr std::int32_t kBandLeft = 50;     // the surface starts right of the side bar
constexpr std::int32_t kBandMargin = 75;   // room left of and right of the document
constexpr std::int32_t kTitleHeight = 18;  // the drawing starts this far down

// Stacks the shown bands from the top: each panel is as wide as the scroll
// box or the document plus its margin, and as high as it asks; the
// splitter follows, and the next band 8 pixels lower.
TSurfacePlacement PlaceBands(const std::vector<TBandSize>& bands, std::int32_t scrollClientWidth,
                             std::int32_t documentWidthPx, std::int32_t documentHeightPx,
                             long double zoom);

// The ruler's width and the rest of the right panel below it.
struct TSurfaceFrame {
  std::int32_t RulerTop = 0, RulerWidth = 0;
  std::int32_t ScrollTop = 0, ScrollHeight = 0;
};
TSurfaceFrame LayoutFrame(std::int32_t panelWidth, std::int32_t panelHeight,
                          std::int32_t rulerHeight, std::int32_t propsHeight, bool propsVisible,
                          std::int32_t documentWidthPx, long double zoom);

// The scroll position after n wheel steps of `increment`, within 0..range.
std::int32_t WheelPosition(std::int32_t position, std::int32_t increment, std::int32_t range,
                           bool down);

// The sample values of the graphic block's sample chart: 5 series of 10,
// each starting at a random 0..99 and walking by at most 5 within 0..100.
using TChartSample = std::array<std::array<std::int32_t, 10>, 5>;
TChartSample MakeChartSample(std::uint32_t seed);

}  // namespace qy::design
