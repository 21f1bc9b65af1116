// The page-stream worker: streams come back in the order handed over, each
// with its own result, whether the worker was woken by a full batch or by the
// owner asking; a failure comes back with its stream only; dropped streams
// are forgotten, and the thread never outlives the stream it encodes.
#include "output/pdf/pdf_stream_worker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qy {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (out == "FAIL") throw std::runtime_error("cannot encode " + out);
  return out;
}

std::string FinishError(TStreamWorker& worker) {
  try {
    worker.Finish();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(PdfStreamWorker, StreamsComeBackInOrderAndFailuresWithTheirOwn) {
  const char* pages[] = {"page one", "fail", "", "page four", "page five", "page six"};
  for (std::size_t batch :
       {std::size_t(1), std::size_t(3), TStreamWorker::kBatch, std::size_t(100)}) {
    SCOPED_TRACE(batch);
    TStreamWorker worker(Upper, batch);
    EXPECT_EQ(worker.InHand(), 0u);
    EXPECT_FALSE(worker.FirstReady());
    EXPECT_EQ(worker.Finish(), "");  // nothing in hand
    std::string buffer;
    for (const char* page : pages) {
      buffer.assign(page);
      worker.Start(buffer);
      EXPECT_TRUE(buffer.empty());  // handed over; an empty buffer back
    }
    EXPECT_EQ(worker.InHand(), std::size(pages));
    for (const char* page : pages) {
      if (std::string_view(page) == "fail") EXPECT_EQ(FinishError(worker), "cannot encode FAIL");
      else EXPECT_EQ(worker.Finish(), Upper(page));
    }
    EXPECT_EQ(worker.InHand(), 0u);
    // Taken streams and new ones interleave.
    buffer = "a";
    worker.Start(buffer);
    buffer = "b";
    worker.Start(buffer);
    EXPECT_EQ(worker.Finish(), "A");
    buffer = "c";
    worker.Start(buffer);
    EXPECT_EQ(worker.Finish(), "B");
    EXPECT_EQ(worker.Finish(), "C");
  }
}

// A writer that writes over its buffer in place hands over only the bytes
// it wrote: the rest is never encoded, and the buffers of streams taken
// back (several at a time) come back one at each later start, their bytes
// as they were, so none has to be made or filled again.
TEST(PdfStreamWorker, APrefixIsEncodedAndTakenBuffersComeBackWhole) {
  TStreamWorker worker(Upper, 1);
  std::string buffer = "one|room";
  worker.StartPrefix(buffer, 3);
  EXPECT_TRUE(buffer.empty());  // no buffer taken back yet
  buffer = "two|room";
  worker.StartPrefix(buffer, 3);
  buffer = "three";
  worker.StartPrefix(buffer, 99);  // longer than the buffer: all of it
  EXPECT_EQ(worker.Finish(), "ONE");
  EXPECT_EQ(worker.Finish(), "TWO");
  EXPECT_EQ(worker.Finish(), "THREE");
  std::vector<std::string> back;
  for (const char* page : {"a", "b", "c", "d"}) {
    buffer = page;
    worker.StartPrefix(buffer, 1);
    back.push_back(buffer);
  }
  std::sort(back.begin(), back.end());
  EXPECT_EQ(back, (std::vector<std::string>{"", "one|room", "three", "two|room"}));
  for (const char* page : {"A", "B", "C", "D"}) EXPECT_EQ(worker.Finish(), page);
}

TEST(PdfStreamWorker, AFullBatchIsEncodedWithoutBeingAskedFor) {
  TStreamWorker worker(Upper, 2);
  std::string buffer = "one";
  worker.Start(buffer);
  buffer = "two";
  worker.Start(buffer);
  while (!worker.FirstReady()) std::this_thread::yield();
  EXPECT_EQ(worker.Finish(), "ONE");
}

TEST(PdfStreamWorker, DroppedStreamsAreForgottenFailuresIncluded) {
  TStreamWorker worker(Upper, 1);
  std::string buffer;
  for (const char* page : {"fail", "two", "three"}) {
    buffer = page;
    worker.Start(buffer);
  }
  worker.Drop();
  EXPECT_EQ(worker.InHand(), 0u);
  EXPECT_EQ(worker.Finish(), "");
  buffer = "after";
  worker.Start(buffer);
  EXPECT_EQ(worker.Finish(), "AFTER");
}

TEST(PdfStreamWorker, StopsOnlyOnceTheStreamBeingEncodedIsDone) {
  std::atomic<bool> started = false, inside = false;
  {
    TStreamWorker worker(
        [&](std::string_view s) {
          inside = started = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          inside = false;
          return std::string(s);
        },
        1);
    std::string buffer(100000, 'x');
    worker.Start(buffer);
    buffer = "never encoded";
    worker.Start(buffer);
    while (!started) std::this_thread::yield();
  }  // the destructor waits for the stream being encoded and forgets the other
  EXPECT_FALSE(inside);
  { TStreamWorker idle(Upper); }  // and stops at once with none
}

}  // namespace
}  // namespace qy
