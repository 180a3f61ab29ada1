// Db: one connection to the board's database, SQLite or PostgreSQL, behind
// the few calls the board needs, so the board's queries are written once.
//
//   auto db = OpenSqlite(path, error);          // or OpenPostgres(url, error)
//   auto rows = db->Query("SELECT id FROM players WHERE name_key = ?", {folded});
//   rows[0].Int(0);
//
// Statements use '?' for every value; a value from outside is only ever a
// bound parameter, never part of the text. A connection is used by one
// thread at a time (the store's pools hand them out).
//
// Errors throw DbError: kind Unique for a broken uniqueness rule, Retry when
// the database asks for the transaction to be tried again (busy, a
// serialisation failure), Other for the rest (the connection lost, a full
// disk). The message never holds a password.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gf::board {

using Value = std::variant<std::monostate, int64_t, double, std::string>;

struct DbError : std::runtime_error {
  enum class Kind { Other, Unique, Retry };
  DbError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  Kind kind;
};

// One result row. PostgreSQL hands numbers back as text: they are read on
// access, so Int and Real work the same for both.
struct Row {
  std::vector<Value> values;
  bool Null(size_t i) const { return std::holds_alternative<std::monostate>(values.at(i)); }
  int64_t Int(size_t i) const;
  double Real(size_t i) const;
  std::string Text(size_t i) const;
};

class Db {
 public:
  enum class Dialect { Sqlite, Postgres };
  virtual ~Db() = default;
  virtual Dialect dialect() const = 0;
  virtual std::vector<Row> Query(std::string_view sql, const std::vector<Value>& params = {}) = 0;
  // A transaction that writes: SQLite takes its write lock at once, so two
  // writers queue instead of failing half-way.
  virtual void BeginWrite() = 0;
  // Throws unless the transaction's writes are kept: PostgreSQL answers a
  // COMMIT of a transaction it has already aborted with success.
  virtual void Commit() { Query("COMMIT"); }
  void Rollback() noexcept;
  // Whether the connection is still worth keeping after an error.
  virtual bool Usable() = 0;
};

// Creates the file (and its folder) when missing. A file that is not an
// SQLite database, or cannot be opened for writing, is an error.
std::unique_ptr<Db> OpenSqlite(const std::string& path, std::string& error);
std::unique_ptr<Db> OpenPostgres(const std::string& url, std::string& error);

}  // namespace gf::board
