#include "console/terminal/tty_input.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/program_end.hpp"

namespace quarn {

// Standard input stays blocking (its flags are shared with the shell): it is read only when
// poll says there is something.
void TtyInput::pump(const std::function<void(const Key&)>& take) {
    for (;;) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[256];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
        // The terminal has gone: end as on a hangup rather than wake for ever.
        if (n <= 0) throw ProgramEnd{128 + SIGHUP, ""};
        for (const Key& key :
             decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now()))
            take(key);
    }
    for (const Key& key : decoder_.expire(now())) take(key);
}

void TtyInput::discard() {
    const auto drop = [](const Key&) {};
    pump(drop);
    while (decoder_.deadline()) {
        wait(std::nullopt, -1);
        pump(drop);
    }
}

void TtyInput::wait(std::optional<Instant> timeout, int wake_fd) {
    // Bytes that may still be the start of a key are settled once the Esc delay has passed.
    if (const std::optional<Instant> settle = decoder_.deadline()) {
        const Instant left = *settle - now();
        timeout = timeout ? std::min(*timeout, left) : left;
    }
    timespec ts{};
    if (timeout) {
        if (*timeout <= Instant::zero()) return;
        ts.tv_sec = static_cast<time_t>(timeout->count() / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(timeout->count() % 1'000'000'000);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int n = ppoll(fds, 2, timeout ? &ts : nullptr, nullptr);
    if (n < 0 && errno != EINTR)
        throw std::runtime_error(std::string("waiting for keys: ") + std::strerror(errno));
    // The terminal has gone: end as on a hangup rather than wake for ever.
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
        throw ProgramEnd{128 + SIGHUP, ""};
}

}  // namespace quarn
