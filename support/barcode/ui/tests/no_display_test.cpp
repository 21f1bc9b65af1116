// qybarUi.so in a program without windows: no dialog and no clipboard.
#include <gtest/gtest.h>

#include "platform/dynlib.h"

namespace {

TEST(BarUiWithoutDisplay, AskAnswersCancelAndDrawingHasNoDevice) {
  qy::DynLib lib;
  ASSERT_TRUE(lib.Load(std::string(LUMI_SUITE_DIR) + "/bin/qybarUi.so")) << lib.LastError();
  auto* ask = lib.Function<int32_t (*)(int32_t, int32_t)>("BarAsk");
  auto* draw = lib.Function<int32_t (*)(int32_t, const char*, int32_t, int32_t, int32_t,
                                        const char*, int32_t, int32_t)>("BarCodew");
  ASSERT_TRUE(ask && draw);
  // Without a display the answer is the same -1 that Cancel gives.
  EXPECT_EQ(ask(8, 3), -1);
  EXPECT_EQ(draw(8, "LUMI42", 1, 1000, 10, "DejaVu Sans", 10, 0), 8);
  // An unknown index is still answered with 2, not with the 8 of the missing device, so a caller
  // can tell the two apart.
  EXPECT_EQ(draw(40, "LUMI42", 1, 1000, 10, "DejaVu Sans", 10, 0), 2);
}

}  // namespace
