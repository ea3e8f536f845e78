#include "platform/web/web_transport.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

// Module.velmoraPage.link (page.js) holds the queue: { channel, bytes } entries, channel 0 in
// order, 1 a datagram, 2 the other player gone. It fills from the moment the channels open, so
// nothing the other player said before this side's game began is lost.

EM_JS(void, LinkSend, (int channel, const std::uint8_t* bytes, int size),
      { Module.velmoraPage.link.send(channel, HEAPU8.slice(bytes, bytes + size)); });

// The size of the next entry and its channel (into `channel`), or -1 when none is waiting.
EM_JS(int, LinkNext, (int* channel), {
  const next = Module.velmoraPage.link.queue[0];
  if (!next) return -1;
  HEAP32[channel >> 2] = next.channel;
  return next.bytes.length;
});

// Copies the next entry's bytes to `bytes` and takes it off the queue.
EM_JS(void, LinkTake, (std::uint8_t * bytes), {
  const next = Module.velmoraPage.link.queue.shift();
  HEAPU8.set(next.bytes, bytes);
});

// Gives the browser the thread until an entry arrives or `ms` are over.
EM_ASYNC_JS(void, LinkWait, (int ms), { await Module.velmoraPage.link.wait(ms); });

// Whether both channels have sent all they were given.
EM_JS(int, LinkFlushed, (), { return Module.velmoraPage.link.flushed() ? 1 : 0; });

EM_JS(int, LinkRoundTrip, (), { return Module.velmoraPage.link.roundTripMs; });

EM_JS(void, LinkClose, (), { Module.velmoraPage.link.close(); });

constexpr int kGone = 2;

int MsUntil(net::Clock::time_point end) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - net::Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

WebTransport::~WebTransport() {
  if (!closed_) LinkClose();
}

void WebTransport::Send(const net::Message& message, bool datagram) {
  const std::vector<std::uint8_t> bytes = seal_.Outgoing(net::Encode(message), datagram);
  LinkSend(datagram ? 1 : 0, bytes.data(), static_cast<int>(bytes.size()));
}

void WebTransport::SendReliable(const net::Message& message) {
  Send(message, false);
}

void WebTransport::SendUnreliable(const net::Message& message) {
  Send(message, true);
}

std::optional<net::Event> WebTransport::Receive(int timeoutMs) {
  const net::Clock::time_point end = net::Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int channel = 0;
    for (int size; (size = LinkNext(&channel)) >= 0;) {
      packet_.resize(static_cast<std::size_t>(size));
      LinkTake(packet_.data());
      if (channel == kGone) {
        if (goneTold_) continue;
        goneTold_ = true;
        return net::Event{net::Event::Kind::kDisconnected, {}, 0};
      }
      lastHeard_ = net::Clock::now();
      if (std::optional<net::Message> message = seal_.Incoming(packet_, channel == 1)) {
        return net::Event{net::Event::Kind::kMessage, std::move(*message), 0};
      }
    }
    const int left = MsUntil(end);
    if (left <= 0) return std::nullopt;
    LinkWait(left);
  }
}

int WebTransport::RoundTripMs() const {
  return LinkRoundTrip();
}

void WebTransport::Close(int timeoutMs) {
  if (closed_) return;
  const net::Clock::time_point end = net::Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!LinkFlushed() && MsUntil(end) > 0) emscripten_sleep(5);
  // The other player closes its side once it has heard the goodbye.
  while (!goneTold_ && MsUntil(end) > 0) {
    if (std::optional<net::Event> event = Receive(MsUntil(end));
        event && event->kind == net::Event::Kind::kDisconnected) {
      break;
    }
  }
  LinkClose();
  closed_ = true;
}

}  // namespace velmora
