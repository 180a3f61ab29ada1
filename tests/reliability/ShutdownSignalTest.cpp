// SIGINT, SIGTERM and SIGHUP end a run cleanly: the finished level's
// records, still queued because another program holds the file's write lock
// when the signal comes, are committed once the lock is free; the trace ends
// with `signal` and `end`; the exit status is 128 + the signal's number. A
// second signal during that shutdown ends the game at once.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ReliabilityKit.h"
#include "Slowdown.h"

namespace gf::reliability {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

std::vector<Json> TraceLines(const fs::path& trace) {
  std::vector<Json> lines;
  std::istringstream in(ReadText(trace));
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line, nullptr, false));
  return lines;
}

// Follows the trace (written out every frame) until a line holding `needle`
// matches; reads only what is new, so it keeps up with the game.
class TraceFollower {
 public:
  explicit TraceFollower(fs::path trace) : trace_(std::move(trace)) {}
  bool WaitFor(const std::string& needle, const std::function<bool(const Json&)>& match, double seconds = 20) {
    const auto until = Clock::now() + std::chrono::duration<double>(seconds * test::kSlowdown);
    while (Clock::now() < until) {
      std::ifstream in(trace_, std::ios::binary);
      in.seekg(static_cast<std::streamoff>(offset_));
      for (std::string line; std::getline(in, line) && !in.eof();) {
        offset_ += line.size() + 1;
        if (line.find(needle) == std::string::npos) continue;
        const Json j = Json::parse(line, nullptr, false);
        if (j.is_object() && match(j)) return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

 private:
  fs::path trace_;
  size_t offset_ = 0;
};

bool Exited(pid_t pid, int& status) {
  int raw = 0;
  if (waitpid(pid, &raw, WNOHANG) != pid) return false;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return true;
}

// Another program with the records file open for writing.
class WriteLock {
 public:
  explicit WriteLock(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~WriteLock() { sqlite3_close(db_); }
  // At once or not at all: the game may be stopped in the middle of a
  // commit of its own, which waiting would never see end.
  bool TryTake() { return sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK; }
  void Release() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  // The best time of level 1 as the file holds it now.
  std::optional<float> Best() {
    sqlite3_stmt* s = nullptr;
    std::optional<float> out;
    sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key = 'highScoreLevel1'", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW) {
      const auto bits = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
      float f;
      std::memcpy(&f, &bits, sizeof f);
      out = f;
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Held {
  pid_t pid = -1;
  float newBest = 0;  // what the game recorded and has queued
  int newMedal = 0;
  std::unique_ptr<WriteLock> lock;
};

constexpr float kOldBest = 500.f;

// Starts level 1 under the autopilot on a fresh store holding a slow record, and
// takes the write lock once play has begun (the game held still meanwhile),
// so the finish's batch is queued behind it. Retries when the game was
// quicker than the lock.
std::optional<Held> StartWithTheFinishQueued(const ScratchDir& dir) {
  const fs::path store = dir / "records.sqlite3", trace = dir / "trace.jsonl";
  for (int attempt = 0; attempt < 5; ++attempt) {
    WriteText(dir / "script", "0 autopilot on\n14 autopilot off\n");
    fs::remove(trace);
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(store.string() + side);
    MakeStore(store, {{"highScoreLevel1", kOldBest}, {"progressLevel1", 1}});
    TraceFollower follow(trace);
    Held h;
    h.lock = std::make_unique<WriteLock>(store);
    WriteLock& lock = *h.lock;
    h.pid = Spawn({"--headless", "--start-level", "1", "--seconds", "100000", "--input", (dir / "script").string(),
                   "--prefs", store.string(), "--trace", trace.string()},
                  dir / "out", dir / "err");
    const bool playing = follow.WaitFor("\"state\"", [](const Json& j) { return j["value"] == 1; });
    bool locked = false;
    for (int tries = 0; playing && !locked && tries < 1000; ++tries) {
      kill(h.pid, SIGSTOP);
      locked = lock.TryTake();
      kill(h.pid, SIGCONT);
      if (!locked) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (locked && lock.Best() == kOldBest) {
      const bool finished = follow.WaitFor("Level1\"", [&](const Json& j) {
        if (j["ev"] != "pref") return false;
        if (j["key"] == "progressLevel1") h.newMedal = j["value"].get<int>();
        if (j["key"] != "highScoreLevel1") return false;
        h.newBest = j["value"].get<float>();
        return true;
      });
      if (finished) return h;
    }
    lock.Release();
    kill(h.pid, SIGKILL);
    Wait(h.pid);
  }
  return std::nullopt;
}

class ShutdownSignal : public ::testing::TestWithParam<int> {};

TEST_P(ShutdownSignal, CommitsTheQueuedFinishWritesTheEndAndExitsWith128PlusIt) {
  const int sig = GetParam();
  ScratchDir dir;
  const fs::path store = dir / "records.sqlite3", trace = dir / "trace.jsonl";
  auto held = StartWithTheFinishQueued(dir);
  ASSERT_TRUE(held) << ReadText(dir / "err");
  ASSERT_LT(held->newBest, kOldBest);

  kill(held->pid, sig);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = -1;
  EXPECT_FALSE(Exited(held->pid, status)) << "the game left before its records were saved";
  held->lock->Release();
  status = Wait(held->pid);

  EXPECT_EQ(status, 128 + sig);
  EXPECT_EQ(ReadText(dir / "err"), "");
  const auto lines = TraceLines(trace);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back()["ev"], "end");
  EXPECT_EQ(lines[lines.size() - 2]["ev"], "signal");
  EXPECT_EQ(lines[lines.size() - 2]["name"], "SIG" + std::string(sigabbrev_np(sig)));
  const auto onDisk = ReadStoreFromOutside(store);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(static_cast<float>(onDisk->at("highScoreLevel1")), held->newBest);
  EXPECT_EQ(onDisk->at("progressLevel1"), std::max(held->newMedal, 1));
}

INSTANTIATE_TEST_SUITE_P(Each, ShutdownSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ShutdownSignals, ASecondSignalDuringTheShutdownEndsTheGameAtOnce) {
  ScratchDir dir;
  const fs::path store = dir / "records.sqlite3";
  auto held = StartWithTheFinishQueued(dir);
  ASSERT_TRUE(held) << ReadText(dir / "err");

  kill(held->pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = -1;
  ASSERT_FALSE(Exited(held->pid, status)) << "the first signal's shutdown waits for the lock";
  const auto sent = Clock::now();
  kill(held->pid, SIGINT);
  while (!Exited(held->pid, status) && Clock::now() - sent < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double took = std::chrono::duration<double>(Clock::now() - sent).count();
  held->lock->Release();
  EXPECT_EQ(status, 128 + SIGINT);
  EXPECT_LT(took, 1.0) << "it waited for the lock instead (the store waits up to 15 s)";
  EXPECT_EQ(ReadStoreFromOutside(store)->at("highScoreLevel1"), kOldBest) << "it gave up the queued records";
}

}  // namespace
}  // namespace gf::reliability
