#include "data/file_lock.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

#include "base/letter_case.hpp"
#include "base/stop_signal.hpp"
#include "data/data_path.hpp"
#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"
#include "data/file_names.hpp"
#include "data/temp_file.hpp"

namespace quarn {
namespace {

// The lock file exists but this user may open it in no way: said with its owner and mode, as
// only whoever made it (or the folder's owner) can put that right.
[[noreturn]] void cannot_open_lock(const DataPath& target, const std::string& lock) {
    struct stat st {};
    std::string why = "cannot be opened";
    if (::fstatat(target.folder.fd, lock.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        std::string owner = std::to_string(st.st_uid);
        passwd pw{}, *found = nullptr;
        std::vector<char> buf(4096);
        if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
            owner = found->pw_name;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        why += ": owned by " + owner + " with mode " + mode;
    }
    fatal_error("Lock file " + lock + " " + why, "locking " + target.name);
}

// Opens (creating it when missing) the lock file; -1 when the folder takes none. A new lock
// file gets the permission bits and group of the file it guards, so that everyone who may
// write that file may take its lock, whatever the umask of whoever came first.
int open_lock_file(const DataPath& target, const std::string& lock, const std::string& location) {
    // No link is followed and nothing blocks, so a planted link or FIFO cannot redirect it.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    struct stat data {};
    const bool guards_file =
        ::fstatat(target.folder.fd, target.name.c_str(), &data, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(data.st_mode);
    const mode_t mode = guards_file ? data.st_mode & 0666 : 0666;
    int fd = ::openat(target.folder.fd, lock.c_str(), O_RDWR | O_CREAT | O_EXCL | flags, mode);
    if (fd >= 0) {
        if (guards_file) {
            // The umask may have taken bits away; a group this user is not in is refused, and
            // then the lock is as open as the user may make it.
            if (::fchmod(fd, mode) != 0 ||
                (data.st_gid != ::getegid() &&
                 ::fchown(fd, static_cast<uid_t>(-1), data.st_gid) != 0)) {
            }
        }
        return fd;
    }
    int err = errno;
    if (err == EEXIST) {
        fd = ::openat(target.folder.fd, lock.c_str(), O_RDWR | flags);
        if (fd >= 0) return fd;
        err = errno;
    }
    if (err == EACCES || err == EPERM || err == EROFS) {
        // A lock file another user made, or a read-only folder: a local lock needs no write
        // access, and where there is no lock file at all nothing can be written either.
        fd = ::openat(target.folder.fd, lock.c_str(), O_RDONLY | flags);
        if (fd >= 0) return fd;
        if (errno == ENOENT) return -1;
        if (errno == EACCES) cannot_open_lock(target, lock);
    }
    fail_file(err, location);
}

std::string lock_name_of(const DataPath& target) {
    // Built in steps: GCC 12 at -O3 warns falsely about `"." + std::string(...)`.
    std::string name = ".";
    name += to_upper(target.name);
    name += ".lock";
    return name;
}

void pause_for(std::chrono::nanoseconds d) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(d);
    const timespec ts{static_cast<std::time_t>(s.count()), static_cast<long>((d - s).count())};
    ::nanosleep(&ts, nullptr);  // a signal cuts it short, which the caller checks for
}

// A blocked wait is woken by the kernel the moment the lock is let go, and by a terminating
// signal at once; its timer wakes it at this period only as a net, for a signal that came just
// before it blocked or a cancel requested by another thread, and for the wait's bound. Waking
// often costs much: each wake-up takes the waiter out of the kernel's queue of waiters for the
// lock and puts it back, which with a thousand waiters kept the machine busy for seconds.
constexpr std::chrono::milliseconds wake_every{1000};
// A wait without a timer polls, with pauses growing up to this.
constexpr std::chrono::milliseconds poll_at_most{50};

// The signal that wakes a blocked wait. Its handler does nothing, and is installed without
// SA_RESTART, so that the blocked flock returns EINTR.
int wake_signal() {
    return SIGRTMAX;
}

void on_wake_signal(int) {}

// The wake signal's handler, shared by the waits of all threads: put in place by the first
// and the signal's old disposition put back by the last.
std::mutex wake_handler_mutex;
int wake_handler_users = 0;
struct sigaction wake_handler_before {};

// A wait's timer: while it lives, this thread alone is sent the wake signal every
// `wake_every`, first at `first` if that is sooner, and the signal is unblocked in this thread.
// `armed()` is false when no timer could be made; the wait then polls.
class WakeTimer {
  public:
    explicit WakeTimer(std::chrono::nanoseconds first) {
        {
            const std::lock_guard<std::mutex> lock(wake_handler_mutex);
            if (wake_handler_users == 0) {
                struct sigaction sa {};
                sa.sa_handler = on_wake_signal;
                sigemptyset(&sa.sa_mask);
                sa.sa_flags = 0;
                if (::sigaction(wake_signal(), &sa, &wake_handler_before) != 0) return;
            }
            ++wake_handler_users;
            handler_ = true;
        }
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = wake_signal();
        ev._sigev_un._tid = static_cast<pid_t>(::gettid());
        if (::timer_create(CLOCK_MONOTONIC, &ev, &timer_) != 0) return;
        timer_made_ = true;
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wake_signal());
        ::pthread_sigmask(SIG_UNBLOCK, &wake, &mask_before_);
        const auto timespec_of = [](std::chrono::nanoseconds d) {
            const auto ns = std::max<std::chrono::nanoseconds::rep>(d.count(), 1);
            return timespec{static_cast<std::time_t>(ns / 1'000'000'000), ns % 1'000'000'000};
        };
        const itimerspec period{timespec_of(wake_every),
                                timespec_of(std::min<std::chrono::nanoseconds>(first, wake_every))};
        armed_ = ::timer_settime(timer_, 0, &period, nullptr) == 0;
    }
    ~WakeTimer() {
        const int saved_errno = errno;
        if (timer_made_) {
            // Deleting the timer also takes back a wake signal it has queued and not delivered,
            // so none arrives once the old disposition is back.
            ::timer_delete(timer_);
            ::pthread_sigmask(SIG_SETMASK, &mask_before_, nullptr);
        }
        if (handler_) {
            const std::lock_guard<std::mutex> lock(wake_handler_mutex);
            if (--wake_handler_users == 0)
                ::sigaction(wake_signal(), &wake_handler_before, nullptr);
        }
        errno = saved_errno;
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    bool armed() const { return armed_; }

  private:
    bool handler_ = false;
    bool timer_made_ = false;
    bool armed_ = false;
    timer_t timer_{};
    sigset_t mask_before_{};
};

// Where the file system keeps no locks (an NFS folder without a lock service, say).
bool no_locks_here(int err) {
    return err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == EBADF;
}

// Waits for the lock on `fd` until `until`; false when the file system turns out to keep no
// locks. A blocking flock takes the lock the moment its holder lets go, as the kernel wakes the
// waiter; the wake timer cuts it short now and then to look at `check` and the bound.
template <typename Check>
bool wait_for_lock(int fd, std::chrono::steady_clock::time_point until, const std::string& location,
                   const Check& check) {
    using clock = std::chrono::steady_clock;
    const WakeTimer timer(until - clock::now());
    std::chrono::nanoseconds step = std::chrono::milliseconds(1);
    for (;;) {
        check();
        if (clock::now() >= until) fatal_error("File in use by another game", location);
        if (::flock(fd, timer.armed() ? LOCK_EX : LOCK_EX | LOCK_NB) == 0) return true;
        const int err = errno;
        if (err == EINTR) continue;
        if (no_locks_here(err)) return false;
        if (err != EWOULDBLOCK) fail_file(err, location);
        // No timer to wake a blocked wait: polled, with short pauses at first, as a write takes
        // milliseconds; then a few wake-ups a second.
        const clock::time_point now = clock::now();
        if (now < until) pause_for(std::min<std::chrono::nanoseconds>(step, until - now));
        step = std::min<std::chrono::nanoseconds>(step * 2, poll_at_most);
    }
}

}  // namespace

std::filesystem::path lock_file_of(const std::filesystem::path& file) {
    const DataPath target = resolve_data_path(file, "locking " + file.filename().string());
    return target.path.parent_path() / lock_name_of(target);
}

FileLock::FileLock(const std::filesystem::path& file, const std::string& location,
                   std::chrono::milliseconds wait, const Cancel* cancel) {
    const auto end_if_cancelled = [cancel] {
        if (cancel)
            cancel->end_if_requested();
        else
            end_if_stop_signal();
    };
    const DataPath target = resolve_data_path(file, location);
    Fd f{open_lock_file(target, lock_name_of(target), location)};
    if (!f.valid()) return;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
    if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
    using clock = std::chrono::steady_clock;
    const clock::time_point until = clock::now() + wait;
    // Free at once, as it mostly is: no timer needed.
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (no_locks_here(err)) return;
        if (err != EWOULDBLOCK && err != EINTR) fail_file(err, location);
        if (!wait_for_lock(f.fd, until, location, end_if_cancelled)) return;
    }
    // Leftovers of a game killed while it wrote this file: no one else is writing it now.
    remove_stale_temp_files(target.folder.fd, target.name);
    lock_ = std::move(f);
}

FileLock::~FileLock() {
    if (lock_.valid()) ::flock(lock_.fd, LOCK_UN);
}

void check_lock_file(const std::filesystem::path& file, const std::string& location) {
    const DataPath target = resolve_data_path(file, location);
    const std::string lock = lock_name_of(target);
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Fd f{::openat(target.folder.fd, lock.c_str(), O_RDWR | flags)};
    if (!f.valid() && (errno == EACCES || errno == EPERM || errno == EROFS))
        f = Fd{::openat(target.folder.fd, lock.c_str(), O_RDONLY | flags)};
    if (f.valid()) {
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
        if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
        return;
    }
    if (errno == ENOENT) return;  // made by the first write, where the folder lets it be made
    if (errno == EACCES) cannot_open_lock(target, lock);
    fail_file(errno, location);
}

}  // namespace quarn
