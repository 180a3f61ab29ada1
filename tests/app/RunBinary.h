// Runs the game binary as a player's shell would, for tests of whole runs:
// arguments, optional stdin text, and what came back.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Slowdown.h"

namespace gf::test {

struct RunResult {
  int status = -1;
  std::string out, err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh scratch path under the test's temporary folder. The process id
// keeps two test runs on one machine (two build trees, say) apart.
inline std::string TempPath(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ::testing::TempDir() + "gf_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" +
         info->name() + "_" + name;
}

// `args` is passed through the shell as written; keep it to plain words.
// With `timeoutSeconds` a run that goes on longer is killed (status 124 or
// 137), so a game that never ends fails its test instead of hanging it.
inline RunResult RunBinary(const std::string& args, const std::string& stdinText = "", int timeoutSeconds = 0) {
  const std::string in = TempPath("stdin"), out = TempPath("stdout"), err = TempPath("stderr");
  WriteFile(in, stdinText);
  const std::string limit =
      timeoutSeconds > 0 ? "timeout -k 5 " + std::to_string(timeoutSeconds * kSlowdown) + " " : "";
  const std::string cmd = limit + "'" + GF_BINARY + "' " + args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

inline std::string FixturePath(const std::string& name) { return std::string(GF_FIXTURES_DIR) + "/" + name; }

}  // namespace gf::test
