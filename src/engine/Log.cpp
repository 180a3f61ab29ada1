/*
 * Passes each debug line to the trace whatever the verbosity, which gates only the stderr output.
 */
#include "engine/Log.h"

#include <cstdio>
#include <string>

#include "engine/Trace.h"

namespace gf {

void Debug::Log(std::string_view msg) {
  Trace::Log(msg);
  // A string_view may lack a terminating null, hence the explicit length.
  if (verbosity() == Verbosity::Verbose) std::fprintf(stderr, "%.*s\n", static_cast<int>(msg.size()), msg.data());
}

void Debug::Warning(std::string_view msg) {
  if (verbosity() == Verbosity::Quiet) return;
  std::fprintf(stderr, "gazeflight: warning: %.*s\n", static_cast<int>(msg.size()), msg.data());
}

}  // namespace gf
