/*
 * Keeps per-level maps of boards, rivals, answers and pending sends, and decides when the link has
 * to be asked again. Requests go out through link_, and results come back when Poll lets the link
 * call the setters. Changes to the shown state raise version_, so a screen can compare that number
 * instead of the data.
 */
#include "play/Board.h"

#include <fmt/format.h>

#include "engine/Time.h"
#include "engine/Trace.h"

namespace gf {

Board::Board(std::unique_ptr<BoardLink> link) : link_(std::move(link)) {}
Board::~Board() = default;

void Board::Poll() {
  // Settling comes before delivery, so answers that arrive during the wait (10 seconds at most)
  // are applied in this same Poll.
  if (waitForAnswers) link_->Settle(10.0);
  link_->Deliver(*this);
}

void Board::Look(int level) {
  LevelBoard& b = levels_[level];
  if (b.loading) return;
  // Only a good board is held back by its age; after a failed fetch the next Look asks again at
  // once.
  if (b.known && !b.failed && Time::unscaledTimePrecise() - b.fetchedAt < kFreshSeconds) return;
  b.loading = true;
  ++version_;
  link_->Fetch(level);
}

const LevelBoard& Board::Of(int level) const {
  // One shared empty board lets this return a reference without adding a map entry for a level
  // nobody has looked at.
  static const LevelBoard kNone;
  const auto it = levels_.find(level);
  return it == levels_.end() ? kNone : it->second;
}

bool Board::Stale(int level) const {
  const LevelBoard& b = Of(level);
  return b.known && (b.failed || Time::unscaledTimePrecise() - b.fetchedAt >= kFreshSeconds);
}

void Board::RunBecameBest(int level) { link_->QueueBest(level); }

bool Board::RaceRecord(int level) {
  const LevelBoard& b = Of(level);
  if (!b.known || b.entries.empty()) return false;
  if (fetchingRival_.contains(level)) return true;
  const BoardEntry& top = b.entries.front();
  // The held rival counts only while player and time both match the top entry. Once a new record
  // takes the top, they differ and its ghost is fetched.
  if (const RecordRival* r = recordRival(level); r && r->player == top.player && r->seconds == top.seconds) return true;
  fetchingRival_[level] = true;
  ++version_;
  link_->FetchGhost(level, top.id, top.player, top.seconds);
  return true;
}

const RecordRival* Board::recordRival(int level) const {
  const auto it = rivals_.find(level);
  return it == rivals_.end() ? nullptr : &it->second;
}

const Board::Answer* Board::lastAnswer(int level) const {
  const auto it = answers_.find(level);
  return it == answers_.end() ? nullptr : &it->second;
}

void Board::Arrived(int level, std::vector<BoardEntry> entries, int rank, int of) {
  LevelBoard& b = levels_[level];
  b.known = true;
  b.entries = std::move(entries);
  b.rank = rank;
  // The board page does not count the field; the last answer to a run sent
  // does, so that count stands until a larger one is heard.
  if (of > 0 || rank == 0) b.of = of;
  // The player's place cannot lie beyond the field. With 40 held and an arrival of rank 45, of 0,
  // the line above keeps 40 and this raises it to 45.
  if (b.of > 0 && b.of < rank) b.of = rank;
  b.fetchedAt = Time::unscaledTimePrecise();
  b.loading = false;
  b.failed = false;
  b.failure.clear();
  ++version_;
  Trace::Emit("boardLoaded", fmt::format("\"level\":{},\"entries\":{}", level, b.entries.size()));
}

void Board::FetchFailed(int level, const std::string& why) {
  LevelBoard& b = levels_[level];
  b.loading = false;
  b.failed = true;
  b.failure = why;
  ++version_;
}

void Board::Sending(int level) {
  // Creates the entry if needed; an empty reason means on its way. The old answer goes too, so
  // lastAnswer cannot report an earlier run as this one.
  sending_[level].clear();
  answers_.erase(level);
  ++version_;
}

void Board::SubmitDeferred(int level, const std::string& why) {
  if (const auto it = sending_.find(level); it != sending_.end()) it->second = why.empty() ? "not yet" : why;
  ++version_;
}

const std::string* Board::deferred(int level) const {
  const auto it = sending_.find(level);
  return it == sending_.end() || it->second.empty() ? nullptr : &it->second;
}

void Board::Answered(int level, int status, int rank, int of) {
  sending_.erase(level);
  answers_[level] = {status, rank, of};
  if (status == 201) {
    LevelBoard& b = levels_[level];
    b.rank = rank;
    b.of = of;
    b.fetchedAt = -kFreshSeconds;  // the entries changed: fetch again when next looked at
  }
  ++version_;
  Trace::Emit("runSubmitted", fmt::format("\"level\":{},\"status\":{},\"rank\":{}", level, status, rank));
}

void Board::GhostArrived(int level, RecordRival rival) {
  fetchingRival_.erase(level);
  rivals_[level] = std::move(rival);
  ++version_;
}

void Board::GhostFailed(int level) {
  // A rival fetched earlier stays in rivals_; clearing the mark lets RaceRecord ask again.
  fetchingRival_.erase(level);
  ++version_;
}

}  // namespace gf
