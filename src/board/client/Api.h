// Api: the board's requests and the checks on its answers (JSON, version 1,
// under /api/v1/), shared by the sender thread, `gazeflight board` and the
// page. Any thread; never throws. An answer is believed only when it has the
// shape the board promises: anything else is an error with a reason.
//
// Each exchange comes in two halves: the request to make and the reading of
// its answer, so the page can make the call with its own fetch; natively,
// FetchBoard, SubmitRun and FetchGhostCode make the calls too (blocking).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "board/client/Http.h"
#include "play/Board.h"

namespace gf::board {

inline constexpr int kBoardPageSize = 20;

struct BoardFetch {
  bool ok = false;
  bool reached = false;  // the board answered (with an error, when !ok)
  std::string error;
  std::vector<BoardEntry> entries;
  BoardEntry own;  // the player's entry (rank 0: none, or no name given)
};
HttpRequest BoardPageRequest(int level, int limit);
// The first page's answer into `out`. True when the player's own entry was
// not on it: ask AroundRequest next and read that with ReadAround.
bool ReadFirstPage(const HttpAnswer& top, int level, const std::string& player, BoardFetch& out);
HttpRequest AroundRequest(int level, const std::string& player);
void ReadAround(const HttpAnswer& around, int level, const std::string& player, BoardFetch& out);

#ifndef __EMSCRIPTEN__
// The first `limit` entries and, when `player` is set, the player's own.
BoardFetch FetchBoard(const ServerUrl& server, int level, const std::string& player, int limit,
                      const HttpLimits& limits = {});
#endif

struct SubmitReply {
  HttpAnswer http;
  bool understood = false;  // a 201 whose body has the promised fields
  std::string error;        // the board's own reason on a refusal, or why the answer was not understood
  int rank = 0, of = 0;
};
HttpRequest SubmitRequest(const std::string& player, const std::string& key, const std::string& runCode);
#ifndef __EMSCRIPTEN__
SubmitReply SubmitRun(const ServerUrl& server, const std::string& player, const std::string& key,
                      const std::string& runCode, const HttpLimits& limits = {});
#endif

struct GhostFetch {
  bool ok = false;
  std::string error;
  std::string code;
};
// The entry's ghost, checked to be a run of `level` that finishes in
// `seconds` (to the board's hundredth).
HttpRequest GhostRequest(int64_t id);
size_t GhostBodyCap();  // a ghost may be larger than other answers
#ifndef __EMSCRIPTEN__
GhostFetch FetchGhostCode(const ServerUrl& server, int64_t id, int level, float seconds, const HttpLimits& limits = {});
#endif

// The checks on an answer once it has come, apart from asking for it (the
// fuzzed ones: one page's entries, a sent run's answer, a ghost).
bool ReadBoardPage(const HttpAnswer& answer, int level, std::vector<BoardEntry>& entries, std::string& why);
SubmitReply ReadSubmitAnswer(HttpAnswer answer);
GhostFetch ReadGhostAnswer(const HttpAnswer& answer, int level, float seconds);

std::string UrlEncode(const std::string& text);

}  // namespace gf::board
