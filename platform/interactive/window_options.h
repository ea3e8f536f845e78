#pragma once
// How the game is played live: its pace, the keys and pauses of a match, and how the window
// shows it (size, shape, scaling). Plain data, filled by the command line.

#include <string>
#include <vector>

#include "platform/interactive/pace.h"

namespace velmora {

// One key or pad button of the player's own for an action of the game: `action` as the settings
// file names it ("player1.up", "menu.enter", ...), `key` a key name as SDL spells it or
// "scancode:NAME" for the key at a place on the keyboard, or a pad button's name as SDL's game
// controllers name it ("a", "leftshoulder", "dpup", ...).
struct KeyBinding {
  std::string action;
  std::string key;
  bool operator==(const KeyBinding&) const = default;
};

struct WindowOptions {
  int speed = kDefaultSpeed;      // match passes per second, 30 to 1000
  bool fullscreen = false;        // start in desktop fullscreen
  bool aspect = true;             // 4:3 as a PC monitor showed this mode; false: square pixels
  bool integerScale = false;      // snap the picture to whole-number scales
  bool smooth = true;             // smooth the last, fractional step of the upscale
  int scale = 3;                  // window width is scale x 320
  std::string renderer;           // SDL render driver name, empty to choose by the machine
  bool stats = false;             // print pacing and CPU figures at exit
  bool keyRepeat = false;         // let the keyboard's auto-repeat reach the match keys too
  bool pauseOnFocusLoss = true;   // pause a match while the window does not have the keyboard
  bool pauseKey = true;           // the Pause key pauses a match (off in network play)
  std::string icon;               // PNG file for the window's icon, empty for none
  std::string title = "Velmora";  // the window's title
  bool holdToMove = false;        // a paddle moves while its direction key is held, not toggled
  std::vector<KeyBinding> keys;   // the player's own keys, each replacing its action's default
  std::vector<KeyBinding> pads;   // the player's own pad buttons (SDL's names), likewise
};

}  // namespace velmora
