// A recording keeps up with play in its file: at most half a second behind, through the
// match's opening wipe too, which polls no keys for most of a second.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/game_screen.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/recorder.h"
#include "frontend/frontend.h"
#include "platform/headless/demo_recorder.h"
#include "platform/headless/headless_backend.h"
#include "test_support.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

// Hands everything to the recorder and notes when each key was polled and how many keys there
// were.
class TimedListener : public InputListener {
 public:
  explicit TimedListener(DemoRecorder& recorder) : recorder_(recorder) {}
  void Polled(const std::string& key) override {
    if (!key.empty()) {
      ++keys;
      lastKey = Clock::now();
    }
    recorder_.Polled(key);
  }
  void ClockRead(double seconds) override { recorder_.ClockRead(seconds); }
  void Paced() override { recorder_.Paced(); }

  int keys = 0;
  Clock::time_point lastKey;

 private:
  DemoRecorder& recorder_;
};

// The keys written so far to the recording's one temporary file in the current folder.
int KeysInTheTemporaryFile() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.path().filename().string().rfind(".r.txt.", 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A key line may type several keys, one word each.
    int keys = 0;
    for (std::size_t at = text.find("\nkey "); at != std::string::npos;
         at = text.find("\nkey ", at + 1)) {
      const std::size_t end = text.find('\n', at + 1);
      if (end == std::string::npos) break;  // a line not yet written whole
      for (std::size_t space = text.find(' ', at); space < end; space = text.find(' ', space + 1)) {
        ++keys;
      }
    }
    return keys;
  }
  return -1;
}

// The scripted game, with an opening wipe as slow as the window's (a second for its 160
// steps), that looks at the recording's file at every step of the wipe.
class SlowWipe : public HeadlessBackend {
 public:
  SlowWipe(Script script, const TimedListener& listener)
      : HeadlessBackend(std::move(script)), listener_(listener) {}
  void PaceWipe() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    ++steps;
    if (Clock::now() - listener_.lastKey < std::chrono::milliseconds(500)) return;
    ++stepsLate;
    if (KeysInTheTemporaryFile() != listener_.keys) ++stepsBehind;
  }

  int steps = 0;        // steps of the wipe
  int stepsLate = 0;    // of them, half a second or more after the last key
  int stepsBehind = 0;  // of those, with a key not yet in the file

 private:
  const TimedListener& listener_;
};

class RecordingPaceTest : public testing::GameInFolderTest {};

TEST_F(RecordingPaceTest, TheOpeningWipeWritesTheRecordingOutWithinHalfASecond) {
  // A two-player match: the last key starts it, and the wipe follows at once.
  std::string error;
  auto script =
      ParseScript("wait 1\nkey down enter\nwait 2\nkey down enter\nwait 3\n", "s", &error);
  ASSERT_TRUE(script) << error;
  DemoRecorder recorder;
  TimedListener listener(recorder);
  SlowWipe backend(std::move(*script), listener);
  ResetMachine();
  ASSERT_TRUE(recorder.Begin("r.txt", &error)) << error;
  SetInputListener(&listener);
  InstallBackend(&backend);
  EXPECT_EQ(RunGame(), 0);
  InstallBackend(nullptr);
  SetInputListener(nullptr);
  EXPECT_TRUE(recorder.Finish(&error)) << error;

  EXPECT_EQ(backend.steps, 160);
  ASSERT_GT(backend.stepsLate, 0) << "the wipe was over within half a second of the last key";
  EXPECT_EQ(backend.stepsBehind, 0) << "of " << backend.stepsLate << " steps";
}

}  // namespace
}  // namespace velmora
