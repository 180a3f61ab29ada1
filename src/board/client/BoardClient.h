// BoardClient: the game's line to a board server. Runs queued for sending
// live in the records store ("boardQueueLevel"N: the level's best run code,
// written in the same commit as its best time, and kept there until the
// board has answered it for good), so a run flown offline, or in a game
// that was closed, is sent at the next start.
//
// One sender thread does every request; nothing here touches the network
// on the frame's thread or waits for it. A request that cannot get through
// (no network, a board that is down, busy or rate-limiting) is tried again
// later, waiting 2, 4, 8 ... up to 120 seconds (or what Retry-After asks);
// a run is dropped only when the board refuses it for good (400, 403, 409,
// 413, 422), with one warning that says why. Answers are checked before
// they are believed: JSON that does not parse or has the wrong shape, a
// body over the cap, an answer that trickles in past the deadline, or a
// ghost of another level or time is a warning and changes nothing.
//
// Made and used on the main thread, by the runner, when a server is set.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "board/client/Url.h"
#include "play/Board.h"

namespace gf::board {

inline constexpr const char* kQueuePrefix = "boardQueueLevel";
inline std::string QueueKey(int level) { return kQueuePrefix + std::to_string(level); }

class BoardClient : public BoardLink {
 public:
  // The code of `level`'s best run, as the board takes it ("gfrun1:..."),
  // or nothing when the records hold no run to send.
  using RunCodeOf = std::function<std::optional<std::string>(int level)>;

  BoardClient(ServerUrl server, std::string playerName, RunCodeOf runCode);
  ~BoardClient() override;  // gives up on what is in flight at once

  void Fetch(int level) override;
  void QueueBest(int level) override;
  void FetchGhost(int level, int64_t id, const std::string& player, float seconds) override;
  void Deliver(Board& board) override;
  void Settle(double seconds) override;

  // Sends what the records hold queued (at start-up).
  void SendQueued();
  // A normal end: waits up to `seconds` of real time for the runs being
  // sent, then hands their answers to `board`. What is left stays queued.
  void Drain(Board& board, double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Attaches a Board with a client to the current runtime when the settings
// name a server; does nothing (and costs nothing) when they do not. Call
// once the records and settings are open.
void AttachBoard(BoardClient::RunCodeOf runCode, bool raceRecord, bool waitForAnswers);
// The end of a normal run: Drain on the attached board, if any.
void FinishBoard(double seconds);

}  // namespace gf::board
