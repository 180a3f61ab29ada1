/*
 * Turns a frame into a PNG in memory and then writes it out with raw system calls. The size check
 * comes first, then the row flip and alpha drop, then stb's encoder, and the path is opened last.
 * A frame that fails to encode therefore leaves an existing file as it was.
 */
#include "engine/render/Png.h"

#include <fcntl.h>
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gf::render {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error) {
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
    error = "screenshot: the frame has no pixels";
    return false;
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    // The last source row becomes the first: with height 3, y = 0 reads row 2 and y = 2 reads row
    // 0.
    const uint8_t* src = &rgba[static_cast<size_t>(height - 1 - y) * width * 4];
    uint8_t* dst = &rgb[static_cast<size_t>(y) * width * 3];
    for (int x = 0; x < width; ++x) {
      dst[x * 3 + 0] = src[x * 4 + 0];
      dst[x * 3 + 1] = src[x * 4 + 1];
      dst[x * 3 + 2] = src[x * 4 + 2];
    }
  }
  std::string png;
  const auto append = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
  };
  if (!stbi_write_png_to_func(append, &png, width, height, 3, rgb.data(), width * 3)) {
    error = "screenshot: cannot encode the frame";
    return false;
  }
  // Written by hand rather than through stdio, whose failed flush at close
  // (a full disk, /dev/full) stb never looks at.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "screenshot: cannot write " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st {};
  // Noted before writing, so that a failure removes a regular file but leaves a device node in
  // place.
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int failure = 0;
  for (size_t done = 0; done < png.size() && failure == 0;) {
    const ssize_t n = write(fd, png.data() + done, png.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes would make no progress and loop forever, so it counts as EIO.
    if (n <= 0)
      failure = n < 0 ? errno : EIO;
    else
      done += static_cast<size_t>(n);
  }
  // close can report a late write error; an earlier failure is kept.
  if (close(fd) != 0 && failure == 0) failure = errno;
  if (failure != 0) {
    if (regular) unlink(path.c_str());  // half a PNG is no picture
    error = "screenshot: cannot write " + path + " (" + std::strerror(failure) + ")";
    return false;
  }
  return true;
}

}  // namespace gf::render
