#include "output/pdf/pdf_stream_worker.h"

#include <utility>

namespace qy {

TStreamWorker::TStreamWorker(Encoder encode)
    : encode_(std::move(encode)), thread_([this] { Run(); }) {}

TStreamWorker::~TStreamWorker() {
  {
    std::lock_guard<std::mutex> g(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TStreamWorker::Run() {
  std::unique_lock<std::mutex> g(lock_);
  for (;;) {
    changed_.wait(g, [this] { return queued_ || stop_; });
    if (!queued_) return;  // stopped with nothing in hand
    queued_ = false;
    g.unlock();
    std::string encoded;
    std::exception_ptr error;
    try {
      encoded = encode_(input_);
    } catch (...) {
      error = std::current_exception();
    }
    g.lock();
    output_ = std::move(encoded);
    error_ = error;
    done_ = true;
    changed_.notify_all();
  }
}

void TStreamWorker::Start(std::string& data) {
  if (inHand_) Drop();
  {
    std::lock_guard<std::mutex> g(lock_);
    input_.swap(data);
    queued_ = true;
    done_ = false;
  }
  data.clear();
  inHand_ = true;
  changed_.notify_all();
}

std::string TStreamWorker::Wait() {
  if (!inHand_) return {};
  std::unique_lock<std::mutex> g(lock_);
  changed_.wait(g, [this] { return done_; });
  done_ = false;
  inHand_ = false;
  std::string encoded = std::move(output_);
  output_.clear();
  if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  return encoded;
}

std::string TStreamWorker::Finish() { return Wait(); }

void TStreamWorker::Drop() {
  if (!inHand_) return;
  try {
    Wait();
  } catch (...) {
    // A dropped stream's failure concerns nobody.
  }
}

}  // namespace qy
