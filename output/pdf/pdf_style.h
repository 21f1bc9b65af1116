// What a PDF document carries beside its page drawing, owned by the canvas:
// named paragraph styles (TPdfStyle), table grids (TPdfGrid) and named
// destinations (TName). Outline items are in pdf_outline.h, form fields in
// pdf_field.h.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/rich_text.h"
#include "output/pdf/pdf_types.h"

namespace qy {

class TPdfCanvas;

// A colour of a style sheet or a field: an empty text is black; a text that
// starts with a digit (or anything sorting before "A") is "red,green,blue",
// each 0 to 255 (more components are ignored); any other text is a colour
// name of the class library without its "cl" ("Red", "MoneyGreen"). A bad
// text throws EPdfError "Invalid color value:" + the text from the
// failing component on, without aborting the document: a colour is checked
// where it is read and the caller decides.
TPdfColor PdfStrToColor(std::string_view spec);

// A named list of parameters ("Key=Value" lines) that sets the canvas's
// font and spacing. A key without a value here is looked for in the base
// style, and so on up the chain.
class TPdfStyle {
 public:
  TPdfStyle(std::string name, TPdfCanvas& canvas) : name_(std::move(name)), canvas_(canvas) {}

  const std::string& Name() const { return name_; }
  // Sets a parameter (keys compare without regard to case); an empty value
  // removes it.
  void SetParam(std::string_view key, std::string_view value);
  // The parameter's own value, blanks trimmed (empty when absent).
  std::string OwnParam(std::string_view key) const;
  TPdfStyle* BaseStyle() const { return base_; }
  void SetBaseStyle(TPdfStyle* style) { base_ = style; }
  TPdfStyle* BulletStyle() const { return bullet_; }
  void SetBulletStyle(TPdfStyle* style) { bullet_ = style; }

  // The value of `key` here or, when empty, in the base styles in turn. A
  // chain that comes back to a style it passed raises "Circular reference
  // in style sheet" (through the box: the document is aborted).
  std::string FindParamValue(std::string_view key) const;
  bool ParamExists(std::string_view key) const { return !FindParamValue(key).empty(); }
  std::string StrParamValue(std::string_view key, const std::string& def) const;
  // `def` when absent; a value that is not an integer raises "Numeric value
  // expected for style parameter".
  int IntParamValue(std::string_view key, int def) const;

  int LeftMargin() const { return IntParamValue("LeftMargin", 0); }
  int FullLeftMargin() const;
  int TopMargin() const { return IntParamValue("TopMargin", 0); }
  int FullRightMargin() const;
  // 0 left, 1 right, 2 centre ("Alignment": "Left", "Right", "Center").
  int Alignment() const;
  int BookmarkLevel() const { return IntParamValue("BookmarkLevel", 0); }
  int BottomMargin() const { return IntParamValue("BottomMargin", 0); }
  std::string Bullet() const { return StrParamValue("Bullet", "."); }
  // True exactly when the text is "1".
  bool BoolParamValue(std::string_view key, bool def) const;
  // The font, alignment, indents and tab stops of a rich-text run; a
  // bulleted paragraph gets the bullet style "$Bullet".
  void AssignFromRichTextAttributes(const rich::TRichFont& font,
                                    const rich::TRichParagraphFormat& format, bool bullet);

  // Sets the canvas's current font from the style's font keys, and the
  // brush colour from "BrushColor" when `withBrush`.
  void UpdateCanvas(bool withBrush) const;

 private:
  std::string name_;
  TPdfCanvas& canvas_;
  std::vector<std::pair<std::string, std::string>> params_;
  TPdfStyle* base_ = nullptr;
  TPdfStyle* bullet_ = nullptr;
};

// A table grid: columns defined once, rows drawn one after another. Rows
// belong to one page: the canvas frees them at every new page.
class TPdfGrid {
 public:
  struct TColDef {
    int Alignment = 0;  // 0 left, 1 right, 2 centre
    TPdfBrush Brush;    // the cells' background
    bool WordWrap = false;
    TPdfPen Pen;  // the column's left border
    int VerticalAlignment = 0;
    int Width = 0;
    int Left = 0;  // set when the grid is drawn
  };
  struct TRowDef {
    int Height = 0;
    int Top = 0;
  };

  explicit TPdfGrid(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  int Alignment = 0, Margin = 0;
  int CurrentY = -1;  // top of the next row; -1 until the grid is drawn
  std::vector<TColDef> Cols;
  std::vector<TRowDef> Rows;
  void ClearRowDefs() { Rows.clear(); }

 private:
  std::string name_;
};

// A named destination: a place on a page that links and other documents
// reach by name. Written at the end of the document.
struct TName {
  std::string Name;
  int Page = 1;  // 1 for the first page
  int X = 0, Y = 0;
  int ObjectNumber = 0;  // given when written
  void Write(TPdfCanvas& canvas);
};

}  // namespace qy
