#include "serve/zygote.hpp"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <vector>

#include "base/program_end.hpp"
#include "console/session.hpp"
#include "console/web/web_messages.hpp"
#include "live/live_calls.hpp"
#include "serve/event_log.hpp"
#include "serve/privileges.hpp"
#include "serve/status_datagram.hpp"
#include "serve/store_link.hpp"

namespace quarn {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// In the zygote: its end of the control channel. In a game: its socket and its status channel.
constexpr int control_fd = 3;
constexpr int game_fd = 3;
constexpr int status_fd = 4;
// The longest message the server sends: a joining name and an upgrade request, whose header the
// server has already bounded.
constexpr std::size_t message_limit = 128 * 1024;
// The live drill's calls a game keeps until it takes them.
constexpr std::size_t calls_kept = 16;
// The zygote's answer when it is ready, and before it the reason it is not.
constexpr char ready_mark = '+';

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// One datagram and the descriptors that came with it (at most two).
struct Message {
    std::string bytes;
    std::vector<int> fds;
};

// False at the end of the channel or on a failure.
bool receive(int fd, Message& m) {
    static std::vector<char> buffer(message_limit);
    iovec io{buffer.data(), buffer.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(2 * sizeof(int))> control{};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t n;
    do n = ::recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    m.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    m.fds.clear();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int one;
            std::memcpy(&one, CMSG_DATA(c) + i * sizeof(int), sizeof one);
            m.fds.push_back(one);
        }
    }
    return (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
}

// A game may signal, and trace, no process but itself: kill, tkill, tgkill and the queued
// signals aimed anywhere else, and ptrace, process_vm_readv/writev and pidfd_send_signal at
// all, fail with EPERM. The server and the game share a user, which would otherwise allow both.
bool fence_signals_and_tracing() {
#if defined(__x86_64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const auto self = static_cast<std::uint32_t>(::getpid());
    constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    const auto stmt = [](std::uint16_t code, std::uint32_t k) {
        return sock_filter{code, 0, 0, k};
    };
    const auto jump = [](std::uint16_t code, std::uint32_t k, std::uint8_t yes, std::uint8_t no) {
        return sock_filter{code, yes, no, k};
    };
    constexpr std::uint32_t nr = offsetof(seccomp_data, nr);
    constexpr std::uint32_t arg0 = offsetof(seccomp_data, args[0]);
    // Syscalls aimed at one process by its first argument, then those refused outright.
    const std::array<std::uint32_t, 5> aimed = {SYS_kill, SYS_tkill, SYS_tgkill,
                                                SYS_rt_sigqueueinfo, SYS_rt_tgsigqueueinfo};
    const std::array<std::uint32_t, 4> refused = {SYS_ptrace, SYS_process_vm_readv,
                                                  SYS_process_vm_writev, SYS_pidfd_send_signal};
    std::vector<sock_filter> f;
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
    f.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, nr));
    const std::size_t to_aimed = aimed.size() + refused.size();
    for (std::size_t i = 0; i < aimed.size(); ++i)
        // Jumps to the check of the first argument, past the rest of these tests and the
        // refusals' return and the allowing return.
        f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, aimed[i],
                         static_cast<std::uint8_t>(to_aimed - i - 1 + 2), 0));
    for (std::size_t i = 0; i < refused.size(); ++i)
        f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, refused[i],
                         static_cast<std::uint8_t>(refused.size() - i - 1 + 1), 0));
    f.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(stmt(BPF_RET | BPF_K, refuse));
    // The first argument: this process itself, or refused.
    f.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, arg0));
    f.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, self, 0, 1));
    f.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    f.push_back(stmt(BPF_RET | BPF_K, refuse));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

// In a game's process, forked by the zygote: only its socket and status channel kept, a session
// of its own, fenced in; it never returns.
[[noreturn]] void run_game(Message& m, const std::filesystem::path& folder, const IdleLimit& idle,
                           const ServedGame& game, pid_t zygote, const rlimit& files, bool store) {
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != zygote) ::_exit(128 + SIGHUP);
    // The descriptors the server was started with, not the many it raised itself to: a game
    // needs a few, and one gone wrong must not hold thousands.
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(internal_error_status);
    std::signal(SIGCHLD, SIG_DFL);
    // Its own session and process group: no terminal's signals, and no signal to its group,
    // reach another process.
    ::setsid();
    const int socket = ::fcntl(m.fds[0], F_DUPFD, status_fd + 1);
    const int status = ::fcntl(m.fds[1], F_DUPFD, status_fd + 1);
    if (socket < 0 || status < 0 || ::dup2(socket, game_fd) != game_fd ||
        ::dup2(status, status_fd) != status_fd)
        ::_exit(internal_error_status);
    ::close_range(status_fd + 1, ~0U, 0);
    ::fcntl(game_fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(status_fd, F_SETFD, FD_CLOEXEC);
    if (!fence_signals_and_tracing()) ::_exit(internal_error_status);

    const std::size_t name_end = m.bytes.find('\0');
    if (name_end == std::string::npos) ::_exit(internal_error_status);
    const std::string name = m.bytes.substr(0, name_end);
    http::request_parser<http::string_body> parser;
    parser.eager(true);
    parser.header_limit(static_cast<std::uint32_t>(message_limit));
    boost::beast::error_code ec;
    parser.put(asio::buffer(m.bytes.data() + name_end + 1, m.bytes.size() - name_end - 1), ec);
    if (ec || !parser.is_header_done()) ::_exit(internal_error_status);
    const UpgradeRequest request = parser.release();
    m = {};

    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(game_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        ::_exit(internal_error_status);
    asio::io_context io;
    tcp::socket own(io);
    own.assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), game_fd, ec);
    if (ec) ::_exit(internal_error_status);
    // Never waits: with the channel full, this status is dropped and the next tells the truth.
    const auto tell = [](const std::string& datagram) {
        [[maybe_unused]] const ssize_t n =
            ::send(status_fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    };
    // The server's calls for the live drill, taken off the channel as they come and kept
    // until the game asks; a game that does not ask keeps only the latest few.
    std::deque<LiveCall> calls;
    const auto keep_call = [&calls](std::string_view datagram) {
        std::optional<LiveCall> call = parse_call(datagram);
        if (!call) return;
        if (calls.size() >= calls_kept) calls.pop_front();
        calls.push_back(std::move(*call));
    };
    const ServerChannel channel{status_fd, [&keep_call] {
                                    std::array<char, live_datagram_limit> datagram{};
                                    for (;;) {
                                        const ssize_t n = ::recv(status_fd, datagram.data(),
                                                                 datagram.size(), MSG_DONTWAIT);
                                        if (n < 0 && errno == EINTR) continue;
                                        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
                                        if (n == 0) return false;  // the server has gone
                                        keep_call({datagram.data(), static_cast<std::size_t>(n)});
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
    if (store) classroom.store = channel_store(status_fd, keep_call);
    // A fatal error's report reaches the page; the log keeps it too, for the administrator.
    const auto played = [&](Platform& platform) {
        try {
            return game(platform, folder, classroom);
        } catch (const ProgramEnd& end) {
            if (end.status == 1 || end.status == internal_error_status)
                event_log().event(LogPriority::error, "game failed",
                                  {{"pid", ::getpid()},
                                   {"name", name},
                                   {"status", end.status},
                                   {"report", end.message}});
            throw;
        }
    };
    const int end = play_over_web_socket(io, std::move(own), request, played, idle, channel);
    tell(std::string(game_end_mark) + std::to_string(end));
    ::_exit(end);
}

// Empties the bounding set, so that nothing a game runs can ever hold a capability.
void drop_bounding_set() {
    for (int cap = 0; cap <= CAP_LAST_CAP || ::prctl(PR_CAPBSET_READ, cap) >= 0; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap) != 0 && errno == EINVAL) break;
}

// The zygote itself: set up as every game should start, then one game forked for every
// message, until the server closes the channel. It never returns.
[[noreturn]] void run_zygote(const std::optional<std::string>& user, const IdleLimit& idle,
                             const ServedGame& game, pid_t server, const sigset_t& mask,
                             const rlimit& files, bool store) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != server) ::_exit(1);
    ::prctl(PR_SET_NAME, "quarn-zygote");
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, 0) != 0 || ::dup2(null, 1) != 1) ::_exit(1);
    ::close_range(control_fd + 1, ~0U, 0);
    ::setsid();
    std::string why;
    const auto fail = [](const std::string& text) {
        [[maybe_unused]] const bool sent = send_all(control_fd, text);
        ::_exit(1);
    };
    if (::geteuid() == 0) drop_bounding_set();
    if (user && !become_user(*user, why)) fail(why);
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail(std::string("cannot forbid new privileges: ") + std::strerror(errno));
    // What a game reads of the environment: the time zone of RESULTS.CSV's times.
    const char* tz = std::getenv("TZ");
    const std::optional<std::string> zone = tz ? std::optional<std::string>(tz) : std::nullopt;
    // The strings themselves wiped, not only the list of them: they stand in the memory every
    // game would copy, and in its /proc/PID/environ.
    for (char** e = environ; e && *e; ++e) ::explicit_bzero(*e, std::strlen(*e));
    ::clearenv();
    if (zone) ::setenv("TZ", zone->c_str(), 1);
    ::tzset();
    std::signal(SIGCHLD, SIG_IGN);  // its games are reaped by the system
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, SIG_DFL);
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    if (!send_all(control_fd, std::string(1, ready_mark))) ::_exit(0);

    Message m;
    if (!receive(control_fd, m)) ::_exit(0);
    const std::filesystem::path folder = m.bytes;
    while (receive(control_fd, m)) {
        if (m.fds.size() != 2) {
            for (const int fd : m.fds) ::close(fd);
            continue;
        }
        const pid_t zygote = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) run_game(m, folder, idle, game, zygote, files, store);
        const int err = errno;
        for (const int fd : m.fds) ::close(fd);
        const std::int32_t answer = pid > 0 ? pid : -err;
        if (!send_all(control_fd,
                      std::string_view(reinterpret_cast<const char*>(&answer), sizeof answer)))
            ::_exit(0);
    }
    ::_exit(0);
}

}  // namespace

Zygote::~Zygote() {
    stop();
}

bool Zygote::start(const std::optional<std::string>& user, IdleLimit idle, ServedGame game,
                   std::string& why, bool store) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = std::string("cannot start games: ") + std::strerror(errno);
        return false;
    }
    // The descriptor limit the server was started with, before it raises its own.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) {
        why = std::string("cannot start games: ") + std::strerror(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    sigset_t all, mask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &mask);
    const pid_t server = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(ends[1], control_fd) != control_fd) ::_exit(1);
        ::fcntl(control_fd, F_SETFD, FD_CLOEXEC);
        run_zygote(user, idle, game, server, mask, files, store);
    }
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    const int err = errno;
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        why = std::string("cannot start games: ") + std::strerror(err);
        return false;
    }
    pid_ = pid;
    control_ = ends[0];
    Message ready;
    if (!receive(control_, ready) || ready.bytes != std::string(1, ready_mark)) {
        why = ready.bytes.empty() ? "cannot start games: their process ended" : ready.bytes;
        stop();
        return false;
    }
    return true;
}

bool Zygote::set_folder(const std::filesystem::path& folder) {
    return control_ >= 0 && send_all(control_, folder.string());
}

pid_t Zygote::start_game(int socket, int status, const UpgradeRequest& request,
                         const std::string& name) {
    if (control_ < 0) {
        errno = ECHILD;
        return -1;
    }
    std::ostringstream text;
    text << name << '\0' << request;
    const std::string bytes = std::move(text).str();
    iovec io{const_cast<char*>(bytes.data()), bytes.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(2 * sizeof(int))> control{};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(2 * sizeof(int));
    const std::array<int, 2> fds = {socket, status};
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof fds);
    ssize_t n;
    do n = ::sendmsg(control_, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    std::int32_t answer = 0;
    do n = ::recv(control_, &answer, sizeof answer, 0);
    while (n < 0 && errno == EINTR);
    if (n != sizeof answer) {
        errno = ECHILD;
        return -1;
    }
    if (answer < 0) {
        errno = -answer;
        return -1;
    }
    return answer;
}

void Zygote::stop() {
    if (control_ >= 0) ::close(control_);
    control_ = -1;
}

}  // namespace quarn
