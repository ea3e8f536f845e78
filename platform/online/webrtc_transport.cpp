#include "platform/online/webrtc_transport.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

namespace velmora::online {

namespace {

using net::Clock;

constexpr const char* kLabels[2] = {"velmora-reliable", "velmora-keys"};
constexpr int kReliable = 0, kKeys = 1;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string PercentEncoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void StartGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

}  // namespace

std::optional<Relay> ReadRelayUrl(const std::string& url, std::string* error) {
  const std::string form = "--relay takes turn://USER:PASS@HOST[:PORT]";
  const std::string scheme = "turn://";
  if (url.rfind(scheme, 0) != 0) {
    *error = form + ", not '" + url + "'";
    return std::nullopt;
  }
  const std::string rest = url.substr(scheme.size());
  const std::size_t at = rest.rfind('@');
  const std::size_t colon = rest.find(':');
  if (at == std::string::npos || colon == std::string::npos || colon > at) {
    *error = form + ": the user and password are missing";
    return std::nullopt;
  }
  Relay relay;
  std::optional<std::string> user = PercentDecoded(rest.substr(0, colon));
  std::optional<std::string> password = PercentDecoded(rest.substr(colon + 1, at - colon - 1));
  if (!user || !password || user->empty()) {
    *error = form + ": the user or password is not percent-encoded properly";
    return std::nullopt;
  }
  relay.user = *user;
  relay.password = *password;
  std::string where = rest.substr(at + 1);
  if (!where.empty() && where.back() == '/') where.pop_back();
  // An IPv6 address comes in brackets, so that its colons are not the port's.
  const std::size_t close = where.rfind(']');
  const std::size_t portColon = where.rfind(':');
  if (portColon != std::string::npos && (close == std::string::npos || portColon > close)) {
    const std::string port = where.substr(portColon + 1);
    where = where.substr(0, portColon);
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(port) < 1 || std::stoi(port) > 65535) {
      *error = form + ": '" + port + "' is not a port";
      return std::nullopt;
    }
    relay.port = std::stoi(port);
  }
  if (where.empty() || where.find_first_of("/?#@ ") != std::string::npos) {
    *error = form + ": the host is missing";
    return std::nullopt;
  }
  relay.host = where;
  return relay;
}

std::vector<std::string> TurnServerUrls(const Relay& relay) {
  const std::string base = "turn://" + PercentEncoded(relay.user) + ":" +
                           PercentEncoded(relay.password) + "@" + relay.host + ":" +
                           std::to_string(relay.port);
  return {base + "?transport=udp", base + "?transport=tcp"};
}

// What GStreamer's threads and the game's thread share: what arrived, what is to be sent
// through the room, and how the connection stands. Every field is under the lock.
struct Mailbox {
  struct Arrival {
    std::vector<std::uint8_t> bytes;
    bool datagram = false;
    Clock::time_point at;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Arrival> arrivals;
  std::deque<Signal> outgoing;  // this side's description and candidates, for the room
  bool open[2] = {false, false};
  bool ended = false;   // a channel closed, or the connection failed, once it was open
  std::string failure;  // why the connection cannot be made, in the player's words

  void Post(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> guard(lock);
      change();
    }
    changed.notify_all();
  }
};

using MailboxRef = std::shared_ptr<Mailbox>;

// The GStreamer objects of one connection, owned by the game's thread.
struct WebRtcTransport::Parts {
  GstElement* pipeline = nullptr;
  GstElement* webrtc = nullptr;  // owned by the pipeline
  GstWebRTCDataChannel* channels[2] = {nullptr, nullptr};
  MailboxRef mailbox = std::make_shared<Mailbox>();
  std::vector<std::string> remoteCandidates;  // as the other side sent them

  // Hands one of the other side's candidates to webrtcbin.
  void AddRemote(const Signal& candidate) {
    remoteCandidates.push_back(candidate.candidate);
    g_signal_emit_by_name(webrtc, "add-ice-candidate", candidate.mline,
                          candidate.candidate.c_str());
  }

  ~Parts() {
    if (pipeline) gst_element_set_state(pipeline, GST_STATE_NULL);
    for (GstWebRTCDataChannel*& channel : channels) {
      if (channel) g_object_unref(channel);
      channel = nullptr;
    }
    if (pipeline) gst_object_unref(pipeline);
  }
};

namespace {

// Each callback holds the mailbox through a reference of its own, dropped with the callback.
gpointer Hold(const MailboxRef& mailbox) {
  return new MailboxRef(mailbox);
}
void Drop(gpointer data, GClosure*) {
  delete static_cast<MailboxRef*>(data);
}
Mailbox& Of(gpointer data) {
  return **static_cast<MailboxRef*>(data);
}

template <typename Callback>
void Listen(gpointer instance, const char* signal, Callback callback, const MailboxRef& mailbox) {
  g_signal_connect_data(instance, signal, G_CALLBACK(callback), Hold(mailbox), Drop,
                        GConnectFlags(0));
}

void OnIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
  Signal signal;
  signal.kind = Signal::Kind::kCandidate;
  signal.candidate = candidate ? candidate : "";
  signal.mline = static_cast<int>(mline);
  Of(data).Post([&] { Of(data).outgoing.push_back(signal); });
}

void OnGatheringState(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCICEGatheringState state{};
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
  Signal done;  // an empty candidate: this side has no more
  done.kind = Signal::Kind::kCandidate;
  Of(data).Post([&] { Of(data).outgoing.push_back(done); });
}

void OnConnectionState(GstElement* webrtc, GParamSpec*, gpointer data) {
  GstWebRTCPeerConnectionState state{};
  g_object_get(webrtc, "connection-state", &state, nullptr);
  if (state != GST_WEBRTC_PEER_CONNECTION_STATE_FAILED &&
      state != GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED)
    return;
  Mailbox& mailbox = Of(data);
  mailbox.Post([&] {
    if (mailbox.open[kReliable] && mailbox.open[kKeys]) {
      mailbox.ended = true;
    } else if (mailbox.failure.empty()) {
      mailbox.failure = "no way through between the two machines was found";
    }
  });
}

int ChannelOf(GstWebRTCDataChannel* channel) {
  gint id = -1;
  g_object_get(channel, "id", &id, nullptr);
  return id == kKeys ? kKeys : kReliable;
}

void OnOpen(GstWebRTCDataChannel* channel, gpointer data) {
  const int which = ChannelOf(channel);
  Of(data).Post([&] { Of(data).open[which] = true; });
}

void OnClose(GstWebRTCDataChannel*, gpointer data) {
  Mailbox& mailbox = Of(data);
  mailbox.Post([&] {
    if (mailbox.open[kReliable] || mailbox.open[kKeys]) mailbox.ended = true;
    if (mailbox.failure.empty()) mailbox.failure = "the connection closed as it opened";
  });
}

void OnError(GstWebRTCDataChannel*, GError* error, gpointer data) {
  Mailbox& mailbox = Of(data);
  const std::string why = error && error->message ? error->message : "a data channel failed";
  mailbox.Post([&] {
    mailbox.ended = mailbox.open[kReliable] || mailbox.open[kKeys];
    if (mailbox.failure.empty()) mailbox.failure = why;
  });
}

void OnData(GstWebRTCDataChannel* channel, GBytes* bytes, gpointer data) {
  if (!bytes) return;
  gsize size = 0;
  const auto* start = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  Mailbox::Arrival arrival{std::vector<std::uint8_t>(start, start + size),
                           ChannelOf(channel) == kKeys, Clock::now()};
  Of(data).Post([&] { Of(data).arrivals.push_back(std::move(arrival)); });
}

// A text message is never one of the game's packets: it is passed on, to be counted.
void OnText(GstWebRTCDataChannel* channel, gchar* text, gpointer data) {
  const std::string bytes = text ? text : "";
  Mailbox::Arrival arrival{std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                           ChannelOf(channel) == kKeys, Clock::now()};
  Of(data).Post([&] { Of(data).arrivals.push_back(std::move(arrival)); });
}

// What a description's promise needs once webrtcbin has made it: where to set it, and where
// to post it.
struct Making {
  GstElement* webrtc;
  MailboxRef mailbox;
  bool offer;
};

void OnDescription(GstPromise* promise, gpointer data) {
  auto* making = static_cast<Making*>(data);
  const char* field = making->offer ? "offer" : "answer";
  GstWebRTCSessionDescription* description = nullptr;
  if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, field)) {
      gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    }
  }
  if (!description) {
    Mailbox& mailbox = *making->mailbox;
    mailbox.Post([&] {
      if (mailbox.failure.empty())
        mailbox.failure = std::string("WebRTC could not make its ") + field;
    });
    return;
  }
  g_signal_emit_by_name(making->webrtc, "set-local-description", description, nullptr);
  gchar* text = gst_sdp_message_as_text(description->sdp);
  Signal signal;
  signal.kind = making->offer ? Signal::Kind::kOffer : Signal::Kind::kAnswer;
  signal.sdp = text ? text : "";
  g_free(text);
  gst_webrtc_session_description_free(description);
  making->mailbox->Post([&] { making->mailbox->outgoing.push_back(signal); });
}

void Make(GstElement* webrtc, const MailboxRef& mailbox, bool offer) {
  auto* making = new Making{GST_ELEMENT(gst_object_ref(webrtc)), mailbox, offer};
  GstPromise* promise = gst_promise_new_with_change_func(OnDescription, making, [](gpointer data) {
    auto* done = static_cast<Making*>(data);
    gst_object_unref(done->webrtc);
    delete done;
  });
  g_signal_emit_by_name(webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
  // webrtcbin keeps its own reference until it replies; the reply's handler and its data go
  // with the last one.
  gst_promise_unref(promise);
}

// Sets the other side's description from the room; false when it does not parse.
bool SetRemote(GstElement* webrtc, const std::string& sdp, bool offer) {
  GstSDPMessage* message = nullptr;
  if (gst_sdp_message_new_from_text(sdp.c_str(), &message) != GST_SDP_OK) return false;
  GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
      offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
  GstPromise* promise = gst_promise_new();
  g_signal_emit_by_name(webrtc, "set-remote-description", description, promise);
  gst_promise_unref(promise);
  gst_webrtc_session_description_free(description);
  return true;
}

GstWebRTCDataChannel* MakeChannel(GstElement* webrtc, int id, bool ordered) {
  GstStructure* options =
      ordered ? gst_structure_new("options", "negotiated", G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT,
                                  id, "ordered", G_TYPE_BOOLEAN, TRUE, nullptr)
              : gst_structure_new("options", "negotiated", G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT,
                                  id, "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits",
                                  G_TYPE_INT, 0, nullptr);
  GstWebRTCDataChannel* channel = nullptr;
  g_signal_emit_by_name(webrtc, "create-data-channel", kLabels[id], options, &channel);
  gst_structure_free(options);
  return channel;
}

// The first error on the pipeline's bus, if any.
std::string BusError(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  std::string why;
  if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    why = error && error->message ? error->message : "GStreamer failed";
    if (error) g_error_free(error);
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  return why;
}

std::string Unreachable(const std::string& why) {
  return "could not reach the other player (" + why + ")";
}

}  // namespace

WebRtcTransport::WebRtcTransport(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

WebRtcTransport::~WebRtcTransport() = default;

std::unique_ptr<WebRtcTransport> WebRtcTransport::Connect(SignalChannel& signals,
                                                          const WebRtcOptions& options,
                                                          const std::function<void()>& waiting,
                                                          std::string* error) {
  StartGstreamer();
  auto parts = std::make_unique<Parts>();
  parts->pipeline = gst_pipeline_new("velmora-online");
  parts->webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (!parts->pipeline || !parts->webrtc) {
    if (parts->webrtc) gst_object_unref(parts->webrtc);
    *error = Unreachable(
        "GStreamer's WebRTC is missing: install gstreamer1.0-plugins-bad and gstreamer1.0-nice");
    return nullptr;
  }
  GstElement* webrtc = parts->webrtc;
  gst_bin_add(GST_BIN(parts->pipeline), webrtc);
  const MailboxRef& mailbox = parts->mailbox;
  g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, nullptr);
  if (options.relayOnly) {
    g_object_set(webrtc, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
  }
  if (options.relay) {
    for (const std::string& url : TurnServerUrls(*options.relay)) {
      gboolean added = FALSE;
      g_signal_emit_by_name(webrtc, "add-turn-server", url.c_str(), &added);
      if (!added) {
        *error = Unreachable("WebRTC did not take the relay " + options.relay->host);
        return nullptr;
      }
    }
  }
  if (!options.localAddress.empty()) {
    GstObject* ice = nullptr;
    g_object_get(webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    if (ice) {
      g_signal_emit_by_name(ice, "add-local-ip-address", options.localAddress.c_str(), &added);
      gst_object_unref(ice);
    }
    if (!added) {
      *error = Unreachable("WebRTC did not take the address " + options.localAddress);
      return nullptr;
    }
  }
  Listen(webrtc, "on-ice-candidate", OnIceCandidate, mailbox);
  Listen(webrtc, "notify::ice-gathering-state", OnGatheringState, mailbox);
  Listen(webrtc, "notify::connection-state", OnConnectionState, mailbox);
  if (gst_element_set_state(parts->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    *error = Unreachable("GStreamer's WebRTC would not start");
    return nullptr;
  }
  for (int id : {kReliable, kKeys}) {
    parts->channels[id] = MakeChannel(webrtc, id, id == kReliable);
    if (!parts->channels[id]) {
      *error = Unreachable("WebRTC could not make its data channels");
      return nullptr;
    }
    Listen(parts->channels[id], "on-open", OnOpen, mailbox);
    Listen(parts->channels[id], "on-close", OnClose, mailbox);
    Listen(parts->channels[id], "on-error", OnError, mailbox);
    Listen(parts->channels[id], "on-message-data", OnData, mailbox);
    Listen(parts->channels[id], "on-message-string", OnText, mailbox);
  }
  if (options.offer) Make(webrtc, mailbox, true);

  // The other side's candidates wait until its description is set.
  std::vector<Signal> early;
  bool described = false;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(options.connectSeconds);
  for (;;) {
    if (waiting) waiting();
    if (std::optional<Signal> signal = signals.Receive(10)) {
      switch (signal->kind) {
        case Signal::Kind::kOffer:
        case Signal::Kind::kAnswer: {
          const bool offer = signal->kind == Signal::Kind::kOffer;
          if (described || offer == options.offer) break;  // not this side's to take
          if (!SetRemote(webrtc, signal->sdp, offer)) {
            *error = Unreachable("the other player's connection offer did not parse");
            return nullptr;
          }
          described = true;
          if (offer) Make(webrtc, mailbox, false);
          for (const Signal& candidate : early) parts->AddRemote(candidate);
          early.clear();
          break;
        }
        case Signal::Kind::kCandidate:
          if (signal->candidate.empty()) break;  // the other side has no more
          if (!described) {
            early.push_back(*signal);
          } else {
            parts->AddRemote(*signal);
          }
          break;
        case Signal::Kind::kBye:
          *error = Unreachable("the other player gave up");
          return nullptr;
      }
    }
    std::deque<Signal> outgoing;
    std::string failure;
    bool open = false;
    {
      std::lock_guard<std::mutex> guard(mailbox->lock);
      outgoing.swap(mailbox->outgoing);
      failure = mailbox->failure;
      open = mailbox->open[kReliable] && mailbox->open[kKeys];
    }
    for (const Signal& signal : outgoing) signals.Send(signal);
    if (open) break;
    if (failure.empty()) failure = BusError(parts->pipeline);
    if (!failure.empty()) {
      *error = Unreachable(failure);
      return nullptr;
    }
    if (Clock::now() > end) {
      *error = Unreachable(!described ? "no answer through the room in " +
                                            std::to_string(options.connectSeconds) + " s"
                                      : "no way through between the two machines in " +
                                            std::to_string(options.connectSeconds) + " s");
      return nullptr;
    }
  }
  return std::unique_ptr<WebRtcTransport>(new WebRtcTransport(std::move(parts)));
}

void WebRtcTransport::Send(const net::Message& message, int channel) {
  meter_.Sent(message, Clock::now());
  std::vector<std::uint8_t> bytes = seal_.Outgoing(net::Encode(message), channel == kKeys);
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  // A channel that has closed takes nothing; its closing is heard from Receive.
  if (!gst_webrtc_data_channel_send_data_full(parts_->channels[channel], data, &error) && error) {
    g_error_free(error);
  }
  g_bytes_unref(data);
}

void WebRtcTransport::SendReliable(const net::Message& message) {
  Send(message, kReliable);
}

void WebRtcTransport::SendUnreliable(const net::Message& message) {
  Send(message, kKeys);
}

std::optional<net::Event> WebRtcTransport::Receive(int timeoutMs) {
  Mailbox& mailbox = *parts_->mailbox;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Mailbox::Arrival arrival;
    {
      std::unique_lock<std::mutex> guard(mailbox.lock);
      mailbox.changed.wait_until(guard, end, [&] {
        return !mailbox.arrivals.empty() || (mailbox.ended && !goneReported_);
      });
      if (mailbox.arrivals.empty()) {
        if (!mailbox.ended || goneReported_) return std::nullopt;
        goneReported_ = true;
        return net::Event{net::Event::Kind::kDisconnected, {}, 1};
      }
      arrival = std::move(mailbox.arrivals.front());
      mailbox.arrivals.pop_front();
    }
    lastHeard_ = arrival.at;
    if (std::optional<net::Message> message = seal_.Incoming(arrival.bytes, arrival.datagram)) {
      meter_.Arrived(*message, arrival.at);
      return net::Event{net::Event::Kind::kMessage, std::move(*message), 1};
    }
  }
}

void WebRtcTransport::Close(int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  GstWebRTCDataChannel* reliable = parts_->channels[kReliable];
  // What is still on its way on the reliable channel (the goodbye) goes first.
  for (;;) {
    guint64 buffered = 0;
    g_object_get(reliable, "buffered-amount", &buffered, nullptr);
    if (buffered == 0 || Clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (GstWebRTCDataChannel* channel : parts_->channels) gst_webrtc_data_channel_close(channel);
  Mailbox& mailbox = *parts_->mailbox;
  std::unique_lock<std::mutex> guard(mailbox.lock);
  mailbox.changed.wait_until(guard, end, [&] { return mailbox.ended; });
}

std::string PathKindOf(const std::string& local, const std::string& remote,
                       const std::string& remoteAddress,
                       const std::vector<std::string>& remoteCandidates) {
  if (local == "relay" || remote == "relay") return "relay";
  if (local == "srflx" || local == "prflx") return "srflx";
  if (remote == "prflx") {
    // A peer-reflexive address there is a router's outside address, unless the other side hid
    // its own addresses under .local names: then an address it named none of is its own.
    bool hidden = false;
    bool named = false;
    for (const std::string& line : remoteCandidates) {
      std::istringstream words(line);
      std::string word, address;
      for (int i = 0; i < 5 && words >> word; ++i) address = word;  // the fifth: the address
      if (address.size() > 6 && address.ends_with(".local")) hidden = true;
      if (address == remoteAddress) named = true;
    }
    return hidden && !named && local == "host" ? "host" : "srflx";
  }
  // A side's own candidate behind a router is its host candidate, the base it sends from.
  if (remote == "srflx") return "srflx";
  return local.empty() ? "" : "host";
}

std::string WebRtcTransport::PathKind() {
  const auto [local, remote] = PathTypes();
  return PathKindOf(local, remote, remoteAddress_, parts_->remoteCandidates);
}

namespace {

// The --stats line that says which way the packets go: straight, through the routers'
// outside addresses, or through the relay (which adds its own trip, and which a player whose
// games feel slow may want to know about).
std::string PathLine(const std::string& said, const std::string& kind,
                     const std::pair<std::string, std::string>& types) {
  const auto& [here, there] = types;
  std::string way = kind == "host"    ? "straight between the machines"
                    : kind == "srflx" ? "through the routers' outside addresses"
                    : kind == "relay" ? "through the relay"
                                      : "by a way GStreamer does not say";
  return "velmora: network: " + said + way + " (candidates: " + (here.empty() ? "?" : here) +
         " here, " + (there.empty() ? "?" : there) + " there)\n";
}

}  // namespace

std::string WebRtcTransport::PathReport() {
  const auto types = PathTypes();
  reportedKind_ = PathKindOf(types.first, types.second, remoteAddress_, parts_->remoteCandidates);
  return PathLine("connected ", reportedKind_, types);
}

std::string WebRtcTransport::PathChange() {
  // Before a report there is nothing to compare with: a transport without --stats.
  if (reportedKind_.empty()) return {};
  const auto types = PathTypes();
  const std::string kind =
      PathKindOf(types.first, types.second, remoteAddress_, parts_->remoteCandidates);
  if (kind.empty() || kind == reportedKind_) return {};
  return PathLine("later connected ", kind, types);
}

std::pair<std::string, std::string> WebRtcTransport::PathTypes() {
  // The pair ICE chose, from the ICE agent: the data channels' SCTP runs over DTLS, over the
  // ICE transport of one stream (webrtcbin's statistics leave out a connection without media).
  std::pair<std::string, std::string> types;
  GstObject *sctp = nullptr, *dtls = nullptr, *ice = nullptr, *stream = nullptr, *agent = nullptr;
  g_object_get(parts_->webrtc, "sctp-transport", &sctp, "ice-agent", &agent, nullptr);
  if (sctp) g_object_get(sctp, "transport", &dtls, nullptr);
  if (dtls) g_object_get(dtls, "transport", &ice, nullptr);
  if (ice && g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "stream")) {
    g_object_get(ice, "stream", &stream, nullptr);
  }
  GstWebRTCICECandidateStats *local = nullptr, *remote = nullptr;
  if (agent && stream &&
      gst_webrtc_ice_get_selected_pair(GST_WEBRTC_ICE(agent), GST_WEBRTC_ICE_STREAM(stream), &local,
                                       &remote)) {
    types.first = local && local->type ? local->type : "";
    types.second = remote && remote->type ? remote->type : "";
    remoteAddress_ = remote && remote->ipaddr ? remote->ipaddr : "";
  }
  if (local) gst_webrtc_ice_candidate_stats_free(local);
  if (remote) gst_webrtc_ice_candidate_stats_free(remote);
  for (GstObject* object : {sctp, dtls, ice, stream, agent}) {
    if (object) gst_object_unref(object);
  }
  return types;
}

}  // namespace velmora::online
