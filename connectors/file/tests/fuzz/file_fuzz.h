// One fuzz input run through the definition-file reader or the text-file
// reader, shared by the libFuzzer targets and the corpus replay test. Every
// input must either be read or be refused with a numbered error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::fuzz {

// The input is the database definition file of `folder` over small table files:
// the database is opened, its catalogue listed and every table's definitions
// and rows read.
int ReadDefinitionFile(const std::string& folder, const std::uint8_t* data, std::size_t size);
// The first byte chooses the separator and the header option, the rest is the
// table file "t.csv": read row by row, queried with a grouped statement and
// analysed.
int ReadTextFile(const std::string& folder, const std::uint8_t* data, std::size_t size);

}  // namespace qy::fuzz
