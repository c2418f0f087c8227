/*
 * Accepts connections one at a time and keeps track of the sessions waiting for a request, so that
 * some can be closed to make room. sessions_ and caps_ are kept in step: wait tells both of a new
 * place and forget takes it from both. The sessions are not owned here, so each must be forgotten
 * before it is destroyed.
 */
#include "serve/listener.hpp"

#include <vector>

#include "serve/http_session.hpp"

namespace quarn {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

Listener::Listener(asio::io_context& io, tcp::acceptor& acceptor, const Caps& caps,
                   Admitted admitted)
    : acceptor_(acceptor), retry_(io), admitted_(std::move(admitted)), caps_(caps) {}

void Listener::start() {
    accept_next();
}

void Listener::stop() {
    // Set first, so that an accept or retry handler already queued does not accept again. The loop
    // below ends only as close_session takes each session out of the map.
    stopping_ = true;
    error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    while (!sessions_.empty()) close_session(*sessions_.begin()->second);
}

Listener::Place Listener::wait(HttpSession& session, const std::string& client) {
    const Place place = ++next_;
    for (const Place room : caps_.admit(client, place)) {
        // Looked up, as a place may be gone from the map by now; the new session is not in it yet.
        const auto found = sessions_.find(room);
        if (found != sessions_.end()) close_session(*found->second);
    }
    sessions_[place] = &session;
    return place;
}

void Listener::forget(Place place) {
    caps_.release(place);
    sessions_.erase(place);
}

void Listener::close_one() {
    if (const std::optional<Place> room = caps_.next_to_close())
        if (const auto found = sessions_.find(*room); found != sessions_.end())
            close_session(*found->second);
}

void Listener::accept_next() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        if (stopping_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            admitted_(std::move(socket));
            accept_next();
            return;
        }
        // Out of descriptors, say: room made, and a pause instead of a busy loop.
        close_one();
        retry_.expires_after(100ms);
        retry_.async_wait([this](error_code wait_ec) {
            if (!wait_ec && !stopping_) accept_next();
        });
    });
}

}  // namespace quarn
