#include "platform/sdl/presenter.h"

#include <algorithm>
#include <cstdio>

#include "core/font.h"
#include "platform/common/png_file.h"
#include "platform/sdl/icon.h"

namespace velmora {

namespace {

bool IsPlain32Bit(Uint32 format) {
  return format != SDL_PIXELFORMAT_UNKNOWN && !SDL_ISPIXELFORMAT_FOURCC(format) &&
         !SDL_ISPIXELFORMAT_INDEXED(format) && SDL_BYTESPERPIXEL(format) == 4;
}

std::string RenderDriverNames() {
  std::string names;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info;
    if (SDL_GetRenderDriverInfo(i, &info) != 0) continue;
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

}  // namespace

bool Presenter::Open(std::string* error) {
  if (IsOpen()) return true;
  // No vsync: with it, every present would wait for the next refresh and hold up the match
  // passes behind it. Presents keep to the refresh rate by the clock instead.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (!OpenWindow(error) || !CreateRenderer(error) || !CreateTextures(error)) {
    Close();
    return false;
  }
  SDL_ShowWindow(window_);
  SDL_StartTextInput();
  UpdateRefreshRate();
  stale_ = true;
  return true;
}

bool Presenter::OpenWindow(std::string* error) {
  int width = 0, height = 0;
  DefaultWindowSize(options_, &width, &height);
  // A window larger than the desktop would be cut off: step the scale down until it fits.
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    WindowOptions smaller = options_;
    while (smaller.scale > 1 && (width > usable.w || height > usable.h)) {
      --smaller.scale;
      DefaultWindowSize(smaller, &width, &height);
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  if (!window_) {
    *error = std::string("the window could not be created: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, kScreenWidth, kScreenHeight);
  SetIcon();
  return true;
}

void Presenter::SetIcon() {
  if (options_.icon.empty()) return;
  std::string error;
  SDL_Surface* icon = LoadIcon(options_.icon, &error);
  if (!icon) {
    // The game plays on without it; said once, not at every reopening.
    if (!iconFailed_) std::fprintf(stderr, "velmora: no window icon: %s\n", error.c_str());
    iconFailed_ = true;
    return;
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

bool Presenter::CreateRenderer(std::string* error) {
  if (!options_.renderer.empty()) {
    // Asked for by name. "software" gets the plain path: the window surface is blitted
    // straight to the screen instead of going through a GL texture.
    if (options_.renderer == "software") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, options_.renderer.c_str());
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    SDL_RendererInfo info;
    if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0 ||
        SDL_strcasecmp(options_.renderer.c_str(), info.name) != 0) {
      *error =
          "no renderer \"" + options_.renderer + "\" here (SDL has " + RenderDriverNames() + ")";
      return false;
    }
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    note_ = options_.renderer + ", as asked";
  } else {
    // An accelerated renderer only when a GPU draws it. A GL that rasterises on the CPU costs
    // several times SDL's plain software path for this small picture (about 55% of a core
    // against 7 to 10% at 60 presents a second), so the software path is used then.
    std::string why = "no accelerated renderer found";
    if (probe_.accelerated) {
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
      SDL_RendererInfo info;
      if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        note_ = std::string(info.name) + (probe_.gl.empty() ? "" : " on " + probe_.gl);
      } else {
        why = std::string("the accelerated renderer failed: ") + SDL_GetError();
      }
    } else if (probe_.ran) {
      why = probe_.renderer + " is " +
            (probe_.gl.empty() ? std::string("software") : probe_.gl + ", a CPU rasteriser");
    }
    if (!renderer_) {
      // The picture scaled straight into the window's own surface, which goes to the screen
      // as it is (XShm on X11): no renderer, no texture, and no copy between them.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      SDL_Surface* surface = SDL_GetWindowSurface(window_);
      if (surface && IsPlain32Bit(surface->format->format)) {
        surfaceMode_ = software_ = true;
        textureFormat_ = surface->format->format;
        note_ = "software, window surface (" + why + ")";
        return true;
      }
      SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      software_ = renderer_ != nullptr;
      note_ = "software (" + why + ")";
    }
    if (!renderer_ && !probe_.accelerated) {
      // Some video drivers have no window surface of their own; let SDL pick anything.
      SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
      SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
      renderer_ = SDL_CreateRenderer(window_, -1, 0);
      SDL_RendererInfo info;
      if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0) {
        software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
        note_ = std::string(info.name) + " (the plain software path failed)";
      }
    }
    if (!renderer_) {
      *error = std::string("no renderer works here: ") + SDL_GetError();
      return false;
    }
  }
  SDL_RendererInfo info;
  SDL_GetRendererInfo(renderer_, &info);
  targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;

  // The texture in the window's own format where the renderer takes it, so the blits to the
  // screen need no conversion; else the renderer's first plain 32-bit format.
  Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
  textureFormat_ = SDL_PIXELFORMAT_UNKNOWN;
  if (software_ && IsPlain32Bit(windowFormat)) textureFormat_ = windowFormat;
  for (Uint32 i = 0; i < info.num_texture_formats && textureFormat_ == SDL_PIXELFORMAT_UNKNOWN;
       ++i) {
    if (info.texture_formats[i] == windowFormat && IsPlain32Bit(windowFormat)) {
      textureFormat_ = windowFormat;
    }
  }
  for (Uint32 i = 0; i < info.num_texture_formats && textureFormat_ == SDL_PIXELFORMAT_UNKNOWN;
       ++i) {
    if (IsPlain32Bit(info.texture_formats[i])) textureFormat_ = info.texture_formats[i];
  }
  if (textureFormat_ == SDL_PIXELFORMAT_UNKNOWN) textureFormat_ = SDL_PIXELFORMAT_RGB888;
  return true;
}

bool Presenter::CreateTextures(std::string* error) {
  DestroyTextures();
  format_ = SDL_AllocFormat(textureFormat_);
  if (surfaceMode_) {
    if (format_) return true;
    *error = std::string("the window's pixel format is not usable: ") + SDL_GetError();
    return false;
  }
  if (!format_ || !EnsureStream(kScreenWidth, kScreenHeight)) {
    *error = std::string("the picture's texture could not be made: ") + SDL_GetError();
    return false;
  }
  return true;
}

bool Presenter::EnsureStream(int width, int height) {
  if (stream_ && streamWidth_ == width && streamHeight_ == height) return true;
  if (stream_) SDL_DestroyTexture(stream_);
  stream_ =
      SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width, height);
  streamWidth_ = stream_ ? width : 0;
  streamHeight_ = stream_ ? height : 0;
  if (!stream_) return false;
  SDL_SetTextureBlendMode(stream_, SDL_BLENDMODE_NONE);
  streamMode_ = SDL_ScaleModeNearest;
  SDL_SetTextureScaleMode(stream_, streamMode_);
  return true;
}

void Presenter::DestroyTextures() {
  if (blocky_) SDL_DestroyTexture(blocky_);
  if (stream_) SDL_DestroyTexture(stream_);
  if (format_) SDL_FreeFormat(format_);
  blocky_ = stream_ = nullptr;
  format_ = nullptr;
  blockyScale_ = streamWidth_ = streamHeight_ = 0;
}

void Presenter::Close() {
  DestroyTextures();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  renderer_ = nullptr;
  window_ = nullptr;
  surfaceMode_ = false;
}

void Presenter::UpdateRefreshRate() {
  SDL_DisplayMode mode;
  int index = SDL_GetWindowDisplayIndex(window_);
  refreshHz_ = 60;
  if (index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 && mode.refresh_rate > 0) {
    refreshHz_ = mode.refresh_rate;
  }
}

void Presenter::FillStream(const Frame& frame, FrameScaler* scaler) {
  PixelLookup lookup;
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6& c = frame.palette[i];
    lookup[i] = SDL_MapRGB(format_, Expand6(c.r), Expand6(c.g), Expand6(c.b));
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(stream_, nullptr, &pixels, &pitch) != 0) return;
  if (scaler) {
    scaler->Scale(frame.pixels.data(), lookup, pixels, pitch);
  } else {
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) +
                                            static_cast<std::size_t>(y) * pitch);
      const std::uint8_t* source = frame.pixels.data() + y * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) row[x] = lookup[source[x]];
    }
  }
  SDL_UnlockTexture(stream_);
}

bool Presenter::EnsureBlockyTarget(int prescale) {
  if (blocky_ && blockyScale_ == prescale) return true;
  if (blocky_) SDL_DestroyTexture(blocky_);
  blocky_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_TARGET,
                              kScreenWidth * prescale, kScreenHeight * prescale);
  blockyScale_ = blocky_ ? prescale : 0;
  if (!blocky_) return false;
  SDL_SetTextureBlendMode(blocky_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(blocky_, SDL_ScaleModeLinear);
  return true;
}

void Presenter::SetStreamScaleMode(SDL_ScaleMode mode) {
  if (mode == streamMode_) return;
  SDL_RenderFlush(renderer_);  // copies already queued keep the mode they were drawn with
  SDL_SetTextureScaleMode(stream_, mode);
  streamMode_ = mode;
}

void Presenter::DrawBars(const PictureRect& dest, int outputWidth, int outputHeight,
                         const Rgb6& colour) {
  SDL_SetRenderDrawColor(renderer_, Expand6(colour.r), Expand6(colour.g), Expand6(colour.b), 255);
  if (!software_) {
    SDL_RenderClear(renderer_);  // a GPU clears for free, and back buffers start undefined
    return;
  }
  // In software clearing is a pass over every pixel: paint only the bars.
  SDL_Rect bars[4] = {
      {0, 0, outputWidth, dest.y},
      {0, dest.y + dest.h, outputWidth, outputHeight - dest.y - dest.h},
      {0, dest.y, dest.x, dest.h},
      {dest.x + dest.w, dest.y, outputWidth - dest.x - dest.w, dest.h},
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
  }
}

void Presenter::ShowOnSurface(const Frame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
  if (!surface || surface->w <= 0 || surface->h <= 0 || surface->format->format != textureFormat_) {
    return;
  }
  const PictureLayout layout = ComputeLayout(surface->w, surface->h, options_);
  const PictureRect& dest = layout.dest;
  scaler_.Configure(dest.w, dest.h, layout.prescale, options_.smooth && !layout.wholePixels);
  PixelLookup lookup;
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb6& c = frame.palette[i];
    lookup[i] = SDL_MapRGB(format_, Expand6(c.r), Expand6(c.g), Expand6(c.b));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  auto* origin = static_cast<std::uint8_t*>(surface->pixels) +
                 static_cast<std::size_t>(dest.y) * surface->pitch +
                 static_cast<std::size_t>(dest.x) * 4;
  scaler_.Scale(frame.pixels.data(), lookup, origin, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_Rect bars[4] = {
      {0, 0, surface->w, dest.y},
      {0, dest.y + dest.h, surface->w, surface->h - dest.y - dest.h},
      {0, dest.y, dest.x, dest.h},
      {dest.x + dest.w, dest.y, surface->w - dest.x - dest.w, dest.h},
  };
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, lookup[0]);
  }
  SDL_UpdateWindowSurface(window_);
  stale_ = false;
}

void Presenter::ShowText(const std::array<std::string, kTextRows>& lines) {
  if (!window_) return;
  // The text screen's cells are 8 x 8 as the game's font draws them: 640 x 200, shown at the
  // picture's place as a PC monitor showed its 80-column mode.
  constexpr int kWidth = kTextColumns * 8, kHeight = kTextRows * 8;
  SDL_Surface* text =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
  if (!text) return;
  const Uint32 grey = SDL_MapRGB(text->format, 0xAA, 0xAA, 0xAA);
  SDL_FillRect(text, nullptr, SDL_MapRGB(text->format, 0, 0, 0));
  for (int row = 0; row < kTextRows; ++row) {
    const std::string& line = lines[static_cast<std::size_t>(row)];
    for (int column = 0; column < kTextColumns && column < static_cast<int>(line.size());
         ++column) {
      const GlyphRows& glyph =
          Glyph(static_cast<unsigned char>(line[static_cast<std::size_t>(column)]));
      for (int y = 0; y < 8; ++y) {
        auto* pixels = reinterpret_cast<Uint32*>(static_cast<Uint8*>(text->pixels) +
                                                 (row * 8 + y) * text->pitch);
        for (int x = 0; x < 8; ++x) {
          if (glyph[static_cast<std::size_t>(y)] & (0x80 >> x)) pixels[column * 8 + x] = grey;
        }
      }
    }
  }
  int width = 0, height = 0;
  if (surfaceMode_) {
    SDL_GetWindowSize(window_, &width, &height);
  } else if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
    width = 0;
  }
  if (width > 0 && height > 0) {
    const PictureRect dest = ComputeLayout(width, height, options_).dest;
    SDL_Rect target{dest.x, dest.y, dest.w, dest.h};
    if (surfaceMode_) {
      if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_BlitScaled(text, nullptr, surface, &target);
        SDL_UpdateWindowSurface(window_);
      }
    } else if (SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, text)) {
      // Smoothed where the window is not a whole number of cells wide, as the game's picture is.
      SDL_SetTextureScaleMode(texture,
                              options_.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderClear(renderer_);
      SDL_RenderCopy(renderer_, texture, nullptr, &target);
      SDL_RenderPresent(renderer_);
      SDL_DestroyTexture(texture);
    }
  }
  SDL_FreeSurface(text);
  stale_ = true;  // the game's picture, if it comes back, goes up whole
}

void Presenter::Show(const Frame& frame) {
  if (surfaceMode_) {
    if (window_) ShowOnSurface(frame);
    return;
  }
  if (!renderer_) return;
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) {
    return;
  }
  const PictureLayout layout = ComputeLayout(width, height, options_);
  const PictureRect& dest = layout.dest;
  const SDL_Rect target{dest.x, dest.y, dest.w, dest.h};
  if (software_) {
    // Scaled on the CPU straight to the final size: SDL's own linear stretch costs several
    // times more, and the copy to the window is then a plain one.
    scaler_.Configure(dest.w, dest.h, layout.prescale, options_.smooth && !layout.wholePixels);
    if (!EnsureStream(dest.w, dest.h)) return;
    FillStream(frame, &scaler_);
    DrawBars(dest, width, height, frame.palette[0]);
    SDL_RenderCopy(renderer_, stream_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    stale_ = false;
    return;
  }

  if (!EnsureStream(kScreenWidth, kScreenHeight)) return;
  FillStream(frame, nullptr);
  // Crisp pixels that still fill the window: a blocky nearest upscale by the largest whole
  // factor that fits, then one smoothed step for the fraction that is left (960 x 600 to
  // 960 x 720 in the default window). A whole-number scale needs only the first step.
  const bool whole = layout.wholePixels || (dest.w == kScreenWidth * layout.prescale &&
                                            dest.h == kScreenHeight * layout.prescale);
  SDL_Texture* source = stream_;
  if (options_.smooth && !whole && layout.prescale > 1 && targets_ &&
      EnsureBlockyTarget(layout.prescale)) {
    SetStreamScaleMode(SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer_, blocky_);
    SDL_RenderCopy(renderer_, stream_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    source = blocky_;
  } else {
    SetStreamScaleMode(options_.smooth && !whole ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  DrawBars(dest, width, height, frame.palette[0]);
  SDL_RenderCopy(renderer_, source, nullptr, &target);
  SDL_RenderPresent(renderer_);
  stale_ = false;
}

void Presenter::ToggleFullscreen() {
  if (!window_) return;
  bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  stale_ = true;
}

bool Presenter::Fullscreen() const {
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void Presenter::OnWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      UpdateRefreshRate();
      stale_ = true;
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      stale_ = true;
      break;
    default:
      break;
  }
}

void Presenter::OnRenderReset(bool device) {
  if (device && renderer_) {
    std::string ignored;
    CreateTextures(&ignored);
  }
  stale_ = true;
}

}  // namespace velmora
