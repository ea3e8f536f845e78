// One side of an online connection, its set-up carried over a local socket instead of a room:
//   online_peer probe offer|answer SOCKET [OPTIONS]   measures the connection with a stream of
//       datagrams of keys and prints one line of figures;
//   online_peer play SOCKET [OPTIONS] -- GAME ARGUMENTS   plays the game over it (--host or
//       --join among the game's arguments says which side), the handshake sealed as in a room.
// OPTIONS: --relay turn://USER:PASS@HOST[:PORT], --relay-only, --local ADDRESS (this side's
// only address for its own candidates), --count N (datagrams each way, 1400).

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "online_support.h"
#include "platform/net/handshake.h"
#include "platform/online/webrtc_transport.h"

namespace {

using velmora::online::WebRtcOptions;
using velmora::online::WebRtcTransport;

int Usage() {
  std::fprintf(stderr,
               "usage: online_peer probe offer|answer SOCKET [--relay URL] [--relay-only] "
               "[--local ADDRESS] [--count N]\n"
               "       online_peer play SOCKET [--relay URL] [--relay-only] [--local ADDRESS] "
               "-- GAME ARGUMENTS\n");
  return 2;
}

// Reads the options from `argv[first]` up to "--" or the end; returns where it stopped, or -1.
int ReadOptions(int argc, char** argv, int first, WebRtcOptions* options, int* count) {
  int i = first;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (option == "--relay-only") {
      options->relayOnly = true;
    } else if (i + 1 < argc && option == "--relay") {
      std::string error;
      options->relay = velmora::online::ReadRelayUrl(argv[++i], &error);
      if (!options->relay) {
        std::fprintf(stderr, "online_peer: %s\n", error.c_str());
        return -1;
      }
    } else if (i + 1 < argc && option == "--local") {
      options->localAddress = argv[++i];
    } else if (i + 1 < argc && option == "--count") {
      *count = std::stoi(argv[++i]);
    } else {
      return -1;
    }
  }
  return i;
}

int Probe(int argc, char** argv) {
  if (argc < 4) return Usage();
  WebRtcOptions options;
  options.offer = std::strcmp(argv[2], "offer") == 0;
  int count = 1400;
  if (ReadOptions(argc, argv, 4, &options, &count) != argc) return Usage();
  const int fd = options.offer ? velmora::testing::AcceptSignals(argv[3])
                               : velmora::testing::ConnectSignals(argv[3]);
  if (fd < 0) {
    std::fprintf(stderr, "online_peer: no signals through %s\n", argv[3]);
    return 1;
  }
  velmora::testing::SocketSignals signals(fd);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<WebRtcTransport> transport =
      WebRtcTransport::Connect(signals, options, nullptr, &error);
  if (!transport) {
    std::fprintf(stderr, "online_peer: %s\n", error.c_str());
    return 1;
  }
  const double setupMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const velmora::testing::DatagramFigures figures =
      velmora::testing::ExchangeDatagrams(*transport, count, 140);
  // The path the packets settled on: ICE may take the relay's pair first and move to the
  // straight one once a router's hole has answered, as the game's own --stats line reports it.
  const std::string path = transport->PathKind();
  const auto [local, remote] = transport->PathTypes();
  std::printf(
      "setup_ms=%.0f path=%s local=%s remote=%s sent=%d received=%d answered=%d p50_ms=%.2f "
      "p99_ms=%.2f\n",
      setupMs, path.c_str(), local.c_str(), remote.c_str(), figures.sent, figures.received,
      figures.answered, figures.p50Ms, figures.p99Ms);
  transport->Close(1000);
  return 0;
}

int Play(int argc, char** argv) {
  if (argc < 3) return Usage();
  WebRtcOptions options;
  int count = 0;
  const int end = ReadOptions(argc, argv, 3, &options, &count);
  if (end < 0 || end >= argc) return Usage();
  const std::string socket = argv[2];
  const velmora::net::Meeting meet = [&](const velmora::net::HandshakeOptions& asked,
                                         const velmora::net::Identity& self, std::uint32_t clock,
                                         const velmora::net::WaitingCallback& waiting) {
    velmora::net::Handshake failed;
    const int fd = asked.host ? velmora::testing::AcceptSignals(socket)
                              : velmora::testing::ConnectSignals(socket);
    if (fd < 0) {
      failed.error = "no signals through " + socket;
      return failed;
    }
    velmora::testing::SocketSignals signals(fd);
    WebRtcOptions connect = options;
    connect.offer = asked.host;
    std::unique_ptr<WebRtcTransport> transport = WebRtcTransport::Connect(
        signals, connect, [&] { waiting({"Connecting to the other player..."}); }, &failed.error);
    if (!transport) return failed;
    velmora::net::HandshakeOptions shake = asked;
    shake.room = "7KX-4QF";
    shake.password = velmora::net::PasswordKey("the room's own key");
    return velmora::net::ShakeWith(std::move(transport), shake, self, clock, waiting);
  };
  // The game's own command line, under this program's name.
  std::vector<char*> arguments = {argv[0]};
  for (int i = end + 1; i < argc; ++i) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  return velmora::RunFromCommandLine(static_cast<int>(arguments.size()) - 1, arguments.data(),
                                     meet);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "probe") == 0) return Probe(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "play") == 0) return Play(argc, argv);
  return Usage();
}
