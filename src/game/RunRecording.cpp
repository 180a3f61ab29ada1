/*
 * Turns the input of each frame flown into a run code, and turns a code back into frames a replay
 * can feed to the simulation. Capture gathers frames and key events into an open piece, Seal
 * freezes pieces, and EncodeLater hands them to RunCode::Encode. The way back is Decode for the
 * structure, CheckFrames for the values, then Frames::Next and Apply for one frame at a time.
 * Encode and the readers share kFrameColumns and one fixed field order, so a change on one side
 * needs the same change on the other. LevelContentHash ties a recording to the level as it was
 * loaded.
 */
#include "game/RunRecording.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/prefs/Settings.h"
#include "engine/scene/SceneLoader.h"
#include "flight/FlightModule.h"
#include "flight/PlayableArea.h"
#include "game/GameManager.h"
#include "gaze/GazeKit.h"
#include "gaze/GazeModule.h"
#include "menus/MainMenuManager.h"
#include "play/ByteCodec.h"
#include "play/LevelDetails.h"
#include "play/LevelManager.h"

namespace gf {

using namespace codec;

namespace {

// The bits, not a rounded number, so that a replay gets the very same float. 0.0f gives 0, the
// value each column starts from, so an unused float costs almost nothing.
uint64_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
// Takes the low 32 bits of whatever the column holds. The result can be NaN or infinite for a
// damaged code, which is why CheckFrames tests the floats before a flight.
float BitsFloat(uint64_t v) {
  const auto b = static_cast<uint32_t>(v);
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// A window's frame times are whole microseconds (its runner rounds them so):
// those are kept as a count, which differs little from frame to frame. Any
// other time step (a headless 1/90 s) is kept as its bits, which repeat.
uint64_t Micros(double dt) {
  // Written as a negated range so that NaN lands here too. The upper bound keeps dt * 1e6 small
  // enough to convert to an integer exactly.
  if (!(dt >= 0.0 && dt < 1e6)) return 0;
  const double k = std::round(dt * 1e6);
  // The count is stored plus one, leaving 0 to mean "not whole microseconds". A dt of 0 gives 1,
  // 0.011111 gives 11112, and 1/90 gives 0 because 11111 / 1e6 is another double. The test does
  // the same division as the decoder, so a step that passes comes back bit for bit.
  return k / 1e6 == dt ? static_cast<uint64_t>(k) + 1 : 0;
}

// One input as 64 bits and back. Encode calls get for a whole column at a time, Frames::Next calls
// set in table order on a fresh FrameInput.
struct ColumnDef {
  uint64_t (*get)(const FrameInput&);
  void (*set)(FrameInput&, uint64_t);
};

// One column per input; the order is part of the format (append only).
const ColumnDef kFrameColumns[] = {
    {[](const FrameInput& f) { return Micros(f.dt); },
     [](FrameInput& f, uint64_t v) {
       // 0 leaves dt for the next column, which then holds its bits.
       if (v) f.dt = static_cast<double>(v - 1) / 1e6;
     }},
    {[](const FrameInput& f) -> uint64_t {
       // Exactly one of the two time columns is nonzero for a recorded frame: a dt of 0 already
       // counts as 1 above, so it never reaches this one as 0 bits.
       if (Micros(f.dt)) return 0;
       uint64_t b;
       std::memcpy(&b, &f.dt, sizeof b);
       return b;
     },
     [](FrameInput& f, uint64_t v) {
       // Runs after the microsecond column, so a 0 here must not touch dt or it would wipe the
       // value just set.
       if (v) std::memcpy(&f.dt, &v, sizeof v);
     }},
    {[](const FrameInput& f) { return FloatBits(f.yaw); }, [](FrameInput& f, uint64_t v) { f.yaw = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.pitch); }, [](FrameInput& f, uint64_t v) { f.pitch = BitsFloat(v); }},
    {[](const FrameInput& f) -> uint64_t { return (f.held ? 1u : 0u) | (f.tracked ? 2u : 0u); },
     [](FrameInput& f, uint64_t v) {
       // Bit 1 is held and bit 2 is tracked, so 3 is both. Higher bits are ignored.
       f.held = v & 1;
       f.tracked = v & 2;
     }},
    {[](const FrameInput& f) { return static_cast<uint64_t>(f.backPresses); },
     [](FrameInput& f, uint64_t v) { f.backPresses = static_cast<int>(std::min<uint64_t>(v, 1u << 30)); }},
    {[](const FrameInput& f) { return FloatBits(f.rotation.w); },
     [](FrameInput& f, uint64_t v) { f.rotation.w = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.rotation.x); },
     [](FrameInput& f, uint64_t v) { f.rotation.x = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.rotation.y); },
     [](FrameInput& f, uint64_t v) { f.rotation.y = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.rotation.z); },
     [](FrameInput& f, uint64_t v) { f.rotation.z = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.position.x); },
     [](FrameInput& f, uint64_t v) { f.position.x = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.position.y); },
     [](FrameInput& f, uint64_t v) { f.position.y = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.position.z); },
     [](FrameInput& f, uint64_t v) { f.position.z = BitsFloat(v); }},
    {[](const FrameInput& f) { return static_cast<uint64_t>(f.startLevel); },
     [](FrameInput& f, uint64_t v) { f.startLevel = static_cast<int>(std::min<uint64_t>(v, 1u << 30)); }},
    {[](const FrameInput& f) { return static_cast<uint64_t>(f.focusLosses); },
     [](FrameInput& f, uint64_t v) { f.focusLosses = static_cast<int>(std::min<uint64_t>(v, 1u << 30)); }},
    // A code without the columns below reads them as 0: no taps between
    // frames beyond what the held state shows, no controller, as it flew.
    {[](const FrameInput& f) { return static_cast<uint64_t>(f.touchpadChanges); },
     [](FrameInput& f, uint64_t v) { f.touchpadChanges = static_cast<int>(std::min<uint64_t>(v, 1u << 30)); }},
    {[](const FrameInput& f) -> uint64_t { return f.controller ? 1u : 0u; },
     [](FrameInput& f, uint64_t v) { f.controller = v & 1; }},
    {[](const FrameInput& f) { return FloatBits(f.controllerRotation.w); },
     [](FrameInput& f, uint64_t v) { f.controllerRotation.w = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerRotation.x); },
     [](FrameInput& f, uint64_t v) { f.controllerRotation.x = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerRotation.y); },
     [](FrameInput& f, uint64_t v) { f.controllerRotation.y = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerRotation.z); },
     [](FrameInput& f, uint64_t v) { f.controllerRotation.z = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerPosition.x); },
     [](FrameInput& f, uint64_t v) { f.controllerPosition.x = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerPosition.y); },
     [](FrameInput& f, uint64_t v) { f.controllerPosition.y = BitsFloat(v); }},
    {[](const FrameInput& f) { return FloatBits(f.controllerPosition.z); },
     [](FrameInput& f, uint64_t v) { f.controllerPosition.z = BitsFloat(v); }},
    // Without it a code reads 0: the settings every early code flew with.
    {[](const FrameInput& f) -> uint64_t { return f.settings; },
     [](FrameInput& f, uint64_t v) { f.settings = static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }},
};
// Written into every code, and the limit ReadColumns holds a code to: Frames::Next indexes the
// table by column number without a check of its own.
constexpr size_t kColumnCount = sizeof kFrameColumns / sizeof kFrameColumns[0];

// Limits the writer cuts down to and the reader refuses beyond, so whatever Encode writes stays
// readable. Lowering one would make codes already made unreadable.
constexpr size_t kMaxKeyName = 32;
constexpr size_t kMaxKeysHeld = 64;
constexpr const char* kDamaged = "the run code is damaged";
// Frames a piece of the recording holds (about 10 s at 90 Hz, 100 KB).
constexpr size_t kPieceFrames = 1024;

constexpr CodeText kText{
    RunCode::kPrefix, RunCode::kFormatVersion, RunCode::kMaxCodeLength, "run code", 1024 * 1024, "MiB", "this game"};

// A length, then the bytes. Names are cut to kMaxKeyName here because GetName refuses longer ones,
// which would spoil the whole code.
void PutName(std::string& out, const std::string& name) {
  const std::string n = name.substr(0, kMaxKeyName);
  PutVarint(out, n.size());
  out += n;
}

// The length is tested as 64 bits before it is narrowed, and name is left as it was on failure.
bool GetName(Reader& in, std::string& name) {
  uint64_t n = 0;
  std::string_view s;
  if (!in.Varint(n) || n > kMaxKeyName || !in.Bytes(static_cast<size_t>(n), s)) return false;
  name = std::string(s);
  return true;
}

// Reads one number at pos and moves pos past it; on failure pos stays. With 40 bytes left before
// and 38 after, the number took two bytes and pos goes up by 2. pos must not lie beyond the end of
// bytes.
bool ReadVarint(std::string_view bytes, size_t& pos, uint64_t& v) {
  Reader r(bytes.substr(pos));
  const size_t before = r.left();
  if (!r.Varint(v)) return false;
  pos += before - r.left();
  return true;
}

// Takes the hash so far, so several texts can be chained into one. The result depends on their
// order.
uint64_t Fnv1a(uint64_t h, std::string_view s) {
  for (const unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A code's body after its format and checksum are checked: the bytes its
// version byte leads.
bool CheckedBody(std::string_view bytes, std::string_view& body, std::string& why) {
  // The version byte and the four bytes of the checksum are the least a code can have.
  if (bytes.size() < 1 + 4) {
    why = "the run code is cut short";
    return false;
  }
  // Through uint8_t, since a plain char may be signed and a byte over 127 would come out negative.
  // The version is looked at before the checksum so that another format is named as such instead
  // of being called damaged.
  const int version = static_cast<uint8_t>(bytes[0]);
  if (version != RunCode::kFormatVersion) {
    why = fmt::format("it is a run code of format {}, and this game reads format {}", version, RunCode::kFormatVersion);
    return false;
  }
  if (!ChecksummedBody(bytes, body)) {
    why = "the run code is damaged (its checksum does not match)";
    return false;
  }
  // The checksum covers the version byte, so it is cut off only after the check.
  body = body.substr(1);
  return true;
}

// The level, the game it was flown in and the state its first frame began
// from, each checked to be one a game could have.
bool ReadStart(Reader& in, RunCode& code, std::string& why) {
  // Reads the fields in the order Encode writes them. Numbers stay 64 bits wide until their range
  // is checked, so a huge one cannot wrap into a valid one.
  uint64_t level = 0, sim = 0, frame = 0, phase = 0, held = 0;
  uint8_t flags = 0;
  Time::State& c = code.start.clocks;
  // The chain stops at the first failed read, and the single test of ok below covers them all.
  bool ok = in.Varint(level) && in.U64(code.levelHash) && in.Varint(sim) && in.U64(code.start.seed) &&
            in.Float(code.claimedTime) && in.Varint(code.start.draws);
  for (double* d : {&c.deltaTime, &c.time, &c.unscaledDelta, &c.unscaledTime, &c.fixedDelta, &c.timeScale,
                    &c.accumulator, &c.frameDelta})
    ok = ok && in.Double(*d);
  ok = ok && in.Varint(frame) && in.Varint(phase) && in.Float(code.start.gazeFillTime) && in.U8(flags) &&
       in.Varint(held);
  if (!ok) {
    why = kDamaged;
    return false;
  }
  if (level < 1 || level > 99) {
    why = fmt::format("the run is of level {}, outside 1 to 99", level);
    return false;
  }
  code.level = static_cast<int>(level);
  // Saturates where a plain cast would wrap: 2^32 + 1 would turn into 1 and pass for a known
  // simulation version.
  code.simulationVersion = static_cast<uint32_t>(std::min<uint64_t>(sim, UINT32_MAX));
  code.start.phase = static_cast<int>(std::clamp<int64_t>(UnZigZag(phase), -1000, 1000));
  code.start.selectByClick = flags & 1;
  code.start.cameraShake = flags & 2;
  code.start.headsetPresent = flags & 4;
  // Half the range leaves the frame counter room to go on counting during the replay.
  c.frame = static_cast<int64_t>(std::min<uint64_t>(frame, INT64_MAX / 2));
  // A random source a billion draws on is not one a run of half an hour
  // reaches; skipping there would take the replay minutes.
  const bool clocksUsable = std::isfinite(c.time) && std::isfinite(c.unscaledTime) && std::isfinite(c.accumulator) &&
                            std::isfinite(c.deltaTime) && std::isfinite(c.unscaledDelta) &&
                            std::isfinite(c.frameDelta) && c.fixedDelta > 0.001 && c.fixedDelta <= 1.0 &&
                            c.timeScale >= 0.0 && c.timeScale <= 100.0 && std::abs(c.accumulator) < 10.0;
  // Comparisons with NaN are false, so a NaN fixed step or time scale fails as well. Flags above 7
  // hold a bit beyond the three that Encode writes.
  if (!clocksUsable || code.start.draws > 1'000'000'000ull || !std::isfinite(code.claimedTime) ||
      code.claimedTime <= 0.f || flags > 7) {
    why = "the run code's start is not one a game could have";
    return false;
  }
  // Each name takes at least its length byte, so a count above the bytes left cannot be true.
  if (held > kMaxKeysHeld || held > in.left()) {
    why = kDamaged;
    return false;
  }
  for (uint64_t i = 0; i < held; ++i) {
    std::string name;
    if (!GetName(in, name)) {
      why = kDamaged;
      return false;
    }
    code.start.keysHeld.push_back(std::move(name));
  }
  return true;
}

// How many frames the run holds and each input's column, kept as bytes to
// be read frame by frame later.
bool ReadColumns(Reader& in, RunCode& code, std::string& why) {
  uint64_t frames = 0, columns = 0;
  if (!in.Varint(frames) || !in.Varint(columns)) {
    why = kDamaged;
    return false;
  }
  if (frames > RunCode::kMaxFrames) {
    why = fmt::format("the run is too long (over {} frames)", RunCode::kMaxFrames);
    return false;
  }
  if (frames == 0) {
    why = "the run code holds no frames";
    return false;
  }
  // Fewer columns than the table has are fine, more are not: there would be no setter for them.
  if (columns > kColumnCount) {
    why = "the run code holds inputs this game does not know (it was made by a newer game)";
    return false;
  }
  code.frameCount = static_cast<size_t>(frames);
  // Each column takes at least one byte of its length: the count is checked
  // against the bytes left before anything is kept for it.
  if (columns > in.left()) {
    why = kDamaged;
    return false;
  }
  code.columns.reserve(static_cast<size_t>(columns));
  for (uint64_t i = 0; i < columns; ++i) {
    uint64_t n = 0;
    std::string_view payload;
    // n is compared with the bytes left before the cast, because size_t may be 32 bits wide and
    // would cut a large length short.
    if (!in.Varint(n) || n > in.left() || !in.Bytes(static_cast<size_t>(n), payload)) {
      why = kDamaged;
      return false;
    }
    // Copies the bytes, so the RunCode no longer needs the buffer it was decoded from.
    code.columns.emplace_back(payload);
  }
  return true;
}

// The keys pressed and let go, each on a frame of the run, in order.
bool ReadKeyEvents(Reader& in, RunCode& code, std::string& why) {
  const uint64_t frames = code.frameCount;
  uint64_t keys = 0;
  // A key event is at least three bytes.
  if (!in.Varint(keys) || keys > RunCode::kMaxKeyEvents || keys > in.left() / 3) {
    why = kDamaged;
    return false;
  }
  code.keys.reserve(static_cast<size_t>(keys));
  // The frame of the last event read; each event stores only its distance from it, and 0 means the
  // same frame.
  uint64_t at = 0;
  for (uint64_t i = 0; i < keys; ++i) {
    uint64_t delta = 0;
    uint8_t down = 0;
    KeyEvent k;
    // delta is tested alone first, so at + delta cannot overflow. With 100 frames and at = 90, a
    // delta of 9 gives frame 99 and is taken, while 10 is refused.
    if (!in.Varint(delta) || !in.U8(down) || down > 1 || !GetName(in, k.name) || delta >= frames ||
        at + delta >= frames) {
      why = kDamaged;
      return false;
    }
    at += delta;
    // Fits 32 bits because at is below frameCount, which ReadColumns has limited to kMaxFrames.
    k.frame = static_cast<uint32_t>(at);
    k.down = down == 1;
    code.keys.push_back(std::move(k));
  }
  return true;
}

}  // namespace

// ---- the code ---------------------------------------------------------------------

std::string RunCode::Encode(int level, uint64_t levelHash, uint32_t simulationVersion, float claimedTime,
                            const RunStart& start, const std::vector<FrameInput>& frames,
                            const std::vector<KeyEvent>& keys) {
  // The order written here is the format: version, start, columns, key events, checksum.
  std::string out;
  out += static_cast<char>(kFormatVersion);
  // A negative level becomes 0, which ReadStart refuses, where a plain cast would make it an
  // enormous number.
  PutVarint(out, static_cast<uint64_t>(std::max(level, 0)));
  PutU64(out, levelHash);
  PutVarint(out, simulationVersion);
  PutU64(out, start.seed);
  PutFloat(out, claimedTime);
  PutVarint(out, start.draws);
  const Time::State& c = start.clocks;
  for (const double d :
       {c.deltaTime, c.time, c.unscaledDelta, c.unscaledTime, c.fixedDelta, c.timeScale, c.accumulator, c.frameDelta})
    PutDouble(out, d);
  PutVarint(out, static_cast<uint64_t>(std::max<int64_t>(c.frame, 0)));
  PutVarint(out, ZigZag(start.phase));
  PutFloat(out, start.gazeFillTime);
  out +=
      static_cast<char>((start.selectByClick ? 1 : 0) | (start.cameraShake ? 2 : 0) | (start.headsetPresent ? 4 : 0));
  // Keys beyond kMaxKeysHeld are dropped, as a larger count would make the code unreadable.
  const size_t held = std::min(start.keysHeld.size(), kMaxKeysHeld);
  PutVarint(out, held);
  for (size_t i = 0; i < held; ++i) PutName(out, start.keysHeld[i]);

  PutVarint(out, frames.size());
  PutVarint(out, kColumnCount);
  std::string payload;
  // Each column is written whole, all frames of one input together, so that equal neighbours can
  // be folded. The values 5, 5, 5, 7 become 10 (a difference of +5), 0 and 1 (two repeats), then 4
  // (a difference of +2). A column that is 0 for 1000 frames is just 0 and 999.
  for (const ColumnDef& col : kFrameColumns) {
    payload.clear();
    uint64_t previous = 0;
    for (size_t i = 0; i < frames.size();) {
      const uint64_t v = col.get(frames[i]);
      if (v != previous) {
        // The subtraction may wrap; Frames::Next adds with the same wrapping and gets the exact
        // bits back. ZigZag keeps small negative steps short, and a nonzero difference never
        // becomes 0, which leaves 0 free to mark a run.
        PutVarint(payload, ZigZag(static_cast<int64_t>(v - previous)));
        previous = v;
        ++i;
        continue;
      }
      size_t run = 1;
      while (i + run < frames.size() && col.get(frames[i + run]) == previous) ++run;
      PutVarint(payload, 0);
      // One less than the run's length, since the 0 itself already stands for one repeat.
      PutVarint(payload, run - 1);
      i += run;
    }
    PutVarint(out, payload.size());
    out += payload;
  }
  PutVarint(out, keys.size());
  uint32_t frame = 0;
  for (const KeyEvent& k : keys) {
    // Events must be in frame order: an earlier frame after a later one would wrap to a huge
    // distance and ReadKeyEvents would refuse the code. Frames 10, 10 and 25 are stored as 10, 0
    // and 15.
    PutVarint(out, k.frame - frame);
    frame = k.frame;
    out += static_cast<char>(k.down ? 1 : 0);
    PutName(out, k.name);
  }
  // The checksum is worked out over everything before it, then appended.
  PutU32(out, Crc32(out));
  return out;
}

// Fills a local RunCode and moves it out only at the end, so out keeps its old content when any
// step fails. The columns are kept packed and their tokens are not looked at here; CheckFrames
// does that.
bool RunCode::Decode(std::string_view bytes, RunCode& out, std::string& why) {
  std::string_view body;
  if (!CheckedBody(bytes, body, why)) return false;
  Reader in(body);
  RunCode code;
  if (!ReadStart(in, code, why) || !ReadColumns(in, code, why) || !ReadKeyEvents(in, code, why)) return false;
  // Bytes left after the last key event mean the counts and the content disagree.
  if (in.left() != 0) {
    why = kDamaged;
    return false;
  }
  out = std::move(code);
  return true;
}

std::string RunCode::ToText(std::string_view bytes) { return ToCodeText(bytes, kText); }

bool RunCode::FromText(std::string_view text, RunCode& out, std::string& why) {
  std::string bytes;
  return FromCodeText(text, kText, bytes, why) && Decode(bytes, out, why);
}

// Keeps a reference to the code and views into its columns: the RunCode must outlive this reader
// and its columns must not change meanwhile.
RunCode::Frames::Frames(const RunCode& code) : code_(code) {
  columns_.resize(code.columns.size());
  for (size_t i = 0; i < columns_.size(); ++i) columns_[i].bytes = code.columns[i];
}

// Moves every column on by one frame. After a false with why set, some columns have moved and
// others have not, so the reader cannot be used further and frame may be half filled.
bool RunCode::Frames::Next(FrameInput& frame, std::string& why) {
  if (index_ >= code_.frameCount) return false;
  // Columns the code lacks are never set, so those fields keep FrameInput's defaults;
  // controllerRotation, for one, stays the identity with w = 1.
  frame = {};
  for (size_t i = 0; i < columns_.size(); ++i) {
    Column& col = columns_[i];
    if (col.zeros > 0) {
      // Still inside a run: the value stays and no token is read.
      --col.zeros;
    } else {
      uint64_t token = 0;
      if (!ReadVarint(col.bytes, col.pos, token)) {
        why = "the run code is damaged (a column ends early)";
        return false;
      }
      if (token == 0) {
        // The repeats still to come after this frame must fit in the frames after it. With 4
        // frames in all and index_ at 1, at most 2 more can follow.
        if (!ReadVarint(col.bytes, col.pos, col.zeros) || col.zeros >= code_.frameCount - index_) {
          why = kDamaged;
          return false;
        }
      } else {
        col.value += static_cast<uint64_t>(UnZigZag(token));
      }
    }
    kFrameColumns[i].set(frame, col.value);
  }
  ++index_;
  // On the last frame each column must be used up exactly. A leftover turns this frame into a
  // failure although index_ has already reached frameCount, so a caller has to look at why and not
  // only at the index.
  if (index_ == code_.frameCount) {
    for (const Column& col : columns_) {
      if (col.pos != col.bytes.size() || col.zeros != 0) {
        why = "the run code is damaged (a column runs past the last frame)";
        return false;
      }
    }
  }
  return true;
}

// Unpacks the whole run once, holding one frame at a time. why must be empty on entry, because the
// result is read from it at the end.
bool RunCode::CheckFrames(std::string& why) const {
  Frames frames(*this);
  FrameInput f;
  double seconds = 0;
  while (frames.Next(f, why)) {
    // The tests on dt and pitch are negated so that NaN fails them. A sum of components is finite
    // only if none of them is NaN or infinite, so one test covers a whole pose. The column setters
    // cap counts at 2^30, so an oversized count arrives as a positive number and is caught by the
    // limit of 1000.
    if (!(f.dt >= 0.0 && f.dt <= Time::kMaxFrameDelta) || !std::isfinite(f.yaw) || !(std::abs(f.pitch) <= 89.f) ||
        f.backPresses < 0 || f.backPresses > 1000 || f.focusLosses < 0 || f.focusLosses > 1000 ||
        f.touchpadChanges < 0 || f.touchpadChanges > 1000 || (f.settings & ~uint32_t{kFlightSettingBits}) != 0 ||
        !std::isfinite(f.controllerRotation.w + f.controllerRotation.x + f.controllerRotation.y +
                       f.controllerRotation.z + f.controllerPosition.x + f.controllerPosition.y +
                       f.controllerPosition.z) ||
        f.startLevel < 0 || f.startLevel > 99 ||
        !std::isfinite(f.rotation.w + f.rotation.x + f.rotation.y + f.rotation.z) ||
        !std::isfinite(f.position.x + f.position.y + f.position.z) || std::abs(f.yaw) > 1e9f) {
      // index() has already moved past this frame, so the number shown counts from 1.
      why = fmt::format("the run code holds input no game could read (frame {})", frames.index());
      return false;
    }
    seconds += f.dt;
    if (seconds > kMaxSeconds) {
      why = "the run is too long (over 30 minutes of frames)";
      return false;
    }
  }
  // Next returns false both at the end and on damage; only an empty why with every frame read is a
  // pass.
  return why.empty() && frames.index() == frameCount;
}

// ---- what a level's runs depend on -------------------------------------------------

namespace {

// Components that are only seen or heard: no run flies differently for
// them, so a new look or sound keeps every stored code.
constexpr std::string_view kSeenOrHeard[] = {
    "MeshRenderer", "Text",    "AudioSource",     "FlightSounds",   "WellHum",
    "SpaceDust",    "Reticle", "CollectibleCues", "VelocityMarker", "Camera",
};
// Fields of counted components that are only shown or played.
constexpr std::string_view kShownOnly[] = {"levelName", "audioClip"};

template <class List>
bool Listed(const List& list, std::string_view name) {
  return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Keeps of an object (as the scene writer gives it) what a flight reads: its
// name, state and place, and the components that count with their fields.
// False when nothing of it or its children counts (a HUD label): then it is
// left out whole, place and all.
bool KeepWhatFlies(nlohmann::ordered_json& object) {
  // Works from the leaves up and changes the object in place. Lists that end up empty are removed,
  // so an object with only a mesh writes the same as one with no component at all.
  if (auto c = object.find("components"); c != object.end()) {
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (auto& component : *c) {
      // A component type missing from the list counts. A new one that is only seen or heard must
      // be added there, or placing it in a level changes the level's hash.
      if (Listed(kSeenOrHeard, component.value("type", std::string()))) continue;
      for (const std::string_view field : kShownOnly) component.erase(std::string(field));
      kept.push_back(std::move(component));
    }
    if (kept.empty())
      object.erase(c);
    else
      *c = std::move(kept);
  }
  if (auto c = object.find("children"); c != object.end()) {
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (auto& child : *c)
      if (KeepWhatFlies(child)) kept.push_back(std::move(child));
    if (kept.empty())
      object.erase(c);
    else
      *c = std::move(kept);
  }
  // Emptied lists were erased above, so a key still present means something under it counts.
  return object.contains("components") || object.contains("children");
}

// The object's JSON text is hashed, with its keys in the order the scene writer put them: a change
// in that order or in how numbers are written changes every hash. The object passed in is hashed
// even when nothing in it counts; only children are left out.
uint64_t HashWhatFlies(uint64_t h, const GameObject& o) {
  nlohmann::ordered_json object = SceneLoader::WriteObject(o);
  KeepWhatFlies(object);
  return Fnv1a(h, object.dump());
}

}  // namespace

// Hashes the level's object, then the boundaries, then the players, the last two in scene order.
// The first LevelManager found supplies the levels, which count from 1.
uint64_t LevelContentHash(const Scene& scene, int level) {
  const LevelManager* roster = nullptr;
  std::vector<const GameObject*> boundaries, players;
  for (const auto& o : scene.objects()) {
    if (!roster) roster = o->GetComponent<LevelManager>();
    if (o->GetComponent<PlayableArea>()) boundaries.push_back(o.get());
    if (o->tag == "Player") players.push_back(o.get());
  }
  if (!roster || level < 1 || static_cast<size_t>(level) > roster->level.size() || !roster->level[level - 1]) return 0;
  // The standard starting value of 64-bit FNV-1a.
  uint64_t h = 14695981039346656037ull;
  h = HashWhatFlies(h, roster->level[level - 1]->gameObject());
  for (const GameObject* o : boundaries) h = HashWhatFlies(h, *o);
  for (const GameObject* o : players) h = HashWhatFlies(h, *o);
  // 0 is kept for "no such level", so a real hash of 0 is given as 1.
  return h == 0 ? 1 : h;
}

void StartLevelAsChosen(int n) {
  if (Scene* s = SceneManager::current()) {
    for (auto& o : s->objects()) {
      // A menu on an inactive object is passed over, and the start then goes to the GameManager.
      if (!o->activeInHierarchy()) continue;
      if (auto* menu = o->GetComponent<MainMenuManager>()) {
        menu->StartLevel(n);
        return;
      }
    }
  }
  if (GameManager* gm = GameManager::Find())
    gm->StartLevel(n);
  else
    Debug::Warning("--start-level: the scene has no active object tagged \"GameManager\"");
}

// kPointWithHead is the reverse of the setting, so that 0 means pointing with the controller.
// Pointing by head with thrust toward the controller gives 1 + 2 = 3.
uint32_t FlightSettingsOf(const PlayerSettings& s) {
  return (GazeSettings::PointWithController(s) ? 0u : kPointWithHead) |
         (FlightSettings::ThrustTowardController(s) ? kThrustTowardController : 0u);
}

// Writes both settings whatever the bits are, so a cleared bit also overwrites the earlier choice.
void PutFlightSettings(uint32_t bits, PlayerSettings& s) {
  s.Set(GazeSettings::PointWith(), bits & kPointWithHead ? 0.f : 1.f);
  s.Set(FlightSettings::ThrustToward(), bits & kThrustTowardController ? 1.f : 0.f);
}

// ---- the recorder -----------------------------------------------------------------

RunStart RunRecorder::Snapshot() {
  Runtime& rt = Runtime::current();
  RunStart s;
  s.seed = rt.random.seed;
  s.draws = rt.random.draws;
  s.clocks = rt.time;
  s.phase = GameManager::gameState();
  const PlayerSettings& settings = Settings::current();
  s.gazeFillTime = settings.Get(GazeSettings::GazeFillTime());
  s.selectByClick = settings.On(GazeSettings::SelectByClick());
  s.cameraShake = settings.On(FlightSettings::CameraShake());
  s.headsetPresent = HeadsetDevice::present();
  s.keysHeld = rt.input.held;
  return s;
}

// Puts back the random source, clocks, phase, headset presence and held keys. The fill time,
// select-by-click and shake in RunStart are settings and are not written here.
void RunRecorder::Restore(const RunStart& s) {
  Runtime& rt = Runtime::current();
  rt.random.SeekTo(s.seed, s.draws);
  rt.time = s.clocks;
  GameManager::gameState() = s.phase;
  HeadsetDevice::SetPresent(s.headsetPresent);
  rt.input.held = s.keysHeld;
}

// Sets the device state and queues the frame's keys; dt, startLevel and settings are left to the
// caller. nextKey starts at 0 and index must go up by one per call: keys are matched by an equal
// frame, so a skipped frame that had a key would leave nextKey stuck there and no later key would
// be queued.
void RunRecorder::Apply(const FrameInput& f, const std::vector<KeyEvent>& keys, size_t& nextKey, size_t index) {
  HeadsetDevice::State& d = GazeKit::current().device;
  d.yaw = f.yaw;
  d.pitch = f.pitch;
  d.held = f.held;
  d.backPresses = f.backPresses;
  d.focusLosses = f.focusLosses;
  d.touchpadChanges = f.touchpadChanges;
  d.controller = f.controller;
  d.controllerRotation = f.controllerRotation;
  d.controllerPosition = f.controllerPosition;
  d.tracked = f.tracked;
  d.rotation = f.rotation;
  d.position = f.position;
  Input::State& in = Runtime::current().input;
  for (; nextKey < keys.size() && keys[nextKey].frame == index; ++nextKey)
    (keys[nextKey].down ? in.queuedDown : in.queuedUp).push_back(keys[nextKey].name);
}

// Must run before the frame does, while the queued keys and the untaken presses are still there to
// be read.
void RunRecorder::Capture(double realDelta) {
  if (replaying) return;
  // A new load starts the recording over. The start is taken at this point because the first frame
  // has not yet moved the clocks or the random source.
  if (SceneManager::loadCount() != loads_) {
    loads_ = SceneManager::loadCount();
    start_ = Snapshot();
    sealed_.clear();
    framesSealed_ = 0;
    frames_.clear();
    sealedKeys_.clear();
    keysSealed_ = 0;
    keys_.clear();
    tooLong_ = false;
    TakeLevelHashes();
  }
  // Stays set until the next load; EncodeLater gives an empty code meanwhile.
  if (tooLong_) return;
  if (frames() >= RunCode::kMaxFrames) {
    tooLong_ = true;  // the time still counts; the recording is let go
    sealed_ = {};
    frames_ = {};
    sealedKeys_ = {};
    keys_ = {};
    return;
  }
  // The newest frame can be sealed too: by the next Capture, StartedLevel has had its chance to
  // mark it.
  if (frames_.size() >= kPieceFrames) Seal(false);
  // Sealing leaves a new vector without the reserved room, so it is reserved again before the
  // first push.
  if (frames_.capacity() < kPieceFrames) frames_.reserve(kPieceFrames);
  const HeadsetDevice::State& d = GazeKit::current().device;
  FrameInput f;
  f.dt = std::clamp(realDelta, 0.0, Time::kMaxFrameDelta);
  f.yaw = d.yaw;
  f.pitch = d.pitch;
  f.held = d.held;
  f.backPresses = d.backPresses;
  f.focusLosses = d.focusLosses;
  f.touchpadChanges = d.touchpadChanges;
  f.tracked = d.tracked;
  // Read every frame, so a choice changed in mid-run takes effect on the same frame in the replay.
  f.settings = FlightSettingsOf(Settings::current());
  if (d.controller) {  // as the headset's pose: untracked it is noise to the code
    f.controller = true;
    f.controllerRotation = d.controllerRotation;
    f.controllerPosition = d.controllerPosition;
  }
  if (d.tracked) {  // the pose is read only while tracked; untracked it is noise to the code
    f.rotation = d.rotation;
    f.position = d.position;
  }
  // The number of frames before this one is its 0-based index, so it has to be taken before the
  // push below.
  const auto frame = static_cast<uint32_t>(frames());
  const Input::State& in = Runtime::current().input;
  for (const std::string& k : in.queuedDown) keys_.push_back({frame, true, k});
  for (const std::string& k : in.queuedUp) keys_.push_back({frame, false, k});
  frames_.push_back(f);
}

void RunRecorder::TakeLevelHashes() {
  // Does the work once per load, whether the runner or Capture comes first.
  if (replaying || SceneManager::loadCount() == hashedLoads_) return;
  hashedLoads_ = SceneManager::loadCount();
  hashes_.clear();
  if (const Scene* scene = SceneManager::current()) {
    for (int level = 1; level <= 99; ++level) {
      const uint64_t h = LevelContentHash(*scene, level);
      // Stops at the first gap, which keeps hashes_[level - 1] the hash of that level. Levels
      // after a gap get none, and EncodeLater makes no code for them.
      if (!h) break;
      hashes_.push_back(h);
    }
  }
}

// Marks the frame that has just run, which is the last one in the open piece. A second start after
// the same frame replaces the first.
void RunRecorder::StartedLevel(int level) {
  if (!replaying && !frames_.empty()) frames_.back().startLevel = level;
}

void RunRecorder::Seal(bool keepNewest) {
  // The runner may still mark the newest frame with a level start after the
  // frame that sealed it: that one stays open (a copy goes with the seal).
  std::vector<FrameInput> open;
  if (keepNewest && !frames_.empty()) {
    open.push_back(frames_.back());
    frames_.pop_back();
  }
  if (!frames_.empty()) {
    // Counted before the move, which empties frames_. With 1000 open frames, Seal(true) seals 999,
    // leaves 1, and frames() is still 1000.
    framesSealed_ += frames_.size();
    sealed_.push_back(std::make_shared<const std::vector<FrameInput>>(std::move(frames_)));
  }
  frames_ = std::move(open);
  if (!keys_.empty()) {
    keysSealed_ += keys_.size();
    sealedKeys_.push_back(std::make_shared<const std::vector<KeyEvent>>(std::move(keys_)));
  }
  // Key events are not marked later, so all of them are sealed even when the newest frame stays
  // open.
  keys_ = {};
}

std::function<std::string()> RunRecorder::EncodeLater(int level, float finishTime) {
  if (tooLong_ || frames() == 0 || level < 1 || static_cast<size_t>(level) > hashes_.size() ||
      keysSealed_ + keys_.size() > RunCode::kMaxKeyEvents)
    return [] { return std::string(); };
  // Comes before the captures below: afterwards every key is in a sealed piece, and at most one
  // frame is left to copy.
  Seal(true);
  // Copies pointers to the sealed pieces, not their frames. Since it holds no reference to the
  // recorder, the function still works after a new load has cleared the recording.
  return [start = start_, hash = hashes_[level - 1], pieces = sealed_, count = frames(), open = frames_,
          keyPieces = sealedKeys_, keyCount = keysSealed_, level, finishTime] {
    std::vector<FrameInput> frames;
    frames.reserve(count);
    for (const auto& piece : pieces) frames.insert(frames.end(), piece->begin(), piece->end());
    frames.insert(frames.end(), open.begin(), open.end());
    std::vector<KeyEvent> keys;
    keys.reserve(keyCount);
    for (const auto& piece : keyPieces) keys.insert(keys.end(), piece->begin(), piece->end());
    double seconds = 0;
    for (const FrameInput& f : frames) seconds += f.dt;
    // CheckFrames refuses longer runs, so no code is made for one.
    if (seconds > RunCode::kMaxSeconds) return std::string();
    return RunCode::Encode(level, hash, kRunSimulationVersion, finishTime, start, frames, keys);
  };
}

// Outside a replay nothing is kept. Each finish is stamped with the replay's current frame count,
// so it can be matched to the frame it happened on.
void RunRecorder::Finished(int level, float finishTime, const std::vector<float>& splits, std::string ghostCode) {
  if (!replaying) return;
  finishes.push_back({replayFrames, level, finishTime, splits, std::move(ghostCode)});
}

}  // namespace gf
