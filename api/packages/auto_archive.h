// Builders of single-file programs from a zip archive: a self-extracting
// one (MakeAutoExtract) and a self-installing one (MakeAutoInstallator).
// Each copies a stub program lying beside the running program, writes a
// small header right after the stub's marker "#NELAVROC#" and appends the
// rest. An ELF stub (stubs/) unpacks the zip itself and takes no unzip
// library: the library's size is then 0. Any other stub takes "Dunzip.dll"
// from the same folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qy {

inline constexpr char kAutoArchiveMarker[] = "#NELAVROC#";
inline constexpr std::size_t kAutoExtractHeaderSize = 245;
inline constexpr std::size_t kAutoInstallHeaderSize = 12;

// The folder the stubs are taken from: the running program's
// (ProgramFileName), with a trailing "/".
std::string AutoArchiveFolder();

// The 245 header bytes: the unzip library's and the zip archive's offsets
// (32-bit little-endian), then the five texts padded with blanks or cut to
// 49, 49, 49, 49 and 41 characters.
std::string AutoExtractHeader(std::uint32_t unzipStart, std::uint32_t zipStart,
                              const std::array<std::string, 5>& texts);

// Builds the self-extracting program `target` (empty: the zip's name with
// ".exe") from `zipFile`. Errors: 4 with the path of a missing stub, unzip
// library or zip; 3 when the stub has no marker; 5 or 77 when writing
// fails. The program is built under a temporary name in the target's folder
// and renamed at the end: a failure leaves neither it nor a partial copy,
// and the zip stays. The zip is deleted at the end when `deleteZip`.
void MakeAutoExtract(const std::string& zipFile, const std::string& target,
                     const std::string& text1, const std::string& text2, const std::string& text3,
                     const std::string& text4, const std::string& text5, bool deleteZip);

// The same for the self-installing program: the stub "AutoInstallator.dat",
// its settings "AutoInstallator.ini", the unzip library and the zip, behind a
// 12-byte header of three offsets. The zip is deleted once built.
void MakeAutoInstallator(const std::string& zipFile, const std::string& target);

}  // namespace qy
