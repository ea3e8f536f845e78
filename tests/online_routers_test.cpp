// Online play across the simulated internet of tests/nat_world.sh: the rendezvous and the relay
// on the public machine, each player's game behind a home router of its own, joined by the
// host's room code, playing a whole match at the game's own pace.

#include "net_test_support.h"

namespace velmora {
namespace {

using testing::GameProcess;
using testing::kGuest;
using testing::kHost;
using testing::MatchSteps;
using testing::ScriptFor;
using testing::SideFolder;
using testing::WriteText;

struct Routers {
  const char* name;
  const char* left;   // the host's router
  const char* right;  // the guest's
  const char* path;   // how each side's --stats says the connection went
};

void PrintTo(const Routers& routers, std::ostream* out) {
  *out << routers.name;
}

class OnlineBehindRouters : public ::testing::TestWithParam<Routers> {};

TEST_P(OnlineBehindRouters, BothSidesPlayTheSameMatchJoinedByTheCode) {
  const Routers& routers = GetParam();
  testing::InTempFolder folder;
  const int lastPoll = 4300;
  testing::Pair pair;
  pair.hostFolder = SideFolder(folder.Path(), "host");
  pair.guestFolder = SideFolder(folder.Path(), "guest");
  WriteText(pair.hostFolder / "script.txt", ScriptFor(kHost, MatchSteps(), lastPoll));
  WriteText(pair.guestFolder / "script.txt", ScriptFor(kGuest, MatchSteps(), lastPoll + 1000));
  // Each player's machine finds the servers in VELMORA_RENDEZVOUS and VELMORA_RELAY, as
  // nat_world.sh gives them; the guest types the code its host said.
  const std::string game = std::string("'") + VELMORA_BINARY +
                           "' --headless --script script.txt --speed 140 --record record.txt "
                           "--stats ";
  const std::string host =
      "cd '" + pair.hostFolder.string() + "' && exec " + game + "--host --online 2>err.txt";
  const std::string guest =
      "cd '" + pair.guestFolder.string() +
      "' && for i in $(seq 300); do code=$(sed -n 's/^velmora: room code \\([^;]*\\);.*/\\1/p' "
      "../host/err.txt); [ -n \"$code\" ] && break; sleep 0.1; done; exec " +
      game + "--join \"$code\" 2>err.txt";
  GameProcess world(folder.Path(), {routers.left, routers.right, "online-servers", host, guest}, {},
                    testing::SourceDir() / "tests/nat_world.sh");
  const int status = world.Wait(300);
  if (status == 77) GTEST_SKIP() << world.Err();
  const std::string hostErr = testing::ReadText(pair.hostFolder / "err.txt");
  const std::string guestErr = testing::ReadText(pair.guestFolder / "err.txt");
  ASSERT_EQ(status, 0) << world.Err() << "host:\n" << hostErr << "guest:\n" << guestErr;
  const std::string connected = std::string("velmora: network: connected ") + routers.path;
  for (const std::string& err : {hostErr, guestErr}) {
    EXPECT_NE(err.find(connected), std::string::npos) << err;
    EXPECT_NE(err.find("velmora: network: 0 packets whose signature did not hold"),
              std::string::npos)
        << err;
  }
  testing::ExpectSameDumpsEverywhere(pair, MatchSteps());
  testing::ExpectTheMatchPlayedOut(pair.hostFolder);
}

INSTANTIATE_TEST_SUITE_P(
    Online, OnlineBehindRouters,
    ::testing::Values(Routers{"ConeAndCone", "cone", "cone",
                              "through the routers' outside addresses"},
                      Routers{"ConeAndSymmetric", "cone", "symmetric", "through the relay"}),
    [](const ::testing::TestParamInfo<Routers>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora
