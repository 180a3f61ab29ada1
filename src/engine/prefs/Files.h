// Files: the few careful file operations the player's own files need.
//
//   WriteFileAtomically(path, bytes, error)  temporary file beside it, fsync,
//                                            rename, fsync of the folder
//   MoveAside(path, {"-wal"}, error)         to the first free path.corrupt-N
//   HomeDirectory()                          $HOME, else the password entry
//
// Never throws, never deletes a file of the player's: a damaged file is
// moved aside, and a failed write leaves the old file as it was. Errors come
// back as a short reason ("Permission denied") for the caller's message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gf {

// Replaces `path` with `bytes` so that a crash at any moment leaves either
// the old file or the new one whole, never a mix. Creates missing folders.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Renames `path` to the first free `path.corrupt-N` (never replacing one),
// and each existing `path + side` to the same name plus that side. Returns
// the new name.
std::optional<std::string> MoveAside(const std::string& path, const std::vector<std::string>& sides,
                                     std::string& error);

// Holds an exclusive lock on the folder that holds `path` while it lives
// (waiting up to `waitMs` for another holder), so programs that read, change
// and rewrite a file there take turns. Leaves no file behind. A folder that cannot be
// locked (missing, or a file system without locks) is simply not locked.
// Under node, whose file system locks nothing between programs, the lock
// is a file in the folder (.gazeflight.lock, naming its holder's process)
// that the holder removes; one left by a killed game is broken.
class FolderLock {
 public:
  explicit FolderLock(const std::string& path, int waitMs = 2000);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Another program held the lock through the whole wait: not locked.
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
#ifdef __EMSCRIPTEN__
  std::string dir_;
#endif
};

// The user's home folder: $HOME when it is an absolute path, else the
// password database's; empty when neither knows one.
std::string HomeDirectory();

// `relative` under the installed game's data folder (<prefix>/share/gazeflight),
// found from where the running binary is, so a copied or moved prefix still
// finds its own files; empty when there is no such file (a build tree).
std::string InstalledDataFile(const std::string& relative);

// An XDG base folder: $`variable` when it is an absolute path (relative
// ones are to be ignored), else `home`/`fallback` (".local/share"), else
// empty.
std::string XdgDirectory(const char* variable, const char* fallback);

}  // namespace gf
