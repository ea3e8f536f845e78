// The online connection between two sides in one process, set up through a pair of signal
// channels: straight over the loopback, and through a relay server the test starts on the
// loopback with time-limited credentials, every path forced through it.

#include <glib.h>
#include <netinet/in.h>

#include <fstream>
#include <future>
#include <regex>

#include "net_test_support.h"
#include "online_support.h"
#include "platform/net/seal.h"
#include "platform/online/webrtc_transport.h"

namespace velmora {
namespace {

using online::Relay;
using online::WebRtcOptions;
using online::WebRtcTransport;
using testing::DatagramFigures;
using testing::Describe;
using testing::ExchangeDatagrams;
using testing::ReadText;

// The way a connection runs, from the chosen pair's candidates. A browser names its own
// addresses by .local names: its checks then show its own address as peer-reflexive here.
TEST(OnlineTransport, PathKindReadsThePairAndWhatTheOtherSideNamed) {
  const std::string hidden =
      "candidate:1 1 udp 2113937151 a963baf9-6ee4-4978-b5fe-418b10daf768.local 48964 typ host";
  const std::string outside =
      "candidate:2 1 udp 1677729535 203.0.113.7 40000 typ srflx raddr 0.0.0.0 rport 0";
  const std::string plain = "candidate:3 1 UDP 2015363327 10.213.0.1 41000 typ host";
  struct Case {
    const char* local;
    const char* remote;
    const char* remoteAddress;
    std::vector<std::string> named;
    const char* kind;
  };
  const Case cases[] = {
      {"host", "host", "10.213.0.1", {plain}, "host"},
      {"host", "prflx", "10.213.0.1", {hidden}, "host"},  // the browser's own, hidden address
      {"host", "prflx", "203.0.113.7", {hidden, outside}, "srflx"},  // its router's, as it said
      {"host", "prflx", "198.51.100.9", {plain}, "srflx"},  // nothing hidden: a router's mapping
      {"srflx", "prflx", "10.213.0.1", {hidden}, "srflx"},  // this side's router is in the way
      {"host", "srflx", "203.0.113.7", {hidden, outside}, "srflx"},
      {"host", "relay", "127.0.0.1", {hidden}, "relay"},
      {"relay", "prflx", "10.213.0.1", {hidden}, "relay"},
      {"", "", "", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(online::PathKindOf(c.local, c.remote, c.remoteAddress, c.named), c.kind)
        << c.local << " here, " << c.remote << " " << c.remoteAddress << " there";
  }
}

TEST(OnlineTransport, RelayUrlsAreReadAndGivenToWebRtcEncodedAgain) {
  struct Case {
    const char* url;
    const char* user;  // nullptr: refused
    const char* password;
    const char* host;
    int port;
    const char* udpUrl;  // what webrtcbin is given, over UDP
  } cases[] = {
      {"turn://player:secret@relay.example:3479", "player", "secret", "relay.example", 3479,
       "turn://player:secret@relay.example:3479?transport=udp"},
      {"turn://player:secret@relay.example", "player", "secret", "relay.example", 3478,
       "turn://player:secret@relay.example:3478?transport=udp"},
      // A time-limited user has a colon, a base64 password has + / and =.
      {"turn://1700000000%3Avelmora:ab%2Bc%2Fd%3D%3D@10.0.0.1:3478", "1700000000:velmora",
       "ab+c/d==", "10.0.0.1", 3478,
       "turn://1700000000%3Avelmora:ab%2Bc%2Fd%3D%3D@10.0.0.1:3478?transport=udp"},
      {"turn://u:p%40ss@[2001:db8::1]:5349", "u", "p@ss", "[2001:db8::1]", 5349,
       "turn://u:p%40ss@[2001:db8::1]:5349?transport=udp"},
      {"stun://u:p@relay.example", nullptr, nullptr, nullptr, 0, nullptr},
      {"turn://relay.example:3478", nullptr, nullptr, nullptr, 0, nullptr},
      {"turn://u:p@relay.example:0", nullptr, nullptr, nullptr, 0, nullptr},
      {"turn://u:p@relay.example:http", nullptr, nullptr, nullptr, 0, nullptr},
      {"turn://u:p%4@relay.example", nullptr, nullptr, nullptr, 0, nullptr},
      {"turn://u:p@", nullptr, nullptr, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<Relay> relay = online::ReadRelayUrl(c.url, &error);
    if (!c.user) {
      EXPECT_FALSE(relay) << c.url;
      EXPECT_NE(error.find("--relay takes turn://USER:PASS@HOST[:PORT]"), std::string::npos)
          << c.url << ": " << error;
      continue;
    }
    ASSERT_TRUE(relay) << c.url << ": " << error;
    EXPECT_EQ(relay->user, c.user) << c.url;
    EXPECT_EQ(relay->password, c.password) << c.url;
    EXPECT_EQ(relay->host, c.host) << c.url;
    EXPECT_EQ(relay->port, c.port) << c.url;
    const std::vector<std::string> urls = online::TurnServerUrls(*relay);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], c.udpUrl);
    const std::string udp = c.udpUrl;
    EXPECT_EQ(urls[1], udp.substr(0, udp.size() - 3) + "tcp") << "the same over TCP";
  }
}

// Both sides of one connection, made at once on two threads.
struct Connected {
  std::unique_ptr<WebRtcTransport> host, guest;
  std::string hostError, guestError;
  double setupMs = 0;
};

Connected ConnectPair(WebRtcOptions host, WebRtcOptions guest) {
  auto [hostSignals, guestSignals] = testing::SignalPair();
  host.offer = true;
  guest.offer = false;
  Connected pair;
  const auto start = std::chrono::steady_clock::now();
  std::thread guestSide([&, signals = guestSignals.get()] {
    pair.guest = WebRtcTransport::Connect(*signals, guest, nullptr, &pair.guestError);
  });
  pair.host = WebRtcTransport::Connect(*hostSignals, host, nullptr, &pair.hostError);
  guestSide.join();
  pair.setupMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return pair;
}

// Sends messages both ways on both channels, sealed and not, and the stream of datagrams of
// keys both ways at once; the measurements go to the test's output.
void ExpectACarryingConnection(Connected& pair, const std::string& name) {
  ASSERT_TRUE(pair.host) << pair.hostError;
  ASSERT_TRUE(pair.guest) << pair.guestError;
  auto next = [](WebRtcTransport& side) -> std::optional<net::Message> {
    for (int i = 0; i < 100; ++i) {
      std::optional<net::Event> event = side.Receive(50);
      if (event)
        return event->kind == net::Event::Kind::kMessage
                   ? std::optional<net::Message>(event->message)
                   : std::nullopt;
    }
    return std::nullopt;
  };
  const net::Hello hello{net::kProtocol, "1.0", 42, 140, 0};
  pair.guest->SendReliable(hello);
  EXPECT_EQ(next(*pair.host), net::Message(hello));
  pair.host->SendUnreliable(net::Ping{7});
  EXPECT_EQ(next(*pair.guest), net::Message(net::Ping{7}));

  // Sealed both ways; a side sealing with other keys is heard as forged, not as messages.
  net::Key a, b, c;
  a.bytes.fill(1), b.bytes.fill(2), c.bytes.fill(3);
  pair.host->SetSeal(std::make_unique<net::PacketSeal>(a, b));
  pair.guest->SetSeal(std::make_unique<net::PacketSeal>(b, a));
  pair.host->SendReliable(net::Hash{5, 99});
  EXPECT_EQ(next(*pair.guest), net::Message(net::Hash{5, 99}));
  pair.guest->SendUnreliable(net::Pong{8});
  EXPECT_EQ(next(*pair.host), net::Message(net::Pong{8}));
  pair.guest->SetSeal(std::make_unique<net::PacketSeal>(c, a));
  pair.guest->SendReliable(net::Hash{6, 1});
  pair.guest->SetSeal(std::make_unique<net::PacketSeal>(b, a));
  EXPECT_FALSE(pair.host->Receive(300));
  EXPECT_EQ(pair.host->Forged(), 1u);
  pair.host->SetSeal(nullptr);
  pair.guest->SetSeal(nullptr);

  // 1,400 datagrams of keys each way at 140 a second: ten seconds of play.
  std::future<DatagramFigures> guestFigures =
      std::async(std::launch::async, [&] { return ExchangeDatagrams(*pair.guest, 1400, 140); });
  const DatagramFigures host = ExchangeDatagrams(*pair.host, 1400, 140);
  const DatagramFigures guest = guestFigures.get();
  std::printf("%s: set-up %.0f ms; host %s\n%s: guest %s\n", name.c_str(), pair.setupMs,
              Describe(host).c_str(), name.c_str(), Describe(guest).c_str());
  // The loopback loses nothing; a few late ones on a busy machine are no fault.
  EXPECT_GE(host.received, 1386) << Describe(host);
  EXPECT_GE(guest.received, 1386) << Describe(guest);
  EXPECT_GE(host.answered, 1372) << Describe(host);
  EXPECT_GT(host.p50Ms, 0);
  EXPECT_LT(host.p50Ms, 50) << Describe(host);

  // The host's goodbye ends the connection on the guest's side.
  pair.host->Close(1000);
  std::optional<net::Event> gone;
  for (int i = 0; i < 40 && !gone; ++i) gone = pair.guest->Receive(50);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->kind, net::Event::Kind::kDisconnected);
}

TEST(OnlineTransport, TwoSidesOnTheLoopbackConnectStraightAndCarryTheGame) {
  WebRtcOptions options;
  options.localAddress = "127.0.0.1";
  Connected pair = ConnectPair(options, options);
  ASSERT_TRUE(pair.host && pair.guest) << pair.hostError << pair.guestError;
  EXPECT_EQ(pair.host->PathKind(), "host");
  ExpectACarryingConnection(pair, "straight");
}

TEST(OnlineTransport, WhatCannotConnectSaysSoInTime) {
  struct Case {
    const char* name;
    bool guestAnswers;
    bool relayOnly;  // with no relay: no candidate at all
    const char* why;
  } cases[] = {
      {"nobody answers", false, false,
       "could not reach the other player (no answer through the "
       "room in 2 s)"},
      {"no relay to go through", true, true, "could not reach the other player ("},
  };
  for (const Case& c : cases) {
    WebRtcOptions host;
    host.localAddress = "127.0.0.1";
    host.connectSeconds = 2;
    host.relayOnly = c.relayOnly;
    WebRtcOptions guest = host;
    guest.offer = false;
    auto [hostSignals, guestSignals] = testing::SignalPair();
    std::string hostError, guestError;
    std::thread guestSide([&, signals = guestSignals.get()] {
      if (c.guestAnswers) WebRtcTransport::Connect(*signals, guest, nullptr, &guestError);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WebRtcTransport::Connect(*hostSignals, host, nullptr, &hostError)) << c.name;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    guestSide.join();
    EXPECT_EQ(hostError.rfind(c.why, 0), 0u) << c.name << ": " << hostError;
    EXPECT_LT(seconds, 4) << c.name;
  }
}

// A relay server of the test's own: coturn on a free port of the loopback, with the
// time-limited credentials of a shared secret, writing its log where the test reads it.
class TestRelay {
 public:
  explicit TestRelay(const std::filesystem::path& folder) : folder_(folder) {
    port_ = FreePort();
    const std::string secret = "velmora-test-secret";
    std::ofstream(folder / "turnserver.conf")
        << "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" << port_
        << "\nuse-auth-secret\nstatic-auth-secret=" << secret
        << "\nrealm=velmora.test\nno-tls\nno-dtls\nno-cli\nfingerprint\n"
           "allow-loopback-peers\nno-multicast-peers\nsimple-log\nverbose\n"
        << "log-file=" << (folder / "turn.log").string() << "\n"
        << "pidfile=" << (folder / "turn.pid").string() << "\n"
        << "userdb=" << (folder / "turn.db").string() << "\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      const std::string config = (folder / "turnserver.conf").string();
      ::execlp("turnserver", "turnserver", "-c", config.c_str(), nullptr);
      ::_exit(127);
    }
    // A time-limited user: when it expires, then a name; its password is the secret's tag of it.
    user_ = std::to_string(std::time(nullptr) + 3600) + ":velmora";
    guint8 digest[20];
    gsize length = sizeof digest;
    GHmac* hmac =
        g_hmac_new(G_CHECKSUM_SHA1, reinterpret_cast<const guchar*>(secret.data()), secret.size());
    g_hmac_update(hmac, reinterpret_cast<const guchar*>(user_.data()),
                  static_cast<gssize>(user_.size()));
    g_hmac_get_digest(hmac, digest, &length);
    g_hmac_unref(hmac);
    gchar* encoded = g_base64_encode(digest, length);
    password_ = encoded;
    g_free(encoded);
  }
  ~TestRelay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Whether it listens, waiting up to `seconds` (false: coturn is missing or failed).
  bool Ready(double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (Log().find("Total General servers") != std::string::npos ||
          std::regex_search(Log(),
                            std::regex("IPv4. (UDP|TCP) listener opened on *: *127.0.0.1"))) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  Relay Server() const { return Relay{user_, password_, "127.0.0.1", port_}; }
  std::string Log() const { return ReadText(folder_ / "turn.log"); }

 private:
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
  }

  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string user_, password_;
};

TEST(OnlineTransport, WithEveryPathForcedThroughTheRelayTheRelayCarriesTheGame) {
  testing::InTempFolder folder;
  TestRelay relay(folder.Path());
  if (!relay.Ready()) GTEST_SKIP() << "coturn (turnserver) did not start:\n" << relay.Log();
  WebRtcOptions options;
  options.localAddress = "127.0.0.1";
  options.relay = relay.Server();
  options.relayOnly = true;
  Connected pair = ConnectPair(options, options);
  ASSERT_TRUE(pair.host && pair.guest) << pair.hostError << pair.guestError << relay.Log();
  EXPECT_EQ(pair.host->PathKind(), "relay");
  EXPECT_EQ(pair.guest->PathKind(), "relay");
  ExpectACarryingConnection(pair, "relayed");
  pair.host.reset();
  pair.guest.reset();
  // The relay's own account: both sides' allocations were made with the time-limited user,
  // and relayed packets to and from peers.
  const std::string log = relay.Log();
  EXPECT_NE(log.find("username=<" + relay.Server().user + ">"), std::string::npos) << log;
  std::smatch usage;
  std::string::const_iterator from = log.begin();
  long peerPackets = 0;
  const std::regex peer("peer usage: .*rp=([0-9]+), rb=[0-9]+, sp=([0-9]+)");
  while (std::regex_search(from, log.end(), usage, peer)) {
    peerPackets += std::stol(usage[1]) + std::stol(usage[2]);
    from = usage.suffix().first;
  }
  EXPECT_GT(peerPackets, 2 * 2800) << log;
}

}  // namespace
}  // namespace velmora
