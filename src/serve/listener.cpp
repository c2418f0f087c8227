#include "serve/listener.hpp"

#include "serve/http_session.hpp"

namespace quarn {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

Listener::Listener(asio::io_context& io, tcp::acceptor& acceptor, Admitted admitted)
    : acceptor_(acceptor), retry_(io), admitted_(std::move(admitted)) {}

void Listener::start() {
    accept_next();
}

void Listener::stop() {
    stopping_ = true;
    error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    while (!waiting_.empty()) close_session(*waiting_.front());
}

Listener::Place Listener::wait(HttpSession& session) {
    return waiting_.insert(waiting_.end(), &session);
}

void Listener::forget(Place place) {
    waiting_.erase(place);
}

void Listener::close_oldest() {
    if (!waiting_.empty()) close_session(*waiting_.front());
}

void Listener::accept_next() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
        if (stopping_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            admit(std::move(socket));
            accept_next();
            return;
        }
        // Out of descriptors, say: room made, and a pause instead of a busy loop.
        close_oldest();
        retry_.expires_after(100ms);
        retry_.async_wait([this](error_code wait_ec) {
            if (!wait_ec && !stopping_) accept_next();
        });
    });
}

// Every connection the server takes comes through here.
void Listener::admit(tcp::socket socket) {
    if (waiting_.size() >= waiting_limit) close_oldest();
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    admitted_(std::move(socket));
}

}  // namespace quarn
