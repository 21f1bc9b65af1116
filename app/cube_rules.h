// The cube view's rules without a window: where each cell of the drawn cube
// lies and which colour it takes (CubeLayout), what a cell shows and in
// which format (CubeValues), how a break key reaches an axis, and the
// colour shading of the faces. The form only paints what these say.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lib/conversions.h"

namespace qy {

// Hue, saturation and lightness of the colour with the lightness times
// `factor`, capped at 1.
TColor ShadeColor(TColor color, double factor);

// The seven colour kinds of the cells: 0 headers, 1 data, 2 and 3 darker
// data (totals, total page), 4 scroll cells, 5 selected, 6 background.
struct TCubePalette {
  std::array<TColor, 7> Cells{}, TopFaces{}, SideFaces{};
  TColor Floor = 0;
  static TCubePalette Make(TColor axes = RGB(170, 170, 255), TColor data = RGB(225, 225, 225),
                           TColor background = RGB(255, 240, 192));
};

struct TCubeRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

// The geometry of the laid-out cube. Column 0 holds the Y headers, column 1
// the row totals, then the X values; row 0 the X headers, row 1 the column
// totals, then the Y values. Layer 0 is the front face.
struct CubeLayout {
  static constexpr int kHeaderWidth = 120, kRowHeight = 25, kRowStep = 30, kColumnGap = 10;
  static constexpr int kFaceDepth = 24, kFaceRise = 20, kLayerShift = 30, kLayerRise = 22;
  static constexpr int kMinCellWidth = 40;

  int CellWidth = 80;
  int OriginX = 0, OriginY = 0;
  int LastColumn = 1, LastRow = 1, LayerCount = 1;
  int ColumnCount = 3, RowCount = 3;  // with the header, total and scroll cells
  int CornerX = 0, CornerY = 0;       // where the three background planes meet
  bool XScrolls = false, YScrolls = false;
  int ScrollCell = 19 + 4;
  int SelectedColumn = -1, SelectedRow = -1;
  bool TotalPage = true;  // the front face shows the total over all pages
  int KeyCount = 0;       // break keys of the cube; a Z axis needs three

  bool HasZAxis() const { return KeyCount >= 3; }
  TCubeRect CellRect(int column, int row, int layer) const;
  // 0..6 as TCubePalette; the first rule that applies wins.
  int CellColorKind(int column, int row, int layer) const;
  // A back layer draws only its outline cells: the corner's two rows, the
  // total row and the last column.
  bool DrawnOnLayer(int column, int row, int layer) const;
  // 0 X, 1 Y, 2 Z or -1 for a drop at (x, y). The Z zone is refused
  // without a Z axis: the key would have no third key to trade with.
  int AxisDropZone(int x, int y) const;
  // Lays the cube out in a panel of width x height for xCount, yCount and
  // zCount values, the page shown being `page` (-1 the total page): the
  // layers, the columns and rows that fit, the origin (centred, kept low
  // enough for the layers to rise above it) unless kept, and the corner.
  void Fit(int width, int height, int xCount, int yCount, int zCount, std::int64_t page,
           bool keepOrigin);
  // The width a column-width drag ends with; never below 40.
  int DraggedCellWidth(int startX, int x) const;
};

// What a value cell shows.
struct CubeValues {
  static constexpr std::int8_t kNoRounding = 127;
  // x, y and z positions on the axes; -1 is the total over that axis.
  using CellSource = std::function<long double(std::int64_t, std::int64_t, std::int64_t)>;

  std::uint8_t PercentMode = 0;  // 0 values, 1 share of the row, 2 of the column
  bool DivideBy1000 = false;
  std::int8_t RoundDigits = kNoRounding;
  std::string ValueFormatText, RoundedFormat;
  long double LowerBound = 0, UpperBound = 0;
  TColor LowColor = RGB(255, 0, 0), NormalColor = 0, HighColor = 0;

  long double DisplayedCellValue(const CellSource& cell, std::int64_t x, std::int64_t y,
                                 std::int64_t z) const;
  // "0%" in percentages, else the value's format cut to the rounding; with
  // colours the thresholds' colour part comes first unless all three
  // colours are equal, so the printed front face keeps the screen's colours.
  std::string ValueFormat(bool withColours) const;
  TColor TextColor(long double displayed) const;
  void SetRounding(std::int8_t digits);
  // Puts a percentage button down (mode 1 or 2) or up (0): a percentage
  // drops the division and rounds to the unit.
  void SetPercentMode(std::uint8_t mode);
};

// `format` with its decimals cut to max(0, digits); no decimal point at 0.
std::string MakeRoundingFormat(const std::string& format, int digits);
// b as a percentage of a; 0 when a is 0.
long double PercentOf(long double a, long double b);
// A colour as the format's colour part names it: its identifier without
// "cl", or "Black" when it has none.
std::string CubeColorName(TColor color);

// What putting a break key on an axis does, from the axis the key is on.
enum class TCubeAxisMove : std::uint8_t {
  SetX,
  SetY,
  SetZ,
  ExchangeXAndY,
  ExchangeYAndZ,
  ExchangeZAndX,
  // Z without a Z axis: the other axis takes the third key, Z the key.
  XToThirdKey,
  YToThirdKey
};
// target and keyAxis: 0 X, 1 Y, 2 Z; keyAxis -1 when the key is on no axis.
TCubeAxisMove PlanAxisMove(int target, int keyAxis, bool hasZAxis);

}  // namespace qy

namespace qy {

// The cube's data as the view reads and moves them; the program's is the
// report engine's hypercube, tests give their own.
class TCubeModel {
 public:
  virtual ~TCubeModel() = default;
  virtual int KeyCount() const = 0;
  virtual std::string KeyText(int key) const = 0;
  // 0 X, 1 Y, 2 Z, -1 none.
  virtual int KeyAxis(int key) const = 0;
  virtual int ValueFieldCount() const = 0;
  virtual std::string ValueFieldText(int field) const = 0;
  virtual std::string ValueFieldFormat(int field) const = 0;
  virtual void SetValueField(int field) = 0;
  // Raises the internal error when a move needs a third key there is not.
  virtual void Move(TCubeAxisMove move, int key) = 0;
  // Values on axis 0, 1 or 2 and their texts.
  virtual std::int64_t Count(int axis) const = 0;
  virtual std::string AxisValue(int axis, std::int64_t position) const = 0;
  virtual long double Cell(std::int64_t x, std::int64_t y, std::int64_t z) = 0;
  virtual std::int64_t Page() const = 0;
  virtual void SetPage(std::int64_t page) = 0;
  bool HasZAxis() const {
    for (int k = 0; k < KeyCount(); ++k)
      if (KeyAxis(k) == 2) return true;
    return false;
  }
};

}  // namespace qy

namespace qy {

// The front face as the records of a pulled data pipe: one record per Y
// value (the total row is none), the Y value's text, then one number per X
// value, every X value and not only those scrolled into view, then "$Total".
// The numbers are the displayed ones: percentages, division and rounding
// reach the report as on screen.
class TCubeFrontPipe {
 public:
  TCubeFrontPipe(TCubeModel& model, const CubeValues& values) : model_(model), values_(values) {}
  // The field names after the Y field's: the X value texts and "$Total".
  std::vector<std::string> NumberFieldNames() const;
  // The pipe's moves; false at the end (or on an empty cube).
  bool OpenData();
  bool MoveFirst();
  bool MoveNext();
  std::int64_t Row() const { return row_; }
  std::string YText() const { return model_.AxisValue(1, row_); }
  // Number field f (0 for the first X value, the last for the total).
  long double Number(std::size_t f) const;

 private:
  TCubeModel& model_;
  const CubeValues& values_;
  std::int64_t row_ = -1;
};

}  // namespace qy
