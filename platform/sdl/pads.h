#pragma once
// Game controllers in the window. SDL's game controller API opens every pad as it is connected
// (and those already there at start-up) and closes it when it goes; its buttons and left stick
// become keys in the game's key queue (PadKeys), so scripts, recordings and replays see pad play
// exactly as keyboard play.

#include <map>
#include <string>
#include <vector>

#include "platform/sdl/pad_keys.h"

union SDL_Event;
struct _SDL_GameController;

namespace velmora {

// The screen the pads type for. The window backend cannot ask the game where it is, and the
// game's routines know nothing of pads, so this is told from what the game does:
// - a match pass calls PacePass before it polls (and the opening wipe PaceWipe), and no other
//   screen paces itself, so a poll after one of those, and events handled inside them, belong
//   to the match (`matchRunning`);
// - the exit question is the one screen of a match that polls without passes, and while it waits
//   it alone shows "Exit to main menu? (Y/N)" on row 12, which is read back from the screen;
// - every other poll is a menu or a wait for Enter, where pads type the menu keys.
PadScreen PadScreenNow(bool matchRunning);

class Pads {
 public:
  // `stats`: notes about pads the game cannot use go to stderr (--stats).
  explicit Pads(bool stats) : stats_(stats) {}
  // Closes every pad.
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Starts SDL's game controller subsystem; pads already connected arrive as events. When it
  // cannot start, the game goes on with the keyboard alone. Called by the backend's Open.
  void Start();
  // Handles `event` if it is a pad's: opens or closes the pad, or types the key that its control
  // means now, when `typing`; other events are left alone. Called by the window backend for
  // every event it does not handle itself.
  void HandleEvent(const SDL_Event& event, bool matchRunning, bool typing);
  // Called at every poll after the events: at a match pass's poll (`matchPass`) types the key, if
  // any, that makes a paddle follow what its pad holds.
  void AtPoll(bool matchPass, bool typing);

  // Pads open now; for tests.
  int OpenCount() const { return static_cast<int>(open_.size()); }
  // The player place (1, 2, or 0 for a spare) of the pad with SDL instance id `id`; for tests.
  int PlaceOf(int id) const { return keys_.Place(id); }
  // The notes given so far about pads that are not used; for tests.
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  void Added(int deviceIndex);
  void Removed(int id);
  void JoystickAdded(int deviceIndex);
  void Note(const std::string& note);
  void ShowPlace(int id);

  bool stats_;
  bool started_ = false;
  std::map<int, _SDL_GameController*> open_;  // by SDL instance id
  PadKeys keys_;
  std::vector<std::string> notes_;
};

}  // namespace velmora
