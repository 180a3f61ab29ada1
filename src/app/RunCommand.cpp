#include "app/RunCommand.h"

#include <fmt/format.h>

#include <fstream>
#include <string>

#include "engine/Trace.h"
#include "engine/prefs/Prefs.h"
#include "play/HighScoreManager.h"
#include "play/RunRecording.h"
#include "replay/RunExport.h"
#include "replay/Verify.h"

namespace gf {

namespace {

constexpr int kExitFailed = 1;

// At most one byte past the cap: an endless stream cannot fill memory, and
// an oversized code is still seen as oversized.
bool ReadCapped(std::istream& in, std::string& text) {
  text.assign(RunCode::kMaxCodeLength + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return !in.bad();
}

// Reads only: exporting never creates, changes or moves the records file.
int Export(const RunCodeOptions& o, std::ostream& out, std::ostream& err) {
  HighScoreManager::DeclareRecords();
  const std::string path = o.prefsPath.empty() ? Prefs::DefaultPath() : o.prefsPath;
  const Prefs::Report report = Prefs::Read(path);
  if (report.state == Prefs::Report::State::Unreadable) {
    err << "gazeflight: '" << path << "' is not a readable records database (" << report.reason << ")\n";
    return kExitFailed;
  }
  const std::string key = HighScoreManager::RunKey(o.level);
  bool stored = false;
  std::string bytes;
  for (const auto& [k, b] : report.blobs)
    if (k == key) {
      stored = true;
      bytes = b;
    }
  std::string code, why;
  if (!replay::RunCodeFromStored(o.level, bytes, stored, code, why)) {
    err << "gazeflight: " << why << "\n";
    return kExitFailed;
  }
  out << code << "\n";
  out.flush();
  if (!out) {
    err << "gazeflight: could not write the run code\n";
    return kExitWriteError;
  }
  return kExitOk;
}

std::string Seconds(double s) { return fmt::format("{}", static_cast<float>(s)); }

int Verify(const RunCodeOptions& o, std::istream& stdinStream, std::ostream& out, std::ostream& err) {
  const std::string from = o.file == "-" ? "standard input" : "'" + o.file + "'";
  std::string text;
  bool read = false;
  if (o.file == "-") {
    read = ReadCapped(stdinStream, text);
  } else {
    std::ifstream file(o.file, std::ios::binary);
    read = file && ReadCapped(file, text);
  }
  if (!read) {
    err << "gazeflight: cannot read a run code from " << from << "\n";
    return kExitUsage;
  }
  const replay::Verdict v = replay::VerifyRunCode(text);
  if (o.json) {
    if (v.verified) {
      std::string pickups;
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
  return v.verified ? kExitOk : kExitRefused;
}

}  // namespace

int RunRunCode(const RunCodeOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
  return options.action == RunCodeOptions::Action::Export ? Export(options, out, err) : Verify(options, in, out, err);
}

}  // namespace gf
