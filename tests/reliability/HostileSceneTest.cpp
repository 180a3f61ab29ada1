// Scene files that once broke the game, and files built to: each one handed
// to the game binary must be refused before the first frame with exit
// status 3 and one message naming the file, never a crash. Every file in
// the fixtures' bad/ folder is tried, so a crash found by fuzzing stays
// fixed once its input is saved there.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "ReliabilityKit.h"
#include "engine/Scene.h"
#include "engine/scene/Registry.h"
#include "engine/scene/SceneIO.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"

namespace gf::reliability {
namespace {

void ExpectRefused(const fs::path& scene, const ScratchDir& scratch) {
  const RunResult r = RunGame(
      {"--headless", "--frames", "2", "--scene", scene.string(), "--prefs", (scratch / "records.sqlite3").string()},
      scratch.path());
  EXPECT_EQ(r.status, 3) << scene << ":\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.rfind("gazeflight: " + scene.string() + ": ", 0), 0u) << r.err.substr(0, 2000);
  EXPECT_EQ(Count(r.err, "\n"), 1u) << "one message, not a cascade:\n" << r.err.substr(0, 2000);
}

TEST(HostileScene, EveryBadFixtureIsRefusedWithOneMessage) {
  ScratchDir scratch;
  int tried = 0;
  for (const auto& e : fs::directory_iterator(fs::path(GF_FIXTURES_DIR) / "bad")) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().filename().string());
    ExpectRefused(e.path(), scratch);
    ++tried;
  }
  EXPECT_GT(tried, 0);
}

// Too big to keep as fixtures, so built here: nesting that would take the
// loader, or anything after it that walks the tree, through the stack.
TEST(HostileScene, NestingFarBeyondAnySceneIsRefused) {
  ScratchDir scratch;
  constexpr int kDepth = 100000;
  struct Case {
    const char* name;
    std::string before, open, close, after;
  };
  const Case cases[] = {
      {"objects.json", R"({"objects":[)", R"({"name":"a","children":[)", "]}", "]}"},
      {"field.json", R"({"objects":[{"name":"A","components":[{"type":"Text","text":)", "[", "]", "}]}]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.before;
    for (int i = 0; i < kDepth; ++i) text += c.open;
    for (int i = 0; i < kDepth; ++i) text += c.close;
    text += c.after;
    WriteText(scratch / c.name, text);
    ExpectRefused(scratch / c.name, scratch);
  }
}

// Every reference a component dereferences without looking is declared
// required, so a scene that leaves one out or sets it to null is refused
// with the field named, instead of crashing the game when the component
// first reaches for it. One case per registered type and required field,
// each made from the prepared scene (which sets them all) with just that
// field null, or missing; a type the prepared scene does not use is added
// to it bare. Through the loader for every case, through the binary for the
// first field of each type.
TEST(HostileScene, EveryRequiredReferenceLeftOutOrNullIsRefusedByName) {
  using Json = nlohmann::ordered_json;
  auto runtime = MakeGameRuntime();
  const Json prepared = Json::parse(ReadText(fs::path(SceneLoader::AssetsDir()) / "scenes" / "main.json"));
  // The JSON pointer of the first component of each type.
  std::map<std::string, std::string> first;
  std::function<void(const Json&, const std::string&)> walk = [&](const Json& o, const std::string& ptr) {
    if (auto it = o.find("components"); it != o.end())
      for (size_t i = 0; i < it->size(); ++i)
        first.try_emplace((*it)[i]["type"], ptr + "/components/" + std::to_string(i));
    if (auto it = o.find("children"); it != o.end())
      for (size_t i = 0; i < it->size(); ++i) walk((*it)[i], ptr + "/children/" + std::to_string(i));
  };
  for (size_t i = 0; i < prepared["objects"].size(); ++i) walk(prepared["objects"][i], "/objects/" + std::to_string(i));

  ScratchDir scratch;
  int cases = 0;
  for (const std::string& type : Registry::Names()) {
    const std::vector<std::string> required = Registry::Find(type)->required();
    for (size_t f = 0; f < required.size(); ++f) {
      const std::string& field = required[f];
      for (const bool leftOut : {false, true}) {
        SCOPED_TRACE(type + "." + field + (leftOut ? " left out" : " null"));
        Json scene = prepared;
        std::string ptr;
        if (auto it = first.find(type); it != first.end()) {
          ptr = it->second;
          Json& component = scene[Json::json_pointer(ptr)];
          if (leftOut)
            component.erase(field);
          else
            component[field] = nullptr;
        } else {
          if (f > 0 || !leftOut) continue;  // bare, it can only say what is missing first
          ptr = "/objects/" + std::to_string(scene["objects"].size()) + "/components/0";
          scene["objects"].push_back({{"name", "Bare" + type}, {"components", Json::array({{{"type", type}}})}});
        }
        const std::string text = scene.dump(1);
        std::string error;
        EXPECT_FALSE(SceneLoader::LoadText(text, "s.json", error));
        const std::string at = "s.json: " + ptr + "/" + field + ": expected ";
        EXPECT_EQ(error.rfind(at, 0), 0u) << error;
        EXPECT_NE(error.find("(required), got " + std::string(leftOut ? "nothing" : "null")), std::string::npos)
            << error;
        ++cases;

        if (f == 0 && !leftOut) {
          WriteText(scratch / "s.json", text);
          const RunResult r = RunGame({"--headless", "--autopilot", "--frames", "600", "--scene",
                                       (scratch / "s.json").string(), "--prefs", (scratch / "r.sqlite3").string()},
                                      scratch.path());
          EXPECT_EQ(r.status, 3) << r.err;
          EXPECT_EQ(r.err, "gazeflight: " + (scratch / "s.json").string() + error.substr(6) + "\n");
        }
      }
    }
  }
  EXPECT_GT(cases, 100);

  // A list of references with a hole in it: the element is named.
  Json scene = prepared;
  const std::string roster = first.at("LevelManager");
  scene[Json::json_pointer(roster)]["level"][3] = nullptr;
  std::string error;
  EXPECT_FALSE(SceneLoader::LoadText(scene.dump(), "s.json", error));
  EXPECT_EQ(error, "s.json: " + roster +
                       "/level/3: expected a reference to an object with a LevelDetails (required), got null");
}

}  // namespace
}  // namespace gf::reliability
