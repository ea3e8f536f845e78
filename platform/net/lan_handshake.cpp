// The handshake on the LAN: the host listens on a port for whoever connects and introduces
// each in turn until one can play; the guest connects to the host's address. Both then take the
// same steps as a pair already met online (handshake_steps.h).

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <map>

#include "platform/net/handshake.h"
#include "platform/net/handshake_steps.h"
#include "platform/net/link.h"

namespace velmora::net {

namespace {

using steps::Agreed;
using steps::Failed;
using steps::Guest;
using steps::Introduce;
using steps::Introduction;
using steps::kLobbyLimit;
using steps::kWaitSliceMs;
using steps::MeasureAndWelcome;
using steps::Step;

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// A machine that connected to the waiting host and is not its partner yet.
struct Candidate {
  Clock::time_point since;
  Introduction introduction;
};

// The host's side on the LAN: waits for a guest that can play, measures the round trip, sends
// the start. A guest that cannot play, or leaves before the start, is let go, and the host
// waits on.
Handshake Host(const HandshakeOptions& options, const Identity& self, std::uint32_t clock,
               const WaitingCallback& waiting) {
  std::string error;
  std::unique_ptr<Link> link = Link::Listen(options.bind, options.port, options.lag, &error);
  if (!link) return Failed(error);
  const int port = link->Port();
  const std::vector<std::string> addresses = LocalAddresses();
  std::fprintf(stderr, "velmora: waiting for player 2 on port %d%s%s\n", port,
               addresses.empty() ? "" : "; this machine is ", Joined(addresses).c_str());
  std::vector<std::string> lines = {"Waiting for player 2 on port " + std::to_string(port) + "..."};
  if (!addresses.empty()) {
    lines.push_back("");
    lines.push_back("This machine's addresses:");
    for (const std::string& address : addresses) lines.push_back(address);
  }

  std::map<PeerId, Candidate> candidates;
  for (;;) {
    waiting(lines);
    std::optional<Event> event = link->Wait(kWaitSliceMs);
    for (auto it = candidates.begin(); it != candidates.end();) {
      if (Clock::now() - it->second.since > kLobbyLimit) {
        link->Drop(it->first);  // connected but never said what the game would
        it = candidates.erase(it);
      } else {
        ++it;
      }
    }
    if (!event) continue;
    if (event->kind == Event::Kind::kConnected) {
      candidates[event->peer] = Candidate{Clock::now(), {}};
      continue;
    }
    auto found = candidates.find(event->peer);
    if (found == candidates.end()) continue;
    if (event->kind == Event::Kind::kDisconnected) {
      candidates.erase(found);
      continue;
    }
    Step step = Introduce(found->second.introduction, event->message, options, self);
    switch (step.kind) {
      case Step::Kind::kReply:
        link->SendTo(event->peer, step.reply);
        continue;
      case Step::Kind::kRefuse:
        link->TurnAway(event->peer, std::get<Refuse>(step.reply));
        candidates.erase(found);
        std::fprintf(stderr, "velmora: %s; turned away, still waiting\n", step.why.c_str());
        continue;
      case Step::Kind::kDrop:
        link->Drop(event->peer);
        candidates.erase(found);
        continue;
      case Step::Kind::kAccept:
        break;
    }
    const Hello guest = *found->second.introduction.hello;
    link->Accept(event->peer);
    candidates.clear();
    if (step.seal) link->SetSeal(std::move(step.seal));
    std::optional<Agreement> agreed =
        MeasureAndWelcome(*link, options, guest, clock, lines, waiting);
    if (!agreed) {
      link->DropPartner();
      continue;  // back to waiting, for anyone
    }
    return Agreed(std::move(link), *agreed);
  }
}
}  // namespace

Handshake Shake(const HandshakeOptions& options, const Identity& self,
                std::uint32_t clockHundredths, const WaitingCallback& waiting) {
  if (options.host) return Host(options, self, clockHundredths, waiting);
  std::string error;
  std::unique_ptr<Link> link = Link::Connect(options.joinHost, options.port, {}, &error);
  if (!link) return Failed(error);
  Link* lan = link.get();
  const std::string where = options.joinHost + ":" + std::to_string(options.port);
  // The lag is for trying the input delay, not for the introductions: it starts after the
  // answer.
  return Guest(std::move(link), false, {"the game at " + where, "the host at " + where}, options,
               self, waiting, [&] { lan->SetLag(options.lag); });
}

std::vector<std::string> LocalAddresses() {
  std::vector<std::string> addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    char text[INET_ADDRSTRLEN];
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses.push_back(text);
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace velmora::net
