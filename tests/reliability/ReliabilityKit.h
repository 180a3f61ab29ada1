// ReliabilityKit: what the reliability tests share. Running the game binary
// as a child process (to completion, or to be killed), scratch folders, and
// reading a records store from outside the game, the way another process
// would see it on disk.
//
// Owned by the tests; nothing here is game code. Never leaves a child
// running: every spawned child is waited for by whoever spawned it.
#pragma once

#include <fcntl.h>
#include <fmt/format.h>
#include <grp.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/prefs/Prefs.h"

#if defined(__SANITIZE_ADDRESS__)
#define GF_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GF_UNDER_ASAN 1
#endif
#endif

namespace gf::reliability {

namespace fs = std::filesystem;

// The sanitizers make the game ten to twenty times slower; long runs are
// cut to fit CI's minute there.
#ifdef GF_UNDER_ASAN
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// A positive number from the environment, or `byDefault`.
inline double EnvNumber(const char* name, double byDefault) {
  const char* v = std::getenv(name);
  return v && std::atof(v) > 0 ? std::atof(v) : byDefault;
}

// Key to value, ints and floats both as the double they convert to exactly.
using Records = std::map<std::string, double>;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteText(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size())) ++n;
  return n;
}

// A fresh folder below the system's temporary folder, removed with all it
// holds (permissions restored first, so a read-only case cleans up too).
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (fs::temp_directory_path() / "gf-reliability-XXXXXX").string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Someone for whom file permissions hold when the tests run as root (as CI
// does): the child drops to this user before it starts the game.
struct User {
  uid_t uid;
  gid_t gid;
};

// Starts the game binary with `args`; its stdout and stderr go to the files
// given. Returns the child's pid, or -1.
inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err,
                   std::optional<User> as = std::nullopt) {
  std::vector<std::string> all{GF_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (as && (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The child's exit status, or 128 + signal when a signal ended it.
inline int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

// Runs the game binary to its end. `scratch` holds the captured output.
inline RunResult RunGame(const std::vector<std::string>& args, const fs::path& scratch,
                         std::optional<User> as = std::nullopt) {
  const fs::path out = scratch / "child.out", err = scratch / "child.err";
  RunResult r;
  const pid_t pid = Spawn(args, out, err, as);
  if (pid < 0) return r;
  r.status = Wait(pid);
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

// The store as another process sees it on disk right now: only committed
// transactions. Nullopt when it cannot be read as our layout.
inline std::optional<Records> ReadStoreFromOutside(const fs::path& file) {
  sqlite3* db = nullptr;
  std::optional<Records> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, kind, value FROM prefs", -1, &s, nullptr) == SQLITE_OK) {
      Records r;
      int rc;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        const int64_t kind = sqlite3_column_int64(s, 1), raw = sqlite3_column_int64(s, 2);
        if (kind == 0) {
          r[key] = static_cast<double>(static_cast<int32_t>(raw));
        } else {
          const auto bits = static_cast<uint32_t>(raw);
          float f;
          std::memcpy(&f, &bits, sizeof f);
          r[key] = f;
        }
      }
      if (rc == SQLITE_DONE) out = std::move(r);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// The store as the game opens it: the warnings it gives and what it holds.
// The process's own records are left in memory, empty, afterwards.
struct Opened {
  std::vector<std::string> warnings;
  Records records;
};

inline Opened OpenAsTheGameDoes(const fs::path& file) {
  Opened o;
  o.warnings = Prefs::Open(file.string());
  for (const auto& [key, value] : Prefs::All()) o.records[key] = value;
  Prefs::OpenInMemory();
  return o;
}

// Writes `records` into a new store at `file` through the game's own store
// (ints for "progressLevel*", floats otherwise), closed and checkpointed so
// the file can be copied on its own.
inline void MakeStore(const fs::path& file, const Records& records) {
  Prefs::Open(file.string());
  for (const auto& [key, value] : records) {
    if (key.rfind("progressLevel", 0) == 0)
      Prefs::SetInt(key, static_cast<int>(value));
    else
      Prefs::SetFloat(key, static_cast<float>(value));
  }
  Prefs::Close();
  Prefs::OpenInMemory();
}

inline std::string Describe(const Records& r) {
  std::string s = "{";
  for (const auto& [k, v] : r) s += fmt::format(" {}={}", k, v);
  return s + " }";
}

}  // namespace gf::reliability
