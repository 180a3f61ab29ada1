// Api: the board's HTTP API as plain functions from a request to a
// response, free of any network code (the server in Server.cpp carries the
// bytes; the fuzz target and the tests call these directly).
//
//   GET    /api/v1/health
//   GET    /api/v1/levels/N/board?limit=K&after=CURSOR | before=CURSOR | around=NAME
//   POST   /api/v1/runs                  {"player":"NAME","run":"gfrun1:..."}, Authorization: Bearer KEY
//   GET    /api/v1/runs/ID               the run's code, text/plain
//   GET    /api/v1/runs/ID/ghost         its re-flown ghost, text/plain
//   DELETE /api/v1/players/NAME          Authorization: Bearer KEY; 204
//
// Every error is JSON {"error":"..."} with its status. A submission is
// verified on a bounded pool of threads: when its queue is full the answer
// is 503 at once, so a flood of runs never holds up the reads. Submissions
// are limited per client address (a token bucket: 429 with Retry-After).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "board/Store.h"

namespace gf::board {

struct Request {
  std::string method, target;
  std::string authorization;  // the header's value, or empty
  std::string body;
  std::string address;  // the client's, for the rate limit
};

struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

Response JsonError(int status, std::string_view message);

// What a request's method and target ask for, or the error to answer.
struct Route {
  enum class Kind { Health, Board, Submit, RunCode, Ghost, DeletePlayer, Preflight };
  Kind kind = Kind::Health;
  int level = 0;
  int64_t id = 0;
  std::string name;  // DeletePlayer, and the board's around=
  int limit = 20;
  std::string after, before;
  bool around = false;
};
std::variant<Route, Response> ParseRoute(std::string_view method, std::string_view target);
bool IsApiTarget(std::string_view target);

struct Submission {
  std::string player, run;
};
std::variant<Submission, Response> ParseSubmission(std::string_view body);

// The key from "Bearer KEY": 16 to 128 printable ASCII characters.
std::optional<std::string> BearerKey(std::string_view authorization);

std::string EncodeCursor(const EntryKey& key);
std::optional<EntryKey> DecodeCursor(std::string_view cursor);

std::string Sha256Hex(std::string_view bytes);
std::string IsoTime(int64_t micros);  // 2026-12-25T23:59:01.123Z

// Token buckets per client address: `burst` at once, then `perMinute`.
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  RateLimiter(double perMinute, int burst) : perSecond_(perMinute / 60.0), burst_(burst) {}
  // 0 when the request may go ahead, else the seconds to wait.
  int Take(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
  double perSecond_;
  int burst_;
};

// A fixed number of threads and a queue of at most `queueLimit` jobs
// waiting. The destructor runs every job already taken before it returns.
class WorkPool {
 public:
  WorkPool(int threads, int queueLimit);
  ~WorkPool();
  bool TryPost(std::function<void()> job);

 private:
  void Work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t limit_;
  bool stopping_ = false;
};

struct MedalTimes {
  float gold = 0, silver = 0, bronze = 0;
};

// What a re-flight found (the run-code verifier's verdict, as the board
// needs it).
struct Flight {
  bool verified = false;
  std::string reason;
  int level = 0;
  double seconds = 0;
  std::string ghost;
};

class Api {
 public:
  struct Config {
    std::vector<MedalTimes> levels;  // level n at n - 1
    int simulation = 0;
    int verifyThreads = 2, verifyQueue = 16;
    double perMinute = 12;
    int burst = 4;
    std::function<Flight(std::string_view code)> verify;
    std::function<int64_t()> now;  // microseconds since 1970; the wall clock when empty
  };
  Api(Store& store, Config config);

  // `reply` is called once, on this thread for most requests, on a pool
  // thread for a submission that goes to verification.
  void Handle(const Request& request, std::function<void(Response)> reply);

 private:
  Response Board(const Route& route);
  Response Text(std::optional<std::string> text);
  Response Delete(const Route& route, const Request& request);
  void Submit(const Request& request, std::function<void(Response)> reply);
  Response Submitted(const Standing& s);
  const char* Medal(int level, double seconds) const;
  int64_t Now() const;

  Store& store_;
  Config config_;
  RateLimiter limiter_;
  WorkPool pool_;
};

}  // namespace gf::board
