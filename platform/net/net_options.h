#pragma once
// The command line's choices for playing with another machine.

#include <optional>
#include <string>

namespace velmora::net {

constexpr int kDefaultPort = 7345;

// What the command line asked for.
struct NetOptions {
  std::optional<int> hostPort;      // --host [PORT]: wait for player 2 on this port
  std::optional<std::string> join;  // --join HOST[:PORT]: join as player 2
  std::string bind;                 // --bind ADDR: listen on this address only
  int delay = 0;                    // --net-delay N: input delay in polls, 0 to measure
  int lagMs = 0;                    // --net-lag MS: hold back outgoing packets
  int jitterMs = 0;                 // --net-jitter MS: and by up to this much more at random
  int lossPercent = 0;              // --net-loss PCT: drop this share of the datagrams
  int outageStartMs = 0;            // --net-outage START:LENGTH: hear nothing from START ms
  int outageMs = 0;                 // after the connection, for LENGTH ms
  int lagAfterMs = 0;               // --net-lag-after MS: the lag begins MS after connecting
  int timeoutSeconds = 30;          // --net-timeout S: give the other player up after S s
  std::string password;             // --password WORD, never shown; "" for none
  bool online = false;              // --online: with --host, open a room by code
  std::string room;                 // --join CODE: the room's code ("" on the LAN)
  std::string rendezvous;           // --rendezvous URL: where rooms are opened
  std::string relay;                // --relay URL: the TURN server, "" for none
  bool relayOnly = false;           // --net-relay-only: every path through the relay (tests)
  bool Active() const { return hostPort.has_value() || join.has_value(); }
};

// The environment variable that gives the password without putting it on the command line.
constexpr const char* kPasswordVariable = "VELMORA_NET_PASSWORD";
// The environment variables that name the servers of a game online when the command line
// does not.
constexpr const char* kRendezvousVariable = "VELMORA_RENDEZVOUS";
constexpr const char* kRelayVariable = "VELMORA_RELAY";

// The silence, in milliseconds, after which the other player is given up: --net-timeout, or
// VELMORA_NET_SILENCE_MS when set (tests of a player who vanished). Called by PlayOverNetwork.
int SilenceLimitMs(const NetOptions& options);

// Reads --net-outage's "START_MS:LENGTH_MS" into `options`; false when it is not that.
// Called by the command line.
bool ParseOutage(const std::string& text, NetOptions* options);

// Splits "HOST" or "HOST:PORT" (port 1 to 65535; 7345 when left out). Returns false and sets
// `error` when it is not one. Called by the command line, which refuses such a --join at once,
// and by PlayOverNetwork, which joins the host it names.
bool ParseJoinTarget(const std::string& text, std::string* host, int* port, std::string* error);

}  // namespace velmora::net
