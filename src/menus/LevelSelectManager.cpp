#include "menus/LevelSelectManager.h"

#include <fmt/format.h>

#include "engine/Log.h"
#include "engine/render/Render.h"
#include "menus/LevelInfo.h"
#include "menus/MainMenuManager.h"
#include "play/Board.h"
#include "play/HighScoreManager.h"

namespace gf {

void LevelSelectManager::OnEnable() {
  for (LevelInfo* card : levels) {
    Connect(card->OnLevelBarFilled, &LevelSelectManager::HandleLevelSelectBarFilled);
    Connect(card->OnLevelBarOver, &LevelSelectManager::HandleLevelBarOver);
  }
}

void LevelSelectManager::HandleLevelSelectBarFilled(int i) {
  Debug::Log(fmt::format("load this level: {}", i));
  mainMenuManager->StartLevel(i);
}

void LevelSelectManager::HandleLevelBarOver(int levelNumber) {
  if (Board* board = Board::Find()) {
    boardLevel_ = levelNumber;
    board->Look(levelNumber);
    ShowBoard();
  }
  const float best = HighScoreManager::GetHighScore(levelNumber);
  scoreInfoText->SetText(fmt::format("Level {} best time: {:.2f}", levelNumber, best));
  // A card whose number has no card at n - 1 would read past the roster;
  // the scene loader checks the order, this keeps a bad scene from crashing.
  if (levelNumber < 1 || levelNumber > static_cast<int>(levels.size())) {
    Debug::Warning(fmt::format("level card {} has no entry in the level list", levelNumber));
    return;
  }
  const LevelInfo* card = levels[static_cast<size_t>(levelNumber - 1)];
  achievementInfoText->SetText(fmt::format("Gold: {:.2f}    Silver: {:.2f}    Bronze: {:.2f}", card->goldTimeScore,
                                           card->silverTimeScore, card->bronzeTimeScore));
}

// The labels follow the board as its answers come in, a frame at a time:
// the fetch never holds the menu up.
void LevelSelectManager::Update() {
  const Board* board = boardLevel_ > 0 ? Board::Find() : nullptr;
  if (board && board->version() != boardShown_) ShowBoard();
}

void LevelSelectManager::ShowBoard() {
  const Board* board = Board::Find();
  if (!board) return;
  boardShown_ = board->version();
  const LevelBoard& b = board->Of(boardLevel_);
  std::string best, rank;
  if (!b.known) {
    best = b.failed ? "World best: offline" : "World best: loading...";
  } else if (b.entries.empty()) {
    best = "World best: nobody yet";
  } else {
    const BoardEntry& top = b.entries.front();
    best = fmt::format("World best {:.2f} by {}", top.seconds, top.player);
  }
  if (b.known && board->Stale(boardLevel_)) best += b.failed ? " (offline, as last seen)" : " (stale)";
  if (b.known && b.rank > 0)
    rank = b.of > 0 ? fmt::format("Your rank {} of {}", b.rank, b.of) : fmt::format("Your rank {}", b.rank);
  else if (b.known)
    rank = "Your rank: not on the board yet";
  if (worldBestText) worldBestText->SetText(best);
  if (yourRankText) yourRankText->SetText(rank);
}

}  // namespace gf
