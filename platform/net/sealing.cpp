/*
 * Puts an optional PacketSeal between a connection's bytes and its messages. With no seal set,
 * arriving bytes go straight to Decode; with one, a message comes only from bytes that opened,
 * apart from an early plain refusal.
 */
#include "platform/net/sealing.h"

namespace velmora::net {

void ConnectionSeal::Set(std::unique_ptr<PacketSeal> seal) {
  seal_ = std::move(seal);
  // A new seal has opened nothing yet, so a plain refusal is accepted again until its first packet
  // opens.
  opened_ = false;
}

std::vector<std::uint8_t> ConnectionSeal::Outgoing(std::vector<std::uint8_t> bytes, bool datagram) {
  if (!seal_) return bytes;
  return datagram ? seal_->SealDatagram(bytes) : seal_->Seal(bytes);
}

std::optional<Message> ConnectionSeal::Incoming(std::span<const std::uint8_t> packet,
                                                bool datagram) {
  std::optional<Message> message;
  if (!seal_) {
    message = Decode(packet);
  } else if (std::optional<std::vector<std::uint8_t>> bytes =
                 datagram ? seal_->OpenDatagram(packet) : seal_->Open(packet)) {
    opened_ = true;
    message = Decode(*bytes);
  } else {
    // The host's refusal of a wrong password comes plain, in order, before any sealed packet.
    if (!opened_ && !datagram) {
      std::optional<Message> plain = Decode(packet);
      if (plain && std::holds_alternative<Refuse>(*plain)) return plain;
    }
    // Plain packets of another kind land here too, so they count as forged, not malformed.
    ++forged_;
    return std::nullopt;
  }
  if (!message) ++malformed_;
  return message;
}

}  // namespace velmora::net
