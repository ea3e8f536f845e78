#include "core/pacing.h"

#include "core/platform.h"
#include "core/recorder.h"

namespace velmora {

void PacePass() {
  CurrentBackend().PacePass();
}

void PaceWipe() {
  // The opening wipe polls no keys for most of a second: a recording is written out here too.
  if (InputListener* listener = CurrentInputListener()) listener->Paced();
  CurrentBackend().PaceWipe();
}

}  // namespace velmora
