/*
 * Exercises the statements of a report object in both directions: text lines parsed into
 * properties, and properties written back as lines. Read pushes one line through an smRead script
 * and turns an exception into a number; Written saves the object into an smCreate script and
 * returns its lines, and several tests feed one into the other. The fixture is built anew for each
 * test. Later steps of a test often depend on earlier ones, because elements keep what was read
 * and because Version, CharDevice and IoMode on the shared device change how the same call
 * behaves.
 */
#include <gtest/gtest.h>

#include <functional>

#include "lib/messages.h"
#include "report/model/tests/model_test_device.h"

namespace qy {
namespace {

using testing::ModelTestDevice;
using testing::TestElement;
using testing::TestRoot;

// Reads one statement into the object; the message number it raised, 0 when none.
int Read(TReportObject& object, const std::string& line) {
  // DecodeParam works on the Line just set, so the line is assigned first.
  TMemScript script(smRead);
  script.Line = line;
  script.DecodeParam();
  try {
    // EXPECT_TRUE records a failure without leaving the function, so an unknown keyword fails the
    // test although Read still returns 0.
    EXPECT_TRUE(object.AnalyseScriptParam(script)) << line;
  } catch (const ECorvalenError& e) {
    return e.Number();
  } catch (const std::exception&) {
    // -1 keeps these apart from the message numbers; "Border=256" is the case that expects it.
    return -1;  // a range error
  }
  return 0;
}

std::vector<std::string> Written(const TReportObject& object,
                                 const TReportObject* defaultModel = nullptr) {
  // Both flags are false here and the expected lists hold no Width or Height; the test of lengths
  // passes true for both to get those lines.
  TMemScript script(smCreate);
  object.SavePropsToScript(script, defaultModel, false, false);
  return script.Lines;
}

class ReportObjects : public ::testing::Test {
 protected:
  // The order of the three members matters: root_ takes the address of device_ and element_ takes
  // root_, so each must exist before the next and outlive it.
  ModelTestDevice device_;
  TestRoot root_{&device_};
  TestElement element_{"Field1", root_};
};

TEST_F(ReportObjects, StatementsAreReadOrRefusedWithTheirNumbers) {
  struct Case {
    std::vector<std::string> lines;  // the last one is checked
    int error;
    // Empty when the case gives nullptr; the loop tests it before calling.
    std::function<void(const TestElement&)> check;
  };
  // Lengths are centimetres turned into pixels at 96 per inch: X=-3 gives -3 * 96 / 2.54 = -113.4,
  // so -113, and 2.54 gives 96. A negative width becomes 0, while a negative position is kept.
  const Case cases[] = {
      {{"Width=-3"}, 0, [](auto& e) { EXPECT_EQ(e.GetPWidth(), 0); }},
      {{"X=-3"}, 0, [](auto& e) { EXPECT_EQ(e.PX, -113); }},
      {{"Width=2.54"}, 0, [](auto& e) { EXPECT_EQ(e.GetPWidth(), 96); }},
      {{"Font=Courier New, 9, Red", "Font=Arial, 10"},
       Msg::InvalidSyntax,
       [](auto& e) { EXPECT_EQ(e.Font.Name, "Courier New"); }},
      {{"Font=Arial, 10, Black, Bold, FIXED"},
       0,
       [](auto& e) {
         EXPECT_EQ(e.Font.Name, "Arial");
         EXPECT_EQ(e.Font.Size, 10);
         // "FIXED" stands among the styles but sets the pitch, so Style holds fsBold alone.
         // Keywords match whatever their case.
         EXPECT_EQ(e.Font.Style, page::fsBold);
         EXPECT_EQ(e.Font.Pitch, page::TFontPitch::fpFixed);
       }},
      {{"Font=Arial, 10, Black, italic, fixed", "FontStyle"},
       0,
       [](auto& e) {
         // A bare "FontStyle" clears the styles and leaves the pitch, which the earlier Font line
         // had set to fixed.
         EXPECT_EQ(e.Font.Style, 0);
         EXPECT_EQ(e.Font.Pitch, page::TFontPitch::fpFixed);
       }},
      {{"FontStyle=Bold, Wavy"}, Msg::InvalidKeyword, nullptr},
      {{"Font=Arial, ten, Black"}, Msg::BadIntegerValue, nullptr},
      {{"Font=Arial, 10, Mauve"}, Msg::BadName, nullptr},
      {{"Pen=Red"}, Msg::InvalidSyntax, nullptr},
      {{"Pen=Red, Dash, 3"}, Msg::InvalidSyntax, nullptr},
      {{"Pen=Red, DASHDOTDOT"},
       0,
       [](auto& e) {
         // The 1 comes from no statement: Pen takes a colour and a style, and a third value is
         // refused as in the case above.
         EXPECT_EQ(e.Pen, (page::TPen{RGB(255, 0, 0), 1, page::TPenStyle::psDashDotDot}));
       }},
      {{"Pen=Red, Wavy"}, Msg::InvalidKeyword, nullptr},
      {{"Brush=Navy, DiagCross"},
       0,
       [](auto& e) {
         EXPECT_EQ(e.Brush, (page::TBrush{RGB(0, 0, 128), page::TBrushStyle::bsDiagCross}));
       }},
      {{"Brush=Mauve, Solid"}, Msg::BadName, nullptr},
      {{"Border=3"},
       0,
       [](auto& e) {
         for (int i = 0; i <= 4; ++i) EXPECT_EQ(e.Border().GetWidths(i), 3);
       }},
      {{"Border=0, 3, 0, 3"},
       0,
       [](auto& e) {
         // Four values land at indexes 1 to 4 in their order. Index 0, which reads 3 after the
         // single value "Border=3", reads 0 here where the sides differ.
         EXPECT_EQ(e.Border().GetWidths(0), 0);
         EXPECT_EQ(e.Border().GetWidths(1), 0);
         EXPECT_EQ(e.Border().GetWidths(2), 3);
         EXPECT_EQ(e.Border().GetWidths(4), 3);
       }},
      {{"Border=1, 2"}, Msg::UnknownParameter, nullptr},
      {{"RoundBorder=2"}, Msg::UnknownParameter, nullptr},
      {{"Border=256"}, -1, nullptr},
      {{"RoundBorder=2, 0.5"},
       0,
       [](auto& e) {
         // 0.5 cm * 96 / 2.54 = 18.9, rounded to 19 pixels.
         EXPECT_EQ(e.Border().RadiusX(), 19);
         EXPECT_EQ(e.Border().GetWidths(0), 2);
       }},
      {{"ColorGradient=Ascending", "RoundBorder=2, 0.5"}, Msg::RoundCornersWithGradient, nullptr},
      {{"RoundBorder=2, 0.5", "ColorGradation=alternate"},
       0,
       [](auto& e) {
         // The order of the two statements decides: a gradient read after a round border drops the
         // radius, while a round border read after a gradient is refused, as in the case before.
         EXPECT_EQ(e.Border().RadiusX(), 0);
         EXPECT_EQ(e.ColorGradientMode(), grAlternate);
       }},
      {{"ColorGradient=Sideways"}, Msg::InvalidKeyword, nullptr},
      {{"HtmlBorder=0", "ImageTransparent=1", "MaxWidth=2"},
       0,
       [](auto& e) {
         EXPECT_FALSE(e.HtmlBorder);
         EXPECT_TRUE(e.ImageTransparent);
         // A number other than 0 or 1 is accepted here: 2 counts as true, whereas the word "yes"
         // below raises BadBooleanValue.
         EXPECT_TRUE(e.WantMaxWidth());
       }},
      {{"HtmlBorder=yes"}, Msg::BadBooleanValue, nullptr},
      {{"Y=1.27"},
       0,
       [](auto& e) {
         EXPECT_EQ(e.PY(), 48);
         EXPECT_EQ(e.PrintY(), 48);
       }},
  };
  for (const Case& c : cases) {
    // A new element for each case, so that nothing read in one case reaches the next.
    TestElement e("F", root_);
    for (std::size_t i = 0; i + 1 < c.lines.size(); ++i)
      ASSERT_EQ(Read(e, c.lines[i]), 0) << c.lines[i];
    EXPECT_EQ(Read(e, c.lines.back()), c.error) << c.lines.back();
    // Runs after a refused line too: "Font=Arial, 10" raises InvalidSyntax and must leave the
    // Courier New of the line before it in place.
    if (c.check) c.check(e);
  }
}

TEST_F(ReportObjects, UnknownKeywordsAreLeftToOthersAndErrorsGoToTheErrorList) {
  TMemScript script(smRead);
  script.Line = "Alignment=Left";
  script.DecodeParam();
  EXPECT_FALSE(element_.AnalyseScriptParam(script));
  TScriptErrorList errors;
  // With a list attached, the error that Read would see as an InvalidSyntax exception for
  // "Pen=Red" is collected instead, and the call returns true.
  script.ErrorList = &errors;
  script.Line = "Pen=Red";
  script.DecodeParam();
  EXPECT_TRUE(element_.AnalyseScriptParam(script));  // counted as read
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("Pen=Red"), std::string::npos);
}

TEST_F(ReportObjects, StatementsAreWrittenWhereTheyDifferFromTheModel) {
  // Without a model: font, pen and brush always; colours without a name as "Black".
  element_.Font = {"Arial", 10, RGB(1, 2, 3), page::fsBold | page::fsStrikeOut,
                   page::TFontPitch::fpFixed};
  element_.Border().SetValues(0, 3, 0, 3, 0);
  element_.SetColorGradientMode(grDescending);
  EXPECT_EQ(Written(element_),
            (std::vector<std::string>{"Font=Arial, 10, Black, Fixed, Bold, StrikeOut",
                                      "Pen=Black, Solid", "Brush=Black, Clear", "Border=0, 3, 0, 3",
                                      "ColorGradient=Descending"}));
  TestElement reread("F", root_);
  for (const auto& line : Written(element_)) ASSERT_EQ(Read(reread, line), 0) << line;
  // RGB(1, 2, 3) does not survive the round trip: it was written as "Black" and is read back as 0.
  EXPECT_EQ(reread.Font.Color, 0u);
  EXPECT_TRUE(reread.HasSameBorderThan(element_));

  // With a model that differs only in font style: "FontStyle" from version 4 on,
  // a whole "Font" line and the old gradient keyword before.
  TestElement model("Model", root_);
  model.Font = {"Arial", 10, 0, 0};
  model.Border().SetWidths(0, 2);
  TestElement e("F", root_);
  e.SetModel(&model);
  ASSERT_EQ(Read(e, "FontStyle=Italic"), 0);
  ASSERT_EQ(Read(e, "ColorGradient=Ascending"), 0);
  // The border of width 2 came from the model through SetModel, so it does not differ and no
  // Border line is written.
  EXPECT_EQ(Written(e), (std::vector<std::string>{"FontStyle=Italic", "ColorGradient=Ascending"}));
  device_.Version = "3.03b";
  EXPECT_EQ(Written(e), (std::vector<std::string>{"Font=Arial, 10, Black, Italic",
                                                  "ColorGradation=Ascending"}));
  // Put back before the next expectations, which again count on "FontStyle" and "ColorGradient".
  device_.Version = "4.11";
  // No border of its own while the model has one: "Border=0".
  ASSERT_EQ(Read(e, "Border=0"), 0);
  EXPECT_EQ(Written(e),
            (std::vector<std::string>{"FontStyle=Italic", "Border=0", "ColorGradient=Ascending"}));
  e.Border().Assign(model.Border());
  // With the model's border copied in, the Border line drops out and the font style and gradient
  // remain.
  EXPECT_EQ(Written(e).size(), 2u);
  // The caller's default model stands for a missing model.
  TestElement plain("F", root_);
  TestElement defaults("D", root_);
  // Both elements are untouched, so nothing differs; without a default model the font, pen and
  // brush lines would be written.
  EXPECT_TRUE(Written(plain, &defaults).empty());
}

TEST_F(ReportObjects, ModelDrivenPropertiesFollowTheModelUntilAStatementSetsThem) {
  TestElement model("Model", root_);
  model.Font = {"Times New Roman", 12, RGB(255, 0, 0), page::fsItalic};
  model.Pen = {RGB(0, 0, 255), 1, page::TPenStyle::psDot};
  model.Brush = {RGB(0, 255, 0), page::TBrushStyle::bsSolid};
  model.Border().SetWidths(0, 5);
  TestElement e("F", root_);
  e.SetModel(&model);
  EXPECT_TRUE(e.HasSameFontThan(model));
  EXPECT_TRUE(e.HasSamePenThan(model));
  EXPECT_TRUE(e.HasSameBrushThan(model));
  EXPECT_TRUE(e.HasSameBorderThan(model));

  ASSERT_EQ(Read(e, "FontStyle=Bold"), 0);
  ASSERT_EQ(Read(e, "Border=1"), 0);
  ASSERT_EQ(Read(e, "Pen=Black, Solid"), 0);
  // Font properties leave the model one by one: "FontStyle" releases the style while the face
  // still follows, which is why the new Name and the old Bold meet after the reload below.
  EXPECT_FALSE(e.IsModelDriven(mdFontStyle));
  EXPECT_TRUE(e.IsModelDriven(mdFontFace));
  EXPECT_FALSE(e.IsModelDriven(mdBorder));
  model.Font.Name = "Courier New";
  model.Border().SetWidths(0, 7);
  model.Pen.Color = RGB(255, 255, 0);
  e.SetModel(&model);  // the model reloaded: only what is still model-driven follows
  EXPECT_EQ(e.Font.Name, "Courier New");
  EXPECT_EQ(e.Font.Style, page::fsBold);
  EXPECT_EQ(e.Border().GetWidths(0), 1);
  EXPECT_EQ(e.Pen.Color, 0u);

  // A round border keeps the border under the model.
  TestElement round("R", root_);
  round.SetModel(&model);
  ASSERT_EQ(Read(round, "RoundBorder=2, 0.3"), 0);
  EXPECT_TRUE(round.IsModelDriven(mdBorder));
  round.SetModel(&model);
  // The 2 read with the round border gives way to the model's 7 on SetModel, because mdBorder was
  // not excluded.
  EXPECT_EQ(round.Border().GetWidths(0), 7);

  // Statements read while no model is set leave the set alone; a reset puts
  // everything back under the model.
  TestElement free("Free", root_);
  ASSERT_EQ(Read(free, "Border=3"), 0);
  EXPECT_TRUE(free.IsModelDriven(mdBorder));
  e.ResetModelDrivenProperties();
  // SetModel follows the reset so that the model's values are taken again; the Bold read earlier
  // must yield to fsItalic.
  e.SetModel(&model);
  EXPECT_TRUE(e.HasSameFontThan(model));
  e.ExcludeModelDrivenProperty(40);  // beyond the set: ignored
}

TEST_F(ReportObjects, ColoursAreChangedAndTranscribedByName) {
  element_.Brush.Color = RGB(255, 0, 0);
  element_.Font.Color = RGB(255, 0, 0);
  element_.Pen.Color = RGB(0, 0, 255);
  element_.ChangeColors(RGB(255, 0, 0), RGB(0, 128, 0));
  EXPECT_EQ(element_.Brush.Color, RGB(0, 128, 0));
  EXPECT_EQ(element_.Font.Color, RGB(0, 128, 0));
  EXPECT_EQ(element_.Pen.Color, RGB(0, 0, 255));
  const TNamedColors source{{"Corporate", RGB(0, 128, 0)}, {"Ink", RGB(0, 0, 255)}};
  const TNamedColors target{{"corporate", RGB(9, 9, 9)}};
  // The lookup goes by name: RGB(0, 128, 0) is "Corporate" in the source, the target has that name
  // in another case, and its RGB(9, 9, 9) is taken.
  element_.TranscribeColors(source, target);
  EXPECT_EQ(element_.Brush.Color, RGB(9, 9, 9));
  EXPECT_EQ(element_.Pen.Color, RGB(0, 0, 255));  // no "Ink" in the target
}

TEST_F(ReportObjects, SizesAndPositionsGoThroughTheDevice) {
  device_.CharDevice = true;
  ASSERT_EQ(Read(element_, "Width=2.54"), 0);
  // A character device adds one pixel to the width, yet GetWidth still gives the 2.54 that was
  // read.
  EXPECT_EQ(element_.GetPWidth(), 96 + 1);
  EXPECT_EQ(element_.GetWidth(), 2.54L);
  element_.PX = 10;
  // The right edge is the last pixel inside: 10 + 97 - 1 = 106.
  EXPECT_EQ(element_.PRight(), 10 + 97 - 1);
  device_.CharDevice = false;

  TestElement e("F", root_);
  // The canvas measures with its current font, so the element's font is selected before
  // TextHeight.
  device_.canvas->SetFont(e.Font);
  const std::int32_t textHeight = device_.canvas->TextHeight("A");
  e.CheckMinimumHeight();  // the text height and twice the top field margin
  EXPECT_EQ(e.GetPHeight(), textHeight + 2 * 2);
  EXPECT_EQ(e.GetPWidth(), 1);
  EXPECT_TRUE(device_.Modified);

  try {
    e.SetGroupLevel(1);
    // Reached only when nothing was thrown; without it a missing exception would pass unnoticed.
    ADD_FAILURE();
  } catch (const ECorvalenError& err) {
    EXPECT_EQ(err.Number(), Msg::BadPropertyAssignment);
    EXPECT_EQ(err.Detail(), "GroupLevel");
  }
}

// A pixel at 96 per inch is 0.026 cm, coarser than a script's hundredths: a
// length read or typed in is written back as given while its pixels stand,
// and from its pixels once they moved.
TEST_F(ReportObjects, LengthsAreWrittenAsGivenWhileTheirPixelsStand) {
  for (const char* line : {"X=1.2", "Y=0.7", "Width=2.1", "Height=0.55"})
    ASSERT_EQ(Read(element_, line), 0) << line;
  EXPECT_DOUBLE_EQ(double(element_.GetX()), 1.2);
  EXPECT_DOUBLE_EQ(double(element_.GetY()), 0.7);
  const auto sizes = [&] {
    TMemScript script(smCreate);
    element_.SavePropsToScript(script, nullptr, true, true);
    std::vector<std::string> lines;
    for (const std::string& line : script.Lines)
      if (line.rfind("Width=", 0) == 0 || line.rfind("Height=", 0) == 0) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(sizes(), (std::vector<std::string>{"Width=2.1", "Height=0.55"}));
  element_.SetWidth(4);  // typed in
  EXPECT_EQ(sizes().front(), "Width=4");
  element_.SetPWidth(element_.GetPWidth() + 1);  // sized by a pixel
  // 4 cm is 151 pixels; one more makes 152, and 152 * 2.54 / 96 = 4.02.
  EXPECT_EQ(sizes().front(), "Width=4.02");
  element_.PX += 3;  // moved
  EXPECT_NEAR(double(element_.GetX()), double(device_.PXToX(element_.PX)), 0.0005);
  element_.PX -= 3;  // and back
  // X=1.2 became 45 pixels, which alone would give 1.19. The given length outlasts the move and
  // counts again once PX is back at 45.
  EXPECT_DOUBLE_EQ(double(element_.GetX()), 1.2);
}

TEST_F(ReportObjects, CentredNestingOfAMaxWidthElementIsTakenLeftWhileLoading) {
  element_.SetWantMaxWidth(true);
  // The load mode decides the outcome: a centred nest is corrected silently here and raises an
  // error once IoMode is dvNone.
  device_.IoMode = dvLoad;
  element_.SetNest(nsCenter);
  EXPECT_EQ(element_.Nest(), nsLeftTop);
  element_.SetNest(nsMiddleBottom);
  EXPECT_EQ(element_.Nest(), nsLeftBottom);
  element_.SetNest(nsLeftMiddle);
  // Already on the left, so it is kept as it stands.
  EXPECT_EQ(element_.Nest(), nsLeftMiddle);
  device_.IoMode = dvNone;
  try {
    element_.SetNest(nsHorzMiddle);
    ADD_FAILURE();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), Msg::MaxWidthWithCenteredNest);
    EXPECT_EQ(e.Detail(), "Field1");
  }
  // The refused call leaves the earlier nest unchanged.
  EXPECT_EQ(element_.Nest(), nsLeftMiddle);
}

TEST_F(ReportObjects, PicturesArePlacedInTheInnerRectangle) {
  struct Case {
    TImageDisplayMode mode;
    bool noCentring;
    page::TRect expected;
  };
  const Case cases[] = {
      {dsSmartStretch, false, {0, 50, 200, 150}}, {dsSmartStretch, true, {0, 0, 200, 100}},
      {dsFullStretch, false, {0, 0, 200, 200}},   {dsDirect, false, {50, 75, 150, 125}},
      {dsMosaic, false, {0, 0, 200, 200}},
  };
  // The picture is 100 by 50 in a 200 by 200 area. Smart stretch doubles it to 200 by 100 and
  // centring puts its top at (200 - 100) / 2 = 50; direct display keeps its size, so it starts at
  // 50, 75.
  for (const Case& c : cases) {
    TestElement e("P", root_);
    e.PrintWidth = e.PrintHeight = 200;
    e.AssignImage(std::make_shared<Picture>(100, 50));
    e.ImageDisplayMode = c.mode;
    e.ComputeImageRect(c.noCentring);
    EXPECT_EQ(e.ImageRect, c.expected) << int(c.mode);
  }
}

}  // namespace
}  // namespace qy
