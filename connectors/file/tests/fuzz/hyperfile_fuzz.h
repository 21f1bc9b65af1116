// One fuzz input run through the HyperFile readers, shared by the libFuzzer
// targets and the corpus replay test. Every input must either be read or be
// refused with a numbered error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::fuzz {

// The first byte chooses the kind (".wdd", ".wdl" or ".exe"), the rest is
// the analysis file: opened, its catalogue listed and every table's
// definitions and rich definitions read.
int ReadHyperFileAnalysis(const std::string& folder, const std::uint8_t* data, std::size_t size);
// The first byte chooses which file of the database in `base` the rest
// replaces (a data file, an index file or a memo file); the tables are
// then read through, searched through their indexes and their memos read.
int ReadHyperFileTables(const std::string& base, const std::string& folder,
                        const std::uint8_t* data, std::size_t size);

}  // namespace qy::fuzz
