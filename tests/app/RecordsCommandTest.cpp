// `gazeflight records`: the store's best times and medals, by level number.
#include "app/RecordsCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "app/RunBinary.h"
#include "engine/Prefs.h"

namespace gf {
namespace {

class RecordsCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    path = test::TempPath("records.sqlite3");
    std::remove(path.c_str());
    Prefs::Open(path);
    Prefs::SetFloat("highScoreLevel2", 12.345f);
    Prefs::SetInt("progressLevel2", 3);
    Prefs::SetFloat("highScoreLevel10", 40.5f);
    Prefs::SetInt("progressLevel10", 1);
    Prefs::SetInt("progressLevel3", 2);  // a medal with no time
    Prefs::SetFloat("currentScore", 9.f);
    Prefs::SetInt("progressLevelX", 1);     // not a level: ignored
    Prefs::SetFloat("highScoreLevel07", 1.f);  // nor is this
    Prefs::EndFrame();
    Prefs::Close();
  }
  std::string Print(bool json) {
    std::ostringstream out, err;
    EXPECT_EQ(RunRecords({path, json}, out, err), 0);
    return out.str();
  }
  std::string path;
};

TEST_F(RecordsCommand, PrintsATableInLevelOrder) {
  EXPECT_EQ(Print(false),
            "Level   Best time  Medal\n"
            "2           12.35  gold\n"
            "3               -  silver\n"
            "10          40.50  bronze\n");
}

TEST_F(RecordsCommand, PrintsJson) {
  EXPECT_EQ(Print(true),
            R"({"levels":[{"level":2,"bestTime":12.345,"medal":3,"medalName":"gold"},)"
            R"({"level":3,"bestTime":null,"medal":2,"medalName":"silver"},)"
            R"({"level":10,"bestTime":40.5,"medal":1,"medalName":"bronze"}]})"
            "\n");
}

TEST_F(RecordsCommand, TheBinaryPrintsTheSameStore) {
  const test::RunResult r = test::RunBinary("records --json --prefs '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Print(true));
}

}  // namespace
}  // namespace gf
