#include "platform/sdl/gpu_probe.h"

#include <SDL.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace velmora {

namespace {

#if defined(_WIN32)
#define VELMORA_GL_CALL __stdcall
#else
#define VELMORA_GL_CALL
#endif

// A GL driver that hangs at start-up must not hang the game.
constexpr int kProbeTimeoutMs = 5000;

// What the current OpenGL context says draws it.
std::string GlRendererName() {
  using GetString = const unsigned char*(VELMORA_GL_CALL*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return {};
  const unsigned char* name = getString(kGlRenderer);
  return name ? reinterpret_cast<const char*>(name) : "";
}

// The child's side: open SDL's video, a hidden window and an accelerated renderer, and write
// "name\nsoftware-flag\ngl-renderer\n" to `out`.
[[noreturn]] void RunProbeChild(int out) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  std::string answer;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64,
                                          64, SDL_WINDOW_HIDDEN);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info;
    if (renderer && SDL_GetRendererInfo(renderer, &info) == 0) {
      std::string name = info.name;
      answer = name + "\n" + ((info.flags & SDL_RENDERER_SOFTWARE) ? "1" : "0") + "\n" +
               (name.rfind("opengl", 0) == 0 ? GlRendererName() : "") + "\n";
    }
  }
  std::size_t written = 0;
  while (written < answer.size()) {
    ssize_t n = write(out, answer.data() + written, answer.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  _exit(0);  // no atexit handlers, no SDL shutdown talking to the display on the way out
}

}  // namespace

bool IsSoftwareGl(std::string_view glRenderer) {
  for (std::string_view soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
    if (glRenderer.find(soft) != std::string_view::npos) return true;
  }
  return false;
}

GpuProbe ProbeGpu() {
  GpuProbe probe;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return probe;
  std::fflush(nullptr);  // nothing buffered may be written twice
  pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return probe;
  }
  if (child == 0) {
    close(pipeEnds[0]);
    RunProbeChild(pipeEnds[1]);
  }
  close(pipeEnds[1]);

  std::string answer;
  bool finished = false;
  for (;;) {
    pollfd wait{pipeEnds[0], POLLIN, 0};
    int ready = poll(&wait, 1, kProbeTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;  // timed out
    char buffer[512];
    ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      finished = true;  // the child closed its end: it is done
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  if (!finished) kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }

  std::istringstream lines(answer);
  std::string software;
  if (!finished || !std::getline(lines, probe.renderer) || !std::getline(lines, software)) {
    return probe;
  }
  std::getline(lines, probe.gl);
  probe.ran = true;
  probe.accelerated = software == "0" && !IsSoftwareGl(probe.gl);
  return probe;
}

}  // namespace velmora
