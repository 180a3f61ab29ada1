#include "app/HeadlessRunner.h"

#include "app/RunSession.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace gf {

int RunHeadless(const RunOptions& options) {
  Debug::SetEcho(false);
  RunSession session;
  if (const int status = session.Start(options); status != kExitOk) return status;

  const double dt = 1.0 / options.fps;
  int64_t frames = 0;
  for (;;) {
    if (options.frames && frames >= *options.frames) break;
    if (options.seconds && Time::unscaledTimePrecise() >= *options.seconds - 1e-9) break;
    if (Application::quitRequested()) break;

    // The same addition Time::BeginFrame makes, so script times compare
    // with exactly the clock the frame will read.
    const double frameTime = Time::unscaledTimePrecise() + dt;
    if (!session.BeforeFrame(frameTime)) break;
    Engine::Frame(dt);
    ++frames;
    session.AfterFrame();
  }
  session.Finish(frames);
  return kExitOk;
}

}  // namespace gf
