// PlayerKey: the secret that proves a board name is this player's. Made
// once, at the first run sent to a board, from the operating system's
// random source (never the game's seeded one, which repeats by design), and
// kept in the records store beside the records, never in the settings file
// that players share or paste.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gf::board {

inline constexpr const char* kPlayerKeyRecord = "boardPlayerKey";

// 32 lower-case hex digits from 128 random bits; nothing when the system
// has no random source to give.
std::optional<std::string> MakePlayerKey();

// What a board accepts as a key: 16 to 128 printable ASCII characters.
bool UsablePlayerKey(std::string_view key);

// The stored key, or a new one stored now (in the current frame's commit).
// Main thread; nothing when no key can be made.
std::optional<std::string> PlayerKeyForSending();

}  // namespace gf::board
