#pragma once
// The command line's run: the choice of backend, and running the game on it.

#include <functional>
#include <string>
#include <vector>

#include "platform/net/net_play.h"

namespace velmora {

class Backend;
class DemoRecorder;

// Plays one game on `backend` to its end and completes the recording, when there is one (begun
// by the caller): the one place a recording is completed, on every end of the game. `game`
// plays it and returns its status; left empty, the game runs alone on `backend` with
// `recorder` hearing its keys (network play passes its lockstep run over `backend`). Returns
// the game's exit status, or 1 when it was 0 and the recording could not be written. Called by
// RunFromCommandLine and by tests.
int PlaySession(Backend& backend, DemoRecorder* recorder,
                const std::function<int(Backend&)>& game = {});

// The whole program: reads the command line, opens the chosen backend and runs the game.
// Returns the exit status. Called by main. A network game meets the other player by `meet`
// when it is given (a test's own connection), else on the LAN.
int RunFromCommandLine(int argc, char** argv, const net::Meeting& meet = nullptr);

// The window's icon, from the gfx folder the game plays with: the first of the current folder
// and `folders` that has a gfx/ (as the data files are found). Empty when that gfx/ has no icon.
// Called when the window is made and by tests.
std::string WindowIconPath(const std::vector<std::string>& folders);

}  // namespace velmora
