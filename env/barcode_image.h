// QyEnv's barcode and image routines: barcodes drawn into metafiles through
// the barcode library (bin/qybar.so, bound once per environment), pictures
// and metafiles saved as JPEG or bitmap files, and the parts of a
// "connector:database" name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "env/qyimage_abi.h"
#include "platform/dynlib.h"
#include "platform/picture/picture.h"
#include "support/barcode/qybar_abi.h"

namespace qy {

using TBarcodeParams = BarcodeParams;

// The barcode library bound by the environment; it stays loaded until the
// environment goes.
class TBarcodeLibrary {
 public:
  // Loads bin/qybar.so from `binFolder` once: 4 when the file is missing, 12
  // when it does not load, 30 naming a missing export.
  void Load(const std::string& binFolder);
  bool Loaded() const { return BarCodem != nullptr; }

  QyBarCodemFn BarCodem = nullptr;
  QyBarInfoFn BarInfo = nullptr;
  QyBarModule* BarModule = nullptr;  // the library's module handle

 private:
  DynLib lib_;
};

// The optional image-format library, bound once (4, 12, 30) and kept until
// the environment goes.
class TExtImageLibrary {
 public:
  void Load(const std::string& binFolder);
  bool Loaded() const { return Load_ != nullptr; }

  QyImageLoadFn Load_ = nullptr;
  QyImageSetLanguageFn SetLanguage = nullptr;
  QyImageSetCustomLangFn SetCustomLang = nullptr;

 private:
  DynLib lib_;
};

// The font of a barcode field's text.
struct TBarcodeFont {
  std::string Name = "Arial";
  int Height = 10;
  bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
};

// A Windows metafile with the extents it is played at (METAFILEPICT in the
// anisotropic mapping mode): the caller's units, hundredths of a millimetre
// for the report engine.
struct TMetafilePicture {
  std::vector<std::uint8_t> Bits;
  int Width = 0, Height = 0;
  bool Empty() const { return Bits.empty(); }
  // Its size on the 96 dpi screen, in pixels.
  int PixelWidth() const;
  int PixelHeight() const;
};

// BarInfo of the environment's barcode library (bound first when needed).
int GetBarcodeInfo(int type, TBarcodeParams& params);

// Draws the barcode of `text` (UTF-8) in a width x height rectangle and hands
// the metafile to `picture`; a refused barcode leaves `picture` as it was.
// With `report`, errors 1, 4 and other codes are shown as messages 1074, 1075
// and 1076 (never 9). A text longer than the record's 47 characters is
// refused as error 1.
void MakeBarcodeImage(TMetafilePicture& picture, TBarcodeParams& params, int width, int height,
                      const TBarcodeFont& font, const std::string& text, bool report);

// Loads a picture through the image-format library, which the caller has
// bound (TEnvironment::LoadExtImageLibrary): 4 when the file is missing; the
// picture is empty when the library cannot read it.
void LoadExtImage(Picture& picture, const std::string& fileName);

// Saves a picture as JPEG: quality 0 keeps the default, 1 to 100 set it;
// any other quality, or a failure, is error 1234 with the file name.
void SaveBitmapAsJpg(const Picture& picture, const std::string& fileName, std::uint8_t quality);
// A bitmap file converted to JPEG (beside it, as ".jpg", when jpgName is
// empty): 4 when it is missing, 1027 when it cannot be read.
void ConvertBmpToJpg(const std::string& bmpName, std::string jpgName, std::uint8_t quality);
// The metafile stretched over a bitmap of its screen size times
// resolution / 96, saved as a bitmap file or as JPEG; 1234 on failure.
void SaveMetafileAsBitmap(const TMetafilePicture& metafile, const std::string& fileName,
                          std::uint16_t resolution);
void SaveMetafileAsJpg(const TMetafilePicture& metafile, const std::string& fileName,
                       std::uint16_t resolution, std::uint8_t quality);

// "connector:database": the part before the first ":" (all of it when there
// is none) and the part after it (empty when there is none).
std::string ExtractConnectorName(const std::string& text);
std::string ExtractDatabaseName(const std::string& text);

}  // namespace qy
