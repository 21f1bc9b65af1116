// The device of the image channel: every page of the report becomes one
// picture file named after the output file ("Sales Page 3.jpg"): an
// enhanced metafile (".emf"), a bitmap (".bmp") or a JPEG image (".jpg",
// also taken for ".jpeg"), chosen by "Format" or the file's extension.
// Bitmaps and JPEG images are drawn by the cairo renderer at "Resolution"
// dots per inch. With "Zip" the page files are delivered in one zip archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/run/devices/page_file_device.h"

namespace qy {

class TImageDevice : public TPageFileDevice {
 public:
  explicit TImageDevice(TQuillory& report);
  ~TImageDevice() override;

  // The file name without folder, cut before its first "." and before
  // " Page " (the page word of the language): "Sales Page 3.jpg" and
  // "Sales.jpg" both give "Sales".
  static std::string GetFilePrefix(const std::string& fileName);
  // Folder + prefix + " Page " + number + format.
  static std::string GetPageFileName(const std::string& folder, const std::string& prefix,
                                     std::int32_t number, const std::string& format);

  // Reads the channel parameters; refuses a format other than the three
  // (1102) before any page.
  void OpenDevice() override;

  std::string Format;    // ".emf", ".bmp" or ".jpg"
  std::string FileName;  // the page names are made from it; zipped: the zip archive
  std::int32_t Resolution = 96;
  std::int32_t JpegQuality = 0;  // 0: the encoder's default

 protected:
  void SavePage(std::int32_t pageNumber) override;
  std::vector<std::string> OutputNames() const override { return pages_; }

 private:
  std::string folder_, prefix_;
  std::vector<std::string> pages_;  // written, in page order
};

}  // namespace qy
