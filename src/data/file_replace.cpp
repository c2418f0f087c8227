#include "data/file_replace.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/data_path.hpp"
#include "data/file_descriptor.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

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
