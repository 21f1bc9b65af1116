/*
 * Lists the installed font families through fontconfig and picks a printer by the start of its
 * name, leaving the selection itself to the derived class's SetPrinterIndex.
 */
#include "output/printer/custom_printer.h"

#include <fontconfig/fontconfig.h>

#include <set>

#include "platform/nocase.h"

namespace qy {

std::vector<std::string> FontFamilyNames() {
  std::set<std::string> families;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  if (FcFontSet* set = FcFontList(nullptr, pattern, objects)) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // A font can carry several family names, each read by its index until no more match. The
      // strings belong to the font set, so they are copied before it is destroyed.
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
           ++n)
        if (family && family[0] != '@') families.insert(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return {families.begin(), families.end()};
}

TCustomPrinter::TCustomPrinter(const std::string&, const std::vector<std::string>* params)
    : TPainter(params) {}

void TCustomPrinter::SelectPrinter(const std::string& name) {
  if (name.empty()) return SetPrinterIndex(-1);
  const auto& printers = GetPrinters();
  for (std::size_t i = 0; i < printers.size(); ++i)
    if (nocase::StartsWith(printers[i], name)) return SetPrinterIndex(std::int32_t(i));
}

}  // namespace qy
