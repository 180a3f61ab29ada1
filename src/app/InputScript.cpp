/*
 * Turns script text into a checked list of commands in time order, hands them out as the clock
 * reaches them, and works out the yaw and pitch that aim the view or the simulated controller at
 * something in a scene. Load reads the bytes and gives them to Parse, which fills commands_ and
 * rewinds next_; TakeDue then moves next_ forward and returns pointers into commands_. The aiming
 * functions keep no state: each ends in AnglesFrom, which finds the view and does the geometry.
 */
#include "app/InputScript.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/BoundedRead.h"
#include "engine/Scene.h"
#include "gaze/Gaze.h"
#include "gaze/HeadsetDevice.h"

namespace gf {

namespace {

// The words are views into `line`, so they last only as long as the script text. A carriage return
// counts as a blank, so "1.0 press\r" from a file with CRLF line ends still gives "1.0" and
// "press".
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    // Blanks at the end of a line leave i and j both at its end, where there is no word to add.
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole word must be a number: "1.5s" stops short of the end and is refused. from_chars takes
// no leading plus, so it is dropped first; it does accept "inf" and "nan", which the last test
// turns away.
bool Number(std::string_view s, double& out) {
  if (s.empty()) return false;
  if (s.front() == '+') s.remove_prefix(1);
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

struct Form {
  std::string_view name;
  ScriptCommand::Kind kind;
  // Words wanted after the command's name, exactly this many.
  size_t args;
  const char* usage;
};

constexpr Form kForms[] = {
    {"look", ScriptCommand::Kind::Look, 2, "look YAW PITCH"},
    {"lookat", ScriptCommand::Kind::LookAt, 1, "lookat /Path/To/Object"},
    {"point", ScriptCommand::Kind::Point, 2, "point YAW PITCH | point off"},
    {"pointat", ScriptCommand::Kind::PointAt, 1, "pointat /Path/To/Object"},
    {"press", ScriptCommand::Kind::Press, 0, "press"},
    {"release", ScriptCommand::Kind::Release, 0, "release"},
    {"click", ScriptCommand::Kind::Click, 0, "click"},
    {"back", ScriptCommand::Kind::Back, 0, "back"},
    {"blur", ScriptCommand::Kind::Blur, 0, "blur"},
    {"key", ScriptCommand::Kind::Key, 1, "key NAME"},
    {"autopilot", ScriptCommand::Kind::Autopilot, 1, "autopilot on|off|careful|racing"},
    {"probe", ScriptCommand::Kind::Probe, 1, "probe /Path/To/Object"},
    {"quit", ScriptCommand::Kind::Quit, 0, "quit"},
};

// Shares its name with the "point" row, so it stays out of kForms, where the lookup goes by name
// alone. Its one argument is the word "off".
constexpr Form kPointOff = {"point", ScriptCommand::Kind::PointOff, 1, "point off"};

}  // namespace

// Starts afresh each time, so pointers from an earlier TakeDue are no longer valid after it. Text
// with no commands is a valid script and returns true.
bool InputScript::Parse(std::string_view text, const std::string& file, std::string& error) {
  commands_.clear();
  next_ = 0;
  int lineNo = 0;
  double last = 0;
  size_t pos = 0;
  // With <=, text that ends in a newline gives one last empty line, which is skipped as blank.
  // Without a final newline, end becomes the size and pos lands one past it, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // Cut before the line is split, so a '#' starts a comment even inside a word: no path or key
    // name can hold one.
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto words = Words(line);
    if (words.empty()) continue;

    // Also drops the commands already read, so a refused script leaves nothing that TakeDue could
    // run.
    auto fail = [&](const std::string& msg) {
      error = file + ":" + std::to_string(lineNo) + ": " + msg;
      commands_.clear();
      return false;
    };
    ScriptCommand c;
    c.line = lineNo;
    if (!Number(words[0], c.time)) return fail("expected a time in seconds, got '" + std::string(words[0]) + "'");
    if (c.time < 0) return fail("a time cannot be negative");
    // Equal times pass, and such commands run in the order of their lines. TakeDue relies on this
    // order, as it stops at the first command not yet due.
    if (c.time < last)
      return fail("time " + std::string(words[0]) + " is before the previous command's time (times never go back)");
    if (words.size() < 2) return fail("expected a command after the time");
    const Form* form = nullptr;
    for (const Form& s : kForms)
      if (s.name == words[1]) form = &s;
    if (!form) {
      return fail("unknown command '" + std::string(words[1]) +
                  "' (expected look, lookat, point, pointat, press, release, click, back, blur, key, autopilot, probe "
                  "or quit)");
    }
    // Only the exact form changes over: "1.0 point off 5" has four words, stays a Point and fails
    // on 'off' as a yaw.
    if (form->kind == ScriptCommand::Kind::Point && words.size() == 3 && words[2] == "off") form = &kPointOff;
    // Leaves out the time and the command; the check for two words above keeps this from wrapping
    // round. For "1.0 look 30" it is 1, less than the 2 that look needs.
    const size_t given = words.size() - 2;
    if (given < form->args) return fail(std::string("missing argument: ") + form->usage);
    if (given > form->args) return fail("unexpected '" + std::string(words[2 + form->args]) + "': " + form->usage);
    c.kind = form->kind;
    switch (c.kind) {
      case ScriptCommand::Kind::Point:
      case ScriptCommand::Kind::Look: {
        double yaw = 0, pitch = 0;
        if (!Number(words[2], yaw)) return fail("expected a yaw in degrees, got '" + std::string(words[2]) + "'");
        if (!Number(words[3], pitch)) return fail("expected a pitch in degrees, got '" + std::string(words[3]) + "'");
        c.yaw = static_cast<float>(yaw);
        c.pitch = static_cast<float>(pitch);
        // 1e39 is a finite double but an infinite float: the head would turn
        // to NaN and take the ship's thrust with it.
        if (!std::isfinite(c.yaw)) return fail("a yaw of '" + std::string(words[2]) + "' degrees is out of range");
        if (!std::isfinite(c.pitch)) return fail("a pitch of '" + std::string(words[3]) + "' degrees is out of range");
        break;
      }
      case ScriptCommand::Kind::LookAt:
      case ScriptCommand::Kind::PointAt:
      case ScriptCommand::Kind::Probe:
        // Only the shape is checked, a slash and at least one more character; there is no scene
        // here to look the object up in.
        if (words[2].size() < 2 || words[2][0] != '/')
          return fail("expected an object path such as /Menus/Start, got '" + std::string(words[2]) + "'");
        c.arg = std::string(words[2]);
        break;
      case ScriptCommand::Kind::Key: c.arg = std::string(words[2]); break;
      case ScriptCommand::Kind::Autopilot:
        if (words[2] != "on" && words[2] != "off" && words[2] != "careful" && words[2] != "racing")
          return fail("expected autopilot on, off, careful or racing, got '" + std::string(words[2]) + "'");
        // "careful" and "racing" switch the autopilot on as well as choosing its mode; plain "on"
        // leaves the mode empty, which keeps the last one.
        c.on = words[2] != "off";
        if (words[2] == "careful" || words[2] == "racing") c.mode = std::string(words[2]);
        break;
      default: break;
    }
    last = c.time;
    commands_.push_back(std::move(c));
  }
  return true;
}

bool InputScript::Load(const std::string& path, std::string& error) {
  const bool fromStdin = path == "-";
  const std::string name = fromStdin ? "<stdin>" : path;
  const int fd = fromStdin ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = name + ": cannot read the input script (" + std::strerror(errno) + ")";
    return false;
  }
  // Read by hand: a stream would take a closed or unreadable stdin for an
  // empty script, and /dev/zero or an endless pipe for a script to hold.
  std::string text, why;
  const ReadStatus read = ReadCapped(fd, kMaxScriptBytes, text, why);
  // Only a descriptor opened here is closed; stdin belongs to the process. `why` already holds the
  // reason for a failed read.
  if (!fromStdin) close(fd);
  if (read == ReadStatus::kFailed) {
    error = name + ": cannot read the input script (" + why + ")";
    return false;
  }
  if (read == ReadStatus::kTooLarge) {
    error = name + ": the input script is larger than " + std::to_string(kMaxScriptBytes >> 20) +
            " MiB (a script is one short line per command)";
    return false;
  }
  return Parse(text, name, error);
}

// The pointers lead into commands_ and hold until the next Parse or Load. After a long frame
// several commands can be due together: a step from 1.0 to 1.5 returns all those between, in
// script order.
std::vector<const ScriptCommand*> InputScript::TakeDue(double time) {
  std::vector<const ScriptCommand*> due;
  // The slack absorbs the clock's summed frame times (ninety steps of 1/90
  // land a hair under 1.0).
  while (next_ < commands_.size() && commands_[next_].time <= time + 1e-6) due.push_back(&commands_[next_++]);
  return due;
}

bool LookAtAngles(const Scene& scene, std::string_view path, float& yaw, float& pitch, std::string& error) {
  GameObject* target = scene.FindPath(path);
  if (!target) {
    error = "lookat: no object at " + std::string(path);
    return false;
  }
  if (!LookAtPointAngles(scene, target->transform().position(), yaw, pitch, error)) {
    // AnglesFrom sets a message only when there is no view, so an empty `error` means the target
    // is at the view itself. This needs `error` to come in empty.
    if (error.empty()) error = "lookat: " + std::string(path) + " is where the view is";
    return false;
  }
  return true;
}

namespace {
bool AnglesFrom(const Scene& scene, Vec3 point, Vec3 handOffset, float& yaw, float& pitch, std::string& error);
}

// Returns false with `error` untouched when the point is at the view; a caller that wants a
// message for that must add its own.
bool LookAtPointAngles(const Scene& scene, Vec3 point, float& yaw, float& pitch, std::string& error) {
  return AnglesFrom(scene, point, Vec3(0.f), yaw, pitch, error);
}

bool PointAtAngles(const Scene& scene, std::string_view path, float& yaw, float& pitch, std::string& error) {
  GameObject* target = scene.FindPath(path);
  if (!target) {
    error = "pointat: no object at " + std::string(path);
    return false;
  }
  if (!AnglesFrom(scene, target->transform().position(), HeadsetDevice::SimulatedHand(), yaw, pitch, error)) {
    if (error.empty()) error = "pointat: " + std::string(path) + " is where the controller is";
    return false;
  }
  return true;
}

namespace {

// From the view, or from a hand `handOffset` away from it in the rig's axes.
bool AnglesFrom(const Scene& scene, Vec3 point, Vec3 handOffset, float& yaw, float& pitch, std::string& error) {
  const GameObject* view = nullptr;
  // The first active match in the scene's order is the view.
  for (auto& o : scene.objects()) {
    if (o->activeInHierarchy() && o->GetComponent<GazeRaycaster>()) {
      view = o.get();
      break;
    }
  }
  if (!view) {
    error = "lookat: no active view with a GazeRaycaster";
    return false;
  }
  const Transform& vt = view->transform();
  const Transform* rig = vt.parent();
  Vec3 d = point - vt.position();
  // Takes the world direction into the rig's axes, since the angles are relative to the rig. With
  // the rig yawed 90 degrees, a target along world +x comes out along +z, a yaw of 0. The hand's
  // offset is in those same axes, so it is subtracted only after this turn.
  if (rig) d = glm::inverse(rig->rotation()) * d;
  d -= handOffset;
  // This is a squared length, so the limit is a distance of 1e-6.
  if (glm::dot(d, d) < 1e-12f) return false;  // no direction to turn to
  // Forward of Euler(pitch, yaw, 0) is (sin yaw cos pitch, -sin pitch, cos yaw cos pitch).
  yaw = std::atan2(d.x, d.z) * math::kRad2Deg;
  // A target below has a negative d.y and so a positive pitch: d = (0, -1, 1) gives yaw 0 and
  // pitch 45.
  pitch = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)) * math::kRad2Deg;
  return true;
}

}  // namespace

}  // namespace gf
