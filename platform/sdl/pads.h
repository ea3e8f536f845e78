#pragma once
// Game controllers in the window. SDL's game controller API opens every pad as it is connected
// (and those already there at start-up) and closes it when it goes; its buttons and left stick
// become keys in the game's key queue (PadKeys), so scripts, recordings and replays see pad play
// exactly as keyboard play.

#include <map>
#include <string>
#include <vector>

#include "core/platform.h"
#include "platform/interactive/pad_keys.h"
#include "platform/interactive/window_options.h"

union SDL_Event;
struct _SDL_GameController;

namespace velmora {

class Pads {
 public:
  // `stats`: notes about pads the game cannot use go to stderr (--stats). `buttons`: the
  // player's own buttons for the game's actions, by SDL's button names (the settings' [pads]).
  Pads(bool stats, const std::vector<KeyBinding>& buttons);
  // Closes every pad.
  ~Pads();
  Pads(const Pads&) = delete;
  Pads& operator=(const Pads&) = delete;

  // Starts SDL's game controller subsystem; pads already connected arrive as events. When it
  // cannot start, the game goes on with the keyboard alone. Called by the backend's Open.
  void Start();
  // Handles `event` if it is a pad's: opens or closes the pad, or gives the key that its control
  // means on the screen the last poll (`poll`) named; other events are left alone. Called by
  // the window backend for every event it does not handle itself.
  std::string HandleEvent(const SDL_Event& event, const PollInfo& poll);
  // Called at every poll after the events: at a match pass's poll with nothing waiting in the
  // key queue (`queueEmpty`), the key, if any, that makes a paddle follow what its pad holds.
  std::string AtPoll(const PollInfo& poll, bool queueEmpty);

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
