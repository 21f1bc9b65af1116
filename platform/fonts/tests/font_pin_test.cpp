// The suite's font mapping holds on a system whose configuration sends the
// Windows faces and Symbol elsewhere (as installing LibreOffice does for
// Symbol). The font service reads the system's configuration once, at its
// first use: this program points it at such a configuration before that.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fonts/font_service.h"
#include "platform/fonts/tests/pinned_faces.h"

namespace qy::fonts {
namespace {

FontService& FontsOfACrowdedSystem() {
  static const bool configured =
      setenv("FONTCONFIG_FILE", LUMI_TEST_SOURCE_DIR "/crowded-system-fonts.conf", 1) == 0;
  EXPECT_TRUE(configured);
  return FontService::Instance();
}

TEST(FontPin, TheSuitesFacesWinOverTheSystemsRules) {
  for (const PinnedFace& c : kPinnedFaces) {
    SCOPED_TRACE(c.face);
    auto face = FontsOfACrowdedSystem().Open(c.face, c.bold, c.italic);
    EXPECT_EQ(face->FamilyName(), c.family);
    EXPECT_NE(face->FilePath().find(c.file), std::string::npos) << face->FilePath();
  }
}

TEST(FontPin, FacesWhoseFallbacksHoldAPinnedFaceKeepTheirOwn) {
  // The fallback lists of these faces hold "Times New Roman" and "Arial".
  EXPECT_EQ(FontsOfACrowdedSystem().Open("DejaVu Serif", false, false)->FamilyName(),
            "DejaVu Serif");
  EXPECT_EQ(FontsOfACrowdedSystem().Open("DejaVu Sans", true, false)->FamilyName(), "DejaVu Sans");
}

}  // namespace
}  // namespace qy::fonts
