#include "data/file_append.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "data/data_path.hpp"
#include "data/fatal_error.hpp"
#include "data/file_bytes.hpp"
#include "data/file_replace.hpp"

namespace quarn {

namespace fs = std::filesystem;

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
    std::uint32_t check = 0;  // check_of the rest; 0 in an older game's mark
    std::int64_t size = 0;
};

// A check of the mark's other fields, never 0, so that a mark read without the sync lock while
// another game writes it is told from a whole one.
std::uint32_t check_of(const SyncMark& m) {
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (const std::uint64_t v : {m.device, m.inode, static_cast<std::uint64_t>(m.born_s),
                                  std::uint64_t{m.born_ns}, static_cast<std::uint64_t>(m.size)})
        for (int i = 0; i < 8; ++i) {
            h ^= static_cast<std::uint32_t>((v >> (8 * i)) & 0xff);
            h *= 16777619u;
        }
    return h | 1;
}

// Whether `last`, the mark read, says the file `now` is synced up to `end`.
bool covers(const SyncMark& last, const SyncMark& now, off_t end) {
    return last.device == now.device && last.inode == now.inode && last.born_s == now.born_s &&
           last.born_ns == now.born_ns && last.size >= end;
}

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
    SyncMark now{};
    SyncMark last{};
    // Records an earlier sync covered, as most of a class ending together find theirs: told by
    // a whole mark, the game goes without waiting its turn at the sync lock.
    if (a.lock.valid() && mark_of(a.file.fd, now) &&
        ::pread(a.lock.fd, &last, sizeof last, 0) == sizeof last && last.check == check_of(last) &&
        covers(last, now, a.end)) {
        a.lock.reset();
        if (const int err = a.file.close()) fail_file(err, location);
        return;
    }
    // One sync at a time, on the data file's own lock, which nothing else takes: whoever waits
    // meanwhile usually finds its records synced by the one before.
    while (::flock(a.file.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    const bool marked = a.lock.valid() && mark_of(a.file.fd, now);
    const bool covered = marked && ::pread(a.lock.fd, &last, sizeof last, 0) == sizeof last &&
                         covers(last, now, a.end);
    if (!covered) {
        if (::fsync(a.file.fd) != 0) fail_file(errno, location);
        // Every byte written before the size was looked at is on disk now. A lock file this
        // game may only read keeps no mark, which only costs the others a sync.
        now.check = check_of(now);
        if (marked && ::pwrite(a.lock.fd, &now, sizeof now, 0) != sizeof now) {
        }
    }
    a.lock.reset();
    if (const int err = a.file.close()) fail_file(err, location);
}

}  // namespace quarn
