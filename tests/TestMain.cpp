// The main of every test program: each test runs in a runtime of its own,
// built for the game before the test's SetUp and dropped after its TearDown,
// so no test sees state another left behind and no kit keeps a reset list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "EventAccess.h"
#include "game/GameRuntime.h"

namespace gf::test {
namespace {
std::vector<Connection>& Kept() {
  static std::vector<Connection> kept;
  return kept;
}
}  // namespace
void Keep(Connection connection) { Kept().push_back(std::move(connection)); }
void DropKept() { Kept().clear(); }
}  // namespace gf::test

namespace {

class FreshRuntimePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { runtime_ = gf::MakeGameRuntime(); }
  void OnTestEnd(const ::testing::TestInfo&) override {
    gf::test::DropKept();
    runtime_.reset();
  }

 private:
  std::unique_ptr<gf::Runtime> runtime_;
};

// Every scratch file of a test program's run, and of the programs it starts,
// goes in one folder of its own (TMPDIR and gtest's TEST_TMPDIR point
// there), removed when every test passed and kept, with its name printed,
// when one failed. Before it, each run left its records files, traces, logs
// and stills behind in the machine's temporary folder: tens of thousands of
// them after a few days of a developer's runs.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* parent = std::getenv("TMPDIR");
    std::string tmpl = std::string(parent && *parent ? parent : "/tmp") + "/gf-test-XXXXXX";
    if (!::mkdtemp(tmpl.data())) return;  // the tests' own paths then fall back to the machine's folder
    // Others may pass through, not list: a PostgreSQL a test starts as an
    // unprivileged user keeps its socket below.
    ::chmod(tmpl.c_str(), 0711);
    dir_ = tmpl;
    ::setenv("TMPDIR", dir_.c_str(), 1);
    ::setenv("TEST_TMPDIR", dir_.c_str(), 1);
  }
  void Finish(bool passed) {
    if (dir_.empty()) return;
    if (!passed) {
      std::fprintf(stderr, "scratch files kept in %s\n", dir_.c_str());
      return;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 private:
  std::string dir_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gf::Runtime::RequireCurrent(true);  // a façade reached outside a test's runtime is a fault of its own
  gf::DeclareGameModules();           // every module of the game: its component types and settings
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimePerTest);
  ScratchFolder scratch;
  const int status = RUN_ALL_TESTS();
  scratch.Finish(status == 0);
  return status;
}
