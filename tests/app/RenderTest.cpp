// The desktop program's frames, checked through --screenshot under a virtual
// X server of the test's own: the panel's words and bar, the gem where the
// fixture puts it, and the stereo pair's two eyes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/RunBinary.h"
#include "app/VirtualDisplay.h"
#include "menus/Medals.h"

namespace gf::test {
namespace {

bool HaveXvfb() { return std::system("command -v Xvfb >/dev/null 2>&1") == 0; }

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Frame LoadPng(const std::string& path) {
  Frame f;
  int n = 0;
  unsigned char* data = stbi_load(path.c_str(), &f.width, &f.height, &n, 3);
  if (data) {
    f.rgb.assign(data, data + static_cast<size_t>(f.width) * f.height * 3);
    stbi_image_free(data);
  }
  return f;
}

struct Blob {
  int count = 0;
  double cx = 0, cy = 0;
};

// Pixels in [x0, x1) x [y0, y1) that pass `keep`, and their centre.
template <class Pred>
Blob Find(const Frame& f, int x0, int y0, int x1, int y1, Pred keep) {
  Blob b;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = f.At(x, y);
      if (!keep(p[0], p[1], p[2])) continue;
      ++b.count;
      b.cx += x;
      b.cy += y;
    }
  if (b.count) {
    b.cx /= b.count;
    b.cy /= b.count;
  }
  return b;
}

bool White(int r, int g, int b) { return r > 215 && g > 215 && b > 215; }
bool GemGreen(int r, int g, int b) { return g > 120 && g > 2 * r && g > 2 * b; }
bool Amber(int r, int g, int b) { return r > 200 && g > 140 && g < 230 && b < 110; }

// Where the fixture's camera (75 degrees vertical, at the origin, looking
// along +Z) puts a world point, in pixels of a view `w` wide and 720 high.
double ScreenX(double x, double z, int w) { return w / 2.0 + 360.0 / std::tan(37.5 * 3.14159265 / 180.0) * x / z; }

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(display_.Start()) << "Xvfb did not start";
  }

  RunResult Shoot(const std::string& png, const std::string& extra = "",
                  const std::string& fixture = "render_panel.json") {
    const std::string cmd = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display_.display() +
                            " ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 '" + GF_BINARY + "' --scene '" +
                            FixturePath(fixture) + "' --prefs '" + TempPath("prefs") + "' --screenshot '" + png +
                            "' --at 0.3 " + extra + " 2>'" + TempPath("err") + "'";
    RunResult r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = ReadFile(TempPath("err"));
    return r;
  }

  // The game's own scene at level 1, played from `script`: what a headless
  // run traces, and a still of the window `at` seconds in.
  std::string HeadlessTrace(const std::string& script, int seconds) {
    const RunResult r = RunBinary("--headless --start-level 1 --seconds " + std::to_string(seconds) +
                                  " --trace - --prefs '" + TempPath("hprefs") + "' --input '" + script + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }
  Frame ShootLevel1(const std::string& script, double at) {
    const std::string png = TempPath("level1.png");
    std::remove(TempPath("prefs").c_str());
    const std::string cmd = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" + display_.display() +
                            " ALSOFT_DRIVERS=null ASAN_OPTIONS=detect_leaks=0 '" + GF_BINARY +
                            "' --start-level 1 --prefs '" + TempPath("prefs") + "' --input '" + script +
                            "' --screenshot '" + png + "' --at " + std::to_string(at) + " --fps 90 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return LoadPng(png);
  }

  VirtualDisplay display_;
};

// The time and the text of the first `label` line for `path` whose text
// starts with `prefix`; a negative time when there is none.
std::pair<double, std::string> FirstLabel(const std::string& trace, const std::string& path,
                                          const std::string& prefix = "") {
  std::istringstream lines(trace);
  const std::string key = "\"path\":\"" + path + "\",\"text\":\"" + prefix;
  for (std::string line; std::getline(lines, line);)
    if (const size_t at = line.find(key); at != std::string::npos) {
      const size_t from = at + key.size() - prefix.size();
      return {std::stod(line.substr(line.find("\"t\":") + 4)), line.substr(from, line.find('"', from) - from)};
    }
  return {-1.0, ""};
}

TEST_F(RenderTest, AMonoFrameShowsThePanelsWordsItsHalfFilledBarAndTheGemWhereTheyStand) {
  const std::string png = TempPath("mono.png");
  const RunResult r = Shoot(png);
  ASSERT_EQ(r.status, 0) << r.err;
  const Frame f = LoadPng(png);
  ASSERT_EQ(f.width, 1280);
  ASSERT_EQ(f.height, 720);

  // The panel spans x -1.15..0.35 and y -0.6..0.6 at 3 m; its title sits in
  // the upper half, the bar in the lower.
  const int left = static_cast<int>(ScreenX(-1.15, 3.0, 1280)), right = static_cast<int>(ScreenX(0.35, 3.0, 1280));
  const Blob words = Find(f, left, 266, right, 360, White);
  EXPECT_GT(words.count, 800) << "no lettering on the panel";

  // Filled from the left: amber only in the bar's left half.
  const double barCentre = ScreenX(-0.4, 3.0, 1280);
  const Blob fill = Find(f, left, 360, right, 454, Amber);
  EXPECT_GT(fill.count, 1000);
  EXPECT_LT(fill.cx, barCentre);
  EXPECT_EQ(Find(f, static_cast<int>(barCentre) + 8, 360, right, 454, Amber).count, 0);

  // The gem is at x 1.2, z 4: right of centre, on the horizon.
  const Blob gem = Find(f, 0, 0, f.width, f.height, GemGreen);
  EXPECT_GT(gem.count, 300);
  EXPECT_NEAR(gem.cx, ScreenX(1.2, 4.0, 1280), 25.0);
  EXPECT_NEAR(gem.cy, 360.0, 40.0);
}

TEST_F(RenderTest, StereoHalvesAreTwoEyesOfOneView) {
  const std::string png = TempPath("stereo.png");
  const RunResult r = Shoot(png, "--stereo");
  ASSERT_EQ(r.status, 0) << r.err;
  const Frame f = LoadPng(png);
  ASSERT_EQ(f.width, 1280);
  const int half = f.width / 2;

  const Blob leftGem = Find(f, 0, 0, half, f.height, GemGreen);
  const Blob rightGem = Find(f, half, 0, f.width, f.height, GemGreen);
  ASSERT_GT(leftGem.count, 200);
  ASSERT_GT(rightGem.count, 200);
  // 64 mm apart, a gem 4 m away shifts by about 7.5 pixels between the eyes,
  // and the left eye sees it further right.
  const double disparity = leftGem.cx - (rightGem.cx - half);
  EXPECT_GT(disparity, 4.0);
  EXPECT_LT(disparity, 11.0);
  EXPECT_NEAR(leftGem.cy, rightGem.cy, 2.0);

  // Alike but not the same picture: most pixels nearly match.
  int differ = 0, total = 0;
  for (int y = 0; y < f.height; y += 2)
    for (int x = 0; x < half; x += 2) {
      const unsigned char *a = f.At(x, y), *b = f.At(x + half, y);
      ++total;
      if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 60) ++differ;
    }
  EXPECT_GT(differ, 0);
  EXPECT_LT(differ, total / 10);
}

// A block stands between the eye and the panel: the panel's words are still
// read, in one view and in both eyes.
TEST_F(RenderTest, PanelsDrawOverTheWorldNearerThanThem) {
  for (const char* extra : {"", "--stereo"}) {
    SCOPED_TRACE(extra);
    const std::string png = TempPath("overlay.png");
    const RunResult r = Shoot(png, extra, "render_overlay.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const Frame f = LoadPng(png);
    ASSERT_EQ(f.width, 1280);
    const int eyes = *extra ? 2 : 1, eyeW = f.width / eyes;
    for (int e = 0; e < eyes; ++e) {
      // The block covers the middle of the view; the title sits in it.
      const Blob words = Find(f, e * eyeW + eyeW / 2 - 120, 300, e * eyeW + eyeW / 2 + 120, 420, White);
      const Blob block = Find(f, e * eyeW, 0, (e + 1) * eyeW, f.height,
                              [](int r, int g, int b) { return r > 80 && r > 3 * g && r > 3 * b; });
      EXPECT_GT(block.count, 8000) << "the block is not in front of the panel";
      EXPECT_GT(words.count, 300) << "the block hides the panel's words";
    }
  }
}

// Pixels where two frames of the same view differ clearly.
int Differ(const Frame& a, const Frame& b) {
  int n = 0;
  for (size_t i = 0; i + 2 < a.rgb.size() && i + 2 < b.rgb.size(); i += 3)
    if (std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]) >
        40)
      ++n;
  return n;
}

TEST_F(RenderTest, DustStreaksShowInFlightAndNotAtRest) {
  Frame shots[3];
  const char* fixtures[] = {"render_sky.json", "render_dust_rest.json", "render_dust_moving.json"};
  for (int i = 0; i < 3; ++i) {
    const std::string png = TempPath(std::to_string(i) + ".png");
    const RunResult r = Shoot(png, "", fixtures[i]);
    ASSERT_EQ(r.status, 0) << r.err;
    shots[i] = LoadPng(png);
    ASSERT_EQ(shots[i].width, 1280);
  }
  EXPECT_EQ(Differ(shots[0], shots[1]), 0) << "motes at rest";
  EXPECT_GT(Differ(shots[0], shots[2]), 1500) << "no streaks in flight";
}

// The game's own level 1, flown through its first gem: the frame just after
// the pick-up has a burst of white-hot light where the gem was, which the
// frame just before it has not. When the pick-up happens is read off a headless
// run of the same script.
TEST_F(RenderTest, APickUpBurstsInTheFramesAfterIt) {
  const std::string script = FixturePath("level1_pickup.script");
  const double picked = FirstLabel(HeadlessTrace(script, 12), "/Player/Head/HUD/Count", "1/").first;
  ASSERT_GT(picked, 0) << "the script never reaches the first gem";
  auto hot = [&](double at) {
    const Frame f = ShootLevel1(script, at);
    return Find(f, 440, 160, 840, 560, [](int r, int g, int b) { return r > 200 && g > 230 && b > 230; }).count;
  };
  const int before = hot(picked - 0.08), after = hot(picked + 0.06);
  EXPECT_GT(after, 1500);
  EXPECT_GT(after, 4 * before);
}

// Hard steps between neighbouring pixels in a box: what stair-stepped edges
// are made of.
int HardSteps(const Frame& f, int x0, int y0, int x1, int y1) {
  int n = 0;
  auto sum = [&](int x, int y) { return f.At(x, y)[0] + f.At(x, y)[1] + f.At(x, y)[2]; };
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (std::abs(sum(x, y) - sum(x + 1, y)) > 180 || std::abs(sum(x, y) - sum(x, y + 1)) > 180) ++n;
  return n;
}

TEST_F(RenderTest, TheEdgePassSmoothsWhatMultisamplingWouldHave) {
  Frame shots[2];
  const char* modes[] = {"--antialias off", "--antialias fxaa"};
  for (int i = 0; i < 2; ++i) {
    const std::string png = TempPath(std::to_string(i) + ".png");
    const RunResult r = Shoot(png, modes[i]);
    ASSERT_EQ(r.status, 0) << r.err;
    shots[i] = LoadPng(png);
    ASSERT_EQ(shots[i].width, 1280);
  }
  // Around the gem, right of centre on the horizon.
  const int cx = static_cast<int>(ScreenX(1.2, 4.0, 1280));
  const int off = HardSteps(shots[0], cx - 60, 300, cx + 60, 420),
            fxaa = HardSteps(shots[1], cx - 60, 300, cx + 60, 420);
  EXPECT_GT(off, 40);
  EXPECT_LT(fxaa * 3, off * 2);
  // Smoothing, not blurring: the gem stays where it was, as large.
  const Blob a = Find(shots[0], 0, 0, 1280, 720, GemGreen), b = Find(shots[1], 0, 0, 1280, 720, GemGreen);
  EXPECT_NEAR(a.cx, b.cx, 1.5);
  EXPECT_NEAR(b.count, a.count, a.count * 0.1);
}

TEST_F(RenderTest, TheLensPassLeavesEachEyesCornersBlackAndItsCentreLit) {
  const std::string png = TempPath("lens.png");
  const RunResult r = Shoot(png, "--stereo --lens");
  ASSERT_EQ(r.status, 0) << r.err;
  const Frame f = LoadPng(png);
  ASSERT_EQ(f.width, 1280);
  auto lit = [](int r, int g, int b) { return r + g + b > 6; };
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    const int x0 = eye * 640;
    for (auto [x, y] : {std::pair{0, 0}, {600, 0}, {0, 680}, {600, 680}})
      EXPECT_EQ(Find(f, x0 + x, y, x0 + x + 40, y + 40, lit).count, 0) << "corner " << x << "," << y;
    // The centre sees the sky, lit everywhere.
    EXPECT_GT(Find(f, x0 + 280, 320, x0 + 360, 400, lit).count, 80 * 80 * 9 / 10);
  }
  // The gem stays in both eyes, nearer the middle than without the lens.
  const Blob left = Find(f, 0, 0, 640, 720, GemGreen), right = Find(f, 640, 0, 1280, 720, GemGreen);
  EXPECT_GT(left.count, 50);
  EXPECT_GT(right.count, 50);
  EXPECT_LT(left.cx - 320, ScreenX(1.2, 4.0, 640) - 320);
}

// Level 1 flown straight through: the finish screen names the medal in its
// colour, in a line of its own between the medal times and the bars. Which
// medal, and when the screen comes up, is read off a headless run.
TEST_F(RenderTest, TheFinishScreensMedalLabelIsReadable) {
  const std::string script = FixturePath("level1_pickup.script");
  std::string trace = HeadlessTrace(script, 20);
  // The last medal label of the run is the finish screen's.
  std::pair<double, std::string> shown{-1.0, ""};
  for (auto next = FirstLabel(trace, "/Screens/Finish/Medal"); next.first >= 0;) {
    shown = next;
    trace = trace.substr(trace.find("/Screens/Finish/Medal") + 1);
    next = FirstLabel(trace, "/Screens/Finish/Medal");
  }
  ASSERT_GT(shown.first, 0) << "the run never finishes";
  const std::string& medal = shown.second;
  int tier = 0;
  for (int t = 1; t <= 3; ++t)
    if (medal == MedalName(t)) tier = t;
  const Color want = MedalColor(tier) * 255.f;
  const Frame f = ShootLevel1(script, shown.first + 1.8);
  ASSERT_EQ(f.width, 1280);
  auto inMedalColour = [&](int r, int g, int b) {
    return std::abs(r - want.r) < 30 && std::abs(g - want.g) < 30 && std::abs(b - want.b) < 30;
  };
  // The label's line, centred below the medal times.
  const Blob label = Find(f, 440, 420, 840, 490, inMedalColour);
  EXPECT_GT(label.count, 250) << medal;
  EXPECT_NEAR(label.cx, 640.0, 30.0);
  // Its letters stand out from the panel behind them.
  const Blob panel = Find(f, 440, 420, 840, 490, [](int r, int g, int b) { return r + g + b < 120; });
  EXPECT_GT(panel.count, 5 * label.count);
}

TEST_F(RenderTest, AScreenFadedToBlackCoversEverything) {
  const std::string png = TempPath("faded.png");
  const RunResult r = Shoot(png, "", "render_faded.json");
  ASSERT_EQ(r.status, 0) << r.err;
  const Frame f = LoadPng(png);
  ASSERT_FALSE(f.rgb.empty());
  EXPECT_EQ(Find(f, 0, 0, f.width, f.height, [](int r, int g, int b) { return r + g + b > 12; }).count, 0);
}

TEST_F(RenderTest, AScreenshotThatCannotBeTakenOrWrittenFailsTheRunWithStatus4) {
  struct Case {
    const char* name;
    std::string png, extra;
    const char* message;
  };
  const Case cases[] = {
      {"missing folder", "/nonexistent-folder/shot.png", "",
       "gazeflight: screenshot: cannot write /nonexistent-folder/shot.png (No such file or directory)\n"},
      {"full device", "/dev/full", "", "gazeflight: screenshot: cannot write /dev/full (No space left on device)\n"},
      {"run over first", TempPath("late.png"), "--frames 3",
       "gazeflight: no screenshot was saved: the run ended at "},  // real seconds, whatever they came to
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = Shoot(c.png, c.extra);
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(DesktopWithoutDisplay, SaysSoInOneLineAndExits1) {
  const std::string err = TempPath("err");
  const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ALSOFT_DRIVERS=null '" +
                          std::string(GF_BINARY) + "' --scene '" + FixturePath("render_panel.json") + "' --prefs '" +
                          TempPath("prefs") + "' 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(ReadFile(err), "gazeflight: no display found; run with --headless (add --autopilot to watch a demo)\n");
}

}  // namespace
}  // namespace gf::test
