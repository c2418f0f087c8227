// The names the server answers for: what a request's Host, and a page's Origin, may name. A
// page of another site that has made its own name lead here (DNS rebinding) names itself,
// and is refused.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "serve/listen_address.hpp"

namespace quarn {

class HostNames {
  public:
    // Each a DNS name, an IPv4 address, or an IPv6 address bare or in brackets.
    explicit HostNames(const std::vector<std::string>& names);

    // Whether a Host header ("NAME[:PORT]" or "[IPV6][:PORT]") names one of them; any port.
    bool allows(std::string_view host) const;
    // Whether an Origin ("http://HOST" or "https://HOST", HOST as in Host) names one of them.
    bool allows_origin(std::string_view origin) const;

    const std::set<std::string>& names() const { return names_; }

  private:
    std::set<std::string> names_;  // as `canonical_host` gives them
};

// A Host's name in the one form compared: a DNS name in lower case without a trailing dot, an
// IP address as its canonical text; "" when `host` is no such name with at most a port.
std::string canonical_host(std::string_view host);

// The names of a server listening at `where`: its address; for a loopback address also
// "localhost"; for 0.0.0.0 or :: every address of this machine, "localhost", its host name and
// that name under .local; and every one of `extra` (--host).
HostNames host_names_for(const ListenAddress& where, const std::vector<std::string>& extra);

}  // namespace quarn
