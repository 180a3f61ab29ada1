/*
 * Builds the board's HTTP requests and checks each answer before its values reach the game. Every
 * exchange is a request builder paired with a reader, and the blocking functions at the end just
 * join the two through Call. Readers test type and range before converting, and report a failure
 * as a text in the result. Fetching a board may take two exchanges: ReadFirstPage returns true
 * when ReadAround must finish the job.
 */
#include "board/client/Api.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "board/Names.h"
#include "engine/BoundedRead.h"
#include "play/GhostRun.h"

namespace gf::board {

namespace {

using Json = nlohmann::json;

// Holds whatever limit was requested, so asking for a page of more than 100 entries would get a
// full answer refused.
constexpr size_t kMaxEntries = 100;

// A board's answer as JSON, or a discarded value: one nested deeper than
// any answer is refused while it is parsed, never built.
Json ParseAnswer(const std::string& body) {
  Json j;
  JsonReadError why;
  return ParseJsonBounded(body, kMaxJsonDepth, j, why) ? j : Json(Json::value_t::discarded);
}

// An unreached board gives the transport's own error. Otherwise the status is named, with the
// answer's "error" text, cut to 200 bytes, if it has one: "the board answered 404 (no such run)".
std::string ErrorOf(const HttpAnswer& a) {
  if (!a.reached) return a.error;
  const Json j = ParseAnswer(a.body);
  std::string reason;
  if (j.is_object() && j.contains("error") && j["error"].is_string()) reason = j["error"].get<std::string>();
  if (reason.size() > 200) reason.resize(200);
  return "the board answered " + std::to_string(a.status) + (reason.empty() ? "" : " (" + reason + ")");
}

// Writes to `out` only after the required fields have passed, so a refused entry leaves it as it
// was. A missing or unknown medal is no error and keeps the default.
bool ReadEntry(const Json& e, BoardEntry& out) {
  if (!e.is_object()) return false;
  const auto rank = e.find("rank"), player = e.find("player"), seconds = e.find("seconds"), id = e.find("id");
  if (rank == e.end() || !rank->is_number_integer() || player == e.end() || !player->is_string() ||
      seconds == e.end() || !seconds->is_number() || id == e.end() || !id->is_number_integer())
    return false;
  const double t = seconds->get<double>();
  // Read as 64 bits and bounded first, so that the cast to int below cannot overflow.
  const int64_t r = rank->get<int64_t>();
  if (!std::isfinite(t) || t <= 0 || t > 1e6 || r < 1 || r > 1000000000) return false;
  std::string why;
  // The name is put through the same normalizing as a player's own, and an entry whose name fails
  // it is refused.
  const auto name = NormalizePlayerName(player->get<std::string>(), why);
  if (!name) return false;
  out.rank = static_cast<int>(r);
  out.player = *name;
  out.seconds = static_cast<float>(t);
  out.id = id->get<int64_t>();
  if (const auto medal = e.find("medal"); medal != e.end() && medal->is_string()) {
    const std::string m = medal->get<std::string>();
    if (m == "Gold" || m == "Silver" || m == "Bronze" || m == "None") out.medal = m;
  }
  return true;
}

}  // namespace

// Appends to `entries` without clearing it, so callers pass an empty vector; on failure the
// entries read before the bad one stay in it.
bool ReadBoardPage(const HttpAnswer& a, int level, std::vector<BoardEntry>& entries, std::string& why) {
  const Json j = ParseAnswer(a.body);
  if (j.is_discarded() || !j.is_object()) {
    why = "the board's answer is not JSON";
    return false;
  }
  const auto lv = j.find("level"), list = j.find("entries");
  if (lv == j.end() || !lv->is_number_integer() || lv->get<int64_t>() != level || list == j.end() ||
      !list->is_array()) {
    why = "the board's answer is not a board of level " + std::to_string(level);
    return false;
  }
  if (list->size() > kMaxEntries) {
    why = "the board's answer has more entries than were asked for";
    return false;
  }
  for (const Json& e : *list) {
    BoardEntry entry;
    if (!ReadEntry(e, entry)) {
      why = "an entry of the board's answer is not one";
      return false;
    }
    // Equal ranks pass; only a falling one is refused: 3, 3, 4 is fine but 3, 2 is not.
    if (!entries.empty() && entry.rank < entries.back().rank) {
      why = "the board's entries are out of order";
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

// Works byte by byte, so UTF-8 needs no special care: "é" is C3 A9 and becomes "%C3%A9", a space
// "%20".
std::string UrlEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // A plain char may be negative, which isalnum does not allow and which would spoil the index
    // into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

HttpRequest BoardPageRequest(int level, int limit) {
  HttpRequest req;
  req.target = "/api/v1/levels/" + std::to_string(level) + "/board?limit=" + std::to_string(limit);
  return req;
}

// One entry is enough here, as ReadAround only looks for the player's own.
HttpRequest AroundRequest(int level, const std::string& player) {
  HttpRequest req;
  req.target = "/api/v1/levels/" + std::to_string(level) + "/board?around=" + UrlEncode(player) + "&limit=1";
  return req;
}

bool ReadFirstPage(const HttpAnswer& top, int level, const std::string& player, BoardFetch& out) {
  out = {};
  out.reached = top.reached;
  if (!top.reached || top.status != 200) {
    out.error = ErrorOf(top);
    return false;
  }
  if (!ReadBoardPage(top, level, out.entries, out.error)) return false;
  if (!player.empty()) {
    const std::string folded = FoldPlayerName(player);
    for (const BoardEntry& e : out.entries)
      if (FoldPlayerName(e.player) == folded) out.own = e;
    // `ok` is still false at this point; ReadAround sets it, so the caller has to make the second
    // request.
    if (out.own.rank == 0) return true;
  }
  out.ok = true;
  return false;
}

// Expects the `out` that ReadFirstPage left behind. The page goes into a list of its own, so the
// first page's entries stay untouched; only `own` is taken from it.
void ReadAround(const HttpAnswer& around, int level, const std::string& player, BoardFetch& out) {
  if (around.reached && around.status == 200) {
    std::vector<BoardEntry> near;
    if (!ReadBoardPage(around, level, near, out.error)) return;
    const std::string folded = FoldPlayerName(player);
    for (const BoardEntry& e : near)
      if (FoldPlayerName(e.player) == folded) out.own = e;
  } else if (!around.reached) {
    out.error = ErrorOf(around);
    return;
  }
  // Any other answer (404: no entry of that player) leaves the rank unknown.
  out.ok = true;
}

// The key travels as the bearer credential, apart from the JSON body with the name and the run.
HttpRequest SubmitRequest(const std::string& player, const std::string& key, const std::string& runCode) {
  HttpRequest req;
  req.method = "POST";
  req.target = "/api/v1/runs";
  req.contentType = "application/json";
  req.bearer = key;
  req.body = Json{{"player", player}, {"run", runCode}}.dump();
  return req;
}

// Takes the answer by value and moves it into the reply, so everything after that reads
// `out.http`.
SubmitReply ReadSubmitAnswer(HttpAnswer answer) {
  SubmitReply out;
  out.http = std::move(answer);
  if (!out.http.reached) {
    out.error = out.http.error;
    return out;
  }
  if (out.http.status != 201) {
    out.error = ErrorOf(out.http);
    return out;
  }
  const Json j = ParseAnswer(out.http.body);
  // A body that is no JSON object gets end iterators here, and the test below stops at is_object()
  // before using them.
  const auto rank = j.is_object() ? j.find("rank") : j.end(), of = j.is_object() ? j.find("of") : j.end();
  // Holds 1 <= rank <= of <= 1000000000, so rank 5 of 3 is refused and both numbers fit an int.
  if (!j.is_object() || rank == j.end() || !rank->is_number_integer() || of == j.end() || !of->is_number_integer() ||
      rank->get<int64_t>() < 1 || of->get<int64_t>() < rank->get<int64_t>() || of->get<int64_t>() > 1000000000) {
    out.error = "the board's answer to the run is not understood";
    return out;
  }
  out.understood = true;
  out.rank = static_cast<int>(rank->get<int64_t>());
  out.of = static_cast<int>(of->get<int64_t>());
  return out;
}

HttpRequest GhostRequest(int64_t id) {
  HttpRequest req;
  req.target = "/api/v1/runs/" + std::to_string(id) + "/ghost";
  return req;
}

// The two extra bytes leave room for a closing line break, which ReadGhostAnswer strips from the
// code.
size_t GhostBodyCap() { return GhostRun::kMaxCodeLength + 2; }

GhostFetch ReadGhostAnswer(const HttpAnswer& a, int level, float seconds) {
  GhostFetch out;
  if (!a.reached || a.status != 200) {
    out.error = ErrorOf(a);
    return out;
  }
  GhostRun run;
  std::string why;
  if (!GhostRun::FromCode(a.body, run, why)) {
    out.error = "the board's ghost was refused: " + why;
    return out;
  }
  // A ghost can be valid and still be another run's, so its level and its time are both compared
  // with the entry's.
  if (run.level != level) {
    out.error = "the board's ghost is of level " + std::to_string(run.level) + ", not " + std::to_string(level);
    return out;
  }
  // Entry times may be rounded to the hundredth, so a little more than that is allowed: 61.234
  // against 61.23 passes, 61.25 against 61.23 does not.
  if (std::fabs(run.finishTime - seconds) > 0.011f) {
    out.error = "the board's ghost finishes in " + std::to_string(run.finishTime) + " s, not the entry's time";
    return out;
  }
  out.ok = true;
  out.code = a.body;
  while (!out.code.empty() && (out.code.back() == '\n' || out.code.back() == '\r')) out.code.pop_back();
  return out;
}

#ifndef __EMSCRIPTEN__
BoardFetch FetchBoard(const ServerUrl& server, int level, const std::string& player, int limit,
                      const HttpLimits& limits) {
  BoardFetch out;
  // A failed first page returns false, so no second request is made after it.
  if (ReadFirstPage(Call(server, BoardPageRequest(level, limit), limits), level, player, out))
    ReadAround(Call(server, AroundRequest(level, player), limits), level, player, out);
  return out;
}

SubmitReply SubmitRun(const ServerUrl& server, const std::string& player, const std::string& key,
                      const std::string& runCode, const HttpLimits& limits) {
  return ReadSubmitAnswer(Call(server, SubmitRequest(player, key, runCode), limits));
}

GhostFetch FetchGhostCode(const ServerUrl& server, int64_t id, int level, float seconds, const HttpLimits& limits) {
  HttpLimits capped = limits;
  // Can only lower the caller's limit, never raise it.
  capped.maxBody = std::min(capped.maxBody, GhostBodyCap());
  return ReadGhostAnswer(Call(server, GhostRequest(id), capped), level, seconds);
}
#endif

}  // namespace gf::board
