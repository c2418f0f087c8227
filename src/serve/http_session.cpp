#include "serve/http_session.hpp"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <memory>

#include "console/web/web_messages.hpp"
#include "serve/event_log.hpp"
#include "serve/listener.hpp"
#include "serve/live_host.hpp"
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
// The refusal of a full server is sent and closed within this.
constexpr auto refusal_limit = 5s;

using Session = std::shared_ptr<HttpSession>;

}  // namespace

struct HttpSession {
    HttpSession(Served& s, tcp::socket socket) : served(s), stream(std::move(socket)) {
        beast::error_code ec;
        const tcp::endpoint peer = stream.socket().remote_endpoint(ec);
        if (!ec) client = peer.address().to_string();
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
            served.key,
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
            [&served] { return served.live.teacher_json(); }};
}

void respond(const Session& s, const HttpRequest& request, Reply reply) {
    using Response = http::response<http::string_body>;
    auto res = std::make_shared<Response>(reply.status, request.version());
    res->set(http::field::content_type, reply.type);
    res->set(http::field::cache_control, "no-cache");
    res->set("X-Content-Type-Options", "nosniff");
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

// A player past --max-players: told that the game is full, then closed.
struct Refusal {
    Refusal(beast::tcp_stream stream, HttpRequest upgrade)
        : ws(std::move(stream)), request(std::move(upgrade)) {}
    websocket::stream<beast::tcp_stream> ws;
    HttpRequest request;
};

void refuse_full(const Session& s, HttpRequest request) {
    auto r = std::make_shared<Refusal>(std::move(s->stream), std::move(request));
    beast::get_lowest_layer(r->ws).expires_after(refusal_limit);
    r->ws.async_accept(r->request, [r](beast::error_code ec) {
        if (ec) return;
        r->ws.text(true);
        auto message = std::make_shared<const std::string>(full_message());
        r->ws.async_write(asio::buffer(*message), [r, message](beast::error_code write_ec,
                                                               std::size_t) {
            if (write_ec) return;
            r->ws.async_close(websocket::close_code::try_again_later, [r](beast::error_code) {});
        });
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
    if (ec && !s->served.stopping) log_unread(s, ec);
    if (ec || s->served.stopping) return close_session(*s);  // closed, too slow, or not HTTP
    HttpRequest request = s->parser->release();
    Routed routed = route({request, s->client}, view_of(s->served));
    if (!routed.refusal.empty())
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
            return refuse_full(s, std::move(request));
        case Routed::Then::act:
            return act(s, std::move(request), routed.action);
        case Routed::Then::live:
            return live_action(s, std::move(request), routed.live);
    }
}

void read_request(const Session& s) {
    s->forget();
    s->place = s->served.listener.wait(*s);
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
