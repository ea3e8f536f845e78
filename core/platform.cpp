/*
 * Keeps one pointer to the backend in use, which is never null because a shared NullBackend stands
 * in, and ends the program by throwing ProgramEnd.
 */
#include "core/platform.h"

#include <cstdio>

#include "core/game_state.h"

namespace velmora {

namespace {
NullBackend nullBackend;
Backend* installed = &nullBackend;
}  // namespace

PollInfo PollInfoNow() {
  PollInfo poll;
  poll.screen = CurrentScreen();
  poll.playerCount = gs.playerCount;
  // Index 0 is filler, so players 1 and 2 index directly.
  poll.motion = {0, gs.p1Move, gs.p2Move};
  return poll;
}

void InstallBackend(Backend* backend) {
  installed = backend ? backend : &nullBackend;
}

Backend& CurrentBackend() {
  return *installed;
}

void EndProgram(int status) {
  throw ProgramEnd{status};
}

void FatalError(const std::string& message) {
  CurrentBackend().Shutdown();
  std::fprintf(stderr, "velmora: %s\n", message.c_str());
  std::fflush(stderr);
  EndProgram(1);
}

}  // namespace velmora
