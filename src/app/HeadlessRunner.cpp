#include "app/HeadlessRunner.h"

#include "app/RunSession.h"
#include "engine/Log.h"

namespace gf {

namespace {

// A virtual clock: every frame is exactly 1/fps real seconds; input comes
// only from the script and the autopilot; nothing is drawn.
class HeadlessPlatform final : public Platform {
 public:
  explicit HeadlessPlatform(double fps) : dt_(1.0 / fps) {}
  bool Poll(double& realDelta) override {
    realDelta = dt_;
    return true;
  }

 private:
  double dt_;
};

}  // namespace

int RunHeadless(const RunOptions& options) {
  RunSession session;
  HeadlessPlatform platform(options.fps);
  if (const int status = session.Start(options, platform); status != kExitOk) return status;
  while (session.Step(platform)) {}
  return session.Finish();
}

}  // namespace gf
