// The window backend's parts: key translation, picture geometry and scaling, the pacing
// clocks, and how the display is judged.

#include "platform/sdl/sdl_backend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "core/keyboard.h"
#include "core/screen.h"
#include "platform/sdl/gpu_probe.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/key_map.h"
#include "platform/sdl/pacer.h"
#include "platform/sdl/picture.h"
#include "platform/sdl/scaler.h"
#include "test_support.h"

namespace velmora {
namespace {

using Kind = KeyAction::Kind;

KeyAction Key(const std::string& text) {
  return {Kind::kKey, text};
}
KeyAction Window(Kind kind) {
  return {kind, {}};
}

// ---- Key translation ----

TEST(SdlKeyMap, KeyPressesGiveThePcKeyTexts) {
  struct Case {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode sym;
    Uint16 mod;
    bool repeat;
    KeyAction expected;
  };
  const Case cases[] = {
      {"Up", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, false, Key(key::kUp)},
      {"Down", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, false, Key(key::kDown)},
      {"Left", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, false, Key(key::kLeft)},
      {"Right", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, false, Key(key::kRight)},
      {"End", SDL_SCANCODE_END, SDLK_END, KMOD_NONE, false, Key(key::kEnd)},
      {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NONE, false, Key(key::kHome)},
      {"PgUp", SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_NONE, false, Key(key::kPgUp)},
      {"PgDn", SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, KMOD_NONE, false, Key(key::kPgDn)},
      {"Ins", SDL_SCANCODE_INSERT, SDLK_INSERT, KMOD_NONE, false, Key(key::kIns)},
      {"Del", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, false, Key(key::kDel)},
      {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, false, Key(key::F(1))},
      {"F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_NONE, false, Key(key::F(10))},
      {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, false, Key(key::kEnter)},
      {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NUM, false, Key(key::kEnter)},
      {"Escape", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, false, Key(key::kEscape)},
      {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, false, Key(key::kBackspace)},
      {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, false, Key(key::kTab)},
      {"held Up repeats", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, true, Key(key::kUp)},
      {"arrow with Shift", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LSHIFT, false, Key(key::kDown)},
      // Printable keys type through text input, so their presses give nothing here.
      {"a", SDL_SCANCODE_A, SDLK_a, KMOD_NONE, false, {}},
      {"Shift+A", SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT, false, {}},
      {"backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKSLASH, KMOD_NONE, false, {}},
      {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, false, {}},
      // The keypad: navigation keys with Num Lock off, digits (as text) with it on.
      {"keypad 8, Num Lock off", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, false, Key(key::kUp)},
      {"keypad 2, Num Lock off", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NONE, false, Key(key::kDown)},
      {"keypad 4, Num Lock off", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, false, Key(key::kLeft)},
      {"keypad 6, Num Lock off", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NONE, false, Key(key::kRight)},
      {"keypad 7, Num Lock off", SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NONE, false, Key(key::kHome)},
      {"keypad 1, Num Lock off", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NONE, false, Key(key::kEnd)},
      {"keypad 9, Num Lock off", SDL_SCANCODE_KP_9, SDLK_KP_9, KMOD_NONE, false, Key(key::kPgUp)},
      {"keypad 3, Num Lock off", SDL_SCANCODE_KP_3, SDLK_KP_3, KMOD_NONE, false, Key(key::kPgDn)},
      {"keypad 0, Num Lock off", SDL_SCANCODE_KP_0, SDLK_KP_0, KMOD_NONE, false, Key(key::kIns)},
      {"keypad dot, Num Lock off", SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, KMOD_NONE, false,
       Key(key::kDel)},
      {"keypad 5, Num Lock off", SDL_SCANCODE_KP_5, SDLK_KP_5, KMOD_NONE, false, {}},
      {"keypad 8, Num Lock on", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, false, {}},
      {"keypad 1, Num Lock on", SDL_SCANCODE_KP_1, SDLK_KP_1, KMOD_NUM, false, {}},
      // The window's own keys, which the game never sees; once per press, not per repeat.
      {"Alt+Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, false,
       Window(Kind::kToggleFullscreen)},
      {"right Alt+keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_RALT, false,
       Window(Kind::kToggleFullscreen)},
      {"Alt+Enter held", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, true, {}},
      {"F11", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, false, Window(Kind::kToggleFullscreen)},
      {"F11 held", SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, true, {}},
      {"F12", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, false, Window(Kind::kScreenshot)},
      {"F12 held", SDL_SCANCODE_F12, SDLK_F12, KMOD_NONE, true, {}},
      {"Ctrl+C", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, false, Window(Kind::kQuit)},
      {"Ctrl+C on a layout with C elsewhere", SDL_SCANCODE_I, SDLK_c, KMOD_RCTRL, false,
       Window(Kind::kQuit)},
      {"C alone", SDL_SCANCODE_C, SDLK_c, KMOD_NONE, false, {}},
  };
  for (const Case& c : cases) {
    SDL_Keysym keysym{};
    keysym.scancode = c.scancode;
    keysym.sym = c.sym;
    keysym.mod = c.mod;
    KeyAction got = TranslateKeyDown(keysym, c.repeat);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.expected.kind)) << c.what;
    EXPECT_EQ(got.text, c.expected.text) << c.what;
  }
}

TEST(SdlKeyMap, TypedTextGivesOneKeyPerPrintableCharacter) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a", {"a"}},
      {"A", {"A"}},  // Shift and Caps Lock are already applied by the layout
      {"\\", {"\\"}},
      {" ", {" "}},
      {"~", {"~"}},
      {"ab", {"a", "b"}},
      {"\xc3\xa9", {}},  // a letter outside the plain range: both bytes dropped
      {"x\xc3\xa9y", {"x", "y"}},
      {"\x7f", {}},
      {"", {}},
  };
  for (const auto& [text, keys] : cases) EXPECT_EQ(TranslateTextInput(text), keys) << text;
}

// ---- The window's icon ----

TEST(SdlIcon, TheIconLoadsAsAnRgbaPictureWithAClearSurround) {
  std::string error;
  SDL_Surface* icon =
      LoadIcon((testing::SourceDir() / "gfx" / "icons" / "velmora-64.png").string(), &error);
  ASSERT_NE(icon, nullptr) << error;
  EXPECT_EQ(icon->w, 64);
  EXPECT_EQ(icon->h, 64);
  auto pixel = [&](int x, int y) {
    Uint8 r, g, b, a;
    SDL_GetRGBA(static_cast<Uint32*>(icon->pixels)[y * icon->pitch / 4 + x], icon->format, &r, &g,
                &b, &a);
    return std::array<int, 4>{r, g, b, a};
  };
  EXPECT_EQ(pixel(0, 0)[3], 0);      // the corner is see-through
  EXPECT_EQ(pixel(32, 32)[3], 255);  // the tile is not
  // The ball, right of the middle, is orange: much more red than blue.
  const auto ball = pixel(43, 24);
  EXPECT_GT(ball[0], ball[2] + 100);
  SDL_FreeSurface(icon);

  testing::InTempFolder folder;
  std::ofstream("broken.png") << "not a picture";
  for (const char* bad : {"missing.png", "broken.png"}) {
    error.clear();
    EXPECT_EQ(LoadIcon(bad, &error), nullptr) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

// ---- Picture geometry and scaling ----

TEST(SdlPicture, ThePictureFillsTheWindowAt43WithBarsAndAWholeNearestStep) {
  struct Case {
    const char* what;
    int width, height;
    bool aspect, integer;
    PictureRect dest;
    int prescale;
  };
  const Case cases[] = {
      {"default window", 960, 720, true, false, {0, 0, 960, 720}, 3},
      {"wide window: bars left and right", 1000, 700, true, false, {33, 0, 933, 700}, 2},
      {"tall window: bars above and below", 800, 800, true, false, {0, 100, 800, 600}, 2},
      {"desktop fullscreen", 1920, 1080, true, false, {240, 0, 1440, 1080}, 4},
      {"small window", 400, 300, true, false, {0, 0, 400, 300}, 1},
      // With --integer each game pixel is a whole block of a x b screen pixels: 5 x 6 is exactly
      // 4:3, and where it does not fit the pair nearest that shape comes, letterboxed.
      {"integer, 5 x 6 fits exactly", 1600, 1200, true, true, {0, 0, 1600, 1200}, 5},
      {"integer, default window: 3 x 3", 960, 720, true, true, {0, 60, 960, 600}, 3},
      {"integer, wide window: 3 x 3", 1000, 700, true, true, {20, 50, 960, 600}, 3},
      {"integer, full HD: 4 x 5", 1920, 1080, true, true, {320, 40, 1280, 1000}, 4},
      {"integer, 5:4 monitor: 4 x 5", 1280, 1024, true, true, {0, 12, 1280, 1000}, 4},
      {"integer, 4K: 5 x 6", 3840, 2160, true, true, {1120, 480, 1600, 1200}, 5},
      {"integer, small window: 2 x 2", 700, 500, true, true, {30, 50, 640, 400}, 2},
      {"integer, too small for 1 x 1", 300, 200, true, true, {16, 0, 267, 200}, 1},
      {"aspect off, default window", 960, 600, false, false, {0, 0, 960, 600}, 3},
      {"aspect off, wide window", 1000, 700, false, false, {0, 37, 1000, 625}, 3},
      {"aspect off, integer: 3 x 3", 1000, 700, false, true, {20, 50, 960, 600}, 3},
      {"aspect off, integer, full HD: 5 x 5", 1920, 1080, false, true, {160, 40, 1600, 1000}, 5},
  };
  for (const Case& c : cases) {
    WindowOptions options;
    options.aspect = c.aspect;
    options.integerScale = c.integer;
    PictureLayout layout = ComputeLayout(c.width, c.height, options);
    EXPECT_EQ(layout.dest, c.dest) << c.what << ": got " << layout.dest.x << "," << layout.dest.y
                                   << " " << layout.dest.w << "x" << layout.dest.h;
    EXPECT_EQ(layout.prescale, c.prescale) << c.what;
    EXPECT_EQ(layout.wholePixels, c.integer && c.width >= 320 && c.height >= 200) << c.what;
  }
}

TEST(SdlPicture, TheWindowOpensAtScaleTimes320AndTheAspectsHeight) {
  const std::tuple<int, bool, int, int> cases[] = {
      {3, true, 960, 720}, {3, false, 960, 600}, {2, true, 640, 480}, {1, true, 320, 240}};
  for (const auto& [scale, aspect, width, height] : cases) {
    WindowOptions options;
    options.scale = scale;
    options.aspect = aspect;
    int w = 0, h = 0;
    DefaultWindowSize(options, &w, &h);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }
}

// A frame of black and white one-pixel checks, the hardest picture to keep crisp.
Frame Checks() {
  Frame frame;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) frame.pixels[y * kScreenWidth + x] = (x + y) % 2;
  }
  frame.palette[1] = Rgb6{63, 63, 63};
  return frame;
}

std::uint8_t Red(const std::vector<std::uint8_t>& rgb, int width, int x, int y) {
  return rgb[(static_cast<std::size_t>(y) * width + x) * 3];
}

TEST(SdlPicture, ScreenshotsAreCrispAcrossAndSmoothedOnlyInTheLastStepDown) {
  const Frame frame = Checks();
  WindowOptions options;
  int width = 0, height = 0;
  ScreenshotSize(options, &width, &height);
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 960);

  std::vector<std::uint8_t> rgb = ScaleFrameRgb(frame, 4, width, height, true);
  ASSERT_EQ(rgb.size(), 1280u * 960 * 3);
  int blendedRows = 0;
  for (int y = 0; y < height; ++y) {
    // Across, each game pixel is exactly four shown pixels: no blending sideways.
    for (int x = 0; x < width; ++x) ASSERT_EQ(Red(rgb, width, x, y), Red(rgb, width, x & ~3, y));
    std::uint8_t value = Red(rgb, width, 0, y);
    if (value != 0 && value != 255) ++blendedRows;
  }
  // 800 blocky rows stretched to 960: each game row's 4 rows become 4.8, and only rows that
  // fall between two game rows are mixed.
  EXPECT_GT(blendedRows, 100);
  EXPECT_LT(blendedRows, 400);
  EXPECT_EQ(Red(rgb, width, 0, 0), 0);  // game row 0 starts black, unmixed at the top
  EXPECT_EQ(Red(rgb, width, 4, 0), 255);
  EXPECT_EQ(Red(rgb, width, 0, 959), 255);  // game row 199 starts white

  // Nearest all the way: only the two colours, alternating, each game row 4 or 5 rows tall.
  rgb = ScaleFrameRgb(frame, 4, width, height, false);
  std::vector<int> runs{1};
  for (int y = 1; y < height; ++y) {
    std::uint8_t value = Red(rgb, width, 0, y);
    ASSERT_TRUE(value == 0 || value == 255) << y;
    if (value == Red(rgb, width, 0, y - 1)) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
  }
  ASSERT_EQ(runs.size(), 200u);
  for (int run : runs) EXPECT_TRUE(run == 4 || run == 5) << run;
}

TEST(SdlPicture, AWholeNumberScaleIsAPlainNearestCopy) {
  const Frame frame = Checks();
  std::vector<std::uint8_t> rgb = ScaleFrameRgb(frame, 3, 960, 600, true);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 960; ++x) ASSERT_EQ(Red(rgb, 960, x, y), ((x / 3 + y / 3) % 2) * 255);
  }
}

TEST(SdlPicture, AFractionalStepAcrossBlendsOnlyAtEdges) {
  Frame frame;  // left half black, right half white
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = kScreenWidth / 2; x < kScreenWidth; ++x) frame.pixels[y * kScreenWidth + x] = 1;
  }
  frame.palette[1] = Rgb6{63, 63, 63};
  const int width = 933, height = 700;  // a window's 4:3 picture: 640 x 400 blocky, then this
  std::vector<std::uint8_t> rgb = ScaleFrameRgb(frame, 2, width, height, true);
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3);
  int blended = 0;
  for (int x = 0; x < width; ++x) {
    std::uint8_t value = Red(rgb, width, x, 0);
    if (x > 0) {
      ASSERT_GE(value, Red(rgb, width, x - 1, 0)) << x;  // dark to light, no ringing
    }
    if (value != 0 && value != 255) ++blended;
    for (int y = 1; y < height; ++y) ASSERT_EQ(Red(rgb, width, x, y), value) << x << "," << y;
  }
  EXPECT_LE(blended, 2);
  EXPECT_EQ(Red(rgb, width, width / 2 - 3, 0), 0);
  EXPECT_EQ(Red(rgb, width, width / 2 + 3, 0), 255);
}

TEST(SdlPicture, BlendingMixesEachChannelByItsWeight) {
  EXPECT_EQ(BlendPixels(0x00FF8000u, 0x0000FF80u, 0), 0x00FF8000u);
  EXPECT_EQ(BlendPixels(0x00FF8000u, 0x0000FF80u, 128), 0x007FBF40u);
  EXPECT_EQ(BlendPixels(0xFF000000u, 0xFF0000FFu, 64), 0xFF00003Fu);
}

TEST(SdlPicture, ScreenshotNamesCarryTheLocalDateAndTime) {
  const char* old = std::getenv("TZ");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(ScreenshotName(0), "velmora-19700101-000000.png");
  EXPECT_EQ(ScreenshotName(1700000000), "velmora-20231114-221320.png");
  EXPECT_EQ(ScreenshotName(1700000000, 2), "velmora-20231114-221320-2.png");
  EXPECT_EQ(ScreenshotName(1700000000, 10), "velmora-20231114-221320-10.png");
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// ---- Choosing the display and renderer ----

TEST(SdlDisplay, OnlyRealDisplaysCountUnlessTheInvisibleDriverWasAskedFor) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"x11", nullptr, true},        {"wayland", nullptr, true}, {"kmsdrm", "", true},
      {"offscreen", nullptr, false},  // SDL's quiet fallback when DISPLAY is unset
      {"dummy", nullptr, false},     {"dummy", "x11", false},    {"offscreen", "offscreen", true},
      {"dummy", "dummy", true},      {"dummy", "DUMMY", true},   {"dummy", "x11, dummy", true},
      {"", nullptr, false},
  };
  for (const auto& [driver, requested, shows] : cases) {
    EXPECT_EQ(DriverShowsWindows(driver, requested), shows)
        << driver << " with SDL_VIDEODRIVER=" << (requested ? requested : "(unset)");
  }
}

TEST(SdlDisplay, CpuRasterisersAreNoGpu) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
      {"", false},
  };
  for (const auto& [name, soft] : cases) EXPECT_EQ(IsSoftwareGl(name), soft) << name;
}

// ---- The frame scaler ----

// The default window: three times across, and 600 blocky rows smoothed to 720. Each shown pixel
// is the game pixel under it across, and down either one game row or a blend of two by a
// weight out of 256.
TEST(SdlScaler, DefaultWindowPixelsAreTheBlockyUpscaleSampledLinearlyDown) {
  struct Sample {
    int from, to;
    std::uint32_t weight;  // of `to`
  };
  // Rows 0 to 18. From row 19 on every 18 shown rows repeat 5 game rows further down, but for
  // the last row: the blocky row after the one under its centre lies below the picture, so it
  // is game row 199 unmixed, as the top row is game row 0 unmixed.
  const Sample firstRows[] = {
      {0, 0, 0},   {0, 0, 0}, {0, 0, 0}, {0, 1, 107}, {1, 1, 0},   {1, 1, 0}, {1, 1, 0},
      {1, 2, 192}, {2, 2, 0}, {2, 2, 0}, {2, 3, 64},  {3, 3, 0},   {3, 3, 0}, {3, 3, 0},
      {3, 4, 149}, {4, 4, 0}, {4, 4, 0}, {4, 5, 21},  {4, 5, 235},
  };
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 320);
  PixelLookup lookup;
  for (int i = 0; i < kPaletteSize; ++i) lookup[i] = 0x00010203u * static_cast<std::uint32_t>(i);
  FrameScaler scaler;
  scaler.Configure(960, 720, 3, true);
  std::vector<std::uint32_t> out(960 * 720);
  scaler.Scale(pixels.data(), lookup, out.data(), 960 * 4);
  for (int y = 0; y < 720; ++y) {
    const int period = y < 19 ? 0 : (y - 1) / 18;
    Sample s = firstRows[y - 18 * period];
    s.from += 5 * period;
    s.to += 5 * period;
    if (y == 719) s = {199, 199, 0};
    for (int x = 0; x < 960; ++x) {
      std::uint32_t a = lookup[pixels[s.from * 320 + x / 3]],
                    b = lookup[pixels[s.to * 320 + x / 3]];
      ASSERT_EQ(out[y * 960 + x], s.weight ? BlendPixels(a, b, s.weight) : a) << x << "," << y;
    }
  }
}

// Whole-number scales across must take the quick path of repeating game columns; a picture of
// any other width the general one. Both must give the same pixels as a plain nearest upscale
// where nothing is blended.
TEST(SdlScaler, WholeScalesAcrossRepeatColumnsExactly) {
  std::vector<std::uint8_t> pixels(kScreenWidth * kScreenHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
  PixelLookup lookup;
  for (int i = 0; i < kPaletteSize; ++i) lookup[i] = static_cast<std::uint32_t>(i) * 0x10101u;
  for (int times : {1, 2, 3, 4}) {
    FrameScaler scaler;
    scaler.Configure(320 * times, 200 * times, times, true);
    EXPECT_EQ(scaler.RepeatsAcross(), times);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(320 * times) * 200 * times);
    scaler.Scale(pixels.data(), lookup, out.data(), 320 * times * 4);
    for (int y = 0; y < 200 * times; y += 7) {
      for (int x = 0; x < 320 * times; ++x) {
        ASSERT_EQ(out[static_cast<std::size_t>(y) * 320 * times + x],
                  lookup[pixels[(y / times) * 320 + x / times]])
            << times << ": " << x << "," << y;
      }
    }
  }
  FrameScaler odd;
  odd.Configure(1000, 750, 3, true);
  EXPECT_EQ(odd.RepeatsAcross(), 0);
}

}  // namespace
}  // namespace velmora
