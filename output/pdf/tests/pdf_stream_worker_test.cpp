// The page-stream worker: streams come back in the order handed over, each
// with its own result; a failure comes back to the owner with its stream
// only; a stream dropped or still in hand at the end is waited for.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "output/pdf/pdf_stream_worker.h"

namespace qy {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (out == "FAIL") throw std::runtime_error("cannot encode " + out);
  return out;
}

TEST(PdfStreamWorker, StreamsComeBackInOrderAndFailuresWithTheirOwn) {
  TStreamWorker worker(Upper);
  EXPECT_FALSE(worker.InHand());
  EXPECT_EQ(worker.Finish(), "");  // nothing in hand
  std::string buffer;
  const char* pages[] = {"page one", "fail", "", "page four"};
  for (const char* page : pages) {
    buffer.assign(page);
    worker.Start(buffer);
    EXPECT_TRUE(buffer.empty());  // handed over; an empty buffer back
    EXPECT_TRUE(worker.InHand());
    if (std::string_view(page) == "fail") {
      try {
        worker.Finish();
        FAIL();
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot encode FAIL");
      }
    } else {
      EXPECT_EQ(worker.Finish(), Upper(page));
    }
    EXPECT_FALSE(worker.InHand());
  }
  // A stream handed over while another is in hand replaces it.
  buffer = "first";
  worker.Start(buffer);
  buffer = "second";
  worker.Start(buffer);
  EXPECT_EQ(worker.Finish(), "SECOND");
  // Dropped, even a failure is forgotten.
  buffer = "fail";
  worker.Start(buffer);
  worker.Drop();
  EXPECT_FALSE(worker.InHand());
  EXPECT_EQ(worker.Finish(), "");
}

TEST(PdfStreamWorker, StopsWithAStreamInHand) {
  std::atomic<int> encoded = 0;
  {
    TStreamWorker worker([&](std::string_view s) {
      ++encoded;
      return std::string(s);
    });
    std::string buffer(100000, 'x');
    worker.Start(buffer);
  }  // the destructor waits for the stream, then stops
  EXPECT_EQ(encoded, 1);
  { TStreamWorker idle(Upper); }  // and stops at once with none
}

}  // namespace
}  // namespace qy
