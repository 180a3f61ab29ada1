/*
 * Runs the board's statements over one libpq connection. Query and Commit both go through Run,
 * which turns the values into text, sends the statement directly or by way of Prepared, and throws
 * a DbError on failure. A result that Run returns belongs to its caller, who must clear it. The
 * connection and the cache of prepared statements have no lock, so one object serves one thread at
 * a time. OpenPostgres sets up the session before handing the object out.
 */
#include <libpq-fe.h>

#include <charconv>
#include <cstdio>
#include <map>

#include "board/Db.h"

namespace gf::board {

namespace {

// '?' to PostgreSQL's $1, $2, ...: the board's statements hold no '?' of
// their own (no string literals with one), so each one is a parameter.
std::string Numbered(std::string_view sql) {
  // "a = ? AND b = ?" becomes "a = $1 AND b = $2"; numbering starts at 1.
  std::string out;
  int n = 0;
  for (const char c : sql) {
    if (c == '?')
      out += "$" + std::to_string(++n);
    else
      out += c;
  }
  return out;
}

// Trailing newlines go first, so that only the inner ones turn into spaces. A null message gives
// an empty string.
std::string OneLine(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

class PgDb final : public Db {
 public:
  // Takes ownership of the connection; the destructor closes it.
  explicit PgDb(PGconn* conn) : conn_(conn) {}
  ~PgDb() override { PQfinish(conn_); }
  Dialect dialect() const override { return Dialect::Postgres; }
  void BeginWrite() override { Query("BEGIN"); }
  void Commit() override {
    // Run rather than Query, because the command tag is needed and Query throws the result away.
    PGresult* res = Run("COMMIT", {});
    // A transaction that had already failed "commits" as a ROLLBACK.
    const bool kept = std::string_view(PQcmdStatus(res)) == "COMMIT";
    PQclear(res);
    if (!kept) throw DbError(DbError::Kind::Other, "PostgreSQL: the transaction was rolled back, not committed");
  }
  // An open or failed transaction is not idle, so the connection counts as usable only once that
  // has been ended.
  bool Usable() override { return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE; }

  std::vector<Row> Query(std::string_view sql, const std::vector<Value>& params = {}) override {
    PGresult* res = Run(sql, params);
    std::vector<Row> rows;
    // Zero rows for a command such as BEGIN, which makes the answer an empty vector.
    const int n = PQntuples(res), columns = PQnfields(res);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(res, r, c))
          row.values.emplace_back(std::monostate{});
        else
          row.values.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
      }
      rows.push_back(std::move(row));
    }
    PQclear(res);
    return rows;
  }

 private:
  // The statement's result, or a DbError of the kind its SQLSTATE says.
  PGresult* Run(std::string_view sql, const std::vector<Value>& params) {
    // Sized up front and never grown: `values` points into these strings, and a reallocation could
    // leave those pointers dangling.
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      if (const auto* x = std::get_if<int64_t>(&v)) {
        texts[i] = std::to_string(*x);
      } else if (const auto* d = std::get_if<double>(&v)) {
        char buf[32];
        // 17 significant digits are enough to read the same double back.
        std::snprintf(buf, sizeof buf, "%.17g", *d);
        texts[i] = buf;
      } else if (const auto* s = std::get_if<std::string>(&v)) {
        texts[i] = *s;
      } else {
        // The pointer stays null, which is how libpq is told of a NULL.
        continue;  // NULL
      }
      values[i] = texts[i].c_str();
    }
    PGresult* res = nullptr;
    if (params.empty()) {
      res = PQexec(conn_, std::string(sql).c_str());
    } else {
      const std::string& name = Prepared(sql);
      // The null formats and the final 0 mean text both ways, which is why Query can store cells
      // as strings.
      res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), nullptr, nullptr, 0);
    }
    // A null result reads as a fatal error, so it takes the failure branch too.
    const ExecStatusType status = PQresultStatus(res);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      // The field points into the result, so it and the message are copied before PQclear.
      const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
      const std::string code = state ? state : "";
      const std::string why = OneLine(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
      PQclear(res);
      if (PQstatus(conn_) != CONNECTION_OK) prepared_.clear();  // a new session forgets them
      // 23505 is a unique violation; 40001 is a serialisation failure and 40P01 a deadlock, both
      // worth running the transaction again.
      const DbError::Kind kind = code == "23505"                        ? DbError::Kind::Unique
                                 : (code == "40001" || code == "40P01") ? DbError::Kind::Retry
                                                                        : DbError::Kind::Other;
      throw DbError(kind, "PostgreSQL: " + why);
    }
    return res;
  }

  // Keyed by the statement's text with its '?' marks, so each distinct text is prepared once and
  // then reused. The returned reference stays good when later entries are added, as map nodes do
  // not move.
  const std::string& Prepared(std::string_view sql) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return it->second;
    const std::string name = "s" + std::to_string(prepared_.size() + 1);
    // No parameter types are given, so the server infers them from the statement and parses the
    // text values accordingly.
    PGresult* res = PQprepare(conn_, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
    const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
    const std::string why = OneLine(PQresultErrorMessage(res));
    PQclear(res);
    if (!ok) throw DbError(DbError::Kind::Other, "PostgreSQL: " + why);
    return prepared_.emplace(std::string(sql), name).first->second;
  }

  PGconn* conn_;
  std::map<std::string, std::string, std::less<>> prepared_;
};

}  // namespace

std::unique_ptr<Db> OpenPostgres(const std::string& url, std::string& error) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    error = OneLine(conn ? PQerrorMessage(conn) : "out of memory");
    // Needed after a failed connect too, since libpq still allocates the object; on null it does
    // nothing.
    PQfinish(conn);
    return nullptr;
  }
  auto db = std::make_unique<PgDb>(conn);
  try {
    // Notices (a table that already exists) are not the board's business.
    db->Query("SET client_min_messages TO WARNING");
    db->Query("SET TIME ZONE 'UTC'");
  } catch (const DbError& e) {
    error = e.what();
    return nullptr;
  }
  return db;
}

}  // namespace gf::board
