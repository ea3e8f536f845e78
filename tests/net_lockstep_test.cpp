// The lockstep on a transport played by the test: what it sends at each poll, what it takes
// from the other machine's packets, and how it stops waiting.

#include <algorithm>
#include <deque>
#include <thread>

#include "core/keyboard.h"
#include "platform/headless/demo_recorder.h"
#include "platform/net/net_backend.h"
#include "test_support.h"

namespace velmora {
namespace {

using namespace velmora::net;

// A connection whose other end is the test: what the lockstep sends is kept, and what the test
// queues arrives.
class FakeTransport : public Transport {
 public:
  void SendReliable(const Message& message) override { reliable.push_back(message); }
  void SendUnreliable(const Message& message) override { unreliable.push_back(message); }
  std::optional<Event> Receive(int timeoutMs) override {
    if (arriving.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 2)));
      return std::nullopt;
    }
    Event event = arriving.front();
    arriving.pop_front();
    return event;
  }
  Clock::time_point LastHeard() const override { return Clock::now(); }
  int RoundTripMs() const override { return 0; }
  std::uint64_t Malformed() const override { return 0; }
  void Close(int) override {}

  // The last packet of keys the lockstep sent.
  Keys LastKeys() const { return std::get<Keys>(unreliable.back()); }
  void Arrive(const Message& message) { arriving.push_back({Event::Kind::kMessage, message}); }

  std::vector<Message> reliable, unreliable;
  std::deque<Event> arriving;
};

// A waiting screen that keeps what it showed and gives up when told to.
class FakeScreen : public WaitingScreen {
 public:
  void Show(const std::vector<std::string>& shown) override { lines = shown; }
  void Hide() override {}
  bool GaveUp() override { return giveUp; }
  std::vector<std::string> lines;
  bool giveUp = false;
};

class NetLockstep : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  // Runs one poll; the status it ended the program with, if it did.
  std::optional<int> Poll() {
    try {
      lockstep.BeforePoll(PollInfo{});
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    return std::nullopt;
  }

  NullBackend inner;
  FakeTransport link;
  FakeScreen screen;
  DemoRecorder recorder;
  LockstepSettings settings{.guest = false, .speed = 1000, .delay = 2};
  LockstepBackend lockstep{inner, link, screen, recorder, settings};
};

TEST_F(NetLockstep, KeysAreRepeatedUntilAcknowledgedAndEachPollOfTheOthersIsTakenOnce) {
  ASSERT_FALSE(Poll());
  ASSERT_FALSE(Poll());
  EXPECT_EQ(link.LastKeys(), (Keys{0, 1, {{}, {}}})) << "polls 1 and 2, nothing acknowledged";
  // The other machine has this one's poll 1, and sends its polls 1 and 2; then the same again,
  // as a repeat that crossed the acknowledgement.
  link.Arrive(Keys{1, 1, {{"q"}, {}}});
  link.Arrive(Keys{1, 1, {{"q"}, {}}});
  ASSERT_FALSE(Poll());
  EXPECT_EQ(link.LastKeys(), (Keys{2, 2, {{}, {}}})) << "acknowledges 2, repeats 2 and 3";
  EXPECT_EQ(keyQueue.Pop(), "q") << "the guest's key typed at poll 1 takes effect at poll 3";
  EXPECT_EQ(keyQueue.Size(), 0u) << "the repeat was not taken twice";
  link.Arrive(Keys{3, 3, {{}}});
  ASSERT_FALSE(Poll());
  EXPECT_EQ(link.LastKeys(), (Keys{3, 4, {{}}})) << "all up to 3 acknowledged";
  EXPECT_EQ(lockstep.Stats().malformed, 0u);
  // A packet that acknowledges a poll not sent yet, or starts past a gap, is not trusted.
  link.Arrive(Keys{99, 4, {{"q"}}});
  link.Arrive(Keys{4, 9, {{"q"}}});
  link.Arrive(Keys{4, 4, {{}}});
  ASSERT_FALSE(Poll());
  EXPECT_EQ(lockstep.Stats().malformed, 2u);
  EXPECT_EQ(keyQueue.Size(), 0u);
}

TEST_F(NetLockstep, AWaitShowsHowLongAndEscapeGivesUpWithStatusOne) {
  ASSERT_FALSE(Poll());
  ASSERT_FALSE(Poll());
  screen.giveUp = true;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Poll(), 1) << "nothing from the other machine: the notice shows, and Escape ends";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velmora: gave up waiting for the other player\n");
  EXPECT_EQ(screen.lines, (std::vector<std::string>{"Waiting for player 2...", "Waited 0 s of 30 s",
                                                    "Escape gives up"}));
  // While it waited it kept sending its keys, at a steady pace, for the other to hear.
  EXPECT_GE(link.unreliable.size(), 2u + 20u);
}

}  // namespace
}  // namespace velmora
