/*
 * Keeps one constant row per symbology and hands out pointers into that array. The numeric
 * Symbology value is the row's position, so callers go from a number to its row, and from the
 * row's table name to the pattern table an encoder reads. The rows are constant, so a returned
 * pointer stays valid for the whole run.
 */
#include "support/barcode/src/symbologies.h"

namespace qybar {

namespace {
// No row carries its own number, so the order must follow the Symbology enum: a row inserted in
// the middle would shift the later ones onto wrong numbers. Table names repeat where symbologies
// share patterns, as ITF does for MSI and Matrix 2/5. PostNet widths grow by 635 per digit: 4114
// for 5, 6654 for 9, 7924 for 11.
constexpr SymbologyInfo kSymbologies[kSymbologyCount] = {
    {"EAN", "EAN", 13, 0, true, false, 3900, 2700},
    {"EAN-8", "EAN", 8, 0, true, false, 2900, 2200},
    {"EAN+2", "EAN", 13, 2, true, false, 4900, 2700},
    {"EAN+5", "EAN", 13, 5, true, false, 5800, 2700},
    {"UPC-A", "EAN", 12, 0, true, false, 3900, 2700},
    {"UPC-E", "EAN", 7, 0, true, false, 2400, 2700},
    {"ITF", "ITF", 14, 0, true, false, 15400, 4200},
    {"ITF-6", "ITF", 6, 0, false, false, 8800, 4200},
    {"Code-39", "CODE39", 0, 0, true, true, 0, 0},
    {"Code-128", "CODE128", 0, 0, false, true, 0, 3180},
    {"EAN-128", "CODE128", 0, 0, false, true, 0, 3180},
    {"2 of 5", "CODE25", 0, 0, false, false, 0, 0},
    {"I-2/5", "ITF", 0, 0, true, false, 0, 0},
    {"3 of 9", "CODE3O9", 0, 0, false, true, 0, 0},
    {"CODE-B", "CODEB", 0, 0, false, false, 0, 0},
    {"Code 11", "CODE11", 0, 0, true, false, 0, 0},
    {"Codabar", "CODECB", 0, 0, true, false, 0, 0},
    {"MSI", "ITF", 0, 0, true, false, 0, 0},
    {"Ex Code39", "CODE39", 0, 0, true, true, 0, 0},
    {"UPCA+2", "EAN", 12, 2, true, false, 4900, 2700},
    {"UPCA+5", "EAN", 12, 5, true, false, 5800, 2700},
    {"EAN8+2", "EAN", 8, 2, true, false, 3800, 2200},
    {"EAN8+5", "EAN", 8, 5, true, false, 4700, 2200},
    {"UPCE+2", "EAN", 7, 2, true, false, 3400, 2700},
    {"UPCE+5", "EAN", 7, 5, true, false, 4300, 2700},
    {"Telepen", "TELEPEN", 0, 0, true, false, 0, 0},
    {"Telepen A", "TELEPEN", 0, 0, true, true, 0, 0},
    {"Telepen N", "TELEPEN", 0, 0, true, false, 0, 0},
    {"PostNet-A", "CODEPNET", 5, 0, false, false, 4114, 318},
    {"PostNet-C", "CODEPNET", 9, 0, false, false, 6654, 318},
    {"PostNet-Cp", "CODEPNET", 11, 0, false, false, 7924, 318},
    {"FIM A", "CODEPNET", 0, 0, false, false, 1272, 1588},
    {"FIM B", "CODEPNET", 0, 0, false, false, 1272, 1588},
    {"FIM C", "CODEPNET", 0, 0, false, false, 1272, 1588},
    {"RM4SCC", "CODE4ST", 0, 0, true, true, 0, 520},
    {"4-State", "CODE4ST", 0, 0, true, true, 0, 520},
    {"Code-93", "CODE93", 0, 0, true, true, 0, 0},
    {"Ex Code93", "CODE93", 0, 0, true, true, 0, 0},
    {"ISBN", "EAN", 9, 0, false, false, 3900, 2700},
    {"Matrix 2/5", "ITF", 0, 0, true, false, 0, 0},
};
}  // namespace

// Index 39 gives the Matrix 2/5 row, while -1 and 40 give null.
const SymbologyInfo* FindSymbology(int index) {
  if (index < 0 || index >= kSymbologyCount) return nullptr;
  return &kSymbologies[index];
}

}  // namespace qybar
