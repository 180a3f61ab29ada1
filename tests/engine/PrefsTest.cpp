// Prefs: values survive a restart exactly as written, frames land whole, hostile
// keys stay data, bad files are moved aside with their bytes intact, and a
// store that cannot be written still plays on in memory.
#include "engine/prefs/Prefs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Trace.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Returns the raw bit pattern so tests can compare floats exactly. With plain ==, a NaN never
// equals itself and -0.0f equals 0.0f, so neither a lost NaN payload nor a lost sign would be
// judged correctly.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The inverse of Bits. It can build a NaN with a chosen payload, which no float literal gives, and
// it turns the integers stored in the value column back into floats.
float FromBits(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// A file that cannot be opened gives an empty string, the same as an empty file, so tests that
// must tell them apart use fs::exists as well.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The temporary stream is destroyed at the end of the statement. That flushes and closes the file,
// so the bytes are there for whatever opens it next.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A second, independent connection: what another process would see on disk.
void Sql(const fs::path& file, const std::string& sql) {
  // sqlite3_open creates the file when it is missing, and some tests rely on that to build
  // databases from nothing. A failed ASSERT here returns from Sql only, so the calling test
  // carries on.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  sqlite3_free(err);
  sqlite3_close(db);
}

// Gives the first column of the first row as text. No row, a missing file and a statement that
// fails to prepare all come back as nullopt, so tests of absence mostly ask for count(*) and
// expect "0", which also proves that the table exists.
std::optional<std::string> QueryOne(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::optional<std::string> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // The text becomes a std::string through a char pointer, so it ends at the first zero byte;
    // blobs with zeros inside are checked with length(value) instead. The selected column must not
    // be NULL.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The statement has to be finalized before the close below, since sqlite3_close refuses to
    // close a connection that still has one. Finalizing a null statement, as after a failed
    // prepare, does nothing.
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Gives each test its own temporary folder and a store that starts in memory. Prefs is one store
// for the whole process, so whatever a test leaves open or set has to be cleared on both sides of
// it.
class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Prefs::OpenInMemory();
    // mkdtemp overwrites the X's in place, so it needs a writable string, and tmpl holds the real
    // folder name only after the call.
    std::string tmpl = (fs::temp_directory_path() / "gf-prefs-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    file = dir / "records.sqlite3";
  }

  void TearDown() override {
    // Takes the store off the test's file before the folder is deleted, so nothing is still
    // writing there.
    Prefs::OpenInMemory();
    std::error_code ec;
    // A test may have taken rights away, and deleting entries needs write permission on the
    // folder. The error_code forms keep a failed cleanup from throwing out of TearDown.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }

  void OpenClean(const fs::path& p) {
    const auto warnings = Prefs::Open(p.string());
    // The streamed message is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  }

  // Close also saves a frame that has not ended, so tests that call Reopen straight after a Set
  // still expect the value on disk.
  void Reopen(const fs::path& p) {
    Prefs::Close();
    OpenClean(p);
  }

  // file is only a name at first: nothing exists there until a test opens or writes it.
  fs::path dir, file;
};

TEST_F(PrefsTest, ValuesReadBackExactlyAfterReopenAndConvertBetweenKinds) {
  // asFloat picks which setter gets i or f. Both getters are then checked, so each row tests the
  // stored kind and the conversion to the other one.
  struct Case {
    const char* key;
    bool asFloat;
    int i;
    float f;
    int wantInt;
    float wantFloat;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = FromBits(0x7fc01234u);  // a payload that must survive too
  const float denorm = std::numeric_limits<float>::denorm_min();
  // Int to float rounds: 16777217 is 2^24 + 1, which a float cannot hold, so it reads as 16777216.
  // Float to int drops the fraction, so -2.75 gives -2; it clamps out-of-range values, so FLT_MAX
  // gives INT_MAX and minus infinity gives INT_MIN; and NaN gives 0.
  const Case cases[] = {
      {"int.zero", false, 0, 0, 0, 0.f},
      {"int.minusOne", false, -1, 0, -1, -1.f},
      {"int.min", false, INT_MIN, 0, INT_MIN, -2147483648.f},
      {"int.max", false, INT_MAX, 0, INT_MAX, 2147483648.f},
      {"int.pastFloat", false, 16777217, 0, 16777217, 16777216.f},
      {"float.tenth", true, 0, 0.1f, 0, 0.1f},
      {"float.negative", true, 0, -2.75f, -2, -2.75f},
      {"float.minusZero", true, 0, -0.0f, 0, -0.0f},
      {"float.denormal", true, 0, denorm, 0, denorm},
      {"float.max", true, 0, FLT_MAX, INT_MAX, FLT_MAX},
      {"float.minusInf", true, 0, -inf, INT_MIN, -inf},
      {"float.nan", true, 0, nan, 0, nan},
  };
  // Run once before and once after the reopen, so a value that is right in memory but altered by
  // saving or loading shows up under the second trace.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      EXPECT_TRUE(Prefs::HasKey(c.key));
      EXPECT_EQ(Prefs::GetInt(c.key), c.wantInt);
      EXPECT_EQ(Bits(Prefs::GetFloat(c.key)), Bits(c.wantFloat));
    }
    EXPECT_FALSE(Prefs::HasKey("never.set"));
    EXPECT_EQ(Prefs::GetInt("never.set"), 0);
    EXPECT_EQ(Bits(Prefs::GetFloat("never.set")), Bits(0.f));
  };

  OpenClean(file);
  // The conditional is used as a statement: both arms return void, and just one setter runs per
  // row.
  for (const Case& c : cases) c.asFloat ? Prefs::SetFloat(c.key, c.f) : Prefs::SetInt(c.key, c.i);
  check("in memory");
  Prefs::EndFrame();
  Reopen(file);
  check("after reopen");
  // The size check catches stray rows, such as one left behind by reading "never.set", which the
  // per-key checks would miss.
  EXPECT_EQ(Prefs::All().size(), std::size(cases));
}

TEST_F(PrefsTest, WritesAndDeletesLandAsTheyWereMadeWithinAndAcrossFrames) {
  struct Step {
    char op;  // s set, d delete, D delete all, f end of frame
    const char* key = "";
    int value = 0;
  };
  // want is a std::map so that it comes out sorted by key, the order in which Prefs::All lists its
  // entries.
  struct Script {
    const char* name;
    std::vector<Step> steps;
    std::map<std::string, int> want;
  };
  // Scripts that stop mid-frame check that Close saves the unfinished frame.
  const Script scripts[] = {
      {"delete then set in one frame", {{'s', "a", 1}, {'f'}, {'d', "a"}, {'s', "a", 2}}, {{"a", 2}}},
      {"set then delete in one frame", {{'s', "a", 1}, {'f'}, {'s', "a", 2}, {'d', "a"}}, {}},
      {"delete across frames", {{'s', "a", 1}, {'s', "b", 2}, {'f'}, {'d', "a"}, {'f'}}, {{"b", 2}}},
      {"delete all then set", {{'s', "a", 1}, {'s', "b", 2}, {'f'}, {'D'}, {'s', "c", 3}}, {{"c", 3}}},
      {"set then delete all", {{'s', "a", 1}, {'f'}, {'s', "b", 2}, {'D'}, {'f'}}, {}},
      {"same value set again after delete", {{'s', "a", 1}, {'f'}, {'d', "a"}, {'f'}, {'s', "a", 1}}, {{"a", 1}}},
      {"back to the saved value", {{'s', "a", 1}, {'f'}, {'s', "a", 5}, {'s', "a", 1}, {'f'}}, {{"a", 1}}},
      {"delete of an absent key", {{'d', "zz"}, {'s', "a", 1}, {'d', "zz"}, {'f'}}, {{"a", 1}}},
  };
  int n = 0;
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    // A new file per script keeps keys saved by one script from turning up in the next one's
    // result.
    const fs::path p = dir / ("script" + std::to_string(n++) + ".sqlite3");
    OpenClean(p);
    for (const Step& step : script.steps) {
      switch (step.op) {
        case 's': Prefs::SetInt(step.key, step.value); break;
        case 'd': Prefs::DeleteKey(step.key); break;
        case 'D': Prefs::DeleteAll(); break;
        case 'f': Prefs::EndFrame(); break;
      }
    }
    // All reports every number as a double, so the expected ints are widened here to let the two
    // lists be compared directly.
    const std::vector<std::pair<std::string, double>> want(script.want.begin(), script.want.end());
    // Checked before the reopen because reads must see changes at once, even in scripts whose last
    // frame has not ended.
    EXPECT_EQ(Prefs::All(), want) << "in memory";
    Reopen(p);
    EXPECT_EQ(Prefs::All(), want) << "after reopen";
    Prefs::Close();
  }
}

TEST_F(PrefsTest, HostileKeysAreStoredAsDataAndTheTableSurvives) {
  // The keys cover quotes, whole SQL statements, a parameter marker, wildcards, control
  // characters, the empty string and multi-byte text. Each must remain one distinct key that
  // matches only itself.
  const std::vector<std::string> keys = {
      "a'b",
      "x\"; DROP TABLE prefs;--",
      "'); DELETE FROM prefs; --",
      "?1",
      "%_*[]",
      "back\\slash",
      "tab\tand\nnewline",
      "",
      "レコード/ステージ1",
      "\xF0\x9F\x9A\x80 best time",
  };
  OpenClean(file);
  for (size_t i = 0; i < keys.size(); ++i) Prefs::SetInt(keys[i], static_cast<int>(i) + 100);
  Prefs::EndFrame();
  Prefs::Flush();
  // Asked over a separate connection: the count shows both that the table is still there and that
  // no two keys were merged into one row.
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM prefs"), std::to_string(keys.size()));

  Reopen(file);
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(Prefs::GetInt(keys[i]), static_cast<int>(i) + 100) << keys[i];
  std::vector<std::string> sorted = keys;
  // std::string orders by unsigned byte value, so the empty key comes first and the multi-byte
  // keys come after the ASCII ones. All must list them in that same order.
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> listed;
  for (const auto& [key, value] : Prefs::All()) listed.push_back(key);
  EXPECT_EQ(listed, sorted);
}

TEST_F(PrefsTest, FrameIsInvisibleOnDiskUntilEndedAndDurableAfterFlush) {
  OpenClean(file);
  Prefs::SetInt("level1.best", 4200);
  Prefs::SetFloat("volume", 0.25f);
  // Joins kind and value so that one query checks both. Ints have kind 0 and their plain value;
  // floats have kind 1 and their bit pattern as a decimal integer, so 0.25f is stored as
  // 1:1048576000.
  const std::string select = "SELECT kind || ':' || value FROM prefs WHERE key = ";
  // "0" rather than nullopt: the table is already there after Open, while the two values set above
  // are held back because their frame is still open.
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM prefs"), "0");

  Prefs::EndFrame();
  // EndFrame only hands the frame to the writer. Flush waits for the commit, and without it the
  // queries below would race with the writer thread.
  Prefs::Flush();
  EXPECT_EQ(QueryOne(file, select + "'level1.best'"), "0:4200");
  EXPECT_EQ(QueryOne(file, select + "'volume'"), "1:" + std::to_string(Bits(0.25f)));
  // Write-ahead logging is recorded in the database file, so another connection reports it too. It
  // lets these queries read while the store keeps the file open.
  EXPECT_EQ(QueryOne(file, "PRAGMA journal_mode"), "wal");
}

TEST_F(PrefsTest, BlobsReadBackByteForByteAndShareTheKeysWithNumbers) {
  // The explicit length of 10 is needed because the data starts with a zero byte; built from the
  // bare literal, the string would be empty.
  const std::string binary("\0\x01\xff\0ghost\x80", 10);
  // Large enough to span several database pages whatever the page size.
  const std::string large(300000, '\x5a');
  OpenClean(file);
  Prefs::SetBlob("ghost.binary", binary);
  Prefs::SetBlob("ghost.empty", "");
  Prefs::SetBlob("ghost.large", large);
  // A key holds one kind at a time. The next four calls replace a number with a blob and a blob
  // with a number within one frame, so the later call must win and the earlier value must go.
  Prefs::SetFloat("was.number", 2.5f);
  Prefs::SetBlob("was.number", "now bytes");
  Prefs::SetBlob("was.blob", "bytes");
  Prefs::SetInt("was.blob", 7);
  Prefs::SetBlob("deleted", "x");
  Prefs::DeleteKey("deleted");
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the raw bytes, which for
    // ghost.large would be 300000 of them.
    EXPECT_TRUE(Prefs::GetBlob("ghost.binary") == binary);
    // GetBlob gives an empty string for a missing key as well, so HasKey is what tells a stored
    // empty blob from none.
    EXPECT_TRUE(Prefs::HasKey("ghost.empty"));
    EXPECT_EQ(Prefs::GetBlob("ghost.empty"), "");
    EXPECT_TRUE(Prefs::GetBlob("ghost.large") == large);
    EXPECT_EQ(Prefs::GetBlob("was.number"), "now bytes");
    // Asking for the wrong kind reads as if the key were absent: 0 for a number, empty for a blob.
    EXPECT_EQ(Prefs::GetFloat("was.number"), 0.f);
    EXPECT_EQ(Prefs::GetInt("was.blob"), 7);
    EXPECT_EQ(Prefs::GetBlob("was.blob"), "");
    EXPECT_FALSE(Prefs::HasKey("deleted"));
    // The number list is for numbers only.
    const auto all = Prefs::All();
    // Guards the index below. A fatal failure inside the lambda leaves only the lambda, and the
    // test goes on.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, "was.blob");
  };
  check("in memory");
  Prefs::EndFrame();
  Reopen(file);
  check("after reopen");
  // The getters would hide a leftover row, so the tables are queried directly: the row of the
  // replaced kind must be gone from the other table.
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM prefs WHERE key = 'was.number'"), "0");
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM blobs WHERE key = 'was.blob'"), "0");

  Prefs::DeleteAll();
  Prefs::EndFrame();
  Reopen(file);
  EXPECT_FALSE(Prefs::HasKey("ghost.binary"));
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM blobs"), "0");
}

TEST_F(PrefsTest, BlobAndNumbersOfOneFrameLandTogether) {
  OpenClean(file);
  Prefs::SetFloat("best", 10.f);
  Prefs::SetBlob("run", "first");
  Prefs::EndFrame();
  // Puts the first frame on disk before the second begins; otherwise the checks below could find
  // no rows at all.
  Prefs::Flush();
  Prefs::SetFloat("best", 9.f);
  Prefs::SetBlob("run", "second");
  // Not yet ended: on disk both are still the first frame's.
  EXPECT_EQ(QueryOne(file, "SELECT value FROM blobs WHERE key = 'run'"), "first");
  EXPECT_EQ(QueryOne(file, "SELECT value FROM prefs WHERE key = 'best'"), std::to_string(Bits(10.f)));
  Prefs::EndFrame();
  Prefs::Flush();
  EXPECT_EQ(QueryOne(file, "SELECT value FROM blobs WHERE key = 'run'"), "second");
  EXPECT_EQ(QueryOne(file, "SELECT value FROM prefs WHERE key = 'best'"), std::to_string(Bits(9.f)));
}

// A blob made off the frame: the writer makes it as it commits, once, and a
// read on the main thread before then waits for the same bytes.
TEST_F(PrefsTest, ABlobMadeLaterIsMadeOnceAndLandsWithItsFrame) {
  OpenClean(file);
  // made counts how often a blob is really produced, and release holds the producer back so that
  // the order of events does not depend on thread timing.
  std::atomic<int> made{0};
  std::atomic<bool> release{false};
  // The returned callback copies bytes, because the parameter is gone once make returns, but
  // refers to made and release in the test body. Those must outlive every pending callback, which
  // is why the test flushes before it ends.
  auto make = [&](std::string bytes) {
    return [&, bytes] {
      while (!release.load()) std::this_thread::yield();
      ++made;
      return bytes;
    };
  };
  Prefs::SetFloat("best", 9.f);
  Prefs::SetBlobLater("run", make(std::string("fl\0wn", 5)));
  Prefs::EndFrame();  // the hand-over does not wait for the bytes
  // Certain to be 0, since the callback counts only after release is set. Had EndFrame waited for
  // the bytes, the test would hang before reaching this line.
  EXPECT_EQ(made.load(), 0);
  release = true;
  // Whether the writer or this read gets there first is left open. Either way the bytes must
  // match, and the count of 1 checked after Flush shows they were not made twice.
  EXPECT_EQ(Prefs::GetBlob("run"), std::string("fl\0wn", 5));
  Prefs::Flush();
  EXPECT_EQ(made.load(), 1);
  // SQLite's length counts every byte of a blob but stops at the first zero in text, so 5 shows
  // that the value was stored as a blob with its zero intact.
  EXPECT_EQ(QueryOne(file, "SELECT length(value) FROM blobs WHERE key = 'run'"), "5");
  EXPECT_EQ(QueryOne(file, "SELECT value FROM prefs WHERE key = 'best'"), std::to_string(Bits(9.f)));

  // Replaced within its frame, the first is never made; read after reopening,
  // the second is what was stored.
  Prefs::SetBlobLater("run", make("never"));
  Prefs::SetBlobLater("run", make("second"));
  Prefs::EndFrame();
  Prefs::Flush();
  // One call from the first part plus one for "second". A third would mean that the replaced
  // callback was run too.
  EXPECT_EQ(made.load(), 2);
  Reopen(file);
  EXPECT_EQ(Prefs::GetBlob("run"), "second");
}

// A records file written before blobs existed has no blobs table: it opens
// as it is, keeps its numbers, and gains the table at its first open.
TEST_F(PrefsTest, FileFromBeforeBlobsOpensCleanlyAndTakesThem) {
  OpenClean(file);
  Prefs::SetFloat("highScoreLevel1", 12.5f);
  Prefs::Close();
  // Dropping the table from a current file gives the older layout. The store is closed first, so
  // the change is made to a finished file that nothing else has open.
  Sql(file, "DROP TABLE blobs");
  OpenClean(file);
  EXPECT_EQ(Prefs::GetFloat("highScoreLevel1"), 12.5f);
  Prefs::SetBlob("ghostLevel1", "run");
  Reopen(file);
  EXPECT_EQ(Prefs::GetBlob("ghostLevel1"), "run");
  EXPECT_EQ(Prefs::GetFloat("highScoreLevel1"), 12.5f);

  // A blobs table of some other shape is not ours to write into.
  Prefs::Close();
  // The numbers in prefs are still good here, but one table of the wrong shape is enough for the
  // whole file to be moved aside.
  Sql(file, "DROP TABLE blobs; CREATE TABLE blobs(a, b, c)");
  const auto warnings = Prefs::Open(file.string());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(Contains(warnings[0], "blobs table")) << warnings[0];
  EXPECT_TRUE(fs::exists(file.string() + ".corrupt-1"));
}

TEST_F(PrefsTest, OpensWithoutWarningWhereThereIsNothingToRecover) {
  // make is a plain function pointer, so its lambdas cannot capture and are given the path
  // instead. A null make leaves nothing at the path.
  struct Case {
    const char* name;
    fs::path path;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"missing folders", dir / "a" / "b" / "records.sqlite3", nullptr},
      {"zero-length file", dir / "empty.sqlite3", [](const fs::path& p) { WriteBytes(p, ""); }},
      {"empty database from elsewhere", dir / "blank.sqlite3",
       [](const fs::path& p) {
         // Creating and dropping a table leaves a valid database with a header but no tables. The
         // size check keeps this from turning into the zero-length case above.
         Sql(p, "CREATE TABLE t(x); DROP TABLE t");
         ASSERT_GT(fs::file_size(p), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.make) c.make(c.path);
    OpenClean(c.path);
    EXPECT_TRUE(Prefs::All().empty());
    Prefs::SetFloat("sensitivity", 1.5f);
    // Reading the value back after a reopen proves that a real file was set up, folders included,
    // and not just a store in memory.
    Reopen(c.path);
    EXPECT_EQ(Prefs::GetFloat("sensitivity"), 1.5f);
    Prefs::Close();
  }
}

TEST_F(PrefsTest, UnusableFileIsMovedAsideWithItsBytesAndPlayStartsEmpty) {
  struct Case {
    const char* name;
    void (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"random bytes",
       [](const fs::path& p) {
         // The fixed seed gives the same bytes on every run, so a failure can be repeated.
         std::mt19937 rng(7);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(rng());
         WriteBytes(p, bytes);
       }},
      {"truncated database",
       [](const fs::path& p) {
         Prefs::Open(p.string());
         // Many long keys make the file several pages long. Cut in half it still begins with a
         // proper database header, so the damage lies in the missing pages and not in the file's
         // type.
         for (int i = 0; i < 400; ++i) Prefs::SetInt("level." + std::to_string(i) + ".best time in tenths", i);
         Prefs::Close();
         const std::string bytes = ReadBytes(p);
         ASSERT_GT(bytes.size(), 8192u);
         WriteBytes(p, bytes.substr(0, bytes.size() / 2));
       }},
      {"another program's tables",
       [](const fs::path& p) {
         // A sound database without a prefs table must be taken for someone else's and not have
         // tables added to it.
         Sql(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('x', 1)");
       }},
      {"a prefs table of another shape",
       [](const fs::path& p) {
         Sql(p, "CREATE TABLE prefs(key TEXT, value TEXT); INSERT INTO prefs VALUES('volume', 'loud')");
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / ("case" + std::to_string(n++)) / "records.sqlite3";
    fs::create_directories(p.parent_path());
    // The second round puts a new bad file at the same path while the first copy is still beside
    // it, so the copy must take the next number, .corrupt-2.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // A log left from the previous round would be paired with the new file by SQLite and change
      // what is being tested. Removing a name that does not exist is not an error.
      for (const char* side : {"", "-wal", "-shm"}) fs::remove(p.string() + side);
      c.make(p);
      // Taken after the bad file is made and before Open touches it, as the reference for the
      // moved copy.
      const std::string bytes = ReadBytes(p);
      const std::string moved = p.string() + ".corrupt-" + std::to_string(round);

      const auto warnings = Prefs::Open(p.string());
      ASSERT_EQ(warnings.size(), 1u);
      // The quotes matter: the moved name begins with p, so a search for the bare path would be
      // satisfied by the new name alone.
      EXPECT_TRUE(Contains(warnings[0], "'" + p.string() + "'")) << warnings[0];
      EXPECT_TRUE(Contains(warnings[0], "'" + moved + "'")) << warnings[0];
      EXPECT_EQ(ReadBytes(moved), bytes);
      EXPECT_TRUE(Prefs::All().empty());

      // A fresh store must have taken the old path, and the reopen shows that it really saves
      // there.
      Prefs::SetInt("level1.medal", 3);
      Reopen(p);
      EXPECT_EQ(Prefs::GetInt("level1.medal"), 3);
      Prefs::Close();
    }
    EXPECT_TRUE(fs::exists(p.string() + ".corrupt-1")) << "the first copy must not be overwritten";
  }
}

TEST_F(PrefsTest, UncreatableLocationWarnsOnceAndKeepsRecordsInMemory) {
  // Under a character device: no user, root included, can create it.
  const std::string p = "/dev/null/gazeflight/records.sqlite3";
  const auto warnings = Prefs::Open(p);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(Contains(warnings[0], p)) << warnings[0];
  EXPECT_TRUE(Contains(warnings[0], "memory")) << warnings[0];

  Prefs::SetInt("level2.best", 77);
  Prefs::EndFrame();
  // With no file behind the store, Flush has to return at once instead of waiting for a commit
  // that will never come.
  Prefs::Flush();  // nothing to wait for: must not hang
  EXPECT_EQ(Prefs::GetInt("level2.best"), 77);
  // path still gives the place that was asked for, even though nothing could be created there.
  EXPECT_EQ(Prefs::path(), p);
  Prefs::DeleteKey("level2.best");
  EXPECT_FALSE(Prefs::HasKey("level2.best"));
}

TEST_F(PrefsTest, ReadOnlyStoreServesWhatItHoldsAndIsWritableOnceFreed) {
  // The execute bit lets files inside a locked folder still be reached; without it the store could
  // not even be read.
  const auto readOnly = fs::perms::owner_read | fs::perms::owner_exec;
  struct Case {
    const char* name;
    bool lockFolder;  // else the file itself
  };
  for (const Case c : {Case{"read-only folder", true}, Case{"read-only file", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir / (c.lockFolder ? "folder" : "file");
    const fs::path p = folder / "records.sqlite3";
    const fs::path garbage = folder / "garbage.sqlite3";
    fs::create_directories(folder);
    // Not a database, so where writing is allowed Open would move it aside. Here it must be left
    // alone, both in a locked folder and as a read-only file in a writable one.
    WriteBytes(garbage, std::string(2048, 'x'));
    OpenClean(p);
    Prefs::SetInt("level1.best", 900);
    Prefs::Close();

    fs::permissions(c.lockFolder ? folder : p, readOnly);
    fs::permissions(garbage, readOnly);
    // Tries a real write, because permission bits do not bind every user. Append mode leaves the
    // contents of p untouched if the open succeeds.
    if (std::ofstream(c.lockFolder ? folder / "probe" : p, std::ios::app))
      GTEST_SKIP() << "this user may write where permissions say no (root?)";

    const auto warnings = Prefs::Open(p.string());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "memory")) << warnings[0];
    // The saved 900 is loaded although the store cannot be written. The 800 set next lives in
    // memory only and is gone after Close.
    EXPECT_EQ(Prefs::GetInt("level1.best"), 900);
    Prefs::SetInt("level1.best", 800);
    EXPECT_EQ(Prefs::GetInt("level1.best"), 800);
    Prefs::Close();

    // One warning, with the bytes unchanged and no .corrupt-1 copy: a file that may not be written
    // is reported but not moved.
    EXPECT_EQ(Prefs::Open(garbage.string()).size(), 1u);
    EXPECT_EQ(ReadBytes(garbage), std::string(2048, 'x'));
    EXPECT_FALSE(fs::exists(garbage.string() + ".corrupt-1"));
    Prefs::Close();

    // Nothing left behind may keep the store read-only once it is freed.
    fs::permissions(c.lockFolder ? folder : p, fs::perms::owner_all);
    // The store is already closed here, so Reopen also shows that a second Close does no harm.
    Reopen(p);
    EXPECT_EQ(Prefs::GetInt("level1.best"), 900) << "memory-only changes must not reach the file";
    Prefs::SetInt("level1.best", 700);
    Reopen(p);
    EXPECT_EQ(Prefs::GetInt("level1.best"), 700);
    Prefs::Close();
  }
}

// The child processes below are forked: nothing of ours may be running then,
// and SetUp has closed the store, so no writer thread exists at fork time.
TEST_F(PrefsTest, KillAfterFlushLosesNoEndedFrameAndNoHalfFrame) {
  // The fast style forks this very test, so the child shares dir and file. The threadsafe style
  // would run the test again from SetUp with another temporary folder, and the parent would look
  // in the wrong place.
  GTEST_FLAG_SET(death_test_style, "fast");
  // SIGKILL ends the child with no exit handlers or destructors, so the file holds just what Flush
  // had committed. The empty pattern accepts whatever the child printed.
  EXPECT_EXIT(
      {
        Prefs::Open(file.string());
        Prefs::SetInt("saved.int", 12);
        Prefs::SetFloat("saved.float", 0.75f);
        Prefs::EndFrame();
        Prefs::Flush();
        Prefs::SetInt("saved.int", 13);  // this frame never ends
        Prefs::SetInt("unsaved", 1);
        std::raise(SIGKILL);
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // The child never closed the database, so this open also has to recover the committed frame from
  // whatever log it left behind. It must do so without a warning.
  OpenClean(file);
  EXPECT_EQ(Prefs::GetInt("saved.int"), 12);
  EXPECT_EQ(Prefs::GetFloat("saved.float"), 0.75f);
  EXPECT_FALSE(Prefs::HasKey("unsaved"));
}

TEST_F(PrefsTest, NormalExitSavesTheUnfinishedFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child calls neither EndFrame nor Close, so the value can be saved only by what runs during
  // std::exit.
  EXPECT_EXIT(
      {
        Prefs::Open(file.string());
        Prefs::SetInt("quitting", 1);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  OpenClean(file);
  EXPECT_EQ(Prefs::GetInt("quitting"), 1);
}

TEST_F(PrefsTest, FailedCommitWarnsOnceAndPlayGoesOnInMemory) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // A write past the size limit raises SIGXFSZ, which would kill the child; with the signal
  // ignored, the write fails with an error instead. The -shm file is left out because its size
  // could raise the cap and give the log room to grow. The child exits with 0 only after exactly
  // one warning and with the last frame's value, 2, still readable.
  EXPECT_EXIT(
      {
        Prefs::Open(file.string());
        // Cap file growth at what is there now: the next commit cannot be
        // appended, as on a full disk. Root is bound by this too.
        uintmax_t largest = 0;
        for (const auto& entry : fs::directory_iterator(dir))
          if (!entry.path().string().ends_with("-shm")) largest = std::max(largest, entry.file_size());
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(largest);
        setrlimit(RLIMIT_FSIZE, &limit);

        // The death test already captures stderr, so count the warnings
        // through a file of our own.
        const fs::path log = dir / "stderr.txt";
        const int console = dup(2);
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(logFd, 2);
        for (int frame = 0; frame < 3; ++frame) {
          // Three frames fail in turn, but just the first may warn. Flushing each one makes sure
          // that its outcome is known, and any warning written, before stderr is switched back.
          Prefs::SetInt("frame", frame);
          Prefs::EndFrame();
          Prefs::Flush();
        }
        dup2(console, 2);
        close(logFd);
        const std::string err = ReadBytes(log);
        int warnings = 0;
        for (size_t at = err.find("gazeflight: warning:"); at != std::string::npos;
             at = err.find("gazeflight: warning:", at + 1))
          ++warnings;
        std::fprintf(stderr, "%s[%d warnings]\n", err.c_str(), warnings);
        std::exit(warnings == 1 && Prefs::GetInt("frame") == 2 ? 0 : 1);  // Close at exit must not hang
      },
      ::testing::ExitedWithCode(0), "could not save records to '.*'.*\\[1 warnings\\]");
  // The limit was set in the child, so the parent opens the file under normal conditions.
  OpenClean(file);
  EXPECT_FALSE(Prefs::HasKey("frame")) << "no part of a failed frame may reach the file";
}

TEST_F(PrefsTest, EveryWriteAndDeleteCallIsTraced) {
  std::ostringstream trace;
  // The sink is a pointer to a local stream, so it is reset to null below before the stream goes
  // out of scope.
  Trace::SetSink(&trace);
  Prefs::SetInt("a", 3);
  Prefs::SetFloat("b", 0.5f);
  Prefs::SetInt("a", 3);  // unchanged, still a write the game made
  Prefs::DeleteKey("missing");
  Prefs::DeleteKey("a");
  Prefs::SetInt("c", -1);
  Prefs::DeleteAll();  // one delete per key it removes
  Trace::SetSink(nullptr);

  std::vector<std::string> seen;
  std::istringstream lines(trace.str());
  for (std::string line; std::getline(lines, line);) {
    const auto j = nlohmann::json::parse(line);
    std::string e = j.at("ev").get<std::string>() + " " + j.at("key").get<std::string>();
    // Delete events carry no value. std::to_string prints doubles with six decimals, which is why
    // 3 appears as 3.000000 in the expected list.
    if (j.contains("value")) e += " " + std::to_string(j.at("value").get<double>());
    seen.push_back(e);
  }
  const std::vector<std::string> want = {
      "pref a 3.000000", "pref b 0.500000",  "pref a 3.000000", "prefDelete missing",
      "prefDelete a",    "pref c -1.000000", "prefDelete b",    "prefDelete c",
  };
  // "a" was already deleted, so DeleteAll reports only b and c, in key order, and adds no event of
  // its own. Deleting the absent "missing" is traced all the same.
  EXPECT_EQ(seen, want);
}

// Records for these tests: lower times and higher medals are better, and a
// replay goes with its time. Other suites in this binary use other keys.
void DeclareTestRecords() {
  // Rules go by key prefix, and the rest of the key ties entries together: replay.1 follows
  // best.1. The predicate decides which values count as records at all, so NaN, infinity, zero and
  // negative times are out before any comparison.
  Prefs::KeepBest("best.", Prefs::Keep::Lower, [](double t) { return std::isfinite(t) && t > 0; });
  Prefs::KeepBest("medal.", Prefs::Keep::Higher, [](double m) { return m == 1 || m == 2 || m == 3; });
  Prefs::KeepWith("replay.", "best.");
}

// What another game sharing the file commits while this one runs.
void OtherGameSaves(const fs::path& file, const std::string& key, float f) {
  // Writes the row as the store does: kind 1 and the float's bits as a decimal, so 10.f becomes
  // 1092616192. The key goes into the SQL as it is and must not contain a single quote.
  Sql(file, "INSERT OR REPLACE INTO prefs VALUES('" + key + "', 1, " + std::to_string(Bits(f)) + ")");
}
// The type of the argument picks the overload and so the stored kind: 3 is saved as an int, 3.f as
// a float.
void OtherGameSaves(const fs::path& file, const std::string& key, int i) {
  Sql(file, "INSERT OR REPLACE INTO prefs VALUES('" + key + "', 0, " + std::to_string(i) + ")");
}

// Does not look at kind, so it makes sense only for rows saved as floats; an int row would be read
// as a bit pattern.
std::optional<float> FloatOnDisk(const fs::path& file, const std::string& key) {
  const auto bits = QueryOne(file, "SELECT value FROM prefs WHERE key = '" + key + "'");
  if (!bits) return std::nullopt;
  return FromBits(static_cast<uint32_t>(std::stoul(*bits)));
}
std::optional<std::string> OnDisk(const fs::path& file, const std::string& key) {
  return QueryOne(file, "SELECT value FROM prefs WHERE key = '" + key + "'");
}

// A count is added to what the file holds when the frame commits, never
// written as the number this game last read: two games on one file count
// both their runs.
TEST_F(PrefsTest, CountsAddUpAcrossGamesOnOneFile) {
  OpenClean(file);
  auto commit = [] {
    Prefs::EndFrame();
    Prefs::Flush();
  };
  Prefs::CountUp("attempts.1");
  commit();
  OtherGameSaves(file, "attempts.1", 5);  // the other game counted four more meanwhile
  Prefs::CountUp("attempts.1");
  Prefs::CountUp("attempts.1");
  commit();
  // The file went 1, then 5 from the other game, then plus 2 for this frame. Writing this game's
  // own total would have stored 3 and lost the other game's runs.
  EXPECT_EQ(OnDisk(file, "attempts.1"), "7");
  EXPECT_EQ(Prefs::GetInt("attempts.1"), 3) << "this game's own reads are its own count";

  // Each row is one starting state on disk and one frame. The top case would overflow an int if
  // one were simply added, and an absent expected value means that no row may remain.
  struct Row {
    const char* what;
    std::string stored;  // SQL for the row the other game left, or empty for none
    void (*frame)();     // this game's frame
    std::optional<std::string> expected;
  } const rows[] = {
      {"a first count", "", [] { Prefs::CountUp("n"); }, "1"},
      {"a hand-edited negative count starts over", "0, -5", [] { Prefs::CountUp("n"); }, "1"},
      {"a count stored as a float starts over", "1, 0", [] { Prefs::CountUp("n"); }, "1"},
      {"the top stays the top", "0, 2147483647", [] { Prefs::CountUp("n"); }, "2147483647"},
      {"set in the frame, then counted: the value set and the count", "0, 40",
       [] { Prefs::SetInt("n", 10), Prefs::CountUp("n"); }, "11"},
      {"counted, then deleted: deleted", "0, 40", [] { Prefs::CountUp("n"), Prefs::DeleteKey("n"); }, std::nullopt},
      {"a wipe, then a count", "0, 40", [] { Prefs::DeleteAll(), Prefs::CountUp("n"); }, "1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Clears n from both memory and file before each row. The stored value is added only after
    // that commit, so this game knows nothing of it when its frame runs.
    Prefs::DeleteKey("n");
    commit();
    if (!r.stored.empty()) Sql(file, "INSERT OR REPLACE INTO prefs VALUES('n', " + r.stored + ")");
    r.frame();
    commit();
    EXPECT_EQ(OnDisk(file, "n"), r.expected);
  }
}

TEST_F(PrefsTest, ACommitNeverWorsensARecordAnotherGameSaved) {
  DeclareTestRecords();
  OpenClean(file);
  auto commit = [] {
    Prefs::EndFrame();
    Prefs::Flush();
  };
  // The other game finished first and better; this game's copy never saw it.
  OtherGameSaves(file, "best.1", 10.f);
  OtherGameSaves(file, "medal.1", 3);
  OtherGameSaves(file, "replay.1", 111);
  // Each of these loses on disk: 12 is slower than 10, medal 1 is below 3, and replay 222 falls
  // with the time it was set beside.
  Prefs::SetFloat("best.1", 12.f);
  Prefs::SetInt("medal.1", 1);
  Prefs::SetInt("replay.1", 222);
  Prefs::SetFloat("last", 12.f);  // no rule: the last writer wins
  commit();
  EXPECT_EQ(FloatOnDisk(file, "best.1"), 10.f);
  EXPECT_EQ(OnDisk(file, "medal.1"), "3");
  EXPECT_EQ(OnDisk(file, "replay.1"), "111") << "a replay must stay with the time it belongs to";
  EXPECT_EQ(FloatOnDisk(file, "last"), 12.f);
  EXPECT_EQ(Prefs::GetFloat("best.1"), 12.f) << "this game's own reads are left alone";

  // Better than what is stored: saved, with its replay.
  Prefs::SetFloat("best.1", 8.f);
  Prefs::SetInt("replay.1", 333);
  commit();
  EXPECT_EQ(FloatOnDisk(file, "best.1"), 8.f);
  EXPECT_EQ(OnDisk(file, "replay.1"), "333");

  // An equal time is no improvement; a replay written without its time
  // stands on its own.
  Prefs::SetFloat("best.1", 9.f);
  // The 9 loses to the stored 8, but this game's memory now holds 9, so setting 8 next is a real
  // change that reaches the commit as an equal time.
  commit();
  Prefs::SetFloat("best.1", 8.f);
  Prefs::SetInt("replay.1", 444);
  commit();
  EXPECT_EQ(FloatOnDisk(file, "best.1"), 8.f);
  EXPECT_EQ(OnDisk(file, "replay.1"), "333");
  Prefs::SetInt("replay.1", 555);
  commit();
  EXPECT_EQ(OnDisk(file, "replay.1"), "555");

  // Impossible stored values are no record and lose to any real one.
  OtherGameSaves(file, "best.2", std::numeric_limits<float>::quiet_NaN());
  OtherGameSaves(file, "medal.2", 9);
  Prefs::SetFloat("best.2", 30.f);
  // Medal 1 is the lowest valid medal and would lose to 9 in a plain comparison. It wins because 9
  // is not a possible medal.
  Prefs::SetInt("medal.2", 1);
  commit();
  EXPECT_EQ(FloatOnDisk(file, "best.2"), 30.f);
  EXPECT_EQ(OnDisk(file, "medal.2"), "1");

  // A reset is the player's wish: deletions and wipes always apply.
  OtherGameSaves(file, "best.1", 1.f);
  // The other game's 1.0 beats anything here, yet the delete removes it, since the rules weigh
  // values against values and not deletions.
  Prefs::DeleteKey("best.1");
  commit();
  EXPECT_EQ(OnDisk(file, "best.1"), std::nullopt);
  Prefs::DeleteAll();
  Prefs::SetFloat("best.3", 50.f);
  // Saved after the wipe was asked for but before the commit. The commit wipes first, so 50 meets
  // no stored 40 to lose against, and the one row left is best.3.
  OtherGameSaves(file, "best.3", 40.f);
  commit();
  EXPECT_EQ(FloatOnDisk(file, "best.3"), 50.f) << "the wipe comes first in its frame";
  EXPECT_EQ(QueryOne(file, "SELECT count(*) FROM prefs"), "1");
}

TEST_F(PrefsTest, ImpossibleRecordsReadAsNoneWithOneWarningAndStayOnDisk) {
  DeclareTestRecords();
  OpenClean(file);
  // Opening and closing once creates the tables, so the rows below can be inserted with no game
  // running.
  Prefs::Close();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  OtherGameSaves(file, "best.1", nan);
  OtherGameSaves(file, "best.2", 0.f);
  OtherGameSaves(file, "best.3", -4.f);
  OtherGameSaves(file, "best.4", inf);
  OtherGameSaves(file, "medal.1", 7);
  OtherGameSaves(file, "medal.2", 0);
  OtherGameSaves(file, "medal.3", 2.5f);
  OtherGameSaves(file, "best.5", 4.5f);
  OtherGameSaves(file, "medal.5", 2);
  OtherGameSaves(file, "volume", nan);  // not a record: kept as it is
  // Four bad times and three bad medals make the 7 in the warning. The snapshot is taken with
  // every connection closed, for comparison after both ways of reading.
  const std::string before = ReadBytes(file);

  // Open and Read must agree on the warning and on the surviving keys, so both go through the same
  // checks. volume stays listed although it is NaN, since no rule covers its prefix.
  const auto check = [](const std::vector<std::string>& warnings,
                        const std::vector<std::pair<std::string, double>>& all) {
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(Contains(warnings[0], "7 impossible records")) << warnings[0];
    EXPECT_TRUE(Contains(warnings[0], "best.1 = nan")) << warnings[0];
    EXPECT_TRUE(Contains(warnings[0], "medal.1 = 7")) << warnings[0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : all) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"best.5", "medal.5", "volume"}));
  };
  const auto warnings = Prefs::Open(file.string());
  check(warnings, Prefs::All());
  EXPECT_EQ(Prefs::GetFloat("best.1"), 0.f);
  Prefs::Close();
  const Prefs::Report report = Prefs::Read(file.string());
  EXPECT_EQ(report.state, Prefs::Report::State::Read);
  check(report.warnings, report.records);
  EXPECT_EQ(ReadBytes(file), before) << "reading leaves the rows for the next finished run to replace";
}

TEST_F(PrefsTest, ReportReadsWithoutCreatingChangingOrMovingAFile) {
  // Maps each path below dir to its contents, so comparing two listings shows a file that was
  // created, changed, moved or removed, including SQLite's side files.
  auto listing = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) files[e.path().string()] = ReadBytes(e.path());
    return files;
  };
  // Missing, with missing folders: nothing is made.
  EXPECT_EQ(Prefs::Read((dir / "no" / "such.sqlite3").string()).state, Prefs::Report::State::Missing);
  EXPECT_TRUE(listing().empty());

  // Ours, closed cleanly, and again while a game has it open.
  OpenClean(file);
  Prefs::SetFloat("volume", 0.5f);
  Prefs::Close();
  auto before = listing();
  Prefs::Report r = Prefs::Read(file.string());
  EXPECT_EQ(r.state, Prefs::Report::State::Read);
  EXPECT_EQ(r.records, (std::vector<std::pair<std::string, double>>{{"volume", 0.5}}));
  EXPECT_EQ(listing(), before);
  OpenClean(file);
  Prefs::SetFloat("volume", 0.25f);
  Prefs::EndFrame();
  // The new value may still be in the write-ahead log and not in the main file, so a reader that
  // looked at the main file alone could report the old 0.5.
  Prefs::Flush();
  r = Prefs::Read(file.string());
  EXPECT_EQ(r.records, (std::vector<std::pair<std::string, double>>{{"volume", 0.25}})) << "it reads the log too";
  Prefs::Close();

  // Damaged: said, and left where it is.
  std::mt19937 rng(3);
  std::string garbage(4096, '\0');
  for (char& c : garbage) c = static_cast<char>(rng());
  WriteBytes(file, garbage);
  before = listing();
  r = Prefs::Read(file.string());
  // Open would move such a file to a .corrupt name. Read must only say that it cannot use it and
  // why.
  EXPECT_EQ(r.state, Prefs::Report::State::Unreadable);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_EQ(listing(), before);
}

TEST_F(PrefsTest, DefaultPathFollowsTheEnvironment) {
  // A null pointer means that the variable is unset and "" that it is set but empty. Both are
  // tried because each must fall through to the next choice.
  struct Case {
    const char* prefs;
    const char* xdg;
    const char* home;
    std::string want;
  };
  // A relative HOME is ignored as a relative XDG path is: the password
  // entry's home is used instead of the working folder.
  const passwd* pw = getpwuid(getuid());
  ASSERT_TRUE(pw && pw->pw_dir && pw->pw_dir[0] == '/');
  // getpwuid returns storage that later password lookups may overwrite, so the folder is copied
  // into a string before DefaultPath is called.
  const std::string account = std::string(pw->pw_dir) + "/.local/share/gazeflight/records.sqlite3";
  // The order is the prefs variable as a whole file path, then XDG_DATA_HOME, then HOME, then the
  // account's home. Empty or relative folders are passed over, and the trailing slash in "/xdg/"
  // must not be doubled.
  const Case cases[] = {
      {"/games/mine.sqlite3", "/xdg", "/home/p", "/games/mine.sqlite3"},
      {"", "/xdg", "/home/p", "/xdg/gazeflight/records.sqlite3"},
      {nullptr, "/xdg/", "/home/p", "/xdg/gazeflight/records.sqlite3"},
      {nullptr, nullptr, "/home/p", "/home/p/.local/share/gazeflight/records.sqlite3"},
      {nullptr, "relative/dir", "/home/p", "/home/p/.local/share/gazeflight/records.sqlite3"},
      {nullptr, nullptr, "relative/home", account},
      {nullptr, "relative/dir", "", account},
  };
  const char* names[] = {"GAZEFLIGHT_PREFS", "XDG_DATA_HOME", "HOME"};
  // Copies, not pointers, because setenv and unsetenv can invalidate what getenv returned.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  for (const Case& c : cases) {
    const char* values[] = {c.prefs, c.xdg, c.home};
    testing::Message row;
    for (int i = 0; i < 3; ++i) row << names[i] << "=" << (values[i] ? values[i] : "(unset)") << " ";
    SCOPED_TRACE(row);
    for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    EXPECT_EQ(Prefs::DefaultPath(), c.want);
  }
  // The environment belongs to the whole process, so it is put back for later tests, with unset
  // variables unset again. The loop above uses EXPECT and not ASSERT, so a mismatch cannot skip
  // this step.
  for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace gf
