// ClientCore: what the game's two ways of reaching a board share: the
// native sender thread (BoardClient.h) and the page's fetch
// (WebBoardClient.cpp). The requests they carry out (jobs), when a run is
// tried again, what an answer means for the queue in the records store and
// for the screens, and the warnings, each kind once a session.
//
// Runs queued for sending live in the records store ("boardQueueLevel"N:
// the level's best run code, written in the same commit as its best time,
// and kept there until the board has answered it for good), so a run flown
// offline, or in a game that was closed, is sent at the next start. In the
// page the records store is the one copied to IndexedDB, so the queue is
// kept there too.
//
// A request that cannot get through (no network, a board that is down,
// busy or rate-limiting) is tried again later, waiting 2, 4, 8 ... up to 120
// seconds (or what Retry-After asks); a run is dropped only when the board
// refuses it for good (400, 403, 409, 413, 422), with one warning that says
// why.
//
// Frame thread only, but for the plain functions.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "board/client/Api.h"
#include "board/client/Url.h"
#include "play/Board.h"

namespace gf::board {

inline constexpr const char* kQueuePrefix = "boardQueueLevel";
inline std::string QueueKey(int level) { return kQueuePrefix + std::to_string(level); }

// The code of `level`'s best run, as the board takes it ("gfrun1:..."), or
// nothing when the records hold no run to send.
using RunCodeOf = std::function<std::optional<std::string>(int level)>;

using Clock = std::chrono::steady_clock;

struct Job {
  enum class Kind { Submit, Fetch, Ghost } kind = Kind::Fetch;
  int level = 0;
  std::string code, key;  // Submit
  int64_t id = 0;         // Ghost
  std::string player;     // Submit: the name sent; Fetch: whose rank to find; Ghost: the entry's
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

// Worth trying again later: nothing came back, or the board is busy.
bool WorthRetrying(const SubmitReply& r);
// `job` again, after the wait its attempts (or the board's Retry-After) ask.
Job Again(const Job& job, const SubmitReply& r);

class ClientCore {
 public:
  // Names come from the settings as they are when a request is made: a
  // name typed in during the session sends what waited for one.
  ClientCore(ServerUrl server, RunCodeOf runCode);

  const ServerUrl& server() const { return server_; }

  // `level`'s best time has just changed: its run is stored as queued, in
  // this frame's commit, and its submission returned (none without a run,
  // a name or a key; without a name the board hears it is deferred).
  std::optional<Job> QueueBest(int level);
  // A submission of what the records hold queued for `level`, if anything.
  std::optional<Job> Queued(int level);
  static Job FetchJob(int level);
  static Job GhostJob(int level, int64_t id, const std::string& player, float seconds);

  // What an answer means, applied on the frame's thread.
  void Apply(Board& board, Result& r);

 private:
  void WarnOnce(const std::string& kind, const std::string& message);
  void ApplySubmit(Board& board, const Result& r);

  ServerUrl server_;
  RunCodeOf runCode_;
  std::set<std::string> warned_;
};

// Attaches a Board to the current runtime over the link `makeLink` builds
// for `address`, and has it send what waits in the records. An empty address
// attaches nothing; one the game cannot use is warned of and left alone
// (the run plays offline). The board attached, or null.
Board* AttachBoardAt(const std::string& address, bool raceRecord,
                     const std::function<std::unique_ptr<BoardLink>(ServerUrl)>& makeLink);

// Attaches a Board with a client to the current runtime when the settings
// name a server (in the page, also when the page's own origin serves a
// board); does nothing (and costs nothing) when they do not. Sends what is
// queued at once. Call once the records and settings are open.
void AttachBoard(RunCodeOf runCode, bool raceRecord, bool waitForAnswers);
// The end of a normal run: waits up to `seconds` of real time for runs
// being sent (natively), then hands their answers to the board. What is
// left stays queued.
void FinishBoard(double seconds);

}  // namespace gf::board
