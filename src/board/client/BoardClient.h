// BoardClient: the native game's line to a board server (ClientCore.h says
// what both clients share: the queue in the records, retries, refusals).
//
// One sender thread does every request; nothing here touches the network
// on the frame's thread or waits for it. Answers are checked before they
// are believed: JSON that does not parse or has the wrong shape, a body
// over the cap, an answer that trickles in past the deadline, or a ghost of
// another level or time is a warning and changes nothing.
//
// Made and used on the main thread, by the runner, when a server is set.
#pragma once

#include <memory>
#include <string>

#include "board/client/ClientCore.h"

namespace gf::board {

class BoardClient : public BoardLink {
 public:
  BoardClient(ServerUrl server, RunCodeOf runCode);
  ~BoardClient() override;  // gives up on what is in flight at once

  void Fetch(int level) override;
  void QueueBest(int level) override;
  void FetchGhost(int level, int64_t id, const std::string& player, float seconds) override;
  void Deliver(Board& board) override;
  void Settle(double seconds) override;
  // Sends what the records hold queued (at start-up, and when a name is set).
  void SendQueued() override;

  // A normal end: waits up to `seconds` of real time for the runs being
  // sent, then hands their answers to `board`. What is left stays queued.
  void Drain(Board& board, double seconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace gf::board
