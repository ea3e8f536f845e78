#pragma once
// What the game needs from the machine it runs on, behind one small interface. The window
// backend and the scripted headless backend implement it; the game calls only the free
// functions of screen.h, keyboard.h, clock.h, files.h and pacing.h, which reach it.

#include <array>
#include <string>
#include <string_view>

#include "core/game_screen.h"

namespace velmora {

// What the game is doing at a keyboard poll, as the backend needs to know it: which screen
// polls, and for the pads whose paddles there are and how they move.
struct PollInfo {
  GameScreen screen = GameScreen::kStartUp;
  float playerCount = 0;  // 1 against the computer, 2 for two players
  // 0 when both players play at this machine; in network play the player at this one, 1 or 2.
  int localPlayer = 0;
  // The paddles' motion commands (index 1 and 2: 0 still, 1 up, 2 down) as a key typed at this
  // poll will find them when it takes effect. In network play that is some polls later, after
  // the keys still on their way.
  std::array<float, 3> motion{};
};

// The PollInfo of the game as it is now, with both players at this machine. Called by PollKey.
PollInfo PollInfoNow();

class Backend {
 public:
  virtual ~Backend() = default;
  // Called by PollKey before it takes a key, on the screen that `poll` names: the frame on the
  // display is complete now, so show it if it changed, and feed newly typed keys into the key
  // queue.
  virtual void BeforePoll(const PollInfo& poll) = 0;
  // Called once per match pass, before its poll; holds the passes to the game's pace.
  virtual void PacePass() = 0;
  // Called by the opening wipe every time its lines have moved on a column; holds the wipe to
  // its pace and shows its progress.
  virtual void PaceWipe() = 0;
  // Seconds since midnight, with hundredths. Called when the random generator is reseeded.
  virtual double ClockSeconds() = 0;
  // Called after the display switched between text and graphics mode.
  virtual void ModeChanged() = 0;
  // Called when the text screen was cleared.
  virtual void TextScreenCleared() = 0;
  // Called with text printed on the text screen, which is standard output.
  virtual void WriteText(std::string_view text) = 0;
  // Called before a fatal error ends the program, so the window can go first.
  virtual void Shutdown() = 0;
};

// A backend that shows nothing, has no keys and never waits: for tests of single routines.
class NullBackend : public Backend {
 public:
  void BeforePoll(const PollInfo&) override {}
  void PacePass() override {}
  void PaceWipe() override {}
  double ClockSeconds() override { return clock; }
  void ModeChanged() override {}
  void TextScreenCleared() override {}
  void WriteText(std::string_view text) override { written += text; }
  void Shutdown() override {}
  double clock = 0;     // what ClockSeconds answers
  std::string written;  // everything printed on the text screen
};

// Makes `backend` the one the game talks to; called by the command line, the benchmark and by each
// test. The caller keeps ownership. Passing nullptr installs a shared NullBackend.
void InstallBackend(Backend* backend);
// The installed backend; the service functions call it.
Backend& CurrentBackend();

// Thrown to end the program with an exit status; RunGame catches it and returns the status.
// Ending by unwinding lets tests run the whole game in-process.
struct ProgramEnd {
  int status;
};

// Ends the program with `status`. Called by the farewell, by the backends (window closed,
// script used up) and by FatalError.
[[noreturn]] void EndProgram(int status);

// Ends the program after a failure it cannot go on from: the window closes, the line
// "velmora: <message>" goes to stderr, and the exit status is 1.
[[noreturn]] void FatalError(const std::string& message);

}  // namespace velmora
