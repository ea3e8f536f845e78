// The game in a web page: the page's script has set up the canvas and the text screen; the
// game runs on the web backend and the page learns how it ended.

#include <emscripten.h>

#include <string>

#include "core/file_system.h"
#include "core/machine.h"
#include "core/platform.h"
#include "frontend/frontend.h"
#include "platform/posix/posix_file_system.h"
#include "platform/web/web_backend.h"

namespace {

velmora::WebBackend* running = nullptr;
std::string stats;

}  // namespace

// Pacing and presenting figures as JSON, for the page's measurements.
extern "C" EMSCRIPTEN_KEEPALIVE const char* velmora_stats() {
  stats = running ? running->StatsJson() : "{}";
  return stats.c_str();
}

// Starts the pacing figures afresh, for a measurement that starts in the middle of a match.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_clear_stats() {
  if (running) running->ClearStats();
}

// The display's frames as the page measured them: `periodMs` long, one began at `originMs`.
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_frame_clock(double periodMs, double originMs) {
  if (running) running->SetFrames(periodMs, originMs);
}

// A button of the page's touch controls was tapped, by its name ("p1-up", "enter", ...).
extern "C" EMSCRIPTEN_KEEPALIVE void velmora_touch(const char* button) {
  if (running) running->OnTouch(button);
}

int main() {
  int status = 0;
  {
    // The data files are packed with the page into emscripten's file system, under /gfx.
    velmora::PosixFileSystem files;
    velmora::WebBackend backend;
    velmora::ResetMachine();
    velmora::InstallFileSystem(&files);
    running = &backend;
    velmora::InstallBackend(&backend);
    status = velmora::RunGame();
    velmora::InstallBackend(nullptr);
    velmora::InstallFileSystem(nullptr);
    running = nullptr;
  }
  EM_ASM({ Module.velmoraPage.gameEnded($0); }, status);
  return status;
}
