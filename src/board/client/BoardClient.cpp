/*
 * Talks to the board from a thread of its own so that the frame never waits on the network. The
 * frame thread pushes jobs; the sender takes the earliest one due, makes the blocking call
 * unlocked and queues a result, which Deliver later applies on the frame thread. One mutex guards
 * the jobs, results, counters and stop flag, while the ClientCore belongs to the frame thread
 * apart from its server address. Settle and Drain block for a limited time, for callers that need
 * answers before going on.
 */
#include "board/client/BoardClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "board/BoardModule.h"
#include "engine/Log.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "play/GhostRun.h"

namespace gf::board {

struct BoardClient::Impl {
  explicit Impl(ServerUrl server, RunCodeOf runCode) : core(std::move(server), std::move(runCode)) {}
  ClientCore core;  // frame thread, but for its server, which never changes

  std::mutex mutex;
  std::condition_variable wake, answered;
  std::deque<Job> jobs;  // waiting, in any order; the earliest due goes first
  std::deque<Result> results;
  int submitsInFlight = 0;  // taken by the sender, not yet handed back
  int busy = 0;             // any request taken by the sender, not yet handed back
  bool stopping = false;
  std::atomic<bool> abort{false};
  std::thread thread;

  // A new submit also replaces one for the same level that is waiting to be retried, but not one
  // already being sent.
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
    // The call watches this flag, so the destructor can cut short a request under way.
    l.abort = &abort;
    return l;
  }

  // Each pass looks at the state afresh after a wait, so a false wake-up does no harm and a newly
  // pushed job that is due sooner goes first.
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
      // Counted under the same lock that removes the job; otherwise Settle or Drain could find it
      // neither waiting nor in flight and return too early.
      if (submit) ++submitsInFlight;
      ++busy;
      lock.unlock();

      Result r;
      r.job = job;
      const ServerUrl& server = core.server();
      switch (job.kind) {
        case Job::Kind::Fetch: r.board = FetchBoard(server, job.level, job.player, kBoardPageSize, Limits()); break;
        case Job::Kind::Ghost: r.ghost = FetchGhostCode(server, job.id, job.level, job.seconds, Limits()); break;
        case Job::Kind::Submit: r.submit = SubmitRun(server, job.player, job.key, job.code, Limits()); break;
      }

      lock.lock();
      // The lock was released during the call, so a newer best may have been pushed since, and the
      // destructor may have begun.
      if (submit && WorthRetrying(r.submit) && !stopping) {
        // Tried again later, in the sender, without bothering the frame;
        // a later best for the level replaces it meanwhile.
        const bool newer = std::any_of(jobs.begin(), jobs.end(), [&](const Job& j) {
          return j.kind == Job::Kind::Submit && j.level == job.level;
        });
        if (!newer) jobs.push_back(Again(job, r.submit));
      }
      // The result is queued before the counters fall, all under the lock, so a Drain that wakes
      // finds it there to deliver.
      results.push_back(std::move(r));
      if (submit) --submitsInFlight;
      --busy;
      answered.notify_all();
    }
  }

  // Swaps the results out and applies them unlocked, so the sender is not held up while the board
  // changes.
  void DeliverAll(Board& board) {
    std::deque<Result> ready;
    {
      std::lock_guard lock(mutex);
      ready.swap(results);
    }
    for (Result& r : ready) core.Apply(board, r);
  }
};

BoardClient::BoardClient(ServerUrl server, RunCodeOf runCode)
    : impl_(std::make_unique<Impl>(std::move(server), std::move(runCode))) {
  // Started once Impl is complete. The raw pointer stays valid because the destructor joins the
  // thread before impl_ is freed.
  impl_->thread = std::thread([m = impl_.get()] { m->Run(); });
}

BoardClient::~BoardClient() {
  {
    // Set under the mutex so that the sender cannot miss it between its check and its wait. Jobs
    // still waiting are dropped.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->abort = true;
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void BoardClient::Fetch(int level) { impl_->Push(ClientCore::FetchJob(level)); }

void BoardClient::QueueBest(int level) {
  if (auto job = impl_->core.QueueBest(level)) impl_->Push(std::move(*job));
}

void BoardClient::FetchGhost(int level, int64_t id, const std::string& player, float seconds) {
  impl_->Push(ClientCore::GhostJob(level, id, player, seconds));
}

void BoardClient::Deliver(Board& board) { impl_->DeliverAll(board); }

// Queues again the runs that the preferences still hold for levels 1 to kMaxLevel. Frame thread
// only, as it uses the core.
void BoardClient::SendQueued() {
  for (int level = 1; level <= GhostRun::kMaxLevel; ++level)
    if (Prefs::HasKey(QueueKey(level)))
      if (auto job = impl_->core.Queued(level)) impl_->Push(std::move(*job));
}

// Waits for every kind of job, but not for those due later or already tried once. It returns
// quietly when time runs out, and delivers nothing itself.
void BoardClient::Settle(double seconds) {
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::unique_lock lock(impl_->mutex);
  impl_->answered.wait_until(lock, until, [&] {
    return impl_->busy == 0 && std::none_of(impl_->jobs.begin(), impl_->jobs.end(),
                                            [&](const Job& j) { return j.attempts == 0 && j.due <= Clock::now(); });
  });
}

// Waits for submits only, then applies whatever has come, even after a timeout. The lock's scope
// must end first, since DeliverAll takes the same mutex.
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

void AttachBoard(RunCodeOf runCode, bool raceRecord, bool waitForAnswers) {
  // The lambda moves `runCode` out of this call's parameter, so it may be run once at most, and
  // only before AttachBoard returns.
  Board* board = AttachBoardAt(Settings::current().Text(BoardSettings::Server()), raceRecord, [&](ServerUrl url) {
    return std::make_unique<BoardClient>(std::move(url), std::move(runCode));
  });
  if (board) board->waitForAnswers = waitForAnswers;
}

void FinishBoard(double seconds) {
  Board* board = Board::Find();
  if (!board) return;
  // Does nothing when the board's link is of another type, as only a BoardClient has a queue to
  // drain.
  if (auto* client = dynamic_cast<BoardClient*>(&board->link())) client->Drain(*board, seconds);
}

}  // namespace gf::board
