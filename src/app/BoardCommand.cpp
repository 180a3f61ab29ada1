/*
 * Fetches one level's board from a server and prints it as a text table or a single line of JSON.
 * The server address and the player's name come from the settings file, opened read-only, though
 * an address in the options goes before the stored one. Each failure returns its exit code before
 * anything goes to `out`, so a reader of the output never gets half a board. The web build has
 * only a stub that refuses.
 */
#include "app/BoardCommand.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "engine/Runtime.h"
#include "engine/prefs/Settings.h"

#ifndef __EMSCRIPTEN__
#include "board/BoardModule.h"
#include "board/Names.h"
#include "board/client/Api.h"
#endif

namespace gf {

#ifdef __EMSCRIPTEN__
int RunBoard(const BoardOptions&, std::ostream&, std::ostream& err) {
  err << "gazeflight: the page shows the board itself; this build has no board command\n";
  return kExitUsage;
}
#else
int RunBoard(const BoardOptions& o, std::ostream& out, std::ostream& err) {
  Runtime runtime;  // the command's own state, dropped when it is done
  Settings::Open(o.settingsPath.empty() ? Settings::DefaultPath() : o.settingsPath, /*readOnly=*/true);
  const std::string address = o.server.empty() ? Settings::stored().Text(BoardSettings::Server()) : o.server;
  if (address.empty()) {
    err << "gazeflight: no board to ask: give --server URL, or set one with `gazeflight settings set server URL`\n";
    return kExitUsage;
  }
  std::string why;
  const auto server = board::ParseServerUrl(address, why);
  if (!server) {
    err << "gazeflight: --server: " << why << "\n";
    return kExitUsage;
  }
  const std::string& player = Settings::stored().Text(BoardSettings::PlayerName());
  const board::BoardFetch got = board::FetchBoard(*server, o.level, player, board::kBoardPageSize);
  if (!got.ok) {
    err << "gazeflight: cannot read level " << o.level << "'s board at " << server->ToString() << ": " << got.error
        << "\n";
    return kExitLoadError;
  }
  // With no name set this stays empty and mine() is false for every entry, so an entry whose name
  // folds to nothing is not marked as the player's.
  const std::string folded = player.empty() ? std::string() : board::FoldPlayerName(player);
  const auto mine = [&](const BoardEntry& e) { return !folded.empty() && board::FoldPlayerName(e.player) == folded; };

  if (o.json) {
    using Json = nlohmann::ordered_json;
    auto entry = [&](const BoardEntry& e) {
      Json j = {{"rank", e.rank},
                {"player", e.player},
                {"seconds", e.seconds},
                {"medal", e.medal.empty() ? "None" : e.medal},
                {"id", e.id}};
      // The key is left out for other players' entries, not written as false.
      if (mine(e)) j["you"] = true;
      return j;
    };
    Json entries = Json::array();
    for (const BoardEntry& e : got.entries) entries.push_back(entry(e));
    // A rank of 0 means no entry of the player's own; "own" is then null.
    Json j = {{"level", o.level}, {"entries", entries}, {"own", got.own.rank > 0 ? entry(got.own) : Json()}};
    out << j.dump() << "\n";
    return kExitOk;
  }
  out << fmt::format("Level {} on {}\n", o.level, server->ToString());
  if (got.entries.empty()) {
    out << "No entries yet.\n";
    return kExitOk;
  }
  out << fmt::format("  {:>5}  {:<20}  {:>8}  {}\n", "Rank", "Player", "Time", "Medal");
  bool shown = false;
  auto row = [&](const BoardEntry& e) {
    const bool you = mine(e);
    shown = shown || you;
    // Names are padded by characters, not bytes, so other scripts line up.
    size_t chars = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped: "é" is the two bytes C3 A9 and counts once.
    for (const unsigned char c : e.player) chars += (c & 0xC0) != 0x80;
    // Without the test, a name of 21 characters would wrap the unsigned 20 - chars to a huge
    // length.
    const std::string pad(chars < 20 ? 20 - chars : 0, ' ');
    out << fmt::format("{} {:>5}  {}{}  {:>8.2f}  {}{}\n", you ? '>' : ' ', e.rank, e.player, pad, e.seconds,
                       e.medal.empty() ? "None" : e.medal, you ? "  (you)" : "");
  };
  for (const BoardEntry& e : got.entries) row(e);
  // The own entry goes below the dots only when no row above was marked, so it is not printed
  // twice.
  if (!shown && got.own.rank > 0) {
    out << "  ...\n";
    row(got.own);
  }
  return kExitOk;
}
#endif

}  // namespace gf
