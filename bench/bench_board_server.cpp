// The board server under load on loopback, and the cost of checking a run.
//
//   BM_BoardLoad/sqlite, /postgresql   64 clients reading boards (pages,
//       cursors, around=NAME) and 16 sending runs, for GF_BOARD_SECONDS
//       (30 by default) against the real server with its stand-in flight
//       (the HTTP, limits and store paths all real): reads/s, read and
//       submission p50/p99 in ms, runs stored/s, any 5xx, runs answered 201
//       but missing afterwards (must be 0), and the server's peak resident
//       size. PostgreSQL is a throwaway cluster of its own, skipped when
//       its server is not installed.
//   BM_VerifyRunCode   one run code flown again on one thread (the
//       verifier's throughput per core), from GF_BOARD_RUN_CODE (a file
//       with one gfrun1: line); skipped without one.
//   BM_ServeVerified/N the game's own `gazeflight serve --verify-threads N`
//       (the real verifier) and 16 clients sending a genuine run of level
//       1 (the racing autopilot's, recorded by the binary) for
//       GF_BOARD_SECONDS: each send is a new text of the same flight
//       (trailing spaces), so none is answered from the store unflown.
//       `verified_per_s` counts the answers that needed a flight (201, 409).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <random>

#include "board/BoardKit.h"
#include "replay/Verify.h"

namespace {

using namespace gf::test;

// An unset variable gives 30 seconds. Text that is not a number reads as 0 through atof, and the
// floor lifts it to 1, so the rates below never divide by zero; "0.2" also runs for one second.
double Seconds() {
  const char* s = std::getenv("GF_BOARD_SECONDS");
  return s ? std::max(1.0, std::atof(s)) : 30.0;
}

// Sorts the caller's vector in place and picks by truncated index: ten samples at p = 0.50 give
// index 5, the sixth smallest. The clamp keeps p = 1 inside the vector, and no samples at all
// report 0.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Peak resident size in kB as Linux keeps it for a live process. Ask before the process is
// stopped; when its status file cannot be opened, the answer is 0.
long PeakKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Runs one load pass: start the server, seed the boards, let readers and senders loose for
// Seconds(), then look up every run that was answered 201. The folder is named by process id, so
// both database rows reuse the same path and it has to be emptied first.
void Load(benchmark::State& state, bool postgres) {
  std::unique_ptr<PostgresCluster> cluster;
  std::string database;
  const fs::path dir = fs::temp_directory_path() / ("gf_board_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (postgres) {
    cluster = std::make_unique<PostgresCluster>();
    if (!cluster->ok()) {
      state.SkipWithError(cluster->why().c_str());
      return;
    }
    database = cluster->NewDatabase();
  } else {
    database = (dir / "board.sqlite3").string();
  }
  // The row's own time also spans start-up, seeding and the final lookups. The per-second counters
  // divide by the load interval alone.
  for (auto _ : state) {
    // The 80 client connections stay well below the limit of 1000, and the raised submit limits
    // leave room for the seeding burst.
    ServerProcess server(
        GF_FAKE_SERVER,
        {"--database", database, "--submit-rate", "1000000", "--submit-burst", "1000000", "--max-connections", "1000"},
        (dir / "serve.log").string());
    const int port = server.port();
    if (port == 0) {
      state.SkipWithError("the server did not start");
      return;
    }
    // A board worth paging: 10 levels of 200 players.
    for (int i = 0; i < 2000; ++i) {
      const std::string name = "seed" + std::to_string(i);
      // Player i goes to level 1 + i % 10 with a number from 10.0 to 59.9. For i = 1, 7919 % 500
      // is 419, so seed1 lands on level 2 with 51.9.
      Http(port, "POST", "/api/v1/runs",
           Json{{"player", name},
                {"run", "gfrun1:fake:" + std::to_string(1 + i % 10) + ":" +
                            std::to_string(10 + (i * 7919) % 500 / 10.0) + ":" + name}}
               .dump(),
           "seed-key-0123456789-" + std::to_string(i));
    }
    std::atomic<bool> stop{false};
    std::atomic<long> fiveHundreds{0};
    std::mutex mutex;
    // Clients collect samples in vectors of their own and merge them here once, under the mutex,
    // when they end, so no lock is taken between requests.
    std::vector<double> reads, submits;
    std::vector<int64_t> created;
    std::vector<std::thread> threads;
    for (int t = 0; t < 64; ++t)
      threads.emplace_back([&, t] {
        // Seeding by client number makes each reader ask for the same sequence of boards in every
        // run.
        std::mt19937 rng(t);
        std::vector<double> mine;
        Connection c(port);
        while (!stop) {
          const int level = 1 + static_cast<int>(rng() % 10);
          std::string target = "/api/v1/levels/" + std::to_string(level) + "/board";
          // A third of the reads centre on a player, a third ask for 50 entries and the rest take
          // the plain board. The name must be one seeded on that level: level 3 draws from seed2,
          // seed12, up to seed1992.
          if (rng() % 3 == 0)
            target += "?around=seed" + std::to_string(level - 1 + 10 * (rng() % 200));
          else if (rng() % 2 == 0)
            target += "?limit=50";
          const auto t0 = std::chrono::steady_clock::now();
          if (!c.Send(RequestText("GET", target))) break;
          const HttpResponse r = c.Read();
          mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          // Status 0 is counted together with the 5xx answers, and it also ends this client.
          if (r.status >= 500 || r.status == 0) ++fiveHundreds;
          if (r.status == 0) break;
        }
        std::lock_guard lock(mutex);
        reads.insert(reads.end(), mine.begin(), mine.end());
      });
    for (int t = 0; t < 16; ++t)
      threads.emplace_back([&, t] {
        std::vector<double> mine;
        std::vector<int64_t> ids;
        Connection c(port);
        for (int i = 0; !stop; ++i) {
          // Client and turn together make a new player for every send. Client 3 at i = 12 is
          // s3n12, on level 3 with the number 17.
          const std::string name = "s" + std::to_string(t) + "n" + std::to_string(i);
          const std::string body = Json{
              {"player", name},
              {"run", "gfrun1:fake:" + std::to_string(1 + i % 10) + ":" + std::to_string(5 + i % 300) + ":" +
                          name}}.dump();
          const auto t0 = std::chrono::steady_clock::now();
          if (!c.Send(RequestText("POST", "/api/v1/runs", body, "load-key-0123456789-" + name))) break;
          const HttpResponse r = c.Read();
          mine.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          if (r.status >= 500 || r.status == 0) ++fiveHundreds;
          // Only ids the server has confirmed are kept; they are what the lost count checks later.
          if (r.status == 201) ids.push_back(r.json()["id"]);
          if (r.status == 0) break;
        }
        std::lock_guard lock(mutex);
        submits.insert(submits.end(), mine.begin(), mine.end());
        created.insert(created.end(), ids.begin(), ids.end());
      });
    const double seconds = Seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Clients look at the flag between requests, so one already sent is still answered and
    // counted.
    stop = true;
    // The merged vectors are read without the mutex from here on, which is sound only once every
    // client has been joined.
    for (auto& t : threads) t.join();
    long lost = 0;
    // Each lookup that is not a 200 adds one, so the server must still be running here.
    for (const int64_t id : created) lost += Http(port, "GET", "/api/v1/runs/" + std::to_string(id)).status != 200;
    state.counters["reads_per_s"] = static_cast<double>(reads.size()) / seconds;
    state.counters["read_p50_ms"] = Percentile(reads, 0.50);
    state.counters["read_p99_ms"] = Percentile(reads, 0.99);
    state.counters["runs_per_s"] = static_cast<double>(created.size()) / seconds;
    state.counters["submit_p50_ms"] = Percentile(submits, 0.50);
    state.counters["submit_p99_ms"] = Percentile(submits, 0.99);
    state.counters["5xx"] = static_cast<double>(fiveHundreds);
    state.counters["lost"] = static_cast<double>(lost);
    // Covers the board server's process alone, not the PostgreSQL cluster's, and is read before
    // Stop().
    state.counters["server_peak_MB"] = static_cast<double>(PeakKb(server.pid())) / 1024.0;
    server.Stop();
  }
  fs::remove_all(dir);
}

void BM_BoardLoad_sqlite(benchmark::State& state) { Load(state, false); }
void BM_BoardLoad_postgresql(benchmark::State& state) { Load(state, true); }
// One iteration is already a full load interval. Real time is used because this thread mostly
// sleeps while the clients and the server work, so its CPU time would say little.
BENCHMARK(BM_BoardLoad_sqlite)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BoardLoad_postgresql)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

void BM_VerifyRunCode(benchmark::State& state) {
  const char* file = std::getenv("GF_BOARD_RUN_CODE");
  std::string code;
  // Leading blank lines are skipped. A file that cannot be read leaves the code empty and ends in
  // the same skip as an unset variable.
  if (file) std::getline(std::ifstream(file) >> std::ws, code);
  if (code.empty()) {
    state.SkipWithError("set GF_BOARD_RUN_CODE to a file holding a run code (gazeflight run export)");
    return;
  }
  for (auto _ : state) {
    const gf::replay::Verdict v = gf::replay::VerifyRunCode(code);
    // A rejected code stops the row, so the rate only ever describes runs that verified.
    if (!v.verified) {
      state.SkipWithError(("the code does not verify: " + v.reason).c_str());
      return;
    }
  }
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyRunCode)->UseRealTime()->Unit(benchmark::kMillisecond);

// A genuine code: level 1 flown by the racing autopilot in the binary.
std::string RecordedCode(const fs::path& dir) {
  // The first command plays and saves into a prefs file of its own, the second exports level 1
  // from that same file. If either fails the result is empty. The quotes keep paths with spaces
  // whole in the shell.
  const std::string prefs = (dir / "recorded.sqlite3").string(), out = (dir / "code.txt").string();
  const std::string binary = GF_BINARY;
  if (RunCommand("'" + binary + "' --headless --racing --start-level 1 --seconds 20 --prefs '" + prefs +
                 "' >/dev/null 2>&1") != 0 ||
      RunCommand("'" + binary + "' run export 1 --prefs '" + prefs + "' >'" + out + "' 2>/dev/null") != 0)
    return {};
  std::string code;
  std::getline(std::ifstream(out) >> std::ws, code);
  return code;
}

void BM_ServeVerified(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("gf_board_verify_" + std::to_string(::getpid()));
  // Each thread count starts from an empty folder, so with a new board and a newly recorded run.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string code = RecordedCode(dir);
  if (code.empty()) {
    state.SkipWithError("the game did not record a run to send");
    return;
  }
  for (auto _ : state) {
    // Each of the 16 senders waits for its answer before sending again, so at most 16 runs are
    // pending, far below the queue of 1000.
    ServerProcess server(
        GF_BINARY,
        {"serve", "--database", (dir / "board.sqlite3").string(), "--verify-threads", std::to_string(state.range(0)),
         "--verify-queue", "1000", "--submit-rate", "100000", "--submit-burst", "100000"},
        (dir / "serve.log").string());
    if (server.port() == 0) {
      state.SkipWithError("the server did not start");
      return;
    }
    std::atomic<bool> stop{false};
    std::atomic<long> flown{0}, other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t)
      threads.emplace_back([&, t] {
        Connection c(server.port());
        const std::string name = "sender" + std::to_string(t);
        // The count starts at 1 and only grows, so a sender never repeats a text: its third send
        // carries three trailing spaces.
        for (size_t i = 1; !stop; ++i) {
          const std::string body = Json{{"player", name}, {"run", code + std::string(i, ' ')}}.dump();
          if (!c.Send(RequestText("POST", "/api/v1/runs", body, "verify-key-0123456789-" + name))) break;
          const int status = c.Read().status;
          // The conditional picks which of the two counters to increment. A status of 0 goes to
          // the others before the client ends.
          ++(status == 201 || status == 409 ? flown : other);
          if (status == 0) break;
        }
      });
    const double seconds = Seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    state.counters["verified_per_s"] = static_cast<double>(flown) / seconds;
    state.counters["other_answers"] = static_cast<double>(other);
    state.counters["server_peak_MB"] = static_cast<double>(PeakKb(server.pid())) / 1024.0;
    server.Stop();
  }
  fs::remove_all(dir);
}
// The argument is the server's verifier thread count; the number of senders stays at 16 in every
// row, so rows differ only in how many threads share the flights.
BENCHMARK(BM_ServeVerified)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
