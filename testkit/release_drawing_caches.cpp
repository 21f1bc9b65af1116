// Linked into test programs that draw text with cairo: releases cairo's and
// fontconfig's caches once every test has run, so the leak checker sees
// nothing of theirs left.
#include <gtest/gtest.h>

#include "platform/wmf/cairo_canvas.h"

namespace qy::testing {
namespace {

class ReleaseDrawingCachesEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { wmf::ReleaseDrawingCaches(); }
};

// gtest owns the environment; registering it before main is its usual form.
const ::testing::Environment* const kRegistered =
    ::testing::AddGlobalTestEnvironment(new ReleaseDrawingCachesEnvironment);

}  // namespace
}  // namespace qy::testing
