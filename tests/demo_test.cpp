// Recording a session as a script and replaying it gives the same game.

#include <cmath>
#include <cstdlib>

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
  // What the recorder hears, as a string of events: '.' a poll with no key, a letter a poll
  // returning that key, 'U' one returning the up arrow, '1' a clock reading of 61.5 and '2' one
  // of 61.75 after the latest poll.
  struct Case {
    const char* what;
    const char* heard;
    const char* written;  // after the header line
  };
  const Case cases[] = {
      {"keys between waits", "..r..U.", "wait 2\nkey r\nwait 3\nkey up\nwait 2\n"},
      {"keys of polls one after another on one line", ".abU..", "wait 1\nkey a b up\nwait 5\n"},
      {"a poll without a key ends the line", "ab.c", "key a b\nwait 3\nkey c\nwait 1\n"},
      {"at most a queue's worth of keys on one line", "abcdefghijklmnopq",
       "key a b c d e f g h i j k l m n o\nwait 15\nkey p q\nwait 2\n"},
      {"a clock reading in a run of keys goes before the wait of the poll it follows", "abc2d.",
       "key a b c d\nwait 2\nclock 61.75\nwait 3\n"},
      {"a clock reading after waits", "...1.", "wait 2\nclock 61.5\nwait 2\n"},
      {"a reading the clock already gives is not written again", "..1..1.2..1",
       "wait 1\nclock 61.5\nwait 3\nclock 61.75\nwait 2\nclock 61.5\nwait 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemoRecorder recorder;
    for (const char* event = c.heard; *event; ++event) {
      switch (*event) {
        case '.':
          recorder.Polled("");
          break;
        case 'U':
          recorder.Polled(std::string("\0H", 2));
          break;
        case '1':
          recorder.ClockRead(61.5);
          break;
        case '2':
          recorder.ClockRead(61.75);
          break;
        default:
          recorder.Polled(std::string(1, *event));
      }
    }
    std::string text = recorder.ScriptText();
    EXPECT_EQ(text.substr(text.find('\n') + 1), c.written);
  }
}

TEST(DemoRecorder, WritesTheClockWithTheDigitsThatGiveTheGameItsSecondsBack) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {61.5, "61.5"},
      {45296.125, "45296.125"},  // rounded to two decimals it seeded another game
      {45296.78, "45296.78"},
      {45296.1234567, "45296.1235"},
      {0.3, "0.3"},
      {86399.99, "86399.99"},
      // Single precision makes these the next day's 0: written as the end of their own day,
      // which reads back as the same seconds.
      {86399.999, "86399.999"},
      {86399.9999999, "86399.999"},
      {std::nextafter(86400.0, 0.0), "86399.999"},
  };
  for (const auto& [reading, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ClockText(reading), text);
    const double read = std::strtod(ClockText(reading).c_str(), nullptr);
    EXPECT_LT(read, 86400.0);
    EXPECT_EQ(static_cast<float>(read), static_cast<float>(reading));
  }
}

}  // namespace
}  // namespace velmora
