// The layers as the code has them: app -> game (play, flight, menus, which
// call each other) -> gaze -> engine, and only the engine touches the
// libraries under it. A file that includes across the rule fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace gf {
namespace {

namespace fs = std::filesystem;

struct Rule {
  const char* folder;
  std::vector<std::string> mustNotInclude;  // prefixes of the included path
};

// The libraries only the engine may name.
const std::vector<std::string> kEngineOnly = {
    "SDL", "epoxy/", "GL/", "AL/", "btBullet", "BulletCollision/", "BulletDynamics/", "LinearMath/", "sqlite3"};

std::vector<std::string> With(std::vector<std::string> v, const std::vector<std::string>& more) {
  v.insert(v.end(), more.begin(), more.end());
  return v;
}

const Rule kRules[] = {
    {"engine", {"gaze/", "play/", "flight/", "menus/", "replay/", "board/", "app/"}},
    {"gaze", With({"play/", "flight/", "menus/", "replay/", "board/", "app/"}, kEngineOnly)},
    {"play", With({"replay/", "board/", "app/"}, kEngineOnly)},
    {"flight", With({"replay/", "board/", "app/"}, kEngineOnly)},
    {"menus", With({"replay/", "board/", "app/"}, kEngineOnly)},
    {"replay", With({"board/", "app/"}, kEngineOnly)},
    // The board server keeps a database of its own (SQLite or PostgreSQL),
    // but never opens a window or a sound device.
    {"board",
     With({"app/"}, {"SDL", "epoxy/", "GL/", "AL/", "btBullet", "BulletCollision/", "BulletDynamics/", "LinearMath/"})},
    {"app", kEngineOnly},
};

TEST(IncludeRule, NoFolderIncludesALayerAboveItOrALibraryBelowTheEngine) {
  const fs::path src = fs::path(GF_FIXTURES_DIR).parent_path().parent_path() / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  const std::regex include(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
  int files = 0;
  for (const Rule& rule : kRules) {
    for (const auto& entry : fs::recursive_directory_iterator(src / rule.folder)) {
      if (!entry.is_regular_file()) continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        for (const std::string& banned : rule.mustNotInclude)
          EXPECT_NE(target.rfind(banned, 0), 0u)
              << fs::relative(entry.path(), src).string() << ":" << n << " includes " << target;
      }
    }
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace gf
