// The job workers of a node of a shared site: each claims the oldest due
// job, holds its lease with a heartbeat while it runs it as a request of the
// server's own, and records the outcome; an empty queue is waited for with
// LISTEN. The first worker also follows the site's generation: a settings
// change on another node restarts this one.
#include <algorithm>

#include "lib/QyLib.h"
#include "lib/messages.h"
#include "lib/worklog.h"
#include "server/web_app.h"

namespace qy::web {

void TWebApp::StartJobs() {
  std::lock_guard lock(jobsLock_);
  if (!store_->Shared() || !workers_.empty() || stopping_) return;
  const int count = std::clamp(TryQyStrToInt(Setting("JobWorkers", "2")).value_or(2), 1, 16);
  for (int i = 0; i < count; ++i) workers_.emplace_back([this, i] { JobWorker(i); });
}

void TWebApp::StopJobs() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(jobsLock_);
    stopping_ = true;
    workers.swap(workers_);
  }
  jobsStop_.notify_all();
  for (std::thread& worker : workers) worker.join();
}

std::string TWebApp::RunJob(const TJob& job) {
  TRequest request;
  request.Method = "POST";
  const auto question = job.Request.find('?');
  request.Path = "/" + job.Request.substr(0, question);
  if (question != std::string::npos)
    request.Fields = ParseUrlFields(job.Request.substr(question + 1));
  request.RemoteAddress = "127.0.0.1";
  request.Host = "127.0.0.1";
  request.JobId = job.Id;
  const TResponse response = Handle(request);
  if (response.Error == 0 && response.Status < 400) return {};
  return "error " + std::to_string(response.Error) + " (status " + std::to_string(response.Status) +
         ")";
}

void TWebApp::JobWorker(int index) {
  const auto stopped = [this](std::chrono::milliseconds wait) {
    std::unique_lock lock(jobsLock_);
    return jobsStop_.wait_for(lock, wait, [this] { return stopping_; });
  };
  // An expired lease is noticed within half a lease.
  const int idleWait = std::clamp(jobLease_ * 500, 200, 10000);
  int failures = 0;
  while (!stopped(std::chrono::milliseconds(0))) {
    try {
      if (index == 0) {
        // Read first, then compared under the lock this node's own change
        // holds: a generation read while that change commits (its NOTIFY
        // wakes this worker at once) is the one the node now runs, and one
        // read before it is older than that. Only a newer one restarts.
        const std::int64_t generation = store_->Generation();
        bool newer = false;
        {
          std::lock_guard lock(generationLock_);
          if (generation > generation_) {
            generation_ = generation;
            newer = true;
          }
        }
        if (newer) {
          LogInfo("Pressvane restart asked by another node");
          RestartServer(false);
        }
      }
      TJob job;
      const TClaim claim = store_->ClaimJob(node_, jobLease_, jobAttempts_, job);
      failures = 0;
      if (claim == TClaim::Busy) {
        // Other nodes are claiming the due rows right now: try again soon.
        stopped(std::chrono::milliseconds(50));
        continue;
      }
      if (claim == TClaim::Empty) {
        store_->WaitForJobs(idleWait);
        continue;
      }
      // The heartbeat moves the lease on a third of the way through it.
      bool done = false;
      std::mutex beatLock;
      std::condition_variable beatStop;
      std::thread heartbeat([&] {
        std::unique_lock lock(beatLock);
        while (!beatStop.wait_for(lock, std::chrono::milliseconds(jobLease_ * 1000 / 3),
                                  [&] { return done; })) {
          try {
            if (!store_->RenewLease(job.Id, node_, jobLease_)) break;
          } catch (const ECorvalenError& e) {
            LogError("Job " + std::to_string(job.Id) + " lease: " + e.what());
          }
        }
      });
      std::string error;
      try {
        error = RunJob(job);
      } catch (const std::exception& e) {
        error = e.what();
      }
      {
        std::lock_guard lock(beatLock);
        done = true;
      }
      beatStop.notify_all();
      heartbeat.join();
      if (!error.empty())
        LogError("Job " + std::to_string(job.Id) + " (attempt " + std::to_string(job.Attempts) +
                 "): " + error);
      // The outcome is recorded even through a pause of the database: a run
      // left "running" would be run again after its lease.
      for (int attempt = 0;; ++attempt) {
        try {
          store_->FinishJob(job.Id, node_, error, jobAttempts_);
          break;
        } catch (const ECorvalenError& e) {
          if (attempt == 0) LogError("Job " + std::to_string(job.Id) + ": " + e.what());
          if (attempt >= 120 || stopped(std::chrono::milliseconds(500))) break;
        }
      }
    } catch (const ECorvalenError& e) {
      // The database away: said once, then tried again every second.
      if (failures++ == 0) LogError(std::string("Pressvane jobs: ") + e.what());
      stopped(std::chrono::milliseconds(1000));
    }
  }
}

}  // namespace qy::web
