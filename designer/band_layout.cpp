/*
 * Turns block lists and pixel sizes into the numbers the design view lays itself out with.
 * BandOrder gives the sequence of the blocks and RequiredBandHeight the height of one of them;
 * PlaceBands then stacks sizes that the caller has put in that sequence. The functions share no
 * state: each result depends on the arguments alone, and scaled sizes go through Zoomed so that
 * they round alike.
 */
#include "designer/band_layout.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "lib/strings/characters.h"

namespace qy::design {

// Halves round away from zero: 15 pixels at zoom 1.5 are 22.5 and give 23.
std::int32_t Zoomed(std::int32_t n, long double zoom) {
  return std::int32_t(std::llround(n * zoom));
}

long double FitZoom(std::int32_t scrollClientWidth, std::int32_t documentWidthPx) {
  // A document without width would make the division below meaningless, so it is shown unzoomed.
  // Otherwise a scroll box of 1075 and a document of 800 give 1000 / 800 = 1.25.
  if (documentWidthPx <= 0) return 1.0L;
  return (long double)(scrollClientWidth - kBandMargin) / documentWidthPx;
}

namespace {

bool SameName(const std::string& a, const std::string& b) { return SameTextAscii(a, b); }

// The fixed names of the band order around the group levels.
std::vector<std::string> OrderedNames(int levels) {
  // Level 0 stands outside the loops because its footer does not close the group footers:
  // BandOrder places GroupFooter0 later, after the page skip.
  std::vector<std::string> names = {"FirstPageHeader", "PageHeader", "GroupHeader0"};
  for (int i = 1; i <= levels; ++i) names.push_back("GroupHeader" + std::to_string(i));
  names.push_back("ColHeader");
  names.push_back("Detail");
  for (int i = levels; i >= 1; --i) names.push_back("GroupFooter" + std::to_string(i));
  return names;
}

}  // namespace

std::vector<int> BandOrder(const std::vector<TBandBlock>& blocks, int groupLevels) {
  const int levels = std::max(groupLevels, 3);
  std::vector<int> order;
  // Adds the first block of that name and stops, so a second block with the same fixed name gets
  // no band; a name that no block has adds nothing.
  const auto take = [&](const std::string& name) {
    for (int i = 0; i < int(blocks.size()); ++i)
      if (SameName(blocks[i].Name, name)) return order.push_back(i);
  };
  for (const std::string& name : OrderedNames(levels)) take(name);
  // These blocks are found by kind, since their names are numbered without limit. Within a kind
  // they keep the report's order.
  for (TBlockKind kind : {bkUser, bkGraphic})
    for (int i = 0; i < int(blocks.size()); ++i)
      if (blocks[i].Kind == kind) order.push_back(i);
  for (const char* name : {"PageSkip", "GroupFooter0", "FirstPageFooter", "PageFooter",
                           "FirstPageBackground", "Background"})
    take(name);
  return order;
}

int GroupLevelsOf(const std::vector<TBandBlock>& blocks) {
  int levels = 0;
  for (const TBandBlock& block : blocks) {
    int level = 0;
    const TBlockKind kind = BlockKindOfName(block.Name, &level);
    if (kind == bkGroupHeader || kind == bkGroupFooter) levels = std::max(levels, level);
  }
  return levels;
}

bool ShownByDefault(TBlockKind kind, bool selected, bool translationMode) {
  // Selection and translation mode come before the kind, so a selected page header is shown
  // although its kind is collapsed.
  if (selected || translationMode) return true;
  switch (kind) {
    case bkBackground:
    case bkFirstPageBackground:
    case bkFirstPageFooter:
    case bkFirstPageHeader:
    case bkPageFooter:
    case bkPageHeader: return false;
    default: return true;
  }
}

std::int32_t RequiredBandHeight(std::int32_t blockHeightPx, long double zoom) {
  // A block of 100 pixels at zoom 1.5 asks for 150 + 36 = 186.
  return Zoomed(blockHeightPx, zoom) + 2 * kTitleHeight;
}

TSurfacePlacement PlaceBands(const std::vector<TBandSize>& bands, std::int32_t scrollClientWidth,
                             std::int32_t documentWidthPx, std::int32_t documentHeightPx,
                             long double zoom) {
  TSurfacePlacement out;
  out.SurfaceWidth = Zoomed(documentWidthPx, zoom);
  std::int32_t top = 0;
  for (const TBandSize& band : bands) {
    TBandPlace place;
    if (band.Shown) {
      // A shown band of height 136 at 0 has its splitter at 136, and the next shown band starts at
      // 144. A collapsed band leaves `top` alone.
      place.Top = top;
      place.Width = std::max(scrollClientWidth, out.SurfaceWidth + kBandMargin);
      place.Height = band.RequiredHeight;
      place.SplitterTop = top + place.Height;
      top = place.SplitterTop + kSplitterHeight;
    }
    // Collapsed bands are added too, which keeps the indices of `Bands` equal to those of `bands`.
    out.Bands.push_back(place);
  }
  out.HorzRange = out.SurfaceWidth + kBandMargin;
  // A whole zoomed document height is left free below the last splitter.
  out.ContainerHeight = top + Zoomed(documentHeightPx, zoom);
  return out;
}

TSurfaceFrame LayoutFrame(std::int32_t panelWidth, std::int32_t panelHeight,
                          std::int32_t rulerHeight, std::int32_t propsHeight, bool propsVisible,
                          std::int32_t documentWidthPx, long double zoom) {
  TSurfaceFrame f;
  f.RulerWidth = std::max(panelWidth, Zoomed(documentWidthPx, zoom) + kBandMargin);
  f.RulerTop = propsVisible ? propsHeight : 0;
  f.ScrollTop = f.RulerTop + rulerHeight;
  // With a panel of 600, a ruler of 20 and properties of 100 the scroll box gets 480, or 580 when
  // the properties are hidden.
  f.ScrollHeight = panelHeight - rulerHeight - (propsVisible ? propsHeight : 0);
  return f;
}

std::int32_t WheelPosition(std::int32_t position, std::int32_t increment, std::int32_t range,
                           bool down) {
  // An increment of 10 moves by 50: from 30 upwards the result stops at 0, and from 980 downwards
  // in a range of 1000 it stops at 1000.
  const std::int32_t step = 5 * increment;
  return down ? std::min(range, position + step) : std::max(0, position - step);
}

TChartSample MakeChartSample(std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> first(0, 99);
  std::uniform_real_distribution<double> step(0.0, 1.0);
  TChartSample sample{};
  for (auto& series : sample) {
    series[0] = first(random);
    for (std::size_t i = 1; i < series.size(); ++i) {
      // The draw lies in 0 to 1, so the change lies between -5 and 5. From 3 a draw of 0.1 gives 3
      // - 4 = -1, which the clamp turns into 0.
      const auto next = std::int32_t(std::lround(series[i - 1] + (step(random) - 0.5) * 10));
      series[i] = std::clamp(next, 0, 100);
    }
  }
  return sample;
}

}  // namespace qy::design
