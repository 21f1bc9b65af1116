// DrawBarcode: validates a barcode record, encodes its text and draws the
// bars and the human-readable text on a canvas. Every setting of a drawing
// lives in the call: two drawings may run at the same time.
#pragma once

#include "platform/wmf/canvas.h"
#include "support/barcode/qybar_abi.h"

namespace qybar {

// Draws on `canvas` (null: error 8). `rect` may grow (ITF, ISBN); the outcome
// is params.ErrorCode. `pattern` (QYBAR_PATTERN_BYTES) receives the module
// pattern, NUL-terminated.
void DrawBarcode(qy::wmf::Canvas* canvas, const QyBarModule* module, QyBarRect& rect,
                 const QyBarLogFont& font, BarcodeParams& params, char* pattern);

// The facts of symbology `index` into `params`: the index, or -2 (record
// untouched) when it is unknown or its table is missing from `module`.
int BarInfo(const QyBarModule* module, int index, BarcodeParams& params);

}  // namespace qybar
