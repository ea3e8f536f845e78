#include "platform/online/online_play.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/net/handshake.h"
#include "platform/online/mqtt_client.h"
#include "platform/online/rendezvous.h"
#include "platform/online/webrtc_transport.h"

namespace velmora::online {

std::string OnlineProblem(const OnlineOptions& options) {
  if (options.rendezvous.empty()) {
    return "a game online needs a rendezvous: --rendezvous mqtt://HOST[:PORT] or "
           "mqtts://HOST[:PORT] (or VELMORA_RENDEZVOUS)";
  }
  if (!ReadRendezvousUrl(options.rendezvous)) {
    return "--rendezvous must be mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not '" +
           options.rendezvous + "'";
  }
  if (!options.relay.empty()) {
    std::string error;
    if (!ReadRelayUrl(options.relay, &error)) return error;
  }
  if (options.relayOnly && options.relay.empty()) return "--net-relay-only needs --relay";
  return {};
}

net::Meeting RoomMeeting(const OnlineOptions& options) {
  return [options](const net::HandshakeOptions& asked, const net::Identity& self,
                   std::uint32_t clock, const net::WaitingCallback& waiting) {
    net::Handshake failed;
    RendezvousOptions where;
    where.url = options.rendezvous;
    where.version = self.version;
    // The host says its code where scripts and a player at a terminal read it, as soon as a
    // guest can use it; the window shows it in the waiting notice.
    Room room = asked.host
                    ? OpenRoom(
                          where,
                          [](const std::string& code) {
                            std::fprintf(stderr, "velmora: room code %s; waiting for player 2\n",
                                         code.c_str());
                          },
                          waiting)
                    : JoinRoom(where, options.code, waiting);
    if (!room.channel || !room.keys) {
      failed.error = room.error.empty() ? "could not meet in the room" : room.error;
      failed.status = room.status;
      return failed;
    }

    WebRtcOptions connect;
    connect.offer = asked.host;
    connect.relayOnly = options.relayOnly;
    if (!options.relay.empty()) {
      std::string error;
      connect.relay = ReadRelayUrl(options.relay, &error);  // checked by the command line
    }
    std::unique_ptr<WebRtcTransport> transport = WebRtcTransport::Connect(
        *room.channel, connect, [&] { waiting({"Connecting to the other player..."}); },
        &failed.error);
    if (!transport) return failed;
    if (options.stats) std::fprintf(stderr, "%s", transport->PathReport().c_str());
    // The connection is made: the room has done its work, and nothing more passes through
    // the rendezvous.
    room.channel.reset();

    net::HandshakeOptions shake = asked;
    shake.room = room.code;
    shake.password = room.keys->gameKey;
    return net::ShakeWith(std::move(transport), shake, self, clock, waiting);
  };
}

}  // namespace velmora::online
