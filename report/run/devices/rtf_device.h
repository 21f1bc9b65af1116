// The page-faithful file exports keep every printed element at its place on
// the page instead of turning fields into records. TVisualExportDevice holds
// their output file and font table; TRtfDevice writes a Rich Text Format
// file that keeps each page's look: the fields that print side by side make
// a table row of fixed height whose cells stand at the fields' places, with
// their lines and shading, the rows following each other down the page from
// its top margin; pictures, a band's lines, and a field that reaches into
// the rows below it, over its neighbour or out of the text area are shapes
// placed on the page in front of the rows. Each page is one table, the next
// starting on a new page. (Readers lay thousands of positioned frames out
// slowly: a report's rows stay rows.) Charts are not exported.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/page/canvas.h"
#include "platform/fd.h"
#include "platform/picture/picture.h"
#include "report/run/devices/export_device.h"

namespace qy {

class TVisualExportDevice : public TExportDevice {
 public:
  explicit TVisualExportDevice(TQuillory& report);
  ~TVisualExportDevice() override;

  // No pictures here; shapes are not exported either.
  void PrintElementImage(TReportElement&) override {}
  void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void DrawRoundRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) override {}
  void FillColorGradientRect(const page::TRect&, TColor, std::int32_t, std::int32_t, std::int32_t,
                             bool) override {}
  // A chart block is skipped.
  void CheckPrintable(TReportBlock& block) override;
  void CloseDevice(bool print) override;

  // Font names by their number in the file, the default font first.
  const std::vector<std::string>& FontTable() const { return fonts_; }

 protected:
  // Takes "FileName" (completed), deletes an older file and creates the
  // new one: 1047 for an empty name or a file that cannot be made, 11 when
  // the old one cannot be deleted.
  void CreateOutputFile();
  void WriteOut(std::string_view text);
  // The font's number; a new name is added to the table (true in `added`).
  int AddFont(const std::string& name, bool* added = nullptr);
  int FontIndex(const std::string& name) const;

 private:
  void FlushOut();
  void CloseOutputFile();

  std::vector<std::string> fonts_;
  std::string pending_;
  UniqueFd file_;
};

class TRtfDevice : public TVisualExportDevice {
 public:
  explicit TRtfDevice(TQuillory& report);

  void OpenDevice() override;
  void NewPage() override;
  void CloseDevice(bool print) override;
  void ExportElement(TReportElement& element) override;
  // The picture of a field (an image, a barcode), placed at its size.
  void PrintElementImage(TReportElement& element) override;
  void InsertSubReport(const std::string& name, TReportBlock* block) override;
  void PrintBorder(TReportElement& element, std::int32_t left, std::int32_t top, std::int32_t right,
                   std::int32_t bottom) override;
  // Texts are measured at the device's resolution, as the PDF device does.
  std::int32_t TextHeight() const override;
  std::int32_t TextWidth(const std::string& text) const override;

  // Lengths in twips (1/1440 inch), rounded half to even: device pixels,
  // tenths of a millimetre, document units.
  std::int32_t PixelToTwip(std::int32_t pixels) const;
  static std::int32_t TenMilToTwip(long double tenthsOfMm);
  std::int32_t UnitToTwip(long double units) const;

  // A text as RTF shows it: "\", "{" and "}" escaped, line breaks and tabs
  // as control words, characters beyond ASCII in code page 1252 ("\'hh")
  // or as Unicode ("\uN?").
  static std::string RtfText(std::string_view text);

 private:
  void WriteFileHeader() override {}
  void WriteRtfHeader();
  void CollectTables();
  int AddColor(TColor color, bool* added);
  int ColorIndex(TColor color) const;
  // Writes the control word with the value unless it is the value written
  // last for that word (an empty value counts as "\").
  void WriteParam(const std::string& word, const std::string& value = {});
  // What a printed element leaves on the page until the page is written:
  // its box in twips from the page's edges.
  struct TBox {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::int32_t lines[5] = {0, 0, 0, 0, 0};  // line width per side (left 1 to bottom 4)
    int pen = 0;                              // the lines' colour in the table
    TColor penRgb = 0;
    page::TBrush brush;
    int brushColor = 0;
    TColor brushRgb = 0;
    std::string align;    // "\\qr", "\\qc" or nothing
    std::string text;     // RTF text
    std::string picture;  // a picture group
    page::TFont font;
    bool placed = false;  // drawn where it is whatever its neighbours (a picture, a band's lines)
  };
  TBox BoxOf(TReportElement& element);
  std::string PictureText(const Picture& picture, std::int32_t w, std::int32_t h);
  // Writes the page's boxes: the rows, then a paragraph holding the rest as
  // shapes placed on the page, in front of the rows.
  void WritePage();
  std::string CellLook(const TBox& box) const;
  void WriteShapes(const TBox& box);
  void SetFont(const page::TFont& font);
  std::string FieldText(TReportElement& element) const;

  std::vector<TColor> colors_;
  std::map<std::string, std::string> written_;  // control word -> value last written
  std::string header_;                          // the tables, written once the file exists
  // The page being printed: its boxes, whether it prints and whether a page
  // was written before it.
  std::vector<TBox> boxes_;
  bool pageOpen_ = false, pageBreak_ = false;
  // The page's text area in twips: rows start at its top and stop at its bottom.
  std::int32_t left_ = 0, top_ = 0, bottom_ = 0;
  bool rows_ = false;                         // a page size is known: rows can be laid out
  const TReportElement* pictured_ = nullptr;  // the element whose picture came last
  // Each picture once encoded: a logo on every page is read once.
  std::map<std::uint64_t, std::string> pictures_;
};

}  // namespace qy
