// A frame of the level in play with the board's traffic running beside it:
// boards fetched and runs sent by the sender thread while the frame thread
// plays on. The frame only hands requests over and applies what arrived,
// so its cost should stay that of a frame without a board (bench_level).
//
//   BM_FrameWithBoard/0   the level in play, no board (the baseline)
//   BM_FrameWithBoard/1   the same, with a board on loopback: a board
//                         fetched every 10 frames, a run sent every 90
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "BenchSupport.h"
#include "board/LoopbackBoard.h"
#include "board/client/BoardClient.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/prefs/Settings.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameManager.h"
#include "game/GameRuntime.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace {

using namespace gf;

using bench::kFrame;
using bench::StartPlaying;

test::LoopbackReply Answer(const test::LoopbackRequest& r) {
  if (r.method == "POST") return {201, R"({"id":1,"level":1,"seconds":20,"rank":3,"of":41,"best":true})"};
  const int level = std::stoi(r.target.substr(std::string("/api/v1/levels/").size()));
  return {200, "{\"level\":" + std::to_string(level) +
                   R"(,"entries":[{"rank":1,"player":"Ada","seconds":12.5,"medal":"Gold","id":7}],"next":null})"};
}

void BM_FrameWithBoard(benchmark::State& state) {
  const bool traffic = state.range(0) != 0;
  const auto runtime = MakeGameRuntime();
  std::unique_ptr<test::LoopbackBoard> server;
  Board* board = nullptr;
  if (traffic) {
    server = std::make_unique<test::LoopbackBoard>(Answer);
    std::string why;
    Settings::Override("playerName", "Ada");
    auto client = std::make_unique<board::BoardClient>(*board::ParseServerUrl(server->url(), why),
                                                       [](int) { return std::optional<std::string>("gfrun1:x"); });
    board = &Runtime::current().Attach(std::make_unique<Board>(std::move(client)));
  }
  if (!StartPlaying()) {
    state.SkipWithError("the fixture level did not reach play");
    return;
  }
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    if (frame % 450 == 0) HeadsetDevice::SetHead(HeadsetDevice::yaw() > 0.f ? -90.f : 90.f, 0.f);
    if (board && frame % 10 == 0) board->link().Fetch(static_cast<int>(frame / 10 % 10) + 1);
    if (board && frame % 90 == 0) board->RunBecameBest(1);
    Engine::Frame(kFrame);
  }
  state.counters["requests"] = server ? static_cast<double>(server->requests().size()) : 0.0;
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameWithBoard)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
