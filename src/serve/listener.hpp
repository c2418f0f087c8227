// The listening socket and the HTTP connections: every connection the server takes is
// counted here by its client until it is handed over to a game or closed, and they are
// capped in all and per client (see serve/connection_caps.hpp), so that neither idle
// connections nor one client's flood keep players, the projector or the teacher out, nor take
// the server's descriptors.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

#include "serve/connection_caps.hpp"

namespace quarn {

struct HttpSession;

class Listener {
  public:
    // `admitted` is given each connection taken; it starts the connection's session.
    using Admitted = std::function<void(boost::asio::ip::tcp::socket)>;
    Listener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor& acceptor,
             const Caps& caps, Admitted admitted);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void start();
    // No more connections; every held one closed.
    void stop();

    // A session is held from the time it waits for its first request until it is handed over
    // or closes; each time it waits again it is its client's newest. The sessions it makes
    // room by are closed with `close_session`, which lets them go.
    using Place = ConnectionCaps::Id;
    Place wait(HttpSession& session, const std::string& client);
    void forget(Place place);
    std::size_t held() const { return sessions_.size(); }

  private:
    void accept_next();
    void close_one();

    boost::asio::ip::tcp::acceptor& acceptor_;
    boost::asio::steady_timer retry_;
    Admitted admitted_;
    ConnectionCaps caps_;
    std::unordered_map<Place, HttpSession*> sessions_;
    Place next_ = 0;
    bool stopping_ = false;
};

}  // namespace quarn
