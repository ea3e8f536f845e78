#pragma once
// The online game's connection: two WebRTC data channels between the players (GStreamer's
// webrtcbin), set up through the room (signalling.h) and carrying exactly the packets ENet
// carries on the LAN. Channel 0 ("velmora-reliable") is ordered and reliable, for the
// handshake, the fingerprints and the goodbye; channel 1 ("velmora-keys") is unordered and
// never resends, for the keys, which the lockstep repeats itself. Both are negotiated: each
// side makes them with the same numbers, so neither waits for the other to announce them.
// The host offers, the guest answers, and each passes its ICE candidates to the other as it
// finds them. The only ICE server is the relay the player names (its allocation also tells
// each side its outside address); with none, only the machines' own addresses are tried, which
// is enough on a LAN. GStreamer's threads hand what arrives to the game's thread through a
// locked queue; Receive sleeps on it until something comes or the time is up.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/round_trip_meter.h"
#include "platform/net/sealing.h"
#include "platform/net/transport.h"
#include "platform/online/signalling.h"

namespace velmora::online {

// A relay (TURN) server, as --relay names it.
struct Relay {
  std::string user;      // percent-decoded
  std::string password;  // percent-decoded
  std::string host;
  int port = 3478;
};

// The relay in `url` (turn://USER:PASS@HOST[:PORT], USER and PASS percent-encoded where they
// need it), or nothing and `error` set.
std::optional<Relay> ReadRelayUrl(const std::string& url, std::string* error);

// The URLs webrtcbin is given for `relay`: over UDP and over TCP, the user and password
// percent-encoded again (webrtcbin decodes them).
std::vector<std::string> TurnServerUrls(const Relay& relay);

// What a connection runs through ("host", "srflx", "relay", or "" when unknown), from the types
// of the chosen pair's candidates here and there, the address of the one there, and every
// candidate line the other side sent (a browser names its own addresses by .local names, which
// this side cannot resolve and so learns from the browser's checks as peer-reflexive).
std::string PathKindOf(const std::string& local, const std::string& remote,
                       const std::string& remoteAddress,
                       const std::vector<std::string>& remoteCandidates);

// How this side connects.
struct WebRtcOptions {
  bool offer = true;           // the host offers (player 1), the guest answers
  std::optional<Relay> relay;  // the only ICE server; none: the machines' own addresses only
  bool relayOnly = false;      // every path through the relay (a test switch)
  int connectSeconds = 20;     // both data channels open within this, or the connection fails
  // Only this address for this side's own candidates (a test on the loopback); empty: every
  // network interface's.
  std::string localAddress;
};

class WebRtcTransport : public net::Transport {
 public:
  ~WebRtcTransport() override;
  WebRtcTransport(const WebRtcTransport&) = delete;
  WebRtcTransport& operator=(const WebRtcTransport&) = delete;

  // Connects to the other player through `signals` and waits until both data channels are
  // open. `waiting` is called about every 20 ms meanwhile (it may end the program). Returns
  // null and sets `error` ("could not reach the other player (...)") when it cannot.
  static std::unique_ptr<WebRtcTransport> Connect(SignalChannel& signals,
                                                  const WebRtcOptions& options,
                                                  const std::function<void()>& waiting,
                                                  std::string* error);

  // Transport: one message on the reliable channel.
  void SendReliable(const net::Message& message) override;
  // Transport: one message on the keys' channel.
  void SendUnreliable(const net::Message& message) override;
  // Transport: the first message from the other player (or its leaving) within `timeoutMs`.
  std::optional<net::Event> Receive(int timeoutMs) override;
  net::Clock::time_point LastHeard() const override { return lastHeard_; }
  // Transport: measured from the pings and the keys' acknowledgements (round_trip_meter.h).
  int RoundTripMs() const override { return meter_.Ms(); }
  std::uint64_t Malformed() const override { return seal_.Malformed(); }
  void SetSeal(std::unique_ptr<net::PacketSeal> seal) override { seal_.Set(std::move(seal)); }
  std::uint64_t Forged() const override { return seal_.Forged(); }
  // Transport: nothing to change; the game's silence limit decides.
  void PrepareForPlay(int) override {}
  // Transport: lets the reliable channel empty, then closes both channels, which the other
  // side hears as the connection's end.
  void Close(int timeoutMs) override;

  // What the connection runs through, from the pair of candidates ICE chose: "host"
  // (straight between the machines' own addresses), "srflx" (through a router's outside
  // address), "relay" (through the relay); "" when GStreamer does not say.
  std::string PathKind();
  // The types of this side's and the other side's candidate in that pair ("host", "srflx",
  // "prflx", "relay").
  std::pair<std::string, std::string> PathTypes();
  // The --stats line of the way the packets go now: "velmora: network: connected through the
  // relay (candidates: ...)". Remembers the way, for PathChange.
  std::string PathReport();
  // Transport: "velmora: network: later connected ..." when the way is another than
  // PathReport said.
  std::string PathChange() override;

  struct Parts;

 private:
  explicit WebRtcTransport(std::unique_ptr<Parts> parts);
  void Send(const net::Message& message, int channel);

  std::unique_ptr<Parts> parts_;
  std::string remoteAddress_;  // of the other side's candidate in the chosen pair
  std::string reportedKind_;   // the way PathReport said
  net::ConnectionSeal seal_;
  net::RoundTripMeter meter_;
  net::Clock::time_point lastHeard_ = net::Clock::now();
  bool goneReported_ = false;
};

}  // namespace velmora::online
