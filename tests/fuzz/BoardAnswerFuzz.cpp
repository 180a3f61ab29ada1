// The game's reading of what a board answers, under hostile bytes: a page
// of a level's board, the answer to a sent run, a ghost. Either the answer
// is refused with a reason, or what is believed holds together: a page of
// at most the entries asked for, in rank order, each a real time and a
// name that stays the same when made normal again; a rank within its
// count; a ghost of the level asked for.
//
// Input: KIND ' ' LEVEL '\n' STATUS '\n' BODY, KIND one of board, submit, ghost.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzLines.h"
#include "board/Names.h"
#include "board/client/Api.h"
#include "play/GhostRun.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "BoardAnswerFuzz: %s\n", what);
  std::abort();
}

using gf::fuzz::Line;

int Number(std::string_view text) {
  int n = 0;
  for (const char c : text.substr(0, 6))
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  return n;
}

void CheckPage(const gf::board::HttpAnswer& answer, int level) {
  std::vector<gf::BoardEntry> entries;
  std::string why;
  if (!gf::board::ReadBoardPage(answer, level, entries, why)) {
    if (why.empty()) Fail("a refused page must say why");
    return;
  }
  if (entries.size() > 100) Fail("more entries than a page holds");
  for (size_t i = 0; i < entries.size(); ++i) {
    const gf::BoardEntry& e = entries[i];
    if (e.rank < 1 || (i > 0 && e.rank < entries[i - 1].rank)) Fail("entries out of rank order");
    if (!std::isfinite(e.seconds) || e.seconds <= 0.f) Fail("an entry without a real time");
    std::string nameWhy;
    const auto again = gf::board::NormalizePlayerName(e.player, nameWhy);
    if (!again || *again != e.player) Fail("an entry's name changes when re-read");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string_view head = Line(in);
  gf::board::HttpAnswer answer;
  answer.reached = true;
  answer.status = Number(Line(in));
  answer.body = std::string(in);
  const size_t space = head.find(' ');
  const std::string_view kind = head.substr(0, space);
  const int level = space == std::string_view::npos ? 1 : Number(head.substr(space + 1));

  if (kind == "board") {
    CheckPage(answer, level);
  } else if (kind == "submit") {
    const gf::board::SubmitReply reply = gf::board::ReadSubmitAnswer(answer);
    if (!reply.understood && reply.error.empty()) Fail("a refused answer must say why");
    if (reply.understood && (reply.rank < 1 || reply.of < reply.rank)) Fail("a rank outside its count");
  } else {
    const gf::board::GhostFetch ghost = gf::board::ReadGhostAnswer(answer, level, 8.5f);
    if (!ghost.ok && ghost.error.empty()) Fail("a refused ghost must say why");
    if (ghost.ok) {
      gf::GhostRun run;
      std::string why;
      if (!gf::GhostRun::FromCode(ghost.code, run, why)) Fail("a believed ghost does not read");
      if (run.level != level) Fail("a ghost of another level was believed");
    }
  }
  return 0;
}
