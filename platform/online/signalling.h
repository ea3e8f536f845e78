#pragma once
// What the online connection needs from the room on the rendezvous once the two players are
// paired: a way to pass the other player the WebRTC session description and the ICE candidates,
// and to hear theirs. The room seals and checks every message (rendezvous.h); what comes out
// here is from the other player.

#include <optional>
#include <string>

namespace velmora::online {

// One message of the connection's set-up.
struct Signal {
  enum class Kind { kOffer, kAnswer, kCandidate, kBye } kind = Kind::kBye;
  std::string sdp;        // kOffer, kAnswer: the session description
  std::string candidate;  // kCandidate: the a=candidate line without "a=", empty at the end
  int mline = 0;          // kCandidate: the media line it belongs to
};

class SignalChannel {
 public:
  virtual ~SignalChannel() = default;
  // Sends `signal` to the other player.
  virtual void Send(const Signal& signal) = 0;
  // Waits up to `timeoutMs` for the other player's next signal; nothing when none came.
  virtual std::optional<Signal> Receive(int timeoutMs) = 0;
  // Whether the rendezvous is still reachable (false: no more signals will come).
  virtual bool Open() const = 0;
};

}  // namespace velmora::online
