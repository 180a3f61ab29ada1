/*
 * Reads a file or an open descriptor into a string without holding more than a given number of
 * bytes. ReadFileCapped opens the path and refuses an oversized regular file by its size, then
 * hands the descriptor to ReadCapped, which counts the bytes that really arrive.
 */
#include "engine/BoundedRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gf {

ReadStatus ReadCapped(int fd, std::size_t maxBytes, std::string& text, std::string& error) {
  text.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      text.clear();
      return ReadStatus::kFailed;
    }
    if (n == 0) return ReadStatus::kRead;
    // Checked before the append, so text never grows past the cap; exactly maxBytes still passes.
    if (text.size() + static_cast<std::size_t>(n) > maxBytes) {
      text.clear();
      text.shrink_to_fit();
      return ReadStatus::kTooLarge;
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

ReadStatus ReadFileCapped(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Saved first, since strerror may itself change errno.
    const int why = errno;
    error = std::strerror(why);
    return why == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
  }
  struct stat st {};
  ReadStatus status;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > maxBytes)
    status = ReadStatus::kTooLarge;
  else
    status = ReadCapped(fd, maxBytes, text, error);
  ::close(fd);
  return status;
}

}  // namespace gf
