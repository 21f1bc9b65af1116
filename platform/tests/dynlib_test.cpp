#include "platform/dynlib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qy {
namespace {

namespace fs = std::filesystem;

TEST(DynLib, NamesCannotLeaveTheirFolder) {
  const fs::path root = fs::path(LUMI_TEST_BINARY_DIR) / "work" / "dynlib";
  fs::remove_all(root);
  fs::create_directories(root / "bin");
  std::ofstream(root / "outside.so") << "x";
  for (const char* name : {"../outside.so", "..", "", "sub/x.so"}) {
    DynLib lib;
    EXPECT_FALSE(lib.LoadFrom((root / "bin").string(), name)) << name;
    EXPECT_EQ(lib.LastError(), "file not found") << name;
  }
  // A plain name that is not a library is found but does not load.
  std::ofstream(root / "bin" / "Bad.so") << "x";
  DynLib bad;
  EXPECT_FALSE(bad.LoadFrom((root / "bin").string(), "bad.so"));
  EXPECT_NE(bad.LastError(), "file not found");
}

}  // namespace
}  // namespace qy
