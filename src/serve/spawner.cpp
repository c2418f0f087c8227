#include "serve/spawner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/asio/read.hpp>
#include <boost/asio/streambuf.hpp>
#include <csignal>
#include <cstring>
#include <vector>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "console/session.hpp"
#include "console/web/web_messages.hpp"
#include "live/live_calls.hpp"
#include "serve/event_log.hpp"
#include "serve/refusal.hpp"
#include "serve/status_datagram.hpp"
#include "store/store_requests.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

// After SIGTERM the children have this long to end as a signal ends them; the server is gone
// within 2 s.
constexpr auto end_limit = 1500ms;
// A helper's end of its pipe.
constexpr int helper_fd = 3;
// A helper's whole text ends with this, so that one cut short is not taken for a reply.
constexpr char helper_end = '\n';

// The server's signal handlers are the event loop's alone: blocked across the fork, so that
// none runs in the child, and left to the default there before the child unblocks them.
// Nothing of the server's io_context is used in a child (each makes its own, after closing
// every descriptor it does not keep), so Asio needs no notice of the fork.
pid_t fork_with_signals_blocked(sigset_t& mask) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &mask);
    const pid_t pid = fork();
    if (pid == 0)
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) std::signal(sig, SIG_DFL);
    else
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    return pid;
}

// A child whose server dies unasked ends with it: its players, or its teacher, have gone.
void end_with_server(pid_t server) {
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != server) _exit(128 + SIGHUP);
}

extern "C" void on_helper_stop_signal(int sig) {
    note_stop_signal(sig);
}

bool write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// In a forked helper: only its pipe kept, a terminating signal noted so that a lock wait ends
// at once, as in a terminal game. It never returns.
[[noreturn]] void helper_child(int pipe_end, const std::function<std::string()>& work,
                               const sigset_t& mask, pid_t server) {
    end_with_server(server);
    const int moved = fcntl(pipe_end, F_DUPFD, helper_fd + 1);
    if (moved < 0 || dup2(moved, helper_fd) != helper_fd) _exit(internal_error_status);
    close_range(helper_fd + 1, ~0U, 0);
    clear_stop_signal();
    struct sigaction sa {};
    sa.sa_handler = on_helper_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: a blocked lock wait returns and looks at the signal
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    std::string text = work();
    text += helper_end;
    _exit(write_whole(helper_fd, text) ? 0 : internal_error_status);
}

}  // namespace

Spawner::Spawner(asio::io_context& io, Zygote& zygote, std::ostream& err)
    : io_(io),
      children_(io, SIGCHLD),
      end_timer_(io),
      zygote_(zygote),
      err_(err),
      server_pid_(getpid()) {}

Spawner::~Spawner() = default;

void Spawner::start() {
    watch_children();
}

void Spawner::watch_children() {
    children_.async_wait([this](error_code ec, int) {
        if (ec) return;
        reap();
        watch_children();
    });
}

namespace {

// The scores of a game's last status ("812", "310,-50"), or "" before it had any.
std::string last_scores(const std::string& status) {
    constexpr std::string_view mark = "\"scores\":[";
    const std::size_t at = status.find(mark);
    if (at == std::string::npos) return "";
    const std::size_t from = at + mark.size();
    const std::size_t end = status.find(']', from);
    return end == std::string::npos ? "" : status.substr(from, end - from);
}

}  // namespace

void Spawner::log_ended(pid_t pid, const Played& game, int wait_status) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - game.started)
                             .count();
    const std::string scores = last_scores(game.status);
    if (WIFSIGNALED(wait_status))
        event_log().event(LogPriority::warning, "game ended",
                          {{"pid", pid},
                           {"name", game.name},
                           {"client", game.client},
                           {"signal", signal_name(WTERMSIG(wait_status))},
                           {"score", scores},
                           {"seconds", seconds}});
    else
        event_log().event(LogPriority::info, "game ended",
                          {{"pid", pid},
                           {"name", game.name},
                           {"client", game.client},
                           {"status", WEXITSTATUS(wait_status)},
                           {"score", scores},
                           {"seconds", seconds}});
}

void Spawner::reap() {
    int wait_status = 0;
    for (pid_t pid; (pid = waitpid(-1, &wait_status, WNOHANG)) > 0;) {
        helpers_.erase(pid);
        if (pid != zygote_.pid()) continue;
        zygote_gone_ = true;
        if (!stopping_)
            err_ << "quarn-drill: the process games start from has ended; no new game can start"
                 << std::endl;
    }
    stopped_if_done();
}

void Spawner::stopped_if_done() {
    if (!stopping_ || !games_.empty() || !helpers_.empty() || !stopped_) return;
    // The zygote last, once every game has gone: it ends once its last child is gone.
    zygote_.stop();
    if (!zygote_gone_ && zygote_.pid() > 0) return;
    end_timer_.cancel();
    std::function<void()> stopped = std::move(stopped_);
    stopped_ = nullptr;
    stopped();
}

void Spawner::stop(std::function<void()> stopped) {
    if (stopping_) return;
    stopping_ = true;
    stopped_ = std::move(stopped);
    for (const auto& [pid, game] : games_) kill(pid, SIGTERM);
    for (const pid_t pid : helpers_) kill(pid, SIGTERM);
    end_timer_.expires_after(end_limit);
    end_timer_.async_wait([this](error_code ec) {
        if (ec) return;
        for (const auto& [pid, game] : games_) kill(pid, SIGKILL);
        for (const pid_t pid : helpers_) kill(pid, SIGKILL);
        for (const pid_t pid : helpers_) waitpid(pid, nullptr, 0);
        for (const auto& [pid, game] : games_) log_ended(pid, game, SIGKILL);
        // The games are the zygote's children: it waits for them before it ends.
        if (!zygote_gone_ && zygote_.pid() > 0) {
            zygote_.stop();
            waitpid(zygote_.pid(), nullptr, 0);
            zygote_gone_ = true;
        }
        games_.clear();
        helpers_.clear();
        stopped_if_done();
    });
    stopped_if_done();
}

bool Spawner::send_to(PlayerId id, const std::string& datagram) {
    for (const auto& [pid, game] : games_) {
        if (game.order != id) continue;
        if (!game.channel || !game.channel->is_open()) return false;
        for (;;) {
            const ssize_t n = send(game.channel->native_handle(), datagram.data(), datagram.size(),
                                   MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n == static_cast<ssize_t>(datagram.size());
        }
    }
    return false;
}

std::vector<LiveHost::Game> Spawner::games_seen() const {
    std::vector<LiveHost::Game> out;
    for (const auto& [pid, game] : games_) out.push_back({game.order, game.name, game.screen});
    std::sort(out.begin(), out.end(),
              [](const LiveHost::Game& a, const LiveHost::Game& b) { return a.id < b.id; });
    return out;
}

std::string Spawner::players_json() const {
    std::vector<const Played*> playing;
    for (const auto& [pid, game] : games_) playing.push_back(&game);
    std::sort(playing.begin(), playing.end(),
              [](const Played* a, const Played* b) { return a->order < b->order; });
    std::string out = "[";
    for (const Played* p : playing) {
        out += p == playing.front() ? "{" : ",{";
        out += "\"name\":" + json_string(p->name) + "," +
               (p->status.empty() ? "\"screen\":\"\",\"players\":0,\"drill\":0,\"scores\":[]"
                                  : p->status) +
               "}";
    }
    return out + "]";
}

void Spawner::start_game(tcp::socket socket, const UpgradeRequest& request, std::string name) {
    // The status channel: one datagram a status, so that each is read whole or not at all.
    int channel[2];
    // Out of descriptors or processes, the page is told the game is full, as it is.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(errno) << std::endl;
        refuse_full(std::move(socket), request);
        return;
    }
    error_code peer_ec;
    const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
    std::string client = peer_ec ? std::string() : peer.address().to_string();
    const pid_t pid = zygote_.start_game(socket.native_handle(), channel[1], request, name);
    const int err = errno;
    ::close(channel[1]);
    if (pid < 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(err) << std::endl;
        ::close(channel[0]);
        refuse_full(std::move(socket), request);
        return;
    }
    Played& game = games_[pid];
    game.order = ++games_started_;
    game.name = std::move(name);
    game.client = std::move(client);
    game.started = std::chrono::steady_clock::now();
    event_log().event(LogPriority::info, "game started",
                      {{"pid", pid}, {"name", game.name}, {"client", game.client}});
    game.channel = std::make_shared<asio::posix::stream_descriptor>(io_, channel[0]);
    watch_status(pid);
    // The game has its own copy. Released first, so that the server's event loop stops
    // watching it, then closed.
    ::close(socket.release());
}

// The latest status of a game is kept; older ones still queued are read past. The channel
// closes with the game, or when the game is reaped.
void Spawner::watch_status(pid_t pid) {
    const auto found = games_.find(pid);
    if (found == games_.end()) return;
    std::shared_ptr<asio::posix::stream_descriptor> channel = found->second.channel;
    channel->async_wait(
        asio::posix::stream_descriptor::wait_read, [this, pid, channel](error_code ec) {
            if (ec) return;
            const auto game = games_.find(pid);
            if (game == games_.end() || game->second.channel != channel) return;
            // Room for a store's ask, the longest datagram a game sends.
            std::array<char, store_datagram_limit> datagram{};
            for (;;) {
                const ssize_t n =
                    recv(channel->native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0) {  // the game has ended, or its channel failed: it counts no more
                    error_code ignored;
                    channel->close(ignored);
                    // Its exit status as it said last; one that said none was killed.
                    const std::optional<int> end = game->second.exit_status;
                    log_ended(pid, game->second, end ? W_EXITCODE(*end, 0) : SIGKILL);
                    const PlayerId gone = game->second.order;
                    games_.erase(game);
                    if (events_.gone) events_.gone(gone);
                    stopped_if_done();
                    return;
                }
                const std::string_view got(datagram.data(), static_cast<std::size_t>(n));
                Played& played = game->second;
                if (got.rfind(game_end_mark, 0) == 0) {
                    played.exit_status =
                        std::atoi(std::string(got.substr(game_end_mark.size())).c_str());
                } else if (got.rfind(store_ask_word, 0) == 0) {
                    if (events_.store) events_.store(played.order, got);
                } else if (const std::optional<LiveAnswer> answer = parse_answer(got)) {
                    if (events_.answer) events_.answer(played.order, *answer);
                } else if (const std::optional<std::string> status = status_members(got)) {
                    played.status = *status;
                    played.screen = std::string(got.substr(0, got.find('\n')));
                    if (events_.status) events_.status({played.order, played.name, played.screen});
                }
                // The handlers may have ended the game's entry.
                if (games_.find(pid) == games_.end()) return;
            }
            watch_status(pid);
        });
}

void Spawner::run_helper(const std::function<std::string()>& work,
                         std::function<void(std::optional<std::string>)> done) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        err_ << "quarn-drill: cannot start a helper: " << std::strerror(errno) << std::endl;
        asio::post(io_, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    sigset_t mask;
    const pid_t pid = fork_with_signals_blocked(mask);
    if (pid == 0) helper_child(ends[1], work, mask, server_pid_);
    ::close(ends[1]);
    if (pid < 0) {
        err_ << "quarn-drill: cannot start a helper: " << std::strerror(errno) << std::endl;
        ::close(ends[0]);
        asio::post(io_, [done = std::move(done)] { done(std::nullopt); });
        return;
    }
    helpers_.insert(pid);
    auto pipe = std::make_shared<asio::posix::stream_descriptor>(io_, ends[0]);
    auto text = std::make_shared<std::string>();
    asio::async_read(*pipe, asio::dynamic_buffer(*text),
                     [pipe, text, done = std::move(done)](error_code ec, std::size_t) {
                         // Its whole text, ended as the helper ends it, or nothing.
                         if (ec != asio::error::eof || text->empty() || text->back() != helper_end)
                             return done(std::nullopt);
                         text->pop_back();
                         done(std::move(*text));
                     });
}

}  // namespace quarn
