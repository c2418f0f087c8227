// An open file descriptor that closes itself: the one handle every data-file operation holds.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace quarn {

struct Fd {
    int fd = -1;

    Fd() = default;
    explicit Fd(int descriptor) : fd(descriptor) {}
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    bool valid() const { return fd >= 0; }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // Closes now so that a late write error is seen; gives 0 or the errno.
    int close() {
        if (fd < 0) return 0;
        const int r = ::close(std::exchange(fd, -1));
        return r == 0 ? 0 : errno;
    }
};

}  // namespace quarn
