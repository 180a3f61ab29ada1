// Run codes: a run recorded by the game flies again to the same time, and a
// code that was damaged or forged is refused with its reason. The genuine
// codes come from the game binary (a headless runner, as a player's
// records would hold them); the forged ones are re-encoded from them with
// a valid checksum, so only the replay can tell.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RunBinary.h"
#include "VirtualDisplay.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/scene/SceneLoader.h"
#include "game/GameRuntime.h"
#include "game/RunRecording.h"
#include "gaze/HeadsetDevice.h"
#include "play/ByteCodec.h"
#include "replay/Verify.h"

namespace gf {
namespace {

struct Recorded {
  std::string code, prefs;
};

// Level `level` flown by the binary with `args`, then exported.
Recorded Record(const std::string& args, const std::string& tag, int level = 1, int seconds = 30,
                const std::string& stdinText = "") {
  Recorded r;
  r.prefs = test::TempPath(tag + ".sqlite3");
  const test::RunResult run = test::RunBinary(
      fmt::format("--headless --start-level {} --seconds {} {} --prefs '{}'", level, seconds, args, r.prefs),
      stdinText);
  EXPECT_EQ(run.status, 0) << run.err;
  const test::RunResult exported = test::RunBinary(fmt::format("run export {} --prefs '{}'", level, r.prefs));
  EXPECT_EQ(exported.status, 0) << exported.err;
  r.code = exported.out;
  while (!r.code.empty() && r.code.back() == '\n') r.code.pop_back();
  return r;
}

// One genuine code for the whole suite: the racing autopilot on level 1.
const std::string& Genuine() {
  static const std::string code = Record("--racing", "genuine").code;
  return code;
}

std::string Bytes(const std::string& code) {
  std::string bytes;
  EXPECT_TRUE(codec::FromBase64Url(code.substr(code.find(':') + 1), bytes));
  return bytes;
}

std::vector<FrameInput> FramesOf(const RunCode& code) {
  std::vector<FrameInput> frames;
  RunCode::Frames it(code);
  FrameInput f;
  std::string why;
  while (it.Next(f, why)) frames.push_back(f);
  EXPECT_EQ(why, "");
  return frames;
}

// The genuine code, changed by `change`, encoded again with a valid checksum.
template <class F>
std::string Forged(F change) {
  RunCode code;
  std::string why;
  EXPECT_TRUE(RunCode::FromText(Genuine(), code, why)) << why;
  std::vector<FrameInput> frames = FramesOf(code);
  change(code, frames);
  return RunCode::ToText(RunCode::Encode(code.level, code.levelHash, code.simulationVersion, code.claimedTime,
                                         code.start, frames, code.keys));
}

TEST(RunCode, TheGenuineCodeVerifiesToTheTimeItClaims) {
  ASSERT_FALSE(Genuine().empty());
  ASSERT_EQ(Genuine().rfind("gfrun1:", 0), 0u);
  RunCode code;
  std::string why;
  ASSERT_TRUE(RunCode::FromText(Genuine(), code, why)) << why;
  const replay::Verdict v = replay::VerifyRunCode(Genuine());
  ASSERT_TRUE(v.verified) << v.reason;
  EXPECT_EQ(v.level, 1);
  EXPECT_EQ(static_cast<float>(v.seconds), code.claimedTime);
  EXPECT_EQ(v.pickups.size(), 5u);
  EXPECT_EQ(v.ghostCode.rfind("gfghost1:", 0), 0u);
  // Re-encoding what was decoded gives the very same code.
  EXPECT_EQ(Forged([](RunCode&, std::vector<FrameInput>&) {}), Genuine());
}

TEST(RunCode, DamagedAndForgedCodesAreRefusedWithTheirReason) {
  const std::string bytes = Bytes(Genuine());
  auto flipped = [&](size_t at) {
    std::string b = bytes;
    b[at] = static_cast<char>(b[at] ^ 0x20);
    return RunCode::ToText(b);
  };
  auto cut = [&](size_t n) { return RunCode::ToText(bytes.substr(0, n)); };
  const std::string prefix = "gfrun1:";
  struct Case {
    std::string name, code, reason;
  };
  const std::vector<Case> cases = {
      {"the version byte", flipped(0), "format 33"},
      {"a byte of the level", flipped(1), "checksum"},
      {"a byte of the level hash", flipped(5), "checksum"},
      {"a byte of the claimed time", flipped(20), "checksum"},
      {"a byte of the frames", flipped(bytes.size() / 2), "checksum"},
      {"a byte of the checksum", flipped(bytes.size() - 1), "checksum"},
      {"cut inside the version", cut(0), "cut short"},
      {"cut after the level hash", cut(12), "checksum"},
      {"cut inside the frames", cut(bytes.size() / 2), "checksum"},
      {"cut before the checksum", cut(bytes.size() - 4), "checksum"},
      {"cut text", Genuine().substr(0, Genuine().size() - 1), "damaged"},
      {"another kind of code", "gfghost1:AAAA", "not a run code"},
      {"another format", "gfrun2:" + Genuine().substr(prefix.size()), "format 2"},
      {"a character no code holds", prefix + "AA*A", "damaged"},
      {"over 4 MiB", prefix + std::string(4 * 1024 * 1024, 'A'), "too long"},
      {"a changed claimed time",
       Forged([](RunCode& c, std::vector<FrameInput>&) { c.claimedTime = std::nextafter(c.claimedTime, 0.f); }),
       "not in the"},
      {"a changed level hash", Forged([](RunCode& c, std::vector<FrameInput>&) { c.levelHash ^= 1; }),
       "content differs"},
      {"another level's number", Forged([](RunCode& c, std::vector<FrameInput>&) { c.level = 2; }), "content differs"},
      {"a level no game has", Forged([](RunCode& c, std::vector<FrameInput>&) { c.level = 100; }), "outside 1 to 99"},
      {"another simulation version",
       Forged([](RunCode& c, std::vector<FrameInput>&) { c.simulationVersion = kRunSimulationVersion + 1; }),
       "version"},
      {"frames that stop short", Forged([](RunCode&, std::vector<FrameInput>& f) { f.resize(f.size() - 1); }),
       "never finishes"},
      {"frames that go on past the finish", Forged([](RunCode&, std::vector<FrameInput>& f) { f.push_back(f.back()); }),
       "never finishes"},
      {"no frames", Forged([](RunCode&, std::vector<FrameInput>& f) { f.clear(); }), "no frames"},
      {"a time step past the clamp", Forged([](RunCode&, std::vector<FrameInput>& f) { f[10].dt = 0.5; }),
       "no game could read"},
      {"a setting no game has", Forged([](RunCode&, std::vector<FrameInput>& f) { f[10].settings = 4; }),
       "no game could read"},
      {"more than 30 minutes of frames",
       Forged([](RunCode&, std::vector<FrameInput>& f) { f.resize(20000, FrameInput{.dt = 0.1}); }), "30 minutes"},
  };
  for (const Case& c : cases) {
    const replay::Verdict v = replay::VerifyRunCode(c.code);
    EXPECT_FALSE(v.verified) << c.name;
    EXPECT_NE(v.reason.find(c.reason), std::string::npos) << c.name << ": " << v.reason;
    EXPECT_EQ(v.reason.find('\n'), std::string::npos) << c.name;
  }
}

TEST(RunCode, CountsPastTheBytesPresentAreRefusedBeforeAnythingIsKept) {
  // A header that promises a million key events in a few bytes.
  RunCode code;
  std::string why;
  ASSERT_TRUE(RunCode::FromText(Genuine(), code, why)) << why;
  std::string bytes = Bytes(Genuine());
  bytes.resize(bytes.size() - 4);          // the checksum
  const size_t keysAt = bytes.size() - 1;  // the genuine run presses no key: one byte, a 0
  ASSERT_EQ(bytes[keysAt], 0);
  bytes.resize(keysAt);
  codec::PutVarint(bytes, 1'000'000);
  codec::PutU32(bytes, codec::Crc32(bytes));
  EXPECT_FALSE(RunCode::Decode(bytes, code, why));
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
}

TEST(RunCode, SeveralThreadsVerifyAtOnceToTheSameTime) {
  const replay::Verdict alone = replay::VerifyRunCode(Genuine());
  ASSERT_TRUE(alone.verified) << alone.reason;
  std::vector<replay::Verdict> verdicts(4);
  std::vector<std::thread> threads;
  for (auto& v : verdicts) threads.emplace_back([&v] { v = replay::VerifyRunCode(Genuine()); });
  for (auto& t : threads) t.join();
  for (const auto& v : verdicts) {
    EXPECT_TRUE(v.verified) << v.reason;
    EXPECT_EQ(v.seconds, alone.seconds);
    EXPECT_EQ(v.ghostCode, alone.ghostCode);
  }
}

// A new best hands its recording over to be encoded later, off the frame,
// while the game records on: what is encoded then is the run as it
// finished, across the recorder's pieces, even once the runner has marked
// the finishing frame with a level start and later frames came in.
TEST(RunRecorder, ARecordingHandedOverIsEncodedAsTheRunFinished) {
  const auto runtime = MakeGameRuntime(1, true);
  std::string error;
  ASSERT_TRUE(SceneManager::LoadNow("main", error)) << error;
  RunRecorder recorder;
  auto look = [](int i) { return std::remainder(0.37f * static_cast<float>(i), 60.f); };
  constexpr int kFrames = 2500;  // a few of the recorder's pieces
  for (int i = 0; i < kFrames; ++i) {
    HeadsetDevice::SetHead(look(i), 0.f);
    recorder.Capture(1.0 / 90.0);
  }
  const auto later = recorder.EncodeLater(1, 27.f);
  const std::string asFinished = recorder.EncodeLater(1, 27.f)();
  recorder.StartedLevel(2);
  for (int i = kFrames; i < kFrames + 1500; ++i) {
    HeadsetDevice::SetHead(look(i), 0.f);
    recorder.Capture(1.0 / 90.0);
  }
  EXPECT_EQ(later(), asFinished);

  RunCode code;
  std::string why;
  ASSERT_TRUE(RunCode::Decode(asFinished, code, why)) << why;
  const std::vector<FrameInput> frames = FramesOf(code);
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; i += 97) EXPECT_EQ(frames[static_cast<size_t>(i)].yaw, look(i)) << "frame " << i;
  EXPECT_EQ(frames.back().startLevel, 0);
  EXPECT_GT(recorder.EncodeLater(1, 27.f)().size(), asFinished.size());  // and the game recorded on
}

// The command line: the careful autopilot through the menus (a recording
// that spans a scene reload) and a scripted player; verified by a fresh
// process, in both output forms, and refused with exit status 5.
TEST(RunCodeCommand, RecordedRunsVerifyAndForgedOnesExitWithStatus5) {
  const Recorded careful = Record("--autopilot", "careful", 2, 60);
  const std::string script =
      "1.5 lookat /Screens/Start/StartBar\n"
      "1.6 press\n"
      "4.2 release\n"
      "4.3 look 0 0\n"
      "4.5 press\n";
  const Recorded scripted = Record("--input -", "scripted", 1, 12, script);
  // Paused by a double click of taps each shorter than a frame: a replay that
  // saw only the held state at each frame flew on through the pause and
  // never finished.
  const std::string taps =
      "1.5 lookat /Screens/Start/StartBar\n1.6 press\n4.2 release\n4.3 look 0 0\n4.5 press\n5.0 release\n"
      "5.05 lookat /Player/Ship\n5.1 click\n5.2 click\n5.25 look 0 0\n5.3 press\n";
  const Recorded tapped = Record("--input -", "tapped", 1, 12, taps);
  for (const Recorded* r : {&careful, &scripted, &tapped}) {
    const std::string file = test::TempPath("code.txt");
    test::WriteFile(file, r->code + "\n");
    const test::RunResult line = test::RunBinary("run verify '" + file + "'");
    EXPECT_EQ(line.status, 0) << line.out << line.err;
    EXPECT_NE(line.out.find(" s, verified"), std::string::npos) << line.out;
    const test::RunResult json = test::RunBinary("run verify - --json", r->code);
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["verified"], true);
    EXPECT_GT(j["seconds"].get<double>(), 0);
    EXPECT_FALSE(j["pickups"].empty());
    const test::RunResult records = test::RunBinary("records --json --prefs '" + r->prefs + "'");
    bool hasRun = false;
    const auto report = nlohmann::json::parse(records.out);
    for (const auto& l : report["levels"]) hasRun |= l["run"].get<int>() > 0;
    EXPECT_TRUE(hasRun) << records.out;
  }
  const test::RunResult refused = test::RunBinary("run verify - --json", "gfrun1:AAAA");
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(nlohmann::json::parse(refused.out)["verified"], false);
  EXPECT_EQ(test::RunBinary("run verify - ", "nonsense").status, 5);
  EXPECT_EQ(test::RunBinary("run verify '" + test::TempPath("missing") + "'").status, 2);
  EXPECT_EQ(test::RunBinary("run export 3 --prefs '" + scripted.prefs + "'").status, 1);
}

// The level's hash follows what its runs fly through, and nothing that is
// only seen or heard: a label of the HUD restyled keeps every stored code, a
// moved gem refuses them. Each case edits the game's own scene file.
TEST(LevelContentHash, CoversTheFlightAndNotTheLook) {
  const auto runtime = MakeGameRuntime();
  runtime->MakeCurrent();
  const std::string text = test::ReadFile(SceneLoader::PathFor("main"));
  // The object at a path of names, as the file nests them.
  auto at = [](nlohmann::ordered_json& scene, std::initializer_list<std::string> path) -> nlohmann::ordered_json& {
    nlohmann::ordered_json* list = &scene["objects"];
    nlohmann::ordered_json* object = nullptr;
    for (const std::string& name : path) {
      if (object) list = &object->at("children");  // at: a leaf gains no empty list
      object = nullptr;
      for (auto& o : *list)
        if (o.value("name", "") == name) object = &o;
      EXPECT_NE(object, nullptr) << name;
      if (!object) return scene;
    }
    return *object;
  };
  auto component = [](nlohmann::ordered_json& object, const std::string& type) -> nlohmann::ordered_json& {
    for (auto& c : object["components"])
      if (c.value("type", "") == type) return c;
    ADD_FAILURE() << "no " << type;
    return object;
  };
  using Edit = std::function<void(nlohmann::ordered_json&)>;
  auto hashOf = [&](const Edit& edit) {
    auto scene = nlohmann::ordered_json::parse(text);
    edit(scene);
    std::string error;
    const auto loaded = SceneLoader::LoadText(scene.dump(), "main.json", error);
    EXPECT_TRUE(loaded) << error;
    return loaded ? LevelContentHash(*loaded, 1) : 0;
  };
  const uint64_t original = hashOf([](nlohmann::ordered_json&) {});
  ASSERT_NE(original, 0u);
  struct Case {
    const char* name;
    bool keeps;
    Edit edit;
  };
  const Case cases[] = {
      {"the timer's label restyled", true,
       [&](auto& s) {
         auto& t = component(at(s, {"Player", "Ship", "Timer"}), "Text");
         t["fontSize"] = 17;
         t["color"] = {1.0, 0.2, 0.2, 1.0};
       }},
      {"the HUD moved", true,
       [&](auto& s) {
         at(s, {"Player", "Head", "HUD"})["position"] = {0.0, 0.5, 1.0};
       }},
      {"a gem's colour and sound", true,
       [&](auto& s) {
         auto& gem = at(s, {"Levels", "Level1", "Collectible1"});
         component(gem, "MeshRenderer")["emission"] = 0.1;
         component(gem, "TriggerObject")["audioClip"] = "clip:warning";
       }},
      {"the level renamed", true,
       [&](auto& s) {
         component(at(s, {"Levels", "Level1"}), "LevelDetails")["levelName"] = "Dawn";
       }},
      {"another level's gem moved", true,
       [&](auto& s) {
         at(s, {"Levels", "Level2"})["children"][0]["position"] = {3.0, 0.0, 9.0};
       }},
      {"a gem moved", false,
       [&](auto& s) {
         at(s, {"Levels", "Level1", "Collectible1"})["position"] = {0.0, 1.0, 12.0};
       }},
      {"a gem's reach", false,
       [&](auto& s) {
         component(at(s, {"Levels", "Level1", "Collectible1"}), "SphereCollider")["radius"] = 2.0;
       }},
      {"the gold time", false,
       [&](auto& s) {
         component(at(s, {"Levels", "Level1"}), "LevelDetails")["goldTimeScore"] = 4.0;
       }},
      {"the boundary", false,
       [&](auto& s) { component(at(s, {"Boundary"}), "PlayableArea")["collisionRadius"] = 140.0; }},
      {"the ship's mass", false, [&](auto& s) { component(at(s, {"Player"}), "Rigidbody")["mass"] = 2.0; }},
      {"the head's shake", false,
       [&](auto& s) {
         component(at(s, {"Player", "Head"}), "PerlinShake")["magnitude"] = 0.25;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hashOf(c.edit) == original, c.keeps);
  }
}

// A run flown with the player's own choices of what points and where thrust
// pushes flies again with them, wherever it is verified: with the defaults
// the first replay aimed the bars and the ship elsewhere and never finished.
TEST(RunCodeCommand, ARunFliesAgainWithThePointingAndThrustItWasFlownWith) {
  struct Case {
    const char* name;
    const char* settings;
    const char* script;
  };
  const Case cases[] = {
      {"head points, the controller aims away", "--point-with head",
       "1.0 point 40 0\n1.5 lookat /Screens/Start/StartBar\n1.6 press\n4.2 release\n4.3 look 0 0\n4.5 press\n"},
      {"thrust toward the controller, the head looks away", "--thrust-toward controller",
       "1.0 pointat /Screens/Start/StartBar\n1.6 press\n4.2 release\n4.3 point 0 0\n4.3 look 40 0\n4.5 press\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Recorded r = Record(std::string("--input - ") + c.settings, "settings", 1, 14, c.script);
    ASSERT_FALSE(r.code.empty());
    const test::RunResult verified = test::RunBinary("run verify - --json", r.code);
    EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
    RunCode code;
    std::string why;
    ASSERT_TRUE(RunCode::FromText(r.code, code, why)) << why;
    EXPECT_EQ(static_cast<float>(nlohmann::json::parse(verified.out).value("seconds", 0.0)), code.claimedTime);
    // The same frames claimed as flown with the defaults fly elsewhere.
    std::vector<FrameInput> frames = FramesOf(code);
    for (FrameInput& f : frames) f.settings = 0;
    const replay::Verdict asDefaults = replay::VerifyRunCode(RunCode::ToText(RunCode::Encode(
        code.level, code.levelHash, code.simulationVersion, code.claimedTime, code.start, frames, code.keys)));
    EXPECT_FALSE(asDefaults.verified);
  }
}

}  // namespace
}  // namespace gf

namespace gf {
namespace {

// The desktop window's frames are as uneven as the machine makes them; the
// run it records flies again headless, natively and (when the web build is
// there) under node, to the same bits.
TEST(RunCodeWindow, ARunFlownInTheWindowVerifiesOnBothBuilds) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  test::VirtualDisplay display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  const std::string prefs = test::TempPath("window.sqlite3");
  const std::string cmd = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display.display() +
                          " ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 '" + GF_BINARY +
                          "' --racing --start-level 1 --seconds 20 --prefs '" + prefs + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const test::RunResult exported = test::RunBinary("run export 1 --prefs '" + prefs + "'");
  ASSERT_EQ(exported.status, 0) << exported.err;
  RunCode code;
  std::string why;
  ASSERT_TRUE(RunCode::FromText(exported.out, code, why)) << why;
  // The window's own frame times, not a fixed step (a loaded machine may
  // hold most of them at the longest step a frame may take).
  std::set<double> steps;
  for (const FrameInput& f : FramesOf(code)) steps.insert(f.dt);
  EXPECT_GT(steps.size(), 1u);
  const std::string file = test::TempPath("window.txt");
  test::WriteFile(file, exported.out);
  const test::RunResult native = test::RunBinary("run verify --json '" + file + "'");
  ASSERT_EQ(native.status, 0) << native.out << native.err;
  EXPECT_EQ(static_cast<float>(nlohmann::json::parse(native.out)["seconds"].get<double>()), code.claimedTime);
  const std::string web = std::string(GF_FIXTURES_DIR) + "/../../build/web/gazeflight.js";
  if (std::system(("test -f '" + web + "' && command -v node >/dev/null 2>&1").c_str()) == 0) {
    const std::string out = test::TempPath("node.out");
    ASSERT_EQ(std::system(("node '" + web + "' run verify --json '" + file + "' >'" + out + "'").c_str()), 0);
    EXPECT_EQ(test::ReadFile(out), native.out);
  }
}

}  // namespace
}  // namespace gf
