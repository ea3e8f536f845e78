#pragma once
// The window and what draws into it: the choice of SDL renderer, the palette conversion into a
// streaming texture, the blocky whole-number upscale and the smoothed last step, the bars.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/screen.h"
#include "platform/interactive/window_options.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/scaler.h"

namespace velmora {

class Presenter {
 public:
  explicit Presenter(const WindowOptions& options) : options_(options) {}
  ~Presenter() { Close(); }
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Opens the window with a renderer chosen for this machine (see RendererNote). Returns
  // false with a one-line reason when no renderer works. Called by the backend's Open and
  // when the game goes back to graphics mode.
  bool Open(std::string* error);
  // Tells Open what the GPU probe found; without it Open takes the software path. Called by
  // the backend before the first Open.
  void SetGpuProbe(const GpuProbe& probe) { probe_ = probe; }
  // Closes the window; nothing happens when it is not open. Called for text mode, Shutdown
  // and the backend's destructor.
  void Close();
  // Whether the window is open.
  bool IsOpen() const { return window_ != nullptr; }

  // Draws `frame` into the window and shows it. Called by the backend when a refresh is due.
  void Show(const Frame& frame);
  // Draws the 80-column text screen (`lines`, light grey on black) into the window, at the
  // picture's place, and shows it. Called for the farewell.
  void ShowText(const std::array<std::string, kTextRows>& lines);
  // Whether the window needs drawing again although the picture did not change (it was
  // resized, uncovered or switched to fullscreen). Read by the backend before each present.
  bool Stale() const { return stale_; }
  // Switches between a window and desktop fullscreen. Called for Alt+Enter and F11.
  void ToggleFullscreen();
  // Whether the window fills the screen. Read by the backend, which hides the cursor then.
  bool Fullscreen() const;
  // Takes note of a window event (size, exposure, display). Called by the backend's event loop.
  void OnWindowEvent(const SDL_WindowEvent& event);
  // Takes note that the renderer lost its render targets, or (`device`) all its textures.
  // Called by the backend's event loop.
  void OnRenderReset(bool device);

  // The display's refresh rate in hertz, 60 when it does not say. Read by the backend after
  // Open and after window events.
  double RefreshHz() const { return refreshHz_; }
  // Which render path was chosen and why, in a few words, for --stats.
  const std::string& RendererNote() const { return note_; }

 private:
  bool OpenWindow(std::string* error);
  void SetIcon();
  bool CreateRenderer(std::string* error);
  bool CreateTextures(std::string* error);
  void DestroyTextures();
  void UpdateRefreshRate();
  bool EnsureStream(int width, int height);
  void FillStream(const Frame& frame, FrameScaler* scaler);
  bool EnsureBlockyTarget(int prescale);
  void SetStreamScaleMode(SDL_ScaleMode mode);
  void ShowOnSurface(const Frame& frame);
  void DrawBars(const PictureRect& dest, int outputWidth, int outputHeight, const Rgb6& colour);

  WindowOptions options_;
  GpuProbe probe_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* stream_ = nullptr;  // the palette-converted display: 320 x 200, or in software
                                   // already scaled to its place in the window
  int streamWidth_ = 0, streamHeight_ = 0;
  FrameScaler scaler_;
  SDL_Texture* blocky_ = nullptr;  // the whole-number nearest upscale, when one is needed
  int blockyScale_ = 0;
  SDL_ScaleMode streamMode_ = SDL_ScaleModeNearest;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGB888;
  SDL_PixelFormat* format_ = nullptr;  // textureFormat_, for the palette lookup
  bool software_ = false;              // SDL's own software renderer: no GPU behind it
  bool surfaceMode_ = false;           // no renderer: the picture goes into the window surface
  bool targets_ = false;               // the renderer can draw into textures
  bool stale_ = true;
  bool iconFailed_ = false;
  double refreshHz_ = 60;
  std::string note_;
};

}  // namespace velmora
