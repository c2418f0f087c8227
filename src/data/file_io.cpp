#include "data/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <new>
#include <vector>

#include "base/letter_case.hpp"
#include "data/fatal_error.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

constexpr char end_mark = 26;  // Ctrl+Z: where readers see the data end

// Gives 0 when all went well, EFBIG past the size limit (a file that grows while it is read
// included), otherwise the errno.
int read_all(int fd, std::string& out, std::size_t limit = data_file_limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (out.size() + static_cast<std::size_t>(n) > limit) return EFBIG;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// A file larger than any data file the game writes is refused before a byte of it is read:
// a sparse file of gigabytes takes no room on disk, but would take its size in memory and time.
int check_size(const struct stat& st, std::size_t limit = data_file_limit) {
    return st.st_size > static_cast<off_t>(limit) ? EFBIG : 0;
}

// Whether users other than this one may change the folder's entries: a group or everyone, or
// another user who owns it (root may change anything anyway, so a folder of root's alone is
// no one else's).
bool others_may_write(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 ||
           (folder.st_uid != ::geteuid() && folder.st_uid != 0);
}

bool may_follow(const struct stat& link, const struct stat& folder) {
    return !others_may_write(folder) || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::optional<std::string> read_link(int folder, const std::string& name) {
    std::string to(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(folder, name.c_str(), to.data(), to.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < to.size()) {
            to.resize(static_cast<std::size_t>(n));
            return to;
        }
        to.resize(to.size() * 2);
    }
}

// Opens `folder` one name at a time, so that a link on the way (a folder another user swapped
// for a link, say) is followed only as may_follow allows; a refused link gives ELOOP, which
// reports as a path/file access error. Each step needs only the right to search the folder
// above, as the system's own lookup does; with `make`, a folder missing on the way is made there
// and then, so nothing is ever made through a refused link. Gives an invalid Fd and the errno in
// `err` on failure.
Fd open_folder_checked(const fs::path& folder, int& err, bool make = false) {
    constexpr int most_links = 40;
    std::vector<std::string> todo;  // the names still to go, the next one last
    const auto push_front = [&todo](const fs::path& p) {
        std::vector<std::string> names;
        for (const fs::path& part : p.relative_path()) names.push_back(part.string());
        todo.insert(todo.end(), names.rbegin(), names.rend());
    };
    const auto fail = [&err](int e) {
        err = e;
        return Fd{};
    };
    Fd dir{::open(folder.is_absolute() ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (!dir.valid()) return fail(errno);
    push_front(folder);
    int links = 0, made = 0;
    while (!todo.empty()) {
        const std::string name = todo.back();
        todo.pop_back();
        if (name.empty() || name == ".") continue;
        struct stat st {};
        if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || !make || name == "..") return fail(errno);
            // 0777 less the umask, as any program makes a folder; one made meanwhile by someone
            // else is looked at again like any other.
            if (++made > most_links) return fail(ENOENT);
            if (::mkdirat(dir.fd, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(errno);
            todo.push_back(name);
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat holder {};
            if (::fstat(dir.fd, &holder) != 0) return fail(errno);
            if (++links > most_links || !may_follow(st, holder)) return fail(ELOOP);
            const std::optional<std::string> to = read_link(dir.fd, name);
            if (!to) return fail(errno);
            const fs::path next(*to);
            if (next.is_absolute()) {
                dir = Fd{::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)};
                if (!dir.valid()) return fail(errno);
            }
            push_front(next);
            continue;
        }
        Fd down{::openat(dir.fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
        if (!down.valid()) return fail(errno);
        dir = std::move(down);
    }
    // Opened for reading where the folder allows it, for its listing and its sync.
    if (Fd readable{::openat(dir.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; readable.valid())
        return readable;
    return dir;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the name `name` in `folder` still is the file open as `fd`.
bool still_named(int folder, const std::string& name, int fd) {
    struct stat by_name {
    }, by_fd{};
    return ::fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
}

// Removes the temporary name, unless someone has put another file there meanwhile.
void remove_temp(int folder, const TempFile& temp) {
    if (temp.fd.valid() && still_named(folder, temp.name, temp.fd.fd))
        ::unlinkat(folder, temp.name.c_str(), 0);
}

// --- the steps of a replace ---

// The file being replaced, checked: a regular file this user may write, or none yet.
std::optional<struct stat> file_to_replace(const DataPath& target, const std::string& location) {
    struct stat old {};
    if (::fstatat(target.folder.fd, target.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) fail_file(errno, location);
        return std::nullopt;
    }
    if (!S_ISREG(old.st_mode)) fatal_error(FileError::path_access, location);
    if (::faccessat(target.folder.fd, target.name.c_str(), W_OK, AT_EACCESS) != 0)
        fail_file(errno, location);
    return old;
}

// The new content in a temporary file beside the old one, with the old one's mode and group,
// written and synced through the descriptor that made it.
TempFile write_temp_copy(const DataPath& target, std::string_view bytes,
                         const std::optional<struct stat>& old, const std::string& location) {
    // Never more open than the file it replaces, while it is being written.
    int err = 0;
    TempFile temp =
        make_temp_file(target.folder.fd, target.name, old ? old->st_mode & 0666 : 0666, err);
    if (!temp.fd.valid()) fail_file(err, location);
    const auto give_up = [&](int e) {
        remove_temp(target.folder.fd, temp);
        fail_file(e, location);
    };
    if (old) {
        // Keeps a list shared by a group writable for that group; refused when this user is
        // not in it, which changes nothing for the owner, so a refusal is let pass.
        if (old->st_gid != ::getegid() &&
            ::fchown(temp.fd.fd, static_cast<uid_t>(-1), old->st_gid) != 0) {
        }
        // The read and write bits only: a planted set-user-id or executable file becomes no
        // program of this user's.
        if (::fchmod(temp.fd.fd, old->st_mode & 0666) != 0) give_up(errno);
    }
    if (const int e = write_all_at(temp.fd.fd, bytes, 0)) give_up(e);
    if (::fsync(temp.fd.fd) != 0) give_up(errno);
    return temp;
}

// Whether the folder will refuse the rename over `old`: a sticky folder, and a file neither this
// user nor the folder's owner owns (root may do it anyway). Known before any temporary copy is
// made, so that the in-place write makes none.
bool folder_refuses_replace(int folder, const struct stat& old) {
    struct stat st {};
    const uid_t me = ::geteuid();
    return ::fstat(folder, &st) == 0 && (st.st_mode & S_ISVTX) != 0 && old.st_uid != me &&
           st.st_uid != me && me != 0;
}

// Renames the temporary file over the target. False, with the temporary file gone, when the
// folder forbids replacing that file (a sticky folder and another user's file).
bool rename_over(const DataPath& target, TempFile& temp, const std::string& location) {
    // A name someone else could have swapped meanwhile is never put in place.
    if (!still_named(target.folder.fd, temp.name, temp.fd.fd))
        fatal_error(FileError::path_access, location);
    if (::renameat(target.folder.fd, temp.name.c_str(), target.folder.fd, target.name.c_str()) == 0)
        return true;
    const int err = errno;
    remove_temp(target.folder.fd, temp);
    if (err == EPERM) return false;
    fail_file(err, location);
}

// Room for `size` bytes in the open file, before any of its bytes change: the file-size limit
// and, where the file system can say so, the disk. Gives 0 or the errno.
int check_room(int fd, off_t old_size, off_t size) {
    if (size <= old_size) return 0;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > limit.rlim_cur)
        return EFBIG;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        return errno;
    return 0;  // no way to reserve here: the write itself tells
}

// Where the folder forbids the rename: the new content written into the file itself, under
// its lock. Room is checked before any byte changes, and only what differs is written, in one
// write: for an append, the new records after the old ones, so that a program killed at any
// point leaves the old records whole, with or without the new ones. A shorter content ends in a
// Ctrl+Z until the file is cut to length, so that readers never see the old records' remains
// behind the new ones. Only a machine that stops in the middle of that one write can leave a
// last record cut short.
void write_in_place(const DataPath& target, const struct stat& old, std::string_view bytes,
                    const std::string& location) {
    Fd f{::openat(target.folder.fd, target.name.c_str(),
                  O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    if (!f.valid()) fail_file(errno, location);
    struct stat now {};
    if (::fstat(f.fd, &now) != 0) fail_file(errno, location);
    if (!S_ISREG(now.st_mode) || !same_file(now, old))
        fatal_error(FileError::path_access, location);
    if (!sole_name(target.folder.fd, target.name, f.fd)) refuse_linked(location);
    if (const int err = check_size(now)) fail_file(err, location);
    std::string current;
    if (const int err = read_all(f.fd, current)) fail_file(err, location);
    if (const int err =
            check_room(f.fd, static_cast<off_t>(current.size()), static_cast<off_t>(bytes.size())))
        fail_file(err, location);

    std::size_t same = 0;
    while (same < bytes.size() && same < current.size() && bytes[same] == current[same]) ++same;
    std::string tail(bytes.substr(same));
    if (bytes.size() < current.size()) tail += end_mark;
    if (const int err = write_all_at(f.fd, tail, static_cast<off_t>(same))) {
        // Puts the old bytes back, as far as the disk lets it.
        (void)write_all_at(f.fd, std::string_view(current).substr(same), static_cast<off_t>(same));
        if (::ftruncate(f.fd, static_cast<off_t>(current.size())) != 0) {
        }
        fail_file(err, location);
    }
    if (::ftruncate(f.fd, static_cast<off_t>(bytes.size())) != 0) fail_file(errno, location);
    if (::fsync(f.fd) != 0) fail_file(errno, location);
    if (const int err = f.close()) fail_file(err, location);
}

}  // namespace

int write_all_at(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return 0;
}

Fd open_data_folder(const fs::path& folder, int& err, bool make) {
    return open_folder_checked(folder.empty() ? fs::path(".") : folder, err, make);
}

// Its link count is looked at before and after the look at its name, with
// nothing linked or unlinked between the two (the change time stays), so that a link made and
// removed meanwhile cannot slip through.
bool sole_name(int folder, const std::string& name, int fd) {
    struct stat before {
    }, after{};
    if (::fstat(fd, &before) != 0 || before.st_nlink != 1) return false;
    if (!still_named(folder, name, fd)) return false;
    return ::fstat(fd, &after) == 0 && after.st_nlink == 1 &&
           after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
           after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

void refuse_linked(const std::string& location) {
    fatal_error(
        "File has other links, which may lead to another user's file, and the folder forbids "
        "replacing it",
        location);
}

void fail_file(int err, const std::string& location) {
    switch (err) {
        case ENOENT:
            fatal_error(FileError::file_not_found, location);
        case EACCES:
        case EPERM:
        case EROFS:
            fatal_error(FileError::permission_denied, location);
        case ENOSPC:
        case EDQUOT:
            fatal_error(FileError::disk_full, location);
        case EFBIG:
            // Past the file-size limit (ulimit -f) or the file system's largest file.
            fatal_error("File too large", location);
        case ENOMEM:
            fatal_error("Out of memory", location);
        default:
            fatal_error(FileError::path_access, location);
    }
}

DataPath resolve_data_path(const fs::path& file, const std::string& location,
                           bool missing_folder_ok) {
    // The same bound as the system's own.
    constexpr int most_links = 40;
    fs::path p = file;
    for (int hop = 0; hop <= most_links; ++hop) {
        int err = 0;
        Fd folder = open_folder_checked(p.parent_path(), err);
        if (!folder.valid() && err == ENOENT && missing_folder_ok)
            return {Fd{}, p.filename().string(), p};
        if (!folder.valid()) fail_file(err, location);
        DataPath at{std::move(folder), p.filename().string(), p};
        if (at.name.empty() || at.name == "." || at.name == "..")
            fatal_error(FileError::path_access, location);
        struct stat st {};
        if (::fstatat(at.folder.fd, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return at;  // a file to be made
            fail_file(errno, location);
        }
        if (!S_ISLNK(st.st_mode)) return at;
        struct stat holder {};
        if (::fstat(at.folder.fd, &holder) != 0) fail_file(errno, location);
        if (!may_follow(st, holder)) fatal_error(FileError::path_access, location);
        const std::optional<std::string> to = read_link(at.folder.fd, at.name);
        if (!to) fail_file(errno, location);
        const fs::path next(*to);
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    fatal_error(FileError::path_access, location);  // a loop of links
}

std::optional<std::string> read_data_file(const fs::path& file, const std::string& location,
                                          bool missing_ok, struct stat* status, std::size_t limit) {
    const DataPath at = resolve_data_path(file, location, missing_ok);
    if (!at.folder.valid()) return std::nullopt;  // a folder not there holds no file
    // Without O_NONBLOCK a FIFO would hold the open until some writer came along; without
    // O_NOFOLLOW a link put in place since the look above would be followed unchecked.
    Fd f{::openat(at.folder.fd, at.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (!f.valid() && errno == ENOENT && missing_ok) return std::nullopt;
    if (!f.valid()) fail_file(errno, location);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
    if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
    if (const int err = check_size(st, limit)) fail_file(err, location);
    std::string bytes;
    try {
        if (const int err = read_all(f.fd, bytes, limit)) fail_file(err, location);
    } catch (const std::bad_alloc&) {
        fail_file(ENOMEM, location);
    }
    if (status) *status = st;
    return bytes;
}

TempFile make_temp_file(int folder, const std::string& name, mode_t mode, int& err) {
    constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr int tries = 100;
    for (int t = 0; t < tries; ++t) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            // Only where the system has no random source yet: names unlikely to meet.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            for (std::size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>((now >> (i * 5)) ^ (::getpid() >> i) ^ t);
        }
        // Built in steps: GCC 12 at -O3 warns falsely about `"." + std::string(...)`.
        std::string temp = ".";
        temp += name;
        temp += '.';
        for (const unsigned char r : random) temp += letters[r % (sizeof letters - 1)];
        Fd fd{::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode)};
        if (fd.valid()) {
            (void)::flock(fd.fd, LOCK_EX | LOCK_NB);  // held until the descriptor closes
            return {std::move(fd), temp};
        }
        if (errno != EEXIST) {
            err = errno;
            return {};
        }
    }
    err = EEXIST;
    return {};
}

namespace {

bool is_temp_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A temporary name the game makes for the data file `name`, the name in any letter case: "." +
// name + "." and six letters or digits, for the file itself and for its copies, whose names are
// the data file's with ".bak" (a verse bank's backup) or "." and a number (the list's backups)
// added.
bool is_temp_name_of(const std::string& entry, const std::string& name) {
    constexpr std::size_t suffix = 6;
    if (entry.size() < name.size() + 2 + suffix || entry[0] != '.') return false;
    if (to_upper(entry.substr(1, name.size())) != to_upper(name)) return false;
    const std::size_t tail = entry.size() - suffix;
    if (entry[tail - 1] != '.') return false;
    for (std::size_t i = tail; i < entry.size(); ++i)
        if (!is_temp_letter(entry[i])) return false;
    // What stands between the name and the six letters: nothing, ".bak" or "." and digits.
    const std::string middle = entry.substr(1 + name.size(), tail - 1 - (1 + name.size()));
    if (middle.empty() || to_upper(middle) == ".BAK") return true;
    return middle.size() > 1 && middle[0] == '.' &&
           middle.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Whether this user may remove `st` from `folder`: in a sticky folder only its owner (or the
// folder's, or root) may, and a leftover of another user's is left as it is.
bool may_remove(int folder, const struct stat& st) {
    struct stat holder {};
    const uid_t me = ::geteuid();
    return ::fstat(folder, &holder) == 0 &&
           ((holder.st_mode & S_ISVTX) == 0 || st.st_uid == me || holder.st_uid == me || me == 0);
}

bool is_stale(int folder, const std::string& entry) {
    using namespace std::chrono_literals;
    struct stat st {};
    if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        !may_remove(folder, st))
        return false;
    const auto age = std::chrono::system_clock::now() -
                     std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    if (age > 24h) return true;
    if (age < 1min) return false;
    // Its writer holds its flock for as long as it lives; one this user cannot open waits for
    // the day.
    Fd f{::openat(folder, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    return f.valid() && ::flock(f.fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

void remove_stale_temp_files(int folder, const std::string& name) {
    const int copy = ::dup(folder);  // fdopendir takes the descriptor over
    if (copy < 0) return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(dir)) {
        const std::string entry = e->d_name;
        if (is_temp_name_of(entry, name) && is_stale(folder, entry)) stale.push_back(entry);
    }
    ::closedir(dir);
    for (const std::string& entry : stale) ::unlinkat(folder, entry.c_str(), 0);
}

void replace_data_file(const fs::path& file, std::string_view bytes, const std::string& location,
                       const WriteContext& context, const BetweenSteps& between) {
    std::optional<FileLock> own;
    if (!context.held) own.emplace(file, location, lock_wait, context.cancel);
    const DataPath target = resolve_data_path(file, location);
    const std::optional<struct stat> old = file_to_replace(target, location);
    if (old && folder_refuses_replace(target.folder.fd, *old)) {
        write_in_place(target, *old, bytes, location);
        return;
    }
    TempFile temp = write_temp_copy(target, bytes, old, location);
    if (between) between(target.path.parent_path() / temp.name);
    if (!rename_over(target, temp, location)) {
        // Refused all the same (a process without the right root has, an immutable file).
        if (!old) fail_file(EPERM, location);
        write_in_place(target, *old, bytes, location);
        // The file keeps its identity with other bytes: what the lock file says was synced of it
        // no longer holds.
        const FileLock& lock = context.held ? *context.held : *own;
        if (lock.descriptor() >= 0 && ::ftruncate(lock.descriptor(), 0) != 0) {
        }
    }
    if (const int err = temp.fd.close()) fail_file(err, location);
    ::fsync(target.folder.fd);  // the rename itself made durable
}

Appended appended_to(Fd file, off_t end, const FileLock& held) {
    Appended a{std::move(file), Fd{}, end};
    if (held.descriptor() >= 0) a.lock = Fd{::fcntl(held.descriptor(), F_DUPFD_CLOEXEC, 0)};
    return a;
}

Appended append_data_file(const fs::path& file, std::string_view bytes, const std::string& location,
                          const FileLock& held) {
    const DataPath target = resolve_data_path(file, location);
    // O_NOFOLLOW: a link put in place since the look above is not followed; O_NONBLOCK: a FIFO
    // does not hold the game, and is refused below.
    Fd f{::openat(target.folder.fd, target.name.c_str(),
                  O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)};
    std::string current;
    struct stat st {};
    // A file too large to be data goes the whole way, which refuses it.
    const bool in_place = f.valid() && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) &&
                          static_cast<std::size_t>(st.st_size) <= data_file_limit &&
                          sole_name(target.folder.fd, target.name, f.fd) &&
                          read_all(f.fd, current) == 0 &&
                          current.find(end_mark) == std::string::npos;
    if (in_place) {
        // A new line never joins onto a last line that lacks its line end.
        std::string tail =
            !current.empty() && current.back() != '\r' && current.back() != '\n' ? "\r\n" : "";
        tail += bytes;
        const auto end = static_cast<off_t>(current.size());
        if (const int err = write_all_at(f.fd, tail, end)) {
            if (::ftruncate(f.fd, end) != 0) {
            }
            fail_file(err, location);
        }
        return appended_to(std::move(f), end + static_cast<off_t>(tail.size()), held);
    }
    f.reset();
    // The whole file written anew with the records added, so that nothing but them changes: a
    // file that is not there yet, other names that must keep the old content, or records that
    // go where readers see the data end, at the first Ctrl+Z, dropping what follows it.
    std::string out = read_data_file(file, location, true).value_or("");
    if (const std::size_t mark = out.find(end_mark); mark != std::string::npos) out.resize(mark);
    try {
        if (!out.empty() && out.back() != '\r' && out.back() != '\n') out += "\r\n";
        out += bytes;
    } catch (const std::bad_alloc&) {
        out = {};
        fail_file(ENOMEM, location);
    }
    replace_data_file(file, out, location, {&held, nullptr});
    return {};
}

namespace {

// What the lock file says was last synced: the data file, by device, inode and birth time (an
// inode number alone may come back for a later file), and its size then.
struct SyncMark {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t born_s = 0;
    std::uint32_t born_ns = 0;
    std::uint32_t spare = 0;
    std::int64_t size = 0;
};

// False where the file system cannot tell a file's birth: then every game syncs for itself.
bool mark_of(int fd, SyncMark& mark) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME | STATX_SIZE, &sx) != 0 ||
        !(sx.stx_mask & STATX_BTIME))
        return false;
    mark.device = (std::uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
    mark.inode = sx.stx_ino;
    mark.born_s = sx.stx_btime.tv_sec;
    mark.born_ns = sx.stx_btime.tv_nsec;
    mark.size = static_cast<std::int64_t>(sx.stx_size);
    return true;
}

}  // namespace

void sync_appended(Appended& a, const std::string& location) {
    if (!a.file.valid()) return;
    // One sync at a time, on the data file's own lock, which nothing else takes: whoever waits
    // meanwhile usually finds its records synced by the one before.
    while (::flock(a.file.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    SyncMark now{};
    const bool marked = a.lock.valid() && mark_of(a.file.fd, now);
    SyncMark last{};
    const bool covered = marked && ::pread(a.lock.fd, &last, sizeof last, 0) == sizeof last &&
                         last.device == now.device && last.inode == now.inode &&
                         last.born_s == now.born_s && last.born_ns == now.born_ns &&
                         last.size >= a.end;
    if (!covered) {
        if (::fsync(a.file.fd) != 0) fail_file(errno, location);
        // Every byte written before the size was looked at is on disk now. A lock file this
        // game may only read keeps no mark, which only costs the others a sync.
        if (marked && ::pwrite(a.lock.fd, &now, sizeof now, 0) != sizeof now) {
        }
    }
    a.lock.reset();
    if (const int err = a.file.close()) fail_file(err, location);
}

std::string copy_to_free_name(std::string_view bytes, const fs::path& folder,
                              const std::function<std::string(int)>& name_for, mode_t mode,
                              std::error_code& ec, const BetweenSteps& between) {
    ec.clear();
    int err = 0;
    const Fd dir = open_data_folder(folder, err);
    if (!dir.valid()) {
        ec.assign(err, std::generic_category());
        return {};
    }
    const std::string first = name_for(0);
    TempFile temp = make_temp_file(dir.fd, first, mode & 0666, err);
    if (!temp.fd.valid()) {
        ec.assign(err, std::generic_category());
        return {};
    }
    if (const int e = write_all_at(temp.fd.fd, bytes, 0)) err = e;
    if (!err && ::fsync(temp.fd.fd) != 0) err = errno;  // on disk before it is linked in
    if (!err && between) between(folder / temp.name);
    // The file linked in is the one written, whatever now has its temporary name.
    const std::string self = "/proc/self/fd/" + std::to_string(temp.fd.fd);
    std::string taken;
    for (int n = 0; !err; ++n) {
        const std::string name = n == 0 ? first : name_for(n);
        if (name.empty()) break;
        int r = ::linkat(AT_FDCWD, self.c_str(), dir.fd, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
            // No /proc: the name, checked to be the file written just before.
            if (!still_named(dir.fd, temp.name, temp.fd.fd)) {
                err = EEXIST;
                break;
            }
            r = ::linkat(dir.fd, temp.name.c_str(), dir.fd, name.c_str(), 0);
        }
        if (r == 0) {
            taken = name;
            break;
        }
        if (errno != EEXIST) err = errno;
    }
    remove_temp(dir.fd, temp);
    if (err) {
        ec.assign(err, std::generic_category());
        return {};
    }
    // A name taken by a copy whose last write then failed is given back.
    if (const int e = temp.fd.close(); e && !taken.empty()) {
        ::unlinkat(dir.fd, taken.c_str(), 0);
        ec.assign(e, std::generic_category());
        return {};
    }
    if (!taken.empty()) ::fsync(dir.fd);
    return taken;
}

std::optional<FatalError> write_blocker(const fs::path& file, const std::string& location,
                                        bool appended_in_place, std::size_t limit) {
    try {
        const DataPath target = resolve_data_path(file, location);
        check_lock_file(file, location);
        struct stat st {};
        const bool exists =
            ::fstatat(target.folder.fd, target.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) fail_file(errno, location);
        bool makes_a_file = !exists;
        if (exists) {
            if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
            if (const int err = check_size(st, limit)) fail_file(err, location);
            if (::faccessat(target.folder.fd, target.name.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
                fail_file(errno, location);
            const bool refuses = folder_refuses_replace(target.folder.fd, st);
            if (refuses && st.st_nlink > 1) refuse_linked(location);
            makes_a_file = !refuses && !(appended_in_place && st.st_nlink == 1);
        }
        // A new file, a temporary copy or a lock file is made in the folder.
        if (makes_a_file && ::faccessat(target.folder.fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
            fail_file(errno, location);
    } catch (const FatalError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace quarn
