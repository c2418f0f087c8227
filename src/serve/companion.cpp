/*
 * Forks a helper process joined to the server by a socket pair that keeps message boundaries, then
 * runs the server's end of it on the event loop. The start blocks for the helper's first datagram,
 * so it belongs before run, which takes over the descriptor. From then on sends pass through a
 * queue that flush empties as far as the socket accepts, and watch rearms itself after draining
 * what has arrived. A failed send there or a closed channel leads to end, which reports the loss
 * once; stop closes without reporting.
 */
#include "serve/companion.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace quarn {

bool start_companion(const std::string& what, const char* name, int child_fd,
                     std::size_t message_limit, const std::function<void()>& main,
                     CompanionEnd& end, std::string& first, std::string& why) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        why = "cannot start " + what + ": " + std::strerror(errno);
        return false;
    }
    for (const int e : ends) {
        const int size = static_cast<int>(2 * message_limit);
        ::setsockopt(e, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::setsockopt(e, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    // No signal reaches the child before its handlers are a program's own again.
    sigset_t all, mask;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &mask);
    const pid_t server = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the server died before the prctl took effect, no death signal would come; the
        // changed parent pid shows it.
        if (::getppid() != server) ::_exit(1);
        ::prctl(PR_SET_NAME, name);
        if (::dup2(ends[1], child_fd) != child_fd) ::_exit(1);
        ::fcntl(child_fd, F_SETFD, FD_CLOEXEC);
        ::close_range(static_cast<unsigned>(child_fd) + 1, ~0U, 0);
        // Signals are still blocked here, so one that arrived since the fork meets these
        // dispositions and not handlers inherited from the server.
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGPIPE})
            std::signal(sig, sig == SIGPIPE ? SIG_IGN : SIG_DFL);
        ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        main();
        ::_exit(1);
    }
    // Kept before the calls below can overwrite it.
    const int err = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        why = "cannot start " + what + ": " + std::strerror(err);
        return false;
    }
    end = {pid, ends[0]};
    // With the parent's copy of ends[1] closed, a companion that dies early makes recv return 0
    // instead of waiting on; `first` is then empty and the result still true.
    std::vector<char> answer(4096);
    ssize_t n;
    do n = ::recv(end.fd, answer.data(), answer.size(), 0);
    while (n < 0 && errno == EINTR);
    first = n > 0 ? std::string(answer.data(), static_cast<std::size_t>(n)) : "";
    return true;
}

void CompanionChannel::run(boost::asio::io_context& io, int fd, std::size_t message_limit,
                           Hooks hooks) {
    hooks_ = std::move(hooks);
    if (fd < 0) return;
    fd_ = fd;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    channel_ = std::make_shared<boost::asio::posix::stream_descriptor>(io, fd_);
    // One byte over the limit, so a longer datagram, cut by recv, still shows a length above
    // message_limit.
    buffer_.resize(message_limit + 1);
    watch();
}

bool CompanionChannel::send(std::string datagram, std::size_t queue_limit) {
    if (gone_ || !channel_ || waiting_.size() >= queue_limit) return false;
    waiting_.push_back(std::move(datagram));
    // This may find the companion gone; the datagram has then been offered to the gone hook with
    // the rest of the queue, and the result is still true.
    flush();
    return true;
}

void CompanionChannel::send_or_drop(const std::string& datagram) {
    if (gone_ || !channel_) return;
    [[maybe_unused]] const ssize_t n =
        ::send(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void CompanionChannel::flush() {
    while (!waiting_.empty() && !writing_ && !gone_) {
        const std::string& next = waiting_.front();
        const ssize_t n = ::send(fd_, next.data(), next.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // One write wait is pending at a time: while writing_ is set, further sends only
            // queue, which keeps their order.
            writing_ = true;
            channel_->async_wait(boost::asio::posix::stream_descriptor::wait_write,
                                 [this, keep = channel_](boost::system::error_code ec) {
                                     writing_ = false;
                                     if (!ec) flush();
                                 });
            return;
        }
        // The datagram that failed is still at the front, so end passes it on with the rest.
        if (n < 0) return end();
        waiting_.pop_front();
    }
}

void CompanionChannel::watch() {
    channel_->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                         [this, keep = channel_](boost::system::error_code ec) {
                             if (ec) return;
                             for (;;) {
                                 const ssize_t n =
                                     ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
                                 if (n < 0 && errno == EINTR) continue;
                                 if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                                 if (n <= 0) return end();
                                 hooks_.heard({buffer_.data(), static_cast<std::size_t>(n)});
                                 // The heard hook may have called stop, which resets channel_;
                                 // watch would then go through a null pointer.
                                 if (gone_) return;
                             }
                             watch();
                         });
}

void CompanionChannel::end() {
    if (gone_) return;
    gone_ = true;
    if (hooks_.gone) hooks_.gone(waiting_);
    waiting_.clear();
}

void CompanionChannel::stop() {
    if (channel_) {
        boost::system::error_code ignored;
        channel_->close(ignored);
        channel_.reset();
    }
    fd_ = -1;
    gone_ = true;
}

}  // namespace quarn
