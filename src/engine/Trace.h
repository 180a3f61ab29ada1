// Trace: a JSON Lines record of what the game did, one object a line.
//
// Every line has `t` (real seconds since start), `frame` and `ev`. The
// headless runner switches it on with --trace; with no sink every call is a
// cheap no-op (one branch), so game and engine code call it unconditionally.
// Lines are written in the order things happen within a frame, so two runs of
// the same scene, script and seed give the same bytes.
//
// The engine's events: log, label, active, scene, timeScale, audio, pref,
// setting (a player's setting changed in the game: `key`, `value`),
// prefBlob (a blob's `key` and its size in `bytes`), prefDelete, end. The
// layers above write their own through Emit: the gaze kit's barFilled
// (SelectionBar) and quitDialog and quit (QuitDialog), the runner's state
// and quit (RunSession).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace gf {

class GameObject;

class Trace {
 public:
  static void SetSink(std::ostream* out);
  static bool enabled();

  static void Log(std::string_view msg);
  static void Label(const GameObject& obj, std::string_view text);
  static void Active(const GameObject& obj, bool active);
  static void Scene(std::string_view name);
  static void TimeScale(float value);
  static void Audio(const GameObject& obj, std::string_view clip, std::string_view action);
  static void Pref(std::string_view key, double value);
  static void PrefDelete(std::string_view key);
  // A blob written under `key`: its size, not its bytes.
  static void PrefBlob(std::string_view key, size_t bytes);
  static void End(int64_t frames, double simSeconds);

  // A custom event; `fields` is the rest of the JSON object, already encoded
  // (for example `"path":"/A","x":1`), or empty.
  static void Emit(std::string_view ev, std::string_view fields);

  static std::string Quote(std::string_view s);  // JSON string literal
};

}  // namespace gf
