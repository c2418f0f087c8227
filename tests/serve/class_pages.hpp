// Pages of a class played against a server at any address, such as a reverse proxy in front
// of several servers: requests and WebSocket upgrades that name the public host, and a
// one-player game played whole from the verse bank's answers, its last key held on request so
// that many games can end together. For the tests and benchmarks of several servers.
#pragma once

#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "serve/web_client.hpp"

namespace quarn::class_pages {

using namespace web_client;

// Where pages connect, and the name they ask for there (the Host, and the Origin's host).
struct Front {
    std::string address;  // an IPv4 address
    int port = 0;
    std::string host;  // the public name, without a port
    std::string host_header() const { return host + ":" + std::to_string(port); }
    std::string origin() const { return "http://" + host_header(); }
};

inline tcp::socket connect_at(asio::io_context& io, const Front& at) {
    tcp::socket s(io);
    s.connect(
        tcp::endpoint(asio::ip::make_address(at.address), static_cast<unsigned short>(at.port)));
    return s;
}

// One GET (or a form POST) with the front's Host, or `host` in its place; status 0 when no
// reply came within the client's limit.
inline Reply fetch(const Front& at, const std::string& target,
                   const std::vector<std::pair<std::string, std::string>>& headers = {},
                   const std::string& host = "", http::verb method = http::verb::get,
                   const std::string& body = "") {
    asio::io_context io;
    beast::error_code ec;
    tcp::socket socket(io);
    socket.connect(
        tcp::endpoint(asio::ip::make_address(at.address), static_cast<unsigned short>(at.port)),
        ec);
    if (ec) return {};
    beast::tcp_stream stream(std::move(socket));
    http::request<http::string_body> req(method, target, 11);
    req.set(http::field::host, host.empty() ? at.host_header() : host);
    for (const auto& [name, value] : headers) req.set(name, value);
    req.keep_alive(false);
    if (method == http::verb::post) {
        req.set(http::field::content_type, "application/x-www-form-urlencoded");
        req.body() = body;
        req.prepare_payload();
    }
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    run_with_deadline(io, stream, receive_limit, [&] {
        http::async_write(stream, req, [&](beast::error_code e, std::size_t) {
            ec = e;
            if (!e)
                http::async_read(stream, buffer, res,
                                 [&](beast::error_code r, std::size_t) { ec = r; });
        });
    });
    if (ec) return {};
    Reply reply{static_cast<int>(res.result_int()),
                std::string(res[http::field::content_type]),
                res.body(),
                {}};
    for (const auto& field : res) reply.headers.set(field.name_string(), field.value());
    return reply;
}

inline std::string percent_encoded(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

// What a played game showed: the references of its drills, its final score.
struct Played {
    std::vector<std::string> references;
    double score = 0;
    bool listed = false;  // it was asked for a name for the list
};

// One page: joined under a name, then played.
struct Page {
    Player p;
    PageText text;
    std::string stage = "joining";  // where it is, for a failure's report
    bool full = false;              // refused: the game is full
    // When set: each typed key's time to the screen, in ms; the first drill's screen come.
    std::function<void(double)> on_key;
    std::function<void()> on_first_drill;
    // The play-again question once the end-of-game writes are done: the screen after them.
    std::function<void()> on_play_again;

    // The upgrade of /play?name=NAME through `at`; false when refused or not answered.
    bool join(const Front& at, const std::string& name, const std::string& origin = "") {
        beast::error_code ec;
        beast::get_lowest_layer(p.ws).socket() = connect_at(p.io, at);
        beast::get_lowest_layer(p.ws).socket().set_option(tcp::no_delay(true));
        p.ws.set_option(websocket::stream_base::decorator(
            [o = origin.empty() ? at.origin() : origin](websocket::request_type& req) {
                req.set(http::field::origin, o);
            }));
        run_with_deadline(p.io, beast::get_lowest_layer(p.ws), receive_limit, [&] {
            p.ws.async_handshake(at.host_header(), "/play?name=" + percent_encoded(name),
                                 [&ec](beast::error_code e) { ec = e; });
        });
        return !ec;
    }
    // Reads until the text stands at row, col; false if the connection ends first (`full`
    // set when the server said the game is full).
    bool wait_for(int r, int c, const std::string& want) {
        stage = "waiting for \"" + want + "\"";
        while (!text.shows(r, c, want)) {
            const std::string m = p.next();
            if (m.empty()) return false;
            if (m == R"({"t":"full"})") {
                full = true;
                return false;
            }
            text.apply(m);
        }
        return true;
    }
    // A key, then the screen until it shows that letter in a cell that was not it.
    bool type(char ch) {
        const PageText before = text;
        const auto shown = [&] {
            for (int r = 0; r < 25; ++r)
                for (int c = 0; c < 40; ++c)
                    if (text.rows[r][c] != before.rows[r][c] &&
                        std::toupper(static_cast<unsigned char>(text.rows[r][c])) ==
                            std::toupper(static_cast<unsigned char>(ch)))
                        return true;
            return false;
        };
        const auto sent = std::chrono::steady_clock::now();
        if (!p.key(false, static_cast<unsigned char>(ch))) return false;
        while (!shown()) {
            const std::string m = p.next();
            if (m.empty()) return false;
            text.apply(m);
        }
        if (on_key)
            on_key(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                    .count());
        return true;
    }
    bool at_title() { return wait_for(21, 9, "PRESS ANY KEY TO CONTINUE"); }

    // From the title to the last key of the list's date (not sent): ten drills answered right,
    // each key after `pace`, the name `listed` typed for the list when the score makes it.
    // Without a place on the list, up to the play-again question.
    bool play(const std::map<std::string, std::string>& bank, const std::string& listed,
              std::chrono::milliseconds pace, Played& out) {
        if (!at_title()) return false;
        p.key(false, 'x');
        if (!wait_for(23, 9, " PRESS ANY KEY TO CONTINUE ")) return false;
        p.key(false, 'x');
        if (!wait_for(10, 8, "HOW MANY PLAYERS, 1 OR 2 ?")) return false;
        p.key(false, '1');
        if (!wait_for(12, 15, "BIBLE READY ?")) return false;
        p.key(false, 'x');
        for (int drill = 1; drill <= 10; ++drill) {
            if (!wait_for(16, 8, "PLEASE ENTER THE FIRST WORD")) return false;
            if (drill == 1 && on_first_drill) on_first_drill();
            const std::string reference = trimmed(text.at(6, 12, 20));
            out.references.push_back(reference);
            const auto word = bank.find(reference);
            if (word == bank.end()) {
                stage = "a reference not in the bank: " + reference;
                return false;
            }
            for (const char ch : word->second) {
                std::this_thread::sleep_for(pace);
                if (!type(ch)) return false;
            }
            p.key(false, 13);
            if (!wait_for(18, 11, "YOU SCORED")) return false;
            if (drill < 10) {
                if (!wait_for(21, 10, "press  C  for next drill")) return false;
                p.key(false, 'c');
            }
        }
        if (!wait_for(20, 11, " QUARN DRILL IS OVER ")) return false;
        p.key(false, 'x');
        if (!wait_for(8, 8, "YOUR SCORE IS")) return false;
        out.score = std::atof(text.at(8, 21, 6).c_str());
        // The list's question or the play-again one, whichever comes.
        stage = "waiting for the list or the play-again question";
        while (!text.shows(18, 8, "YOU MADE THE HIGH SCORE LIST !") &&
               !text.shows(22, 12, "PLAY AGAIN? Y OR N")) {
            const std::string m = p.next();
            if (m.empty()) return false;
            text.apply(m);
        }
        if (text.shows(22, 12, "PLAY AGAIN? Y OR N")) return true;
        out.listed = true;
        on_key = nullptr;  // the drills' keys only
        for (const char ch : listed)
            if (!type(ch)) return false;
        p.key(false, 13);
        if (!wait_for(21, 10, "Date(01-01-93): ")) return false;
        for (const char ch : std::string("26-12-26"))
            if (!type(ch)) return false;
        return true;
    }
    // After `play`: the date's Enter when listed, then N, up to the run's end message.
    bool finish(const Played& played) {
        if (played.listed) {
            p.key(false, 13);
            if (!wait_for(22, 12, "PLAY AGAIN? Y OR N")) return false;
        }
        if (on_play_again) on_play_again();
        p.key(false, 'n');
        stage = "waiting for the run's end";
        for (std::string m = p.next(); !m.empty(); m = p.next())
            if (m.rfind("{\"t\":\"e\"", 0) == 0) return true;
        return false;
    }
};

// The places of /scores.json as the names the list holds, best first.
inline std::vector<std::string> listed_names(const std::string& json) {
    std::vector<std::string> out;
    std::size_t i = json.find("\"places\":[");
    if (i == std::string::npos) return out;
    for (i += 10; i < json.size() && json[i] == '['; ++i) {
        std::size_t k = json.find('"', i) + 1;
        std::string name;
        while (k < json.size() && json[k] != '"') {
            if (json[k] == '\\') ++k;
            name += json[k++];
        }
        out.push_back(name);
        i = json.find(']', k) + 1;
        if (i >= json.size() || json[i] != ',') break;
    }
    return out;
}

}  // namespace quarn::class_pages
