#include "platform/common/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace velmora {

namespace {

volatile std::sig_atomic_t endSignal = 0;

extern "C" void OnEndSignal(int signal) {
  if (endSignal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
  endSignal = signal;
}

}  // namespace

EndSignals::EndSignals() {
  endSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  // A write or a wait that the signal interrupts carries on; the game ends at its next poll.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, &old_[i]);
  }
}

EndSignals::~EndSignals() {
  endSignal = 0;
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &old_[i], nullptr);
  }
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
