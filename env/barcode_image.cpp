/*
 * Draws barcodes and reads foreign image formats through two shared libraries, and saves metafiles
 * and bitmaps as BMP or JPEG. Each library is opened on first use and kept in the environment, so
 * later calls reuse the bound functions. A barcode's text goes into the parameter record, the
 * library returns a metafile, and its bytes are copied into a TMetafilePicture that the save
 * functions render at a chosen resolution. Metafile sizes are in hundredths of a millimetre and
 * become pixels at 96 per inch. Barcode errors travel in params.ErrorCode, while the save
 * functions raise theirs.
 */
#include "env/barcode_image.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "env/environment.h"
#include "lib/files.h"
#include "lib/messages.h"
#include "lib/msgbox.h"
#include "lib/strings.h"
#include "platform/app_info.h"
#include "platform/picture/bmp_file.h"
#include "platform/utf8.h"
#include "platform/wmf/cairo_canvas.h"

namespace qy {

namespace {

constexpr int kScreenPixelsPerInch = 96;
constexpr int kDefaultJpegQuality = 75;

// The text as the record carries it: Windows-1252, or false when a character
// has no single-byte form.
bool ToRecordText(const std::string& text, std::string& out) {
  // Next moves i past the whole character, so the loop has no step of its own.
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::Next(text, i);
    const unsigned char b = utf8::ToWindows1252(cp);
    // Zero means "no such byte", so a zero character in the text is refused too. What was
    // converted before it stays in out.
    if (!b) return false;
    out += static_cast<char>(b);
  }
  return true;
}

void ReportBarcodeError(int error, const std::string& text) {
  switch (error) {
    case QYBAR_WRONG_LENGTH: MsgError(Msg::BadBarcodeLength, text); break;
    case QYBAR_FORBIDDEN_CHARACTER: MsgError(Msg::ForbiddenBarcodeCharacter, text); break;
    // An empty text is no reason for a message; the error code alone tells the caller.
    case QYBAR_EMPTY_TEXT: break;
    default: MsgError(Msg::BadBarcodeFormat, "Error " + std::to_string(error));
  }
}

Picture RenderAt(const TMetafilePicture& m, std::uint16_t resolution, const std::string& name) {
  // The size at 96 per inch is scaled up: a metafile 2540 wide has 96 pixels, and at resolution
  // 300 it is rendered 96 * 300 / 96 = 300 wide.
  const int width =
      static_cast<int>(std::lround(double(m.PixelWidth()) * resolution / kScreenPixelsPerInch));
  const int height =
      static_cast<int>(std::lround(double(m.PixelHeight()) * resolution / kScreenPixelsPerInch));
  Picture picture = wmf::RenderWmf(m.Bits, width, height);
  if (picture.Empty()) RaiseError(Msg::CantSaveImage, name);
  return picture;
}

}  // namespace

void TBarcodeLibrary::Load(const std::string& binFolder) {
  if (Loaded()) return;
  OpenLibrary(WithEndSlash(binFolder) + QYBAR_FILE_NAME, lib_);
  // The three functions are looked up into locals first, so if a lookup throws, no member has been
  // set yet.
  auto barCodem = reinterpret_cast<QyBarCodemFn>(LoadFunction("BarCodem", lib_));
  auto barInfo = reinterpret_cast<QyBarInfoFn>(LoadFunction("BarInfo", lib_));
  auto module = reinterpret_cast<QyGhBarcodexFn>(LoadFunction("GhBarcodex", lib_));
  BarInfo = barInfo;
  // The module handle is fetched once and passed as first argument to the later BarInfo and
  // BarCodem calls.
  BarModule = module();
  BarCodem = barCodem;
}

void TEnvironment::LoadBarcodeLibrary() { BarcodeLibrary.Load(BinPath()); }

void TExtImageLibrary::Load(const std::string& binFolder) {
  if (Loaded()) return;
  OpenLibrary(WithEndSlash(binFolder) + QYIMAGE_FILE_NAME, lib_);
  auto load = reinterpret_cast<QyImageLoadFn>(LoadFunction("NViewLibLoad", lib_));
  SetLanguage = reinterpret_cast<QyImageSetLanguageFn>(LoadFunction("NViewLibSetLanguage", lib_));
  SetCustomLang =
      reinterpret_cast<QyImageSetCustomLangFn>(LoadFunction("NViewLibSetCustomLang", lib_));
  // Load_ is set last, so a lookup that throws above leaves it untouched.
  Load_ = load;
}

void TEnvironment::LoadExtImageLibrary() { ExtImageLibrary.Load(BinPath()); }

void LoadExtImage(Picture& picture, const std::string& fileName) {
  if (!FileExists(fileName)) RaiseError(Msg::FileNotFound, fileName);
  TExtImageLibrary& lib = Environment().ExtImageLibrary;
  if (!lib.Loaded()) Environment().LoadExtImageLibrary();
  lib.SetLanguage("custom");
  const std::string title = ApplicationTitle(),
                    prefix = MessageText(Msg::UnknownImageFormat) + ": ";
  lib.SetCustomLang("", title.c_str(), "", prefix.c_str(), "");
  // The bitmap block belongs to the caller and is released with free, also on the early return
  // below.
  std::unique_ptr<QyImageBitmap, decltype(&std::free)> bitmap(lib.Load_(fileName.c_str(), 0),
                                                              std::free);
  // An unreadable image raises nothing here: the caller gets an empty picture and has to check for
  // it. A missing file raises before this, with the old picture intact.
  picture = Picture();
  if (!bitmap || bitmap->Width <= 0 || bitmap->Height <= 0) return;
  Picture loaded(bitmap->Width, bitmap->Height);
  // The library's rows are packed at 3 bytes a pixel without padding: at width 5, row 2 starts at
  // byte 30. Copying row by row leaves the layout of the target to Picture.
  for (int y = 0; y < bitmap->Height; ++y)
    std::memcpy(loaded.Row(y), bitmap->Pixels + std::size_t(y) * bitmap->Width * 3,
                std::size_t(bitmap->Width) * 3);
  picture = std::move(loaded);
}

int TMetafilePicture::PixelWidth() const {
  // An inch is 2540 hundredths of a millimetre, so a width of 21000 gives 793.7 and rounds to 794
  // pixels.
  return static_cast<int>(std::lround(Width * double(kScreenPixelsPerInch) / 2540));
}
int TMetafilePicture::PixelHeight() const {
  return static_cast<int>(std::lround(Height * double(kScreenPixelsPerInch) / 2540));
}

int GetBarcodeInfo(int type, TBarcodeParams& params) {
  TEnvironment& env = Environment();
  env.LoadBarcodeLibrary();
  return env.BarcodeLibrary.BarInfo(env.BarcodeLibrary.BarModule, type, &params);
}

void MakeBarcodeImage(TMetafilePicture& picture, TBarcodeParams& params, int width, int height,
                      const TBarcodeFont& font, const std::string& text, bool report) {
  TEnvironment& env = Environment();
  env.LoadBarcodeLibrary();
  std::string recordText;
  // The record may come back from an earlier call, so the old error is cleared before the checks.
  params.ErrorCode = 0;
  // The length is measured after conversion, so an accented letter of two UTF-8 bytes counts as
  // one. A text that fills the field completely is refused, because the terminator needs a byte.
  if (!ToRecordText(text, recordText)) params.ErrorCode = QYBAR_FORBIDDEN_CHARACTER;
  else if (recordText.size() >= sizeof params.Text) params.ErrorCode = QYBAR_WRONG_LENGTH;
  if (params.ErrorCode) {
    if (report) ReportBarcodeError(params.ErrorCode, text);
    // On this path the picture keeps its former content; callers learn of the failure from
    // params.ErrorCode.
    return;
  }
  // Clearing the whole field removes the rest of a longer text from an earlier call.
  std::memset(params.Text, 0, sizeof params.Text);
  std::memcpy(params.Text, recordText.data(), recordText.size());
  QyBarRect rect{0, 0, width, height};
  QyBarLogFont logFont{};
  logFont.Height = font.Height;
  logFont.Weight = font.Bold ? 700 : 400;
  logFont.Italic = font.Italic;
  logFont.Underline = font.Underline;
  logFont.StrikeOut = font.StrikeOut;
  logFont.CharSet = 1;
  logFont.Quality = 2;
  std::string face;
  // The result is ignored: a font name with an unconvertible character is cut off at that
  // character.
  ToRecordText(font.Name, face);
  // At most size - 1 bytes are copied, and the last one is still zero from the initialisation, so
  // a long name stays terminated.
  std::strncpy(logFont.FaceName, face.c_str(), sizeof logFont.FaceName - 1);
  QyBarMetafile* metafile = nullptr;
  char pattern[QYBAR_PATTERN_BYTES];
  env.BarcodeLibrary.BarCodem(env.BarcodeLibrary.BarModule, &rect, &logFont, &params, &metafile,
                              pattern);
  // The library's block is released here, whatever happens next.
  std::unique_ptr<QyBarMetafile, decltype(&std::free)> owned(metafile, std::free);
  // Only positive codes count as errors here; zero or a negative code lets the picture be taken
  // over.
  if (report && params.ErrorCode > 0) ReportBarcodeError(params.ErrorCode, text);
  if (!owned || params.ErrorCode > 0) return;
  // The bytes are copied because the library's block is freed on return. Width and height are the
  // requested ones, in the unit PixelWidth expects.
  picture.Bits.assign(owned->Bits, owned->Bits + owned->Size);
  picture.Width = width;
  picture.Height = height;
}

void SaveBitmapAsJpg(const Picture& picture, const std::string& fileName, std::uint8_t quality) {
  // A quality of 0 asks for the default of 75, and values above 100 are refused.
  if (quality > 100 || picture.Empty()) RaiseError(Msg::CantSaveImage, fileName);
  try {
    picture.SaveToJpeg(fileName, quality ? quality : kDefaultJpegQuality);
  } catch (const std::exception&) {
    RaiseError(Msg::CantSaveImage, fileName);
  }
}

void ConvertBmpToJpg(const std::string& bmpName, std::string jpgName, std::uint8_t quality) {
  if (!FileExists(bmpName)) RaiseError(Msg::FileNotFound, bmpName);
  // Without a target name the JPEG goes beside the source: "scan.bmp" gives "scan.jpg".
  if (jpgName.empty()) jpgName = std::filesystem::path(bmpName).replace_extension(".jpg").string();
  Picture bitmap;
  // Reading and saving fail with different messages, so only the load is inside this try.
  try {
    bitmap = LoadBmpFile(bmpName);
  } catch (const std::exception&) {
    RaiseError(Msg::UnknownImageFormat, bmpName);
  }
  SaveBitmapAsJpg(bitmap, jpgName, quality);
}

void SaveMetafileAsBitmap(const TMetafilePicture& metafile, const std::string& fileName,
                          std::uint16_t resolution) {
  // Rendering stays outside the try, since RenderAt already raises the save error with the file
  // name.
  const Picture picture = RenderAt(metafile, resolution, fileName);
  try {
    SaveBmpFile(picture, fileName);
  } catch (const std::exception&) {
    RaiseError(Msg::CantSaveImage, fileName);
  }
}

void SaveMetafileAsJpg(const TMetafilePicture& metafile, const std::string& fileName,
                       std::uint16_t resolution, std::uint8_t quality) {
  SaveBitmapAsJpg(RenderAt(metafile, resolution, fileName), fileName, quality);
}

std::string ExtractConnectorName(const std::string& text) { return FirstHalf(text, ":"); }
std::string ExtractDatabaseName(const std::string& text) { return SecondHalf(text, ":"); }

}  // namespace qy
