/*
 * Loads a whole data file through a checked descriptor, and holds the loops that turn short or
 * interrupted system calls into one result. The loops return an errno; read_data_file turns it
 * into the fatal error for its location.
 */
#include "data/file_bytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "data/data_path.hpp"
#include "data/fatal_error.hpp"
#include "data/file_descriptor.hpp"

namespace quarn {

namespace fs = std::filesystem;

int read_all(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        // Tested before the append, so `out`, including what it held on entry, never grows past
        // `limit`: with a limit of 10 and 8 bytes held, a chunk of 3 is refused and the 8 stay.
        if (out.size() + static_cast<std::size_t>(n) > limit) return EFBIG;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

int check_size(const struct stat& st, std::size_t limit) {
    return st.st_size > static_cast<off_t>(limit) ? EFBIG : 0;
}

int write_all_at(int fd, std::string_view bytes, off_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Without this, a write that stores nothing would loop forever.
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        // After 4 of 10 bytes are stored, the other 6 go 4 further on.
        offset += n;
    }
    return 0;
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
    // Type and size come from the open descriptor, so they describe the very file read below.
    if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
    if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
    if (const int err = check_size(st, limit)) fail_file(err, location);
    std::string bytes;
    try {
        if (const int err = read_all(f.fd, bytes, limit)) fail_file(err, location);
    } catch (const std::bad_alloc&) {
        fail_file(ENOMEM, location);
    }
    // Set only on success; its size predates the read and may differ from the bytes returned.
    if (status) *status = st;
    return bytes;
}

}  // namespace quarn
