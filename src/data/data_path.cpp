#include "data/data_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "data/fatal_error.hpp"

namespace quarn {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool still_named(int folder, const std::string& name, int fd) {
    struct stat by_name {
    }, by_fd{};
    return ::fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &by_fd) == 0 && same_file(by_name, by_fd);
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

}  // namespace quarn
