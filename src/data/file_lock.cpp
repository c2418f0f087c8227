#include "data/file_lock.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "base/letter_case.hpp"
#include "base/stop_signal.hpp"
#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"
#include "data/file_io.hpp"
#include "data/file_names.hpp"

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
    std::chrono::nanoseconds step = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(f.fd, LOCK_EX | LOCK_NB) == 0) break;
        const int err = errno;
        end_if_cancelled();
        if (err == EINTR) continue;
        // No locks on this file system (an NFS folder without a lock service, say).
        if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL || err == EBADF) return;
        if (err != EWOULDBLOCK) fail_file(err, location);
        const clock::time_point now = clock::now();
        if (now >= until) fatal_error("File in use by another game", location);
        // Short pauses at first, as a write takes milliseconds; then a few wake-ups a second.
        pause_for(std::min<std::chrono::nanoseconds>(step, until - now));
        end_if_cancelled();
        step = std::min<std::chrono::nanoseconds>(step * 2, std::chrono::milliseconds(50));
    }
    // Leftovers of a game killed while it wrote this file: no one else is writing it now.
    remove_stale_temp_files(target.folder.fd, target.name);
    lock_ = std::move(f);
}

}  // namespace quarn
