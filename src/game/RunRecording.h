// RunRecording: what the simulation read from outside, frame by frame, from
// the moment its scene was loaded, so that any copy of the game can fly the
// same frames again and reach the same time to the last bit.
//
// A scene load is where a replay can begin: it builds every object afresh
// and drops the physics world, so what carries over is small and is kept in
// RunStart (the clocks, where the random source stands, the game's phase,
// the fill time, select-by-click and shake settings, the keys held). After
// it, each frame's FrameInput is taken just before the frame runs, exactly
// as the frame will read it: the time step after the clamp, the simulated
// headset's state, the pointing and thrust settings, and the key presses
// and releases queued for it. A runner's own start of a level after a frame
// (--start-level) is part of that frame's input too.
//
// Adding an input the simulation reads: give FrameInput the field, add its
// column to kFrameColumns in RunRecording.cpp (read and write it as 64 bits;
// floats as their bits), set it in RunRecorder::Capture and in Apply, and
// raise replay::kSimulationVersion if an old recording would fly differently
// without it. The code stores how many columns it holds: a code with fewer
// reads the missing ones as 0, a code with more is refused. An on/off
// setting the flight comes to read is a new FlightSetting bit (0 for the
// way codes without it flew), set in FlightSettingsOf and PutFlightSettings.
//
// The run code (gfrun1:...) is that recording with the level's number, a
// hash of the level's content, the simulation's version and the claimed
// finish time, compressed (each column as differences from the frame
// before, runs of zeros folded) and closed by a CRC-32. Decoding takes
// untrusted bytes: every count is checked against the bytes that are really
// there before anything is allocated for it, and a frame is decoded only
// when the replay reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/Runtime.h"
#include "engine/Time.h"

namespace gf {

class GameObject;
class Scene;
class PlayerSettings;

// Raised whenever a change would make an old recording fly differently; a
// code recorded under another number is refused rather than misjudged.
inline constexpr uint32_t kRunSimulationVersion = 1;

struct FrameInput {
  double dt = 0;  // real seconds, as Time::BeginFrame takes them (0 .. kMaxFrameDelta)
  float yaw = 0.f, pitch = 0.f;
  bool held = false;     // the touchpad
  int backPresses = 0;   // back presses not yet taken by the gaze kit
  bool tracked = false;  // a real headset's pose in place of the angles
  Quat rotation{1.f, 0.f, 0.f, 0.f};
  Vec3 position{0.f};
  int startLevel = 0;       // the runner started this level after the frame (0: none)
  int focusLosses = 0;      // times the player looked away, not yet taken by the gaze kit
  int touchpadChanges = 0;  // presses and releases since the last frame (a tap shorter than a frame is two)
  bool controller = false;  // a tracked hand controller, and its pose
  Quat controllerRotation{1.f, 0.f, 0.f, 0.f};
  Vec3 controllerPosition{0.f};
  // The player's choices the flight reads, as kFlightSetting bits. Kept per
  // frame like any input, so a code holds them however they were set.
  uint32_t settings = 0;
};

// What `FrameInput::settings` holds. 0 is how a code without them flew:
// pointing with a tracked controller, thrusting where the head looks.
// (The look's sensitivity, invert Y and stick turns are in the recorded
// angles already; the fill time and select-by-click are in RunStart.)
enum FlightSetting : uint32_t {
  kPointWithHead = 1,
  kThrustTowardController = 2,
  kFlightSettingBits = 3,  // every bit a game knows
};
uint32_t FlightSettingsOf(const PlayerSettings& settings);
void PutFlightSettings(uint32_t bits, PlayerSettings& settings);

// A key pressed (down) or released before frame `frame` (0-based) ran.
struct KeyEvent {
  uint32_t frame = 0;
  bool down = true;
  std::string name;
};

struct RunStart {
  uint64_t seed = 0;
  uint64_t draws = 0;  // taken from the random source since it was seeded
  Time::State clocks;
  int phase = 0;  // the game's phase (it outlives a scene load)
  float gazeFillTime = 2.f;
  bool selectByClick = false;
  bool cameraShake = true;
  bool headsetPresent = true;
  std::vector<std::string> keysHeld;
};

struct RunCode {
  static constexpr int kFormatVersion = 1;
  static constexpr const char* kPrefix = "gfrun";
  static constexpr size_t kMaxCodeLength = 4 * 1024 * 1024;  // the text, prefix included
  static constexpr double kMaxSeconds = 30 * 60;
  // Frames may be as short as the clock allows; this many is half an hour
  // at a thousand a second.
  static constexpr size_t kMaxFrames = 1'800'000;
  static constexpr size_t kMaxKeyEvents = 100'000;

  int level = 0;
  uint64_t levelHash = 0;
  uint32_t simulationVersion = 0;
  float claimedTime = 0.f;
  RunStart start;
  size_t frameCount = 0;
  std::vector<std::string> columns;  // compressed, one per FrameInput field
  std::vector<KeyEvent> keys;

  // Reads the frames one at a time, as the replay reaches them.
  class Frames {
   public:
    explicit Frames(const RunCode& code);
    // False at the end, or (with `why` set) when a column is damaged.
    bool Next(FrameInput& frame, std::string& why);
    size_t index() const { return index_; }

   private:
    struct Column {
      std::string_view bytes;
      size_t pos = 0;
      uint64_t value = 0;
      uint64_t zeros = 0;  // repeats of the value still to give
    };
    const RunCode& code_;
    std::vector<Column> columns_;
    size_t index_ = 0;
  };

  static std::string Encode(int level, uint64_t levelHash, uint32_t simulationVersion, float claimedTime,
                            const RunStart& start, const std::vector<FrameInput>& frames,
                            const std::vector<KeyEvent>& keys);
  // False, with `why` set to one line, for anything but a whole code of
  // this format. Checks the structure only: whether the frames fly to the
  // claimed time is the replay's question.
  static bool Decode(std::string_view bytes, RunCode& out, std::string& why);
  static std::string ToText(std::string_view bytes);
  static bool FromText(std::string_view text, RunCode& out, std::string& why);
  // Every frame, checked: whole columns, times within the clamp, at most
  // kMaxSeconds in all. For a code about to be flown.
  bool CheckFrames(std::string& why) const;
};

// The hash of what level `level`'s runs depend on, as the scene was loaded:
// the level's objects (collectibles, wells, medal times, positions), the
// player's ship and the play area's boundary, without what is only seen or
// heard (meshes, labels, sounds, the HUD): a new look keeps stored codes, a
// moved gem does not. 0 when the scene has no such level.
uint64_t LevelContentHash(const Scene& scene, int level);

// A level started from outside the game (--start-level, a replay of one),
// once the scene has had its first frame: through the main menu when the
// scene has one, as a player's choice would go, so the menu hides itself;
// else straight to the level run.
void StartLevelAsChosen(int level);

// The runtime's recorder. The runner calls Capture just before each frame;
// the time trial asks it for the run's code when a run becomes the level's
// best. A replay marks itself `replaying` and is told of every finish.
class RunRecorder : public System {
 public:
  void Capture(double realDelta);
  // The levels' hashes of the scene just loaded, taken by the runner at the
  // end of the frame that loaded it: the load is under a fade, and the
  // hashes (every level's objects written out) cost a browser a frame's
  // budget several times over. Capture takes them itself when nobody did.
  void TakeLevelHashes();
  void StartedLevel(int level);

  size_t frames() const { return framesSealed_ + frames_.size(); }
  // The recording since the scene was loaded, as a run of `level` that
  // finished at `finishTime`, to be encoded by whoever calls the function
  // (the records writer, off the frame); it makes an empty string when the
  // recording cannot be kept (too long). The frames are not copied: those
  // recorded so far are sealed where they stand and shared with the
  // function, which owns everything it reads.
  std::function<std::string()> EncodeLater(int level, float finishTime);

  // Called by the time trial on every finished run.
  void Finished(int level, float finishTime, const std::vector<float>& splits, std::string ghostCode);

  struct Finish {
    size_t frame = 0;  // frames run when it finished
    int level = 0;
    float time = 0.f;
    std::vector<float> splits;
    std::string ghostCode;
  };
  bool replaying = false;
  std::vector<Finish> finishes;  // while replaying
  size_t replayFrames = 0;       // frames run, while replaying

  // The state a replay starts from, as this runtime holds it now.
  static RunStart Snapshot();
  // Puts the runtime in that state, after its scene has been loaded.
  static void Restore(const RunStart& start);
  // Hands one recorded frame's input to the simulation.
  static void Apply(const FrameInput& frame, const std::vector<KeyEvent>& keys, size_t& nextKey, size_t index);

 private:
  int loads_ = -1;
  int hashedLoads_ = -1;
  RunStart start_;
  std::vector<uint64_t> hashes_;  // per level, from the scene as loaded
  // The frames since the load: sealed pieces first (never changed again, so
  // a function from EncodeLater may read them on another thread), then the
  // open one. Pieces have a fixed capacity, so a long run never moves its
  // frames to grow them.
  std::vector<std::shared_ptr<const std::vector<FrameInput>>> sealed_;
  size_t framesSealed_ = 0;
  std::vector<FrameInput> frames_;
  std::vector<std::shared_ptr<const std::vector<KeyEvent>>> sealedKeys_;
  size_t keysSealed_ = 0;
  std::vector<KeyEvent> keys_;
  bool tooLong_ = false;

  void Seal(bool keepNewest);
};

}  // namespace gf
