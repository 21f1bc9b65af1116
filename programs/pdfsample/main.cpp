// pdfsample <file.pdf>: composes the sample PDF (paragraphs, a grid, shapes
// and a form) into the file.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "output/pdf/pdf_types.h"
#include "programs/pdfsample/pdf_sample.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: pdfsample <file.pdf>\n";
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path out = fs::absolute(argv[1]);
  // The process id gives runs going on at the same time separate work folders.
  const fs::path work = fs::temp_directory_path() / ("pdfsample-" + std::to_string(getpid()));
  int rc = 0;
  try {
    if (out.has_parent_path()) fs::create_directories(out.parent_path());
    qy::pdfsample::ComposeSample(out.string(), work.string());
    std::cout << out.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "pdfsample: " << e.what() << "\n";
    rc = 1;
  }
  std::error_code ec;
  // Reached after success and failure alike. With the error_code overload a folder that cannot be
  // removed throws nothing, so the exit status still tells only whether the PDF was composed.
  fs::remove_all(work, ec);
  return rc;
}
