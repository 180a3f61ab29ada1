// The layers as the code has them, from the top:
//
//   app -> board (the server, and client/: the game's side) -> replay ->
//   game -> play, flight, menus (which call each other) -> gaze -> engine
//   (the simulation) <- engine/render and the OpenAL device (the platform,
//   linked only by app); what is drawn, engine/render/Render.h, is the
//   simulation's, since the game writes it without a window
//
// Only the engine touches the libraries under it, and nothing below app reaches SDL, GL or
// OpenAL, not even through a header that pulls them in. Every folder of src/
// has a rule; an include is followed wherever it leads in src/, written from
// src/ or relative to the file, so a file that crosses the rule fails here
// with the chain that crosses it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace gf {
namespace {

namespace fs = std::filesystem;

struct Rule {
  const char* where;                      // a folder or a file of src/; the longest that holds a file is its rule
  std::vector<std::string> mustNotReach;  // prefixes of what it includes, directly or through src/
};

std::vector<std::string> operator+(std::vector<std::string> v, const std::vector<std::string>& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// What draws and sounds: the window, GL, OpenAL and the renderer's headers.
const std::vector<std::string> kPlatform = {"SDL", "epoxy/", "GL/", "AL/", "emscripten", "engine/render/"};
// The one part of engine/render/ below the platform: the components the game
// writes and the renderer reads, which the simulation holds without a window.
const std::set<std::string> kSimulationInRender = {"engine/render/Render.h", "engine/render/Render.cpp"};
// The libraries only the engine's own files name.
const std::vector<std::string> kEngineLibraries = {"btBullet", "BulletCollision/", "BulletDynamics/", "LinearMath/",
                                                   "sqlite3"};
const std::vector<std::string> kAboveEngine = {"gaze/", "play/",   "flight/", "menus/",
                                               "game/", "replay/", "board/",  "app/"};
const std::vector<std::string> kAboveLayers = {"game/", "replay/", "board/", "app/"};

// The board's rules shared with the server (player names, the board's
// settings): they stand on the engine alone, so every layer above it may
// use them.
const std::set<std::string> kSharedBoardRules = {"board/Names.h", "board/BoardModule.h"};
const std::vector<std::string> kOnTheEngineAlone = kAboveEngine + kPlatform + kEngineLibraries;

const Rule kRules[] = {
    {"engine", kAboveEngine + kPlatform},
    {"engine/render", kAboveEngine},
    {"engine/render/Render.h", kAboveEngine + kPlatform},
    {"engine/render/Render.cpp", kAboveEngine + kPlatform},
    {"engine/audio/AudioOpenAL.cpp", kAboveEngine},
    // In the browser a folder's lock is the page's (tabs and node games
    // share the store), asked through emscripten's calls; no window or
    // sound comes with them.
    {"engine/prefs/Files.cpp",
     kAboveEngine + std::vector<std::string>{"SDL", "epoxy/", "GL/", "AL/", "engine/render/"}},
    {"gaze", std::vector<std::string>{"play/", "flight/", "menus/"} + kAboveLayers + kPlatform + kEngineLibraries},
    {"play", kAboveLayers + kPlatform + kEngineLibraries},
    {"flight", kAboveLayers + kPlatform + kEngineLibraries},
    {"menus", kAboveLayers + kPlatform + kEngineLibraries},
    {"game", std::vector<std::string>{"replay/", "board/", "app/"} + kPlatform + kEngineLibraries},
    {"replay", std::vector<std::string>{"board/", "app/"} + kPlatform + kEngineLibraries},
    // The board server flies runs again and keeps a database of its own
    // (SQLite or PostgreSQL), but never opens a window or a sound device.
    {"board", std::vector<std::string>{"app/"} + kPlatform +
                  std::vector<std::string>{"btBullet", "BulletCollision/", "BulletDynamics/", "LinearMath/"}},
    {"board/client", std::vector<std::string>{"app/"} + kPlatform + kEngineLibraries},
    // The page carries the board's requests: its fetch is reached through
    // emscripten's calls, and nothing of a window or sound comes with them.
    {"board/client/WebBoardClient.cpp",
     std::vector<std::string>{"app/", "SDL", "epoxy/", "GL/", "AL/", "engine/render/"} + kEngineLibraries},
    {"board/Names.h", kOnTheEngineAlone},
    {"board/Names.cpp", kOnTheEngineAlone},
    {"board/BoardModule.h", kOnTheEngineAlone},
    {"board/BoardModule.cpp", kOnTheEngineAlone},
    {"app", kEngineLibraries},
};

const Rule* RuleFor(const std::string& file) {
  const Rule* best = nullptr;
  size_t length = 0;
  for (const Rule& r : kRules) {
    const std::string where = r.where;
    const bool holds = file == where || file.rfind(where + "/", 0) == 0;
    if (holds && where.size() >= length) best = &r, length = where.size();
  }
  return best;
}

struct Include {
  std::string target;  // as written, or as a path of src/ once resolved there
  bool inSrc = false;
  int line = 0;
};

class Tree {
 public:
  explicit Tree(fs::path src) : src_(std::move(src)) {}

  // Each include of `file` (a path of src/), resolved to a file of src/ where
  // it names one: from src/ first, then beside the file.
  const std::vector<Include>& IncludesOf(const std::string& file) {
    if (auto it = cache_.find(file); it != cache_.end()) return it->second;
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<Include> found;
    std::ifstream in(src_ / file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      Include inc{m[1], false, n};
      for (const fs::path& candidate : {fs::path(inc.target), fs::path(file).parent_path() / inc.target}) {
        const fs::path normal = candidate.lexically_normal();
        if (!normal.empty() && *normal.begin() != ".." && fs::is_regular_file(src_ / normal)) {
          inc.target = normal.generic_string();
          inc.inSrc = true;
          break;
        }
      }
      found.push_back(inc);
    }
    return cache_[file] = std::move(found);
  }

  // Every path `file` reaches, each with the chain of includes that reaches it.
  std::map<std::string, std::string> Reach(const std::string& file) {
    std::map<std::string, std::string> reached;
    std::vector<std::pair<std::string, std::string>> todo = {{file, file}};
    std::set<std::string> seen = {file};
    while (!todo.empty()) {
      auto [at, chain] = todo.back();
      todo.pop_back();
      for (const Include& inc : IncludesOf(at)) {
        const std::string step = chain + ":" + std::to_string(inc.line) + " includes " + inc.target;
        reached.emplace(inc.target, step);
        if (inc.inSrc && seen.insert(inc.target).second) todo.emplace_back(inc.target, step + ", which");
      }
    }
    return reached;
  }

 private:
  fs::path src_;
  std::map<std::string, std::vector<Include>> cache_;
};

fs::path Src() { return fs::path(GF_FIXTURES_DIR).parent_path().parent_path() / "src"; }

std::vector<std::string> SourceFiles(const fs::path& src) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), src).generic_string());
  return files;
}

TEST(IncludeRule, EveryFileOfSrcHasARule) {
  for (const std::string& file : SourceFiles(Src())) EXPECT_NE(RuleFor(file), nullptr) << file << " has no layer";
}

TEST(IncludeRule, NoFileReachesALayerAboveItOrALibraryBelowItsOwn) {
  const fs::path src = Src();
  ASSERT_TRUE(fs::is_directory(src)) << src;
  Tree tree(src);
  int files = 0;
  for (const std::string& file : SourceFiles(src)) {
    const Rule* rule = RuleFor(file);
    if (!rule) continue;
    ++files;
    const bool aboveEngine = std::string(rule->where).rfind("engine", 0) != 0;
    for (const auto& [target, chain] : tree.Reach(file)) {
      if (kSimulationInRender.count(target)) continue;  // what it includes is still followed
      for (const std::string& banned : rule->mustNotReach)
        if (!(aboveEngine && banned == "board/" && kSharedBoardRules.count(target))) {
          EXPECT_NE(target.rfind(banned, 0), 0u) << chain << " (" << rule->where << " must not reach " << banned << ")";
        }
    }
  }
  EXPECT_GT(files, 100);
}

// The test's own reading, on a small tree: a relative include is followed,
// and a header that pulls in GL counts as GL.
TEST(IncludeRule, FollowsRelativeIncludesAndWhatAHeaderPullsIn) {
  const fs::path dir = fs::temp_directory_path() /
                       ("gf-include-rule-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::create_directories(dir / "play");
  fs::create_directories(dir / "engine/render");
  std::ofstream(dir / "engine/render/Gl.h") << "#include <epoxy/gl.h>\n";
  std::ofstream(dir / "play/A.cpp") << "#include \"../engine/render/Gl.h\"\n#include \"B.h\"\n";
  std::ofstream(dir / "play/B.h") << "// nothing\n";
  Tree tree(dir);
  const auto reached = tree.Reach("play/A.cpp");
  fs::remove_all(dir);
  ASSERT_TRUE(reached.count("engine/render/Gl.h"));
  ASSERT_TRUE(reached.count("play/B.h"));
  ASSERT_TRUE(reached.count("epoxy/gl.h"));
  EXPECT_EQ(reached.at("epoxy/gl.h"), "play/A.cpp:1 includes engine/render/Gl.h, which:1 includes epoxy/gl.h");
}

}  // namespace
}  // namespace gf
