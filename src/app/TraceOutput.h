// TraceOutput: where a run's trace goes (--trace FILE, or '-' for stdout),
// written so that a trace cut short still ends on a whole line.
//
//   TraceOutput out;
//   if (!out.Open(path, error)) ...        // the file cannot be created
//   once a frame: if (!out.WriteFrame()) ... out.error()
//   out.Close();                            // the rest, then detaches
//
// Lines are held until the frame ends and then written together. When a
// write fails (a full disk, /dev/full, a file-size limit, a closed pipe) a
// regular file is cut back to the last whole frame, nothing more is written,
// and the reason stays in error(). Never throws.
#pragma once

#include <memory>
#include <string>

namespace gf {

class TraceOutput {
 public:
  TraceOutput();
  ~TraceOutput();
  TraceOutput(const TraceOutput&) = delete;
  TraceOutput& operator=(const TraceOutput&) = delete;

  // Empty `path`: no trace. Attaches itself to Trace.
  bool Open(const std::string& path, std::string& error);
  // Writes what the frame traced; false once any write has failed.
  bool WriteFrame();
  // Writes what is left and detaches from Trace; false as WriteFrame.
  bool Close();
  // "cannot write the trace to FILE (No space left on device)"
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  std::string path_, error_;
};

}  // namespace gf
