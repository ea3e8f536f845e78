#include "platform/net/link.h"

#include <enet/enet.h>

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace velmora::net {

namespace {

// Room for the two players, a third to be told that the game is full, and plenty of
// connections that never complete (a scan, forged requests): each is given up within
// kHalfOpenMs, so a handful of them cannot keep the real guest out.
constexpr std::size_t kPeers = 64;
// How long a connection that the host has answered may take to complete. ENet's own default
// waits up to 30 s; a real guest answers in one round trip.
constexpr enet_uint32 kHalfOpenMs = 2000;
// ENet's own timeout during the handshake, which gives up on a silent partner after 10 s
// itself; in play PrepareForPlay sets it beyond the game's silence limit.
constexpr enet_uint32 kEnetTimeoutMs = 12000;
// The handshake and the other messages that must arrive; and the keys, which need not.
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kKeysChannel = 1;
constexpr std::size_t kChannels = 2;
// Far more than the longest message.
constexpr std::size_t kMaxPacket = 1024;

void StartEnet() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (enet_initialize() == 0) std::atexit(enet_deinitialize);
  });
}

// When this process hears nothing (--net-outage): one link per game, so one stretch.
Clock::time_point outageFrom, outageUntil;

// ENet hands every datagram that arrives here first; during the outage it is dropped as if it
// never came, ENet's own acknowledgements and pings included.
int DropInOutage(ENetHost*, ENetEvent*) {
  const Clock::time_point now = Clock::now();
  return now >= outageFrom && now < outageUntil ? 1 : 0;
}

ENetHost* MakeHost(const ENetAddress* address) {
  ENetHost* host = enet_host_create(address, address ? kPeers : 1, kChannels, 0, 0);
  if (!host) return nullptr;
  // A checksum on every datagram: stray or damaged ones are dropped by ENet itself.
  host->checksum = enet_crc32;
  // The game's messages are a few dozen bytes: a peer gets no room for more.
  host->maximumPacketSize = kMaxPacket;
  host->maximumWaitingData = 64 * kMaxPacket;
  return host;
}

// A peer's number, kept in ENet's user data of the peer; 0 for none.
PeerId IdOf(const ENetPeer* peer) {
  return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
}

void SendNow(ENetPeer* peer, const std::vector<std::uint8_t>& bytes) {
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (packet && enet_peer_send(peer, kReliableChannel, packet) != 0) enet_packet_destroy(packet);
}

}  // namespace

Link::Link(ENetHost* host, Lag lag, bool listening)
    : host_(host), listening_(listening), lag_(lag) {
  if (lag_.outageMs > 0) host_->intercept = DropInOutage;
}

void Link::SetLag(Lag lag) {
  lag_ = lag;
  if (lag_.outageMs > 0) {
    host_->intercept = DropInOutage;
    if (connected_) StartOutageClock();
  }
}

void Link::StartOutageClock() {
  if (lag_.outageMs <= 0) return;
  outageFrom = connectedAt_ + std::chrono::milliseconds(lag_.outageStartMs);
  outageUntil = outageFrom + std::chrono::milliseconds(lag_.outageMs);
}

Link::~Link() {
  if (host_) enet_host_destroy(host_);
}

std::unique_ptr<Link> Link::Listen(const std::string& bind, int port, Lag lag, std::string* error) {
  StartEnet();
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = static_cast<enet_uint16>(port);
  if (!bind.empty() && enet_address_set_host_ip(&address, bind.c_str()) != 0) {
    *error = "'" + bind + "' is not an IPv4 address to listen on";
    return nullptr;
  }
  ENetHost* host = MakeHost(&address);
  if (!host) {
    *error = "cannot listen on port " + std::to_string(port) + (bind.empty() ? "" : " of " + bind) +
             " (is it in use?)";
    return nullptr;
  }
  return std::unique_ptr<Link>(new Link(host, lag, true));
}

std::unique_ptr<Link> Link::Connect(const std::string& hostName, int port, Lag lag,
                                    std::string* error) {
  StartEnet();
  ENetAddress address{};
  if (enet_address_set_host(&address, hostName.c_str()) != 0) {
    *error = "cannot find the host '" + hostName + "'";
    return nullptr;
  }
  address.port = static_cast<enet_uint16>(port);
  ENetHost* host = MakeHost(nullptr);
  if (!host) {
    *error = "cannot open a network socket";
    return nullptr;
  }
  auto link = std::unique_ptr<Link>(new Link(host, lag, false));
  link->partner_ = enet_host_connect(host, &address, kChannels, 0);
  if (!link->partner_) {
    *error = "cannot start connecting to " + hostName;
    return nullptr;
  }
  enet_peer_timeout(link->partner_, 0, kEnetTimeoutMs, kEnetTimeoutMs);
  link->partner_->data = reinterpret_cast<void*>(std::uintptr_t{++link->lastPeer_});
  return link;
}

int Link::Port() const {
  ENetAddress address{};
  if (enet_socket_get_address(host_->socket, &address) != 0) return 0;
  return address.port;
}

int Link::EnetRoundTripMs() const {
  return partner_ ? static_cast<int>(partner_->roundTripTime) : 0;
}

void Link::PrepareForPlay(int silenceMs) {
  if (!partner_) return;
  const auto limit = static_cast<enet_uint32>(silenceMs) + 5000;
  enet_peer_timeout(partner_, 0, limit, limit);
  // ENet drops unreliable packets at random when the round trip rises (its throttle); the
  // keys are few and small, and a dropped one is a stall: keep the throttle fully open.
  enet_peer_throttle_configure(partner_, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                               ENET_PEER_PACKET_THROTTLE_SCALE, 0);
}

void Link::Send(const Message& message) {
  SendBytes(Encode(message));
}

void Link::SendUnreliable(const Message& message) {
  Hold(Encode(message), false);
}

void Link::SendBytes(std::vector<std::uint8_t> bytes) {
  Hold(std::move(bytes), true);
}

void Link::Hold(std::vector<std::uint8_t> bytes, bool reliable) {
  if (!partner_) return;
  bytes = seal_.Outgoing(std::move(bytes), !reliable);
  Clock::time_point due = Clock::now();
  const bool lagging =
      (lag_.ms > 0 || lag_.jitterMs > 0) &&
      (lag_.lagAfterMs == 0 || due >= connectedAt_ + std::chrono::milliseconds(lag_.lagAfterMs));
  if (lagging) {
    int extra =
        lag_.jitterMs > 0 ? std::uniform_int_distribution<int>(0, lag_.jitterMs)(random_) : 0;
    due += std::chrono::milliseconds(lag_.ms + extra);
  }
  // A network that delays keeps the order: nothing overtakes a packet sent before it.
  if (!held_.empty()) due = std::max(due, held_.back().due);
  held_.push_back({due, std::move(bytes), reliable});
  SendDue(false);
}

void Link::SendDue(bool all) {
  const Clock::time_point now = Clock::now();
  bool sent = false;
  while (!held_.empty() && (all || held_.front().due <= now)) {
    if (partner_ && connected_) {
      const Held& held = held_.front();
      const bool lost = !held.reliable && lag_.lossPercent > 0 &&
                        std::uniform_int_distribution<int>(0, 99)(random_) < lag_.lossPercent;
      if (held.reliable) {
        SendNow(partner_, held.bytes);
      } else if (!lost) {
        ENetPacket* packet =
            enet_packet_create(held.bytes.data(), held.bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
        if (packet && enet_peer_send(partner_, kKeysChannel, packet) != 0) {
          enet_packet_destroy(packet);
        }
      }
      sent = true;
    } else if (!all) {
      break;  // kept until the connection is up
    }
    held_.pop_front();
  }
  if (sent) enet_host_flush(host_);
}

void Link::RefuseStranger(ENetPeer* peer) {
  SendNow(peer, Encode(Refuse{Refuse::Reason::kFull}));
  peer->data = nullptr;
  enet_peer_disconnect_later(peer, 0);
}

ENetPeer* Link::Candidate(PeerId id) const {
  if (id == 0 || partner_) return nullptr;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
    if (peer->state == ENET_PEER_STATE_CONNECTED && IdOf(peer) == id) return peer;
  }
  return nullptr;
}

void Link::ShortenHalfOpen() {
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
    if (peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
        peer->state == ENET_PEER_STATE_CONNECTION_PENDING ||
        peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED) {
      if (peer->timeoutMaximum != kHalfOpenMs) enet_peer_timeout(peer, 0, kHalfOpenMs, kHalfOpenMs);
    }
  }
}

void Link::SendTo(PeerId id, const Message& message) {
  if (ENetPeer* peer = Candidate(id)) {
    SendNow(peer, Encode(message));
    enet_host_flush(host_);
  }
}

void Link::TurnAway(PeerId id, const Refuse& refusal) {
  if (ENetPeer* peer = Candidate(id)) {
    SendNow(peer, Encode(refusal));
    peer->data = nullptr;
    enet_peer_disconnect_later(peer, 0);
    enet_host_flush(host_);
  }
}

void Link::Drop(PeerId id) {
  if (ENetPeer* peer = Candidate(id)) {
    peer->data = nullptr;
    enet_peer_disconnect_now(peer, 0);
  }
}

void Link::Accept(PeerId id) {
  ENetPeer* chosen = Candidate(id);
  if (!chosen) return;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* peer = &host_->peers[i];
    if (peer != chosen && peer->state == ENET_PEER_STATE_CONNECTED && IdOf(peer) != 0) {
      RefuseStranger(peer);
    }
  }
  partner_ = chosen;
  connected_ = true;
  lastHeard_ = connectedAt_ = Clock::now();
  StartOutageClock();
  enet_peer_timeout(partner_, 0, kEnetTimeoutMs, kEnetTimeoutMs);
  enet_host_flush(host_);
}

std::optional<Event> Link::Wait(int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    SendDue(false);
    // Wake for the next held-back packet as well as for the network.
    Clock::time_point wake = end;
    if (!held_.empty() && connected_) wake = std::min(wake, held_.front().due);
    auto left = std::chrono::ceil<std::chrono::milliseconds>(wake - Clock::now()).count();
    ENetEvent event;
    int got = enet_host_service(host_, &event, static_cast<enet_uint32>(std::max<long>(0, left)));
    if (listening_) ShortenHalfOpen();
    if (got > 0) {
      const bool fromPartner = event.peer == partner_;
      // While the host has no partner, every connection is a candidate.
      const bool lobby = listening_ && !partner_;
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          if (fromPartner && !connected_) {
            connected_ = true;
            lastHeard_ = Clock::now();
            connectedAt_ = lastHeard_;
            StartOutageClock();
            SendDue(false);
            return Event{Event::Kind::kConnected, {}, IdOf(partner_)};
          }
          if (lobby) {
            if (++lastPeer_ == 0) ++lastPeer_;
            event.peer->data = reinterpret_cast<void*>(std::uintptr_t{lastPeer_});
            return Event{Event::Kind::kConnected, {}, lastPeer_};
          }
          RefuseStranger(event.peer);
          break;
        case ENET_EVENT_TYPE_RECEIVE: {
          std::optional<Message> message;
          const std::span<const std::uint8_t> packet(event.packet->data, event.packet->dataLength);
          const PeerId from = IdOf(event.peer);
          if (fromPartner) {
            lastHeard_ = Clock::now();
            message = seal_.Incoming(packet, event.channelID == kKeysChannel);
          } else if (lobby && from != 0) {
            message = Decode(packet);  // a candidate's hello and answer travel plain
          }
          enet_packet_destroy(event.packet);
          if (message) return Event{Event::Kind::kMessage, std::move(*message), from};
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          if (fromPartner) {
            partner_ = nullptr;
            connected_ = false;
            held_.clear();
            return Event{Event::Kind::kDisconnected, {}, IdOf(event.peer)};
          }
          if (lobby && IdOf(event.peer) != 0) {
            const PeerId from = IdOf(event.peer);
            event.peer->data = nullptr;
            return Event{Event::Kind::kDisconnected, {}, from};
          }
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
      continue;  // look for more before sleeping again
    }
    if (got < 0 || Clock::now() >= end) return std::nullopt;
  }
}

void Link::DropPartner() {
  if (partner_) {
    partner_->data = nullptr;
    enet_peer_reset(partner_);
  }
  partner_ = nullptr;
  connected_ = false;
  held_.clear();
  seal_.Set(nullptr);
}

void Link::Close(int timeoutMs) {
  SendDue(true);
  if (!partner_ || !connected_) return;
  enet_peer_disconnect_later(partner_, 0);
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  ENetEvent event;
  while (Clock::now() < end) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    if (enet_host_service(host_, &event, static_cast<enet_uint32>(std::max<long>(0, left))) <= 0)
      continue;
    if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == partner_) break;
  }
  partner_ = nullptr;
  connected_ = false;
}

}  // namespace velmora::net
