// The self-extracting program's stub: unpacks the zip appended to its own
// file into the folder given as its argument, else into the folder its
// second text names, else into the current folder. Its first text is shown
// as a title, the third to fifth after the unpacking.
#include <cstdio>
#include <string>

#include "api/packages/stubs/stub_image.h"

// The marker and the room for the builder's 245-byte header: two offsets
// (32-bit little-endian) and five blank-padded texts.
extern "C" {
__attribute__((used)) char lumi_auto_extract_header[10 + 245] = {'#', 'N', 'E', 'L', 'A',
                                                                 'V', 'R', 'O', 'C', '#'};
}

namespace {

std::string Text(const std::string& header, std::size_t at, std::size_t length) {
  std::string text = header.substr(at, length);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy::stub;
  const auto image = ReadOwnImage();
  const auto header = image ? HeaderOf(*image, 245) : std::nullopt;
  if (!header) {
    std::fprintf(stderr, "autoextract: no archive header in this program\n");
    return 2;
  }
  const std::uint32_t zipStart = LittleEndianAt(*header, 4);
  if (zipStart == 0 || zipStart >= image->size()) {
    std::fprintf(stderr, "autoextract: no archive appended to this program\n");
    return 2;
  }
  const std::string title = Text(*header, 8, 49);
  if (!title.empty()) std::printf("%s\n", title.c_str());
  std::string folder = argc > 1 ? argv[1] : Text(*header, 57, 49);
  if (folder.empty()) folder = ".";
  const std::string zip = WriteTempFile(image->substr(zipStart));
  if (zip.empty()) {
    std::fprintf(stderr, "autoextract: cannot write a temporary file\n");
    return 1;
  }
  std::string error;
  const bool done = Unpack(zip, folder, error);
  std::remove(zip.c_str());
  if (!done) {
    std::fprintf(stderr, "autoextract: %s\n", error.c_str());
    return 1;
  }
  for (std::size_t at : {106u, 155u}) {
    if (const std::string text = Text(*header, at, 49); !text.empty())
      std::printf("%s\n", text.c_str());
  }
  if (const std::string text = Text(*header, 204, 41); !text.empty())
    std::printf("%s\n", text.c_str());
  return 0;
}
