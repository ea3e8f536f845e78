// The page's settings in the game: the player's own keys type their action's key text, the
// defaults they replace type nothing in a match, hold-to-move follows the keys held, and with
// no settings every key does what it did before there were any.

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "core/game_screen.h"
#include "core/keyboard.h"
#include "platform/interactive/match_keys.h"
#include "platform/interactive/pad_keys.h"
#include "platform/web/web_keys.h"

namespace velmora {
namespace {

using Kind = WebKeyAction::Kind;
using S = GameScreen;

WebKeyEvent Key(const char* key, const char* code) {
  return WebKeyEvent{key, code};
}

WebKeyEvent Shifted(WebKeyEvent event) {
  event.shift = true;
  return event;
}

WebKeyEvent Ctrl(WebKeyEvent event) {
  event.ctrl = true;
  return event;
}

WebKeyEvent AltGr(WebKeyEvent event) {
  event.ctrl = event.alt = true;
  return event;
}

WebKeyEvent Repeated(WebKeyEvent event) {
  event.repeat = true;
  return event;
}

// What a keydown comes to: its kind and, for a key of the game's, the text that reaches the key
// queue after the match's key rule ("" when the rule drops it).
struct Outcome {
  Kind kind = Kind::kBrowser;
  std::string text;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  return out << "kind " << static_cast<int>(outcome.kind) << " text \"" << outcome.text << "\"";
}

Outcome Typed(WebPlayerKeys& keys, const WebKeyEvent& event, GameScreen screen) {
  const WebKeyAction action = keys.KeyDown(event, screen);
  if (action.kind != Kind::kKey) return {action.kind, {}};
  return {Kind::kKey, MatchKeyRule(action.press, screen, false)};
}

Outcome Types(std::string text) {
  return {Kind::kKey, std::move(text)};
}

const Outcome kBrowser{Kind::kBrowser, {}};

TEST(WebSettings, ThePagesBindingsAreReadLineByLine) {
  EXPECT_EQ(ReadWebKeyBindings("player1.up KeyQ\nplayer2.serve Enter\n"),
            (std::vector<WebKeyBinding>{{"player1.up", "KeyQ"}, {"player2.serve", "Enter"}}));
  EXPECT_EQ(ReadWebKeyBindings("player1.down KeyM"),
            (std::vector<WebKeyBinding>{{"player1.down", "KeyM"}}));
  // Lines that are not "ACTION CODE" are left out, the good ones around them kept.
  EXPECT_EQ(ReadWebKeyBindings("player1.up\n KeyQ\nplayer1.up \nplayer1.up KeyQ extra\n\n"
                               "player1.stop KeyC\n"),
            (std::vector<WebKeyBinding>{{"player1.stop", "KeyC"}}));
  EXPECT_TRUE(ReadWebKeyBindings("").empty());
}

TEST(WebSettings, OwnKeysTypeTheirActionsKeyTextInAMatchAndTheReplacedDefaultsNothing) {
  WebPlayerKeys keys;
  keys.Set({{"player1.up", "KeyQ"},
            {"player2.down", "ShiftRight"},
            {"player2.serve", "Enter"},
            // Left out: a menu's action, no such action, no key, a key bound already.
            {"menu.enter", "KeyM"},
            {"player3.up", "KeyP"},
            {"player1.stop", ""},
            {"player1.down", "KeyQ"}},
           false);
  const struct {
    const char* what;
    WebKeyEvent event;
    GameScreen screen;
    Outcome expected;
  } cases[] = {
      {"Q", Key("q", "KeyQ"), S::kMatch, Types("a")},
      {"Q in the opening wipe", Key("q", "KeyQ"), S::kWipe, Types("a")},
      {"shift Q", Shifted(Key("Q", "KeyQ")), S::kMatch, Types("a")},
      {"Q held: a repeat, dropped as A's are", Repeated(Key("q", "KeyQ")), S::kMatch, Types("")},
      {"Q on a menu is no key of the game's", Key("q", "KeyQ"), S::kTitle, kBrowser},
      {"Ctrl+Q stays the browser's", Ctrl(Key("q", "KeyQ")), S::kMatch, kBrowser},
      {"A, whose action has Q", Key("a", "KeyA"), S::kMatch, kBrowser},
      {"capital A", Key("A", "KeyA"), S::kMatch, kBrowser},
      {"right shift", Key("Shift", "ShiftRight"), S::kMatch, Types(key::kDown)},
      {"left shift", Key("Shift", "ShiftLeft"), S::kMatch, kBrowser},
      {"down arrow, whose action has right shift", Key("ArrowDown", "ArrowDown"), S::kMatch,
       kBrowser},
      {"down arrow on a menu keeps the menu's", Key("ArrowDown", "ArrowDown"), S::kTitle,
       Types(key::kDown)},
      {"up arrow, not changed", Key("ArrowUp", "ArrowUp"), S::kMatch, Types(key::kUp)},
      {"Z: player 1's down was left out", Key("z", "KeyZ"), S::kMatch, Types("z")},
      {"X: player 1's stop was left out", Key("x", "KeyX"), S::kMatch, Types("x")},
      {"enter serves for player 2", Key("Enter", "Enter"), S::kMatch, Types("\\")},
      {"enter on the round's end", Key("Enter", "Enter"), S::kRoundEnd, Types(key::kEnter)},
      {"M on the title", Key("m", "KeyM"), S::kTitle, kBrowser},
      {"enter on the title", Key("Enter", "Enter"), S::kTitle, Types(key::kEnter)},
      {"the backslash key", Key("\\", "Backslash"), S::kMatch, kBrowser},
      {"the backslash key of a German layout", Key("#", "Backslash"), S::kMatch, kBrowser},
      {"a backslash typed with AltGr", AltGr(Key("\\", "Minus")), S::kMatch, kBrowser},
      {"escape", Key("Escape", "Escape"), S::kMatch, Types(key::kEscape)},
      {"F11", Key("F11", "F11"), S::kMatch, {Kind::kToggleFullscreen, {}}},
      {"pause", Key("Pause", "Pause"), S::kMatch, {Kind::kPause, {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Typed(keys, c.event, c.screen), c.expected)
        << c.what << " on the " << ScreenName(c.screen) << " screen";
  }
}

TEST(WebSettings, WithoutSettingsEveryKeyDoesWhatThePageAlwaysDid) {
  const std::vector<WebKeyEvent> events = {
      Key("a", "KeyA"),
      Key("A", "KeyA"),
      Repeated(Key("z", "KeyZ")),
      Key("x", "KeyX"),
      Key("s", "KeyS"),
      Key("q", "KeyQ"),
      Key("y", "KeyY"),
      Key("N", "KeyN"),
      Key("ArrowUp", "ArrowUp"),
      Key("ArrowDown", "Numpad2"),
      Key("End", "End"),
      Key("\\", "Backslash"),
      Key("#", "Backslash"),
      AltGr(Key("\\", "Minus")),
      Key("Enter", "Enter"),
      Key("Escape", "Escape"),
      Key(" ", "Space"),
      Key("Tab", "Tab"),
      Key("F5", "F5"),
      Key("F11", "F11"),
      Repeated(Key("F11", "F11")),
      Key("Pause", "Pause"),
      Key("Shift", "ShiftLeft"),
      Ctrl(Key("r", "KeyR")),
  };
  for (const bool hold : {false, true}) {
    WebPlayerKeys keys;
    keys.Set({}, hold);
    for (int s = static_cast<int>(S::kStartUp); s <= static_cast<int>(S::kFarewell); ++s) {
      const GameScreen screen = static_cast<GameScreen>(s);
      // With hold-to-move the direction keys of a match are held instead (the next test).
      if (hold && IsMatchTime(screen)) continue;
      for (const WebKeyEvent& event : events) {
        WebKeyAction before = TranslateWebKey(event);
        if (before.kind == Kind::kKey && !GameTakesKey(before.press, screen)) before = {};
        const WebKeyAction now = keys.KeyDown(event, screen);
        EXPECT_EQ(now.kind, before.kind) << event.key << " on the " << ScreenName(screen);
        EXPECT_EQ(now.press.text, before.press.text) << event.key << " on " << ScreenName(screen);
        EXPECT_EQ(now.press.backslashKey, before.press.backslashKey) << event.key;
        EXPECT_EQ(now.press.repeat, before.press.repeat) << event.key;
      }
    }
  }
}

// A match of two players whose paddles take the keys as the game does (MotionAfter), one poll
// of an empty key queue after each step.
class HeldMatch {
 public:
  explicit HeldMatch(WebPlayerKeys& keys) : keys_(keys) {}

  // Polls once on `screen`, and in a match the paddles take what was typed and the held key.
  void Poll(GameScreen screen = S::kMatch) {
    PollInfo poll;
    poll.screen = screen;
    poll.playerCount = 2;
    poll.motion = motion_;
    const std::string held = keys_.AtPoll(poll, typed_.empty());
    if (!held.empty()) typed_.push_back(held);
    if (screen != S::kMatch) return;
    for (const std::string& key : typed_) {
      for (int player = 1; player <= 2; ++player) {
        motion_[player] = MotionAfter(key, player, 2, motion_[player]);
      }
    }
    typed_.clear();
  }
  // A key goes down: what the page does with it, and the key it types goes to the match.
  Kind Down(const WebKeyEvent& event, GameScreen screen = S::kMatch) {
    const WebKeyAction action = keys_.KeyDown(event, screen);
    if (action.kind == Kind::kKey) {
      std::string text = MatchKeyRule(action.press, screen, false);
      if (!text.empty()) typed_.push_back(text);
    }
    return action.kind;
  }
  float Motion(int player) const { return motion_[player]; }

 private:
  WebPlayerKeys& keys_;
  std::array<float, 3> motion_{};
  std::vector<std::string> typed_;
};

TEST(WebSettings, WithHoldToMoveAPaddleMovesWhileItsKeyIsHeldAndStopsWhenLetGo) {
  WebPlayerKeys keys;
  keys.Set({{"player1.up", "KeyQ"}}, true);
  HeldMatch match(keys);
  const WebKeyEvent q = Key("q", "KeyQ"), z = Key("z", "KeyZ"), a = Key("a", "KeyA"),
                    up = Key("ArrowUp", "ArrowUp");
  match.Poll();
  // The held keys are the page's: the browser does not scroll on an arrow held down.
  EXPECT_EQ(match.Down(q), Kind::kSwallow);
  match.Poll();
  EXPECT_EQ(match.Motion(1), 1) << "Q held moves player 1 up";
  EXPECT_EQ(match.Down(Repeated(q)), Kind::kSwallow);
  match.Poll();
  match.Poll();
  EXPECT_EQ(match.Motion(1), 1) << "the repeats change nothing";
  EXPECT_EQ(match.Down(z), Kind::kSwallow);
  match.Poll();
  EXPECT_EQ(match.Motion(1), 2) << "Z, kept as down, held too: the later key wins";
  keys.KeyUp("KeyZ");
  match.Poll();
  EXPECT_EQ(match.Motion(1), 1) << "Z let go: Q is still held";
  keys.KeyUp("KeyQ");
  match.Poll();
  EXPECT_EQ(match.Motion(1), 0) << "Q let go: the paddle stops";
  EXPECT_EQ(match.Down(a), Kind::kBrowser) << "A is no longer player 1's";
  match.Poll();
  EXPECT_EQ(match.Motion(1), 0);
  EXPECT_EQ(match.Down(up), Kind::kSwallow);
  match.Poll();
  EXPECT_EQ(match.Motion(2), 1) << "player 2's default up, held";
  keys.LetGo();
  match.Poll();
  EXPECT_EQ(match.Motion(2), 0) << "the game lost the keyboard: every key counts as let go";
  // The stop and serve keys are typed as ever.
  EXPECT_EQ(match.Down(up), Kind::kSwallow);
  match.Poll();
  EXPECT_EQ(match.Down(Key("End", "End")), Kind::kKey);
  match.Poll();
  EXPECT_EQ(match.Motion(2), 0) << "End stops the held paddle";
  keys.KeyUp("ArrowUp");
  match.Poll();
  // Off the match, Q is no key of the game's, and nothing is held.
  EXPECT_EQ(match.Down(q, S::kExitQuestion), Kind::kBrowser);
  match.Poll(S::kExitQuestion);
  match.Poll();
  EXPECT_EQ(match.Motion(1), 0) << "Q pressed on the exit question";
  keys.KeyUp("KeyQ");
  EXPECT_EQ(match.Down(q), Kind::kSwallow);
  match.Poll();
  EXPECT_EQ(match.Motion(1), 1);
  // New settings let go of what was held.
  keys.Set({{"player1.up", "KeyQ"}}, false);
  match.Poll();
  EXPECT_EQ(match.Motion(1), 0) << "new settings: the paddle stops";
  EXPECT_EQ(match.Down(q), Kind::kKey) << "without hold-to-move Q is typed";
  match.Poll();
  keys.KeyUp("KeyQ");
  match.Poll();
  EXPECT_EQ(match.Motion(1), 1) << "and the paddle goes on after Q is let go, as a tap does";
}

}  // namespace
}  // namespace velmora
