/*
 * Checks the file names that field values lead to and turns picture files or raw picture bytes
 * into Picture objects. ConfineFieldFile comes first for a named file, because LoadPictureFile
 * itself tests only that the file exists. LoadPictureFile chooses the reader by extension and
 * LoadPictureData by the leading bytes, and both send metafiles through MetafilePicture, which
 * parses and renders them. Failures are raised as errors instead of being returned as null, and
 * nothing is kept between calls.
 */
#include "report/model/field_files.h"

#include <cstring>
#include <filesystem>
#include <string_view>

#include "lib/files.h"
#include "lib/messages.h"
#include "output/page/cairo_render.h"
#include "output/page/emf_reader.h"
#include "output/page/wmf_reader.h"
#include "platform/fd.h"
#include "platform/nocase.h"
#include "platform/picture/bmp_file.h"
#include "platform/picture/ico_file.h"

namespace qy {

namespace {

namespace fs = std::filesystem;

// Only a whole part counts, with either slash: "a\..\b" has one, "a..b" does not. The parameter is
// a copy, so its slashes can be changed.
bool HasParentPart(std::string value) {
  for (char& c : value)
    if (c == '\\') c = '/';
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t slash = std::min(value.find('/', at), value.size());
    if (value.compare(at, slash - at, "..") == 0 && slash - at == 2) return true;
    at = slash + 1;
  }
  return false;
}

// The file must already be canonical. Paths are compared part by part, so "/data/rep" does not
// hold "/data/reports/x", and a folder does not hold itself. One that cannot be resolved holds
// nothing.
bool FolderHolds(const std::string& folder, const fs::path& file) {
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  if (ec || root.empty()) return false;
  const auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  return r == root.end() && f != file.end();
}

// Pixels at 96 dpi of a placeable metafile's bounding box; none without header.
bool PlaceableSize(const std::vector<std::uint8_t>& bits, int& width, int& height) {
  if (bits.size() < 22 || bits[0] != 0xD7 || bits[1] != 0xCD || bits[2] != 0xC6 || bits[3] != 0x9A)
    return false;
  const auto word = [&](int at) { return std::int16_t(bits[at] | bits[at + 1] << 8); };
  // The units per inch are read back as unsigned, while the box corners keep their sign.
  const int inch = std::uint16_t(word(14));
  if (inch == 0) return false;
  // A box 2880 units wide at 1440 units per inch gives 2880 * 96 / 1440 = 192 pixels. Multiplying
  // first keeps the fraction from being lost early.
  width = (word(10) - word(6)) * 96 / inch;
  height = (word(12) - word(8)) * 96 / inch;
  return width > 0 && height > 0;
}

std::shared_ptr<const Picture> MetafilePicture(const std::string& data, bool enhanced,
                                               const std::string& path) {
  const std::vector<std::uint8_t> bits(data.begin(), data.end());
  const std::optional<page::PageDisplayList> page =
      enhanced ? page::ReadEmf(bits) : page::ReadWmf(bits);
  Picture picture;
  try {
    // A placeable metafile is drawn at its bounding box's size at 96 dpi;
    // any other at its own size.
    int width = 0, height = 0;
    // A box of 192 pixels on a page 384 wide is rendered at 0.5. The width alone sets the scale,
    // so the proportions stay.
    if (page && page->Width > 0)
      picture = page::RenderPageToPicture(*page, !enhanced && PlaceableSize(bits, width, height)
                                                     ? double(width) / page->Width
                                                     : 1.0);
  } catch (const std::runtime_error&) {
    picture = Picture();
  }
  // Unparsed data, a page without width and a failed rendering all leave the picture empty and end
  // in this one error.
  if (picture.Empty()) RaiseError(Msg::UnknownImageFormat, path);
  return std::make_shared<const Picture>(std::move(picture));
}

std::shared_ptr<const Picture> LoadMetafile(const std::string& path, bool enhanced) {
  const std::optional<std::string> data = ReadWholeFile(path);
  if (!data) RaiseError(Msg::UnknownImageFormat, path);
  return MetafilePicture(*data, enhanced, path);
}

// The size is tested first because compare throws when its start lies beyond the end of the data.
bool HasSignature(const std::string& data, std::string_view signature, std::size_t at = 0) {
  return data.size() >= at + signature.size() && data.compare(at, signature.size(), signature) == 0;
}

}  // namespace

// Returns the path as it was given, not its canonical form, or raises an error. Without
// confinement the path is not examined at all.
std::string ConfineFieldFile(const std::string& path, const std::string& value,
                             const TFieldFileRules& rules) {
  if (!rules.Confined) return path;
  // This has to look at the raw names, since weakly_canonical would resolve the ".." parts away.
  if (HasParentPart(value) || HasParentPart(path))
    RaiseError(Msg::FileOutsideAllowedFolders, value);
  std::error_code ec;
  // Links in the existing part of the path are resolved, so a link is judged by where it leads.
  const fs::path file = fs::weakly_canonical(path, ec);
  if (!ec)
    for (const std::string& folder : rules.Folders)
      if (FolderHolds(folder, file)) return path;
  // A path that cannot be resolved ends here too, as does any path when the folder list is empty.
  RaiseError(Msg::FileOutsideAllowedFolders, value);
}

std::shared_ptr<const Picture> LoadPictureFile(const std::string& path) {
  // A missing file has its own error number, which TReportImageField::LoadPicture relies on to
  // offer the file dialog.
  if (!FileExists(path)) RaiseError(Msg::FileNotFound, path);
  const std::string ext = fs::path(path).extension().string();
  const auto is = [&](const char* e) { return nocase::Equal(ext, e); };
  if (is(".gif")) RaiseError(Msg::GifNotSupported, path);
  if (is(".wmf") || is(".emf")) return LoadMetafile(path, is(".emf"));
  try {
    if (is(".bmp")) return std::make_shared<const Picture>(LoadBmpFile(path));
    if (is(".ico")) return std::make_shared<const Picture>(LoadIcoFile(path));
    return std::make_shared<const Picture>(Picture::LoadFromFile(path));
  } catch (const std::runtime_error&) {
    RaiseError(is(".jpg") || is(".jpeg") ? Msg::CantSaveImage : Msg::UnknownImageFormat, path);
  }
}

std::shared_ptr<const Picture> LoadPictureData(const std::string& data, const std::string& name) {
  using namespace std::string_view_literals;
  // The sv literals keep the zero bytes inside the signatures below; as plain C strings they would
  // end at the first zero and match too much.
  if (HasSignature(data, "GIF8"sv)) RaiseError(Msg::GifNotSupported, name);
  // An enhanced metafile starts with its header record (type 1) and carries
  // " EMF" 40 bytes in; a placeable metafile has its own key, a plain one
  // starts with its type (1 or 2) and header size (9 words).
  if (HasSignature(data, "\x01\0\0\0"sv) && HasSignature(data, " EMF"sv, 40))
    return MetafilePicture(data, true, name);
  if (HasSignature(data, "\xD7\xCD\xC6\x9A"sv) || HasSignature(data, "\x01\0\x09\0"sv) ||
      HasSignature(data, "\x02\0\x09\0"sv))
    return MetafilePicture(data, false, name);
  try {
    if (HasSignature(data, "BM"sv)) return std::make_shared<const Picture>(ReadBmpData(data));
    return std::make_shared<const Picture>(Picture::FromFileData(data, name));
  } catch (const std::runtime_error&) {
    RaiseError(Msg::UnknownImageFormat, name);
  }
}

}  // namespace qy
