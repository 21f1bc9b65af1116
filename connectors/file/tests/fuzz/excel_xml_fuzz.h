// One fuzz input run through the sheet reader or the data-packet reader,
// shared by the libFuzzer targets and the corpus replay test. Every input
// must be read or refused, never crash, hang or read outside its folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qy::fuzz {

// The input holds up to three parts separated by two zero bytes: the first
// sheet's XML, the shared strings and the styles. They are packed with a
// fixed workbook part into "<folder>/t.xlsx", whose sheets are read row by
// row. The number of cells read.
int ReadWorkbookSheets(const std::string& folder, const std::uint8_t* data, std::size_t size);
// The input is the packet "<folder>/t.xml": the folder is opened as a
// database, its tables listed, read, queried, and a row appended.
int ReadDataPacket(const std::string& folder, const std::uint8_t* data, std::size_t size);

}  // namespace qy::fuzz
