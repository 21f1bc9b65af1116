// TStreamWorker: encodes a document's page streams on a thread of its own
// while the writer draws the next pages. The writer hands streams over and
// takes their encoded bytes back in the same order, before it writes
// anything more to the file, so the file's order is the order of the calls.
//
// Waking a sleeping thread is a system call on both sides, and a costly one
// under a hypervisor; a page is drawn in a fraction of a millisecond. So the
// worker sleeps until a batch of streams waits for it (or until the owner
// asks for a result it does not have yet), then encodes whatever is queued
// before it sleeps again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qy {

class TStreamWorker {
 public:
  using Encoder = std::function<std::string(std::string_view)>;
  static constexpr std::size_t kBatch = 8;

  // `encode` runs on the worker thread, one stream at a time, in order.
  // The worker is woken when `batch` streams wait (1: at every stream).
  explicit TStreamWorker(Encoder encode, std::size_t batch = kBatch);
  // Finishes the stream being encoded, forgets the others, stops the thread.
  ~TStreamWorker();
  TStreamWorker(const TStreamWorker&) = delete;
  TStreamWorker& operator=(const TStreamWorker&) = delete;

  // Queues `data` to be encoded; `data` comes back as an empty buffer that
  // keeps the capacity of an earlier stream.
  void Start(std::string& data);
  // Queues the first `length` bytes of `data`; `data` comes back as the
  // buffer of an earlier stream with its length and bytes as they were (or
  // empty): a writer that writes over a buffer's bytes in place need not
  // clear nor fill it again.
  void StartPrefix(std::string& data, std::size_t length);
  // Streams handed over and not taken back.
  std::size_t InHand() const { return inHand_; }
  // Whether the oldest stream in hand is encoded: Finish would not wait.
  bool FirstReady();
  // The encoded bytes of the oldest stream in hand, waiting for them if need
  // be (empty when none is in hand); rethrows what the encoder threw for it.
  std::string Finish();
  // Forgets every stream in hand, waiting for the one being encoded.
  void Drop();

 private:
  struct Job {
    std::string input, output;
    std::size_t length = 0;  // of input, the bytes to encode
    std::exception_ptr error;
    bool done = false;
  };

  void Run();

  Encoder encode_;
  const std::size_t batch_;
  std::mutex lock_;
  std::condition_variable wake_;   // the worker waits here while sleeping_
  std::condition_variable ready_;  // the owner waits here while ownerWaiting_
  // Guarded by lock_. Jobs are encoded from the front; the first `encoded_`
  // are done, the next one is being encoded while `busy_`. A deque keeps the
  // job being encoded in place while the owner queues and takes others.
  std::deque<Job> jobs_;
  std::size_t encoded_ = 0;
  bool busy_ = false, sleeping_ = false, ownerWaiting_ = false, stop_ = false;
  // The owner's thread only.
  std::size_t inHand_ = 0;
  // The buffers of the streams taken back, each handed back at a later
  // Start: streams are often taken back several at a time.
  std::vector<std::string> spares_;
  std::thread thread_;
};

}  // namespace qy
