// The page-faithful file exports keep every printed element at its place on
// the page instead of turning fields into records. TVisualExportDevice holds
// their output file and font table; TRtfDevice writes a Rich Text Format
// file in which every printed field, and every bordered block, is a
// paragraph in an absolutely positioned frame (position, size, font,
// shading, borders), pages separated by page breaks. Pictures and charts
// are not exported.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "report/run/devices/export_device.h"

namespace qy {

class TVisualExportDevice : public TExportDevice {
 public:
  explicit TVisualExportDevice(TQuillory& report);
  ~TVisualExportDevice() override;

  // No pictures; shapes are not exported either.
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
  void WriteBorder(TReportElement& element);
  void WriteBorderLine(const TReportElement& element, const char* word, int side);
  void SetFont(const TReportElement& element);
  void SetBrush(const TReportElement& element);
  std::string FieldText(TReportElement& element) const;

  std::vector<TColor> colors_;
  std::map<std::string, std::string> written_;  // control word -> value last written
  std::int32_t spacing_[5] = {0, 0, 0, 0, 0};   // per side of the frame being written
  std::string header_;                          // the tables, written once the file exists
};

}  // namespace qy
