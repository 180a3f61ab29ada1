#include "board/BoardModule.h"

#include "board/Names.h"

namespace gf {

// The address's rule is the board client's (board/client/Url.h); the
// browser's build has none, and a runner installs it where there is one.
const TextSettingKey& BoardSettings::Server() {
  static const TextSettingKey& k =
      Settings::DeclareText({"server", "Board server", "a URL (http:// or https://), empty for none", nullptr, 0});
  return k;
}
const TextSettingKey& BoardSettings::PlayerName() {
  static const TextSettingKey& k = Settings::DeclareText(
      {"playerName", "Player name", "1 to 20 letters, digits, spaces, - or _", board::NormalizePlayerName, 0});
  return k;
}

const Module& BoardModule() {
  static const Module m{"board",
                        [] {
                          BoardSettings::Server();
                          BoardSettings::PlayerName();
                        },
                        nullptr};
  return m;
}

}  // namespace gf
