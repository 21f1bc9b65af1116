/*
 * Passes jobs from an owner thread to one encoding thread through a deque and gives the results
 * back oldest first. Start and StartPrefix append under the lock, Run encodes with the lock
 * released, and Finish takes the front job once it is done. The spare buffers and the count in
 * hand are used without the lock, so the public calls belong to one owner thread.
 */
#include "output/pdf/pdf_stream_worker.h"

#include <algorithm>
#include <utility>

namespace qy {

TStreamWorker::TStreamWorker(Encoder encode, std::size_t batch)
    : encode_(std::move(encode)), batch_(batch == 0 ? 1 : batch), thread_([this] { Run(); }) {}

TStreamWorker::~TStreamWorker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
    // Run's wait tests only sleeping_, so without this the worker would sleep on and the join
    // would never return.
    sleeping_ = false;
  }
  wake_.notify_one();
  thread_.join();
}

void TStreamWorker::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    if (stop_) return;
    if (encoded_ == jobs_.size()) {
      sleeping_ = true;
      wake_.wait(g, [this] { return !sleeping_; });
      continue;
    }
    Job& job = jobs_[encoded_];
    busy_ = true;
    g.unlock();
    try {
      job.output = encode_(std::string_view(job.input).substr(0, job.length));
    } catch (...) {
      // An exception must not leave the thread function; it is kept for the Finish that takes this
      // job.
      job.error = std::current_exception();
    }
    g.lock();
    job.done = true;
    busy_ = false;
    ++encoded_;
    if (ownerWaiting_) ready_.notify_one();
  }
}

void TStreamWorker::Start(std::string& data) {
  StartPrefix(data, data.size());
  data.clear();
}

void TStreamWorker::StartPrefix(std::string& data, std::size_t length) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> g(lock_);
    Job& job = jobs_.emplace_back();
    job.input.swap(data);
    job.length = std::min(length, job.input.size());
    // With a batch of 8, seven waiting jobs leave a sleeping worker alone and the eighth wakes it.
    if (sleeping_ && jobs_.size() - encoded_ >= batch_) {
      sleeping_ = false;
      wake = true;
    }
  }
  if (!spares_.empty()) {
    data.swap(spares_.back());
    spares_.pop_back();
  }
  ++inHand_;
  if (wake) wake_.notify_one();
}

bool TStreamWorker::FirstReady() {
  if (inHand_ == 0) return false;
  std::lock_guard<std::mutex> g(lock_);
  return jobs_.front().done;
}

std::string TStreamWorker::Finish() {
  if (inHand_ == 0) return {};
  Job job;
  {
    std::unique_lock<std::mutex> g(lock_);
    if (!jobs_.front().done) {
      bool wake = false;
      if (sleeping_) {
        sleeping_ = false;
        wake = true;
      }
      ownerWaiting_ = true;
      if (wake) wake_.notify_one();
      ready_.wait(g, [this] { return jobs_.front().done; });
      ownerWaiting_ = false;
    }
    job = std::move(jobs_.front());
    jobs_.pop_front();
    // Removing the front moves the other jobs down one place, so the worker's index moves with
    // them.
    --encoded_;
  }
  --inHand_;
  // The buffer is kept before any rethrow, so a failed stream still gives back its capacity.
  spares_.push_back(std::move(job.input));
  if (job.error) std::rethrow_exception(job.error);
  return std::move(job.output);
}

void TStreamWorker::Drop() {
  if (inHand_ == 0) return;
  std::unique_lock<std::mutex> g(lock_);
  // Streams not started are forgotten at once; the one being encoded is
  // still the worker's until it is done.
  while (jobs_.size() > encoded_ + (busy_ ? 1 : 0)) jobs_.pop_back();
  ownerWaiting_ = true;
  ready_.wait(g, [this] { return !busy_; });
  ownerWaiting_ = false;
  jobs_.clear();
  encoded_ = 0;
  inHand_ = 0;
}

}  // namespace qy
