// The web page's key map, clocks and picture updates, which are plain code: what each browser
// key press means to the game, how the pass deadlines behave around stalls and pauses, that the
// picture goes out at most once a frame, and that the changed parts cover every change.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/game_screen.h"
#include "core/keyboard.h"
#include "match_key_cases.h"
#include "platform/interactive/changed_rects.h"
#include "platform/interactive/match_keys.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_pads.h"

namespace velmora {
namespace {

using Kind = WebKeyAction::Kind;

// What a key press in the page comes to on a screen: the kind of action and, for a key of the
// game's, the key text that reaches the key queue after the match's key rule ("" when the rule
// drops it).
struct Outcome {
  Kind kind = Kind::kBrowser;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "kind " << static_cast<int>(outcome.kind) << " text \"" << outcome.text << "\"";
}

Outcome Translate(const WebKeyEvent& event, GameScreen screen) {
  const WebKeyAction action = TranslateWebKey(event);
  if (action.kind != Kind::kKey) return {action.kind, {}};
  return {Kind::kKey, MatchKeyRule(action.press, screen, false)};
}

struct KeyCase {
  const char* what;
  WebKeyEvent event;
  GameScreen screen;
  Outcome expected;
};

WebKeyEvent Press(const char* key, const char* code) {
  return WebKeyEvent{key, code};
}

WebKeyEvent With(WebKeyEvent event, bool ctrl, bool alt, bool meta = false) {
  event.ctrl = ctrl;
  event.alt = alt;
  event.meta = meta;
  return event;
}

WebKeyEvent Repeat(WebKeyEvent event) {
  event.repeat = true;
  return event;
}

Outcome Key(std::string text) {
  return {Kind::kKey, std::move(text)};
}

constexpr GameScreen kMenu = GameScreen::kTitle;
constexpr GameScreen kMatch = GameScreen::kMatch;
const Outcome kBrowser{Kind::kBrowser, {}};
const Outcome kSwallow{Kind::kSwallow, {}};
const Outcome kDropped = Key("");
const Outcome kFullscreen{Kind::kToggleFullscreen, {}};
const Outcome kPause{Kind::kPause, {}};

void Check(const std::vector<KeyCase>& cases) {
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Translate(c.event, c.screen), c.expected)
        << c.what << " on the " << ScreenName(c.screen) << " screen";
  }
}

TEST(WebKeys, BrowserKeysBecomeTheGamesKeyTexts) {
  Check({
      {"letter as typed", Press("a", "KeyA"), kMenu, Key("a")},
      {"capital letter", Press("A", "KeyA"), kMenu, Key("A")},
      {"space, which would scroll", Press(" ", "Space"), kMenu, Key(" ")},
      {"backslash", Press("\\", "Backslash"), kMenu, Key("\\")},
      {"enter", Press("Enter", "Enter"), kMenu, Key(key::kEnter)},
      {"keypad enter", Press("Enter", "NumpadEnter"), kMenu, Key(key::kEnter)},
      {"escape", Press("Escape", "Escape"), kMenu, Key(key::kEscape)},
      {"tab, which would move the focus", Press("Tab", "Tab"), kMenu, Key(key::kTab)},
      {"backspace", Press("Backspace", "Backspace"), kMenu, Key(key::kBackspace)},
      {"up arrow", Press("ArrowUp", "ArrowUp"), kMenu, Key(key::kUp)},
      {"down arrow", Press("ArrowDown", "ArrowDown"), kMenu, Key(key::kDown)},
      {"end", Press("End", "End"), kMenu, Key(key::kEnd)},
      {"keypad 8 without Num Lock", Press("ArrowUp", "Numpad8"), kMenu, Key(key::kUp)},
      {"keypad 8 with Num Lock", Press("8", "Numpad8"), kMenu, Key("8")},
      {"page down", Press("PageDown", "PageDown"), kMenu, Key(key::kPgDn)},
      {"delete", Press("Delete", "Delete"), kMenu, Key(key::kDel)},
      {"F1", Press("F1", "F1"), kMenu, Key(key::F(1))},
      {"F5, which would reload", Press("F5", "F5"), kMenu, Key(key::F(5))},
      {"F10", Press("F10", "F10"), kMenu, Key(key::F(10))},
      {"AltGr backslash on a German layout", With(Press("\\", "Minus"), true, true), kMenu,
       Key("\\")},
      {"shift alone", Press("Shift", "ShiftLeft"), kMenu, kBrowser},
      {"a letter outside the PC's range", Press("\xc3\xa9", "Digit2"), kMenu, kBrowser},
      {"a dead key", Press("Dead", "BracketLeft"), kMenu, kBrowser},
  });
}

TEST(WebKeys, TheBrowsersShortcutsStayTheBrowsersAndThePagesKeysActOnce) {
  Check({
      {"Ctrl+R reloads", With(Press("r", "KeyR"), true, false), kMenu, kBrowser},
      {"Ctrl+W in a match", With(Press("w", "KeyW"), true, false), kMatch, kBrowser},
      {"Ctrl+Tab", With(Press("Tab", "Tab"), true, false), kMenu, kBrowser},
      {"Alt+Left goes back", With(Press("ArrowLeft", "ArrowLeft"), false, true), kMenu, kBrowser},
      {"Cmd+Q", With(Press("q", "KeyQ"), false, false, true), kMenu, kBrowser},
      {"F12 opens the tools", Press("F12", "F12"), kMenu, kBrowser},
      {"F11", Press("F11", "F11"), kMenu, kFullscreen},
      {"Alt+Enter", With(Press("Enter", "Enter"), false, true), kMatch, kFullscreen},
      {"F11 held", Repeat(Press("F11", "F11")), kMenu, kSwallow},
      // Only a match pauses; the live backend ignores the key elsewhere, but the page keeps
      // it from the browser everywhere.
      {"Pause in a match", Press("Pause", "Pause"), kMatch, kPause},
      {"Pause in a menu", Press("Pause", "Pause"), kMenu, kPause},
      {"Pause held in a match", Repeat(Press("Pause", "Pause")), kMatch, kSwallow},
  });
}

TEST(WebKeys, AMatchDropsRepeatsOfItsKeysOnlyAndTakesThePhysicalBackslash) {
  Check({
      {"held A", Repeat(Press("a", "KeyA")), kMatch, kDropped},
      {"held Z", Repeat(Press("Z", "KeyZ")), kMatch, kDropped},
      {"held up arrow", Repeat(Press("ArrowUp", "ArrowUp")), kMatch, kDropped},
      {"held End", Repeat(Press("End", "End")), kMatch, kDropped},
      {"held backslash", Repeat(Press("\\", "Backslash")), kMatch, kDropped},
      {"held # on a German backslash key", Repeat(Press("#", "Backslash")), kMatch, kDropped},
      // The opening wipe leads into the match: its keys are the match's.
      {"held A", Repeat(Press("a", "KeyA")), GameScreen::kWipe, kDropped},
      {"held S", Repeat(Press("s", "KeyS")), GameScreen::kExitQuestion, Key("s")},
      {"first press of A", Press("a", "KeyA"), kMatch, Key("a")},
      {"held Q (no match key)", Repeat(Press("q", "KeyQ")), kMatch, Key("q")},
      {"held Escape", Repeat(Press("Escape", "Escape")), kMatch, Key(key::kEscape)},
      {"held down arrow", Repeat(Press("ArrowDown", "ArrowDown")), kMenu, Key(key::kDown)},
      {"held A", Repeat(Press("a", "KeyA")), kMenu, Key("a")},
      {"# on a German backslash key", Press("#", "Backslash"), kMatch, Key("\\")},
      {"# on a German backslash key", Press("#", "Backslash"), GameScreen::kWipe, Key("\\")},
      {"# on a German backslash key", Press("#", "Backslash"), kMenu, Key("#")},
      {"a dead key on the backslash key", Press("Dead", "Backslash"), kMatch, Key("\\")},
      // With AltGr the key types what the layout has there.
      {"AltGr on the backslash key", With(Press("'", "Backslash"), true, true), kMatch, Key("'")},
  });
}

// Whether the page takes a key press from the browser on a screen: only a key of the game's
// that the game acts on there.
struct TakenCase {
  const char* what;
  WebKeyEvent event;
  GameScreen screen;
  bool taken;
};

TEST(WebKeys, ThePageTakesOnlyTheKeysTheGameUsesOnTheScreenItIsOn) {
  using S = GameScreen;
  const WebKeyEvent up = Press("ArrowUp", "ArrowUp"), down = Press("ArrowDown", "ArrowDown"),
                    enter = Press("Enter", "Enter"), escape = Press("Escape", "Escape"),
                    space = Press(" ", "Space"), tab = Press("Tab", "Tab"), f5 = Press("F5", "F5"),
                    pageDown = Press("PageDown", "PageDown");
  const std::vector<TakenCase> cases = {
      // The menus: Up, Down, Enter; Escape only where it leaves the screen.
      {"up", up, S::kTitle, true},
      {"down", down, S::kTitle, true},
      {"held down", Repeat(down), S::kTitle, true},
      {"enter", enter, S::kTitle, true},
      {"keypad enter", Press("Enter", "NumpadEnter"), S::kTitle, true},
      {"keypad 2 without Num Lock", Press("ArrowDown", "Numpad2"), S::kTitle, true},
      {"escape", escape, S::kTitle, false},
      {"space", space, S::kTitle, false},
      {"tab", tab, S::kTitle, false},
      {"F5", f5, S::kTitle, false},
      {"F3", Press("F3", "F3"), S::kTitle, false},
      {"page down", pageDown, S::kTitle, false},
      {"home", Press("Home", "Home"), S::kTitle, false},
      {"backspace", Press("Backspace", "Backspace"), S::kTitle, false},
      {"slash", Press("/", "Slash"), S::kTitle, false},
      {"quote", Press("'", "Quote"), S::kTitle, false},
      {"a letter", Press("a", "KeyA"), S::kTitle, false},
      {"down before the title shows", down, S::kStartUp, true},
      {"space before the title shows", space, S::kStartUp, false},
      {"up", up, S::kDifficulty, true},
      {"enter", enter, S::kDifficulty, true},
      {"escape leaves", escape, S::kDifficulty, true},
      {"F6", Press("F6", "F6"), S::kDifficulty, false},
      {"down", down, S::kRounds, true},
      {"escape starts the match", escape, S::kRounds, true},
      {"F7", Press("F7", "F7"), S::kRounds, false},
      // The screens that wait for Enter.
      {"enter", enter, S::kControls, true},
      {"up", up, S::kControls, false},
      {"escape", escape, S::kControls, false},
      {"enter", enter, S::kRoundEnd, true},
      {"space", space, S::kRoundEnd, false},
      {"s", Press("s", "KeyS"), S::kRoundEnd, false},
      {"enter", enter, S::kResult, true},
      {"F10", Press("F10", "F10"), S::kResult, false},
      // A match and its opening wipe: the match keys and Escape.
      {"a", Press("a", "KeyA"), S::kMatch, true},
      {"Z", Press("Z", "KeyZ"), S::kMatch, true},
      {"x", Press("x", "KeyX"), S::kMatch, true},
      {"S", Press("S", "KeyS"), S::kMatch, true},
      {"up", up, S::kMatch, true},
      {"down", down, S::kMatch, true},
      {"end", Press("End", "End"), S::kMatch, true},
      {"backslash", Press("\\", "Backslash"), S::kMatch, true},
      {"# on a German backslash key", Press("#", "Backslash"), S::kMatch, true},
      {"held a, dropped but kept from the browser", Repeat(Press("a", "KeyA")), S::kMatch, true},
      {"escape asks to leave", escape, S::kMatch, true},
      {"enter", enter, S::kMatch, false},
      {"space", space, S::kMatch, false},
      {"tab", tab, S::kMatch, false},
      {"page down", pageDown, S::kMatch, false},
      {"q", Press("q", "KeyQ"), S::kMatch, false},
      {"a backslash typed on another key", With(Press("\\", "IntlBackslash"), true, true),
       S::kMatch, true},
      {"s", Press("s", "KeyS"), S::kWipe, true},
      {"escape", escape, S::kWipe, true},
      {"F5", f5, S::kWipe, false},
      // The exit question: y or n, either case.
      {"y", Press("y", "KeyY"), S::kExitQuestion, true},
      {"Y", Press("Y", "KeyY"), S::kExitQuestion, true},
      {"n", Press("n", "KeyN"), S::kExitQuestion, true},
      {"N", Press("N", "KeyN"), S::kExitQuestion, true},
      {"z on a German layout's Y key", Press("z", "KeyY"), S::kExitQuestion, false},
      {"escape", escape, S::kExitQuestion, false},
      {"enter", enter, S::kExitQuestion, false},
      {"a match key", Press("a", "KeyA"), S::kExitQuestion, false},
      // The farewell takes nothing.
      {"enter", enter, S::kFarewell, false},
  };
  for (const TakenCase& c : cases) {
    const WebKeyAction action = TranslateWebKey(c.event);
    const bool taken = action.kind == Kind::kKey && GameTakesKey(action.press, c.screen);
    EXPECT_EQ(taken, c.taken) << c.what << " on the " << ScreenName(c.screen) << " screen";
  }
}

// A pad of the browser's with the given buttons pressed (A, B, Start, Back, up, down) and its
// stick where it is.
WebPadState Pad(int index, std::array<bool, 6> buttons = {}, int stickY = 0) {
  return WebPadState{index, buttons, stickY};
}

PollInfo On(GameScreen screen, int players = 2) {
  PollInfo poll;
  poll.screen = screen;
  poll.playerCount = static_cast<float>(players);
  return poll;
}

using Typed = std::vector<std::string>;

TEST(WebPads, ThePagesPadsTypeTheWindowsKeysAndComeAndGoAtAnyTime) {
  const std::array<bool, 6> a{true}, b{false, true}, start{false, false, true},
      back{false, false, false, true}, up{false, false, false, false, true},
      down{false, false, false, false, false, true};
  WebPads pads;
  const PollInfo menu = On(GameScreen::kTitle), match = On(GameScreen::kMatch);
  // Menus: the D-pad and the stick step, A and Start are Enter, B and Back Escape; a button
  // types once when pressed, nothing while held or let go.
  EXPECT_EQ(pads.Read({Pad(0)}, menu, true), Typed{});
  EXPECT_EQ(pads.Place(0), 1);
  EXPECT_EQ(pads.Read({Pad(0, down)}, menu, true), Typed{key::kDown});
  EXPECT_EQ(pads.Read({Pad(0, down)}, menu, true), Typed{});
  EXPECT_EQ(pads.Read({Pad(0)}, menu, true), Typed{});
  EXPECT_EQ(pads.Read({Pad(0, {}, -32767)}, menu, true), Typed{key::kUp});
  EXPECT_EQ(pads.Read({Pad(0, {}, -12000)}, menu, true), Typed{}) << "between the thresholds";
  EXPECT_EQ(pads.Read({Pad(0, {}, 0)}, menu, true), Typed{});
  EXPECT_EQ(pads.Read({Pad(0, a)}, menu, true), Typed{key::kEnter});
  EXPECT_EQ(pads.Read({Pad(0)}, menu, true), Typed{});
  EXPECT_EQ(pads.Read({Pad(0, start)}, menu, true), Typed{key::kEnter});
  EXPECT_EQ(pads.Read({Pad(0, b)}, menu, true), Typed{key::kEscape});
  EXPECT_EQ(pads.Read({Pad(0, back)}, menu, true), Typed{key::kEscape});
  EXPECT_EQ(pads.Read({Pad(0)}, menu, true), Typed{});
  // A match: A serves, B stops, Start asks to leave; a held direction moves the paddle at the
  // next pass that finds the queue empty, and letting go stops it.
  EXPECT_EQ(pads.Read({Pad(0, a)}, match, true), Typed{"s"});
  EXPECT_EQ(pads.Read({Pad(0, b)}, match, true), Typed{"x"});
  EXPECT_EQ(pads.Read({Pad(0, start)}, match, true), Typed{key::kEscape});
  EXPECT_EQ(pads.Read({Pad(0, up)}, match, true), Typed{});
  EXPECT_EQ(pads.AtPoll(match, false), "") << "keys waiting go first";
  EXPECT_EQ(pads.AtPoll(match, true), "a");
  PollInfo moving = match;
  moving.motion[1] = 1;
  EXPECT_EQ(pads.AtPoll(moving, true), "");
  EXPECT_EQ(pads.Read({Pad(0)}, moving, true), Typed{});
  EXPECT_EQ(pads.AtPoll(moving, true), "x");
  // A second pad plugged in mid-match is player 2's.
  EXPECT_EQ(pads.Read({Pad(0), Pad(3, a)}, match, true), Typed{"\\"});
  EXPECT_EQ(pads.Place(3), 2);
  EXPECT_EQ(pads.Read({Pad(0), Pad(3, down)}, match, true), Typed{});
  EXPECT_EQ(pads.AtPoll(match, true), key::kDown);
  // Player 1's pad pulled out: its place waits for the next pad, which then serves for player 1.
  EXPECT_EQ(pads.Read({Pad(3, down)}, match, true), Typed{});
  EXPECT_EQ(pads.Place(0), 0);
  EXPECT_EQ(pads.Read({Pad(3, down), Pad(1, a)}, match, true), Typed{"s"});
  EXPECT_EQ(pads.Place(1), 1);
  // The exit question: A yes, B no, from any pad.
  const PollInfo question = On(GameScreen::kExitQuestion);
  EXPECT_EQ(pads.Read({Pad(3, b), Pad(1)}, question, true), Typed{"n"});
  EXPECT_EQ(pads.Read({Pad(3), Pad(1, a)}, question, true), Typed{"y"});
  // Without the focus nothing is typed; what changed meanwhile counts afterwards.
  EXPECT_EQ(pads.Read({Pad(3), Pad(1)}, menu, false), Typed{});
  EXPECT_EQ(pads.Read({Pad(3), Pad(1, down)}, menu, false), Typed{});
  EXPECT_EQ(pads.Read({Pad(3), Pad(1, down)}, menu, true), Typed{key::kDown});
  // In a one-player game every pad plays player 1.
  const PollInfo alone = On(GameScreen::kMatch, 1);
  EXPECT_EQ(pads.Read({Pad(3, a), Pad(1)}, alone, true), Typed{"s"});
}

TEST(WebKeys, TheTouchButtonsTypeTheKeyboardsKeys) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"p1-up", "a"},         {"p1-down", "z"},
      {"p1-stop", "x"},       {"p1-serve", "s"},
      {"p2-up", key::kUp},    {"p2-down", key::kDown},
      {"p2-stop", key::kEnd}, {"p2-serve", "\\"},
      {"up", key::kUp},       {"down", key::kDown},
      {"enter", key::kEnter}, {"escape", key::kEscape},
      {"yes", "y"},           {"no", "n"},
      {"p3-up", ""},          {"", ""},
  };
  for (const auto& [button, text] : cases) EXPECT_EQ(TouchKeyText(button), text) << button;
  // What they type is what the game takes on the screens they show on.
  for (const char* button :
       {"p1-up", "p1-down", "p1-stop", "p1-serve", "p2-up", "p2-down", "p2-stop", "p2-serve"}) {
    EXPECT_TRUE(GameTakesKey(KeyPress{TouchKeyText(button)}, GameScreen::kMatch)) << button;
  }
  for (const char* button : {"up", "down", "enter", "escape"}) {
    EXPECT_TRUE(GameTakesKey(KeyPress{TouchKeyText(button)}, GameScreen::kRounds)) << button;
  }
  for (const char* button : {"yes", "no"}) {
    EXPECT_TRUE(GameTakesKey(KeyPress{TouchKeyText(button)}, GameScreen::kExitQuestion));
  }
}

// `before` with the changed rectangles copied in from `after`.
ScreenPixels Patched(ScreenPixels before, const ScreenPixels& after,
                     const std::vector<ScreenRect>& rects) {
  for (const ScreenRect& r : rects) {
    for (int y = r.y; y < r.y + r.height; ++y) {
      for (int x = r.x; x < r.x + r.width; ++x) {
        before[y * kScreenWidth + x] = after[y * kScreenWidth + x];
      }
    }
  }
  return before;
}

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Checks that `rects` cover every change from `before` to `after`, lie inside the screen and
// do not overlap; `what` names the case.
void ExpectGoodRects(const ScreenPixels& before, const ScreenPixels& after,
                     const std::vector<ScreenRect>& rects, const std::string& what) {
  EXPECT_EQ(Patched(before, after, rects), after) << what;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const ScreenRect& r = rects[i];
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
                r.x + r.width <= kScreenWidth && r.y + r.height <= kScreenHeight)
        << what;
    for (std::size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(Overlap(r, rects[j])) << what;
  }
}

// Marks the boxes (x, y, width, height in pixels) changed in a copy of `before`.
ScreenPixels WithBoxes(const ScreenPixels& before, const std::vector<ScreenRect>& boxes) {
  ScreenPixels after = before;
  for (const ScreenRect& b : boxes) {
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) after[y * kScreenWidth + x] ^= 0x80;
    }
  }
  return after;
}

TEST(WebKeys, TheMatchKeyTableGivesTheSameKeysAsInTheWindow) {
  auto event = [](testing::TableKey key) -> WebKeyEvent {
    switch (key) {
      case testing::TableKey::kA:
        return Press("a", "KeyA");
      case testing::TableKey::kShiftA:
        return Press("A", "KeyA");
      case testing::TableKey::kQ:
        return Press("q", "KeyQ");
      case testing::TableKey::kUp:
        return Press("ArrowUp", "ArrowUp");
      case testing::TableKey::kEnd:
        return Press("End", "End");
      case testing::TableKey::kEnter:
        return Press("Enter", "Enter");
      case testing::TableKey::kUsBackslash:
        return Press("\\", "Backslash");
      case testing::TableKey::kGermanHash:
        return Press("#", "Backslash");
      case testing::TableKey::kFrenchStar:
        return Press("*", "Backslash");
    }
    return {};
  };
  for (const testing::MatchKeyCase& c : testing::MatchKeyCases()) {
    WebKeyEvent pressed = event(c.key);
    pressed.repeat = c.repeat;
    const WebKeyAction action = TranslateWebKey(pressed);
    std::vector<std::string> got;
    if (action.kind == Kind::kKey) {
      std::string text = MatchKeyRule(action.press, c.screen, c.keepRepeats);
      if (!text.empty()) got.push_back(text);
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(WebPicture, ChangedRectsCoverEveryChangeInsideTheScreenWithoutOverlap) {
  // Shapes whose rows of changed blocks differ in width and place, so that joining them down
  // the screen must look at both.
  const std::vector<std::pair<const char*, std::vector<ScreenRect>>> shapes = {
      {"an L", {{16, 16, 16, 40}, {16, 56, 64, 8}}},
      {"a T", {{0, 80, 96, 8}, {32, 88, 16, 32}}},
      {"a staircase", {{0, 0, 16, 8}, {0, 8, 32, 8}, {16, 16, 32, 8}, {32, 24, 16, 8}}},
      {"two columns side by side, one longer", {{48, 0, 16, 64}, {64, 32, 16, 64}}},
      {"the corners", {{0, 0, 1, 1}, {319, 0, 1, 1}, {0, 199, 1, 1}, {319, 199, 1, 1}}},
  };
  ScreenPixels still{};
  for (const auto& [what, boxes] : shapes) {
    const ScreenPixels after = WithBoxes(still, boxes);
    ExpectGoodRects(still, after, ChangedRects(still, after), what);
  }
  std::mt19937 random(7);
  for (int round = 0; round < 400; ++round) {
    ScreenPixels before{};
    for (auto& p : before) p = static_cast<std::uint8_t>(random() % 4);
    // A few scattered pixels, as a ball and paddles make; a few hundred; boxes of any size;
    // or nearly everything.
    std::vector<ScreenRect> boxes;
    const int kind = round % 4;
    const int count = kind == 0   ? static_cast<int>(random() % 12)
                      : kind == 1 ? 200
                      : kind == 2 ? 1 + static_cast<int>(random() % 6)
                                  : 5000;
    for (int i = 0; i < count; ++i) {
      const int x = static_cast<int>(random() % kScreenWidth);
      const int y = static_cast<int>(random() % kScreenHeight);
      const int width = kind == 2 ? 1 + static_cast<int>(random() % (kScreenWidth - x)) : 1;
      const int height = kind == 2 ? 1 + static_cast<int>(random() % (kScreenHeight - y)) : 1;
      boxes.push_back({x, y, std::min(width, 90), std::min(height, 60)});
    }
    const ScreenPixels after = WithBoxes(before, boxes);
    ExpectGoodRects(before, after, ChangedRects(before, after), "round " + std::to_string(round));
  }
}

TEST(WebPicture, AMatchPassRedrawsOnlyTheBlocksAroundWhatMoved) {
  ScreenPixels before{};
  EXPECT_TRUE(ChangedRects(before, before).empty());
  ScreenPixels after = before;
  // A 4 x 4 ball across the corner of four blocks, and a paddle's column 40 rows tall at x 17
  // that fills five blocks.
  for (int y = 102; y < 106; ++y) {
    for (int x = 158; x < 162; ++x) after[y * kScreenWidth + x] = 15;
  }
  for (int y = 56; y < 96; ++y) after[y * kScreenWidth + 17] = 9;
  const std::vector<ScreenRect> rects = ChangedRects(before, after);
  EXPECT_EQ(Patched(before, after, rects), after);
  int area = 0;
  for (const ScreenRect& r : rects) area += r.width * r.height;
  // The paddle's column of blocks (16 x 40) and the ball's 2 x 2 blocks (32 x 16).
  EXPECT_EQ(area, 16 * 40 + 32 * 16);
  EXPECT_EQ(rects.size(), 2u);
  // A whole new picture is one rectangle.
  ScreenPixels lit{};
  lit.fill(1);
  EXPECT_EQ(ChangedRects(before, lit),
            (std::vector<ScreenRect>{{0, 0, kScreenWidth, kScreenHeight}}));
}

}  // namespace
}  // namespace velmora
