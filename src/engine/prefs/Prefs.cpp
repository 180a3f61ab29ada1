#include "engine/prefs/Prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/Runtime.h"
#include "engine/Trace.h"
#include "engine/prefs/Files.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

// Stamped into the file header so a database that merely happens to have a
// `prefs` table is not mistaken for ours.
constexpr int kApplicationId = 0x47466C74;  // "GFlt"
constexpr int kLayoutVersion = 1;
// Opening the file waits this long for another process (a second game, a
// database browser) to let go of it: start-up waits meanwhile. Games started
// together on a new file take turns laying it out, and on a loaded machine
// one turn's flush to disk has taken over two seconds; a game that gave up
// kept its whole session in memory only, which costs far more than the wait.
constexpr int kBusyTimeoutMs = 10000;
// The writer thread waits longer before it counts a commit as failed (and
// keeps the rest of the session in memory only): it is off the frame path,
// and several games starting together on a loaded machine can hold the
// file for seconds between them. The single-threaded builds have no writer.
#ifndef GF_SINGLE_THREAD
constexpr int kCommitBusyTimeoutMs = 15000;
#endif

// Where SQLite's locks lock nothing between programs (the web builds, whose
// file locks succeed without locking: two games of the node build on one
// store wrote over each other's pages), programs on one store take turns
// through a lock on its folder, held over every look at the file and every
// transaction. Natively SQLite's own locks do this.
#ifdef __EMSCRIPTEN__
using StoreLock = FolderLock;
#else
struct StoreLock {
  explicit StoreLock(const std::string&) {}
  bool busy() const { return false; }
};
#endif
constexpr const char* kLockedByAnother = "another game kept them locked";

// Floats are stored as their 32-bit pattern, not as REAL: SQLite turns a NaN
// into NULL and writes an integral REAL such as -0.0 as the integer 0, and
// either would break the promise that a float reads back bit for bit.
constexpr const char* kCreateLayout =
    "CREATE TABLE prefs("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL CHECK (kind IN (0, 1)),"  // 0 int, 1 float
    " value INTEGER NOT NULL CHECK (typeof(value) = 'integer'))";
// Byte strings live in a table of their own: the prefs table's checks would
// refuse them, and a file laid out before blobs existed must keep opening in
// older builds, so the layout version stays 1 and this table is simply added
// where it is missing (older builds never look at it).
constexpr const char* kCreateBlobs =
    "CREATE TABLE IF NOT EXISTS blobs("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value BLOB NOT NULL CHECK (typeof(value) = 'blob'))";

enum class Kind : int { Int = 0, Float = 1, Blob = 2 };

// A blob whose bytes are made off the frame (Prefs::SetBlobLater): made
// once, by whichever needs them first, the writer's thread as it commits or
// a reader on the main thread, who then waits for them.
struct LaterBytes {
  std::once_flag once;
  std::function<std::string()> make;
  std::string bytes;

  const std::string& Get() {
    std::call_once(once, [this] {
      bytes = make();
      make = nullptr;
    });
    return bytes;
  }
};

struct Value {
  Kind kind = Kind::Int;
  uint32_t bits = 0;                  // the int's two's complement, or the float's pattern
  std::string blob;                   // Kind::Blob only
  std::shared_ptr<LaterBytes> later;  // a blob still to be made, in place of `blob`

  const std::string& Bytes() const { return later ? later->Get() : blob; }

  static Value OfInt(int v) { return {Kind::Int, static_cast<uint32_t>(v), {}, {}}; }
  static Value OfFloat(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return {Kind::Float, b, {}, {}};
  }
  int AsStoredInt() const { return static_cast<int>(bits); }
  float AsStoredFloat() const {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  static Value OfBlob(std::string_view bytes) { return {Kind::Blob, 0, std::string(bytes), nullptr}; }
  static Value OfLater(std::function<std::string()> make) {
    auto later = std::make_shared<LaterBytes>();
    later->make = std::move(make);
    return {Kind::Blob, 0, {}, std::move(later)};
  }
  int ToInt() const {
    if (kind == Kind::Int) return AsStoredInt();
    if (kind == Kind::Blob) return 0;
    const float f = AsStoredFloat();
    // A plain cast is undefined outside int's range, and game code must be
    // able to read any value a hand-edited file or an old build left there.
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(f);
  }
  float ToFloat() const {
    if (kind == Kind::Blob) return 0.f;
    return kind == Kind::Float ? AsStoredFloat() : static_cast<float>(AsStoredInt());
  }
  double ToDouble() const {
    return kind == Kind::Float ? static_cast<double>(AsStoredFloat()) : static_cast<double>(AsStoredInt());
  }
  int64_t Column() const {
    return kind == Kind::Int ? static_cast<int64_t>(AsStoredInt()) : static_cast<int64_t>(bits);
  }
  bool operator==(const Value&) const = default;
};

using Records = std::map<std::string, Value, std::less<>>;

// One frame's writes. Writes to different keys commute, so only the last
// change per key matters, applied after an optional wipe: that is all a
// frame's worth of Set/Delete calls can amount to.
struct Batch {
  bool eraseAll = false;
  std::unordered_map<std::string, std::optional<Value>> changes;  // nullopt: delete
  // Counted up by this many, on top of whatever the file holds at commit.
  // A key is in one map or the other: a count after a change in the same
  // frame folds into the change.
  std::unordered_map<std::string, int> counts;
  bool empty() const { return !eraseAll && changes.empty() && counts.empty(); }
};

// How a record key's stored and new values combine (Prefs::KeepBest,
// Prefs::KeepWith). Copied into the writer at Open: the writer thread never
// reads the main thread's list.
struct Rule {
  std::string prefix;
  enum class Kind { Lower, Higher, With } kind = Kind::Lower;
  bool (*valid)(double) = nullptr;  // Lower, Higher
  std::string leader;               // With: the prefix of the record it belongs to
};
using Rules = std::vector<Rule>;

const Rule* RuleFor(const Rules& rules, std::string_view key) {
  for (const Rule& r : rules)
    if (key.size() > r.prefix.size() && key.compare(0, r.prefix.size(), r.prefix) == 0) return &r;
  return nullptr;
}

bool ValidRecord(const Rule* rule, const Value& v) {
  return !rule || rule->kind == Rule::Kind::With || rule->valid(v.ToDouble());
}

std::string DescribeValue(const Value& v) {
  if (v.kind == Kind::Blob) return std::to_string(v.Bytes().size()) + " bytes";
  if (v.kind == Kind::Int) return std::to_string(v.AsStoredInt());
  const float f = v.AsStoredFloat();
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  return buf;
}

void PrintWarning(const std::string& msg) {
  std::string line = "gazeflight: warning: " + msg + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// SQLite's own message, plus the OS reason for file-system failures ("unable
// to open database file" alone does not tell the player what to fix). Only
// for those: after other errors the OS error is left over from some probe.
std::string Reason(sqlite3* db, int rc) {
  std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int primary = rc & 0xff;
  const bool fileSystem = primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                          primary == SQLITE_PERM || primary == SQLITE_READONLY;
  const int sysErr = db && fileSystem ? sqlite3_system_errno(db) : 0;
  if (sysErr != 0) msg += std::string(": ") + std::strerror(sysErr);
  return msg;
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  Statement() = default;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt); }
};

int Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a query whose first row's first column is wanted (PRAGMA journal_mode
// answers with a row, so even "setters" go through here).
int QueryText(sqlite3* db, const char* sql, std::string& out) {
  Statement s;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(s.stmt);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(s.stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int QueryInt(sqlite3* db, const char* sql, int64_t& out) {
  std::string text;
  const int rc = QueryText(db, sql, text);
  if (rc == SQLITE_OK) out = std::strtoll(text.c_str(), nullptr, 10);
  return rc;
}

struct Connection {
  sqlite3* db = nullptr;
  Connection() = default;
  Connection(Connection&& other) noexcept : db(other.Release()) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      sqlite3_close_v2(db);
      db = other.Release();
    }
    return *this;
  }
  ~Connection() { sqlite3_close_v2(db); }
  sqlite3* Release() { return std::exchange(db, nullptr); }
};

// What a file turned out to be.
enum class Found {
  Ours,        // our layout; its records were loaded
  Blank,       // an empty database (or a zero-length file): ours to lay out
  NotOurs,     // garbage, truncated, or somebody else's tables
  Unavailable  // could not be read or written right now: leave it alone
};

struct Probe {
  Found found;
  std::string reason;
};

// Corruption means the bytes are not a database we can use; anything else
// (permissions, locks, I/O) says nothing about the file's contents, and such
// a file must not be moved aside.
Probe Classify(sqlite3* db, int rc) {
  const int primary = rc & 0xff;
  const bool broken = primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
  return {broken ? Found::NotOurs : Found::Unavailable, Reason(db, rc)};
}

// What Examine found beside the records it loaded.
struct Leftovers {
  int skipped = 0;                   // rows we cannot represent
  std::vector<std::string> invalid;  // "key = value" of records no game writes
};

Probe ExamineNow(sqlite3* db, const Rules& rules, Records& records, Leftovers& left) {
  int64_t appId = 0, version = 0, objects = 0;
  int rc = QueryInt(db, "PRAGMA application_id", appId);
  if (rc == SQLITE_OK) rc = QueryInt(db, "PRAGMA user_version", version);
  // A file shorter than the header reads back zeros above; counting the
  // schema is what finds out it is not a database.
  if (rc == SQLITE_OK) rc = QueryInt(db, "SELECT count(*) FROM sqlite_master", objects);
  if (rc != SQLITE_OK) return Classify(db, rc);
  if (appId == 0 && version == 0 && objects == 0) return {Found::Blank, {}};
  if (appId != kApplicationId) return {Found::NotOurs, "it holds some other program's tables"};
  if (version != kLayoutVersion)
    return {Found::NotOurs, "its layout version " + std::to_string(version) + " is unknown to this build"};

  // Reading every page now finds a truncated or damaged file at Open, rather
  // than at the first commit, when the only remedy left is memory-only play.
  std::string check;
  rc = QueryText(db, "PRAGMA quick_check(1)", check);
  if (rc != SQLITE_OK) return Classify(db, rc);
  if (check != "ok") return {Found::NotOurs, "it is damaged (" + check + ")"};

  Statement s;
  rc = sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &s.stmt, nullptr);
  if ((rc & 0xff) == SQLITE_ERROR) return {Found::NotOurs, "its prefs table is missing or different"};
  if (rc != SQLITE_OK) return Classify(db, rc);
  Records loaded;
  left = {};
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(s.stmt, 0));
    std::string key(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s.stmt, 0)));
    const int64_t kind = sqlite3_column_int64(s.stmt, 1);
    const int64_t raw = sqlite3_column_int64(s.stmt, 2);
    const bool isInt = sqlite3_column_type(s.stmt, 2) == SQLITE_INTEGER;
    Value v;
    if (isInt && kind == 0 && raw >= INT_MIN && raw <= INT_MAX) {
      v = Value::OfInt(static_cast<int>(raw));
    } else if (isInt && kind == 1 && raw >= 0 && raw <= UINT32_MAX) {
      v = {Kind::Float, static_cast<uint32_t>(raw), {}, {}};
    } else {
      ++left.skipped;  // hand-edited rows we cannot represent
      continue;
    }
    // A NaN or zero best time would show as "nan" or never be beaten; such
    // a record reads as none, and the next finished run replaces it.
    if (!ValidRecord(RuleFor(rules, key), v)) {
      left.invalid.push_back(key + " = " + DescribeValue(v));
      continue;
    }
    loaded[std::move(key)] = v;
  }
  if (rc != SQLITE_DONE) return Classify(db, rc);

  // A file from before blobs existed has no such table: it has no blobs.
  Statement b;
  rc = sqlite3_prepare_v2(db, "SELECT key, value FROM blobs", -1, &b.stmt, nullptr);
  if ((rc & 0xff) == SQLITE_ERROR) {
    int64_t tables = 0;
    rc = QueryInt(db, "SELECT count(*) FROM sqlite_master WHERE name = 'blobs'", tables);
    if (rc != SQLITE_OK) return Classify(db, rc);
    if (tables != 0) return {Found::NotOurs, "its blobs table is different"};
  } else if (rc != SQLITE_OK) {
    return Classify(db, rc);
  } else {
    while ((rc = sqlite3_step(b.stmt)) == SQLITE_ROW) {
      const auto* text = static_cast<const char*>(sqlite3_column_blob(b.stmt, 0));
      std::string key(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(b.stmt, 0)));
      if (sqlite3_column_type(b.stmt, 1) != SQLITE_BLOB) {
        ++left.skipped;
        continue;
      }
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(b.stmt, 1));
      const int size = sqlite3_column_bytes(b.stmt, 1);
      loaded[std::move(key)] = Value::OfBlob(std::string_view(bytes ? bytes : "", static_cast<size_t>(size)));
    }
    if (rc != SQLITE_DONE) return Classify(db, rc);
  }
  records = std::move(loaded);
  return {Found::Ours, {}};
}

// All of Examine's reads in one read transaction: another game laying out
// the same new file between two of them would otherwise look like somebody
// else's database (an application id of 0 beside a table) and be moved aside.
// Inside a transaction already begun (a write lock held), it reads in that.
Probe Examine(sqlite3* db, const Rules& rules, Records& records, Leftovers& left) {
  const bool own = sqlite3_get_autocommit(db) != 0;
  if (own) {
    if (const int rc = Exec(db, "BEGIN"); rc != SQLITE_OK) return Classify(db, rc);
  }
  Probe probe = ExamineNow(db, rules, records, left);
  if (own && sqlite3_get_autocommit(db) == 0) Exec(db, "COMMIT");
  return probe;
}

// Runs `sql` again while another process keeps the file locked in a way
// SQLite does not wait out by itself (it answers a change of journal mode
// with "database is locked" at once while anybody reads).
int ExecPatiently(sqlite3* db, const char* sql, std::string* row = nullptr) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    std::string ignored;
    const int rc = QueryText(db, sql, row ? *row : ignored);
    const int primary = rc & 0xff;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || Clock::now() >= until) return rc;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Takes the write lock and looks at the file again under it: another game
// may have laid out the same new file, or saved to it, since the first look.
// A file still blank is laid out here. A read-only file or folder shows up
// here instead of at the first commit. On success `probe` is what the file
// holds now (Ours, with its records), or whatever else it turned out to be;
// returns why the file cannot be written, or nothing.
std::optional<std::string> PrepareForWriting(sqlite3* db, const Rules& rules, Records& records, Leftovers& left,
                                             Probe& probe) {
  if (sqlite3_db_readonly(db, "main") == 1) return "the file is read-only";
  // WAL so a commit is one append and one fsync. Some file systems cannot
  // do WAL and answer with the old mode; commits are still durable then.
  // The web builds keep a rollback journal: WAL's shared index is memory
  // shared between programs, which node's file system gives each program
  // a copy of (two games then wrote over each other's pages).
  std::string mode;
#ifdef __EMSCRIPTEN__
  int rc = ExecPatiently(db, "PRAGMA journal_mode=DELETE", &mode);
#else
  int rc = ExecPatiently(db, "PRAGMA journal_mode=WAL", &mode);
#endif
  if (rc == SQLITE_OK) rc = Exec(db, "PRAGMA synchronous=FULL");
  if (rc == SQLITE_OK) rc = ExecPatiently(db, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) {
    probe = Examine(db, rules, records, left);
    if (probe.found == Found::Blank) {
      const std::string layout = std::string(kCreateLayout) + ";" +
                                 "PRAGMA application_id=" + std::to_string(kApplicationId) + ";" +
                                 "PRAGMA user_version=" + std::to_string(kLayoutVersion) + ";";
      rc = Exec(db, layout.c_str());
      if (rc == SQLITE_OK) probe = {Found::Ours, {}};
    }
    if (rc == SQLITE_OK && probe.found == Found::Ours) rc = Exec(db, kCreateBlobs);
    if (rc == SQLITE_OK && probe.found == Found::Ours) rc = Exec(db, "COMMIT");
  }
  std::optional<std::string> failure;
  if (rc != SQLITE_OK) failure = Reason(db, rc);
  if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
  if (!failure && probe.found == Found::Unavailable) failure = probe.reason;
  return failure;
}

std::string FileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// Commits batches in the order they were handed over, one transaction each,
// on its own thread so the fsync never lands in a frame.
class Writer {
 public:
  // Takes `db` over, and closes it if it cannot start. May throw when no
  // thread can be had.
  static std::unique_ptr<Writer> Start(sqlite3* db, std::string path, Rules rules) {
    auto writer = std::unique_ptr<Writer>(new Writer(db, std::move(path), std::move(rules)));
    const char* sql[] = {"INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)",
                         "DELETE FROM prefs WHERE key = ?1", "DELETE FROM prefs",
                         "INSERT OR REPLACE INTO blobs(key, value) VALUES(?1, ?2)", "DELETE FROM blobs WHERE key = ?1",
                         "DELETE FROM blobs", "SELECT kind, value FROM prefs WHERE key = ?1",
                         // What a count up does to a stored count: a hand-edited negative
                         // or a float starts over, and the top of int's range stays there.
                         "INSERT INTO prefs(key, kind, value) VALUES(?1, 0, ?2) ON CONFLICT(key) DO UPDATE SET"
                         " value = CASE WHEN kind = 0 AND value >= 0 THEN min(value + ?2, 2147483647) ELSE ?2 END,"
                         " kind = 0"};
    sqlite3_stmt** out[] = {&writer->put,       &writer->erase,         &writer->eraseAll, &writer->putBlob,
                            &writer->eraseBlob, &writer->eraseAllBlobs, &writer->get,      &writer->countUp};
    for (int i = 0; i < 8; ++i)
      if (sqlite3_prepare_v3(db, sql[i], -1, SQLITE_PREPARE_PERSISTENT, out[i], nullptr) != SQLITE_OK) return nullptr;
#ifndef GF_SINGLE_THREAD
    sqlite3_busy_timeout(db, kCommitBusyTimeoutMs);
    writer->thread = std::thread([w = writer.get()] { w->Run(); });
#endif
    return writer;
  }

  ~Writer() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
    sqlite3_finalize(put);
    sqlite3_finalize(erase);
    sqlite3_finalize(eraseAll);
    sqlite3_finalize(putBlob);
    sqlite3_finalize(eraseBlob);
    sqlite3_finalize(eraseAllBlobs);
    sqlite3_finalize(countUp);
    sqlite3_finalize(get);
    sqlite3_close_v2(db);  // checkpoints the WAL back into the file
  }

  void Submit(Batch&& batch) {
#ifdef GF_SINGLE_THREAD
    // No threads (the browser build): the batch is committed here, still
    // one transaction per frame, or by the Flush after the frame.
    ++submitted;
    if (afterFrame) {
      queue.push_back(std::move(batch));
      return;
    }
    if (!failed()) Commit(batch);
    ++committed;
#else
    {
      std::lock_guard lock(mutex);
      queue.push_back(std::move(batch));
      ++submitted;
    }
    wake.notify_one();
#endif
  }

  void Flush() {
#ifdef GF_SINGLE_THREAD
    for (; !queue.empty(); queue.pop_front()) {
      if (!failed()) Commit(queue.front());
      ++committed;
    }
#else
    std::unique_lock lock(mutex);
    drained.wait(lock, [&] { return committed == submitted; });
#endif
  }

  bool waiting() {
    std::lock_guard lock(mutex);
    return committed != submitted;
  }

  // Single-threaded builds only: commit at Flush rather than at Submit.
  bool afterFrame = false;

  bool failed() const { return failedFlag.load(std::memory_order_relaxed); }
  uint64_t commits() const { return durable.load(std::memory_order_relaxed); }

 private:
  Writer(sqlite3* db, std::string path, Rules rules) : db(db), path(std::move(path)), rules(std::move(rules)) {}

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;  // stopping, and everything is committed
      Batch batch = std::move(queue.front());
      queue.pop_front();
      lock.unlock();
      if (!failed()) Commit(batch);
      lock.lock();
      ++committed;
      drained.notify_all();
    }
  }

  int Step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // A key holds a number or a blob, never both: whichever table the new
  // value does not go to loses the key.
  // `blobOnly`: only the blob side of a deletion (a count up has written
  // the number).
  int Change(const std::string& key, const std::optional<Value>& value, bool blobOnly = false) {
    const bool blob = value && value->kind == Kind::Blob;
    sqlite3_stmt* const stmts[2] = {!value ? erase : blob ? putBlob : put, blob ? erase : eraseBlob};
    int rc = SQLITE_OK;
    for (sqlite3_stmt* stmt : stmts) {
      if (blobOnly && stmt != eraseBlob) continue;
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (stmt == put) {
        sqlite3_bind_int(stmt, 2, static_cast<int>(value->kind));
        sqlite3_bind_int64(stmt, 3, value->Column());
      } else if (stmt == putBlob) {
        // A zero-length blob from a null pointer would be bound as NULL.
        const std::string& bytes = value->Bytes();
        sqlite3_bind_blob(stmt, 2, bytes.data() ? bytes.data() : "", static_cast<int>(bytes.size()), SQLITE_STATIC);
      }
      rc = Step(stmt);
      if (rc != SQLITE_OK) break;
    }
    return rc;
  }

  // The value stored under `key` inside the open transaction, if any.
  int Stored(const std::string& key, std::optional<Value>& out) {
    sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int rc = sqlite3_step(get);
    out.reset();
    if (rc == SQLITE_ROW) {
      const int64_t kind = sqlite3_column_int64(get, 0), raw = sqlite3_column_int64(get, 1);
      if (kind == 0 && raw >= INT_MIN && raw <= INT_MAX) out = Value::OfInt(static_cast<int>(raw));
      if (kind == 1 && raw >= 0 && raw <= UINT32_MAX) out = Value{Kind::Float, static_cast<uint32_t>(raw), {}, {}};
      rc = SQLITE_DONE;
    }
    sqlite3_reset(get);
    sqlite3_clear_bindings(get);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  // Whether `value` should replace what the file holds under `key`. Another
  // game on the same file may have saved a better record since this one read
  // it, and this game's copy does not know: records only ever improve.
  int Improves(const std::string& key, const Rule& rule, const Value& value, bool& improves) {
    std::optional<Value> stored;
    const int rc = Stored(key, stored);
    improves = true;
    if (rc != SQLITE_OK || !stored || !rule.valid(stored->ToDouble())) return rc;
    if (!rule.valid(value.ToDouble())) {
      improves = false;
      return rc;
    }
    const double now = stored->ToDouble(), next = value.ToDouble();
    improves = rule.kind == Rule::Kind::Lower ? next < now : next > now;
    return rc;
  }

  void Commit(const Batch& batch) {
    const StoreLock lock(path);
    int rc = lock.busy() ? SQLITE_BUSY : Exec(db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK && batch.eraseAll) rc = Step(eraseAll);
    if (rc == SQLITE_OK && batch.eraseAll) rc = Step(eraseAllBlobs);
    // Records first, so that what belongs to one (KeepWith) knows whether
    // it was saved. Deletions always apply: a reset is the player's wish.
    std::unordered_set<std::string> kept;  // records of this batch whose stored value stayed
    for (auto it = batch.changes.begin(); rc == SQLITE_OK && it != batch.changes.end(); ++it) {
      const Rule* rule = it->second ? RuleFor(rules, it->first) : nullptr;
      if (!rule || rule->kind == Rule::Kind::With) continue;
      bool improves = true;
      rc = Improves(it->first, *rule, *it->second, improves);
      if (rc != SQLITE_OK) break;
      if (improves)
        rc = Change(it->first, it->second);
      else
        kept.insert(it->first);
    }
    for (auto it = batch.changes.begin(); rc == SQLITE_OK && it != batch.changes.end(); ++it) {
      const std::string& key = it->first;
      const Rule* rule = it->second ? RuleFor(rules, key) : nullptr;
      if (rule && rule->kind != Rule::Kind::With) continue;  // done above
      if (rule && kept.contains(rule->leader + key.substr(rule->prefix.size())))
        continue;  // its record lost to a better one: that one's stays with it
      rc = Change(key, it->second);
    }
    for (auto it = batch.counts.begin(); rc == SQLITE_OK && it != batch.counts.end(); ++it) {
      sqlite3_bind_text(countUp, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_STATIC);
      sqlite3_bind_int(countUp, 2, it->second);
      rc = Step(countUp);
      if (rc == SQLITE_OK) rc = Change(it->first, std::nullopt, /*blobOnly=*/true);
    }
    if (rc == SQLITE_OK) rc = Exec(db, "COMMIT");
    if (rc == SQLITE_OK) {
#ifdef GF_SINGLE_THREAD
      // The browser build's file lives in memory and is copied out whole
      // after the frame; folded back into the main file it reads the same
      // to every kind of open, the read-only ones included.
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
#endif
      durable.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    const std::string reason = lock.busy() ? kLockedByAnother : Reason(db, rc);
    if (sqlite3_get_autocommit(db) == 0) Exec(db, "ROLLBACK");
    // Later batches would land on top of a missing one; stopping here keeps
    // the file at the last frame that was saved whole.
    failedFlag.store(true, std::memory_order_relaxed);
    PrintWarning("could not save records to " + Quoted(path) + " (" + reason +
                 "); from now on this session's records are kept in memory only");
  }

  sqlite3* db;
  std::string path;
  Rules rules;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* put = nullptr;
  sqlite3_stmt* erase = nullptr;
  sqlite3_stmt* eraseAll = nullptr;
  sqlite3_stmt* putBlob = nullptr;
  sqlite3_stmt* eraseBlob = nullptr;
  sqlite3_stmt* eraseAllBlobs = nullptr;
  sqlite3_stmt* countUp = nullptr;
  std::mutex mutex;
  std::condition_variable wake, drained;
  std::deque<Batch> queue;
  uint64_t submitted = 0, committed = 0;
  bool stopping = false;
  std::atomic<bool> failedFlag{false};
  std::atomic<uint64_t> durable{0};
  std::thread thread;
};

struct Store {
  Records records;
  Batch pending;
  std::unique_ptr<Writer> writer;
  std::string path;
  Rules rules;
  bool commitAfterFrame = false;

  bool persisting() const { return writer && !writer->failed(); }
};

void Shutdown(Store& s) {
  if (!s.writer) return;
  if (!s.pending.empty()) s.writer->Submit(std::exchange(s.pending, {}));
  s.writer->Flush();
  s.writer.reset();
}

}  // namespace

// The runtime's handle on its store (engine/Runtime.h).
struct prefs_detail::Store {
  gf::Store store;
};

void prefs_detail::StoreDeleter::operator()(prefs_detail::Store* s) const {
  Shutdown(s->store);
  delete s;
}

namespace {

// The current runtime's store, in memory until it is opened.
Store& S() {
  auto& held = Runtime::current().prefs;
  if (!held) held.reset(new prefs_detail::Store);
  return held->store;
}

struct Opened {
  Connection conn;  // ready for the writer, or empty when in memory only
  Records records;
  std::vector<std::string> warnings;
};

int OpenReadWrite(const std::string& path, Connection& conn) {
  const int rc = sqlite3_open_v2(path.c_str(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) sqlite3_busy_timeout(conn.db, kBusyTimeoutMs);
  return rc;
}

// The one warning about records left out of what was read, if any.
void WarnAbout(const Leftovers& left, const std::string& path, std::vector<std::string>& warnings) {
  if (left.skipped > 0)
    warnings.push_back("ignored " + std::to_string(left.skipped) + " unreadable records in " + Quoted(path));
  if (!left.invalid.empty()) {
    std::string list;
    for (const std::string& item : left.invalid) list += (list.empty() ? "" : ", ") + item;
    warnings.push_back("ignored " + std::to_string(left.invalid.size()) + " impossible records in " + Quoted(path) +
                       " (" + list + "); they count as no record");
  }
}

// Reads the file without creating, changing or moving anything: a plain
// read-only open when a log is there to be read (a game is running, or one
// was stopped before it could fold its log back in), else the immutable form
// (SQLite would otherwise leave an empty log and index beside the file).
Probe ReadWithoutWriting(const std::string& path, const Rules& rules, Records& records, Leftovers& left) {
  const StoreLock lock(path);
  if (lock.busy()) return {Found::Unavailable, kLockedByAnother};
  std::error_code ec;
  const bool logThere = fs::exists(path + "-wal", ec) && fs::exists(path + "-shm", ec);
  Probe last{Found::Unavailable, "it cannot be opened"};
  for (const bool immutable : {false, true}) {
    if (!immutable && !logThere) continue;
    Connection conn;
    const std::string name = immutable ? FileUri(path) + "?immutable=1" : path;
    const int flags = SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0);
    const int rc = sqlite3_open_v2(name.c_str(), &conn.db, flags, nullptr);
    if (rc != SQLITE_OK) {
      last = {Found::Unavailable, Reason(conn.db, rc)};
      continue;
    }
    sqlite3_busy_timeout(conn.db, kBusyTimeoutMs);
    last = Examine(conn.db, rules, records, left);
    if (last.found != Found::Unavailable) return last;
  }
  return last;
}

// The file cannot be written: keep whatever can be read from it and play on
// in memory, with one warning that says so.
void OpenReadOnly(const std::string& path, const Rules& rules, const std::string& whyNotWritable, Opened& out) {
  const std::string lead = "cannot write records to " + Quoted(path) + " (" + whyNotWritable + "); ";
  std::error_code ec;
  if (fs::exists(path, ec)) {
    Records records;
    Leftovers left;
    const Probe probe = ReadWithoutWriting(path, rules, records, left);
    if (probe.found == Found::Ours) {
      out.records = std::move(records);
      out.warnings.push_back(lead + "using the " + std::to_string(out.records.size()) +
                             " records read from it; this session's changes are kept in memory only");
      WarnAbout(left, path, out.warnings);
      return;
    }
    if (probe.found == Found::NotOurs) {
      out.warnings.push_back(lead + "it is not a records database either (" + probe.reason +
                             "), so it was left as it is; records are kept in memory only");
      return;
    }
  }
  out.warnings.push_back(lead + "records are kept in memory only this session");
}

// SQLite cannot open a file whose full path is longer than its limit, and
// says only "unable to open database file" (or a misleading "No such file
// or directory"): this says what the limit is.
std::optional<std::string> PathTooLong(const std::string& path) {
  std::error_code ec;
  const size_t length = fs::absolute(path, ec).string().size();
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  const size_t limit = vfs ? static_cast<size_t>(vfs->mxPathname) : 512;
  if (ec || length <= limit) return std::nullopt;
  return "its full path is " + std::to_string(length) + " characters long, and the records store allows at most " +
         std::to_string(limit);
}

Opened OpenFileLocked(const std::string& path, const Rules& rules) {
  Opened out;
  if (path.empty()) {  // SQLite would make a throwaway temporary file of it
    out.warnings.push_back("no records file was given; records are kept in memory only this session");
    return out;
  }
  if (const auto tooLong = PathTooLong(path)) {
    out.warnings.push_back("cannot keep records in " + Quoted(path) + " (" + *tooLong +
                           "); records are kept in memory only this session");
    return out;
  }
  std::error_code ec;
  const fs::path file(path);
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);  // a failure shows up below
  const auto status = fs::status(file, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    out.warnings.push_back(Quoted(path) + " is not a file; records are kept in memory only this session");
    return out;
  }
  // Checked before SQLite sees it: a read-write open of a read-only file
  // quietly becomes read-only and leaves side files behind.
  if (fs::exists(status) && access(path.c_str(), W_OK) != 0) {
    OpenReadOnly(path, rules, std::strerror(errno), out);
    return out;
  }

  bool movedAside = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Connection conn;
    const int rc = OpenReadWrite(path, conn);
    Leftovers left;
    // A file that cannot even be opened says nothing about its contents.
    Probe probe =
        rc == SQLITE_OK ? Examine(conn.db, rules, out.records, left) : Probe{Found::Unavailable, Reason(conn.db, rc)};

    if (probe.found == Found::Ours || probe.found == Found::Blank) {
      if (auto failure = PrepareForWriting(conn.db, rules, out.records, left, probe)) {
        conn = {};
        out.records.clear();
        OpenReadOnly(path, rules, *failure, out);
        return out;
      }
      if (probe.found == Found::Ours) {
        WarnAbout(left, path, out.warnings);
        out.conn.db = conn.Release();
        return out;
      }
      // Under the write lock it turned out to be something else after all.
    }
    if (probe.found == Found::Unavailable) {
      conn = {};
      OpenReadOnly(path, rules, probe.reason, out);
      return out;
    }

    // Not ours: keep the bytes under another name and start afresh here.
    sqlite3_close_v2(conn.Release());
    std::string error;
    const auto moved = movedAside ? std::nullopt : MoveAside(path, {"-wal", "-shm", "-journal"}, error);
    if (!moved) {
      if (movedAside) error = "it turned up again after being moved aside";
      out.warnings.push_back(Quoted(path) + " is not a readable records database (" + probe.reason +
                             ") and could not be moved aside (" + error +
                             "); records are kept in memory only this session");
      return out;
    }
    movedAside = true;
    out.warnings.push_back(Quoted(path) + " is not a readable records database (" + probe.reason + "); moved it to " +
                           Quoted(*moved) + " and started with empty records");
  }
  return out;
}

// The whole look at the file and its laying out or moving aside happen
// under the store's lock where SQLite's own locks lock nothing.
Opened OpenFile(const std::string& path, const Rules& rules) {
  const StoreLock lock(path);
  if (lock.busy()) {
    Opened out;
    out.warnings.push_back("cannot open records in " + Quoted(path) + " (" + kLockedByAnother +
                           "); records are kept in memory only this session");
    return out;
  }
  return OpenFileLocked(path, rules);
}

}  // namespace

std::vector<std::string> Prefs::Open(const std::string& path) {
  Store& s = S();
  Shutdown(s);
  s.pending = {};
  s.path = path;
  Opened opened = OpenFile(path, s.rules);
  s.records = std::move(opened.records);
  if (opened.conn.db) {
    try {
      s.writer = Writer::Start(opened.conn.Release(), path, s.rules);
      if (s.writer) s.writer->afterFrame = s.commitAfterFrame;
    } catch (const std::exception&) {  // no thread to be had
      s.writer.reset();
    }
    if (!s.writer) {
      opened.warnings.push_back("cannot start saving records to " + Quoted(path) +
                                "; records are kept in memory only this session");
    }
  }
  // A program that ends by exit() still hands its last records to the disk.
  // Once for the process: it closes the store of the runtime current on the
  // thread that exits.
  static const bool closedAtExit = std::atexit([] {
                                     if (Runtime::currentOrNull()) Prefs::Close();
                                   }) == 0;
  (void)closedAtExit;
  for (const auto& w : opened.warnings) PrintWarning(w);
  return std::move(opened.warnings);
}

void Prefs::OpenInMemory() {
  Store& s = S();
  Shutdown(s);
  s.records.clear();
  s.pending = {};
  s.path.clear();
}

void Prefs::Close() { Shutdown(S()); }

void Prefs::KeepBest(const std::string& prefix, Keep keep, bool (*valid)(double)) {
  Rules& rules = S().rules;
  std::erase_if(rules, [&](const Rule& r) { return r.prefix == prefix; });
  rules.push_back({prefix, keep == Keep::Lower ? Rule::Kind::Lower : Rule::Kind::Higher, valid, {}});
}

void Prefs::KeepWith(const std::string& prefix, const std::string& leader) {
  Rules& rules = S().rules;
  std::erase_if(rules, [&](const Rule& r) { return r.prefix == prefix; });
  rules.push_back({prefix, Rule::Kind::With, nullptr, leader});
}

Prefs::Report Prefs::Read(const std::string& path) {
  Report report;
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (path.empty() || !fs::exists(status)) {
    report.state = Report::State::Missing;
    return report;
  }
  report.state = Report::State::Unreadable;
  if (!fs::is_regular_file(status)) {
    report.reason = "it is not a file";
    return report;
  }
  if (const auto tooLong = PathTooLong(path)) {
    report.reason = *tooLong;
    return report;
  }
  Records records;
  Leftovers left;
  const Probe probe = ReadWithoutWriting(path, S().rules, records, left);
  switch (probe.found) {
    case Found::Ours: report.state = Report::State::Read; break;
    case Found::Blank:  // an empty file: nothing recorded yet
      report.state = Report::State::Read;
      return report;
    case Found::NotOurs:
    case Found::Unavailable: report.reason = probe.reason; return report;
  }
  for (const auto& [key, value] : records) {
    if (value.kind != Kind::Blob)
      report.records.emplace_back(key, value.ToDouble());
    else
      report.blobs.emplace_back(key, value.blob);
  }
  WarnAbout(left, path, report.warnings);
  return report;
}

std::string Prefs::DefaultPath() {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  if (std::string p = env("GAZEFLIGHT_PREFS"); !p.empty()) return p;
  // With neither XDG_DATA_HOME nor a home folder, beside the game's working
  // folder rather than nowhere.
  const std::string dataHome = XdgDirectory("XDG_DATA_HOME", ".local/share");
  if (dataHome.empty()) return "gazeflight-records.sqlite3";
  return (fs::path(dataHome) / "gazeflight" / "records.sqlite3").string();
}

int Prefs::GetInt(const std::string& key) {
  const Records& r = S().records;
  const auto it = r.find(key);
  return it == r.end() ? 0 : it->second.ToInt();
}

float Prefs::GetFloat(const std::string& key) {
  const Records& r = S().records;
  const auto it = r.find(key);
  return it == r.end() ? 0.0f : it->second.ToFloat();
}

bool Prefs::HasKey(const std::string& key) { return S().records.contains(key); }

namespace {

void Put(const std::string& key, Value value) {
  Store& s = S();
  auto [it, inserted] = s.records.try_emplace(key, value);
  if (!inserted) {
    if (it->second == value) return;  // the disk will hold this already
    it->second = value;
  }
  if (s.persisting()) {
    s.pending.changes[key] = value;
    s.pending.counts.erase(key);
  }
}

}  // namespace

void Prefs::SetInt(const std::string& key, int value) {
  Trace::Pref(key, value);
  Put(key, Value::OfInt(value));
}

void Prefs::SetFloat(const std::string& key, float value) {
  Trace::Pref(key, value);
  Put(key, Value::OfFloat(value));
}

std::string Prefs::GetBlob(const std::string& key) {
  const Records& r = S().records;
  const auto it = r.find(key);
  return it == r.end() || it->second.kind != Kind::Blob ? std::string() : it->second.Bytes();
}

void Prefs::SetBlob(const std::string& key, std::string_view bytes) {
  Trace::PrefBlob(key, bytes.size());
  Put(key, Value::OfBlob(bytes));
}

void Prefs::CountUp(const std::string& key) {
  Store& s = S();
  const auto it = s.records.find(key);
  const int n = it == s.records.end() || it->second.kind != Kind::Int ? 0 : it->second.AsStoredInt();
  const int next = n < 0 ? 1 : n == INT_MAX ? n : n + 1;
  Trace::Pref(key, next);
  s.records.insert_or_assign(key, Value::OfInt(next));
  if (!s.persisting()) return;
  if (const auto change = s.pending.changes.find(key); change != s.pending.changes.end())
    change->second = Value::OfInt(next);  // set or deleted this frame: the count lands on that
  else if (s.pending.eraseAll)
    s.pending.changes[key] = Value::OfInt(next);  // after a wipe, from nothing
  else
    ++s.pending.counts[key];
}

void Prefs::SetBlobLater(const std::string& key, std::function<std::string()> make) {
  // The trace tells the blob's size where it was set, so a traced run makes
  // it here: the same lines, in the same place.
  if (Trace::enabled()) {
    SetBlob(key, make());
    return;
  }
  Put(key, Value::OfLater(std::move(make)));
}

void Prefs::DeleteKey(const std::string& key) {
  Trace::PrefDelete(key);
  Store& s = S();
  const auto it = s.records.find(key);
  if (it == s.records.end()) return;
  s.records.erase(it);
  if (s.persisting()) {
    s.pending.changes[key] = std::nullopt;
    s.pending.counts.erase(key);
  }
}

void Prefs::DeleteAll() {
  Store& s = S();
  // One event per key keeps the trace in terms a reader already knows.
  for (const auto& [key, value] : s.records) Trace::PrefDelete(key);
  if (s.records.empty()) return;
  s.records.clear();
  if (s.persisting()) s.pending = Batch{true, {}, {}};
}

void Prefs::EndFrame() {
  Store& s = S();
  if (s.pending.empty()) return;
  if (s.persisting())
    s.writer->Submit(std::exchange(s.pending, {}));
  else
    s.pending = {};
}

void Prefs::Flush() {
  Store& s = S();
  if (s.writer) s.writer->Flush();
}

void Prefs::CommitAfterFrame(bool on) {
  Store& s = S();
  s.commitAfterFrame = on;
  if (!s.writer) return;
  if (!on) s.writer->Flush();
  s.writer->afterFrame = on;
}

bool Prefs::waiting() {
  Store& s = S();
  return s.writer && s.writer->waiting();
}

std::vector<std::pair<std::string, double>> Prefs::All() {
  const Records& r = S().records;
  std::vector<std::pair<std::string, double>> out;
  out.reserve(r.size());
  for (const auto& [key, value] : r)
    if (value.kind != Kind::Blob) out.emplace_back(key, value.ToDouble());
  return out;
}

std::string Prefs::path() { return S().path; }

uint64_t Prefs::commits() {
  const Store& s = S();
  return s.writer ? s.writer->commits() : 0;
}

bool Prefs::persistent() { return S().persisting(); }

}  // namespace gf
