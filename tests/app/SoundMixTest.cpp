// The game's sound as a player hears it: the desktop program plays level 5
// into a wave file (the engine, the drive note rising with speed, a pick-up
// chime, the well's hum), and the mix never reaches full scale. The device's
// own limiter is switched off, so a mix that would clip shows as clipped.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "WavFile.h"
#include "app/RunBinary.h"
#include "app/VirtualDisplay.h"

namespace gf::test {
namespace {

TEST(SoundMix, AFlightIntoAWellStaysBelowFullScale) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  VirtualDisplay display;
  ASSERT_TRUE(display.Start()) << "Xvfb did not start";
  const std::string wav = TempPath("mix.wav"), conf = TempPath("alsoft.conf");
  std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = mono\nsample-type = int16\nfrequency = 44100\n"
                      << "output-limiter = false\ndither = false\n[wave]\nfile = " << wav << "\n";
  const std::string cmd = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u ALSOFT_DRIVERS DISPLAY=" + display.display() +
                          " ALSOFT_CONF='" + conf + "' ASAN_OPTIONS=detect_leaks=0 '" + GF_BINARY +
                          "' --start-level 5 --seconds 10 --prefs '" + TempPath("prefs") + "' --input '" +
                          FixturePath("level5_dive.script") + "' 2>'" + TempPath("err") + "'";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadFile(TempPath("err"));

  const Wav w = ReadWav(wav);
  ASSERT_EQ(w.bits, 16);
  ASSERT_GT(w.samples.size(), static_cast<size_t>(w.rate) * 8) << "the run wrote its sound";
  int peak = 0;
  size_t atFull = 0;
  for (int16_t s : w.samples) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (s >= 32767 || s <= -32767) ++atFull;
  }
  EXPECT_EQ(atFull, 0u) << "clipped samples";
  EXPECT_LT(peak, 32767 * 0.95) << "less than 0.5 dB of headroom";
  EXPECT_GT(peak, 32767 * 0.1) << "hardly any sound";
}

}  // namespace
}  // namespace gf::test
