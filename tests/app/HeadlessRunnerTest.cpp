// Whole headless runs through the binary: the trace, the ways a run ends,
// the load error status, and that a run repeats byte for byte.
#include <gtest/gtest.h>

#include "app/Options.h"
#include "app/RunBinary.h"

namespace gf {
namespace {

// Starts the binary headless and compares exit status, error text and trace with fixed strings.
// HeadlessArgs gives the fixture scene and a temporary records file to the tests that run frames,
// and LastLine picks out the trace's end event, which tells how far a run got. Times can be
// written down in advance because they follow from the frame count and not from a clock: frames
// divided by 90, or by the --fps given.
std::string HeadlessArgs(const std::string& extra) {
  return "--headless --scene '" + test::FixturePath("engine_headless.json") + "' --prefs '" + test::TempPath("p.db") +
         "' " + extra;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  // For empty text end - 1 wraps to the largest size_t, which rfind takes as a search of the whole
  // string; nothing is found and the result is empty. A single line has no earlier newline and
  // comes back whole.
  const size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

TEST(HeadlessRunner, TenFramesPrintATraceAndEndNormally) {
  const test::RunResult r = test::RunBinary(HeadlessArgs("--frames 10 --trace -"));
  EXPECT_EQ(r.status, kExitOk) << r.err;
  // rfind with position 0 can match at the very start alone, so this asks whether the trace begins
  // with the scene event.
  EXPECT_EQ(r.out.rfind("{\"t\":0.0000,\"frame\":0,\"ev\":\"scene\",\"name\":\"headless\"}\n", 0), 0u) << r.out;
  EXPECT_EQ(LastLine(r.out), "{\"t\":0.1111,\"frame\":10,\"ev\":\"end\",\"frames\":10,\"simSeconds\":0.1111}");
}

TEST(HeadlessRunner, RunsEndAtTheirLimitOrAtTheScriptsQuit) {
  struct Row {
    const char* what;
    std::string args, script, end;
  };
  // 2 s at 50 fps is 100 frames. In the second row the 90th frame would reach 1.0 s, where the
  // quit falls, so the run ends after 89 frames at 89/90 = 0.9889 s, far short of 500, and the
  // release at 1.5 is not reached.
  const Row rows[] = {
      {"seconds at 50 fps", "--fps 50 --seconds 2", "",
       "{\"t\":2.0000,\"frame\":100,\"ev\":\"end\",\"frames\":100,\"simSeconds\":2.0000}"},
      {"quit before the frame it falls in", "--frames 500 --input -", "0.5 press\n1.0 quit\n1.5 release\n",
       "{\"t\":0.9889,\"frame\":89,\"ev\":\"end\",\"frames\":89,\"simSeconds\":0.9889}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const test::RunResult r = test::RunBinary(HeadlessArgs(row.args + " --trace -"), row.script);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(LastLine(r.out), row.end);
  }
}

TEST(HeadlessRunner, SameSceneScriptAndSeedGiveTheSameTraceBytes) {
  const std::string script = test::TempPath("script.txt");
  // The missing object is named on the script's seventh line, the number the warning must give, so
  // adding a line above it changes the expected text.
  test::WriteFile(script,
                  "0.1 lookat /Panel/Bar\n0.2 press\n0.9 release\n1.0 look 30 -10\n1.1 key p\n1.2 back\n"
                  "1.3 lookat /Panel/Missing\n2.5 quit\n");
  std::string traces[2];
  for (int i = 0; i < 2; ++i) {
    const std::string trace = test::TempPath("trace" + std::to_string(i) + ".jsonl");
    const test::RunResult r =
        test::RunBinary(HeadlessArgs("--seed 7 --input '" + script + "' --trace '" + trace + "'"));
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // An unknown lookat target is a warning, not the end of the run.
    EXPECT_NE(r.err.find("input line 7: lookat: no object at /Panel/Missing"), std::string::npos) << r.err;
    traces[i] = test::ReadFile(trace);
  }
  EXPECT_EQ(traces[0], traces[1]);
  // The rig faces +X and the bar lies ahead along +Z: only a head turned by
  // lookat fills it, half a second after the press.
  EXPECT_NE(traces[0].find("{\"t\":0.6889,\"frame\":62,\"ev\":\"barFilled\",\"path\":\"/Panel/Bar\"}"),
            std::string::npos)
      << traces[0];
  EXPECT_NE(traces[0].find("\"ev\":\"quit\""), std::string::npos);
  // The quit at 2.5 s falls in the 225th frame, so 224 are run: 224/90 = 2.4889.
  EXPECT_EQ(LastLine(traces[0]), "{\"t\":2.4889,\"frame\":224,\"ev\":\"end\",\"frames\":224,\"simSeconds\":2.4889}");
}

TEST(HeadlessRunner, ASceneThatCannotLoadExitsWithStatus3BeforeAnyFrame) {
  const std::string bad = test::FixturePath("bad/unknown_field.json");
  // Spelled out without HeadlessArgs, which would name the fixture scene as well.
  const test::RunResult r =
      test::RunBinary("--headless --frames 5 --trace - --prefs '" + test::TempPath("p.db") + "' --scene '" + bad + "'");
  EXPECT_EQ(r.status, kExitLoadError);
  EXPECT_EQ(r.err, "gazeflight: " + bad +
                       ": /objects/0/components/0/fieldOfVeiw: unknown field (known: nearClipPlane, farClipPlane, "
                       "fieldOfView, aspect, backgroundColor)\n");
  // The trace goes to standard output here, so empty output shows that loading failed before even
  // the scene event was written.
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace gf
