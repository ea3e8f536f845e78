// Online play through the game's own command line: two copies of the game meet by the code the
// host says, in a room on a rendezvous and with a relay of the test's own on the loopback
// (tests/online_servers.sh), and play over WebRTC's data channels.

#include <signal.h>

#include <regex>
#include <thread>

#include "net_test_support.h"
#include "online_support.h"

namespace velmora {
namespace {

using testing::GameProcess;
using testing::kGuest;
using testing::kHost;
using testing::kSpeed;
using testing::MatchSteps;
using testing::Rendezvous;
using testing::ScriptFor;
using testing::SideFolder;
using testing::WriteText;

// What a side types first: headless at 1000 polls a second, recording and saying its figures.
std::vector<std::string> Headless(std::vector<std::string> more) {
  std::vector<std::string> arguments = {"--headless", "--script", "script.txt", "--speed",
                                        kSpeed,       "--record", "record.txt", "--stats"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The code a host says once its room is open; "" when it does not.
std::string RoomCode(GameProcess& host) {
  return host.AwaitErr("velmora: room code ([2-9A-Z]{3}-[2-9A-Z]{3}); waiting for player 2", 30);
}

struct Way {
  const char* name;
  bool relayOnly;
  const char* path;  // how each side's --stats says the connection went
};

class OnlineRoomMatch : public ::testing::TestWithParam<Way> {};

TEST_P(OnlineRoomMatch, BothSidesPlayTheSameWholeMatchJoinedByTheCode) {
  const Way& way = GetParam();
  Rendezvous servers(true);
  ASSERT_FALSE(servers.Url().empty() || servers.Relay().empty()) << "the servers did not start";
  testing::InTempFolder folder;
  const int lastPoll = 4300;
  testing::Pair pair;
  pair.hostFolder = SideFolder(folder.Path(), "host");
  pair.guestFolder = SideFolder(folder.Path(), "guest");
  WriteText(pair.hostFolder / "script.txt", ScriptFor(kHost, MatchSteps(), lastPoll));
  WriteText(pair.guestFolder / "script.txt", ScriptFor(kGuest, MatchSteps(), lastPoll + 1000));
  std::vector<std::string> servedBy = {"--rendezvous", servers.Url(), "--relay", servers.Relay()};
  if (way.relayOnly) servedBy.push_back("--net-relay-only");
  std::vector<std::string> host = Headless({"--host", "--online"});
  host.insert(host.end(), servedBy.begin(), servedBy.end());
  pair.host = std::make_unique<GameProcess>(pair.hostFolder, host);
  const std::string code = RoomCode(*pair.host);
  ASSERT_FALSE(code.empty()) << pair.host->Err();
  // The code as a player might type it from the other's message.
  std::string typed = code;
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::vector<std::string> guest = Headless({"--join", typed});
  guest.insert(guest.end(), servedBy.begin(), servedBy.end());
  pair.guest = std::make_unique<GameProcess>(pair.guestFolder, guest);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  const std::string connected = std::string("velmora: network: connected ") + way.path;
  for (GameProcess* side : {pair.host.get(), pair.guest.get()}) {
    EXPECT_NE(side->Err().find(connected), std::string::npos) << side->Err();
    EXPECT_NE(side->Err().find("velmora: network: 0 packets whose signature did not hold"),
              std::string::npos)
        << side->Err();
  }
  EXPECT_NE(pair.host->Err().find("velmora: player 2 joined; round trip"), std::string::npos)
      << pair.host->Err();
  EXPECT_NE(pair.guest->Err().find("velmora: joined the game in room " + code + "; input delay"),
            std::string::npos)
      << pair.guest->Err();
  // The recording of the room's game, played back alone, comes to the same dumps.
  testing::ExpectSameDumpsEverywhere(pair, MatchSteps());
  testing::ExpectTheMatchPlayedOut(pair.hostFolder);
}

INSTANTIATE_TEST_SUITE_P(Online, OnlineRoomMatch,
                         ::testing::Values(Way{"Direct", false, "straight between the machines"},
                                           Way{"RelayOnly", true, "through the relay"}),
                         [](const ::testing::TestParamInfo<Way>& info) { return info.param.name; });

// A command line the game refuses or a room it cannot find: the status and the message, and
// for a refusal nothing started (no room, no recording).
TEST(OnlineGame, CommandLinesThatCannotPlayOnlineSaySo) {
  Rendezvous servers;
  ASSERT_FALSE(servers.Url().empty()) << "the rendezvous did not start";
  struct Case {
    std::vector<std::string> arguments;  // after the headless ones; $R is the rendezvous
    int status;
    std::string message;
  } cases[] = {
      {{"--join", "222-222", "--rendezvous", "$R"},
       1,
       "velmora: no open room 222-222 (mistyped, expired or already joined)\n"},
      {{"--host", "--online"},
       2,
       "velmora: a game online needs a rendezvous: --rendezvous mqtt://HOST[:PORT] or "
       "mqtts://HOST[:PORT] (or VELMORA_RENDEZVOUS)\n"},
      {{"--join", "7KX-4QF"}, 2, "velmora: a game online needs a rendezvous"},
      {{"--host", "--online", "--rendezvous", "http://127.0.0.1:1883"},
       2,
       "velmora: --rendezvous must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not "
       "'http://127.0.0.1:1883'\n"},
      {{"--host", "--online", "--rendezvous", "$R", "--relay", "turn://127.0.0.1:3478"},
       2,
       "velmora: --relay takes turn://USER:PASS@HOST[:PORT]"},
      {{"--host", "--online", "--rendezvous", "$R", "--password", "secret"},
       2,
       "velmora: --password is not for a game online: the room's code is\n"},
      {{"--online", "--rendezvous", "$R"}, 2, "velmora: --online needs --host\n"},
  };
  testing::InTempFolder folder;
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path side = SideFolder(folder.Path(), "side" + std::to_string(++n));
    WriteText(side / "script.txt", "wait 100\n");
    std::vector<std::string> arguments = Headless({});
    for (const std::string& argument : c.arguments)
      arguments.push_back(argument == "$R" ? servers.Url() : argument);
    std::string line;
    for (const std::string& argument : c.arguments) line += " " + argument;
    // Without a rendezvous in the environment either ("NAME" alone unsets it).
    GameProcess game(side, arguments, {"VELMORA_RENDEZVOUS", "VELMORA_RELAY"});
    EXPECT_EQ(game.Wait(30), c.status) << line << "\n" << game.Err();
    const std::string err = game.Err();
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << line << "\n" << err;
    EXPECT_EQ(err.find("velmora: room code"), std::string::npos) << line << "\n" << err;
    if (c.status == 2) {
      EXPECT_FALSE(std::filesystem::exists(side / "record.txt")) << line;
    }
  }
}

// Two guests who find the room at the same moment: the first the host hears plays, the other is
// told the room is taken; once the game is on, the code finds no room at all.
TEST(OnlineGame, OnlyOneGuestGetsTheRoom) {
  Rendezvous servers;
  ASSERT_FALSE(servers.Url().empty()) << "the rendezvous did not start";
  testing::InTempFolder folder;
  const std::vector<std::string> at = {"--rendezvous", servers.Url()};
  const std::filesystem::path hostFolder = SideFolder(folder.Path(), "host");
  WriteText(hostFolder / "script.txt", "wait 3000\n");
  std::vector<std::string> host = Headless({"--host", "--online"});
  host.insert(host.end(), at.begin(), at.end());
  GameProcess hostGame(hostFolder, host);
  const std::string code = RoomCode(hostGame);
  ASSERT_FALSE(code.empty()) << hostGame.Err();
  const std::optional<online::RoomKeys> keys = online::DeriveRoomKeys(code);
  ASSERT_TRUE(keys);
  // The host stopped, both guests' joins wait at the broker for it.
  auto listener = testing::Snoop(servers, keys->roomId, {testing::RoomTopic(*keys, "host")});
  ASSERT_TRUE(listener);
  hostGame.Signal(SIGSTOP);
  std::vector<std::unique_ptr<GameProcess>> guests;
  for (const char* name : {"guest1", "guest2"}) {
    const std::filesystem::path side = SideFolder(folder.Path(), name);
    WriteText(side / "script.txt", "wait 4000\n");
    std::vector<std::string> guest = Headless({"--join", code});
    guest.insert(guest.end(), at.begin(), at.end());
    guests.push_back(std::make_unique<GameProcess>(side, guest));
  }
  int joins = 0;
  for (int i = 0; i < 200 && joins < 2; ++i) {
    if (listener->Next(std::chrono::milliseconds(50))) ++joins;
  }
  hostGame.Signal(SIGCONT);
  ASSERT_EQ(joins, 2) << "the guests' joins did not reach the rendezvous";
  // A third who comes once the room is taken finds no room.
  const std::filesystem::path lateFolder = SideFolder(folder.Path(), "late");
  WriteText(lateFolder / "script.txt", "wait 100\n");
  std::vector<std::string> late = Headless({"--join", code});
  late.insert(late.end(), at.begin(), at.end());
  ASSERT_FALSE(hostGame.AwaitErr("player 2 joined").empty()) << hostGame.Err();
  GameProcess lateGame(lateFolder, late);
  EXPECT_EQ(lateGame.Wait(30), 1) << lateGame.Err();
  EXPECT_EQ(lateGame.Err(),
            "velmora: no open room " + code + " (mistyped, expired or already joined)\n");

  EXPECT_EQ(hostGame.Wait(), 0) << hostGame.Err();
  int played = 0, refused = 0;
  for (auto& guest : guests) {
    const int status = guest->Wait();
    if (status == 0 && guest->Err().find("joined the game in room " + code) != std::string::npos)
      ++played;
    if (status == 1 && guest->Err() == "velmora: room " + code + " is already playing\n") ++refused;
  }
  EXPECT_EQ(played, 1) << guests[0]->Err() << guests[1]->Err();
  EXPECT_EQ(refused, 1) << guests[0]->Err() << guests[1]->Err();
}

// The game's own command line over a rendezvous with TLS, its authority trusted as OpenSSL lets
// any program be told to (SSL_CERT_FILE), and through a restart of the rendezvous while the
// host waits: the two meet and play, both ending 0. Without the authority the rendezvous is
// refused with the line that says why.
TEST(OnlineGame, PlayersMeetOverTlsAndThroughARestartOfTheRendezvous) {
  Rendezvous servers(false, true);
  ASSERT_FALSE(servers.TlsUrl().empty()) << "the rendezvous did not start";
  testing::InTempFolder folder;
  const std::string trust = "SSL_CERT_FILE=" + servers.TlsAuthority();
  struct Case {
    const char* name;
    bool tls;
    bool restart;
  };
  for (const Case& c :
       {Case{"tls", true, false}, Case{"restart", false, true}, Case{"tls-restart", true, true}}) {
    const std::vector<std::string> at = {"--rendezvous", c.tls ? servers.TlsUrl() : servers.Url()};
    const std::filesystem::path hostFolder =
        SideFolder(folder.Path(), std::string(c.name) + "-host");
    const std::filesystem::path guestFolder =
        SideFolder(folder.Path(), std::string(c.name) + "-guest");
    WriteText(hostFolder / "script.txt", "wait 3000\n");
    WriteText(guestFolder / "script.txt", "wait 4000\n");
    std::vector<std::string> host = Headless({"--host", "--online"});
    host.insert(host.end(), at.begin(), at.end());
    GameProcess hostGame(hostFolder, host, {trust});
    const std::string code = RoomCode(hostGame);
    ASSERT_FALSE(code.empty()) << c.name << "\n" << hostGame.Err();
    if (c.restart) {
      ASSERT_TRUE(servers.Stop()) << c.name;
      std::this_thread::sleep_for(std::chrono::seconds(2));
      ASSERT_TRUE(servers.Start()) << c.name;
    }
    std::vector<std::string> guest = Headless({"--join", code});
    guest.insert(guest.end(), at.begin(), at.end());
    GameProcess guestGame(guestFolder, guest, {trust});
    EXPECT_EQ(hostGame.Wait(), 0) << c.name << "\n" << hostGame.Err();
    EXPECT_EQ(guestGame.Wait(), 0) << c.name << "\n" << guestGame.Err();
    EXPECT_NE(hostGame.Err().find("velmora: player 2 joined"), std::string::npos) << c.name << "\n"
                                                                                  << hostGame.Err();
    EXPECT_NE(guestGame.Err().find("velmora: joined the game in room " + code), std::string::npos)
        << c.name << "\n"
        << guestGame.Err();
  }
  // No authority of the machine signed the rendezvous's certificate.
  const std::filesystem::path side = SideFolder(folder.Path(), "untrusted");
  WriteText(side / "script.txt", "wait 100\n");
  GameProcess refused(side, Headless({"--join", "222-222", "--rendezvous", servers.TlsUrl()}),
                      {"SSL_CERT_FILE", "SSL_CERT_DIR"});
  EXPECT_EQ(refused.Wait(30), 1) << refused.Err();
  EXPECT_EQ(refused.Err(), "velmora: the rendezvous at " + servers.TlsUrl() +
                               " is not trusted: its certificate is not signed by an authority "
                               "this machine trusts\n");
  // Authorities named where there are none: never plain TCP instead, nor the machine's own.
  GameProcess unread(side, Headless({"--join", "222-222", "--rendezvous", servers.TlsUrl()}),
                     {"SSL_CERT_FILE=" + (side / "none.pem").string()});
  EXPECT_EQ(unread.Wait(30), 1) << unread.Err();
  EXPECT_EQ(unread.Err(), "velmora: could not reach the rendezvous at " + servers.TlsUrl() +
                              " (cannot check its certificate: no authorities can be read from " +
                              (side / "none.pem").string() + ")\n");
}

// A host told to end while it waits in its room ends at once, as a signal's status says, and
// takes the room with it: no one finds it afterwards.
TEST(OnlineGame, AHostEndedWhileWaitingClosesItsRoom) {
  Rendezvous servers;
  ASSERT_FALSE(servers.Url().empty()) << "the rendezvous did not start";
  testing::InTempFolder folder;
  const std::filesystem::path side = SideFolder(folder.Path(), "host");
  WriteText(side / "script.txt", "wait 100\n");
  GameProcess host(side, Headless({"--host", "--online", "--rendezvous", servers.Url()}));
  const std::string code = RoomCode(host);
  ASSERT_FALSE(code.empty()) << host.Err();
  const std::optional<online::RoomKeys> keys = online::DeriveRoomKeys(code);
  ASSERT_TRUE(keys);
  ASSERT_TRUE(testing::KeepsOpenMessage(servers, *keys));
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(2), 128 + SIGTERM) << host.Err();
  EXPECT_FALSE(testing::KeepsOpenMessage(servers, *keys));
}

}  // namespace
}  // namespace velmora
