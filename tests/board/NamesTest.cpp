// The board's name rules and the address and key the game sends with.
#include <gtest/gtest.h>

#include <set>

#include "board/Names.h"
#include "board/client/PlayerKey.h"
#include "board/client/Url.h"

namespace gf::board {
namespace {

TEST(PlayerName, KeepsTrimmedNamesOfAnyScriptAndRefusesTheRest) {
  struct Row {
    const char* raw;
    const char* kept;  // null: refused
  } const rows[] = {
      {"Ada", "Ada"},
      {"  Ada Lovelace \t", "Ada Lovelace"},
      {"x_wing-7", "x_wing-7"},
      {"Zoë", "Zoë"},
      {"Ωμέγα", "Ωμέγα"},
      {"東京の星", "東京の星"},
      {"٣٤٥", "٣٤٥"},  // digits of another script
      {"12345678901234567890", "12345678901234567890"},
      {"123456789012345678901", nullptr},                // 21
      {"ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ", "ÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄÄ"},  // 20 characters, 40 bytes
      {"", nullptr},
      {"   ", nullptr},
      {"a.b", nullptr},
      {"<script>", nullptr},
      {"tab\there", nullptr},
      {"a\xC3", nullptr},         // cut short
      {"\xC0\xAF", nullptr},      // overlong '/'
      {"\xED\xA0\x80", nullptr},  // a surrogate
      {"ADMIN", nullptr},
      {"Ad-Min", nullptr},
      {"Adminton", "Adminton"},  // whole names only
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.raw);
    std::string why;
    const auto kept = NormalizePlayerName(r.raw, why);
    if (r.kept) {
      ASSERT_TRUE(kept) << r.raw << ": " << why;
      EXPECT_EQ(*kept, r.kept);
    } else {
      EXPECT_FALSE(kept) << r.raw;
      EXPECT_FALSE(why.empty()) << r.raw;
    }
  }
}

TEST(PlayerName, FoldsCaseInEveryScriptThatHasIt) {
  EXPECT_EQ(FoldPlayerName("Ada"), FoldPlayerName("aDA"));
  EXPECT_EQ(FoldPlayerName("ΩΜΈΓΑ"), FoldPlayerName("ωμέγα"));
  EXPECT_EQ(FoldPlayerName("ZOË"), "zoë");
  EXPECT_NE(FoldPlayerName("Ada"), FoldPlayerName("Ada_"));
}

TEST(ServerUrl, TakesHttpAndHttpsAddressesAndRefusesCredentialsAndJunk) {
  struct Row {
    const char* text;
    const char* kept;
  } const rows[] = {
      {"http://127.0.0.1:8480", "http://127.0.0.1:8480"},
      {"HTTPS://Board.Example/", "https://board.example"},
      {"https://board.example:443/gazeflight/", "https://board.example/gazeflight"},
      {"http://[::1]:9000", "http://[::1]:9000"},
      {"ftp://board.example", nullptr},
      {"board.example", nullptr},
      {"http://user:secret@board.example", nullptr},
      {"http://board.example:0", nullptr},
      {"http://board.example:70000", nullptr},
      {"http://board.example/?x=1", nullptr},
      {"http://bo ard.example", nullptr},
      {"http://", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    std::string why;
    const auto kept = NormalizeServerUrl(r.text, why);
    if (r.kept) {
      ASSERT_TRUE(kept) << r.text << ": " << why;
      EXPECT_EQ(*kept, r.kept);
    } else {
      EXPECT_FALSE(kept) << r.text;
    }
  }
}

TEST(PlayerKey, IsThirtyTwoHexDigitsAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const auto key = MakePlayerKey();
    ASSERT_TRUE(key);
    ASSERT_EQ(key->size(), 32u);
    EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
    EXPECT_TRUE(UsablePlayerKey(*key));
    EXPECT_TRUE(seen.insert(*key).second);
  }
  EXPECT_FALSE(UsablePlayerKey("short"));
  EXPECT_FALSE(UsablePlayerKey(std::string(20, ' ')));
}

}  // namespace
}  // namespace gf::board
