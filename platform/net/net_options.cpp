#include "platform/net/net_options.h"

#include <charconv>

namespace velmora::net {

bool ParseJoinTarget(const std::string& text, std::string* host, int* port, std::string* error) {
  const std::size_t colon = text.rfind(':');
  *host = text.substr(0, colon);
  *port = kDefaultPort;
  if (colon != std::string::npos) {
    const std::string digits = text.substr(colon + 1);
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value < 1 ||
        value > 65535) {
      *error = "--join: '" + digits + "' is not a port from 1 to 65535";
      return false;
    }
    *port = value;
  }
  if (host->empty()) {
    *error = "--join needs a host name or address";
    return false;
  }
  return true;
}

}  // namespace velmora::net
