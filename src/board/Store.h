// Store: the boards as the database keeps them, for SQLite and PostgreSQL
// alike (the same statements run on both, see Db.h).
//
//   auto store = Store::Open("board.sqlite3" or "postgresql://...", error);
//   store->Submit(run);                     // one transaction
//   store->After(level, cursor, 20);        // a page of the board
//
// Every accepted run is kept (its code and its re-flown ghost); a player's
// entry on a level is their best run there. Entries are ordered by time,
// then by who sent theirs first, then by id, so every entry has one rank.
// The schema is versioned: Open creates it, brings an older one up to date
// in one transaction (several servers starting at once over one PostgreSQL
// take turns), and refuses a newer one or a file that is another program's.
//
// Thread-safe: calls take a connection from a pool for their duration
// (SQLite: one writer and several readers over WAL). Database failures
// throw DbError.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board/Db.h"

namespace gf::board {

// Where an entry sits in its board's order.
struct EntryKey {
  double seconds = 0;
  int64_t atMicros = 0;  // when the server took the run
  int64_t id = 0;        // the run's id
  bool operator==(const EntryKey&) const = default;
};

struct Entry {
  EntryKey key;
  std::string player;
};

// A run and its player's entry on the run's level, as they stand.
struct Standing {
  int64_t id = 0;
  int level = 0;
  double seconds = 0;
  int64_t rank = 0;   // the player's entry's rank (their best, which may be another run)
  int64_t of = 0;     // entries on the level
  bool best = false;  // this run is the player's entry
};

struct NewRun {
  std::string name, folded, keyHash;  // the player
  std::string codeHash, flightHash;   // SHA-256 of the code as sent, and of the flight it re-flew to
  int level = 0;
  double seconds = 0;
  std::string code, ghost;
  int64_t atMicros = 0;
  int simulation = 0;
};

class Pool;

class Store {
 public:
  static std::unique_ptr<Store> Open(const std::string& where, std::string& error);
  ~Store();

  const char* kind() const { return postgres_ ? "postgresql" : "sqlite"; }
  bool Ping();

  // The stored SHA-256 of the key that owns a (folded) name.
  std::optional<std::string> KeyHashOf(const std::string& folded);
  struct KnownRun {
    int64_t id = 0;
    std::string playerFolded;
  };
  std::optional<KnownRun> RunByCodeHash(const std::string& codeHash);
  std::optional<Standing> StandingOf(int64_t runId);

  enum class Outcome {
    Stored,     // a new run (the player's entry if it is their best)
    Duplicate,  // this player sent this run (or this very flight) before: nothing changed
    NameTaken,  // the name belongs to another key
    Taken,      // this run is on the board under another name
  };
  struct Submitted {
    Outcome outcome = Outcome::Stored;
    Standing standing;  // Stored and Duplicate
  };
  Submitted Submit(const NewRun& run);

  // Up to `limit` entries after `from` (from the top when empty), in order;
  // and up to `limit` entries before `from`, nearest first.
  std::vector<Entry> After(int level, const std::optional<EntryKey>& from, int limit);
  std::vector<Entry> Before(int level, const EntryKey& from, int limit);
  int64_t RankOf(int level, const EntryKey& key);  // 1 + the entries before it
  int64_t Count(int level);
  std::optional<Entry> EntryOf(int level, const std::string& folded);

  std::optional<std::string> RunCode(int64_t id);
  std::optional<std::string> Ghost(int64_t id);

  enum class Deletion { Deleted, NoSuchPlayer, WrongKey };
  Deletion DeletePlayer(const std::string& folded, const std::string& keyHash);

 private:
  Store() = default;
  std::unique_ptr<Pool> readers_, writers_;
  bool postgres_ = false;
};

}  // namespace gf::board
