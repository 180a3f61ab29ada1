// Input scripts: the lines that stop a run before it starts, when commands
// fall due, and where `lookat` points the head.
#include "app/InputScript.h"

#include <gtest/gtest.h>

#include "app/RunBinary.h"
#include "engine/Scene.h"
#include "gaze/Gaze.h"

namespace gf {
namespace {

TEST(InputScript, BadLinesNameTheFileAndLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"0.5 look 1 2\nsoon press\n", "s.txt:2: expected a time in seconds, got 'soon'"},
      {"1.0 jump\n",
       "s.txt:1: unknown command 'jump' (expected look, lookat, point, pointat, press, release, click, back, blur, "
       "key, "
       "autopilot, "
       "probe or quit)"},
      {"1.0 probe Player\n", "s.txt:1: expected an object path such as /Menus/Start, got 'Player'"},
      {"# warm-up\n\n2.0 press\n1.5 release\n",
       "s.txt:4: time 1.5 is before the previous command's time (times "
       "never go back)"},
      {"-1 press\n", "s.txt:1: a time cannot be negative"},
      {"1.0\n", "s.txt:1: expected a command after the time"},
      {"1.0 look 30\n", "s.txt:1: missing argument: look YAW PITCH"},
      {"1.0 look 30 left\n", "s.txt:1: expected a pitch in degrees, got 'left'"},
      {"1.0 look 30 -10 5\n", "s.txt:1: unexpected '5': look YAW PITCH"},
      {"1.0 press hard\n", "s.txt:1: unexpected 'hard': press"},
      {"1.0 key\n", "s.txt:1: missing argument: key NAME"},
      {"1.0 lookat Menus/Start\n", "s.txt:1: expected an object path such as /Menus/Start, got 'Menus/Start'"},
      {"1.0 autopilot maybe\n", "s.txt:1: expected autopilot on, off, careful or racing, got 'maybe'"},
      {"nan press\n", "s.txt:1: expected a time in seconds, got 'nan'"},
      {"1.0x press\n", "s.txt:1: expected a time in seconds, got '1.0x'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    InputScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(row.text, "s.txt", error)) << row.text;
    EXPECT_EQ(error, row.error);
    // Some rows have a good command ahead of the bad line, such as the look before "soon press"; a
    // failed parse must not leave even that one behind.
    EXPECT_TRUE(script.commands().empty());
  }
}

// The script mixes what a hand-written file may hold: a comment line, a trailing comment, a
// carriage return, a blank line, two commands at one time, and a last line without a newline.
TEST(InputScript, CommandsFallDueOnceInOrder) {
  InputScript script;
  std::string error;
  ASSERT_TRUE(
      script.Parse("# a run\n0 look 30 -10   # trailing comment\r\n\n0.5 press\n0.5 key p\n"
                   "1 autopilot on\n1.0 lookat /Menus/Start\n2 quit",
                   "s.txt", error))
      << error;
  ASSERT_EQ(script.commands().size(), 6u);
  const ScriptCommand& look = script.commands()[0];
  EXPECT_EQ(look.kind, ScriptCommand::Kind::Look);
  EXPECT_EQ(look.yaw, 30.f);
  EXPECT_EQ(look.pitch, -10.f);
  EXPECT_EQ(script.commands()[2].arg, "p");
  EXPECT_TRUE(script.commands()[3].on);
  EXPECT_EQ(script.commands()[4].line, 7);

  // Only the look at 0 is due by 0.4; asking again at the same time gives nothing, since a command
  // is handed out once.
  EXPECT_EQ(script.TakeDue(0.4).size(), 1u);
  EXPECT_EQ(script.TakeDue(0.4).size(), 0u);
  // Ninety frames of 1/90 s sum to a hair under 1: the 1.0 commands are due.
  double t = 0;
  for (int i = 0; i < 90; ++i) t += 1.0 / 90;
  const auto due = script.TakeDue(t);
  // Press and key at 0.5, autopilot and lookat at 1, in script order; quit at 2 is still waiting,
  // so the script is not finished.
  ASSERT_EQ(due.size(), 4u);
  EXPECT_EQ(due[0]->kind, ScriptCommand::Kind::Press);
  EXPECT_EQ(due[3]->kind, ScriptCommand::Kind::LookAt);
  EXPECT_FALSE(script.finished());
  EXPECT_EQ(script.TakeDue(5).size(), 1u);
  EXPECT_TRUE(script.finished());
}

TEST(InputScript, LookAtTurnsTheHeadOntoTheTargetWithinARotatedRig) {
  Scene scene("look");
  GameObject* rig = scene.CreateObject("Rig");
  rig->transform().SetLocalRotation(math::Euler(0, 90, 0));  // the rig faces +X
  rig->transform().SetLocalPosition(Vec3(0, 0, -3));
  GameObject* head = scene.CreateObject("Head", rig);
  head->transform().SetLocalPosition(Vec3(0, 1, 0));
  head->AddComponent<GazeRaycaster>();
  // The eye is at (0, 1, -3), so the first target is dead ahead of the rig, the second a quarter
  // turn to its side, the third below, and the last two behind it.
  const Vec3 targets[] = {{10, 1, -3}, {0, 1, 7}, {5, -4, 2}, {-6, 8, -3}, {-2, 1, -10}};
  // The pointer difference is the target's index, giving T0 to T4, the paths the loop below looks
  // up.
  for (const Vec3& p : targets) scene.CreateObject("T" + std::to_string(&p - targets))->transform().SetLocalPosition(p);
  scene.Activate();

  for (size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE(i);
    float yaw = 0, pitch = 0;
    std::string error;
    ASSERT_TRUE(LookAtAngles(scene, "/T" + std::to_string(i), yaw, pitch, error)) << error;
    // The head tracker's pose, on top of the rig, must look straight at it.
    const Vec3 eye = head->transform().position();
    // The rig's rotation goes on the left because yaw and pitch are relative to the rig; swapped,
    // the angles would be applied in the wrong frame.
    const Vec3 forward = rig->transform().rotation() * math::Euler(pitch, yaw, 0) * math::Forward();
    // Comparing directions, not angles, leaves free how a yaw is written (-180 or 180). The
    // tolerance allows about a quarter of a degree, as the cosine of that is roughly 1 - 1e-5.
    EXPECT_NEAR(glm::dot(forward, glm::normalize(targets[i] - eye)), 1.f, 1e-5f);
  }
  float yaw = 0, pitch = 0;
  std::string error;
  EXPECT_FALSE(LookAtAngles(scene, "/Nowhere", yaw, pitch, error));
  EXPECT_EQ(error, "lookat: no object at /Nowhere");
}

// The script comes through standard input, hence the name <stdin> in the message. Its first line
// is good, so the empty trace shows that the whole script is checked before any of it is played.
TEST(InputScript, ABadLineStopsTheBinaryBeforeTheFirstFrame) {
  const std::string trace = test::TempPath("trace.jsonl");
  const test::RunResult r =
      test::RunBinary("--headless --scene '" + test::FixturePath("engine_headless.json") + "' --prefs '" +
                          test::TempPath("p.db") + "' --trace '" + trace + "' --input -",
                      "0.5 press\n0.7 squeeze\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "<stdin>:2: unknown command 'squeeze' (expected look, lookat, point, pointat, press, release, click, back, "
            "blur, key, "
            "autopilot, probe or quit)\n");
  EXPECT_EQ(test::ReadFile(trace), "");
}

}  // namespace
}  // namespace gf
