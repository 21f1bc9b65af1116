// The self-installing program's stub: unpacks the zip appended to its own
// file into a private temporary folder, puts its settings beside it as
// "AutoInstallator.ini" and starts the archive's own "install" there, with
// the settings file as argument and its own arguments after it. The folder
// is removed afterwards; the exit code is install's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/packages/stubs/stub_image.h"

// The marker and the room for the builder's 12-byte header: where the
// settings, the unzip library and the zip start (32-bit little-endian).
extern "C" {
__attribute__((used)) char lumi_auto_install_header[10 + 12] = {'#', 'N', 'E', 'L', 'A',
                                                                'V', 'R', 'O', 'C', '#'};
}

namespace {

namespace fs = std::filesystem;

int RunInstall(const fs::path& folder, const std::string& settings, int argc, char** argv) {
  const fs::path program = folder / "install";
  // Only the program the archive brought: a regular file of the folder just
  // made, not a link.
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(program, ec))) {
    std::fprintf(stderr, "autoinstall: the archive holds no install program\n");
    return 1;
  }
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add, ec);
  std::vector<std::string> args{program.string(), settings};
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  std::vector<char*> argvOut;
  for (std::string& a : args) argvOut.push_back(a.data());
  argvOut.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::execv(argvOut[0], argvOut.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qy::stub;
  const auto image = ReadOwnImage();
  const auto header = image ? HeaderOf(*image, 12) : std::nullopt;
  if (!header) {
    std::fprintf(stderr, "autoinstall: no archive header in this program\n");
    return 2;
  }
  const std::uint32_t settingsStart = LittleEndianAt(*header, 0),
                      unzipStart = LittleEndianAt(*header, 4),
                      zipStart = LittleEndianAt(*header, 8);
  if (settingsStart > unzipStart || unzipStart > zipStart || zipStart >= image->size()) {
    std::fprintf(stderr, "autoinstall: no archive appended to this program\n");
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/autoinstall-XXXXXX";
  if (!::mkdtemp(folder.data())) return 1;
  const std::string zip = WriteTempFile(image->substr(zipStart));
  std::string error;
  int rc = 1;
  if (zip.empty()) {
    std::fprintf(stderr, "autoinstall: cannot write a temporary file\n");
  } else if (!Unpack(zip, folder, error)) {
    std::fprintf(stderr, "autoinstall: %s\n", error.c_str());
  } else {
    const fs::path settings = fs::path(folder) / "AutoInstallator.ini";
    std::ofstream(settings, std::ios::binary)
        << image->substr(settingsStart, unzipStart - settingsStart);
    rc = RunInstall(folder, settings.string(), argc, argv);
  }
  if (!zip.empty()) std::remove(zip.c_str());
  std::error_code ec;
  fs::remove_all(folder, ec);
  return rc;
}
