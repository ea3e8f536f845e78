// The end signals: a first one waits for the game's next poll, a second ends the process, and
// a signal that came while main's handlers were the only ones (before the window opened) is
// still there when the window's own handlers are in place.

#include "platform/common/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

namespace velmora {
namespace {

void (*CurrentHandler(int signal))(int) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

TEST(EndSignals, ASignalIsKeptUntilTheLastHandlersGoAndTheOldOnesComeBack) {
  const auto before = CurrentHandler(SIGTERM);
  ASSERT_EQ(PendingEndSignal(), 0);
  {
    EndSignals main;
    std::raise(SIGTERM);
    EXPECT_EQ(PendingEndSignal(), SIGTERM);
    {
      EndSignals window;
      EXPECT_EQ(PendingEndSignal(), SIGTERM) << "the window forgot a signal that came before";
    }
    EXPECT_EQ(PendingEndSignal(), SIGTERM);
    EXPECT_NE(CurrentHandler(SIGTERM), before);
  }
  EXPECT_EQ(PendingEndSignal(), 0);
  EXPECT_EQ(CurrentHandler(SIGTERM), before);
}

TEST(EndSignalsDeathTest, ASecondSignalEndsTheProcessAsItWould) {
  const std::pair<int, int> cases[] = {{SIGINT, SIGINT}, {SIGTERM, SIGHUP}, {SIGQUIT, SIGTERM}};
  for (const auto& [first, second] : cases) {
    SCOPED_TRACE(strsignal(first));
    EXPECT_EXIT(
        {
          EndSignals signals;
          std::raise(first);
          if (PendingEndSignal() != first) std::_Exit(1);
          std::raise(second);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(second), "");
  }
}

}  // namespace
}  // namespace velmora
