/*
 * Exercises the line-based script format in both directions. Writers turn values into name=value
 * lines, decoding cuts a line into ParamName, ParamValue and Segments, and the segment readers
 * convert those or raise numbered errors. Loads then drive objects from such lines in strict,
 * non-strict and error-recording form. The script object carries the current line and position
 * between calls, so tests that fill Lines by hand call SetBof before loading.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/tests/script_test_tree.h"
#include "lib/tests/test_support.h"

namespace qy::testing {
namespace {

// GoogleTest builds a fresh fixture for each test, so script_ and languages_ carry nothing over
// from one test to the next.
class ScriptTest : public FoundationTest {
 protected:
  // Decodes one line the way a load does.
  TMemScript& Decode(const std::string& line) {
    script_.Line = line;
    script_.DecodeParam();
    return script_;
  }
  TMemScript script_{smRead};
  TLangManager languages_;
};

TEST_F(ScriptTest, DecodeParamCutsNamesAndSegments) {
  // The name ends at the first equals sign, so A=x=y has the value x=y. Blanks before a name or
  // after a comma are dropped, but trailing ones stay, as in "Width " and "b ". The bitmap line
  // fills ParamValue yet gives no segments.
  struct Case {
    std::string line, name, value;
    std::vector<std::string> segments;
  } cases[] = {
      {"\tA=12, \"x, y\"", "A", "12, \"x, y\"", {"12", "x, y"}},
      // A quoted segment that is not the last takes the rest of the line.
      {"A=\"x\", 5", "A", "\"x\", 5", {"x\", "}},
      {"  Width = 12", "Width ", " 12", {"12"}},
      {"Alone", "Alone", "", {}},
      {"A=a,,b ,c", "A", "a,,b ,c", {"a", "", "b ", "c"}},
      {"A=, 5", "A", ", 5", {"", "5"}},
      {"A=\"", "A", "\"", {""}},
      {"A=x=y", "A", "x=y", {"x=y"}},
      {"bitmap=01,02, \"03", "bitmap", "01,02, \"03", {}},
      {"\t\r\n", "", "", {}},
  };
  for (const auto& c : cases) {
    Decode(c.line);
    EXPECT_EQ(script_.ParamName, c.name) << c.line;
    EXPECT_EQ(script_.ParamValue, c.value) << c.line;
    EXPECT_EQ(script_.Segments, c.segments) << c.line;
  }
}

TEST_F(ScriptTest, SegmentReadersConvertOrRaiseTheirErrors) {
  // Seven segments, numbered from 0 (12) to 6 (a||b), so index 7 is the first one out of range.
  Decode("P=12, -3.5, 1, Bold, x, 0, a||b");
  EXPECT_EQ(script_.SegmentAsInteger(0), 12);
  EXPECT_EQ(script_.SegmentAsFloat(1), -3.5L);
  // A negative number reads as 0 here instead of raising an error.
  EXPECT_EQ(script_.SegmentAsPositiveFloat(1), 0);
  EXPECT_TRUE(script_.SegmentAsBoolean(2));
  EXPECT_FALSE(script_.SegmentAsBoolean(5));
  EXPECT_EQ(script_.SegmentItemIndex(3, {"plain", "BOLD"}), 1);
  EXPECT_EQ(script_.SegmentAsMultilineString(6), "a\r\nb");
  EXPECT_EQ(script_.SegmentAsPossibleString(9), "");

  // The detail depends on the error: 111 and 8 carry the whole line, 46 and 27 only the parameter
  // name, and 18 the rejected segment.
  struct Case {
    std::function<void()> read;
    int number;
    std::string detail;
  } cases[] = {
      {[&] { script_.SegmentAsString(7); }, 111, "P=12, -3.5, 1, Bold, x, 0, a||b"},
      {[&] { script_.SegmentAsInteger(7); }, 111, "P=12, -3.5, 1, Bold, x, 0, a||b"},
      {[&] { script_.SegmentAsInteger(4); }, 8, "P=12, -3.5, 1, Bold, x, 0, a||b"},
      {[&] { script_.SegmentAsInteger(1); }, 8, "P=12, -3.5, 1, Bold, x, 0, a||b"},
      {[&] { script_.SegmentAsBoolean(4); }, 46, "P"},
      {[&] { script_.SegmentAsFloat(4); }, 27, "P"},
      {[&] {
         script_.SegmentItemIndex(4, {"plain", "bold"});
       },
       18, "x"},
      {[&] { script_.SegmentItemIndex(8, {"plain"}); }, 111, "P=12, -3.5, 1, Bold, x, 0, a||b"},
  };
  for (const auto& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << "no error " << c.number;
    } catch (const ECorvalenError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Detail(), c.detail);
    }
  }

  Decode("Alone");
  // A line without a value has no segments, yet index 0 still reads as an empty string; only index
  // 1 raises 111.
  EXPECT_EQ(script_.SegmentAsString(0), "");
  EXPECT_EQ(ErrorOf([&] { script_.SegmentAsString(1); }), 111);
  // The first value is one past the 32-bit signed maximum, and 1e5000 overflows even an 80-bit
  // long double. The word nan is refused too, although C's own parsers accept it.
  Decode("Big=2147483648, 1e5000, nan");
  EXPECT_EQ(ErrorOf([&] { script_.SegmentAsInteger(0); }), 8);
  EXPECT_EQ(ErrorOf([&] { script_.SegmentAsFloat(1); }), 27);
  EXPECT_EQ(ErrorOf([&] { script_.SegmentAsFloat(2); }), 27);
}

TEST_F(ScriptTest, WritersBuildLinesThatReadBack) {
  TMemScript s(smCreate);
  s.SetLevel(7);
  s.WriteInteger("I", -5);
  s.SetLevel(1);
  // An empty name holds the value back until a named write, which puts the pending values before
  // its own: Mixed ends up with a, 1234.5, 2.13 and 1.
  s.WriteString("", "a");
  s.WriteFloat("", 1234.5L);
  s.WriteInLengthUnits("", 2.125L);
  s.WriteBoolean("Mixed", true);
  s.WriteString("", "pending");
  s.SetLevel(0);  // drops what is pending
  s.WriteParam("Bare");
  s.WriteStrings("S", {"", "a,b"});
  s.WriteStrings("Q", {"\"kept\"", "\"half"});
  s.WriteString("Lead", "\"quoted\" text");
  // An empty list writes no line at all, whereas WriteList below writes one line per item, even
  // for an empty string.
  s.WriteListToSingleParam("Empty", {});
  s.WriteListToSingleParam("L", {"x", "y"});
  s.WriteList("Item", {"p, q", ""});
  s.WriteFloat("Third", 1.0L / 3);
  EXPECT_EQ(s.Lines, (std::vector<std::string>{"\t\t\t\tI=-5", "\tMixed=a, 1234.5, 2.13, 1", "Bare",
                                               "S=, \"a,b\"", "Q=\"kept\", \"\"half\"",
                                               "Lead=\"\"quoted\" text\"", "L=x, y",
                                               "Item=\"p, q\"", "Item=\"\"", "Third=0.33333333"}));

  // Each value comes back where it was written.
  s.Line = s.Lines[3];
  s.DecodeParam();
  EXPECT_EQ(s.Segments, (std::vector<std::string>{"", "a,b"}));
  // Only the outer pair of quotes is removed on reading, so text that itself starts with a quote
  // survives the round trip.
  s.Line = s.Lines[5];
  s.DecodeParam();
  EXPECT_EQ(s.SegmentAsString(0), "\"quoted\" text");
}

TEST_F(ScriptTest, LangStringsAreWrittenWholeAndReadBack) {
  languages_.AddLanguage("fr", "Français");
  languages_.AddLanguage("en", "English");
  TLangString text(&languages_);
  const std::string longValue = std::string(300, 'x') + ", \"end\"";
  text.SetTranslation("fr", longValue);
  text.SetTranslation("en", "one\r\ntwo");
  text.SetTranslation("de", "nicht gelistet");
  TMemScript s(smCreate);
  s.WriteLangString("T", text);
  // The line break becomes ||, which keeps the English text on one line; M therefore takes just
  // the last two of the five lines.
  s.WriteMultilineLangString("M", text);
  ASSERT_EQ(s.Lines.size(), 5u);
  EXPECT_EQ(s.Lines[0], "T=fr, \"" + longValue + "\"");
  EXPECT_EQ(s.Lines[3], "M=fr, \"" + longValue + "\"");
  EXPECT_EQ(s.Lines[4], "M=en, \"one||two\"");
  s.Line = s.Lines[0];
  s.DecodeParam();
  EXPECT_EQ(s.SegmentAsString(1), longValue);
}

// A root that knows only its first two parameters.
struct TwoParams : TQyPersistent {
  std::vector<std::string> seen;
  bool AnalyseScriptParam(TScript& s) override {
    // Returning false reports the parameter as unknown, which ends a non-strict load with that
    // line still decoded in the script.
    if (seen.size() == 2) return false;
    seen.push_back(s.ParamName);
    return true;
  }
};

TEST_F(ScriptTest, NonStrictLoadStopsAtTheFirstUnknownParameter) {
  TMemScript s(smRead);
  s.Lines = {"A=1", "B=2", "C=3, 4", "D=5"};
  s.SetBof();
  TwoParams root;
  s.Load(&root, false);
  EXPECT_EQ(root.seen, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(s.ParamName, "C");
  EXPECT_EQ(s.Segments, (std::vector<std::string>{"3", "4"}));
  // LineNumber is the zero-based index of the line last read, here that of C.
  EXPECT_EQ(s.LineNumber, 2);
  EXPECT_TRUE(root.Validated);
  EXPECT_EQ(s.LastCurrentObject(), &root);
}

TEST_F(ScriptTest, LoadBuildsChildrenDiscardsAndFailsOnUnknownKeywords) {
  TMemScript s(smRead);
  // The digit after Node is the depth: Node2 goes under the Node1 before it, and the next Node1
  // returns to the root. The discarded child's Width=9 must be consumed with it and not reach a
  // neighbour.
  s.Lines = {"Node0=\"root\"",       "Width=3", "Node1=\"a\"", "Node2=\"a1\"", "Width=7",
             "Node1=\"discard me\"", "Width=9", "Node1=\"b\"", "Visible=1",    "Ratio=0.5"};
  s.SetBof();
  TestNode root(&languages_, 0);
  root.LoadFromScript(s);
  ASSERT_EQ(root.Children.size(), 2u);  // the discarded child is freed and detached
  EXPECT_EQ(root.Width, 3);
  EXPECT_EQ(root.Children[0]->Children[0]->Width, 7);
  EXPECT_TRUE(root.Children[1]->Visible);
  EXPECT_EQ(root.Children[1]->Ratio, 0.5L);
  EXPECT_EQ(root.endLoads, 1);
  EXPECT_EQ(s.LineNumber, -1);

  // The same lines with an unknown keyword at the end now fail, because this load is strict and
  // has no error list.
  s.Lines.push_back("Strange=1");
  s.SetBof();
  TestNode other(&languages_, 0);
  try {
    other.LoadFromScript(s);
    FAIL();
  } catch (const ECorvalenError& e) {
    EXPECT_EQ(e.Number(), 18);
    EXPECT_EQ(e.Detail(), "Strange=1");
  }
}

TEST_F(ScriptTest, ErrorListRecordsBadLinesAndGoesOn) {
  TMemScript s(smRead);
  s.Lines = {"Node0=\"r\"", "Width=x", "Visible=2", "Ratio=1,5", "Kind=Huge", "Width=4"};
  s.SetBof();
  TScriptErrorList errors;
  s.ErrorList = &errors;
  TestNode root(&languages_, 0);
  root.LoadFromScript(s);
  EXPECT_EQ(root.Width, 4);
  ASSERT_EQ(errors.size(), 2u);
  // Reported line numbers are the zero-based index plus 3, so Width=x at index 1 is reported as 4.
  EXPECT_EQ(errors[0].lineNumber, 1 + 3);
  EXPECT_EQ(errors[0].message, MakeMsg(8, "Width=x", "", false));
  EXPECT_EQ(errors[1].lineNumber, 4 + 3);
  EXPECT_EQ(errors[1].message, MakeMsg(18, "Huge", "", false));
  // "Ratio=1,5" reads 1 and "Visible=2" is true: both are valid integers.
  EXPECT_TRUE(root.Visible);

  // An exception of a foreign type is recorded under a general message, without its own text.
  std::runtime_error other("boom");
  EXPECT_TRUE(s.RegisterError(other));
  EXPECT_EQ(errors.back().message, "Internal error");
  s.ErrorList = nullptr;
  EXPECT_FALSE(s.RegisterError(other));

  // RecordingErrors: the fallback's result once the error is recorded, else the error itself.
  const auto fail = [&]() -> int { throw other; };
  EXPECT_THROW(s.RecordingErrors(fail, [] { return 7; }), std::runtime_error);
  s.ErrorList = &errors;
  EXPECT_EQ(s.RecordingErrors(fail, [] { return 7; }), 7);
  // Two errors from the load, one from RegisterError and one from RecordingErrors; the calls made
  // without a list added nothing.
  EXPECT_EQ(errors.size(), 4u);
}

// Accepts each parameter after passing it to a callback, so a test can throw or stop at a chosen
// line.
struct Throwing : TQyPersistent {
  std::function<void(TScript&)> onParam;
  bool AnalyseScriptParam(TScript& s) override {
    onParam(s);
    return true;
  }
};

TEST_F(ScriptTest, FailuresInsideALoad) {
  TMemScript s(smRead);
  s.Lines = {"A=1", "B=2", "C=3"};
  Throwing root;
  root.onParam = [](TScript& sc) {
    if (sc.ParamName == "B") throw std::runtime_error("x");
  };
  s.SetBof();
  try {
    s.Load(&root, true);
    FAIL();
  } catch (const ECorvalenError& e) {
    // A foreign exception leaves Load wrapped as error 1010, with the line being read at the end
    // of its detail.
    EXPECT_EQ(e.Number(), 1010);
    EXPECT_EQ(e.Detail(), "3\r\n\r\n[B=2]");
  }
  // Error 0 ends the load quietly; Stop ends it and unwinds the stack.
  root.onParam = [](TScript& sc) {
    if (sc.ParamName == "B") RaiseError(0, "abort");
  };
  s.SetBof();
  EXPECT_NO_THROW(s.Load(&root, true));
  int count = 0;
  root.onParam = [&](TScript& sc) {
    ++count;
    if (sc.ParamName == "B") sc.Stop();
  };
  s.SetBof();
  s.Load(&root, true);
  // Lines A and B were analysed; C was not, since Stop takes effect once the current parameter is
  // done.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(root.Validated);
  EXPECT_EQ(s.LastCurrentObject(), nullptr);
}

// Fills the tree with values that are hard to write on one line: commas, leading quotes, line
// breaks and very long texts. The constructor's level matches each node's depth, 0 to 2.
TestNode MakeTree(TLangManager* languages) {
  TestNode root(languages, 0);
  root.Name = "root, with \"comma\"";
  root.Width = -12;
  root.Ratio = 1234.56789L;
  root.Memo = "first line\r\nsecond, line\r\n\"third\"";
  root.Quote = "\"starts with a quote";
  root.Title.SetTranslation("fr", "Titre « été », \"cité\"");
  root.Title.SetTranslation("en", std::string(5000, 'e'));
  root.Tags = {"a", "b c", "d,e"};
  for (int i = 0; i < 3; ++i) {
    auto child = std::make_unique<TestNode>(languages, 1);
    child->Name = "child" + std::to_string(i);
    child->Visible = i % 2;
    child->Kind = i;
    auto leaf = std::make_unique<TestNode>(languages, 2);
    leaf->Name = "leaf";
    leaf->Memo = std::string(6000, 'm');
    child->Children.push_back(std::move(leaf));
    root.Children.push_back(std::move(child));
  }
  return root;
}

TEST_F(ScriptTest, AssignCopiesATreeThroughAMemoryScript) {
  languages_.AddLanguage("fr");
  TestNode source = MakeTree(&languages_);
  TestNode copy(&languages_, 0);
  copy.Name = "kept";  // the first line, which names the object, is skipped
  copy.Assign(source);
  EXPECT_EQ(copy.Name, "kept");
  // Assign left the name alone, so it is set by hand before the two trees can compare equal.
  copy.Name = source.Name;
  EXPECT_TRUE(copy.SameAs(source));
}

TEST_F(ScriptTest, MemScriptPositions) {
  TMemScript s(smCreate);
  s.Lines = {"a", "b", "c"};
  EXPECT_FALSE(s.Eof());
  // SetStart(2) leaves LineNumber at 1, so the next line read is index 2. A negative start is held
  // at -1, before the first line.
  s.SetStart(2);
  EXPECT_EQ(s.LineNumber, 1);
  s.SetStart(-5);
  EXPECT_EQ(s.LineNumber, -1);
  EXPECT_EQ(s.ErrorLineNumber(), 2);
  s.Clear();
  EXPECT_TRUE(s.Lines.empty());
  EXPECT_TRUE(s.Eof());
}

TEST_F(ScriptTest, ClipboardScriptWritesAtDestructionAndReadsBack) {
  // Old text is put there first to show that opening for writing empties the clipboard at once.
  UI().SetClipboardText("old");
  {
    TClipboardScript out(smCreate);
    EXPECT_EQ(UI().ClipboardText(), "");
    out.WriteInteger("Node0", 1);
    out.WriteInteger("Width", 5);
  }
  EXPECT_EQ(UI().ClipboardText(), "Node0=1\nWidth=5\n");
  // Reading accepts \r\n although writing uses \n, and the final line break adds no empty line.
  UI().SetClipboardText("Node0=\"x\"\r\nWidth=8\r\n");
  TClipboardScript in(smRead);
  EXPECT_EQ(in.Lines, (std::vector<std::string>{"Node0=\"x\"", "Width=8"}));
  in.SetBof();
  TestNode root(&languages_, 0);
  root.LoadFromScript(in);
  EXPECT_EQ(root.Width, 8);
}

}  // namespace
}  // namespace qy::testing
