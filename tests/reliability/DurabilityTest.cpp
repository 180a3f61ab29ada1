// Records survive kill -9. A process that writes records is killed with
// SIGKILL at many points, again and again, and each time the store must
// open without a warning, hold exactly the records of some whole number of
// frames (every value old or new, never garbage, never half a frame), and
// still hold every frame known to have been committed before the kill.
//
// Two writers are killed: a child that writes frames through the store as
// fast as it can (so kills land inside commits, inside the 200-key reset
// and inside the first-time layout), and the game itself under the
// autopilot, whose frames of records are read from an unkilled run's trace.
//
// GF_KILLS sets the number of kills of each kind (scripts/soak raises it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "ReliabilityKit.h"

namespace gf::reliability {
namespace {

int KillsWanted(int byDefault) { return static_cast<int>(EnvNumber("GF_KILLS", byDefault)); }

// ---- a writer that does nothing but write frames ---------------------------

struct Ops {
  virtual ~Ops() = default;
  virtual void SetInt(const std::string& key, int v) = 0;
  virtual void SetFloat(const std::string& key, float v) = 0;
  virtual void Delete(const std::string& key) = 0;
  virtual void DeleteAll() = 0;
};

struct StoreOps : Ops {
  void SetInt(const std::string& key, int v) override { Prefs::SetInt(key, v); }
  void SetFloat(const std::string& key, float v) override { Prefs::SetFloat(key, v); }
  void Delete(const std::string& key) override { Prefs::DeleteKey(key); }
  void DeleteAll() override { Prefs::DeleteAll(); }
};

struct ModelOps : Ops {
  Records& r;
  explicit ModelOps(Records& records) : r(records) {}
  void SetInt(const std::string& key, int v) override { r[key] = v; }
  void SetFloat(const std::string& key, float v) override { r[key] = v; }
  void Delete(const std::string& key) override { r.erase(key); }
  void DeleteAll() override { r.clear(); }
};

// Frame i's writes: a finished run's three records, now and then the reset
// of all levels (200 deletes in one frame) or a wipe, and the frame's own
// number last, so the store says which frame it got to.
void WriteFrame(int i, Ops& ops) {
  if (i % 97 == 0) ops.DeleteAll();
  if (i % 50 == 0) {
    for (int n = 0; n < 100; ++n) {
      ops.Delete("highScoreLevel" + std::to_string(n));
      ops.Delete("progressLevel" + std::to_string(n));
    }
  }
  const std::string level = std::to_string(i % 12 + 1);
  ops.SetFloat("highScoreLevel" + level, 1000.f / static_cast<float>(i));
  ops.SetInt("progressLevel" + level, i % 3 + 1);
  ops.SetFloat("currentScore", static_cast<float>(i) * 0.25f);
  ops.SetInt("frame", i);
}

// The child: frames from `first` on until it is killed. Every fourth frame
// it waits until the store says the frames are durable and then reports the
// frame's number on `ack`: those are the frames known to be committed.
[[noreturn]] void WriteUntilKilled(const std::string& path, int first, int ack) {
  Prefs::Open(path);
  StoreOps ops;
  for (int i = first; i < first + 1000000; ++i) {
    WriteFrame(i, ops);
    Prefs::EndFrame();
    if (i % 4 == 0) {
      Prefs::Flush();
      if (write(ack, &i, sizeof i) != sizeof i) _exit(3);
    }
  }
  _exit(0);
}

TEST(Durability, StoreKilledMidWriteHoldsWholeFramesAndEverythingCommitted) {
  ScratchDir dir;
  const fs::path file = dir / "records.sqlite3";
  std::mt19937 rng(20240611);
  const int kills = KillsWanted(150);
  Records before;  // what the store held when the last child started
  int64_t framesKept = 0;
  Prefs::OpenInMemory();  // no writer thread may be running when we fork

  for (int k = 0; k < kills; ++k) {
    if (k % 25 == 0) {  // now and then a first-ever start, killed while laying out the file
      for (const char* side : {"", "-wal", "-shm"}) fs::remove(file.string() + side);
      before.clear();
    }
    const int first = before.count("frame") ? static_cast<int>(before["frame"]) + 1 : 1;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      WriteUntilKilled(file.string(), first, fds[1]);
    }
    close(fds[1]);

    // Let it get some way, then kill it at a moment the test does not choose.
    int acked = first - 1, got;
    const int waitFor = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int n = 0; n < waitFor && read(fds[0], &got, sizeof got) == sizeof got; ++n) acked = got;
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_EQ(Wait(pid), 128 + SIGKILL) << "the writer ended before it was killed";
    while (read(fds[0], &got, sizeof got) == sizeof got) acked = got;
    close(fds[0]);

    const Opened after = OpenAsTheGameDoes(file);
    ASSERT_TRUE(after.warnings.empty()) << "kill " << k << ": " << after.warnings.front();
    const int reached = after.records.count("frame") ? static_cast<int>(after.records.at("frame")) : first - 1;
    ASSERT_GE(reached, acked) << "kill " << k << ": a frame reported durable was lost";
    ASSERT_GE(reached, first - 1) << "kill " << k << ": frames from before this run were lost";
    Records expected = before;
    ModelOps model(expected);
    for (int i = first; i <= reached; ++i) WriteFrame(i, model);
    ASSERT_EQ(after.records, expected) << "kill " << k << " after frame " << reached
                                       << ": the store holds something no whole frame wrote";
    framesKept += reached - (first - 1);
    before = after.records;
  }
  std::printf("[ reliability ] store writer: %d kills survived, %lld frames kept whole\n", kills,
              static_cast<long long>(framesKept));
}

// ---- the game itself, under the autopilot ----------------------------------

// One frame's record writes as the trace shows them.
struct Change {
  std::string key;
  std::optional<double> value;  // nullopt: deleted
};
using FrameChanges = std::vector<Change>;

std::vector<FrameChanges> RecordFrames(const std::string& trace) {
  std::vector<FrameChanges> frames;
  int64_t lastFrame = -1;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"ev\":\"pref") == std::string::npos) continue;
    const auto j = nlohmann::json::parse(line);
    const std::string ev = j["ev"];
    if (ev != "pref" && ev != "prefDelete") continue;
    if (j["frame"].get<int64_t>() != lastFrame) {
      frames.emplace_back();
      lastFrame = j["frame"].get<int64_t>();
    }
    Change c{j["key"], std::nullopt};
    if (ev == "pref") c.value = j["value"].is_null() ? std::nan("") : j["value"].get<double>();
    frames.back().push_back(std::move(c));
  }
  return frames;
}

// The store after 0, 1, 2, ... whole frames of the run.
std::vector<Records> StatesAfterEachFrame(const Records& start, const std::vector<FrameChanges>& frames) {
  std::vector<Records> states{start};
  for (const FrameChanges& f : frames) {
    Records r = states.back();
    for (const Change& c : f) {
      if (c.value)
        r[c.key] = *c.value;
      else
        r.erase(c.key);
    }
    states.push_back(std::move(r));
  }
  return states;
}

std::vector<size_t> WholeFramesMatching(const std::vector<Records>& states, const Records& r) {
  std::vector<size_t> out;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i] == r) out.push_back(i);
  return out;
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(Durability, GameKilledDuringPlayKeepsEveryFinishedRunWhole) {
  ScratchDir dir;
  // Slow old bests, so every finish writes new values over old ones.
  Records seed{{"currentScore", 123.5}};
  for (int n = 1; n <= 10; ++n) {
    seed["highScoreLevel" + std::to_string(n)] = 500.0;
    seed["progressLevel" + std::to_string(n)] = 1;
  }
  const fs::path seedFile = dir / "seed.sqlite3";
  MakeStore(seedFile, seed);
  ASSERT_EQ(OpenAsTheGameDoes(seedFile).records, seed);

  const std::vector<std::string> run = {"--headless", "--autopilot", "--seconds", "240", "--seed", "7"};
  const fs::path refFile = dir / "reference.sqlite3", refTrace = dir / "reference.jsonl";
  fs::copy_file(seedFile, refFile);
  auto refArgs = run;
  refArgs.insert(refArgs.end(), {"--prefs", refFile.string(), "--trace", refTrace.string()});
  const auto t0 = std::chrono::steady_clock::now();
  const RunResult ref = RunGame(refArgs, dir.path());
  const auto wall = std::chrono::steady_clock::now() - t0;
  ASSERT_EQ(ref.status, 0) << ref.err;
  const auto frames = RecordFrames(ReadText(refTrace));
  ASSERT_GE(frames.size(), 2u) << "the autopilot finished too few levels to kill it between them";
  const auto states = StatesAfterEachFrame(seed, frames);
  ASSERT_EQ(OpenAsTheGameDoes(refFile).records, states.back()) << "the trace and the store disagree";

  std::mt19937 rng(7);
  const int kills = KillsWanted(kSanitized ? 16 : 40);
  const auto wallUs = std::chrono::duration_cast<std::chrono::microseconds>(wall).count();
  const fs::path file = dir / "records.sqlite3";
  int targeted = 0, afterARecord = 0;
  for (int k = 0; k < kills; ++k) {
    for (const char* side : {"", "-wal", "-shm"}) fs::remove(file.string() + side);
    fs::copy_file(seedFile, file);
    auto args = run;
    args.insert(args.end(), {"--prefs", file.string()});
    const pid_t pid = Spawn(args, dir / "kill.out", dir / "kill.err");
    ASSERT_GT(pid, 0);

    // Half the kills at a random moment, after looking at what is on disk;
    // half right after the n-th commit starts growing the log.
    size_t committedBefore = 0;
    const std::string wal = file.string() + "-wal";
    if (k % 2 == 0) {
      // From the first commit on: before it the store cannot change.
      const auto deadline = std::chrono::steady_clock::now() + 3 * wall;
      for (const off_t start = FileSize(wal); FileSize(wal) <= start && std::chrono::steady_clock::now() < deadline;) {}
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, wallUs / 2)(rng)));
      if (const auto seen = ReadStoreFromOutside(file)) {
        const auto m = WholeFramesMatching(states, *seen);
        ASSERT_FALSE(m.empty()) << "kill " << k << ": a reader saw half a frame: " << Describe(*seen);
        committedBefore = m.front();
      }
    } else {
      ++targeted;
      const int n = std::uniform_int_distribution<int>(1, static_cast<int>(frames.size()))(rng);
      off_t last = FileSize(wal);
      const auto deadline = std::chrono::steady_clock::now() + 3 * wall;
      for (int grown = 0; grown < n && std::chrono::steady_clock::now() < deadline;) {
        const off_t now = FileSize(wal);
        if (now > last) ++grown;
        last = now;
      }
    }
    kill(pid, SIGKILL);
    const int status = Wait(pid);
    ASSERT_TRUE(status == 128 + SIGKILL || status == 0) << "kill " << k << ": " << ReadText(dir / "kill.err");

    const Opened after = OpenAsTheGameDoes(file);
    ASSERT_TRUE(after.warnings.empty()) << "kill " << k << ": " << after.warnings.front();
    const auto m = WholeFramesMatching(states, after.records);
    ASSERT_FALSE(m.empty()) << "kill " << k
                            << ": the store holds something no whole frame wrote: " << Describe(after.records);
    ASSERT_GE(m.back(), committedBefore) << "kill " << k << ": a frame seen committed before the kill was lost";
    if (m.back() > 0) ++afterARecord;
  }
  std::printf(
      "[ reliability ] game: %d kills survived over %zu record frames (%d right after a commit began, %d after "
      "a record was saved)\n",
      kills, frames.size(), targeted, afterARecord);
}

}  // namespace
}  // namespace gf::reliability
