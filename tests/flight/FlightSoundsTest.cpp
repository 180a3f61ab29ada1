// The ship's drive note and a well's hum: louder and higher with speed and
// with depth, silent outside play, and each loop started once.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Scene.h"
#include "engine/audio/Audio.h"
#include "engine/physics/Physics.h"
#include "flight/FlightSounds.h"
#include "game/GameManager.h"
#include "play/PlayTestKit.h"

namespace gf {
namespace {

// Each test runs a real scene in which a ship body drives a `FlightSounds` loop and the ship's
// distance to a scaled well drives a `WellHum` loop. The tests change only speed, position or game
// state, advance the clock, then read volume and pitch back from the two audio sources. Game state
// 1 counts as play, and it is global, so teardown puts it back to 0 for whatever test runs next.
class FlightSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_unique<Scene>("sounds");
    GameObject* ship = s->CreateObject("Ship");
    body = ship->AddComponent<Rigidbody>();
    GameObject* driveObject = s->CreateObject("Drive", ship);
    drive = driveObject->AddComponent<AudioSource>();
    drive->clip = AudioClips::Get("drive");
    sounds = driveObject->AddComponent<FlightSounds>();
    sounds->body = body;
    sounds->drive = drive;
    GameObject* well = s->CreateObject("Well");
    well->transform().SetLocalPosition(Vec3(0.f, 0.f, 100.f));
    // The scale acts as the well's radius: 100 - 20 = 80 and 100 + 20 = 120 are the edges the
    // depth rows rely on, so changing it means changing those rows.
    well->transform().SetLocalScale(Vec3(20.f));
    hum = well->AddComponent<AudioSource>();
    hum->clip = AudioClips::Get("wellhum");
    auto* wellHum = well->AddComponent<WellHum>();
    wellHum->listener = &ship->transform();
    wellHum->hum = hum;
    ship_ = ship;
    GameManager::gameState() = 1;
    testkit::Run(std::move(s));
  }
  void TearDown() override {
    GameManager::gameState() = 0;
    testkit::Stop();
  }

  Rigidbody* body = nullptr;
  AudioSource *drive = nullptr, *hum = nullptr;
  FlightSounds* sounds = nullptr;
  GameObject* ship_ = nullptr;
};

TEST_F(FlightSoundsTest, TheDriveNoteRisesWithSpeedAndFallsSilentOutsidePlay) {
  testkit::Advance(1.0);
  EXPECT_TRUE(drive->isPlaying() && drive->loop);
  EXPECT_NEAR(drive->volume, 0.f, 1e-3f) << "at rest";
  float lastPitch = drive->pitch, lastVolume = drive->volume;
  for (float speed : {5.f, 15.f, 30.f}) {
    SCOPED_TRACE(speed);
    body->SetVelocity(Vec3(0.f, 0.f, speed));
    testkit::Advance(1.0);
    EXPECT_GT(drive->pitch, lastPitch);
    // Volume may stay level between two speeds because it tops out at `sounds->volume`, which the
    // check after the loop expects at speed 30; pitch has to keep climbing.
    EXPECT_GE(drive->volume, lastVolume);
    lastPitch = drive->pitch;
    lastVolume = drive->volume;
  }
  EXPECT_NEAR(drive->volume, sounds->volume, 1e-3f);
  GameManager::gameState() = 2;
  testkit::Advance(1.0);
  EXPECT_NEAR(drive->volume, 0.f, 1e-3f);
  EXPECT_TRUE(drive->isPlaying()) << "the loop runs on, silent, so it never restarts with a click";
}

TEST_F(FlightSoundsTest, AWellHumsLouderAndHigherTheDeeperTheShipIs) {
  struct Row {
    float z;  // the ship's place; the well spans z 80 to 120
    bool heard;
  } rows[] = {{0.f, false}, {78.f, false}, {88.f, true}, {96.f, true}, {100.f, true}};
  // Starting below any real reading lets the first audible row, z 88, pass on being audible; the
  // comparisons between depths begin at 96.
  float lastPitch = 0.f, lastVolume = -1.f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.z);
    ship_->transform().SetLocalPosition(Vec3(0.f, 0.f, row.z));
    testkit::Advance(1.0);
    if (!row.heard) {
      EXPECT_NEAR(hum->volume, 0.f, 1e-3f);
      continue;
    }
    EXPECT_GT(hum->volume, lastVolume);
    EXPECT_GT(hum->pitch, lastPitch);
    lastVolume = hum->volume;
    lastPitch = hum->pitch;
  }
  GameManager::gameState() = 0;
  testkit::Advance(1.0);
  EXPECT_NEAR(hum->volume, 0.f, 1e-3f);
}

}  // namespace
}  // namespace gf
