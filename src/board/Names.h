// Names: the rules a board holds player names to, shared by the server that
// enforces them and the game that asks for one before it sends a run.
//
// A name is 1 to 20 characters once trimmed: letters and digits of any
// script, the space, '-' and '_'. Two names are the same name when their
// case-folded forms are equal ("Ada" and "ADA"). A few names are reserved
// (they would pass for the board itself) or refused outright; the check is
// on the folded form with spaces, '-' and '_' taken out, so "Ad-min" is
// "admin" too.
//
// Pure functions, any thread. Text is UTF-8; bytes that are not valid UTF-8
// are refused, never repaired.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace gf::board {

inline constexpr size_t kMaxNameCharacters = 20;

// The name as it is kept (trimmed), or nothing with `why` set to one
// sentence a player can act on.
std::optional<std::string> NormalizePlayerName(std::string_view raw, std::string& why);

// The form names are compared in (lower case, every script that has case).
// Only meaningful for a name NormalizePlayerName kept.
std::string FoldPlayerName(std::string_view name);

}  // namespace gf::board
