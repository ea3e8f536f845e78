// The game as a player plays it with a game controller in hand, for the test of a pad steering in
// network play (net_pad_test.sh). No real pad can be plugged into the test machine, so this
// program attaches a virtual one before the game starts, and then runs the game's own command
// line, unchanged. A second thread works the pad from commands read from a FIFO, one a line:
//   press BUTTON      holds a button down (SDL's names: dpup, dpdown, a, b, start, back)
//   release BUTTON    lets it go
// and says each on stderr once it is done. The window takes the pad's presses only while it has
// the keyboard focus, as for a real pad.
//   net_pad_guest FIFO VELMORA_ARGUMENTS...

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "net_pad_guest: %s\n", why.c_str());
  std::fflush(stderr);
  std::_Exit(2);
}

// A pad SDL maps as a game controller: every controller button and axis declared, numbered as
// SDL numbers them.
SDL_Joystick* AttachPad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.name = "Test pad";
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
  desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) Fail(std::string("cannot attach a pad: ") + SDL_GetError());
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  if (!pad) Fail(std::string("cannot open the pad: ") + SDL_GetError());
  return pad;
}

// Works the pad from the commands in `fifo` until its last writer closes it. The commands come
// while the game plays: once the game ends, SDL, shut down with it, has closed the pad.
void WorkPad(SDL_Joystick* pad, std::string fifo) {
  std::ifstream commands(fifo);
  if (!commands) Fail("cannot read " + fifo);
  std::string line;
  while (std::getline(commands, line)) {
    std::istringstream words(line);
    std::string verb, name;
    words >> verb >> name;
    if (verb.empty()) continue;
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    if ((verb != "press" && verb != "release") || button == SDL_CONTROLLER_BUTTON_INVALID) {
      Fail("unknown command '" + line + "'");
    }
    const bool down = verb == "press";
    if (SDL_JoystickSetVirtualButton(pad, button, down ? SDL_PRESSED : SDL_RELEASED) != 0) {
      Fail(std::string("cannot set the pad's ") + name + ": " + SDL_GetError());
    }
    std::fprintf(stderr, "net_pad_guest: %s %s\n", verb.c_str(), name.c_str());
    std::fflush(stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: net_pad_guest FIFO VELMORA_ARGUMENTS...\n");
    return 2;
  }
  // As the game does before it starts SDL: its own handlers end it on signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The pad is there before the window opens, as one plugged in before the game starts.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    Fail(std::string("no joysticks: ") + SDL_GetError());
  }
  SDL_Joystick* pad = AttachPad();
  std::thread(WorkPad, pad, std::string(argv[1])).detach();

  // The game's command line is the rest, after the program's own name as main() would get it.
  std::vector<char*> arguments{argv[0]};
  arguments.insert(arguments.end(), argv + 2, argv + argc + 1);  // with argv's closing null
  return velmora::RunFromCommandLine(argc - 1, arguments.data());
}
