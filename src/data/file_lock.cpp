#include "data/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>
#include <vector>

#include "base/letter_case.hpp"
#include "base/stop_signal.hpp"
#include "data/fatal_error.hpp"
#include "data/file_io.hpp"
#include "data/file_names.hpp"

namespace quarn {
namespace {

// The locks this program holds, by lock file, with how deeply each is nested. The program has
// one thread.
struct Held {
    dev_t dev;
    ino_t ino;
    int fd;
    int depth;
};
std::vector<Held>& held_locks() {
    static std::vector<Held> locks;
    return locks;
}

std::vector<Held>::iterator find_held(dev_t dev, ino_t ino) {
    std::vector<Held>& locks = held_locks();
    return std::find_if(locks.begin(), locks.end(),
                        [&](const Held& h) { return h.dev == dev && h.ino == ino; });
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

// Opens (creating it when missing) the lock file; -1 when the folder takes none.
int open_lock_file(const std::filesystem::path& lock, const std::string& location) {
    // No link is followed and nothing blocks, so a planted link or FIFO cannot redirect it.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | flags, 0666);
    if (fd >= 0) return fd;
    const int err = errno;
    if (err == EACCES || err == EPERM || err == EROFS) {
        // A lock file another user made, or a read-only folder: a local lock needs no write
        // access, and where there is no lock file at all nothing can be written either.
        fd = ::open(lock.c_str(), O_RDONLY | flags);
        if (fd >= 0) return fd;
        if (errno == ENOENT) return -1;
    }
    fail_file(err, location);
}

void pause_for(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    const timespec ts{static_cast<std::time_t>(s.count()), static_cast<long>((d - s).count())};
    ::nanosleep(&ts, nullptr);  // a signal cuts it short, which the caller checks for
}

}  // namespace

std::filesystem::path lock_file_of(const std::filesystem::path& file) {
    const std::filesystem::path target = link_target(file);
    // Built in steps: GCC 12 at -O3 warns falsely about `"." + std::string(...)`.
    std::string name = ".";
    name += to_upper(target.filename().string());
    name += ".lock";
    return target.parent_path() / name;
}

FileLock::FileLock(const std::filesystem::path& file, const std::string& location,
                   std::chrono::milliseconds wait) {
    const std::filesystem::path lock = lock_file_of(file);
    // A lock this program holds already is found without opening the file again: where locks
    // are emulated with record locks (NFS), closing any descriptor of the file would let go.
    struct stat st {};
    if (::lstat(lock.c_str(), &st) == 0) {
        if (const auto it = find_held(st.st_dev, st.st_ino); it != held_locks().end()) {
            ++it->depth;
            held_ = true;
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            return;
        }
    }
    Fd f{open_lock_file(lock, location)};
    if (f.fd < 0) return;
    if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
    if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + wait;
    std::chrono::nanoseconds step = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(f.fd, LOCK_EX | LOCK_NB) == 0) break;
        const int err = errno;
        end_if_stop_signal();
        if (err == EINTR) continue;
        // No locks on this file system (an NFS folder without a lock service, say).
        if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == EBADF) return;
        if (err != EWOULDBLOCK) fail_file(err, location);
        const clock::time_point now = clock::now();
        if (now >= until) fatal_error("File in use by another game", location);
        // Short pauses at first, as a write takes milliseconds; then a few wake-ups a second.
        pause_for(std::min<std::chrono::nanoseconds>(step, until - now));
        end_if_stop_signal();
        step = std::min<std::chrono::nanoseconds>(step * 2, std::chrono::milliseconds(50));
    }
    held_locks().push_back({st.st_dev, st.st_ino, f.release(), 1});
    held_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

FileLock::~FileLock() {
    if (!held_) return;
    const auto it = find_held(dev_, ino_);
    if (it == held_locks().end() || --it->depth > 0) return;
    ::close(it->fd);  // lets the lock go
    held_locks().erase(it);
}

}  // namespace quarn
