// Board: what the game knows of the world's boards, for the screens that
// show it (the level select's world best and rank, the finish screen's new
// rank, the start screen's "Race the record") and the level run that hands
// over a new best run to be sent.
//
// A system of the runtime, attached only when a board server is set: with
// none, Find() is null and nothing here runs, traces or stores a byte. The
// network lives above the game layers, behind BoardLink; everything it
// learns is handed to the frame's thread and applied in Poll (step 1 of a
// frame), where it is traced, in the frame's order:
//   {"ev":"boardLoaded","level":N,"entries":K}
//   {"ev":"runSubmitted","level":N,"status":S,"rank":R}   (rank 0: none)
//
// Main thread only. Never blocks: every request returns at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Runtime.h"

namespace gf {

struct BoardEntry {
  int rank = 0;
  std::string player;
  float seconds = 0.f;
  std::string medal;
  int64_t id = 0;
};

// One level's board as last heard, and how that hearing went.
struct LevelBoard {
  bool known = false;               // a board has arrived at least once
  std::vector<BoardEntry> entries;  // the first ones, best first
  int rank = 0, of = 0;             // the player's place and the field's size; 0 when unknown
  double fetchedAt = 0;             // real seconds, when `entries` arrived
  bool loading = false;
  bool failed = false;  // the last attempt did not get through (`entries` are old, if known)
  std::string failure;
};

// A board run raced as the level's rival.
struct RecordRival {
  std::string ghostCode;
  std::string player;
  float seconds = 0.f;
};

class Board;

// The network side, implemented above the game layers.
class BoardLink {
 public:
  virtual ~BoardLink() = default;
  virtual void Fetch(int level) = 0;
  // `level`'s best time has just changed: queue its run, in this frame's
  // commit of the records.
  virtual void QueueBest(int level) = 0;
  virtual void FetchGhost(int level, int64_t id, const std::string& player, float seconds) = 0;
  // Frame thread: hand over what has arrived, through the Board's setters.
  virtual void Deliver(Board& board) = 0;
  // Blocks until every request made so far has its answer (or `seconds`
  // pass); only for runs that must repeat exactly (--board-wait).
  virtual void Settle(double seconds) { (void)seconds; }
  // Sends what the records hold queued (a name was just set).
  virtual void SendQueued() {}
};

class Board : public System {
 public:
  // A board is "fresh" this long after it arrived; older is shown as stale
  // and fetched again when looked at.
  static constexpr double kFreshSeconds = 60.0;
  // Why a run is deferred while the player has no name (deferred()).
  static constexpr const char* kWaitsForName = "no player name is set";

  explicit Board(std::unique_ptr<BoardLink> link);
  ~Board() override;
  static Board* Find() { return Runtime::current().Find<Board>(); }

  void Poll() override;

  // The player looks at `level` (a card, a start screen): fetch its board
  // unless a fresh one is held or one is on its way.
  void Look(int level);
  const LevelBoard& Of(int level) const;
  bool Stale(int level) const;
  void RunBecameBest(int level);
  // The player set their name: runs that waited for one go now.
  void NameChanged() { link_->SendQueued(); }
  // Fetch the top entry's ghost as `level`'s rival (the start screen's bar,
  // --race-record). False when the board has no entry to race.
  bool RaceRecord(int level);
  const RecordRival* recordRival(int level) const;
  bool fetchingRival(int level) const { return fetchingRival_.contains(level); }
  // The last answer to a run sent for `level` in this session.
  struct Answer {
    int status = 0;
    int rank = 0, of = 0;
  };
  const Answer* lastAnswer(int level) const;
  // A run of `level` sent this session and not yet answered for good; with
  // `deferred` set when the board could not take it yet (it stays queued).
  bool sending(int level) const { return sending_.contains(level); }
  const std::string* deferred(int level) const;
  // --race-record: every level started races its record.
  bool raceRecordAlways = false;
  // --board-wait: each frame first waits for the answers to the requests
  // made before it, so a headless run with a board repeats exactly.
  bool waitForAnswers = false;
  // Moves on whenever something shown may have changed.
  uint64_t version() const { return version_; }

  // From the link, in Deliver.
  void Arrived(int level, std::vector<BoardEntry> entries, int rank, int of);
  void FetchFailed(int level, const std::string& why);
  void Answered(int level, int status, int rank, int of);
  void GhostArrived(int level, RecordRival rival);
  void GhostFailed(int level);
  void SubmitDeferred(int level, const std::string& why);
  // The link queued `level`'s run (RunBecameBest found a run to send).
  void Sending(int level);

  BoardLink& link() { return *link_; }

 private:
  std::unique_ptr<BoardLink> link_;
  std::map<int, LevelBoard> levels_;
  std::map<int, RecordRival> rivals_;
  std::map<int, Answer> answers_;
  std::map<int, bool> fetchingRival_;
  std::map<int, std::string> sending_;  // level -> why it is deferred ("" while it is on its way)
  uint64_t version_ = 0;
};

}  // namespace gf
