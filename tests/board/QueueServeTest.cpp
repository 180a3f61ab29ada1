// The game's queue of runs against the real `gazeflight serve` on loopback,
// which flies every run again before it ranks it: the autopilot's best run
// is sent in the background and ranked; a board that is down keeps it queued
// across the game's restart until one start delivers it, once; a run the
// board refuses is dropped once and never sent again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "BoardKit.h"
#include "app/RunBinary.h"
#include "board/client/BoardClient.h"
#include "engine/prefs/Prefs.h"
#include "game/RunRecording.h"
#include "play/HighScoreManager.h"

namespace gf::test {
namespace {

std::vector<Json> Lines(const std::string& path) {
  std::vector<Json> lines;
  std::istringstream in(ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// The lines of one event, without the frame and time every line has.
std::vector<Json> Events(const std::vector<Json>& trace, const std::string& ev) {
  std::vector<Json> found;
  for (Json line : trace) {
    if (line["ev"] != ev) continue;
    line.erase("frame");
    line.erase("t");
    found.push_back(line);
  }
  return found;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class QueueAgainstServe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempPath("queue");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(dir_);
  }

  // The board, on the port it had before when it is started again.
  void StartBoard() {
    std::vector<std::string> args{"serve", "--database", dir_ + "/board.sqlite3"};
    if (port_) args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port_)});
    server_ = std::make_unique<ServerProcess>(GF_BINARY, args, dir_ + "/serve.log");
    ASSERT_GT(server_->port(), 0) << server_->Log();
    if (!port_) {
      port_ = server_->port();
      ASSERT_EQ(
          RunBinary(fmt::format("settings --settings '{}/settings.json' set server http://127.0.0.1:{}", dir_, port_))
              .status,
          0);
      ASSERT_EQ(RunBinary(fmt::format("settings --settings '{}/settings.json' set playerName Ada", dir_)).status, 0);
    }
  }
  // The requests the board has logged while it ran (across its restarts).
  std::string ServeLog() { return serveLog_ + (server_ ? server_->Log() : ""); }
  void StopBoard() {
    serveLog_ += server_->Log();
    EXPECT_EQ(server_->Stop(), 0);
    server_.reset();
  }

  // One game, headless, with its own records and settings.
  std::vector<Json> Play(const std::string& args) {
    const RunResult r =
        RunBinary(fmt::format("--headless {} --settings '{}/settings.json' --prefs '{}/records.sqlite3' "
                              "--trace '{}/trace.jsonl'",
                              args, dir_, dir_, dir_),
                  "", 120);
    EXPECT_EQ(r.status, 0) << r.err;
    err_ = r.err;
    return Lines(dir_ + "/trace.jsonl");
  }
  // The autopilot flies level 1 to its first best time, and quits; each
  // frame waits for the board's answers, so the finish screen hears it.
  std::vector<Json> FlyLevel1() { return Play("--board-wait --racing --start-level 1 --seconds 12"); }

  // What the game's records hold queued for level 1.
  std::string Queued() {
    for (const auto& [key, bytes] : Prefs::Read(dir_ + "/records.sqlite3").blobs)
      if (key == board::QueueKey(1)) return bytes;
    return {};
  }
  void SetQueued(const std::string& code) {
    HighScoreManager::DeclareRecords();
    Prefs::Open(dir_ + "/records.sqlite3");
    Prefs::SetBlob(board::QueueKey(1), code);
    Prefs::EndFrame();
    Prefs::Close();
  }
  Json Board1() { return Http(port_, "GET", "/api/v1/levels/1/board").json(); }

  std::string dir_, err_, serveLog_;
  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
};

TEST_F(QueueAgainstServe, TheAutopilotsBestRunIsSentAndRankedAsTheBoardFliesIt) {
  StartBoard();
  const auto trace = FlyLevel1();
  const auto submitted = Events(trace, "runSubmitted");
  ASSERT_EQ(submitted.size(), 1u) << err_;
  EXPECT_EQ(submitted[0], (Json{{"ev", "runSubmitted"}, {"level", 1}, {"status", 201}, {"rank", 1}}));
  const Json board = Board1();
  ASSERT_EQ(board["entries"].size(), 1u) << board;
  EXPECT_EQ(board["entries"][0]["player"], "Ada");
  bool shown = false;
  for (const Json& l : Events(trace, "label"))
    shown = shown || (l["path"] == "/Screens/Finish/BoardRank" && l["text"] == "World rank 1 of 1");
  EXPECT_TRUE(shown);
  EXPECT_EQ(Queued(), "");
  EXPECT_EQ(err_.find("warning"), std::string::npos) << err_;
  // The time on the board is the board's own flight of the run: the time the game measured.
  const auto records = Json::parse(RunBinary(fmt::format("records --json --prefs '{}/records.sqlite3'", dir_)).out);
  EXPECT_NEAR(board["entries"][0]["seconds"].get<double>(), records["levels"][0]["bestTime"].get<double>(), 0.006)
      << records;
}

TEST_F(QueueAgainstServe, ARunFlownWhileTheBoardIsDownIsDeliveredOnceByALaterStart) {
  StartBoard();
  StopBoard();
  auto trace = FlyLevel1();
  EXPECT_TRUE(Events(trace, "runSubmitted").empty());
  EXPECT_EQ(Count(err_, "cannot reach the board"), 1u) << err_;
  const std::string queued = Queued();
  EXPECT_EQ(queued.rfind("gfrun1:", 0), 0u) << queued;

  // Still down: a start that cannot send keeps it.
  trace = Play("--frames 30");
  EXPECT_EQ(Queued(), queued);

  StartBoard();
  trace = Play("--frames 2");  // sent at the start; the end waits for the answer
  const auto submitted = Events(trace, "runSubmitted");
  ASSERT_EQ(submitted.size(), 1u) << err_;
  EXPECT_EQ(submitted[0]["status"], 201);
  EXPECT_EQ(Queued(), "");
  Play("--frames 30");
  EXPECT_EQ(Count(ServeLog(), "POST /api/v1/runs 201"), 1u) << ServeLog();
  EXPECT_EQ(Board1()["entries"].size(), 1u);
}

TEST_F(QueueAgainstServe, AForgedRunIsRefusedDroppedAndSaidSoOnce) {
  StartBoard();
  StopBoard();
  FlyLevel1();
  RunCode code;
  std::string why;
  ASSERT_TRUE(RunCode::FromText(Queued(), code, why)) << why;
  std::vector<FrameInput> frames;
  RunCode::Frames it(code);
  for (FrameInput f; it.Next(f, why);) frames.push_back(f);
  // A second faster than it flew.
  SetQueued(RunCode::ToText(RunCode::Encode(code.level, code.levelHash, code.simulationVersion, code.claimedTime - 1.f,
                                            code.start, frames, code.keys)));

  StartBoard();
  auto trace = Play("--frames 2");
  const auto submitted = Events(trace, "runSubmitted");
  ASSERT_EQ(submitted.size(), 1u) << err_;
  EXPECT_EQ(submitted[0], (Json{{"ev", "runSubmitted"}, {"level", 1}, {"status", 422}, {"rank", 0}}));
  EXPECT_EQ(Count(err_, "refused level 1's run, which is dropped"), 1u) << err_;
  EXPECT_EQ(Queued(), "");
  trace = Play("--frames 30");
  EXPECT_TRUE(Events(trace, "runSubmitted").empty());
  EXPECT_EQ(Count(ServeLog(), "POST /api/v1/runs"), 1u) << ServeLog();
  EXPECT_TRUE(Board1()["entries"].empty());
}

}  // namespace
}  // namespace gf::test
