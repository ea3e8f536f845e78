// The scripted headless game built for WebAssembly and run under node: the same runner and
// dumps as the native build, so the two can be compared byte for byte.
//   node velmora-headless.js --script FILE

#include <cstdio>
#include <iostream>
#include <string>

#include "core/platform.h"
#include "frontend/frontend.h"
#include "platform/headless/headless_backend.h"
#include "platform/headless/script.h"

int main(int argc, char** argv) {
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--script" && i + 1 < argc) {
      path = argv[++i];
    } else if (argument != "--headless") {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::cerr << "usage: velmora-headless [--headless] --script FILE\n";
    return 2;
  }
  std::string error;
  auto script = velmora::LoadScript(path, &error);
  if (!script) {
    std::cerr << error << "\n";
    return 2;
  }
  velmora::HeadlessBackend backend(std::move(*script));
  velmora::InstallBackend(&backend);
  const int status = velmora::RunGame();
  velmora::InstallBackend(nullptr);
  std::fflush(stdout);
  return status;
}
