// The server's process: the listening socket, the HTTP requests of the page's few files, and a
// child forked for every game. It waits on one io_context; nothing here blocks.
#include "serve/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "console/session.hpp"
#include "console/web/web_messages.hpp"
#include "console/web/web_platform.hpp"
#include "serve/listen_address.hpp"
#include "serve/privileges.hpp"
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

using Response = http::response<http::span_body<const char>>;

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The page is the server's own when the browser says it came from the very address it asked
// for: no other web site's page can open a game.
bool same_origin(std::string_view origin, std::string_view host) {
    return !host.empty() && lower(origin) == "http://" + lower(host);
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
           std::map<std::string, std::string> files, std::function<int(Platform&)> game,
           std::ostream& err)
        : io_(io),
          acceptor_(acceptor),
          signals_(io, SIGINT, SIGTERM, SIGHUP),
          children_(io, SIGCHLD),
          retry_(io),
          end_timer_(io),
          max_players_(static_cast<std::size_t>(settings.max_players)),
          files_(std::move(files)),
          game_(std::move(game)),
          err_(err) {}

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
    void respond(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                 http::status status, std::string_view type, std::string_view body);
    void refuse_full(const std::shared_ptr<Connection>& c, UpgradeRequest request);
    void start_game(const std::shared_ptr<Connection>& c, const UpgradeRequest& request);
    [[noreturn]] void run_game(tcp::socket& socket, const UpgradeRequest& request,
                               const sigset_t& mask);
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
    std::function<int(Platform&)> game_;
    std::ostream& err_;
    std::list<Connection*> waiting_;  // oldest first
    std::set<pid_t> games_;
    bool stopping_ = false;
    const std::string full_ = full_message();
    const pid_t server_pid_ = getpid();
};

// Every connection is off the list once the server stops, so none outlives the server on it.
Connection::~Connection() {
    if (listed) server.forget(this);
}

void Server::watch_stop() {
    signals_.async_wait([this](beast::error_code ec, int) {
        if (ec) return;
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
    for (pid_t pid; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) games_.erase(pid);
    if (stopping_ && games_.empty()) io_.stop();
}

// Every game ended as a signal ends a terminal game; any still there at the limit is killed.
void Server::stop() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ignored;
    acceptor_.close(ignored);
    retry_.cancel();
    while (!waiting_.empty()) {
        Connection* c = waiting_.front();
        forget(c);
        close(*c);
    }
    for (const pid_t pid : games_) kill(pid, SIGTERM);
    if (games_.empty()) {
        io_.stop();
        return;
    }
    end_timer_.expires_after(games_end_limit);
    end_timer_.async_wait([this](beast::error_code ec) {
        if (ec) return;
        for (const pid_t pid : games_) kill(pid, SIGKILL);
        for (const pid_t pid : games_) waitpid(pid, nullptr, 0);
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
        if (!same_origin(request[http::field::origin], request[http::field::host])) {
            request.keep_alive(false);
            respond(c, request, http::status::forbidden, "text/plain; charset=utf-8",
                    "Only this server's own page can play.\n");
        } else if (games_.size() >= max_players_) {
            refuse_full(c, std::move(request));
        } else {
            start_game(c, request);
        }
        return;
    }
    const bool reads = request.method() == http::verb::get || request.method() == http::verb::head;
    const WebFile* entry = web_file_for(request.target());
    const auto file = entry ? files_.find(std::string(entry->path)) : files_.end();
    if (path == play_path)
        respond(c, request, http::status::upgrade_required, "text/plain; charset=utf-8",
                "This is where the page plays, over a WebSocket.\n");
    else if (file == files_.end())
        respond(c, request, http::status::not_found, "text/plain; charset=utf-8", "Not found.\n");
    else if (!reads)
        respond(c, request, http::status::method_not_allowed, "text/plain; charset=utf-8",
                "Only GET and HEAD.\n");
    else
        respond(c, request, http::status::ok, entry->content_type, file->second);
}

void Server::respond(const std::shared_ptr<Connection>& c, const UpgradeRequest& request,
                     http::status status, std::string_view type, std::string_view body) {
    auto res = std::make_shared<Response>(status, request.version());
    res->set(http::field::content_type, type);
    res->set(http::field::cache_control, "no-cache");
    res->set("X-Content-Type-Options", "nosniff");
    if (status == http::status::method_not_allowed) res->set(http::field::allow, "GET, HEAD");
    res->keep_alive(request.keep_alive());
    if (request.method() == http::verb::head) {
        res->content_length(body.size());
    } else {
        res->body() = Response::body_type::value_type(body.data(), body.size());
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
void Server::start_game(const std::shared_ptr<Connection>& c, const UpgradeRequest& request) {
    forget(c.get());
    tcp::socket socket = c->stream.release_socket();
    sigset_t all, mask;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mask);
    io_.notify_fork(asio::io_context::fork_prepare);
    const pid_t pid = fork();
    if (pid == 0) run_game(socket, request, mask);
    io_.notify_fork(asio::io_context::fork_parent);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (pid < 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(errno) << std::endl;
    } else {
        games_.insert(pid);
    }
    // The child has its own copy. Released first, so that the server's event loop stops
    // watching it, then closed.
    ::close(socket.release());
}

// In the forked child: only the game's socket kept, the server's signal handlers and
// descriptors left behind, a fresh io_context for the platform. It never returns.
void Server::run_game(tcp::socket& socket, const UpgradeRequest& request, const sigset_t& mask) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) std::signal(sig, SIG_DFL);
    // A server that dies unasked leaves no game behind: its players have gone with it.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != server_pid_) _exit(128 + SIGHUP);
    beast::error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
    constexpr int game_fd = 3;
    const int fd = socket.native_handle();
    if (ec || (fd != game_fd && dup2(fd, game_fd) != game_fd)) _exit(internal_error_status);
    close_range(game_fd + 1, ~0U, 0);
    fcntl(game_fd, F_SETFD, FD_CLOEXEC);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);

    asio::io_context io;
    tcp::socket own(io);
    own.assign(protocol, game_fd, ec);
    if (ec) _exit(internal_error_status);
    const int status = play_over_web_socket(io, std::move(own), request, game_);
    _exit(status);
}

}  // namespace

int serve(const ServeSettings& settings,
          const std::function<std::optional<fs::path>()>& playing_folder,
          const std::function<int(Platform&, const fs::path&)>& game, std::ostream& out,
          std::ostream& err) {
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
        io, acceptor, settings, std::move(files),
        [&game, &folder](Platform& platform) { return game(platform, *folder); }, err);
    server.start();
    ListenAddress bound = *where;
    bound.port = acceptor.local_endpoint(ec).port();
    out << "Open " << page_url(bound) << " to play\n";
    out.flush();
    io.run();
    return 0;
}

}  // namespace quarn
