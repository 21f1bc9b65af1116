/*
 * Writes each page of the report run to a picture file of its own. Opening the device settles the
 * format, limits and naming once and keeps them in fields that later page saves read, so it must
 * come before the first page. A save closes the painter's metafile, then writes it as EMF or has
 * cairo draw it as pixels.
 */
#include "report/run/devices/image_device.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>

#include "lib/conversions.h"
#include "lib/messages.h"
#include "lib/run_context.h"
#include "output/page/cairo_render.h"
#include "output/page/emf_writer.h"
#include "output/painter/metafile_painter.h"
#include "platform/nocase.h"
#include "platform/picture/bmp_file.h"
#include "report/run/quillory.h"

namespace qy {
namespace {

constexpr std::int32_t kScreenDpi = 96;

std::string PageWordInName() { return " " + LangStr(Msg::PageText) + " "; }

// The format with its dot, ".jpeg" taken as ".jpg"; empty when not one of
// the three.
std::string KnownFormat(std::string format) {
  // The dot is added before the comparison, so "jpeg", ".JPEG" and "jpg" all end as ".jpg". An
  // empty format stays empty, which OpenDevice refuses.
  if (!format.empty() && format[0] != '.') format.insert(0, ".");
  format = nocase::Upper(format);
  if (format == ".JPEG" || format == ".JPG") return ".jpg";
  if (format == ".EMF") return ".emf";
  return format == ".BMP" ? ".bmp" : std::string();
}

// A 24-bit bottom-up Windows bitmap of the page.
void SaveBmp(const page::PageDisplayList& pageList, const std::string& path, double scale) {
  const Picture picture = page::RenderPageToPicture(pageList, scale);
  SaveBmpFile(picture, path);
}

}  // namespace

TImageDevice::TImageDevice(TQuillory& report) : TPageFileDevice(report) {}

TImageDevice::~TImageDevice() = default;

std::string TImageDevice::GetFilePrefix(const std::string& fileName) {
  std::string name = std::filesystem::path(fileName).filename().string();
  name = name.substr(0, name.find('.'));
  const auto page = name.find(PageWordInName());
  return page == std::string::npos ? name : name.substr(0, page);
}

std::string TImageDevice::GetPageFileName(const std::string& folder, const std::string& prefix,
                                          std::int32_t number, const std::string& format) {
  return folder + prefix + PageWordInName() + std::to_string(number) + format;
}

void TImageDevice::OpenDevice() {
  FileName = Option("FileName");
  std::string format = Option("Format");
  // An explicit format wins over the extension. With neither format nor file name the pages become
  // metafiles; a file name without extension, such as "Sales", leaves the format empty and is
  // refused.
  if (format.empty())
    format = FileName.empty() ? ".emf" : std::filesystem::path(FileName).extension().string();
  Format = KnownFormat(format);
  if (Format.empty()) RaiseError(Msg::BadFileExtension, format);
  if (FileName.empty()) FileName = OutputFileName(Format);
  Resolution = QyStrToInt(Option("Resolution"), false);
  if (Resolution <= 0) Resolution = kScreenDpi;
  Resolution = std::min(Resolution, 65535);  // a 16-bit setting
  JpegQuality = std::clamp(QyStrToInt(Option("JpegQuality"), false), 0, 100);
  const std::string folder = std::filesystem::path(FileName).parent_path().string();
  if (QyStrToBool(Option("Zip"), false, false)) {
    FileName = std::filesystem::path(FileName).replace_extension(".zip").string();
    StartZip(FileName);
    folder_ = ZipFolder;
  } else {
    folder_ = folder.empty() ? std::string() : folder + "/";
  }
  prefix_ = GetFilePrefix(FileName);
  pages_.clear();
  TPageFileDevice::OpenDevice();
}

void TImageDevice::SavePage(std::int32_t pageNumber) {
  const std::string name = GetPageFileName(folder_, prefix_, pageNumber, Format);
  TMetafilePainter& painter = Metafiles();
  painter.Close(true);
  const page::PageDisplayList* pageList = painter.Metafile();
  try {
    // Zipped pages go straight into the zip folder, which goes whole.
    const std::string target = ZipFolder.empty() ? OpenOutputFile(name) : name;
    // The cast keeps the fraction: 300 dpi over a painter of 96 gives 3.125, where whole numbers
    // would give 3. Metafiles are written without this scale.
    const double scale = double(Resolution) / painter.PixelsPerInchX;
    if (Format == ".emf") page::SaveEmf(*pageList, target);
    else if (Format == ".bmp") SaveBmp(*pageList, target, scale);
    else page::SavePageAsJpeg(*pageList, target, JpegQuality > 0 ? JpegQuality : 75, scale);
  } catch (const std::exception&) {
    RaiseError(Msg::CantCreateFile, name);
  }
  // Reached only after a successful write, so a failed page is not listed. Zipped pages are left
  // out, which keeps OutputNames empty for them.
  if (ZipFolder.empty()) pages_.push_back(name);
}

}  // namespace qy
