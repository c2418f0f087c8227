// A piece of a test run in a child process of its own: for what must not touch the test
// process (a file-size limit, signal handlers, a lock held by someone else) or might block.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/program_end.hpp"
#include "data/fatal_error.hpp"

namespace quarn::test {

// Writes `text` to the test process from the child.
inline void tell(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

struct ChildResult {
    bool timed_out = false;
    int status = -1;  // the exit status, or 128 + the signal that killed the child
    std::string output;
    double seconds = 0;  // from the start until the child ended
};

class Child {
  public:
    // Starts `body` in a child, which ends with the status it gives. A FatalError that escapes
    // is told as its text and gives status 3; a ProgramEnd gives its status.
    explicit Child(const std::function<int(int out)>& body) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        start_ = std::chrono::steady_clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            int status;
            try {
                status = body(fds[1]);
            } catch (const FatalError& e) {
                tell(fds[1], e.text());
                status = 3;
            } catch (const ProgramEnd& e) {
                status = e.status;
            }
            ::_exit(status);
        }
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // Reads what the child tells until `text` is among it; false when the time runs out first
    // or the child stops telling.
    bool wait_for(std::string_view text,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (output_.find(text) == std::string::npos)
            if (!read_some(until)) return false;
        return true;
    }

    // Waits for the child to end, killing it when `timeout` passes first.
    ChildResult finish(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        ChildResult r;
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (read_some(until)) {
        }
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        while (done == 0 && std::chrono::steady_clock::now() < until) {
            ::usleep(2000);
            done = ::waitpid(pid_, &status, WNOHANG);
        }
        if (done == 0) {
            r.timed_out = true;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        r.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        pid_ = -1;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.output = output_;
        return r;
    }

  private:
    // False at the end of the output or when the time is up.
    bool read_some(std::chrono::steady_clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::chrono::steady_clock::time_point start_;
};

// Runs `body` in a child and waits for it.
inline ChildResult run_in_child(const std::function<int(int out)>& body,
                                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    Child child(body);
    return child.finish(timeout);
}

}  // namespace quarn::test
