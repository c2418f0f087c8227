/*
 * Decides which Host and Origin values name this server. Both sides of the comparison are brought
 * to one spelling: the constructor stores names as canonical_host() or address_text() write them,
 * and allows() looks up what canonical_host() makes of the request's. An empty result means
 * unusable: it is neither stored nor matched. host_names_for() gathers the set from the listening
 * address, the machine's own names and addresses, and the extra names.
 */
#include "serve/host_names.hpp"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <boost/asio/ip/address.hpp>
#include <cctype>

namespace quarn {
namespace {

namespace ip = boost::asio::ip;

std::string address_text(const ip::address& a) {
    if (a.is_v6()) {
        ip::address_v6 v6 = a.to_v6();
        // to_string() would append a scope, as in fe80::1%2, and canonical_host() refuses a '%' in
        // a Host, so a name stored with one could not match.
        v6.scope_id(0);
        return v6.to_string();
    }
    return a.to_string();
}

bool dns_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

bool loopback(const ip::address& a) {
    return a.is_loopback() || (a.is_v6() && a.to_v6().is_v4_mapped() &&
                               ip::make_address_v4(ip::v4_mapped, a.to_v6()).is_loopback());
}

}  // namespace

std::string canonical_host(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    boost::system::error_code ec;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = host.find(']');
        if (close == host.npos) return "";
        name = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return "";
        if (!rest.empty()) port = rest.substr(1);
        const ip::address_v6 v6 = ip::make_address_v6(std::string(name), ec);
        if (ec || name.find('%') != name.npos) return "";
        if (!rest.empty() &&
            (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos))
            return "";
        return address_text(v6);
    }
    // The first colon ends the name, so a bare IPv6 address fails here: what follows holds another
    // colon and is no port.
    if (const std::size_t colon = host.find(':'); colon != host.npos) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        // Just the port's form is checked, one to five digits; its value plays no part in the
        // match.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos)
            return "";
    }
    if (name.empty() || name.size() > 254) return "";
    for (const char c : name)
        if (!dns_character(c)) return "";
    std::string out;
    for (const char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.back() == '.') out.pop_back();
    if (out.empty() || out.front() == '.' || out.front() == '-') return "";
    // "Example.COM.:8080" is "example.com" by now. Text that parses as IPv4 is returned as the
    // address prints, other text as the name it is.
    const ip::address_v4 v4 = ip::make_address_v4(out, ec);
    return ec ? out : v4.to_string();
}

HostNames::HostNames(const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        boost::system::error_code ec;
        // Bare IPv6 is tried first, since canonical_host() would take its first colon for the
        // start of a port.
        const ip::address_v6 v6 = ip::make_address_v6(n, ec);
        const std::string name = !ec ? address_text(v6) : canonical_host(n);
        if (!name.empty()) names_.insert(name);
    }
}

bool HostNames::allows(std::string_view host) const {
    const std::string name = canonical_host(host);
    return !name.empty() && names_.count(name) != 0;
}

bool HostNames::allows_origin(std::string_view origin) const {
    // What follows the scheme must be a whole Host, so an origin with a path is refused, as is
    // "null", which has no scheme.
    for (const std::string_view scheme : {"http://", "https://"})
        if (origin.substr(0, scheme.size()) == scheme) return allows(origin.substr(scheme.size()));
    return false;
}

HostNames host_names_for(const ListenAddress& where, const std::vector<std::string>& extra) {
    std::vector<std::string> names = extra;
    boost::system::error_code ec;
    const ip::address listening = ip::make_address(where.host, ec);
    // A where.host that is not an IP address adds no name of its own and leaves just `extra`.
    if (ec) return HostNames(names);
    names.push_back(address_text(listening));
    if (loopback(listening)) names.emplace_back("localhost");
    if (!listening.is_unspecified()) return HostNames(names);
    // Loopback is this machine's whatever the list of its addresses below gives: a sandbox
    // without netlink (a unit's RestrictAddressFamilies) gives none.
    names.emplace_back("localhost");
    names.emplace_back("127.0.0.1");
    names.emplace_back("::1");
    std::array<char, 256> own{};
    // One byte less than the zeroed array, so a name cut short still ends in a null.
    if (gethostname(own.data(), own.size() - 1) == 0 && own[0] != '\0') {
        names.emplace_back(own.data());
        names.push_back(std::string(own.data()) + ".local");
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            if (i->ifa_addr == nullptr) continue;
            if (i->ifa_addr->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
                names.push_back(ip::address_v4(ntohl(in->sin_addr.s_addr)).to_string());
            } else if (i->ifa_addr->sa_family == AF_INET6) {
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
                // Built from the bytes alone, so a link-local address carries no scope into its
                // text.
                ip::address_v6::bytes_type bytes{};
                std::copy(std::begin(in6->sin6_addr.s6_addr), std::end(in6->sin6_addr.s6_addr),
                          bytes.begin());
                names.push_back(ip::address_v6(bytes).to_string());
            }
        }
        freeifaddrs(list);
    }
    return HostNames(names);
}

}  // namespace quarn
