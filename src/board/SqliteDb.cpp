/*
 * Runs SQL on one SQLite connection and hands the results back as rows of typed values. OpenSqlite
 * opens the file and sets the connection up; from then on Query does the work, taking a statement
 * from Prepare's cache, binding, stepping and copying every row out. A failed statement leaves as
 * a DbError sorted by Throw, which OpenSqlite turns into an error text and a null pointer.
 * Connections are opened without SQLite's own mutex, so two threads must not use one at the same
 * time.
 */
#include <sqlite3.h>

#include <charconv>
#include <filesystem>
#include <map>

#include "board/Db.h"

namespace gf::board {

namespace {

// NULL gives an empty string, and a double gets six decimals: 1.5 reads as "1.500000".
std::string ParsedText(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return std::to_string(*d);
  return {};
}

}  // namespace

// Converts whatever type came back: 2.9 is cut to 2, the text "12abc" gives 12, and NULL or text
// with no leading number gives 0. An index past the last column throws from at().
int64_t Row::Int(size_t i) const {
  const Value& v = values.at(i);
  if (const auto* x = std::get_if<int64_t>(&v)) return *x;
  if (const auto* d = std::get_if<double>(&v)) return static_cast<int64_t>(*d);
  if (const auto* s = std::get_if<std::string>(&v)) {
    int64_t out = 0;
    std::from_chars(s->data(), s->data() + s->size(), out);
    return out;
  }
  return 0;
}

double Row::Real(size_t i) const {
  const Value& v = values.at(i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* x = std::get_if<int64_t>(&v)) return static_cast<double>(*x);
  if (const auto* s = std::get_if<std::string>(&v)) return std::strtod(s->c_str(), nullptr);
  return 0;
}

std::string Row::Text(size_t i) const { return ParsedText(values.at(i)); }

void Db::Rollback() noexcept {
  try {
    Query("ROLLBACK");
  } catch (const DbError&) {
    // Nothing was open, or the connection is gone: either way nothing stays.
  }
}

namespace {

class SqliteDb final : public Db {
 public:
  explicit SqliteDb(sqlite3* db) : db_(db) {}
  ~SqliteDb() override {
    // Statements go first, because sqlite3_close refuses a connection that still has unfinalized
    // ones and leaves it open.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  Dialect dialect() const override { return Dialect::Sqlite; }
  // Takes the write lock at once, so a transaction that reads before it writes cannot be refused
  // the lock halfway through.
  void BeginWrite() override { Query("BEGIN IMMEDIATE"); }
  bool Usable() override { return true; }

  std::vector<Row> Query(std::string_view sql, const std::vector<Value>& params = {}) override {
    sqlite3_stmt* stmt = Prepare(sql);
    sqlite3_reset(stmt);
    // A reset keeps the old bindings; without this, a cached statement run with fewer parameters
    // would reuse values of an earlier call.
    sqlite3_clear_bindings(stmt);
    // SQLite counts parameters from 1. SQLITE_TRANSIENT makes it copy the text, so the cached
    // statement keeps no pointer into the caller's vector.
    for (size_t i = 0; i < params.size(); ++i) {
      const int n = static_cast<int>(i) + 1;
      const Value& v = params[i];
      if (const auto* x = std::get_if<int64_t>(&v))
        sqlite3_bind_int64(stmt, n, *x);
      else if (const auto* d = std::get_if<double>(&v))
        sqlite3_bind_double(stmt, n, *d);
      else if (const auto* s = std::get_if<std::string>(&v))
        sqlite3_bind_text(stmt, n, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      else
        sqlite3_bind_null(stmt, n);
    }
    std::vector<Row> rows;
    for (;;) {
      const int rc = sqlite3_step(stmt);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        // Copied before the reset, since the message belongs to the connection and later calls may
        // overwrite it.
        const std::string why = sqlite3_errmsg(db_);
        sqlite3_reset(stmt);
        Throw(rc, why);
      }
      Row row;
      const int columns = sqlite3_column_count(stmt);
      for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: row.values.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c))); break;
          case SQLITE_FLOAT: row.values.emplace_back(sqlite3_column_double(stmt, c)); break;
          case SQLITE_NULL: row.values.emplace_back(std::monostate{}); break;
          default: {
            // Text and blobs both end here. An empty blob has a null pointer and length 0. The
            // length is asked for after the text, as fetching text may convert the value.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            row.values.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(stmt, c)));
          }
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    return rows;
  }

 private:
  [[noreturn]] static void Throw(int rc, const std::string& why) {
    // Extended codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xFF = 5, which is SQLITE_BUSY and so Retry.
    const int primary = rc & 0xFF;
    const DbError::Kind kind = primary == SQLITE_CONSTRAINT                           ? DbError::Kind::Unique
                               : (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? DbError::Kind::Retry
                                                                                      : DbError::Kind::Other;
    throw DbError(kind, "SQLite: " + why);
  }

  sqlite3_stmt* Prepare(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) Throw(rc, sqlite3_errmsg(db_));
    statements_.emplace(std::string(sql), stmt);
    return stmt;
  }

  sqlite3* db_;
  // Keyed by the exact SQL text, so values belong in parameters, or each new value would add a
  // statement that stays until the destructor. std::less<> allows lookup by string_view without
  // building a string.
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

}  // namespace

std::unique_ptr<Db> OpenSqlite(const std::string& path, std::string& error) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no folder to make. A failure here is not reported by itself; the open
  // below then fails and gives the reason.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, so it is read for the message
    // and must still be closed.
    error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close(raw);
    return nullptr;
  }
  auto db = std::make_unique<SqliteDb>(raw);
  sqlite3_busy_timeout(raw, 10000);
  sqlite3_extended_result_codes(raw, 1);
  try {
    // Reads go on while one writer commits; FULL makes a commit durable
    // before the client hears 201, power cut included.
    const auto mode = db->Query("PRAGMA journal_mode=WAL");
    if (mode.empty() || mode[0].Text(0) != "wal") {
      error = "cannot switch to write-ahead logging";
      return nullptr;
    }
    // This and foreign_keys are settings of the connection, so each open has to repeat them.
    db->Query("PRAGMA synchronous=FULL");
    db->Query("PRAGMA foreign_keys=ON");
    // Makes SQLite read the schema now, so an unreadable file fails here and not in a caller's
    // first query.
    db->Query("SELECT count(*) FROM sqlite_master");
  } catch (const DbError& e) {
    error = e.what();
    return nullptr;
  }
  return db;
}

}  // namespace gf::board
