// The browser page side of the platform seam: one program run over one WebSocket, the screen
// sent to the page as changed cells, the keys taken from the page's messages.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <string>

#include "console/platform.hpp"

namespace quarn {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// A game that has waited `after` for a key since the last one (or its start) ends as a closed
// page does, with `message` as its end message. Zero: it waits for ever.
struct IdleLimit {
    std::chrono::nanoseconds after{0};
    std::string message;
};

// A descriptor beside the page's socket that the game hears from: each wait of the game ends
// when it is readable, once `on_readable` has taken what came (false: it has closed, stop
// watching). The server's calls to a game in a live drill come this way.
struct ServerChannel {
    int fd = -1;
    std::function<bool()> on_readable;
};

// Completes the WebSocket handshake that `upgrade` (already read from `socket`) asks for, runs
// `game` on a web platform until the run ends, tells the page how it ended and closes. A page
// that goes away, or sends what is not a key message, ends the run as a vanished terminal
// does, and so does a game left idle past `idle`; a terminating signal ends it as it ends a
// terminal game. Gives the exit status. Meant for a process of its own: it installs handlers
// for the terminating signals.
int play_over_web_socket(boost::asio::io_context& io, boost::asio::ip::tcp::socket socket,
                         const UpgradeRequest& upgrade, const std::function<int(Platform&)>& game,
                         const IdleLimit& idle = {}, const ServerChannel& channel = {});

}  // namespace quarn
