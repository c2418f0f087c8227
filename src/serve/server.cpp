// The server's process: the listening socket, the HTTP requests of the pages' few files, the
// projector's list and the teacher's paths, and a child forked for every game, which tells
// the server where it is over a channel of its own. It waits on one io_context; nothing here
// blocks.
#include "serve/server.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "app/command.hpp"
#include "base/program_end.hpp"
#include "base/utf8.hpp"
#include "console/cp437.hpp"
#include "console/session.hpp"
#include "console/web/web_messages.hpp"
#include "console/web/web_platform.hpp"
#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"
#include "data/file_names.hpp"
#include "data/high_score_file.hpp"
#include "data/results_file.hpp"
#include "data/supplied_files.hpp"
#include "flow/steps.hpp"
#include "scores/list_actions.hpp"
#include "serve/event_log.hpp"
#include "serve/form_text.hpp"
#include "serve/listen_address.hpp"
#include "serve/privileges.hpp"
#include "serve/teacher_key.hpp"
#include "serve/web_files.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A connection has this long to send each whole request; no game is forked before one is in.
constexpr auto request_limit = 10s;
// Connections waiting for their request; a new one past this closes the oldest, so that idle
// connections cannot keep players out, nor take the server's descriptors.
constexpr std::size_t waiting_limit = 256;
constexpr std::size_t header_limit = 8 * 1024;
constexpr std::size_t body_limit = 1024;
// The refusal of a full server is sent and closed within this.
constexpr auto refusal_limit = 5s;
// After SIGTERM the games have this long to end as a signal ends them; the server is gone
// within 2 s.
constexpr auto games_end_limit = 1500ms;
constexpr std::string_view play_path = "/play";
constexpr std::string_view teacher_path = "/teacher";
constexpr std::string_view scores_json_path = "/scores.json";  // the projector's, for all
// The game's end of its status channel, beside its socket on descriptor 3.
constexpr int status_fd = 4;
// A status is a few short lines; anything longer is no status of ours.
constexpr std::size_t status_limit = 256;

using Response = http::response<http::string_body>;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string signal_name(int signal_number) {
    switch (signal_number) {
        case 0:
            return "none";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
    }
    return std::to_string(signal_number);
}

// The name of the user the server runs as, once it has become it.
std::string running_user() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    return found != nullptr ? std::string(found->pw_name) : std::to_string(geteuid());
}

// The page is the server's own when the browser says it came from the very address it asked
// for: no other web site's page can open a game or act for the teacher. Behind a reverse
// proxy that speaks TLS and passes the Host on, the address is https.
bool same_origin(std::string_view origin, std::string_view host) {
    if (host.empty()) return false;
    const std::string own = lower(origin);
    return own == "http://" + lower(host) || own == "https://" + lower(host);
}

// A file read whole without waiting: a FIFO or a device put in its place is refused, not
// waited on. None with errno when it cannot be read (ENOENT when it is not there).
std::optional<std::string> read_whole_file(const fs::path& file) {
    Fd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || fstat(fd.fd, &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string bytes;
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t n = read(fd.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::string number_json(float value) {
    if (!std::isfinite(value)) value = 0;
    std::array<char, 32> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    return std::string(text.data(), end);
}

// Code page 437 bytes as UTF-8 text, glyph by glyph, as the pages show them.
std::string cp437_text(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) append_utf8(out, cp437_unicode[static_cast<unsigned char>(b)]);
    return out;
}

// The list's places as the projector and the teacher's page draw them: the JSON members
// "shown" and "places", or "error" when the list cannot be read.
std::string places_json(const fs::path& folder) {
    try {
        const fs::path file = data_file(folder, high_score_file);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return "\"error\":" + json_string(file.filename().string() + " is not a file");
        std::string out = "\"shown\":" + std::to_string(high_score_places_shown) + ",\"places\":[";
        bool first = true;
        for (const HighScoreRow& r : high_score_rows(folder)) {
            out += first ? "[" : ",[";
            first = false;
            out += std::to_string(r.place) + "," + json_cp437_string(r.name) + "," +
                   json_cp437_string(r.date) + "," + json_cp437_string(r.score) + "]";
        }
        return out + "]";
    } catch (const FatalError& e) {
        return "\"error\":" + json_string(report_line(e, folder));
    }
}

// What the projector polls every second: read again only when the list's file is another
// file or has changed (its device, inode, size and times), so that a poll costs a stat.
class ListCache {
  public:
    explicit ListCache(fs::path folder) : folder_(std::move(folder)) {}
    const std::string& places() {
        const Identity now = identity();
        if (!known_ || !(now == shown_)) {
            // Looked at before the read: a change during it shows at the next poll.
            places_ = places_json(folder_);
            shown_ = now;
            known_ = true;
        }
        return places_;
    }

  private:
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t mtime = 0, ctime = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    Identity identity() const {
        struct stat st {};
        if (stat(data_file(folder_, high_score_file).c_str(), &st) != 0) return {};
        const auto ns = [](const timespec& t) {
            return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        };
        return {true, st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
    }
    fs::path folder_;
    bool known_ = false;
    Identity shown_;
    std::string places_;
};

// The status datagram a game sends: screen, players, drill and the two scores, a line each.
std::string status_datagram(const PlayerStatus& s) {
    return std::string(s.screen) + "\n" + std::to_string(s.players) + "\n" +
           std::to_string(s.drill) + "\n" + number_json(s.scores[0]) + "\n" +
           number_json(s.scores[1]);
}

bool known_screen(std::string_view screen) {
    namespace n = status_screens;
    for (const std::string_view s : {n::title, n::instructions, n::players, n::set_up, n::drill,
                                     n::final_score, n::high_score, n::play_again, n::leaving})
        if (s == screen) return true;
    return false;
}

// A datagram read back as the members of the teacher's player entry after its name; none
// when it is not one a game sends.
std::optional<std::string> status_members(std::string_view datagram) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        const std::size_t end = std::min(datagram.find('\n', at), datagram.size());
        lines.push_back(datagram.substr(at, end - at));
        if (end == datagram.size()) break;
        at = end + 1;
    }
    if (lines.size() != 5 || !known_screen(lines[0])) return std::nullopt;
    int players = 0, drill = 0;
    std::array<float, 2> scores{};
    const auto whole = [](std::string_view t, int& v) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    const auto real = [](std::string_view t, float& v) {
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        return r.ec == std::errc() && r.ptr == t.data() + t.size();
    };
    if (!whole(lines[1], players) || players < 0 || players > 2 || !whole(lines[2], drill) ||
        drill < 0 || drill > 99 || !real(lines[3], scores[0]) || !real(lines[4], scores[1]))
        return std::nullopt;
    std::string out = "\"screen\":" + json_string(lines[0]) +
                      ",\"players\":" + std::to_string(players) +
                      ",\"drill\":" + std::to_string(drill) + ",\"scores\":[";
    for (int i = 0; i < players; ++i)
        out += (i ? "," : "") + number_json(scores[static_cast<std::size_t>(i)]);
    return out + "]";
}

// A reply under construction: its status, type, body and any headers of its own.
struct Reply {
    http::status status = http::status::ok;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

Reply text_reply(http::status status, std::string body) {
    return {status, "text/plain; charset=utf-8", std::move(body), {}};
}
Reply json_reply(http::status status, std::string body) {
    return {status, "application/json", std::move(body), {}};
}
Reply error_reply(http::status status, std::string_view text) {
    return json_reply(status, "{\"error\":" + json_string(text) + "}");
}

// The key is in the teacher's address: no other site is told it, no cache keeps the pages,
// and no other site's frame shows them.
Reply with_teacher_headers(Reply reply) {
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    reply.headers.emplace_back("X-Frame-Options", "DENY");
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// One of the teacher's actions on the list, carried out on a thread of its own, since it takes
// the list's lock and may wait for it. `remove`: the place, score and name the teacher saw.
struct ListAction {
    bool remove = false;
    int place = 0;
    std::string score, name;
};

Reply carry_out(const ListAction& action, const fs::path& folder,
                const std::optional<std::string>& fresh_list, const Cancel& cancel) {
    try {
        if (!action.remove) {
            if (!fresh_list)
                return error_reply(http::status::internal_server_error,
                                   "The supplied TOP.DAT is not there to start a new list with.");
            const std::string backup = start_new_list(folder, *fresh_list, &cancel);
            return json_reply(http::status::ok, "{\"backup\":" + json_string(backup) + "}");
        }
        const bool removed = remove_high_score(
            folder, action.place,
            [&](const HighScoreEntry& e) {
                const HighScoreRow shown = high_score_row(action.place, e);
                return cp437_text(shown.name) == action.name && shown.score == action.score;
            },
            &cancel);
        if (!removed)
            return error_reply(http::status::conflict, "The list has changed; look again.");
        return json_reply(http::status::ok, "{\"removed\":" + std::to_string(action.place) + "}");
    } catch (const FatalError& e) {
        return error_reply(http::status::internal_server_error, report_line(e, folder));
    } catch (const ProgramEnd&) {
        return error_reply(http::status::service_unavailable, "The server is stopping.");
    } catch (const std::exception& e) {
        return error_reply(http::status::internal_server_error, e.what());
    }
}

// The action a POST asks for; none, with the reply, when its form is not one of ours.
std::optional<ListAction> action_of(std::string_view path, std::string_view body, Reply& refusal) {
    if (path == "/teacher/new-list") return ListAction{};
    const FormValue place = form_value(body, "place");
    const FormValue score = form_value(body, "score");
    const FormValue name = form_value(body, "name");
    ListAction action{true, 0, score.value, name.value};
    const bool digits = !place.value.empty() && place.value.size() <= 4 &&
                        place.value.find_first_not_of("0123456789") == std::string::npos;
    if (!place.present || !score.present || !name.present || !place.valid || !score.valid ||
        !name.valid || !digits) {
        refusal = error_reply(http::status::bad_request, "The form needs place, score and name.");
        return std::nullopt;
    }
    action.place = std::stoi(place.value);
    return action;
}

std::string_view path_of(std::string_view target) {
    return target.substr(0, target.find('?'));
}

std::optional<std::string> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in.good() && !in.eof()) return std::nullopt;
    return std::move(bytes).str();
}

class Server;

struct Connection {
    Connection(Server& server, tcp::socket socket) : server(server), stream(std::move(socket)) {}
    ~Connection();
    Server& server;
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    std::list<Connection*>::iterator place;  // in the server's waiting list, while listed
    bool listed = false;
};

// A player past --max-players: told that the game is full, then closed.
struct Refusal {
    Refusal(beast::tcp_stream stream, UpgradeRequest request)
        : ws(std::move(stream)), request(std::move(request)) {}
    websocket::stream<beast::tcp_stream> ws;
    UpgradeRequest request;
};

class Server {
  public:
    Server(asio::io_context& io, tcp::acceptor& acceptor, const ServeSettings& settings,
           std::map<std::string, std::string> files, fs::path folder, std::string key,
           std::optional<std::string> fresh_list,
           std::function<int(Platform&, const Classroom&)> game, std::ostream& err)
        : io_(io),
          acceptor_(acceptor),
          signals_(io, SIGINT, SIGTERM, SIGHUP),
          children_(io, SIGCHLD),
          retry_(io),
          end_timer_(io),
          max_players_(static_cast<std::size_t>(settings.max_players)),
          files_(std::move(files)),
          folder_(std::move(folder)),
          key_(std::move(key)),
          fresh_list_(std::move(fresh_list)),
          list_(folder_),
          game_(std::move(game)),
          err_(err) {
        idle_.after = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double, std::ratio<60>>(settings.idle_minutes));
        idle_.message =
            "This game ended after " + settings.idle_minutes_text + " minutes without a key.";
    }

    ~Server() {
        cancel_.request(128 + SIGTERM);
        if (worker_.joinable()) worker_.join();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int stop_signal() const { return stop_signal_; }

    void start() {
        watch_stop();
        watch_children();
        accept_next();
    }
    void forget(Connection* c) {
        if (!c->listed) return;
        waiting_.erase(c->place);
        c->listed = false;
    }

  private:
    void watch_stop();
    void watch_children();
    void reap();
    void stop();
    void accept_next();
    void admit(tcp::socket socket);
    void read_request(const std::shared_ptr<Connection>& c);
    void on_request(const std::shared_ptr<Connection>& c, beast::error_code ec);
    void respond(const std::shared_ptr<Connection>& c, const UpgradeRequest& request, Reply reply);
    void respond(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                 http::status status, std::string_view type, std::string_view body) {
        respond(c, request, Reply{status, std::string(type), std::string(body), {}});
    }
    void on_teacher(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                    std::string_view path);
    std::string state_json();
    void act(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
             const ListAction& action);
    Reply results_csv() const;
    void refuse_full(const std::shared_ptr<Connection>& c, UpgradeRequest request);
    void start_game(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                    std::string name);
    void watch_status(pid_t pid);
    [[noreturn]] void run_game(tcp::socket& socket, const UpgradeRequest& request,
                               const sigset_t& mask, int status_channel, const std::string& name);
    static void close(Connection& c) {
        beast::error_code ignored;
        c.stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        c.stream.close();
    }

    asio::io_context& io_;
    tcp::acceptor& acceptor_;
    asio::signal_set signals_;
    asio::signal_set children_;
    asio::steady_timer retry_;
    asio::steady_timer end_timer_;
    std::size_t max_players_;
    std::map<std::string, std::string> files_;
    fs::path folder_;
    std::string key_;
    // The supplied list a new list starts from, read before the server became its user.
    std::optional<std::string> fresh_list_;
    ListCache list_;
    IdleLimit idle_;
    std::function<int(Platform&, const Classroom&)> game_;
    std::ostream& err_;
    std::list<Connection*> waiting_;  // oldest first
    // A game being played: its player's joining name, where it is as it last said (empty
    // before it first says), and the server's end of its status channel.
    struct Played {
        std::uint64_t order = 0;
        std::string name;
        std::string status;
        std::shared_ptr<asio::posix::stream_descriptor> channel;
    };
    std::map<pid_t, Played> games_;
    std::uint64_t games_started_ = 0;
    // The list action under way, if any; stopping cancels its lock wait.
    std::thread worker_;
    bool acting_ = false;
    Cancel cancel_;
    bool stopping_ = false;
    int stop_signal_ = 0;  // the first signal that stopped it, for the log
    const std::string full_ = full_message();
    const pid_t server_pid_ = getpid();
};

// Every connection is off the list once the server stops, so none outlives the server on it.
Connection::~Connection() {
    if (listed) server.forget(this);
}

void Server::watch_stop() {
    signals_.async_wait([this](beast::error_code ec, int signal_number) {
        if (ec) return;
        if (!stopping_)
            event_log().event(LogPriority::notice, "server stopping",
                              {{"signal", signal_name(signal_number)}, {"games", games_.size()}});
        stop_signal_ = signal_number;
        stop();
        watch_stop();
    });
}

void Server::watch_children() {
    children_.async_wait([this](beast::error_code ec, int) {
        if (ec) return;
        reap();
        watch_children();
    });
}

void Server::reap() {
    for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) {
        const auto game = games_.find(pid);
        if (game == games_.end()) continue;
        beast::error_code ignored;
        if (game->second.channel) game->second.channel->close(ignored);
        games_.erase(game);
    }
    if (stopping_ && games_.empty()) io_.stop();
}

// Every game ended as a signal ends a terminal game; any still there at the limit is killed.
void Server::stop() {
    if (stopping_) return;
    stopping_ = true;
    cancel_.request(128 + SIGTERM);
    beast::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    while (!waiting_.empty()) {
        Connection* c = waiting_.front();
        forget(c);
        close(*c);
    }
    for (const auto& [pid, game] : games_) kill(pid, SIGTERM);
    if (games_.empty()) {
        io_.stop();
        return;
    }
    end_timer_.expires_after(games_end_limit);
    end_timer_.async_wait([this](beast::error_code ec) {
        if (ec) return;
        for (const auto& [pid, game] : games_) kill(pid, SIGKILL);
        for (const auto& [pid, game] : games_) waitpid(pid, nullptr, 0);
        games_.clear();
        io_.stop();
    });
}

void Server::accept_next() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            admit(std::move(socket));
            accept_next();
            return;
        }
        // Out of descriptors, say: room made, and a pause instead of a busy loop.
        if (!waiting_.empty()) {
            Connection* oldest = waiting_.front();
            forget(oldest);
            close(*oldest);
        }
        retry_.expires_after(100ms);
        retry_.async_wait([this](beast::error_code wait_ec) {
            if (!wait_ec && !stopping_) accept_next();
        });
    });
}

void Server::admit(tcp::socket socket) {
    if (waiting_.size() >= waiting_limit) {
        Connection* oldest = waiting_.front();
        forget(oldest);
        close(*oldest);
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto c = std::make_shared<Connection>(*this, std::move(socket));
    c->place = waiting_.insert(waiting_.end(), c.get());
    c->listed = true;
    read_request(c);
}

void Server::read_request(const std::shared_ptr<Connection>& c) {
    c->parser.emplace();
    c->parser->header_limit(header_limit);
    c->parser->body_limit(body_limit);
    c->stream.expires_after(request_limit);
    http::async_read(c->stream, c->buffer, *c->parser,
                     [this, c](beast::error_code ec, std::size_t) { on_request(c, ec); });
}

void Server::on_request(const std::shared_ptr<Connection>& c, beast::error_code ec) {
    if (ec || stopping_) {  // closed, too slow, or not HTTP
        forget(c.get());
        close(*c);
        return;
    }
    UpgradeRequest request = c->parser->release();
    const std::string_view path = path_of(request.target());
    if (websocket::is_upgrade(request) && path == play_path) {
        std::optional<std::string> name = joining_name(request.target());
        request.keep_alive(false);
        if (!same_origin(request[http::field::origin], request[http::field::host])) {
            respond(c, request, http::status::forbidden, "text/plain; charset=utf-8",
                    "Only this server's own page can play.\n");
        } else if (!name) {
            respond(c, request, http::status::bad_request, "text/plain; charset=utf-8",
                    "The name is not UTF-8 text.\n");
        } else if (games_.size() >= max_players_) {
            refuse_full(c, std::move(request));
        } else {
            start_game(c, request, std::move(*name));
        }
        return;
    }
    // Everything under the teacher's path, and the path itself, needs the key first.
    if (path.substr(0, teacher_path.size()) == teacher_path) {
        on_teacher(c, request, path);
        return;
    }
    const bool reads = request.method() == http::verb::get || request.method() == http::verb::head;
    const WebFile* entry = web_file_for(request.target());
    const auto file = entry ? files_.find(std::string(entry->path)) : files_.end();
    if (path == play_path)
        respond(c, request, http::status::upgrade_required, "text/plain; charset=utf-8",
                "This is where the page plays, over a WebSocket.\n");
    else if (path == scores_json_path && reads)
        respond(c, request,
                json_reply(http::status::ok, "{\"players\":" + std::to_string(games_.size()) + "," +
                                                 list_.places() + "}"));
    else if (file == files_.end() && path != scores_json_path)
        respond(c, request, http::status::not_found, "text/plain; charset=utf-8", "Not found.\n");
    else if (!reads)
        respond(c, request, http::status::method_not_allowed, "text/plain; charset=utf-8",
                "Only GET and HEAD.\n");
    else
        respond(c, request, http::status::ok, entry->content_type, file->second);
}

// The teacher's paths: the key (in the query or the X-Quarn-Key header) before anything else,
// then the server's own Origin for an action.
void Server::on_teacher(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                        std::string_view path) {
    const auto header = request.find("X-Quarn-Key");
    const FormValue query = form_value(query_of(request.target()), "key");
    const std::string given = header != request.end() ? std::string(header->value()) : query.value;
    const bool reads = request.method() == http::verb::get || request.method() == http::verb::head;
    const bool acts = path == "/teacher/new-list" || path == "/teacher/remove";
    Reply reply;
    if (!same_key(given, key_)) {
        reply = text_reply(http::status::forbidden, "Forbidden.\n");
    } else if (acts && request.method() != http::verb::post) {
        reply = text_reply(http::status::method_not_allowed, "Only POST.\n");
        reply.headers.emplace_back("Allow", "POST");
    } else if (acts && !same_origin(request[http::field::origin], request[http::field::host])) {
        reply = text_reply(http::status::forbidden, "Forbidden.\n");
    } else if (acts) {
        if (const std::optional<ListAction> action = action_of(path, request.body(), reply)) {
            act(c, request, *action);
            return;
        }
    } else if (path != teacher_path && path != "/teacher/state" && path != "/teacher/results.csv") {
        reply = text_reply(http::status::not_found, "Not found.\n");
    } else if (!reads) {
        reply = text_reply(http::status::method_not_allowed, "Only GET and HEAD.\n");
        reply.headers.emplace_back("Allow", "GET, HEAD");
    } else if (path == "/teacher/state") {
        reply = json_reply(http::status::ok, state_json());
    } else if (path == "/teacher/results.csv") {
        reply = results_csv();
    } else if (const auto file = files_.find(std::string(teacher_path)); file != files_.end()) {
        reply = Reply{http::status::ok, "text/html; charset=utf-8", file->second, {}};
    } else {
        reply = text_reply(http::status::not_found, "Not found.\n");
    }
    respond(c, request, with_teacher_headers(std::move(reply)));
}

// One action at a time, on its own thread; its reply is posted back to the event loop. A
// second while one is under way is told so (409) rather than kept waiting.
void Server::act(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                 const ListAction& action) {
    if (acting_) {
        respond(
            c, request,
            with_teacher_headers(error_reply(
                http::status::conflict, "Another change to the list is under way; try again.")));
        return;
    }
    forget(c.get());
    acting_ = true;
    auto asked = std::make_shared<UpgradeRequest>(request);
    // The thread takes no signal: they are the event loop's.
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mask);
    worker_ = std::thread([this, c, asked, action] {
        Reply reply = carry_out(action, folder_, fresh_list_, cancel_);
        asio::post(io_, [this, c, asked, reply = std::move(reply)]() mutable {
            worker_.join();
            acting_ = false;
            if (stopping_) {
                close(*c);
                return;
            }
            respond(c, *asked, with_teacher_headers(std::move(reply)));
        });
    });
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

std::string Server::state_json() {
    std::vector<const Played*> playing;
    for (const auto& [pid, game] : games_) playing.push_back(&game);
    std::sort(playing.begin(), playing.end(),
              [](const Played* a, const Played* b) { return a->order < b->order; });
    std::string out = "{\"players\":[";
    for (const Played* p : playing) {
        out += p == playing.front() ? "{" : ",{";
        out += "\"name\":" + json_string(p->name) + "," +
               (p->status.empty() ? "\"screen\":\"\",\"players\":0,\"drill\":0,\"scores\":[]"
                                  : p->status) +
               "}";
    }
    return out + "]," + list_.places() + "}";
}

// The results as they stand, whole records only: a record being appended right now is left
// for the next download.
Reply Server::results_csv() const {
    std::optional<std::string> csv = read_whole_file(folder_ / results_file);
    if (!csv && errno != ENOENT)
        return json_reply(http::status::internal_server_error,
                          "{\"error\":" +
                              json_string("cannot read " + std::string(results_file) + ": " +
                                          std::strerror(errno)) +
                              "}");
    const std::size_t end = csv ? csv->rfind("\r\n") : std::string::npos;
    if (end == std::string::npos)
        csv = std::string(results_header) + "\r\n";
    else
        csv->resize(end + 2);
    return Reply{http::status::ok,
                 "text/csv; charset=utf-8",
                 std::move(*csv),
                 {{"Content-Disposition", "attachment; filename=\"RESULTS.CSV\""}}};
}

void Server::respond(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                     Reply reply) {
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
    c->stream.expires_after(request_limit);
    http::async_write(c->stream, *res, [this, c, res](beast::error_code ec, std::size_t) {
        if (ec || !res->keep_alive() || stopping_) {
            forget(c.get());
            close(*c);
            return;
        }
        // Waiting again, now the newest.
        forget(c.get());
        c->place = waiting_.insert(waiting_.end(), c.get());
        c->listed = true;
        read_request(c);
    });
}

void Server::refuse_full(const std::shared_ptr<Connection>& c, UpgradeRequest request) {
    forget(c.get());
    auto r = std::make_shared<Refusal>(std::move(c->stream), std::move(request));
    beast::get_lowest_layer(r->ws).expires_after(refusal_limit);
    r->ws.async_accept(r->request, [this, r](beast::error_code ec) {
        if (ec) return;
        r->ws.text(true);
        r->ws.async_write(asio::buffer(full_), [r](beast::error_code write_ec, std::size_t) {
            if (write_ec) return;
            r->ws.async_close(websocket::close_code::try_again_later, [r](beast::error_code) {});
        });
    });
}

// The game's own process. Signals stay blocked across the fork, so that the server's
// handlers never run in the child.
void Server::start_game(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                        std::string name) {
    forget(c.get());
    tcp::socket socket = c->stream.release_socket();
    // The status channel: one datagram a status, so that each is read whole or not at all.
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(errno) << std::endl;
        ::close(socket.release());
        return;
    }
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mask);
    io_.notify_fork(asio::io_context::fork_prepare);
    const pid_t pid = fork();
    if (pid == 0) run_game(socket, request, mask, channel[1], name);
    io_.notify_fork(asio::io_context::fork_parent);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(channel[1]);
    if (pid < 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(errno) << std::endl;
        ::close(channel[0]);
    } else {
        Played& game = games_[pid];
        game.order = ++games_started_;
        game.name = std::move(name);
        game.channel = std::make_shared<asio::posix::stream_descriptor>(io_, channel[0]);
        watch_status(pid);
    }
    // The child has its own copy. Released first, so that the server's event loop stops
    // watching it, then closed.
    ::close(socket.release());
}

// The latest status of a game is kept; older ones still queued are read past. The channel
// closes with the game, or when the game is reaped.
void Server::watch_status(pid_t pid) {
    const auto found = games_.find(pid);
    if (found == games_.end()) return;
    std::shared_ptr<asio::posix::stream_descriptor> channel = found->second.channel;
    channel->async_wait(
        asio::posix::stream_descriptor::wait_read, [this, pid, channel](beast::error_code ec) {
            if (ec) return;
            const auto game = games_.find(pid);
            if (game == games_.end() || game->second.channel != channel) return;
            std::array<char, status_limit> datagram{};
            for (;;) {
                const ssize_t n =
                    recv(channel->native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0) {  // the game has closed its end, or it failed
                    beast::error_code ignored;
                    channel->close(ignored);
                    return;
                }
                if (const std::optional<std::string> status =
                        status_members({datagram.data(), static_cast<std::size_t>(n)}))
                    game->second.status = *status;
            }
            watch_status(pid);
        });
}

// In the forked child: only the game's socket and its status channel kept, the server's signal
// handlers and descriptors left behind, a fresh io_context for the platform. It never returns.
void Server::run_game(tcp::socket& socket, const UpgradeRequest& request, const sigset_t& mask,
                      int status_channel, const std::string& name) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) std::signal(sig, SIG_DFL);
    // A server that dies unasked leaves no game behind: its players have gone with it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != server_pid_) _exit(128 + SIGHUP);
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    constexpr int game_fd = 3;
    // Both moved above the two places first, so that neither lands on the other.
    const int fd = fcntl(socket.native_handle(), F_DUPFD, status_fd + 1);
    const int status = fcntl(status_channel, F_DUPFD, status_fd + 1);
    if (ec || fd < 0 || status < 0 || dup2(fd, game_fd) != game_fd ||
        dup2(status, status_fd) != status_fd)
        _exit(internal_error_status);
    close_range(status_fd + 1, ~0U, 0);
    fcntl(game_fd, F_SETFD, FD_CLOEXEC);
    fcntl(status_fd, F_SETFD, FD_CLOEXEC);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);

    asio::io_context io;
    tcp::socket own(io);
    own.assign(protocol, game_fd, ec);
    if (ec) _exit(internal_error_status);
    // Never waits: with the channel full, this status is dropped and the next tells the truth.
    const Classroom classroom{name, [](const PlayerStatus& s) {
                                  const std::string datagram = status_datagram(s);
                                  [[maybe_unused]] const ssize_t n =
                                      send(status_fd, datagram.data(), datagram.size(),
                                           MSG_DONTWAIT | MSG_NOSIGNAL);
                              }};
    const int end = play_over_web_socket(
        io, std::move(own), request,
        [this, &classroom](Platform& platform) { return game_(platform, classroom); }, idle_);
    _exit(end);
}

}  // namespace

int serve(const ServeSettings& settings,
          const std::function<std::optional<fs::path>()>& playing_folder, const ServedGame& game,
          std::ostream& out, std::ostream& err) {
    set_event_log(EventLog(EventLog::form_for_stderr(settings.quiet)));
    const std::optional<ListenAddress> where = parse_listen_address(settings.listen);
    if (!where) {
        err << "quarn-drill: --serve needs [ADDRESS:]PORT, such as 8040 or 0.0.0.0:8040, not '"
            << settings.listen << "' (try quarn-drill --help)\n";
        return 2;
    }
    if (geteuid() == 0 && !settings.user) {
        err << "quarn-drill: --serve will not run games as root; name the user to run them as "
               "with --user NAME\n";
        return 2;
    }
    const std::optional<fs::path> web = web_folder();
    if (!web) {
        err << "quarn-drill: cannot find the page's files: no web/index.html beside the supplied "
               "data files nor in " QUARN_DATA_DIR "/web\n";
        return 1;
    }
    std::map<std::string, std::string> files;
    for (const WebFile& entry : web_files()) {
        const std::optional<fs::path> file = file_of(entry, *web);
        if (!file) {
            err << "quarn-drill: warning: no " << entry.file << " for the page"
                << (entry.path == "/vga.ttf" ? " (install fonts-pc for its font)" : "") << '\n';
            continue;
        }
        std::optional<std::string> bytes = read_file(*file);
        if (!bytes) {
            err << "quarn-drill: cannot read " << file->string() << '\n';
            return 1;
        }
        files.emplace(entry.path, std::move(*bytes));
    }

    // Read while the server may still be root: the file may be readable by root only.
    std::string why;
    const std::optional<std::string> key = settings.teacher_key_file
                                               ? read_teacher_key(*settings.teacher_key_file, why)
                                               : new_teacher_key(why);
    if (!key) {
        err << "quarn-drill: " << why << '\n';
        return 1;
    }

    std::signal(SIGPIPE, SIG_IGN);
    asio::io_context io;
    tcp::acceptor acceptor(io);
    beast::error_code ec;
    const tcp::endpoint endpoint(asio::ip::make_address(where->host, ec), where->port);
    if (!ec) acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        err << "quarn-drill: cannot listen on " << page_url(*where) << ": " << ec.message() << '\n';
        return 1;
    }
    // Read while the server may still read everything it was installed with: its user may
    // not reach the supplied files' folder.
    std::optional<std::string> fresh_list;
    if (const std::optional<fs::path> supplied = supplied_data_folder())
        fresh_list = read_file(*supplied / std::string(high_score_file));
    if (settings.user) {
        std::string why;
        if (!become_user(*settings.user, why)) {
            err << "quarn-drill: " << why << '\n';
            return 1;
        }
    }
    const std::optional<fs::path> folder = playing_folder();
    if (!folder) return 1;

    Server server(
        io, acceptor, settings, std::move(files), *folder, *key, std::move(fresh_list),
        [&game, &folder](Platform& platform, const Classroom& classroom) {
            return game(platform, *folder, classroom);
        },
        err);
    server.start();
    ListenAddress bound = *where;
    bound.port = acceptor.local_endpoint(ec).port();
    const std::string url = page_url(bound);
    out << "Open " << url << " to play\n";
    // The journal keeps what it is given, for whoever may read the logs: there the key is
    // named by its file, never written.
    if (!is_journal_stream(STDOUT_FILENO))
        out << "Teacher: " << url << "teacher?key=" << *key << '\n';
    else if (settings.teacher_key_file)
        out << "Teacher: " << url << "teacher?key=KEY, KEY being the first line of "
            << settings.teacher_key_file->string() << '\n';
    else
        out << "Teacher: " << url
            << "teacher?key=KEY, a new key, which is not written to the journal: name a key "
               "file with --teacher-key-file\n";
    out.flush();
    event_log().event(
        LogPriority::notice, "server started",
        {{"address", url},
         {"folder", folder->string()},
         {"user", running_user()},
         {"max_players", settings.max_players},
         {"idle_minutes", settings.idle_minutes_text},
         {"teacher_key", settings.teacher_key_file ? settings.teacher_key_file->string() : "new"}});
    io.run();
    event_log().event(LogPriority::notice, "server ended",
                      {{"signal", signal_name(server.stop_signal())}});
    return 0;
}

}  // namespace quarn
