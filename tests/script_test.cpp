// The headless script: its parser, and when its commands run against the game's polls.

#include <fstream>

#include "core/shown_text.h"
#include "test_support.h"

namespace velmora {
namespace {

using testing::GameTest;
using testing::InTempFolder;

TEST(ScriptParser, ReadsEveryCommandAndSkipsCommentsAndBlanks) {
  std::string error;
  auto script = ParseScript(
      "# a demo\n\n  key a A \\ # enter f10\nwait 3\n  # indented comment\nclock 43200.5\n"
      "shot out/a b.png\r\ndump d.json\n",
      "demo.txt", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->commands.size(), 5u);
  const ScriptCommand& keys = script->commands[0];
  EXPECT_EQ(keys.kind, ScriptCommand::Kind::kKey);
  EXPECT_EQ(script->Keys(keys),
            (std::vector<std::string>{"a", "A", "\\", "#", "\r", std::string("\0D", 2)}));
  EXPECT_EQ(keys.line, 3u);
  EXPECT_EQ(script->commands[1].count, 3);
  EXPECT_EQ(script->commands[2].seconds, 43200.5);
  EXPECT_EQ(script->Path(script->commands[3]), "out/a b.png");
  EXPECT_EQ(script->commands[4].kind, ScriptCommand::Kind::kDump);
}

// Every kind of bad line, as the third line of a script whose first line would write a file
// if the game had started.
const std::pair<std::string, std::string> kBadLines[] = {
    {"jump 3", "unknown command 'jump'"},
    {"Key a", "unknown command 'Key'"},
    {"key", "key needs at least one key"},
    {"key a enterr", "unknown key 'enterr'"},
    {"key ab", "unknown key 'ab'"},
    {"wait", "wait needs one whole number of polls"},
    {"wait 3 4", "wait needs one whole number of polls"},
    {"wait 0", "wait needs at least 1 poll"},
    {"wait -2", "wait needs at least 1 poll"},
    {"wait 2.5", "wait needs a whole number of polls, not '2.5'"},
    {"wait 1x", "wait needs a whole number of polls, not '1x'"},
    {"wait 99999999999999999999", "wait takes at most 2147483648 polls"},
    {"wait 9223372036854775807", "wait takes at most 2147483648 polls"},
    {"wait 2147483649", "wait takes at most 2147483648 polls"},
    {"clock", "clock needs one number of seconds since midnight"},
    {"clock 86400", "clock must be at least 0 and below 86400"},
    {"clock -1", "clock needs a number of seconds, not '-1'"},
    {"clock 12:00", "clock needs a number of seconds, not '12:00'"},
    {"clock nan", "clock needs a number of seconds, not 'nan'"},
    {"clock 1e3", "clock needs a number of seconds, not '1e3'"},
    {"shot", "shot needs a file name"},
    {"dump \t ", "dump needs a file name"},
    {std::string("key a\0b", 7), "the line holds a zero byte"},
    {"KEY a", "unknown command 'KEY'"},
    // What a message repeats is escaped and cut, so a script can neither drive the terminal
    // nor flood it.
    {"key \x1b[2J\x07", "unknown key '\\e[2J\\x07'"},
    {"key \x1b]0;owned\x07", "unknown key '\\e]0;owned\\x07'"},
    {"jump\x9b"
     "1m",
     "unknown command 'jump\\x9b1m'"},
    {"key caf\xc3\xa9", "unknown key 'caf\xc3\xa9'"},
    {"key \xc2\x9b", "unknown key '\\xc2\\x9b'"},
    {"wait 1\x1b", "wait needs a whole number of polls, not '1\\e'"},
    // A byte order mark, or a character that turns the text round, would hide in the message.
    {"\xef\xbb\xbfwait 1", "unknown command '\\xef\\xbb\\xbfwait'"},
    {"key a\xe2\x80\xae", "unknown key 'a\\xe2\\x80\\xae'"},
    {"key 0123456789012345678901234567890123456789X",
     "unknown key '0123456789012345678901234567890123456789...'"},
    {"key " + std::string(100000, 'k'), "the line is longer than 65536 bytes"},
};

std::string ScriptWithBadLine(const std::string& line) {
  return "dump early.json\n# fine\r\n" + line + "\nwait 1\n";
}

TEST(ScriptParser, BadLinesAreNamedWithFileAndLine) {
  for (const auto& [line, why] : kBadLines) {
    SCOPED_TRACE(line);
    std::string error;
    EXPECT_FALSE(ParseScript(ScriptWithBadLine(line), "bad.txt", &error));
    EXPECT_EQ(error, "bad.txt:3: " + why);
  }
}

TEST(ShownText, CharactersThatShowAsNothingOrTurnTheTextAreEscaped) {
  // Each range's first and last character is escaped, its neighbours outside are shown.
  const std::pair<const char*, const char*> cases[] = {
      {"\xe2\x80\x8a", "\xe2\x80\x8a"},             // U+200A hair space: shown
      {"\xe2\x80\x8b", "\\xe2\\x80\\x8b"},          // U+200B zero width space
      {"\xe2\x80\x8f", "\\xe2\\x80\\x8f"},          // U+200F right-to-left mark
      {"\xe2\x80\x90", "\xe2\x80\x90"},             // U+2010 hyphen: shown
      {"\xe2\x80\xa9", "\xe2\x80\xa9"},             // U+2029: shown
      {"\xe2\x80\xaa", "\\xe2\\x80\\xaa"},          // U+202A left-to-right embedding
      {"\xe2\x80\xae", "\\xe2\\x80\\xae"},          // U+202E right-to-left override
      {"\xe2\x80\xaf", "\xe2\x80\xaf"},             // U+202F: shown
      {"\xe2\x81\xa5", "\xe2\x81\xa5"},             // U+2065: shown
      {"\xe2\x81\xa6", "\\xe2\\x81\\xa6"},          // U+2066 left-to-right isolate
      {"\xe2\x81\xa9", "\\xe2\\x81\\xa9"},          // U+2069 pop directional isolate
      {"\xe2\x81\xaa", "\xe2\x81\xaa"},             // U+206A: shown
      {"\xef\xbb\xbe", "\xef\xbb\xbe"},             // U+FEFE: shown
      {"\xef\xbb\xbfwait", "\\xef\\xbb\\xbfwait"},  // the byte order mark
      {"caf\xc3\xa9", "caf\xc3\xa9"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Shown(text), shown);
  }
  // A file name is escaped the same way, and given whole.
  EXPECT_EQ(ShownPath("\xe2\x80\xaegnp.txt"), "\\xe2\\x80\\xaegnp.txt");
}

TEST(Headless, ABadLineStopsTheProgramBeforeTheGameStarts) {
  InTempFolder folder;
  for (const auto& [line, why] : kBadLines) {
    SCOPED_TRACE(line);
    std::ofstream("bad.txt", std::ios::binary | std::ios::trunc) << ScriptWithBadLine(line);
    testing::Outcome outcome = testing::RunProgram("--headless --script bad.txt");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "bad.txt:3: " + why + "\n");
    EXPECT_FALSE(std::filesystem::exists("early.json"));
  }
}

TEST(ScriptParser, LinesAndScriptsBeyondTheirLimitsAreRefusedWithTheirLine) {
  InTempFolder folder;
  const ScriptLimits small{100, 10};
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // "" when the script is fine
  };
  const Case cases[] = {
      {"a line at the limit", "wait 1\nkey a b c\n", ""},
      {"a line over the limit", "wait 1\n\nkey a b c d\nwait 1\n",
       "s.txt:3: the line is longer than 10 bytes"},
      {"a comment over the limit", "# a long comment\n",
       "s.txt:1: the line is longer than 10 bytes"},
      {"a last line with no end", "wait 1\nwait 100000",
       "s.txt:2: the line is longer than 10 bytes"},
      {"a script at the limit", std::string(100, '\n'), ""},
      {"a script over the limit", std::string(100, '\n') + "w",
       "s.txt:101: the script is longer than 100 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream("s.txt", std::ios::binary) << c.text;
    std::string error;
    std::optional<Script> loaded = LoadScript("s.txt", &error, small);
    EXPECT_EQ(loaded.has_value(), *c.error == 0) << error;
    EXPECT_EQ(error, c.error);
    if (std::string(c.error).find("line is longer") != std::string::npos) {
      // The same text handed over whole is held to the same limit.
      std::string parsed;
      EXPECT_FALSE(ParseScript(c.text, "s.txt", &parsed, small));
      EXPECT_EQ(parsed, c.error);
    }
  }
}

TEST_F(GameTest, WaitLetsThatPollAndTheNextOnesReturnBeforeTheScriptGoesOn) {
  std::string error;
  auto script = ParseScript("key a\nwait 3\nkey b\n", "t", &error);
  ASSERT_TRUE(script);
  HeadlessBackend backend(std::move(*script));
  InstallBackend(&backend);
  EXPECT_EQ(PollKey(), "a");  // the script ran up to its wait at the first poll
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(PollKey(), "");
  EXPECT_EQ(PollKey(), "b");  // resumed at the poll after the three
  // The script is used up now: the program ends at the next poll.
  try {
    PollKey();
    FAIL() << "the program should have ended";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_EQ(backend.Polls(), 5u);
}

TEST_F(GameTest, KeysBeyondTheQueueAreLostWithOneWordPerLine) {
  std::string many = "key";
  for (int i = 0; i < 20000; ++i) many += " z";
  std::string error;
  auto script = ParseScript(
      "key a b c d e f g h i j k l m n o p q\nwait 20\nkey a b c d e f g h i j k l m n o\n"
      "key x\nwait 20\n" +
          many + "\nwait 1\n",
      "t.txt", &error);
  ASSERT_TRUE(script) << error;
  HeadlessBackend backend(std::move(*script));
  InstallBackend(&backend);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velmora: t.txt:1: 2 keys lost: the key queue holds 15\n");
  for (char c = 'b'; c <= 'o'; ++c) EXPECT_EQ(PollKey(), std::string(1, c));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PollKey(), "");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PollKey(), "a");  // the wait is over: lines 3 and 4 fill the queue and overflow it
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velmora: t.txt:4: 1 key lost: the key queue holds 15\n");
  keyQueue.Clear();
  for (int i = 0; i < 19; ++i) PollKey();
  ::testing::internal::CaptureStderr();
  PollKey();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "velmora: t.txt:6: 19985 keys lost: the key queue holds 15\n");
}

TEST_F(GameTest, AScriptEndingWithAWaitEndsAtThePollAfterIt) {
  std::string error;
  auto script = ParseScript("wait 2\n", "t", &error);
  HeadlessBackend backend(std::move(*script));
  InstallBackend(&backend);
  PollKey();
  PollKey();
  EXPECT_THROW(PollKey(), ProgramEnd);
  EXPECT_EQ(backend.Polls(), 3u);
}

TEST_F(GameTest, ClockReadsWhatTheScriptSetUntilSetAgain) {
  std::string error;
  auto script = ParseScript("wait 1\nclock 3723.45\nwait 2\nclock 0.5\n", "t", &error);
  HeadlessBackend backend(std::move(*script));
  InstallBackend(&backend);
  PollKey();
  EXPECT_EQ(ClockSeconds(), 0.0f);
  PollKey();
  EXPECT_EQ(ClockSeconds(), 3723.45f);
  PollKey();
  EXPECT_EQ(ClockSeconds(), 3723.45f);
  PollKey();
  EXPECT_EQ(ClockSeconds(), 0.5f);
}

TEST(Headless, ShotAndDumpShowTheTitleMenu) {
  InTempFolder folder;
  std::filesystem::copy(testing::SourceDir() / "gfx", "gfx");
  std::ofstream("s.txt") << "wait 1\nkey down\nwait 2\nshot title.png\ndump title.json\n";
  ASSERT_EQ(testing::RunProgram("--headless --script s.txt").status, 0);
  EXPECT_GT(std::filesystem::file_size("title.png"), 1000u);
  nlohmann::json dump = nlohmann::json::parse(std::ifstream("title.json"));
  EXPECT_EQ(dump["menuChoice"], 2);
  EXPECT_EQ(dump["mode"], "graphics");
  std::string row = dump["text"][3];
  EXPECT_NE(row.find("\u25BA   2 Player  "), std::string::npos) << row;
  EXPECT_EQ(dump["palette"].size(), 256u);
  EXPECT_EQ(dump["palette"][0], nlohmann::json::array({0, 0, 0}));
  for (const StateField& field : StateFields()) {
    EXPECT_TRUE(dump.contains(std::string(field.name))) << field.name;
  }
}

}  // namespace
}  // namespace velmora
