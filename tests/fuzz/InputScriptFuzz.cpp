// Input scripts under hostile bytes. A script is either refused whole, with
// `FILE:LINE: message` and no commands kept, or every command it yields is
// one the runner can apply: a finite, non-negative time that never goes
// back, finite head angles, an object path for lookat, and each command
// handed out exactly once.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/InputScript.h"

namespace {

[[noreturn]] void Fail(const char* what, int line) {
  std::fprintf(stderr, "InputScriptFuzz: line %d: %s\n", line, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  gf::InputScript script;
  std::string error;
  if (!script.Parse(text, "fuzz.script", error)) {
    if (error.rfind("fuzz.script:", 0) != 0) Fail("a refused script must name the file and line", 0);
    if (!script.commands().empty()) Fail("a refused script must keep no commands", 0);
    return 0;
  }

  double last = 0;
  for (const gf::ScriptCommand& c : script.commands()) {
    if (!std::isfinite(c.time) || c.time < last) Fail("times must be finite and never go back", c.line);
    last = c.time;
    if (c.line < 1) Fail("every command knows its line", c.line);
    using Kind = gf::ScriptCommand::Kind;
    if (c.kind == Kind::Look && !(std::isfinite(c.yaw) && std::isfinite(c.pitch)))
      Fail("a look must be a finite head angle", c.line);
    if (c.kind == Kind::LookAt && (c.arg.size() < 2 || c.arg[0] != '/')) Fail("lookat takes an object path", c.line);
    if (c.kind == Kind::Key && c.arg.empty()) Fail("key takes a key name", c.line);
  }

  size_t handedOut = 0;
  for (const gf::ScriptCommand& c : script.commands()) {
    for (const gf::ScriptCommand* due : script.TakeDue(c.time)) {
      if (due != &script.commands()[handedOut]) Fail("commands are handed out in order", due->line);
      ++handedOut;
    }
  }
  if (handedOut != script.commands().size() || !script.finished()) Fail("every command is handed out once", 0);
  if (!script.TakeDue(1e300).empty()) Fail("a finished script hands out nothing more", 0);
  return 0;
}
