#pragma once
// What the libraries under SDL print while the window opens, held back. SDL's video drivers
// load others (Wayland's client library, Mesa, D-Bus) that write to stderr themselves, about
// what they tried. When no window can open, the game says why in one line of its own, and
// their lines before it only bury the one that says what to do; so they are caught in a
// temporary file instead. They are never thrown away unseen: when the window opens they go to
// stderr as they were (a driver's warning may matter then), and when it does not, --verbose
// shows them after the game's line. This is how a build tool or package manager treats what a
// program under it prints: kept, and shown where it helps.

#include <string>

namespace velmora {

class StderrCapture {
 public:
  // From now on, what this process and the processes it starts write to stderr goes to a
  // temporary file. When that cannot be arranged, stderr stays as it is.
  StderrCapture();
  // Ends the capture if Finish did not; what was caught is dropped.
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Gives stderr back and returns what was written to it meanwhile ("" after the first call).
  std::string Finish();

 private:
  int saved_ = -1;  // stderr as it was, while the capture lasts
  int file_ = -1;   // the temporary file that takes it meanwhile
};

}  // namespace velmora
