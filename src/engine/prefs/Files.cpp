#include "engine/prefs/Files.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace gf {

namespace fs = std::filesystem;

namespace {

// rename(2) would silently replace an existing .corrupt-N, which is the
// player's file too.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;  // else: the file system cannot do it
#endif
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  const fs::path target(path);
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  // A name of our own beside the target, so the rename stays on one file
  // system and two games saving at once never share a temporary file.
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    error = std::strerror(writeErrno != 0 ? writeErrno : errno);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself is durable only once the folder is.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::optional<std::string> MoveAside(const std::string& path, const std::vector<std::string>& sides,
                                     std::string& error) {
  for (int n = 1; n < 100000; ++n) {
    const std::string target = path + ".corrupt-" + std::to_string(n);
    if (RenameNoReplace(path, target)) {
      for (const std::string& side : sides) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(path + side, ec))) RenameNoReplace(path + side, target + side);
      }
      return target;
    }
    if (errno != EEXIST) {
      error = std::strerror(errno);
      return std::nullopt;
    }
  }
  error = "no free name to move it to";
  return std::nullopt;
}

FolderLock::FolderLock(const std::string& path, int waitMs) {
  fs::path dir = fs::path(path).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  fs::create_directories(dir, ec);  // the write after the lock creates it anyway
#ifdef __EMSCRIPTEN__
  // The page's files are its own (no other program sees them): only node
  // has a lock to take (web/pre.js).
  dir_ = fs::absolute(dir, ec).lexically_normal().string();
  const int got = EM_ASM_INT({ return Module.gfLockFolder ? Module.gfLockFolder(UTF8ToString($0), $1) : -1; },
                             dir_.c_str(), waitMs);
  busy_ = got == 0;
  if (got != 1) dir_.clear();
#else
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // A holder only ever holds it for one write; one that hangs is given up
  // on after the wait rather than hang this program too.
  for (int tries = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++tries) {
    if (errno != EWOULDBLOCK) return;  // a file system without locks
    if (tries >= waitMs / 5) {
      busy_ = true;
      return;
    }
    ::usleep(5000);
  }
#endif
}

FolderLock::~FolderLock() {
#ifdef __EMSCRIPTEN__
  if (!dir_.empty()) EM_ASM({ Module.gfUnlockFolder(UTF8ToString($0)); }, dir_.c_str());
#endif
  if (fd_ >= 0) ::close(fd_);  // lets go of the lock
}

std::string HomeDirectory() {
  // A relative HOME would scatter the player's files into whatever folder
  // the game was started from; it is ignored as a relative XDG path is.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  std::string buf(16384, '\0');
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string InstalledDataFile(const std::string& relative) {
#ifdef GF_DATA_FROM_BINDIR
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const fs::path file = exe.parent_path() / GF_DATA_FROM_BINDIR / relative;
  if (fs::exists(file, ec)) return file.lexically_normal().string();
#else
  (void)relative;
#endif
  return {};
}

std::string XdgDirectory(const char* variable, const char* fallback) {
  // Relative XDG paths are to be ignored, so a stray value cannot scatter
  // the player's files into whatever folder the game was started from.
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return (fs::path(home) / fallback).string();
}

}  // namespace gf
