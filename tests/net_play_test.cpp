// Network play end to end: copies of the game as separate processes playing each other over
// 127.0.0.1 from scripts, on ports the system picks, so that test runs never collide.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <random>

#include "net_test_support.h"
#include "platform/net/fingerprint.h"
#include "platform/net/link.h"

namespace velmora {
namespace {

using testing::GameProcess;
using testing::ReadText;
using testing::ScriptFor;
using testing::SideFolder;
using testing::Step;
using testing::WithDumps;
using testing::WriteText;
namespace fs = std::filesystem;

constexpr int kHost = 0, kGuest = 1, kBoth = 2;
const std::string kSpeed = "1000";  // polls a second: a match in a few seconds

// A whole two-player match of three rounds, its keys typed from both sides; the gaps leave
// room for an input delay of up to 100 polls and a ball crossing the court.
const std::vector<Step>& MatchSteps() {
  static const std::vector<Step> steps = {
      {10, kHost, "key down"},  // "2 Player"
      {60, kHost, "key enter"},
      {110, kGuest, "key down"},  // the rounds screen from the guest's side: "Let's go!"
      {160, kGuest, "key enter"},
      {400, kBoth, "dump serve1.json"},
      {420, kGuest, "key a"},  // the guest's A: player 2's paddle goes up, out of the way
      {560, kHost, "key s"},   // player 1 serves; player 2 misses
      {1000, kBoth, "dump miss1.json"},
      {1050, kHost, "key enter"},
      {1150, kHost, "key \\"},  // the host's other serve key; player 2 sends the ball back
      {1250, kHost, "key z"},   // and player 1 moves away: player 1 misses
      {2000, kBoth, "dump miss2.json"},
      {2050, kGuest, "key enter"},
      {2150, kHost, "key esc"},  // the exit question from the host, answered by the guest
      {2250, kBoth, "dump question1.json"},
      {2300, kGuest, "key n"},
      {2400, kGuest, "key esc"},  // and from the guest, answered by the host
      {2500, kHost, "key N"},
      {2600, kHost, "key up"},  // the host's arrow: player 1 goes up, out of the way
      {2750, kGuest, "key s"},  // the guest's S: player 2 serves; player 1 misses
      {3200, kBoth, "dump miss3.json"},
      {3250, kGuest, "key enter"},
      {3350, kHost, "key a"},      // player 1 away again
      {3450, kGuest, "key down"},  // player 2 moves down a little and stops
      {3480, kGuest, "key end"},
      {3550, kGuest, "key \\"},  // the last ball, served with player 2's own key
      {4000, kBoth, "dump result.json"},
      {4050, kHost, "key enter"},  // back to the title
      {4200, kBoth, "dump title.json"},
  };
  return steps;
}

std::map<int, std::string> Dumps(const std::vector<Step>& steps) {
  std::map<int, std::string> dumps;
  for (const Step& step : steps) {
    if (step.command.rfind("dump ", 0) == 0) dumps[step.poll] = step.command.substr(5);
  }
  return dumps;
}

nlohmann::json Json(const fs::path& path) {
  return nlohmann::json::parse(ReadText(path), nullptr, false);
}

// Both sides of one game, in folders host/ and guest/ below `parent`.
struct Pair {
  fs::path hostFolder, guestFolder;
  std::unique_ptr<GameProcess> host, guest;
};

// Starts a host on a free port and a guest that joins it, each from its side of `steps`.
Pair StartPair(const fs::path& parent, const std::vector<Step>& steps, int lastPoll,
               const std::vector<std::string>& hostExtra,
               const std::vector<std::string>& guestExtra,
               const std::vector<std::string>& guestEnvironment = {}) {
  Pair pair;
  pair.hostFolder = SideFolder(parent, "host");
  pair.guestFolder = SideFolder(parent, "guest");
  WriteText(pair.hostFolder / "script.txt", ScriptFor(kHost, steps, lastPoll));
  // The guest's script lasts longer: the host's end ends the game for both.
  WriteText(pair.guestFolder / "script.txt", ScriptFor(kGuest, steps, lastPoll + 1000));
  std::vector<std::string> host = {"--headless", "--script", "script.txt", "--host",     "0",
                                   "--speed",    kSpeed,     "--record",   "record.txt", "--stats"};
  host.insert(host.end(), hostExtra.begin(), hostExtra.end());
  pair.host = std::make_unique<GameProcess>(pair.hostFolder, host);
  const int port = pair.host->HostPort();
  EXPECT_GT(port, 0) << pair.host->Err();
  std::vector<std::string> guest = {
      "--headless", "--script", "script.txt", "--join",     "127.0.0.1:" + std::to_string(port),
      "--speed",    kSpeed,     "--record",   "record.txt", "--stats"};
  guest.insert(guest.end(), guestExtra.begin(), guestExtra.end());
  pair.guest = std::make_unique<GameProcess>(pair.guestFolder, guest, guestEnvironment);
  return pair;
}

// Every dump the same on both sides and on a replay of the host's recording alone.
void ExpectSameDumpsEverywhere(const Pair& pair, const std::vector<Step>& steps) {
  // Both sides record the same merged keys; the guest plays on for the polls that were still
  // on their way when the host's script ended, so only its last wait is longer.
  const std::string record = ReadText(pair.hostFolder / "record.txt");
  auto withoutLastWait = [](std::string text) { return text.substr(0, text.rfind("wait ")); };
  EXPECT_EQ(withoutLastWait(record), withoutLastWait(ReadText(pair.guestFolder / "record.txt")));
  fs::path replayFolder = SideFolder(pair.hostFolder.parent_path(), "replay");
  WriteText(replayFolder / "replay.txt", WithDumps(record, Dumps(steps)));
  GameProcess replay(replayFolder, {"--headless", "--script", "replay.txt"});
  EXPECT_EQ(replay.Wait(), 0) << replay.Err();
  for (const auto& [poll, name] : Dumps(steps)) {
    const std::string host = ReadText(pair.hostFolder / name);
    ASSERT_FALSE(host.empty()) << name << " at poll " << poll;
    EXPECT_EQ(host, ReadText(pair.guestFolder / name)) << name << ": host and guest differ";
    EXPECT_EQ(host, ReadText(replayFolder / name)) << name << ": the replay differs";
  }
}

struct LagCase {
  const char* name;
  std::vector<std::string> arguments;
};

class NetMatch : public ::testing::TestWithParam<LagCase> {};

TEST_P(NetMatch, BothSidesPlayTheSameWholeMatchAndItsRecordingReplaysAlone) {
  testing::InTempFolder folder;
  const int lastPoll = 4300;
  Pair pair =
      StartPair(folder.Path(), MatchSteps(), lastPoll, GetParam().arguments, GetParam().arguments);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  EXPECT_NE(pair.guest->Err().find("velmora: the other player's game ended"), std::string::npos)
      << pair.guest->Err();
  ExpectSameDumpsEverywhere(pair, MatchSteps());

  // What each side's keys did: the guest's paddle keys steered player 2, the host's player 1.
  struct Expected {
    const char* dump;
    int row;  // of the text grid, from 1
    const char* text;
    const char* field;
    float value;
  } expected[] = {
      {"serve1.json", 2, "Player 1 has the ball!", "ballHolder", 1},
      {"miss1.json", 11, "PLAYER 2 MISSED THE BALL!", "p1Goals", 1},
      {"miss2.json", 11, "PLAYER 1 MISSED THE BALL!", "p2Goals", 1},
      {"question1.json", 12, "Exit to main menu? (Y/N)", "roundNo", 2},
      {"miss3.json", 11, "PLAYER 1 MISSED THE BALL!", "p2Goals", 2},
      {"result.json", 11, "GAME OVER! Player 2 is the winner!", "roundNo", 4},
      {"title.json", 2, "1 Player", "menuChoice", 1},
  };
  for (const Expected& e : expected) {
    const nlohmann::json dump = Json(pair.hostFolder / e.dump);
    ASSERT_TRUE(dump.is_object()) << e.dump;
    EXPECT_NE(dump["text"][e.row - 1].get<std::string>().find(e.text), std::string::npos)
        << e.dump << " row " << e.row << ": " << dump["text"][e.row - 1];
    EXPECT_EQ(dump[e.field], e.value) << e.dump << " " << e.field;
  }
}

INSTANTIATE_TEST_SUITE_P(
    , NetMatch,
    ::testing::Values(LagCase{"Loopback", {}},
                      LagCase{"Lag30Jitter10", {"--net-lag", "30", "--net-jitter", "10"}}),
    [](const ::testing::TestParamInfo<LagCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
