// `gazeflight board` against the real server on loopback (its test build,
// whose verifier takes made-up run codes).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "BoardKit.h"
#include "app/RunBinary.h"

namespace gf {
namespace {

using Json = nlohmann::json;

TEST(BoardCommand, PrintsTheBoardWithYourEntryMarkedAndExits3WhenTheBoardIsGone) {
  const std::string db = test::TempPath("board.sqlite3"), settings = test::TempPath("settings.json");
  for (const std::string& f : {db, settings}) std::filesystem::remove(f);
  // Held by pointer so that the test can end the server halfway through.
  auto server = std::make_unique<test::ServerProcess>(GF_FAKE_SERVER, std::vector<std::string>{"--database", db},
                                                      test::TempPath("serve.log"));
  const int port = server->port();
  ASSERT_GT(port, 0) << server->Log();
  for (const auto& [player, seconds] : {std::pair<const char*, double>{"Ann", 12.5}, {"Bo", 20.25}}) {
    // The made-up code carries level, time and name: Ann's is gfrun1:fake:1:12.5:Ann. Each player
    // also posts under a key of their own.
    const std::string body =
        Json{{"player", player}, {"run", fmt::format("gfrun1:fake:1:{}:{}", seconds, player)}}.dump();
    ASSERT_EQ(test::Http(port, "POST", "/api/v1/runs", body, std::string("key-of-") + player + "-0123456789").status,
              201);
  }
  // Lower case on purpose: the board has "Bo", so the marks expected below appear only if the name
  // is matched without regard to case.
  ASSERT_EQ(test::RunBinary("settings --settings '" + settings + "' set playerName bo").status, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  const test::RunResult table = test::RunBinary("board 1 --server " + url + " --settings '" + settings + "'");
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_NE(table.out.find("      1  Ann"), std::string::npos) << table.out;
  // The `>` stands in the first column of the player's own row, where Ann's row has a space.
  EXPECT_NE(table.out.find(">     2  Bo"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("(you)"), std::string::npos) << table.out;
  const test::RunResult json = test::RunBinary("board 1 --json --server " + url + " --settings '" + settings + "'");
  ASSERT_EQ(json.status, 0) << json.err;
  const Json j = Json::parse(json.out);
  ASSERT_EQ(j["entries"].size(), 2u);
  EXPECT_EQ(j["entries"][1]["you"], true);
  EXPECT_EQ(j["own"]["rank"], 2);

  // The destructor kills the process and waits for it, so nothing listens on the port by the time
  // the next command runs. The same command and settings must now give exit status 3 and an
  // explanation on stderr.
  server.reset();
  const test::RunResult gone = test::RunBinary("board 1 --server " + url + " --settings '" + settings + "'");
  EXPECT_EQ(gone.status, 3);
  EXPECT_NE(gone.err.find("cannot read level 1's board"), std::string::npos) << gone.err;
}

}  // namespace
}  // namespace gf
