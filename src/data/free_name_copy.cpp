#include "data/free_name_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "data/data_path.hpp"
#include "data/file_bytes.hpp"

namespace quarn {

namespace fs = std::filesystem;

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

}  // namespace quarn
