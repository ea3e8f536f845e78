#pragma once
// A listener for what the game reads from the outside world: the key each poll returned and
// each clock reading. A demo recorder uses it to write a script that replays the session.

#include <string>

namespace velmora {

class InputListener {
 public:
  virtual ~InputListener() = default;
  // Called by PollKey with the key it is about to return ("" for none).
  virtual void Polled(const std::string& key) = 0;
  // Called by ClockSeconds with the reading it is about to return.
  virtual void ClockRead(double seconds) = 0;
  // Called by PaceWipe at each step of the match's opening wipe, which polls no keys for most
  // of a second: a listener that writes as play goes need not wait for the next poll.
  virtual void Paced() {}
};

// Makes `listener` hear every poll and clock reading from now on; nullptr for none. Called by
// the command line for --record, by network play for the keys of both players, by ResetMachine
// and by tests.
void SetInputListener(InputListener* listener);
// The listener set, or nullptr; for PollKey and ClockSeconds.
InputListener* CurrentInputListener();

}  // namespace velmora
