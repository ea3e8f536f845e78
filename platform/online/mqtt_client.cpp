#include "platform/online/mqtt_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>

namespace velmora::online {

namespace {

// Seconds between the client's pings when nothing else passes; the broker lets a client go
// (and publishes its will) after one and a half of them in silence.
constexpr int kKeepAliveSeconds = 10;

void StartLibrary() {
  static const bool started = [] {
    mosquitto_lib_init();
    return true;
  }();
  (void)started;
}

// Why a connection attempt failed, from the broker's answer.
std::string Refusal(int rc) {
  return std::string("the rendezvous refused us: ") + mosquitto_connack_string(rc);
}

}  // namespace

std::optional<BrokerAddress> ReadRendezvousUrl(const std::string& url) {
  constexpr std::string_view kScheme = "mqtt://";
  if (url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string rest = url.substr(kScheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  BrokerAddress address;
  std::string port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || close == 1) return std::nullopt;
    address.host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = rest.find(':');
    address.host = rest.substr(0, colon);
    if (colon != std::string::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
  }
  if (address.host.empty() || address.host.find_first_of("/@?# ") != std::string::npos) {
    return std::nullopt;
  }
  if (!port.empty()) {
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    address.port = std::stoi(port);
    if (address.port < 1 || address.port > 65535) return std::nullopt;
  }
  return address;
}

MqttClient::MqttClient(const std::string& username) {
  StartLibrary();
  mosq_ = mosquitto_new(nullptr, true, this);
  if (mosq_ == nullptr) {
    lost_ = true;
    lostReason_ = "out of memory";
    return;
  }
  mosquitto_username_pw_set(mosq_, username.c_str(), nullptr);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Each message of the room is small and waited for: send it at once.
  mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
  mosquitto_publish_callback_set(mosq_, OnPublish);
  mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
  mosquitto_message_callback_set(mosq_, OnMessage);
}

MqttClient::~MqttClient() {
  Disconnect();
  if (mosq_ != nullptr) mosquitto_destroy(mosq_);
}

void MqttClient::SetWill(const std::string& topic, std::span<const std::uint8_t> payload,
                         bool retain) {
  if (mosq_ == nullptr) return;
  mosquitto_will_set(mosq_, topic.c_str(), static_cast<int>(payload.size()),
                     payload.empty() ? nullptr : payload.data(), 1, retain);
}

void MqttClient::SetHandler(std::function<void(const BrokerMessage&)> handler) {
  handler_ = std::move(handler);
}

std::optional<std::string> MqttClient::Connect(const BrokerAddress& address,
                                               std::chrono::milliseconds timeout) {
  if (mosq_ == nullptr) return lostReason_;
  const int rc =
      mosquitto_connect_async(mosq_, address.host.c_str(), address.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    std::string reason = rc == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(rc);
    if (rc == MOSQ_ERR_EAI) reason = "unknown host " + address.host;
    MarkLost(reason);
    return reason;
  }
  // A connection that goes is not made again: the room's subscriptions went with it.
  mosquitto_reconnect_delay_set(mosq_, 3600, 3600, false);
  if (mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
    MarkLost("cannot start the network thread");
    return lostReason_;
  }
  started_ = true;
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return connected_ || lost_; })) {
    lost_ = true;
    lostReason_ = "no answer in " + std::to_string(timeout.count() / 1000) + " s";
  }
  if (lost_) return lostReason_;
  return std::nullopt;
}

bool MqttClient::Subscribe(const std::string& topic, std::chrono::milliseconds timeout) {
  int mid = 0;
  if (Lost() || mosquitto_subscribe(mosq_, &mid, topic.c_str(), 1) != MOSQ_ERR_SUCCESS) {
    return false;
  }
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return subscriptions_.count(mid) != 0 || lost_; });
  const auto answer = subscriptions_.find(mid);
  return answer != subscriptions_.end() && answer->second;
}

bool MqttClient::Publish(const std::string& topic, std::span<const std::uint8_t> payload,
                         bool retain, std::chrono::milliseconds timeout) {
  int mid = 0;
  if (Lost() || mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.empty() ? nullptr : payload.data(), 1,
                                  retain) != MOSQ_ERR_SUCCESS) {
    return false;
  }
  if (timeout.count() <= 0) return true;
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return acknowledged_.count(mid) != 0 || lost_; }) &&
         acknowledged_.count(mid) != 0;
}

std::optional<BrokerMessage> MqttClient::Next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return !inbox_.empty() || lost_; });
  if (inbox_.empty()) return std::nullopt;
  BrokerMessage message = std::move(inbox_.front());
  inbox_.pop_front();
  return message;
}

bool MqttClient::Lost() const {
  std::lock_guard lock(mutex_);
  return lost_;
}

std::string MqttClient::LostReason() const {
  std::lock_guard lock(mutex_);
  return lostReason_;
}

void MqttClient::Disconnect() {
  if (mosq_ == nullptr || !started_) return;
  MarkLost("closed");
  mosquitto_disconnect(mosq_);
  // The thread ends once the goodbye is out; a connection already gone has nothing to wait
  // for, and the thread is stopped where it waits.
  mosquitto_loop_stop(mosq_, false);
  started_ = false;
}

void MqttClient::MarkLost(const std::string& reason) {
  {
    std::lock_guard lock(mutex_);
    if (lost_) return;
    lost_ = true;
    lostReason_ = reason;
  }
  changed_.notify_all();
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  if (rc != 0) {
    client->MarkLost(Refusal(rc));
    return;
  }
  {
    std::lock_guard lock(client->mutex_);
    client->connected_ = true;
  }
  client->changed_.notify_all();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  client->MarkLost(rc == MOSQ_ERR_SUCCESS ? "closed" : mosquitto_strerror(rc));
}

void MqttClient::OnPublish(mosquitto*, void* self, int mid) {
  auto* client = static_cast<MqttClient*>(self);
  {
    std::lock_guard lock(client->mutex_);
    client->acknowledged_.insert(mid);
  }
  client->changed_.notify_all();
}

void MqttClient::OnSubscribe(mosquitto*, void* self, int mid, int count, const int* granted) {
  auto* client = static_cast<MqttClient*>(self);
  {
    std::lock_guard lock(client->mutex_);
    // A refused subscription is granted 0x80 instead of a QoS.
    client->subscriptions_[mid] = count == 1 && granted[0] >= 0 && granted[0] <= 2;
  }
  client->changed_.notify_all();
}

void MqttClient::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto* client = static_cast<MqttClient*>(self);
  BrokerMessage copy;
  copy.topic = message->topic;
  const auto* bytes = static_cast<const std::uint8_t*>(message->payload);
  copy.payload.assign(bytes, bytes + message->payloadlen);
  copy.retained = message->retain;
  if (client->handler_) {
    client->handler_(copy);
    return;
  }
  {
    std::lock_guard lock(client->mutex_);
    client->inbox_.push_back(std::move(copy));
  }
  client->changed_.notify_all();
}

}  // namespace velmora::online
