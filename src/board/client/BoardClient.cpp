#include "board/client/BoardClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "board/client/Api.h"
#include "board/client/PlayerKey.h"
#include "engine/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "play/GhostRun.h"

namespace gf::board {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxLevel = GhostRun::kMaxLevel;
constexpr auto kFirstRetry = std::chrono::seconds(2);
constexpr auto kLongestRetry = std::chrono::seconds(120);

struct Job {
  enum class Kind { Submit, Fetch, Ghost } kind = Kind::Fetch;
  int level = 0;
  std::string code, key;  // Submit
  int64_t id = 0;         // Ghost
  std::string player;     // Submit: the name sent; Ghost: the entry's
  float seconds = 0.f;    // Ghost
  Clock::time_point due{};
  int attempts = 0;
};

struct Result {
  Job job;
  BoardFetch board;
  SubmitReply submit;
  GhostFetch ghost;
};

// A definite no: the run will never be taken as it is.
bool Refusal(int status) { return status == 400 || status == 403 || status == 409 || status == 413 || status == 422; }

// Worth trying again later: nothing came back, or the board is busy.
bool Retry(const SubmitReply& r) {
  return !r.http.reached || r.http.status == 408 || r.http.status == 429 || r.http.status >= 500 ||
         (r.http.status == 201 && !r.understood);
}

}  // namespace

struct BoardClient::Impl {
  ServerUrl server;
  std::string playerName;
  RunCodeOf runCode;

  std::mutex mutex;
  std::condition_variable wake, answered;
  std::deque<Job> jobs;  // waiting, in any order; the earliest due goes first
  std::deque<Result> results;
  int submitsInFlight = 0;  // taken by the sender, not yet handed back
  int busy = 0;             // any request taken by the sender, not yet handed back
  bool stopping = false;
  std::atomic<bool> abort{false};
  std::thread thread;

  // Frame-thread state.
  std::set<int> queuedLevels;    // a submission of the level is with the sender
  std::set<std::string> warned;  // each kind of warning once a session

  void WarnOnce(const std::string& kind, const std::string& message) {
    if (warned.insert(kind).second) Debug::Warning(message);
  }

  void Push(Job job) {
    {
      std::lock_guard lock(mutex);
      if (job.kind == Job::Kind::Submit) {
        // One run per level is worth sending: the newest best.
        std::erase_if(jobs, [&](const Job& j) { return j.kind == Job::Kind::Submit && j.level == job.level; });
      }
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  HttpLimits Limits() const {
    HttpLimits l;
    l.deadline = std::chrono::seconds(5);
    l.abort = &abort;
    return l;
  }

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      if (stopping) return;
      auto next = std::min_element(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.due < b.due; });
      if (next == jobs.end()) {
        wake.wait(lock);
        continue;
      }
      if (next->due > Clock::now()) {
        wake.wait_until(lock, next->due);
        continue;
      }
      Job job = std::move(*next);
      jobs.erase(next);
      const bool submit = job.kind == Job::Kind::Submit;
      if (submit) ++submitsInFlight;
      ++busy;
      lock.unlock();

      Result r;
      r.job = job;
      switch (job.kind) {
        case Job::Kind::Fetch: r.board = FetchBoard(server, job.level, playerName, kBoardPageSize, Limits()); break;
        case Job::Kind::Ghost: r.ghost = FetchGhostCode(server, job.id, job.level, job.seconds, Limits()); break;
        case Job::Kind::Submit: r.submit = SubmitRun(server, job.player, job.key, job.code, Limits()); break;
      }

      lock.lock();
      if (submit && Retry(r.submit) && !stopping) {
        // Tried again later, in the sender, without bothering the frame;
        // a later best for the level replaces it meanwhile.
        const bool newer = std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) {
          return j.kind == Job::Kind::Submit && j.level == job.level;
        });
        if (!newer) {
          Job again = job;
          ++again.attempts;
          auto wait = kFirstRetry * (1 << std::min(again.attempts - 1, 6));
          if (r.submit.http.retryAfter >= 0) wait = std::chrono::seconds(r.submit.http.retryAfter);
          again.due = Clock::now() + std::min<Clock::duration>(wait, kLongestRetry);
          jobs.push_back(std::move(again));
        }
      }
      results.push_back(std::move(r));
      if (submit) --submitsInFlight;
      --busy;
      answered.notify_all();
    }
  }

  // Frame thread.
  void Apply(Board& board, Result& r) {
    const int level = r.job.level;
    switch (r.job.kind) {
      case Job::Kind::Fetch:
        if (r.board.ok) {
          board.Arrived(level, std::move(r.board.entries), r.board.own.rank, 0);
        } else {
          board.FetchFailed(level, r.board.error);
          if (r.board.reached)
            WarnOnce("fetch", fmt::format("the board's answer for level {} was not used: {}", level, r.board.error));
        }
        break;
      case Job::Kind::Ghost:
        if (r.ghost.ok) {
          board.GhostArrived(level, {r.ghost.code, r.job.player, r.job.seconds});
        } else {
          board.GhostFailed(level);
          Debug::Warning(fmt::format("cannot race level {}'s record: {}", level, r.ghost.error));
        }
        break;
      case Job::Kind::Submit: ApplySubmit(board, r); break;
    }
  }

  void ApplySubmit(Board& board, const Result& r) {
    const int level = r.job.level;
    const SubmitReply& s = r.submit;
    // Only the run that was sent is taken off the queue: a newer best
    // queued meanwhile stays.
    const bool stillQueued = Prefs::GetBlob(QueueKey(level)) == r.job.code;
    if (s.http.reached && s.http.status == 201 && s.understood) {
      if (stillQueued) Prefs::DeleteKey(QueueKey(level));
      board.Answered(level, 201, s.rank, s.of);
      return;
    }
    if (s.http.reached && Refusal(s.http.status)) {
      if (stillQueued) Prefs::DeleteKey(QueueKey(level));
      Debug::Warning(fmt::format("the board refused level {}'s run, which is dropped: {}", level, s.error));
      board.Answered(level, s.http.status, 0, 0);
      return;
    }
    board.SubmitDeferred(level, s.error);
    if (!s.http.reached)
      WarnOnce("unreachable", fmt::format("cannot reach the board ({}); runs stay queued and are sent later", s.error));
    else
      WarnOnce("answer", fmt::format("the board's answer to level {}'s run was not used: {}; it is sent again later",
                                     level, s.error));
  }

  void DeliverAll(Board& board) {
    std::deque<Result> ready;
    {
      std::lock_guard lock(mutex);
      ready.swap(results);
    }
    for (Result& r : ready) Apply(board, r);
  }

  // A submission of what the records hold queued for `level`, if anything.
  void Enqueue(int level) {
    const std::string code = Prefs::GetBlob(QueueKey(level));
    if (code.empty()) return;
    if (playerName.empty()) {
      WarnOnce("name",
               "no playerName is set, so runs for the board wait in the queue (gazeflight settings set "
               "playerName NAME)");
      return;
    }
    const auto key = PlayerKeyForSending();
    if (!key) return;
    Job job;
    job.kind = Job::Kind::Submit;
    job.level = level;
    job.code = code;
    job.key = *key;
    job.player = playerName;
    job.due = Clock::now();
    Push(std::move(job));
  }
};

BoardClient::BoardClient(ServerUrl server, std::string playerName, RunCodeOf runCode)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::move(server);
  impl_->playerName = std::move(playerName);
  impl_->runCode = std::move(runCode);
  impl_->thread = std::thread([m = impl_.get()] { m->Run(); });
}

BoardClient::~BoardClient() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->abort = true;
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void BoardClient::Fetch(int level) {
  Job job;
  job.kind = Job::Kind::Fetch;
  job.level = level;
  job.due = Clock::now();
  impl_->Push(std::move(job));
}

void BoardClient::QueueBest(int level) {
  if (level < 1 || level > kMaxLevel || !impl_->runCode) return;
  const auto code = impl_->runCode(level);
  if (!code || code->empty()) return;
  Prefs::SetBlob(QueueKey(level), *code);  // in this frame's commit, with the best time
  impl_->Enqueue(level);
  if (Board* board = Board::Find()) board->Sending(level);
}

void BoardClient::FetchGhost(int level, int64_t id, const std::string& player, float seconds) {
  Job job;
  job.kind = Job::Kind::Ghost;
  job.level = level;
  job.id = id;
  job.player = player;
  job.seconds = seconds;
  job.due = Clock::now();
  impl_->Push(std::move(job));
}

void BoardClient::Deliver(Board& board) { impl_->DeliverAll(board); }

void BoardClient::SendQueued() {
  for (int level = 1; level <= kMaxLevel; ++level)
    if (Prefs::HasKey(QueueKey(level))) impl_->Enqueue(level);
}

void BoardClient::Settle(double seconds) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::unique_lock lock(impl_->mutex);
  impl_->answered.wait_until(lock, until, [&] {
    return impl_->busy == 0 && std::none_of(impl_->jobs.begin(), impl_->jobs.end(),
                                            [&](const Job& j) { return j.attempts == 0 && j.due <= Clock::now(); });
  });
}

void BoardClient::Drain(Board& board, double seconds) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  {
    std::unique_lock lock(impl_->mutex);
    impl_->answered.wait_until(lock, until, [&] {
      if (impl_->submitsInFlight > 0) return false;
      // Due now (not backing off): still to be tried before the end.
      return std::none_of(impl_->jobs.begin(), impl_->jobs.end(), [&](const Job& j) {
        return j.kind == Job::Kind::Submit && j.attempts == 0 && j.due <= Clock::now();
      });
    });
  }
  impl_->DeliverAll(board);
}

void AttachBoard(BoardClient::RunCodeOf runCode, bool raceRecord, bool waitForAnswers) {
  const PlayerSettings& s = Settings::current();
  if (s.server.empty()) return;
  std::string why;
  const auto url = ParseServerUrl(s.server, why);
  if (!url) {
    Debug::Warning("the server setting is not an address the game can use (" + why + "); playing offline");
    return;
  }
  auto client = std::make_unique<BoardClient>(*url, s.playerName, std::move(runCode));
  BoardClient& c = *client;
  Board& board = Runtime::current().Attach(std::make_unique<Board>(std::move(client)));
  board.raceRecordAlways = raceRecord;
  board.waitForAnswers = waitForAnswers;
  c.SendQueued();
}

void FinishBoard(double seconds) {
  Board* board = Board::Find();
  if (!board) return;
  if (auto* client = dynamic_cast<BoardClient*>(&board->link())) client->Drain(*board, seconds);
}

}  // namespace gf::board
