#include "platform/online/mqtt_client.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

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
  BrokerAddress address;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    address.tls = true;
    address.port = 8883;
  } else {
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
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
  // A name of our own for the connection, kept when it is made again: the broker then lets the
  // old connection go at once as this one takes its place (with the will, which the room puts
  // right afterwards), instead of keeping it until its pings stop and sending the will then,
  // over what the new connection put in the room.
  std::random_device random;
  char id[24];
  std::snprintf(id, sizeof id, "velmora-%08x%08x", random(), random());
  mosq_ = mosquitto_new(id, true, this);
  if (mosq_ == nullptr) {
    lost_ = true;
    lostReason_ = "out of memory";
    return;
  }
  // Our own thread runs the network loop, and the player's thread publishes beside it.
  mosquitto_threaded_set(mosq_, true);
  mosquitto_username_pw_set(mosq_, username.c_str(), nullptr);
  mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  // Each message of the room is small and waited for: send it at once.
  mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
  mosquitto_connect_callback_set(mosq_, OnConnect);
  mosquitto_disconnect_callback_set(mosq_, OnDisconnect);
  mosquitto_publish_callback_set(mosq_, OnPublish);
  mosquitto_subscribe_callback_set(mosq_, OnSubscribe);
  mosquitto_message_callback_set(mosq_, OnMessage);
  mosquitto_log_callback_set(mosq_, OnLog);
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

void MqttClient::KeepConnecting(std::chrono::milliseconds offline, std::chrono::milliseconds retry,
                                std::function<void()> reconnected) {
  std::lock_guard lock(mutex_);
  offline_ = offline;
  retry_ = retry;
  reconnected_ = std::move(reconnected);
}

void MqttClient::StopReconnecting() {
  bool away = false;
  std::string reason;
  {
    std::lock_guard lock(mutex_);
    offline_ = std::chrono::milliseconds(0);
    away = away_ || !connected_;
    reason = awayReason_.empty() ? "the connection went" : awayReason_;
  }
  if (away) MarkLost(reason);
}

std::optional<std::string> MqttClient::Connect(const BrokerAddress& address,
                                               std::chrono::milliseconds timeout) {
  if (mosq_ == nullptr) return lostReason_;
  host_ = address.host;
  if (address.tls) {
    if (const std::optional<std::string> failed = CheckCertificates()) {
      MarkLost(*failed);
      return failed;
    }
  }
  const int rc =
      mosquitto_connect_async(mosq_, address.host.c_str(), address.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    std::string reason = Failure(rc);
    if (rc == MOSQ_ERR_EAI) reason = "unknown host " + address.host;
    MarkLost(reason);
    return reason;
  }
  thread_ = std::thread([this] { Run(); });
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, timeout, [&] { return connected_ || lost_; })) {
    lost_ = true;
    lostReason_ = "no answer in " + std::to_string(timeout.count() / 1000) + " s";
  }
  if (lost_) return lostReason_;
  return std::nullopt;
}

std::optional<std::string> MqttClient::CheckCertificates() {
  // The broker's certificate must chain to an authority the machine trusts and name the host
  // we asked for. The authorities are OpenSSL's usual ones, or those that SSL_CERT_FILE and
  // SSL_CERT_DIR name instead, as for other programs on the machine.
  const char* namedFile = std::getenv(X509_get_default_cert_file_env());
  const char* namedFolder = std::getenv(X509_get_default_cert_dir_env());
  std::string file = namedFile != nullptr ? namedFile : "";
  std::string folder = namedFolder != nullptr ? namedFolder : "";
  if (file.empty() && folder.empty()) {
    std::error_code error;
    if (const char* usual = X509_get_default_cert_dir();
        usual != nullptr && std::filesystem::is_directory(usual, error)) {
      folder = usual;
    } else if (const char* usualFile = X509_get_default_cert_file();
               usualFile != nullptr && std::filesystem::is_regular_file(usualFile, error)) {
      file = usualFile;
    }
  }
  int rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
  // libmosquitto 2.0.11 connects again only when it was given the places of the authorities
  // by name as well (with the machine's alone, its second connection is refused as invalid).
  if (rc == MOSQ_ERR_SUCCESS && (!file.empty() || !folder.empty())) {
    rc = mosquitto_tls_set(mosq_, file.empty() ? nullptr : file.c_str(),
                           folder.empty() ? nullptr : folder.c_str(), nullptr, nullptr, nullptr);
  }
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(mosq_, false);
  // Never plain TCP in its place: a rendezvous asked for over TLS is reached over TLS or not.
  if (rc == MOSQ_ERR_INVAL && !file.empty()) {
    return "cannot check its certificate: no authorities can be read from " + file;
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    return "cannot check its certificate: " + std::string(mosquitto_strerror(rc));
  }
  return std::nullopt;
}

void MqttClient::Run() {
  using Clock = std::chrono::steady_clock;
  // How long a goodbye may take to go out.
  constexpr std::chrono::seconds kGoodbye{1};
  // How long a new connection may take to be answered before it is tried afresh: libmosquitto
  // 2.0.11 does not notice a TLS connection that the broker's machine refused, and waits for
  // its pings to go unanswered instead.
  constexpr std::chrono::seconds kAttempt{3};
  Clock::time_point closeBy;
  Clock::time_point attemptAt;
  for (;;) {
    const int rc = mosquitto_loop(mosq_, 50, 1);
    const std::string failure = rc == MOSQ_ERR_SUCCESS ? std::string() : Failure(rc);
    std::unique_lock lock(mutex_);
    if (closing_) {
      if (closeBy == Clock::time_point()) closeBy = Clock::now() + kGoodbye;
      if (rc != MOSQ_ERR_SUCCESS || Clock::now() >= closeBy) return;
      continue;
    }
    if (lost_) return;
    if (rc == MOSQ_ERR_SUCCESS && !away_) continue;
    if (!everConnected_ || offline_.count() == 0) {
      lock.unlock();
      MarkLost(failure.empty() ? "the connection went" : failure);
      return;
    }
    // Away: made again every `retry_` until it has been away too long.
    if (!away_) {
      away_ = true;
      awaySince_ = Clock::now();
    }
    // Between tries the loop only says there is no connection, which says nothing new.
    if (!failure.empty() && rc != MOSQ_ERR_NO_CONN) awayReason_ = failure;
    const auto away = Clock::now() - awaySince_;
    if (away >= offline_) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(offline_).count();
      const std::string reason = "away for " + std::to_string(seconds) + " s: " + awayReason_;
      lock.unlock();
      MarkLost(reason);
      return;
    }
    if (rc == MOSQ_ERR_SUCCESS) {
      // A new connection is under way.
      if (Clock::now() - attemptAt < kAttempt) continue;
      awayReason_ = "no answer";
    } else {
      changed_.wait_for(lock, std::min<Clock::duration>(retry_, offline_ - away),
                        [&] { return closing_ || lost_; });
      if (closing_ || lost_) continue;
    }
    attemptAt = Clock::now();
    lock.unlock();
    const int again = mosquitto_reconnect_async(mosq_);
    if (again != MOSQ_ERR_SUCCESS) {
      const std::string reason = Failure(again);
      std::lock_guard relock(mutex_);
      awayReason_ = reason;
    }
  }
}

bool MqttClient::Subscribe(const std::string& topic, std::chrono::milliseconds timeout) {
  int mid = 0;
  if (Lost() || mosquitto_subscribe(mosq_, &mid, topic.c_str(), 1) != MOSQ_ERR_SUCCESS) {
    return false;
  }
  if (timeout.count() <= 0) return true;
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return subscriptions_.count(mid) != 0 || lost_; });
  const auto answer = subscriptions_.find(mid);
  return answer != subscriptions_.end() && answer->second;
}

bool MqttClient::Publish(const std::string& topic, std::span<const std::uint8_t> payload,
                         bool retain, std::chrono::milliseconds timeout) {
  const std::optional<int> mid = Queue(topic, payload, retain);
  return mid && (timeout.count() <= 0 || Acknowledged(*mid, timeout));
}

std::optional<int> MqttClient::Queue(const std::string& topic,
                                     std::span<const std::uint8_t> payload, bool retain) {
  int mid = 0;
  if (Lost() || mosquitto_publish(mosq_, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                  payload.empty() ? nullptr : payload.data(), 1,
                                  retain) != MOSQ_ERR_SUCCESS) {
    return std::nullopt;
  }
  return mid;
}

bool MqttClient::Acknowledged(int mid, std::chrono::milliseconds timeout) {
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

bool MqttClient::Away() const {
  std::lock_guard lock(mutex_);
  return away_ && !lost_;
}

std::string MqttClient::CertificateProblem() const {
  std::lock_guard lock(mutex_);
  return certificateProblem_;
}

int MqttClient::Reconnections() const {
  std::lock_guard lock(mutex_);
  return reconnections_;
}

void MqttClient::Disconnect() {
  if (mosq_ == nullptr || !thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  MarkLost("closed");
  // The thread ends once the goodbye is out; a connection already gone has nothing to wait
  // for.
  mosquitto_disconnect(mosq_);
  thread_.join();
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

std::string MqttClient::Failure(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  if (rc == MOSQ_ERR_TLS) {
    std::lock_guard lock(mutex_);
    if (!certificateProblem_.empty()) return certificateProblem_;
    if (!tlsError_.empty()) return "TLS: " + tlsError_;
  }
  return mosquitto_strerror(rc);
}

void MqttClient::OnConnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  if (rc != 0) {
    {
      std::lock_guard lock(client->mutex_);
      // A broker that refuses us on its way back is tried again like one not yet back.
      if (client->away_) {
        client->awayReason_ = Refusal(rc);
        return;
      }
    }
    client->MarkLost(Refusal(rc));
    return;
  }
  std::function<void()> reconnected;
  {
    std::lock_guard lock(client->mutex_);
    client->connected_ = true;
    if (client->everConnected_) reconnected = client->reconnected_;
    client->everConnected_ = true;
    if (client->away_) {
      client->away_ = false;
      ++client->reconnections_;
    }
  }
  client->changed_.notify_all();
  if (reconnected) reconnected();
}

void MqttClient::OnDisconnect(mosquitto*, void* self, int rc) {
  auto* client = static_cast<MqttClient*>(self);
  const std::string reason = rc == MOSQ_ERR_SUCCESS ? "closed" : client->Failure(rc);
  {
    std::lock_guard lock(client->mutex_);
    client->connected_ = false;
    if (rc != MOSQ_ERR_SUCCESS && client->everConnected_ && client->offline_.count() > 0 &&
        !client->closing_) {
      // The network thread makes it again.
      if (!client->away_) {
        client->away_ = true;
        client->awaySince_ = std::chrono::steady_clock::now();
      }
      client->awayReason_ = reason;
      return;
    }
  }
  client->MarkLost(reason);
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

void MqttClient::OnLog(mosquitto* mosq, void* self, int level, const char* text) {
  // What TLS complained of comes as "OpenSSL Error[0]: error:0A000086:SSL routines::certificate
  // verify failed": its last part is what a player can act on.
  const std::string_view line = text == nullptr ? "" : text;
  if (level != MOSQ_LOG_ERR || line.rfind("OpenSSL Error", 0) != 0) return;
  auto* client = static_cast<MqttClient*>(self);
  const std::size_t colon = line.rfind(':');
  std::string_view what = colon == std::string_view::npos ? line : line.substr(colon + 1);
  while (!what.empty() && what.front() == ' ') what.remove_prefix(1);
  // The handshake is still there while TLS complains: why the certificate failed, if it did.
  std::string certificate;
  if (const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(mosq))) {
    switch (const long verified = SSL_get_verify_result(ssl)) {
      case X509_V_OK:
        break;
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_CERT_UNTRUSTED:
        certificate = "its certificate is not signed by an authority this machine trusts";
        break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_UNSPECIFIED:  // libmosquitto's own check, of the host's name, refused it
        certificate = "its certificate is for another host than " + client->host_;
        break;
      default:
        certificate = std::string("its certificate: ") + X509_verify_cert_error_string(verified);
        break;
    }
  }
  std::lock_guard lock(client->mutex_);
  client->tlsError_ = std::string(what);
  client->certificateProblem_ = certificate;
}

}  // namespace velmora::online
