// A small tree of persistent objects for the script tests and the fuzz target:
// each node has plain, numeric, multi-line, multilingual and list values and
// children introduced by "Node<depth>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/lang_string.h"
#include "lib/persistent.h"
#include "lib/script.h"
#include "lib/strings.h"

namespace qy::testing {

// Reads itself from a script and writes itself back, so a test can compare the two trees with
// SameAs. The keywords in SaveToScript must match those taken by AnalyseScriptParam and InitChild;
// a new field belongs in the reader, the writer and SameAs alike.
class TestNode : public TQyPersistent {
 public:
  TestNode(TLangManager* languages, int depth) : Title(languages), depth_(depth) {}

  std::string Name;
  std::int32_t Width = 0;
  bool Visible = false;
  long double Ratio = 0;
  int Kind = 0;
  std::string Memo;
  std::string Quote;
  TLangString Title;
  std::vector<std::string> Tags;
  std::vector<std::unique_ptr<TestNode>> Children;
  // Counts the EndLoad calls on this node. SameAs leaves it out, so a loaded tree can equal one
  // built in code.
  int endLoads = 0;

  std::string Keyword() const { return "Node" + std::to_string(depth_); }

  bool AnalyseScriptParam(TScript& s) override {
    const std::string& n = s.ParamName;
    return s.RecordingErrors(
        [&] {
          // The root reads the line that names it; a child got its name at creation.
          if (depth_ == 0 && n == Keyword()) Name = s.SegmentAsString(0);
          else if (n == "Width") Width = s.SegmentAsInteger(0);
          else if (n == "Visible") Visible = s.SegmentAsBoolean(0);
          else if (n == "Ratio") Ratio = s.SegmentAsFloat(0);
          else if (n == "Kind") Kind = s.SegmentItemIndex(0, {"Plain", "Bold", "Italic"});
          else if (n == "Memo") Memo = s.SegmentAsMultilineString(0);
          else if (n == "Quote") Quote = s.SegmentAsString(0);
          else if (n == "Title") Title.SetTranslation(s.SegmentAsString(0), s.SegmentAsString(1));
          else if (n == "Tags") Tags = s.Segments;
          else return false;
          return true;
        },
        [] { return true; });
  }

  TQyPersistent* InitChild(TScript& s) override {
    // Only the next depth is taken: a "Node0" accepts "Node1" and answers nullptr to "Node2".
    if (s.ParamName != "Node" + std::to_string(depth_ + 1)) return nullptr;
    // The vector holds pointers, so the address returned below stays valid when later children
    // make it grow.
    Children.push_back(std::make_unique<TestNode>(Title.Manager(), depth_ + 1));
    Children.back()->Name = s.SegmentAsString(0);
    return Children.back().get();
  }

  void EndLoad(TScript&, bool& discard) override {
    ++endLoads;
    discard = Name == "discard me";
  }

  void FreeChild(TQyPersistent* child) override {
    // Erasing the entry destroys the child, so the caller's pointer is dead afterwards. A pointer
    // that is not among Children changes nothing.
    std::erase_if(Children, [child](const auto& c) { return c.get() == child; });
  }

  void SaveToScript(TScript& s) const override {
    // Kept to be restored at the end, so that siblings start at the same level: with the root at
    // 0, its values and each "Node1" line are at 1, the values of a "Node1" at 2.
    const int level = s.GetLevel();
    s.WriteDQString(Keyword(), Name);
    s.SetLevel(level + 1);
    s.WriteInteger("Width", Width);
    s.WriteBoolean("Visible", Visible);
    s.WriteFloat("Ratio", Ratio);
    // The names must keep the order of the list in AnalyseScriptParam, which turns them back into
    // 0, 1 and 2.
    s.WriteString("Kind", Kind == 0 ? "Plain" : Kind == 1 ? "Bold" : "Italic");
    s.WriteDQString("Memo", EncodeMultiLineString(Memo));
    s.WriteString("Quote", Quote);
    s.WriteLangString("Title", Title);
    if (!Tags.empty()) s.WriteStrings("Tags", Tags);
    for (const auto& child : Children) child->SaveToScript(s);
    s.SetLevel(level);
  }

  bool SameAs(const TestNode& o) const {
    // The child counts are compared here, before the loop below indexes both lists with the same
    // i.
    if (Name != o.Name || Width != o.Width || Visible != o.Visible || Ratio != o.Ratio ||
        Kind != o.Kind || Memo != o.Memo || Quote != o.Quote || !Title.IsEqualTo(o.Title) ||
        Tags != o.Tags || Children.size() != o.Children.size())
      return false;
    for (std::size_t i = 0; i < Children.size(); ++i)
      if (!Children[i]->SameAs(*o.Children[i])) return false;
    return true;
  }

 private:
  int depth_;
};

}  // namespace qy::testing
