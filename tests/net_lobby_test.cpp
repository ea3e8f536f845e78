// The waiting host against strangers: copies of the game that cannot play, connections that
// say nothing, forged connection requests and wrong passwords are turned away one by one, and
// the host goes on waiting for the real player 2, who joins and plays.

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "net_test_support.h"
#include "platform/net/fingerprint.h"
#include "platform/net/link.h"

namespace velmora {
namespace {

using testing::FakeGuest;
using testing::GameProcess;
using testing::JoinWith;
using testing::SideFolder;
using testing::StartHost;
using testing::WriteText;
namespace fs = std::filesystem;

// A headless guest that joins the host on `port` and plays a short wait.
std::unique_ptr<GameProcess> StartGuest(const fs::path& folder, int port,
                                        const std::vector<std::string>& extra = {},
                                        const std::vector<std::string>& environment = {}) {
  WriteText(folder / "script.txt", "wait 2000\n");
  std::vector<std::string> arguments = {
      "--headless", "--script", "script.txt", "--join", "127.0.0.1:" + std::to_string(port),
      "--speed",    "1000"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return std::make_unique<GameProcess>(folder, arguments, environment);
}

// The bytes of one ENet connection request to `port`, as a real copy of the game would send
// it first: caught on a socket of the test's own, from a client that then goes away, so that
// nobody ever completes the connections the copies of it ask for.
std::vector<std::uint8_t> ConnectRequest() {
  const int trap = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  EXPECT_EQ(::bind(trap, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ::getsockname(trap, reinterpret_cast<sockaddr*>(&at), &length);
  EXPECT_EQ(enet_initialize(), 0);
  ENetHost* client = enet_host_create(nullptr, 1, 1, 0, 0);
  client->checksum = enet_crc32;  // as the game's own hosts
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = ntohs(at.sin_port);
  enet_host_connect(client, &address, 1, 0);
  enet_host_flush(client);
  std::vector<std::uint8_t> bytes(1500);
  timeval wait{5, 0};
  ::setsockopt(trap, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  const ssize_t got = ::recv(trap, bytes.data(), bytes.size(), 0);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  enet_host_destroy(client);
  ::close(trap);
  return bytes;
}

// Sends `bytes` to the host's `port` from `count` sockets of their own, as so many machines
// that forged their address would.
void SendFromStrangers(const std::vector<std::uint8_t>& bytes, int port, int count) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < count; ++i) {
    const int sock = ::socket(AF_INET, SOCK_DGRAM, 0);
    ::sendto(sock, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(sock);
  }
}

// Whether `link` is let go by the host within `seconds`: dropped, or told it cannot play.
bool LetGo(net::Link& link, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::optional<net::Event> event = link.Wait(20);
    if (event && event->kind == net::Event::Kind::kDisconnected) return true;
    if (event && std::holds_alternative<net::Refuse>(event->message)) return true;
  }
  return false;
}

TEST(NetLobby, CopiesThatCannotPlayAreTurnedAwayAloneSayingOnlyWhy) {
  testing::InTempFolder folder;
  fs::copy(testing::SourceDir() / "gfx", "gfx", fs::copy_options::recursive);
  std::unique_ptr<GameProcess> host = StartHost(SideFolder(folder.Path(), "host"), 500);
  const int port = host->HostPort();
  ASSERT_GT(port, 0) << host->Err();
  struct Case {
    const char* what;
    net::Hello hello;
    net::Refuse::Reason reason;
    const char* hostSays;
  } cases[] = {
      {"another version",
       {net::kProtocol, "Velmora v0.9", net::DataHash(), 1000, 0},
       net::Refuse::Reason::kVersion,
       "velmora: player 2 runs Velmora v0.9 and this is Velmora v1.0: both players need the "
       "same version of the game; turned away, still waiting\n"},
      {"other data files",
       {net::kProtocol, "Velmora v1.0", net::DataHash() ^ 1, 1000, 0},
       net::Refuse::Reason::kData,
       "velmora: player 2's data files (gfx/) differ from these: both players need the same "
       "data; turned away, still waiting\n"},
      {"another layout of the messages",
       {1, "Velmora v1.0", net::DataHash(), 1000, 0},
       net::Refuse::Reason::kVersion,
       "velmora: player 2 runs Velmora v1.0, whose network play differs from this one's "
       "(Velmora v1.0): both players need the same version of the game; turned away, still "
       "waiting\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeGuest fake = JoinWith(port, c.hello);
    ASSERT_TRUE(fake.refusal) << host->Err();
    EXPECT_EQ(fake.refusal->reason, c.reason);
    EXPECT_FALSE(
        host->AwaitErr(std::regex_replace(c.hostSays, std::regex(R"([().])"), R"(\$&)")).empty())
        << host->Err();
  }
  // Still waiting: the real guest joins and both play to the end of the host's script.
  std::unique_ptr<GameProcess> guest = StartGuest(SideFolder(folder.Path(), "guest"), port);
  EXPECT_EQ(host->Wait(60), 0) << host->Err();
  EXPECT_EQ(guest->Wait(60), 0) << guest->Err();
  EXPECT_NE(host->Err().find("velmora: player 2 joined; round trip"), std::string::npos);
}

TEST(NetLobby, NeitherASilentConnectionNorForgedRequestsKeepTheGuestOut) {
  struct Case {
    const char* what;
    bool silent;  // a connection that says nothing stays open while the guest joins
    int forged;   // connection requests whose sender never answers, sent just before
  } cases[] = {
      {"a silent connection", true, 0},
      {"four forged requests", false, 4},
      {"a dozen forged requests and a silent connection", true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::InTempFolder folder;
    std::unique_ptr<GameProcess> host = StartHost(SideFolder(folder.Path(), "host"), 500);
    const int port = host->HostPort();
    ASSERT_GT(port, 0) << host->Err();
    std::unique_ptr<net::Link> silent;
    if (c.silent) {
      std::string error;
      silent = net::Link::Connect("127.0.0.1", port, {}, &error);
      ASSERT_TRUE(silent) << error;
      std::optional<net::Event> event;
      while (!(event = silent->Wait(20))) {
      }
      ASSERT_EQ(event->kind, net::Event::Kind::kConnected);
    }
    if (c.forged > 0) {
      const std::vector<std::uint8_t> request = ConnectRequest();
      ASSERT_FALSE(request.empty());
      SendFromStrangers(request, port, c.forged);
    }
    std::unique_ptr<GameProcess> guest = StartGuest(SideFolder(folder.Path(), "guest"), port);
    // The silent one is let go: told the game is full once the guest is in, if not before.
    if (silent) {
      EXPECT_TRUE(LetGo(*silent, 5));
    }
    EXPECT_EQ(host->Wait(60), 0) << host->Err();
    EXPECT_EQ(guest->Wait(60), 0) << guest->Err();
  }
}

TEST(NetLobby, AConnectionThatSaysNothingIsLetGoWithinSeconds) {
  testing::InTempFolder folder;
  std::unique_ptr<GameProcess> host = StartHost(SideFolder(folder.Path(), "host"), 500);
  const int port = host->HostPort();
  ASSERT_GT(port, 0) << host->Err();
  std::string error;
  std::unique_ptr<net::Link> silent = net::Link::Connect("127.0.0.1", port, {}, &error);
  ASSERT_TRUE(silent) << error;
  // Two seconds to say hello; a little more for the host to notice.
  EXPECT_TRUE(LetGo(*silent, 6));
}

TEST(NetLobby, OnlyAGuestWithThePasswordPlaysAndTheWordIsNeverShown) {
  const std::string word = "hazel-orbit-77";
  testing::InTempFolder folder;
  const fs::path hostFolder = SideFolder(folder.Path(), "host");
  std::unique_ptr<GameProcess> host =
      StartHost(hostFolder, 500, {"--record", "record.txt"}, {"VELMORA_NET_PASSWORD=" + word});
  const int port = host->HostPort();
  ASSERT_GT(port, 0) << host->Err();
  struct Case {
    const char* what;
    std::vector<std::string> arguments, environment;
    const char* guestSays;
    const char* hostSays;
  } wrong[] = {
      {"another word",
       {},
       {"VELMORA_NET_PASSWORD=hazel-orbit-78"},
       "turned this password away: both players need the same one\n",
       "velmora: player 2 gave another password; turned away, still waiting\n"},
      {"no word",
       {},
       {},
       "has a password: give the same one with --password or VELMORA_NET_PASSWORD\n",
       "velmora: player 2 has no password and this game has one; turned away, still waiting\n"},
  };
  int n = 0;
  for (const Case& c : wrong) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<GameProcess> guest = StartGuest(
        SideFolder(folder.Path(), "wrong" + std::to_string(n++)), port, c.arguments, c.environment);
    EXPECT_EQ(guest->Wait(30), 1) << guest->Err();
    EXPECT_TRUE(guest->Err().ends_with(c.guestSays)) << guest->Err();
    EXPECT_FALSE(host->AwaitErr(c.hostSays).empty()) << host->Err();
  }
  // The right word, on the command line this time, plays.
  const fs::path guestFolder = SideFolder(folder.Path(), "guest");
  std::unique_ptr<GameProcess> guest =
      StartGuest(guestFolder, port, {"--password", word, "--stats", "--record", "record.txt"});
  EXPECT_EQ(host->Wait(60), 0) << host->Err();
  EXPECT_EQ(guest->Wait(60), 0) << guest->Err();
  EXPECT_NE(host->Err().find(" 0 packets whose signature did not hold ignored"), std::string::npos)
      << host->Err();
  for (const fs::path& side : {hostFolder, guestFolder}) {
    for (const char* file : {"err.txt", "out.txt", "record.txt"}) {
      const std::string text = testing::ReadText(side / file);
      EXPECT_EQ(text.find("hazel"), std::string::npos) << side / file << ":\n" << text;
    }
  }
}

// Waits up to `seconds` on `link` for an event that `wanted` takes.
template <typename Wanted>
std::optional<net::Event> AwaitEvent(net::Link& link, double seconds, Wanted wanted) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::optional<net::Event> event = link.Wait(20);
    if (event && wanted(*event)) return event;
  }
  return std::nullopt;
}

TEST(NetLobby, TheDatagramsOfKeysAreSealedAndAForgedOneIsCountedNotPlayed) {
  std::string error;
  std::unique_ptr<net::Link> host = net::Link::Listen("127.0.0.1", 0, {}, &error);
  ASSERT_TRUE(host) << error;
  std::unique_ptr<net::Link> guest = net::Link::Connect("127.0.0.1", host->Port(), {}, &error);
  ASSERT_TRUE(guest) << error;
  auto connected = [](const net::Event& e) { return e.kind == net::Event::Kind::kConnected; };
  std::optional<net::Event> candidate;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool guestUp = false;
  while ((!candidate || !guestUp) && std::chrono::steady_clock::now() < end) {
    // Both keep answering: the guest's acknowledgement completes the host's side.
    std::optional<net::Event> atHost = AwaitEvent(*host, 0.02, connected);
    if (!candidate) candidate = atHost;
    guestUp = AwaitEvent(*guest, 0.02, connected).has_value() || guestUp;
  }
  ASSERT_TRUE(candidate.has_value());
  ASSERT_TRUE(guestUp);
  host->Accept(candidate->peer);

  const net::GameKeys keys = net::MakeGameKeys(net::Key{}, net::RandomNonce(), net::RandomNonce());
  const net::GameKeys others =
      net::MakeGameKeys(net::Key{}, net::RandomNonce(), net::RandomNonce());
  host->SetSeal(std::make_unique<net::PacketSeal>(keys.hostToGuest, keys.guestToHost));
  auto keysOf = [](std::uint32_t poll) {
    return [poll](const net::Event& e) {
      const net::Keys* keys = std::get_if<net::Keys>(&e.message);
      return keys && keys->first == poll;
    };
  };
  // A datagram sealed with another game's key, then one with the plain bytes: neither reaches
  // the game, and both are counted.
  guest->SetSeal(std::make_unique<net::PacketSeal>(others.guestToHost, others.hostToGuest));
  guest->SendUnreliable(net::Keys{0, 1, {{"a"}}});
  guest->SetSeal(nullptr);
  guest->SendUnreliable(net::Keys{0, 2, {{"a"}}});
  // The game's own, several in a row, each opens.
  guest->SetSeal(std::make_unique<net::PacketSeal>(keys.guestToHost, keys.hostToGuest));
  guest->SendUnreliable(net::Keys{0, 3, {{"b"}}});
  guest->SendUnreliable(net::Keys{0, 4, {{"c"}}});
  guest->Send(net::Keys{0, 5, {{"d"}}});
  EXPECT_TRUE(AwaitEvent(*host, 5, keysOf(3)));
  EXPECT_TRUE(AwaitEvent(*host, 5, keysOf(4)));
  EXPECT_TRUE(AwaitEvent(*host, 5, keysOf(5)));
  EXPECT_EQ(host->Forged(), 2u);
  EXPECT_EQ(host->Malformed(), 0u);
}

}  // namespace
}  // namespace velmora
