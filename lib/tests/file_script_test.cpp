/*
 * Saves trees of TestNode through TFileScript, loads them again and compares the two with SameAs.
 * Other tests write raw bytes instead, to check headers, line ends, encodings and the error
 * numbers raised for bad input. A further group checks what is left on disk when a save is
 * abandoned, or its process is killed, before the new file is in place. The last test feeds a
 * folder of stored inputs to the fuzzing body.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <stdexcept>

#include "lib/tests/script_fuzz_body.h"
#include "lib/tests/script_test_tree.h"
#include "lib/tests/test_support.h"

namespace fs = std::filesystem;

namespace qy::testing {
namespace {

// The tests work in folder_ of the base class. Save and Load each use a script of their own, so
// nothing but the file carries data from one to the other.
class FileScriptTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    languages_.AddLanguage("fr");
    languages_.AddLanguage("en");
    // This text becomes the "Version=4.1" line of saved files. It is process-wide, so TearDown
    // clears it again.
    ProcessSetup().qyVersionText = "4.1";
  }
  void TearDown() override {
    ProcessSetup().qyVersionText.clear();
    FoundationTest::TearDown();
  }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  void Save(const TestNode& tree, const std::string& file, std::int32_t factor) {
    TFileScript script(file, smCreate, {}, factor);
    script.Open();
    tree.SaveToScript(script);
    script.Close();
  }
  // Takes no factor, because the reader finds it in the header line. With errors null the first
  // bad line throws; with a list the load goes on and collects them.
  std::unique_ptr<TestNode> Load(const std::string& file, TScriptErrorList* errors = nullptr) {
    auto root = std::make_unique<TestNode>(&languages_, 0);
    TFileScript script(file, smRead);
    script.ErrorList = errors;
    script.Open();
    root->LoadFromScript(script);
    return root;
  }
  static void WriteBytes(const std::string& file, const std::string& bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes can be read back
    // as soon as the function returns. Binary mode leaves the line ends as given.
    std::ofstream(file, std::ios::binary) << bytes;
  }

  // The texts hold quotes, commas and line breaks, the characters that the script's own syntax
  // uses. Callers pass different widths so that SameAs can tell two trees apart.
  TestNode MakeTree(int width, int children) {
    TestNode root(&languages_, 0);
    root.Name = "root, with \"quotes\", commas";
    root.Width = width;
    // Minus one eighth is exact in binary and short in decimal, so rounding cannot disturb the
    // comparison after loading.
    root.Ratio = -0.125L;
    root.Memo = "first line\r\nsecond, line\r\n\"third\"";
    root.Quote = "\"begins with a quote";
    root.Title.SetTranslation("fr", "Été « chaud », \"dit-il\"");
    root.Title.SetTranslation("en", std::string(6000, 'w'));  // longer than the old limits
    root.Tags = {"a", "b c", "d,e"};
    for (int i = 0; i < children; ++i) {
      auto child = std::make_unique<TestNode>(&languages_, 1);
      child->Name = "child " + std::to_string(i);
      child->Kind = i % 3;
      child->Visible = i % 2;
      child->Memo = std::string(300, 'm') + "\r\n" + std::to_string(i);
      auto leaf = std::make_unique<TestNode>(&languages_, 2);
      leaf->Name = "leaf";
      leaf->Width = i;
      child->Children.push_back(std::move(leaf));
      root.Children.push_back(std::move(child));
    }
    return root;
  }

  // Nodes are built with its address, so it belongs to the fixture and outlives the trees local to
  // a test.
  TLangManager languages_;
};

TEST_F(FileScriptTest, RoundTripAtFactorZeroAndAnotherFactorKeepsTheBackup) {
  const std::string file = PathOf("report.qnd");
  const TestNode first = MakeTree(1, 3);
  Save(first, file, 0);
  const std::string plain = ReadFile(file);
  // rfind with position 0 tests only the start of the text. At factor 0 the header line carries no
  // "=" and number.
  EXPECT_EQ(plain.rfind("Corvalen Report\r\nVersion=4.1\r\nNode0=\"root, with", 0), 0u);
  EXPECT_TRUE(Load(file)->SameAs(first));

  // The two limits of the type are included because arithmetic on the factor could overflow there.
  // The factor also serves as the width, which makes each saved tree different.
  for (std::int32_t factor : {12345, -7, INT32_MAX, INT32_MIN}) {
    const TestNode tree = MakeTree(factor, 4);
    Save(tree, file, factor);
    const std::string shifted = ReadFile(file);
    // The header line stays plain so that a reader can take the factor from it.
    EXPECT_EQ(shifted.rfind("Corvalen Report=" + std::to_string(factor) + "\r\n", 0), 0u);
    // Offset of the first byte after the header line. A factor may give this line a shift of 0,
    // and then the version would rightly stay readable, hence the condition.
    const auto secondLine = static_cast<std::int64_t>(shifted.find('\n') + 1);
    if (TFileScript::LineShift(secondLine, factor) != 0) {
      EXPECT_EQ(shifted.find("Version=4.1"), std::string::npos);
    }
    EXPECT_TRUE(Load(file)->SameAs(tree)) << factor;
    EXPECT_TRUE(fs::exists(PathOf("report.~qn")));
  }
  // The backup holds the file as it was before the last save.
  auto backup = Load(PathOf("report.~qn"));
  // The last save had INT32_MIN, so the backup comes from the one before it.
  EXPECT_EQ(backup->Width, INT32_MAX);
}

TEST_F(FileScriptTest, HeaderVersionAndComment) {
  const std::string file = PathOf("dictionary.dic");
  {
    TFileScript out(file, smCreate, "Corvalen Dictionary");
    out.BackupExtension = ".~di";
    out.Version = "5.0";
    out.Comment = "made, \"here\"";
    out.Open();
    out.WriteInteger("Width", 3);
  }  // closed, and put in place, by the destructor
  // The quotes inside the comment are written as they are, not doubled, and the reader must still
  // return the comment whole.
  EXPECT_EQ(ReadFile(file),
            "Corvalen Dictionary\r\nVersion=5.0, \"made, \"here\"\"\r\nWidth=3\r\n");
  TFileScript in(file, smRead, "Corvalen Dictionary");
  in.Open();
  EXPECT_EQ(in.Version, "5.0");
  EXPECT_EQ(in.Comment, "made, \"here\"");
  EXPECT_EQ(in.Factor, 0);

  std::string detail;
  TFileScript wrong(file, smRead);
  // The default header is "Corvalen Report", so a dictionary is refused.
  EXPECT_EQ(ErrorOf([&] { wrong.Open(); }, &detail), 1024);
  EXPECT_EQ(detail, file);
  EXPECT_EQ(ErrorOf([&] { TFileScript(PathOf("none.qnd"), smRead).Open(); }), 4);
  EXPECT_EQ(ErrorOf([&] { TFileScript(PathOf("none.qnd"), smAppend).Open(); }), 4);
  EXPECT_EQ(ErrorOf([&] { in.SetStart(0); }), 2);

  // A file without header line, read with the header "Version".
  WriteBytes(file, "Version=3.2\r\nWidth=9");
  TFileScript bare(file, smRead, "Version");
  bare.Open();
  EXPECT_EQ(bare.Version, "3.2");
  bare.ReadRecord();
  EXPECT_EQ(bare.Line, "Width=9");
  EXPECT_TRUE(bare.Eof());  // a last line without CR LF is read whole
}

TEST_F(FileScriptTest, LinesOfAnyLengthAndLineEnds) {
  const std::string file = PathOf("lines.qnd");
  const std::string big(200000, 'x');
  {
    TFileScript out(file, smCreate, {}, 99);
    out.Open();
    out.WriteDQString("Memo", big);
    out.WriteString("", "");  // an empty segment alone
    out.WriteParam("Empty");
  }
  TFileScript in(file, smRead);
  in.Open();
  EXPECT_EQ(in.Factor, 99);
  in.ReadRecord();
  // Splits the record just read into segments; number 0 is the first value after "Memo=".
  in.DecodeParam();
  EXPECT_EQ(in.SegmentAsString(0), big);
  in.ReadRecord();
  EXPECT_EQ(in.Line, "Empty=");
  // Eof turns true only when a read meets the end. After a last line that has its line end, one
  // more ReadRecord is needed, and it yields an empty line.
  EXPECT_FALSE(in.Eof());
  in.ReadRecord();
  EXPECT_TRUE(in.Eof());
  EXPECT_EQ(in.Line, "");

  // LF and lone CR line ends, as files edited on Linux have them.
  WriteBytes(file, "Corvalen Report\nVersion=1\nNode0=\"a\"\rWidth=5\n\nVisible=1\n");
  // One file mixes LF, a lone CR and a blank line; the value after the blank line must still
  // arrive.
  auto tree = Load(file);
  EXPECT_EQ(tree->Name, "a");
  EXPECT_EQ(tree->Width, 5);
  EXPECT_TRUE(tree->Visible);

  // Beyond the sanity cap a line means a corrupted file.
  WriteBytes(file,
             "Corvalen Report\r\nVersion=1\r\n" + std::string(TFileScript::kMaxLineBytes + 1, 'a'));
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { Load(file); }, &detail), 3);
  EXPECT_EQ(detail, file);
}

// The bytes are not valid UTF-8. 0x80 and 0x93 are the euro sign and a curly quote in Windows-1252
// but control codes in Latin-1, so a plain Latin-1 conversion would fail here.
TEST_F(FileScriptTest, Windows1252FileLoadsWithItsAccents) {
  const std::string file = PathOf("old.qnd");
  WriteBytes(file,
             "Corvalen Report\r\nVersion=3.0\r\nNode0=\"Caf\xe9 cr\xe8me\"\r\n"
             "Title=fr, \"D\xe9j\xe0 \x80 \x93\"\r\n");
  auto tree = Load(file);
  EXPECT_EQ(tree->Name, "Café crème");
  EXPECT_EQ(tree->Title.GetTranslation("fr"), "Déjà € “");
}

TEST_F(FileScriptTest, ErrorListLoadRecordsBadLinesWithTheirNumbers) {
  const std::string file = PathOf("bad.qnd");
  WriteBytes(file,
             "Corvalen Report\r\nVersion=1\r\nNode0=\"r\"\r\nWidth=wide\r\nNode1=\"c\"\r\n"
             "Ratio=1.5.5\r\nVisible=yes\r\nWidth=3\r\n");
  TScriptErrorList errors;
  auto tree = Load(file, &errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].lineNumber, 4);  // line numbers of the file, counted from 1
  EXPECT_EQ(errors[1].lineNumber, 6);
  EXPECT_EQ(errors[2].lineNumber, 7);
  EXPECT_EQ(errors[2].message, MakeMsg(46, "Visible", "", false));
  // The child is kept in spite of its two bad lines, and the good line after them is still
  // applied.
  ASSERT_EQ(tree->Children.size(), 1u);
  EXPECT_EQ(tree->Children[0]->Width, 3);
  // Without an error list the first bad line stops the load.
  EXPECT_EQ(ErrorOf([&] { Load(file); }), 8);
}

TEST_F(FileScriptTest, SavingNeverLosesThePreviousFile) {
  const std::string file = PathOf("keep.qnd");
  const TestNode old = MakeTree(1, 2);
  Save(old, file, 0);
  ::chmod(file.c_str(), 0444);
  const TestNode next = MakeTree(2, 2);
  Save(next, file, 0);  // a read-only file is rewritten; its old self is the backup
  EXPECT_TRUE(Load(file)->SameAs(next));
  EXPECT_TRUE(Load(PathOf("keep.~qn"))->SameAs(old));
  EXPECT_NE(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);

  // A save that fails half way leaves the file as it was, and no stray file.
  try {
    TFileScript script(file, smCreate);
    script.Open();
    MakeTree(3, 2).SaveToScript(script);
    // Leaves the block without Close, so the script is destroyed while the exception unwinds. That
    // must drop the new file, whereas a normal end of scope puts it in place.
    throw std::runtime_error("disk gone");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(Load(file)->SameAs(next));
  // Just keep.qnd and its backup.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2);

  // A file that cannot be created raises 25 and forgets its name.
  TFileScript nowhere(PathOf("missing/x.qnd"), smCreate);
  std::string detail;
  EXPECT_EQ(ErrorOf([&] { nowhere.Open(); }, &detail), 25);
  EXPECT_EQ(detail, PathOf("missing/x.qnd"));
  EXPECT_EQ(nowhere.FileName, "");
}

TEST_F(FileScriptTest, AppendAddsLinesAfterTheHeaderCheck) {
  const std::string file = PathOf("log.qnd");
  // A tree without children, so that a line added at the end still belongs to the root. The file
  // then has Width twice, and the later 42 wins.
  Save(MakeTree(1, 0), file, 0);
  {
    TFileScript more(file, smAppend);
    more.Open();
    more.WriteInteger("Width", 42);
  }
  EXPECT_EQ(Load(file)->Width, 42);
  TFileScript other(file, smAppend, "Corvalen Framework");
  EXPECT_EQ(ErrorOf([&] { other.Open(); }), 1024);
}

TEST_F(FileScriptTest, KilledWriterLeavesTheOldOrTheNewFile) {
  const std::string file = PathOf("killed.qnd");
  const TestNode small = MakeTree(1, 1);
  // Three thousand children make the save long enough for a kill to land inside it.
  const TestNode large = MakeTree(2, 3000);
  Save(small, file, 77);

  // Killed in the middle of writing: the old file is there.
  // Then killed at varying moments of a whole save: one or the other.
  for (int round = 0; round < 12; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves only through _exit or the kill, so it never runs on into the parent's part
    // of the test.
    if (pid == 0) {
      ::close(ready[0]);
      TFileScript script(file, smCreate, {}, 77);
      script.Open();
      // Round 0 writes one node, reports and then waits, so the kill surely finds an unfinished
      // save.
      if (round == 0) {
        large.Children[0]->SaveToScript(script);
        if (::write(ready[1], "x", 1) != 1) ::_exit(1);
        ::pause();
      }
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      large.SaveToScript(script);
      script.Close();
      ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    // Waits until the child has opened its script. As the parent has closed its own writing end, a
    // child that died early gives 0 here instead of blocking.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    // The delay grows with the square of the round, from 1.5 ms in round 1 to 181.5 ms in round
    // 11.
    if (round > 0) ::usleep(static_cast<useconds_t>(round * round * 1500));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);

    auto loaded = Load(file);
    // Once a round has completed its save, the large tree is the old file for the following
    // rounds.
    EXPECT_TRUE(loaded->SameAs(small) || loaded->SameAs(large)) << "round " << round;
    if (round == 0) {
      EXPECT_TRUE(loaded->SameAs(small));
    }
  }
  // No killed save left its unfinished file behind.
  for (const auto& e : fs::directory_iterator(folder_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "killed.qnd" || name == "killed.~qn") << name;
  }
}

TEST_F(FileScriptTest, FuzzCorpusReplays) {
  const fs::path corpus = fs::path(LUMI_TEST_SOURCE_DIR) / "fuzz_script_corpus";
  int count = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const std::string bytes = ReadFile(entry.path());
    FuzzScriptReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                     PathOf("fuzz.qnd"));
    ++count;
  }
  // An empty corpus folder would otherwise pass without testing anything.
  EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace qy::testing
