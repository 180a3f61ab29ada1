// Scene files that once broke the game, and files built to: each one handed
// to the game binary must be refused before the first frame with exit
// status 3 and one message naming the file, never a crash. Every file in
// the fixtures' bad/ folder is tried, so a crash found by fuzzing stays
// fixed once its input is saved there.
#include <gtest/gtest.h>

#include <string>

#include "ReliabilityKit.h"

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

}  // namespace
}  // namespace gf::reliability
