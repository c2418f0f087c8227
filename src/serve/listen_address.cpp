/*
 * Reads the listening address from text and writes it back as the page's URL. The text must end in
 * a port that parse_port accepts; an address before it must be one that inet_pton accepts, and a
 * failure in either gives no address at all.
 */
#include "serve/listen_address.hpp"

#include <arpa/inet.h>

#include <cctype>

namespace quarn {
namespace {

std::optional<std::uint16_t> parse_port(std::string_view text) {
    // Five digits make at most 99999, so the value cannot overflow before the range check below.
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
    ListenAddress where;
    std::string_view port = text;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        // "[::1]:8080" has its bracket closed at 4 and its port from 6; without a colon right
        // after the bracket it is refused.
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        where.host = std::string(text.substr(1, close - 1));
        in6_addr v6{};
        if (inet_pton(AF_INET6, where.host.c_str(), &v6) != 1) return std::nullopt;
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        where.host = std::string(text.substr(0, colon));
        // inet_pton takes numeric addresses only, so the one name allowed is replaced first.
        if (where.host == "localhost") where.host = "127.0.0.1";
        in_addr v4{};
        if (inet_pton(AF_INET, where.host.c_str(), &v4) != 1) return std::nullopt;
        port = text.substr(colon + 1);
    }
    const std::optional<std::uint16_t> number = parse_port(port);
    if (!number) return std::nullopt;
    where.port = *number;
    return where;
}

std::string page_url(const ListenAddress& where) {
    const bool v6 = where.host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + where.host + "]" : where.host) + ":" +
           std::to_string(where.port) + "/";
}

}  // namespace quarn
