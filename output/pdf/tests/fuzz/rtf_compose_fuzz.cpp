// libFuzzer target: any bytes given as an RTF file are either written as
// styled paragraphs into a PDF, laid out as a picture in a box, or refused
// with the writer's error; nothing else.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "output/pdf/QyExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string file = "/tmp/rtf_compose_fuzz_" + std::to_string(::getpid()) + ".rtf";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  std::ostringstream pdf;
  qy::TPdfBox box;
  box.SetStream(&pdf);
  box.SetPaperSizeName("A4");
  try {
    box.BeginDoc();
    box.Canvas().DefineStyle("Base", "FontSize", "9");
    box.Canvas().WriteRichText(file, "Base");
    box.Canvas().DrawRichTextFromFile(100, 100, 1000, 0, file);
    box.EndDoc();
  } catch (const qy::EPdfError&) {
  }
  return 0;
}
