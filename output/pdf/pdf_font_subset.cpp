#include "output/pdf/pdf_font_subset.h"

#include <hb-subset.h>
#include <hb.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/dynlib.h"

namespace qy {

namespace {

// HarfBuzz's subsetter, loaded at the first font embedded as a subset: a
// document that embeds none never maps it, nor HarfBuzz and what it brings
// along. The entry points keep the library's own names and types.
#define QY_HB_ENTRIES(X)            \
  X(hb_blob_create)                 \
  X(hb_blob_destroy)                \
  X(hb_blob_get_data)               \
  X(hb_face_create)                 \
  X(hb_face_destroy)                \
  X(hb_face_get_glyph_count)        \
  X(hb_face_reference_blob)         \
  X(hb_font_create)                 \
  X(hb_font_destroy)                \
  X(hb_font_get_nominal_glyph)      \
  X(hb_set_add)                     \
  X(hb_subset_input_create_or_fail) \
  X(hb_subset_input_destroy)        \
  X(hb_subset_input_set)            \
  X(hb_subset_input_unicode_set)    \
  X(hb_subset_or_fail)

struct THarfBuzzApi {
#define QY_HB_ENTRY(name) decltype(&::name) name = nullptr;
  QY_HB_ENTRIES(QY_HB_ENTRY)
#undef QY_HB_ENTRY
};

// The subsetter with HarfBuzz under it (the headers' ABI), kept until the
// process ends; null when it cannot be loaded, and a font then stays whole.
const THarfBuzzApi* HarfBuzz() {
  static const std::optional<THarfBuzzApi> api = []() -> std::optional<THarfBuzzApi> {
    DynLib library;  // the library stays mapped once loaded for the process
    if (!library.LoadForProcess("libharfbuzz-subset.so.0")) return std::nullopt;
    THarfBuzzApi a;
    bool ok = true;
#define QY_HB_BIND(name) ok = library.Bind(a.name, #name) && ok;
    QY_HB_ENTRIES(QY_HB_BIND)
#undef QY_HB_BIND
    if (!ok) return std::nullopt;
    return a;
  }();
  return api ? &*api : nullptr;
}

struct BlobFree {
  void operator()(hb_blob_t* b) const { HarfBuzz()->hb_blob_destroy(b); }
};
struct FaceFree {
  void operator()(hb_face_t* f) const { HarfBuzz()->hb_face_destroy(f); }
};
struct FontFree {
  void operator()(hb_font_t* f) const { HarfBuzz()->hb_font_destroy(f); }
};
struct InputFree {
  void operator()(hb_subset_input_t* i) const { HarfBuzz()->hb_subset_input_destroy(i); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobFree>;
using Face = std::unique_ptr<hb_face_t, FaceFree>;
using Font = std::unique_ptr<hb_font_t, FontFree>;
using Input = std::unique_ptr<hb_subset_input_t, InputFree>;

// Tables a viewer never reads from a font drawing single-byte text: the
// layout and kerning tables, bitmaps, colour and variations.
constexpr hb_tag_t kDroppedTables[] = {
    HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'),
    HB_TAG('k', 'e', 'r', 'n'), HB_TAG('B', 'A', 'S', 'E'), HB_TAG('J', 'S', 'T', 'F'),
    HB_TAG('M', 'A', 'T', 'H'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('k', 'e', 'r', 'x'),
    HB_TAG('E', 'B', 'D', 'T'), HB_TAG('E', 'B', 'L', 'C'), HB_TAG('C', 'B', 'D', 'T'),
    HB_TAG('C', 'B', 'L', 'C'), HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'O', 'L', 'R'),
    HB_TAG('C', 'P', 'A', 'L'), HB_TAG('S', 'V', 'G', ' '), HB_TAG('f', 'v', 'a', 'r'),
    HB_TAG('g', 'v', 'a', 'r'), HB_TAG('H', 'V', 'A', 'R'), HB_TAG('S', 'T', 'A', 'T'),
    HB_TAG('D', 'S', 'I', 'G'), HB_TAG('h', 'd', 'm', 'x'), HB_TAG('V', 'D', 'M', 'X'),
    HB_TAG('L', 'T', 'S', 'H'), HB_TAG('P', 'C', 'L', 'T')};

// Whether every character `original` maps to a glyph maps to one in `subset`.
bool KeepsEveryGlyph(hb_face_t* original, hb_face_t* subset,
                     const std::vector<char32_t>& characters) {
  const THarfBuzzApi& hb = *HarfBuzz();
  const Font before(hb.hb_font_create(original)), after(hb.hb_font_create(subset));
  for (char32_t ch : characters) {
    hb_codepoint_t glyph = 0;
    if (hb.hb_font_get_nominal_glyph(before.get(), ch, &glyph) &&
        !hb.hb_font_get_nominal_glyph(after.get(), ch, &glyph))
      return false;
  }
  return true;
}

}  // namespace

std::string SubsetTrueType(std::string_view data, const std::vector<char32_t>& characters) {
  // A collection's faces are not told apart here: such a file stays whole.
  if (data.size() < 12 || data.substr(0, 4) == "ttcf" || !HarfBuzz()) return {};
  const THarfBuzzApi& hb = *HarfBuzz();
  const Blob blob(hb.hb_blob_create(data.data(), static_cast<unsigned>(data.size()),
                                    HB_MEMORY_MODE_READONLY, nullptr, nullptr));
  const Face face(hb.hb_face_create(blob.get(), 0));
  if (hb.hb_face_get_glyph_count(face.get()) == 0) return {};
  const Input input(hb.hb_subset_input_create_or_fail());
  if (!input) return {};
  hb_set_t* unicodes = hb.hb_subset_input_unicode_set(input.get());
  for (char32_t ch : characters) hb.hb_set_add(unicodes, ch);
  hb_set_t* dropped = hb.hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (hb_tag_t tag : kDroppedTables) hb.hb_set_add(dropped, tag);
  const Face subset(hb.hb_subset_or_fail(face.get(), input.get()));
  if (!subset || !KeepsEveryGlyph(face.get(), subset.get(), characters)) return {};
  const Blob out(hb.hb_face_reference_blob(subset.get()));
  unsigned length = 0;
  const char* bytes = hb.hb_blob_get_data(out.get(), &length);
  return length == 0 ? std::string() : std::string(bytes, length);
}

std::string SubsetTag(std::string_view seed) {
  std::uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  std::string tag(6, 'A');
  for (char& c : tag) {
    c = static_cast<char>('A' + h % 26);
    h /= 26;
  }
  return tag;
}

}  // namespace qy
