// Audio: a source's play state follows its clip's length and pitch on the
// silent backend, Play/Stop/disable are traced and safe across a scene's end,
// the built-in clips are audible and loop without a seam, and the device
// path really puts the sound into a file.
#include "engine/audio/Audio.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "WavFile.h"
#include "engine/Scene.h"
#include "engine/Trace.h"

namespace gf {
namespace {

namespace fs = std::filesystem;
using test::ReadWav;
using test::Wav;

constexpr float kFrame = 1.f / 90.f;

AudioClip Constant(float seconds) {
  AudioClip c;
  c.name = "test";
  c.samples.assign(static_cast<size_t>(std::lround(seconds * c.sampleRate)), 0.25f);
  return c;
}

// Real time passes in frames of 10 ms.
void Advance(double seconds) {
  for (long n = std::lround(seconds / 0.01); n > 0; --n) Audio::Update(0.01f);
}

class AudioSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace::SetSink(&trace);
    speaker = scene->CreateObject("Speaker");
    source = speaker->AddComponent<AudioSource>();
    scene->Activate();
  }
  void TearDown() override {
    scene.reset();
    Trace::SetSink(nullptr);
  }
  // Play, then end the frame it was played in: that frame's time was spent
  // before the sound began.
  void PlayThisFrame() {
    source->Play();
    Audio::Update(kFrame);
  }
  // (clip, action) of each audio line written so far.
  std::vector<std::pair<std::string, std::string>> AudioLines() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream in(trace.str());
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line);
      if (j["ev"] != "audio") continue;
      EXPECT_EQ(j["path"], "/Speaker");
      out.emplace_back(j["clip"], j["action"]);
    }
    return out;
  }

  std::ostringstream trace;
  std::unique_ptr<Scene> scene = std::make_unique<Scene>("audio");
  GameObject* speaker = nullptr;
  AudioSource* source = nullptr;
};

struct LengthCase {
  const char* name;
  float clipSeconds, pitch;
  bool loop;
  double stillPlayingAt, stoppedBy;  // seconds after the frame of the Play
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

const LengthCase kLengthCases[] = {
    {"OneShotEndsAfterItsLength", 0.5f, 1.f, false, 0.49, 0.50},
    {"HigherPitchEndsSooner", 0.5f, 2.f, false, 0.24, 0.25},
    {"LowerPitchLastsLonger", 0.5f, 0.5f, false, 0.99, 1.00},
    {"PitchBeyondTheDeviceRangeIsClamped", 0.8f, 100.f, false, 0.09, 0.10},
    {"LoopKeepsPlaying", 0.5f, 1.f, true, 5.0, -1},
};

class AudioLengthTest : public AudioSourceTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(AudioLengthTest, PlayStateFollowsClipLengthOverPitch) {
  const LengthCase& c = GetParam();
  const AudioClip clip = Constant(c.clipSeconds);
  source->clip = &clip;
  source->pitch = c.pitch;
  source->loop = c.loop;
  PlayThisFrame();
  Advance(c.stillPlayingAt);
  EXPECT_TRUE(source->isPlaying());
  if (c.stoppedBy >= 0) {
    Advance(c.stoppedBy - c.stillPlayingAt);
    EXPECT_FALSE(source->isPlaying());
  }
  source->Stop();  // the clip dies with this scope
}

INSTANTIATE_TEST_SUITE_P(Silent, AudioLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioSourceTest, PlayRestartsFromTheStartAndStopIsTracedOnlyWhilePlaying) {
  const AudioClip clip = Constant(0.5f);
  source->clip = &clip;
  PlayThisFrame();
  Advance(0.4);
  PlayThisFrame();
  Advance(0.4);
  EXPECT_TRUE(source->isPlaying()) << "a second Play must start the clip over";
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  source->Stop();
  Advance(1.0);
  EXPECT_FALSE(source->isPlaying()) << "a stopped clip stays stopped";

  PlayThisFrame();
  Advance(0.5);
  source->Stop();  // already over by itself: nothing to trace
  EXPECT_EQ(AudioLines(), (std::vector<std::pair<std::string, std::string>>{
                              {"test", "play"}, {"test", "play"}, {"test", "stop"}, {"test", "play"}}));
}

TEST_F(AudioSourceTest, DisabledSourceStopsAndIgnoresPlayAndPlayOnAwakeReplaysOnEnable) {
  source->clip = AudioClips::Get("warning");
  source->loop = true;
  source->playOnAwake = true;
  PlayThisFrame();
  speaker->SetActive(false);
  EXPECT_FALSE(source->isPlaying());
  source->Play();
  EXPECT_FALSE(source->isPlaying());
  speaker->SetActive(true);
  EXPECT_TRUE(source->isPlaying()) << "playOnAwake plays as the source is enabled";
  Advance(3.0);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(AudioLines(), (std::vector<std::pair<std::string, std::string>>{
                              {"warning", "play"}, {"warning", "stop"}, {"warning", "play"}}));
}

TEST_F(AudioSourceTest, SceneEndStopsItsSourcesAndLeavesNothingDangling) {
  source->clip = AudioClips::Get("engine");
  source->loop = true;
  PlayThisFrame();
  GameObject* other = scene->CreateObject("Other");
  auto* second = other->AddComponent<AudioSource>();
  second->clip = AudioClips::Get("pickup");
  second->Play();

  scene.reset();  // disables, destroys and frees every source
  Audio::Update(kFrame);
  Audio::StopAll();
  Audio::Update(kFrame);
  const std::string t = trace.str();
  EXPECT_NE(t.find(R"("path":"/Speaker","clip":"engine","action":"stop")"), std::string::npos) << t;
  EXPECT_NE(t.find(R"("path":"/Other","clip":"pickup","action":"stop")"), std::string::npos) << t;
}

// ---- built-in clips ------------------------------------------------------------------

struct ClipCase {
  const char* name;
  float minSeconds, maxSeconds;
  bool loop;
};

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

const ClipCase kClipCases[] = {
    {"engine", 1.5f, 3.f, true},   {"pickup", 0.3f, 0.8f, false},  {"warning", 0.4f, 2.f, true},
    {"victory", 1.5f, 3.f, false}, {"tick", 0.03f, 0.08f, false},  {"hover", 0.06f, 0.15f, false},
    {"fill", 1.9f, 2.1f, false},   {"confirm", 0.3f, 0.6f, false}, {"ambient", 6.f, 10.f, true},
    {"drive", 1.5f, 3.f, true},    {"whoosh", 0.4f, 1.f, false},   {"wellhum", 2.f, 5.f, true},
};

class AudioClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(AudioClipTest, IsAudibleFitsItsRoleAndHasNoClickAtItsEnds) {
  const ClipCase& c = GetParam();
  const AudioClip* clip = AudioClips::Get(c.name);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip, AudioClips::Get(c.name)) << "synthesized once";
  EXPECT_EQ(clip->name, c.name);
  EXPECT_EQ(clip->sampleRate, 44100);
  EXPECT_GE(clip->length(), c.minSeconds);
  EXPECT_LE(clip->length(), c.maxSeconds);

  const size_t known = clip->frames();  // before the samples are made
  const std::vector<float>& s = clip->Samples();
  EXPECT_EQ(s.size(), known) << "the length known beforehand is the length made";
  double sumSquares = 0, peak = 0, maxStep = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    ASSERT_TRUE(std::isfinite(s[i])) << i;
    sumSquares += double(s[i]) * s[i];
    peak = std::max(peak, double(std::fabs(s[i])));
    if (i > 0) maxStep = std::max(maxStep, double(std::fabs(s[i] - s[i - 1])));
  }
  EXPECT_GT(std::sqrt(sumSquares / s.size()), 0.02) << "audible";
  EXPECT_LE(peak, 1.0);
  EXPECT_LT(std::fabs(s.front()), 0.01) << "starts from silence";
  if (c.loop)
    EXPECT_LE(std::fabs(s.front() - s.back()), 1.5 * maxStep) << "the wrap is no bigger than any other step";
  else
    EXPECT_LT(std::fabs(s.back()), 0.01) << "fades out";
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, AudioClipTest, ::testing::ValuesIn(kClipCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AudioClips, UnknownNameHasNoClip) { EXPECT_EQ(AudioClips::Get("Engine"), nullptr); }

// ---- the device path ------------------------------------------------------------------

void RunRealTime(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Audio::Update(0.01f);
  }
}

// Runs `child` in a forked process and returns its exit status. OpenAL reads
// its configuration once per process, and the child's environment is its own.
template <class F>
int InChild(F&& child) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int code = child();
    std::fflush(nullptr);
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Level {
  float fade, player, effects, heard;
  const char* what;
};
constexpr Level kLevels[] = {
    {1.f, 1.f, 1.f, 1.f, "full volume"},
    {0.25f, 1.f, 1.f, 0.25f, "the master volume reaches the device"},
    {1.f, 0.5f, 0.5f, 0.25f, "the player's volume and effects volume reach the device"},
};

// The device is opened in a child process: OpenAL reads its configuration
// once per process, and the child's environment is its own.
TEST(AudioDevice, PickupPlaysOnceIntoAWaveFile) {
  const fs::path dir = fs::temp_directory_path() / ("gf-audio-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path wav = dir / "out.wav", conf = dir / "alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
                      << "[wave]\nfile = " << wav.string() << "\n";

  const int status = InChild([&] {
    unsetenv("ALSOFT_DRIVERS");
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    if (!Audio::InitDevice()) return 10;
    int code = 0;
    {
      Scene scene("device");
      auto* s = scene.CreateObject("Speaker")->AddComponent<AudioSource>();
      scene.Activate();
      s->clip = AudioClips::Get("pickup");
      // Once at full volume, then with the fader's master volume at a
      // quarter, then with the player's volume and effects volume at a half.
      for (const Level& l : kLevels) {
        Audio::SetMasterVolume(l.fade);
        Audio::SetPlayerVolume(l.player, l.effects);
        s->Play();
        if (!s->isPlaying()) code = 11;
        RunRealTime(0.9);
        if (code == 0 && s->isPlaying()) code = 12;  // the device says it is over
      }
    }
    Audio::SetPlayerVolume(1.f, 1.f);
    Audio::Shutdown();
    return code;
  });
  ASSERT_EQ(status, 0) << "10: no device, 11: not playing after Play, 12: still playing 0.9 s later";

  const Wav w = ReadWav(wav);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  ASSERT_EQ(w.rate, 44100);
  // Each play is found by its sound, not by the clock: a loaded machine
  // (a sanitizer build, a parallel run) starts the device and the plays
  // late. A play is a run of sound with no gap of 0.15 s inside it.
  struct Heard {
    int peak = 0;
    size_t first = 0, last = 0;
    double seconds(int rate) const { return double(last - first) / rate; }
  };
  std::vector<Heard> plays;
  const size_t gap = static_cast<size_t>(0.15 * w.rate);
  for (size_t i = 0; i < w.samples.size(); ++i) {
    const int a = std::abs(int(w.samples[i]));
    if (a <= 300) continue;
    if (plays.empty() || i - plays.back().last > gap) plays.push_back({0, i, i});
    plays.back().peak = std::max(plays.back().peak, a);
    plays.back().last = i;
  }
  ASSERT_EQ(plays.size(), std::size(kLevels)) << "the device wrote every play, each once";
  const Heard& full = plays[0];
  EXPECT_GT(full.peak, 32767 / 10);
  EXPECT_GT(full.seconds(w.rate), 0.25) << "the chime rings out";
  EXPECT_LT(full.seconds(w.rate), 0.55) << "and plays once";
  for (size_t i = 1; i < std::size(kLevels); ++i)
    EXPECT_NEAR(double(plays[i].peak) / full.peak, kLevels[i].heard, 0.05) << kLevels[i].what;
  fs::remove_all(dir);
}

TEST(AudioDevice, NoDeviceWarnsOnceAndPlaysSilently) {
  const fs::path log = fs::temp_directory_path() / ("gf-audio-stderr-" + std::to_string(getpid()));
  const int status = InChild([&] {
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    unsetenv("ALSOFT_CONF");
    if (!std::freopen(log.c_str(), "w", stderr)) return 20;
    if (Audio::InitDevice() || Audio::InitDevice() || Audio::hasDevice()) return 21;
    Scene scene("silent");
    auto* s = scene.CreateObject("Speaker")->AddComponent<AudioSource>();
    scene.Activate();
    s->clip = AudioClips::Get("tick");
    s->Play();
    Audio::Update(kFrame);
    if (!s->isPlaying()) return 22;
    for (int i = 0; i < 10; ++i) Audio::Update(kFrame);
    return s->isPlaying() ? 23 : 0;
  });
  std::ifstream in(log);
  const std::string err{std::istreambuf_iterator<char>(in), {}};
  fs::remove(log);
  ASSERT_EQ(status, 0) << "21: a device opened, 22/23: the silent backend lost the clip's length\n" << err;
  size_t warnings = 0;
  for (size_t at = err.find("gazeflight: warning: no audio device ("); at != std::string::npos;
       at = err.find("gazeflight: warning: no audio device (", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << err;
  EXPECT_NE(err.find("); playing silently\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace gf
