/*
 * Prints a level's stored best run as a code, or flies a given code again and reports the verdict
 * as text or JSON. RunRunCode sets up a Runtime first, then hands over to Export or Verify
 * according to the action. Both put results on `out` and failure messages on `err`, and check
 * `out` before choosing the exit status.
 */
#include "app/RunCommand.h"

#include <fmt/format.h>

#include <optional>
#include <string>

#include "app/CodeFiles.h"
#include "engine/Runtime.h"
#include "engine/Trace.h"
#include "game/RunRecording.h"
#include "play/HighScoreManager.h"
#include "replay/RunExport.h"
#include "replay/Verify.h"

namespace gf {

namespace {

constexpr int kExitFailed = 1;

// Reads only: exporting never creates, changes or moves the records file.
int Export(const RunCodeOptions& o, std::ostream& out, std::ostream& err) {
  const std::optional<StoredBytes> run = ReadStoredBytes(o.prefsPath, HighScoreManager::RunKey(o.level), err);
  if (!run) return kExitFailed;
  std::string code, why;
  if (!replay::RunCodeFromStored(o.level, run->bytes, run->stored, code, why)) {
    err << "gazeflight: " << why << "\n";
    return kExitFailed;
  }
  out << code << "\n";
  // Pushes buffered text out now, so a failed write shows in the stream's state tested next.
  out.flush();
  if (!out) {
    err << "gazeflight: could not write the run code\n";
    return kExitWriteError;
  }
  return kExitOk;
}

// Narrowing to float drops the digits a widened float would show: 12.300000190734863 prints as
// 12.3.
std::string Seconds(double s) { return fmt::format("{}", static_cast<float>(s)); }

int Verify(const RunCodeOptions& o, std::istream& stdinStream, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> text = ReadCodeText(o.file, stdinStream, RunCode::kMaxCodeLength);
  if (!text) {
    err << "gazeflight: cannot read a run code from " << CodeSource(o.file) << "\n";
    return kExitUsage;
  }
  const replay::Verdict v = replay::VerifyRunCode(*text);
  if (o.json) {
    if (v.verified) {
      std::string pickups;
      // The comma goes in only once something is there: 1.5 and 2.5 give "1.5,2.5", no pickups an
      // empty array.
      for (const double p : v.pickups) pickups += (pickups.empty() ? "" : ",") + Seconds(p);
      out << fmt::format("{{\"level\":{},\"seconds\":{},\"verified\":true,\"pickups\":[{}]}}\n", v.level,
                         Seconds(v.seconds), pickups);
    } else {
      out << "{\"verified\":false,\"reason\":" << Trace::Quote(v.reason) << "}\n";
    }
  } else if (v.verified) {
    out << "level " << v.level << ": " << Seconds(v.seconds) << " s, verified\n";
  } else {
    out << "refused: " << v.reason << "\n";
  }
  out.flush();
  if (!out) {
    err << "gazeflight: cannot write to standard output\n";
    return kExitWriteError;
  }
  // A refusal is a printed result too, so a failed write above takes precedence over kExitRefused.
  return v.verified ? kExitOk : kExitRefused;
}

}  // namespace

int RunRunCode(const RunCodeOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  Runtime runtime;  // the command's own state, dropped when it is done (a verification flies in one of its own)
  return options.action == RunCodeOptions::Action::Export ? Export(options, out, err) : Verify(options, in, out, err);
}

}  // namespace gf
