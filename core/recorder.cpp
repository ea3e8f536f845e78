/*
 * Holds one plain pointer to the listener; the caller keeps ownership and its lifetime.
 */
#include "core/recorder.h"

namespace velmora {

namespace {
InputListener* listener = nullptr;
}  // namespace

void SetInputListener(InputListener* newListener) {
  listener = newListener;
}

InputListener* CurrentInputListener() {
  return listener;
}

}  // namespace velmora
