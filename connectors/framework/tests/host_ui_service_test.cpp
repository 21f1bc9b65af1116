// The library's UI service over a host's callback table: each question goes
// to the host and its answer comes back; once the host clears the table,
// nothing made from it calls into the host again.
#include "connectors/framework/host_ui_service.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/messages.h"
#include "lib/run_context.h"

namespace qy {
namespace {

// What the fake host was asked, and the progress sink it was given.
struct TFakeHost {
  // One line per call in order of arrival; the tests compare the whole list, so an extra or
  // missing call fails too.
  std::vector<std::string> calls;
  // Kept so that a test can play the user and click cancel through the sink.
  FQyProgressEventSink* sink = nullptr;
  void* owner = nullptr;
};

// The table holds plain function pointers, so its lambdas can capture nothing and reach their
// state through this one object. Each test must reset it first.
TFakeHost& Host() {
  static TFakeHost host;
  return host;
}

// Cuts the text to size and ends it with a zero, so it never writes past the caller's buffer.
void Answer(const char* text, char* buffer, std::uint32_t size) {
  std::snprintf(buffer, size, "%s", text);
}

// The entries are given by position and must stay in the order of QyHostUI's members.
const QyHostUI kFakeTable{
    sizeof(QyHostUI),
    [](const char* text, const char* caption, std::uint32_t) -> std::int32_t {
      Host().calls.push_back(std::string("box ") + caption + ": " + text);
      // Differs from the IDYES given when no host is bound, so a test can tell the host's answer
      // from the default.
      return IDNO;
    },
    [](const char*, const char* lines, const char*, const char*, const char*,
       std::uint8_t* dontAsk) -> std::uint8_t {
      Host().calls.push_back(std::string("question ") + lines);
      *dontAsk = 1;
      return 0;
    },
    [](const char*, const char* prompt, const char*, std::int32_t, const char*, const char*,
       char* value, std::uint32_t size) -> std::uint8_t {
      Host().calls.push_back(std::string("prompt ") + prompt);
      Answer("42", value, size);
      return 1;
    },
    [](const char*, const char* start, char* folder, std::uint32_t size) -> std::uint8_t {
      Host().calls.push_back(std::string("folder ") + start);
      // Returning 0 means the user cancelled. The buffer stays unwritten, and the caller must get
      // no value.
      if (std::string(start) == "/cancel") return 0;
      Answer("/chosen", folder, size);
      return 1;
    },
    [] { Host().calls.push_back("pending"); },
    [](FQyProgressEventSink* sink, void* owner) -> void* {
      Host().sink = sink;
      Host().owner = owner;
      // A non-null handle for the view; the entries below ignore it.
      return &Host();
    },
    [](void*, std::int32_t which, const char* text) {
      Host().calls.push_back("text " + std::to_string(which) + " " + text);
    },
    [](void*, std::int32_t action, std::int32_t value, std::int32_t) {
      // The last number is left out of the record, so the tests do not check it.
      Host().calls.push_back("action " + std::to_string(action) + " " + std::to_string(value));
    },
    [](void*) { Host().calls.push_back("free"); },
    [](const char*, const char* filter, const char* fileName, char* file,
       std::uint32_t size) -> std::uint8_t {
      Host().calls.push_back(std::string("file ") + fileName + " " + filter);
      if (std::string(fileName) == "/cancel.xls") return 0;
      Answer("/chosen.xls", file, size);
      return 1;
    },
    []() -> std::uint8_t { return 0; },
};

TEST(HostUIServiceTest, QuestionsGoToTheHostUntilItClearsTheTable) {
  Host() = {};
  BindHostUI(&kFakeTable);
  EXPECT_EQ(UI().MessageBox("Sure?", "Feed", MB_YESNO), IDNO);
  // dontAsk starts false, so finding it true afterwards proves that the host's flag came back.
  DontAskAgainBox box{"Feed", {"one", "two"}, "Yes", "No", "Never", false};
  EXPECT_FALSE(UI().ConfirmDontAskAgain(box));
  EXPECT_TRUE(box.dontAsk);
  EXPECT_EQ(UI().EnterValue({"Feed", "Port", "", 0, "", ""}), "42");
  EXPECT_EQ(UI().SelectFolder("Folder", "/start"), "/chosen");
  EXPECT_EQ(UI().SelectFolder("Folder", "/cancel"), std::nullopt);
  EXPECT_EQ(UI().SelectFile({"File", "All|*.*", "/start.xls"}), "/chosen.xls");
  EXPECT_EQ(UI().SelectFile({"File", "All|*.*", "/cancel.xls"}), std::nullopt);
  UI().ProcessPendingMessages();

  auto view = UI().CreateProgressView();
  bool cancelled = false;
  view->onCancelClicked = [&] { cancelled = true; };
  view->SetLabel("Reading");
  view->SetCanCancel(true, 200);
  ASSERT_NE(Host().sink, nullptr);
  // The host reports the click with the owner it was given at creation, which leads back to this
  // view's onCancelClicked.
  Host().sink(Host().owner, QY_PROGRESS_CANCEL_CLICKED);
  EXPECT_TRUE(cancelled);
  // The two lines of the question arrive as one text, each ended by CR LF. The order of the list
  // is the order of the calls above.
  EXPECT_EQ(Host().calls,
            (std::vector<std::string>{"box Feed: Sure?", "question one\r\ntwo\r\n", "prompt Port",
                                      "folder /start", "folder /cancel", "file /start.xls All|*.*",
                                      "file /cancel.xls All|*.*", "pending", "text 3 Reading",
                                      "action 1 1"}));

  // The host unloads the library: the view made before and the service stay silent.
  Host().calls.clear();
  BindHostUI(nullptr);
  view->SetLabel("Still reading");
  // Destroying the view would normally call the host's free entry; here it must not, since that
  // code may already be gone.
  view.reset();
  // Without a host a question is answered with yes and a choice counts as cancelled.
  EXPECT_EQ(UI().MessageBox("Sure?", "Feed", MB_YESNO), IDYES);
  EXPECT_EQ(UI().SelectFolder("Folder", "/start"), std::nullopt);
  EXPECT_EQ(UI().SelectFile({"File", "", "/start.xls"}), std::nullopt);
  UI().ProcessPendingMessages();
  EXPECT_TRUE(Host().calls.empty());
}

TEST(HostUIServiceTest, TablesOfOlderAndNewerHostsAreCheckedBySize) {
  Host() = {};
  // A host built before the file choice: its table stops after FreeProgress.
  QyHostUI older = kFakeTable;
  older.Size = QY_HOST_UI_FIRST_SIZE;
  // Lies beyond the stated size, so the null must neither be looked at nor make the table
  // unusable.
  older.SelectFile = nullptr;
  EXPECT_TRUE(HostUITableUsable(&older));
  BindHostUI(&older);
  EXPECT_EQ(UI().SelectFolder("Folder", "/start"), "/chosen");
  EXPECT_EQ(UI().SelectFile({"File", "", "/start.xls"}), std::nullopt);  // not asked: no such entry
  EXPECT_EQ(Host().calls, (std::vector<std::string>{"folder /start"}));

  // A table whose size claims an entry it leaves empty, or too short, is refused.
  QyHostUI emptyEntry = kFakeTable;
  // The size still covers this entry, so a null here would be called later.
  emptyEntry.SelectFile = nullptr;
  QyHostUI tooShort = kFakeTable;
  // One pointer below the smallest size accepted, so an entry that each host must supply is not
  // covered.
  tooShort.Size = QY_HOST_UI_FIRST_SIZE - sizeof(void*);
  for (const QyHostUI* refused : {&emptyEntry, &tooShort}) {
    EXPECT_FALSE(HostUITableUsable(refused));
    EXPECT_THROW(BindHostUI(refused), ECorvalenError);
    // The older table was bound before the loop. Getting no folder shows that a refused table also
    // unbinds the previous one.
    EXPECT_EQ(UI().SelectFolder("Folder", "/start"), std::nullopt);  // mute again
  }
  BindHostUI(nullptr);
}

}  // namespace
}  // namespace qy
