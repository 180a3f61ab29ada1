/*
 * Turns a level's best run into a queued submission, and a board's answer into changes to the
 * queue and the screens. QueueBest writes the run code to the records; Queued reads it back and
 * adds the player's name and key to make a job. The link carries the job out and hands the result
 * to Apply. ApplySubmit removes the record on acceptance or refusal and otherwise leaves it, while
 * WorthRetrying and Again settle whether and when the same job goes out again. AttachBoardAt ties
 * a board to its link and starts sending what is queued.
 */
#include "board/client/ClientCore.h"

#include <fmt/format.h>

#include <algorithm>

#include "board/BoardModule.h"
#include "board/client/PlayerKey.h"
#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "play/GhostRun.h"

namespace gf::board {

namespace {

constexpr auto kFirstRetry = std::chrono::seconds(2);
constexpr auto kLongestRetry = std::chrono::seconds(120);

// A definite no: the run will never be taken as it is.
bool Refusal(int status) { return status == 400 || status == 403 || status == 409 || status == 413 || status == 422; }

}  // namespace

// Shares no status with Refusal, so a refused run is not tried again. A status in neither, such as
// 404, gets no retry here, but ApplySubmit keeps its record for a later SendQueued.
bool WorthRetrying(const SubmitReply& r) {
  return !r.http.reached || r.http.status == 408 || r.http.status == 429 || r.http.status >= 500 ||
         (r.http.status == 201 && !r.understood);
}

Job Again(const Job& job, const SubmitReply& r) {
  Job again = job;
  ++again.attempts;
  // The first failure makes attempts 1 and waits 2 * 1 = 2 s, the third 2 * 4 = 8 s. The shift
  // stops at 6, which gives 128 s before the cap below cuts it to 120 and keeps the shift from
  // overflowing.
  Clock::duration wait = kFirstRetry * (1 << std::min(again.attempts - 1, 6));
  // -1 means the board named no wait, so 0 is a real answer and makes the job due at once. A
  // request for 300 s is cut to 120 like the rest.
  if (r.http.retryAfter >= 0) wait = std::chrono::seconds(r.http.retryAfter);
  again.due = Clock::now() + std::min<Clock::duration>(wait, kLongestRetry);
  return again;
}

ClientCore::ClientCore(ServerUrl server, RunCodeOf runCode)
    : server_(std::move(server)), runCode_(std::move(runCode)) {}

void ClientCore::WarnOnce(const std::string& kind, const std::string& message) {
  // The kind is the key, not the text: a second "fetch" warning is dropped even when it is about
  // another level.
  if (warned_.insert(kind).second) Debug::Warning(message);
}

std::optional<Job> ClientCore::QueueBest(int level) {
  // An empty runCode_ is caught here because calling an empty std::function throws.
  if (level < 1 || level > GhostRun::kMaxLevel || !runCode_) return std::nullopt;
  const auto code = runCode_(level);
  if (!code || code->empty()) return std::nullopt;
  Prefs::SetBlob(QueueKey(level), *code);  // in this frame's commit, with the best time
  // Queued reads the record just written, so the write has to come first. If it returns nothing,
  // the record still stays for a later SendQueued.
  auto job = Queued(level);
  if (Board* board = Board::Find()) {
    board->Sending(level);
    if (!job) board->SubmitDeferred(level, Board::kWaitsForName);
  }
  return job;
}

std::optional<Job> ClientCore::Queued(int level) {
  const std::string code = Prefs::GetBlob(QueueKey(level));
  if (code.empty()) return std::nullopt;
  const std::string& name = Settings::current().Text(BoardSettings::PlayerName());
  if (name.empty()) {
    WarnOnce("name",
             "no playerName is set, so runs for the board wait in the queue (set one in Settings, or gazeflight "
             "settings set playerName NAME)");
    return std::nullopt;
  }
  // Asked for last because it may make and store a key, which a run without a name does not need
  // yet.
  const auto key = PlayerKeyForSending();
  if (!key) return std::nullopt;
  Job job;
  job.kind = Job::Kind::Submit;
  job.level = level;
  job.code = code;
  job.key = *key;
  job.player = name;
  job.due = Clock::now();
  return job;
}

Job ClientCore::FetchJob(int level) {
  Job job;
  job.kind = Job::Kind::Fetch;
  job.level = level;
  job.player = Settings::current().Text(BoardSettings::PlayerName());
  job.due = Clock::now();
  return job;
}

Job ClientCore::GhostJob(int level, int64_t id, const std::string& player, float seconds) {
  Job job;
  job.kind = Job::Kind::Ghost;
  job.level = level;
  job.id = id;
  job.player = player;
  job.seconds = seconds;
  job.due = Clock::now();
  return job;
}

void ClientCore::Apply(Board& board, Result& r) {
  const int level = r.job.level;
  switch (r.job.kind) {
    case Job::Kind::Fetch:
      if (r.board.ok) {
        board.Arrived(level, std::move(r.board.entries), r.board.own.rank, 0);
      } else {
        board.FetchFailed(level, r.board.error);
        // A board that was not reached is told to the screen through FetchFailed but not logged.
        if (r.board.reached)
          WarnOnce("fetch", fmt::format("the board's answer for level {} was not used: {}", level, r.board.error));
      }
      break;
    case Job::Kind::Ghost:
      if (r.ghost.ok) {
        // The name and time come from the job that asked; the answer supplies the run code.
        board.GhostArrived(level, {r.ghost.code, r.job.player, r.job.seconds});
      } else {
        board.GhostFailed(level);
        Debug::Warning(fmt::format("cannot race level {}'s record: {}", level, r.ghost.error));
      }
      break;
    case Job::Kind::Submit: ApplySubmit(board, r); break;
  }
}

void ClientCore::ApplySubmit(Board& board, const Result& r) {
  const int level = r.job.level;
  const SubmitReply& s = r.submit;
  // Only the run that was sent is taken off the queue: a newer best
  // queued meanwhile stays.
  const bool stillQueued = Prefs::GetBlob(QueueKey(level)) == r.job.code;
  // If run A is in flight when a better run B is queued, A's 201 finds B's code in the record and
  // leaves it, yet the board still hears A's rank.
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
  // What remains is no answer, a busy board, an unread 201 or an unlisted status. The record is
  // left untouched.
  board.SubmitDeferred(level, s.error);
  if (!s.http.reached)
    WarnOnce("unreachable", fmt::format("cannot reach the board ({}); runs stay queued and are sent later", s.error));
  else
    WarnOnce("answer", fmt::format("the board's answer to level {}'s run was not used: {}; it is sent again later",
                                   level, s.error));
}

Board* AttachBoardAt(const std::string& address, bool raceRecord,
                     const std::function<std::unique_ptr<BoardLink>(ServerUrl)>& makeLink) {
  if (address.empty()) return nullptr;
  std::string why;
  auto url = ParseServerUrl(address, why);
  if (!url) {
    Debug::Warning("the server setting is not an address the game can use (" + why + "); playing offline");
    return nullptr;
  }
  // The runtime takes the board and the board its link, so the pointer returned below is borrowed.
  // The board is attached before SendQueued so that the link has a board to deliver to.
  Board& board = Runtime::current().Attach(std::make_unique<Board>(makeLink(std::move(*url))));
  board.raceRecordAlways = raceRecord;
  board.link().SendQueued();
  return &board;
}

}  // namespace gf::board
