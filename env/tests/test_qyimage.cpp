// A stand-in for the optional image-format library: it "reads" any file as a
// picture one pixel high whose width is the length of the message prefix it
// was given, and whose pixels hold the file's first bytes; it refuses to read
// until its language is "custom".
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "env/qyimage_abi.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::string language, title, prefix;
}

EXPORT int32_t NViewLibSetLanguage(const char* l) {
  language = l ? l : "";
  return 0;
}

EXPORT int32_t NViewLibSetCustomLang(const char*, const char* t2, const char*, const char* t4,
                                     const char*) {
  title = t2 ? t2 : "";
  prefix = t4 ? t4 : "";
  return 0;
}

EXPORT QyImageBitmap* NViewLibLoad(const char* fileName, int32_t flags) {
  if (language != "custom" || title.empty() || flags != 0) return nullptr;
  std::ifstream in(fileName, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.empty()) return nullptr;
  const int width = static_cast<int>(prefix.size());
  auto* b = static_cast<QyImageBitmap*>(std::calloc(1, sizeof(QyImageBitmap) + 3 * width));
  b->Width = width;
  b->Height = 1;
  std::memcpy(b->Pixels, bytes.data(), std::min<std::size_t>(bytes.size(), 3 * width));
  return b;
}
