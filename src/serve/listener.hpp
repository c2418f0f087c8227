// The listening socket and the connections waiting for a whole request: every connection
// the server takes is counted here, and the waiting ones are capped, so that idle
// connections cannot keep players out nor take the server's descriptors.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <functional>
#include <list>

namespace quarn {

struct HttpSession;

// Connections waiting for their request; a new one past this closes the oldest.
inline constexpr std::size_t waiting_limit = 256;

class Listener {
  public:
    // `admitted` is given each connection taken, once there is room for it on the waiting
    // list; it starts the connection's session.
    using Admitted = std::function<void(boost::asio::ip::tcp::socket)>;
    Listener(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor& acceptor,
             Admitted admitted);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void start();
    // No more connections; every waiting one closed.
    void stop();

    // The waiting list, oldest first: a session is put at its end each time it waits for a
    // request, and taken off once it has one (or closes). A session the list makes room by
    // is closed with `close_session`, which takes it off.
    using Place = std::list<HttpSession*>::iterator;
    Place wait(HttpSession& session);
    void forget(Place place);
    std::size_t waiting() const { return waiting_.size(); }

  private:
    void accept_next();
    void admit(boost::asio::ip::tcp::socket socket);
    void close_oldest();

    boost::asio::ip::tcp::acceptor& acceptor_;
    boost::asio::steady_timer retry_;
    Admitted admitted_;
    std::list<HttpSession*> waiting_;
    bool stopping_ = false;
};

}  // namespace quarn
