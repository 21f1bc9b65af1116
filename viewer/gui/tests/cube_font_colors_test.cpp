// The cube's thresholds dialog on real widgets: OK is refused (the dialog
// stays open, the error shown) while a boundary is not a number or the
// lower one passes the upper one; equal boundaries close it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "lib/gui/qy_combo.h"
#include "lib/messages.h"
#include "lib/msg_names.h"
#include "lib/run_context.h"
#include "platform/scripted_ui_service.h"
#include "viewer/gui/cube_font_colors_dialog.h"

namespace qy {
namespace {

TEST(CubeFontColors, BoundsAreCheckedOnOk) {
  auto ui = std::make_unique<ScriptedUIService>();
  ScriptedUIService* asked = ui.get();
  SetUIService(std::move(ui));
  CurrentRun().qyMuteMode = false;
  const struct {
    const char *lower, *upper;
    std::int32_t error;  // 0: closes
  } cases[] = {
      {"100", "10", Msg::UpperBoundBelowLower},
      {"abc", "10", -1},  // the conversion error
      {"10", "", -1},
      {"10", "10", 0},
      {"-2.5", "7", 0},
  };
  for (const auto& c : cases) {
    if (c.error > 0) {
      try {
        TDlgCubeFontColorsForm::ReadBounds(c.lower, c.upper);
        ADD_FAILURE() << c.lower << " " << c.upper;
      } catch (const ECorvalenError& e) {
        EXPECT_EQ(e.Number(), c.error);
      }
    }
    TDlgCubeFontColorsForm dialog;
    dialog.eLowerBoundary->setText(c.lower);
    dialog.eUpperBoundary->setText(c.upper);
    dialog.show();
    const std::size_t before = asked->asked.size();
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    EXPECT_EQ(dialog.isVisible(), c.error != 0) << c.lower << " " << c.upper;
    EXPECT_EQ(asked->asked.size() > before, c.error != 0) << c.lower << " " << c.upper;
    if (c.error != 0) {
      QTest::mouseClick(dialog.btCancel, Qt::LeftButton);  // Cancel always closes
      EXPECT_FALSE(dialog.isVisible());
    }
  }
  TDlgCubeFontColorsForm dialog;
  EXPECT_EQ(dialog.cbLowValueColor->count(), 16);
  SetUIService(nullptr);
}

}  // namespace
}  // namespace qy
