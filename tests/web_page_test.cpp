// The web page's key map and pacing clock, which are plain code: what each browser key press
// means to the game, and how the pass deadlines behave around stalls and pauses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/keyboard.h"
#include "platform/web/web_keys.h"
#include "platform/web/web_pacer.h"

namespace velmora {
namespace {

using Kind = WebKeyAction::Kind;

struct KeyCase {
  const char* what;
  WebKeyEvent event;
  bool inMatch;
  WebKeyAction expected;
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

WebKeyAction Key(std::string text) {
  return {Kind::kKey, std::move(text)};
}

const WebKeyAction kBrowser{Kind::kBrowser, {}};
const WebKeyAction kSwallow{Kind::kSwallow, {}};
const WebKeyAction kFullscreen{Kind::kToggleFullscreen, {}};

TEST(WebKeys, BrowserKeysBecomeTheGamesKeyTexts) {
  const std::vector<KeyCase> cases = {
      {"letter as typed", Press("a", "KeyA"), false, Key("a")},
      {"capital letter", Press("A", "KeyA"), false, Key("A")},
      {"space, which would scroll", Press(" ", "Space"), false, Key(" ")},
      {"backslash", Press("\\", "Backslash"), false, Key("\\")},
      {"enter", Press("Enter", "Enter"), false, Key(key::kEnter)},
      {"keypad enter", Press("Enter", "NumpadEnter"), false, Key(key::kEnter)},
      {"escape", Press("Escape", "Escape"), false, Key(key::kEscape)},
      {"tab, which would move the focus", Press("Tab", "Tab"), false, Key(key::kTab)},
      {"backspace", Press("Backspace", "Backspace"), false, Key(key::kBackspace)},
      {"up arrow", Press("ArrowUp", "ArrowUp"), false, Key(key::kUp)},
      {"down arrow", Press("ArrowDown", "ArrowDown"), false, Key(key::kDown)},
      {"end", Press("End", "End"), false, Key(key::kEnd)},
      {"keypad 8 without Num Lock", Press("ArrowUp", "Numpad8"), false, Key(key::kUp)},
      {"keypad 8 with Num Lock", Press("8", "Numpad8"), false, Key("8")},
      {"page down", Press("PageDown", "PageDown"), false, Key(key::kPgDn)},
      {"delete", Press("Delete", "Delete"), false, Key(key::kDel)},
      {"F1", Press("F1", "F1"), false, Key(key::F(1))},
      {"F5, which would reload", Press("F5", "F5"), false, Key(key::F(5))},
      {"F10", Press("F10", "F10"), false, Key(key::F(10))},
      {"AltGr backslash on a German layout", With(Press("\\", "Minus"), true, true), false,
       Key("\\")},
      {"shift alone", Press("Shift", "ShiftLeft"), false, kBrowser},
      {"a letter outside the PC's range", Press("\xc3\xa9", "Digit2"), false, kBrowser},
      {"a dead key", Press("Dead", "BracketLeft"), false, kBrowser},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateWebKey(c.event, c.inMatch), c.expected) << c.what;
  }
}

TEST(WebKeys, TheBrowsersShortcutsStayTheBrowsersAndThePagesKeysActOnce) {
  const std::vector<KeyCase> cases = {
      {"Ctrl+R reloads", With(Press("r", "KeyR"), true, false), false, kBrowser},
      {"Ctrl+W in a match", With(Press("w", "KeyW"), true, false), true, kBrowser},
      {"Ctrl+Tab", With(Press("Tab", "Tab"), true, false), false, kBrowser},
      {"Alt+Left goes back", With(Press("ArrowLeft", "ArrowLeft"), false, true), false, kBrowser},
      {"Cmd+Q", With(Press("q", "KeyQ"), false, false, true), false, kBrowser},
      {"F12 opens the tools", Press("F12", "F12"), false, kBrowser},
      {"F11", Press("F11", "F11"), false, kFullscreen},
      {"Alt+Enter", With(Press("Enter", "Enter"), false, true), true, kFullscreen},
      {"F11 held", Repeat(Press("F11", "F11")), false, kSwallow},
      {"Pause in a match", Press("Pause", "Pause"), true, {Kind::kTogglePause, {}}},
      {"Pause held in a match", Repeat(Press("Pause", "Pause")), true, kSwallow},
      {"Pause in a menu", Press("Pause", "Pause"), false, kSwallow},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateWebKey(c.event, c.inMatch), c.expected) << c.what;
  }
}

TEST(WebKeys, AMatchDropsRepeatsOfItsKeysOnlyAndTakesThePhysicalBackslash) {
  const std::vector<KeyCase> cases = {
      {"held A in a match", Repeat(Press("a", "KeyA")), true, kSwallow},
      {"held Z in a match", Repeat(Press("Z", "KeyZ")), true, kSwallow},
      {"held up arrow in a match", Repeat(Press("ArrowUp", "ArrowUp")), true, kSwallow},
      {"held End in a match", Repeat(Press("End", "End")), true, kSwallow},
      {"held backslash in a match", Repeat(Press("\\", "Backslash")), true, kSwallow},
      {"first press of A in a match", Press("a", "KeyA"), true, Key("a")},
      {"held Q in a match (no match key)", Repeat(Press("q", "KeyQ")), true, Key("q")},
      {"held Escape in a match", Repeat(Press("Escape", "Escape")), true, Key(key::kEscape)},
      {"held down arrow in a menu", Repeat(Press("ArrowDown", "ArrowDown")), false,
       Key(key::kDown)},
      {"held A in a menu", Repeat(Press("a", "KeyA")), false, Key("a")},
      {"# on a German backslash key, in a match", Press("#", "Backslash"), true, Key("\\")},
      {"# on a German backslash key, in a menu", Press("#", "Backslash"), false, Key("#")},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(TranslateWebKey(c.event, c.inMatch), c.expected) << c.what;
  }
}

TEST(WebPacer, DeadlinesKeepTheirRateThroughLatePassesAndRestartAfterStallsAndPauses) {
  PassClock clock(140);
  const double interval = 1000.0 / 140;
  bool restarted = false;
  EXPECT_EQ(clock.Next(1000, &restarted), 1000);
  EXPECT_TRUE(restarted);
  // A pass that comes 3 ms late does not push back the ones after it.
  EXPECT_DOUBLE_EQ(clock.Next(1000 + interval + 3, &restarted), 1000 + interval);
  EXPECT_FALSE(restarted);
  EXPECT_DOUBLE_EQ(clock.Next(1000 + 2 * interval, &restarted), 1000 + 2 * interval);
  // A hiccup of up to fifteen intervals is caught up; a longer stall starts the clock again.
  EXPECT_DOUBLE_EQ(clock.Next(1000 + 17 * interval, &restarted), 1000 + 3 * interval);
  EXPECT_FALSE(restarted);
  EXPECT_EQ(clock.Next(1000 + 30 * interval, &restarted), 1000 + 30 * interval);
  EXPECT_TRUE(restarted);
  // After a pause the next pass starts the clock again, even when it is only a little late.
  clock.Restart();
  EXPECT_EQ(clock.Next(1000 + 31.5 * interval, &restarted), 1000 + 31.5 * interval);
  EXPECT_TRUE(restarted);
  EXPECT_DOUBLE_EQ(clock.Next(1000, &restarted), 1000 + 32.5 * interval);
}

TEST(WebPacer, TheRecordGivesRateAndPercentiles) {
  PaceRecord record;
  EXPECT_EQ(record.PerSecond(), 0);
  EXPECT_EQ(record.PercentileMs(0.99), 0);
  for (int i = 0; i < 99; ++i) record.Add(7);
  record.Add(30);
  EXPECT_NEAR(record.PerSecond(), 100 * 1000.0 / (99 * 7 + 30), 1e-9);
  EXPECT_EQ(record.PercentileMs(0.5), 7);
  EXPECT_EQ(record.PercentileMs(1.0), 30);
  record.Clear();
  EXPECT_EQ(record.Count(), 0u);
}

}  // namespace
}  // namespace velmora
