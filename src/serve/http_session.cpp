#include "serve/http_session.hpp"

#include <array>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>

#include "console/web/web_messages.hpp"
#include "serve/client_address.hpp"
#include "serve/event_log.hpp"
#include "serve/listener.hpp"
#include "serve/live_host.hpp"
#include "serve/refusal.hpp"
#include "serve/routes.hpp"
#include "serve/spawner.hpp"
#include "serve/teacher_actions.hpp"

namespace quarn {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

namespace {

// A connection has this long to send each whole request; no game is forked before one is in.
constexpr auto request_limit = 10s;
constexpr std::size_t header_limit = 8 * 1024;
constexpr std::size_t body_limit = 1024;
// A request refused unread is answered, then what the client still sends is read and dropped
// for up to this long before the close, so that the answer is not lost to a reset.
constexpr auto lingering_limit = 2s;
constexpr std::size_t lingering_bytes = 64 * 1024;

// No page runs a script, a style or a frame from anywhere but this server, nor inline: the
// pages' scripts and styles are files of their own.
constexpr const char* content_security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'self'; "
    "frame-ancestors 'none'";

using Session = std::shared_ptr<HttpSession>;

}  // namespace

struct HttpSession {
    HttpSession(Served& s, tcp::socket socket) : served(s), stream(std::move(socket)) {
        beast::error_code ec;
        const tcp::endpoint peer = stream.socket().remote_endpoint(ec);
        if (!ec) {
            client = peer.address().to_string();
            counted_as = client_of(peer.address());
        }
    }
    // Every connection is off the list once it goes, so none outlives the server on it.
    ~HttpSession() { forget(); }
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    void forget() {
        if (place) served.listener.forget(*place);
        place.reset();
    }

    Served& served;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::optional<Listener::Place> place;  // on the waiting list, while waiting there
    std::string client;
    std::string counted_as;  // the client the caps count it against
};

void close_session(HttpSession& s) {
    s.forget();
    beast::error_code ignored;
    s.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    s.stream.close();
}

namespace {

void read_request(const Session& s);

ClassroomView view_of(Served& served) {
    return {served.files,
            served.spawner.games(),
            served.max_players,
            served.acting,
            [&served] { return served.list.places(); },
            [&served] {
                std::string players = served.spawner.players_json();
                // Every server's players, this one's first.
                if (served.other_players && !served.other_players->empty())
                    players.insert(players.size() - 1,
                                   (players == "[]" ? "" : ",") + *served.other_players);
                return players;
            },
            [&served](std::string& why) { return results_records(served.view, why); },
            [&served] { return served.live.projector_json(); },
            [&served] { return served.live.teacher_json(); },
            &served.names,
            &served.door,
            TeacherDoor::Clock::now(),
            served.other_count ? *served.other_count : 0};
}

using Response = http::response<http::string_body>;

void set_every_replys_headers(Response& res) {
    res.set(http::field::cache_control, "no-cache");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", content_security_policy);
}

// Whatever the client still sends is read and dropped, within bounds, then the connection
// closes.
void linger(const Session& s, std::size_t dropped) {
    auto scratch = std::make_shared<std::array<char, 4096>>();
    s->stream.async_read_some(asio::buffer(*scratch),
                              [s, scratch, dropped](beast::error_code ec, std::size_t n) {
                                  if (ec || dropped + n > lingering_bytes) return close_session(*s);
                                  linger(s, dropped + n);
                              });
}

// A request that could not be read whole or made no sense: answered with `status`, and closed.
void refuse_request(const Session& s, http::status status, std::string_view text) {
    auto res = std::make_shared<Response>(status, 11);
    res->set(http::field::content_type, "text/plain; charset=utf-8");
    set_every_replys_headers(*res);
    res->keep_alive(false);
    res->body() = std::string(text);
    res->prepare_payload();
    s->stream.expires_after(lingering_limit);
    http::async_write(s->stream, *res, [s, res](beast::error_code ec, std::size_t) {
        if (ec) return close_session(*s);
        beast::error_code ignored;
        s->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        linger(s, 0);
    });
}

// Past the header limit: 414 when the request line could not be read whole within it, else 431.
// The parser takes the request line as soon as it is whole.
http::status too_large(const http::request_parser<http::string_body>& parser) {
    return parser.get().target().empty() ? http::status::uri_too_long
                                         : http::status::request_header_fields_too_large;
}

void respond(const Session& s, const HttpRequest& request, Reply reply) {
    auto res = std::make_shared<Response>(reply.status, request.version());
    res->set(http::field::content_type, reply.type);
    set_every_replys_headers(*res);
    if (reply.status == http::status::method_not_allowed) res->set(http::field::allow, "GET, HEAD");
    for (const auto& [name, value] : reply.headers) res->set(name, value);
    res->keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
        res->content_length(reply.body.size());
    } else {
        res->body() = std::move(reply.body);
        res->prepare_payload();
    }
    s->stream.expires_after(request_limit);
    http::async_write(s->stream, *res, [s, res](beast::error_code ec, std::size_t) {
        if (ec || !res->keep_alive() || s->served.stopping) return close_session(*s);
        read_request(s);  // waiting again, now the newest
    });
}

// One action at a time, in a helper of its own: it takes the list's lock and may wait for it,
// while the event loop goes on.
void act(const Session& s, HttpRequest request, const ListAction& action) {
    Served& served = s->served;
    served.acting = true;
    auto asked = std::make_shared<HttpRequest>(std::move(request));
    served.spawner.run_helper(
        [&served, action] {
            const Cancel cancel;
            return reply_text(
                carry_out(action, served.folder, served.fresh_list, cancel, served.store));
        },
        [s, asked](std::optional<std::string> text) {
            Served& back = s->served;
            back.acting = false;
            if (back.stopping) return close_session(*s);
            std::optional<Reply> reply = text ? reply_of_text(*text) : std::nullopt;
            if (!reply)
                reply = error_reply(http::status::internal_server_error,
                                    "The change to the list was not carried out.");
            respond(s, *asked, with_teacher_headers(std::move(*reply)));
        });
}

// A connection that sent something other than a request of ours, or too slowly: a refusal for
// the log. One that closed, or that sent nothing more once served, is none.
void log_unread(const Session& s, beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == asio::error::operation_aborted)
        return;
    if (ec == beast::error::timeout && s->buffer.size() == 0) return;
    event_log().event(
        LogPriority::warning, "refused",
        {{"reason", ec == beast::error::timeout ? "no whole request within 10 s" : "a bad request"},
         {"client", s->client},
         {"error", ec.message()}});
}

// The live drill's owner acts at once, but for a start, which reads the folder first.
void live_action(const Session& s, HttpRequest request, const LiveAction& action) {
    Served& served = s->served;
    auto asked = std::make_shared<HttpRequest>(std::move(request));
    auto answer = [s, asked](const std::string& why) {
        if (s->served.stopping) return close_session(*s);
        respond(s, *asked,
                with_teacher_headers(why.empty() ? json_reply(http::status::ok, "{\"done\":true}")
                                                 : error_reply(http::status::conflict, why)));
    };
    switch (action.kind) {
        case LiveAction::Kind::start:
            return served.live.start(action.drills, action.references, served.spawner.games_seen(),
                                     answer);
        case LiveAction::Kind::pause:
            return answer(served.live.pause());
        case LiveAction::Kind::skip:
            return answer(served.live.skip());
        case LiveAction::Kind::end:
            return answer(served.live.end());
    }
}

void on_request(const Session& s, beast::error_code ec) {
    if (s->served.stopping) return close_session(*s);
    if (ec) log_unread(s, ec);
    if (ec == http::error::header_limit) {
        const http::status status = too_large(*s->parser);
        return refuse_request(s, status,
                              status == http::status::uri_too_long
                                  ? "The address is too long.\n"
                                  : "The request's header fields are too large.\n");
    }
    if (ec == http::error::body_limit)
        return refuse_request(s, http::status::payload_too_large, "The request is too large.\n");
    if (ec) {
        // Closed, or too slow: nobody to tell. Not HTTP: told so.
        const bool unreadable =
            ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message &&
            ec != http::error::short_read;
        if (!unreadable) return close_session(*s);
        return refuse_request(s, http::status::bad_request, "Bad request.\n");
    }
    HttpRequest request = s->parser->release();
    Routed routed = route({request, s->counted_as}, view_of(s->served));
    if (!routed.refusal.empty() && routed.refused_before > 0)
        event_log().event(LogPriority::warning, "refused",
                          {{"reason", routed.refusal},
                           {"client", s->client},
                           {"path", log_target(request.target())},
                           {"slowed_since_last", routed.refused_before}});
    else if (!routed.refusal.empty())
        event_log().event(LogPriority::warning, "refused",
                          {{"reason", routed.refusal},
                           {"client", s->client},
                           {"path", log_target(request.target())}});
    if (routed.close) request.keep_alive(false);
    // Still on the waiting list while its reply is written; off it once handed over.
    if (routed.then != Routed::Then::reply) s->forget();
    switch (routed.then) {
        case Routed::Then::reply:
            return respond(s, request, std::move(routed.reply));
        case Routed::Then::play:
            return s->served.spawner.start_game(s->stream.release_socket(), request,
                                                std::move(routed.name));
        case Routed::Then::full:
            return refuse_full(s->stream.release_socket(), request);
        case Routed::Then::act:
            return act(s, std::move(request), routed.action);
        case Routed::Then::live:
            return live_action(s, std::move(request), routed.live);
    }
}

void read_request(const Session& s) {
    s->forget();
    s->place = s->served.listener.wait(*s, s->counted_as);
    s->parser.emplace();
    s->parser->header_limit(header_limit);
    s->parser->body_limit(body_limit);
    s->stream.expires_after(request_limit);
    http::async_read(s->stream, s->buffer, *s->parser,
                     [s](beast::error_code ec, std::size_t) { on_request(s, ec); });
}

}  // namespace

void start_session(Served& served, tcp::socket socket) {
    read_request(std::make_shared<HttpSession>(served, std::move(socket)));
}

}  // namespace quarn
