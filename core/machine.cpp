/*
 * Returns the program to its starting state by calling the services' own resets; newly added
 * lasting state needs one too.
 */
#include "core/machine.h"

#include "core/clock.h"
#include "core/files.h"
#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/recorder.h"
#include "core/screen.h"

namespace velmora {

void ResetMachine() {
  ResetGameState();
  ResetDisplay();
  ResetRandom();
  keyQueue.Clear();
  SetDataFolders({});
  SetInputListener(nullptr);
  ResetScreen();
}

}  // namespace velmora
