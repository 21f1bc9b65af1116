// libFuzzer target: any bytes given as a spool file are either printed to a
// file port, page range and all, or refused with a message; nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "lib/messages.h"
#include "output/printer/brisk_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path folder =
      fs::temp_directory_path() / ("spool_fuzz_" + std::to_string(::getpid()));
  static const bool ready = [] {
    fs::create_directories(folder);
    std::ofstream(folder / "Fuzz.bpr")
        << "[General]\nDescription=Fuzz\nPort=FILE\nCPI=10\nLPI=6\nBegin=27,64\nEnd=7\n"
           "NewLine=13,10\nNewPage=12\n";
    return true;
  }();
  (void)ready;
  const fs::path spool = folder / "job.spl";
  std::ofstream(spool, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  qy::TBriskSetup setup;
  setup.DriverFolder = folder.string() + "/";
  const std::vector<std::string> params{"FileName=" + (folder / "out.txt").string()};
  qy::TBriskPrinter printer("Fuzz.bpr", &params, setup);
  // The first byte chooses the page range.
  const int first = size > 0 ? data[0] % 4 : 1, last = size > 1 ? data[1] % 4 : 0;
  try {
    printer.PrintSpool(spool.string(), first, last);
  } catch (const qy::ECorvalenError&) {
  }
  return 0;
}
