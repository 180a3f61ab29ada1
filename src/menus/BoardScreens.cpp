/*
 * Update polls the Board and redraws texts only when the board's version differs from the one last
 * drawn. When the start screen opens, it first asks the board to look at the level and forces a
 * redraw. ShowStart and ShowFinish then turn the board's state into a bar and labels, and a filled
 * bar asks for the record's rival.
 */
#include "menus/BoardScreens.h"

#include <fmt/format.h>

#include "engine/GameObject.h"
#include "engine/render/Render.h"
#include "gaze/SelectionBar.h"
#include "play/Board.h"
#include "play/LevelRun.h"

namespace gf {

void BoardScreens::OnEnable() {
  if (raceRecordBar) Connect(raceRecordBar->BarFilled, &BoardScreens::HandleRaceRecordBarFilled);
}

void BoardScreens::Update() {
  Board* board = Board::Find();
  if (!board) return;
  const int level = gameManager->levelNumber();
  const bool startUp = startCanvas->activeSelf() && LevelRun::gameState() == LevelRun::kNoLevel;
  // True as the start screen comes up or its level changes, so Look is not repeated each frame.
  if (startUp && (!startUp_ || level != startLevel_)) {
    startLevel_ = level;
    board->Look(level);
    shown_ = UINT64_MAX;
  }
  startUp_ = startUp;
  if (board->version() == shown_) return;
  // Stored before drawing, so if RaceRecord moves the version inside ShowStart, the next Update
  // draws again.
  shown_ = board->version();
  if (startUp) ShowStart(level);
  if (finishCanvas->activeSelf()) ShowFinish(level);
}

void BoardScreens::ShowStart(int level) {
  Board& board = *Board::Find();
  const LevelBoard& b = board.Of(level);
  const bool raceable = b.known && !b.entries.empty();
  if (raceable && board.raceRecordAlways) board.RaceRecord(level);
  if (!raceRecordBar) return;
  GameObject& bar = raceRecordBar->gameObject();
  if (bar.activeSelf() != raceable) bar.SetActive(raceable);
  if (!raceable || !raceRecordText) return;
  std::string label = "Race the record";
  // A rival already at hand wins over a fetch in progress; 41.5 seconds reads as "41.50".
  if (const RecordRival* r = board.recordRival(level))
    label = fmt::format("Racing {} ({:.2f})", r->player, r->seconds);
  else if (board.fetchingRival(level))
    label = "Fetching the record...";
  if (raceRecordText->text() != label) raceRecordText->SetText(label);
}

void BoardScreens::ShowFinish(int level) {
  if (!finishRankText) return;
  const Board& board = *Board::Find();
  std::string text;
  // Checked before the last answer, so an earlier run's rank is not shown while a newer run is
  // still on its way.
  if (board.sending(level)) {
    const std::string* why = board.deferred(level);
    text = !why                           ? "Sending your run to the board..."
           : *why == Board::kWaitsForName ? "Queued for the board: set your name in Settings to send it"
                                          : "Queued for the board: it will be sent when it can be reached";
  } else if (const Board::Answer* a = board.lastAnswer(level)) {
    text = a->status == 201 ? fmt::format("World rank {} of {}", a->rank, a->of) : "The board did not take this run";
  }
  if (finishRankText->text() != text) finishRankText->SetText(text);
}

void BoardScreens::HandleRaceRecordBarFilled() {
  if (Board* board = Board::Find()) {
    board->RaceRecord(gameManager->levelNumber());
    // Forces the label to be redrawn at the next Update even if the version stays the same.
    shown_ = UINT64_MAX;
  }
}

}  // namespace gf
