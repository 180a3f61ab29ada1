// InputScript: scripted headset and keyboard input for headless runs.
//
// One command a line, `#` starts a comment, blank lines are fine; each
// command starts with its time in seconds since the run began, and times
// never go backwards:
//   0.5 look 30 -10                      head yaw and pitch, degrees, relative to the rig
//   1.0 lookat /Menus/Start/LevelSelectBar   turn the head toward that object
//   1.0 point 10 5                       a tracked controller, held at the simulated
//                                        hand, aimed by yaw and pitch (the head stays)
//   1.0 pointat /Menus/Start/SettingsBar aim that controller at an object
//   1.0 point off                        the controller is no longer tracked
//   1.1 press / 3.3 release              touchpad
//   3.5 click                            a press and a release between two frames
//   4.0 back                             back button
//   4.1 blur                             the player looks away (the window loses focus,
//                                        the page is hidden, the headset's menu opens)
//   4.2 key p                            a key, held for one frame
//   5.0 autopilot on|off|careful|racing  on keeps the last mode (careful at first)
//   6.0 probe /Player                     trace the object's world position (and velocity)
//   9.0 quit
//
// Owned by the headless runner. The whole script is checked before the
// first frame: a bad line is `FILE:LINE: message` and nothing runs. A
// command runs at the start of the first frame whose clock reads at least
// its time, before that frame. Applying never fails: an unknown lookat path
// at run time is a warning.
#pragma once

#include <cstddef>
#include <string>

#include <string_view>
#include <vector>
#include "engine/Math.h"

namespace gf {

class Scene;

struct ScriptCommand {
  enum class Kind {
    Look,
    LookAt,
    Point,
    PointAt,
    PointOff,
    Press,
    Release,
    Click,
    Back,
    Blur,
    Key,
    Autopilot,
    Probe,
    Quit
  };
  double time = 0;
  Kind kind = Kind::Quit;
  float yaw = 0, pitch = 0;  // Look
  std::string arg;           // LookAt and Probe path, Key name
  bool on = false;           // Autopilot
  std::string mode;          // Autopilot: "careful", "racing", or empty to keep the mode
  int line = 0;
};

class InputScript {
 public:
  // False with `error` = "FILE:LINE: message".
  bool Parse(std::string_view text, const std::string& file, std::string& error);
  // A file, or stdin for "-". A file that cannot be read (stdin closed or
  // a folder, say) is an error, never an empty script, and so is one larger
  // than kMaxScriptBytes (/dev/zero, an endless pipe).
  bool Load(const std::string& path, std::string& error);
  static constexpr size_t kMaxScriptBytes = size_t{4} << 20;

  const std::vector<ScriptCommand>& commands() const { return commands_; }
  // The commands due by `time`, each returned once, in order.
  std::vector<const ScriptCommand*> TakeDue(double time);
  bool finished() const { return next_ >= commands_.size(); }

 private:
  std::vector<ScriptCommand> commands_;
  size_t next_ = 0;
};

// Head angles (yaw, pitch in degrees, relative to the view's parent, the
// rig) that point the view camera (the object with the GazeRaycaster) at the
// world position of the object at `path`. False with `error` when there is
// no such object or no view.
bool LookAtAngles(const Scene& scene, std::string_view path, float& yaw, float& pitch, std::string& error);
// The same for a world point (the autopilot aims at points as well).
bool LookAtPointAngles(const Scene& scene, Vec3 point, float& yaw, float& pitch, std::string& error);
// The angles that aim the simulated controller (HeadsetDevice::SimulatedHand)
// at the object at `path`.
bool PointAtAngles(const Scene& scene, std::string_view path, float& yaw, float& pitch, std::string& error);

}  // namespace gf
