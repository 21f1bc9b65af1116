/*
 * Joins a stub program, a small offset header and whole files into one executable. Both entry
 * points first check that their inputs exist, then work out offsets from the file sizes and pass
 * header and part list to Build, which assembles everything in a temporary file and renames it.
 * The offsets start from the stub's size, so they hold only while the header write leaves the stub
 * copy's length as it was and the parts are appended in the order the header counts them. Errors
 * travel as exceptions, which is why the zip is deleted last.
 */
#include "api/packages/auto_archive.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "lib/files.h"
#include "lib/messages.h"
#include "lib/report_header.h"
#include "platform/app_info.h"

namespace qy {

namespace {

namespace fs = std::filesystem;

// Shifting makes the result independent of the host's byte order: 0x00012345 is appended as 45 23
// 01 00.
void AppendLittleEndian(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Padded(const std::string& text, std::size_t length) {
  std::string out = text.substr(0, length);
  out.resize(length, ' ');
  return out;
}

// A file that cannot be opened or has fewer than four bytes leaves the stream in a failed state
// and counts as not ELF.
bool IsElfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  // The literal is in two pieces because the E would otherwise be read as one more hex digit of
  // the escape.
  return in && std::string_view(magic, 4) ==
                   "\x7f"
                   "ELF";
}

// Only the last extension is swapped: "/tmp/setup.1.zip" gives "/tmp/setup.1.exe".
std::string DefaultTarget(const std::string& zipFile, const std::string& target) {
  return target.empty() ? fs::path(zipFile).replace_extension(".exe").string() : target;
}

// Copies `source` onto the end of `target` in blocks of 10,000 bytes.
void AppendFile(const std::string& source, const std::string& target) {
  std::ifstream in(source, std::ios::binary);
  if (!in) RaiseError(Msg::CantOpenFile, source);
  std::ofstream out(target, std::ios::binary | std::ios::app);
  if (!out) RaiseError(Msg::CantOpenFile, target);
  std::vector<char> block(10000);
  // The last, short read sets the fail state but gcount still reports its bytes. A file of 25,000
  // bytes goes in blocks of 10,000, 10,000 and 5,000; one of 20,000 ends with a read of 0 bytes,
  // which is skipped.
  while (in) {
    in.read(block.data(), std::streamsize(block.size()));
    const std::streamsize n = in.gcount();
    if (n > 0 && !out.write(block.data(), n)) RaiseError(Msg::DiskFull, target);
  }
  // Buffered bytes may reach the disk only here, and the stream's destructor would swallow a
  // failure.
  if (!out.flush()) RaiseError(Msg::DiskFull, target);
}

// The program built under a temporary name beside the target; renamed at
// the end, deleted when the build fails.
class TBuiltProgram {
 public:
  explicit TBuiltProgram(const std::string& target) : target_(target) {
    // A bare file name has an empty parent path, so "." stands in. Being in the target's own
    // folder lets the final rename replace the target without copying data.
    const fs::path folder = fs::path(target).parent_path();
    temp_ = GetTempFileName(folder.empty() ? "." : folder.string(), ".part");
  }
  // Also runs while an exception unwinds through Build; the error_code overload keeps the removal
  // from throwing then.
  ~TBuiltProgram() {
    std::error_code ec;
    if (!done_) fs::remove(temp_, ec);
  }
  TBuiltProgram(const TBuiltProgram&) = delete;
  TBuiltProgram& operator=(const TBuiltProgram&) = delete;
  const std::string& Path() const { return temp_; }
  void Finish() {
    std::error_code ec;
    // The execute bits are added before the rename, so the program does not appear under its final
    // name without them.
    fs::permissions(temp_, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    fs::rename(temp_, target_, ec);
    if (ec) RaiseError(Msg::CantOpenFile, target_);
    // Set only after the rename has succeeded; until then the destructor still removes the
    // temporary file.
    done_ = true;
  }

 private:
  std::string target_, temp_;
  bool done_ = false;
};

void CheckExists(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) RaiseError(Msg::FileNotFound, path);
}

// Copies the stub, writes the header after its marker, appends the parts.
void Build(const std::string& stub, const std::string& header,
           const std::vector<std::string>& parts, const std::string& target) {
  TBuiltProgram program(target);
  CopyFile(stub, program.Path());
  try {
    WriteAtKey(program.Path(), kAutoArchiveMarker, 0, header.size(), header);
  } catch (const ECorvalenError& e) {
    // The marker is looked for in the target the user named.
    if (e.Number() == Msg::FileCorrupted) RaiseError(Msg::FileCorrupted, target);
    throw;
  }
  // The order of the parts must match the offsets already written in the header.
  for (const std::string& part : parts) AppendFile(part, program.Path());
  program.Finish();
}

}  // namespace

std::string AutoArchiveFolder() {
  std::string folder = fs::path(ProgramFileName()).parent_path().string();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string AutoExtractHeader(std::uint32_t unzipStart, std::uint32_t zipStart,
                              const std::array<std::string, 5>& texts) {
  std::string header;
  AppendLittleEndian(header, unzipStart);
  AppendLittleEndian(header, zipStart);
  // With the two offsets this makes 4 + 4 + 4 * 49 + 41 = 245 bytes, the value of
  // kAutoExtractHeaderSize.
  for (std::size_t i = 0; i < texts.size(); ++i) header += Padded(texts[i], i < 4 ? 49 : 41);
  return header;
}

void MakeAutoExtract(const std::string& zipFile, const std::string& target,
                     const std::string& text1, const std::string& text2, const std::string& text3,
                     const std::string& text4, const std::string& text5, bool deleteZip) {
  const std::string folder = AutoArchiveFolder();
  const std::string stub = folder + "AutoExtractor.dat", unzip = folder + "Dunzip.dll";
  CheckExists(stub);
  const bool elf = IsElfFile(stub);
  if (!elf) CheckExists(unzip);
  CheckExists(zipFile);
  const auto s = static_cast<std::uint32_t>(SizeOfFile(stub));
  // With a stub of 50,000 bytes and a library of 20,000, the header gets 50,000 and 70,000. For an
  // ELF stub d is 0, so both offsets are 50,000 and the zip follows the stub directly.
  const auto d = elf ? 0u : static_cast<std::uint32_t>(SizeOfFile(unzip));
  std::vector<std::string> parts;
  if (!elf) parts.push_back(unzip);
  parts.push_back(zipFile);
  Build(stub, AutoExtractHeader(s, s + d, {text1, text2, text3, text4, text5}), parts,
        DefaultTarget(zipFile, target));
  if (deleteZip) DelFile(zipFile);
}

void MakeAutoInstallator(const std::string& zipFile, const std::string& target) {
  const std::string folder = AutoArchiveFolder();
  const std::string stub = folder + "AutoInstallator.dat",
                    settings = folder + "AutoInstallator.ini", unzip = folder + "Dunzip.dll";
  CheckExists(stub);
  CheckExists(settings);
  const bool elf = IsElfFile(stub);
  if (!elf) CheckExists(unzip);
  CheckExists(zipFile);
  std::string header;
  std::uint32_t total = 0;
  std::vector<std::string> parts{settings};
  if (!elf) parts.push_back(unzip);
  // Each pass writes the running total, which is where the next part starts. Sizes of 50,000,
  // 1,000 and 20,000 give 50,000 for the settings, 51,000 for the library and 71,000 for the zip.
  // The empty name of the ELF case adds nothing but still writes its entry, so the header keeps
  // its 12 bytes.
  for (const std::string& file : {stub, settings, elf ? std::string() : unzip}) {
    if (!file.empty()) total += static_cast<std::uint32_t>(SizeOfFile(file));
    AppendLittleEndian(header, total);
  }
  parts.push_back(zipFile);
  Build(stub, header, parts, DefaultTarget(zipFile, target));
  // Reached only when Build has returned; a failed build throws past this line and keeps the zip.
  DelFile(zipFile);
}

}  // namespace qy
