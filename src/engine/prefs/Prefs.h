// Prefs: the player's saved records and settings (best times, medals,
// volume), a flat map of string keys to ints, floats or byte strings (blobs,
// such as a recorded run) kept in SQLite.
//
// Each runtime owns one store behind this static facade; the runner opens it
// at start-up (Open, or OpenInMemory for records that never touch the disk)
// and it is closed when its runtime is dropped, or at exit. Until Open is
// called it works in memory, so game code under test can use it without a
// file.
//
// Reads come from an in-memory copy loaded at Open: no I/O on the frame path.
// Writes change that copy at once and are queued; EndFrame hands the frame's
// writes to a background writer thread as one transaction, so an fsync never
// stalls a frame and a frame's writes land on disk all together or not at
// all. Flush waits until everything handed over is durable. Get/Set/Delete/
// EndFrame belong to the main thread.
//
// Must never: throw, stop the game, or delete the player's file. A file that
// is not a database of ours is renamed to `<path>.corrupt-N`, never removed.
//
// Errors: problems found at Open come back as warnings (also printed to
// stderr as `gazeflight: warning: ...`) and the game goes on, in memory if
// the file cannot be written. A commit that fails later is reported once on
// stderr and the store carries on in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gf {

class Prefs {
 public:
  // Opens the store at `path`, creating the file and its directory as needed,
  // and replaces whatever was held in memory with the file's records.
  // Returns the warnings to show the player (empty when all is well).
  static std::vector<std::string> Open(const std::string& path);
  // Empty records that never touch the disk (tests, --no-prefs).
  static void OpenInMemory();
  // Hands over this frame's pending writes, waits for them to be durable and
  // closes the file. The records stay readable in memory afterwards. Runs by
  // itself at process exit.
  static void Close();
  // Records that only ever improve. A key that starts with `prefix` (and
  // has more after it) holds a record where `keep` says which value is
  // better. Each commit keeps the better of the value on disk and the new
  // one: a second game on the same file may have saved a better record since
  // this one read it, and this game's copy does not know (its own reads are
  // not changed). Values that `valid` refuses (a best time of 0, NaN, a medal
  // of 7) count as no record: left out when the file is read, with one
  // warning, and beaten by any valid value. Deletions always apply. Call
  // before Open; the same prefix again replaces its rule.
  enum class Keep { Lower, Higher };
  static void KeepBest(const std::string& prefix, Keep keep, bool (*valid)(double));
  // Keys that start with `prefix` belong to the record under `leader` with
  // the same rest (a best run's replay beside its time): when that record is
  // written in the same frame and loses to the one on disk, they are not
  // saved either, so the disk never pairs one run's time with another's.
  static void KeepWith(const std::string& prefix, const std::string& leader);

  // The records in a file as they stand, for a report: opens it read-only
  // and never creates, changes or moves a file (not even SQLite's side
  // files), whatever state it is in. Leaves the process's store alone.
  struct Report {
    enum class State { Missing, Read, Unreadable } state = State::Missing;
    std::string reason;                                      // Unreadable: why
    std::vector<std::pair<std::string, double>> records;     // Read: the numbers, sorted by key
    std::vector<std::pair<std::string, std::string>> blobs;  // Read: the blobs, sorted by key
    std::vector<std::string> warnings;                       // Read: rows left out
  };
  static Report Read(const std::string& path);

  // $GAZEFLIGHT_PREFS, else $XDG_DATA_HOME/gazeflight/records.sqlite3, else
  // ~/.local/share/gazeflight/records.sqlite3.
  static std::string DefaultPath();

  // Missing keys read 0; a key stored as the other kind is converted (a float
  // read as an int truncates toward zero and saturates; NaN reads 0).
  static int GetInt(const std::string& key);
  static float GetFloat(const std::string& key);
  static bool HasKey(const std::string& key);

  // A key holds one value: setting a blob replaces a number under the same
  // key and the other way round. Numbers read 0 from a blob key, and a blob
  // reads empty from a missing or number key. Blobs are committed with the
  // numbers, in the same frame's transaction.
  static std::string GetBlob(const std::string& key);
  static void SetBlob(const std::string& key, std::string_view bytes);
  // A blob whose bytes take a while to make (a ghost's encoding, a run's
  // recording): the frame hands `make` over, and it runs on the records
  // writer's thread as the frame's batch is committed (in the browser, after
  // the frame). Reading the key before then waits for it. `make` must own
  // what it reads and touch nothing else of the game.
  static void SetBlobLater(const std::string& key, std::function<std::string()> make);

  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  // Adds one to the int under `key` (a missing, negative or float value
  // counts from 0; the top of int's range stays there). On disk the one is
  // added to whatever the file holds when the frame commits, so another game
  // counting on the same file loses nothing; this game's reads go on with
  // its own count.
  static void CountUp(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Frame loop, once per frame: hands this frame's writes over as one batch.
  static void EndFrame();
  // Blocks until every batch handed over so far is durable on disk. Writes
  // made since the last EndFrame are not included (they belong to a frame
  // that has not ended).
  static void Flush();

  // Without threads (the browser build) a batch is committed where it is
  // handed over, inside the frame, unless its runner commits after the
  // frame: with this on, EndFrame only queues the batch and the next Flush
  // commits it (the page's runner flushes once the browser has the frame).
  // Builds with a writer thread never commit on the frame and ignore it.
  static void CommitAfterFrame(bool on);
  // Batches handed over and not yet committed.
  static bool waiting();

  // True while writes reach the file: false for in-memory records and once a
  // commit has failed.
  static bool persistent();

  // Every key holding a number, with its value, sorted by key (byte order).
  static std::vector<std::pair<std::string, double>> All();
  // The file given to the last Open (even if it could not be written);
  // empty for in-memory records.
  static std::string path();
  // Transactions the file has taken since the last Open (the browser build
  // copies the file to lasting storage whenever this moves).
  static uint64_t commits();
};

}  // namespace gf
