// One cell of an HTML page: a rectangle of the page, in device pixels, that
// shows a field, a graphic block, a piece of a block or empty space, and
// turns its element's background, borders, alignment, font, link, value and
// picture into the mark-up of one table cell. The HTML device makes the
// cells of a page, lays them out in rows and owns them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/conversions.h"

namespace qy {

class THtmlDevice;
class TReportBlock;
class TReportElement;
class TReportField;

class THtmlCell {
 public:
  // Each maker registers the cell in the device's cell list and answers it.
  // Empty space: transparent, no element; the rectangle in page pixels.
  static THtmlCell& Space(THtmlDevice& device, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height);
  // A piece of a block (margin, gap, rest of a row); the rectangle relative
  // to the block. It takes the block's border on the sides it touches.
  static THtmlCell& Piece(TReportBlock& block, std::int32_t left, std::int32_t top,
                          std::int32_t width, std::int32_t height);
  // A printed field; `index` is the crosstab column shown, -1 for an
  // ordinary field.
  static THtmlCell& OfField(THtmlDevice& device, TReportField& field, std::int32_t index);
  // A chart or picture block, shown as its image.
  static THtmlCell& OfGraphic(THtmlDevice& device, TReportBlock& block);

  TColor BorderColor = 0;
  bool Transparent = true;
  TColor Color = 0;
  std::int32_t ColSpan = 0;  // 0 and 1 both mean one column
  std::string Content;       // inner mark-up
  std::int32_t Index = -1;
  std::string Def;  // the finished mark-up, "<td" to "</td>"
  THtmlDevice* Device = nullptr;
  TReportElement* Element = nullptr;
  bool Empty = true;
  std::int32_t PHeight = 0, PWidth = 0, PX = 0, PY = 0;
  std::int32_t RowSpan = 0;
  std::array<std::int32_t, 5> Borders{};  // [1] left, [2] top, [3] right, [4] bottom; 0: no line

  // Sets Transparent and Color from the element's brush (none: transparent).
  void AssignBrush(const TReportElement* element);
  // Takes the other cell's element, background and borders.
  void AssignBrushAndBorder(const THtmlCell& other);
  std::string AlignDef() const;
  std::string BeginOfFont() const;
  std::string EndOfFont() const;
  std::string BeginOfLink() const;
  std::string EndOfLink() const;
  // The value shown, escaped for HTML; "&nbsp;" for a single blank.
  std::string FormattedValue() const;
  std::string ImageDef() const;
  void InitContentDef();
  void InitDef();
  std::string BrushDef() const;
  std::string BorderDef(bool left, bool top, bool right, bool bottom) const;
  // Finishes Def once the page grid is final; row and column in the grid.
  void CompleteDef(std::size_t row, std::size_t col);
  // "PPPPP;XXXXX": top, then left, at least five digits each.
  std::string SortKey() const;
  // The bottom and right edges; an edge beyond 32 bits is a range error.
  std::int32_t PBottom() const;
  std::int32_t PRight() const;
  // Removes the cell from the device's list and frees it.
  void Delete();

 private:
  explicit THtmlCell(THtmlDevice& device) : Device(&device) {}
  // Computes the content and the first mark-up, and hands the cell to the
  // device's list (a failure frees it).
  static THtmlCell& Register(std::unique_ptr<THtmlCell> cell);
  TReportField* Field() const;
  // The link the field opens, already checked and escaped; empty: no link.
  std::string LinkTarget() const;
  // Whether BeginOfFont writes a <font> tag and the sizes step it writes.
  bool WantsFontTag() const;
  std::int32_t SizeStep() const;
};

// Text and attribute values for HTML: "&", "<", ">" and '"' escaped, control
// characters shown as U+FFFD, bytes that are no UTF-8 read as Windows-1252;
// with `lineBreaks`, each line end (CR LF, CR or LF) becomes "<br>".
std::string HtmlEscape(const std::string& text, bool lineBreaks = false);
// Each byte outside the unreserved characters of URLs as "%XX".
std::string PercentEncode(const std::string& text);
// A path whose parts are separated by "/", each part percent-encoded.
std::string PercentEncodePath(const std::string& path);
// Whether a link target may be written as a link: http, https, ftp and
// mailto addresses and relative targets.
bool IsSafeLinkTarget(const std::string& target);

}  // namespace qy
