// The board's API through the real server on loopback, over both stores:
// every case runs once on SQLite and once on a throwaway PostgreSQL.
// The server here flies runs with the stand-in of BoardFakeServer.cpp, so
// a case can make any board it needs (ties, long boards) in moments.
#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "board/BoardKit.h"
#include "board/Db.h"

namespace gf::test {
namespace {

// Starts real server processes, sends them HTTP requests and checks the JSON answers. SetUp picks
// a database for the case, Start launches a server on it, and Submit and BoardOf talk to that
// server by its port. The database outlives the server process, so a case can stop or kill one
// server, start a second on the same data and read what was kept. Run codes built by Code carry
// their level and time as text, which lets a case set the result it wants. One case works on the
// Db interface directly, and the last one shares a PostgreSQL database between two servers.
enum class StoreKind { Sqlite, Postgres };

// Built on the first call and then shared by the whole process, so a run filtered down to SQLite
// cases does not construct a cluster.
PostgresCluster& Cluster() {
  static PostgresCluster cluster;
  return cluster;
}

// Of this process alone: a server is found by the address its log names, so
// a test run elsewhere at the same time must never write to the same log.
std::string LogPath(const std::string& name) {
  return ::testing::TempDir() + "gf_board_" + std::to_string(::getpid()) + "_" + name + ".log";
}

// Derived from the name so that a case can compute a player's key again when it needs it. The tail
// keeps keys of short names long: Bo's has 20 characters, while the server answers 401 to a key
// like "short".
std::string KeyOf(const std::string& player) { return "key-of-" + player + "-0123456789"; }
// to_string writes six decimals, so Code(1, 12.5, "a") is "gfrun1:fake:1:12.500000:a". The tag
// keeps two runs of equal level and time apart; without it they would be one and the same run to
// the server.
std::string Code(int level, double seconds, const std::string& tag) {
  return "gfrun1:fake:" + std::to_string(level) + ":" + std::to_string(seconds) + ":" + tag;
}
std::string Body(const std::string& player, const std::string& code) {
  return Json{{"player", player}, {"run", code}}.dump();
}

// GoogleTest builds a new fixture object for each case and store, so database_ and servers_ start
// afresh and no case sees another's runs.
class Board : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::Postgres) {
      // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the case's body, so a machine
      // without a working cluster still runs the SQLite half.
      if (!Cluster().ok()) GTEST_SKIP() << Cluster().why();
      database_ = Cluster().NewDatabase();
    } else {
      database_ = ::testing::TempDir() + "gf_board_" + std::to_string(::getpid()) + "_" + Name() + ".sqlite3";
      // SQLite keeps its write-ahead log and shared memory in files beside the database. Leftovers
      // of an earlier process with the same id must go together with the main file, or they would
      // be taken as belonging to the new one.
      for (const char* side : {"", "-wal", "-shm"}) fs::remove(database_ + side);
    }
  }

  // A parameterized case is called something like "RefusesWhatIsNotAGoodRun/SQLite". The slash
  // would be read as a directory in the database and log paths, so it becomes an underscore.
  std::string Name() const {
    std::string n = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : n)
      if (c == '/') c = '_';
    return n;
  }

  std::unique_ptr<ServerProcess> Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--database", database_});
    // Cases that are not about the rate limit must not run into it. The check looks for
    // --submit-rate alone, so a case that sets its own rate gives its own burst along with it.
    if (std::find(args.begin(), args.end(), "--submit-rate") == args.end())
      args.insert(args.end(), {"--submit-rate", "100000", "--submit-burst", "100000"});
    // The counter gives a second server in the same case a log of its own; otherwise the address
    // written by the first could be taken for that of the second.
    auto s = std::make_unique<ServerProcess>(GF_FAKE_SERVER, args, LogPath(Name() + "_" + std::to_string(++servers_)));
    // A fatal assertion needs a function returning void, so this one only records the failure and
    // the case goes on.
    EXPECT_GT(s->port(), 0) << s->Log();
    return s;
  }

  // With no key given, the player's own is used. A request without a key therefore cannot be sent
  // from here; cases that need one call Http themselves.
  HttpResponse Submit(int port, const std::string& player, const std::string& code, std::string key = "") {
    return Http(port, "POST", "/api/v1/runs", Body(player, code), key.empty() ? KeyOf(player) : key);
  }

  // Expects 200, so queries that should be refused go through Http instead. The query is appended
  // as it is and must bring its own "?".
  Json BoardOf(int port, int level, const std::string& query = "") {
    const HttpResponse r = Http(port, "GET", "/api/v1/levels/" + std::to_string(level) + "/board" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json();
  }

  static std::vector<std::string> Players(const Json& board) {
    std::vector<std::string> names;
    for (const auto& e : board["entries"]) names.push_back(e["player"]);
    return names;
  }

  std::string database_;
  int servers_ = 0;
};

TEST_P(Board, RanksOneEntryPerPlayerWithTiesToWhoFlewFirst) {
  auto server = Start();
  const int port = server->port();
  // What the server should answer right after this run: rank is the place of the player's best
  // entry, and of counts players, not runs. After the fifth step five runs are stored, but of is
  // still 3.
  struct Step {
    const char* player;
    double seconds;
    bool best;
    int rank, of;
  };
  const Step steps[] = {
      {"Ann", 12.5, true, 1, 1},  {"Bo", 9.25, true, 1, 2},
      {"Cy", 12.5, true, 3, 3},    // ties Ann's time, sent later: below her
      {"Ann", 11.0, true, 2, 3},   // Ann improves: still one entry for her
      {"Ann", 15.0, false, 2, 3},  // a slower run is kept, but is not her entry
      {"Dee", 35.0, true, 4, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.player) + " in " + std::to_string(s.seconds) + " s");
    // The tag holds the player's name because Ann and Cy both fly 12.5 s on level 1. With equal
    // codes Cy's run would count as Ann's and be refused with 409.
    const HttpResponse r =
        Submit(port, s.player, Code(1, s.seconds, std::string(s.player) + std::to_string(s.seconds)));
    ASSERT_EQ(r.status, 201) << s.player << " " << r.body;
    const Json j = r.json();
    EXPECT_EQ(j["level"], 1);
    EXPECT_DOUBLE_EQ(j["seconds"].get<double>(), s.seconds);
    EXPECT_EQ(j["best"], s.best) << s.player << " " << s.seconds;
    EXPECT_EQ(j["rank"], s.rank) << s.player << " " << s.seconds;
    EXPECT_EQ(j["of"], s.of);
    EXPECT_GT(j["id"].get<int64_t>(), 0);
  }
  // Final order by best time: Bo 9.25, Ann 11.0, Cy 12.5, Dee 35.0. Ann's 12.5 and 15.0 do not
  // show.
  const Json board = BoardOf(port, 1);
  EXPECT_EQ(Players(board), (std::vector<std::string>{"Bo", "Ann", "Cy", "Dee"}));
  // Medals do not follow the rank: Ann in second place and Cy in third both hold Silver.
  const char* medals[] = {"Gold", "Silver", "Silver", "None"};
  for (size_t i = 0; i < board["entries"].size(); ++i) {
    const Json& e = board["entries"][i];
    EXPECT_EQ(e["rank"], i + 1);
    EXPECT_EQ(e["medal"], medals[i]) << e;
    EXPECT_TRUE(e["at"].get<std::string>().ends_with("Z"));
    // Each entry's ghost and code are there to download.
    const HttpResponse ghost = Http(port, "GET", "/api/v1/runs/" + std::to_string(e["id"].get<int64_t>()) + "/ghost");
    EXPECT_EQ(ghost.status, 200);
    EXPECT_EQ(ghost.body.rfind("gfghost1:", 0), 0u) << ghost.body;
    EXPECT_EQ(ghost.Header("content-type").rfind("text/plain", 0), 0u);
    const HttpResponse code = Http(port, "GET", "/api/v1/runs/" + std::to_string(e["id"].get<int64_t>()));
    EXPECT_EQ(code.body.rfind("gfrun1:", 0), 0u) << code.body;
  }
  // Four entries fit on one page of the default size, so there is no cursor to a next one.
  EXPECT_EQ(board["next"], nullptr);
  EXPECT_EQ(Players(BoardOf(port, 2)), std::vector<std::string>{});  // another level's board is its own
}

TEST_P(Board, PagesForwardsAndBackwardsWithoutGapsOrRepeats) {
  auto server = Start();
  const int port = server->port();
  std::vector<std::string> all;
  // The division is between integers: P0 and P1 get 20 s, P2 and P3 get 21 s, and so on up to P10
  // alone at 25 s.
  for (int i = 0; i < 11; ++i) {
    const std::string name = "P" + std::to_string(i);
    // Pairs of equal times: ties must page in a stable order too.
    ASSERT_EQ(Submit(port, name, Code(3, 20 + i / 2, name)).status, 201);
    // Times do not fall from one player to the next and ties go to the earlier run, so the order
    // of sending is the order expected on the board.
    all.push_back(name);
  }
  std::vector<std::string> forward;
  std::vector<std::string> cursors;
  Json page = BoardOf(port, 3, "?limit=4");
  EXPECT_EQ(page["prev"], nullptr);
  // Eleven entries at four a page come as 4, 4 and 3. The loop leaves page on the last one, which
  // is where the way back starts.
  for (;;) {
    for (const auto& n : Players(page)) forward.push_back(n);
    if (page["next"].is_null()) break;
    cursors.push_back(page["next"]);
    page = BoardOf(port, 3, "?limit=4&after=" + page["next"].get<std::string>());
    // Checked before the new names are added: forward holds 4 names when the second page must
    // start at rank 5, and 8 when the third must start at 9.
    EXPECT_EQ(page["entries"][0]["rank"], forward.size() + 1);
  }
  EXPECT_EQ(forward, all);
  // And back from the last page to the first.
  std::vector<std::string> backward = Players(page);
  // Earlier pages go in front of what is collected: P8 to P10 first, then P4 to P7, then P0 to P3.
  // A null prev marks the first page.
  while (!page["prev"].is_null()) {
    page = BoardOf(port, 3, "?limit=4&before=" + page["prev"].get<std::string>());
    auto names = Players(page);
    backward.insert(backward.begin(), names.begin(), names.end());
  }
  EXPECT_EQ(backward, all);
  EXPECT_EQ(page["entries"][0]["rank"], 1);

  // A bad query on a real board is 400. The limits 0 and 101 lie just outside the accepted range;
  // other cases here use 1 and 100 with success. cursors[0] worked above, so the last query is
  // refused for combining it with around.
  for (const std::string& bad :
       std::vector<std::string>{"?after=xyz", "?after=0000000000000000-1-1-1", "?limit=101", "?limit=0", "?limit=-1",
                                "?limit=2&limit=3", "?after=" + cursors[0] + "&around=P1"})
    EXPECT_EQ(Http(port, "GET", "/api/v1/levels/3/board" + bad).status, 400) << bad;
  // A path that names nothing is 404 rather than 400. Levels 0 and 11 are the neighbours of the
  // range 1 to 10.
  for (const std::string missing : {"/api/v1/levels/0/board", "/api/v1/levels/11/board", "/api/v1/levels/x/board",
                                    "/api/v1/runs/999999", "/api/v1/runs/0/ghost", "/api/v1/nothing"})
    EXPECT_EQ(Http(port, "GET", missing).status, 404) << missing;
}

TEST_P(Board, AroundANameShowsItsNeighbours) {
  auto server = Start();
  const int port = server->port();
  // R1 flies 31 s and R9 39 s, so the number in a name is also its rank.
  for (int i = 1; i <= 9; ++i)
    ASSERT_EQ(Submit(port, "R" + std::to_string(i), Code(2, 30 + i, "r" + std::to_string(i))).status, 201);
  struct Case {
    const char* name;
    int firstRank, lastRank;
  };
  // Five entries are centred on the name where there is room: R5 gets ranks 3 to 7. Near an end
  // the window shifts instead of shrinking, so R2 gets 1 to 5 and R9 gets 5 to 9. The lower-case
  // "r9" must find R9.
  for (const Case c : {Case{"R1", 1, 5}, {"R2", 1, 5}, {"R5", 3, 7}, {"R9", 5, 9}, {"r9", 5, 9}}) {
    const Json page = BoardOf(port, 2, std::string("?limit=5&around=") + c.name);
    ASSERT_EQ(page["entries"].size(), 5u) << c.name;
    EXPECT_EQ(page["entries"][0]["rank"], c.firstRank) << c.name;
    EXPECT_EQ(page["entries"][4]["rank"], c.lastRank) << c.name;
    // A cursor is null exactly when the page touches that end of the nine entries. The page around
    // R5 touches neither and has both.
    EXPECT_EQ(page["prev"].is_null(), c.firstRank == 1) << c.name;
    EXPECT_EQ(page["next"].is_null(), c.lastRank == 9) << c.name;
  }
  EXPECT_EQ(Http(port, "GET", "/api/v1/levels/2/board?around=Nobody%20Here").status, 404);
  EXPECT_EQ(BoardOf(port, 2, "?limit=1&around=R5")["entries"][0]["player"], "R5");
}

TEST_P(Board, DeletingAPlayerRemovesEverythingOfTheirs) {
  auto server = Start();
  const int port = server->port();
  ASSERT_EQ(Submit(port, "Gone", Code(1, 12, "g1")).status, 201);
  // The id of the run on the second level is kept to show later that its code and ghost went with
  // the player, not just the board entry.
  const int64_t id = Submit(port, "Gone", Code(2, 14, "g2")).json()["id"];
  ASSERT_EQ(Submit(port, "Stays", Code(1, 13, "s1")).status, 201);

  // The refusals come while Gone still exists: no key is 401, another player's key is 403, and a
  // name nobody has is 404 even with a key. The delete that works spells the name in another case.
  EXPECT_EQ(Http(port, "DELETE", "/api/v1/players/Gone").status, 401);
  EXPECT_EQ(Http(port, "DELETE", "/api/v1/players/Gone", "", KeyOf("Stays")).status, 403);
  EXPECT_EQ(Http(port, "DELETE", "/api/v1/players/Nobody", "", KeyOf("Nobody")).status, 404);
  const HttpResponse done = Http(port, "DELETE", "/api/v1/players/gONE", "", KeyOf("Gone"));
  EXPECT_EQ(done.status, 204);
  EXPECT_TRUE(done.body.empty());

  EXPECT_EQ(Players(BoardOf(port, 1)), std::vector<std::string>{"Stays"});
  EXPECT_TRUE(Players(BoardOf(port, 2)).empty());
  EXPECT_EQ(Http(port, "GET", "/api/v1/runs/" + std::to_string(id)).status, 404);
  EXPECT_EQ(Http(port, "GET", "/api/v1/runs/" + std::to_string(id) + "/ghost").status, 404);
  // The name is free again, for any key.
  EXPECT_EQ(Submit(port, "Gone", Code(1, 20, "new"), "a-brand-new-key-0000").status, 201);
}

TEST_P(Board, ARunBelongsToOnePlayerAndANameToOneKey) {
  auto server = Start();
  const int port = server->port();
  const std::string code = Code(4, 18, "mine");
  const HttpResponse first = Submit(port, "Ann", code);
  ASSERT_EQ(first.status, 201);
  // The same run again, even under the name typed differently: one entry.
  for (const char* as : {"Ann", " ann "}) {
    // The key is passed outright because KeyOf(" ann ") would build a different key from Ann's,
    // and the server would see a stranger using her name.
    const HttpResponse again = Submit(port, as, code, KeyOf("Ann"));
    EXPECT_EQ(again.status, 201) << again.body;
    // Sending a run again is answered like the first time, with the first id and a count of one,
    // so a client that lost the answer can simply repeat the request.
    EXPECT_EQ(again.json()["id"], first.json()["id"]);
    EXPECT_EQ(again.json()["of"], 1);
  }
  // A downloaded run sent as one's own, as it is or re-encoded.
  EXPECT_EQ(Submit(port, "Thief", code).status, 409);
  // The text differs from Ann's code and is still refused, so ownership cannot rest on comparing
  // the codes as sent.
  EXPECT_EQ(Submit(port, "Thief", code + "#padding").status, 409);
  // The name is Ann's key's: another key may not use it in any case.
  EXPECT_EQ(Submit(port, "ANN", Code(4, 10, "other"), "someone-elses-key-123").status, 403);
  // Code(4, 10, "other") is faster than Ann's 18 s; had the refused run been stored, it would show
  // here.
  EXPECT_EQ(Players(BoardOf(port, 4)), std::vector<std::string>{"Ann"});
  EXPECT_EQ(Http(port, "DELETE", "/api/v1/players/Thief", "", KeyOf("Thief")).status, 404)
      << "a refused run must not leave its name taken";
}

TEST_P(Board, RefusesWhatIsNotAGoodRun) {
  auto server = Start();
  const int port = server->port();
  struct Case {
    const char* what;
    std::string body, key;
    int status;
    const char* error;  // a part of the message
  };
  const std::string key = KeyOf("Eve");
  // The status tells what was wrong: 400 for the shape of the request or the name, 401 for the
  // key, 422 for the run itself. The deep body is 2 MiB of brackets, small enough to get past the
  // size cap, so the depth limit has to catch it. The long name has 21 letters.
  const Case cases[] = {
      {"forged", Body("Eve", "gfrun1:fake:no:the flight does not reach the last pick-up"), key, 422, "last pick-up"},
      {"damaged", Body("Eve", "gfrun1:fake:garbage"), key, 422, "damaged"},
      {"another simulation", Body("Eve", "gfrun1:fake:no:recorded by simulation 7"), key, 422, "simulation 7"},
      {"not a run code", Body("Eve", "hello"), key, 422, ""},
      {"no such level", Body("Eve", Code(42, 10, "x")), key, 422, "level 42"},
      {"not JSON", "{\"player\":", key, 400, ""},
      {"not an object", "[1,2]", key, 400, ""},
      // A body of brackets within the size cap was built into a value of
      // millions of levels before it was looked at.
      {"nested deep", std::string(1 << 20, '[') + std::string(1 << 20, ']'), key, 400, "deeper than"},
      {"a nested player", "{\"player\":{\"a\":[[[[1]]]]},\"run\":\"x\"}", key, 400, "deeper than"},
      {"no run", Json{{"player", "Eve"}}.dump(), key, 400, "run"},
      {"a number for a name", Json{{"player", 5}, {"run", "x"}}.dump(), key, 400, "player"},
      {"empty name", Body("   ", Code(1, 10, "e")), key, 400, "player: "},
      {"long name", Body("abcdefghijklmnopqrstu", Code(1, 10, "e")), key, 400, "player: "},
      {"reserved name", Body("Ad-Min", Code(1, 10, "e")), key, 400, "player: "},
      {"no key", Body("Eve", Code(1, 10, "e")), "", 401, "key"},
      {"short key", Body("Eve", Code(1, 10, "e")), "short", 401, "key"},
  };
  for (const Case& c : cases) {
    const HttpResponse r = Http(port, "POST", "/api/v1/runs", c.body, c.key);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    const Json j = r.json();
    // Fatal, because the next check reads error as a string and get would throw on anything else.
    ASSERT_TRUE(j.is_object() && j["error"].is_string()) << c.what << ": " << r.body;
    EXPECT_NE(j["error"].get<std::string>().find(c.error), std::string::npos) << c.what << ": " << r.body;
    EXPECT_EQ(r.Header("content-type"), "application/json") << c.what;
  }
  // The refused requests that carried a usable run code aimed at level 1, so an entry there would
  // mean one was stored after all.
  EXPECT_TRUE(Players(BoardOf(port, 1)).empty());
  // These paths exist for other methods, hence 405 and not the 404 of an unknown path.
  EXPECT_EQ(Http(port, "GET", "/api/v1/runs").status, 405);
  EXPECT_EQ(Http(port, "PUT", "/api/v1/health").status, 405);
  EXPECT_EQ(Http(port, "POST", "/api/v1/players/Eve").status, 405);
}

TEST_P(Board, LimitsHoldAgainstFloodsAndSlowClients) {
  auto server = Start({"--submit-rate", "12", "--submit-burst", "4", "--request-timeout", "1", "--max-connections", "6",
                       "--verify-threads", "1", "--verify-queue", "1"});
  const int port = server->port();
  // Four at once, then one every five seconds.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Submit(port, "Fast", Code(1, 10 + i, "f" + std::to_string(i))).status, 201);
  // Faster than the four before it, but the burst of 4 is spent. With a run allowed every 5 s, the
  // wait named in Retry-After must lie between 1 and 5.
  const HttpResponse limited = Submit(port, "Fast", Code(1, 5, "f9"));
  EXPECT_EQ(limited.status, 429);
  ASSERT_FALSE(limited.Header("retry-after").empty());
  EXPECT_GE(std::stoi(limited.Header("retry-after")), 1);
  EXPECT_LE(std::stoi(limited.Header("retry-after")), 5);

  // Body and headers beyond their caps.
  const HttpResponse big = Http(port, "POST", "/api/v1/runs", std::string(5u << 20, 'x'), KeyOf("Big"));
  // The body is 5 MiB. Even this early refusal has to carry the JSON error that clients read.
  EXPECT_EQ(big.status, 413);
  EXPECT_TRUE(big.json().contains("error"));
  EXPECT_EQ(Http(port, "GET", "/api/v1/health", "", "", "X-Pad: " + std::string(20000, 'p') + "\r\n").status, 431);
  {
    Connection c(port);
    c.Send("NOT HTTP AT ALL\r\n\r\n");
    EXPECT_EQ(c.Read().status, 400);
  }
  // A client that starts a request and then trickles: cut off.
  {
    Connection slow(port);
    // The blank line that ends the headers is missing, so the request stays unfinished while
    // single bytes follow.
    slow.Send("GET /api/v1/health HTTP/1.1\r\nHost: x\r\n");
    const auto t0 = std::chrono::steady_clock::now();
    // Ten bytes 200 ms apart last 2 s, twice the request timeout. A timer restarted by each byte
    // would run out about 1 s after the last, near 3 s and too late for the check below; the limit
    // has to count from the start of the request.
    for (int i = 0; i < 10 && slow.Send("X"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(slow.ClosedWithin(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
  }
  // Connections past the cap are turned away, and the held ones do not stop the rest once they go.
  {
    std::vector<std::unique_ptr<Connection>> held;
    // Six idle connections use up --max-connections. The pause lets the server accept them, so
    // that the health request is the seventh. They close at the end of the block.
    for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<Connection>(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Http(port, "GET", "/api/v1/health").status, 503);
  }
  // The server needs a moment to notice that the held connections are gone before it has room
  // again.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(Http(port, "GET", "/api/v1/health").status, 200);
  // Stopped before its log is read, so the search for the key also covers what the server writes
  // while it shuts down.
  EXPECT_EQ(server->Stop(), 0);
  EXPECT_EQ(server->Log().find(KeyOf("Fast")), std::string::npos) << "a key in the log";
}

TEST_P(Board, AFullVerificationQueueAnswers503AndReadsGoOn) {
  auto server = Start({"--verify-threads", "1", "--verify-queue", "1"});
  const int port = server->port();
  std::vector<std::thread> senders;
  // Atomic because the four sender threads add to them at the same time.
  std::atomic<int> created{0}, busy{0};
  for (int i = 0; i < 4; ++i)
    senders.emplace_back([&, i] {
      const std::string name = "Slow" + std::to_string(i);
      const int status = Submit(port, name, "gfrun1:fake:slow:1500:1:20:" + name).status;
      (status == 201 ? created : busy) += status == 201 || status == 503;
    });
  // Gives the four submissions time to reach the server, so that the read below meets a busy
  // verifier and a full queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Http(port, "GET", "/api/v1/levels/1/board").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000)) << "a read waited for runs";
  for (auto& t : senders) t.join();
  // A status other than 201 or 503 adds nothing to either counter, so a sum of 4 shows that no
  // other answer came.
  EXPECT_EQ(created + busy, 4);
  EXPECT_GE(busy, 2);  // one flying, one waiting: the rest are refused
  EXPECT_GE(created, 1);
}

TEST_P(Board, StopsOnASignalAfterFinishingARunBeingChecked) {
  auto server = Start();
  const int port = server->port();
  std::thread sender([&] {
    const HttpResponse r = Submit(port, "Late", "gfrun1:fake:slow:1000:1:25:late");
    EXPECT_EQ(r.status, 201) << r.body;
  });
  // The run must have reached the server before the signal; sent later, it could find nobody
  // listening.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server->Stop(SIGINT), 0);
  // Joined after Stop, as the sender's 201 is expected to arrive while the server is shutting
  // down. The second server then shows that the run was stored, not just answered.
  sender.join();
  auto again = Start();
  EXPECT_EQ(Players(BoardOf(again->port(), 1)), std::vector<std::string>{"Late"});
}

TEST_P(Board, AKilledServerKeepsEveryRunItAnswered201For) {
  // Eight senders wait for their answers, so at most eight runs are under way and they fit in 4
  // threads and 64 places.
  auto server = Start({"--verify-threads", "4", "--verify-queue", "64"});
  const int port = server->port();
  std::mutex mutex;
  std::vector<int64_t> answered;
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; !stop; ++i) {
        const std::string name = "K" + std::to_string(t) + "x" + std::to_string(i);
        // Thread and turn make the name, and so the code, unique, as in "K3x12". The levels go
        // round from 1 to 10.
        const HttpResponse r = Submit(port, name, Code(1 + i % 10, 10 + i, name));
        // A run without a 201 was promised nothing; it may or may not be in the database
        // afterwards.
        if (r.status == 201) {
          std::lock_guard lock(mutex);
          answered.push_back(r.json()["id"]);
        }
      }
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The kill comes before stop is set, so it hits the server while the senders are still
  // submitting.
  server->Kill(SIGKILL);
  stop = true;
  for (auto& t : senders) t.join();
  // Without a fair number of answered runs the loop below would pass and show nothing.
  ASSERT_GT(answered.size(), 20u);
  auto again = Start();
  for (const int64_t id : answered)
    EXPECT_EQ(Http(again->port(), "GET", "/api/v1/runs/" + std::to_string(id)).status, 200) << "run " << id;
}

// What the board answers 201 for rests on this: a commit that returns kept
// the transaction's writes, whatever failed inside it before.
TEST_P(Board, ACommitThatReturnsKeptItsWrites) {
  std::string error;
  auto open = [&] {
    return GetParam() == StoreKind::Postgres ? board::OpenPostgres(database_, error)
                                             : board::OpenSqlite(database_, error);
  };
  auto db = open();
  ASSERT_TRUE(db) << error;
  // Created outside the transaction, so the table is there for the second connection whichever way
  // the commit goes.
  db->Query("CREATE TABLE kept (n INTEGER)");
  db->BeginWrite();
  db->Query("INSERT INTO kept (n) VALUES (1)");
  // The stores part here. PostgreSQL aborts the whole transaction on a failed statement and turns
  // a plain COMMIT into a rollback without an error; SQLite keeps the first insert and can commit
  // it.
  EXPECT_THROW(db->Query("INSERT INTO nowhere (n) VALUES (2)"), board::DbError);
  // Both outcomes are allowed, as long as they are honest: Commit returns and the row is there, or
  // it throws and the row is not.
  bool committed = true;
  try {
    db->Commit();
  } catch (const board::DbError&) {
    committed = false;
    db->Rollback();
  }
  // Read over a second connection, which sees committed rows only.
  auto other = open();
  ASSERT_TRUE(other) << error;
  EXPECT_EQ(other->Query("SELECT count(*) FROM kept")[0].Int(0), committed ? 1 : 0) << "committed " << committed;
  EXPECT_TRUE(db->Usable());
}

// The names become part of the case names, and through Name() of the database and log files.
INSTANTIATE_TEST_SUITE_P(Stores, Board, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL"; });

// Not a Board case, since it needs PostgreSQL whatever the store under test; it therefore does its
// own skipping and sets its own rates.
TEST(BoardOverPostgres, TwoServersAnswerTheSameBoard) {
  if (!Cluster().ok()) GTEST_SKIP() << Cluster().why();
  const std::string url = Cluster().NewDatabase();
  const std::vector<std::string> args = {"--database", url, "--submit-rate", "1000", "--submit-burst", "1000"};
  ServerProcess a(GF_FAKE_SERVER, args, LogPath("two_a"));
  ServerProcess b(GF_FAKE_SERVER, args, LogPath("two_b"));
  ASSERT_GT(a.port(), 0);
  ASSERT_GT(b.port(), 0);
  ASSERT_EQ(Http(a.port(), "POST", "/api/v1/runs", Body("Ann", Code(1, 15, "a")), KeyOf("Ann")).status, 201);
  const HttpResponse onB = Http(b.port(), "POST", "/api/v1/runs", Body("Bo", Code(1, 12, "b")), KeyOf("Bo"));
  // Bo's 12 s beats the 15 s Ann sent through the other server, and a count of 2 shows that b
  // ranks over the shared database.
  EXPECT_EQ(onB.json()["rank"], 1);
  EXPECT_EQ(onB.json()["of"], 2);
  // The name Ann took on one server is hers on the other.
  EXPECT_EQ(Http(b.port(), "POST", "/api/v1/runs", Body("ann", Code(1, 5, "c")), "another-key-123456").status, 403);
  // Both send at once: every run lands once, and both servers agree.
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; ++t)
    senders.emplace_back([&, t] {
      // Thread 0 sends to a and thread 1 to b. Both use the times 20 to 29, so T0n3 and T1n3 tie
      // at 23 s and the two servers must still settle on one order.
      const int port = t ? b.port() : a.port();
      for (int i = 0; i < 10; ++i) {
        const std::string name = "T" + std::to_string(t) + "n" + std::to_string(i);
        Http(port, "POST", "/api/v1/runs", Body(name, Code(1, 20 + i, name)), KeyOf(name));
      }
    });
  for (auto& t : senders) t.join();
  // The limit of 100 brings the whole board in one page, so comparing the bodies compares every
  // entry with its rank and id.
  const HttpResponse fromA = Http(a.port(), "GET", "/api/v1/levels/1/board?limit=100");
  const HttpResponse fromB = Http(b.port(), "GET", "/api/v1/levels/1/board?limit=100");
  EXPECT_EQ(fromA.body, fromB.body);
  // Ann, Bo and two times ten senders make 22. The answers to the senders are not checked, so a
  // lost run would show up here.
  EXPECT_EQ(fromA.json()["entries"].size(), 22u);
}

}  // namespace
}  // namespace gf::test
