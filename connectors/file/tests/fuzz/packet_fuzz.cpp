// libFuzzer target: XML data packets (see run_fuzz.sh).
#include <unistd.h>

#include <filesystem>

#include "connectors/file/tests/fuzz/excel_xml_fuzz.h"

// Passes the input bytes to the XML packet reader through a temporary folder whose name holds the
// process id, so concurrent fuzzing processes use different folders.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder =
      (std::filesystem::temp_directory_path() / ("lumi_packet_fuzz_" + std::to_string(::getpid())))
          .string();
  qy::fuzz::ReadDataPacket(folder, data, size);
  return 0;
}
