// The HTTP side of the web report server: a libmicrohttpd daemon on a
// loopback address whose threads only read requests and write answers.
// Each complete request goes to a queue served by worker threads; its
// connection is suspended meanwhile and resumed with the answer.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/web_app.h"

struct MHD_Daemon;

namespace qy::web {

struct TDaemonOptions {
  std::string Address = "127.0.0.1";
  int Port = 0;
  int HttpThreads = 4;
  int Workers = 4;
  std::size_t MaxBody = 1 << 20;             // larger bodies get 413
  std::size_t MaxQueued = 256;               // more waiting requests get 503
  unsigned ConnectionTimeout = 60;           // seconds
  std::size_t ConnectionMemory = 64 * 1024;  // headers beyond this get 431
};

class THttpDaemon {
 public:
  THttpDaemon(TWebApp& app, TDaemonOptions options);
  ~THttpDaemon();
  void Start();  // raises std::runtime_error when the port cannot be bound
  void Stop();
  int Port() const { return port_; }

  // Queues a job for a worker; false when the queue is full.
  bool Post(std::function<void()> job);

  TWebApp& App() { return app_; }
  const TDaemonOptions& Options() const { return options_; }

 private:
  void Work();

  TWebApp& app_;
  TDaemonOptions options_;
  MHD_Daemon* daemon_ = nullptr;
  int port_ = 0;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace qy::web
