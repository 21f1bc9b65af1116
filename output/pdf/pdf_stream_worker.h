// TStreamWorker: encodes a document's page streams on a thread of its own,
// one page at a time, while the writer draws the next page. The writer hands
// a page over, goes on drawing, and takes the encoded bytes back before it
// writes anything more to the file, so the file's order is the order of the
// calls. At most one page is in hand: memory stays that of two pages.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace qy {

class TStreamWorker {
 public:
  using Encoder = std::function<std::string(std::string_view)>;

  // `encode` runs on the worker thread, one stream at a time.
  explicit TStreamWorker(Encoder encode);
  // Waits for the stream in hand, then stops the thread.
  ~TStreamWorker();
  TStreamWorker(const TStreamWorker&) = delete;
  TStreamWorker& operator=(const TStreamWorker&) = delete;

  // Hands `data` over to be encoded; `data` comes back as an empty buffer
  // that keeps its capacity. A stream still in hand is dropped first.
  void Start(std::string& data);
  bool InHand() const { return inHand_; }
  // The encoded bytes of the stream in hand, once ready (empty when none is
  // in hand); rethrows what the encoder threw.
  std::string Finish();
  // Waits for the stream in hand and forgets it.
  void Drop();

 private:
  void Run();
  std::string Wait();

  Encoder encode_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::string input_, output_;
  std::exception_ptr error_;
  bool queued_ = false, done_ = false, stop_ = false;
  bool inHand_ = false;  // read and written by the owner's thread only
  std::thread thread_;
};

}  // namespace qy
