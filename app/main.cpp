#include <cstdlib>

#include "app/app.h"

int main(int argc, char** argv) {
  const int status = velmora::RunFromCommandLine(argc, argv);
#ifdef __EMSCRIPTEN__
  // Under node the game may have slept on its way here (to let node hand it a signal), and
  // what main returns after such a sleep is lost: the status leaves by exit instead.
  std::exit(status);
#endif
  return status;
}
