// The layers, from the bottom up; each reaches only the ones under it:
//
//   engine        the simulation (engine/render and the OpenAL device above
//                 it are the platform, linked only by app; what is drawn,
//                 engine/render/Render.h, is the simulation's, since the
//                 game writes it without a window)
//   gaze          the gaze kit
//   play          what a level is made of and what is kept of it; the run
//                 itself is seen from here as a LevelRun
//   flight, menus the ship and the screens, side by side: neither reaches
//                 the other
//   game          the level run that drives both, and the runtime of every
//                 layer
//   replay        run codes flown again
//   board         the server, and board/client (the game's side), side by
//                 side; board/Names (the name rules both keep) on the
//                 engine alone
//   app           the command line and the runners
//
// A folder names what of src/ it may reach, so a new folder is reached by
// no one until its place is written here; nothing below app reaches SDL, GL
// or OpenAL, not even through a header that pulls them in, and only the
// engine names the libraries under it. Every file of src/ has a rule; an
// include is followed wherever it leads in src/, written from src/ or
// relative to the file, so a file that crosses the rule fails here with the
// chain that crosses it.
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
  std::vector<std::string> mayReach;      // prefixes of src/ it may include, directly or through src/
  std::vector<std::string> mustNotReach;  // prefixes it must not include even so, in src/ or not
};

std::vector<std::string> operator+(std::vector<std::string> v, const std::vector<std::string>& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

// What draws and sounds: the window, GL, OpenAL and the renderer's headers.
const std::vector<std::string> kWindowGlAl = {"SDL", "epoxy/", "GL/", "AL/", "engine/render/"};
const std::vector<std::string> kPlatform = kWindowGlAl + std::vector<std::string>{"emscripten"};
const std::vector<std::string> kBullet = {"btBullet", "BulletCollision/", "BulletDynamics/", "LinearMath/"};
// The one part of engine/render/ below the platform: the components the game
// writes and the renderer reads, which the simulation holds without a window.
const std::set<std::string> kSimulationInRender = {"engine/render/Render.h", "engine/render/Render.cpp"};
// The libraries only the engine's own files name.
const std::vector<std::string> kEngineLibraries = kBullet + std::vector<std::string>{"sqlite3"};

// What each layer may reach, its own folder included.
const std::vector<std::string> kEngine = {"engine/"};
const std::vector<std::string> kGaze = kEngine + std::vector<std::string>{"gaze/"};
const std::vector<std::string> kPlay = kGaze + std::vector<std::string>{"play/"};
const std::vector<std::string> kGame = kPlay + std::vector<std::string>{"flight/", "menus/", "game/"};
const std::vector<std::string> kReplay = kGame + std::vector<std::string>{"replay/"};
// The board's rules shared with the server (player names, the board's
// settings): they stand on the engine alone, so the layers above it may use
// them.
const std::vector<std::string> kBoardRules = {"board/Names.h", "board/BoardModule.h"};

const Rule kRules[] = {
    {"engine", kEngine, kPlatform},
    {"engine/render", kEngine, {}},
    {"engine/render/Render.h", kEngine, kPlatform},
    {"engine/render/Render.cpp", kEngine, kPlatform},
    {"engine/audio/AudioOpenAL.cpp", kEngine, {}},
    // In the browser a folder's lock is the page's (tabs and node games
    // share the store), asked through emscripten's calls; no window or
    // sound comes with them.
    {"engine/prefs/Files.cpp", kEngine, kWindowGlAl},
    {"gaze", kGaze, kPlatform + kEngineLibraries},
    {"play", kPlay, kPlatform + kEngineLibraries},
    {"flight", kPlay + std::vector<std::string>{"flight/"}, kPlatform + kEngineLibraries},
    {"menus", kPlay + kBoardRules + std::vector<std::string>{"menus/"}, kPlatform + kEngineLibraries},
    {"game", kGame + kBoardRules, kPlatform + kEngineLibraries},
    {"replay", kReplay + kBoardRules, kPlatform + kEngineLibraries},
    // The board server flies runs again and keeps a database of its own
    // (SQLite or PostgreSQL), but never opens a window or a sound device,
    // and knows nothing of the game's side of the board.
    {"board", kReplay + std::vector<std::string>{"board/"},
     std::vector<std::string>{"board/client/"} + kPlatform + kBullet},
    {"board/Names.h", kEngine + kBoardRules, kPlatform + kEngineLibraries},
    {"board/Names.cpp", kEngine + kBoardRules, kPlatform + kEngineLibraries},
    {"board/BoardModule.h", kEngine + kBoardRules, kPlatform + kEngineLibraries},
    {"board/BoardModule.cpp", kEngine + kBoardRules, kPlatform + kEngineLibraries},
    {"board/client", kReplay + kBoardRules + std::vector<std::string>{"board/client/"}, kPlatform + kEngineLibraries},
    // The page carries the board's requests: its fetch is reached through
    // emscripten's calls, and nothing of a window or sound comes with them.
    {"board/client/WebBoardClient.cpp", kReplay + kBoardRules + std::vector<std::string>{"board/client/"},
     kWindowGlAl + kEngineLibraries},
    {"app", kReplay + std::vector<std::string>{"board/", "app/"}, kEngineLibraries},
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

bool StartsWithAny(const std::string& s, const std::vector<std::string>& prefixes) {
  for (const std::string& p : prefixes)
    if (s.rfind(p, 0) == 0) return true;
  return false;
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

  // Every include `file` reaches, each with the chain of includes that reaches it.
  std::map<std::string, std::pair<Include, std::string>> Reach(const std::string& file) {
    std::map<std::string, std::pair<Include, std::string>> reached;
    std::vector<std::pair<std::string, std::string>> todo = {{file, file}};
    std::set<std::string> seen = {file};
    while (!todo.empty()) {
      auto [at, chain] = todo.back();
      todo.pop_back();
      for (const Include& inc : IncludesOf(at)) {
        const std::string step = chain + ":" + std::to_string(inc.line) + " includes " + inc.target;
        reached.emplace(inc.target, std::pair{inc, step});
        if (inc.inSrc && seen.insert(inc.target).second) todo.emplace_back(inc.target, step + ", which");
      }
    }
    return reached;
  }

  // Each include of `file`, direct or through src/, that its rule forbids,
  // with the chain that reaches it and why.
  std::vector<std::string> Crossings(const std::string& file, const Rule& rule) {
    std::vector<std::string> out;
    for (const auto& [target, reached] : Reach(file)) {
      const auto& [inc, chain] = reached;
      if (inc.inSrc && !StartsWithAny(target, rule.mayReach))
        out.push_back(chain + " (" + rule.where + " reaches only " + Joined(rule.mayReach) + ")");
      if (kSimulationInRender.count(target)) continue;  // what it includes is still followed
      for (const std::string& banned : rule.mustNotReach)
        if (target.rfind(banned, 0) == 0) out.push_back(chain + " (" + rule.where + " must not reach " + banned + ")");
    }
    return out;
  }

 private:
  static std::string Joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& p : v) s += (s.empty() ? "" : " ") + p;
    return s;
  }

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

TEST(IncludeRule, NoFileReachesALayerAboveOrBesideItOrALibraryBelowItsOwn) {
  const fs::path src = Src();
  ASSERT_TRUE(fs::is_directory(src)) << src;
  Tree tree(src);
  int files = 0;
  for (const std::string& file : SourceFiles(src)) {
    const Rule* rule = RuleFor(file);
    if (!rule) continue;
    ++files;
    for (const std::string& crossing : tree.Crossings(file, *rule)) ADD_FAILURE() << crossing;
  }
  EXPECT_GT(files, 100);
}

// The test's own reading, on a small tree: a relative include is followed,
// a header that pulls in GL counts as GL, and a layer reached through a
// header of one it may reach still counts.
TEST(IncludeRule, FollowsRelativeIncludesAndWhatAHeaderPullsIn) {
  const fs::path dir = fs::temp_directory_path() /
                       ("gf-include-rule-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  for (const char* folder : {"play", "flight", "game", "engine/render"}) fs::create_directories(dir / folder);
  std::ofstream(dir / "engine/render/Gl.h") << "#include <epoxy/gl.h>\n";
  std::ofstream(dir / "play/A.cpp") << "#include \"../engine/render/Gl.h\"\n#include \"B.h\"\n";
  std::ofstream(dir / "play/B.h") << "#include <vector>\n#include \"../game/Run.h\"\n";
  std::ofstream(dir / "game/Run.h") << "#include \"flight/Ship.h\"\n";
  std::ofstream(dir / "flight/Ship.h") << "// nothing\n";
  Tree tree(dir);
  const auto crossings = tree.Crossings("play/A.cpp", *RuleFor("play/A.cpp"));
  fs::remove_all(dir);
  const std::vector<std::string> expected = {
      "play/A.cpp:1 includes engine/render/Gl.h (play must not reach engine/render/)",
      "play/A.cpp:1 includes engine/render/Gl.h, which:1 includes epoxy/gl.h (play must not reach epoxy/)",
      "play/A.cpp:2 includes play/B.h, which:2 includes game/Run.h, which:1 includes flight/Ship.h (play reaches "
      "only engine/ gaze/ play/)",
      "play/A.cpp:2 includes play/B.h, which:2 includes game/Run.h (play reaches only engine/ gaze/ play/)",
  };
  EXPECT_EQ(crossings, expected);
}

}  // namespace
}  // namespace gf
