/*
 * Builds a complete WebSocket refusal as one string of bytes and sends it in a single non-blocking
 * call, without opening a WebSocket stream. The handshake answer has to come first, since the page
 * reads frames only after it.
 */
#include "serve/refusal.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/websocket/detail/hybi13.hpp>

#include "console/web/web_messages.hpp"

namespace quarn {

namespace http = boost::beast::http;

namespace {

// An unmasked frame of the server's, short enough for the one-byte length.
std::string frame(unsigned char opcode, std::string_view payload) {
    // 0x80 marks a final frame, so opcode 0x1 gives the byte 0x81. The payload must stay within
    // 125 bytes, as larger length values announce a longer length field.
    std::string out;
    out += static_cast<char>(0x80 | opcode);
    out += static_cast<char>(payload.size());
    out += payload;
    return out;
}

}  // namespace

std::string full_refusal(const http::request<http::string_body>& request) {
    const auto key = request[http::field::sec_websocket_key];
    if (key.empty() || key.size() > 64 || request[http::field::sec_websocket_version] != "13")
        return "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    boost::beast::websocket::detail::sec_ws_accept_type accept;
    boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
    std::string out =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        std::string(accept.data(), accept.size()) + "\r\n\r\n";
    out += frame(0x1, full_message());
    // A close code is sent high byte first: 3 * 256 + 245 = 1013.
    out += frame(0x8, "\x03\xF5");  // 1013
    return out;
}

// Takes the socket over: release() detaches the descriptor from Asio, so it is closed once, here.
void refuse_full(boost::asio::ip::tcp::socket socket,
                 const http::request<http::string_body>& request) {
    const std::string bytes = full_refusal(request);
    // A new connection's send buffer holds far more; should it not, the page sees a close.
    [[maybe_unused]] const ssize_t sent =
        send(socket.native_handle(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(socket.release());
}

}  // namespace quarn
