// Network play end to end: copies of the game as separate processes playing each other over
// 127.0.0.1 from scripts, on ports the system picks, so that test runs never collide.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <functional>
#include <random>

#include "net_test_support.h"
#include "platform/net/fingerprint.h"
#include "platform/net/link.h"

namespace velmora {
namespace {

using testing::Dumps;
using testing::ExpectSameDumpsEverywhere;
using testing::ExpectTheMatchPlayedOut;
using testing::FakeGuest;
using testing::GameProcess;
using testing::JoinAsFake;
using testing::Json;
using testing::kBoth;
using testing::kGuest;
using testing::kHost;
using testing::kSpeed;
using testing::MatchSteps;
using testing::Pair;
using testing::ReadText;
using testing::ScriptFor;
using testing::SideFolder;
using testing::StartHost;
using testing::Step;
using testing::WithDumps;
using testing::WriteText;
namespace fs = std::filesystem;

// Starts a host on a free port and a guest that joins it, each from its side of `steps`.
Pair StartPair(const fs::path& parent, const std::vector<Step>& steps, int lastPoll,
               const std::vector<std::string>& hostExtra,
               const std::vector<std::string>& guestExtra,
               const std::vector<std::string>& guestEnvironment = {},
               const std::function<void(const fs::path&)>& prepareGuest = nullptr,
               const std::vector<std::string>& hostEnvironment = {}) {
  Pair pair;
  pair.hostFolder = SideFolder(parent, "host");
  pair.guestFolder = SideFolder(parent, "guest");
  if (prepareGuest) prepareGuest(pair.guestFolder);
  WriteText(pair.hostFolder / "script.txt", ScriptFor(kHost, steps, lastPoll));
  // The guest's script lasts longer: the host's end ends the game for both.
  WriteText(pair.guestFolder / "script.txt", ScriptFor(kGuest, steps, lastPoll + 1000));
  std::vector<std::string> host = {"--headless", "--script", "script.txt", "--host",     "0",
                                   "--speed",    kSpeed,     "--record",   "record.txt", "--stats"};
  host.insert(host.end(), hostExtra.begin(), hostExtra.end());
  pair.host = std::make_unique<GameProcess>(pair.hostFolder, host, hostEnvironment);
  const int port = pair.host->HostPort();
  EXPECT_GT(port, 0) << pair.host->Err();
  std::vector<std::string> guest = {
      "--headless", "--script", "script.txt", "--join",     "127.0.0.1:" + std::to_string(port),
      "--speed",    kSpeed,     "--record",   "record.txt", "--stats"};
  guest.insert(guest.end(), guestExtra.begin(), guestExtra.end());
  pair.guest = std::make_unique<GameProcess>(pair.guestFolder, guest, guestEnvironment);
  return pair;
}

struct LagCase {
  const char* name;
  std::vector<std::string> arguments;
};

void PrintTo(const LagCase& lag, std::ostream* out) {
  *out << lag.name;
}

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

  ExpectTheMatchPlayedOut(pair.hostFolder);
}

INSTANTIATE_TEST_SUITE_P(
    , NetMatch,
    ::testing::Values(LagCase{"Loopback", {}},
                      LagCase{"Lag30Jitter10", {"--net-lag", "30", "--net-jitter", "10"}},
                      // Both sides lose that share of their datagrams of keys.
                      LagCase{"Loss5", {"--net-loss", "5"}},
                      LagCase{"Loss15Lag15", {"--net-loss", "15", "--net-lag", "15"}}),
    [](const ::testing::TestParamInfo<LagCase>& info) { return std::string(info.param.name); });

// A lag that begins a second into play (the hidden --net-lag-after) is met with a longer input
// delay, unless a side was told the delay; the two games stay the same throughout.
struct DelayCase {
  const char* name;
  std::vector<std::string> guestArguments;
  int fewestPolls, mostPolls;  // the largest input delay the host used lies between these
  int fewestChanges;
  // The input delay at the handshake, before the lag began, lies between these: on the
  // loopback a few polls, however busy the machine.
  int startFewest, startMost;
};

void PrintTo(const DelayCase& delay, std::ostream* out) {
  *out << delay.name;
}

class NetDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(NetDelay, TheInputDelayFitsALagThatComesInPlayAndBothSidesPlayTheSame) {
  testing::InTempFolder folder;
  Pair pair = StartPair(folder.Path(), MatchSteps(), 4300, {}, GetParam().guestArguments);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  ExpectSameDumpsEverywhere(pair, MatchSteps());
  const std::regex largest("input delay at most ([0-9]+) polls");
  std::smatch host, guest;
  const std::string hostErr = pair.host->Err(), guestErr = pair.guest->Err();
  ASSERT_TRUE(std::regex_search(hostErr, host, largest)) << hostErr;
  ASSERT_TRUE(std::regex_search(guestErr, guest, largest)) << guestErr;
  EXPECT_GE(std::stoi(host[1]), GetParam().fewestPolls) << hostErr;
  EXPECT_LE(std::stoi(host[1]), GetParam().mostPolls) << hostErr;
  EXPECT_EQ(host[1], guest[1]) << "both sides used the same delays";
  const std::regex changes("changed ([0-9]+) time");
  ASSERT_TRUE(std::regex_search(hostErr, host, changes)) << hostErr;
  ASSERT_TRUE(std::regex_search(guestErr, guest, changes)) << guestErr;
  EXPECT_GE(std::stoi(host[1]), GetParam().fewestChanges) << hostErr;
  EXPECT_EQ(host[1], guest[1]) << "both sides made the same changes";
  const std::regex start("network: input delay ([0-9]+) polls");
  ASSERT_TRUE(std::regex_search(hostErr, host, start)) << hostErr;
  EXPECT_GE(std::stoi(host[1]), GetParam().startFewest) << hostErr;
  EXPECT_LE(std::stoi(host[1]), GetParam().startMost) << hostErr;
  EXPECT_LT(std::stoi(host[1]), GetParam().fewestPolls + 1) << hostErr;
}

INSTANTIATE_TEST_SUITE_P(
    , NetDelay,
    ::testing::Values(
        // 40 ms one way, the round trip 40 ms and more: at 1000 polls a second, over 20 polls.
        // The loopback's few polls at the handshake.
        DelayCase{"GuestLag40", {"--net-lag", "40", "--net-lag-after", "1000"}, 21, 100, 1, 2, 10},
        // A guest that loses many of its datagrams, pongs and keys alike: the handshake goes
        // on with the pings answered, and in play the keys that had to be repeated make the
        // host raise the delay above the loopback's.
        DelayCase{"GuestLoses60", {"--net-loss", "60"}, 6, 30, 1, 2, 3},
        // Told enough for the lag to come, the delay stays.
        DelayCase{"GuestLag40AndDelayTold",
                  {"--net-lag", "40", "--net-lag-after", "1000", "--net-delay", "45"},
                  45,
                  45,
                  0,
                  45,
                  45}),
    [](const ::testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

// The menus only, typed from both sides: a short game for the tests of faults.
const std::vector<Step>& MenuSteps() {
  static const std::vector<Step> steps = {
      {10, kHost, "key down"},     {30, kGuest, "key up"},    {50, kHost, "key down"},
      {200, kBoth, "dump a.json"}, {250, kGuest, "key down"}, {700, kBoth, "dump b.json"},
  };
  return steps;
}

TEST(NetPlay, AChangedPixelOnOneSideIsFoundByBothAtTheNextCheck) {
  testing::InTempFolder folder;
  Pair pair = StartPair(folder.Path(), MenuSteps(), 3000, {}, {}, {"VELMORA_NET_FLIP_AT=400"});
  EXPECT_EQ(pair.host->Wait(), 3) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 3) << pair.guest->Err();
  for (const fs::path& side : {pair.hostFolder, pair.guestFolder}) {
    const std::string err = ReadText(side / "err.txt");
    EXPECT_NE(err.find("velmora: the two games differ at poll 420"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(side / "velmora-desync-420.json")) << side;
    ASSERT_TRUE(fs::exists(side / "velmora-desync-420.txt")) << side;
  }
  // The two differ only on screen: their dumps agree, their pictures do not.
  EXPECT_EQ(ReadText(pair.hostFolder / "velmora-desync-420.json"),
            ReadText(pair.guestFolder / "velmora-desync-420.json"));
  EXPECT_NE(ReadText(pair.hostFolder / "velmora-desync-420.png"),
            ReadText(pair.guestFolder / "velmora-desync-420.png"));
  // The host's own script of merged keys replays alone to the host's dump and picture.
  fs::path replay = SideFolder(folder.Path(), "replay");
  fs::copy_file(pair.hostFolder / "velmora-desync-420.txt", replay / "desync.txt");
  GameProcess again(replay, {"--headless", "--script", "desync.txt"});
  EXPECT_EQ(again.Wait(), 0) << again.Err();
  EXPECT_EQ(ReadText(replay / "velmora-desync-420-replay.json"),
            ReadText(pair.hostFolder / "velmora-desync-420.json"));
  EXPECT_EQ(ReadText(replay / "velmora-desync-420-replay.png"),
            ReadText(pair.hostFolder / "velmora-desync-420.png"));
}

// Files whose names start with a dot in `folder`: the temporary files of unfinished writes.
std::vector<std::string> TemporaryFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') found.push_back(name);
  }
  return found;
}

TEST(NetPlay, TheFilesOfADesyncAreWrittenWholeAndTheMessageSaysWhichWere) {
  // What stands in the guest's folder where its files go, and the line it must end with.
  struct Case {
    const char* what;
    bool jsonIsAFolder;     // a folder of the dump's name
    bool scriptIsADevice;   // the script's name a link to /dev/full, which takes every write
    const char* oldScript;  // an old file of the script's name, or nullptr
    const char* said;
    const char* scriptLinksTo = nullptr;   // the script's name a link to this file
    const char* pictureLinksTo = nullptr;  // the picture's name a link to this file
  } cases[] = {
      {"nothing in the way", false, false, nullptr,
       "wrote velmora-desync-420.json, velmora-desync-420.png and velmora-desync-420.txt\n"},
      {"an old script of that name", false, false, "old script\n",
       "wrote velmora-desync-420.json, velmora-desync-420.png and velmora-desync-420.txt\n"},
      {"a folder for the dump", true, false, nullptr,
       "wrote velmora-desync-420.png and velmora-desync-420.txt; cannot write "
       "velmora-desync-420.json: Is a directory\n"},
      {"a device for the script", false, true, nullptr,
       "wrote velmora-desync-420.json and velmora-desync-420.png; cannot write "
       "velmora-desync-420.txt: not a regular "
       "file\n"},
      {"both", true, true, nullptr,
       "wrote velmora-desync-420.png; cannot write velmora-desync-420.json: Is a directory; "
       "cannot write "
       "velmora-desync-420.txt: not a regular file\n"},
      {"the script's name a link to the script being played", false, false, nullptr,
       "wrote velmora-desync-420.json and velmora-desync-420.png; cannot write "
       "velmora-desync-420.txt: it would overwrite the script script.txt\n",
       "script.txt"},
      {"the picture's name a link to a data file", false, false, nullptr,
       "wrote velmora-desync-420.json and velmora-desync-420.txt; cannot write "
       "velmora-desync-420.png: it would overwrite the game's data file gfx/butt01.rec\n",
       nullptr, "gfx/butt01.rec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::InTempFolder folder;
    Pair pair =
        StartPair(folder.Path(), MenuSteps(), 3000, {}, {}, {"VELMORA_NET_FLIP_AT=400"},
                  [&c](const fs::path& guest) {
                    if (c.jsonIsAFolder) fs::create_directory(guest / "velmora-desync-420.json");
                    if (c.scriptIsADevice) {
                      fs::create_symlink("/dev/full", guest / "velmora-desync-420.txt");
                    }
                    if (c.oldScript) WriteText(guest / "velmora-desync-420.txt", c.oldScript);
                    if (c.scriptLinksTo) {
                      fs::create_symlink(c.scriptLinksTo, guest / "velmora-desync-420.txt");
                    }
                    if (c.pictureLinksTo) {
                      fs::create_symlink(c.pictureLinksTo, guest / "velmora-desync-420.png");
                    }
                  });
    EXPECT_EQ(pair.host->Wait(), 3) << pair.host->Err();
    EXPECT_EQ(pair.guest->Wait(), 3) << pair.guest->Err();
    const std::string err = pair.guest->Err();
    EXPECT_NE(err.find("velmora: the two games differ at poll 420 ("), std::string::npos) << err;
    EXPECT_NE(err.find("); " + std::string(c.said)), std::string::npos) << err;
    EXPECT_NE(pair.host->Err().find("); wrote velmora-desync-420.json, velmora-desync-420.png and "
                                    "velmora-desync-420.txt\n"),
              std::string::npos)
        << pair.host->Err();
    EXPECT_EQ(TemporaryFiles(pair.guestFolder), std::vector<std::string>{});
    // What a refused name links to is left as it was.
    if (c.scriptLinksTo) {
      EXPECT_EQ(ReadText(pair.guestFolder / "script.txt").find("dump velmora-desync"),
                std::string::npos);
    }
    if (c.pictureLinksTo) {
      EXPECT_EQ(ReadText(pair.guestFolder / c.pictureLinksTo),
                ReadText(fs::path(VELMORA_SOURCE_DIR) / c.pictureLinksTo));
    }
    // A script that was written is the whole new one, whatever stood there before.
    if (!c.scriptIsADevice && !c.scriptLinksTo) {
      const std::string script = ReadText(pair.guestFolder / "velmora-desync-420.txt");
      EXPECT_TRUE(script.ends_with(
          "\ndump velmora-desync-420-replay.json\nshot velmora-desync-420-replay.png\n"))
          << script;
      EXPECT_EQ(script.find("old script"), std::string::npos) << script;
    }
  }
}

TEST(NetPlay, DifferentDataFilesTurnTheGuestAwaySayingSoAndTheHostWaitsOn) {
  testing::InTempFolder folder;
  fs::copy(testing::SourceDir() / "gfx", "gfx", fs::copy_options::recursive);
  Pair pair = StartPair(folder.Path(), MenuSteps(), 3000, {}, {}, {}, [](const fs::path& guest) {
    std::fstream ball(guest / "gfx" / "ball00.rec",
                      std::ios::in | std::ios::out | std::ios::binary);
    ball.seekp(70);
    ball.put('\x7f');
  });
  EXPECT_EQ(pair.guest->Wait(), 1);
  EXPECT_FALSE(pair.host
                   ->AwaitErr("velmora: player 2's data files \\(gfx/\\) differ from these: "
                              "both players need the same data; turned away, still waiting")
                   .empty())
      << pair.host->Err();
  // The host goes on waiting, and plays a guest whose data files are its own.
  FakeGuest same = JoinAsFake(pair.host->HostPort(), "Velmora v1.0", net::DataHash(), 1000);
  EXPECT_TRUE(same.welcome) << pair.host->Err();
  EXPECT_NE(pair.guest->Err().find("velmora: the host's data files (gfx/) differ from these"),
            std::string::npos)
      << pair.guest->Err();
}

TEST(NetPlay, TheGuestSaysWhyTheHostTurnedItAway) {
  struct Case {
    net::Refuse::Reason reason;
    const char* says;
  } cases[] = {
      {net::Refuse::Reason::kVersion,
       "velmora: the host runs another version of the game (this is Velmora v1.0): both "
       "players need the same version of the game\n"},
      {net::Refuse::Reason::kData,
       "velmora: the host's data files (gfx/) differ from these: both players need the same "
       "data\n"},
      {net::Refuse::Reason::kFull, "is full: it already has two players\n"},
      {net::Refuse::Reason::kPassword,
       "turned this password away: both players need the same one\n"},
  };
  testing::InTempFolder folder;
  fs::copy(testing::SourceDir() / "gfx", "gfx", fs::copy_options::recursive);
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<net::Link> fakeHost = net::Link::Listen("127.0.0.1", 0, {}, &error);
    ASSERT_TRUE(fakeHost) << error;
    const fs::path side = folder.Path() / ("guest" + std::to_string(int(c.reason)));
    fs::create_directories(side);
    fs::copy(testing::SourceDir() / "gfx", side / "gfx", fs::copy_options::recursive);
    WriteText(side / "script.txt", "wait 1000\n");
    GameProcess guest(side, {"--headless", "--script", "script.txt", "--join",
                             "127.0.0.1:" + std::to_string(fakeHost->Port()), "--speed", kSpeed});
    std::optional<net::Hello> hello;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!hello && std::chrono::steady_clock::now() < end) {
      std::optional<net::Event> event = fakeHost->Wait(20);
      if (event && event->kind == net::Event::Kind::kConnected) fakeHost->Accept(event->peer);
      if (event && event->kind == net::Event::Kind::kMessage) {
        if (auto* h = std::get_if<net::Hello>(&event->message)) hello = *h;
      }
    }
    ASSERT_TRUE(hello) << guest.Err();
    EXPECT_EQ(hello->version, "Velmora v1.0");
    EXPECT_EQ(hello->dataHash, net::DataHash()) << "the guest's gfx/ is the same as the test's";
    EXPECT_EQ(hello->speed, 1000);
    fakeHost->Send(net::Refuse{c.reason});
    fakeHost->Close(1000);
    EXPECT_EQ(guest.Wait(30), 1);
    const std::string err = guest.Err();
    EXPECT_TRUE(err.size() >= std::strlen(c.says) &&
                err.compare(err.size() - std::strlen(c.says), std::string::npos, c.says) == 0)
        << err;
  }
}

TEST(NetPlay, MalformedAndOutOfOrderPacketsAreCountedAndIgnored) {
  testing::InTempFolder folder;
  fs::copy(testing::SourceDir() / "gfx", "gfx", fs::copy_options::recursive);
  std::unique_ptr<GameProcess> host = StartHost(SideFolder(folder.Path(), "host"), 300);
  FakeGuest fake = JoinAsFake(host->HostPort(), "Velmora v1.0", net::DataHash(), 500);
  ASSERT_TRUE(fake.welcome) << host->Err();
  EXPECT_EQ(fake.welcome->speed, 1000) << "the host's speed holds for both";
  const std::vector<std::vector<std::uint8_t>> junk = {
      {0x09},                                   // no such message
      {0x06, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0x10},  // keys: 16 of them at poll 1 and none there
      {0xff, 0x13, 0x37, 0x00, 0x42, 0x42, 0x42},
  };
  const std::vector<net::Message> outOfPlace = {
      net::Keys{1000000, 21, {{}}},  // acknowledges polls the host never got to
      net::Keys{0, 100, {{"a"}}},    // after a gap: polls 21 to 99 never came
      net::Hello{net::kProtocol, "Velmora v1.0", 0, 140, 0},
      net::Hash{7, 1},  // not a poll of the checks
  };
  for (std::uint32_t poll = 1; poll <= 400; ++poll) {
    // Each poll's keys with the last one's again, as a real copy repeats them: the repeats are
    // no fault.
    fake.link->Send(net::Keys{0, poll > 1 ? poll - 1 : 1,
                              poll > 1 ? std::vector<std::vector<std::string>>(2)
                                       : std::vector<std::vector<std::string>>(1)});
    if (poll == 20) {
      for (const auto& bytes : junk) fake.link->SendBytes(bytes);
      for (const net::Message& message : outOfPlace) fake.link->Send(message);
    }
  }
  while (fake.link->Wait(20)->kind != net::Event::Kind::kDisconnected) {
  }
  EXPECT_EQ(host->Wait(30), 0) << host->Err();
  EXPECT_NE(host->Err().find(" 7 malformed packets ignored"), std::string::npos) << host->Err();
}

TEST(NetPlay, AThirdMachineAndStrayDatagramsChangeNothing) {
  testing::InTempFolder folder;
  Pair pair = StartPair(folder.Path(), MenuSteps(), 6000, {}, {});
  ASSERT_FALSE(pair.host->AwaitErr("player 2 joined").empty()) << pair.host->Err();
  const int port = pair.host->HostPort();

  fs::path third = SideFolder(folder.Path(), "third");
  WriteText(third / "script.txt", "wait 100\n");
  GameProcess intruder(third, {"--headless", "--script", "script.txt", "--join",
                               "127.0.0.1:" + std::to_string(port), "--speed", kSpeed});
  // Datagrams of random bytes at the host's port, as from a scanner or a broken program.
  const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 random(15);
  for (int i = 0; i < 500; ++i) {
    std::vector<std::uint8_t> bytes(1 + random() % 120);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (i % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(sock);

  EXPECT_EQ(intruder.Wait(30), 1);
  EXPECT_NE(intruder.Err().find("is full: it already has two players"), std::string::npos)
      << intruder.Err();
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  ExpectSameDumpsEverywhere(pair, MenuSteps());
  EXPECT_NE(pair.host->Err().find(" 0 malformed packets ignored"), std::string::npos)
      << pair.host->Err();
}

// A player whose machine vanishes mid-game (killed, unplugged) says nothing: the other side
// ends once it has heard nothing for the silence limit. That is ten seconds in play; the tests
// shorten it.
constexpr double kTestSilenceSeconds = 2;
const std::string kTestSilence =
    "VELMORA_NET_SILENCE_MS=" + std::to_string(static_cast<int>(kTestSilenceSeconds * 1000));

TEST(NetPlay, APlayerKilledMidGameEndsTheOtherAfterTheSilenceLimit) {
  for (const int killed : {kGuest, kHost}) {
    SCOPED_TRACE(killed == kGuest ? "the guest killed" : "the host killed");
    testing::InTempFolder folder;
    Pair pair = StartPair(folder.Path(), MatchSteps(), 100000, {}, {}, {kTestSilence}, nullptr,
                          {kTestSilence});
    ASSERT_FALSE(pair.host->AwaitErr("player 2 joined").empty()) << pair.host->Err();
    ASSERT_FALSE(pair.guest->AwaitErr("joined the game").empty()) << pair.guest->Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // into the match
    GameProcess& gone = killed == kGuest ? *pair.guest : *pair.host;
    GameProcess& left = killed == kGuest ? *pair.host : *pair.guest;
    gone.Kill();
    const auto killedAt = std::chrono::steady_clock::now();
    EXPECT_EQ(left.Wait(20), 1) << left.Err();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    // Not before the silence is up (less the moment between the last packet and the kill),
    // and on the shortened limit, not the ten seconds of play.
    EXPECT_GE(seconds, kTestSilenceSeconds - 0.2) << "the silence limit first";
    EXPECT_LT(seconds, 8.0) << "the shortened silence limit was not taken";
    EXPECT_NE(left.Err().find("velmora: the other player timed out\n"), std::string::npos)
        << left.Err();
  }
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(NetPlay, AnOutageOfSevenSecondsIsSurvivedAndPlayGoesOnTheSame) {
  testing::InTempFolder folder;
  // Neither side hears anything from 1.5 s after they connected, well into the match, for 7 s:
  // both wait, then play on at once when the network comes back.
  const std::vector<std::string> outage = {"--net-outage", "1500:7000"};
  Pair pair = StartPair(folder.Path(), MatchSteps(), 4300, outage, outage);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  ExpectSameDumpsEverywhere(pair, MatchSteps());
  for (GameProcess* side : {pair.host.get(), pair.guest.get()}) {
    const std::string err = side->Err();
    EXPECT_EQ(err.find("timed out"), std::string::npos) << err;
    // The outage shows as one long wait at least: the game did stop for it.
    std::smatch longWaits;
    ASSERT_TRUE(std::regex_search(err, longWaits, std::regex("and ([0-9]+) over 0.5 s"))) << err;
    EXPECT_GE(std::stoi(longWaits[1]), 1) << err;
  }
}

TEST(NetPlay, APrivateGameSealsItsDatagramsOfKeysAndSurvivesTheirLoss) {
  testing::InTempFolder folder;
  // A password on both sides, and each side losing a sixth of its datagrams of keys: every
  // datagram that arrives opens, however many were lost before it, and the match is the same.
  const std::vector<std::string> lossy = {"--net-loss", "15", "--net-lag", "15"};
  const std::vector<std::string> word = {"VELMORA_NET_PASSWORD=hazel-orbit-77"};
  Pair pair = StartPair(folder.Path(), MatchSteps(), 4300, lossy, lossy, word, nullptr, word);
  EXPECT_EQ(pair.host->Wait(), 0) << pair.host->Err();
  EXPECT_EQ(pair.guest->Wait(), 0) << pair.guest->Err();
  ExpectSameDumpsEverywhere(pair, MatchSteps());
  for (GameProcess* side : {pair.host.get(), pair.guest.get()}) {
    const std::string err = side->Err();
    EXPECT_NE(err.find(" 0 malformed packets ignored"), std::string::npos) << err;
    EXPECT_NE(err.find(" 0 packets whose signature did not hold ignored"), std::string::npos)
        << err;
  }
}

TEST(NetPlay, AnEndSignalStopsASideThatWaitsForTheOtherAtOnce) {
  struct Case {
    const char* what;
    int signal;
    bool inGame;  // stalled in a game because the other side stopped; else a host alone
    int stopped;  // in a game, the side that stops
  } cases[] = {
      {"a host waiting for player 2, SIGTERM", SIGTERM, false, kGuest},
      {"a host waiting for player 2, SIGINT", SIGINT, false, kGuest},
      {"a host stalled in a game, SIGTERM", SIGTERM, true, kGuest},
      {"a guest stalled in a game, SIGHUP", SIGHUP, true, kHost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::InTempFolder folder;
    std::unique_ptr<GameProcess> alone;
    Pair pair;
    GameProcess* waiting = nullptr;
    fs::path waitingFolder;
    if (!c.inGame) {
      waitingFolder = SideFolder(folder.Path(), "host");
      alone = StartHost(waitingFolder, 100000, {"--record", "record.txt"});
      ASSERT_GT(alone->HostPort(), 0) << alone->Err();
      waiting = alone.get();
    } else {
      pair = StartPair(folder.Path(), MenuSteps(), 100000, {}, {});
      ASSERT_FALSE(pair.host->AwaitErr("player 2 joined").empty()) << pair.host->Err();
      ASSERT_FALSE(pair.guest->AwaitErr("joined the game").empty()) << pair.guest->Err();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (c.stopped == kGuest ? *pair.guest : *pair.host).Signal(SIGSTOP);
      waiting = c.stopped == kGuest ? pair.host.get() : pair.guest.get();
      waitingFolder = c.stopped == kGuest ? pair.hostFolder : pair.guestFolder;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));  // waiting by now
    const auto signalledAt = std::chrono::steady_clock::now();
    waiting->Signal(c.signal);
    EXPECT_EQ(waiting->Wait(20), 128 + c.signal) << waiting->Err();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalledAt).count();
    EXPECT_LT(seconds, 1.5) << "the first signal ends a side that waits";
    // Its recording is complete: a script that replays alone.
    const std::string record = ReadText(waitingFolder / "record.txt");
    EXPECT_FALSE(record.empty());
    EXPECT_TRUE(TemporaryFiles(waitingFolder).empty());
  }
}

}  // namespace
}  // namespace velmora
