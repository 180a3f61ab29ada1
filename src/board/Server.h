// Server: the network side of `gazeflight serve` (Server.cpp), given what
// it needs of the game: how to fly a run again and each level's medal
// times. RunServe hands it the real ones; the board's tests hand it a
// stand-in flight so they can make boards of any shape.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Api.h"
#include "board/Serve.h"

namespace gf::board {

struct Simulation {
  std::function<Flight(std::string_view code)> verify;
  int version = 0;
  std::vector<MedalTimes> levels;  // empty: `error` says why
  std::string error;
};

int Serve(const ServeOptions& options, Simulation simulation);

}  // namespace gf::board
