#include "platform/common/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// Under node the process's signals are node's: a C handler never runs. Listeners on node's
// process object take them instead and note the first in `flag`, as OnEndSignal does; a second
// one removes them and sends itself the signal again, which then ends node the ordinary way.
EM_JS(void, ListenForEndSignals, (volatile std::sig_atomic_t * flag), {
  var numbers = require('os').constants.signals;
  var names = [ 'SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT' ];
  var listeners = {};
  Module.velmoraEndSignals = listeners;
  names.forEach(function(name) {
    listeners[name] = function() {
      if (HEAP32[flag >> 2] != 0) {
        names.forEach(function(other) { process.removeListener(other, listeners[other]); });
        process.kill(process.pid, name);
        return;
      }
      HEAP32[flag >> 2] = numbers[name];
    };
    process.on(name, listeners[name]);
  });
});

EM_JS(void, StopListeningForEndSignals, (), {
  var listeners = Module.velmoraEndSignals;
  if (!listeners) return;
  Object.keys(listeners).forEach(function(name) { process.removeListener(name, listeners[name]); });
  Module.velmoraEndSignals = undefined;
});

#endif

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

#ifdef __EMSCRIPTEN__
// node hears a signal only between turns of its event loop, and the game runs on without
// giving it one: so now and then at a poll it sleeps for no time (through ASYNCIFY), which lets
// a signal that came meanwhile reach the listeners. Often enough that a signal ends the game
// without a wait anyone would notice, seldom enough to cost a scripted run nothing much.
void LetNodeHearSignals() {
  static double last = 0;
  const double now = emscripten_get_now();
  if (now - last < 20) return;
  last = now;
  emscripten_sleep(0);
}
#endif

}  // namespace

EndSignals::EndSignals() {
  ++holders;
#ifdef __EMSCRIPTEN__
  if (holders == 1) ListenForEndSignals(&endSignal);
#endif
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
#ifdef __EMSCRIPTEN__
  if (holders == 1) StopListeningForEndSignals();
#endif
  // The old handlers first, so that no signal can come between forgetting and giving back.
  for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &old_[i], nullptr);
  }
  if (--holders == 0) endSignal = 0;
}

int PendingEndSignal() {
#ifdef __EMSCRIPTEN__
  if (holders > 0 && !endSignal) LetNodeHearSignals();
#endif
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
