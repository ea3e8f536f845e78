// A whole match online: two copies of the game as separate processes, their connection's
// set-up passed over a local socket as a room would pass it, playing over WebRTC's data channels
// on the loopback with the handshake sealed by the room's key.

#include "net_test_support.h"

namespace velmora {
namespace {

using testing::GameProcess;
using testing::kGuest;
using testing::kHost;
using testing::kSpeed;
using testing::MatchSteps;
using testing::ScriptFor;
using testing::SideFolder;
using testing::WriteText;

TEST(OnlineMatch, BothSidesPlayTheSameWholeMatchOverTheDataChannels) {
  testing::InTempFolder folder;
  const int lastPoll = 4300;
  testing::Pair pair;
  pair.hostFolder = SideFolder(folder.Path(), "host");
  pair.guestFolder = SideFolder(folder.Path(), "guest");
  WriteText(pair.hostFolder / "script.txt", ScriptFor(kHost, MatchSteps(), lastPoll));
  WriteText(pair.guestFolder / "script.txt", ScriptFor(kGuest, MatchSteps(), lastPoll + 1000));
  const std::string signals = (folder.Path() / "signals").string();
  const std::vector<std::string> common = {"--headless", "--script", "script.txt", "--speed",
                                           kSpeed,       "--record", "record.txt", "--stats"};
  auto side = [&](const std::string& role, const std::string& where) {
    std::vector<std::string> arguments = {"play", signals, "--local", "127.0.0.1",
                                          "--",   role,    where};
    arguments.insert(arguments.end(), common.begin(), common.end());
    return arguments;
  };
  pair.host = std::make_unique<GameProcess>(pair.hostFolder, side("--host", "0"),
                                            std::vector<std::string>{}, VELMORA_ONLINE_PEER);
  pair.guest = std::make_unique<GameProcess>(pair.guestFolder, side("--join", "127.0.0.1:1"),
                                             std::vector<std::string>{}, VELMORA_ONLINE_PEER);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  EXPECT_NE(pair.host->Err().find("velmora: player 2 joined; round trip"), std::string::npos)
      << pair.host->Err();
  EXPECT_NE(pair.guest->Err().find("velmora: joined the game in room 7KX-4QF; input delay"),
            std::string::npos)
      << pair.guest->Err();
  EXPECT_NE(pair.guest->Err().find("velmora: the other player's game ended"), std::string::npos)
      << pair.guest->Err();
  // The room's key sealed every packet after the handshake: none failed to open.
  EXPECT_NE(pair.host->Err().find("velmora: network: 0 packets whose signature did not hold"),
            std::string::npos)
      << pair.host->Err();
  testing::ExpectSameDumpsEverywhere(pair, MatchSteps());
  testing::ExpectTheMatchPlayedOut(pair.hostFolder);
}

}  // namespace
}  // namespace velmora
