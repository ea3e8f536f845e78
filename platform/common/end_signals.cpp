#include "platform/common/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace velmora {

namespace {

volatile std::sig_atomic_t endSignal = 0;
// How many EndSignals are alive: main's for the whole run and the window's own may overlap,
// and only the last to go may forget a signal, or one that came while the window opened would
// be lost.
int holders = 0;

extern "C" void OnEndSignal(int signal) {
  if (endSignal) {
    // Only signal() and raise() here, both safe in a handler; the process ends as the signal
    // would have ended it once the handler returns.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  endSignal = signal;
}

}  // namespace

EndSignals::EndSignals() {
  ++holders;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  // One handler at a time: two different signals at once are still a first and a second.
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
  // A write or a wait that the signal interrupts carries on; the game ends at its next poll.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, &old_[i]);
  }
}

EndSignals::~EndSignals() {
  // The old handlers first, so that no signal can come between forgetting and giving back.
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &old_[i], nullptr);
  }
  if (--holders == 0) endSignal = 0;
}

int PendingEndSignal() {
  return endSignal;
}

void GuardStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() gives the lowest free number, which is this one.
    int opened = ::open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace velmora
