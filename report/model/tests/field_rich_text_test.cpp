// A memo holding rich text lays out and prints through the rich-text
// control, and continues on the next page from where the control stopped.
#include <gtest/gtest.h>

#include "report/model/report_field_kinds.h"
#include "report/model/tests/field_test_device.h"

namespace qy {
namespace {

using testing::Dump;
using testing::FieldHost;
using testing::LoadReport;
using testing::Place;

// A control that takes each "\par" for a paragraph of one 20-pixel line.
class LineRichText : public TRichTextControl {
 public:
  // The text must open with the seven characters of "{\rtf1\" and close with one brace, which is
  // why 7 + 1 = 8 characters are taken off its size.
  void LoadRtf(const std::string& rtf) override {
    paragraphs_.clear();
    std::string body = rtf.substr(7, rtf.size() - 8);  // inside "{\rtf1\" and "}"
    // The bound is inclusive, so a body ending in "\par " still yields an empty last paragraph.
    // For "One\par Two" the break is at 3, "One" is kept and the search resumes at 8; no further
    // break is found, "Two" runs to 11, and 16 ends the loop.
    for (std::size_t at = 0; at <= body.size();) {
      const std::size_t par = std::min(body.find("\\par ", at), body.size());
      paragraphs_.push_back(body.substr(at, par - at));
      at = par + 5;
    }
  }
  std::string PlainText() const override {
    std::string text;
    for (const std::string& p : paragraphs_) text += p + "\n";
    return text;
  }
  void SetParams(const std::vector<std::pair<std::string, std::string>>& params) override {
    params_ = params;
  }
  // Counts the paragraphs from `from` on, at 20 pixels each, and answers -1 when they are taller
  // than `most`. Five paragraphs need 100, so a room of 65 gives -1; from paragraph 3 the two left
  // need 40.
  std::int32_t TextHeight(page::TCanvas&, std::int32_t from, std::int32_t,
                          std::int32_t most) override {
    const std::int32_t h = std::int32_t(paragraphs_.size() - from) * 20;
    return h > most ? -1 : h;
  }
  // Returns the index of the first paragraph that did not fit, to be passed back as `from`, or -1
  // when the last one is out. A line ending exactly on the bottom still fits. From 100 with a
  // bottom of 165, lines go at 100, 120 and 140; the next would end at 180, so 3 comes back.
  std::int32_t Print(page::TCanvas& canvas, const page::TRect& r, std::int32_t from) override {
    std::int32_t y = r.Top;
    for (std::size_t i = from; i < paragraphs_.size(); ++i, y += 20) {
      if (y + 20 > r.Bottom) return std::int32_t(i);
      canvas.TextOut(r.Left, y, paragraphs_[i]);
    }
    return -1;
  }

 private:
  std::vector<std::string> paragraphs_;
  std::vector<std::pair<std::string, std::string>> params_;
};

TEST(FieldRichText, ARichMemoLongerThanThePageContinuesOnTheNext) {
  FieldHost host;
  host.richText = [] { return std::make_unique<LineRichText>(); };
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  host.flows["Detail"].Floating = true;
  TReportBlock& detail = host.Block("Detail", 0, 100, 300, 24);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 10, 0, 200, 20);
  m.SetExtendable(true);
  m.AssignText("{\\rtf1\\One\\par Two\\par Three\\par Four\\par Five}");
  ASSERT_TRUE(m.GetHasRichText());
  EXPECT_EQ(m.PlainAnsiText(), "One\nTwo\nThree\nFour\nFive\n");
  host.maxCurrentPy = 165;  // room for three lines
  m.SetPrintBounds(true);
  EXPECT_EQ(m.PreparedTextHeight, 65);  // more than the room: all of it
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 3);
  EXPECT_EQ(host.statuses, std::vector<TBlockPrintStatus>{psSuspended});
  EXPECT_EQ(host.canvas->Font().Name, "!");  // the next field sets its font afresh
  const std::string page1 = Dump(host.page_);
  host.page_.Records.clear();
  // The block moves to the top of a new page, with the continuation still at 3. The layout must
  // therefore measure the two paragraphs left, 2 x 20 = 40, and not all five.
  detail.SetPY(40), host.maxCurrentPy = 1000;
  m.SetPrintBounds(true);
  EXPECT_EQ(m.PreparedTextHeight, 40);
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 0);
  EXPECT_EQ(page1 + "--\n" + Dump(host.page_),
            "text 10,100 \"One\"\n"
            "text 10,120 \"Two\"\n"
            "text 10,140 \"Three\"\n"
            "--\n"
            "text 10,40 \"Four\"\n"
            "text 10,60 \"Five\"\n");
}

TEST(FieldRichText, AControlThatPrintsNothingEndsTheField) {
  FieldHost host;
  host.richText = [] { return std::make_unique<LineRichText>(); };
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  host.flows["Detail"].Floating = true;
  TReportBlock& detail = host.Block("Detail", 0, 100, 300, 24);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 10, 0, 200, 5);
  m.SetExtendable(true);
  m.AssignText("{\\rtf1\\One\\par Two}");
  // The first line would end at 120, so the control returns 0, the very paragraph it started from.
  // Suspending there would ask for page after page without progress, so the field has to finish
  // with no status set.
  host.maxCurrentPy = 110;  // no room for a 20-pixel line
  m.SetPrintBounds(true);
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 0);
  EXPECT_TRUE(host.statuses.empty());
}

TEST(FieldRichText, TheSuitesRichTextContinuesOnTheNextPage) {
  FieldHost host;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  host.flows["Detail"].Floating = true;
  TReportBlock& detail = host.Block("Detail", 0, 100, 300, 24);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 10, 0, 200, 20);
  m.SetExtendable(true);
  // The braces are escaped in the RTF, so "\{Who\}" reaches the text as a parameter name and
  // prints as Ann.
  m.Params = {{"Who", "Ann"}};
  m.AssignText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Dear \\{Who\\},\\par "
      "\\b Your order\\b0  has left.\\par Line three\\par Line four\\par Line five}");
  // Lines are 15 pixels apart here: three end at 145, and a fourth would end at 160, past the
  // limit.
  host.maxCurrentPy = 150;
  m.SetPrintBounds(true);
  m.Print();
  // The position counts in the control's own unit, so the test asks just that it moved.
  EXPECT_GT(m.ContinuationLine, 0);
  EXPECT_EQ(host.statuses, std::vector<TBlockPrintStatus>{psSuspended});
  const std::string page1 = Dump(host.page_);
  host.page_.Records.clear();
  detail.SetPY(40), host.maxCurrentPy = 1000;
  m.SetPrintBounds(true);
  m.Print();
  EXPECT_EQ(m.ContinuationLine, 0);
  // One record a run: the bold run and the plain one share their line.
  EXPECT_EQ(page1 + "--\n" + Dump(host.page_),
            "text 10,100 \"Dear Ann,\"\n"
            "text 10,115 \"Your order\"\n"
            "text 76,115 \" has left.\"\n"
            "text 10,130 \"Line three\"\n"
            "--\n"
            "text 10,40 \"Line four\"\n"
            "text 10,55 \"Line five\"\n");
}

TEST(FieldRichText, ADeviceWithoutRichTextPrintsThePlainText) {
  FieldHost host;
  host.richText = [] { return std::make_unique<LineRichText>(); };
  // The control can still be created and can read the RTF; the device merely declines to print it.
  // The plain text ends in a newline, yet no empty third line may follow.
  host.richDevice = false;
  host.maxCurrentPy = 1000;
  LoadReport(host, {"REPORT", "\tBlock=Detail", "\t\tField=M, Memo, Prog"});
  TReportBlock& detail = host.Block("Detail", 0, 0, 300, 100);
  auto& m = Place<TReportMemoField>(detail.FieldByName("M"), 0, 0, 200, 100);
  m.AssignText("{\\rtf1\\One\\par Two}");
  m.SetPrintBounds(true);
  EXPECT_EQ(m.PrintedLines, (std::vector<std::string>{"One", "Two"}));
}

}  // namespace
}  // namespace qy
