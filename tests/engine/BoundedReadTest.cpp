// The caps every outside file is read under: a value one level past the
// nesting cap is refused while parsing (named by its pointer), one at the
// cap is read whole; a file past its size cap is refused without being
// read, and an endless stream stops at the cap.
#include "engine/BoundedRead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace gf {
namespace {

std::string Nested(size_t depth, char open, char close, const std::string& inner) {
  return std::string(depth, open) + inner + std::string(depth, close);
}

TEST(BoundedRead, JsonNestingIsCappedWhileParsing) {
  struct Row {
    const char* what;
    std::string text;
    bool ok;
    const char* pointer;
  } const rows[] = {
      {"arrays at the cap", Nested(4, '[', ']', "1"), true, ""},
      {"arrays past the cap", Nested(5, '[', ']', "1"), false, "/0/0/0/0"},
      {"past the cap after siblings", "[1, [2, [3, [4, 5]], [6, [7, [8, []]]]]]", false, "/1/2/1/1"},
      {"objects, keys escaped", R"({"a/b": {"~": {"c": {"d": {}}}}})", false, "/a~1b/~0/c/d"},
      {"scalars do not count", R"({"a": {"b": {"c": {"d": 1}}}})", true, ""},
      {"200,000 levels", std::string(200000, '['), false, "/0/0/0/0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    nlohmann::ordered_json j;
    JsonReadError why;
    EXPECT_EQ(ParseJsonBounded(r.text, 4, j, why), r.ok) << why.message;
    EXPECT_EQ(why.tooDeep, !r.ok);
    EXPECT_EQ(why.pointer, r.pointer);
    if (r.ok) {
      EXPECT_EQ(j, nlohmann::ordered_json::parse(r.text));
    }
  }
  nlohmann::json j;
  JsonReadError why;
  EXPECT_FALSE(ParseJsonBounded(std::string_view("{\"a\": 1,\n}"), 4, j, why));
  EXPECT_FALSE(why.tooDeep);
  EXPECT_EQ(why.byte, 10u);
  EXPECT_NE(why.message.find("syntax error"), std::string::npos) << why.message;
}

TEST(BoundedRead, FilesPastTheCapAreRefusedUnread) {
  namespace fs = std::filesystem;
  const fs::path file = fs::temp_directory_path() / ("gf-bounded-" + std::to_string(getpid()));
  std::string text, error;
  EXPECT_EQ(ReadFileCapped(file.string(), 8, text, error), ReadStatus::kMissing);
  std::ofstream(file) << "12345678";
  EXPECT_EQ(ReadFileCapped(file.string(), 8, text, error), ReadStatus::kRead);
  EXPECT_EQ(text, "12345678");
  EXPECT_EQ(ReadFileCapped(file.string(), 7, text, error), ReadStatus::kTooLarge);
  EXPECT_TRUE(text.empty());
  // Sparse: refused by its size, so a test can afford it.
  fs::resize_file(file, uintmax_t{3} << 30);
  EXPECT_EQ(ReadFileCapped(file.string(), 1 << 20, text, error), ReadStatus::kTooLarge);
  fs::remove(file);

  EXPECT_EQ(ReadFileCapped("/dev/zero", 1 << 20, text, error), ReadStatus::kTooLarge);
  EXPECT_EQ(ReadFileCapped("/", 1 << 20, text, error), ReadStatus::kFailed);
  EXPECT_EQ(error, "Is a directory");
}

}  // namespace
}  // namespace gf
