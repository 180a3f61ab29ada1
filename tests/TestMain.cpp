// The main of every test program: each test runs in a runtime of its own,
// built for the game before the test's SetUp and dropped after its TearDown,
// so no test sees state another left behind and no kit keeps a reset list.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gf::Runtime::RequireCurrent(true);  // a façade reached outside a test's runtime is a fault of its own
  gf::DeclareGameModules();           // every module of the game: its component types and settings
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshRuntimePerTest);
  return RUN_ALL_TESTS();
}
