#pragma once
// The signals that ask a program to end (Ctrl+C, SIGTERM, a closed terminal, Ctrl+\) turned
// into an orderly end at the game's next poll, so that what the game writes is completed
// first. A second such signal before then ends the process the ordinary way, in case the game
// is stuck.

#include <csignal>

namespace velmora {

// Handles SIGINT, SIGTERM, SIGHUP and SIGQUIT from construction to destruction, then gives the
// old handlers back; the last of several alive (made and destroyed in turn) forgets any signal
// that came. Made by the command line before a recording begins, so that an end before the first
// poll still completes it, and by the window when it opens.
class EndSignals {
 public:
  EndSignals();
  ~EndSignals();
  EndSignals(const EndSignals&) = delete;
  EndSignals& operator=(const EndSignals&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  struct sigaction old_[sizeof kSignals / sizeof kSignals[0]]{};
};

// The signal that asked the game to end, or 0. Checked by the backends at every poll.
int PendingEndSignal();

// Makes the standard streams safe to use whatever the game was started with: a write to a
// pipe whose reader has gone fails instead of killing the process with SIGPIPE, and a stream
// that was closed is opened on /dev/null, so that no file the game opens later takes its
// number and gets the game's text written into it. Called by the command line at start.
void GuardStandardStreams();

}  // namespace velmora
