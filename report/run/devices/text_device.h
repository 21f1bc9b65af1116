// The text and CSV device: one line per exported row, the values delimited
// (tab, ";", ","), one value per line, or in fixed-width columns, with an
// optional header line of field names or descriptions. The rows are the
// printed rows of the report (the detail block's fields, and optionally
// those of group, column-header and user blocks) or the rows of the
// report's result dataset. The other record devices build on its option
// decoding, its row protocol and its record-writing hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/datatypes.h"
#include "platform/fd.h"
#include "report/run/devices/export_device.h"

namespace qy {

// The text channel's options: the output file, the separator (a character,
// TTextDevice::kFixedWidth for fixed-width columns), the header line, the
// source, the append flag and what a document export includes.
struct TTextExportOptions {
  std::string FileName;
  char Separator = '\t';
  std::int32_t FieldWidth = 20;
  std::int32_t HeaderMode = 0;  // 0 none, 1 field names, 2 descriptions
  bool SourceIsDataset = false, AppendMode = false;
  bool GroupBlocks = false, ColHeaderBlocks = false, UserBlocks = false, ConstantFields = false,
       MemoFields = false;
};

class TTextDevice : public TExportDevice {
 public:
  // The separator of fixed-width columns, and of one value per line.
  static constexpr char kFixedWidth = 0, kOneValuePerLine = '\r';

  explicit TTextDevice(TQuillory& report);
  ~TTextDevice() override;

  std::int32_t FieldWidth = 20;
  std::int32_t HeaderMode = 0;  // 0 none, 1 field names, 2 descriptions
  bool WritingValues = true;    // false while the header line is produced
  char Separator = '\t';
  bool AppendMode = false;
  bool ColHeaderBlocks = false, ConstantFields = false, GroupBlocks = false, UserBlocks = false,
       MemoFields = false;

  // Reads the channel options into the fields above.
  void DecodeExportParams();
  // The one reader of the text channel's options (the export dialog's too).
  static TTextExportOptions DecodeExportParams(const std::vector<std::string>& params);

  void OpenDevice() override;
  void CloseDevice(bool print) override;
  void Print() override;
  bool NumberOfPagesRequired() const override { return false; }
  void CheckPrintable(TReportBlock& block) override;
  void ExportElement(TReportElement& element) override;
  void PrintElementImage(TReportElement&) override {}
  // Shapes mean nothing in a record file.
  void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void DrawRoundRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t) override {}
  void FillColorGradientRect(const page::TRect&, TColor, std::int32_t, std::int32_t, std::int32_t,
                             bool) override {}
  void PrintBorder(TReportElement&, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) override {}
  void WriteFileHeader() override;

  // Record-writing hooks of the device family.
  virtual void AppendRecord() {}
  virtual void OpenFile();
  virtual void CloseFile();
  virtual void FlushBuffer();
  virtual void WriteDbField(std::size_t index, TDataType type);
  virtual void WriteValue(const std::string& value, TDataType type);
  // A printed field's value in the row: its formatted text here; devices
  // that keep types write the value itself.
  virtual void WriteFieldValue(const TReportField& field);

  const std::string& LineBuffer() const { return line_; }
  // Whether rows of the block are written (the others are cancelled).
  bool Writes(const TReportBlock& block) const;
  // Whether the field is a column of the rows (memo and constant fields
  // only when asked).
  bool Writes(const TReportField& field) const;

 protected:
  void ResetBuffer() {
    line_.clear();
    lineValues_ = 0;
  }
  void WriteBuffer();
  // Writes a whole line and its line end (the page-laying devices' output).
  void WriteLine(const std::string& text);
  // Opens `name` as the output file, as OpenFile opens FileName.
  void OpenFileNamed(const std::string& name);

 private:
  void ExportDataset();
  // The detail block printed once before the rows, its fields writing their
  // identifiers.
  void PrintHeaderBlock();
  void ShowRowProgress(std::int32_t row);
  std::string Delimited(const std::string& value) const;
  std::string FixedWidth(const std::string& value, TDataType type) const;
  void Flush();
  // The field's text, or its identifier while the header line is made.
  void WriteField(const TReportField& field, bool withValue);
  // The visible fields of the row's block before `end` that printed no
  // value (a value repeated from the row before, a compacted empty one)
  // keep their column: an empty value each.
  void WriteSkippedFields(const TReportBlock& block, int end);

  std::string line_;
  int lineValues_ = 0;  // values in line_ (an empty value counts)
  // The block whose row is being written and its next field to write.
  const TReportBlock* rowBlock_ = nullptr;
  int rowNext_ = 0;
  std::string pending_;   // written lines not yet handed to the file
  std::string openName_;  // the file open now
  UniqueFd file_;
};

}  // namespace qy
