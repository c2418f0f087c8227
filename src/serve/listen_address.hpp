// Where the server listens: the address and port of --serve [ADDRESS:]PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

struct ListenAddress {
    std::string host = "127.0.0.1";  // an IPv4 or IPv6 address, as written (without brackets)
    std::uint16_t port = 0;          // 0: any free port
};

// Reads "[ADDRESS:]PORT": ADDRESS an IPv4 address, "localhost", or an IPv6 address in
// brackets; without one, only this machine can connect. None when it is not of that form.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// The page's address for players: http://HOST:PORT/ (an IPv6 host in brackets).
std::string page_url(const ListenAddress& where);

}  // namespace quarn
