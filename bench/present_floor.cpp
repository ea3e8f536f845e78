// The floor for the window's CPU use: the least an SDL program can do to show a 320 x 200,
// 256-colour picture at a fixed rate. It converts an indexed frame through a palette into a
// streaming texture and presents it scaled to the window, paced by SDL_Delay against absolute
// deadlines, and nothing else.
//
//   velmora_floor [--fps N] [--seconds S] [--renderer NAME] [--plain-software]
//
// --plain-software picks the software renderer without framebuffer acceleration, the
// cheapest path on a machine without a GPU.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  int fps = 60;
  double seconds = 10;
  const char* renderer = nullptr;
  bool plainSoftware = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--fps") && i + 1 < argc)
      fps = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--renderer") && i + 1 < argc)
      renderer = argv[++i];
    else if (!std::strcmp(argv[i], "--plain-software"))
      plainSoftware = true;
  }
  if (plainSoftware) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer = "software";
  }
  if (renderer) SDL_SetHint(SDL_HINT_RENDER_DRIVER, renderer);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "velmora_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("velmora floor", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 960, 720, 0);
  SDL_Renderer* render = SDL_CreateRenderer(window, -1, 0);
  if (!window || !render) {
    std::fprintf(stderr, "velmora_floor: %s\n", SDL_GetError());
    return 1;
  }
  Uint32 format = SDL_GetWindowPixelFormat(window);
  if (SDL_BITSPERPIXEL(format) != 24 && SDL_BITSPERPIXEL(format) != 32)
    format = SDL_PIXELFORMAT_RGB888;
  SDL_Texture* texture = SDL_CreateTexture(render, format, SDL_TEXTUREACCESS_STREAMING, 320, 200);
  SDL_PixelFormat* pixelFormat = SDL_AllocFormat(format);
  std::vector<Uint8> frame(320 * 200);
  Uint32 palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = SDL_MapRGB(pixelFormat, i, 255 - i, (i * 7) & 255);

  Uint64 frequency = SDL_GetPerformanceFrequency();
  Uint64 start = SDL_GetPerformanceCounter();
  Uint64 interval = frequency / fps;
  Uint64 next = start;
  int frames = 0;
  for (bool running = true; running;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) running = false;
    }
    for (int i = 0; i < 320 * 200; ++i) frame[i] = static_cast<Uint8>(i + frames);
    void* pixels;
    int pitch;
    SDL_LockTexture(texture, nullptr, &pixels, &pitch);
    for (int y = 0; y < 200; ++y) {
      Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
      for (int x = 0; x < 320; ++x) row[x] = palette[frame[y * 320 + x]];
    }
    SDL_UnlockTexture(texture);
    SDL_RenderClear(render);
    SDL_RenderCopy(render, texture, nullptr, nullptr);
    SDL_RenderPresent(render);
    ++frames;
    next += interval;
    Uint64 now = SDL_GetPerformanceCounter();
    if (next > now) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    if (static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency >= seconds)
      running = false;
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(render, &info);
  std::printf("velmora_floor renderer=%s frames=%d fps=%.1f\n", info.name, frames,
              frames / (static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency));
  SDL_Quit();
  return 0;
}
