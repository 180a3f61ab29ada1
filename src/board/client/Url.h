// Url: the board's address as the player gives it ("https://board.example",
// "http://192.168.1.20:8480"), checked and taken apart.
//
// Only http and https, a host, an optional port and an optional path the
// board sits under. Refused: anything else, and a name and password in the
// address (they would sit in the settings file in the clear).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gf::board {

struct ServerUrl {
  bool tls = false;
  std::string host;            // without brackets for IPv6
  uint16_t port = 0;           // the scheme's own when none is given
  std::string base;            // "" or "/prefix", never a trailing '/'
  std::string Origin() const;  // "https://host[:port]" as given
  std::string ToString() const { return Origin() + base; }
};

// Returns the address, or nothing with `why` set.
std::optional<ServerUrl> ParseServerUrl(std::string_view text, std::string& why);

// The settings rule: the address as kept (its canonical form), or nothing.
std::optional<std::string> NormalizeServerUrl(std::string_view text, std::string& why);

}  // namespace gf::board
