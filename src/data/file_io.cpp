#include "data/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "data/fatal_error.hpp"
#include "data/file_lock.hpp"
#include "data/file_names.hpp"

namespace quarn {
namespace {

// Gives 0 when all went well, otherwise the errno.
int read_all(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// A write that stores nothing counts as a full disk, like ENOSPC.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now so that a late write error is seen; gives 0 or the errno.
    int close() {
        const int r = ::close(fd);
        fd = -1;
        return r == 0 ? 0 : errno;
    }
};

// A mkostemp template for a hidden temporary file beside `name` in `folder`.
std::string temp_template(const std::filesystem::path& folder, const std::string& name) {
    // Built in steps: GCC 12 at -O3 warns falsely about `"." + std::string(...)`.
    std::string hidden = ".";
    hidden += name;
    hidden += ".XXXXXX";
    return (folder / hidden).string();
}

// Makes a new name in the folder durable; a folder that cannot be synced changes nothing here.
void sync_folder(const std::filesystem::path& folder) {
    if (Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)}; dir.fd >= 0)
        ::fsync(dir.fd);
}

}  // namespace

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
        default:
            fatal_error(FileError::path_access, location);
    }
}

std::optional<std::string> read_data_file(const std::filesystem::path& file,
                                          const std::string& location, bool missing_ok) {
    // Without O_NONBLOCK a FIFO would hold the open until some writer came along.
    Fd f{::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (f.fd < 0 && errno == ENOENT && missing_ok) return std::nullopt;
    if (f.fd < 0) fail_file(errno, location);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) fail_file(errno, location);
    if (!S_ISREG(st.st_mode)) fatal_error(FileError::path_access, location);
    std::string bytes;
    if (const int err = read_all(f.fd, bytes)) fail_file(err, location);
    return bytes;
}

void replace_data_file(const std::filesystem::path& file, std::string_view bytes,
                       const std::string& location) {
    const std::filesystem::path target = link_target(file);
    const FileLock lock(target, location);

    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) fail_file(errno, location);
    if (existed && !S_ISREG(old.st_mode)) fatal_error(FileError::path_access, location);
    if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        fail_file(errno, location);

    std::string temp = temp_template(folder, target.filename().string());
    Fd f{::mkostemp(temp.data(), O_CLOEXEC)};
    if (f.fd < 0) fail_file(errno, location);
    const auto give_up = [&](int err) {
        f.close();
        ::unlink(temp.c_str());
        fail_file(err, location);
    };
    mode_t mode;
    if (existed) {
        // Keeps a list shared by a group writable for that group; refused when this user is
        // not in it, which changes nothing for the owner, so a refusal is let pass.
        if (old.st_gid != ::getegid() && ::fchown(f.fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        }
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(f.fd, mode) != 0) give_up(errno);
    if (const int err = write_all(f.fd, bytes)) give_up(err);
    if (::fsync(f.fd) != 0) give_up(errno);
    if (const int err = f.close()) give_up(err);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        fail_file(err, location);
    }
    sync_folder(folder);  // the rename itself made durable
}

std::string copy_to_free_name(const std::filesystem::path& from,
                              const std::filesystem::path& folder,
                              const std::function<std::string(int)>& name_for,
                              std::error_code& ec) {
    ec.clear();
    const std::string first = name_for(0);
    std::string temp = temp_template(folder, first);
    Fd made{::mkostemp(temp.data(), O_CLOEXEC)};
    if (made.fd < 0) {
        ec.assign(errno, std::generic_category());
        return {};
    }
    made.close();
    std::string taken;
    std::filesystem::copy_file(from, temp, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) {  // on disk before it is linked in
        Fd f{::open(temp.c_str(), O_RDONLY | O_CLOEXEC)};
        if (f.fd < 0 || ::fsync(f.fd) != 0) ec.assign(errno, std::generic_category());
    }
    for (int n = 0; !ec; ++n) {
        const std::string name = n == 0 ? first : name_for(n);
        if (name.empty()) break;
        if (::link(temp.c_str(), (folder / name).c_str()) == 0) {
            taken = name;
            break;
        }
        if (errno != EEXIST) ec.assign(errno, std::generic_category());
    }
    ::unlink(temp.c_str());
    if (!taken.empty()) sync_folder(folder);
    return taken;
}

}  // namespace quarn
