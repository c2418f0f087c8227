/*
 * Turns signals into flags that the main flow reads when it is ready. on_signal sets a flag, or
 * passes a terminating signal to note_stop_signal, and then writes a byte to the self-pipe, so a
 * flow woken by the pipe finds the flag already set. The flags and the write end are file-wide
 * because a handler has no object to reach, which is why only one SignalGuard may live at a time.
 */
#include "console/terminal/terminal_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "base/stop_signal.hpp"

namespace quarn {
namespace {

// Set by the signal handlers, acted on by the main flow.
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t suspend_asked = 0;
int wake_write_fd = -1;  // write end of the self-pipe that wakes the wait

// Keeps to what is allowed inside a handler: flag writes and write(). errno is put back so that
// the interrupted code still sees its own. A write that fails on a full pipe loses nothing, since
// the pipe is already readable.
extern "C" void on_signal(int sig) {
    const int saved_errno = errno;
    switch (sig) {
        case SIGWINCH:
            resized = 1;
            break;
        case SIGCONT:
            continued = 1;
            break;
        case SIGTSTP:
            suspend_asked = 1;
            break;
        default:
            note_stop_signal(sig);
    }
    if (wake_write_fd >= 0) {
        const char byte = 0;
        [[maybe_unused]] ssize_t n = write(wake_write_fd, &byte, 1);
    }
    errno = saved_errno;
}

constexpr std::array<int, 7> handled_signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                                SIGTSTP, SIGCONT, SIGWINCH};

// Several arrivals before a call count as one.
bool take(volatile std::sig_atomic_t& flag) {
    if (flag == 0) return false;
    flag = 0;
    return true;
}

}  // namespace

SignalGuard::SignalGuard() {
    static_assert(handled_signals.size() == std::tuple_size_v<decltype(old_)>);
    clear_stop_signal();
    resized = 0;
    continued = 0;
    suspend_asked = 0;
    if (pipe2(pipe_fds_, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    // Set before the handlers go in, so that the first signal can already wake the wait.
    wake_write_fd = pipe_fds_[1];
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (std::size_t i = 0; i < handled_signals.size(); ++i) {
        // A signal that ends the program interrupts whatever call it meets (a lock wait,
        // say) instead of letting it go on.
        const int sig = handled_signals[i];
        const bool ends = sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH;
        sa.sa_flags = ends ? 0 : SA_RESTART;
        sigaction(sig, &sa, &old_[i]);
    }
}

// The old handlers return first; while ours were installed, one could still write to a closed
// descriptor.
SignalGuard::~SignalGuard() {
    for (std::size_t i = 0; i < handled_signals.size(); ++i)
        sigaction(handled_signals[i], &old_[i], nullptr);
    wake_write_fd = -1;
    close(pipe_fds_[0]);
    close(pipe_fds_[1]);
}

// Ends when the empty non-blocking pipe makes read fail; on a blocking one it would hang here.
void SignalGuard::drain() const {
    char buf[64];
    while (read(pipe_fds_[0], buf, sizeof buf) > 0) {
    }
}

bool SignalGuard::take_resized() const {
    return take(resized);
}
bool SignalGuard::take_continued() const {
    return take(continued);
}
bool SignalGuard::take_suspend() const {
    return take(suspend_asked);
}

void SignalGuard::stop_process(bool whole_group) const {
    suspend_asked = 0;
    struct sigaction dfl {
    }, ours{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    if (whole_group)
        kill(0, SIGTSTP);
    else
        raise(SIGTSTP);
    // Runs only after the process is continued. SIGCONT has by then gone through on_signal, so its
    // byte and flag are dropped here, and a resize during the stop is not reported by take_resized
    // either.
    sigaction(SIGTSTP, &ours, nullptr);
    drain();
    continued = 0;
    resized = 0;
}

}  // namespace quarn
