// The Word device writes the rows of the Excel device (the text device's
// protocol, header in bold on the first row) as one table of a Word
// document (".docx": the document's XML parts in a zip archive), each cell
// showing the value as the report formats it. A name ending in ".doc" is
// written as ".docx" and converted by LibreOffice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/run/devices/excel_device.h"

namespace qy {

// A text as the content of an XML element or attribute: "&", "<", ">" and
// quotes escaped, characters XML cannot carry left out.
std::string XmlEscaped(std::string_view text);

class TWordDevice : public TExcelDevice {
 public:
  using TExcelDevice::TExcelDevice;

  bool ShowWord = false;  // "Show": the document opened once written

  void OpenDevice() override;
  void CloseDevice(bool print) override;

 protected:
  std::string OldFormatExtension() const override { return ".doc"; }
  std::string OwnFormatExtension() const override { return ".docx"; }
  void BeginOutput(const std::string& file) override;
  void PutCell(const TCellValue& cell) override;
  void EndOutput() override;
  void DiscardOutput() override;

 private:
  struct TCellText {
    std::string Text;
    bool Bold = false;
  };
  std::string DocumentXml() const;

  std::string file_;
  std::vector<std::vector<TCellText>> rows_;  // [row - 1][col - 1]
};

}  // namespace qy
