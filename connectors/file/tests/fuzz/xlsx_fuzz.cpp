// libFuzzer target: the parts of a workbook's sheet (see run_fuzz.sh).
#include <unistd.h>

#include <filesystem>

#include "connectors/file/tests/fuzz/excel_xml_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder =
      (std::filesystem::temp_directory_path() / ("lumi_xlsx_fuzz_" + std::to_string(::getpid())))
          .string();
  qy::fuzz::ReadWorkbookSheets(folder, data, size);
  return 0;
}
