// What the board server asks of the game itself: flying a run code again,
// and each level's medal times from the prepared scene.
#include <map>
#include <nlohmann/json.hpp>

#include "board/Serve.h"
#include "board/Server.h"
#include "engine/BoundedRead.h"
#include "engine/prefs/Files.h"
#include "engine/scene/SceneLoader.h"
#include "replay/Verify.h"

namespace gf::board {

namespace {

void Collect(const nlohmann::json& object, std::map<int, MedalTimes>& out) {
  if (!object.is_object()) return;
  if (const auto c = object.find("components"); c != object.end() && c->is_array())
    for (const auto& component : *c)
      if (component.is_object() && component.value("type", "") == "LevelDetails")
        out[component.value("levelNumber", 0)] = {component.value("goldTimeScore", 0.f),
                                                  component.value("silverTimeScore", 0.f),
                                                  component.value("bronzeTimeScore", 0.f)};
  if (const auto c = object.find("children"); c != object.end() && c->is_array())
    for (const auto& child : *c) Collect(child, out);
}

std::vector<MedalTimes> LevelMedalTimes(std::string& error) {
  const std::string path = SceneLoader::PathFor("main");
  // Read as the game reads a scene: capped in size and in depth (the walk
  // over its objects recurses; a scene nested 200,000 deep ended the server).
  constexpr size_t kMaxSceneBytes = size_t{64} << 20;
  std::string text, why;
  switch (ReadFileCapped(path, kMaxSceneBytes, text, why)) {
    case ReadStatus::kRead: break;
    case ReadStatus::kMissing: error = path + ": no such file"; return {};
    case ReadStatus::kTooLarge: error = path + ": larger than 64 MiB"; return {};
    case ReadStatus::kFailed: error = path + ": " + why; return {};
  }
  nlohmann::json scene;
  JsonReadError bad;
  if (!ParseJsonBounded(text, kMaxJsonDepth, scene, bad)) {
    error = path + ": " + bad.message;
    return {};
  }
  std::map<int, MedalTimes> found;
  try {
    if (scene.contains("objects") && scene["objects"].is_array())
      for (const auto& o : scene["objects"]) Collect(o, found);
  } catch (const nlohmann::json::exception& e) {
    error = path + ": " + e.what();
    return {};
  }
  std::vector<MedalTimes> levels;
  // Levels are numbered from 1 without gaps; the board has one per level.
  for (int n = 1; found.contains(n); ++n) levels.push_back(found[n]);
  if (levels.empty()) error = path + ": no levels (LevelDetails) found";
  return levels;
}

}  // namespace

std::string DefaultBoardPath() {
  const std::string dataHome = XdgDirectory("XDG_DATA_HOME", ".local/share");
  return dataHome.empty() ? std::string("board.sqlite3") : dataHome + "/gazeflight/board.sqlite3";
}

int RunServe(const ServeOptions& given) {
  ServeOptions options = given;
  if (options.database.empty()) options.database = DefaultBoardPath();
  Simulation sim;
  sim.verify = [](std::string_view code) {
    const replay::Verdict v = replay::VerifyRunCode(code);
    return Flight{v.verified, v.reason, v.level, v.seconds, v.ghostCode};
  };
  sim.version = static_cast<int>(replay::kSimulationVersion);
  if (options.makeCert.empty()) sim.levels = LevelMedalTimes(sim.error);
  return Serve(options, std::move(sim));
}

}  // namespace gf::board
