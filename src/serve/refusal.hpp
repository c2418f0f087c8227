// The refusal of a player who cannot have a game (the places are full, or the server is out
// of descriptors or processes): the upgrade accepted, the page told the game is full and the
// connection closed, in one write that never waits on the page. It holds nothing afterwards:
// whatever the kernel has not yet sent it sends, or drops, on its own.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>

namespace quarn {

// The bytes of that refusal for `request`: the 101 answer, the "full" message and a close
// frame (1013, try again later); a 400 when the upgrade lacks a WebSocket key.
std::string full_refusal(
    const boost::beast::http::request<boost::beast::http::string_body>& request);

void refuse_full(boost::asio::ip::tcp::socket socket,
                 const boost::beast::http::request<boost::beast::http::string_body>& request);

}  // namespace quarn
