// For test programs that draw text with cairo: releases cairo's and
// fontconfig's caches once every test has run.
#pragma once

#include <gtest/gtest.h>

#include "platform/wmf/cairo_canvas.h"

namespace qy::wmf {

class ReleaseCachesEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { ReleaseDrawingCaches(); }
};

inline ::testing::Environment* const kReleaseCachesEnvironment =
    ::testing::AddGlobalTestEnvironment(new ReleaseCachesEnvironment);

}  // namespace qy::wmf
