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
// A transport whose arriving packets the test queues itself; what is sent goes to Send.
class QueueTransport : public Transport {
 public:
  void SendReliable(const Message& message) override { Send(message, true); }
  void SendUnreliable(const Message& message) override { Send(message, false); }
  std::optional<Event> Receive(int timeoutMs) override {
    if (arriving.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 1)));
      return std::nullopt;
    }
    Event event = arriving.front();
    arriving.pop_front();
    return event;
  }
  Clock::time_point LastHeard() const override { return Clock::now(); }
  int RoundTripMs() const override { return 0; }
  std::uint64_t Malformed() const override { return 0; }
  void SetSeal(std::unique_ptr<PacketSeal>) override {}
  std::uint64_t Forged() const override { return 0; }
  void PrepareForPlay(int) override {}
  void Close(int) override {}

  std::deque<Event> arriving;

 protected:
  virtual void Send(const Message& message, bool reliable) = 0;
};

// Keeps what the lockstep sent, on each channel.
class FakeTransport : public QueueTransport {
 public:
  // The last packet of keys the lockstep sent.
  Keys LastKeys() const { return std::get<Keys>(unreliable.back()); }
  void Arrive(const Message& message) { arriving.push_back({Event::Kind::kMessage, message}); }

  std::vector<Message> reliable, unreliable;

 private:
  void Send(const Message& message, bool isReliable) override {
    (isReliable ? reliable : unreliable).push_back(message);
  }
};

// A waiting screen that keeps what it showed and gives up when told to.
class FakeScreen : public WaitingScreen {
 public:
  void Show(const std::vector<std::string>& shown) override { lines = shown; }
  void Hide() override {}
  bool GaveUp() override { return giveUp; }
  void ShowEnd(const std::vector<std::string>& shown) override { ended = shown; }
  std::vector<std::string> lines, ended;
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
  EXPECT_TRUE(screen.ended.empty()) << "the player who gave up needs no telling";
}

TEST_F(NetLockstep, WhenTheOtherMachineGoesTheWindowSaysWhyInTheWordsOfStderr) {
  struct Case {
    const char* what;
    std::optional<Bye> bye;  // else the connection just drops
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a goodbye", Bye{Bye::Reason::kLeft, 0, 0}, 1, "the other player left"},
      {"a game that ended", Bye{Bye::Reason::kEnded, 0, 0}, 0, "the other player's game ended"},
      {"a dropped connection", std::nullopt, 1, "the other player left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeTransport link;
    FakeScreen screen;
    LockstepBackend lockstep{inner, link, screen, recorder, settings};
    if (c.bye) {
      link.Arrive(*c.bye);
    } else {
      link.arriving.push_back({Event::Kind::kDisconnected, {}, 0});
    }
    ::testing::internal::CaptureStderr();
    std::optional<int> status;
    // The game ends at the first poll that needs the other machine's keys.
    for (int poll = 1; poll <= 5 && !status; ++poll) {
      try {
        lockstep.BeforePoll(PollInfo{});
      } catch (const ProgramEnd& end) {
        status = end.status;
      }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velmora: " + c.said + "\n");
    EXPECT_EQ(status, c.status);
    std::string sentence = c.said;
    sentence[0] = 'T';
    EXPECT_EQ(screen.ended, (std::vector<std::string>{sentence, "A key closes the window"}));
  }
}

// One end of a connection between two lockstep backends in the same thread: what one sends
// arrives at the other at once.
class LinkedTransport : public QueueTransport {
 public:
  LinkedTransport* other = nullptr;

 private:
  void Send(const Message& message, bool) override {
    other->arriving.push_back({Event::Kind::kMessage, message});
  }
};

// Types one key at each of a run of polls: a distinct letter from `first` on.
class TypingBackend : public NullBackend {
 public:
  TypingBackend(std::uint32_t from, std::uint32_t to, char first)
      : from_(from), to_(to), first_(first) {}
  void BeforePoll(const PollInfo&) override {
    ++poll_;
    if (poll_ >= from_ && poll_ <= to_) keyQueue.Push(std::string(1, Letter(poll_)));
  }
  char Letter(std::uint32_t poll) const { return static_cast<char>(first_ + (poll - from_)); }

 private:
  std::uint32_t poll_ = 0, from_, to_;
  char first_;
};

struct DelayChange {
  const char* name;
  int from, to;
  std::uint32_t proposedAfter;  // the host's poll after which it proposes the change
};

void PrintTo(const DelayChange& change, std::ostream* out) {
  *out << change.name;
}

class NetDelayChange : public ::testing::TestWithParam<DelayChange> {
 protected:
  void SetUp() override { ResetMachine(); }
};

TEST_P(NetDelayChange, KeysTypedAroundTheChangeLandInOrderAtTheSamePollsOnBothSides) {
  const DelayChange& change = GetParam();
  constexpr std::uint32_t kFirstKey = 20, kLastKey = 44, kPolls = 80;
  TypingBackend hostTyping(kFirstKey, kLastKey, 'a'), guestTyping(kFirstKey, kLastKey, 'A');
  LinkedTransport hostLink, guestLink;
  hostLink.other = &guestLink;
  guestLink.other = &hostLink;
  NoWaitingScreen screen;
  DemoRecorder hostRecorder, guestRecorder;
  LockstepBackend host(hostTyping, hostLink, screen, hostRecorder,
                       {.guest = false, .speed = 1000, .delay = change.from});
  LockstepBackend guest(guestTyping, guestLink, screen, guestRecorder,
                        {.guest = true, .speed = 1000, .delay = change.from});

  // The keys that reached the game on each side, and the poll they did.
  std::vector<std::pair<std::uint32_t, std::string>> landed[2];
  std::uint32_t changeFrom = 0;
  for (std::uint32_t poll = 1; poll <= kPolls; ++poll) {
    LockstepBackend* sides[2] = {&host, &guest};
    for (int side = 0; side < 2; ++side) {
      sides[side]->BeforePoll(PollInfo{});
      while (keyQueue.Size() > 0) landed[side].emplace_back(poll, keyQueue.Pop());
    }
    if (poll == change.proposedAfter) changeFrom = host.ProposeDelay(change.to);
  }
  EXPECT_EQ(guest.ProposeDelay(change.from), 0u) << "only the host changes the delay";
  // Proposed between two polls, the change rides with the next poll's keys and starts with the
  // poll after that.
  ASSERT_EQ(changeFrom, change.proposedAfter + 2);

  // The keys of each typed poll land D polls later, D the delay of the poll they were typed
  // at, or with those of the poll before when those land later still; the host's first.
  std::vector<std::pair<std::uint32_t, std::string>> expected;
  std::uint32_t due = 0;
  for (std::uint32_t typed = 1; typed <= kLastKey; ++typed) {
    due = std::max<std::uint32_t>(due, typed + (typed >= changeFrom ? change.to : change.from));
    if (typed < kFirstKey) continue;  // polls with no keys still land
    expected.emplace_back(due, std::string(1, hostTyping.Letter(typed)));
    expected.emplace_back(due, std::string(1, guestTyping.Letter(typed)));
  }
  EXPECT_EQ(landed[0], expected) << "the host";
  EXPECT_EQ(landed[1], expected) << "the guest";
  for (const LockstepBackend* side : {&host, &guest}) {
    EXPECT_EQ(side->Stats().delayChanges, 1);
    EXPECT_EQ(side->Stats().largestDelay, std::max(change.from, change.to));
    EXPECT_EQ(side->Stats().malformed, 0u);
    EXPECT_EQ(side->DelayFor(kPolls), change.to);
  }
}

INSTANTIATE_TEST_SUITE_P(, NetDelayChange,
                         ::testing::Values(DelayChange{"Raise2To5", 2, 5, 28},
                                           DelayChange{"Lower5To2", 5, 2, 28},
                                           DelayChange{"Lower9To3BeforeTheKeys", 9, 3, 15},
                                           DelayChange{"Raise3To12AfterTheKeysBegin", 3, 12, 21},
                                           DelayChange{"Lower12To2AsTheKeysEnd", 12, 2, 40}),
                         [](const ::testing::TestParamInfo<DelayChange>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(NetLockstep, AChangeOfTheDelayTooLateOrNotTheHostsIsNotTrusted) {
  struct Case {
    const char* what;
    bool guest;
    Keys packet;
    bool trusted;
  } cases[] = {
      // After the host's polls 1 and 2 the guest may already use the delay of poll 3.
      {"from a poll whose keys could be in use", true, Keys{2, 3, {{}}, 3, 5}, false},
      {"from the first poll no keys can be in use for", true, Keys{2, 3, {{}}, 4, 5}, true},
      {"the guest's own", false, Keys{2, 3, {{}}, 4, 5}, false},
  };
  for (const Case& c : cases) {
    ResetMachine();
    FakeTransport fake;
    LockstepBackend side(inner, fake, screen, recorder,
                         {.guest = c.guest, .speed = 1000, .delay = 2});
    side.BeforePoll(PollInfo{});
    side.BeforePoll(PollInfo{});
    fake.Arrive(Keys{2, 1, {{}, {}}});
    fake.Arrive(c.packet);
    side.BeforePoll(PollInfo{});
    EXPECT_EQ(side.Stats().malformed, c.trusted ? 0u : 1u) << c.what;
    EXPECT_EQ(side.DelayFor(10), c.trusted ? 5 : 2) << c.what;
    if (c.trusted) {
      // Once taken, the same change again is a repeat; another for the same poll is not.
      fake.Arrive(Keys{3, 3, {{}}, 4, 5});
      fake.Arrive(Keys{3, 3, {{}}, 4, 6});
      side.BeforePoll(PollInfo{});
      EXPECT_EQ(side.Stats().malformed, 1u) << c.what;
      EXPECT_EQ(side.DelayFor(10), 5) << c.what;
    }
  }
}

}  // namespace
}  // namespace velmora
