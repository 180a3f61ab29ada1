// The game's side of the board against a board on loopback: what it sends,
// what it believes of the answers, and the queue of runs in the records
// store (kept across restarts, sent once, dropped only on a refusal).
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "LoopbackBoard.h"
#include "app/RunBinary.h"
#include "board/client/Api.h"
#include "board/client/BoardClient.h"
#include "board/client/PlayerKey.h"
#include "engine/Runtime.h"
#include "engine/Trace.h"
#include "engine/prefs/Prefs.h"
#include "engine/prefs/Settings.h"
#include "game/GameRuntime.h"
#include "play/GhostRun.h"
#include "play/HighScoreManager.h"

namespace gf::board {
namespace {

using test::LoopbackBoard;
using test::LoopbackReply;
using test::LoopbackRequest;

// `text` must be a URL that parses: the result is dereferenced unchecked and the reason in `why`
// is dropped.
ServerUrl Url(const std::string& text) {
  std::string why;
  return *ParseServerUrl(text, why);
}

// `entries` goes in as raw JSON, so callers join several Entry() results with commas, and an empty
// string gives a board with no entries.
std::string Page(int level, const std::string& entries) {
  return "{\"level\":" + std::to_string(level) + ",\"entries\":[" + entries + "],\"next\":null}";
}

// Nothing is checked here: a negative time or a name with markup goes out as given, which the bad
// rows below rely on.
std::string Entry(int rank, const std::string& player, double seconds, int id) {
  return nlohmann::json{{"rank", rank},    {"player", player}, {"seconds", seconds},
                        {"medal", "Gold"}, {"id", id},         {"at", "2026-12-25T20:00:00Z"}}
      .dump();
}

// A flyable-looking ghost of `level` that finishes in `seconds`.
std::string GhostCode(int level, float seconds) {
  GhostRun run;
  run.level = level;
  run.finishTime = seconds;
  // Samples go on up to one interval past the finish, so the finish time lies within them. Were
  // the interval 0.5, a run of 10 seconds would get k = 0 to 21, the last at 10.5.
  for (int k = 0; k * run.interval <= seconds + run.interval; ++k)
    run.samples.push_back({Vec3(0.f, 0.f, 0.01f * static_cast<float>(k)), Quat(1.f, 0.f, 0.f, 0.f)});
  run.splits = {seconds};
  return run.ToCode();
}

// A bad answer must fail with a message holding the row's text, so a row pins which check refuses
// it and not just that one does. The huge row is 3 << 20 = 3,145,728 spaces, which is no JSON
// either, yet its size must be what is reported.
TEST(BoardAnswers, ABoardIsBelievedOnlyInTheShapeItPromises) {
  struct Row {
    const char* name;
    LoopbackReply reply;
    const char* error;  // null: believed
  } const rows[] = {
      {"good", {200, Page(2, Entry(1, "Ada", 12.34, 7) + "," + Entry(2, "Zoë", 15, 9))}, nullptr},
      {"empty", {200, Page(2, "")}, nullptr},
      {"garbage", {200, "<html>oops</html>"}, "not JSON"},
      {"another level", {200, Page(3, Entry(1, "Ada", 12.34, 7))}, "not a board of level 2"},
      {"out of order", {200, Page(2, Entry(2, "Ada", 12.34, 7) + "," + Entry(1, "Bo", 13, 8))}, "out of order"},
      {"a bad name", {200, Page(2, Entry(1, "<b>x</b>", 12.34, 7))}, "is not one"},
      {"a time of none", {200, Page(2, Entry(1, "Ada", -1, 7))}, "is not one"},
      {"huge", {200, std::string(3 << 20, ' ')}, "too large"},
      {"trickle", {200, Page(2, ""), "application/json", 40}, "did not arrive in time"},
      {"an error", {503, "{\"error\":\"busy\"}"}, "answered 503 (busy)"},
  };
  // The trickle row has to run out of time, so a short deadline keeps the test quick. The rows
  // that expect another outcome must be answered within it too.
  HttpLimits quick;
  quick.deadline = std::chrono::milliseconds(800);
  for (const Row& r : rows) {
    LoopbackBoard server([&](const LoopbackRequest&) { return r.reply; });
    const BoardFetch got = FetchBoard(Url(server.url()), 2, "", kBoardPageSize, quick);
    if (!r.error) {
      EXPECT_TRUE(got.ok) << r.name << ": " << got.error;
      continue;
    }
    EXPECT_FALSE(got.ok) << r.name;
    EXPECT_TRUE(got.entries.empty() || !got.ok) << r.name;
    EXPECT_NE(got.error.find(r.error), std::string::npos) << r.name << ": " << got.error;
  }
}

// The first page has no Zoë, so the client must ask again with `around=`, where ë is its UTF-8
// bytes C3 AB, percent-encoded. That answer spells the name zoË, so it counts as the player's only
// if case is ignored beyond ASCII as well.
TEST(BoardAnswers, ThePlayersOwnEntryIsFoundOnThePageOrAroundTheirName) {
  LoopbackBoard server([](const LoopbackRequest& r) {
    if (r.target.find("around=Zo%C3%AB") != std::string::npos)
      return LoopbackReply{200, Page(4, Entry(31, "zoË", 40, 77))};
    return LoopbackReply{200, Page(4, Entry(1, "Ada", 12.34, 7))};
  });
  const BoardFetch got = FetchBoard(Url(server.url()), 4, "Zoë", kBoardPageSize);
  ASSERT_TRUE(got.ok) << got.error;
  // One and not two: the entry found around the name goes to `own` and is not appended to the
  // page.
  EXPECT_EQ(got.entries.size(), 1u);
  EXPECT_EQ(got.own.rank, 31);
  EXPECT_EQ(server.requests().front().target, "/api/v1/levels/4/board?limit=20");
}

// The first three rows serve the same code and change only what the caller asks for, so a refusal
// there comes from comparing the ghost with the entry. The damaged row keeps the code's length and
// overwrites its last nine characters.
TEST(BoardAnswers, AGhostMustBeOfTheEntrysLevelAndTime) {
  const std::string good = GhostCode(2, 10.f);
  struct Row {
    const char* name;
    std::string body;
    int level;
    float seconds;
    const char* error;
  } const rows[] = {
      {"right", good, 2, 10.f, nullptr},
      {"another level", good, 3, 10.f, "of level 2, not 3"},
      {"another time", good, 2, 11.f, "not the entry's time"},
      {"not a ghost", "gfrun1:AAAA", 2, 10.f, "refused"},
      {"damaged", good.substr(0, good.size() - 9) + "!!!!!!!!!", 2, 10.f, "refused"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The reply ends in a newline that is not part of the code. The comparison with `good` below
    // holds only if the client strips it.
    LoopbackBoard server([&](const LoopbackRequest&) { return LoopbackReply{200, r.body + "\n", "text/plain"}; });
    const GhostFetch got = FetchGhostCode(Url(server.url()), 5, r.level, r.seconds);
    EXPECT_EQ(server.requests().at(0).target, "/api/v1/runs/5/ghost");
    if (!r.error) {
      EXPECT_TRUE(got.ok) << r.name << ": " << got.error;
      EXPECT_EQ(got.code, good);
      continue;
    }
    EXPECT_FALSE(got.ok) << r.name;
    EXPECT_NE(got.error.find(r.error), std::string::npos) << r.name << ": " << got.error;
  }
}

// The queue, in the game's own runtime: a records file, a board, frames.
class BoardQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = test::TempPath("records.sqlite3");
    std::filesystem::remove(prefs_);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so without this trace_, which the trace sink points
    // at, would be gone before the runtime.
    game_.reset();
    // SQLite can leave a write-ahead log and a shared memory file beside the database. The empty
    // suffix is the database itself.
    for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(prefs_ + side);
  }

  // One game's session: opens the records, attaches a board at `url` that
  // sends the code "gfrun1:LEVEL-N" for a best of level N.
  Board& StartGame(const std::string& url) {
    // Ends the previous session first: assignment alone would build the new runtime while the old
    // one still lived. A Board& from an earlier call must not be used after this.
    game_.reset();
    game_ = MakeGameRuntime();
    HighScoreManager::DeclareRecords();
    Prefs::Open(prefs_);
    Settings::Override("playerName", "Ada");
    auto client = std::make_unique<BoardClient>(
        Url(url), [](int level) { return std::optional<std::string>("gfrun1:level-" + std::to_string(level)); });
    // Moving the pointer into the Board leaves the client itself where it is, so this reference
    // still holds for SendQueued below.
    BoardClient& c = *client;
    Board& board = Runtime::current().Attach(std::make_unique<Board>(std::move(client)));
    Trace::SetSink(&trace_);
    // Picks up runs that an earlier session left in the records file. The sink is set before this
    // so that their trace lines are caught.
    c.SendQueued();
    return board;
  }
  // The order matters: drain the client, let EndFrame store what that changed, then close. The
  // cast holds because StartGame attaches a BoardClient.
  void EndGame(Board& board) {
    static_cast<BoardClient&>(board.link()).Drain(board, 5.0);
    Prefs::EndFrame();
    Prefs::Close();
  }
  // Frames until `done`, for at most five seconds.
  template <class F>
  void Frames(Board& board, F done) {
    // Giving up after the five seconds is silent, so callers must check for themselves that what
    // they waited for has happened.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) {
      board.Poll();
      Prefs::EndFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Reads the records file rather than the open store, so it shows what a restart would find. An
  // empty string means that no run is queued for the level.
  std::string Queued(int level) {
    Prefs::Flush();
    for (const auto& [key, bytes] : Prefs::Read(prefs_).blobs)
      if (key == QueueKey(level)) return bytes;
    return {};
  }

  std::unique_ptr<Runtime> game_;  // one game's session; dropping it ends the game
  std::string prefs_;
  std::ostringstream trace_;
};

TEST_F(BoardQueue, ANewBestIsSentOnceWithTheKeyAndRankedOnTheFinishFrame) {
  LoopbackBoard server([](const LoopbackRequest&) {
    return LoopbackReply{201, R"({"id":11,"level":3,"seconds":20.5,"rank":2,"of":9,"best":true})"};
  });
  Board& board = StartGame(server.url());
  board.RunBecameBest(3);
  EXPECT_TRUE(board.sending(3));
  Prefs::EndFrame();
  EXPECT_EQ(Queued(3), "gfrun1:level-3");  // in the records before any answer
  Frames(board, [&] { return board.lastAnswer(3) != nullptr; });
  ASSERT_NE(board.lastAnswer(3), nullptr);
  EXPECT_EQ(board.lastAnswer(3)->rank, 2);
  EXPECT_EQ(board.Of(3).of, 9);
  EXPECT_NE(trace_.str().find(R"("ev":"runSubmitted","level":3,"status":201,"rank":2)"), std::string::npos)
      << trace_.str();
  Prefs::EndFrame();
  EXPECT_EQ(Queued(3), "");
  const auto sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/api/v1/runs");
  EXPECT_EQ(nlohmann::json::parse(sent[0].body), (nlohmann::json{{"player", "Ada"}, {"run", "gfrun1:level-3"}}));
  // SetUp removed the records file, so this key was made during this session. It is read before
  // EndGame closes the store.
  const std::string key = Prefs::GetBlob(kPlayerKeyRecord);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(sent[0].authorization, "Bearer " + key);
  EndGame(board);
}

// Three sessions share one records file: the first fails to send and keeps the run, the second
// sends it, and the third must find the queue empty.
TEST_F(BoardQueue, ABoardThatIsDownKeepsTheRunForALaterStartWhichSendsItOnce) {
  Board& offline = StartGame("http://127.0.0.1:" + std::to_string(LoopbackBoard::ClosedPort()));
  testing::internal::CaptureStderr();
  offline.RunBecameBest(5);
  Prefs::EndFrame();
  Frames(offline, [&] { return offline.deferred(5) != nullptr; });
  EndGame(offline);
  const std::string warned = testing::internal::GetCapturedStderr();
  EXPECT_NE(warned.find("cannot reach the board"), std::string::npos) << warned;
  EXPECT_EQ(trace_.str().find("runSubmitted"), std::string::npos);
  EXPECT_EQ(Queued(5), "gfrun1:level-5");

  LoopbackBoard server([](const LoopbackRequest&) {
    return LoopbackReply{201, R"({"id":1,"level":5,"seconds":30,"rank":1,"of":1,"best":true})"};
  });
  Board& online = StartGame(server.url());
  // RunBecameBest is not called in this session, so the run can only come from the queue that
  // StartGame sends.
  Frames(online, [&] { return online.lastAnswer(5) != nullptr; });
  EndGame(online);
  EXPECT_EQ(server.Count("POST"), 1);
  EXPECT_EQ(Queued(5), "");

  Board& again = StartGame(server.url());
  EndGame(again);
  EXPECT_EQ(server.Count("POST"), 1);  // nothing left to send
}

// What decides is whether the board gave a verdict. A 422 or 403 is a refusal and takes the run
// out of the queue; a 201 whose body is not JSON, or whose rank is a string, proves nothing, so
// the run stays for another try.
TEST_F(BoardQueue, ARefusalDropsTheRunAndSaysSoOnce_ABadAnswerKeepsIt) {
  struct Row {
    int status;
    const char* body;
    bool dropped;
    const char* warning;
  } const rows[] = {
      {422, R"({"error":"the run does not finish the level"})", true, "refused level 2's run, which is dropped"},
      {403, R"({"error":"that name belongs to another key"})", true, "that name belongs to another key"},
      {201, "not json at all", false, "not used"},
      {201, R"({"rank":"first"})", false, "not understood"},
  };
  for (const Row& r : rows) {
    LoopbackBoard server([&](const LoopbackRequest&) { return LoopbackReply{r.status, r.body}; });
    // trace_ gathers over sessions, and the check for runSubmitted below must see this row's lines
    // only.
    trace_.str("");
    Board& board = StartGame(server.url());
    testing::internal::CaptureStderr();
    board.RunBecameBest(2);
    Prefs::EndFrame();
    Frames(board, [&] { return board.lastAnswer(2) || board.deferred(2); });
    EndGame(board);
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find(r.warning), std::string::npos) << r.status << " " << r.body << ": " << warned;
    // First and last match at the same place means a single one. Both would also be equal if the
    // text were missing, which the line above rules out.
    EXPECT_EQ(warned.find(r.warning), warned.rfind(r.warning)) << "said once: " << warned;
    EXPECT_EQ(Queued(2).empty(), r.dropped) << r.status << " " << r.body;
    const bool traced =
        trace_.str().find(R"("ev":"runSubmitted","level":2,"status":)" + std::to_string(r.status)) != std::string::npos;
    EXPECT_EQ(traced, r.dropped) << trace_.str();
    // The last two rows leave their run queued, and the next StartGame would send it again if the
    // file stayed.
    std::filesystem::remove(prefs_);
  }
}

}  // namespace
}  // namespace gf::board
