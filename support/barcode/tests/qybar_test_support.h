// The barcode library loaded as the suite loads it, a record filled for one
// drawing, and a folder per test for the files the outside tools read.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dynlib.h"
#include "support/barcode/qybar_abi.h"

namespace qybar::testing {

// Fixture that loads the library afresh for each test. The handle and the function pointers lead
// into lib_ and are good only while it stays loaded.
class QybarTest : public ::testing::Test {
 protected:
  // A failed assertion here ends the set-up, and GoogleTest then skips the test body, so tests can
  // use lib_ and module_ unchecked.
  void SetUp() override {
    ASSERT_TRUE(lib_.LoadFrom(std::string(LUMI_SUITE_DIR) + "/bin", QYBAR_FILE_NAME))
        << lib_.LastError();
    module_ = lib_.Function<QyGhBarcodexFn>("GhBarcodex")();
    ASSERT_NE(module_, nullptr);
    info_ = lib_.Function<QyBarInfoFn>("BarInfo");
    barCodem_ = lib_.Function<QyBarCodemFn>("BarCodem");
    barCodeh_ = lib_.Function<QyBarCodehFn>("BarCodeh");
    barCodeb_ = lib_.Function<QyBarCodebFn>("BarCodeb");
    barCodef_ = lib_.Function<QyBarCodefFn>("BarCodef");
    barCodemx_ = lib_.Function<QyBarCodemxFn>("BarCodemx");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "_" + test->name();
    // Names of parameterised tests contain slashes, which would nest folders: Symbologies/ZbarScan
    // becomes Symbologies_ZbarScan.
    for (char& c : name)
      if (c == '/') c = '_';
    folder_ = std::filesystem::path(LUMI_TEST_BINARY_DIR) / "work" / name;
    // Clears what an earlier run left, so a tool that writes nothing cannot pass on an old file.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  // Fields not set here are zero. Text longer than the field is cut, and the last byte stays zero
  // as its terminator.
  static BarcodeParams Params(int symbology, const std::string& text, bool check = false,
                              int options = 0) {
    BarcodeParams p{};
    p.Symbology = symbology;
    p.ShowText = 1;
    p.AddCheckDigit = check;
    p.BarColor = 0x000000;
    p.BackColor = 0xFFFFFF;
    p.Options = options;
    p.TextOffset = -20;
    std::strncpy(p.Text, text.c_str(), sizeof p.Text - 1);
    return p;
  }

  static QyBarLogFont Font(int height = 10) {
    QyBarLogFont f{};
    f.Height = height;
    f.Weight = 400;
    f.CharSet = 1;
    f.Quality = 2;
    std::strcpy(f.FaceName, "Arial");
    return f;
  }

  // BarCodem's metafile bytes; empty when it gave none.
  std::vector<std::uint8_t> Metafile(BarcodeParams& p, QyBarRect rect) {
    QyBarMetafile* mf = nullptr;
    char pattern[QYBAR_PATTERN_BYTES];
    const QyBarLogFont font = Font();
    // The rectangle is this function's own copy, so changes the library makes to it do not reach
    // the caller; ErrorCode does, through p.
    EXPECT_EQ(barCodem_(module_, &rect, &font, &p, &mf, pattern), &mf);
    std::vector<std::uint8_t> bits;
    // The bytes are copied out before the block that holds them is freed. Freeing null after a
    // refusal does nothing.
    if (mf) bits.assign(mf->Bits, mf->Bits + mf->Size);
    std::free(mf);
    return bits;
  }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  qy::DynLib lib_;
  QyBarModule* module_ = nullptr;
  QyBarInfoFn info_ = nullptr;
  QyBarCodemFn barCodem_ = nullptr;
  QyBarCodehFn barCodeh_ = nullptr;
  QyBarCodebFn barCodeb_ = nullptr;
  QyBarCodefFn barCodef_ = nullptr;
  QyBarCodemxFn barCodemx_ = nullptr;
  std::filesystem::path folder_;
};

}  // namespace qybar::testing
