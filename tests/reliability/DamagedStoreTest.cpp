// A records store the game cannot use never stops the game and never costs
// the player the file. Each damaged or unusable store is handed to the
// game binary, which plays level 1 under the autopilot: it must end
// normally, warn at most once (naming the file), move aside or leave alone
// the player's bytes, and still keep the run's records for the session, so
// the finish screen shows the run as the best time.
//
// Permission cases run the game as an unprivileged user when the tests run
// as root (CI does), since root writes wherever it likes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>

#include <functional>
#include <random>
#include <regex>

#include "ReliabilityKit.h"

namespace gf::reliability {
namespace {

enum class Outcome {
  Saved,         // the run's records are on disk at the path given
  MovedAside,    // the bytes found are at PATH.corrupt-1; a new store took their place
  InMemoryOnly,  // nothing on disk changed; the records lived for the session
};

struct Case {
  const char* name;
  // Lays out the trouble in `dir` and returns the --prefs path.
  std::function<fs::path(const fs::path& dir)> make;
  int warnings;
  Outcome outcome;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string RandomBytes(size_t n) {
  std::mt19937 rng(99);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

Records SomeRecords(int levels) {
  Records r{{"currentScore", 41.5}};
  for (int n = 1; n <= levels; ++n) {
    r["highScoreLevel" + std::to_string(n)] = 500.0 + n;
    r["progressLevel" + std::to_string(n)] = 1;
  }
  return r;
}

void Sql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

const Case kCases[] = {
    {"ZeroLengthFile",  // what a crash during the very first start leaves: nothing to recover, nothing to say
     [](const fs::path& d) {
       WriteText(d / "records.sqlite3", "");
       return d / "records.sqlite3";
     },
     0, Outcome::Saved},
    {"MissingFolders", [](const fs::path& d) { return d / "not" / "there" / "yet" / "records.sqlite3"; }, 0,
     Outcome::Saved},
    {"RandomBytes",
     [](const fs::path& d) {
       WriteText(d / "records.sqlite3", RandomBytes(10000));
       return d / "records.sqlite3";
     },
     1, Outcome::MovedAside},
    {"TruncatedDatabase",
     [](const fs::path& d) {
       const fs::path f = d / "records.sqlite3";
       MakeStore(f, SomeRecords(400));  // several pages, so half of it is a real loss
       fs::resize_file(f, fs::file_size(f) / 2);
       return f;
     },
     1, Outcome::MovedAside},
    {"AnotherProgramsDatabase",
     [](const fs::path& d) {
       const fs::path f = d / "records.sqlite3";
       Sql(f,
           "CREATE TABLE scores(player TEXT, level INTEGER, time REAL);"
           "INSERT INTO scores VALUES('ann', 1, 12.5);");
       return f;
     },
     1, Outcome::MovedAside},
    {"PrefsTableOfAnotherShape",
     [](const fs::path& d) {
       const fs::path f = d / "records.sqlite3";
       Sql(f, "CREATE TABLE prefs(key TEXT, value REAL); INSERT INTO prefs VALUES('highScoreLevel1', 3.5);");
       return f;
     },
     1, Outcome::MovedAside},
    {"FolderWhereTheFileShouldBe",
     [](const fs::path& d) {
       fs::create_directories(d / "records.sqlite3" / "inside");
       return d / "records.sqlite3";
     },
     1, Outcome::InMemoryOnly},
    {"PathBelowARegularFile",
     [](const fs::path& d) {
       WriteText(d / "notes.txt", "the player's notes\n");
       return d / "notes.txt" / "records.sqlite3";
     },
     1, Outcome::InMemoryOnly},
    {"ReadOnlyFile",
     [](const fs::path& d) {
       const fs::path f = d / "records.sqlite3";
       MakeStore(f, SomeRecords(3));
       fs::permissions(f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       return f;
     },
     1, Outcome::InMemoryOnly},
    {"ReadOnlyFolder",
     [](const fs::path& d) {
       fs::create_directories(d / "locked");
       fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       return d / "locked" / "records.sqlite3";
     },
     1, Outcome::InMemoryOnly},
    {"StoreInAReadOnlyFolder",  // readable, but its journal cannot be made beside it
     [](const fs::path& d) {
       fs::create_directories(d / "locked");
       MakeStore(d / "locked" / "records.sqlite3", SomeRecords(3));
       fs::permissions(d / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
       return d / "locked" / "records.sqlite3";
     },
     1, Outcome::InMemoryOnly},
};

// The last text the trace shows for the label at `path`.
std::string LastLabel(const std::string& trace, const std::string& path) {
  const std::string needle = "\"ev\":\"label\",\"path\":\"" + path + "\",\"text\":\"";
  const size_t at = trace.rfind(needle);
  if (at == std::string::npos) return {};
  const size_t from = at + needle.size();
  return trace.substr(from, trace.find('"', from) - from);
}

std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("gazeflight: warning:", 0) == 0) out.push_back(line);
  return out;
}

// Everything below `root`, path to bytes (folders as "<dir>").
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), root).string();
    out[rel] = it->is_directory() ? "<dir>" : ReadText(it->path());
  }
  return out;
}

class DamagedStore : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedStore, GameWarnsOnceKeepsTheBytesAndPlaysOn) {
  const Case& c = GetParam();
  ScratchDir scratch;
  std::optional<User> as;
  if (geteuid() == 0) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "running as root with no unprivileged user to run the game as";
    as = User{nobody->pw_uid, nobody->pw_gid};
  }
  // The player's folder (not writable by the game unless a case makes it
  // so) and a folder for what the test itself collects.
  const fs::path home = scratch / "home", out = scratch / "out";
  fs::create_directories(home);
  fs::create_directories(out);
  fs::permissions(scratch.path(), fs::perms::all, fs::perm_options::replace);
  fs::permissions(out, fs::perms::all, fs::perm_options::replace);
  const fs::path store = c.make(home);
  if (as && c.outcome != Outcome::InMemoryOnly) {
    // Where the game is meant to be able to write, it may: the player owns
    // their folder and file.
    for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
      ASSERT_EQ(lchown(it->path().c_str(), as->uid, as->gid), 0);
    ASSERT_EQ(lchown(home.c_str(), as->uid, as->gid), 0);
  }
  const auto before = Snapshot(home);
  const bool fileWasThere = fs::is_regular_file(store);
  const std::string bytesBefore = fileWasThere ? ReadText(store) : "";

  const fs::path trace = out / "trace.jsonl";
  const RunResult r = RunGame(
      {"--headless", "--autopilot", "--seconds", "22", "--prefs", store.string(), "--trace", trace.string()}, out, as);
  ASSERT_EQ(r.status, 0) << r.err;

  const auto warnings = Warnings(r.err);
  ASSERT_EQ(warnings.size(), static_cast<size_t>(c.warnings)) << r.err;
  for (const std::string& w : warnings) EXPECT_NE(w.find("'" + store.string() + "'"), std::string::npos) << w;

  // The session kept the run: the finish screen reads the best time back.
  const std::string text = ReadText(trace);
  const std::string current = LastLabel(text, "/Screens/Finish/CurrentScore");
  const std::string best = LastLabel(text, "/Screens/Finish/HighScore");
  ASSERT_NE(current.rfind("Current Time: ", 0), std::string::npos) << "level 1 was not finished:\n" << r.err;
  EXPECT_EQ(best.substr(best.find(':')), current.substr(current.find(':')));

  switch (c.outcome) {
    case Outcome::Saved: {
      const Opened o = OpenAsTheGameDoes(store);
      EXPECT_TRUE(o.warnings.empty());
      EXPECT_GT(o.records.count("highScoreLevel1") ? o.records.at("highScoreLevel1") : 0.0, 0.0);
      break;
    }
    case Outcome::MovedAside: {
      const fs::path aside = store.string() + ".corrupt-1";
      ASSERT_TRUE(fs::is_regular_file(aside));
      EXPECT_EQ(ReadText(aside), bytesBefore) << "the moved-aside file must hold the player's bytes";
      EXPECT_NE(warnings.front().find("'" + aside.string() + "'"), std::string::npos) << warnings.front();
      const Opened o = OpenAsTheGameDoes(store);
      EXPECT_TRUE(o.warnings.empty());
      EXPECT_EQ(o.records.count("highScoreLevel1"), 1u) << "the run after the move was not saved";
      break;
    }
    case Outcome::InMemoryOnly:
      EXPECT_EQ(Snapshot(home), before) << "nothing on disk may change when the store cannot be written";
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Store, DamagedStore, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace gf::reliability
