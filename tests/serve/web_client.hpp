// A player's side of the server for tests and benchmarks: the real program started with
// --serve, plain HTTP requests, and a WebSocket client that reads screen messages and sends
// keys as the page does. Synchronous to its caller, with a deadline on every wait, so that a
// test fails instead of hanging; and the server, its games with it, ends with the test.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quarn::web_client {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// How long any one wait of the client lasts: a reply, a message, a handshake, a line.
inline constexpr std::chrono::milliseconds receive_limit{5000};

// Starts the operation (`start`) on `io` and runs it until it completes or `stream`'s
// deadline closes it. The deadline is set first: it covers only what starts after it.
template <typename Stream, typename Start>
void run_with_deadline(asio::io_context& io, Stream& stream, std::chrono::milliseconds limit,
                       Start start) {
    stream.expires_after(limit);
    start();
    io.restart();
    io.run();
    stream.expires_never();
}

// A line from `fd` within `limit` (the newline left off); what came so far once it is over.
inline std::string line_within(int fd, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return line;
        char c;
        if (read(fd, &c, 1) != 1 || c == '\n') return line;
        line += c;
    }
}

// The program serving on a free loopback port. It runs under a watchdog process of the test's
// own, which ends when the test does (PR_SET_PDEATHSIG: the server itself may lose that when
// it becomes its user) and then kills the process group it made, the server and its games
// in it. Everything in the group is killed, if still there, when this is destroyed.
struct Server {
    pid_t pid = -1;  // the server's
    int port = 0;
    std::string line;     // the first line it printed on standard output
    std::string teacher;  // the second, with the teacher's address and key
    std::string key;      // the key in that line (none when it is in a file)

    // `err`, when given, is the file its standard error goes to (the log).
    Server(const std::string& program, std::vector<std::string> args, const std::string& err = "") {
        int out[2], told[2];
        if (pipe(out) != 0 || pipe(told) != 0) throw std::runtime_error("pipe");
        const pid_t test = getpid();
        watchdog_ = fork();
        if (watchdog_ == 0) watch(program, args, err, out, told[1], test);
        close(out[1]);
        close(told[1]);
        if (read(told[0], &pid, sizeof pid) != static_cast<ssize_t>(sizeof pid)) pid = -1;
        close(told[0]);
        line = line_within(out[0], 3 * receive_limit);
        if (!line.empty()) teacher = line_within(out[0], receive_limit);
        close(out[0]);
        const std::size_t colon = line.rfind(':');
        if (colon != std::string::npos) port = std::atoi(line.c_str() + colon + 1);
        const std::string printed = " with the key ";
        const std::size_t key_at = teacher.find(printed);
        if (key_at != std::string::npos && teacher.find(" with the key in ") == std::string::npos)
            key = teacher.substr(key_at + printed.size());
    }
    ~Server() {
        if (watchdog_ > 0) {
            kill(-watchdog_, SIGKILL);
            waitpid(watchdog_, nullptr, 0);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Waits up to `limit` for the server to exit; its wait status, or none.
    std::optional<int> wait_exit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (waitpid(watchdog_, &status, WNOHANG) == watchdog_) {
                watchdog_ = -1;
                pid = -1;
                return status;
            }
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  private:
    // The watchdog: in a process group of its own, it starts the server in it, tells the test
    // the server's pid, and exits as the server does; when the test goes first, it kills the
    // whole group.
    [[noreturn]] static void watch(const std::string& program, std::vector<std::string>& args,
                                   const std::string& err, const int out[2], int told, pid_t test) {
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, SIGTERM);
        sigaddset(&both, SIGCHLD);
        sigprocmask(SIG_BLOCK, &both, nullptr);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != test) _exit(127);
        setpgid(0, 0);
        const pid_t server = fork();
        if (server == 0) {
            // Kept only while the server keeps its user; the watchdog covers the rest.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            sigprocmask(SIG_UNBLOCK, &both, nullptr);
            dup2(out[1], STDOUT_FILENO);
            if (!err.empty()) {
                const int log = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
                if (log < 0 || dup2(log, STDERR_FILENO) < 0) _exit(127);
                close(log);
            }
            close(out[0]);
            close(out[1]);
            close(told);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out[0]);
        close(out[1]);
        [[maybe_unused]] const ssize_t n = write(told, &server, sizeof server);
        close(told);
        for (;;) {
            int sig = 0;
            sigwait(&both, &sig);
            if (sig == SIGTERM) kill(0, SIGKILL);
            int status = 0;
            if (waitpid(server, &status, WNOHANG) != server) continue;
            if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
            // Ended by a signal: so is the watchdog, for the test to see.
            signal(WTERMSIG(status), SIG_DFL);
            sigset_t that;
            sigemptyset(&that);
            sigaddset(&that, WTERMSIG(status));
            sigprocmask(SIG_UNBLOCK, &that, nullptr);
            kill(getpid(), WTERMSIG(status));
            _exit(128 + WTERMSIG(status));
        }
    }

    pid_t watchdog_ = -1;
};

// The processes whose parent is `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        // Read with read(2): a process that ends meanwhile fails the read, which a stream
        // would throw on.
        const int fd = open(("/proc/" + std::string(e->d_name) + "/stat").c_str(), O_RDONLY);
        if (fd < 0) continue;
        char bytes[1024];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        close(fd);
        if (n <= 0) continue;
        const std::string text(bytes, static_cast<std::size_t>(n));
        const std::size_t end = text.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream rest(text.substr(end + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') out.push_back(pid);
    }
    closedir(proc);
    return out;
}

// The process's name as the system shows it.
inline std::string name_of(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// A process's CPU time so far, in seconds.
inline double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return 0;
    std::istringstream rest(text.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process every game of the server `server` is forked from.
inline pid_t zygote_of(pid_t server) {
    for (const pid_t pid : children_of(server))
        if (name_of(pid) == "quarn-zygote") return pid;
    return -1;
}

// The server's games: the zygote's children (a server without one, as an older one measured by
// a benchmark: its own).
inline std::vector<pid_t> games_of(pid_t server) {
    const pid_t zygote = zygote_of(server);
    return children_of(zygote > 0 ? zygote : server);
}

// The server's helpers: its children but the zygote.
inline std::vector<pid_t> helpers_of(pid_t server) {
    std::vector<pid_t> out;
    for (const pid_t pid : children_of(server))
        if (name_of(pid) != "quarn-zygote") out.push_back(pid);
    return out;
}

// Whether the process has ended: gone, a zombie, or on its way out (PF_EXITING). A game the
// zygote leaves to the system to reap closes its status channel, which the server waits for,
// a moment before its pid is released; on a loaded machine that moment can be seen.
inline bool ended(pid_t pid) {
    if (kill(pid, 0) != 0) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) return true;  // gone between the two looks
    std::istringstream rest(text.substr(end + 2));
    std::string state;
    unsigned long flags = 0;
    std::string field;
    rest >> state;
    for (int i = 4; i <= 9 && rest >> field; ++i)
        if (i == 9) flags = std::stoul(field);
    constexpr unsigned long exiting = 0x4;  // PF_EXITING
    return state == "Z" || state == "X" || (flags & exiting) != 0;
}

// True once the process has ended (see ended), within `limit`.
inline bool gone_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline tcp::socket connect_to(asio::io_context& io, int port) {
    tcp::socket s(io);
    s.connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
    return s;
}

struct Reply {
    int status = 0;
    std::string content_type;
    std::string body;
    http::fields headers;
};

// One request sent as it stands (the target is not normalised), its reply read within the
// client's limit (status 0 when none came). A POST's body goes as a form.
inline Reply request(int port, const std::string& target, http::verb method = http::verb::get,
                     const std::vector<std::pair<std::string, std::string>>& headers = {},
                     const std::string& body = "") {
    asio::io_context io;
    beast::tcp_stream stream(connect_to(io, port));
    http::request<http::string_body> req(method, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) req.set(name, value);
    req.keep_alive(false);
    if (method == http::verb::post) {
        req.set(http::field::content_type, "application/x-www-form-urlencoded");
        req.body() = body;
        req.prepare_payload();
    }
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    beast::error_code ec;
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

// The screen's text as the page keeps it, from the screen messages: each glyph outside ASCII
// as '?', which is all the tests and benchmarks read.
struct PageText {
    std::vector<std::string> rows = std::vector<std::string>(25, std::string(40, ' '));

    // Applies a screen message; false for any other message.
    bool apply(const std::string& m) {
        if (m.rfind("{\"t\":\"s\",\"u\":[", 0) != 0) return false;
        std::size_t i = 14;  // past {"t":"s","u":[
        while (i + 1 < m.size() && (m[i] == '[' || (m[i] == ',' && m[i + 1] == '['))) {
            if (m[i] == ',') ++i;
            ++i;  // '['
            const int r = std::atoi(m.c_str() + i);
            i = m.find(',', i) + 1;
            int c = std::atoi(m.c_str() + i);
            i = m.find(',', i) + 1;
            i = m.find(',', i) + 1;  // past the attribute
            ++i;                     // '"'
            while (m[i] != '"') {
                char ch = m[i];
                if (ch == '\\') {
                    ch = m[i + 1] == 'u' ? '?' : m[i + 1];
                    i += m[i + 1] == 'u' ? 6 : 2;
                } else if (static_cast<unsigned char>(ch) >= 0x80) {
                    ch = '?';
                    do ++i;
                    while ((static_cast<unsigned char>(m[i]) & 0xC0) == 0x80);
                } else {
                    ++i;
                }
                if (r >= 1 && r <= 25 && c >= 1 && c <= 40) rows[r - 1][c - 1] = ch;
                ++c;
            }
            i += 2;  // '"]'
        }
        return true;
    }
    // The text at row r (1-25), columns from..from+length-1.
    std::string at(int r, int from, std::size_t length) const {
        return rows[r - 1].substr(from - 1, length);
    }
    bool shows(int r, int c, const std::string& text) const {
        return at(r, c, text.size()) == text;
    }
};

// A page's connection to /play.
struct Player {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;

    // The handshake with `origin` ("" sends none) at `target`; false with the error when
    // refused, or when no answer came within the client's limit.
    bool open(int port, const std::string& origin, beast::error_code& ec,
              const std::string& target = "/play") {
        beast::get_lowest_layer(ws).socket() = connect_to(io, port);
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true));
        ws.set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
            if (!origin.empty()) req.set(http::field::origin, origin);
        }));
        run_with_deadline(io, beast::get_lowest_layer(ws), receive_limit, [&] {
            ws.async_handshake("127.0.0.1:" + std::to_string(port), target,
                               [&ec](beast::error_code e) { ec = e; });
        });
        return !ec;
    }
    // The next message but a heartbeat; empty once the connection has closed or nothing came
    // within `limit` (the connection is then closed).
    std::string next(std::chrono::milliseconds limit = receive_limit) {
        // One deadline for the whole wait: heartbeats do not extend it.
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            beast::error_code ec;
            buffer.clear();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            run_with_deadline(io, beast::get_lowest_layer(ws), left, [&] {
                ws.async_read(buffer, [&ec](beast::error_code e, std::size_t) { ec = e; });
            });
            if (ec) return {};
            std::string text = beast::buffers_to_string(buffer.data());
            if (text != R"({"t":"h"})") return text;
        }
    }
    // Sends a key as the page does; false once the connection is gone.
    bool key(bool extended, int code) {
        return send_text("{\"k\":[" + std::to_string(extended ? 1 : 0) + "," +
                         std::to_string(code) + "]}");
    }
    bool send_text(const std::string& text) {
        beast::error_code ec;
        ws.text(true);
        ws.write(asio::buffer(text), ec);
        return !ec;
    }
    // The connection dropped without a word, as by a network that went away.
    void drop() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

// The first word of each reference of a verse bank (its lines "REFERENCE","WORD",...).
inline std::map<std::string, std::string> load_bank(const std::string& file) {
    std::map<std::string, std::string> bank;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t a = line.find('"'), b = line.find('"', a + 1);
        const std::size_t c = line.find('"', b + 1), d = line.find('"', c + 1);
        if (d != std::string::npos)
            bank[line.substr(a + 1, b - a - 1)] = line.substr(c + 1, d - c - 1);
    }
    return bank;
}

// A screen's text without the blanks around it.
inline std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// A plain TCP connection from the loopback address `from`, with a small receive buffer when
// asked, and a receive time-out; -1 when it cannot be made.
inline int raw_connection(int port, const char* from = "127.0.0.1", int receive_buffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receive_buffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in own{};
    own.sin_family = AF_INET;
    inet_pton(AF_INET, from, &own.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace quarn::web_client
