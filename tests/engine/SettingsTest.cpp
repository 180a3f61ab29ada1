// Settings: the file round-trips, bad values and damaged files never reach
// the game (and nothing of the player's is lost), overrides last one run,
// and the panel's changes land on the range's steps and on disk.
#include "engine/prefs/Settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/audio/Audio.h"
#include "flight/FlightModule.h"
#include "gaze/GazeModule.h"

namespace gf {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A key's value as the settings hold it (on/off as 1/0).
float Of(const PlayerSettings& s, const char* key) { return s.Get(*Settings::Find(key)); }

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gf-settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    file = dir / "gazeflight" / "settings.json";
  }
  void TearDown() override {
    Settings::OpenInMemory();
    std::error_code ec;
    fs::permissions(dir / "gazeflight", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  fs::path dir, file;
};

TEST_F(SettingsTest, AMissingFileMeansTheDefaultsAndIsNotCreated) {
  EXPECT_TRUE(Settings::Open(file.string()).empty());
  EXPECT_EQ(Settings::current(), PlayerSettings{});
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsTest, ChangesAreSavedAndReadBack) {
  Settings::Open(file.string());
  ASSERT_TRUE(Settings::Change("gazeFillTime", 1.5f));
  ASSERT_TRUE(Settings::Change("invertY", 1.f));
  ASSERT_TRUE(Settings::Change("volume", 0.3f));
  EXPECT_FALSE(Settings::Change("loudness", 1.f));
  Settings::OpenInMemory();
  EXPECT_TRUE(Settings::Open(file.string()).empty());
  EXPECT_EQ(Of(Settings::current(), "gazeFillTime"), 1.5f);
  EXPECT_TRUE(Of(Settings::current(), "invertY"));
  EXPECT_EQ(Of(Settings::current(), "volume"), 0.3f);
  EXPECT_FLOAT_EQ(Audio::masterVolume(), 1.f);  // the player's volume sits under the fader's, not in it
  // Written whole, with nothing left beside it.
  const auto j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["volume"], 0.3);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(SettingsTest, ThePanelStepsWithinTheRange) {
  Settings::OpenInMemory();
  struct Row {
    const char* key;
    float asked, got;
  } const rows[] = {
      {"volume", 1.7f, 1.f},         {"volume", -0.2f, 0.f},           {"volume", 0.1f + 0.1f + 0.1f, 0.3f},
      {"gazeFillTime", 0.5f, 1.f},   {"gazeFillTime", 3.1f, 3.f},      {"gazeFillTime", 1.26f, 1.25f},
      {"fieldOfView", 101.f, 100.f}, {"mouseSensitivity", NAN, 0.25f},
  };
  for (const Row& r : rows) {
    Settings::Change(r.key, r.asked);
    EXPECT_EQ(Settings::Get(Settings::current(), *Settings::Find(r.key)), r.got) << r.key << " " << r.asked;
  }
}

// The file holds what the panel shows: every step, down and up, is the
// shortest decimal that reads back to it ("0.9", never "0.90000004").
TEST_F(SettingsTest, EveryStepIsWrittenAsItsShortDecimal) {
  Settings::Open(file.string());
  for (const char* key : {"volume", "gazeFillTime", "mouseSensitivity"}) {
    const Settings::Key& k = *Settings::Find(key);
    for (float direction : {-1.f, 1.f}) {
      for (int i = 0; i < 16; ++i) {
        Settings::Change(key, Settings::Get(Settings::current(), k) + direction * k.step);
        const std::string text = nlohmann::json::parse(Read(file))[key].dump();
        EXPECT_LE(text.size(), 4u) << key << " written as " << text;
      }
    }
  }
}

TEST_F(SettingsTest, BadValuesInTheFileKeepTheirDefaultsAndSayWhy) {
  fs::create_directories(file.parent_path());
  Write(file, R"({"volume": 7, "gazeFillTime": 2.5, "invertY": "yes", "fieldOfView": null,
                  "futureThing": {"a": [1, 2]}})");
  const auto warnings = Settings::Open(file.string());
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_NE(warnings[0].find("volume must be a number from 0 to 1"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("invertY must be true or false"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("fieldOfView must be a number from 50 to 100"), std::string::npos) << warnings[2];
  EXPECT_EQ(Of(Settings::current(), "volume"), 1.f);
  EXPECT_EQ(Of(Settings::current(), "gazeFillTime"), 2.5f);
  EXPECT_FALSE(Of(Settings::current(), "invertY"));
  // A key of a newer game survives this one saving the file.
  Settings::Change("cameraShake", 0.f);
  const auto j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["futureThing"], nlohmann::json::parse(R"({"a": [1, 2]})"));
  EXPECT_EQ(j["cameraShake"], false);
}

TEST_F(SettingsTest, ADamagedFileIsMovedAsideWithItsBytes) {
  fs::create_directories(file.parent_path());
  for (const char* damaged : {"{\"volume\": 0.5", "[1, 2]", "", "\x89PNG"}) {
    SCOPED_TRACE(damaged);
    Write(file, damaged);
    Write(file.string() + ".corrupt-1", "an older one");
    // A report only looks.
    EXPECT_EQ(Settings::Open(file.string(), /*readOnly=*/true).size(), 1u);
    EXPECT_EQ(Read(file), damaged);
    const auto warnings = Settings::Open(file.string());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("corrupt-2"), std::string::npos) << warnings[0];
    EXPECT_EQ(Read(file.string() + ".corrupt-2"), damaged);
    EXPECT_EQ(Read(file.string() + ".corrupt-1"), "an older one");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Settings::current(), PlayerSettings{});
    fs::remove(file.string() + ".corrupt-2");
  }
}

// Another program (`settings set`, a second game) changed the file after
// this game read it: the game's next save keeps that change and writes only
// the keys the game itself changed.
TEST_F(SettingsTest, ASaveKeepsWhatAnotherProgramChangedMeanwhile) {
  fs::create_directories(file.parent_path());
  Write(file, R"({"volume": 0.5, "invertY": false})");
  Settings::Open(file.string());
  Write(file, R"({"volume": 0.5, "invertY": true, "fieldOfView": 90, "newerGame": [1]})");  // meanwhile
  Settings::Change("volume", 0.3f);
  auto j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["volume"], 0.3);
  EXPECT_EQ(j["invertY"], true) << "the other program's change was put back";
  EXPECT_EQ(j["fieldOfView"], 90);
  EXPECT_EQ(j["newerGame"], nlohmann::json::parse("[1]"));
  EXPECT_FALSE(Of(Settings::current(), "invertY")) << "this game plays on with what it read";

  // The same for the settings command's whole-set save: only what differs
  // from what it read is its change.
  PlayerSettings next = Settings::stored();
  next.Set(*Settings::Find("gazeFillTime"), 1.5f);
  Write(file, R"({"volume": 0.8, "invertY": true})");  // meanwhile
  std::string error;
  ASSERT_TRUE(Settings::Save(next, error)) << error;
  j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["gazeFillTime"], 1.5);
  EXPECT_EQ(j["volume"], 0.3) << "changed by this game before: still its own";
  EXPECT_EQ(j["invertY"], true);
}

TEST_F(SettingsTest, OverridesLastTheRunAndAreNeverSaved) {
  Settings::Open(file.string());
  ASSERT_FALSE(Settings::Override("cameraShake", "off"));
  ASSERT_FALSE(Settings::Override("volume", "0.25"));
  EXPECT_FALSE(Of(Settings::current(), "cameraShake"));
  Settings::Change("gazeFillTime", 3.f);
  Settings::Change("volume", 0.5f);  // chosen in the game: replaces the flag's value
  EXPECT_EQ(Of(Settings::current(), "volume"), 0.5f);
  EXPECT_FALSE(Of(Settings::current(), "cameraShake"));
  const auto j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["cameraShake"], true);
  EXPECT_EQ(j["volume"], 0.5);
}

TEST_F(SettingsTest, ParseRefusesWhatIsNotInRange) {
  struct Row {
    const char *key, *text, *message;
  } const rows[] = {
      {"volume", "1.01", "volume must be a number from 0 to 1 (got \"1.01\")"},
      {"volume", "nan", "volume must be a number from 0 to 1"},
      {"volume", "0.5x", "volume must be a number from 0 to 1"},
      {"volume", " 0.5", "volume must be a number from 0 to 1"},
      {"volume", "", "volume must be a number from 0 to 1"},
      {"gazeFillTime", "0.99", "gazeFillTime must be a number from 1 to 3"},
      {"mouseSensitivity", "inf", "mouseSensitivity must be a number from 0.25 to 4"},
      {"selectByClick", "maybe", "selectByClick must be true or false"},
      {"snapTurn", "20", "snapTurn must be off, smooth, 15, 30, 45 or 90 (got \"20\")"},
      {"pointWith", "1", "pointWith must be head or controller"},
      {"Volume", "1", "unknown setting \"Volume\""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + r.text);
    PlayerSettings s;
    const auto why = Settings::Parse(r.key, r.text, s);
    ASSERT_TRUE(why) << r.key << " " << r.text;
    EXPECT_NE(why->find(r.message), std::string::npos) << *why;
    EXPECT_EQ(s, PlayerSettings{});
  }
  PlayerSettings s;
  EXPECT_FALSE(Settings::Parse("gazeFillTime", "3", s));
  EXPECT_FALSE(Settings::Parse("selectByClick", "on", s));
  EXPECT_EQ(Of(s, "gazeFillTime"), 3.f);
  EXPECT_TRUE(Of(s, "selectByClick"));
  EXPECT_FALSE(Settings::Parse("snapTurn", "smooth", s));
  EXPECT_EQ(GazeSettings::SnapTurnDegrees(s), 0.f);
}

// A setting of named choices is kept by name in the file, read back by
// name, and a name this game does not know keeps the default.
TEST_F(SettingsTest, ChoicesAreKeptByName) {
  fs::create_directories(file.parent_path());
  Write(file, R"({"snapTurn": "45", "pointWith": "wand", "thrustToward": 1})");
  const auto warnings = Settings::Open(file.string());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("pointWith must be head or controller (found \"wand\"); using Controller"),
            std::string::npos)
      << warnings[0];
  EXPECT_EQ(GazeSettings::SnapTurnDegrees(Settings::current()), 45.f);
  EXPECT_TRUE(GazeSettings::PointWithController(Settings::current()));
  EXPECT_FALSE(FlightSettings::ThrustTowardController(Settings::current()));
  Settings::Change("pointWith", 0.f);
  const auto j = nlohmann::json::parse(Read(file));
  EXPECT_EQ(j["pointWith"], "head");
  EXPECT_EQ(j["snapTurn"], "45");
  EXPECT_EQ(Settings::Format(*Settings::Find("snapTurn"), 3.f), "30\u00b0");
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenKeepsTheChangeForTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes through permissions";
  fs::create_directories(file.parent_path());
  Write(file, R"({"volume": 0.5})");
  Settings::Open(file.string());
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_TRUE(Settings::Change("volume", 0.8f));
  EXPECT_EQ(Of(Settings::current(), "volume"), 0.8f);
  EXPECT_EQ(nlohmann::json::parse(Read(file))["volume"], 0.5);  // the old file, whole
}

TEST_F(SettingsTest, ASaveWaitsOutAnotherWriterAndNeverWritesPastItsLock) {
  fs::create_directories(file.parent_path());
  Write(file, R"({"volume": 0.5})");
  Settings::Open(file.string());
  PlayerSettings next = Settings::stored();
  next.Set(*Settings::Find("gazeFillTime"), 1.5f);
  // Another program's hold on the folder, as a slow write's would be: the
  // lock is the open file's, so a second open of the folder is another holder.
  const int other = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  std::string error;
  EXPECT_FALSE(Settings::Save(next, error)) << "written while another held the folder";
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  EXPECT_EQ(Read(file), R"({"volume": 0.5})") << "the other program's file was written over";

  // Held for less than the wait (longer than the two seconds it once gave
  // up after): the save waits, then writes.
  std::thread letGo([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ::close(other);
  });
  EXPECT_TRUE(Settings::Save(next, error)) << error;
  letGo.join();
  EXPECT_EQ(nlohmann::json::parse(Read(file))["gazeFillTime"], 1.5);
}

TEST_F(SettingsTest, DefaultPathFollowsTheEnvironment) {
  struct Case {
    const char *settings, *xdg, *home, *want;
  } const cases[] = {
      {"/games/s.json", "/xdg", "/home/p", "/games/s.json"},
      {nullptr, "/xdg", "/home/p", "/xdg/gazeflight/settings.json"},
      {nullptr, nullptr, "/home/p", "/home/p/.config/gazeflight/settings.json"},
      {nullptr, "relative/dir", "/home/p", "/home/p/.config/gazeflight/settings.json"},
  };
  const char* names[] = {"GAZEFLIGHT_SETTINGS", "XDG_CONFIG_HOME", "HOME"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  for (const Case& c : cases) {
    const char* values[] = {c.settings, c.xdg, c.home};
    testing::Message row;
    for (int i = 0; i < 3; ++i) row << names[i] << "=" << (values[i] ? values[i] : "(unset)") << " ";
    SCOPED_TRACE(row);
    for (int i = 0; i < 3; ++i) values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    EXPECT_EQ(Settings::DefaultPath(), c.want);
  }
  for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], saved[i]->c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace gf
