#include "core/platform.h"

#include <cstdio>

namespace velmora {

namespace {
NullBackend nullBackend;
Backend* installed = &nullBackend;
}  // namespace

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
