#include "app/TraceOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "engine/Trace.h"

namespace gf {

// Collects the trace's lines in memory; Trace writes whole lines only, so
// what is held is always whole lines.
class TraceOutput::Buffer : public std::streambuf {
 public:
  Buffer(int fd, bool owned) : fd_(fd), owned_(owned) {
    struct stat st {};
    regular_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  }
  ~Buffer() override {
    if (owned_) close(fd_);
  }

  // 0, or the errno of the first failed write.
  int WriteOut() {
    if (error_ != 0) return error_;
    size_t done = 0;
    while (done < held_.size()) {
      const ssize_t n = write(fd_, held_.data() + done, held_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? errno : EIO;
        // Part of a frame may have gone out before the disk filled up: cut
        // it off so the file ends where the last whole frame did.
        if (regular_) static_cast<void>(ftruncate(fd_, static_cast<off_t>(written_)) == 0);
        held_.clear();
        return error_;
      }
      done += static_cast<size_t>(n);
    }
    written_ += held_.size();
    held_.clear();
    return 0;
  }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (error_ == 0) held_.append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (error_ == 0 && !traits_type::eq_int_type(c, traits_type::eof())) held_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  // Trace flushes after its `end` line; the frame loop writes out itself.
  int sync() override { return 0; }

 private:
  int fd_;
  bool owned_, regular_ = false;
  std::string held_;
  size_t written_ = 0;
  int error_ = 0;
};

TraceOutput::TraceOutput() = default;
TraceOutput::~TraceOutput() { Close(); }

bool TraceOutput::Open(const std::string& path, std::string& error) {
  Close();
  error_.clear();
  if (path.empty()) return true;
  path_ = path == "-" ? "standard output" : path;
  int fd = STDOUT_FILENO;
  if (path != "-") {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      error = "cannot write the trace to " + path_ + " (" + std::strerror(errno) + ")";
      return false;
    }
  }
  buffer_ = std::make_unique<Buffer>(fd, path != "-");
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  Trace::SetSink(stream_.get());
  return true;
}

bool TraceOutput::WriteFrame() {
  if (!buffer_) return error_.empty();
  if (const int e = buffer_->WriteOut(); e != 0 && error_.empty())
    error_ = "cannot write the trace to " + path_ + " (" + std::strerror(e) + ")";
  return error_.empty();
}

bool TraceOutput::Close() {
  const bool ok = WriteFrame();
  if (buffer_) Trace::SetSink(nullptr);
  stream_.reset();
  buffer_.reset();
  return ok;
}

}  // namespace gf
