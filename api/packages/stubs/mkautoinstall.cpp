// mkautoinstall: builds a self-installing program from a few files. They are
// zipped under their own names and put behind the installing stub that lies
// beside this program (MakeAutoInstallator); run, the result unpacks them
// into a temporary folder and starts their "install" there.
//
//   mkautoinstall TARGET FILE...
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "api/packages/auto_archive.h"
#include "lib/messages.h"
#include "lib/zip/zip.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET FILE...\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "mkautoinstall: cannot read %s\n", argv[i]);
      return 1;
    }
    entries.emplace_back(fs::path(argv[i]).filename().string(),
                         std::string(std::istreambuf_iterator<char>(in), {}));
  }
  const std::string zip = target + ".zip";
  if (!qy::ZipWriteEntries(zip, entries)) {
    std::fprintf(stderr, "mkautoinstall: cannot write %s\n", zip.c_str());
    return 1;
  }
  try {
    qy::MakeAutoInstallator(zip, target);
  } catch (const qy::ECorvalenError& e) {
    std::fprintf(stderr, "mkautoinstall: %s\n", e.what());
    std::error_code ignored;
    fs::remove(zip, ignored);
    return 1;
  }
  ::chmod(target.c_str(), 0755);
  return 0;
}
