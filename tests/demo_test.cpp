// Recording a session as a script and replaying it gives the same game.

#include "core/recorder.h"
#include "platform/headless/demo_recorder.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::GameTest;

// Runs `scriptText` headless and returns the final dump; with `recorder`, records the session.
std::string PlayAndDump(const std::string& scriptText, DemoRecorder* recorder) {
  testing::Run run = testing::RunScript(scriptText, recorder);
  EXPECT_EQ(run.status, 0);
  return DumpText();
}

TEST_F(GameTest, ARecordedSessionReplaysToTheSameState) {
  // A one-player match on Good luck!! with the clock read after player 1's misses, keys typed in
  // bursts (several queued at one poll), and an exit question answered with n.
  const std::string session =
      "clock 45296.78\nwait 1\nkey enter\nwait 2\nkey down down down enter\nwait 2\n"
      "key down enter\nwait 3\nkey a\nwait 40\nkey s\nwait 700\nkey esc x n\nwait 5\n"
      "clock 45310.02\nkey enter\nwait 400\nkey enter z\nwait 300\nkey enter\nwait 50\n";
  DemoRecorder recorder;
  std::string original = PlayAndDump(session, &recorder);
  std::string demo = recorder.ScriptText();
  EXPECT_NE(demo.find("clock 45310.02"), std::string::npos) << demo;

  std::string replayed = PlayAndDump(demo, nullptr);
  EXPECT_EQ(replayed, original);
  EXPECT_GT(gs.roundNo + gs.p2Goals, 0) << "the session should have reached a round end";
}

TEST(DemoRecorder, WritesKeysWaitsAndClockReadingsInScriptForm) {
  DemoRecorder recorder;
  recorder.Polled("");
  recorder.Polled("");
  recorder.Polled("\r");
  recorder.Polled("");
  recorder.Polled("");
  recorder.ClockRead(61.5);
  recorder.Polled(std::string("\0H", 2));
  recorder.Polled("\\");
  std::string text = recorder.ScriptText();
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "wait 2\nkey enter\nwait 2\nclock 61.50\nwait 1\nkey up\nwait 1\nkey \\\nwait 1\n");
}

}  // namespace
}  // namespace velmora
