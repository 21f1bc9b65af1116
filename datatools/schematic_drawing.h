// The processing page's header schematic as a page display list: the boxes
// on silver with their texts in Arial 8, and the column lines under the last
// row. The page's view plays the list with cairo, as every picture of the
// suite is drawn.
#pragma once

#include "datatools/process_page_rules.h"
#include "output/page/display_list.h"

namespace qy {

// The schematic drawn on `canvas` at one pixel a unit; the measure of the
// shortened texts is the canvas's.
void DrawSchematic(const TSchematic& schematic, page::TCanvas& canvas);

// The schematic as a display list `width` by `height` pixels, on white.
page::PageDisplayList SchematicDisplayList(const TSchematic& schematic, int width, int height);

}  // namespace qy
