#include "game/GameRuntime.h"

#include "engine/scene/Registry.h"
#include "flight/FlightComponents.h"
#include "gaze/GazeComponents.h"
#include "gaze/GazeKit.h"
#include "menus/MenuComponents.h"
#include "play/GameManager.h"
#include "play/PlayComponents.h"

namespace gf {

void RegisterGameComponents() {
  RegisterEngineComponents();
  RegisterGazeComponents();
  RegisterPlayComponents();
  RegisterFlightComponents();
  RegisterMenuComponents();
}

std::unique_ptr<Runtime> MakeGameRuntime(uint64_t seed, bool headsetPresent) {
  RegisterGameComponents();
  auto runtime = std::make_unique<Runtime>(seed);
  runtime->Attach(std::make_unique<GazeKit>()).device.present = headsetPresent;
  runtime->Attach(std::make_unique<GameState>());
  return runtime;
}

}  // namespace gf
