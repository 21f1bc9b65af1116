/*
 * Ties libmicrohttpd's callbacks to a set of worker threads. OnRequest is called several times for
 * one request: the first call makes a TConnection, later ones feed it the body, and the next
 * suspends the connection and hands a job to Post. A thread in Work runs the job, which stores the
 * answer, sets Done and resumes the connection; OnRequest is then called once more and sends the
 * answer. OnCompleted frees the TConnection at the end. The queue and the stop flag are shared
 * under lock_.
 */
#include "server/http_daemon.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace qy::web {

namespace {

// What one connection gathers across the calls of its request, and the
// answer a worker leaves for it.
struct TConnection {
  THttpDaemon* Daemon = nullptr;
  MHD_PostProcessor* Post = nullptr;
  TFields PostFields;
  std::size_t BodyBytes = 0;
  bool TooLarge = false;
  bool Queued = false;
  // Set by the worker once Answer is written and read by an HTTP thread; being atomic, it also
  // makes the finished Answer visible there.
  std::atomic<bool> Done{false};
  TResponse Answer;
};

MHD_Result KeepValue(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<TFields*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

MHD_Result PostIterator(void* cls, MHD_ValueKind, const char* key, const char*, const char*,
                        const char*, const char* data, uint64_t off, size_t size) {
  auto& fields = static_cast<TConnection*>(cls)->PostFields;
  // A long value comes in pieces with a growing offset. Offset 0 opens a new entry, so a name sent
  // twice gives two entries, while a later piece, say at offset 500, is appended to the last one.
  if (off == 0 || fields.empty() || fields.back().first != key) fields.emplace_back(key, "");
  fields.back().second.append(data ? data : "", size);
  return MHD_YES;
}

// Query values: "+" is a blank, "%XX" a byte.
size_t Unescape(void*, MHD_Connection*, char* text) {
  const std::string decoded = UrlDecode(text);
  // The decoding goes back into MHD's own buffer, so it must not be longer than the input: "a%20b"
  // takes 5 bytes and its result "a b" 3, plus the zero.
  std::memcpy(text, decoded.data(), decoded.size());
  text[decoded.size()] = '\0';
  return decoded.size();
}

std::string PeerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  return text;
}

std::string Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value ? value : "";
}

TRequest ReadRequest(MHD_Connection* connection, const char* url, const char* method,
                     TConnection& state) {
  TRequest request;
  request.Method = method;
  request.Path = url;
  if (request.Method == "POST") {
    // The fields are moved out, so a second call for the same request would find none; OnRequest
    // makes just one, guarded by Queued.
    request.Fields = std::move(state.PostFields);
  } else {
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, KeepValue, &request.Fields);
  }
  request.Cookies = ParseCookies(Header(connection, MHD_HTTP_HEADER_COOKIE));
  request.Host = HeaderValue(Header(connection, MHD_HTTP_HEADER_HOST));
  request.Referer = HeaderValue(Header(connection, MHD_HTTP_HEADER_REFERER));
  request.RemoteAddress = PeerAddress(connection);
  // Only the proxy in front of us, on this machine, says who the browser is.
  if (request.RemoteAddress == "127.0.0.1" || request.RemoteAddress == "::1") {
    const std::string forwarded = Header(connection, "X-Forwarded-For");
    if (!forwarded.empty()) {
      // Each proxy appends the address it saw, so the last entry is the one the nearest proxy
      // wrote: "a, b" gives "b".
      const auto comma = forwarded.rfind(',');
      std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
      std::erase(last, ' ');
      request.RemoteAddress = HeaderValue(last);
    }
    request.Https = SameText(Header(connection, "X-Forwarded-Proto"), "https");
  }
  return request;
}

MHD_Result Answer(MHD_Connection* connection, const TResponse& answer) {
  MHD_Response* response = nullptr;
  if (!answer.File.empty()) {
    const int fd = ::open(answer.File.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0) {
      response = MHD_create_response_from_fd(uint64_t(info.st_size), fd);
    } else if (fd >= 0) {
      ::close(fd);
    }
    if (!response) {
      // The substitute names no file, so the inner call takes the buffer branch and the recursion
      // ends after one step.
      TResponse missing{404, "text/plain", "", "", {}};
      return Answer(connection, missing);
    }
  } else {
    // The body is copied because it may belong to a temporary, as in AnswerStatus, that is gone
    // before MHD has sent it.
    response = MHD_create_response_from_buffer(
        answer.Body.size(), const_cast<char*>(answer.Body.data()), MHD_RESPMEM_MUST_COPY);
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.ContentType.c_str());
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  for (const auto& [name, value] : answer.Headers)
    MHD_add_response_header(response, name.c_str(), HeaderValue(value).c_str());
  const MHD_Result result = MHD_queue_response(connection, unsigned(answer.Status), response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result AnswerStatus(MHD_Connection* connection, int status) {
  return Answer(connection, TResponse{status, "text/plain", "", "", {}});
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* upload, size_t* uploadSize, void** slot) {
  auto* daemon = static_cast<THttpDaemon*>(cls);
  auto* state = static_cast<TConnection*>(*slot);
  if (!state) {
    const std::string verb = method;
    if (verb != "GET" && verb != "POST" && verb != "HEAD") return AnswerStatus(connection, 405);
    state = new TConnection;
    state->Daemon = daemon;
    *slot = state;
    if (verb == "POST") {
      // None for a body that is no form: its fields stay empty.
      state->Post = MHD_create_post_processor(connection, 16 * 1024, PostIterator, state);
    }
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    // Bytes are counted and marked as consumed even past the limit, so the whole body is read
    // before the 413 goes out. With MaxBody at 1048576, a body of that size passes and one byte
    // more does not.
    state->BodyBytes += *uploadSize;
    if (state->BodyBytes > daemon->Options().MaxBody) state->TooLarge = true;
    if (!state->TooLarge && state->Post) MHD_post_process(state->Post, upload, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (state->TooLarge) return AnswerStatus(connection, 413);
  if (state->Done) return Answer(connection, state->Answer);
  if (state->Queued) return MHD_YES;
  TRequest request = ReadRequest(connection, url, method, *state);
  state->Queued = true;
  // Suspended before the job is queued, because a worker may finish and resume the connection
  // before Post even returns. For the same reason state must not be touched after a successful
  // Post: the TConnection may already be deleted.
  MHD_suspend_connection(connection);
  const bool queued = daemon->Post([daemon, connection, state, request = std::move(request)] {
    state->Answer = daemon->App().Handle(request);
    state->Done = true;
    MHD_resume_connection(connection);
  });
  if (!queued) {
    // No worker took the job, so this thread plays its part; the 503 goes out on the next call
    // like other answers.
    state->Answer = TResponse{503, "text/plain", "", "", {}};
    state->Done = true;
    MHD_resume_connection(connection);
  }
  return MHD_YES;
}

void OnCompleted(void*, MHD_Connection*, void** slot, MHD_RequestTerminationCode) {
  auto* state = static_cast<TConnection*>(*slot);
  if (!state) return;
  if (state->Post) MHD_destroy_post_processor(state->Post);
  delete state;
  *slot = nullptr;
}

}  // namespace

THttpDaemon::THttpDaemon(TWebApp& app, TDaemonOptions options)
    : app_(app), options_(std::move(options)) {}

THttpDaemon::~THttpDaemon() { Stop(); }

void THttpDaemon::Start() {
  for (int i = 0; i < options_.Workers; ++i) workers_.emplace_back([this] { Work(); });
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(options_.Port));
  if (inet_pton(AF_INET, options_.Address.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("bad listening address " + options_.Address);
  // The options are a variadic list that MHD reads by type, hence the unsigned casts. The socket
  // address takes precedence over the port argument.
  daemon_ = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
          MHD_USE_ERROR_LOG,
      uint16_t(options_.Port), nullptr, nullptr, &OnRequest, this, MHD_OPTION_SOCK_ADDR, &address,
      MHD_OPTION_THREAD_POOL_SIZE, unsigned(options_.HttpThreads), MHD_OPTION_CONNECTION_TIMEOUT,
      options_.ConnectionTimeout, MHD_OPTION_CONNECTION_MEMORY_LIMIT, options_.ConnectionMemory,
      MHD_OPTION_CONNECTION_LIMIT, 255u, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, nullptr,
      MHD_OPTION_UNESCAPE_CALLBACK, &Unescape, nullptr, MHD_OPTION_END);
  if (!daemon_) {
    Stop();
    throw std::runtime_error("cannot listen on " + options_.Address + ":" +
                             std::to_string(options_.Port));
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : options_.Port;
}

void THttpDaemon::Stop() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Workers go first: they leave only when the queue is empty, so the suspended connections are
  // resumed before MHD_stop_daemon, which requires that. Requests that arrive meanwhile are turned
  // down by Post and get 503. A second call finds no workers and no daemon.
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

bool THttpDaemon::Post(std::function<void()> job) {
  {
    std::lock_guard lock(lock_);
    if (stopping_ || jobs_.size() >= options_.MaxQueued) return false;
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
  return true;
}

void THttpDaemon::Work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(lock_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested after the wait, so that a stop still runs the jobs left in the queue and the thread
      // ends when none remains.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace qy::web
