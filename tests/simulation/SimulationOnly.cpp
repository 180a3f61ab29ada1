// A program of the simulation alone, as the board server is one: it links
// no window, GL or audio device library (the test beside it reads its
// needed libraries), and still builds the game's runtime, loads the game's
// scene and starts level 1.
#include <cstdio>
#include <string>

#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"

int main() {
  using namespace gf;
  Runtime::RequireCurrent(true);
  const auto runtime = MakeGameRuntime(1);
  std::string error;
  if (!SceneManager::LoadNow("main", error)) {
    std::fprintf(stderr, "cannot load the game's scene: %s\n", error.c_str());
    return 1;
  }
  Engine::Frame(1.0 / 90);
  GameManager* game = GameManager::Find();
  if (!game) {
    std::fprintf(stderr, "the game's scene has no GameManager\n");
    return 1;
  }
  game->StartLevel(1);
  for (int i = 0; i < 180; ++i) Engine::Frame(1.0 / 90);
  if (game->currentLevel != 1 || Time::frameCount() != 181) {
    std::fprintf(stderr, "level 1 did not start (level %d, frame %lld)\n", game->currentLevel,
                 static_cast<long long>(Time::frameCount()));
    return 1;
  }
  return 0;
}
