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
#include <deque>
#include <vector>

#include "base/program_end.hpp"
#include "base/stop_signal.hpp"
#include "console/session.hpp"
#include "console/web/web_messages.hpp"
#include "live/live_calls.hpp"
#include "serve/event_log.hpp"
#include "serve/refusal.hpp"
#include "serve/status_datagram.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using namespace std::chrono_literals;

// After SIGTERM the children have this long to end as a signal ends them; the server is gone
// within 2 s.
constexpr auto end_limit = 1500ms;
// A game's socket, and its end of its status channel beside it; a helper's end of its pipe.
constexpr int game_fd = 3;
constexpr int status_fd = 4;
constexpr int helper_fd = 3;
// A helper's whole text ends with this, so that one cut short is not taken for a reply.
constexpr char helper_end = '\n';
// The live drill's calls a game keeps until it takes them.
constexpr std::size_t calls_kept = 16;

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

Spawner::Spawner(asio::io_context& io, ChildGame game, IdleLimit idle, std::ostream& err)
    : io_(io),
      children_(io, SIGCHLD),
      end_timer_(io),
      game_(std::move(game)),
      idle_(std::move(idle)),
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

std::string signal_text(int signal_number) {
    switch (signal_number) {
        case SIGTERM:
            return "SIGTERM";
        case SIGKILL:
            return "SIGKILL";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
    }
    return std::to_string(signal_number);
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
                           {"signal", signal_text(WTERMSIG(wait_status))},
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
        const auto game = games_.find(pid);
        if (game == games_.end()) continue;
        log_ended(pid, game->second, wait_status);
        error_code ignored;
        if (game->second.channel) game->second.channel->close(ignored);
        const PlayerId gone = game->second.order;
        games_.erase(game);
        if (events_.gone) events_.gone(gone);
    }
    stopped_if_done();
}

void Spawner::stopped_if_done() {
    if (!stopping_ || !games_.empty() || !helpers_.empty() || !stopped_) return;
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
        std::vector<pid_t> left;
        for (const auto& [pid, game] : games_) left.push_back(pid);
        left.insert(left.end(), helpers_.begin(), helpers_.end());
        for (const pid_t pid : left) kill(pid, SIGKILL);
        for (const pid_t pid : left) {
            int wait_status = 0;
            if (waitpid(pid, &wait_status, 0) != pid) continue;
            if (const auto game = games_.find(pid); game != games_.end())
                log_ended(pid, game->second, wait_status);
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
    sigset_t mask;
    const pid_t pid = fork_with_signals_blocked(mask);
    if (pid == 0) run_game(socket, request, mask, channel[1], name);
    ::close(channel[1]);
    if (pid < 0) {
        err_ << "quarn-drill: cannot start a game: " << std::strerror(errno) << std::endl;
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
    // The child has its own copy. Released first, so that the server's event loop stops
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
            std::array<char, status_limit> datagram{};
            for (;;) {
                const ssize_t n =
                    recv(channel->native_handle(), datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0) {  // the game has closed its end, or it failed
                    error_code ignored;
                    channel->close(ignored);
                    return;
                }
                const std::string_view got(datagram.data(), static_cast<std::size_t>(n));
                Played& played = game->second;
                if (const std::optional<LiveAnswer> answer = parse_answer(got)) {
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

// In the forked child: only the game's socket and its status channel kept, the server's
// descriptors left behind, a fresh io_context for the platform. It never returns.
void Spawner::run_game(tcp::socket& socket, const UpgradeRequest& request, const sigset_t& mask,
                       int status_channel, const std::string& name) {
    end_with_server(server_pid_);
    error_code ec;
    const auto protocol = socket.local_endpoint(ec).protocol();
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
    const auto tell = [](const std::string& datagram) {
        [[maybe_unused]] const ssize_t n =
            send(status_fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    };
    // The server's calls for the live drill, taken off the channel as they come and kept
    // until the game asks; a game that does not ask keeps only the latest few.
    std::deque<LiveCall> calls;
    const ServerChannel channel{
        status_fd, [&calls] {
            std::array<char, live_datagram_limit> datagram{};
            for (;;) {
                const ssize_t n = recv(status_fd, datagram.data(), datagram.size(), MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
                if (n == 0) return false;  // the server has gone
                std::optional<LiveCall> call =
                    parse_call({datagram.data(), static_cast<std::size_t>(n)});
                if (!call) continue;
                if (calls.size() >= calls_kept) calls.pop_front();
                calls.push_back(std::move(*call));
            }
        }};
    Classroom classroom;
    classroom.joining_name = name;
    classroom.report = [tell](const PlayerStatus& s) { tell(status_datagram(s)); };
    classroom.next_call = [&calls]() -> const LiveCall* {
        return calls.empty() ? nullptr : &calls.front();
    };
    classroom.take_call = [&calls] {
        if (!calls.empty()) calls.pop_front();
    };
    classroom.answer = [tell](const LiveAnswer& a) { tell(answer_datagram(a)); };
    // A fatal error's report reaches the page; the log keeps it too, for the administrator.
    const auto played = [this, &classroom, &name](Platform& platform) {
        try {
            return game_(platform, classroom);
        } catch (const ProgramEnd& end) {
            if (end.status == 1 || end.status == internal_error_status)
                event_log().event(LogPriority::error, "game failed",
                                  {{"pid", getpid()},
                                   {"name", name},
                                   {"status", end.status},
                                   {"report", end.message}});
            throw;
        }
    };
    const int end = play_over_web_socket(io, std::move(own), request, played, idle_, channel);
    _exit(end);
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
