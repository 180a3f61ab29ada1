// Run codes under hostile bytes, as a text code and as the bytes a records
// file holds. Either the input is refused with a reason and the target left
// as it was, or it is a code whose counts are within the caps; its frames
// then read to the end or stop with a reason, never past the bytes, and
// a code whose frames all read encodes again to frames that read the same.
// Only the decoder is tried here: flying a code is the replay's part.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCodes.h"
#include "game/RunRecording.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "RunCodeFuzz: %s\n", what);
  std::abort();
}

bool Same(const gf::FrameInput& a, const gf::FrameInput& b) {
  return std::memcmp(&a.dt, &b.dt, sizeof a.dt) == 0 && std::memcmp(&a.yaw, &b.yaw, sizeof a.yaw) == 0 &&
         std::memcmp(&a.pitch, &b.pitch, sizeof a.pitch) == 0 && a.held == b.held && a.backPresses == b.backPresses &&
         a.tracked == b.tracked && a.startLevel == b.startLevel && a.focusLosses == b.focusLosses;
}

std::vector<gf::FrameInput> Read(const gf::RunCode& code, bool& whole) {
  std::vector<gf::FrameInput> frames;
  gf::RunCode::Frames it(code);
  gf::FrameInput f;
  std::string why;
  while (it.Next(f, why)) {
    if (frames.size() < 20000) frames.push_back(f);
  }
  whole = why.empty();
  if (whole && it.index() != code.frameCount) Fail("the frames stopped early without a reason");
  return frames;
}

void Accepted(const gf::RunCode& code) {
  if (code.level < 1 || code.level > 99) Fail("a level outside the records");
  if (code.frameCount < 1 || code.frameCount > gf::RunCode::kMaxFrames) Fail("a frame count past the cap");
  if (code.keys.size() > gf::RunCode::kMaxKeyEvents) Fail("a key count past the cap");
  for (const gf::KeyEvent& k : code.keys)
    if (k.frame >= code.frameCount) Fail("a key event past the last frame");
  if (code.frameCount > 20000) return;  // read, but not kept whole for the round trip
  bool whole = false;
  const std::vector<gf::FrameInput> frames = Read(code, whole);
  std::string why;
  const bool checked = code.CheckFrames(why);
  if (!checked && why.empty()) Fail("a refused frame must say why");
  if (!whole) return;
  gf::RunCode again;
  const std::string bytes = gf::RunCode::Encode(code.level, code.levelHash, code.simulationVersion, code.claimedTime,
                                                code.start, frames, code.keys);
  if (!gf::RunCode::Decode(bytes, again, why)) Fail("an accepted code does not decode from its own bytes");
  bool wholeAgain = false;
  const std::vector<gf::FrameInput> framesAgain = Read(again, wholeAgain);
  if (!wholeAgain || framesAgain.size() != frames.size()) Fail("an accepted code's frames change when passed on");
  for (size_t i = 0; i < frames.size(); ++i)
    if (!Same(frames[i], framesAgain[i])) Fail("an accepted code's frames change when passed on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gf::fuzz::ReadBothWays<gf::RunCode>(
      "RunCodeFuzz", std::string_view(reinterpret_cast<const char*>(data), size), &gf::RunCode::FromText,
      &gf::RunCode::Decode, [](const gf::RunCode& run) { return run.level == -7 && run.columns.empty(); }, Accepted);
  return 0;
}
