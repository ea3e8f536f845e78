#include "core/pacing.h"

#include "core/platform.h"

namespace velmora {

void PacePass() {
  CurrentBackend().PacePass();
}

void PaceWipe() {
  CurrentBackend().PaceWipe();
}

}  // namespace velmora
